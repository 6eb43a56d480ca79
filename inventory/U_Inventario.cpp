/*
 * Lists the inventories of one company, or of all permitted ones, by situation, and hands
 * creation, change and deletion to a detail screen that works on the same MainTable. Each search
 * reopens MainTable, whose opening hook first stores the ticked situations where the SQL reads
 * them, and then reads the company's setting for the stock base date. That setting, kept in
 * utiliza_data_base, steers the column shown, the defaults of a new row and the validation before
 * a post, so a search has to come before an insert. FormShow runs the first one.
 */
#include "inventory/U_Inventario.h"

#include "host/U_VORNA.h"
#include "inventory/CabecalhoInventario.h"
#include "inventory/Catalogo.h"
#include "inventory/CicloInventario.h"
#include "inventory/U_AcuraciaInventario.h"
#include "inventory/U_InventarioDetalhe.h"
#include "platform/core/Errors.h"
#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/db/UpdateSql.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Grid.h"
#include "platform/ui/GridModel.h"
#include "platform/ui/WindowSize.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

// A QPointer returns to null when the form is destroyed, so test it before use.
QPointer<TF_Inventario> F_Inventario;

namespace {

void erro(const QString& texto) {
    ui::messageDialog(texto, catalogo::kErro, ui::Icon::Error, ui::Button::Ok);
}

void informacao(const QString& texto) {
    ui::messageDialog(texto, catalogo::kInformacao, ui::Icon::Information, ui::Button::Ok);
}

} // namespace

// Builds the widgets, then the queries and their hooks, then the connections, and calls FormCreate
// last because that fills the combo from Q_Empresa. No inventory is read here: the list is first
// opened by FormShow.
TF_Inventario::TF_Inventario(QWidget* parent)
    : TF_EntryGrid5(parent) {
    setObjectName(QStringLiteral("F_Inventario"));
    setWindowTitle(QStringLiteral("Inventário"));
    resize(900, 560);
    // True here makes ajustaTamanho leave the window's size alone; false lets it widen the window
    // once, on the first show.
    tamanhoDado_ = ui::rememberSize(*this);

    // Top panel: company and situations.
    Pnl_Top = new QWidget(ClientArea);
    Pnl_Top->setObjectName(QStringLiteral("Pnl_Top"));
    auto* top = new QHBoxLayout(Pnl_Top);
    top->addWidget(new QLabel(QStringLiteral("Empresa"), Pnl_Top));
    ComboEmpresa = new QComboBox(Pnl_Top);
    ComboEmpresa->setObjectName(QStringLiteral("ComboEmpresa"));
    ComboEmpresa->setMinimumWidth(320);
    top->addWidget(ComboEmpresa);
    top->addSpacing(16);
    top->addWidget(new QLabel(QStringLiteral("Situação"), Pnl_Top));
    CkB_Pendente = new QCheckBox(QStringLiteral("Pendente"), Pnl_Top);
    CkB_Pendente->setObjectName(QStringLiteral("CkB_Pendente"));
    // Pendente and Iniciado start ticked and Finalizado does not, so the first search asks for
    // situations 0 and 1 only.
    CkB_Pendente->setChecked(true);
    CkB_Iniciado = new QCheckBox(QStringLiteral("Iniciado"), Pnl_Top);
    CkB_Iniciado->setObjectName(QStringLiteral("CkB_Iniciado"));
    CkB_Iniciado->setChecked(true);
    CkB_Finalizado = new QCheckBox(QStringLiteral("Finalizado"), Pnl_Top);
    CkB_Finalizado->setObjectName(QStringLiteral("CkB_Finalizado"));
    top->addWidget(CkB_Pendente);
    top->addWidget(CkB_Iniciado);
    top->addWidget(CkB_Finalizado);
    top->addStretch();
    ClientLayout->addWidget(Pnl_Top);

    Q_Empresa = new db::Query(QStringLiteral("Data_Base"), this);
    Q_Empresa->setObjectName(QStringLiteral("Q_Empresa"));
    // The added row with code 0, '<Todas>', stands for no company filter. The '09' format pads the
    // code and keeps a place for the sign, so company 1 is listed as "( 01) " and its name.
    Q_Empresa->setSql(QStringList{
        QStringLiteral("select  *"),
        QStringLiteral("  from (select codigo_empresa,"),
        QStringLiteral(
            "               '(' || to_char(codigo_empresa, '09') || ') ' || razao_social razao_social"),
        QStringLiteral("          from vorna_fis.empresa"),
        QStringLiteral("         where VORNA.PERMISSAO_EMPRESA(EMPRESA.CODIGO_EMPRESA) = 1"),
        QStringLiteral("        union all"),
        QStringLiteral("        select 0, '<Todas>') empresas"),
        QStringLiteral(" order by razao_social"),
    });

    Q_PARAMETROS = new db::Query(QStringLiteral("Data_Base"), this);
    Q_PARAMETROS->setObjectName(QStringLiteral("Q_PARAMETROS"));
    Q_PARAMETROS->setSql(QStringList{
        QStringLiteral("select /*PRG #8261*/ utiliza_data_base_inventario"),
        QStringLiteral("  from vorna_pcp.parametros"),
        QStringLiteral(" where codigo_empresa = :codigo_empresa"),
    });
    // The parameter is filled at each opening, so the setting read belongs to the company selected
    // at that time.
    Q_PARAMETROS->beforeOpen = [this](db::Query&) { Q_PARAMETROSBeforeOpen(); };

    // The inventories are a sub-select, so that the filter's WHERE and a title's ORDER BY apply to
    // the columns the user sees (computed ones included).
    MainTable->setSql(QStringList{
        QStringLiteral("select /*PRG #8261*/ *"),
        QStringLiteral("  from (select i.*,"),
        QStringLiteral("       a.nome nome_almoxarifado,"),
        QStringLiteral("       a.codigo_almoxarifado || ' - ' || a.nome almoxarifado,"),
        QStringLiteral(
            "       case i.situacao when 0 then 'Pendente' when 1 then 'Iniciado' when 2 then 'Finalizado' "
            "end descricao_situacao,"),
        QStringLiteral("       a.codigo_empresa,"),
        QStringLiteral("       (select count(*) from vorna_pcp.inventario_codbar cb"),
        QStringLiteral("         where cb.id_inventario = i.id_inventario) Realizada_leitura_codbar,"),
        QStringLiteral("       m.descricao descricao_motivo,"),
        QStringLiteral(
            "       case m.tipo_operacao when 'I' then 'Inventário' when 'R' then 'Retorno Estoque'"),
        QStringLiteral("            else 'Baixa Estoque' end descricao_tipo_operacao,"),
        QStringLiteral("       operacao.descricao descricao_operacao,"),
        QStringLiteral(
            "       case operacao.tipo_operacao when 'C' then 'CONTAGEM' when 'R' then 'RETORNO ETIQUETA'"),
        QStringLiteral("            when 'B' then 'BAIXA ETIQUETA' when 'P' then 'CORREÇÃO DE PALLET' end "
                       "tipooperacao,"),
        QStringLiteral("       operacao.realizar_contagem_pallet,"),
        QStringLiteral("       operacao.realizar_contagem_endereco,"),
        QStringLiteral("       ") + catalogo::sqlContagemAtual(QStringLiteral("i.id_inventario")) +
            QStringLiteral(" numero_contagem"),
        QStringLiteral("  from vorna_pcp.inventario i"),
        QStringLiteral("  join vorna_mat.almoxarifado a on a.codigo_almoxarifado = i.codigo_almoxarifado"),
        QStringLiteral(
            "  left join vorna_pcp.motivo_inventario m on m.id_motivo_inventario = i.id_motivo_inventario"),
        QStringLiteral("  left join vorna_pcp.operacao_inventario operacao on operacao.codigo_operacao = "
                       "i.codigo_operacao"),
        // The situations as an array, not a semi-join the planner takes for a few rows: the first page
        // then walks ix_inventario_data from the newest instead of sorting every inventory.
        QStringLiteral(
            " where i.situacao::text = any (array(select c.caracter::text from vorna.clausula_in c"),
        QStringLiteral("                                     where c.chave = 99))"),
        QStringLiteral(
            "   and a.codigo_empresa = case coalesce(:codigo_empresa, 0) when 0 then a.codigo_empresa"),
        QStringLiteral("                          else :codigo_empresa end"),
        QStringLiteral("   and vorna.permissao_empresa(a.codigo_empresa) = 1) inventarios"),
        QStringLiteral("/* Clausula WHERE */"),
        QStringLiteral("/* Clausula ORDER BY */"),
        QStringLiteral(" order by data desc, id_inventario desc"),
    });
    inventario::CabecalhoInventario::escrita(*UPD_MainTable);
    // These four hooks capture this form and are taken off again in FormDestroy. The steps after
    // open, post and delete are not set here, as they extend methods of the base class.
    MainTable->beforeOpen = [this](db::Query&) { MainTableBeforeOpen(); };
    MainTable->afterInsert = [this](db::Query&) { MainTableAfterInsert(); };
    MainTable->beforePost = [this](db::Query&) { MainTableBeforePost(); };
    MainTable->afterScroll = [this](db::Query&) { MainTableAfterScroll(); };
    MainTable->fieldSettings(QStringLiteral("DATA")).displayFormat = QStringLiteral("dd/MM/yyyy");
    MainTable->fieldSettings(QStringLiteral("DATA_BASE_ESTOQUE")).displayFormat =
        QStringLiteral("dd/MM/yyyy");
    MainTable->fieldSettings(QStringLiteral("ID_INVENTARIO")).displayFormat = QStringLiteral("0");

    // The banded list.
    cxGrdInventario = new ui::Grid(ClientArea);
    cxGrdInventario->setObjectName(QStringLiteral("cxGrdInventario"));
    // Both names point to the one grid. There is no separate view object, so a change made through
    // either of them shows in all three.
    DBTVInventario = cxGrdInventario;
    cxGridBandTV = cxGrdInventario;
    cxGrdInventario->setQuery(MainTable);
    const int banda = cxGrdInventario->addBand(QStringLiteral("Inventário"));
    const Qt::Alignment centro = Qt::AlignCenter;
    // Field names are plain ASCII, but the captions carry accents, as in "Código", and need the
    // UTF-8 conversion. Every column is read-only, since editing belongs to the detail screen.
    auto coluna = [&](const char* campo, const char* titulo, int largura, bool centrado) {
        ui::GridColumn c;
        c.fieldName = QString::fromLatin1(campo);
        c.caption = QString::fromUtf8(titulo);
        c.width = largura;
        c.readOnly = true;
        c.band = banda;
        if (centrado)
            c.headerAlignment = centro;
        return c;
    };
    std::vector<ui::GridColumn> colunas{
        coluna("ID_INVENTARIO", "Código", 48, true),
        coluna("DATA", "Data", 84, true),
        coluna("ALMOXARIFADO", "Almoxarifado", 275, true),
        coluna("DESCRICAO_SITUACAO", "Situação", 95, true),
        coluna("TIPOOPERACAO", "Tipo", 94, false),
        coluna("DESCRICAO_OPERACAO", "Operação", 195, false),
        coluna("DATA_BASE_ESTOQUE", "Data Base", 134, true),
    };
    // The indexes are positions in the list above: 0 is the code, 1 the date and 6 the stock base
    // date. Moving or inserting a column means changing them too. Column 6 starts hidden, and
    // B_LocalizaClick shows it when the company's setting asks for it.
    colunas[0].displayFormat = QStringLiteral("0");
    colunas[1].displayFormat = QStringLiteral("dd/MM/yyyy");
    colunas[6].displayFormat = QStringLiteral("dd/MM/yyyy");
    colunas[6].visible = false;
    cxGrdInventario->setColumns(std::move(colunas));
    cxGrdInventario->setReadOnly(true);
    cxGrdInventario->setColumnsFillWidth(true);
    cxGrdInventario->setColumnsFitContents(true);
    cxGrdInventario->setFooterVisible(true);
    cxGrdInventario->setEnterKey(ui::Grid::EnterKey::NextColumnNextRow);
    cxGrdInventario->setContextMenuPolicy(Qt::CustomContextMenu);
    ClientLayout->addWidget(cxGrdInventario, 1);

    // QCheckBox::clicked comes from a user's click and not from setChecked, so the initial ticks
    // do not start a search. QComboBox::activated likewise stays silent when FormCreate selects
    // the company in code.
    ui::connectGuarded(CkB_Pendente, &QCheckBox::clicked, this, [this] { CkB_PendenteClick(); });
    ui::connectGuarded(CkB_Iniciado, &QCheckBox::clicked, this, [this] { CkB_IniciadoClick(); });
    ui::connectGuarded(CkB_Finalizado, &QCheckBox::clicked, this, [this] { CkB_FinalizadoClick(); });
    ui::connectGuarded(ComboEmpresa, &QComboBox::activated, this, [this] { ComboEmpresaCloseUp(); });
    ui::connectGuarded(cxGrdInventario, &ui::Grid::doubleClicked, this, [this] { DBTVInventarioDblClick(); });
    ui::connectGuarded(cxGrdInventario, &ui::Grid::titleClicked, this,
                       [this](const QString& campo, int) { CliqueTituloCxGrid(cxGrdInventario, campo); });
    ui::connectGuarded(PopupMenu1, &QMenu::aboutToShow, this, [this] { PopupMenu1Popup(); });
    // The request's point is in the grid's own coordinates, whereas QMenu::popup expects screen
    // coordinates.
    ui::connectGuarded(cxGrdInventario, &QWidget::customContextMenuRequested, this,
                       [this](const QPoint& p) { PopupMenu1->popup(cxGrdInventario->mapToGlobal(p)); });

    // The company is passed as a function, so that it is read when needed and not frozen at its
    // value during construction.
    P_AcuraciaNaLista(*this, PopupMenu1, [this] { return qint64(empresaSelecionada()); });
    FormCreate();
}

TF_Inventario::~TF_Inventario() {
    FormDestroy();
}

// Creates the detail screen, gives it the clean-up to run before a deletion, and loads the
// companies with their code as item data. That code is what empresaSelecionada returns and
// selecionaEmpresa searches for.
void TF_Inventario::FormCreate() {
    F_InventarioDetalhe = new TF_InventarioDetalhe(this);
    F_InventarioDetalhe->AntesDeExcluir = [this] { MainTableBeforeDelete(); };
    Q_Empresa->close();
    Q_Empresa->open();
    ComboEmpresa->clear();
    for (Q_Empresa->first(); !Q_Empresa->eof(); Q_Empresa->next())
        ComboEmpresa->addItem(Q_Empresa->field(QStringLiteral("RAZAO_SOCIAL")).asString(),
                              Q_Empresa->field(QStringLiteral("CODIGO_EMPRESA")).asInteger());
    const QVariant atual = EmpresaAtual();
    // With no current company the code is 0, which selects '<Todas>'.
    selecionaEmpresa(atual.isNull() ? 0.0 : atual.toDouble());
}

// The hooks call methods of this form, so they are removed before the base classes are destroyed;
// otherwise a late event of MainTable could reach a form already partly gone. The detail screen
// also holds a callback to this form and is deleted here for the same reason. Deleting a null
// pointer does nothing.
void TF_Inventario::FormDestroy() {
    MainTable->beforeOpen = nullptr;
    MainTable->afterInsert = nullptr;
    MainTable->beforePost = nullptr;
    MainTable->afterScroll = nullptr;
    delete F_InventarioDetalhe.data();
}

// Without a selected item the data is invalid and the result is 0, the same code as '<Todas>'.
double TF_Inventario::empresaSelecionada() const {
    const QVariant v = ComboEmpresa->currentData();
    return v.isValid() ? v.toDouble() : 0.0;
}

// For a code not in the list findData gives -1, which leaves the combo without a selection, and
// empresaSelecionada then returns 0.
void TF_Inventario::selecionaEmpresa(double codigo) {
    const int i = ComboEmpresa->findData(codigo);
    ComboEmpresa->setCurrentIndex(i);
}

// The search comes before the sizing because the width is measured from the columns' contents and
// from which of them are visible.
void TF_Inventario::FormShow() {
    TF_EntryGrid5::FormShow();
    B_LocalizaClick();
    ajustaTamanho();
}

// Widens the window once to fit the visible columns. The exchange sets the flag in the same step
// as it is tested, so later shows keep whatever size the user has chosen. Columns needing 900
// pixels, for example, ask for a width of 900 + 80 = 980 at the present height.
void TF_Inventario::ajustaTamanho() {
    if (std::exchange(tamanhoDado_, true))
        return;
    const ui::GridModel& modelo = *cxGrdInventario->model();
    int colunas = 0;
    for (int i = 0; i < modelo.columnCount(); ++i)
        if (modelo.column(i).visible)
            colunas += cxGrdInventario->contentsWidth(i);
    // Besides the columns: the window's and the grid's frames, the row indicator and a scroll bar.
    constexpr int kMoldura = 80;
    ui::growWithinScreen(*this, QSize(colunas + kMoldura, height()));
}

// Closes and reopens the queries so that their opening hooks run again with the present company
// and ticks. The setting is read on each search because it can differ from one company to another.
void TF_Inventario::B_LocalizaClick() {
    TF_EntryGrid5::B_LocalizaClick();
    MainTable->close();
    MainTable->open();
    Q_PARAMETROS->close();
    Q_PARAMETROS->open();
    // A company without a parameter row counts as not using the base date, and so does any value
    // other than 1.
    utiliza_data_base = !Q_PARAMETROS->isEmpty() &&
                        Q_PARAMETROS->field(QStringLiteral("UTILIZA_DATA_BASE_INVENTARIO")).asInteger() == 1;
    cxGrdInventario->setColumnVisible(QStringLiteral("DATA_BASE_ESTOQUE"), utiliza_data_base);
    Q_PARAMETROS->close();
}

void TF_Inventario::Q_PARAMETROSBeforeOpen() {
    Q_PARAMETROS->paramByName(QStringLiteral("codigo_empresa")).setAsFloat(empresaSelecionada());
}

// Rebuilds the situation filter on each opening. The old entries are cleared first, or situations
// unticked since the last search would still match. With Pendente and Iniciado ticked, '0' and '1'
// are stored and the list shows those two; with nothing ticked the SQL's array is empty and no row
// matches. kChaveSituacoes has to equal the key written in the list's SQL, 99.
void TF_Inventario::MainTableBeforeOpen() {
    LimpaClausulaIn(catalogo::kChaveSituacoes);
    // With code 0 the SQL compares the company with itself, so all companies the user has
    // permission for stay in the list.
    MainTable->paramByName(QStringLiteral("codigo_empresa")).setAsFloat(empresaSelecionada());
    if (CkB_Pendente->isChecked())
        InsereClausulaIn(catalogo::kChaveSituacoes, QStringLiteral("0"));
    if (CkB_Iniciado->isChecked())
        InsereClausulaIn(catalogo::kChaveSituacoes, QStringLiteral("1"));
    if (CkB_Finalizado->isChecked())
        InsereClausulaIn(catalogo::kChaveSituacoes, QStringLiteral("2"));
}

// Whether deletion is allowed depends on the current row, so it is worked out again here too, even
// when the opened list is empty.
void TF_Inventario::MainTableAfterOpen() {
    TF_EntryGrid5::MainTableAfterOpen();
    MainTableAfterScroll();
}

// A post can change the situation of the row without moving to another one, for example from
// pending to started, which must disable the delete button.
void TF_Inventario::MainTableAfterPost() {
    TF_EntryGrid5::MainTableAfterPost();
    MainTableAfterScroll();
}

// After a deletion another row is current, or none is left, and the button has to follow.
void TF_Inventario::MainTableAfterDelete() {
    TF_EntryGrid5::MainTableAfterDelete();
    MainTableAfterScroll();
}

// Fills a new row before the user sees it. The dates come from the server, so a workstation's
// wrong clock does not matter. Where the company uses a base date it defaults to the day before:
// an inventory created on 1 May gets 30 April. Otherwise the field stays null.
void TF_Inventario::MainTableAfterInsert() {
    auto& t = *MainTable;
    t.field(QStringLiteral("ID_INVENTARIO"))
        .setAsInteger(qlonglong(inventario::CabecalhoInventario::proximoId()));
    const QDate hoje = DataHoraServidor().date();
    t.field(QStringLiteral("DATA")).setAsDateTime(QDateTime(hoje, QTime(0, 0)));
    if (utiliza_data_base)
        t.field(QStringLiteral("DATA_BASE_ESTOQUE")).setAsDateTime(QDateTime(hoje.addDays(-1), QTime(0, 0)));
    t.field(QStringLiteral("SITUACAO")).setAsInteger(catalogo::Pendente);
    t.field(QStringLiteral("CUSTO_MEDIO")).setAsInteger(catalogo::TabelaCusto);
    // The description is a computed column of the select, so a row not yet read from the database
    // needs its text set here.
    t.field(QStringLiteral("DESCRICAO_SITUACAO"))
        .setAsString(catalogo::descricaoSituacao(catalogo::Pendente));
    t.field(QStringLiteral("TIPO_OPERACAO")).setAsString(catalogo::kTipoInventario);
}

// Gathers the row into a Cabecalho, has it validated, and stops the post if it is refused. The
// motive is passed both as edited and as stored, so that the validation can tell a change from an
// unchanged value.
void TF_Inventario::MainTableBeforePost() {
    auto& t = *MainTable;
    inventario::Cabecalho c;
    c.id = t.field(QStringLiteral("ID_INVENTARIO")).asInteger();
    c.almoxarifado = t.field(QStringLiteral("CODIGO_ALMOXARIFADO")).asInteger();
    c.codigoOperacao = t.field(QStringLiteral("CODIGO_OPERACAO")).asString();
    c.tipoOperacao = t.field(QStringLiteral("TIPO_OPERACAO")).asString();
    c.motivo = t.field(QStringLiteral("ID_MOTIVO_INVENTARIO")).value();
    c.motivoArmazenado = t.field(QStringLiteral("ID_MOTIVO_INVENTARIO")).oldValue();
    c.inclusao = t.state() == db::DatasetState::Insert;
    const db::Field& base = t.field(QStringLiteral("DATA_BASE_ESTOQUE"));
    if (!base.isNull())
        c.dataBase = base.asDateTime().date();
    c.situacaoArmazenada = int(catalogo::inteiro(t.field(QStringLiteral("SITUACAO")).oldValue()));
    // A negative situacaoDestino means that no change of situation was asked for, so the target
    // equals the stored one. With 0 stored, -1 gives 0 and 1 gives 1.
    c.situacaoDestino = situacaoDestino >= 0 ? situacaoDestino : c.situacaoArmazenada;
    try {
        inventario::CabecalhoInventario::valida(c, utiliza_data_base);
    } catch (const inventario::RecusaCabecalho& e) {
        // For an unknown operation, the type and descriptions still in the row would belong to
        // another one, so they are cleared. The typed code itself is left in place.
        if (e.operacaoDesconhecida)
            for (const char* campo : {"TIPO_OPERACAO", "DESCRICAO_OPERACAO", "TIPOOPERACAO"})
                t.field(QString::fromLatin1(campo)).clear();
        if (e.aviso == inventario::RecusaCabecalho::Aviso::Informacao)
            informacao(e.message());
        else
            erro(e.message());
        // The cursor goes to the field the refusal names, if it names one and the detail screen
        // still exists.
        if (!e.campo.isEmpty() && F_InventarioDetalhe)
            F_InventarioDetalhe->focaCampo(e.campo);
        // The user has already seen the reason, so the post is ended by abort instead of passing
        // the refusal on, which could show it twice.
        core::abort();
    }
    // This text is computed by the select as well. It is set by hand so that the list row agrees
    // with the type just accepted.
    t.field(QStringLiteral("DESCRICAO_TIPO_OPERACAO"))
        .setAsString(catalogo::descricaoTipoOperacaoInventario(c.tipoOperacao));
}

// Runs before the deletion's transaction opens (the detail screen's hook), so that its clean-up
// stays even when the deletion fails.
void TF_Inventario::MainTableBeforeDelete() {
    // The id is taken from the current row, so this has to run while the inventory is still in
    // MainTable.
    inventario::CabecalhoInventario::limpaContagensSemLeitura(
        MainTable->field(QStringLiteral("ID_INVENTARIO")).asInteger());
}

// Allows deletion only for a pending inventory and a user not barred by NO_Delete. The test for a
// row comes first, and its short circuit keeps the field from being read on a closed or empty
// table.
void TF_Inventario::MainTableAfterScroll() {
    const bool temLinha = MainTable->isActive() && !MainTable->isEmpty();
    B_Exclui->setEnabled(temLinha &&
                         MainTable->field(QStringLiteral("SITUACAO")).asInteger() == catalogo::Pendente &&
                         !NO_Delete());
}

// Decides by situation alone. Without a row s is 0, which is neither started nor finalized, so the
// item stays enabled; B_ExcluiClick itself goes by the state of B_Exclui, which does require a
// pending row.
void TF_Inventario::PopupMenu1Popup() {
    const bool temLinha = MainTable->isActive() && !MainTable->isEmpty();
    const int s = temLinha ? int(MainTable->field(QStringLiteral("SITUACAO")).asInteger()) : 0;
    Exclui1->setEnabled(s != catalogo::Iniciado && s != catalogo::Finalizado);
}

// Tests the button's own state, so that a call from elsewhere than the button obeys the same
// permission.
void TF_Inventario::B_NovoClick() {
    if (B_Novo->isEnabled() && !B_Novo->isHidden() && F_InventarioDetalhe)
        F_InventarioDetalhe->NovoRegistro(*MainTable);
}

void TF_Inventario::B_AlteraClick() {
    TF_EntryGrid5::B_AlteraClick();
    // The re-reading stands last in the condition, so the database is asked only when the detail
    // can really open. A false result means that the user has been told and the list searched
    // again.
    if (B_Altera->isEnabled() && !B_Altera->isHidden() && F_InventarioDetalhe && releLinhaAtual())
        F_InventarioDetalhe->AlteraRegistro(*MainTable);
}

// The list row may be older than another workstation's change: the detail opens on the stored row.
bool TF_Inventario::releLinhaAtual() {
    // With no current row there is nothing to refresh, and the caller goes on.
    if (MainTable->isEmpty())
        return true;
    const qint64 id = MainTable->field(QStringLiteral("ID_INVENTARIO")).asInteger();
    try {
        MainTable->refreshCurrentRow(inventario::CicloInventario(id).cabecalho());
        // Database failures are caught first and passed on unchanged, so that they are not treated
        // as the milder case below. Any other core::Error is shown as information, and the list is
        // searched again because its row no longer matches what is stored.
        return true;
    } catch (const db::DbError&) {
        throw;
    } catch (const core::Error& e) {
        ui::messageDialog(e.message(), catalogo::kInformacao, ui::Icon::Information, ui::Button::Ok);
        B_LocalizaClick();
        return false;
    }
}

// The deletion goes through the detail screen, which holds the AntesDeExcluir callback set in
// FormCreate. Calling the dataset's delete directly would skip the clean-up in
// MainTableBeforeDelete.
void TF_Inventario::B_ExcluiClick() {
    TF_EntryGrid5::B_ExcluiClick();
    if (B_Exclui->isEnabled() && !B_Exclui->isHidden() && F_InventarioDetalhe)
        F_InventarioDetalhe->ExcluiRegistro(*MainTable, true, 0);
}
