// Life cycle of the inventory on its detail screen: start and undo of the start, finalization and
// its undo with the stock routines and the integration posting, and the closing screens.

#include "framework/C_Global_Form5.h"
#include "host/U_VORNA.h"
#include "inventory/AbreFechamento.h"
#include "inventory/Catalogo.h"
#include "inventory/PostagemInventario.h"
#include "inventory/U_Inventario.h"
#include "inventory/U_InventarioDetalhe.h"
#include "platform/core/Errors.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QLineEdit>
#include <QToolButton>

#include <optional>

namespace {

const QChar CR = QLatin1Char('\r');
const QChar ASPAS = QLatin1Char('"');

bool sim(const QString& texto) {
    return ui::messageDialog(texto, catalogo::kConfirmacao, ui::Icon::Information,
                             ui::Button::Yes | ui::Button::No) == ui::Button::Yes;
}

void erro(const QString& texto) {
    ui::messageDialog(texto, catalogo::kErro, ui::Icon::Error, ui::Button::Ok);
}

QString dataCurta(const QDate& d) {
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

long long contagem(const QString& sql, const db::Query& cabecalho, const QStringList& parametros) {
    db::Query q(QStringLiteral("Data_Base"));
    q.setSql(sql);
    for (const QString& p : parametros) {
        const db::Field& f = cabecalho.field(p);
        if (f.dataType() == db::FieldType::DateTime || f.dataType() == db::FieldType::Date)
            q.paramByName(p).setAsDateTime(f.asDateTime());
        else
            q.paramByName(p).setAsFloat(f.asFloat());
    }
    q.open();
    return q.isEmpty() ? 0 : q.fieldAt(0).asInteger();
}

// The situation, its text and the end time of the header, as they were before an action changed them.
struct CabecalhoAnterior {
    QVariant situacao, descricao, fim;

    static CabecalhoAnterior de(db::Query& t) {
        return {t.field(QStringLiteral("SITUACAO")).value(),
                t.field(QStringLiteral("DESCRICAO_SITUACAO")).value(),
                t.field(QStringLiteral("DATA_FIM_CONTAGEM")).value()};
    }
    void repoe(db::Query& t) const {
        if (!t.isEditing())
            t.edit();
        t.field(QStringLiteral("SITUACAO")).setValue(situacao);
        t.field(QStringLiteral("DESCRICAO_SITUACAO")).setValue(descricao);
        t.field(QStringLiteral("DATA_FIM_CONTAGEM")).setValue(fim);
    }
};

// OnCommit is the empty hook again when the scope ends, whatever happened.
struct HookTemporario {
    TF_InventarioDetalhe& tela;
    HookTemporario(TF_InventarioDetalhe& t, std::function<void(std::uint8_t)> hook)
        : tela(t) {
        tela.OnCommit = std::move(hook);
    }
    ~HookTemporario() {
        tela.OnCommit = [t = &tela](std::uint8_t b) { t->P_CommitNenhum(b); };
    }
};

// The screen knows the posting of the save under way for as long as the scope lasts.
struct PostagemAtual {
    inventario::PostagemInventario*& atual;
    PostagemAtual(inventario::PostagemInventario*& a, inventario::PostagemInventario& p)
        : atual(a) {
        atual = &p;
    }
    ~PostagemAtual() { atual = nullptr; }
};

// After a closing screen, whatever happened there: the inventory as stored, in edit state, with its
// enable rules (or the screen closed when the inventory left the list).
struct RecarregaAoFim {
    TF_InventarioDetalhe& t;
    ~RecarregaAoFim() {
        ui::dispatch([this] {
            t.P_RecarregaInventario();
            if (t.MainTable->isActive() && t.isVisible())
                t.P_HabilitaBotoes(int(t.MainTable->field(QStringLiteral("SITUACAO")).asInteger()));
        });
    }
};

} // namespace

void TF_InventarioDetalhe::conectaCiclo() {
    ui::onClicked(b_inicia, this, [this] { b_iniciaClick(); });
    ui::onClicked(b_finaliza, this, [this] { b_finalizaClick(); });
    ui::onClicked(b_desfaz_finaliza, this, [this] { b_desfaz_finalizaClick(); });
    ui::onClicked(SpB_VisualizarFechamento, this, [this] { SpB_VisualizarFechamentoClick(); });
}

// ---------------------------------------------------------------- shared steps

int TF_InventarioDetalhe::P_SituacaoArmazenada(bool bloqueia) {
    db::Query q(QStringLiteral("Data_Base"));
    q.setSql(QStringList{QStringLiteral("SELECT /*PRG #8262*/ I.SITUACAO                     "),
                         QStringLiteral("  FROM VORNA_PCP.INVENTARIO I                      "),
                         QStringLiteral(" WHERE I.ID_INVENTARIO  = :ID_INVENTARIO           ")});
    if (bloqueia)
        q.sql().append(QStringLiteral("   FOR UPDATE"));
    q.paramByName(QStringLiteral("ID_INVENTARIO")).setAsFloat(cab(QStringLiteral("ID_INVENTARIO")).asFloat());
    q.open();
    if (q.isEmpty())
        throw core::Error(QStringLiteral("O inventário %1 não existe mais no banco de dados.")
                              .arg(catalogo::inteiro(cab(QStringLiteral("ID_INVENTARIO")).value())));
    return int(q.field(QStringLiteral("SITUACAO")).asInteger());
}

void TF_InventarioDetalhe::P_RecusaTelaDesatualizada(int armazenada) {
    const int naTela = int(catalogo::inteiro(cab(QStringLiteral("SITUACAO")).oldValue()));
    if (armazenada == naTela)
        return;
    ui::messageDialog(QStringLiteral("A situação deste inventário foi alterada em outra estação de trabalho "
                                     "(agora: %1).")
                              .arg(catalogo::descricaoSituacao(armazenada)) +
                          CR + QStringLiteral("A tela será atualizada; confira antes de continuar."),
                      catalogo::kAdvertencia, ui::Icon::Warning, ui::Button::Ok);
    P_RecarregaInventario();
    core::abort();
}

void TF_InventarioDetalhe::P_RecarregaInventario() {
    const QVariant id = cab(QStringLiteral("ID_INVENTARIO")).value();
    if (MainTable->isEditing())
        MainTable->cancel();
    MainTable->close();
    MainTable->open();
    if (!MainTable->locate(QStringLiteral("ID_INVENTARIO"), id)) {
        // Never edit whatever row happens to be current: this screen's inventory left the list.
        ui::messageDialog(QStringLiteral("O inventário %1 não aparece mais na lista com o filtro atual. "
                                         "A tela será fechada.")
                              .arg(catalogo::inteiro(id)),
                          catalogo::kInformacao, ui::Icon::Information, ui::Button::Ok);
        close();
        return;
    }
    MainTable->edit();
    FormShow();
}

long long TF_InventarioDetalhe::P_ContaLeiturasCodbar() {
    return contagem(QStringLiteral("SELECT NVL(COUNT(*),0) COUNT                               \n"
                                   "  FROM VORNA_PCP.INVENTARIO_CODBAR I                       \n"
                                   " WHERE I.ID_INVENTARIO         = :ID_INVENTARIO            ")
                        .replace(QStringLiteral("NVL("), QStringLiteral("COALESCE(")),
                    *MainTable, {QStringLiteral("ID_INVENTARIO")});
}

// ---------------------------------------------------------------- start and undo of the start

void TF_InventarioDetalhe::b_iniciaClick() {
    const bool enderecos = modoEndereco();
    db::Query& linhas = enderecos ? *Q_InventarioEndereco : *Q_InventarioProduto;
    if (!linhas.isActive() || linhas.isEmpty()) {
        ui::messageDialog((enderecos
                               ? QStringLiteral("Não existem endereço lançados para inciar a Contagem!")
                               : QStringLiteral("Não existem produtos lançados para inciar a Contagem!")) +
                              CR + QStringLiteral("Cadastre os itens do inventário primeiro!"),
                          catalogo::kAdvertencia, ui::Icon::Warning, ui::Button::Ok);
        core::abort();
    }
    const int armazenada = P_SituacaoArmazenada(false);
    if (!MainTable->isEditing())
        MainTable->edit();
    cab(QStringLiteral("SITUACAO")).setAsInteger(armazenada);

    const QString tipo = enderecos ? QStringLiteral("Endereços") : QStringLiteral("Produtos");
    try {
        if (armazenada != catalogo::Pendente) {
            if (!sim(QStringLiteral("Deseja desativar a contagem de ") + tipo + QStringLiteral("?")))
                return;
            const long long leituras =
                contagem(QStringLiteral(
                             "SELECT SUM(QTDE) COUNT\n"
                             "  FROM (SELECT COUNT(*) QTDE\n"
                             "          FROM VORNA_PCP.INVENTARIO_CONTAGEM C\n"
                             "          JOIN VORNA_PCP.INVENTARIO_PRODUTO P ON P.ID_INVENTARIO_PRODUTO = "
                             "C.ID_INVENTARIO_PRODUTO\n"
                             "         WHERE P.ID_INVENTARIO = :ID_INVENTARIO\n"
                             "        UNION ALL\n"
                             "        SELECT COUNT(*) QTDE\n"
                             "          FROM VORNA_PCP.INVENTARIO_CODBAR B\n"
                             "         WHERE B.ID_INVENTARIO = :ID_INVENTARIO\n"
                             "           AND B.SEQUENCIAL_PRODUTO IN (SELECT P.SEQUENCIAL_PRODUTO\n"
                             "                                          FROM VORNA_PCP.INVENTARIO_PRODUTO P\n"
                             "                                         WHERE P.ID_INVENTARIO = "
                             ":ID_INVENTARIO)) X"),
                         *MainTable, {QStringLiteral("ID_INVENTARIO")});
            if (leituras > 0) {
                erro(QStringLiteral("Não é possível desativar inventário. Existem leituras realizadas."));
                core::abort();
            }
            cab(QStringLiteral("SITUACAO")).setAsInteger(catalogo::Pendente);
            cab(QStringLiteral("DESCRICAO_SITUACAO"))
                .setAsString(catalogo::descricaoSituacao(catalogo::Pendente));
            cab(QStringLiteral("DATA_INICIO_CONTAGEM")).clear();
            P_GravaComLiberacao();
            return;
        }

        if (dbDTdatabase->hasFocus() && dbDTdata->isEnabled() && dbDTdata->isVisible())
            dbDTdata->setFocus();
        const db::Field& base = cab(QStringLiteral("DATA_BASE_ESTOQUE"));
        const QDate hoje = DataHoraServidor().date();
        if (!base.isNull() && !(base.asDateTime().date() < hoje)) {
            erro(
                QStringLiteral("Atenção! A Data Base do Estoque precisa ser ao menos uma dia anterior à data "
                               "de início da contagem.") +
                CR + QStringLiteral("Data Base Informada: ") + dataCurta(base.asDateTime().date()) + CR +
                QStringLiteral("Data Base máxima permitida: ") + dataCurta(hoje.addDays(-1)));
            core::abort();
        }
        const QString minusculo = enderecos ? QStringLiteral("endereços") : QStringLiteral("produtos");
        if (!sim(QStringLiteral("Deseja iniciar a contagem de ") + tipo + QStringLiteral("?") + CR + CR +
                 QStringLiteral("Obs: ") + ASPAS +
                 QStringLiteral("Não será possível incluir/alterar/excluir ") + minusculo +
                 QStringLiteral(" listados na grade após iniciar o processo") + ASPAS + QStringLiteral(".")))
            return;
        if (Q_InventarioProduto->isEditing())
            Q_InventarioProduto->post();
        if (!MainTable->isEditing())
            MainTable->edit();
        cab(QStringLiteral("SITUACAO")).setAsInteger(catalogo::Iniciado);
        cab(QStringLiteral("DESCRICAO_SITUACAO"))
            .setAsString(catalogo::descricaoSituacao(catalogo::Iniciado));
        cab(QStringLiteral("DATA_INICIO_CONTAGEM")).setAsDateTime(DataHoraServidor());
        P_GravaComLiberacao();
        ui::messageDialog(QStringLiteral("Processo de inventário ativado!"), catalogo::kAdvertencia,
                          ui::Icon::Information, ui::Button::Ok);
    } catch (const core::Abort&) {
        P_RecarregaInventario();
        throw;
    } catch (...) {
        // What was stored is what the screen shows; the error itself still reaches the error dialog.
        try {
            P_RecarregaInventario();
        } catch (...) {
        }
        throw;
    }
}

void TF_InventarioDetalhe::P_GravaComLiberacao() {
    const int s = situacao();
    const double id = cab(QStringLiteral("ID_INVENTARIO")).asFloat();
    {
        HookTemporario hook(*this, [this, s, id](std::uint8_t) { P_LiberaPrimeiraContagem(s, id); });
        if (MainTable->isEditing())
            Grava();
    }
    MainTable->edit();
    P_HabilitaBotoes(situacao());
    P_MostraCabecalho();
}

void TF_InventarioDetalhe::P_LiberaPrimeiraContagem(int s, double idInventario) {
    // Runs inside the header's save transaction, so that the start and the release commit together.
    db::Query q(QStringLiteral("Data_Base"));
    q.setSql(QStringList{
        QStringLiteral("WITH atualizados AS ("),
        QStringLiteral("  UPDATE /*PRG #8262*/ vorna_pcp.controle_contagem_inventario"),
        QStringLiteral("     SET data_liberacao = :data_liberacao, usuario_liberacao = :usuario_liberacao"),
        QStringLiteral("   WHERE id_inventario = :id_inventario AND coalesce(:situacao, 0) = 1"),
        QStringLiteral("  RETURNING 1),"),
        QStringLiteral("removidos AS ("),
        QStringLiteral("  DELETE FROM vorna_pcp.controle_contagem_inventario"),
        QStringLiteral("   WHERE id_inventario = :id_inventario AND numero_contagem_liberada = 1"),
        QStringLiteral("     AND coalesce(:situacao, 0) <> 1"),
        QStringLiteral("  RETURNING 1)"),
        QStringLiteral("INSERT INTO vorna_pcp.controle_contagem_inventario"),
        QStringLiteral("       (id_controle_contagem_inventari, id_inventario, numero_contagem_liberada,"),
        QStringLiteral("        data_liberacao, usuario_liberacao)"),
        QStringLiteral("SELECT nextval('vorna_pcp.sq_controle_contagem_inventari'), :id_inventario, 1,"),
        QStringLiteral("       :data_liberacao, :usuario_liberacao"),
        QStringLiteral(" WHERE coalesce(:situacao, 0) = 1 AND NOT EXISTS (SELECT 1 FROM atualizados)"),
        QStringLiteral("   AND NOT EXISTS (SELECT 1 FROM removidos)"),
    });
    q.paramByName(QStringLiteral("situacao")).setAsInteger(s);
    q.paramByName(QStringLiteral("id_inventario")).setAsFloat(idInventario);
    q.paramByName(QStringLiteral("data_liberacao")).setAsDateTime(DataHoraServidor());
    q.paramByName(QStringLiteral("usuario_liberacao")).setAsString(UsuarioBanco().toUpper());
    q.execSql();
}

// ---------------------------------------------------------------- finalization

void TF_InventarioDetalhe::b_finalizaClick() {
    Tipo_Operacao = QStringLiteral("I");
    P_RecusaTelaDesatualizada(P_SituacaoArmazenada(false));
    if (P_ContaLeiturasCodbar() > 0) {
        P_AbreFechamentoContagem(UsoFechamentoContagem::Finalizar);
        return;
    }
    const long long contados =
        contagem(QStringLiteral("SELECT COUNT(*)\n"
                                "  FROM VORNA_PCP.INVENTARIO_CONTAGEM IC\n"
                                "  JOIN VORNA_PCP.INVENTARIO_PRODUTO IP ON IP.ID_INVENTARIO_PRODUTO = "
                                "IC.ID_INVENTARIO_PRODUTO\n"
                                " WHERE IP.ID_INVENTARIO = :ID_INVENTARIO"),
                 *MainTable, {QStringLiteral("ID_INVENTARIO")});
    if (contados == 0 &&
        !sim(QStringLiteral("Não foi executada nenhuma leitura de etiqueta. Deseja prosseguir?")))
        core::abort();
    const db::Field& base = cab(QStringLiteral("DATA_BASE_ESTOQUE"));
    const QDate hoje = DataHoraServidor().date();
    if (!base.isNull() && base.asDateTime().date() > hoje) {
        erro(QStringLiteral(
                 "Atenção! Não é possível finalizar o Inventário pois a Data Base do Estoque é maior que ") +
             dataCurta(hoje) + QStringLiteral("."));
        core::abort();
    }
    P_VisualizaFechamento();
}

void TF_InventarioDetalhe::P_VisualizaFechamento() {
    const bool porPalletOuEndereco =
        catalogo::inteiro(cab(QStringLiteral("REALIZAR_CONTAGEM_PALLET")).value()) != 0 ||
        catalogo::inteiro(cab(QStringLiteral("REALIZAR_CONTAGEM_ENDERECO")).value()) != 0;
    if (porPalletOuEndereco || situacao() == catalogo::Finalizado) {
        {
            // The closing screen may have finalized it or released a count: show what is stored.
            RecarregaAoFim recarrega{*this};
            P_AbreFechamentoInventarioProduto(*this);
        }
        if (!isVisible() || !MainTable->isActive())
            return;
        db::Query& linhas = porPalletOuEndereco ? *Q_InventarioEndereco : *Q_InventarioProduto;
        if (linhas.isActive())
            linhas.first();
    } else if (sim(QStringLiteral("Deseja finalizar a contagem de Produtos?") + CR + CR +
                   QStringLiteral("Obs: ") + ASPAS +
                   QStringLiteral("O estoque será ajustado de acordo com as etiquetas lidas") + ASPAS +
                   QStringLiteral(".") + CR +
                   QStringLiteral("Este processo poderá demorar alguns minutos ..."))) {
        P_FinalizaInventario();
    }
    P_HabilitaBotoes(situacao());
}

void TF_InventarioDetalhe::P_FinalizaInventario() {
    gravaCiclo(
        catalogo::Finalizado, &TF_InventarioDetalhe::P_CommitFinalizacao, false,
        QStringLiteral("Finalizado com sucesso o processo de Contagem de estoque para este Inventário!"), 0);
}

// Stores the header in situation `nova` with `commit` as the commit hook (the stock routine and the
// posting go in the same transaction), re-reading and locking the stored situation first; then
// tells the user and calls PROTHEUS with `operacaoProtheus`, whose failure puts the header back
// (the stock and the posting stay). A failure of the store puts the header back too and is
// rethrown, or shown when `mostraErro`.
void TF_InventarioDetalhe::gravaCiclo(int nova, void (TF_InventarioDetalhe::*commit)(std::uint8_t),
                                      bool mostraErro, const QString& mensagem, int operacaoProtheus) {
    if (!MainTable->isEditing())
        MainTable->edit();
    const CabecalhoAnterior anterior = CabecalhoAnterior::de(*MainTable);
    inventario::PostagemInventario postagem;
    try {
        framework::WaitCursor espera;
        postagem.salva(MainTable->database(), [&] {
            // Locked until the commit: another workstation cannot act on it in between.
            P_RecusaTelaDesatualizada(P_SituacaoArmazenada(true));
            cab(QStringLiteral("SITUACAO")).setAsInteger(nova);
            cab(QStringLiteral("DESCRICAO_SITUACAO")).setAsString(catalogo::descricaoSituacao(nova));
            if (nova == catalogo::Finalizado)
                cab(QStringLiteral("DATA_FIM_CONTAGEM")).setAsDateTime(DataHoraServidor());
            else
                cab(QStringLiteral("DATA_FIM_CONTAGEM")).clear();
            PostagemAtual atual(postagem_, postagem);
            HookTemporario hook(*this, [this, commit](std::uint8_t b) { (this->*commit)(b); });
            if (MainTable->isEditing())
                Grava();
        });
    } catch (const core::Abort&) {
        throw;
    } catch (const std::exception& e) {
        if (mostraErro)
            erro(core::messageOf(e));
        try {
            anterior.repoe(*MainTable);
            Grava();
            if (!MainTable->isEditing())
                MainTable->edit();
        } catch (...) {
            // The header could not be stored again either: the first failure is the one to report.
        }
        P_MostraCabecalho();
        if (mostraErro)
            return;
        throw;
    }
    ui::messageDialog(mensagem, catalogo::kInformacao, ui::Icon::Information, ui::Button::Ok);
    if (IntegracaoProtheusAtiva() && !ExecutaRecursoProtheus(riINVENTARIO, idTexto(), operacaoProtheus)) {
        // The stock change and the posting stay; a new finalization replaces the adjustment.
        anterior.repoe(*MainTable);
        Grava();
    }
    if (!MainTable->isEditing())
        MainTable->edit();
    P_MostraCabecalho();
}

void TF_InventarioDetalhe::P_CommitFinalizacao(std::uint8_t) {
    executaRotinaEPosta(*Q_ProcessaInventario);
}

// The stock routine for the header's inventory and count, then the document posted.
void TF_InventarioDetalhe::executaRotinaEPosta(db::Query& rotina) {
    rotina.close();
    rotina.paramByName(QStringLiteral("id_inventario"))
        .setAsFloat(cab(QStringLiteral("ID_INVENTARIO")).asFloat());
    rotina.paramByName(QStringLiteral("numero_contagem"))
        .setAsFloat(cab(QStringLiteral("NUMERO_CONTAGEM")).asFloat());
    rotina.execSql();
    inventario::PostagemInventario avulsa;
    (postagem_ ? *postagem_ : avulsa).posta(idTexto(), Tipo_Operacao);
}

// ---------------------------------------------------------------- undo of the finalization

void TF_InventarioDetalhe::b_desfaz_finalizaClick() {
    Tipo_Operacao = QStringLiteral("D");
    P_RecusaTelaDesatualizada(P_SituacaoArmazenada(false));
    const long long posteriores = contagem(
        QStringLiteral("SELECT COUNT(*)\n"
                       "  FROM VORNA_PCP.INVENTARIO I\n"
                       " WHERE I.ID_INVENTARIO <> :ID_INVENTARIO\n"
                       "   AND I.CODIGO_ALMOXARIFADO = :CODIGO_ALMOXARIFADO\n"
                       "   AND (I.DATA > :DATA OR (I.DATA = :DATA AND I.ID_INVENTARIO > :ID_INVENTARIO))"),
        *MainTable,
        {QStringLiteral("ID_INVENTARIO"), QStringLiteral("CODIGO_ALMOXARIFADO"), QStringLiteral("DATA")});
    if (posteriores > 0) {
        erro(QStringLiteral(
            "Não é possível desfazer operação. Existem inventários posteriores neste almoxarifado"));
        core::abort();
    }
    const long long etiquetas =
        contagem(QStringLiteral("SELECT COUNT(*)\n"
                                "  FROM VORNA_PCP.LOTE_ENTRADA L, VORNA_PCP.INVENTARIO_PRODUTO IP, "
                                "VORNA_PCP.INVENTARIO I\n"
                                " WHERE IP.SEQUENCIAL_PRODUTO = L.SEQUENCIAL_PRODUTO\n"
                                "   AND L.CODIGO_ALMOXARIFADO = I.CODIGO_ALMOXARIFADO\n"
                                "   AND IP.ID_INVENTARIO = I.ID_INVENTARIO\n"
                                "   AND I.ID_INVENTARIO = :ID_INVENTARIO\n"
                                "   AND L.DATA_ETIQUETA > I.DATA_FIM_CONTAGEM\n"
                                "   AND L.DATA_PRODUCAO <= date_trunc('day', I.DATA_FIM_CONTAGEM)\n"
                                "   AND I.DATA_BASE_ESTOQUE IS NULL\n"
                                "   AND L.EXPEDIDO = 0\n"
                                "   AND L.CANCELADO = 0"),
                 *MainTable, {QStringLiteral("ID_INVENTARIO")});
    if (etiquetas > 0) {
        erro(QStringLiteral(
            "Não é possível desfazer operação. Existem etiquetas registradas posteriores à data "
            "de finalização do inventário."));
        core::abort();
    }
    if (P_ContaLeiturasCodbar() > 0) {
        P_AbreFechamentoContagem(UsoFechamentoContagem::Reabrir);
    } else if (sim(QStringLiteral("Deseja desfazer a finalização da contagem de Produtos?") + CR + CR +
                   QStringLiteral("Obs: ") + ASPAS +
                   QStringLiteral(
                       "Os lançamentos de estoque serão excluídos e o saldo voltará ao que era antes") +
                   ASPAS + QStringLiteral(".") + CR +
                   QStringLiteral("Este processo poderá demorar alguns minutos ..."))) {
        P_DesfazFinalizacao();
    }
    P_HabilitaBotoes(situacao());
}

void TF_InventarioDetalhe::P_DesfazFinalizacao() {
    gravaCiclo(
        catalogo::Iniciado, &TF_InventarioDetalhe::P_CommitDesfazFinalizacao, true,
        QStringLiteral(
            "Desfeito com sucesso o processo de Finalização de Contagem de estoque para este Inventário!"),
        2);
}

void TF_InventarioDetalhe::P_CommitDesfazFinalizacao(std::uint8_t) {
    executaRotinaEPosta(*Q_DesfazProcessaInventario);
    P_BloqueiaEnderecos(situacao(), cab(QStringLiteral("ID_INVENTARIO")).asFloat());
}

void TF_InventarioDetalhe::P_BloqueiaEnderecos(int operacao, double idInventario) {
    db::Query q(QStringLiteral("Data_Base"));
    q.setSql(QStringList{
        QStringLiteral("CALL                                                                   "),
        QStringLiteral("  VORNA_PCP_PKG_INVENTARIO.BLOQUEIO_DESBLOQUEIO_ENDERECO(:ID_INVENTARIO, "),
        QStringLiteral(":OPERACAO)                                                              "),
    });
    q.paramByName(QStringLiteral("ID_INVENTARIO")).setAsFloat(idInventario);
    q.paramByName(QStringLiteral("OPERACAO")).setAsFloat(operacao);
    q.execSql();
}

// ---------------------------------------------------------------- closing screens

void TF_InventarioDetalhe::SpB_VisualizarFechamentoClick() {
    if (P_ContaLeiturasCodbar() > 0)
        b_desfaz_finalizaClick();
    else
        P_VisualizaFechamento();
}

void TF_InventarioDetalhe::P_AbreFechamentoContagem(UsoFechamentoContagem uso) {
    RecarregaAoFim recarrega{*this};
    P_AbreFechamentoContagemInventario(*this, uso);
}

QString TF_InventarioDetalhe::idTexto() const {
    return QString::number(catalogo::inteiro(cab(QStringLiteral("ID_INVENTARIO")).value()));
}
