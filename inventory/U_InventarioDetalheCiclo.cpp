// Life cycle of the inventory on its detail screen: start and undo of the start, finalization and
// its undo with the stock routines and the integration posting, and the closing screens.

#include "framework/C_Global_Form5.h"
#include "host/U_VORNA.h"
#include "inventory/AbreFechamento.h"
#include "inventory/Catalogo.h"
#include "inventory/U_Inventario.h"
#include "inventory/U_InventarioDetalhe.h"
#include "platform/core/Errors.h"
#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QLineEdit>
#include <QToolButton>

namespace {

const QChar CR = QLatin1Char('\r');
const QChar ASPAS = QLatin1Char('"');

// Only an explicit Yes counts as consent; whatever else the dialog returns is taken as a refusal.
bool sim(const QString& texto) {
    return ui::messageDialog(texto, catalogo::kConfirmacao, ui::Icon::Information,
                             ui::Button::Yes | ui::Button::No) == ui::Button::Yes;
}

// Shows the message and returns normally, so callers that must stop follow it with core::abort().
void erro(const QString& texto) {
    ui::messageDialog(texto, catalogo::kErro, ui::Icon::Error, ui::Button::Ok);
}

// Two-digit day and month with a four-digit year, so the 5th of March starts with 05/03. An
// invalid QDate gives an empty text.
QString dataCurta(const QDate& d) {
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

// After a closing screen, whatever happened there: the inventory as stored, in edit state, with its
// enable rules.
struct RecarregaAoFim {
    TF_InventarioDetalhe& t;
    // Being a destructor, this runs on a normal return and on an exception alike. The referenced
    // screen must still exist at that moment.
    ~RecarregaAoFim() {
        ui::dispatch([this] {
            t.P_RecarregaInventario();
            // P_RecarregaInventario may have closed the screen, in which case the buttons are left
            // alone.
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

qint64 TF_InventarioDetalhe::idInventario() const {
    return catalogo::inteiro(cab(QStringLiteral("ID_INVENTARIO")).value());
}

// Each call builds a new object bound to the ID the header holds at that moment, with the waiting
// display already attached. An object kept by a caller stays on its inventory even if the list's
// current row moves.
inventario::CicloInventario TF_InventarioDetalhe::ciclo() const {
    inventario::CicloInventario inventario(idInventario());
    P_MostraEsperaNaTela(inventario);
    return inventario;
}

// Stops an action chosen on the basis of an outdated situation. The comparison uses oldValue(), so
// an unsaved edit of the field does not count as a difference. Equal values return silently;
// otherwise the user is warned, the record is reloaded and core::abort() ends the calling handler,
// so code after this call can rely on both situations matching.
void TF_InventarioDetalhe::P_RecusaTelaDesatualizada(int armazenada) {
    const int naTela = int(catalogo::inteiro(cab(QStringLiteral("SITUACAO")).oldValue()));
    if (armazenada == naTela)
        return;
    P_AvisaSituacaoAlterada(inventario::SituacaoAlterada(naTela, armazenada));
    P_RecarregaInventario();
    core::abort();
}

void TF_InventarioDetalhe::P_AvisaSituacaoAlterada(const inventario::SituacaoAlterada& e) {
    ui::messageDialog(e.message(), catalogo::kAdvertencia, ui::Icon::Warning, ui::Button::Ok);
}

// Discards unsaved header edits, so anything worth keeping must be saved before the call. The ID
// is taken first because the cancel and the later search can change what the current row offers.
void TF_InventarioDetalhe::P_RecarregaInventario() {
    const qint64 id = idInventario();
    if (MainTable->isEditing())
        MainTable->cancel();
    QVariantMap armazenado;
    try {
        // The stored header is read before the list is touched. A database failure is passed on
        // with the screen left open, since it does not prove that the record is gone; other core
        // errors are treated as a removed inventory.
        armazenado = inventario::CicloInventario(id).cabecalho();
    } catch (const db::DbError&) {
        throw;
    } catch (const core::Error& e) {
        // Removed by another workstation: nothing left to show.
        ui::messageDialog(e.message() + CR + QStringLiteral("A tela será fechada."), catalogo::kInformacao,
                          ui::Icon::Information, ui::Button::Ok);
        close();
        return;
    }
    // The search runs only when the current row belongs to another inventory. If it finds nothing,
    // the screen closes, because refreshing would overwrite a different inventory's row.
    if (catalogo::inteiro(MainTable->field(QStringLiteral("ID_INVENTARIO")).value()) != id &&
        !MainTable->locate(QStringLiteral("ID_INVENTARIO"), QVariant(qlonglong(id)))) {
        ui::messageDialog(QStringLiteral("O inventário %1 não aparece mais na lista com o filtro atual. "
                                         "A tela será fechada.")
                              .arg(id),
                          catalogo::kInformacao, ui::Icon::Information, ui::Button::Ok);
        close();
        return;
    }
    // The row stays in the list whatever its new situation: the screen keeps showing it.
    MainTable->refreshCurrentRow(armazenado);
    // Edit state comes back before FormShow() so that the header is displayed over a row that is
    // already editable.
    MainTable->edit();
    FormShow();
}

// Saves the header under the lock of gravaComTrava and leaves it in edit state again, as the
// transition code and the controls expect. A failed save throws, so the caller's transition does
// not start.
void TF_InventarioDetalhe::P_GravaPendente(int destino) {
    if (!MainTable->isEditing())
        MainTable->edit();
    // Publishes the target situation on the list screen for the duration of the save only. The
    // destructor puts back -1 on success and on failure, and the QPointer covers a list screen
    // destroyed in the meantime.
    struct Destino {
        QPointer<TF_Inventario> lista;
        explicit Destino(int d)
            : lista(F_Inventario) {
            if (lista)
                lista->situacaoDestino = d;
        }
        ~Destino() {
            if (lista)
                lista->situacaoDestino = -1;
        }
    } destinoDaGravacao(destino);
    try {
        // An abort passes through untouched. For other core errors the stored situation is
        // compared first: if it changed, P_RecusaTelaDesatualizada aborts with its own warning; if
        // not, it returns and the original error is rethrown.
        ciclo().gravaComTrava([this] { Grava(); });
    } catch (const core::Abort&) {
        throw;
    } catch (const core::Error&) {
        // Refused because another workstation changed the situation meanwhile: say that instead.
        P_RecusaTelaDesatualizada(ciclo().situacao());
        throw;
    }
    // The save can leave the dataset out of edit state, so it is entered again when needed.
    if (!MainTable->isEditing())
        MainTable->edit();
}

// The screen is reloaded on success and on failure. A changed situation ends in an abort after the
// warning, while other exceptions reach the caller, so code after this call runs only when the
// transition succeeded.
void TF_InventarioDetalhe::P_Transita(const std::function<void()>& transicao) {
    try {
        transicao();
    } catch (const inventario::SituacaoAlterada& e) {
        P_AvisaSituacaoAlterada(e);
        P_RecarregaInventario();
        core::abort();
    } catch (...) {
        // What is stored is what the screen shows; the failure itself goes on to be told.
        try {
            // A second failure during this reload is swallowed so that it cannot replace the first
            // one; the bare throw below then rethrows the transition's own exception.
            P_RecarregaInventario();
        } catch (...) {
        }
        throw;
    }
    P_RecarregaInventario();
}

// ---------------------------------------------------------------- start and undo of the start

void TF_InventarioDetalhe::b_iniciaClick() {
    // One button serves both directions: a Pendente inventory is started, one in another situation
    // has its start undone. Both need at least one line in the grid of the current mode.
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
    inventario::CicloInventario inventario = ciclo();
    const int armazenada = inventario.situacao();
    // Has to precede the choice of direction, which would otherwise be made on a situation the
    // user is not seeing.
    P_RecusaTelaDesatualizada(armazenada);
    if (!MainTable->isEditing())
        MainTable->edit();

    const QString tipo = enderecos ? QStringLiteral("Endereços") : QStringLiteral("Produtos");
    if (armazenada != catalogo::Pendente) {
        if (!sim(QStringLiteral("Deseja desativar a contagem de ") + tipo + QStringLiteral("?")))
            return;
        // A single reading already blocks the undo. The count is taken after the confirmation, so
        // readings that arrive while the question is open are included.
        if (inventario.leiturasRealizadas() > 0) {
            erro(QStringLiteral("Não é possível desativar inventário. Existem leituras realizadas."));
            core::abort();
        }
        // The header is saved with the target situation first, then the transition runs;
        // P_Transita reloads the record, so situacao() afterwards gives the stored value.
        P_GravaPendente(catalogo::Pendente);
        P_Transita([&] { inventario.desfazInicio(); });
        P_HabilitaBotoes(situacao());
        return;
    }

    // Takes the focus off the base date before it is read, so that leaving the field can complete
    // an entry still being typed.
    if (dbDTdatabase->hasFocus() && dbDTdata->isEnabled() && dbDTdata->isVisible())
        dbDTdata->setFocus();
    const db::Field& base = cab(QStringLiteral("DATA_BASE_ESTOQUE"));
    const QDate hoje = DataHoraServidor().date();
    // The base date must be strictly before today, comparing dates without the time. If today is
    // the 10th, the 9th passes and the 10th is refused, with the 9th shown as the latest allowed.
    // A null date skips the check.
    if (!base.isNull() && !(base.asDateTime().date() < hoje)) {
        erro(QStringLiteral("Atenção! A Data Base do Estoque precisa ser ao menos uma dia anterior à data "
                            "de início da contagem.") +
             CR + QStringLiteral("Data Base Informada: ") + dataCurta(base.asDateTime().date()) + CR +
             QStringLiteral("Data Base máxima permitida: ") + dataCurta(hoje.addDays(-1)));
        core::abort();
    }
    const QString minusculo = enderecos ? QStringLiteral("endereços") : QStringLiteral("produtos");
    if (!sim(QStringLiteral("Deseja iniciar a contagem de ") + tipo + QStringLiteral("?") + CR + CR +
             QStringLiteral("Obs: ") + ASPAS + QStringLiteral("Não será possível incluir/alterar/excluir ") +
             minusculo + QStringLiteral(" listados na grade após iniciar o processo") + ASPAS +
             QStringLiteral(".")))
        return;
    // A product line still being edited is posted before the header save and the start, so that it
    // belongs to what is started.
    if (Q_InventarioProduto->isEditing())
        Q_InventarioProduto->post();
    P_GravaPendente(catalogo::Iniciado);
    P_Transita([&] { inventario.iniciar(); });
    P_HabilitaBotoes(situacao());
    ui::messageDialog(QStringLiteral("Processo de inventário ativado!"), catalogo::kAdvertencia,
                      ui::Icon::Information, ui::Button::Ok);
}

// ---------------------------------------------------------------- finalization

void TF_InventarioDetalhe::b_finalizaClick() {
    inventario::CicloInventario inventario = ciclo();
    P_RecusaTelaDesatualizada(inventario.situacao());
    // With bar code readings present, the count closing screen takes over. The checks below are
    // skipped, and the reload after that screen also updates the buttons.
    if (inventario.leiturasCodbar() > 0) {
        P_AbreFechamentoContagem(UsoFechamentoContagem::Finalizar);
        return;
    }
    // The question appears only when no label was counted, and declining it aborts. One or more
    // counts go straight on.
    if (inventario.contagensEtiquetas() == 0 &&
        !sim(QStringLiteral("Não foi executada nenhuma leitura de etiqueta. Deseja prosseguir?")))
        core::abort();
    const db::Field& base = cab(QStringLiteral("DATA_BASE_ESTOQUE"));
    const QDate hoje = DataHoraServidor().date();
    // Looser than the check at the start: today itself is accepted here. If today is the 10th, the
    // 10th passes and the 11th is refused.
    if (!base.isNull() && base.asDateTime().date() > hoje) {
        erro(QStringLiteral(
                 "Atenção! Não é possível finalizar o Inventário pois a Data Base do Estoque é maior que ") +
             dataCurta(hoje) + QStringLiteral("."));
        core::abort();
    }
    P_VisualizaFechamento();
}

// Pallet or address counts, and inventories already finalized, go to the closing screen; a plain
// product count not yet finalized is finalized directly after a confirmation.
void TF_InventarioDetalhe::P_VisualizaFechamento() {
    const bool porPalletOuEndereco =
        catalogo::inteiro(cab(QStringLiteral("REALIZAR_CONTAGEM_PALLET")).value()) != 0 ||
        catalogo::inteiro(cab(QStringLiteral("REALIZAR_CONTAGEM_ENDERECO")).value()) != 0;
    if (porPalletOuEndereco || situacao() == catalogo::Finalizado) {
        {
            // The closing screen may have finalized it or released a count: show what is stored.
            RecarregaAoFim recarrega{*this};
            inventario::CicloInventario inventario = cicloComGravacao();
            P_AbreFechamentoInventarioProduto(inventario, this);
        }
        // The reload may have closed the screen, and then there are no lines or buttons left to
        // update.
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
    // The count number is read before the save and the transition, so both steps work with the
    // number the header had when the user confirmed.
    const int contagem = int(catalogo::inteiro(cab(QStringLiteral("NUMERO_CONTAGEM")).value()));
    P_GravaPendente(catalogo::Finalizado);
    P_Transita([&] {
        // The :: on the call below is required: inside the class the plain name finds the member
        // without parameters, which hides the free function.
        inventario::CicloInventario inventario = ciclo();
        ::P_FinalizaInventario(inventario, contagem);
    });
}

// ---------------------------------------------------------------- undo of the finalization

void TF_InventarioDetalhe::b_desfaz_finalizaClick() {
    inventario::CicloInventario inventario = ciclo();
    P_RecusaTelaDesatualizada(inventario.situacao());
    // Later inventories and later labels each block the undo, from the first one found. Both
    // checks come before the choice of path, so they also cover the count closing screen.
    if (inventario.inventariosPosteriores() > 0) {
        erro(QStringLiteral(
            "Não é possível desfazer operação. Existem inventários posteriores neste almoxarifado"));
        core::abort();
    }
    if (inventario.etiquetasPosteriores() > 0) {
        erro(QStringLiteral(
            "Não é possível desfazer operação. Existem etiquetas registradas posteriores à data "
            "de finalização do inventário."));
        core::abort();
    }
    if (inventario.leiturasCodbar() > 0) {
        P_AbreFechamentoContagem(UsoFechamentoContagem::Reabrir);
    } else if (sim(QStringLiteral("Deseja desfazer a finalização da contagem de Produtos?") + CR + CR +
                   QStringLiteral("Obs: ") + ASPAS +
                   QStringLiteral(
                       "Os lançamentos de estoque serão excluídos e o saldo voltará ao que era antes") +
                   ASPAS + QStringLiteral(".") + CR +
                   QStringLiteral("Este processo poderá demorar alguns minutos ..."))) {
        P_DesfazFinalizacao();
    }
    // Also reached when the user declines or when P_DesfazFinalizacao has reported a failure
    // itself, so the buttons follow the situation now on the screen.
    P_HabilitaBotoes(situacao());
}

void TF_InventarioDetalhe::P_DesfazFinalizacao() {
    const int contagem = int(catalogo::inteiro(cab(QStringLiteral("NUMERO_CONTAGEM")).value()));
    try {
        // The target is Iniciado, not Pendente: undoing the finalization goes back to the started
        // count.
        P_GravaPendente(catalogo::Iniciado);
        P_Transita([&] {
            inventario::CicloInventario inventario = ciclo();
            ::P_DesfazFinalizacao(inventario, contagem);
        });
    } catch (const core::Abort&) {
        // Aborts continue to the caller and stop the handler there. Other standard exceptions are
        // reported here and go no further.
        throw;
    } catch (const std::exception& e) {
        ui::handleException(e);
    }
}

// ---------------------------------------------------------------- closing screens

void TF_InventarioDetalhe::SpB_VisualizarFechamentoClick() {
    // With bar code readings, viewing goes through the undo handler, including its refusals, and
    // opens the count closing screen in its Reabrir use.
    if (ciclo().leiturasCodbar() > 0)
        b_desfaz_finalizaClick();
    else
        P_VisualizaFechamento();
}

void TF_InventarioDetalhe::P_AbreFechamentoContagem(UsoFechamentoContagem uso) {
    // Must stay the first local: destroyed last, it reloads the inventory after the cycle object
    // is gone, even if the closing screen throws.
    RecarregaAoFim recarrega{*this};
    inventario::CicloInventario inventario = cicloComGravacao();
    P_AbreFechamentoContagemInventario(inventario, uso);
}

inventario::CicloInventario TF_InventarioDetalhe::cicloComGravacao() {
    inventario::CicloInventario inventario = ciclo();
    // The callback is stored in the returned object and may run later, so it holds a QPointer
    // instead of a bare this. It does nothing once the screen is gone or its dataset is closed;
    // otherwise the situation being entered becomes the target of the save.
    QPointer<TF_InventarioDetalhe> tela(this);
    inventario.antesDeTransitar([tela](int para) {
        if (tela && tela->MainTable && tela->MainTable->isActive())
            tela->P_GravaPendente(para);
    });
    return inventario;
}

// ---------------------------------------------------------------- as every screen finalizes

void P_MostraEsperaNaTela(inventario::CicloInventario& ciclo) {
    // The progress display lives exactly as long as the wait and also disappears if it throws. Its
    // parent is the window active when the wait begins, not when this callback is registered.
    ciclo.mostraEspera([](const QString& texto, const std::function<void()>& espera) {
        const framework::LongWorkProgress aguarda(QApplication::activeWindow(), texto, 500);
        espera();
    });
}

inventario::Desfecho P_FinalizaInventario(inventario::CicloInventario& ciclo, int numeroContagem,
                                          const std::function<void()>& preparo) {
    {
        // The block ends the wait cursor before the message is shown. If finalizar throws, neither
        // the message nor the integration step runs.
        framework::WaitCursor espera;
        ciclo.finalizar(numeroContagem, inventario::Fechamento::Etiquetas, preparo);
    }
    ui::messageDialog(
        QStringLiteral("Finalizado com sucesso o processo de Contagem de estoque para este Inventário!"),
        catalogo::kInformacao, ui::Icon::Information, ui::Button::Ok);
    // Integration starts after the user has dismissed the message, and its outcome is what the
    // caller receives.
    return ciclo.P_IntegraFinalizacao();
}

inventario::Desfecho P_DesfazFinalizacao(inventario::CicloInventario& ciclo, int numeroContagem) {
    // The end date is read before the undo because the integration step at the end needs the value
    // from the finalization being undone.
    const QVariant fimAnterior = ciclo.cabecalho().value(QStringLiteral("DATA_FIM_CONTAGEM"));
    {
        framework::WaitCursor espera;
        ciclo.desfazFinalizacao(numeroContagem, inventario::Fechamento::Etiquetas);
    }
    ui::messageDialog(
        QStringLiteral(
            "Desfeito com sucesso o processo de Finalização de Contagem de estoque para este Inventário!"),
        catalogo::kInformacao, ui::Icon::Information, ui::Button::Ok);
    return ciclo.P_IntegraDesfazFinalizacao(fimAnterior);
}
