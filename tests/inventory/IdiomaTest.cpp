/*
 * Opens the inventory screens one after another in Portuguese, Spanish and English and compares
 * the captions they show with a table of translations. Each screen is reached by the route a user
 * takes, from the list to the detail screen and on to the modal screens behind it, with scripted
 * dialogs standing in for the user. While a screen is open a script gathers its captions into a
 * list, and the checks run on that list after the screen has closed. The active language is shared
 * by the whole program, so it is set before a screen is opened and put back to Portuguese when the
 * test ends.
 */
#include "InventarioFixture.h"

#include "framework/U_Preview.h"
#include "inventory/AbreFechamento.h"
#include "inventory/U_FechamentoContagemInventario.h"
#include "inventory/U_FechamentoInventarioProduto.h"
#include "inventory/U_InventarioDetalheIncluirEndereco.h"
#include "inventory/U_RelFechamentoContagemInventario.h"
#include "platform/ui/Language.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#include <functional>

namespace {

// The captions that have Spanish and English texts: the list, detail, single-form, print and
// preview toolbars and their menus, the preview's groups and zoom, the by-date view.
const ui::Caption kTraduzidas[] = {
    {QStringLiteral("&Novo"), QStringLiteral("&Nuevo"), QStringLiteral("&New")},
    {QStringLiteral("&Altera"), QStringLiteral("&Edita"), QStringLiteral("&Edit")},
    {QStringLiteral("&Exclui"), QStringLiteral("&Borra"), QStringLiteral("&Delete")},
    {QStringLiteral("&Localiza"), QStringLiteral("En&contra"), QStringLiteral("&Find")},
    {QStringLiteral("&Filtro"), QStringLiteral("&Filtro"), QStringLiteral("&Filter")},
    {QStringLiteral("&Imprime"), QStringLiteral("&Imprime"), QStringLiteral("&Print")},
    {QStringLiteral("&Sair"), QStringLiteral("&Salir"), QStringLiteral("E&xit")},
    {QStringLiteral("&Adiciona"), QStringLiteral("&Añade"), QStringLiteral("&Adds")},
    {QStringLiteral("&Visualiza"), QStringLiteral("&Visualiza"), QStringLiteral("Pre&view")},
    {QStringLiteral("&Configura"), QStringLiteral("&Configura"), QStringLiteral("Set &up")},
    {QStringLiteral("E&xportar"), QStringLiteral("E&xportar"), QStringLiteral("E&xport")},
    {QStringLiteral("Paginação"), QStringLiteral("Paginación"), QStringLiteral("Pages")},
    {QStringLiteral("Largura da Página"), QStringLiteral("Ancho de Página"), QStringLiteral("Page Width")},
    {QStringLiteral("Página Inteira"), QStringLiteral("Página Entera"), QStringLiteral("Whole Page")},
    {QStringLiteral("Visualização"), QStringLiteral("Vista Previa"), QStringLiteral("Preview")},
    {QStringLiteral("Página %n de %n"), QStringLiteral("Página %n de %n"), QStringLiteral("Page %n of %n")},
    {QStringLiteral("Sair"), QStringLiteral("Salir"), QStringLiteral("Exit")},
    {QStringLiteral("Data de Produção"), QStringLiteral("Fecha de Producción"),
     QStringLiteral("Production Date")},
    {QStringLiteral("Data de Validade"), QStringLiteral("Fecha de Vencimiento"),
     QStringLiteral("Expiry Date")},
};

// Every caption a screen carries, shown or not: window title, buttons, actions of its menus, group
// titles, fixed lists.
QStringList legendas(QWidget& tela) {
    // The preview's counter is normalised below so that a text like "Página 1 de 3" becomes
    // "Página %n de %n", the form kTraduzidas holds; with its real numbers it would match no
    // entry.
    QStringList r{tela.windowTitle()};
    for (const QAbstractButton* b : tela.findChildren<QAbstractButton*>())
        r << b->text();
    for (const QAction* a : tela.findChildren<QAction*>())
        r << a->text();
    for (const QGroupBox* g : tela.findChildren<QGroupBox*>())
        r << g->title();
    // Editable combos are left out because their text can be typed data rather than a caption.
    for (const QComboBox* c : tela.findChildren<QComboBox*>())
        if (!c->isEditable())
            for (int i = 0; i < c->count(); ++i)
                r << c->itemText(i);
    // the preview's page counter, its numbers left out
    for (const QLabel* l : tela.findChildren<QLabel*>(QStringLiteral("L_Status")))
        r << QString(l->text()).replace(QRegularExpression(QStringLiteral("\\d+")), QStringLiteral("%n"));
    // Separators, icon buttons and untitled groups give empty texts. Dropping them means an empty
    // result says that no caption was found at all.
    r.removeAll(QString());
    return r;
}

// Restores Portuguese on leaving the scope, also when a fatal assertion returns early, so that
// later tests do not inherit the last language tried.
struct VoltaAoPortugues {
    ~VoltaAoPortugues() { ui::mainLanguageDispatcher().setActiveLanguage(ui::Portuguese); }
};

class IdiomaTest : public InventarioFixture {
public:
    using Script = std::function<void(QWidget&)>;

    // Opens a modal screen from the detail screen of an inventory and runs script on it.
    void peloDetalhe(int id, const QString& tela, const std::function<void(TF_InventarioDetalhe&)>& abre,
                     const Script& script) {
        // The detail screen opens on the list's current row, so the list has to be moved first.
        vaiPara(id);
        // Counts the openings. Without it a screen that never appeared would leave script unrun,
        // and the checks inside it would be skipped silently.
        int aberturas = 0;
        altera([&](TF_InventarioDetalhe& d) {
            // The answer for the modal screen is registered before abre runs, because the opening
            // happens inside abre.
            dialogs_->onModal(tela, [&](QDialog& dlg) {
                ++aberturas;
                script(dlg);
                return int(QDialog::Rejected);
            });
            ui::dispatch([&] { abre(d); });
        });
        EXPECT_EQ(aberturas, 1) << tela.toStdString();
    }

    // The count closing report of inventory 200 (a print screen) from the detail screen.
    void relatorio(const Script& script) {
        peloDetalhe(
            200, QStringLiteral("F_RelFechamentoContagemInventario"),
            [](TF_InventarioDetalhe& d) { QTest::mouseClick(d.btnImprimir, Qt::LeftButton); }, script);
    }
};

} // namespace

// Each screen in Spanish and English: no caption that has a translation is still Portuguese, and
// the exit button speaks the language.
TEST_F(IdiomaTest, NoCaptionStaysPortugueseWhereATranslationExists) {
    using Abre = std::function<void(IdiomaTest&, const Script&)>;
    // abre opens the screen and hands it to the script while it is still alive. soPortugues marks
    // a screen whose captions must come out identical in the other languages, instead of
    // translated.
    struct Tela {
        const char* nome;
        bool soPortugues;
        Abre abre;
    };
    // The list was already created by the fixture's SetUp, before any language is chosen here, so
    // its row checks that an existing screen follows a change of language.
    const Tela telas[] = {
        {"lista", false, [](IdiomaTest&, const Script& s) { s(*F_Inventario); }},
        {"detalhe", false,
         [](IdiomaTest& t, const Script& s) {
             t.vaiPara(100);
             t.altera([&](TF_InventarioDetalhe& d) { s(d); });
         }},
        {"inclusão de endereços", false,
         [](IdiomaTest& t, const Script& s) {
             t.peloDetalhe(
                 10, QStringLiteral("F_InventarioDetalheIncluirEndereco"),
                 [](TF_InventarioDetalhe& d) { d.b_IncluiProdutosAlmoxarifadoClick(); }, s);
         }},
        {"fechamento por produto", false,
         [](IdiomaTest& t, const Script& s) {
             t.peloDetalhe(
                 150, QStringLiteral("F_FechamentoInventarioProduto"),
                 [](TF_InventarioDetalhe& d) {
                     inventario::CicloInventario ciclo = d.ciclo();
                     P_AbreFechamentoInventarioProduto(ciclo, &d);
                 },
                 s);
         }},
        {"fechamento contagem", false,
         [](IdiomaTest& t, const Script& s) {
             t.peloDetalhe(
                 200, QStringLiteral("F_FechamentoContagemInventario"),
                 [](TF_InventarioDetalhe& d) {
                     inventario::CicloInventario ciclo = d.ciclo();
                     P_AbreFechamentoContagemInventario(ciclo, UsoFechamentoContagem::Finalizar);
                 },
                 s);
         }},
        {"relatório (impressão)", false, [](IdiomaTest& t, const Script& s) { t.relatorio(s); }},
        {"visualização", false,
         [](IdiomaTest& t, const Script& s) {
             // Three modal levels are nested here: detail, report, preview. The preview's answer
             // is registered while the report is open and before the click that brings it up. The
             // cast relies on relatorio passing on the dialog opened under the report's name.
             t.relatorio([&](QWidget& r) {
                 t.dialogs_->onModal(QStringLiteral("F_Preview"), [&](QDialog& p) {
                     s(p);
                     return int(QDialog::Rejected);
                 });
                 QTest::mouseClick(static_cast<TF_RelFechamentoContagemInventario&>(r).B_Visualiza,
                                   Qt::LeftButton);
             });
         }},
    };
    VoltaAoPortugues volta;
    for (const Tela& tela : telas) {
        SCOPED_TRACE(tela.nome);
        // The previous screen's round ended in English, so the Portuguese reading needs the
        // language set again.
        ui::mainLanguageDispatcher().setActiveLanguage(ui::Portuguese);
        QStringList portugues;
        tela.abre(*this, [&](QWidget& w) { portugues = legendas(w); });
        // With no captions read, the searches for leftover Portuguese below would pass without
        // proving anything.
        ASSERT_FALSE(portugues.isEmpty());
        for (const int idioma : {ui::Spanish, ui::English}) {
            ui::mainLanguageDispatcher().setActiveLanguage(idioma);
            QStringList vistas;
            tela.abre(*this, [&](QWidget& w) { vistas = legendas(w); });
            if (tela.soPortugues) {
                EXPECT_EQ(vistas, portugues) << idioma;
                continue;
            }
            for (const ui::Caption& c : kTraduzidas) {
                // A caption spelled alike in both languages proves nothing and is skipped:
                // "&Filtro" is not checked in Spanish, but in English it must have given way to
                // "&Filter". Whole texts are compared, so "&Sair" and "Sair" are separate entries.
                if (c.text(idioma) != c.pt) {
                    EXPECT_FALSE(vistas.contains(c.pt)) << c.pt.toStdString() << " in language " << idioma;
                }
            }
            // Entry 6 is "&Sair", expected as "&Salir" or "E&xit". This demands a translated text,
            // where the loop above only rules out Portuguese ones. A row inserted before it in
            // kTraduzidas would shift the index.
            EXPECT_TRUE(vistas.contains(kTraduzidas[6].text(idioma))) << idioma;
        }
    }
}
