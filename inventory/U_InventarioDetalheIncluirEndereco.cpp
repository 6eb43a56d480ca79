/*
 * Takes a chamber code, checks it through the inventory's lines object and adds that chamber's
 * addresses to the inventory. The check in Edt_CamaraExit runs when the code box is left, on Tab
 * or Enter, after a search, and on confirming if the code has changed since. A successful check
 * stores the chamber id with the code it belongs to and enables the part boxes that chamber uses.
 * Confirming relies on that pair, sends the part texts as a filter and closes the dialog only when
 * something was added.
 */
#include "inventory/U_InventarioDetalheIncluirEndereco.h"

#include "inventory/Catalogo.h"
#include "inventory/LinhasInventario.h"
#include "inventory/Pesquisa.h"
#include "inventory/U_InventarioDetalhe.h"
#include "platform/core/Errors.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

QPointer<TF_InventarioDetalheIncluirEndereco> F_InventarioDetalheIncluirEndereco;

namespace {

// The background is set by hand together with the enabled state, taking Base or Button from the
// default palette, so a box that is enabled again gets its normal colour back.
void corDesabilitada(QLineEdit* e, bool habilitada) {
    e->setEnabled(habilitada);
    QPalette p = e->palette();
    p.setColor(QPalette::Base,
               habilitada ? QPalette().color(QPalette::Base) : QPalette().color(QPalette::Button));
    e->setPalette(p);
}

} // namespace

TF_InventarioDetalheIncluirEndereco::TF_InventarioDetalheIncluirEndereco(
    const inventario::LinhasInventario& linhas, QWidget* parent)
    : TF_DetailGrid5(parent)
    , linhas_(linhas) {
    setObjectName(QStringLiteral("F_InventarioDetalheIncluirEndereco"));
    setWindowTitle(QStringLiteral("Incluir Endereços no Inventário"));
    ui::bindText(B_Grava, {QStringLiteral("&Confirmar")}); // after the base caption, on every language
    B_Grava->setToolTip(QStringLiteral("Confirmar e fechar a tela"));
    B_Novo->hide();
    Novo1->setEnabled(false);

    auto* g = new QGridLayout();
    ClientLayout->addLayout(g);
    g->addWidget(new QLabel(QStringLiteral("Câmara"), ClientArea), 0, 0);
    Edt_Camara = new QLineEdit(ClientArea);
    Edt_Camara->setObjectName(QStringLiteral("Edt_Camara"));
    Edt_Camara->installEventFilter(this);
    g->addWidget(Edt_Camara, 0, 1);
    Spb_Camara = new QToolButton(ClientArea);
    Spb_Camara->setObjectName(QStringLiteral("Spb_Camara"));
    Spb_Camara->setText(QStringLiteral("..."));
    // The code box keeps the focus while the button is clicked, so the click does not set off the
    // exit check first.
    Spb_Camara->setFocusPolicy(Qt::NoFocus);
    g->addWidget(Spb_Camara, 0, 2);
    lblCamara = new QLabel(ClientArea);
    lblCamara->setObjectName(QStringLiteral("lblCamara"));
    lblCamara->setStyleSheet(QStringLiteral("font-weight: bold;"));
    g->addWidget(lblCamara, 0, 3, 1, 3);

    const char* nomes[] = {"Edt_CamaraRua", "Edt_CamaraColuna", "Edt_CamaraNivel", "Edt_CamaraApto"};
    const char* rotulos[] = {"Rua", "Coluna", "Nível", "Apto"};
    // Pointers to the members, for the loop to fill. The order has to match partes() and the
    // column names in Edt_CamaraExit, which pair boxes and columns by index.
    QLineEdit** edits[] = {&Edt_CamaraRua, &Edt_CamaraColuna, &Edt_CamaraNivel, &Edt_CamaraApto};
    for (int i = 0; i < 4; ++i) {
        g->addWidget(new QLabel(QString::fromUtf8(rotulos[i]), ClientArea), 1, i);
        auto* e = new QLineEdit(ClientArea);
        e->setObjectName(QString::fromLatin1(nomes[i]));
        corDesabilitada(e, false); // until a chamber with that part is found
        g->addWidget(e, 2, i);
        *edits[i] = e;
    }
    setTabOrder(Edt_Camara, Edt_CamaraRua);
    setTabOrder(Edt_CamaraRua, Edt_CamaraColuna);
    setTabOrder(Edt_CamaraColuna, Edt_CamaraNivel);
    setTabOrder(Edt_CamaraNivel, Edt_CamaraApto);

    setOnExit(Edt_Camara, [this](QWidget*) { Edt_CamaraExit(); });
    ui::onClicked(Spb_Camara, this, [this] { Spb_CamaraClick(); });
}

// i must be 0 to 3; the range is not checked.
QLineEdit* TF_InventarioDetalheIncluirEndereco::partes(int i) const {
    QLineEdit* e[] = {Edt_CamaraRua, Edt_CamaraColuna, Edt_CamaraNivel, Edt_CamaraApto};
    return e[i];
}

void TF_InventarioDetalheIncluirEndereco::FormShow() {
    FirstTabField = Edt_Camara;
    TF_DetailGrid5::FormShow();
    lblCamara->clear();
}

bool TF_InventarioDetalheIncluirEndereco::Edt_CamaraKeyPress(QChar key) {
    return key.isDigit() || key == QLatin1Char('-') || key == QChar(8);
}

bool TF_InventarioDetalheIncluirEndereco::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Edt_Camara && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_F3 && k->modifiers() == Qt::NoModifier) {
            ui::dispatch([this] { Spb_CamaraClick(); });
            return true;
        }
        // Only printable characters are tested, so control characters and keys without text go on
        // to the base class. For example, '7' passes and 'a' is swallowed here.
        const QString t = k->text();
        if (!t.isEmpty() && t.at(0).isPrint() && !Edt_CamaraKeyPress(t.at(0)))
            return true;
    }
    return TF_DetailGrid5::eventFilter(watched, event);
}

void TF_InventarioDetalheIncluirEndereco::limpaPartes() {
    for (int i = 0; i < 4; ++i) {
        partes(i)->clear();
        corDesabilitada(partes(i), false);
    }
}

void TF_InventarioDetalheIncluirEndereco::Spb_CamaraClick() {
    Edt_Camara->setFocus();
    const QVariant v = inventario::pesquisa(linhas_.pesquisaCamaras(), 1, 2, 1);
    // A null result leaves the typed code as it was. Otherwise the check is called directly,
    // because setText does not move the focus and so causes no exit.
    if (db::isNullValue(v))
        return;
    Edt_Camara->setText(db::valueText(v));
    Edt_CamaraExit();
}

bool TF_InventarioDetalheIncluirEndereco::formKeyPress(QKeyEvent* key) {
    // Tab and Enter check the code even where the focus has nowhere to go (no part box enabled).
    const auto mods = key->modifiers() & ~Qt::KeypadModifier;
    // The keypad modifier is masked out so that Enter on the numeric keypad counts as a plain key.
    if (QApplication::focusWidget() == Edt_Camara && mods == Qt::NoModifier &&
        (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        Edt_CamaraExit();
        return true;
    }
    return TF_DetailGrid5::formKeyPress(key);
}

void TF_InventarioDetalheIncluirEndereco::Edt_CamaraExit() {
    // The check moves the focus itself: the exit that causes is not a second check.
    if (verificando_)
        return;
    // Fim lowers the flag on every way out, exceptions included; left raised, it would make later
    // checks return at once.
    verificando_ = true;
    struct Fim {
        bool& b;
        ~Fim() { b = false; }
    } fim{verificando_};
    const qlonglong codigo = catalogo::inteiro(Edt_Camara->text());
    // Zero stands for no code. This path and the not-found one leave V_Id_Camara and
    // codigoValidado_ at the last chamber found, so B_GravaClick has to compare the codes before
    // it uses the id.
    if (codigo == 0) {
        lblCamara->clear();
        Edt_Camara->setFocus();
        limpaPartes();
        return;
    }
    const QVariantMap camara = linhas_.camara(codigo);
    if (camara.isEmpty()) {
        ui::messageDialog(QStringLiteral("Câmara inválida ou não cadastrada."), catalogo::kAdvertencia,
                          ui::Icon::Warning, ui::Button::Ok);
        lblCamara->clear();
        Edt_Camara->setFocus();
        limpaPartes();
        return;
    }
    V_Id_Camara = catalogo::inteiro(camara.value(QStringLiteral("ID_CAMARA")));
    codigoValidado_ = codigo;
    lblCamara->setText(camara.value(QStringLiteral("DESCRICAO_CAMARA")).toString());
    const char* campos[] = {"RUA", "COLUNA", "NIVEL", "APTO"};
    QLineEdit* primeiro = nullptr;
    // A null column means the chamber lacks that part: its box is emptied and disabled, while an
    // enabled box keeps what was typed. With RUA and NIVEL filled and the other two null, boxes 0
    // and 2 are enabled, 1 and 3 cleared, and Edt_CamaraRua gets the focus.
    for (int i = 0; i < 4; ++i) {
        const bool existe = !db::isNullValue(camara.value(QString::fromLatin1(campos[i])));
        if (!existe)
            partes(i)->clear();
        corDesabilitada(partes(i), existe);
        if (existe && !primeiro)
            primeiro = partes(i);
    }
    if (primeiro && primeiro->isVisible())
        primeiro->setFocus();
}

void TF_InventarioDetalheIncluirEndereco::B_GravaClick() {
    const qlonglong codigo = catalogo::inteiro(Edt_Camara->text());
    if (codigo == 0) {
        ui::messageDialog(
            QStringLiteral(
                "\"Atenção! Para confirmar a operação é necessário pelo menos a Câmara ser informada!\""),
            catalogo::kErro, ui::Icon::Error, ui::Button::Ok);
        Edt_Camara->setFocus();
        core::abort();
    }
    // A code typed without leaving the field is validated now, so the chamber bound is the one shown.
    if (codigo != codigoValidado_) {
        // With 12 validated and 15 now typed, a successful check sets codigoValidado_ to 15 and
        // the inclusion goes on; a failed one leaves it at 12 and the second comparison aborts.
        Edt_CamaraExit();
        if (codigo != codigoValidado_)
            core::abort();
    }
    bool incluiu = false;
    try {
        // Parts the chamber does not have go in as empty text, since their boxes were cleared when
        // they were disabled.
        inventario::FiltroEnderecos filtro;
        filtro.idCamara = V_Id_Camara;
        filtro.rua = Edt_CamaraRua->text();
        filtro.coluna = Edt_CamaraColuna->text();
        filtro.nivel = Edt_CamaraNivel->text();
        filtro.apto = Edt_CamaraApto->text();
        incluiu = linhas_.incluiEnderecos(filtro);
    } catch (const core::Abort&) {
        throw;
    } catch (const std::exception& e) {
        // The error is shown here and then turned into an Abort, which skips close() and keeps the
        // dialog open with its entries.
        ui::handleException(e);
        core::abort();
    }
    if (!incluiu) {
        ui::messageDialog(
            QStringLiteral("Nenhum endereço foi incluído: a câmara não tem endereços ativos com "
                           "os dados informados que ainda não estejam no inventário."),
            catalogo::kInformacao, ui::Icon::Information, ui::Button::Ok);
        focaPrimeiroCampo();
        core::abort();
    }
    close();
}

// Falls back to the chamber code when no part box is both enabled and visible, as for a chamber
// without parts.
void TF_InventarioDetalheIncluirEndereco::focaPrimeiroCampo() {
    for (QLineEdit* e : {Edt_CamaraRua, Edt_CamaraColuna, Edt_CamaraNivel, Edt_CamaraApto})
        if (e->isEnabled() && e->isVisible()) {
            e->setFocus();
            return;
        }
    Edt_Camara->setFocus();
}
