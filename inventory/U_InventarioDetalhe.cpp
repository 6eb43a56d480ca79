/*
 * Runs the detail screen of one inventory: it builds the header, checks what is typed there and
 * switches between the product grid and the address grid. Typed text goes straight into
 * MainTable's current record; when a field is left, its exit handler looks the code up and fills
 * in the descriptions, and P_MostraCabecalho copies the record back to the screen with mostrando_
 * set, so that showing is not taken for typing. The record's REALIZAR_CONTAGEM_ENDERECO flag
 * decides which line query is current, and saving, closing and the enable rules follow it. An open
 * grid line has to be posted before the header is saved or the screen closes.
 */
#include "inventory/U_InventarioDetalhe.h"
#include "inventory/U_RelFechamentoContagemInventario.h"

#include "host/U_VORNA.h"
#include "inventory/CabecalhoInventario.h"
#include "inventory/Catalogo.h"
#include "inventory/Pesquisa.h"
#include "inventory/SaldosEstoque.h"
#include "inventory/U_AcuraciaInventario.h"
#include "inventory/U_Inventario.h"
#include "platform/core/Errors.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/UpdateSql.h"
#include "platform/ui/Application.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Grid.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

// A QPointer, so it reads as null once the screen it points to is destroyed.
QPointer<TF_InventarioDetalhe> F_InventarioDetalhe;

namespace {

const QString kHintProdutos = QStringLiteral("Incluir todos os produtos do Almoxarifado neste inventário");
const QString kHintEnderecos = QStringLiteral("Incluir vários Endereços");

void informacao(const QString& texto) {
    ui::messageDialog(texto, catalogo::kInformacao, ui::Icon::Information, ui::Button::Ok);
}

// isEnabled and isVisible also take the parents into account, so a header field fails this test
// while Panel1 is disabled, whatever its own state.
bool podeFocar(const QWidget* w) {
    return w && w->isEnabled() && w->isVisible() && w->focusPolicy() != Qt::NoFocus;
}

void focaSePossivel(QWidget* w) {
    if (podeFocar(w))
        w->setFocus();
}

// Window colour while enabled, button-face colour while not.
void habilita(QWidget* w, bool on) {
    w->setEnabled(on);
    QPalette p = w->palette();
    // Both colours come from the application palette, not from the widget's own: after a disabled
    // pass the widget's Base already holds the button colour and could not give the window colour
    // back.
    p.setColor(QPalette::Base, on ? QPalette().color(QPalette::Base) : QPalette().color(QPalette::Button));
    w->setPalette(p);
}

QToolButton* botaoPesquisa(QWidget* parent, const char* nome) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(nome));
    b->setText(QStringLiteral("..."));
    // Without focus of its own, a click here leaves the focus where it was and triggers no exit
    // check; the click handlers therefore focus the field and call its exit handler themselves.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// Makes an SQL text literal by doubling inner apostrophes: D'A becomes 'D''A'. The copy is needed
// because replace changes the string in place.
QString quoted(const QString& texto) {
    return QLatin1Char('\'') + QString(texto).replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

} // namespace

TF_InventarioDetalhe::TF_InventarioDetalhe(QWidget* parent)
    : TF_DetailGrid5(parent) {
    setObjectName(QStringLiteral("F_InventarioDetalhe"));
    setWindowTitle(QStringLiteral("Detalhes do Inventário"));
    resize(860, 600);
    criaCabecalho();
    criaLinhas();
    conectaCiclo();

    btnImprimir = addToolButton(QStringLiteral("btnImprimir"), ui::Caption{QStringLiteral("&Imprimir")},
                                QStringLiteral("Imprimir a Contagem"));
    // Stays hidden until FormShow finds bar code readings in the inventory.
    btnImprimir->hide();
    ui::onClicked(btnImprimir, this, [this] { btnImprimirClick(); });
    // The id is handed over as a function, so it is read when that function is called and not
    // while the screen is still being built.
    P_BotaoAcuracia(*this, [this] { return ciclo().id(); })->hide();

    // Has to follow criaCabecalho, which creates the field.
    FirstTabField = dbCodAlmoxarifado;
}

TF_InventarioDetalhe::~TF_InventarioDetalhe() {
    // Cleared only if it still points here, so destroying one screen does not drop the pointer to
    // another. The QPointer would reset itself only later, in the QWidget destructor, after this
    // class's part is already gone.
    if (F_InventarioDetalhe == this)
        F_InventarioDetalhe = nullptr;
}

// Lays the header out on a grid whose row is counted by linha: label, editor, search button and
// name run from left to right. The bindings come last, once the editors they refer to exist.
void TF_InventarioDetalhe::criaCabecalho() {
    Panel1 = new QFrame(ClientArea);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // Height with the stock base date shown; FormShow lowers it when that panel is hidden.
    Panel1->setFixedHeight(202);
    auto* g = new QGridLayout(Panel1);
    int linha = 0;

    g->addWidget(new QLabel(QStringLiteral("Código"), Panel1), linha, 0);
    DBText1 = new QLabel(Panel1);
    DBText1->setObjectName(QStringLiteral("DBText1"));
    g->addWidget(DBText1, linha, 1);
    g->addWidget(new QLabel(QStringLiteral("Data"), Panel1), linha, 2);
    dbDTdata = new QLineEdit(Panel1);
    dbDTdata->setObjectName(QStringLiteral("dbDTdata"));
    dbDTdata->setReadOnly(true);
    // The date is only displayed: it is not bound to the record and stays out of the tab order.
    dbDTdata->setFocusPolicy(Qt::NoFocus);
    g->addWidget(dbDTdata, linha, 3);

    gbSituacao = new QGroupBox(QStringLiteral("Situação Contagem"), Panel1);
    auto* sit = new QGridLayout(gbSituacao);
    DBText2 = new QLabel(gbSituacao);
    DBText2->setObjectName(QStringLiteral("DBText2"));
    DBText2->setStyleSheet(QStringLiteral("color: maroon; font-weight: bold; font-size: 16pt;"));
    sit->addWidget(DBText2, 0, 0, 1, 2);
    sit->addWidget(new QLabel(QStringLiteral("Início"), gbSituacao), 1, 0);
    DBText3 = new QLabel(gbSituacao);
    DBText3->setObjectName(QStringLiteral("DBText3"));
    sit->addWidget(DBText3, 1, 1);
    sit->addWidget(new QLabel(QStringLiteral("Fim"), gbSituacao), 2, 0);
    DBText4 = new QLabel(gbSituacao);
    DBText4->setObjectName(QStringLiteral("DBText4"));
    sit->addWidget(DBText4, 2, 1);
    // Room for a whole date and time, whatever the header beside it asks for.
    for (QLabel* hora : {DBText3, DBText4})
        hora->setMinimumWidth(hora->fontMetrics().horizontalAdvance(QStringLiteral("00/00/0000 00:00:00")) +
                              4);
    // Column 5, spanning rows 0 to 3, so the situation box stands beside the first four header
    // rows.
    g->addWidget(gbSituacao, 0, 5, 4, 1);

    ++linha;
    g->addWidget(new QLabel(QStringLiteral("Almoxarifado"), Panel1), linha, 0);
    dbCodAlmoxarifado = new QLineEdit(Panel1);
    dbCodAlmoxarifado->setObjectName(QStringLiteral("dbCodAlmoxarifado"));
    // Blocks typing anything but a whole number from 0 to 999999999, so escreveCampo can convert
    // the text without a check of its own.
    dbCodAlmoxarifado->setValidator(new QIntValidator(0, 999999999, dbCodAlmoxarifado));
    g->addWidget(dbCodAlmoxarifado, linha, 1);
    bPsqAlmoxarifado = botaoPesquisa(Panel1, "bPsqAlmoxarifado");
    g->addWidget(bPsqAlmoxarifado, linha, 2);
    dblAlmoxarifado = new QLabel(Panel1);
    dblAlmoxarifado->setObjectName(QStringLiteral("dblAlmoxarifado"));
    g->addWidget(dblAlmoxarifado, linha, 3, 1, 2);

    ++linha;
    pnlOperacao = new QWidget(Panel1);
    pnlOperacao->setObjectName(QStringLiteral("pnlOperacao"));
    auto* op = new QHBoxLayout(pnlOperacao);
    op->setContentsMargins(0, 0, 0, 0);
    op->addWidget(new QLabel(QStringLiteral("Operação"), pnlOperacao));
    DBEditOperacao = new QLineEdit(pnlOperacao);
    DBEditOperacao->setObjectName(QStringLiteral("DBEditOperacao"));
    DBEditOperacao->setValidator(new QIntValidator(0, 999999999, DBEditOperacao));
    op->addWidget(DBEditOperacao);
    SpdBOperacao = botaoPesquisa(pnlOperacao, "SpdBOperacao");
    op->addWidget(SpdBOperacao);
    DBText5 = new QLabel(pnlOperacao);
    DBText5->setObjectName(QStringLiteral("DBText5"));
    op->addWidget(DBText5, 1);
    DBText6 = new QLabel(pnlOperacao);
    DBText6->setObjectName(QStringLiteral("DBText6"));
    DBText6->setAlignment(Qt::AlignCenter);
    DBText6->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 14pt;"));
    op->addWidget(DBText6, 1);
    g->addWidget(pnlOperacao, linha, 0, 1, 5);

    ++linha;
    g->addWidget(new QLabel(QStringLiteral("Motivo"), Panel1), linha, 0);
    edtMotivo = new QLineEdit(Panel1);
    edtMotivo->setObjectName(QStringLiteral("edtMotivo"));
    edtMotivo->setValidator(new QIntValidator(0, 999999999, edtMotivo));
    g->addWidget(edtMotivo, linha, 1);
    btnMotivo = botaoPesquisa(Panel1, "btnMotivo");
    g->addWidget(btnMotivo, linha, 2);
    txtMotivo = new QLabel(Panel1);
    txtMotivo->setObjectName(QStringLiteral("txtMotivo"));
    g->addWidget(txtMotivo, linha, 3, 1, 2);

    ++linha;
    pnlCustoMedio = new QWidget(Panel1);
    pnlCustoMedio->setObjectName(QStringLiteral("pnlCustoMedio"));
    auto* cm = new QHBoxLayout(pnlCustoMedio);
    cm->setContentsMargins(0, 0, 0, 0);
    cm->addWidget(new QLabel(QStringLiteral("Custo Medio"), pnlCustoMedio));
    dbcbCustoMedio = new QComboBox(pnlCustoMedio);
    dbcbCustoMedio->setObjectName(QStringLiteral("dbcbCustoMedio"));
    // The order matters: the item's index is the value stored in CUSTO_MEDIO, both when FormShow
    // selects it and when dbcbCustoMedioChange writes it.
    dbcbCustoMedio->addItems({catalogo::descricaoCustoMedio(0), catalogo::descricaoCustoMedio(1)});
    cm->addWidget(dbcbCustoMedio);
    g->addWidget(pnlCustoMedio, linha, 0, 1, 2);

    pnlDataBase = new QWidget(Panel1);
    pnlDataBase->setObjectName(QStringLiteral("pnlDataBase"));
    auto* db = new QHBoxLayout(pnlDataBase);
    db->setContentsMargins(0, 0, 0, 0);
    db->addWidget(new QLabel(QStringLiteral("Data Base Estoque"), pnlDataBase));
    dbDTdatabase = new QLineEdit(pnlDataBase);
    dbDTdatabase->setObjectName(QStringLiteral("dbDTdatabase"));
    // The underscore is the mask's blank and is left out of text(), so an untouched field reads as
    // "//" and not as an empty string. Both escreveCampo and dbDTdatabaseExit allow for that.
    dbDTdatabase->setInputMask(QStringLiteral("99/99/9999;_"));
    db->addWidget(dbDTdatabase);
    g->addWidget(pnlDataBase, linha, 2, 1, 3);
    ClientLayout->addWidget(Panel1);

    // Binding by keystroke means that the exit handlers below find the typed value already in the
    // record and read it from there.
    vincula(dbCodAlmoxarifado, QStringLiteral("CODIGO_ALMOXARIFADO"));
    vincula(DBEditOperacao, QStringLiteral("CODIGO_OPERACAO"));
    vincula(edtMotivo, QStringLiteral("ID_MOTIVO_INVENTARIO"));
    vincula(dbDTdatabase, QStringLiteral("DATA_BASE_ESTOQUE"));

    setOnExit(dbCodAlmoxarifado, [this](QWidget*) { dbCodAlmoxarifadoExit(); });
    setOnExit(DBEditOperacao, [this](QWidget*) { DBEditOperacaoExit(); });
    setOnExit(edtMotivo, [this](QWidget*) { edtMotivoExit(); });
    ui::onClicked(bPsqAlmoxarifado, this, [this] { bPsqAlmoxarifadoClick(); });
    ui::onClicked(SpdBOperacao, this, [this] { SpdBOperacaoClick(); });
    ui::onClicked(btnMotivo, this, [this] { btnMotivoClick(); });
    // Bound both ways: whatever sets the combo sets the record (showing the record writes nothing).
    ui::connectGuarded(dbcbCustoMedio, &QComboBox::currentIndexChanged, this,
                       [this] { dbcbCustoMedioChange(); });
    setOnExit(dbDTdatabase, [this](QWidget*) { dbDTdatabaseExit(); });
    // This signal reports focus changes of the whole application, so saidaDeGrade has to filter
    // out those of other windows.
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget* antes, QWidget* agora) { saidaDeGrade(antes, agora); });
}

// ---------------------------------------------------------------- header binding

db::Field& TF_InventarioDetalhe::cab(const QString& campo) const {
    // Only a missing table is caught here. Whether it is open is for the caller to check, as
    // situacao and modoEndereco do before they read a field.
    if (!MainTable)
        throw core::Error(QStringLiteral("Nenhum inventário aberto."));
    return MainTable->field(campo);
}

int TF_InventarioDetalhe::situacao() const {
    return MainTable && MainTable->isActive() ? int(cab(QStringLiteral("SITUACAO")).asInteger()) : 0;
}

bool TF_InventarioDetalhe::modoEndereco() const {
    // Read from the record on each call, so the mode changes as soon as DBEditOperacaoExit writes
    // the flag, before the header is saved.
    return MainTable && MainTable->isActive() &&
           catalogo::inteiro(cab(QStringLiteral("REALIZAR_CONTAGEM_ENDERECO")).value()) != 0;
}

db::Query& TF_InventarioDetalhe::linhasAtuais() const {
    // Ask again after the operation changes instead of keeping the reference, since the other
    // query may be the current one by then. With no inventory open the product query is returned.
    return modoEndereco() ? *Q_InventarioEndereco : *Q_InventarioProduto;
}

void TF_InventarioDetalhe::vincula(QLineEdit* edit, const QString& campo) {
    connect(edit, &QLineEdit::textChanged, this, [this, campo](const QString& texto) {
        // P_MostraCabecalho sets texts too, which also raises textChanged; without this test,
        // showing a record would write it back to itself.
        if (!mostrando_)
            ui::dispatch([&] { escreveCampo(campo, texto); });
    });
}

void TF_InventarioDetalhe::escreveCampo(const QString& campo, const QString& texto) {
    // Text that changes while the record is not being edited is ignored.
    if (!MainTable || !MainTable->isEditing())
        return;
    db::Field& f = cab(campo);
    if (f.dataType() == db::FieldType::DateTime || f.dataType() == db::FieldType::Date) {
        const QString limpo = texto.trimmed();
        // What the date mask yields when nothing is typed; it clears the field.
        if (limpo == QLatin1String("//") || limpo.isEmpty()) {
            f.clear();
            return;
        }
        const QDate d = QDate::fromString(texto, QStringLiteral("dd/MM/yyyy"));
        // A date still being typed, such as "05/03/", or an impossible one, such as "31/02/2024",
        // is not stored: the field keeps its former value until the text is a full date.
        // dbDTdatabaseExit checks the text that is left.
        if (d.isValid())
            f.setAsDateTime(QDateTime(d, QTime(0, 0)));
        return;
    }
    // An emptied editor stores null, not zero. Codes go in as floating point, which holds whole
    // numbers of nine digits exactly.
    if (texto.trimmed().isEmpty())
        f.clear();
    else
        f.setAsFloat(texto.trimmed().toDouble());
}

void TF_InventarioDetalhe::P_MostraCabecalho() {
    // With no row to show, the texts already on the screen stay as they are.
    if (!MainTable || !MainTable->isActive() || MainTable->isEmpty())
        return;
    // From here until the method ends, vincula's handlers ignore text changes. The destructor of
    // fim lowers the flag on every way out, even if reading a field throws; were it left up, later
    // typing would no longer reach the record.
    mostrando_ = true;
    struct Fim {
        bool& b;
        ~Fim() { b = false; }
    } fim{mostrando_};
    auto texto = [this](const char* campo) { return cab(QString::fromLatin1(campo)).displayText(); };
    // Shows a code as a whole number and a null code as an empty box, so a missing warehouse does
    // not appear as 0.
    auto numero = [this](const char* campo) {
        const db::Field& f = cab(QString::fromLatin1(campo));
        return f.isNull() ? QString() : QString::number(catalogo::inteiro(f.value()));
    };
    auto poe = [](QLineEdit* e, const QString& t) {
        // Setting the same text again would still move the cursor to the end and drop the
        // selection, which would disturb someone in the middle of the field.
        if (e->text() != t)
            e->setText(t);
    };
    auto data = [this](const char* campo, const char* formato) {
        const db::Field& f = cab(QString::fromLatin1(campo));
        return f.isNull() ? QString() : f.asDateTime().toString(QString::fromLatin1(formato));
    };
    DBText1->setText(numero("ID_INVENTARIO"));
    poe(dbDTdata, data("DATA", "dd/MM/yyyy"));
    poe(dbCodAlmoxarifado, numero("CODIGO_ALMOXARIFADO"));
    dblAlmoxarifado->setText(texto("NOME_ALMOXARIFADO"));
    DBText2->setText(texto("DESCRICAO_SITUACAO"));
    DBText3->setText(data("DATA_INICIO_CONTAGEM", "dd/MM/yyyy HH:mm:ss"));
    DBText4->setText(data("DATA_FIM_CONTAGEM", "dd/MM/yyyy HH:mm:ss"));
    // A half-typed date is not in the record yet, so refreshing the field while it has the focus
    // would wipe out what was typed.
    if (!dbDTdatabase->hasFocus())
        poe(dbDTdatabase, data("DATA_BASE_ESTOQUE", "dd/MM/yyyy"));
    poe(DBEditOperacao, numero("CODIGO_OPERACAO"));
    DBText5->setText(texto("DESCRICAO_OPERACAO"));
    DBText6->setText(texto("TIPOOPERACAO"));
    poe(edtMotivo, numero("ID_MOTIVO_INVENTARIO"));
    txtMotivo->setText(texto("DESCRICAO_MOTIVO"));
}

// ---------------------------------------------------------------- showing

void TF_InventarioDetalhe::FormShow() {
    TF_DetailGrid5::FormShow();
    Pnl_InventarioProduto->show();
    Pnl_InventarioProduto->setMaximumHeight(QWIDGETSIZE_MAX);
    Pnl_InventarioEndereco->hide();
    Pnl_InventarioEndereco->setMaximumHeight(0);
    b_IncluiProdutosAlmoxarifado->setToolTip(kHintProdutos);

    if (MainTable && MainTable->isActive()) {
        if (modoEndereco()) {
            // Runs before the lines are loaded, so the finish button is worked out again below
            // once they are. The product branch opens its query first and needs no second pass.
            P_HabilitaBotoes(situacao());
            Q_InventarioEndereco->close();
            Q_InventarioEndereco->open();
            cxGrid_InventarioEndereco->setGroupColumn(QStringLiteral("DESCRICAO_CAMARA"));
            // Follows the grouping, so that the lines are not left hidden under closed groups.
            cxGrid_InventarioEndereco->expandAll();
            b_finaliza->setEnabled(situacao() == catalogo::Iniciado && !Q_InventarioEndereco->isEmpty());
        } else {
            P_AbreProdutos(cab(QStringLiteral("ID_INVENTARIO")).asInteger());
            P_HabilitaBotoes(situacao());
        }
        // Repeated now that the lines are loaded, because the warehouse and the operation are
        // locked by the presence of lines.
        P_HabilitaCabecalho();
    }

    cxGrdInventarioProduto->setEditable(false);
    P_ExibeGrade(MainTable && MainTable->isActive() &&
                 catalogo::inteiro(cab(QStringLiteral("REALIZAR_CONTAGEM_ENDERECO")).value()) == 1);

    if (modoEndereco())
        cxGrid_InventarioEndereco->setEditable(false);
    // The focus starts on the warehouse while it can still be changed, otherwise on the grid of
    // the current counting mode.
    if (podeFocar(dbCodAlmoxarifado))
        dbCodAlmoxarifado->setFocus();
    else if (cxGrdInventarioProduto->isEnabled()) {
        if (modoEndereco())
            focaSePossivel(cxGrid_InventarioEndereco->view());
        else
            focaSePossivel(cxGrdInventarioProduto->view());
    }

    // F_Inventario is null when the list screen does not exist; the base date then stays hidden.
    const bool dataBase = F_Inventario && F_Inventario->utiliza_data_base;
    pnlDataBase->setVisible(dataBase);
    // Hiding the base date takes 28 pixels off the header.
    Panel1->setFixedHeight(dataBase ? 202 : 174);

    if (!MainTable || !MainTable->isActive())
        return;
    // A value outside the combo's list selects nothing and gives index -1, which
    // dbcbCustoMedioChange ignores.
    dbcbCustoMedio->setCurrentIndex(int(cab(QStringLiteral("CUSTO_MEDIO")).asInteger()));
    P_MostraCabecalho();

    const bool leituras = cab(QStringLiteral("REALIZADA_LEITURA_CODBAR")).asInteger() > 0;
    // Printing needs at least one bar code reading; SpB_VisualizarFechamento, set in
    // P_HabilitaBotoes, is for inventories that have none.
    btnImprimir->setVisible(leituras);
    if (leituras) {
        // Stock balances of the warehouse at the inventory's date, for the count report.
        inventario::preparaSaldosEstoque(cab(QStringLiteral("CODIGO_ALMOXARIFADO")).asInteger(),
                                         cab(QStringLiteral("CODIGO_EMPRESA")).asInteger(),
                                         cab(QStringLiteral("DATA")).asDateTime());
    }
}

// ---------------------------------------------------------------- enable rules

void TF_InventarioDetalhe::P_HabilitaBotoes(int s) {
    // The header record must be open, because several rules below read its fields besides the
    // situation passed in.
    const bool pendente = s == catalogo::Pendente;
    habilita(dbCodAlmoxarifado, pendente);
    bPsqAlmoxarifado->setEnabled(pendente);
    // A base date left empty can still be filled in after the count has started, but once set it
    // is locked as soon as the inventory is no longer pending.
    dbDTdatabase->setEnabled(pendente || cab(QStringLiteral("DATA_BASE_ESTOQUE")).isNull());
    b_adiciona->setEnabled(pendente);
    b_modifica->setEnabled(pendente);
    b_IncluiProdutosAlmoxarifado->setEnabled(pendente);
    b_exclui->setEnabled(pendente || s == catalogo::Iniciado);
    b_inicia->setEnabled(pendente || s == catalogo::Iniciado);
    db::Query& linhas = linhasAtuais();
    // There must be at least one line to finish a count, so the lines have to be loaded before
    // this is worked out.
    b_finaliza->setEnabled(s == catalogo::Iniciado && linhas.isActive() && !linhas.isEmpty());
    b_desfaz_finaliza->setEnabled(s == catalogo::Finalizado);
    // The result is used without a null test, so a button with exactly this object name must exist
    // on the screen.
    findChild<QToolButton*>(QStringLiteral("SpB_Acuracia"))->setVisible(s == catalogo::Finalizado);
    // Disabling the panel disables everything in it, the base date included. It has to come before
    // P_HabilitaCabecalho, which reads dbCodAlmoxarifado->isEnabled(): under a disabled panel that
    // is false even when there are no lines.
    Panel1->setEnabled(s != catalogo::Finalizado);
    // Has the last word on the warehouse field and its search button, replacing what was set for
    // them above.
    P_HabilitaCabecalho();
    habilita(edtMotivo, pendente);
    btnMotivo->setEnabled(pendente);
    // These copy the state of the toolbar buttons, so they come after all the button rules.
    Adiciona1->setEnabled(b_adiciona->isEnabled());
    Modifica1->setEnabled(b_modifica->isEnabled());
    Exclui1->setEnabled(b_exclui->isEnabled());

    const bool porPalletOuEndereco =
        catalogo::inteiro(cab(QStringLiteral("REALIZAR_CONTAGEM_PALLET")).value()) != 0 ||
        catalogo::inteiro(cab(QStringLiteral("REALIZAR_CONTAGEM_ENDERECO")).value()) != 0;
    // An enabled b_desfaz_finaliza stands for a finished inventory here, so this line depends on
    // that button having been set above.
    SpB_VisualizarFechamento->setVisible(porPalletOuEndereco && b_desfaz_finaliza->isEnabled() &&
                                         cab(QStringLiteral("REALIZADA_LEITURA_CODBAR")).asInteger() == 0);
}

void TF_InventarioDetalhe::P_HabilitaCabecalho() {
    db::Query& linhas = linhasAtuais();
    // A query that is not open counts as having no lines. Once there are lines, the warehouse and
    // the operation are locked: the operation decides which line query is current, and another one
    // could leave the existing lines in the grid that is not shown.
    const bool semLinhas = !linhas.isActive() || linhas.isEmpty();
    habilita(dbCodAlmoxarifado, semLinhas);
    bPsqAlmoxarifado->setEnabled(dbCodAlmoxarifado->isEnabled());
    habilita(DBEditOperacao, dbCodAlmoxarifado->isEnabled());
    SpdBOperacao->setEnabled(dbCodAlmoxarifado->isEnabled());
}

void TF_InventarioDetalhe::P_ExibeGrade(bool enderecos) {
    QWidget* mostra = enderecos ? Pnl_InventarioEndereco : Pnl_InventarioProduto;
    QWidget* esconde = enderecos ? Pnl_InventarioProduto : Pnl_InventarioEndereco;
    // The limit is lifted because an earlier call may have set it to 0, and the panel would then
    // come back with no height. This method only changes what is seen; the counting flag and the
    // queries are up to the caller.
    mostra->setMaximumHeight(QWIDGETSIZE_MAX);
    mostra->show();
    esconde->hide();
    esconde->setMaximumHeight(0);
    b_IncluiProdutosAlmoxarifado->setToolTip(enderecos ? kHintEnderecos : kHintProdutos);
}

void TF_InventarioDetalhe::P_AbreProdutos(qint64 idInventario) {
    // Closed first so that the query runs again with the new id, even if it was already open for
    // another inventory.
    Q_InventarioProduto->close();
    Q_InventarioProduto->paramByName(QStringLiteral("id_inventario")).setAsInteger(idInventario);
    Q_InventarioProduto->open();
}

// ---------------------------------------------------------------- toolbar and closing

void TF_InventarioDetalhe::P_GravaItemPendente() {
    // A code still being typed in its cell goes into the line first.
    if (!commitGridEditor())
        core::abort();
    // Only the query of the current mode is posted, and only if a line is being edited, so the
    // call does nothing when no line is pending.
    db::Query& linhas = linhasAtuais();
    if (linhas.isEditing())
        linhas.post();
}

void TF_InventarioDetalhe::B_GravaClick() {
    // Comes before the base class's save, so that the header is not saved while a line is still
    // open; a line that is refused stops the save.
    P_GravaItemPendente();
    TF_DetailGrid5::B_GravaClick();
}

void TF_InventarioDetalhe::B_NovoClick() {
    P_GravaItemPendente();
    TF_DetailGrid5::B_NovoClick();
}

void TF_InventarioDetalhe::FormClose(bool& keepOpen) {
    // Closing posts the open line just as saving does, before the base class goes on to close.
    // With no inventory open there is no line to post.
    if (MainTable && MainTable->isActive())
        P_GravaItemPendente();
    TF_DetailGrid5::FormClose(keepOpen);
}

void TF_InventarioDetalhe::btnImprimirClick() {
    P_AbreRelFechamentoContagemInventario(ciclo(), this);
}

// Leaving a line grid for another control of the screen posts its open line; a refused line keeps
// the focus in its grid.
void TF_InventarioDetalhe::saidaDeGrade(QWidget* antes, QWidget* agora) {
    // Either widget is null when the focus comes from or goes to another application, and a dialog
    // is another window. In both cases the line stays open, so a search started from a cell does
    // not post it half filled.
    if (!antes || !agora || agora->window() != this || !isVisible())
        return;
    for (ui::Grid* grade : {cxGrdInventarioProduto, cxGrid_InventarioEndereco}) {
        // Moving between a cell editor and the rest of the same grid does not count as leaving it.
        if (!grade->isAncestorOf(antes) || grade->isAncestorOf(agora))
            continue;
        const bool ok = ui::dispatch([&] {
            if (grade == cxGrdInventarioProduto)
                cxGrdInventarioProdutoExit();
            else
                cxGrid_InventarioEnderecoExit();
        });
        // Giving the focus back raises this signal again, but then the widget being left is
        // outside the grid, so the line is not posted a second time.
        if (!ok && grade->isVisible())
            grade->view()->setFocus();
    }
}

bool TF_InventarioDetalhe::formKeyPress(QKeyEvent* key) {
    if (key->key() == Qt::Key_F3 && key->modifiers() == Qt::NoModifier) {
        QWidget* f = QApplication::focusWidget();
        bool handled = true;
        if (f == dbCodAlmoxarifado) {
            // This handler is called directly, so the state of the button is tested here; the
            // operation and reason branches use click(), which does nothing on a disabled button.
            if (bPsqAlmoxarifado->isEnabled() && !bPsqAlmoxarifado->isHidden())
                ui::dispatch([this] { bPsqAlmoxarifadoClick(); });
        } else if (f == DBEditOperacao) {
            ui::dispatch([this] { SpdBOperacao->click(); });
        } else if (f == edtMotivo) {
            ui::dispatch([this] { btnMotivo->click(); });
        } else if (f && cxGrdInventarioProduto->isAncestorOf(f)) {
            // The search fills in the line being edited, so F3 does nothing on a line that is only
            // being browsed, but the key still counts as handled.
            if (Q_InventarioProduto->isEditing())
                ui::dispatch([this] { DBTVInventarioProdutoCODIGO_PRODUTOPropertiesButtonClick(); });
        } else if (f && cxGrid_InventarioEndereco->isAncestorOf(f)) {
            if (Q_InventarioEndereco->isEditing())
                ui::dispatch([this] { View_InventarioEnderecoCODIGO_ENDERECOPropertiesButtonClick(); });
        } else {
            handled = false;
        }
        // F3 on one of these fields stops here even if no search was opened, so the base class
        // does not act on it as well.
        if (handled)
            return true;
    }
    return TF_DetailGrid5::formKeyPress(key);
}

// ---------------------------------------------------------------- warehouse

void TF_InventarioDetalhe::bPsqAlmoxarifadoClick() {
    focaSePossivel(dbCodAlmoxarifado);
    const QVariant v = inventario::pesquisa(
        QStringLiteral(
            "Select /*PRG #8262*/ A.nome \"Almoxarifado\", A.codigo_almoxarifado \"Código\"   from "
            "Vorna_Mat.v_Almoxarifado A  where vorna.permissao_empresa(A.Codigo_Empresa) = 1 "),
        2, 1, 1);
    // No choice was made, so the record stays as it was.
    if (db::isNullValue(v))
        return;
    cab(QStringLiteral("CODIGO_ALMOXARIFADO")).setAsString(db::valueText(v));
    P_MostraCabecalho();
    // The focus is still on the field, so no exit event will come; calling the check here fills in
    // the name and puts the chosen code through the same test as a typed one.
    dbCodAlmoxarifadoExit();
}

void TF_InventarioDetalhe::dbCodAlmoxarifadoExit() {
    if (!MainTable || !MainTable->isEditing())
        return;
    db::Field& codigo = cab(QStringLiteral("CODIGO_ALMOXARIFADO"));
    // An empty or zero code may be left without a message; only the name and the combined text are
    // cleared.
    if (catalogo::inteiro(codigo.value()) == 0) {
        cab(QStringLiteral("NOME_ALMOXARIFADO")).clear();
        cab(QStringLiteral("ALMOXARIFADO")).clear();
        P_MostraCabecalho();
        return;
    }
    const qlonglong n = catalogo::inteiro(codigo.value());
    // A typed code must be a warehouse of a company the user may work with, as the search offers.
    const QVariant nome = BuscaValor(QStringLiteral("VORNA_MAT.V_ALMOXARIFADO"), QStringLiteral("nome"),
                                     QStringLiteral("codigo_almoxarifado"), n,
                                     QStringLiteral("vorna.permissao_empresa(codigo_empresa) = 1"));
    if (db::isNullValue(nome)) {
        informacao(QStringLiteral("Almoxarifado não cadastrado ou inativo no Sistema!"));
        cab(QStringLiteral("NOME_ALMOXARIFADO")).clear();
        codigo.clear();
        cab(QStringLiteral("ALMOXARIFADO")).clear();
        P_MostraCabecalho();
        focaSePossivel(dbCodAlmoxarifado);
        // Besides returning the focus, this stops the action that caused the check, for example
        // the header save in editaCabecalho.
        core::abort();
    }
    cab(QStringLiteral("NOME_ALMOXARIFADO")).setAsString(nome.toString());
    // Code and name in one text: code 12 with the name Central gives "12 - Central".
    cab(QStringLiteral("ALMOXARIFADO"))
        .setAsString(QString::number(n) + QStringLiteral(" - ") + nome.toString());
    P_MostraCabecalho();
}

// ---------------------------------------------------------------- operation

void TF_InventarioDetalhe::SpdBOperacaoClick() {
    focaSePossivel(DBEditOperacao);
    const QVariant v = inventario::pesquisa(
        QStringLiteral("select codigo_operacao \"Código\"     ,   descricao       \"Descrição\"  from "
                       "vorna_pcp.operacao_inventario  where ativo           = 1 "),
        1, 2, 3);
    if (db::isNullValue(v))
        return;
    cab(QStringLiteral("CODIGO_OPERACAO")).setAsFloat(v.toDouble());
    P_MostraCabecalho();
    DBEditOperacaoExit();
}

void TF_InventarioDetalhe::DBEditOperacaoExit() {
    if (!MainTable || !MainTable->isEditing())
        return;
    // Used when there is no operation or an unknown one: it empties the descriptions and goes back
    // to the product grid.
    auto limpa = [this] {
        cab(QStringLiteral("TIPO_OPERACAO")).clear();
        cab(QStringLiteral("DESCRICAO_OPERACAO")).clear();
        cab(QStringLiteral("TIPOOPERACAO")).clear();
        P_ExibeGrade(false);
        P_MostraCabecalho();
    };
    const qlonglong codigo = catalogo::inteiro(cab(QStringLiteral("CODIGO_OPERACAO")).asString());
    if (codigo == 0) {
        limpa();
        return;
    }
    const std::optional<inventario::Operacao> op = inventario::CabecalhoInventario::operacao(codigo);
    if (!op) {
        informacao(QStringLiteral("Operação não cadastrada no Sistema!"));
        limpa();
        focaSePossivel(DBEditOperacao);
        return;
    }
    cab(QStringLiteral("TIPO_OPERACAO")).setAsString(op->tipo);
    cab(QStringLiteral("DESCRICAO_OPERACAO")).setAsString(op->descricao);
    cab(QStringLiteral("TIPOOPERACAO")).setAsString(op->descricaoTipo);
    const int endereco = op->contagemEndereco ? 1 : 0;
    // Written before the lines are opened below, because modoEndereco and linhasAtuais read the
    // mode from this field.
    cab(QStringLiteral("REALIZAR_CONTAGEM_ENDERECO")).setAsInteger(endereco);
    // The pallet flag travels with it, so that what depends on it later is never stale.
    cab(QStringLiteral("REALIZAR_CONTAGEM_PALLET")).setAsInteger(op->contagemPallet ? 1 : 0);
    if (endereco != 0) {
        // Closed and opened again so that the lines are read anew, even if the query was already
        // open.
        Q_InventarioEndereco->close();
        Q_InventarioEndereco->open();
        cxGrid_InventarioEndereco->setGroupColumn(QStringLiteral("DESCRICAO_CAMARA"));
        cxGrid_InventarioEndereco->expandAll();
    } else {
        P_AbreProdutos(cab(QStringLiteral("ID_INVENTARIO")).asInteger());
    }
    P_ExibeGrade(endereco == 1);
    P_MostraCabecalho();
}

// ---------------------------------------------------------------- reason

void TF_InventarioDetalhe::btnMotivoClick() {
    focaSePossivel(edtMotivo);
    // Only active reasons for the type of the chosen operation are offered, so the operation has
    // to be filled in first; its type goes into the statement as a quoted literal.
    const QVariant v = inventario::pesquisa(
        QStringLiteral(
            "SELECT ID_MOTIVO_INVENTARIO \"Código\" ,        DESCRICAO \"Descrição\"             FROM "
            "VORNA_PCP.MOTIVO_INVENTARIO M    WHERE M.ATIVO  = 1   AND  M.TIPO_OPERACAO = ") +
            quoted(cab(QStringLiteral("TIPO_OPERACAO")).asString()),
        1, 2, 3);
    if (db::isNullValue(v))
        return;
    cab(QStringLiteral("ID_MOTIVO_INVENTARIO")).setAsFloat(v.toDouble());
    P_MostraCabecalho();
    edtMotivoExit();
}

void TF_InventarioDetalhe::edtMotivoExit() {
    if (!MainTable || !MainTable->isEditing())
        return;
    const qlonglong id = catalogo::inteiro(cab(QStringLiteral("ID_MOTIVO_INVENTARIO")).value());
    if (id == 0) {
        cab(QStringLiteral("DESCRICAO_MOTIVO")).clear();
        P_MostraCabecalho();
        return;
    }
    // The operation's type is part of the lookup, so a reason that exists but belongs to another
    // type can be refused as well.
    const QVariant descricao =
        inventario::CabecalhoInventario::descricaoMotivo(id, cab(QStringLiteral("TIPO_OPERACAO")).asString());
    if (db::isNullValue(descricao)) {
        informacao(QStringLiteral("Motivo Inventário não cadastrado no Sistema!"));
        cab(QStringLiteral("DESCRICAO_MOTIVO")).clear();
        P_MostraCabecalho();
        focaSePossivel(edtMotivo);
        // The refused code stays in the field to be corrected, and the action that caused the
        // check stops.
        core::abort();
    }
    cab(QStringLiteral("DESCRICAO_MOTIVO")).setAsString(descricao.toString());
    P_MostraCabecalho();
}

// A mistyped or impossible date is refused on leaving the field, which keeps the focus.
void TF_InventarioDetalhe::dbDTdatabaseExit() {
    if (!MainTable || !MainTable->isEditing())
        return;
    db::Field& f = cab(QStringLiteral("DATA_BASE_ESTOQUE"));
    QString texto = dbDTdatabase->text();
    // Without its slashes an untouched mask is empty, which means no base date. The text is a
    // copy, so the editor itself does not change.
    if (texto.remove(QLatin1Char('/')).trimmed().isEmpty()) {
        f.clear();
        return;
    }
    // The editor's text is checked and not the record's value: escreveCampo does not store an
    // invalid date, so after "31/02/2024" the field would still hold the previous one.
    if (!ui::checkTypedValue(f, dbDTdatabase->text(), dbDTdatabase))
        core::abort();
}

void TF_InventarioDetalhe::dbcbCustoMedioChange() {
    if (!MainTable || !MainTable->isEditing() || dbcbCustoMedio->currentIndex() < 0)
        return;
    db::Field& custo = cab(QStringLiteral("CUSTO_MEDIO"));
    // Writing only a different value avoids touching the record for nothing. A null field is
    // written even for index 0, so that the first choice is really stored.
    if (custo.isNull() || custo.asInteger() != dbcbCustoMedio->currentIndex())
        custo.setAsInteger(dbcbCustoMedio->currentIndex());
}

void TF_InventarioDetalhe::focaCampo(const QString& campo) {
    // Takes the name of a record field and focuses its editor; for other names, or an editor that
    // cannot take the focus, nothing happens.
    if (campo == QLatin1String("CODIGO_OPERACAO"))
        focaSePossivel(DBEditOperacao);
    else if (campo == QLatin1String("CODIGO_ALMOXARIFADO"))
        focaSePossivel(dbCodAlmoxarifado);
    else if (campo == QLatin1String("ID_MOTIVO_INVENTARIO"))
        focaSePossivel(edtMotivo);
}

void TF_InventarioDetalhe::editaCabecalho() {
    // The side buttons do not take the focus: the focused field's check runs first, and the open
    // line is posted before the header is saved.
    P_GravaItemPendente();
    // Runs while the header is still being edited, since the exit handlers return at once
    // otherwise. A check that aborts leaves before the save.
    ExecutaOnExit();
    if (MainTable->isEditing())
        Grava();
    // Whether or not there was something to save, the header ends up in edit mode, ready for the
    // caller to change it.
    MainTable->edit();
}
