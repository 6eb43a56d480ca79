/*
 * Shows, product by product, how one count of an inventory differs from the stock balances, and
 * from there releases the next count, finalizes the inventory or reopens it. The constructor
 * builds the screen and opens qryInventario last; its record supplies the id, warehouse, company
 * and count limits that the other methods read. The four grid queries take their parameters in
 * their before-open handlers, from that record and from the count chosen in SpinEditContagem. They
 * stay closed until FormShow, because the balances have to be prepared between construction and
 * display. Marks, the release of a count and the change of situation are handed to
 * FechamentoContagem and CicloInventario.
 */
#include "inventory/U_FechamentoContagemInventario.h"

#include "host/U_VORNA.h"
#include "integration/Webhooks_API_Inventario.h"
#include "inventory/AbreFechamento.h"
#include "inventory/Catalogo.h"
#include "inventory/CicloInventario.h"
#include "inventory/FechamentoContagem.h"
#include "inventory/FechamentoContagemConsultas.h"
#include "inventory/SaldosEstoque.h"
#include "inventory/U_AcuraciaInventario.h"
#include "platform/core/Errors.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/UpdateSql.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Grid.h"

#include <QBoxLayout>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

// A QPointer turns null by itself when the screen is destroyed, so
// P_AbreFechamentoContagemInventario never has to reset it.
QPointer<TF_FechamentoContagemInventario> F_FechamentoContagemInventario;

namespace fc = fechamento_contagem;

namespace {

const QString kBase = QStringLiteral("Data_Base");

// Leaves the query closed: the parameters are still to be given, here or in a before-open handler.
// The query is created with dono as its owner, and nothing in this code deletes it.
db::Query* consulta(QObject* dono, const char* nome, const QString& sql) {
    auto* q = new db::Query(kBase, dono);
    q->setObjectName(QString::fromLatin1(nome));
    q->setSql(sql);
    return q;
}

QToolButton* botaoMarcacao(QWidget* pai, const char* nome, const QString& texto) {
    auto* b = new QToolButton(pai);
    b->setObjectName(QString::fromLatin1(nome));
    b->setText(texto);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Without focus policy, a click on a mark button leaves the keyboard focus where it was, in
    // the grid or in the count box.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// The error dialog, with the technical information.
void erro(const std::exception& e) {
    ui::handleException(e);
}

// True as soon as one line differs in quantity or in weight. Rows are read by index, so the
// current line, which the readings level follows, does not move. A null difference converts to 0
// and counts as no difference.
bool haDiferenca(db::Query& q) {
    const int qtde = q.field(QStringLiteral("QUANTIDADE_DIFERENCA")).index();
    const int peso = q.field(QStringLiteral("PESO_DIFERENCA")).index();
    for (int r = 0; r < q.recordCount(); ++r)
        if (q.valueAt(r, qtde).toDouble() != 0 || q.valueAt(r, peso).toDouble() != 0)
            return true;
    return false;
}

} // namespace

// pIdInventario is used only as the parameter of qryInventario; after that the id is read back
// from the loaded record through idInventario().
TF_FechamentoContagemInventario::TF_FechamentoContagemInventario(QWidget* pOwner, qint64 pIdInventario)
    : TF_Single_Form5(pOwner) {
    setObjectName(QStringLiteral("F_FechamentoContagemInventario"));
    setWindowTitle(QStringLiteral("Fechamento Contagem Inventário"));
    sizeToScreen();

    qryInventario = consulta(this, "qryInventario", fc::sqlInventario());
    // Runs on every opening, so the reopening of the inventory, which closes and opens this query,
    // also resets the count box and the buttons.
    qryInventario->afterOpen = [this](db::Query&) { qryInventarioAfterOpen(); };

    qryFechamento = consulta(this, "qryFechamento", fc::sqlFechamento());
    // With cached updates a posted tick stays in the dataset; the write to the database is made by
    // the afterPost handler set below.
    qryFechamento->setCachedUpdates(true);
    updFechamento = new db::UpdateSql(this);
    updFechamento->setObjectName(QStringLiteral("updFechamento"));
    qryFechamento->setUpdateObject(updFechamento);
    qryFechamentoFalhas = consulta(this, "qryFechamentoFalhas", fc::sqlFechamentoFalhas());
    // The statement given here is only a starting one: qryFechamentoItemBeforeOpen replaces it at
    // each opening, according to the case of the master's current line.
    qryFechamentoItem = consulta(this, "qryFechamentoItem", fc::sqlFechamentoItem(QString()));
    qryFechamentoItemFalhas =
        consulta(this, "qryFechamentoItemFalhas", fc::sqlFechamentoItemFalhas(QString()));
    for (db::Query* q : {qryFechamento, qryFechamentoFalhas}) {
        q->beforeOpen = [this](db::Query& q) { qryFechamentoBeforeOpen(q); };
        q->afterOpen = [this](db::Query& q) { qryFechamentoAfterOpen(q); };
    }
    for (db::Query* q : {qryFechamentoItem, qryFechamentoItemFalhas}) {
        q->beforeOpen = [this](db::Query& q) { qryFechamentoItemBeforeOpen(q); };
        q->afterOpen = [this](db::Query& q) { qryFechamentoItemAfterOpen(q); };
    }
    // Each tick is saved as soon as its line is posted; there is no separate save step on this
    // screen.
    qryFechamento->afterPost = [this](db::Query&) {
        grdFechamentoDBBandedTableView1AtualizarPropertiesEditValueChanged();
    };

    // Toolbar: the screen's actions before "Sair".
    SpB_LiberaProximaContagem = addToolButton(QStringLiteral("SpB_LiberaProximaContagem"),
                                              ui::Caption{QStringLiteral("&Liberar Próxima Contagem")},
                                              QStringLiteral("Liberação para a Próxima Contagem"));
    btnFecharInventario =
        addToolButton(QStringLiteral("btnFecharInventario"), ui::Caption{QStringLiteral("Finalizar")},
                      QStringLiteral("Finalizar o Inventário"));
    btnReabrirInventario =
        addToolButton(QStringLiteral("btnReabrirInventario"), ui::Caption{QStringLiteral("&Reabrir")},
                      QStringLiteral("Reabrir o Inventário"));
    // Both start hidden; P_AbreFechamentoContagemInventario shows the one that fits the use, and a
    // successful reopening swaps them.
    btnFecharInventario->hide();
    btnReabrirInventario->hide();
    if (auto* barra = qobject_cast<QBoxLayout*>(B_Sair->parentWidget()->layout())) {
        barra->removeWidget(B_Sair);
        // The position is worked out after the removal, so "Sair" goes just before the layout's
        // last item: with 6 items left it enters at index 5 and the last one moves to 6.
        barra->insertWidget(barra->count() - 1, B_Sair);
    }

    // Header.
    pnlTop = new QWidget(ClientArea);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    auto* topo = new QHBoxLayout(pnlTop);
    topo->addWidget(new QLabel(QStringLiteral("Inventário"), pnlTop));
    QFont negrito; // only the weight: the rest follows the screen's font
    negrito.setBold(true);
    Lbl_Inventario = new QLabel(pnlTop);
    Lbl_Inventario->setObjectName(QStringLiteral("Lbl_Inventario"));
    Lbl_Inventario->setFont(negrito);
    topo->addWidget(Lbl_Inventario);
    topo->addSpacing(16);
    topo->addWidget(new QLabel(QStringLiteral("Almoxarifado"), pnlTop));
    Lbl_Almoxarifado = new QLabel(pnlTop);
    Lbl_Almoxarifado->setObjectName(QStringLiteral("Lbl_Almoxarifado"));
    Lbl_Almoxarifado->setFont(negrito);
    topo->addWidget(Lbl_Almoxarifado);
    topo->addSpacing(16);
    topo->addWidget(new QLabel(QStringLiteral("Contagem"), pnlTop));
    SpinEditContagem = new QSpinBox(pnlTop);
    SpinEditContagem->setObjectName(QStringLiteral("SpinEditContagem"));
    // The spin box has its own line edit inside; limiting it keeps a typed count to two
    // characters.
    SpinEditContagem->findChild<QLineEdit*>()->setMaxLength(2);
    // Without keyboard tracking the value changes only when the typing is finished. Otherwise
    // typing 12 would reload the grids for count 1 and again for count 12.
    SpinEditContagem->setKeyboardTracking(false);
    topo->addWidget(SpinEditContagem);
    topo->addStretch(1);
    // The three mark buttons share this container so that one setEnabled call turns them all on or
    // off.
    pmlbuttonsSaida = new QWidget(pnlTop);
    pmlbuttonsSaida->setObjectName(QStringLiteral("pmlbuttonsSaida"));
    auto* marcas = new QHBoxLayout(pmlbuttonsSaida);
    marcas->setContentsMargins(0, 0, 0, 0);
    b_SelecionarTodosEtqOV =
        botaoMarcacao(pmlbuttonsSaida, "b_SelecionarTodosEtqOV", QStringLiteral("Marcar todas"));
    b_DesmarcarTodosEtqOv =
        botaoMarcacao(pmlbuttonsSaida, "b_DesmarcarTodosEtqOv", QStringLiteral("Desmarcar todas"));
    b_InverterSelecaoEtqOV =
        botaoMarcacao(pmlbuttonsSaida, "b_InverterSelecaoEtqOV", QStringLiteral("Inverter"));
    marcas->addWidget(b_SelecionarTodosEtqOV);
    marcas->addWidget(b_DesmarcarTodosEtqOv);
    marcas->addWidget(b_InverterSelecaoEtqOV);
    topo->addWidget(pmlbuttonsSaida);
    ClientLayout->addWidget(pnlTop);

    criaGrades();
    criaDiferencasPorData();
    // The id is asked for at the click, not now: qryInventario is still closed at this point.
    P_BotaoAcuracia(*this, [this] { return idInventario(); });

    ui::connectGuarded(SpinEditContagem, &QSpinBox::valueChanged, this, [this] { SpinEditContagemChange(); });
    ui::connectGuarded(SpinEditContagem, &QSpinBox::editingFinished, this,
                       [this] { SpinEditContagemExit(); });
    ui::onClicked(b_SelecionarTodosEtqOV, this, [this] { b_SelecionarTodosEtqOVClick(); });
    ui::onClicked(b_DesmarcarTodosEtqOv, this, [this] { b_DesmarcarTodosEtqOvClick(); });
    ui::onClicked(b_InverterSelecaoEtqOV, this, [this] { b_InverterSelecaoEtqOVClick(); });
    ui::onClicked(SpB_LiberaProximaContagem, this, [this] { SpB_LiberaProximaContagemClick(); });
    ui::onClicked(btnFecharInventario, this, [this] { btnFecharInventarioClick(); });
    ui::onClicked(btnReabrirInventario, this, [this] { btnReabrirInventarioClick(); });

    // Must stay at the end: opening runs qryInventarioAfterOpen, which uses the count box and the
    // toolbar buttons, so they all have to exist by then.
    qryInventario->close();
    qryInventario->paramByName(QStringLiteral("id_inventario")).setAsInteger(pIdInventario);
    qryInventario->open();
}

// Builds the two grids one above the other: qryFechamento on top, qryFechamentoFalhas below. Both
// get the same bands and columns from montaProdutos and the same readings level from
// montaLeituras, so a column changed in either lambda changes in both grids.
void TF_FechamentoContagemInventario::criaGrades() {
    // Columns are read-only unless the caller changes it, and a band of -1 means the column
    // belongs to none of the bands. Titles are converted from UTF-8 because they carry accents;
    // field names are plain ASCII.
    auto coluna = [](const char* campo, const char* titulo, int largura, int banda) {
        ui::GridColumn c;
        c.fieldName = QString::fromLatin1(campo);
        c.caption = QString::fromUtf8(titulo);
        c.width = largura;
        c.readOnly = true;
        c.band = banda;
        return c;
    };
    // the differences stand out: band, titles and cells
    const QColor corDiferenca(0xFF, 0xFF, 0xCC);
    auto destaque = [&](ui::GridColumn c) {
        c.color = corDiferenca;
        return c;
    };
    auto montaProdutos = [&](ui::Grid* g) {
        const int produtos = g->addBand(QStringLiteral("Produtos"));
        const int saldo = g->addBand(QStringLiteral("Saldo"));
        const int contagem = g->addBand(QStringLiteral("Contagem"));
        const int diferenca = g->addBand(QStringLiteral("Diferença"));
        g->model()->setBandColor(diferenca, corDiferenca);
        // A band without a title, so that "Crítica" stands apart from the differences and does not
        // take their colour.
        const int critica = g->addBand(QString());
        ui::GridColumn atualizar = coluna("ATUALIZAR", "Atualizar", 60, produtos);
        atualizar.checkBox = true;
        // The only column with readOnly turned off. Whether marking is allowed at a given moment
        // is set on the query's field, by setAtualizarSomenteLeitura.
        atualizar.readOnly = false;
        std::vector<ui::GridColumn> colunas{
            atualizar,
            coluna("CODIGO_PRODUTO", "Produto", 80, produtos),
            coluna("DESCRICAO", "Descrição", 260, produtos),
            coluna("CODIGO_UNIDADE_MEDIDA", "Und.", 40, produtos),
            coluna("SALDO_PESO", "Peso", 90, saldo),
            coluna("SALDO_QUANTIDADE", "Qtde.", 70, saldo),
            coluna("QUANTIDADE_CONTAGEM", "Qtde.", 70, contagem),
            coluna("PESO_CONTAGEM", "Peso", 90, contagem),
            destaque(coluna("QUANTIDADE_DIFERENCA", "Qtde.", 70, diferenca)),
            destaque(coluna("PESO_DIFERENCA", "Peso", 90, diferenca)),
            coluna("CRITICA", "Crítica", 320, critica),
            coluna("SEQUENCIAL_PRODUTO", "SEQUENCIAL_PRODUTO", 60, -1),
            coluna("CASO", "CASO", 30, -1),
        };
        // Hidden by position: 11 is SEQUENCIAL_PRODUTO and 12 is CASO, counting from 0. A column
        // inserted before them shifts these indexes. The handlers read both values from the query,
        // not from the grid.
        colunas[11].visible = false;
        colunas[12].visible = false;
        g->setColumns(std::move(colunas));
        g->setReadOnly(true);
        g->setColumnsFitContents(true);
    };
    auto montaLeituras = [&](ui::Grid* g) {
        std::vector<ui::GridColumn> colunas{
            coluna("CODBAR", "CodBar", 140, -1),
            coluna("PESO", "Peso", 80, -1),
            coluna("QUANTIDADE", "Quantidade", 70, -1),
            coluna("DATA_LEITURA", "Data Leitura", 130, -1),
            coluna("USUARIO_LEITURA", "Usuário", 100, -1),
            coluna("MAQUINA_LEITURA", "Estação Trabalho", 120, -1),
        };
        // Position 2 is QUANTIDADE; a change in the order of the list above must be followed here.
        colunas[2].visible = false;
        g->setColumns(std::move(colunas));
        g->setReadOnly(true);
        g->setColumnsFitContents(true);
    };

    auto* divisor = new QSplitter(Qt::Vertical, ClientArea);
    divisor->setObjectName(QStringLiteral("Splitter1"));
    grdFechamento = new ui::Grid(divisor);
    grdFechamento->setObjectName(QStringLiteral("grdFechamento"));
    grdFechamento->setQuery(qryFechamento);
    montaProdutos(grdFechamento);
    // Ties the readings to the line selected in the products grid; which readings those are is
    // decided in qryFechamentoItemBeforeOpen.
    grdFechamentoDBTableView1 = grdFechamento->addDetailLevel(qryFechamentoItem);
    grdFechamentoDBTableView1->setObjectName(QStringLiteral("grdFechamentoDBTableView1"));
    montaLeituras(grdFechamentoDBTableView1);
    grdFechamento->setMinimumHeight(336);

    cxGrid1 = new ui::Grid(divisor);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setQuery(qryFechamentoFalhas);
    montaProdutos(cxGrid1);
    // Marks are read and written only through qryFechamento, the upper grid, so the lower one does
    // not show the column.
    cxGrid1->setColumnVisible(QStringLiteral("ATUALIZAR"), false);
    cxGrid1DBTableView1 = cxGrid1->addDetailLevel(qryFechamentoItemFalhas);
    cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    montaLeituras(cxGrid1DBTableView1);
    // The grids already entered the splitter as its children; adding them again moves each to the
    // end, which settles the order as products above and the second grid below.
    divisor->addWidget(grdFechamento);
    divisor->addWidget(cxGrid1);
    // The lines over their readings, and the lower grid with a good share of the height.
    grdFechamento->setDetailShare(3, 2);
    cxGrid1->setDetailShare(3, 2);
    ui::shareSplitter(divisor, {55, 45});
    ClientLayout->addWidget(divisor, 1);
}

// Needs qryInventario open on its record. Code that closes the query has to keep the id first, as
// btnReabrirInventarioClick does.
qint64 TF_FechamentoContagemInventario::idInventario() const {
    return qryInventario->field(QStringLiteral("ID_INVENTARIO")).asInteger();
}

// The setting is made by field name on the query, because the opening function calls this before
// qryFechamento has been opened. No data changes, so the grid is told to repaint.
void TF_FechamentoContagemInventario::setAtualizarSomenteLeitura(bool somenteLeitura) {
    qryFechamento->fieldSettings(QStringLiteral("ATUALIZAR")).readOnly = somenteLeitura;
    grdFechamento->view()->viewport()->update();
}

bool TF_FechamentoContagemInventario::atualizarSomenteLeitura() const {
    return qryFechamento->fieldSettings(QStringLiteral("ATUALIZAR")).readOnly;
}

// ---------------------------------------------------------------- loading

void TF_FechamentoContagemInventario::qryInventarioAfterOpen() {
    // The range goes from 1 to the released count and the box starts at the latest one: with 3
    // released, 1 to 3 showing 3. With 0 released the maximum is still 1, and the box holds the
    // value at 1.
    const int liberada = int(qryInventario->field(QStringLiteral("NUMERO_CONTAGEM_LIBERADA")).asInteger());
    V_NumeroContagem = liberada;
    {
        // Changing the limits and the value could each emit valueChanged and reload the grids;
        // with the signals blocked, the single call after this block does the work once.
        const QSignalBlocker bloqueio(SpinEditContagem);
        SpinEditContagem->setMinimum(1);
        SpinEditContagem->setMaximum(std::max(1, liberada));
        SpinEditContagem->setValue(liberada);
    }
    SpinEditContagemChange();
}

// First opening of the grid queries. P_PreparaSaldos must have run by now, which the opening
// function ensures by calling it before showing the screen.
void TF_FechamentoContagemInventario::FormShow() {
    TF_Single_Form5::FormShow();
    P_AbreConsultas();
    Lbl_Inventario->setText(QString::number(idInventario()));
    Lbl_Almoxarifado->setText(qryInventario->field(QStringLiteral("NOME_ALMOXARIFADO")).asString());
}

void TF_FechamentoContagemInventario::P_AbreConsultas() {
    framework::WaitCursor espera;
    // Reading levels closed first, so reopening a grid does not reload them twice.
    qryFechamentoItem->close();
    qryFechamentoItemFalhas->close();
    // Each products query comes before its readings query, since the readings take the product and
    // the case from the master's current line when they open.
    for (db::Query* q : {qryFechamento, qryFechamentoItem, qryFechamentoFalhas, qryFechamentoItemFalhas}) {
        q->close();
        q->open();
    }
}

// Serves all four grid queries, the readings through qryFechamentoItemBeforeOpen. Every statement
// must have id_inventario; the others are looked up with find and filled only where the statement
// uses them.
void TF_FechamentoContagemInventario::qryFechamentoBeforeOpen(db::Query& q) {
    q.paramByName(QStringLiteral("id_inventario")).setAsInteger(idInventario());
    // The grids read the readings' totals of the count, EAN codes of the company apart.
    if (db::Param* contagem = q.params().find(QStringLiteral("NUMERO_CONTAGEM")))
        contagem->setAsInteger(SpinEditContagem->value());
    if (db::Param* empresa = q.params().find(QStringLiteral("CODIGO_EMPRESA")))
        empresa->setAsInteger(qryInventario->field(QStringLiteral("CODIGO_EMPRESA")).asInteger());
    // The inventory's warehouse, as loaded (it does not change once the inventory is started).
    if (db::Param* almoxarifado = q.params().find(QStringLiteral("CODIGO_ALMOXARIFADO")))
        almoxarifado->setAsInteger(qryInventario->field(QStringLiteral("CODIGO_ALMOXARIFADO")).asInteger());
}

void TF_FechamentoContagemInventario::qryFechamentoItemBeforeOpen(db::Query& q) {
    // The readings of the master's current line, with the statement of its case (chosen before the
    // parameters are given).
    const bool topo = &q == qryFechamentoItem;
    // One handler serves both levels; the query being opened tells which master it follows.
    db::Query& mestre = topo ? *qryFechamento : *qryFechamentoFalhas;
    // A closed or empty master is a normal state here: the readings still open, with an empty case
    // and a null product.
    const bool temLinha = mestre.isActive() && !mestre.isEmpty();
    const QString caso = temLinha ? mestre.field(QStringLiteral("CASO")).asString() : QString();
    q.setSql(topo ? fc::sqlFechamentoItem(caso) : fc::sqlFechamentoItemFalhas(caso));
    // Gives the parameters shared with the products queries; it has to come after setSql, because
    // the parameters looked up are those of the statement just chosen.
    qryFechamentoBeforeOpen(q);
    q.paramByName(QStringLiteral("codigo_produto"))
        .setValue(temLinha ? mestre.field(QStringLiteral("CODIGO_PRODUTO")).value() : QVariant());
}

void TF_FechamentoContagemInventario::qryFechamentoAfterOpen(db::Query& q) {
    // Runs for both products queries, so each of their statements has to return these quantity
    // columns and the weight columns below.
    for (const char* campo : {"QUANTIDADE_CONTAGEM", "QUANTIDADE_DIFERENCA", "SALDO_QUANTIDADE"})
        q.field(QString::fromLatin1(campo)).setDisplayFormat(QStringLiteral(",00"));
    for (const char* campo : {"PESO_CONTAGEM", "PESO_DIFERENCA", "SALDO_PESO"})
        q.field(QString::fromLatin1(campo)).setDisplayFormat(QStringLiteral(",#0.00"));
}

void TF_FechamentoContagemInventario::qryFechamentoItemAfterOpen(db::Query& q) {
    q.field(QStringLiteral("PESO")).setDisplayFormat(QStringLiteral(",#0.00"));
}

void TF_FechamentoContagemInventario::SpinEditContagemChange() {
    const int valor =
        std::clamp(SpinEditContagem->value(), SpinEditContagem->minimum(), SpinEditContagem->maximum());
    if (valor != SpinEditContagem->value()) {
        // Correcting the value with the signals on would call this method again from inside
        // itself.
        const QSignalBlocker bloqueio(SpinEditContagem);
        SpinEditContagem->setValue(valor);
    }
    // Before the screen is shown the grids wait for FormShow (the balances are prepared in between).
    if (isVisible())
        P_AbreConsultas();
    const int liberada = int(qryInventario->field(QStringLiteral("NUMERO_CONTAGEM_LIBERADA")).asInteger());
    const int planejadas = int(qryInventario->field(QStringLiteral("NUMERO_CONTAGEM")).asInteger());
    // Only the latest released count can be acted on; earlier ones are for viewing. With 2
    // released of 3 planned, count 1 disables the three buttons and count 2 enables them. With 3
    // of 3, finalizing and reopening stay enabled but there is no further count to release.
    const bool ultima = valor >= liberada;
    SpB_LiberaProximaContagem->setEnabled(ultima && planejadas > liberada);
    btnFecharInventario->setEnabled(ultima);
    btnReabrirInventario->setEnabled(ultima);
}

void TF_FechamentoContagemInventario::SpinEditContagemExit() {
    // Text that is not a number counts as 0, so an emptied box falls below the minimum and goes
    // back to 1.
    bool ok = false;
    const int lido = SpinEditContagem->cleanText().toInt(&ok);
    if ((ok ? lido : 0) < SpinEditContagem->minimum())
        SpinEditContagem->setValue(SpinEditContagem->minimum());
}

void TF_FechamentoContagemInventario::P_PreparaSaldos() {
    // Uses the inventory's own date, not today's, and needs qryInventario open. It must come
    // before the grids are loaded, both at the opening and after a reopening.
    inventario::preparaSaldosEstoque(qryInventario->field(QStringLiteral("CODIGO_ALMOXARIFADO")).asInteger(),
                                     qryInventario->field(QStringLiteral("CODIGO_EMPRESA")).asInteger(),
                                     qryInventario->field(QStringLiteral("DATA")).asDateTime().date());
}

// ---------------------------------------------------------------- marks

void TF_FechamentoContagemInventario::grdFechamentoDBBandedTableView1AtualizarPropertiesEditValueChanged() {
    db::Query& q = *qryFechamento;
    if (q.isEmpty())
        return;
    const QString produto = q.field(QStringLiteral("SEQUENCIAL_PRODUTO")).asString();
    const QString atualizar = q.field(QStringLiteral("ATUALIZAR")).asString();
    // Only lines of case 0 or 1 are written. For a line of another case, such as 2, the tick is
    // posted to the dataset but nothing goes to the database.
    const QString caso = q.field(QStringLiteral("CASO")).asString();
    if (caso == QLatin1String("0") || caso == QLatin1String("1"))
        P_GravaAtualizar(produto, atualizar.toUpper() == QLatin1String("1") ? 1 : 0);
}

void TF_FechamentoContagemInventario::P_GravaAtualizar(const QString& produto, int valor) {
    // The key is SEQUENCIAL_PRODUTO, which both callers pass as text, not the CODIGO_PRODUTO shown
    // in the grid.
    inventario::FechamentoContagem(idInventario()).gravaAtualizar(produto.toLongLong(), valor);
}

// modo 0 clears and 1 marks every listed line; 2 inverts each, so a marked line gets 0 and an
// unmarked one gets 1. The values go straight to the database, one write per line, without
// touching the dataset.
void TF_FechamentoContagemInventario::P_Marcar(int modo) {
    framework::WaitCursor espera;
    db::Query& q = *qryFechamento;
    const int produto = q.field(QStringLiteral("SEQUENCIAL_PRODUTO")).index();
    const int atualizar = q.field(QStringLiteral("ATUALIZAR")).index();
    QStringList listados;
    for (int r = 0; r < q.recordCount(); ++r) {
        const QString texto = db::valueText(q.valueAt(r, produto));
        // A line without a product has nothing to mark and stays out of the list.
        if (texto.isEmpty())
            continue;
        // Going through a number leaves only digits, and a sign if negative, in the list joined
        // with commas below: "007" enters as 7.
        listados << QString::number(texto.toLongLong());
        const bool marcado = db::valueText(q.valueAt(r, atualizar)).toUpper() == QLatin1String("1");
        P_GravaAtualizar(texto, modo == 2 ? (marcado ? 0 : 1) : modo);
    }
    // Receives the products just handled, in the form 12,15,40; with no lines in the grid the list
    // is empty.
    P_DesmarcaNaoListados(listados.join(QLatin1Char(',')));
    // The loop did not change the dataset, so the new marks show only after the query is read
    // again.
    q.close();
    q.open();
}

void TF_FechamentoContagemInventario::P_DesmarcaNaoListados(const QString& listados) {
    inventario::FechamentoContagem(idInventario()).desmarcaNaoListados(listados);
}

// ---------------------------------------------------------------- next count

void TF_FechamentoContagemInventario::SpB_LiberaProximaContagemClick() {
    if (ui::messageDialog(QStringLiteral("Deseja realizar a liberação para a próxima contagem  ?"),
                          catalogo::kConfirmacao, ui::Icon::Information,
                          ui::Button::Yes | ui::Button::No) != ui::Button::Yes)
        return;
    try {
        // The time is the server's, not the workstation's, and the count is the one in the box;
        // the button is enabled only when that is the latest released one.
        inventario::FechamentoContagem(idInventario())
            .liberaProximaContagem(SpinEditContagem->value(), UsuarioBanco().toUpper(), DataHoraServidor());
    } catch (const core::Abort&) {
        // An Abort passes on as it is, without the error dialog of the handler below.
        throw;
    } catch (const std::exception& e) {
        erro(e);
        return;
    }
    // Reached only after a successful release; a refusal or an error returns earlier and leaves
    // the screen open.
    close();
}

// ---------------------------------------------------------------- finalization and reopening

void TF_FechamentoContagemInventario::btnFecharInventarioClick() {
    // Differences block the finalization only while planned counts remain. With 3 planned and the
    // last one read being 2, any difference stops here and the message names count 3; without
    // differences, or with all 3 read, it goes on.
    const int planejadas = int(qryInventario->field(QStringLiteral("NUMERO_CONTAGEM")).asInteger());
    const int ultimaLida = int(qryInventario->field(QStringLiteral("ULTIMA_CONTAGEM")).asInteger());
    // Every line counts: differences of opposite sign on two products do not cancel out.
    if (haDiferenca(*qryFechamento) && planejadas > ultimaLida) {
        ui::messageDialog(
            QStringLiteral("ATENÇÃO! Existem produtos que não foi realizado a %1ª contagem!. Por favor "
                           "verifique!")
                .arg(ultimaLida + 1),
            catalogo::kAdvertencia, ui::Icon::Warning, ui::Button::Ok);
        // Leaves the click by raising core::Abort, so the confirmation and the finalization below
        // are not reached.
        core::abort();
    }
    const QDateTime agora = DataHoraServidor();
    const db::Field& dataBase = qryInventario->field(QStringLiteral("DATA_BASE_ESTOQUE"));
    // Only the dates are compared, against the server's day: a stock base date of today passes at
    // any hour, tomorrow's stops. A null base date skips the check.
    if (!dataBase.isNull() && dataBase.asDateTime().date() > agora.date()) {
        ui::messageDialog(
            QStringLiteral("Atenção! Não é possível finalizar o Inventário pois a Data Base do Estoque é "
                           "maior que %1.")
                .arg(agora.date().toString(QStringLiteral("dd/MM/yyyy"))),
            catalogo::kErro, ui::Icon::Error, ui::Button::Ok);
        core::abort();
    }
    if (ui::messageDialog(
            QStringLiteral("O saldo de estoque dos produtos selecionados serão atualizados conforme a "
                           "contagem realizada.\r\nConfirma?"),
            catalogo::kConfirmacao, ui::Icon::Question, ui::Button::Yes | ui::Button::No) != ui::Button::Yes)
        return;

    // On false mudaSituacao has already told the user what happened, so there is no second message
    // here.
    if (!mudaSituacao(true))
        return;
    ui::messageDialog(QStringLiteral("Finalizado com sucesso o processo de Contagem do Inventário!"),
                      catalogo::kInformacao, ui::Icon::Information, ui::Button::Ok);
    close();
}

// Finalizes or undoes the finalization for the count in the box, and returns true only if that
// succeeded. It works with a copy of the cycle received through usaCiclo when that is for this
// inventory, and otherwise with a new one.
bool TF_FechamentoContagemInventario::mudaSituacao(bool finaliza) {
    inventario::CicloInventario ciclo =
        ciclo_ && ciclo_->id() == idInventario() ? *ciclo_ : inventario::CicloInventario(idInventario());
    // Only a cycle created here is connected to this screen's wait display; the one received is
    // used as it came.
    if (!ciclo_ || ciclo_->id() != idInventario())
        P_MostraEsperaNaTela(ciclo);
    try {
        // Declared inside the try so that it is already destroyed when a catch block opens its
        // dialog.
        framework::WaitCursor espera;
        if (finaliza)
            ciclo.finalizar(SpinEditContagem->value(), inventario::Fechamento::Leituras);
        else
            ciclo.desfazFinalizacao(SpinEditContagem->value(), inventario::Fechamento::Leituras);
    } catch (const core::Abort&) {
        throw;
    } catch (const inventario::SituacaoAlterada& e) {
        // This failure closes the screen after the warning, while the general handler below keeps
        // it open so the user can try again.
        ui::messageDialog(e.message(), catalogo::kAdvertencia, ui::Icon::Warning, ui::Button::Ok);
        close();
        return false;
    } catch (const std::exception& e) {
        erro(e);
        return false;
    }
    return true;
}

void TF_FechamentoContagemInventario::btnReabrirInventarioClick() {
    if (ui::messageDialog(
            QStringLiteral("Deseja desfazer a finalização da contagem de Produtos?\r\rObs: \"Os "
                           "lançamentos de estoque serão excluídos e o saldo voltará ao que era "
                           "antes\".\rEste processo poderá demorar alguns minutos ..."),
            catalogo::kConfirmacao, ui::Icon::Information,
            ui::Button::Yes | ui::Button::No) != ui::Button::Yes)
        return;

    if (!mudaSituacao(false))
        return;
    ui::messageDialog(QStringLiteral("Reaberto com sucesso o processo de Contagem dos Produtos!"),
                      catalogo::kInformacao, ui::Icon::Information, ui::Button::Ok);
    // From here the screen takes the state it has when opened for finalizing: marks can be edited
    // and "Finalizar" replaces "Reabrir".
    setAtualizarSomenteLeitura(false);
    pmlbuttonsSaida->setEnabled(true);
    btnReabrirInventario->hide();
    btnFecharInventario->show();
    // Before qryInventario is reopened: the screen is visible, so that opening reloads the grids,
    // which must find the balances already prepared.
    P_PreparaSaldos();
    // Kept before the close, because idInventario() reads the id from this very query.
    const qint64 id = idInventario();
    qryInventario->close();
    qryInventario->paramByName(QStringLiteral("id_inventario")).setAsInteger(id);
    qryInventario->open();
}

// ---------------------------------------------------------------- opening from the detail screen

void P_AbreFechamentoContagemInventario(inventario::CicloInventario& ciclo, UsoFechamentoContagem uso) {
    // Created without a Qt parent, so the unique_ptr is the sole owner and frees the screen even
    // if an exception leaves this function.
    auto tela = std::make_unique<TF_FechamentoContagemInventario>(nullptr, ciclo.id());
    F_FechamentoContagemInventario = tela.get();
    // Given before the screen is shown, so that mudaSituacao finds this cycle at the first click.
    tela->usaCiclo(ciclo);
    tela->P_PreparaSaldos();
    if (uso == UsoFechamentoContagem::Finalizar) {
        tela->btnFecharInventario->show();
        tela->setAtualizarSomenteLeitura(false);
    } else {
        tela->btnReabrirInventario->show();
        // Opened for reopening, the marks can be seen but not changed, neither line by line nor
        // with the three buttons.
        tela->setAtualizarSomenteLeitura(true);
        tela->pmlbuttonsSaida->setEnabled(false);
    }
    // Adds the maximized flag and keeps the other window state flags.
    tela->setWindowState(tela->windowState() | Qt::WindowMaximized);
    ui::execModal(*tela);
}
