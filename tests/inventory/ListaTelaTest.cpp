// The inventory list as a user drives it: keys, clicks and focus on the real screen over the demo
// data.
#include "InventarioFixture.h"

#include "framework/C_FiltroGlobal2.h"
#include "framework/C_PesquisaGlobal5.h"
#include "host/U_Erro.h"
#include "host/U_VORNA.h"
#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "platform/ui/Grid.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <ostream>

namespace {

// Rows come back in list order, so callers can test sorting on the result directly. They are read
// by row index, and only the rows fetched so far are counted.
QList<int> codigos(db::Query& q) {
    QList<int> ids;
    for (int r = 0; r < q.recordCount(); ++r)
        ids << q.valueAt(r, q.field(QStringLiteral("ID_INVENTARIO")).index()).toInt();
    return ids;
}

// Clicks the caption of a column of the list's grid.
void clicaTitulo(TF_Inventario& lista, const QString& campo) {
    ui::Grid* grid = lista.cxGrdInventario;
    QHeaderView* h = grid->header();
    // A name that is not a column gives a negative index and fails here. ASSERT leaves only this
    // helper, so the calling test goes on without the click.
    const int c = grid->columnIndex(campo);
    ASSERT_GE(c, 0) << campo.toStdString();
    // The viewport takes the mouse events of a header, and sectionViewportPosition already allows
    // for horizontal scrolling. The point lies 5 pixels inside the left edge of the caption and 3
    // above the bottom: in a header 20 high, y is 17.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->sectionViewportPosition(c) + 5, h->height() - 3));
}

// Keys reach a window's shortcuts only while it is the active one.
void ativa(QWidget* janela) {
    // activateWindow is only a request to the window system. The wait is what makes it certain
    // that the next key meets an active window.
    janela->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(janela));
}

// Picks an item of a combo box with the keyboard, as a user does (Home, then Down).
void escolhe(QComboBox* combo, const QString& texto) {
    // findText gives -1 when the text is missing. The items are gathered first so that the failure
    // names what the box did offer.
    const int alvo = combo->findText(texto);
    QStringList itens;
    for (int i = 0; i < combo->count(); ++i)
        itens << combo->itemText(i);
    ASSERT_GE(alvo, 0) << texto.toStdString() << " in " << itens.join('|').toStdString();
    // Home lands on item 0, so alvo presses of Down reach the target: for the third item alvo is 2
    // and Down goes twice. Real keys also emit the signals of a user's choice, which
    // setCurrentIndex would not all do. The last check catches a key that went elsewhere.
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Home);
    for (int i = 0; i < alvo; ++i)
        QTest::keyClick(combo, Qt::Key_Down);
    ASSERT_EQ(combo->currentText(), texto);
}

// Lists every situation of every company, with clicks on the screen.
void listaTudo(TF_Inventario& lista) {
    // The finalized box is clicked only while unchecked, as a second click would take those rows
    // out again. The other situation boxes are left as they stand, so this counts on them being
    // checked already.
    escolhe(lista.ComboEmpresa, QStringLiteral("<Todas>"));
    if (!lista.CkB_Finalizado->isChecked())
        QTest::mouseClick(lista.CkB_Finalizado, Qt::LeftButton);
}

// One row of the filter dialog. An empty valor2 means the second editor is not touched, which
// suits every operator here but ENTRE.
struct Criterio {
    const char* campo;
    const char* operador;
    QString valor1;
    QString valor2 = {};
};

// Ctrl+F on the list, the criteria typed in the filter dialog ("+" per row), then OK.
void filtra(InventarioFixture& f, const std::vector<Criterio>& criterios) {
    // The handler is registered before the key press because the dialog runs inside keyClick, and
    // control comes back only once it has closed. That is also why capturing the criteria by
    // reference holds.
    f.dialogs_->onModal(QStringLiteral("F_FiltroGlobal2"), [&](QDialog& d) {
        auto& filtro = static_cast<TF_FiltroGlobal2&>(d);
        // The remembered rows go first, each removed with "-".
        while (!filtro.rowEditors().empty())
            QTest::mouseClick(filtro.NavDelete, Qt::LeftButton);
        for (const Criterio& c : criterios) {
            // "+" adds after the row the user is on. That is the row just typed, the last one, so
            // back() is the new row. It is fetched again on each round because the set of editors
            // has changed.
            QTest::mouseClick(filtro.NavInsert, Qt::LeftButton);
            const auto& linha = filtro.rowEditors().back();
            escolhe(linha.DBComboBox1, QString::fromLatin1(c.campo));
            escolhe(linha.DBComboBox2, QString::fromLatin1(c.operador));
            QTest::keyClicks(linha.DBEdit1, c.valor1);
            // The click moves the focus to the second editor before its text is typed.
            if (!c.valor2.isEmpty()) {
                QTest::mouseClick(linha.DBEdit2, Qt::LeftButton);
                QTest::keyClicks(linha.DBEdit2, c.valor2);
            }
        }
        QTest::mouseClick(filtro.B_OK, Qt::LeftButton);
        return int(QDialog::Accepted);
    });
    // Ctrl+F is a shortcut of the list window, so the list has to be active before the key is
    // sent.
    ativa(&f.lista());
    QTest::keyClick(&f.lista(), Qt::Key_F, Qt::ControlModifier);
}

// A value of a listed row as the grid shows it.
QString valor(db::Query& q, int row, const char* campo) {
    return q.displayTextAt(row, q.field(QString::fromLatin1(campo)).index());
}

// Counts back from the database's date, not from this machine's clock, so a different time zone
// cannot shift the day. With current_date on 10 March, 2 gives 08/03 and the year, in the form a
// user types.
QString diasAtras(InventarioFixture& f, int dias) {
    return QDate::fromString(QString::fromStdString(f.scalar("select current_date")), Qt::ISODate)
        .addDays(-dias)
        .toString(QStringLiteral("dd/MM/yyyy"));
}

} // namespace

TEST_F(InventarioFixture, TitleClicksSortBothWaysAndANewTitleStartsAscending) {
    listaTudo(lista());
    clicaTitulo(lista(), QStringLiteral("ID_INVENTARIO"));
    QList<int> ids = codigos(mt());
    // An empty or one-row list would pass every order check below, so a few rows are required
    // first.
    ASSERT_GT(ids.size(), 3);
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    clicaTitulo(lista(), QStringLiteral("ID_INVENTARIO"));
    ids = codigos(mt());
    // Sorted when read backwards means descending, equal neighbours allowed. The third click then
    // has to turn the order round again.
    EXPECT_TRUE(std::is_sorted(ids.rbegin(), ids.rend()));
    clicaTitulo(lista(), QStringLiteral("ID_INVENTARIO"));
    ids = codigos(mt());
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));

    // Without a title click the list has its newest dates first, so ascending dates can only come
    // from this click.
    clicaTitulo(lista(), QStringLiteral("DATA"));
    QList<QDateTime> datas;
    for (int r = 0; r < mt().recordCount(); ++r)
        datas << mt().valueAt(r, mt().field(QStringLiteral("DATA")).index()).toDateTime();
    EXPECT_TRUE(std::is_sorted(datas.begin(), datas.end()));
    EXPECT_TRUE(dialogs_->messages().empty());
}

TEST_F(InventarioFixture, FilterByKeysAppliedTwiceSortedAndRemoved) {
    listaTudo(lista());
    // The full count is the yardstick for both filters without criteria: the one that must change
    // nothing and the one that must bring every row back.
    const int todos = mt().recordCount();

    // OK with no criteria leaves the list as it was.
    filtra(*this, {});
    EXPECT_TRUE(dialogs_->messages().empty()) << ultimaMensagem().toStdString();
    EXPECT_EQ(mt().recordCount(), todos);

    // By warehouse, then replaced by a date: the started inventory 2 began two days ago at 07:30,
    // and a day typed alone takes the whole day.
    filtra(*this, {{"CODIGO_ALMOXARIFADO", "IGUAL", QStringLiteral("3")}});
    EXPECT_TRUE(dialogs_->messages().empty()) << ultimaMensagem().toStdString();
    QList<int> ids = codigos(mt());
    // Both halves are needed: the loop alone would pass on an empty list, and the two ids alone
    // would not notice a row of another warehouse.
    EXPECT_TRUE(ids.contains(2) && ids.contains(5));
    for (int r = 0; r < mt().recordCount(); ++r)
        EXPECT_EQ(mt().valueAt(r, mt().field(QStringLiteral("CODIGO_ALMOXARIFADO")).index()).toInt(), 3);

    // filtra clears the remembered rows first, so this date replaces the warehouse criterion and
    // is not combined with it.
    filtra(*this, {{"DATA_INICIO_CONTAGEM", "IGUAL", diasAtras(*this, 2)}});
    EXPECT_TRUE(dialogs_->messages().empty()) << ultimaMensagem().toStdString();
    EXPECT_TRUE(codigos(mt()).contains(2));
    for (int r = 0; r < mt().recordCount(); ++r)
        EXPECT_EQ(mt().valueAt(r, mt().field(QStringLiteral("DATA_INICIO_CONTAGEM")).index())
                      .toDateTime()
                      .date()
                      .toString(QStringLiteral("dd/MM/yyyy")),
                  diasAtras(*this, 2));

    // The filter stays under title sorting.
    filtra(*this, {{"DATA_INICIO_CONTAGEM", "ENTRE", diasAtras(*this, 3), diasAtras(*this, 1)}});
    // The range runs from three days ago to yesterday. Sorting by the title must keep inventories
    // 2, 6 and 7 in the list while putting the ids in ascending order.
    clicaTitulo(lista(), QStringLiteral("ID_INVENTARIO"));
    ids = codigos(mt());
    EXPECT_TRUE(ids.contains(2) && ids.contains(6) && ids.contains(7)) << ids.size();
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));

    // The remembered range is removed and nothing is typed, so OK has to restore the count taken
    // at the start.
    filtra(*this, {});
    EXPECT_EQ(mt().recordCount(), todos);
    EXPECT_TRUE(dialogs_->messages().empty()) << ultimaMensagem().toStdString();
}

// What the user types is compared with what the grid shows.
struct CasoFiltro {
    // Becomes part of the test's name, so it must be unique in the suite and hold only letters and
    // digits, without spaces.
    const char* nome;
    Criterio criterio;
    std::function<bool(db::Query&, int row)> esperado; // which listed rows the filter keeps
};

// GoogleTest finds this overload by the type of its argument. Without it a failing case would be
// shown as raw bytes.
void PrintTo(const CasoFiltro& c, std::ostream* os) {
    *os << c.nome;
}

// TEST_P needs a fixture that also carries a parameter, hence the second base class.
class FiltroComoSeVe : public InventarioFixture, public ::testing::WithParamInterface<CasoFiltro> {};

// The expected ids are worked out on the unfiltered list, before the filter changes what mt()
// holds. Both sides are sorted afterwards because only the set of rows matters. Only fetched rows
// are looked at, so the demo list has to fit in the first load.
TEST_P(FiltroComoSeVe, KeepsTheRowsThatShowTheTypedValue) {
    const CasoFiltro& c = GetParam();
    listaTudo(lista());
    QList<int> esperados;
    for (int r = 0; r < mt().recordCount(); ++r)
        if (c.esperado(mt(), r))
            esperados << mt().valueAt(r, mt().field(QStringLiteral("ID_INVENTARIO")).index()).toInt();
    filtra(*this, {c.criterio});
    EXPECT_TRUE(dialogs_->messages().empty()) << ultimaMensagem().toStdString();
    QList<int> depois = codigos(mt());
    std::sort(esperados.begin(), esperados.end());
    std::sort(depois.begin(), depois.end());
    EXPECT_EQ(depois, esperados);
}

// Each predicate repeats the criterion on the shown text. Containing "1" keeps 10 and 21, starting
// with "1" keeps 10 but not 21. MENOR must compare numbers: 10 is not below 5, although "10" sorts
// before "5" as text. The slash is in every shown date, so that case keeps the whole list. The
// last case filters on the description and checks against the situation code, where "Pendente"
// goes with 0.
INSTANTIATE_TEST_SUITE_P(
    Casos, FiltroComoSeVe,
    ::testing::Values(
        CasoFiltro{"NumberContaining",
                   {"ID_INVENTARIO", "CONTENDO", QStringLiteral("1")},
                   [](db::Query& q, int r) { return valor(q, r, "ID_INVENTARIO").contains('1'); }},
        CasoFiltro{"NumberStartingWith",
                   {"ID_INVENTARIO", "INICIADO", QStringLiteral("1")},
                   [](db::Query& q, int r) { return valor(q, r, "ID_INVENTARIO").startsWith('1'); }},
        CasoFiltro{"NumberLessThan",
                   {"ID_INVENTARIO", "MENOR", QStringLiteral("5")},
                   [](db::Query& q, int r) { return valor(q, r, "ID_INVENTARIO").toInt() < 5; }},
        CasoFiltro{"DateContaining",
                   {"DATA", "CONTENDO", QStringLiteral("/")},
                   [](db::Query&, int) { return true; }},
        CasoFiltro{"ComputedColumn",
                   {"DESCRICAO_SITUACAO", "IGUAL", QStringLiteral("Pendente")},
                   [](db::Query& q, int r) { return valor(q, r, "SITUACAO") == QLatin1String("0"); }}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(InventarioFixture, ListPrintSaysItIsNotAvailableYet) {
    ativa(&lista());
    QTest::keyClick(&lista(), Qt::Key_P, Qt::ControlModifier);
    // An ASSERT, because the next lines read element 0, which does not exist when no message came.
    ASSERT_EQ(dialogs_->messages().size(), 1u);
    EXPECT_EQ(dialogs_->messages()[0].caption, QStringLiteral(".:: Informação ::."));
    EXPECT_EQ(dialogs_->messages()[0].text,
              QStringLiteral("A impressão da listagem ainda não está disponível nesta versão."));
    // The messages pile up within a test, so the button's own message brings the count from 1 to
    // 2.
    QTest::mouseClick(lista().B_Print, Qt::LeftButton);
    EXPECT_EQ(dialogs_->messages().size(), 2u);
}

TEST_F(InventarioFixture, LostConnectionGivesOneMessageAndTheNextActionReconnects) {
    TF_Erro erro;
    // The handler holds erro by reference, so the previous one has to be put back before this test
    // returns and erro is gone.
    const ui::ExceptionHandler anterior =
        ui::setExceptionHandler([&](const std::exception& e) { erro.Translate(e); });
    const int antes = mt().recordCount();
    // Ends every other session on this database. pg_backend_pid() leaves out the session running
    // the statement, so test_ itself stays connected while the list's connection drops.
    test_.exec("select pg_terminate_backend(pid) from pg_stat_activity where datname = current_database() "
               "and pid <> pg_backend_pid()");

    // The first action after the loss fails. Its exception goes through the handler to erro, which
    // shows one modal window, and no plain message may come on top of it.
    QTest::mouseClick(lista().B_Localiza, Qt::LeftButton);
    ASSERT_EQ(dialogs_->modals().size(), 1u);
    EXPECT_EQ(dialogs_->modals()[0].objectName, QStringLiteral("F_Erro"));
    EXPECT_EQ(erro.Memo1->toPlainText(), QString::fromUtf8(db::kConexaoPerdida));
    EXPECT_TRUE(dialogs_->messages().empty());

    // The same click again must work on a new connection: the modal count stays at 1, the list has
    // as many rows as before, and the current company is still 1.
    QTest::mouseClick(lista().B_Localiza, Qt::LeftButton);
    EXPECT_EQ(dialogs_->modals().size(), 1u);
    EXPECT_EQ(mt().recordCount(), antes);
    EXPECT_EQ(EmpresaAtual().toInt(), 1);
    ui::setExceptionHandler(anterior);
}

// A user of company 1 only.
class ListaRestrito : public InventarioFixture {
    std::string usuario() const override { return "restrito"; }
};

TEST_F(ListaRestrito, AllCompaniesMeansTheOnesTheUserMayWorkWith) {
    listaTudo(lista());
    const QList<int> ids = codigos(mt());
    // Shows that the list holds rows of company 1. The checks for absent rows would also pass on
    // an empty list.
    EXPECT_TRUE(ids.contains(4) && ids.contains(1));
    EXPECT_FALSE(ids.contains(7) || ids.contains(8) || ids.contains(9)) << "company 2 listed";
    for (int r = 0; r < mt().recordCount(); ++r)
        EXPECT_EQ(mt().valueAt(r, mt().field(QStringLiteral("CODIGO_EMPRESA")).index()).toInt(), 1);
}

TEST_F(ListaRestrito, WritesOfAnotherCompanysInventoryAreRefusedByTheDatabase) {
    // recusado covers two outcomes. Changing or deleting inventory 8 touches no row, as the user
    // does not see it, while moving inventory 4 to warehouse 11 raises an error. The last case is
    // the control: the user's own inventory can be written.
    struct Caso {
        const char* sql;
        bool recusado;
    } casos[] = {
        {"update vorna_pcp.inventario set custo_medio = 1 where id_inventario = 8", true},
        {"update vorna_pcp.inventario set codigo_almoxarifado = 11 where id_inventario = 4", true},
        {"delete from vorna_pcp.inventario where id_inventario = 8", true},
        {"insert into vorna_pcp.inventario (id_inventario, data, codigo_almoxarifado) "
         "values (9000, current_date, 11)",
         true},
        {"delete from vorna_pcp.inventario_produto where id_inventario = 7", true},
        {"delete from vorna_pcp.inventario_endereco where id_inventario = 9", true},
        {"insert into vorna_pcp.controle_contagem_inventario (id_controle_contagem_inventari, id_inventario, "
         "numero_contagem_liberada) values (9000, 7, 5)",
         true},
        {"update vorna_pcp.inventario set custo_medio = 1 where id_inventario = 4", false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.sql);
        QString erro;
        // Starts at -1 so that a statement that threw is not taken for one that changed zero rows.
        // If a refused statement did change a row, linhas would be 1 and erro empty, and the check
        // below would fail.
        int linhas = -1;
        try {
            db::Query q(QStringLiteral("Data_Base"));
            q.setSql(QString::fromLatin1(c.sql));
            q.execSql();
            linhas = q.rowsAffected();
        } catch (const db::DbError& e) {
            erro = e.message();
        }
        // Rows of company 2 are not seen (nothing changes); a row moved or written into it is refused.
        if (c.recusado)
            EXPECT_TRUE(linhas == 0 ||
                        erro.startsWith(QStringLiteral("Usuário RESTRITO sem permissão para a empresa 2")))
                << erro.toStdString();
        else
            EXPECT_EQ(erro, QString());
    }
    // Neither delete nor update may have removed the other company's inventories. scalar gives
    // text, hence the quoted number.
    EXPECT_EQ(scalar("select count(*) from vorna_pcp.inventario where id_inventario in (7, 8)"), "2");
}

// A user without insert, update or delete rights.
class ListaConsulta : public InventarioFixture {
    std::string usuario() const override { return "consulta"; }
};

// Pixels of a control in both states.
bool pareceIgual(QWidget* w, const std::function<void(bool)>& estado) {
    // The control is drawn with false first and then with true, and it stays in the true state.
    // Callers have to put back the state they need afterwards.
    estado(false);
    const QImage a = w->grab().toImage();
    estado(true);
    const QImage b = w->grab().toImage();
    return a == b;
}

TEST_F(ListaConsulta, DisabledButtonsAndReadOnlyEditsShowTheirState) {
    ASSERT_FALSE(lista().B_Novo->isEnabled());
    EXPECT_FALSE(pareceIgual(lista().B_Novo, [&](bool on) { lista().B_Novo->setEnabled(on); }));
    // The comparison left the button enabled, which this user must not have.
    lista().B_Novo->setEnabled(false);

    vaiPara(4);
    dialogs_->onModal(QStringLiteral("F_InventarioDetalhe"), [&](QDialog&) {
        TF_InventarioDetalhe& d = detalhe();
        EXPECT_FALSE(d.B_Grava->isEnabled());
        EXPECT_FALSE(pareceIgual(d.B_Grava, [&](bool on) { d.B_Grava->setEnabled(on); }));
        d.B_Grava->setEnabled(false);
        // The inventory's date is never typed in.
        QWidget* edit = d.dbDTdata;
        EXPECT_TRUE(edit->property("readOnly").toBool());
        // The flag means editable here, so it is turned round for the property. The comparison
        // ends with the edit writable, and the next line makes it read-only again.
        EXPECT_FALSE(pareceIgual(edit, [&](bool editavel) { edit->setProperty("readOnly", !editavel); }));
        edit->setProperty("readOnly", true);
        return int(QDialog::Rejected);
    });
    ativa(&lista());
    QTest::keyClick(&lista(), Qt::Key_Return, Qt::AltModifier);
    // Also proves that the handler ran: if the dialog had not opened, none of the checks inside it
    // would have been made.
    EXPECT_EQ(dialogs_->modals().size(), 1u);
}

// The search dialog over the demo data, typed into as a user does.
struct CasoPesquisa {
    const char* nome;
    const char* sql;
    // The caption as ComboBox1 lists it, read as UTF-8 because of its accents.
    const char* coluna;
    const char* operador;
    // A function, not a fixed text, because the day to type depends on the database's date, which
    // is known only while the test runs.
    std::function<QString(InventarioFixture&)> texto;
    std::function<bool(db::Query&, int row, const QString& digitado)> confere; // every row found passes
    int minimo;                                                                // rows found at least
};

void PrintTo(const CasoPesquisa& c, std::ostream* os) {
    *os << c.nome;
}

class PesquisaComoSeVe : public InventarioFixture, public ::testing::WithParamInterface<CasoPesquisa> {};

// The aliases are the captions the user picks from in the dialog. Column order matters too: the
// tests read the code from column 0 and the description from column 1.
const char* const kOperacoes =
    "select codigo_operacao \"Código\", descricao \"Descrição\" from vorna_pcp.operacao_inventario";
const char* const kInventarios = "select id_inventario \"Código\", data \"Data\" from vorna_pcp.inventario";

TEST_P(PesquisaComoSeVe, FindsWhatTheUserTyped) {
    const CasoPesquisa& c = GetParam();
    TF_PesquisaGlobal5 pesquisa;
    int achados = -1;
    bool todosConferem = true;
    dialogs_->onModal(QStringLiteral("F_PesquisaGlobal5"), [&](QDialog& d) {
        ativa(&d);
        escolhe(pesquisa.ComboBox1, QString::fromUtf8(c.coluna));
        escolhe(pesquisa.ComboBox2, QString::fromLatin1(c.operador));
        pesquisa.Word_Search->setFocus();
        // Taken once, so that the text typed and the text each row is compared with are the same.
        const QString digitado = c.texto(*this);
        QTest::keyClicks(pesquisa.Word_Search, digitado);
        // F3 runs the search, so the rows can be counted only after it.
        QTest::keyClick(pesquisa.Word_Search, Qt::Key_F3);
        achados = pesquisa.Query->recordCount();
        for (int r = 0; r < achados; ++r)
            todosConferem = todosConferem && c.confere(*pesquisa.Query, r, digitado);
        return int(QDialog::Rejected);
    });
    // Open returns after the dialog has closed, so the handler has already filled in both results
    // by the checks below.
    pesquisa.Open(QString::fromUtf8(c.sql), 1, 1, 1, pgWordSearch, QString());
    EXPECT_GE(achados, c.minimo);
    EXPECT_TRUE(todosConferem);
    EXPECT_TRUE(dialogs_->messages().empty()) << ultimaMensagem().toStdString();
}

int codigo(db::Query& q, int r) {
    return q.valueAt(r, 0).toInt();
}

// The minimum and the row check work together. For "<" with 5, codes 1 to 4 give the four rows,
// and a comparison as text would let 16 in, since "16" sorts before "5". "Contendo" 3 is met by 3
// and 13. The day cases compare with the shown date: left(5) of 08/03 and a year is "08/03".
INSTANTIATE_TEST_SUITE_P(
    Casos, PesquisaComoSeVe,
    ::testing::Values(
        CasoPesquisa{"NumberLessThan", kOperacoes, "Código", "<",
                     [](InventarioFixture&) { return QStringLiteral("5"); },
                     [](db::Query& q, int r, const QString&) { return codigo(q, r) < 5; }, 4},
        CasoPesquisa{"NumberAtLeast", kOperacoes, "Código",
                     ">=", [](InventarioFixture&) { return QStringLiteral("16"); },
                     [](db::Query& q, int r, const QString&) { return codigo(q, r) >= 16; }, 3},
        CasoPesquisa{
            "NumberContaining", kOperacoes, "Código", "Contendo",
            [](InventarioFixture&) { return QStringLiteral("3"); },
            [](db::Query& q, int r, const QString&) { return QString::number(codigo(q, r)).contains('3'); },
            2},
        CasoPesquisa{"DayAsShown", kInventarios, "Data", "=",
                     [](InventarioFixture& f) { return diasAtras(f, 2); },
                     [](db::Query& q, int r, const QString& d) { return q.displayTextAt(r, 1) == d; }, 1},
        CasoPesquisa{
            "DayStartingWith", kInventarios, "Data", "Iniciado",
            [](InventarioFixture& f) { return diasAtras(f, 2).left(5); },
            [](db::Query& q, int r, const QString& d) { return q.displayTextAt(r, 1).startsWith(d); }, 1}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(InventarioFixture, SearchShowsWholeTextsAndSortsNamesThePortugueseWay) {
    TF_PesquisaGlobal5 pesquisa;
    dialogs_->onModal(QStringLiteral("F_PesquisaGlobal5"), [&](QDialog&) {
        // Operations 13 and 14 differ only at the end of their descriptions.
        const QFontMetrics fm(pesquisa.DBGrid1->view()->font());
        int maior = 0;
        for (int r = 0; r < pesquisa.Query->recordCount(); ++r)
            maior = std::max(maior, fm.horizontalAdvance(pesquisa.Query->displayTextAt(r, 1)));
        // The column must be at least as wide as the longest description, or the ends that tell
        // operations apart would be cut off.
        EXPECT_GE(pesquisa.DBGrid1->header()->sectionSize(1), maior);
        return int(QDialog::Rejected);
    });
    pesquisa.Open(QString::fromUtf8(kOperacoes), 1, 2, 3, pgWordSearch, QString());

    QStringList nomes;
    dialogs_->onModal(QStringLiteral("F_PesquisaGlobal5"), [&](QDialog&) {
        for (int r = 0; r < pesquisa.Query->recordCount(); ++r)
            nomes << pesquisa.Query->displayTextAt(r, 1);
        return int(QDialog::Rejected);
    });
    pesquisa.Open(
        QStringLiteral("select codigo_almoxarifado \"Código\", nome \"Nome\" from vorna_mat.almoxarifado "
                       "where codigo_almoxarifado in (1, 3, 11)"),
        1, 2, 3, pgWordSearch, QStringLiteral("Nome"));
    // Compared by character code, "CÂMARAS" would come after "CONGELADOS", as Â has a higher code
    // than O. The expected order treats Â as an A, and FILIAL comes before MATRIZ.
    EXPECT_EQ(nomes,
              (QStringList{QStringLiteral("CÂMARAS FRIAS - FILIAL"), QStringLiteral("CÂMARAS FRIAS - MATRIZ"),
                           QStringLiteral("CONGELADOS - MATRIZ")}));
}

TEST_F(InventarioFixture, FilterMinusRemovesTheRowTheUserIsOnAndPlusAddsAfterIt) {
    dialogs_->onModal(QStringLiteral("F_FiltroGlobal2"), [&](QDialog& d) {
        auto& filtro = static_cast<TF_FiltroGlobal2&>(d);
        // Each value is typed into the last editor. The user is then on that row, so the next "+"
        // goes below it and the order is 1, 2, 3.
        for (const char* valor : {"1", "2", "3"}) {
            QTest::mouseClick(filtro.NavInsert, Qt::LeftButton);
            QTest::keyClicks(filtro.rowEditors().back().DBEdit1, QString::fromLatin1(valor));
        }
        // Reads the editors again on each call, since rows are added and removed between the
        // checks.
        auto valores = [&] {
            QStringList v;
            for (const auto& linha : filtro.rowEditors())
                v << linha.DBEdit1->text();
            return v;
        };
        // On the first row: "+" adds the new row after it, "-" takes the row the user is on.
        QTest::mouseClick(filtro.rowEditors()[0].DBEdit1, Qt::LeftButton);
        QTest::mouseClick(filtro.NavInsert, Qt::LeftButton);
        QTest::keyClicks(filtro.rowEditors()[1].DBEdit1, QStringLiteral("novo"));
        EXPECT_EQ(valores(), (QStringList{"1", "novo", "2", "3"}));
        // After the insertion index 2 is the row "2", no longer "3". The click makes it the
        // current row, so "-" must take it and leave the last row alone.
        QTest::mouseClick(filtro.rowEditors()[2].DBEdit1, Qt::LeftButton);
        QTest::mouseClick(filtro.NavDelete, Qt::LeftButton);
        EXPECT_EQ(valores(), (QStringList{"1", "novo", "3"}));
        return int(QDialog::Rejected);
    });
    ativa(&lista());
    QTest::keyClick(&lista(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(dialogs_->modals().size(), 1u);
}

// The added rows copy inventory 2 with ids 5001 to 5350 and situation 2. g / 4 is an integer
// division, so g from 4 to 7 fall on the same day. They are inserted before listaTudo, whose query
// then finds them.
TEST_F(InventarioFixture, ALongListOpensOnItsFirstRowsAndScrollsToTheEnd) {
    // 350 finalized inventories more, several on one day, so that pages end inside a day.
    test_.exec(
        "insert into vorna_pcp.inventario (id_inventario, data, codigo_almoxarifado, situacao, custo_medio,"
        " tipo_operacao, codigo_operacao)"
        " select 5000 + g, date '2020-01-01' + (g / 4), codigo_almoxarifado, 2, custo_medio,"
        " tipo_operacao, codigo_operacao"
        "   from vorna_pcp.inventario, generate_series(1, 350) g where id_inventario = 2");
    // The database itself gives the expected ids in the asked order, joined into one text, limited
    // to companies the permission function allows. An empty result would come out as a single id
    // 0, because splitting an empty text gives one empty part.
    const auto esperados = [this](const std::string& ordem) {
        QList<int> ids;
        const QString todos =
            QString::fromStdString(scalar("select string_agg(id_inventario::text, ',' order by " + ordem +
                                          ") from vorna_pcp.inventario i"
                                          " join vorna_mat.almoxarifado a using (codigo_almoxarifado)"
                                          " where vorna.permissao_empresa(a.codigo_empresa) = 1"));
        for (const QString& id : todos.split(','))
            ids << id.toInt();
        return ids;
    };
    listaTudo(lista());
    ui::Grid* grid = lista().cxGrdInventario;
    // recordCount covers only the rows fetched so far, while totalCount covers the whole result.
    EXPECT_EQ(mt().recordCount(), TF_EntryGrid5::kFirstRows);
    EXPECT_EQ(mt().totalCount(), esperados("data desc").size());

    // Ctrl+End until the end stays put: each reaches the rows fetched so far, then fetches more.
    auto* view = grid->view();
    view->setFocus();
    // -1 lets the loop start. It ends once a press of Ctrl+End brings no more rows: if loads were
    // of 100 and the list had 360, the counts would be 100, 200, 300, 360 and then 360 again.
    int antes = -1;
    while (antes != mt().recordCount()) {
        antes = mt().recordCount();
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    }
    // Compared in order, not as a set. The id settles ties within a day, so a row repeated or
    // skipped where one load ends and the next begins would show here.
    EXPECT_EQ(codigos(mt()), esperados("data desc, id_inventario desc"));
    EXPECT_EQ(view->model()->rowCount(), mt().recordCount());
    // recNo counts from 0, so the current record is the last row, where Ctrl+End put the user.
    EXPECT_EQ(mt().recNo(), mt().recordCount() - 1);

    // Sorted by a title with ties (the dates), every row still comes once.
    clicaTitulo(lista(), QStringLiteral("DATA"));
    EXPECT_EQ(mt().recordCount(), TF_EntryGrid5::kFirstRows);
    // Sorting starts again from the first load, so the rest must be fetched before the whole list
    // can be compared.
    mt().fetchAll();
    // Both lists are sorted by id because the order within a day is left open here. A row that
    // came twice or was lost would still make them differ.
    QList<int> ids = codigos(mt()), todos = esperados("data");
    std::sort(ids.begin(), ids.end());
    std::sort(todos.begin(), todos.end());
    EXPECT_EQ(ids, todos);
    QList<QDateTime> datas;
    for (int r = 0; r < mt().recordCount(); ++r)
        datas << mt().valueAt(r, mt().field(QStringLiteral("DATA")).index()).toDateTime();
    EXPECT_TRUE(std::is_sorted(datas.begin(), datas.end()));
    EXPECT_TRUE(dialogs_->messages().empty()) << ultimaMensagem().toStdString();
}

// The list opens wide enough for its warehouse and operation names (each whole in its column),
// and a new list opens at the size the user gave the last one.
TEST_F(InventarioFixture, TheListShowsItsNamesWholeAndRemembersItsSize) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&lista()));
    const ui::Grid& grade = *lista().cxGrdInventario;
    const QHeaderView& titulos = *grade.tableView()->horizontalHeader();
    const QFontMetrics fonte = grade.tableView()->fontMetrics();
    for (const char* campo : {"ALMOXARIFADO", "DESCRICAO_OPERACAO"}) {
        const int coluna = grade.columnIndex(QString::fromLatin1(campo));
        int maior = 0;
        for (int r = 0; r < mt().recordCount(); ++r)
            maior = std::max(maior, fonte.horizontalAdvance(valor(mt(), r, campo)));
        // Strictly wider than the text, since the cell also needs room around it.
        EXPECT_GT(titulos.sectionSize(coluna), maior) << campo;
    }
    // Grown from the fixed size it had, as far as the screen allows.
    EXPECT_GE(lista().width(), 900);

    // The size is given before the close, so that it is the one the next list has to open with.
    lista().resize(1011, 613);
    lista().close();
    // The grid, header and font source taken above belong to this window, so those references must
    // not be used after the delete. lista() works again once F_Inventario points to the new
    // window.
    delete F_Inventario.data();
    F_Inventario = new TF_Inventario(nullptr);
    F_Inventario->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&lista()));
    EXPECT_EQ(lista().size(), QSize(1011, 613));
}
