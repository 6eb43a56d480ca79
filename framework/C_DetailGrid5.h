#pragma once

#include "framework/C_Global_Form5.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class QToolButton;

namespace db {
class Query;
}

namespace ui {
class Grid;
}

namespace framework {

// The modal record-editing screen. A list screen hands it its MainTable on a row; the screen puts
// the row into insert or edit mode and saves it in one transaction (Grava): post, apply the cached
// updates, OnCommit(0), commit. Deletes go the same way with OnCommit(1).
//
// Derived screens bind their controls to MainTable, override FormShow / FormClose (calling the
// base first), and may set OnCommit before a save (resetting it afterwards) and FirstTabField.
// Field-level exit checks are registered with setOnExit so that a toolbar save runs them once.
class TF_DetailGrid5 : public TF_Global_Form5 {
    Q_OBJECT
public:
    explicit TF_DetailGrid5(QWidget* parent = nullptr);
    ~TF_DetailGrid5() override;

    db::Query* MainTable = nullptr;
    // Called inside the save (0) or delete (1) transaction; an exception rolls it back.
    std::function<void(std::uint8_t)> OnCommit;
    // Never called by the framework.
    std::function<void()> OnCancel;
    // Called once a deletion is confirmed, before its transaction opens.
    std::function<void()> AntesDeExcluir;
    QPointer<QWidget> FirstTabField;
    bool NO_Insert = false;
    bool NO_Update = false;
    bool NO_Delete = false;

    QToolButton* B_Novo = nullptr;
    QToolButton* B_Grava = nullptr;
    QToolButton* B_Sair = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Novo1 = nullptr;
    QAction* Grava1 = nullptr;
    QAction* Sair1 = nullptr;
    // For the derived screens' detail grids (no handlers of their own).
    QMenu* PopupMenu2 = nullptr;
    QAction* Adiciona1 = nullptr;
    QAction* Modifica1 = nullptr;
    QAction* Exclui1 = nullptr;

    static const ui::Caption IDS_0; // "Deseja excluir registro?"
    static const ui::Caption IDS_1; // "Dados alterados. Deseja gravar o registro?"

    void NovoRegistro(db::Query& MTable);
    void AlteraRegistro(db::Query& MTable);
    // Pergunta asks first; otherwise Retorno is the answer (6, Yes, deletes).
    void ExcluiRegistro(db::Query& MTable, bool Pergunta, int Retorno);
    void ConsultaRegistro(db::Query& MTable);

    void Novo();
    void Altera();
    void Grava();
    void Cancela();
    void ExecutaOnExit();

    virtual void FormShow();
    virtual void FormActivate();
    // Sets keepOpen to keep the screen open.
    virtual void FormClose(bool& keepOpen);
    virtual void FormKeyPress(QKeyEvent* key, bool& handled);
    virtual void B_NovoClick();
    virtual void B_GravaClick();
    virtual void B_SairClick() { close(); }
    void Novo1Click() { B_NovoClick(); }
    void Grava1Click() { B_GravaClick(); }
    void Sair1Click() { B_SairClick(); }
    // Title sort of a grid (ascending); connect Grid::titleClicked to it.
    void CliqueTitulo(ui::Grid* grid, const QString& fieldName);

    // An edit box's exit check: runs when it loses the focus, and once before a toolbar save.
    using ExitHandler = std::function<void(QWidget* sender)>;
    void setOnExit(QWidget* edit, ExitHandler handler);

    // Whether the screen's show handler is in place (a read-only view takes it away).
    bool showHandlerSet() const { return showHandlerSet_; }

    // The data grid holding the focus that carries PopupMenu2's items (a line grid), or nullptr.
    ui::Grid* focusedLineGrid() const;
    // Hands the text of an open cell editor of a line grid to its dataset (which posts the line).
    // False when the line was refused and is still being edited (its message was shown).
    bool commitGridEditor();

protected:
    void FormCreate();
    void showHandlers() override;
    bool closeQuery() override;
    bool formKeyPress(QKeyEvent* key) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TSavedObject {
        QPointer<QObject> SavedObject;
        QString SavedClass;
        bool Enabled = false;
        bool ReadOnly = false;
        int editTriggers = 0;
    };
    bool lineGridKey(QKeyEvent* key);
    void exitEvent(QObject* watched, QEvent* event);
    void readRights();
    void restoreSavedObjects();
    void cancelPendingRow();
    int execScreen();

    std::vector<TSavedObject> SavedObjects; // element 0: the show handler
    int SavedObjectsCount = 0;
    bool SaveObjectsNow = false;
    bool showHandlerSet_ = true;
    bool savedShowHandler_ = true;
    struct ExitBinding {
        ExitHandler handler;
        bool attached = true;
        QMetaObject::Connection destroyed;
    };
    std::map<QObject*, ExitBinding> exitHandlers_;
    // Watches the edits with exit checks (apart from the form, which may also preview every event).
    QObject* exitWatcher_ = nullptr;
    bool runningExit_ = false;
};

} // namespace framework

using framework::TF_DetailGrid5;
