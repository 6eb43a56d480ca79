/*
 * Runs the closing screen of a product inventory: it sets stock against count for one released
 * count, lets lines be marked to follow the count, and then releases the next count or finalizes.
 * Opening the header query sets the count box. Choosing a count rebuilds the working table, the
 * chamber tabs and the layout, and only then are the line queries opened, since their parameters
 * come from the box, the tab and the radio choice. Marks are edited in cached records and written
 * by the after-post handlers. Product lines and pallets have separate grids, one shown at a time.
 */
#include "inventory/U_FechamentoInventarioProduto.h"

#include "host/U_VORNA.h"
#include "inventory/AbreFechamento.h"
#include "inventory/Catalogo.h"
#include "inventory/FechamentoProduto.h"
#include "inventory/FechamentoProdutoConsultas.h"
#include "inventory/U_AcuraciaInventario.h"
#include "platform/core/Errors.h"
#include "platform/db/Query.h"
#include "platform/db/UpdateSql.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Grid.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <memory>

QPointer<TF_FechamentoInventarioProduto> F_FechamentoInventarioProduto;

namespace fp = fechamento_produto;

namespace {

// The mark column's field, used both to read the record and to show or hide the column.
// colunaMarca() spells the same name out, and the two must stay equal or setColumnVisible() would
// address a column the grids do not have.
const QString kCampoMarca = QStringLiteral("ATUALIZAR_CONFORME_CONTAGEM");
const QString kCaptionEndereco = QStringLiteral("Fechamento Contagem por Endereço Almoxarifado");
const QString kCaptionProduto = QStringLiteral("Fechamento Contagem por Produto e Almoxarifado");

ui::GridColumn coluna(const char* campo, const QString& titulo, int largura, int banda = -1) {
    ui::GridColumn c;
    c.fieldName = QString::fromLatin1(campo);
    c.caption = titulo;
    c.width = largura;
    c.band = banda;
    c.readOnly = true;
    return c;
}

ui::GridColumn colunaMarca(const QString& titulo, int banda = -1) {
    ui::GridColumn c = coluna("ATUALIZAR_CONFORME_CONTAGEM", titulo, 70, banda);
    c.checkBox = true;
    c.readOnly = false;
    c.alignment = Qt::AlignCenter;
    return c;
}

QToolButton* botaoLateral(QWidget* pai, const char* nome, const QString& texto) {
    auto* b = new QToolButton(pai);
    b->setObjectName(QString::fromLatin1(nome));
    b->setText(texto);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}

// Null keys become 0 here, so the pallet marks are written with plain integers; a pallet row
// without an address, for example, gives 0 for it.
qint64 numero(const db::Field& f) {
    return f.isNull() ? 0 : f.asInteger();
}

} // namespace

// ---------------------------------------------------------------- creation

TF_FechamentoInventarioProduto::TF_FechamentoInventarioProduto(const inventario::CicloInventario& ciclo,
                                                               QWidget* parent)
    : TF_Single_Form5(parent)
    , ciclo_(ciclo) {
    setObjectName(QStringLiteral("F_FechamentoInventarioProduto"));
    setWindowTitle(kCaptionEndereco);
    sizeToScreen();

    SpB_LiberaProximaContagem = addToolButton(QStringLiteral("SpB_LiberaProximaContagem"),
                                              ui::Caption{QStringLiteral("&Liberar Próxima Contagem")},
                                              QStringLiteral("Liberação para a Próxima Contagem"));
    SpB_Finalizar = addToolButton(QStringLiteral("SpB_Finalizar"), ui::Caption{QStringLiteral("&Finalizar")},
                                  QStringLiteral("Finalizar Contagem"));
    ui::onClicked(SpB_LiberaProximaContagem, this, [this] { SpB_LiberaProximaContagemClick(); });
    ui::onClicked(SpB_Finalizar, this, [this] { SpB_FinalizarClick(); });

    // The order matters: the grids bind to the queries, and the header comes before the grids
    // because ClientLayout stacks its widgets as they are added. The queries' callbacks use the
    // count box and the radio group, so no query may be opened before those exist.
    criaQueries();
    criaCabecalho();
    criaGrades();
    criaDiferencasPorData();
    P_BotaoAcuracia(*this, [this] { return inventario(); });
}

TF_FechamentoInventarioProduto::~TF_FechamentoInventarioProduto() {
    // Only this screen's own registration is cleared; if another instance has registered itself
    // since, its pointer stays.
    if (F_FechamentoInventarioProduto == this)
        F_FechamentoInventarioProduto = nullptr;
}

// Creates the queries with their parameters and reactions attached as callbacks, so the other
// methods can simply close and open them. Values are read at each opening, so a change of count,
// chamber or radio choice takes effect only when the query is opened again.
void TF_FechamentoInventarioProduto::criaQueries() {
    auto consulta = [this](const char* nome, const QString& sql) {
        auto* q = new db::Query(QStringLiteral("Data_Base"), this);
        q->setObjectName(QString::fromLatin1(nome));
        q->setSql(sql);
        return q;
    };
    Q_InventarioProduto = consulta("Q_InventarioProduto", fp::sqlInventarioProduto());
    Q_Camaras = consulta("Q_Camaras", fp::sqlCamaras());
    Q_Contagem = consulta("Q_Contagem", fp::sqlContagem());
    Q_ProdutoPallet = consulta("Q_ProdutoPallet", fp::sqlProdutoPallet());
    Q_ProdutoEtiqueta = consulta("Q_ProdutoEtiqueta", fp::sqlProdutoEtiqueta());
    Q_VerificaDivergencia = consulta("Q_VerificaDivergencia", fp::sqlVerificaDivergencia());

    // Update objects without statements: a mark only changes the cache; the write is explicit.
    Upd_Contagem = new db::UpdateSql(this);
    Upd_ProdutoPallet = new db::UpdateSql(this);
    for (db::Query* q : {Q_InventarioProduto, Q_Contagem, Q_ProdutoPallet, Q_ProdutoEtiqueta})
        q->setCachedUpdates(true);
    Q_Contagem->setUpdateObject(Upd_Contagem);
    Q_ProdutoPallet->setUpdateObject(Upd_ProdutoPallet);

    Q_InventarioProduto->beforeOpen = [this](db::Query& q) {
        q.paramByName(QStringLiteral("id_inventario")).setAsInteger(ciclo_.id());
    };
    Q_InventarioProduto->afterOpen = [this](db::Query&) { Q_InventarioProdutoAfterOpen(); };
    auto contagemEInventario = [this](db::Query& q) {
        q.paramByName(QStringLiteral("ID_INVENTARIO")).setAsInteger(inventario());
        q.paramByName(QStringLiteral("NUMERO_CONTAGEM")).setAsInteger(SpinEditContagem->value());
    };
    Q_Camaras->beforeOpen = contagemEInventario;
    Q_VerificaDivergencia->beforeOpen = contagemEInventario;
    Q_Contagem->beforeOpen = [this, contagemEInventario](db::Query& q) {
        contagemEInventario(q);
        // The radio ids go straight into the query: 0 for divergent, 1 for identical. With the
        // group hidden 2 is sent instead, so hiding or showing it has to come before the query is
        // opened.
        q.paramByName(QStringLiteral("DIVERGENCIA"))
            .setAsInteger(RdgTipoContagem->isVisibleTo(this) ? tipoContagem() : 2);
        q.paramByName(QStringLiteral("ID_CAMARA")).setAsInteger(V_IdCamara);
    };
    Q_ProdutoPallet->beforeOpen = [this, contagemEInventario](db::Query& q) {
        contagemEInventario(q);
        q.paramByName(QStringLiteral("ID_CAMARA")).setAsInteger(V_IdCamara);
    };
    Q_ProdutoEtiqueta->beforeOpen = [this, contagemEInventario](db::Query& q) {
        contagemEInventario(q);
        q.paramByName(QStringLiteral("ID_CAMARA")).setAsInteger(V_IdCamara);
        // The pallet row on which the labels hang.
        const bool temPallet = Q_ProdutoPallet->isActive() && !Q_ProdutoPallet->isEmpty();
        // Each parameter bears the name of the pallet field that feeds it. Without a pallet row
        // the keys are null, so the pallet query has to be open and on the right row before the
        // labels are opened.
        for (const char* chave : {"ID_CAMARA_ESTOQUE", "ID_PALLET_ESTOQUE", "ID_END_ALMOXARIFADO_ESTOQUE",
                                  "SEQUENCIAL_PRODUTO"}) {
            const QString nome = QString::fromLatin1(chave);
            q.paramByName(nome).setValue(temPallet ? Q_ProdutoPallet->field(nome).value() : QVariant());
        }
    };
    Q_Contagem->afterOpen = [this](db::Query& q) {
        q.field(QStringLiteral("PESO_ESTOQUE")).setDisplayFormat(QStringLiteral(",#0.000"));
        q.field(QStringLiteral("PESO_CONTAGEM")).setDisplayFormat(QStringLiteral(",#0.000"));
        P_ConfiguraMarcacao();
        mostraEnderecosForaDoLugar();
    };
    Q_ProdutoEtiqueta->afterOpen = [](db::Query& q) {
        q.field(QStringLiteral("PESO_ESTOQUE")).setDisplayFormat(QStringLiteral(",#0.000"));
        q.field(QStringLiteral("PESO_CONTAGEM")).setDisplayFormat(QStringLiteral(",#0.000"));
    };
    Q_ProdutoPallet->afterOpen = [this](db::Query&) {
        View_ProdutoPalletCanFocusRecord();
        P_ConfiguraMarcacao();
    };
    Q_ProdutoPallet->afterScroll = [this](db::Query&) { View_ProdutoPalletCanFocusRecord(); };
    Q_Contagem->afterPost = [this](db::Query&) {
        View_ContagemProdutoATUALIZAR_CONFORME_CONTAGEMPropertiesEditValueChanged();
    };
    Q_ProdutoPallet->afterPost = [this](db::Query&) {
        View_ProdutoPalletATUALIZAR_CONFORME_CONTAGEMPropertiesEditValueChanged();
    };
}

void TF_FechamentoInventarioProduto::criaCabecalho() {
    Pnl_Top = new QFrame(ClientArea);
    Pnl_Top->setObjectName(QStringLiteral("Pnl_Top"));
    auto* g = new QGridLayout(Pnl_Top);
    g->addWidget(new QLabel(QStringLiteral("Inventário"), Pnl_Top), 0, 0);
    Lbl_Inventario = new QLabel(Pnl_Top);
    Lbl_Inventario->setObjectName(QStringLiteral("Lbl_Inventario"));
    Lbl_Inventario->setStyleSheet(QStringLiteral("font-weight: bold; color: navy;"));
    g->addWidget(Lbl_Inventario, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Almoxarifado"), Pnl_Top), 1, 0);
    Lbl_Almoxarifado = new QLabel(Pnl_Top);
    Lbl_Almoxarifado->setObjectName(QStringLiteral("Lbl_Almoxarifado"));
    Lbl_Almoxarifado->setStyleSheet(QStringLiteral("font-weight: bold; color: navy;"));
    g->addWidget(Lbl_Almoxarifado, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("Contagem"), Pnl_Top), 0, 2);
    SpinEditContagem = new QSpinBox(Pnl_Top);
    SpinEditContagem->setObjectName(QStringLiteral("SpinEditContagem"));
    SpinEditContagem->setRange(1, 1);
    // Without keyboard tracking valueChanged waits for the end of typing: entering 12 rebuilds the
    // working table once, for 12, and not first for 1.
    SpinEditContagem->setKeyboardTracking(false);
    g->addWidget(SpinEditContagem, 0, 3);

    RdgTipoContagem = new QGroupBox(Pnl_Top);
    RdgTipoContagem->setObjectName(QStringLiteral("RdgTipoContagem"));
    auto* r = new QHBoxLayout(RdgTipoContagem);
    RdgContagemDivergente = new QRadioButton(QStringLiteral("Contagem Divergente"), RdgTipoContagem);
    RdgContagemIdentica = new QRadioButton(QStringLiteral("Contagem Idêntica"), RdgTipoContagem);
    r->addWidget(RdgContagemDivergente);
    r->addWidget(RdgContagemIdentica);
    tipoContagem_ = new QButtonGroup(this);
    tipoContagem_->addButton(RdgContagemDivergente, 0);
    tipoContagem_->addButton(RdgContagemIdentica, 1);
    RdgContagemDivergente->setChecked(true);
    g->addWidget(RdgTipoContagem, 0, 4, 2, 1);

    CkB_AtualizarConformeContagem = new QCheckBox(QStringLiteral("Atualizar Conforme Contagem"), Pnl_Top);
    CkB_AtualizarConformeContagem->setObjectName(QStringLiteral("CkB_AtualizarConformeContagem"));
    CkB_AtualizarConformeContagem->hide();
    g->addWidget(CkB_AtualizarConformeContagem, 1, 3);
    g->setColumnStretch(1, 1);
    ClientLayout->addWidget(Pnl_Top);

    TabC_Camara = new QTabBar(ClientArea);
    TabC_Camara->setObjectName(QStringLiteral("TabC_Camara"));
    TabC_Camara->setFocusPolicy(Qt::StrongFocus);
    TabC_Camara->setExpanding(false);
    ClientLayout->addWidget(TabC_Camara);

    // Connected last, so the values set above start no handler while the grids they work on are
    // still to be created.
    ui::connectGuarded(SpinEditContagem, &QSpinBox::valueChanged, this, [this] { SpinEditContagemChange(); });
    ui::connectGuarded(SpinEditContagem, &QSpinBox::editingFinished, this,
                       [this] { SpinEditContagemExit(); });
    ui::connectGuarded(tipoContagem_, &QButtonGroup::idClicked, this, [this] { RdgTipoContagemClick(); });
    ui::connectGuarded(TabC_Camara, &QTabBar::currentChanged, this, [this] { TabC_CamaraChange(); });
}

// Builds both grids in the same panel, the product lines and the pallets with their labels, plus
// the buttons at the right. Only one grid is shown at a time: P_ConfiguraGrade() decides which,
// along with the columns that depend on the count.
void TF_FechamentoInventarioProduto::criaGrades() {
    auto* corpo = new QWidget(ClientArea);
    auto* h = new QHBoxLayout(corpo);
    h->setContentsMargins(0, 0, 0, 0);
    gradesPanel_ = new QWidget(corpo);
    auto* v = new QVBoxLayout(gradesPanel_);
    v->setContentsMargins(0, 0, 0, 0);
    h->addWidget(gradesPanel_, 1);

    // Product lines.
    cxGrid_ContagemProduto = new ui::Grid(gradesPanel_);
    cxGrid_ContagemProduto->setObjectName(QStringLiteral("cxGrid_ContagemProduto"));
    View_ContagemProduto = cxGrid_ContagemProduto;
    cxGrid_ContagemProduto->setQuery(Q_Contagem);
    {
        ui::Grid& g = *cxGrid_ContagemProduto;
        const int estoque = g.addBand(QStringLiteral("Estoque"));
        const int contagem = g.addBand(QStringLiteral("Contagem"));
        const int atualizar = g.addBand(QStringLiteral("Atualizar Conforme"));
        g.model()->setBandColor(estoque, catalogo::kCorEstoque);
        g.model()->setBandColor(contagem, catalogo::kCorContagem);
        g.model()->setBandColor(atualizar, catalogo::kCorDestaque);
        // Takes the column by value and returns the changed copy, so a column can be given its
        // totals inside the list below: the sum shows under each product group and again in the
        // footer.
        auto soma = [](ui::GridColumn c, const char* formato) {
            c.footer = ui::Summary::Sum;
            c.groupFooter = ui::Summary::Sum;
            c.summaryFormat = QString::fromLatin1(formato);
            return c;
        };
        ui::GridColumn pallet = coluna("ID_PALLET_ESTOQUE", QStringLiteral("Pallet"), 30, estoque);
        pallet.footer = ui::Summary::Count;
        pallet.groupFooter = ui::Summary::Count;
        pallet.summaryFormat = QStringLiteral(",0");
        pallet.displayFormat = QStringLiteral("0");
        // Lines grouped by product ("code - description").
        ui::GridColumn grupo = coluna("PRODUTO_PALLET", QStringLiteral("Produto"), 200);
        grupo.visible = false;
        g.setColumns({
            pallet,
            coluna("CODIGO_PRODUTO", QStringLiteral("Código"), 55, estoque),
            coluna("DESCRICAO_PRODUTO", QStringLiteral("Produto"), 200, estoque),
            soma(coluna("VOLUME_ESTOQUE", QStringLiteral("Volumes"), 45, estoque), ",0"),
            soma(coluna("PESO_ESTOQUE", QStringLiteral("Peso"), 45, estoque), ",0.000"),
            coluna("CODIGO_ENDERECO_ESTOQUE", QStringLiteral("Código"), 50, estoque),
            coluna("DESCRICAO_ENDERECO_ESTOQUE", QStringLiteral("Endereço"), 140, estoque),
            coluna("DATA_PRODUCAO", QStringLiteral("Data Produção"), 65, estoque),
            coluna("DATA_VALIDADE", QStringLiteral("Data Validade"), 65, estoque),
            soma(coluna("VOLUME_CONTAGEM", QStringLiteral("Volumes"), 55, contagem), ",0"),
            soma(coluna("PESO_CONTAGEM", QStringLiteral("Peso"), 55, contagem), ",0.000"),
            coluna("DATA_PRODUCAO_CONTAGEM_PALLET", QStringLiteral("Data Produção"), 65, contagem),
            coluna("DATA_VALIDADE_CONTAGEM_PALLET", QStringLiteral("Data Validade"), 65, contagem),
            coluna("DATA_CRIACAO", QStringLiteral("Data Contagem"), 110, contagem),
            coluna("USUARIO_CRIACAO", QStringLiteral("Operador"), 80, contagem),
            coluna("CODIGO_CAMARA_CONTAGEM", QStringLiteral("Código"), 45, contagem),
            coluna("DESCRICAO_CAMARA_CONTAGEM", QStringLiteral("Câmara"), 140, contagem),
            coluna("CODIGO_ENDERECO_CONTAGEM", QStringLiteral("Código"), 50, contagem),
            coluna("DESCRICAO_ENDERECO_CONTAGEM", QStringLiteral("Endereço"), 140, contagem),
            colunaMarca(QStringLiteral("Contagem"), atualizar),
            grupo,
        });
        g.setFooterVisible(true);
        g.setColumnsFitContents(true);
        g.setColumnsFillWidth(true);
        g.setEditable(false);
        g.setGroupColumn(QStringLiteral("PRODUTO_PALLET"));
        g.setColumnVisible(kCampoMarca, false);
    }
    v->addWidget(cxGrid_ContagemProduto, 1);

    // Pallets, each with its labels.
    cxGrid_ContagemEndereco = new ui::Grid(gradesPanel_);
    cxGrid_ContagemEndereco->setObjectName(QStringLiteral("cxGrid_ContagemEndereco"));
    View_ProdutoPallet = cxGrid_ContagemEndereco;
    cxGrid_ContagemEndereco->setQuery(Q_ProdutoPallet);
    {
        ui::GridColumn pallet = coluna("ID_PALLET_ESTOQUE", QStringLiteral("Pallet"), 70);
        pallet.displayFormat = QStringLiteral("0");
        ui::GridColumn idEndereco = coluna("ID_END_ALMOXARIFADO_ESTOQUE", QStringLiteral("Id Endereço"), 40);
        idEndereco.visible = false;
        ui::GridColumn idCamara = coluna("ID_CAMARA_ESTOQUE", QStringLiteral("Id Câmara"), 40);
        idCamara.visible = false;
        cxGrid_ContagemEndereco->setColumns({
            pallet,
            coluna("CODIGO_PRODUTO", QStringLiteral("Código"), 70),
            coluna("DESCRICAO_PRODUTO", QStringLiteral("Produto"), 240),
            coluna("CODIGO_ENDERECO_ESTOQUE", QStringLiteral("Código"), 60),
            coluna("DESCRICAO_ENDERECO_ESTOQUE", QStringLiteral("Endereço"), 180),
            coluna("DIFERENCA", QStringLiteral("Divergente"), 70),
            colunaMarca(QStringLiteral("Atualizar Conforme Contagem")),
            idEndereco,
            idCamara,
        });
        cxGrid_ContagemEndereco->setEditable(true);
        cxGrid_ContagemEndereco->setColumnsFitContents(true);
        cxGrid_ContagemEndereco->setColumnsFillWidth(true);
    }
    // The labels form a second level under the pallet row. Their query takes the keys of the
    // pallet that is current when it is opened.
    View_ProdutoEtiqueta = cxGrid_ContagemEndereco->addDetailLevel(Q_ProdutoEtiqueta);
    View_ProdutoEtiqueta->setObjectName(QStringLiteral("View_ProdutoEtiqueta"));
    {
        ui::Grid& g = *View_ProdutoEtiqueta;
        const int estoque = g.addBand(QStringLiteral("Estoque"));
        const int contagem = g.addBand(QStringLiteral("Contagem"));
        g.setColumns({
            coluna("NUMERO_CAIXA_ESTOQUE", QStringLiteral("Etiqueta"), 70, estoque),
            coluna("DATA_PRODUCAO_ESTOQUE", QStringLiteral("Data Produção"), 90, estoque),
            coluna("DATA_VALIDADE_ESTOQUE", QStringLiteral("Data Validade"), 90, estoque),
            coluna("PESO_ESTOQUE", QStringLiteral("Peso"), 70, estoque),
            coluna("NUMERO_CAIXA_CONTAGEM", QStringLiteral("Etiqueta"), 70, contagem),
            coluna("DATA_PRODUCAO_CONTAGEM", QStringLiteral("Data Produção"), 90, contagem),
            coluna("DATA_VALIDADE_CONTAGEM", QStringLiteral("Data Validade"), 90, contagem),
            coluna("PESO_CONTAGEM", QStringLiteral("Peso"), 70, contagem),
        });
        g.setEditable(false);
        g.setColumnsFitContents(true);
        g.setColumnsFillWidth(true);
    }
    cxGrid_ContagemEndereco->hide();
    v->addWidget(cxGrid_ContagemEndereco, 1);

    Pnl_Right = new QWidget(corpo);
    Pnl_Right->setObjectName(QStringLiteral("Pnl_Right"));
    auto* d = new QVBoxLayout(Pnl_Right);
    b_SelecionarTodos = botaoLateral(Pnl_Right, "b_SelecionarTodos", QStringLiteral("Selecionar Todos"));
    b_DesmarcarTodos = botaoLateral(Pnl_Right, "b_DesmarcarTodos", QStringLiteral("Desmarcar Todos"));
    b_InverterSelecao = botaoLateral(Pnl_Right, "b_InverterSelecao", QStringLiteral("Inverter Seleção"));
    d->addWidget(b_SelecionarTodos);
    d->addWidget(b_DesmarcarTodos);
    d->addWidget(b_InverterSelecao);
    d->addStretch(1);
    // As wide as its widest caption asks for.
    Pnl_Right->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    h->addWidget(Pnl_Right);
    ClientLayout->addWidget(corpo, 1);

    ui::onClicked(b_SelecionarTodos, this, [this] { b_SelecionarTodosClick(); });
    ui::onClicked(b_DesmarcarTodos, this, [this] { b_DesmarcarTodosClick(); });
    ui::onClicked(b_InverterSelecao, this, [this] { b_InverterSelecaoClick(); });
}

// ---------------------------------------------------------------- header values

qint64 TF_FechamentoInventarioProduto::inventario() const {
    // Read from the header query each time, so it needs that query open; the screen keeps no copy
    // of its own. The other header values below work the same way.
    return Q_InventarioProduto->field(QStringLiteral("ID_INVENTARIO")).asInteger();
}

int TF_FechamentoInventarioProduto::contagensPlanejadas() const {
    return int(catalogo::inteiro(Q_InventarioProduto->field(QStringLiteral("NUMERO_CONTAGEM")).value()));
}

int TF_FechamentoInventarioProduto::ultimaLiberada() const {
    return int(
        catalogo::inteiro(Q_InventarioProduto->field(QStringLiteral("NUMERO_CONTAGEM_LIBERADA")).value()));
}

int TF_FechamentoInventarioProduto::situacao() const {
    return int(catalogo::inteiro(Q_InventarioProduto->field(QStringLiteral("SITUACAO")).value()));
}

bool TF_FechamentoInventarioProduto::porPallet() const {
    return catalogo::inteiro(
               Q_InventarioProduto->field(QStringLiteral("REALIZAR_CONTAGEM_PALLET")).value()) == 1;
}

bool TF_FechamentoInventarioProduto::porEndereco() const {
    return catalogo::inteiro(
               Q_InventarioProduto->field(QStringLiteral("REALIZAR_CONTAGEM_ENDERECO")).value()) == 1;
}

bool TF_FechamentoInventarioProduto::correcaoPallet() const {
    return Q_InventarioProduto->field(QStringLiteral("TIPO_OPERACAO")).asString() ==
           catalogo::kTipoCorrecaoPallet;
}

int TF_FechamentoInventarioProduto::tipoContagem() const {
    return tipoContagem_->checkedId() < 0 ? 0 : tipoContagem_->checkedId();
}

// An index without a button is ignored. Checking a button this way does not emit idClicked, so the
// queries are not reopened and the caller has to see to that itself.
void TF_FechamentoInventarioProduto::setTipoContagem(int index) {
    if (QAbstractButton* b = tipoContagem_->button(index))
        b->setChecked(true);
}

// Asks isVisibleTo() rather than isVisible(), so the answer is already right before the window
// itself is on screen. Where the group is hidden the answer is false even with the first button
// checked.
bool TF_FechamentoInventarioProduto::divergenteEscolhida() const {
    return RdgTipoContagem->isVisibleTo(this) && tipoContagem() == 0;
}

// ---------------------------------------------------------------- showing

void TF_FechamentoInventarioProduto::FormShow() {
    // Brings the screen to its starting state and loads it. The header query must already be open,
    // because the labels, the radio choice and the last released count come from it;
    // P_AbreFechamentoInventarioProduto() opens it before showing the form.
    cxGrid_ContagemEndereco->hide();
    {
        const QSignalBlocker bloqueio(TabC_Camara);
        while (TabC_Camara->count() > 0)
            TabC_Camara->removeTab(0);
    }
    TabC_Camara->setFocus();
    SpB_Finalizar->setEnabled(false);

    TF_Single_Form5::FormShow();
    cxGrid_ContagemProduto->expandAll();

    setTipoContagem(situacao() != catalogo::Finalizado ? 0 : 1);
    Lbl_Inventario->setText(QString::number(catalogo::inteiro(
                                Q_InventarioProduto->field(QStringLiteral("ID_INVENTARIO")).value())) +
                            QStringLiteral(" - ") +
                            Q_InventarioProduto->field(QStringLiteral("DESCRICAO_OPERACAO")).asString());
    Lbl_Almoxarifado->setText(Q_InventarioProduto->field(QStringLiteral("NOME_ALMOXARIFADO")).asString());
    CkB_AtualizarConformeContagem->hide();
    // 0 is the value before a chamber is chosen. With neither pallet nor address counting it stays
    // so for the first load, as only the other branch below goes through TabC_CamaraChange().
    V_IdCamara = 0;

    P_GeraTempContagem(ultimaLiberada(), inventario());
    if (porPallet() || porEndereco())
        TabC_CamaraChange();
    else
        P_AtualizaTela();
}

// Fits the count box to the inventory just loaded. Signals are blocked because setting the range
// and value would run SpinEditContagemChange(), which can rebuild the working table and opens the
// lines; FormShow does that itself, once.
void TF_FechamentoInventarioProduto::Q_InventarioProdutoAfterOpen() {
    const QSignalBlocker bloqueio(SpinEditContagem);
    const int l = ultimaLiberada();
    V_NumeroContagem = l;
    SpinEditContagem->setMinimum(1);
    // With 3 counts released the box offers 1 to 3; with none released it still offers 1, as a
    // maximum of 0 would lie below the minimum.
    SpinEditContagem->setMaximum(qMax(1, l));
    SpinEditContagem->setValue(l);
    SpinEditContagem->findChild<QLineEdit*>()->setMaxLength(2);
}

// Prepares everything that depends on the count, in this order: the working table, the chambers,
// their tabs and the grid layout. Q_Camaras is closed first so that it runs again with the count
// now in the box.
void TF_FechamentoInventarioProduto::P_GeraTempContagem(int contagem, qint64 idInventario) {
    framework::WaitCursor espera;
    {
        // Current as the counts arrive, the working table is rebuilt here only after a label
        // changed: a rebuild that takes long shows that it is under way.
        framework::LongWorkProgress progresso(this,
                                              QStringLiteral("Atualizando a contagem %1...").arg(contagem));
        inventario::FechamentoProduto(idInventario).geraTempContagem(contagem);
    }
    Q_Camaras->close();
    Q_Camaras->open();
    P_CriaTabCamara();
    P_ConfiguraGrade();
    // The grids are opened once, by the caller, for the count and chamber now chosen.
}

// Rebuilds one tab per chamber and selects the first. The signals stay blocked throughout, since
// each added or selected tab could otherwise run TabC_CamaraChange() and reopen the lines.
void TF_FechamentoInventarioProduto::P_CriaTabCamara() {
    const QSignalBlocker bloqueio(TabC_Camara);
    while (TabC_Camara->count() > 0)
        TabC_Camara->removeTab(0);
    Q_Camaras->first();
    // With one chamber or none there is nothing to choose, so the bar is hidden without tabs;
    // TabC_CamaraChange() can still take the chamber from the query's current row.
    if (Q_Camaras->recordCount() < 2) {
        TabC_Camara->setDrawBase(false);
        TabC_Camara->hide();
        return;
    }
    while (!Q_Camaras->eof()) {
        const int i = TabC_Camara->addTab(Q_Camaras->field(QStringLiteral("DESCRICAO_CAMARA")).asString());
        TabC_Camara->setCurrentIndex(i);
        Q_Camaras->next();
    }
    Q_Camaras->first();
    // TABINDEX is the tab's position, and TabC_CamaraChange() looks the chamber up by it. The
    // query therefore has to number its rows from 0 in the order it returns them, or a tab would
    // show another chamber's lines.
    TabC_Camara->setCurrentIndex(int(Q_Camaras->field(QStringLiteral("TABINDEX")).asInteger()));
    TabC_Camara->setDrawBase(true);
    TabC_Camara->show();
    // The tab shown is the first one: "SEM CÂMARA" keeps the lines without chamber, not every line.
    if (porPallet() || porEndereco())
        V_IdCamara = camaraDaAba();
    QApplication::processEvents();
}

// Chamber of the row Q_Camaras stands on, so the caller positions it first. A code below 1 is the
// entry without a chamber and yields -1, which is distinct from the 0 V_IdCamara gets in FormShow.
qint64 TF_FechamentoInventarioProduto::camaraDaAba() const {
    if (Q_Camaras->field(QStringLiteral("CODIGO_CAMARA")).asInteger() < 1)
        return -1;
    return Q_Camaras->field(QStringLiteral("ID_CAMARA")).asInteger();
}

// Moves Q_Camaras to the row of the selected tab and reloads the lines for it. FormShow also calls
// it directly, with no tab change behind it, so a bar without tabs and an empty query are both
// allowed for.
void TF_FechamentoInventarioProduto::TabC_CamaraChange() {
    const int aba = TabC_Camara->currentIndex();
    if (aba >= 0 && TabC_Camara->count() > 0)
        Q_Camaras->locate(QStringLiteral("TABINDEX"), aba);
    if (Q_Camaras->isActive() && !Q_Camaras->isEmpty())
        V_IdCamara = camaraDaAba();
    P_AtualizaTela();
}

// ---------------------------------------------------------------- layout rules

void TF_FechamentoInventarioProduto::mostraMarcacaoProduto(bool visivel) {
    // Changes only the column. The buttons at the right depend on it, so
    // aplicaRegraPainelDireito() has to be called once the column's state is settled.
    cxGrid_ContagemProduto->setColumnVisible(kCampoMarca, visivel);
}

// The buttons make sense only while the grid on screen has its mark column showing. Both tests are
// needed: a hidden grid may still have the column switched on.
void TF_FechamentoInventarioProduto::aplicaRegraPainelDireito() {
    const bool produto =
        cxGrid_ContagemProduto->isVisibleTo(this) && cxGrid_ContagemProduto->isColumnVisible(kCampoMarca);
    const bool pallet =
        cxGrid_ContagemEndereco->isVisibleTo(this) && cxGrid_ContagemEndereco->isColumnVisible(kCampoMarca);
    Pnl_Right->setVisible(produto || pallet);
}

// Chooses grid and columns from the count in the box and the kind of inventory. It first returns
// to the plain product grid with the optional columns off, so nothing from the previous count
// remains, and the branches then switch on what applies. P_ConfiguraMarcacao() may still change
// the product mark when the lines open.
void TF_FechamentoInventarioProduto::P_ConfiguraGrade() {
    ui::Grid& g = *cxGrid_ContagemProduto;
    cxGrid_ContagemEndereco->hide();
    g.show();
    for (const char* campo :
         {"ID_PALLET_ESTOQUE", "DATA_CRIACAO", "USUARIO_CRIACAO", "CODIGO_CAMARA_CONTAGEM",
          "DESCRICAO_CAMARA_CONTAGEM", "CODIGO_ENDERECO_CONTAGEM", "DESCRICAO_ENDERECO_CONTAGEM",
          "CODIGO_ENDERECO_ESTOQUE", "DESCRICAO_ENDERECO_ESTOQUE", "DATA_PRODUCAO", "DATA_VALIDADE",
          "DATA_PRODUCAO_CONTAGEM_PALLET", "DATA_VALIDADE_CONTAGEM_PALLET"})
        g.setColumnVisible(QString::fromLatin1(campo), false);
    cxGrid_ContagemEndereco->setColumnVisible(kCampoMarca, false);

    const int selecionada = SpinEditContagem->value();
    const int l = ultimaLiberada();
    const int n = contagensPlanejadas();
    if (porPallet()) {
        mostraMarcacaoProduto(false);
        if (selecionada < 2) {
            for (const char* campo :
                 {"ID_PALLET_ESTOQUE", "DATA_CRIACAO", "USUARIO_CRIACAO", "CODIGO_CAMARA_CONTAGEM",
                  "DESCRICAO_CAMARA_CONTAGEM", "CODIGO_ENDERECO_CONTAGEM", "DESCRICAO_ENDERECO_CONTAGEM"})
                g.setColumnVisible(QString::fromLatin1(campo), true);
            if (correcaoPallet()) {
                mostraMarcacaoProduto(true);
                for (const char* campo : {"DATA_PRODUCAO", "DATA_VALIDADE", "DATA_PRODUCAO_CONTAGEM_PALLET",
                                          "DATA_VALIDADE_CONTAGEM_PALLET"})
                    g.setColumnVisible(QString::fromLatin1(campo), true);
            }
            g.expandAll();
        } else if (porEndereco()) {
            // Pallets with their labels.
            g.hide();
            cxGrid_ContagemEndereco->show();
            cxGrid_ContagemEndereco->setEditable(true);
            cxGrid_ContagemEndereco->setColumnVisible(kCampoMarca, situacao() != catalogo::Finalizado);
            cxGrid_ContagemEndereco->view()->setFocus();
        }
    } else {
        // Marks wait for the last planned count. With 2 planned and 2 released, count 2 with the
        // divergent list shows the column; count 1 does so here only when counting by address.
        const bool mostra = (selecionada > 1 && l == n && divergenteEscolhida()) ||
                            (porEndereco() && l == n && divergenteEscolhida());
        mostraMarcacaoProduto(mostra && situacao() != catalogo::Finalizado);
    }
    aplicaRegraPainelDireito();
}

// Refreshes the buttons and reopens the lines for the count, chamber and radio choice on screen.
// It does not touch the working table; when the count has changed, P_GeraTempContagem() has to run
// first.
void TF_FechamentoInventarioProduto::P_AtualizaTela() {
    const int selecionada = SpinEditContagem->value();
    const int l = ultimaLiberada();
    const int n = contagensPlanejadas();
    const int s = situacao();
    // Only the latest released count can lead on to another. With 3 planned and 2 released, the
    // button works at count 2 and is disabled at count 1; once all 3 are released it is disabled
    // at each.
    SpB_LiberaProximaContagem->setEnabled(selecionada >= l && n > l);
    SpB_LiberaProximaContagem->setVisible(n > 1 && s != catalogo::Finalizado);
    SpB_Finalizar->setEnabled(selecionada >= l && s != catalogo::Finalizado);
    // With several counts planned, finalizing waits until the count on screen has been carried
    // out. With a single planned count this test does not hold the button back.
    if (SpB_Finalizar->isEnabled() && !P_ContagemRealizada(selecionada, inventario()) && n > 1)
        SpB_Finalizar->setEnabled(false);

    Q_Contagem->close();
    Q_ProdutoEtiqueta->close();
    Q_ProdutoPallet->close();

    // Operations by pallet only show the product grid at every count.
    if (porPallet() && porEndereco()) {
        if (correcaoPallet())
            RdgTipoContagem->hide();
        if (selecionada < 2)
            abreContagem();
        else {
            RdgTipoContagem->hide();
            abreProdutoPallet();
        }
    } else {
        RdgTipoContagem->show();
        abreContagem();
    }
    // A pallet correction with nothing listed has nothing to finalize; from count 2 on the list is
    // the pallet grid's (the product query is closed there).
    db::Query& listada = Q_Contagem->isActive() ? *Q_Contagem : *Q_ProdutoPallet;
    if (correcaoPallet() && (!listada.isActive() || listada.isEmpty()))
        SpB_Finalizar->setEnabled(false);
}

void TF_FechamentoInventarioProduto::abreContagem() {
    Q_Contagem->open();
    cxGrid_ContagemProduto->expandAll(); // the groups exist once the grid has the rows
}

// Shows the four address columns only if at least one line has a counted address. It runs from the
// query's afterOpen and walks the rows until the first such line, so a list without one is read to
// the end.
void TF_FechamentoInventarioProduto::mostraEnderecosForaDoLugar() {
    if (porPallet())
        return; // the counted positions are the grid's own there
    bool fora = false;
    const int atual = Q_Contagem->recNo();
    for (int linha = 0; linha < Q_Contagem->recordCount() && !fora; ++linha) {
        Q_Contagem->moveTo(linha);
        fora = !Q_Contagem->field(QStringLiteral("ID_END_ALMOXARIFADO_CONTAGEM")).isNull();
    }
    // The scan has moved the query, so the row that was current is restored. The floor of 0 covers
    // a query that had no current row, and an empty list is left alone.
    if (Q_Contagem->recordCount() > 0)
        Q_Contagem->moveTo(qMax(0, atual));
    for (const char* campo : {"CODIGO_ENDERECO_ESTOQUE", "DESCRICAO_ENDERECO_ESTOQUE",
                              "CODIGO_ENDERECO_CONTAGEM", "DESCRICAO_ENDERECO_CONTAGEM"})
        cxGrid_ContagemProduto->setColumnVisible(QString::fromLatin1(campo), fora);
}

// Pallets first, labels second: the labels take their keys from the pallet row that is current
// when they are opened. Closing them in between discards the labels of an earlier pallet.
void TF_FechamentoInventarioProduto::abreProdutoPallet() {
    Q_ProdutoPallet->open();
    Q_ProdutoEtiqueta->close();
    Q_ProdutoEtiqueta->open();
}

bool TF_FechamentoInventarioProduto::P_ContagemRealizada(int contagem, qint64 idInventario) {
    return inventario::FechamentoProduto(idInventario).contagemRealizada(contagem);
}

// Settles the product mark once lines have been loaded. With pallet or address counting the first
// step can only switch the column on and otherwise leaves what was chosen before; without them it
// sets the column either way. A finalized inventory overrides both.
void TF_FechamentoInventarioProduto::P_ConfiguraMarcacao() {
    const int l = ultimaLiberada();
    const int n = contagensPlanejadas();
    if (porPallet() || porEndereco()) {
        if (SpinEditContagem->value() >= 2 && l == n && divergenteEscolhida())
            mostraMarcacaoProduto(true);
    } else
        mostraMarcacaoProduto(l == n && divergenteEscolhida());
    if (situacao() == catalogo::Finalizado)
        mostraMarcacaoProduto(false);
    CkB_AtualizarConformeContagem->hide();
    aplicaRegraPainelDireito();
}

// ---------------------------------------------------------------- count, chamber and list choice

void TF_FechamentoInventarioProduto::SpinEditContagemChange() {
    const int valor =
        qBound(SpinEditContagem->minimum(), SpinEditContagem->value(), SpinEditContagem->maximum());
    // The working table is rebuilt only when the count really changed; V_NumeroContagem remembers
    // the last one. The lines are closed first, as they would otherwise still show the earlier
    // count during the rebuild.
    if (valor != V_NumeroContagem) {
        V_NumeroContagem = valor;
        Q_Contagem->close();
        P_GeraTempContagem(valor, inventario());
    }
    P_AtualizaTela();
}

// Runs at the end of editing, on Enter or on leaving the box, and brings layout and lines in step
// with it. It does not rebuild the working table; that belongs to SpinEditContagemChange().
void TF_FechamentoInventarioProduto::SpinEditContagemExit() {
    bool ok = false;
    int valor = SpinEditContagem->text().toInt(&ok);
    // Unreadable text counts as 0 and so falls under the minimum: an empty box goes back to 1.
    if (!ok)
        valor = 0;
    if (valor < SpinEditContagem->minimum()) {
        const QSignalBlocker bloqueio(SpinEditContagem);
        SpinEditContagem->setValue(SpinEditContagem->minimum());
        valor = SpinEditContagem->minimum();
    }
    if (valor != V_NumeroContagem)
        Q_Contagem->close();
    // The layout comes before the opening, because opening the lines runs P_ConfiguraMarcacao(),
    // which builds on the grid and columns chosen here.
    P_ConfiguraGrade();
    Q_Contagem->close();
    Q_ProdutoEtiqueta->close();
    Q_ProdutoPallet->close();
    if (porPallet() && porEndereco() && valor >= 2) {
        abreProdutoPallet();
        cxGrid_ContagemEndereco->view()->setFocus();
    } else
        abreContagem();
}

// Reloads the list for the other radio choice. The working table stays as it is, since the choice
// is only a parameter of the line query.
void TF_FechamentoInventarioProduto::RdgTipoContagemClick() {
    Q_Contagem->close();
    Q_ProdutoEtiqueta->close();
    Q_ProdutoPallet->close();
    const int l = ultimaLiberada();
    const int n = contagensPlanejadas();
    if (porPallet() && porEndereco()) {
        mostraMarcacaoProduto(false);
        if (SpinEditContagem->value() < 2)
            abreContagem();
        else
            abreProdutoPallet();
    } else {
        // The same as l == n with the divergent list chosen and its group visible: with 2 planned
        // and 1 released it is false whatever the choice.
        const bool mostra = !(l != n || tipoContagem() != 0 || !RdgTipoContagem->isVisibleTo(this));
        mostraMarcacaoProduto(mostra);
        CkB_AtualizarConformeContagem->hide();
        abreContagem();
    }
    if (situacao() == catalogo::Finalizado)
        mostraMarcacaoProduto(false);
    aplicaRegraPainelDireito();
}

// ---------------------------------------------------------------- marks

void TF_FechamentoInventarioProduto::
    View_ContagemProdutoATUALIZAR_CONFORME_CONTAGEMPropertiesEditValueChanged() {
    if (Q_Contagem->isEditing())
        Q_Contagem->post();
    const int marca = int(catalogo::inteiro(Q_Contagem->field(kCampoMarca).value()));
    const QVariant produto = Q_Contagem->field(QStringLiteral("SEQUENCIAL_PRODUTO")).value();
    // A pallet correction marks the product on one pallet in one chamber, so the same product on
    // two pallets is marked under different keys. Otherwise the product key alone is sent, and two
    // lines of one product write to the same key.
    if (correcaoPallet())
        fechamento().marcaProdutoCorrecao(marca, produto,
                                          Q_Contagem->field(QStringLiteral("ID_CAMARA_ESTOQUE")).value(),
                                          Q_Contagem->field(QStringLiteral("ID_PALLET_ESTOQUE")).value());
    else
        fechamento().marcaProduto(marca, produto);
}

// Keeps the address, pallet and chamber of the current pallet row for P_GravaMarcacaoPallet().
// With the query closed or empty the previous values stay.
void TF_FechamentoInventarioProduto::View_ProdutoPalletCanFocusRecord() {
    if (!Q_ProdutoPallet->isActive() || Q_ProdutoPallet->isEmpty())
        return;
    V_Id_EnderecoAlmoxarifadoEstoque =
        numero(Q_ProdutoPallet->field(QStringLiteral("ID_END_ALMOXARIFADO_ESTOQUE")));
    V_Id_PalletEstoque = numero(Q_ProdutoPallet->field(QStringLiteral("ID_PALLET_ESTOQUE")));
    V_Id_CamaraEstoque = numero(Q_ProdutoPallet->field(QStringLiteral("ID_CAMARA_ESTOQUE")));
}

void TF_FechamentoInventarioProduto::
    View_ProdutoPalletATUALIZAR_CONFORME_CONTAGEMPropertiesEditValueChanged() {
    if (Q_ProdutoPallet->isEditing())
        Q_ProdutoPallet->post();
    P_GravaMarcacaoPallet();
}

// The mark and product come from the current row, the other three keys from the fields
// View_ProdutoPalletCanFocusRecord() filled. Both have to speak of the same row, so that method
// must have run since the query last moved.
void TF_FechamentoInventarioProduto::P_GravaMarcacaoPallet() {
    fechamento().marcaPallet(int(catalogo::inteiro(Q_ProdutoPallet->field(kCampoMarca).value())),
                             Q_ProdutoPallet->field(QStringLiteral("SEQUENCIAL_PRODUTO")).value(),
                             V_Id_EnderecoAlmoxarifadoEstoque, V_Id_PalletEstoque, V_Id_CamaraEstoque);
}

// Applies one of the modes to each row of the grid on screen: 1 marks, 0 clears, 2 inverts. It
// goes through the normal edit and post of each record, so each row is written separately, and the
// query is left on the last row.
void TF_FechamentoInventarioProduto::P_Marcar(int modo) {
    framework::WaitCursor espera;
    const bool produto = cxGrid_ContagemProduto->isVisibleTo(this);
    db::Query& q = produto ? *Q_Contagem : *Q_ProdutoPallet;
    if (!q.isActive())
        return;
    for (int linha = 0; linha < q.recordCount(); ++linha) {
        q.moveTo(linha);
        if (!produto)
            View_ProdutoPalletCanFocusRecord();
        const qlonglong atual = catalogo::inteiro(q.field(kCampoMarca).value());
        // Inverting turns 0 into 1 and any other value into 0; modes 0 and 1 are themselves the
        // new value.
        const int novo = modo == 2 ? (atual == 0 ? 1 : 0) : modo;
        q.edit();
        q.field(kCampoMarca).setAsInteger(novo);
        q.post(); // the after-post handler writes the mark
    }
}

// ---------------------------------------------------------------- keys

bool TF_FechamentoInventarioProduto::formKeyPress(QKeyEvent* key) {
    // Left folds and Right unfolds the focused record. Only the key press counts, and the keypad
    // flag is masked out because arrow keys may carry it; with Shift, Ctrl or Alt held the key
    // goes on to the base form.
    const bool seta = key->type() == QEvent::KeyPress &&
                      (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) &&
                      (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (seta && dobraRegistroFocado(key->key() == Qt::Key_Right))
        return true;
    return TF_Single_Form5::formKeyPress(key);
}

// Returns whether the key was used up. The grid is found through the focused widget, which is
// normally a view inside the grid, hence isAncestorOf(); with focus elsewhere, in the count box
// for instance, the key keeps its usual meaning.
bool TF_FechamentoInventarioProduto::dobraRegistroFocado(bool expande) {
    QWidget* foco = focusWidget();
    if (!foco)
        return false;
    try {
        if (cxGrid_ContagemProduto->isAncestorOf(foco))
            return dobraGrupoProduto(expande);
        // The labels hang on the pallet row: either view folds that row.
        if (cxGrid_ContagemEndereco->isAncestorOf(foco))
            return dobraPallet(expande);
    } catch (const std::exception&) {
        return true;
    }
    return false;
}

// Folds or unfolds the product group of the current line. Indexes are brought to column 0, where a
// QTreeView expects the item that has the children; the current cell can be in another column.
bool TF_FechamentoInventarioProduto::dobraGrupoProduto(bool expande) {
    QTreeView* arvore = cxGrid_ContagemProduto->treeView();
    const QModelIndex registro = arvore->currentIndex();
    if (!registro.isValid())
        return false;
    // A product line has nothing under it: its product's group folds.
    const QModelIndex grupo =
        registro.parent().isValid() ? registro.parent().siblingAtColumn(0) : registro.siblingAtColumn(0);
    if (expande)
        arvore->expandRecursively(grupo);
    else {
        arvore->collapse(grupo);
        // The line that was current is now out of sight, so the group becomes current; the next
        // Right then opens the same group again.
        arvore->setCurrentIndex(grupo);
    }
    return true;
}

bool TF_FechamentoInventarioProduto::dobraPallet(bool expande) {
    if (!Q_ProdutoPallet->isActive() || Q_ProdutoPallet->isEmpty())
        return false;
    cxGrid_ContagemEndereco->setDetailExpanded(Q_ProdutoPallet->recNo(), expande);
    return true;
}

// ---------------------------------------------------------------- actions

bool TF_FechamentoInventarioProduto::P_ExisteReenderecamento(qint64 idInventario, int contagem) {
    return inventario::FechamentoProduto(idInventario).existeReenderecamento(contagem);
}

void TF_FechamentoInventarioProduto::P_InsereControleContagem(const QString& usuario, const QDateTime& data,
                                                              int contagem, qint64 idInventario,
                                                              int reenderecar) {
    inventario::FechamentoProduto(idInventario)
        .liberaProximaContagem(contagem, reenderecar != 0, usuario, data);
}

void TF_FechamentoInventarioProduto::P_InsereInventarioProduto(qint64 idInventario) {
    inventario::FechamentoProduto(idInventario).insereInventarioProduto();
}

inventario::FechamentoProduto TF_FechamentoInventarioProduto::fechamento() const {
    return inventario::FechamentoProduto(inventario());
}

void TF_FechamentoInventarioProduto::liberaTela() {
    done(QDialog::Accepted);
    QApplication::processEvents();
}

void TF_FechamentoInventarioProduto::SpB_LiberaProximaContagemClick() {
    // Checks come first, then the questions, and the write last, so that an answer of No leaves
    // everything as it was. The steps rely on core::abort() not returning.
    const int contagem = SpinEditContagem->value();
    if (!P_ContagemRealizada(contagem, inventario())) {
        ui::messageDialog(
            QStringLiteral("Atenção! Não é possível Liberar Próxima Contagem para esse Inventário pois "
                           "não foi realizado nenhuma contagem ainda. Por favor verifique!"),
            catalogo::kErro, ui::Icon::Error, ui::Button::Ok);
        core::abort();
    }
    if (ui::messageDialog(QStringLiteral("Deseja realizar a liberação para a próxima contagem  ?"),
                          catalogo::kConfirmacao, ui::Icon::Information,
                          ui::Button::Yes | ui::Button::No) != ui::Button::Yes)
        return;
    int reenderecar = 0;
    if (P_ExisteReenderecamento(inventario(), contagem)) {
        // Refusing the move of the pallets gives up the release altogether; it does not go on with
        // the flag at 0.
        if (ui::messageDialog(QStringLiteral("Os Pallets selecionados serão reendereçados. Confirma?"),
                              catalogo::kConfirmacao, ui::Icon::Information,
                              ui::Button::Yes | ui::Button::No) != ui::Button::Yes)
            core::abort();
        reenderecar = 1;
    }
    try {
        framework::WaitCursor espera;
        P_InsereControleContagem(UsuarioBanco().toUpper(), DataHoraServidor(), contagem, inventario(),
                                 reenderecar);
        liberaTela();
    } catch (const core::Error& e) {
        ui::handleException(e);
    }
}

void TF_FechamentoInventarioProduto::SpB_FinalizarClick() {
    Q_VerificaDivergencia->close();
    Q_VerificaDivergencia->open();
    const int n = contagensPlanejadas();
    const int ultima =
        int(catalogo::inteiro(Q_InventarioProduto->field(QStringLiteral("ULTIMA_CONTAGEM")).value()));
    // Divergences stop the finalization only while a further count is still planned. With 3
    // planned and ULTIMA_CONTAGEM at 2 it is refused; at 3, or with a single planned count, it
    // goes on.
    if (!Q_VerificaDivergencia->isEmpty() && n > 1 && n > ultima) {
        ui::messageDialog(
            QStringLiteral("Atenção! Não é permitido finalizar o Inventário com Contagens Divergentes! "
                           "Realize a liberação da Próxima Contagem!"),
            catalogo::kAdvertencia, ui::Icon::Warning, ui::Button::Ok);
        core::abort();
    }
    const QString pergunta =
        QStringLiteral("Deseja finalizar a contagem de Produtos?\r\rObs: \"O estoque será "
                       "ajustado de acordo com as etiquetas lidas\".\rEste processo poderá "
                       "demorar alguns minutos ...");
    if (ui::messageDialog(pergunta, catalogo::kConfirmacao, ui::Icon::Information,
                          ui::Button::Yes | ui::Button::No) != ui::Button::Yes)
        return;
    try {
        framework::WaitCursor espera;
        // The product lines it adds go with the finalization, or not at all.
        const qint64 id = inventario();
        P_FinalizaInventario(ciclo_, SpinEditContagem->value(),
                             [this, id] { P_InsereInventarioProduto(id); });
        liberaTela();
    } catch (const inventario::SituacaoAlterada& e) {
        // Finalized or reopened elsewhere: this screen's figures are stale.
        ui::messageDialog(e.message(), catalogo::kAdvertencia, ui::Icon::Warning, ui::Button::Ok);
        close();
    } catch (const core::Error& e) {
        ui::handleException(e);
    }
}

// ---------------------------------------------------------------- opening from the detail screen

void P_AbreFechamentoInventarioProduto(inventario::CicloInventario& ciclo, QWidget* parent) {
    // Opens the screen modally and returns when it is closed. The unique_ptr owns the form
    // although it may also have a parent: destroying it here removes it from the parent, so it is
    // not deleted twice.
    const QVariantMap cabecalho = ciclo.cabecalho();
    auto tela = std::make_unique<TF_FechamentoInventarioProduto>(ciclo, parent);
    F_FechamentoInventarioProduto = tela.get();
    // Pallet or address counting, either one, gives the address caption; the other caption is for
    // inventories with neither.
    const bool porEndereco =
        catalogo::inteiro(cabecalho.value(QStringLiteral("REALIZAR_CONTAGEM_PALLET"))) != 0 ||
        catalogo::inteiro(cabecalho.value(QStringLiteral("REALIZAR_CONTAGEM_ENDERECO"))) != 0;
    tela->setWindowTitle(porEndereco ? kCaptionEndereco : kCaptionProduto);
    tela->Q_InventarioProduto->close();
    // Has to come before the form is shown, since FormShow reads this query. Its afterOpen also
    // sets the count box here.
    tela->Q_InventarioProduto->open();
    tela->setWindowState(tela->windowState() | Qt::WindowMaximized);
    ui::execModal(*tela);
}
