/*
 * Drives the search dialogs and the list's filter dialog against the five rows of fw_item. A test
 * queues a handler with onModal under the dialog's object name and then opens the dialog. The
 * handler runs in place of the user: it fills widgets, checks the query and returns the dialog's
 * result. It must therefore be queued before the Open or click that starts the dialog. Search
 * tests reach shared dialog instances through the F_ accessors, while filter tests work on an
 * ItemList and read back its MainTable.
 */
#include "tests/framework/FrameworkFixture.h"
#include "tests/framework/TestScreens.h"

#include "framework/C_FiltroGlobal2.h"
#include "framework/C_PesquisaGlobal.h"
#include "framework/C_PesquisaGlobal2.h"
#include "framework/C_PesquisaGlobal5.h"
#include "framework/C_PesquisaGlobal5Report.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include <functional>

using ui::Button;

namespace {

// The quoted aliases are the captions that the dialogs offer and sort by, so the tests compare
// against this exact spelling. The ctid column is present so that a test can check that ROWID
// stays hidden.
const char* kItems = "select id \"Código\", nome \"Descrição\", ctid::text \"ROWID\" from fw_item";

// One criteria row as text, in the form the dialog's dataset takes it. The connector stays empty
// on the first row and is "E" or "OU" on later ones. The second value has a default because ENTRE
// is the one operator here that needs it.
struct Criterion {
    QString conector, campo, operador, valor1;
    QString valor2 = {};
};

// Runs the list's filter with these criteria rows (replacing the remembered ones).
void filter(ui::ScriptedDialogs& dialogs, ItemList& list, std::vector<Criterion> rows, bool ok = true) {
    // The handler must be in place before the click at the end, because the dialog runs inside
    // that click. The cast relies on the name above it belonging to a TF_FiltroGlobal2.
    dialogs.onModal("F_FiltroGlobal2", [rows, ok](QDialog& d) {
        auto& f = static_cast<TF_FiltroGlobal2&>(d);
        // The screen hands its earlier criteria to the dialog, so they are deleted first.
        // Otherwise a second call would add its rows to the old ones instead of replacing them.
        while (!f.Q_Criterio->isEmpty())
            f.Q_Criterio->remove();
        for (const auto& r : rows) {
            f.Q_Criterio->append();
            // An empty connector is left unset rather than written as an empty text. Each row is
            // then posted before the next append, so the dataset holds complete records when the
            // dialog closes.
            if (!r.conector.isEmpty())
                f.Q_Criterio->field("CONECTOR").setAsString(r.conector);
            f.Q_Criterio->field("CAMPO").setAsString(r.campo);
            f.Q_Criterio->field("OPERADOR").setAsString(r.operador);
            f.Q_Criterio->field("VALOR1").setAsString(r.valor1);
            f.Q_Criterio->field("VALOR2").setAsString(r.valor2);
            f.Q_Criterio->post();
        }
        return ok ? QDialog::Accepted : QDialog::Rejected;
    });
    list.B_Filtro->click();
}

// Reads the ID column by row index, without stepping through the query with first or next. The ids
// come back in result order, so comparing the vectors checks the sorting as well as the rows
// found.
std::vector<int> ids(db::Query& q) {
    std::vector<int> out;
    for (int r = 0; r < q.recordCount(); ++r)
        out.push_back(q.valueAt(r, q.field("ID").index()).toInt());
    return out;
}

} // namespace

// Adds the shared search dialogs to the base fixture. They are created after the base setup and
// destroyed before its teardown, so they exist just within the base fixture's lifetime. Filter
// tests use FrameworkFixture directly because they need none of them.
class SearchFixture : public FrameworkFixture {
protected:
    void SetUp() override {
        FrameworkFixture::SetUp();
        framework::createSearchDialogs();
    }
    void TearDown() override {
        framework::destroySearchDialogs();
        FrameworkFixture::TearDown();
    }
};

TEST_F(SearchFixture, WordSearchThatMatchesOneRowConfirmsAtOnce) {
    TF_PesquisaGlobal5& s = *framework::F_PesquisaGlobal5();
    dialogs_->onModal("F_PesquisaGlobal5", [&](QDialog&) {
        // ROWID is neither shown nor offered; the default column and operator are selected.
        EXPECT_EQ(s.ComboBox1->count(), 2);
        EXPECT_EQ(s.ComboBox1->currentText(), "Descrição");
        EXPECT_EQ(s.ComboBox2->currentText(), "Contendo");
        EXPECT_FALSE(s.DBGrid1->isColumnVisible("ROWID"));
        EXPECT_EQ(s.Query->recordCount(), 5);
        s.Query->first();
        EXPECT_EQ(s.Query->fieldAt(1).asString(), "100% puro"); // ordered by the caption
        EXPECT_FALSE(s.B_Localiza->isEnabled());
        // The lower-case text with an apostrophe must still find "Charlie's", the single match.
        // The button is disabled while the text is empty and becomes enabled once there is
        // something to search for.
        s.Word_Search->setText("charlie's");
        EXPECT_TRUE(s.B_Localiza->isEnabled());
        s.B_Localiza->click();
        EXPECT_FALSE(s.isVisible());
        // The handler itself answers Rejected, yet Open below returns id 3. The result therefore
        // comes from the search, which closes the dialog as confirmed when exactly one row
        // matches.
        return QDialog::Rejected;
    });
    // The first number is the 1-based column whose value is returned: 1 gives the id here, and 2
    // gives the name in the title-click test. The third number is the 1-based operator, 3 being
    // "Contendo".
    const QVariant v = s.Open(kItems, 1, 2, 3, pgWordSearch, "Descrição");
    EXPECT_EQ(v.toInt(), 3);
    EXPECT_FALSE(s.Query->isActive());

    // Cancelled: Null.
    dialogs_->onModal("F_PesquisaGlobal5", [](QDialog&) { return QDialog::Rejected; });
    EXPECT_TRUE(s.Open(kItems, 1, 2, 3, pgWordSearch).isNull());
}

TEST_F(SearchFixture, SearchTextsAreMatchedLiterally) {
    TF_PesquisaGlobal5& s = *framework::F_PesquisaGlobal5();
    struct Case {
        const char* text;
        int op; // 1-based operator
        int rows;
    };
    // Wildcards and quotes must count as plain characters. As a wildcard, "_" would match all five
    // names, but taken literally it is found just in a_b\c. Likewise "%" with operator 2 finds
    // nothing rather than everything, and an empty text with operator 3 returns all five rows.
    const Case cases[] = {
        {"100%", 3, 1},
        {"_", 3, 1},
        {"\\", 3, 1},
        {"a_b", 1, 1},
        {"' or 1=1 --", 3, 0},
        {"%", 2, 0},
        {"CHARLIE'S", 4, 1},
        {"", 3, 5},
        {"\"Descrição\"", 3, 0},
        {"alfa", 4, 1},
        {") union select 1, '2', '3' --", 3, 0},
    };
    for (const auto& c : cases) {
        // Starting at -1 keeps "the query was not open" apart from "no rows found", which matters
        // for the cases that expect 0.
        int found = -1;
        QStringList sql;
        dialogs_->onModal("F_PesquisaGlobal5", [&](QDialog&) {
            // The combo box index starts at 0 while the cases count operators from 1.
            s.ComboBox2->setCurrentIndex(c.op - 1);
            s.Word_Search->setText(c.text);
            s.Pesquisar1->trigger(); // F3 searches even with an empty text
            found = s.Query->isActive() ? s.Query->recordCount() : -1;
            sql = s.Query->sql();
            return QDialog::Rejected;
        });
        s.Open(kItems, 1, 2, 3, pgWordSearch);
        EXPECT_EQ(found, c.rows) << c.text;
        // The typed text must not appear in the SQL, since it is passed as a value. One-character
        // and empty texts are skipped because the statement may contain them anyway, and the
        // "Descrição" case is skipped because that caption is part of the SELECT itself.
        if (QString(c.text).size() > 1 && !QString(c.text).contains("Descrição")) {
            EXPECT_FALSE(sql.join('\n').contains(c.text)) << c.text;
        }
    }
    EXPECT_EQ(scalar("select count(*) from fw_item"), "5");
}

TEST_F(SearchFixture, TitleClickKeepsTheSearchAndOtherMembersDiffer) {
    TF_PesquisaGlobal5& s = *framework::F_PesquisaGlobal5();
    dialogs_->onModal("F_PesquisaGlobal5", [&](QDialog&) {
        // With this choice the search respects case: a lower-case "a" occurs in four names but not
        // in "100% puro". Four matches are too many for an automatic confirm, so the dialog stays
        // open.
        s.RadioIdentico->setChecked(true);
        s.Word_Search->setText("a");
        s.B_LocalizaClick();
        EXPECT_TRUE(s.isVisible());
        EXPECT_EQ(s.Query->recordCount(), 4); // Bravo, alfa, Charlie's, a_b\c
        // The title arrives in upper case, but the ORDER BY must use the caption as spelled in the
        // SELECT. The row count stays at 4, which shows that sorting rebuilt the statement without
        // dropping the search.
        s.DBGrid1TitleClick("CÓDIGO");
        EXPECT_EQ(s.Query->recordCount(), 4);
        EXPECT_EQ(s.Query->sql().last(), "ORDER BY \"Código\"");
        EXPECT_EQ(s.Query->fieldAt(0).asInteger(), 1);
        // Moving to the last row, id 5 in this order, decides what Open returns: the value of
        // result column 2 on the current row.
        s.Query->last();
        return QDialog::Accepted;
    });
    EXPECT_EQ(s.Open(kItems, 2, 2, 3, pgWordSearch, "Descrição").toString(), "a_b\\c");
    // The last search text and case choice stay for the next use.
    EXPECT_EQ(s.Word_Search->text(), "a");
    EXPECT_TRUE(s.RadioIdentico->isChecked());
    s.RadioMaiuscula->setChecked(true);

    // TF_PesquisaGlobal2: never confirms by itself; its own operator order.
    TF_PesquisaGlobal2& s2 = *framework::F_PesquisaGlobal2();
    dialogs_->onModal("F_PesquisaGlobal2", [&](QDialog&) {
        EXPECT_EQ(s2.ComboBox2->itemText(0), "Contendo");
        EXPECT_EQ(s2.B_Pesquisa->text(), "&Pesquisar");
        s2.Word_Search->setText("bravo");
        s2.B_LocalizaClick();
        EXPECT_TRUE(s2.isVisible());
        EXPECT_EQ(s2.Query->recordCount(), 1);
        return QDialog::Accepted;
    });
    EXPECT_EQ(s2.Open("select id, nome from fw_item", 1, 2, 1, pgWordSearch).toInt(), 1);
}

TEST_F(SearchFixture, OldSearchDialogBindsItsParameterAndFlipsTheOrder) {
    TF_PesquisaGlobal& s = *framework::F_PesquisaGlobal();
    // This dialog takes its SQL and result column from properties set before Open, not from
    // arguments. The statement must contain the :WordSearch parameter, which the dialog fills.
    // Before any text is typed all five rows are listed.
    s.Query->setSql("select id, nome from fw_item where upper(nome) like :WordSearch order by id");
    s.ResultField = 2;
    dialogs_->onModal("F_PesquisaGlobal", [&](QDialog&) {
        EXPECT_EQ(s.Query->recordCount(), 5);
        s.RadioIniciado->setChecked(true);
        s.Word_Search->setText("100%");
        s.B_LocalizaClick();
        EXPECT_EQ(s.Query->recordCount(), 1);
        s.RadioConteudo->setChecked(true);
        s.Word_Search->setText("a");
        s.B_LocalizaClick();
        EXPECT_EQ(s.Query->recordCount(), 4);
        // The first click on a title sorts ascending and a second click on the same title flips
        // it. The SQL ends with a comment naming the direction, and the search for "a" keeps its
        // four rows through both clicks.
        s.DBGrid1TitleClick("NOME");
        EXPECT_TRUE(s.Query->sqlText().endsWith("order by \"nome\" ASC /* ORDER ASC */"));
        s.DBGrid1TitleClick("NOME");
        EXPECT_TRUE(s.Query->sqlText().endsWith("order by \"nome\" DESC /* ORDER DESC */"));
        EXPECT_EQ(s.Query->recordCount(), 4);
        // Portuguese collation, descending: Charlie's, Bravo, alfa, a_b\c.
        EXPECT_EQ(s.Query->field("NOME").asString(), "Charlie's");
        return QDialog::Accepted;
    });
    EXPECT_EQ(s.Open().toString(), "Charlie's");
    // GetResults counts columns from 1 and reads the row that was current on closing, so it still
    // gives the id of "Charlie's" after Open has returned.
    EXPECT_EQ(s.GetResults(1).toInt(), 3);
}

// A NUL in a search text would cut the bound value (another search); it is refused whole, with a
// message, in every search dialog.
TEST_F(SearchFixture, ANulInTheSearchTextIsRefusedWhole) {
    const QString texto = QStringLiteral("bravo") + QChar(0) + QStringLiteral("zzz");
    // Runs the same check on any of the dialogs: it queues the handler, then calls abre to open
    // the dialog. Capturing locals by reference works because the handler runs inside abre, before
    // this lambda returns.
    const auto procura = [&](const char* nome, QLineEdit* campo, QAbstractButton* localiza, db::Query& query,
                             const std::function<void()>& abre) {
        SCOPED_TRACE(nome);
        QString mensagem;
        int linhas = -1;
        dialogs_->onModal(nome, [&](QDialog&) {
            campo->setText(texto);
            // Messages from the dialogs checked earlier are still in the list. Comparing the count
            // before and after the click ensures that the text taken is the one this click
            // produced.
            const size_t antes = dialogs_->messages().size();
            QTest::mouseClick(localiza, Qt::LeftButton);
            if (dialogs_->messages().size() > antes)
                mensagem = dialogs_->messages().back().text;
            linhas = query.isActive() ? query.recordCount() : -1;
            return QDialog::Rejected;
        });
        abre();
        EXPECT_TRUE(mensagem.contains(QStringLiteral("caractere nulo (NUL)"))) << mensagem.toStdString();
        EXPECT_NE(linhas, 1); // "bravo" alone finds one row
    };
    TF_PesquisaGlobal5& s5 = *framework::F_PesquisaGlobal5();
    procura("F_PesquisaGlobal5", s5.Word_Search, s5.B_Localiza, *s5.Query,
            [&] { s5.Open(kItems, 1, 2, 3, pgWordSearch); });
    TF_PesquisaGlobal2& s2 = *framework::F_PesquisaGlobal2();
    procura("F_PesquisaGlobal2", s2.Word_Search, s2.B_Localiza, *s2.Query,
            [&] { s2.Open("select id, nome from fw_item", 1, 2, 1, pgWordSearch); });
    TF_PesquisaGlobal& s1 = *framework::F_PesquisaGlobal();
    s1.Query->setSql("select id, nome from fw_item where upper(nome) like :WordSearch order by id");
    s1.ResultField = 2;
    procura("F_PesquisaGlobal", s1.Word_Search, s1.B_Localiza, *s1.Query, [&] { s1.Open(); });
    TF_PesquisaGlobal5Report& sr = *framework::F_PesquisaGlobal5Report();
    // Set right before Open, because Open puts parametrosPesquisa back to its defaults when it
    // ends.
    sr.parametrosPesquisa.Sql = "select id \"Código\", nome \"Nome\" from fw_item";
    procura("F_PesquisaGlobal5Report", sr.Word_Search, sr.B_Localiza, *sr.Query, [&] { sr.Open(); });
}

TEST_F(SearchFixture, ReportSearchSelectsSeveralRowsAndFiltersByTheActiveFlag) {
    TF_PesquisaGlobal5Report& s = *framework::F_PesquisaGlobal5Report();
    // Leaves ids 1, 2 and 5 active and 3 and 4 inactive, which gives the counts of 3, 5 and 2
    // expected as the two check boxes are switched.
    sql("update fw_item set ativo = 0 where id = 4");
    s.parametrosPesquisa.Sql = "select 0 sel, id \"Código\", nome \"Nome\", ativo from fw_item";
    s.parametrosPesquisa.utilizaMultiplasSelecao = true;
    s.parametrosPesquisa.ResultField = 1;
    s.parametrosPesquisa.DefaultOperator = 3;
    dialogs_->onModal("F_PesquisaGlobal5Report", [&](QDialog&) {
        EXPECT_EQ(s.campoAtivo(), "ATIVO");
        EXPECT_TRUE(s.PanelAtivo->isVisible());
        EXPECT_EQ(s.ComboBox1->count(), 2);   // neither SEL nor the flag
        EXPECT_EQ(s.Query->recordCount(), 3); // active rows only
        s.CheckInativos->click();
        EXPECT_EQ(s.Query->recordCount(), 5);
        s.CheckAtivos->click();
        EXPECT_EQ(s.Query->recordCount(), 2);
        s.CheckInativos->click(); // neither: refused with a message
        EXPECT_EQ(dialogs_->messages().empty() ? QString() : dialogs_->messages().back().text,
                  "Informe uma das situações, \"Ativo\" ou \"Inativo\" !");
        s.CheckAtivos->click();
        EXPECT_EQ(s.Query->recordCount(), 3);
        s.Query->moveTo(1);
        // Selecting everything and inverting twice brings back the full selection, and the first
        // inversion must leave the cursor where it was. Clearing SEL on the first row, id 1, then
        // leaves ids 2 and 5 as the result.
        s.SelecionarTodos();
        s.InverterSelecao();
        EXPECT_EQ(s.Query->recNo(), 1);
        s.Query->moveTo(2);
        s.InverterSelecao();
        s.Query->moveTo(0);
        s.Query->edit();
        s.Query->field("SEL").setValue(0);
        s.Query->post();
        return QDialog::Accepted;
    });
    const auto result = s.Open();
    // Open returns an optional, so the test stops here if it is empty instead of dereferencing it
    // in the next check.
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, (QStringList{"2", "5"}));
    // Defaults are back after Open.
    EXPECT_FALSE(s.parametrosPesquisa.utilizaMultiplasSelecao);
    EXPECT_TRUE(s.parametrosPesquisa.Sql.isEmpty());

    // Single selection: a search matching one row confirms with all the row's texts.
    s.parametrosPesquisa.Sql = "select id \"Código\", nome \"Nome\" from fw_item";
    dialogs_->onModal("F_PesquisaGlobal5Report", [&](QDialog&) {
        EXPECT_FALSE(s.PanelAtivo->isVisible());
        s.Word_Search->setText("brav");
        s.B_LocalizaClick();
        return QDialog::Rejected;
    });
    EXPECT_EQ(s.Open(), (QStringList{"1", "Bravo"}));
}

TEST_F(FrameworkFixture, FilterAppliedTwiceThenRemovedKeepsTheOrderingTail) {
    ItemList list;
    list.show();
    // Sorting by title comes first, so the filters that follow have a user-chosen ORDER BY to
    // preserve rather than the screen's initial one.
    list.CliqueTitulo(list.grid, "NOME");
    filter(*dialogs_, list, {{"", "NOME", "INICIADO", "Ch"}});
    EXPECT_EQ(ids(*list.MainTable), std::vector<int>{3});
    const QStringList sql = list.MainTable->sql();
    // The marker line must appear exactly once after each filter. It stays in the statement as the
    // place for the next filter, so losing or doubling it would break later filtering.
    EXPECT_EQ(sql.count("/* Clausula WHERE */"), 1);
    EXPECT_EQ(sql.last(), "ORDER BY \"nome\"");
    EXPECT_TRUE(sql.contains("\"nome\" LIKE :vorna_filtro_1_1"));

    // The screen remembers the criteria for the next filter.
    dialogs_->onModal("F_FiltroGlobal2", [](QDialog& d) {
        auto& f = static_cast<TF_FiltroGlobal2&>(d);
        EXPECT_EQ(f.Q_Criterio->recordCount(), 1);
        EXPECT_EQ(f.rowEditors().size(), 1u);
        EXPECT_EQ(f.rowEditors()[0].DBComboBox2->currentText(), "INICIADO");
        EXPECT_EQ(f.fieldNames().first(), "ID");
        return QDialog::Rejected;
    });
    list.B_Filtro->click();

    // The new criteria replace "starts with Ch" instead of adding to it, so Charlie's does not
    // limit the result. The quantity is typed with a decimal comma. Rows 4, 2 and 1 come back in
    // name order: 100% puro, alfa, Bravo.
    filter(*dialogs_, list, {{"", "QTD", "MAIOR IGUAL", "2,5"}, {"E", "ATIVO", "IGUAL", "1"}});
    EXPECT_EQ(ids(*list.MainTable), (std::vector<int>{4, 2, 1})); // Portuguese collation: alfa, Bravo
    EXPECT_EQ(list.MainTable->sql().count("/* Clausula WHERE */"), 1);
    EXPECT_EQ(list.MainTable->sql().last(), "ORDER BY \"nome\"");

    // Confirming with no criteria removes the filter: all five rows return and no filter parameter
    // is left in the SQL, but the chosen ordering stays.
    filter(*dialogs_, list, {});
    EXPECT_EQ(list.MainTable->recordCount(), 5);
    EXPECT_EQ(list.MainTable->sql().last(), "ORDER BY \"nome\"");
    EXPECT_FALSE(list.MainTable->sqlText().contains("vorna_filtro"));
    EXPECT_TRUE(dialogs_->messages().empty());

    // Closing the screen forgets the criteria.
    list.close();
    list.show();
    EXPECT_EQ(list.Q_Criterio_Filtro2->recordCount(), 0);
}

TEST_F(FrameworkFixture, FilterOperatorsBindTypedValues) {
    ItemList list;
    list.show();
    struct Case {
        std::vector<Criterion> rows;
        std::vector<int> ids;
    };
    // Expected ids are in the screen's default order by id. For example, ID below 2 OU the name
    // alfa gives rows 1 and 2, while ID other than 1 E at most 3 gives 2 and 3. DENTRO accepts
    // blanks around its commas, and NULO ignores the value beside it.
    const Case cases[] = {
        {{{"", "NOME", "IGUAL", "Charlie's"}}, {3}},
        {{{"", "NOME", "CONTENDO", "%"}}, {4}},
        {{{"", "NOME", "FINALIZADO", "\\c"}}, {5}},
        {{{"", "NOME", "IGUAL", "x' or '1'='1"}}, {}},
        {{{"", "DATA", "ENTRE", "01/03/2024", "31/03/2024"}}, {1, 2, 5}},
        {{{"", "DATA", "NULO", "ignored"}}, {4}},
        {{{"", "ID", "DENTRO", "1, 3,5"}}, {1, 3, 5}},
        {{{"", "ID", "MENOR", "2"}, {"OU", "NOME", "IGUAL", "alfa"}}, {1, 2}},
        {{{"", "ID", "DIFERENTE", "1"}, {"E", "ID", "MENOR IGUAL", "3"}}, {2, 3}},
        // Patterns and days match what the grid shows.
        {{{"", "ID", "CONTENDO", "1"}}, {1}},
        {{{"", "QTD", "INICIADO", "2,5"}}, {1}},
        {{{"", "DATA", "IGUAL", "10/03/2024"}}, {1}},
        {{{"", "DATA", "CONTENDO", "/03/"}}, {1, 2, 5}},
    };
    // The same list is used throughout, so each pass also proves that the previous case's criteria
    // were fully replaced.
    for (const auto& c : cases) {
        filter(*dialogs_, list, c.rows);
        EXPECT_EQ(ids(*list.MainTable), c.ids)
            << c.rows[0].campo.toStdString() << " " << c.rows[0].operador.toStdString();
    }
    EXPECT_TRUE(dialogs_->messages().empty());
    EXPECT_EQ(scalar("select count(*) from fw_item"), "5");
}

TEST_F(FrameworkFixture, RefusedFiltersLeaveTheListUnchanged) {
    ItemList list;
    list.show();
    // Puts a working filter in place first. A refused one must then leave both this SQL and its
    // rows 3, 4 and 5 untouched, which an unfiltered list could not show as clearly.
    filter(*dialogs_, list, {{"", "ID", "MAIOR", "2"}});
    const QStringList before = list.MainTable->sql();
    struct Case {
        Criterion row;
        const char* message;
    };
    // Each row fails for a different reason: a day that does not exist, a text for a numeric
    // column, a field name that is not a column, and an unknown operator. The impossible date has
    // its own message, and the other three share one.
    const Case cases[] = {
        {{"", "DATA", "IGUAL", "31/02/2024"}, "Data Inválida!\n\rFormato válido : DD/MM/AAAA"},
        {{"", "ID", "IGUAL", "abc"}, "Erro no Critério de Seleção!"},
        {{"", "nome\" = nome or \"id", "IGUAL", "1"}, "Erro no Critério de Seleção!"},
        {{"", "NOME", "PARECIDO", "1"}, "Erro no Critério de Seleção!"},
    };
    for (const auto& c : cases) {
        // Clears earlier messages so that the size check below counts this refusal alone.
        dialogs_->clear();
        filter(*dialogs_, list, {c.row});
        ASSERT_EQ(dialogs_->messages().size(), 1u) << c.message;
        EXPECT_EQ(dialogs_->messages()[0].text, c.message);
        EXPECT_EQ(list.MainTable->sql(), before);
        EXPECT_EQ(ids(*list.MainTable), (std::vector<int>{3, 4, 5}));
    }
    // Cancel changes nothing either.
    filter(*dialogs_, list, {}, false);
    EXPECT_EQ(list.MainTable->sql(), before);
}
