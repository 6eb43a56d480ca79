#pragma once

#include "framework/C_Global_Form5.h"

#include <QPointer>

#include <functional>

class QToolButton;

namespace db {
class Query;
class UpdateSql;
} // namespace db

namespace ui {
class Grid;
}

namespace framework {

class TF_FiltroGlobal2;

// The list screen: MainTable's rows in the derived screen's grid, with buttons to create, change,
// delete, find, filter and print. Editing happens on a detail screen the derived screen opens.
//
// A derived screen gives MainTable its statement (with the marker lines when it is sorted or
// filtered), UPD_MainTable its statements, and overrides B_NovoClick, B_AlteraClick,
// B_ExcluiClick, B_LocalizaClick (calling the base first). The framework owns MainTable's
// afterOpen, afterPost and afterDelete events: override the handlers of those names instead.
// FormCreate runs in the constructor and FormDestroy in the destructor.
class TF_EntryGrid5 : public TF_Global_Form5 {
    Q_OBJECT
public:
    explicit TF_EntryGrid5(QWidget* parent = nullptr);
    ~TF_EntryGrid5() override;

    db::Query* MainTable = nullptr;
    db::UpdateSql* UPD_MainTable = nullptr;
    // Filter criteria last confirmed on this screen (rows kept in memory only).
    db::Query* Q_Criterio_Filtro2 = nullptr;
    db::UpdateSql* Upd_Criterio = nullptr;

    // The grid printed by B_PrintClick (the first one set): a plain table, a table view, a
    // banded view.
    ui::Grid* Grid = nullptr;
    ui::Grid* cxGridTV = nullptr;
    ui::Grid* cxGridBandTV = nullptr;

    QToolButton* B_Novo = nullptr;
    QToolButton* B_Altera = nullptr;
    QToolButton* B_Exclui = nullptr;
    QToolButton* B_Localiza = nullptr;
    QToolButton* B_Pesquisa_Principal = nullptr;
    QToolButton* B_Filtro = nullptr;
    QToolButton* B_Print = nullptr;
    QToolButton* B_Sair = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Novo1 = nullptr;
    QAction* Altera1 = nullptr;
    QAction* Exclui1 = nullptr;
    QAction* Filtro1 = nullptr;
    QAction* Imprime1 = nullptr;
    QAction* Sair1 = nullptr;

    // Rows fetched when the list opens; the rest come as the grid scrolls to them.
    static constexpr int kFirstRows = 100;

    // The user's missing rights, read when the screen is shown.
    bool NO_Insert() const { return noInsert_; }
    bool NO_Update() const { return noUpdate_; }
    bool NO_Delete() const { return noDelete_; }

    // "Listagem " / "Listado" / "Report".
    static const ui::Caption IDS_0;

    // The listing report; until one is installed, printing from a list does nothing.
    using ListingReport = std::function<void(TF_EntryGrid5& screen, ui::Grid& grid, const QString& title)>;
    static void setListingReport(ListingReport report);

    virtual void FormShow();
    virtual void FormClose();
    virtual void FormKeyPress(QKeyEvent* key, bool& handled);
    virtual void B_NovoClick() {}
    virtual void B_AlteraClick() {}
    virtual void B_ExcluiClick() {}
    virtual void B_LocalizaClick();
    virtual void B_FiltroClick();
    virtual void B_PrintClick();
    virtual void B_SairClick() { close(); }
    void Novo1Click() { B_NovoClick(); }
    void Altera1Click() { B_AlteraClick(); }
    void Exclui1Click() { B_ExcluiClick(); }
    void Filtro1Click() { B_FiltroClick(); }
    void Imprime1Click() { B_PrintClick(); }
    void Sair1Click() { B_SairClick(); }
    virtual void MainTableAfterOpen() { Ativa_Desativa_Botoes(); }
    virtual void MainTableAfterPost() { Ativa_Desativa_Botoes(); }
    virtual void MainTableAfterDelete() { Ativa_Desativa_Botoes(); }
    void Ativa_Desativa_Botoes();

    // Title click of a plain grid: sorts ascending by the column's field, on the server.
    // Connect Grid::titleClicked to it.
    void CliqueTitulo(ui::Grid* grid, const QString& fieldName);
    // Title click of a table view: descending when the column shows ascending order, otherwise
    // ascending; the column then shows the new order.
    void CliqueTituloCxGrid(ui::Grid* view, const QString& fieldName);

    // Copies every row of one criteria table into another (the target is re-opened first).
    static void copyCriteria(db::Query& from, db::Query& to);

protected:
    void FormCreate();
    void FormDestroy();
    // Turns on MainTable's fetching on demand, keyed by the fields UPD_MainTable's deletion names.
    void fetchOnDemand();
    void showHandlers() override { FormShow(); }
    bool closeQuery() override;
    bool formKeyPress(QKeyEvent* key) override;

private:
    bool noInsert_ = false;
    bool noUpdate_ = false;
    bool noDelete_ = false;
    QPointer<TF_FiltroGlobal2> F_FiltroGlobal2;
};

// Statement and update object of an in-memory criteria table (CONECTOR, CAMPO, OPERADOR, VALOR1,
// VALOR2): the statement returns no rows, the update statements are only comments.
void setupCriteriaTable(db::Query& query, db::UpdateSql& update);

} // namespace framework

using framework::TF_EntryGrid5;
