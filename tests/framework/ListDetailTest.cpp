/*
 * Tests the list screen ItemList and its detail screen against the fw_item table. A script for the
 * modal detail and the answers to message boxes are queued on dialogs_ first; then a click opens
 * the screen and runs the script before it returns. Results are checked on the controls, on
 * MainTable and, through scalar(), on the server. The language and the listing report are set
 * outside the screens, so the tests that change them put them back at the end.
 */
#include "tests/framework/FrameworkFixture.h"
#include "tests/framework/TestScreens.h"

#include "platform/core/Errors.h"
#include "platform/db/Error.h"

#include <QAction>
#include <QTableView>

using ui::Button;

namespace {

// Looks at the last n lines alone, so the tests need not repeat the select in front of them; n
// must not exceed the number of lines.
QStringList tail(const db::Query& q, int n) {
    return q.sql().mid(q.sql().size() - n);
}

} // namespace

TEST_F(FrameworkFixture, ListButtonsFollowRightsAndRows) {
    struct Case {
        int inserir, excluir;
        bool emptyTable;
        bool novo, altera, exclui, print;
    };
    // The update right is 1 throughout, so altera and print turn on the presence of rows, while
    // novo and exclui follow their rights; exclui needs a row as well.
    const Case cases[] = {
        {1, 1, false, true, true, true, true},
        {0, 0, false, false, true, false, true},
        {1, 1, true, true, false, false, false},
    };
    for (const auto& c : cases) {
        setRights(c.inserir, 1, c.excluir);
        // The rows stay deleted for the cases after this one, so a case with an empty table has to
        // come last.
        if (c.emptyTable)
            sql("delete from fw_item");
        ItemList list;
        list.show();
        ASSERT_TRUE(list.MainTable->isActive());
        EXPECT_EQ(list.B_Novo->isEnabled(), c.novo);
        EXPECT_EQ(list.B_Altera->isEnabled(), c.altera);
        EXPECT_EQ(list.B_Exclui->isEnabled(), c.exclui);
        EXPECT_EQ(list.B_Print->isEnabled(), c.print);
        EXPECT_EQ(list.Novo1->isEnabled(), c.novo);
        EXPECT_EQ(list.Altera1->isEnabled(), c.altera);
        EXPECT_EQ(list.Exclui1->isEnabled(), c.exclui);
        EXPECT_EQ(list.Imprime1->isEnabled(), c.print);
        EXPECT_EQ(list.NO_Insert(), c.inserir == 0);
        EXPECT_EQ(list.NO_Delete(), c.excluir == 0);
    }
}

TEST_F(FrameworkFixture, HiddenButtonKeepsItsStateAndMenuItemsCheckTheButton) {
    sql("delete from fw_item");
    ItemList list;
    list.B_Exclui->hide();
    // Set by hand against the empty table: showing the list disables the visible B_Altera but
    // passes over the hidden B_Exclui.
    list.B_Exclui->setEnabled(true);
    list.show();
    EXPECT_TRUE(list.B_Exclui->isEnabled());
    EXPECT_FALSE(list.B_Altera->isEnabled());
    // The shortcut's item runs the handler, which checks its button: nothing is opened.
    list.Altera1Click();
    EXPECT_TRUE(dialogs_->modals().empty());
    EXPECT_EQ(list.Novo1->shortcut(), QKeySequence(Qt::Key_Insert));
    EXPECT_EQ(list.Exclui1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Delete));
    EXPECT_EQ(list.Filtro1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    EXPECT_EQ(list.Imprime1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    EXPECT_EQ(list.Sair1->shortcut(), QKeySequence(Qt::ALT | Qt::Key_F4));
    EXPECT_EQ(list.B_Novo->text(), "&Novo");
    EXPECT_EQ(list.B_Novo->toolTip(), "Cria um novo registro");
}

TEST_F(FrameworkFixture, CaptionsFollowTheLanguage) {
    ItemList list;
    ui::mainLanguageDispatcher().setActiveLanguage(ui::English);
    EXPECT_EQ(list.B_Sair->text(), "E&xit");
    EXPECT_EQ(list.B_Localiza->text(), "&Find");
    ui::mainLanguageDispatcher().setActiveLanguage(ui::Spanish);
    EXPECT_EQ(list.B_Altera->text(), "&Edita");
    // Also leaves Portuguese active, which other tests here expect, such as the one that checks
    // the &Novo caption.
    ui::mainLanguageDispatcher().setActiveLanguage(ui::Portuguese);
    EXPECT_EQ(list.B_Exclui->text(), "&Exclui");
    EXPECT_EQ(list.B_Exclui->toolTip(), "Exclui o registro corrente");
}

TEST_F(FrameworkFixture, TitleClickSortsOnTheServerAndKeepsOneWhereMarker) {
    ItemList list;
    list.show();
    // The second click must replace the ORDER BY line of the first: a leftover one would show in
    // the last three lines, a doubled marker in the count.
    for (int i = 0; i < 2; ++i) {
        list.CliqueTitulo(list.grid, "NOME");
        // The title comes in as NOME and the statement gets "nome": PostgreSQL treats quoted names
        // as case-sensitive, and the column was created in lower case.
        EXPECT_EQ(tail(*list.MainTable, 3),
                  (QStringList{"/* Clausula WHERE */", "/* Clausula ORDER BY */", "ORDER BY \"nome\""}));
        EXPECT_EQ(list.MainTable->sql().count("/* Clausula WHERE */"), 1);
        // Byte order puts digits before capitals and capitals before small letters, so "100% puro"
        // comes ahead of "Bravo" and "alfa".
        list.MainTable->first();
        EXPECT_EQ(list.MainTable->field("NOME").asString(), "100% puro"); // server collation C
    }
    // Table view: the direction follows the column's indicator.
    list.CliqueTituloCxGrid(list.grid, "QTD");
    EXPECT_EQ(tail(*list.MainTable, 1), QStringList{"ORDER BY \"qtd\" ASC"});
    list.CliqueTituloCxGrid(list.grid, "QTD");
    EXPECT_EQ(tail(*list.MainTable, 1), QStringList{"ORDER BY \"qtd\" DESC"});
    list.MainTable->first();
    // With qtd descending, the largest quantity, 10, belongs to id 2.
    EXPECT_EQ(list.MainTable->field("ID").asInteger(), 2);
    EXPECT_EQ(list.grid->sortIndicator("QTD"), Qt::DescendingOrder);

    // Only the dataset's own columns can reach the statement.
    const QStringList before = list.MainTable->sql();
    EXPECT_THROW(list.CliqueTitulo(list.grid, "nome\"; drop table fw_item; --"), core::Error);
    EXPECT_EQ(list.MainTable->sql(), before);
    EXPECT_EQ(scalar("select count(*) from fw_item"), "5");
}

TEST_F(FrameworkFixture, TitleClickWithoutMarkersAppendsThemAndConsultationStyleAddsWhere) {
    db::Query q;
    q.setSql("select id, nome from fw_item");
    q.open();
    framework::sortByColumn(q, "id", "DESC", framework::SortStyle::List);
    EXPECT_EQ(q.sql(), (QStringList{"select id, nome from fw_item", "/* Clausula WHERE */",
                                    "/* Clausula ORDER BY */", "ORDER BY \"id\" DESC"}));
    // The test does not open the query again, so sortByColumn() itself must leave it open in the
    // new order, with the highest id first.
    EXPECT_EQ(q.field("ID").asInteger(), 5);
    // Consultation screens add the WHERE marker whenever no ORDER BY marker line was there.
    q.close();
    q.setSql(QStringList{"select id, nome from fw_item", "/* Clausula WHERE */"});
    q.open();
    framework::sortByColumn(q, "NOME", "", framework::SortStyle::Consultation);
    EXPECT_EQ(q.sql().count("/* Clausula WHERE */"), 2);
}

TEST_F(FrameworkFixture, NewRowIsSavedInOneTransactionWithTheCommitHook) {
    ItemList list;
    list.show();
    std::vector<int> hook;
    list.detail->OnCommit = [&](std::uint8_t op) {
        hook.push_back(op);
        // Work of the hook runs inside the save's transaction.
        EXPECT_TRUE(list.MainTable->database().inTransaction());
    };
    // Runs inside the B_Novo click below, while the detail is open; the row is already in Insert
    // and the show handler has run once.
    dialogs_->onModal("F_ItemDetail", [&](QDialog&) {
        EXPECT_EQ(list.MainTable->state(), db::DatasetState::Insert);
        EXPECT_EQ(list.detail->shows, 1);
        list.MainTable->field("NOME").setAsString("Delta");
        list.detail->B_Grava->click();
        EXPECT_FALSE(list.detail->isVisible());
        return QDialog::Accepted;
    });
    list.B_Novo->click();
    // The hook gets 0 for this save; the delete test sees 1.
    EXPECT_EQ(hook, std::vector<int>{0});
    // The script sets just NOME, so the id 100 is given to the new row by the code behind the
    // screens.
    EXPECT_EQ(scalar("select nome from fw_item where id = 100"), "Delta");
    EXPECT_FALSE(list.MainTable->updatesPending());
    EXPECT_FALSE(database_->inTransaction());
    EXPECT_TRUE(dialogs_->messages().empty());
}

TEST_F(FrameworkFixture, FailingCommitHookRollsBackAndLeavesTheRowInEdit) {
    ItemList list;
    list.show();
    list.MainTable->locate("ID", 1);
    // Throws once B_Grava has begun the save, so the transaction must be undone while the typed
    // name stays in the dataset.
    list.detail->OnCommit = [](std::uint8_t) { throw core::Error("hook failed"); };
    // Ok to the error, No to the unsaved-changes question when the script closes the screen.
    dialogs_->answers({Button::Ok, Button::No});
    dialogs_->onModal("F_ItemDetail", [&](QDialog&) {
        list.MainTable->field("NOME").setAsString("Changed");
        list.detail->B_Grava->click();
        // The error was shown; the screen stays open with the row in edit and the change kept.
        EXPECT_TRUE(list.detail->isVisible());
        EXPECT_EQ(list.MainTable->state(), db::DatasetState::Edit);
        EXPECT_EQ(list.MainTable->field("NOME").asString(), "Changed");
        EXPECT_FALSE(list.MainTable->database().inTransaction());
        return QDialog::Rejected;
    });
    list.B_Altera->click();
    EXPECT_EQ(scalar("select nome from fw_item where id = 1"), "Bravo");
    // Stops the test here if a message is missing, since the next lines index the list.
    ASSERT_EQ(dialogs_->messages().size(), 2u);
    EXPECT_EQ(dialogs_->messages()[0].text, "hook failed");
    EXPECT_EQ(dialogs_->messages()[1].text, "Dados alterados. Deseja gravar o registro?");
    // "No" discarded the change.
    EXPECT_EQ(list.MainTable->field("NOME").asString(), "Bravo");
    EXPECT_FALSE(list.MainTable->updatesPending());

    // A failing server statement (a duplicate key) rolls back the same way.
    list.detail->OnCommit = [](std::uint8_t) {};
    dialogs_->clear();
    dialogs_->answers({Button::Ok, Button::No});
    dialogs_->onModal("F_ItemDetail", [&](QDialog&) {
        // Id 2 is taken by 'alfa', so the insert breaks the primary key on the server, with a hook
        // that does nothing. Grava1 takes the route of the menu item instead of the button.
        list.MainTable->field("ID").setAsInteger(2);
        list.MainTable->field("NOME").setAsString("dup");
        list.detail->Grava1->trigger();
        EXPECT_TRUE(list.MainTable->isEditing());
        EXPECT_EQ(list.MainTable->field("NOME").asString(), "dup");
        return QDialog::Rejected;
    });
    list.B_Novo->click();
    EXPECT_EQ(scalar("select count(*) from fw_item"), "5");
    EXPECT_FALSE(database_->inTransaction());
}

TEST_F(FrameworkFixture, DeleteAsksAndAFailedDeleteBringsTheRowBack) {
    ItemList list;
    list.show();
    list.MainTable->locate("ID", 3);
    std::vector<int> hook;
    list.detail->OnCommit = [&](std::uint8_t op) {
        hook.push_back(op);
        // The delete has been confirmed by now. The throw rolls it back, and the row must return
        // both on the server and in the dataset, which counts 5 again.
        throw core::Error("no");
    };
    dialogs_->answer(Button::Yes);
    list.B_Exclui->click();
    EXPECT_EQ(dialogs_->messages()[0].text, "Deseja excluir registro?");
    EXPECT_EQ(hook, std::vector<int>{1});
    EXPECT_EQ(scalar("select count(*) from fw_item where id = 3"), "1");
    EXPECT_EQ(list.MainTable->recordCount(), 5);
    // Also puts the dataset back on row 3, which the deletes below act on.
    EXPECT_TRUE(list.MainTable->locate("ID", 3));

    list.detail->OnCommit = [&](std::uint8_t op) { hook.push_back(op); };
    dialogs_->answer(Button::No);
    list.B_Exclui->click();
    EXPECT_EQ(scalar("select count(*) from fw_item where id = 3"), "1");
    // Without asking: 0 does nothing, 6 deletes.
    list.detail->ExcluiRegistro(*list.MainTable, false, 0);
    EXPECT_EQ(list.MainTable->recordCount(), 5);
    list.detail->ExcluiRegistro(*list.MainTable, false, 6);
    EXPECT_EQ(scalar("select count(*) from fw_item where id = 3"), "0");
    EXPECT_EQ(list.MainTable->recordCount(), 4);
    // One 1 from the failed delete and one from the last: the answer No and the value 0 did not
    // reach the hook.
    EXPECT_EQ(hook, (std::vector<int>{1, 1}));
}

TEST_F(FrameworkFixture, UnsavedChangesQuestion) {
    ItemList list;
    list.show();
    list.MainTable->locate("ID", 1);
    // An edited but unchanged row (Null read as empty text) closes without the question.
    sql("update fw_item set nome = null where id = 2");
    list.B_LocalizaClick();
    list.MainTable->locate("ID", 2);
    dialogs_->onModal("F_ItemDetail", [&](QDialog&) {
        // Row 2 holds a null in the database, and writing an empty text over it counts as no
        // change, so B_Sair closes at once.
        list.MainTable->field("NOME").setAsString("");
        list.detail->B_Sair->click();
        EXPECT_FALSE(list.detail->isVisible());
        return QDialog::Rejected;
    });
    list.B_Altera->click();
    EXPECT_TRUE(dialogs_->messages().empty());

    // Cancel keeps the screen open with the edit; Yes saves.
    list.MainTable->locate("ID", 1);
    // Each B_Sair click takes one answer: Cancel for the first, Yes for the second.
    dialogs_->answers({Button::Cancel, Button::Yes});
    dialogs_->onModal("F_ItemDetail", [&](QDialog&) {
        list.MainTable->field("NOME").setAsString("Novo nome");
        list.detail->B_Sair->click();
        EXPECT_TRUE(list.detail->isVisible());
        EXPECT_EQ(list.MainTable->field("NOME").asString(), "Novo nome");
        list.detail->B_Sair->click();
        EXPECT_FALSE(list.detail->isVisible());
        return QDialog::Rejected;
    });
    list.B_Altera->click();
    ASSERT_EQ(dialogs_->messages().size(), 2u);
    EXPECT_EQ(dialogs_->messages()[0].buttons, Button::Yes | Button::No | Button::Cancel);
    // Saved by the Yes, although the script ends with Rejected.
    EXPECT_EQ(scalar("select nome from fw_item where id = 1"), "Novo nome");
}

TEST_F(FrameworkFixture, ExitCheckRunsOnceBeforeAToolbarSave) {
    ItemList list;
    list.show();
    list.MainTable->locate("ID", 1);
    dialogs_->onModal("F_ItemDetail", [&](QDialog& d) {
        // Keyboard input and focus changes need an active window.
        activate(d);
        list.detail->Nome->setFocus();
        // Moves the cursor to the end without a selection, so X is added to Bravo instead of
        // replacing it.
        list.detail->Nome->end(false);
        QTest::keyClicks(list.detail->Nome, "X");
        list.detail->B_Grava->click();
        return QDialog::Accepted;
    });
    list.B_Altera->click();
    // click() does not move the focus, so the save cannot count on a focus change to run the
    // check. A count of 1 rules out both a missed check and a second one when the screen closes.
    EXPECT_EQ(list.detail->exitChecks, 1);
    EXPECT_EQ(scalar("select nome from fw_item where id = 1"), "BravoX");
}

TEST_F(FrameworkFixture, ReadOnlyViewForAUserWithoutUpdateRightAndItsRestore) {
    ItemList list;
    list.show();
    list.detail->Linhas->setQuery(list.MainTable);
    // The grid starts out editable so that the read-only view has something to switch off.
    list.detail->Linhas->setEditable(true);
    // Changed after the list was shown, so the right has to be looked up when the detail opens.
    setRights(1, 0, 1);
    list.MainTable->locate("ID", 1);
    dialogs_->onModal("F_ItemDetail", [&](QDialog&) {
        EXPECT_FALSE(list.detail->B_Novo->isEnabled());
        EXPECT_FALSE(list.detail->B_Grava->isEnabled());
        EXPECT_TRUE(list.detail->B_Sair->isEnabled());
        EXPECT_FALSE(list.detail->Novo1->isEnabled());
        EXPECT_FALSE(list.detail->Grava1->isEnabled());
        EXPECT_FALSE(list.detail->Adiciona1->isEnabled());
        EXPECT_TRUE(list.detail->Sair1->isEnabled());
        EXPECT_FALSE(list.detail->Linhas->model()->editable());
        // Typing is possible but nothing is asked or saved.
        list.MainTable->field("NOME").setAsString("typed");
        list.detail->B_Sair->click();
        EXPECT_FALSE(list.detail->isVisible());
        return QDialog::Rejected;
    });
    list.B_Altera->click();
    EXPECT_TRUE(dialogs_->messages().empty());
    EXPECT_EQ(list.MainTable->state(), db::DatasetState::Browse);
    EXPECT_EQ(list.MainTable->field("NOME").asString(), "Bravo");
    const int shows = list.detail->shows;

    // The next new record restores everything, and the show handler runs again.
    setRights(1, 1, 1);
    dialogs_->answer(Button::No); // the new row has its defaults: closing asks
    dialogs_->onModal("F_ItemDetail", [&](QDialog&) {
        EXPECT_TRUE(list.detail->B_Novo->isEnabled());
        EXPECT_TRUE(list.detail->B_Grava->isEnabled());
        EXPECT_TRUE(list.detail->Grava1->isEnabled());
        EXPECT_TRUE(list.detail->Adiciona1->isEnabled());
        EXPECT_TRUE(list.detail->Linhas->model()->editable());
        return QDialog::Rejected;
    });
    list.B_Novo->click();
    EXPECT_EQ(list.detail->shows, shows + 1);
    EXPECT_EQ(list.MainTable->recordCount(), 5); // the new row was cancelled
}

TEST_F(FrameworkFixture, ConsultationDisablesSavingAndGivesTheStatesBack) {
    ItemList list;
    list.show();
    dialogs_->onModal("F_ItemDetail", [&](QDialog&) {
        EXPECT_FALSE(list.detail->B_Grava->isEnabled());
        EXPECT_FALSE(list.detail->Novo1->isEnabled());
        // The row is shown without being put in edit, so closing has nothing to ask and no answer
        // is queued.
        EXPECT_EQ(list.MainTable->state(), db::DatasetState::Browse);
        return QDialog::Rejected;
    });
    list.detail->ConsultaRegistro(*list.MainTable);
    EXPECT_TRUE(list.detail->B_Grava->isEnabled());
    EXPECT_TRUE(list.detail->Novo1->isEnabled());
}

TEST_F(FrameworkFixture, PrintingWithoutAListingReportSaysSo) {
    ItemList list;
    list.show();
    list.B_Print->click();
    ASSERT_EQ(dialogs_->messages().size(), 1u);
    EXPECT_EQ(dialogs_->messages()[0].text,
              "A impressão da listagem ainda não está disponível nesta versão.");
    dialogs_->clear();
    QString title;
    // The report is registered for the class, not for one list, and writes to the local title.
    TF_EntryGrid5::setListingReport([&](TF_EntryGrid5&, ui::Grid&, const QString& t) { title = t; });
    list.Imprime1->trigger();
    EXPECT_EQ(title, "Listagem Itens");
    // One blank between the word and the caption in every language.
    const std::pair<int, QString> languages[] = {{ui::Spanish, "Listado Itens"},
                                                 {ui::English, "Report Itens"}};
    // The title is built at each trigger, so a change of language shows without registering the
    // report again.
    for (const auto& [language, expected] : languages) {
        ui::mainLanguageDispatcher().setActiveLanguage(language);
        list.Imprime1->trigger();
        EXPECT_EQ(title, expected);
    }
    ui::mainLanguageDispatcher().setActiveLanguage(ui::Portuguese);
    // Must happen before the test ends: the lambda holds a reference to title, which dies with
    // this test.
    TF_EntryGrid5::setListingReport({});
    list.Grid = nullptr;
    title.clear();
}
