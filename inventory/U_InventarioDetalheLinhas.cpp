// Lines of the inventory detail screen: products or storage addresses, their code cells,
// searches, checks, immediate writing and deletion, bulk inclusion and box blocking.
#include "inventory/U_InventarioDetalhe.h"

#include "host/U_VORNA.h"
#include "inventory/Catalogo.h"
#include "inventory/LinhasInventario.h"
#include "inventory/Pesquisa.h"
#include "inventory/U_Inventario.h"
#include "inventory/U_InventarioDetalheIncluirEndereco.h"
#include "platform/core/Errors.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/UpdateSql.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Grid.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

void advertencia(const QString& texto) {
    ui::messageDialog(texto, catalogo::kAdvertencia, ui::Icon::Warning, ui::Button::Ok);
}

void erro(const QString& texto) {
    ui::messageDialog(texto, catalogo::kErro, ui::Icon::Error, ui::Button::Ok);
}

// Captions carry accents and have to be read as UTF-8; the field names are plain ASCII.
ui::GridColumn coluna(const char* campo, const char* titulo, int largura, bool somenteLeitura) {
    ui::GridColumn c;
    c.fieldName = QString::fromLatin1(campo);
    c.caption = QString::fromUtf8(titulo);
    c.width = largura;
    c.readOnly = somenteLeitura;
    return c;
}

QToolButton* botaoLateral(QWidget* parent, const char* nome, const QString& texto, const QString& dica) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(nome));
    b->setText(texto);
    b->setToolTip(dica);
    // Clicking a side button leaves the focus where it was, for instance in the grid.
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // As wide as the widest caption of the column of buttons, never narrower than its own.
    b->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    return b;
}

// Runs a rule of the lines: a refusal is told and ends the handler.
template <class Regra> auto confere(Regra&& regra) -> decltype(regra()) {
    // Only RecusaLinha is translated; other exceptions pass through untouched. After its message a
    // refusal becomes an Abort, so a caller such as a before-post handler stops there and has no
    // result to test.
    try {
        return regra();
    } catch (const inventario::RecusaLinha& e) {
        if (e.aviso == inventario::RecusaLinha::Aviso::Advertencia)
            advertencia(e.message());
        else
            erro(e.message());
        core::abort();
    }
}

// A line dataset of the screen, written line by line.
db::Query* criaLinhasDataset(QObject* tela, const char* nome, const QString& sql) {
    auto* q = new db::Query(QStringLiteral("Data_Base"), tela);
    q->setObjectName(QString::fromLatin1(nome));
    q->setSql(sql);
    // Each line is written as soon as it is posted (the after-post handler applies it).
    q->setCachedUpdates(true);
    return q;
}

// A line grid over `linhas` in a panel of its own under `grades`.
ui::Grid* criaGradeLinhas(QWidget* grades, QWidget*& painel, const char* nomePainel, const char* nome,
                          db::Query* linhas, std::vector<ui::GridColumn> colunas) {
    // The panel goes back through the reference into the caller's member, so the screen can hide
    // or show the grid as a whole.
    painel = new QWidget(grades);
    painel->setObjectName(QString::fromLatin1(nomePainel));
    auto* layout = new QVBoxLayout(painel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* grade = new ui::Grid(painel);
    grade->setObjectName(QString::fromLatin1(nome));
    grade->setQuery(linhas);
    grade->setColumns(std::move(colunas));
    grade->setFooterVisible(true);
    grade->setColumnsFitContents(true);
    // Read-only until a line is added or changed.
    grade->setEditable(false);
    grade->model()->setImmediatePost(true);
    // Needed for the customContextMenuRequested signal, which criaLinhas connects to the popup
    // menu.
    grade->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(grade);
    grades->layout()->addWidget(painel);
    // The cast requires grades to have a QVBoxLayout already. The panel has to be added first,
    // because setStretchFactor only finds widgets that are in the layout.
    static_cast<QVBoxLayout*>(grades->layout())->setStretchFactor(painel, 1);
    return grade;
}

} // namespace

// Built afresh from the header on each call, so the rules work with the inventory and
// CODIGO_ALMOXARIFADO the screen holds at that moment.
inventario::LinhasInventario TF_InventarioDetalhe::linhas() const {
    return inventario::LinhasInventario(
        idInventario(), catalogo::inteiro(cab(QStringLiteral("CODIGO_ALMOXARIFADO")).value()));
}

// Identifies the current address row by three ids. They are filled in by position, so their order
// must follow the members of LinhaEndereco.
inventario::LinhaEndereco TF_InventarioDetalhe::linhaEndereco() const {
    const db::Query& q = *Q_InventarioEndereco;
    return {q.field(QStringLiteral("ID_INVENTARIO_ENDERECO")).asInteger(),
            q.field(QStringLiteral("ID_ENDERECO_ALMOXARIFADO")).asInteger(),
            q.field(QStringLiteral("CODIGO_ALMOXARIFADO")).asInteger()};
}

// Creates both line datasets with their grids, then the side buttons, and connects them. The grids
// share one vertical layout, with the address panel hidden at first. Both datasets follow the same
// path: an insert fills the keys, a change of the code looks up the rest, before-post checks the
// line and after-post writes it. ClientArea, ClientLayout and the three menu actions must exist
// before this runs.
void TF_InventarioDetalhe::criaLinhas() {
    auto* corpo = new QWidget(ClientArea);
    auto* h = new QHBoxLayout(corpo);
    h->setContentsMargins(0, 0, 0, 0);
    auto* grades = new QWidget(corpo);
    auto* v = new QVBoxLayout(grades);
    v->setContentsMargins(0, 0, 0, 0);
    h->addWidget(grades, 1);

    // Product lines.
    Q_InventarioProduto =
        criaLinhasDataset(this, "Q_InventarioProduto", inventario::LinhasInventario::sqlProdutos());
    UPD_InventarioProduto = new db::UpdateSql(this);
    inventario::LinhasInventario::escritaProdutos(*UPD_InventarioProduto);
    Q_InventarioProduto->setUpdateObject(UPD_InventarioProduto);
    Q_InventarioProduto->afterInsert = [this](db::Query&) { Q_InventarioProdutoAfterInsert(); };
    Q_InventarioProduto->beforePost = [this](db::Query&) { Q_InventarioProdutoBeforePost(); };
    Q_InventarioProduto->afterPost = [this](db::Query&) { Q_InventarioProdutoAfterPost(); };
    Q_InventarioProduto->beforeDelete = [this](db::Query&) { Q_InventarioProdutoBeforeDelete(); };
    Q_InventarioProduto->afterDelete = [this](db::Query&) { Q_InventarioProdutoAfterDelete(); };
    Q_InventarioProduto->afterScroll = [this](db::Query&) { Q_InventarioProdutoAfterScroll(); };
    // The validation handler writes the code back into this same field, which would fire the
    // change again; validandoCodigo_ breaks that loop. The search handler raises the flag too, as
    // it does its own lookup.
    Q_InventarioProduto->fieldSettings(QStringLiteral("CODIGO_PRODUTO")).onChange = [this](db::Field& f) {
        if (!validandoCodigo_)
            DBTVInventarioProdutoCODIGO_PRODUTOPropertiesValidate(f.value());
    };
    {
        std::vector<ui::GridColumn> colunas{
            coluna("CODIGO_PRODUTO", "Código", 90, false),
            coluna("DESCRICAO_PRODUTO", "Descrição", 400, true),
        };
        colunas[1].footer = ui::Summary::Count;
        cxGrdInventarioProduto =
            criaGradeLinhas(grades, Pnl_InventarioProduto, "Pnl_InventarioProduto", "cxGrdInventarioProduto",
                            Q_InventarioProduto, std::move(colunas));
        DBTVInventarioProduto = cxGrdInventarioProduto;
    }

    // Address lines.
    Q_InventarioEndereco =
        criaLinhasDataset(this, "Q_InventarioEndereco", inventario::LinhasInventario::sqlEnderecos());
    Update_InventarioEndereco = new db::UpdateSql(this);
    inventario::LinhasInventario::escritaEnderecos(*Update_InventarioEndereco);
    Q_InventarioEndereco->setUpdateObject(Update_InventarioEndereco);
    // The inventory id is bound at each open, so a plain close and open is enough to reload these
    // rows. The product dataset gets no such handler here and is reopened through P_AbreProdutos,
    // with the id as argument.
    Q_InventarioEndereco->beforeOpen = [this](db::Query&) { Q_InventarioEnderecoBeforeOpen(); };
    Q_InventarioEndereco->afterInsert = [this](db::Query&) { Q_InventarioEnderecoAfterInsert(); };
    Q_InventarioEndereco->beforePost = [this](db::Query&) { Q_InventarioEnderecoBeforePost(); };
    Q_InventarioEndereco->afterPost = [this](db::Query&) { Q_InventarioEnderecoAfterPost(); };
    Q_InventarioEndereco->beforeDelete = [this](db::Query&) { Q_InventarioEnderecoBeforeDelete(); };
    Q_InventarioEndereco->afterDelete = [this](db::Query&) { Q_InventarioEnderecoAfterDelete(); };
    Q_InventarioEndereco->afterScroll = [this](db::Query&) { Q_InventarioEnderecoAfterScroll(); };
    Q_InventarioEndereco->fieldSettings(QStringLiteral("CODIGO_ENDERECO")).onChange = [this](db::Field& f) {
        if (!validandoCodigo_)
            View_InventarioEnderecoCODIGO_ENDERECOPropertiesValidate(f.value());
    };
    {
        std::vector<ui::GridColumn> colunas{
            coluna("CODIGO_ENDERECO", "ID Endereço", 90, false),
            coluna("DESCRICAO_ENDERECO", "Descrição", 260, true),
            coluna("DESCRICAO_CAMARA", "Câmara", 200, true),
            coluna("RUA", "Rua", 60, true),
            coluna("COLUNA", "Coluna", 60, true),
            coluna("NIVEL", "Nível", 60, true),
            coluna("APTO", "Apto", 60, true),
        };
        colunas[1].footer = ui::Summary::Count;
        // Hidden as a column because P_AtualizaEnderecos groups the rows by it.
        colunas[2].visible = false;
        cxGrid_InventarioEndereco =
            criaGradeLinhas(grades, Pnl_InventarioEndereco, "Pnl_InventarioEndereco",
                            "cxGrid_InventarioEndereco", Q_InventarioEndereco, std::move(colunas));
        View_InventarioEndereco = cxGrid_InventarioEndereco;
    }
    Pnl_InventarioEndereco->hide();

    // Side buttons.
    pnlBotoesLateral = new QWidget(corpo);
    pnlBotoesLateral->setObjectName(QStringLiteral("pnlBotoesLateral"));
    auto* lado = new QVBoxLayout(pnlBotoesLateral);
    b_adiciona = botaoLateral(pnlBotoesLateral, "b_adiciona", QStringLiteral("Incluir"),
                              QStringLiteral("Incluir Item"));
    b_modifica = botaoLateral(pnlBotoesLateral, "b_modifica", QStringLiteral("Alterar"),
                              QStringLiteral("Alterar Item"));
    b_exclui =
        botaoLateral(pnlBotoesLateral, "b_exclui", QStringLiteral("Excluir"), QStringLiteral("Excluir Item"));
    b_IncluiProdutosAlmoxarifado =
        botaoLateral(pnlBotoesLateral, "b_IncluiProdutosAlmoxarifado", QStringLiteral("Incluir Vários"),
                     QStringLiteral("Incluir todos os produtos do Almoxarifado neste inventário"));
    b_inicia = botaoLateral(pnlBotoesLateral, "b_inicia", QStringLiteral("Iniciar"),
                            QStringLiteral("Iniciar/Desativa Contagem de Produtos do Inventário"));
    b_finaliza = botaoLateral(pnlBotoesLateral, "b_finaliza", QStringLiteral("Finalizar"),
                              QStringLiteral("Finalizar Contagem de Produtos do Inventário"));
    b_desfaz_finaliza =
        botaoLateral(pnlBotoesLateral, "b_desfaz_finaliza", QStringLiteral("Desfazer"),
                     QStringLiteral("Desfaz a finalização da Contagem de Produtos do Inventário."));
    SpB_VisualizarFechamento =
        botaoLateral(pnlBotoesLateral, "SpB_VisualizarFechamento", QStringLiteral("Fechamento"),
                     QStringLiteral("Visualizar Fechamento"));
    // The order of this list is the order on screen from top to bottom; the stretch added after it
    // keeps the buttons together at the top.
    for (QToolButton* b : {b_adiciona, b_modifica, b_exclui, b_IncluiProdutosAlmoxarifado, b_inicia,
                           b_finaliza, b_desfaz_finaliza, SpB_VisualizarFechamento})
        lado->addWidget(b);
    lado->addStretch();
    h->addWidget(pnlBotoesLateral);
    ClientLayout->addWidget(corpo, 1);

    // b_inicia, b_finaliza, b_desfaz_finaliza and SpB_VisualizarFechamento are only placed by this
    // method, not connected.
    ui::onClicked(b_adiciona, this, [this] { b_adicionaClick(); });
    ui::onClicked(b_modifica, this, [this] { b_modificaClick(); });
    ui::onClicked(b_exclui, this, [this] { b_excluiClick(); });
    ui::onClicked(b_IncluiProdutosAlmoxarifado, this, [this] { b_IncluiProdutosAlmoxarifadoClick(); });
    ui::onTriggered(Adiciona1, this, [this] { Adiciona1Click(); });
    ui::onTriggered(Modifica1, this, [this] { Modifica1Click(); });
    ui::onTriggered(Exclui1, this, [this] { Exclui1Click(); });
    // The signal gives a position inside the grid while popup wants screen coordinates, hence
    // mapToGlobal. The actions are also added to the grids themselves, so that a shortcut set on
    // them can work there without the menu.
    for (ui::Grid* grade : {cxGrdInventarioProduto, cxGrid_InventarioEndereco}) {
        ui::connectGuarded(grade, &QWidget::customContextMenuRequested, this,
                           [this, grade](const QPoint& p) { PopupMenu2->popup(grade->mapToGlobal(p)); });
        grade->addActions({Adiciona1, Modifica1, Exclui1});
    }
}

// ---------------------------------------------------------------- adding and changing

void TF_InventarioDetalhe::b_adicionaClick() {
    editaCabecalho();
    P_EditaLinha(true);
    // Reached even when the insert fails, since P_EditaLinha lets no exception out.
    P_HabilitaBotoes(situacao());
}

void TF_InventarioDetalhe::b_modificaClick() {
    editaCabecalho();
    P_EditaLinha(false);
    P_HabilitaBotoes(situacao());
}

// Focus and column 0, the code cell in both grids, are set before append or edit so that typing
// starts there. The grid becomes editable only once the dataset has accepted the operation: an
// exception from append or edit skips setEditable and ends here.
void TF_InventarioDetalhe::P_EditaLinha(bool nova) {
    ui::Grid& grade = modoEndereco() ? *cxGrid_InventarioEndereco : *cxGrdInventarioProduto;
    try {
        grade.view()->setFocus();
        grade.setCurrentColumn(0);
        if (nova)
            linhasAtuais().append();
        else
            linhasAtuais().edit();
        grade.setEditable(true);
    } catch (...) {
    }
}

// ---------------------------------------------------------------- product code cell

void TF_InventarioDetalhe::DBTVInventarioProdutoCODIGO_PRODUTOPropertiesButtonClick() {
    const QVariant v =
        inventario::pesquisa(linhas().pesquisaProdutos(), 1, 2, 3, QStringLiteral("Descrição"));
    // Tested before the row is put into edit, so a search that returns nothing leaves the line
    // untouched.
    if (db::isNullValue(v))
        return;
    if (!Q_InventarioProduto->isEditing())
        Q_InventarioProduto->edit();
    // Without the flag, setting the code below would start a second lookup through onChange. Fim
    // lowers it even when an exception leaves the method.
    validandoCodigo_ = true;
    struct Fim {
        bool& b;
        ~Fim() { b = false; }
    } fim{validandoCodigo_};
    Q_InventarioProduto->field(QStringLiteral("CODIGO_PRODUTO")).setAsString(db::valueText(v));
    P_BuscaProduto();
}

void TF_InventarioDetalhe::DBTVInventarioProdutoCODIGO_PRODUTOPropertiesValidate(const QVariant& valor) {
    // A change that arrives while the row is not being edited is ignored, so the lookup writes
    // only into a row open for editing.
    if (!Q_InventarioProduto->isEditing())
        return;
    validandoCodigo_ = true;
    struct Fim {
        bool& b;
        ~Fim() { b = false; }
    } fim{validandoCodigo_};
    Q_InventarioProduto->field(QStringLiteral("CODIGO_PRODUTO")).setValue(valor);
    P_BuscaProduto();
}

// An unknown code raises no message here. The two looked-up fields are set to null, so no earlier
// product stays beside the new code, and Q_InventarioProdutoBeforePost later turns the null
// SEQUENCIAL_PRODUTO into a false argument for validaProduto.
void TF_InventarioDetalhe::P_BuscaProduto() {
    auto& q = *Q_InventarioProduto;
    const auto produto =
        inventario::LinhasInventario::produto(q.field(QStringLiteral("CODIGO_PRODUTO")).asString());
    q.field(QStringLiteral("SEQUENCIAL_PRODUTO"))
        .setValue(produto ? QVariant(qlonglong(produto->sequencial)) : QVariant());
    q.field(QStringLiteral("DESCRICAO_PRODUTO"))
        .setValue(produto ? QVariant(produto->descricao) : QVariant());
}

// ---------------------------------------------------------------- address code cell

void TF_InventarioDetalhe::View_InventarioEnderecoCODIGO_ENDERECOPropertiesButtonClick() {
    const QVariant v =
        inventario::pesquisa(linhas().pesquisaEnderecos(), 1, 2, 3, QStringLiteral("Descrição End."));
    if (db::isNullValue(v))
        return;
    if (!Q_InventarioEndereco->isEditing())
        Q_InventarioEndereco->edit();
    {
        // The flag has to cover just the assignment, because P_BuscaEndereco does not write
        // CODIGO_ENDERECO.
        validandoCodigo_ = true;
        struct Fim {
            bool& b;
            ~Fim() { b = false; }
        } fim{validandoCodigo_};
        Q_InventarioEndereco->field(QStringLiteral("CODIGO_ENDERECO")).setValue(v);
    }
    P_BuscaEndereco();
    // Posts the line and reloads the grid, so an address picked in the search is written at once,
    // while a typed one waits for its own post. A refusal in P_BuscaEndereco aborts before this
    // point.
    P_AtualizaEnderecos();
}

void TF_InventarioDetalhe::View_InventarioEnderecoCODIGO_ENDERECOPropertiesValidate(const QVariant& valor) {
    if (!Q_InventarioEndereco->isEditing())
        return;
    {
        validandoCodigo_ = true;
        struct Fim {
            bool& b;
            ~Fim() { b = false; }
        } fim{validandoCodigo_};
        Q_InventarioEndereco->field(QStringLiteral("CODIGO_ENDERECO")).setValue(valor);
    }
    P_BuscaEndereco();
}

void TF_InventarioDetalhe::P_BuscaEndereco() {
    // A refusal aborts inside confere, before the loop, and leaves the address fields as they
    // were. On success all eight are overwritten, and a name missing from the map gives an empty
    // value instead of keeping the old one. CODIGO_ALMOXARIFADO must already be in the row;
    // Q_InventarioEnderecoAfterInsert puts it there.
    auto& linha = *Q_InventarioEndereco;
    const QVariantMap e = confere([&] {
        return linhas().endereco(linha.field(QStringLiteral("CODIGO_ENDERECO")).asFloat(),
                                 linha.field(QStringLiteral("CODIGO_ALMOXARIFADO")).asInteger());
    });
    for (const char* campo : {"ID_ENDERECO_ALMOXARIFADO", "DESCRICAO_ENDERECO", "CODIGO_CAMARA",
                              "DESCRICAO_CAMARA", "RUA", "COLUNA", "NIVEL", "APTO"}) {
        const QString nome = QString::fromLatin1(campo);
        linha.field(nome).setValue(e.value(nome));
    }
}

void TF_InventarioDetalhe::P_AtualizaEnderecos() {
    auto& q = *Q_InventarioEndereco;
    if (!q.isActive())
        return;
    if (q.isEditing()) {
        // Tells the after-post handler that a reload is already under way, so that it does not
        // queue another.
        atualizandoEnderecos_ = true;
        struct Fim {
            bool& b;
            ~Fim() { b = false; }
        } fim{atualizandoEnderecos_};
        q.post();
    }
    // Reloaded with the controls disabled: no per-line statement runs while the rows come back.
    const QVariant chave =
        q.isActive() && !q.isEmpty() ? q.field(QStringLiteral("ID_INVENTARIO_ENDERECO")).value() : QVariant();
    // The key was read after the post and before the close, when a newly added line already has
    // its final place in the dataset and can still be read.
    q.disableControls();
    try {
        q.close();
        q.open();
        // With one row or none there is no other line to return to. In a longer list, a cursor
        // that was on line id 7 is put back on 7.
        if (q.recordCount() > 1 && !db::isNullValue(chave))
            q.locate(QStringLiteral("ID_INVENTARIO_ENDERECO"), chave);
    } catch (...) {
        // The controls must come back on failure too; otherwise Q_InventarioEnderecoAfterScroll
        // would keep returning early and the delete button would no longer follow the current
        // line.
        q.enableControls();
        throw;
    }
    q.enableControls();
    // Grouping is applied once the rows are back, and the groups are opened so that no line stays
    // hidden under a closed chamber.
    cxGrid_InventarioEndereco->setGroupColumn(QStringLiteral("DESCRICAO_CAMARA"));
    cxGrid_InventarioEndereco->expandAll();
}

// ---------------------------------------------------------------- product line events

void TF_InventarioDetalhe::Q_InventarioProdutoAfterInsert() {
    auto& q = *Q_InventarioProduto;
    // The key is obtained at insert, so the checks before the post already have the line's id.
    q.field(QStringLiteral("ID_INVENTARIO_PRODUTO"))
        .setAsInteger(inventario::LinhasInventario::novaLinhaProduto());
    q.field(QStringLiteral("ID_INVENTARIO")).setAsInteger(cab(QStringLiteral("ID_INVENTARIO")).asInteger());
}

void TF_InventarioDetalhe::Q_InventarioProdutoBeforePost() {
    auto& q = *Q_InventarioProduto;
    // A refusal leaves as an Abort, and the post does not go through. The code is passed without
    // outer blanks, so " 12 " is checked as "12".
    confere([&] {
        linhas().validaProduto(q.field(QStringLiteral("ID_INVENTARIO_PRODUTO")).asInteger(),
                               q.field(QStringLiteral("CODIGO_PRODUTO")).asString().trimmed(),
                               !q.field(QStringLiteral("SEQUENCIAL_PRODUTO")).isNull());
    });
}

void TF_InventarioDetalhe::Q_InventarioProdutoAfterPost() {
    // The order matters: if applyUpdates throws, commitUpdates is skipped and the grid stays
    // editable.
    Q_InventarioProduto->applyUpdates();
    Q_InventarioProduto->commitUpdates();
    cxGrdInventarioProduto->setEditable(false);
}

void TF_InventarioDetalhe::Q_InventarioProdutoBeforeDelete() {
    auto& q = *Q_InventarioProduto;
    // The inventory id comes from the row itself, not from the header. b_excluiClick counts on a
    // refusal arriving as an Abort before the row is removed, since it then skips its reload.
    confere([&] {
        inventario::LinhasInventario(q.field(QStringLiteral("ID_INVENTARIO")).asInteger())
            .antesDeRemoverProduto(q.field(QStringLiteral("ID_INVENTARIO_PRODUTO")).asInteger(),
                                   q.field(QStringLiteral("SEQUENCIAL_PRODUTO")).asInteger(), situacao());
    });
}

void TF_InventarioDetalhe::Q_InventarioProdutoAfterDelete() {
    // During b_excluiClick this runs inside the callback given to LinhasInventario::remove, so an
    // exception here ends up in that method's recovery branch.
    Q_InventarioProduto->applyUpdates();
    Q_InventarioProduto->commitUpdates();
}

void TF_InventarioDetalhe::Q_InventarioProdutoAfterScroll() {
    // Scrolling can happen while the header is not loaded; there is then no situation to judge by,
    // and the buttons keep their state.
    if (!MainTable || !MainTable->isActive() || MainTable->isEmpty())
        return;
    auto& q = *Q_InventarioProduto;
    const int s = situacao();
    // An empty dataset or a row in edit counts as uncounted, and the short-circuit then skips the
    // lookup. In an Iniciado inventory a counted line therefore disables deletion and a line still
    // being typed does not; a situation other than Pendente or Iniciado disables it in either
    // case.
    const bool semContagem =
        q.isEmpty() || q.isEditing() ||
        !linhas().produtoContado(q.field(QStringLiteral("ID_INVENTARIO_PRODUTO")).asInteger());
    b_exclui->setEnabled((s == catalogo::Pendente || s == catalogo::Iniciado) && semContagem);
    Exclui1->setEnabled(b_exclui->isEnabled());
}

// ---------------------------------------------------------------- address line events

void TF_InventarioDetalhe::Q_InventarioEnderecoBeforeOpen() {
    // With no active header, cab is not read and 0 is bound in place of an inventory id.
    Q_InventarioEndereco->paramByName(QStringLiteral("id_inventario"))
        .setAsInteger(MainTable && MainTable->isActive() ? cab(QStringLiteral("ID_INVENTARIO")).asInteger()
                                                         : 0.0);
}

void TF_InventarioDetalhe::Q_InventarioEnderecoAfterInsert() {
    auto& q = *Q_InventarioEndereco;
    q.field(QStringLiteral("ID_INVENTARIO_ENDERECO"))
        .setAsInteger(inventario::LinhasInventario::novaLinhaEndereco());
    // P_BuscaEndereco and the check before the post read this field, so it has to be filled before
    // a code is entered.
    q.field(QStringLiteral("CODIGO_ALMOXARIFADO"))
        .setAsInteger(cab(QStringLiteral("CODIGO_ALMOXARIFADO")).asInteger());
    q.field(QStringLiteral("ID_INVENTARIO")).setAsInteger(cab(QStringLiteral("ID_INVENTARIO")).asInteger());
}

void TF_InventarioDetalhe::Q_InventarioEnderecoBeforePost() {
    auto& q = *Q_InventarioEndereco;
    // The description is the one P_BuscaEndereco copied into the row, so the lookup has to come
    // before the post.
    confere([&] {
        linhas().validaEndereco(linhaEndereco(), q.field(QStringLiteral("CODIGO_ENDERECO")).asString(),
                                q.field(QStringLiteral("DESCRICAO_ENDERECO")).asString());
    });
}

// The reload that groups a typed line closes and reopens this same dataset, which is still in the
// middle of its post here. It is therefore queued to the event loop, and left out when
// P_AtualizaEnderecos itself did the post, as that method reloads right afterwards.
void TF_InventarioDetalhe::Q_InventarioEnderecoAfterPost() {
    auto& q = *Q_InventarioEndereco;
    q.applyUpdates();
    q.commitUpdates();
    cxGrid_InventarioEndereco->setEditable(false);
    // A typed line joins its chamber's group as soon as the post is over.
    if (!atualizandoEnderecos_)
        QMetaObject::invokeMethod(
            this, [this] { ui::dispatch([this] { P_AtualizaEnderecos(); }); }, Qt::QueuedConnection);
    // An address added to an inventory already started gets its boxes blocked straight away. The
    // fields still belong to the posted row, because the reload comes later in both cases.
    if (situacao() == catalogo::Iniciado)
        P_BloqueiaEtiquetasEndereco(q.field(QStringLiteral("ID_ENDERECO_ALMOXARIFADO")).asInteger(), 1,
                                    q.field(QStringLiteral("ID_INVENTARIO")).asInteger());
}

void TF_InventarioDetalhe::Q_InventarioEnderecoBeforeDelete() {
    auto& q = *Q_InventarioEndereco;
    confere([&] {
        inventario::LinhasInventario(q.field(QStringLiteral("ID_INVENTARIO")).asInteger())
            .antesDeRemoverEndereco(linhaEndereco(), situacao());
    });
}

void TF_InventarioDetalhe::Q_InventarioEnderecoAfterDelete() {
    Q_InventarioEndereco->applyUpdates();
    Q_InventarioEndereco->commitUpdates();
}

void TF_InventarioDetalhe::Q_InventarioEnderecoAfterScroll() {
    auto& q = *Q_InventarioEndereco;
    // P_AtualizaEnderecos reloads with the controls disabled; without this test, each scroll event
    // during the reload could cost a count query.
    if (q.controlsDisabled() || !MainTable || !MainTable->isActive() || MainTable->isEmpty())
        return;
    const int s = situacao();
    // A row in edit may not be stored yet, so it is taken as 0 without a query. Deletion needs
    // exactly 0: one count is enough to disable it.
    const long long qtd =
        q.isEmpty() || q.isEditing()
            ? 0
            : inventario::LinhasInventario(q.field(QStringLiteral("ID_INVENTARIO")).asInteger())
                  .contagensEndereco(q.field(QStringLiteral("ID_INVENTARIO_ENDERECO")).asInteger());
    b_exclui->setEnabled((s == catalogo::Pendente || s == catalogo::Iniciado) && qtd == 0);
    Exclui1->setEnabled(b_exclui->isEnabled());
}

// ---------------------------------------------------------------- box blocking

void TF_InventarioDetalhe::P_BloqueiaEtiquetasEndereco(qint64 idEndereco, int operacao, qint64 idInventario) {
    inventario::LinhasInventario(idInventario).bloqueiaEtiquetasEndereco(idEndereco, operacao);
}

// ---------------------------------------------------------------- bulk inclusion

void TF_InventarioDetalhe::b_IncluiProdutosAlmoxarifadoClick() {
    editaCabecalho();
    if (modoEndereco()) {
        // The dialog writes each inclusion in a transaction of its own.
        struct Depois {
            TF_InventarioDetalhe* self;
            ~Depois() {
                // Runs on every way out of this branch: after the dialog closes, and also when the
                // post or the dialog throws. The dialog is destroyed first, being declared later.
                // The refresh goes through ui::dispatch because an exception leaving a destructor
                // would end the program.
                ui::dispatch([this] {
                    self->P_AtualizaEnderecos();
                    self->P_HabilitaBotoes(self->situacao());
                });
            }
        } depois{this};
        // A line still open is written before the dialog adds others. If this post throws, the
        // dialog is not opened, but the refresh above still takes place.
        if (Q_InventarioEndereco->isEditing())
            Q_InventarioEndereco->post();
        // The unique_ptr deletes the dialog at the end of the branch, which also detaches it from
        // its Qt parent and sets the global QPointer to null.
        F_InventarioDetalheIncluirEndereco = new TF_InventarioDetalheIncluirEndereco(linhas(), this);
        std::unique_ptr<TF_InventarioDetalheIncluirEndereco> dialogo(
            F_InventarioDetalheIncluirEndereco.data());
        ui::execModal(*dialogo);
        return;
    }

    try {
        // The products are reopened on both paths, so the grid shows the stored rows even after a
        // failure; the exception then goes on to the caller.
        linhas().incluiProdutosAlmoxarifado();
    } catch (...) {
        P_AbreProdutos(cab(QStringLiteral("ID_INVENTARIO")).asInteger());
        throw;
    }
    P_AbreProdutos(cab(QStringLiteral("ID_INVENTARIO")).asInteger());
    P_HabilitaBotoes(situacao());
}

// ---------------------------------------------------------------- removing

void TF_InventarioDetalhe::b_excluiClick() {
    // A reference to the dataset of the current mode, so the same steps serve products and
    // addresses.
    db::Query& q = linhasAtuais();
    if (!q.isActive() || q.isEmpty()) {
        advertencia(QStringLiteral("Não existe nenhum registro para ser excluído!"));
        core::abort();
    }
    // The line, what hangs off it and its boxes go together or not at all; on a failure the grid
    // shows again what the database holds.
    try {
        // q.remove() sets off the before-delete check and the after-delete write, so both run
        // within this call.
        inventario::LinhasInventario::remove([&q] { q.remove(); });
    } catch (const core::Abort&) {
        // Refused by the checks before anything was written: the line stays where it is.
        throw;
    } catch (...) {
        try {
            // The cached removal is dropped before the rows are reloaded. An error during this
            // recovery is swallowed, so the throw at the end passes on the original exception and
            // not a later one.
            q.cancelUpdates();
            if (modoEndereco())
                P_AtualizaEnderecos();
            else
                P_AbreProdutos(cab(QStringLiteral("ID_INVENTARIO")).asInteger());
            P_HabilitaBotoes(situacao());
        } catch (...) {
        }
        throw;
    }
    // Removing the last line puts the header back to Pendente: an Iniciado inventory with a single
    // line becomes Pendente once that line is gone. The header has to be in edit before its fields
    // are set, and this method does not post it.
    if (!q.isActive() || q.isEmpty()) {
        if (!MainTable->isEditing())
            MainTable->edit();
        cab(QStringLiteral("SITUACAO")).setAsInteger(catalogo::Pendente);
        cab(QStringLiteral("DESCRICAO_SITUACAO"))
            .setAsString(catalogo::descricaoSituacao(catalogo::Pendente));
        P_MostraCabecalho();
    }
    if (modoEndereco())
        P_AtualizaEnderecos();
    // Called last so that the buttons are set from the situation as it stands after a possible
    // return to Pendente.
    P_HabilitaBotoes(situacao());
}
