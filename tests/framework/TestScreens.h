/*
 * Provides a small list screen and its detail screen for the framework tests to drive. ItemList
 * sets up the query, update statements and grid, and passes its MainTable to ItemDetail when a
 * record is added, changed or deleted. ItemDetail shows the name from that table and writes typed
 * text back to it, counting its shows and exit checks for the tests.
 */
#pragma once

#include "framework/C_DetailGrid5.h"
#include "framework/C_EntryGrid5.h"
#include "platform/db/Query.h"
#include "platform/db/UpdateSql.h"
#include "platform/ui/Grid.h"

#include <QLineEdit>
#include <QToolButton>

#include <functional>

// A detail screen over the item list: one edit box bound to NOME, with an exit check.
class ItemDetail : public TF_DetailGrid5 {
    Q_OBJECT
public:
    explicit ItemDetail(QWidget* parent = nullptr)
        : TF_DetailGrid5(parent) {
        setObjectName("F_ItemDetail");
        Nome = new QLineEdit(ClientArea);
        Nome->setObjectName("DBEditNome");
        ClientLayout->addWidget(Nome);
        Outro = new QLineEdit(ClientArea);
        ClientLayout->addWidget(Outro);
        Linhas = new ui::Grid(ClientArea);
        ClientLayout->addWidget(Linhas);
        FirstTabField = Nome;
        // The edit box writes its text into the field as it is typed.
        QObject::connect(Nome, &QLineEdit::textEdited, this, [this](const QString& t) {
            // Qt emits textEdited for user typing but not for setText, so loading the name in
            // FormShow does not write back to the field. The condition ignores typing while no
            // record is being edited.
            if (MainTable && MainTable->isEditing())
                MainTable->field("NOME").setAsString(t);
        });
        setOnExit(Nome, [this](QWidget*) { ++exitChecks; });
    }

    void FormShow() override {
        TF_DetailGrid5::FormShow();
        ++shows;
        if (MainTable && MainTable->isActive())
            Nome->setText(MainTable->field("NOME").asString());
    }

    QLineEdit* Nome = nullptr;
    QLineEdit* Outro = nullptr;
    ui::Grid* Linhas = nullptr;
    // Counters for the tests: exit checks run on Nome, and calls to FormShow.
    int exitChecks = 0;
    int shows = 0;
};

// A list screen over fw_item with both marker lines.
class ItemList : public TF_EntryGrid5 {
    Q_OBJECT
public:
    explicit ItemList(QWidget* parent = nullptr)
        : TF_EntryGrid5(parent) {
        setObjectName("F_ItemList");
        setWindowTitle("Itens");
        // The WHERE marker must stand before the ORDER BY marker, since a filter or a new ordering
        // is worked into the statement at these lines.
        MainTable->setSql(QStringList{"select id, nome, qtd, data, ativo", "  from fw_item",
                                      "/* Clausula WHERE */", "/* Clausula ORDER BY */", "order by id"});
        // The date and the active flag are selected but not written: neither the update nor the
        // insert names them.
        UPD_MainTable->modifySql = {"update fw_item set nome = :NOME, qtd = :QTD where id = :OLD_ID"};
        UPD_MainTable->insertSql = {"insert into fw_item (id, nome, qtd) values (:ID, :NOME, :QTD)"};
        UPD_MainTable->deleteSql = {"delete from fw_item where id = :OLD_ID"};
        // A new record starts with the fixed id 100, so two inserts in one test would carry the
        // same id unless the test changes it.
        MainTable->afterInsert = [](db::Query& q) {
            q.field("ID").setAsInteger(100);
            q.field("QTD").setAsFloat(0);
        };
        grid = new ui::Grid(ClientArea);
        grid->setQuery(MainTable);
        ClientLayout->addWidget(grid);
        Grid = grid;
        detail = new ItemDetail(this);
    }

    void B_NovoClick() override {
        // Tests may call the handler directly, bypassing the button, so its state is checked here.
        // isHidden reports an explicit hide, whereas isVisible would also be false while the
        // window is not shown.
        if (B_Novo->isEnabled() && !B_Novo->isHidden())
            detail->NovoRegistro(*MainTable);
    }
    void B_AlteraClick() override {
        // The base handler runs first, so the button state is read after anything the base
        // changed.
        TF_EntryGrid5::B_AlteraClick();
        if (B_Altera->isEnabled() && !B_Altera->isHidden())
            detail->AlteraRegistro(*MainTable);
    }
    void B_ExcluiClick() override {
        TF_EntryGrid5::B_ExcluiClick();
        if (B_Exclui->isEnabled() && !B_Exclui->isHidden())
            detail->ExcluiRegistro(*MainTable, true, 0);
    }
    void B_LocalizaClick() override {
        TF_EntryGrid5::B_LocalizaClick();
        MainTable->close();
        MainTable->open();
    }

    ui::Grid* grid = nullptr;
    ItemDetail* detail = nullptr;
};
