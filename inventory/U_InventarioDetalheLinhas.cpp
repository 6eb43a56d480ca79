// Lines of the inventory detail screen: products or storage addresses, their code cells,
// searches, checks, immediate writing and deletion, bulk inclusion and box blocking.
#include "inventory/U_InventarioDetalhe.h"

#include "host/U_VORNA.h"
#include "inventory/Catalogo.h"
#include "inventory/Pesquisa.h"
#include "inventory/U_Inventario.h"
#include "inventory/U_InventarioDetalheIncluirEndereco.h"
#include "platform/core/Errors.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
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

const QString kMensagemContagem =
    QStringLiteral("Atenção! Não é possível excluir o item pois ja existe contagem realizada do mesmo.");

void advertencia(const QString& texto) {
    ui::messageDialog(texto, catalogo::kAdvertencia, ui::Icon::Warning, ui::Button::Ok);
}

void erro(const QString& texto) {
    ui::messageDialog(texto, catalogo::kErro, ui::Icon::Error, ui::Button::Ok);
}

// The five parts of an address cut from its upper-case description by the chamber's layout.
QString partesEndereco() {
    return QStringLiteral("       substr(upper(e.descricao), c.posicao_camara, c.tamanho_camara) camara,\n"
                          "       substr(upper(e.descricao), c.posicao_rua, c.tamanho_rua) rua,\n"
                          "       substr(upper(e.descricao), c.posicao_coluna, c.tamanho_coluna) coluna,\n"
                          "       substr(upper(e.descricao), c.posicao_nivel, c.tamanho_nivel) nivel,\n"
                          "       substr(upper(e.descricao), c.posicao_apto, c.tamanho_apto) apto");
}

QToolButton* botaoLateral(QWidget* parent, const char* nome, const QString& texto, const QString& dica) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(nome));
    b->setText(texto);
    b->setToolTip(dica);
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // As wide as the widest caption of the column of buttons, never narrower than its own.
    b->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    return b;
}

} // namespace

void TF_InventarioDetalhe::criaLinhas() {
    auto* corpo = new QWidget(ClientArea);
    auto* h = new QHBoxLayout(corpo);
    h->setContentsMargins(0, 0, 0, 0);
    auto* grades = new QWidget(corpo);
    auto* v = new QVBoxLayout(grades);
    v->setContentsMargins(0, 0, 0, 0);
    h->addWidget(grades, 1);

    // Product lines.
    Q_InventarioProduto = new db::Query(QStringLiteral("Data_Base"), this);
    Q_InventarioProduto->setObjectName(QStringLiteral("Q_InventarioProduto"));
    Q_InventarioProduto->setSql(QStringList{
        QStringLiteral("select /*PRG #8262*/ ip.*, p.codigo_produto, p.descricao descricao_produto"),
        QStringLiteral("  from vorna_pcp.inventario_produto ip"),
        QStringLiteral("  join vorna_ven.produto p on ip.sequencial_produto = p.sequencial_produto"),
        QStringLiteral(" where ip.id_inventario = :id_inventario"),
    });
    UPD_InventarioProduto = new db::UpdateSql(this);
    UPD_InventarioProduto->insertSql = QStringList{
        QStringLiteral("insert /*PRG #8262*/ into vorna_pcp.inventario_produto"),
        QStringLiteral("  (id_inventario_produto, id_inventario, sequencial_produto)"),
        QStringLiteral("values (:ID_INVENTARIO_PRODUTO, :ID_INVENTARIO, :SEQUENCIAL_PRODUTO)"),
    };
    UPD_InventarioProduto->modifySql = QStringList{
        QStringLiteral("update /*PRG #8262*/ vorna_pcp.inventario_produto"),
        QStringLiteral("   set id_inventario_produto = :ID_INVENTARIO_PRODUTO,"),
        QStringLiteral("       id_inventario = :ID_INVENTARIO,"),
        QStringLiteral("       sequencial_produto = :SEQUENCIAL_PRODUTO"),
        QStringLiteral(" where id_inventario_produto = :OLD_ID_INVENTARIO_PRODUTO"),
    };
    UPD_InventarioProduto->deleteSql = QStringList{
        QStringLiteral("delete /*PRG #8262*/ from vorna_pcp.inventario_produto"),
        QStringLiteral(" where id_inventario_produto = :OLD_ID_INVENTARIO_PRODUTO"),
    };
    Q_InventarioProduto->setCachedUpdates(true);
    Q_InventarioProduto->setUpdateObject(UPD_InventarioProduto);
    Q_InventarioProduto->afterInsert = [this](db::Query&) { Q_InventarioProdutoAfterInsert(); };
    Q_InventarioProduto->beforePost = [this](db::Query&) { Q_InventarioProdutoBeforePost(); };
    Q_InventarioProduto->afterPost = [this](db::Query&) { Q_InventarioProdutoAfterPost(); };
    Q_InventarioProduto->beforeDelete = [this](db::Query&) { Q_InventarioProdutoBeforeDelete(); };
    Q_InventarioProduto->afterDelete = [this](db::Query&) { Q_InventarioProdutoAfterDelete(); };
    Q_InventarioProduto->afterScroll = [this](db::Query&) { Q_InventarioProdutoAfterScroll(); };
    Q_InventarioProduto->fieldSettings(QStringLiteral("CODIGO_PRODUTO")).onChange = [this](db::Field& f) {
        if (!validandoCodigo_)
            DBTVInventarioProdutoCODIGO_PRODUTOPropertiesValidate(f.value());
    };

    Pnl_InventarioProduto = new QWidget(grades);
    Pnl_InventarioProduto->setObjectName(QStringLiteral("Pnl_InventarioProduto"));
    auto* pv = new QVBoxLayout(Pnl_InventarioProduto);
    pv->setContentsMargins(0, 0, 0, 0);
    cxGrdInventarioProduto = new ui::Grid(Pnl_InventarioProduto);
    cxGrdInventarioProduto->setObjectName(QStringLiteral("cxGrdInventarioProduto"));
    DBTVInventarioProduto = cxGrdInventarioProduto;
    cxGrdInventarioProduto->setQuery(Q_InventarioProduto);
    {
        ui::GridColumn codigo;
        codigo.fieldName = QStringLiteral("CODIGO_PRODUTO");
        codigo.caption = QStringLiteral("Código");
        codigo.width = 90;
        ui::GridColumn descricao;
        descricao.fieldName = QStringLiteral("DESCRICAO_PRODUTO");
        descricao.caption = QStringLiteral("Descrição");
        descricao.width = 400;
        descricao.readOnly = true;
        descricao.footer = ui::Summary::Count;
        cxGrdInventarioProduto->setColumns({codigo, descricao});
    }
    cxGrdInventarioProduto->setFooterVisible(true);
    cxGrdInventarioProduto->setColumnsFitContents(true);
    cxGrdInventarioProduto->setEditable(false);
    cxGrdInventarioProduto->model()->setImmediatePost(true);
    cxGrdInventarioProduto->setContextMenuPolicy(Qt::CustomContextMenu);
    pv->addWidget(cxGrdInventarioProduto);
    v->addWidget(Pnl_InventarioProduto, 1);

    // Address lines.
    Q_InventarioEndereco = new db::Query(QStringLiteral("Data_Base"), this);
    Q_InventarioEndereco->setObjectName(QStringLiteral("Q_InventarioEndereco"));
    Q_InventarioEndereco->setSql(
        QStringLiteral(
            "select /*PRG #8262*/ ie.id_inventario_endereco, ie.id_inventario, ie.codigo_almoxarifado,\n"
            "       ie.id_endereco_almoxarifado, e.busca codigo_endereco, e.descricao descricao_endereco,\n"
            "       e.id_camara, c.codigo_camara, c.codigo_camara || ' - ' || c.descricao "
            "descricao_camara,\n") +
        partesEndereco() +
        QStringLiteral("\n  from vorna_pcp.inventario_endereco ie\n"
                       " inner join vorna_mat.endereco_almoxarifado e\n"
                       "    on e.id_endereco_almoxarifado = ie.id_endereco_almoxarifado\n"
                       "   and e.codigo_almoxarifado = ie.codigo_almoxarifado\n"
                       " inner join vorna_mat.camara c on c.id_camara = e.id_camara\n"
                       " where ie.privado = 0\n"
                       "   and ie.id_inventario = :id_inventario\n"
                       " order by e.id_camara, e.busca"));
    Update_InventarioEndereco = new db::UpdateSql(this);
    Update_InventarioEndereco->insertSql = QStringList{
        QStringLiteral("insert /*PRG #8262*/ into vorna_pcp.inventario_endereco"),
        QStringLiteral(
            "  (id_inventario_endereco, id_inventario, codigo_almoxarifado, id_endereco_almoxarifado)"),
        QStringLiteral("values (:ID_INVENTARIO_ENDERECO, :ID_INVENTARIO, :CODIGO_ALMOXARIFADO, "
                       ":ID_ENDERECO_ALMOXARIFADO)"),
    };
    Update_InventarioEndereco->modifySql = QStringList{
        QStringLiteral("update /*PRG #8262*/ vorna_pcp.inventario_endereco"),
        QStringLiteral("   set id_inventario_endereco = :ID_INVENTARIO_ENDERECO,"),
        QStringLiteral("       id_inventario = :ID_INVENTARIO,"),
        QStringLiteral("       codigo_almoxarifado = :CODIGO_ALMOXARIFADO,"),
        QStringLiteral("       id_endereco_almoxarifado = :ID_ENDERECO_ALMOXARIFADO"),
        QStringLiteral(" where id_inventario_endereco = :OLD_ID_INVENTARIO_ENDERECO"),
    };
    Update_InventarioEndereco->deleteSql = QStringList{
        QStringLiteral("delete /*PRG #8262*/ from vorna_pcp.inventario_endereco"),
        QStringLiteral(" where id_inventario_endereco = :OLD_ID_INVENTARIO_ENDERECO"),
    };
    Q_InventarioEndereco->setCachedUpdates(true);
    Q_InventarioEndereco->setUpdateObject(Update_InventarioEndereco);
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

    Pnl_InventarioEndereco = new QWidget(grades);
    Pnl_InventarioEndereco->setObjectName(QStringLiteral("Pnl_InventarioEndereco"));
    auto* ev = new QVBoxLayout(Pnl_InventarioEndereco);
    ev->setContentsMargins(0, 0, 0, 0);
    cxGrid_InventarioEndereco = new ui::Grid(Pnl_InventarioEndereco);
    cxGrid_InventarioEndereco->setObjectName(QStringLiteral("cxGrid_InventarioEndereco"));
    View_InventarioEndereco = cxGrid_InventarioEndereco;
    cxGrid_InventarioEndereco->setQuery(Q_InventarioEndereco);
    {
        auto coluna = [](const char* campo, const char* titulo, int largura, bool somenteLeitura) {
            ui::GridColumn c;
            c.fieldName = QString::fromLatin1(campo);
            c.caption = QString::fromUtf8(titulo);
            c.width = largura;
            c.readOnly = somenteLeitura;
            return c;
        };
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
        colunas[2].visible = false;
        cxGrid_InventarioEndereco->setColumns(std::move(colunas));
    }
    cxGrid_InventarioEndereco->setFooterVisible(true);
    cxGrid_InventarioEndereco->setColumnsFitContents(true);
    cxGrid_InventarioEndereco->setEditable(false);
    cxGrid_InventarioEndereco->model()->setImmediatePost(true);
    cxGrid_InventarioEndereco->setContextMenuPolicy(Qt::CustomContextMenu);
    ev->addWidget(cxGrid_InventarioEndereco);
    v->addWidget(Pnl_InventarioEndereco, 1);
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
    for (QToolButton* b : {b_adiciona, b_modifica, b_exclui, b_IncluiProdutosAlmoxarifado, b_inicia,
                           b_finaliza, b_desfaz_finaliza, SpB_VisualizarFechamento})
        lado->addWidget(b);
    lado->addStretch();
    h->addWidget(pnlBotoesLateral);
    ClientLayout->addWidget(corpo, 1);

    ui::onClicked(b_adiciona, this, [this] { b_adicionaClick(); });
    ui::onClicked(b_modifica, this, [this] { b_modificaClick(); });
    ui::onClicked(b_exclui, this, [this] { b_excluiClick(); });
    ui::onClicked(b_IncluiProdutosAlmoxarifado, this, [this] { b_IncluiProdutosAlmoxarifadoClick(); });
    ui::onTriggered(Adiciona1, this, [this] { Adiciona1Click(); });
    ui::onTriggered(Modifica1, this, [this] { Modifica1Click(); });
    ui::onTriggered(Exclui1, this, [this] { Exclui1Click(); });
    for (ui::Grid* grade : {cxGrdInventarioProduto, cxGrid_InventarioEndereco}) {
        ui::connectGuarded(grade, &QWidget::customContextMenuRequested, this,
                           [this, grade](const QPoint& p) { PopupMenu2->popup(grade->mapToGlobal(p)); });
        grade->addActions({Adiciona1, Modifica1, Exclui1});
    }
}

// ---------------------------------------------------------------- adding and changing

void TF_InventarioDetalhe::b_adicionaClick() {
    editaCabecalho();
    try {
        if (modoEndereco()) {
            cxGrid_InventarioEndereco->view()->setFocus();
            cxGrid_InventarioEndereco->setCurrentColumn(0);
            Q_InventarioEndereco->append();
            cxGrid_InventarioEndereco->setEditable(true);
        } else {
            cxGrdInventarioProduto->view()->setFocus();
            cxGrdInventarioProduto->setCurrentColumn(0);
            Q_InventarioProduto->append();
            cxGrdInventarioProduto->setEditable(true);
        }
    } catch (...) {
    }
    P_HabilitaBotoes(situacao());
}

void TF_InventarioDetalhe::b_modificaClick() {
    editaCabecalho();
    try {
        if (modoEndereco()) {
            cxGrid_InventarioEndereco->view()->setFocus();
            cxGrid_InventarioEndereco->setCurrentColumn(0);
            Q_InventarioEndereco->edit();
            cxGrid_InventarioEndereco->setEditable(true);
        } else {
            cxGrdInventarioProduto->view()->setFocus();
            cxGrdInventarioProduto->setCurrentColumn(0);
            Q_InventarioProduto->edit();
            cxGrdInventarioProduto->setEditable(true);
        }
    } catch (...) {
    }
    P_HabilitaBotoes(situacao());
}

// ---------------------------------------------------------------- product code cell

void TF_InventarioDetalhe::DBTVInventarioProdutoCODIGO_PRODUTOPropertiesButtonClick() {
    const QString id = QString::number(catalogo::inteiro(cab(QStringLiteral("ID_INVENTARIO")).value()));
    const QVariant v = inventario::pesquisa(
        QStringLiteral(
            "SELECT /*PRG #8262*/ codigo_produto \"Código\", descricao \"Descrição\" FROM vorna_ven.produto "
            "P WHERE NOT EXISTS (select 1 from vorna_pcp.inventario_produto I                     where "
            "I.sequencial_produto = P.sequencial_produto                       and I.id_inventario      = ") +
            id + QStringLiteral(" )"),
        1, 2, 3, QStringLiteral("Descrição"));
    if (db::isNullValue(v))
        return;
    if (!Q_InventarioProduto->isEditing())
        Q_InventarioProduto->edit();
    validandoCodigo_ = true;
    struct Fim {
        bool& b;
        ~Fim() { b = false; }
    } fim{validandoCodigo_};
    Q_InventarioProduto->field(QStringLiteral("CODIGO_PRODUTO")).setAsString(db::valueText(v));
    P_BuscaProduto();
}

void TF_InventarioDetalhe::DBTVInventarioProdutoCODIGO_PRODUTOPropertiesValidate(const QVariant& valor) {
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

void TF_InventarioDetalhe::P_BuscaProduto() {
    auto& q = *Q_InventarioProduto;
    const QString codigo = q.field(QStringLiteral("CODIGO_PRODUTO")).asString();
    q.field(QStringLiteral("SEQUENCIAL_PRODUTO"))
        .setValue(BuscaValor(QStringLiteral("vorna_ven.produto"), QStringLiteral("sequencial_produto"),
                             QStringLiteral("codigo_produto"), codigo));
    q.field(QStringLiteral("DESCRICAO_PRODUTO"))
        .setValue(BuscaValor(QStringLiteral("vorna_ven.produto"), QStringLiteral("descricao"),
                             QStringLiteral("codigo_produto"), codigo));
}

// ---------------------------------------------------------------- address code cell

void TF_InventarioDetalhe::View_InventarioEnderecoCODIGO_ENDERECOPropertiesButtonClick() {
    const QString id = QString::number(catalogo::inteiro(cab(QStringLiteral("ID_INVENTARIO")).value()));
    const QString almox =
        QString::number(catalogo::inteiro(cab(QStringLiteral("CODIGO_ALMOXARIFADO")).value()));
    const QVariant v = inventario::pesquisa(
        QStringLiteral("select /*PRG #8262*/ e.busca \"Código End.\", e.descricao \"Descrição End.\",\n"
                       "       c.codigo_camara \"Código Câmara\", c.descricao \"Descrição Câmara\", "
                       "c.id_camara \"Id Câmara\"\n"
                       "  from vorna_mat.endereco_almoxarifado e\n"
                       " inner join vorna_mat.camara c on c.id_camara = e.id_camara\n"
                       " where not exists (select 1\n"
                       "                     from vorna_pcp.inventario iv, vorna_pcp.operacao_inventario op\n"
                       "                    where op.id_endereco_almoxarifado = e.id_endereco_almoxarifado\n"
                       "                      and op.codigo_operacao = iv.codigo_operacao\n"
                       "                      and iv.id_inventario = ") +
            id +
            QStringLiteral(")\n"
                           "   and c.ativo = 1\n"
                           "   and e.codigo_almoxarifado = ") +
            almox +
            QStringLiteral("\n   and e.ativo = 1\n"
                           " group by e.busca, e.descricao, c.codigo_camara, c.descricao, c.id_camara\n"
                           " order by c.codigo_camara, e.busca"),
        1, 2, 3, QStringLiteral("Descrição End."));
    if (db::isNullValue(v))
        return;
    if (!Q_InventarioEndereco->isEditing())
        Q_InventarioEndereco->edit();
    {
        validandoCodigo_ = true;
        struct Fim {
            bool& b;
            ~Fim() { b = false; }
        } fim{validandoCodigo_};
        Q_InventarioEndereco->field(QStringLiteral("CODIGO_ENDERECO")).setValue(v);
    }
    P_BuscaEndereco();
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
    auto& linha = *Q_InventarioEndereco;
    db::Query q(QStringLiteral("Data_Base"));
    q.setSql(
        QStringLiteral("select /*PRG #8262*/ c.codigo_camara, c.descricao Descricao_Camara, e.busca,\n"
                       "       e.id_endereco_almoxarifado, e.descricao Descricao_endereco, c.id_camara,\n") +
        partesEndereco() +
        QStringLiteral("\n  from vorna_mat.endereco_almoxarifado e\n"
                       " inner join vorna_mat.camara c on c.id_camara = e.id_camara\n"
                       " where not exists (select 1\n"
                       "                     from vorna_pcp.inventario iv, vorna_pcp.operacao_inventario op\n"
                       "                    where op.id_endereco_almoxarifado = e.id_endereco_almoxarifado\n"
                       "                      and op.codigo_operacao = iv.codigo_operacao\n"
                       "                      and iv.id_inventario = :id_inventario)\n"
                       "   and c.ativo = 1\n"
                       "   and e.codigo_almoxarifado = :codigo_almoxarifado\n"
                       "   and e.ativo = 1\n"
                       "   and e.busca = :busca"));
    q.paramByName(QStringLiteral("busca"))
        .setAsFloat(linha.field(QStringLiteral("CODIGO_ENDERECO")).asFloat());
    q.paramByName(QStringLiteral("codigo_almoxarifado"))
        .setAsInteger(linha.field(QStringLiteral("CODIGO_ALMOXARIFADO")).asInteger());
    q.paramByName(QStringLiteral("id_inventario"))
        .setAsInteger(cab(QStringLiteral("ID_INVENTARIO")).asInteger());
    q.open();
    if (q.isEmpty()) {
        advertencia(QStringLiteral("Endereço inválido ou não cadastrado."));
        core::abort();
    }
    for (const char* campo : {"ID_ENDERECO_ALMOXARIFADO", "DESCRICAO_ENDERECO", "CODIGO_CAMARA",
                              "DESCRICAO_CAMARA", "RUA", "COLUNA", "NIVEL", "APTO"}) {
        const QString nome = QString::fromLatin1(campo);
        linha.field(nome).setValue(q.field(nome).value());
    }
}

void TF_InventarioDetalhe::P_AtualizaEnderecos() {
    auto& q = *Q_InventarioEndereco;
    if (!q.isActive())
        return;
    if (q.isEditing()) {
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
    q.disableControls();
    try {
        q.close();
        q.open();
        if (q.recordCount() > 1 && !db::isNullValue(chave))
            q.locate(QStringLiteral("ID_INVENTARIO_ENDERECO"), chave);
    } catch (...) {
        q.enableControls();
        throw;
    }
    q.enableControls();
    cxGrid_InventarioEndereco->setGroupColumn(QStringLiteral("DESCRICAO_CAMARA"));
    cxGrid_InventarioEndereco->expandAll();
}

// ---------------------------------------------------------------- product line events

void TF_InventarioDetalhe::Q_InventarioProdutoAfterInsert() {
    auto& q = *Q_InventarioProduto;
    q.field(QStringLiteral("ID_INVENTARIO_PRODUTO"))
        .setAsInteger(qlonglong(ProximoSequencial(catalogo::kSqInventarioProduto)));
    q.field(QStringLiteral("ID_INVENTARIO")).setAsInteger(cab(QStringLiteral("ID_INVENTARIO")).asInteger());
}

void TF_InventarioDetalhe::Q_InventarioProdutoBeforePost() {
    auto& q = *Q_InventarioProduto;
    const QString codigo = q.field(QStringLiteral("CODIGO_PRODUTO")).asString().trimmed();
    if (codigo.isEmpty()) {
        advertencia(QStringLiteral("Informe o produto para poder gravar o item !"));
        core::abort();
    }
    // A code the look-up did not find: said plainly, not as a missing column on the insert.
    if (q.field(QStringLiteral("SEQUENCIAL_PRODUTO")).isNull()) {
        advertencia(QStringLiteral("Produto ") + codigo + QStringLiteral(" não cadastrado no Sistema!"));
        core::abort();
    }
    db::Query dup(QStringLiteral("Data_Base"));
    dup.setSql(QStringList{
        QStringLiteral("select /*PRG #8262*/ 1"),
        QStringLiteral("  from vorna_pcp.inventario_produto ip"),
        QStringLiteral("  join vorna_ven.produto p on p.sequencial_produto = ip.sequencial_produto"),
        QStringLiteral(" where ip.id_inventario = :id_inventario"),
        QStringLiteral("   and p.codigo_produto = :codigo_produto"),
        QStringLiteral("   and ip.id_inventario_produto <> :id_inventario_produto"),
    });
    dup.paramByName(QStringLiteral("id_inventario"))
        .setAsInteger(cab(QStringLiteral("ID_INVENTARIO")).asInteger());
    // Product codes are text in the host database: the code travels as typed.
    dup.paramByName(QStringLiteral("codigo_produto")).setAsString(codigo);
    dup.paramByName(QStringLiteral("id_inventario_produto"))
        .setAsInteger(q.field(QStringLiteral("ID_INVENTARIO_PRODUTO")).asInteger());
    dup.open();
    if (!dup.isEmpty()) {
        erro(QStringLiteral("O produto ") + codigo + QStringLiteral(" já foi incluído no inventário!!!"));
        core::abort();
    }
}

void TF_InventarioDetalhe::Q_InventarioProdutoAfterPost() {
    Q_InventarioProduto->applyUpdates();
    Q_InventarioProduto->commitUpdates();
    cxGrdInventarioProduto->setEditable(false);
}

void TF_InventarioDetalhe::Q_InventarioProdutoBeforeDelete() {
    auto& q = *Q_InventarioProduto;
    const int s = situacao();
    const qint64 idLinha = q.field(QStringLiteral("ID_INVENTARIO_PRODUTO")).asInteger();
    db::Query contagem(QStringLiteral("Data_Base"));
    // Readings of this inventory only, as the other checks of readings do.
    contagem.setSql(QStringList{
        QStringLiteral("SELECT 1                                                     "),
        QStringLiteral("FROM VORNA_PCP.INVENTARIO_CONTAGEM I                         "),
        QStringLiteral("WHERE I.ID_INVENTARIO_PRODUTO = :ID_INVENTARIO_PRODUTO       "),
        QStringLiteral("UNION ALL                                                    "),
        QStringLiteral("(SELECT 1                                                    "),
        QStringLiteral("     FROM VORNA_PCP.INVENTARIO_CODBAR T                      "),
        QStringLiteral("    WHERE T.SEQUENCIAL_PRODUTO  = :SEQUENCIAL_PRODUTO        "),
        QStringLiteral("      AND T.ID_INVENTARIO = :ID_INVENTARIO                   "),
        QStringLiteral("    LIMIT 1)                                                 "),
    });
    contagem.paramByName(QStringLiteral("ID_INVENTARIO_PRODUTO")).setAsInteger(idLinha);
    contagem.paramByName(QStringLiteral("SEQUENCIAL_PRODUTO"))
        .setAsInteger(q.field(QStringLiteral("SEQUENCIAL_PRODUTO")).asInteger());
    contagem.paramByName(QStringLiteral("ID_INVENTARIO"))
        .setAsInteger(q.field(QStringLiteral("ID_INVENTARIO")).asInteger());
    contagem.open();
    if (!contagem.isEmpty() && s != catalogo::Pendente) {
        erro(kMensagemContagem);
        core::abort();
    }
    db::Query ocorrencias(QStringLiteral("Data_Base"));
    ocorrencias.setSql(QStringLiteral(" DELETE FROM    vorna_pcp.inventario_ocorrencias io  WHERE "
                                      "io.id_inventario_produto         = :ID_INVENTARIO_PRODUTO"));
    ocorrencias.paramByName(QStringLiteral("ID_INVENTARIO_PRODUTO")).setAsInteger(idLinha);
    ocorrencias.execSql();
}

void TF_InventarioDetalhe::Q_InventarioProdutoAfterDelete() {
    Q_InventarioProduto->applyUpdates();
    Q_InventarioProduto->commitUpdates();
}

void TF_InventarioDetalhe::Q_InventarioProdutoAfterScroll() {
    if (!MainTable || !MainTable->isActive() || MainTable->isEmpty())
        return;
    auto& q = *Q_InventarioProduto;
    const int s = situacao();
    bool semContagem = true;
    if (!q.isEmpty() && !q.isEditing()) {
        db::Query c(QStringLiteral("Data_Base"));
        c.setSql(QStringList{QStringLiteral("select 1"),
                             QStringLiteral("FROM VORNA_PCP.INVENTARIO_CONTAGEM I "),
                             QStringLiteral("WHERE I.ID_INVENTARIO_PRODUTO = :ID_INVENTARIO_PRODUTO"),
                             QStringLiteral("LIMIT 1")});
        c.paramByName(QStringLiteral("ID_INVENTARIO_PRODUTO"))
            .setAsInteger(q.field(QStringLiteral("ID_INVENTARIO_PRODUTO")).asInteger());
        c.open();
        semContagem = c.isEmpty();
    }
    b_exclui->setEnabled((s == catalogo::Pendente || s == catalogo::Iniciado) && semContagem);
    Exclui1->setEnabled(b_exclui->isEnabled());
}

// ---------------------------------------------------------------- address line events

void TF_InventarioDetalhe::Q_InventarioEnderecoBeforeOpen() {
    Q_InventarioEndereco->paramByName(QStringLiteral("id_inventario"))
        .setAsInteger(MainTable && MainTable->isActive() ? cab(QStringLiteral("ID_INVENTARIO")).asInteger()
                                                         : 0.0);
}

void TF_InventarioDetalhe::Q_InventarioEnderecoAfterInsert() {
    auto& q = *Q_InventarioEndereco;
    q.field(QStringLiteral("ID_INVENTARIO_ENDERECO"))
        .setAsInteger(qlonglong(ProximoSequencial(catalogo::kSqInventarioEndereco)));
    q.field(QStringLiteral("CODIGO_ALMOXARIFADO"))
        .setAsInteger(cab(QStringLiteral("CODIGO_ALMOXARIFADO")).asInteger());
    q.field(QStringLiteral("ID_INVENTARIO")).setAsInteger(cab(QStringLiteral("ID_INVENTARIO")).asInteger());
}

void TF_InventarioDetalhe::Q_InventarioEnderecoBeforePost() {
    auto& q = *Q_InventarioEndereco;
    if (q.field(QStringLiteral("CODIGO_ENDERECO")).asString().trimmed().isEmpty()) {
        advertencia(QStringLiteral("Informe o código do endereço para poder gravar !"));
        core::abort();
    }
    db::Query dup(QStringLiteral("Data_Base"));
    dup.setSql(QStringList{
        QStringLiteral("select /*PRG #8262*/ 1"),
        QStringLiteral("  from vorna_pcp.inventario_endereco ie"),
        QStringLiteral(" inner join vorna_mat.endereco_almoxarifado e"),
        QStringLiteral("    on e.id_endereco_almoxarifado = ie.id_endereco_almoxarifado"),
        QStringLiteral("   and e.codigo_almoxarifado = ie.codigo_almoxarifado"),
        QStringLiteral(" where ie.id_endereco_almoxarifado = :id_endereco_almoxarifado"),
        QStringLiteral("   and ie.codigo_almoxarifado = :codigo_almoxarifado"),
        QStringLiteral("   and ie.id_inventario = :id_inventario"),
        QStringLiteral("   and ie.id_inventario_endereco <> :id_inventario_endereco"),
    });
    dup.paramByName(QStringLiteral("id_endereco_almoxarifado"))
        .setAsInteger(q.field(QStringLiteral("ID_ENDERECO_ALMOXARIFADO")).asInteger());
    dup.paramByName(QStringLiteral("codigo_almoxarifado"))
        .setAsInteger(cab(QStringLiteral("CODIGO_ALMOXARIFADO")).asInteger());
    dup.paramByName(QStringLiteral("id_inventario"))
        .setAsInteger(cab(QStringLiteral("ID_INVENTARIO")).asInteger());
    dup.paramByName(QStringLiteral("id_inventario_endereco"))
        .setAsInteger(q.field(QStringLiteral("ID_INVENTARIO_ENDERECO")).asInteger());
    dup.open();
    if (!dup.isEmpty()) {
        erro(QStringLiteral("O Endereço ") + q.field(QStringLiteral("CODIGO_ENDERECO")).asString() +
             QStringLiteral(" - ") + q.field(QStringLiteral("DESCRICAO_ENDERECO")).asString() +
             QStringLiteral(" já foi incluído no inventário!!!"));
        core::abort();
    }
}

void TF_InventarioDetalhe::Q_InventarioEnderecoAfterPost() {
    auto& q = *Q_InventarioEndereco;
    q.applyUpdates();
    q.commitUpdates();
    cxGrid_InventarioEndereco->setEditable(false);
    // A typed line joins its chamber's group as soon as the post is over.
    if (!atualizandoEnderecos_)
        QMetaObject::invokeMethod(
            this, [this] { ui::dispatch([this] { P_AtualizaEnderecos(); }); }, Qt::QueuedConnection);
    if (situacao() == catalogo::Iniciado)
        P_BloqueiaEtiquetasEndereco(q.field(QStringLiteral("ID_ENDERECO_ALMOXARIFADO")).asInteger(), 1,
                                    q.field(QStringLiteral("ID_INVENTARIO")).asInteger());
}

void TF_InventarioDetalhe::Q_InventarioEnderecoBeforeDelete() {
    auto& q = *Q_InventarioEndereco;
    const int s = situacao();
    const qint64 idLinha = q.field(QStringLiteral("ID_INVENTARIO_ENDERECO")).asInteger();
    const qint64 idInventario = q.field(QStringLiteral("ID_INVENTARIO")).asInteger();
    const qint64 idEndereco = q.field(QStringLiteral("ID_ENDERECO_ALMOXARIFADO")).asInteger();

    db::Query contagem(QStringLiteral("Data_Base"));
    // A pallet counted at the address is a count too, even before its boxes are counted (the
    // address line could not be deleted under it anyway).
    contagem.setSql(QStringList{
        QStringLiteral("SELECT COUNT(IP.ID_INVENTARIO_ENDERECO)"),
        QStringLiteral("       + (SELECT COUNT(*) FROM VORNA_PCP.INVENTARIO_CONTAGEM_PALLET P"),
        QStringLiteral("           WHERE P.ID_INVENTARIO_ENDERECO = :ID_INVENTARIO_ENDERECO) QTD"),
        QStringLiteral("  FROM VORNA_PCP.INVENTARIO_PRODUTO T"),
        QStringLiteral(" INNER JOIN VORNA_PCP.INVENTARIO_CONTAGEM IC ON IC.ID_INVENTARIO_PRODUTO = "
                       "T.ID_INVENTARIO_PRODUTO"),
        QStringLiteral(" INNER JOIN VORNA_PCP.INVENTARIO_CONTAGEM_PALLET IP"),
        QStringLiteral("    ON IP.ID_INVENTARIO_CONTAGEM_PALLET = IC.ID_INVENTARIO_CONTAGEM_PALLET"),
        QStringLiteral("   AND IP.NUMERO_CONTAGEM = IC.NUMERO_CONTAGEM"),
        QStringLiteral("   AND IP.ID_PALLET = IC.ID_PALLET"),
        QStringLiteral(" WHERE IP.ID_INVENTARIO_ENDERECO = :ID_INVENTARIO_ENDERECO"),
        QStringLiteral("   AND T.ID_INVENTARIO = :ID_INVENTARIO"),
    });
    contagem.paramByName(QStringLiteral("ID_INVENTARIO_ENDERECO")).setAsInteger(idLinha);
    contagem.paramByName(QStringLiteral("ID_INVENTARIO")).setAsInteger(idInventario);
    contagem.open();
    if (contagem.field(QStringLiteral("QTD")).asInteger() > 0 && s != catalogo::Pendente) {
        erro(kMensagemContagem);
        core::abort();
    }

    db::Query ocorrencias(QStringLiteral("Data_Base"));
    ocorrencias.setSql(QStringList{
        QStringLiteral("DELETE FROM VORNA_PCP.INVENTARIO_OCORRENCIAS IO"),
        QStringLiteral(" WHERE EXISTS (SELECT 1"),
        QStringLiteral("                 FROM VORNA_PCP.INVENTARIO_PRODUTO T"),
        QStringLiteral("                INNER JOIN VORNA_PCP.INVENTARIO_CONTAGEM IC"),
        QStringLiteral("                   ON IC.ID_INVENTARIO_PRODUTO = T.ID_INVENTARIO_PRODUTO"),
        QStringLiteral("                INNER JOIN VORNA_PCP.INVENTARIO_CONTAGEM_PALLET IP"),
        QStringLiteral(
            "                   ON IP.ID_INVENTARIO_CONTAGEM_PALLET = IC.ID_INVENTARIO_CONTAGEM_PALLET"),
        QStringLiteral("                  AND IP.NUMERO_CONTAGEM = IC.NUMERO_CONTAGEM"),
        QStringLiteral("                  AND IP.ID_PALLET = IC.ID_PALLET"),
        QStringLiteral("                WHERE T.ID_INVENTARIO = :ID_INVENTARIO"),
        QStringLiteral("                  AND IP.ID_INVENTARIO_ENDERECO = :ID_INVENTARIO_ENDERECO"),
        QStringLiteral("                  AND T.ID_INVENTARIO_PRODUTO = IO.ID_INVENTARIO_PRODUTO"),
        QStringLiteral(
            "                  AND IC.ID_INVENTARIO_CONTAGEM_PALLET = IO.ID_INVENTARIO_CONTAGEM_PALLET"),
        QStringLiteral("                  AND IC.NUMERO_CONTAGEM = IO.NUMERO_CONTAGEM)"),
    });
    ocorrencias.paramByName(QStringLiteral("ID_INVENTARIO")).setAsInteger(idInventario);
    ocorrencias.paramByName(QStringLiteral("ID_INVENTARIO_ENDERECO")).setAsInteger(idLinha);
    ocorrencias.execSql();

    db::Query produtos(QStringLiteral("Data_Base"));
    produtos.setSql(QStringList{
        QStringLiteral("DELETE FROM VORNA_PCP.INVENTARIO_PRODUTO IP"),
        QStringLiteral(" WHERE IP.ID_INVENTARIO = :ID_INVENTARIO"),
        QStringLiteral("   AND IP.SEQUENCIAL_PRODUTO IN (SELECT LE.SEQUENCIAL_PRODUTO"),
        QStringLiteral("                                   FROM VORNA_PCP.LOTE_ENTRADA LE"),
        QStringLiteral("                                  WHERE LE.ID_ENDERECO_ALMOXARIFADO = "
                       ":ID_ENDERECO_ALMOXARIFADO"),
        QStringLiteral(
            "                                    AND LE.CODIGO_ALMOXARIFADO = :CODIGO_ALMOXARIFADO"),
        QStringLiteral("                                    AND LE.CANCELADO = 0"),
        QStringLiteral("                                    AND LE.EXPEDIDO = 0)"),
    });
    produtos.paramByName(QStringLiteral("ID_INVENTARIO")).setAsInteger(idInventario);
    produtos.paramByName(QStringLiteral("ID_ENDERECO_ALMOXARIFADO")).setAsInteger(idEndereco);
    produtos.paramByName(QStringLiteral("CODIGO_ALMOXARIFADO"))
        .setAsInteger(q.field(QStringLiteral("CODIGO_ALMOXARIFADO")).asInteger());
    produtos.execSql();

    if (s == catalogo::Iniciado)
        P_BloqueiaEtiquetasEndereco(idEndereco, 0, idInventario);
}

void TF_InventarioDetalhe::Q_InventarioEnderecoAfterDelete() {
    Q_InventarioEndereco->applyUpdates();
    Q_InventarioEndereco->commitUpdates();
}

void TF_InventarioDetalhe::Q_InventarioEnderecoAfterScroll() {
    auto& q = *Q_InventarioEndereco;
    if (q.controlsDisabled() || !MainTable || !MainTable->isActive() || MainTable->isEmpty())
        return;
    const int s = situacao();
    qlonglong qtd = 0;
    if (!q.isEmpty() && !q.isEditing()) {
        db::Query c(QStringLiteral("Data_Base"));
        c.setSql(QStringList{
            QStringLiteral("SELECT COUNT(IC.ID_ENDERECO_ALMOXARIFADO)"),
            QStringLiteral("       + (SELECT COUNT(*) FROM VORNA_PCP.INVENTARIO_CONTAGEM_PALLET P"),
            QStringLiteral("           WHERE P.ID_INVENTARIO_ENDERECO = :ID_INVENTARIO_ENDERECO) QTD"),
            QStringLiteral("  FROM VORNA_PCP.INVENTARIO_ENDERECO IE"),
            QStringLiteral(
                " INNER JOIN VORNA_PCP.INVENTARIO_PRODUTO IP ON IP.ID_INVENTARIO = IE.ID_INVENTARIO"),
            QStringLiteral(" INNER JOIN VORNA_PCP.INVENTARIO_CONTAGEM IC"),
            QStringLiteral("    ON IC.ID_INVENTARIO_PRODUTO = IP.ID_INVENTARIO_PRODUTO"),
            QStringLiteral("   AND IC.ID_ENDERECO_ALMOXARIFADO = IE.ID_ENDERECO_ALMOXARIFADO"),
            QStringLiteral("  LEFT JOIN VORNA_PCP.INVENTARIO_CONTAGEM_PALLET ICP"),
            QStringLiteral("    ON ICP.ID_INVENTARIO_CONTAGEM_PALLET = IC.ID_INVENTARIO_CONTAGEM_PALLET"),
            QStringLiteral(" WHERE IE.ID_INVENTARIO_ENDERECO = :ID_INVENTARIO_ENDERECO"),
            QStringLiteral("   AND IE.ID_INVENTARIO = :ID_INVENTARIO"),
        });
        c.paramByName(QStringLiteral("ID_INVENTARIO_ENDERECO"))
            .setAsInteger(q.field(QStringLiteral("ID_INVENTARIO_ENDERECO")).asInteger());
        c.paramByName(QStringLiteral("ID_INVENTARIO"))
            .setAsInteger(q.field(QStringLiteral("ID_INVENTARIO")).asInteger());
        c.open();
        qtd = c.field(QStringLiteral("QTD")).asInteger();
    }
    b_exclui->setEnabled((s == catalogo::Pendente || s == catalogo::Iniciado) && qtd == 0);
    Exclui1->setEnabled(b_exclui->isEnabled());
}

// ---------------------------------------------------------------- box blocking

void TF_InventarioDetalhe::P_BloqueiaEtiquetasEndereco(qint64 idEndereco, int operacao, qint64 idInventario) {
    db::Database& database = *db::Database::find(QStringLiteral("Data_Base"));
    db::Query q(QStringLiteral("Data_Base"));
    q.setSql(catalogo::kBloqueiaEtiquetasEndereco);
    q.paramByName(QStringLiteral("P_ID_INVENTARIO")).setAsInteger(idInventario);
    q.paramByName(QStringLiteral("P_OPERACAO")).setAsInteger(operacao);
    q.paramByName(QStringLiteral("P_ID_ENDERECO_ALMOXARIFADO")).setAsInteger(idEndereco);
    // Each box commits on its own unless the caller's transaction is open (it then goes with it).
    q.paramByName(QStringLiteral("P_COMMIT"))
        .setAsString(database.inTransaction() ? QStringLiteral("false") : QStringLiteral("true"));
    q.execSql();
}

// ---------------------------------------------------------------- bulk inclusion

void TF_InventarioDetalhe::b_IncluiProdutosAlmoxarifadoClick() {
    editaCabecalho();
    if (modoEndereco()) {
        // The dialog writes each inclusion in a transaction of its own.
        struct Depois {
            TF_InventarioDetalhe* self;
            ~Depois() {
                ui::dispatch([this] {
                    self->P_AtualizaEnderecos();
                    self->P_HabilitaBotoes(self->situacao());
                });
            }
        } depois{this};
        if (Q_InventarioEndereco->isEditing())
            Q_InventarioEndereco->post();
        F_InventarioDetalheIncluirEndereco = new TF_InventarioDetalheIncluirEndereco(this);
        std::unique_ptr<TF_InventarioDetalheIncluirEndereco> dialogo(
            F_InventarioDetalheIncluirEndereco.data());
        ui::execModal(*dialogo);
        return;
    }

    try {
        db::TransactionScope inclusao(MainTable->database());
        Q_Inclui_Produtos_Almoxarifado->close();
        Q_Inclui_Produtos_Almoxarifado->paramByName(QStringLiteral("id_inventario"))
            .setAsInteger(idInventario());
        Q_Inclui_Produtos_Almoxarifado->execSql();
        inclusao.commit();
    } catch (...) {
        P_AbreProdutos(cab(QStringLiteral("ID_INVENTARIO")).asInteger());
        throw;
    }
    P_AbreProdutos(cab(QStringLiteral("ID_INVENTARIO")).asInteger());
    P_HabilitaBotoes(situacao());
}

// ---------------------------------------------------------------- removing

void TF_InventarioDetalhe::b_excluiClick() {
    db::Query& q = linhasAtuais();
    if (!q.isActive() || q.isEmpty()) {
        advertencia(QStringLiteral("Não existe nenhum registro para ser excluído!"));
        core::abort();
    }
    // The line, what hangs off it and its boxes go together or not at all; on a failure the grid
    // shows again what the database holds.
    try {
        db::TransactionScope remocao(q.database());
        q.remove();
        remocao.commit();
    } catch (const core::Abort&) {
        // Refused by the checks before anything was written: the line stays where it is.
        throw;
    } catch (...) {
        try {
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
    P_HabilitaBotoes(situacao());
}
