/*
 * Moves a stock inventory document between pending, started and finalized, keeping the database,
 * the integration API and PROTHEUS in step. Each transition goes through transita: the inventory
 * row is locked, its stored situation is compared with the expected one, the work of the
 * transition runs and the transaction commits. If something fails after the API accepted a
 * document, that document is compensated; if the connection drops during COMMIT, the server is
 * asked what became of the transaction. The PROTHEUS call is a separate step outside transita, and
 * its refusal puts the situation back with a conditional update.
 */
#include "inventory/CicloInventario.h"

#include "host/U_VORNA.h"
#include "inventory/Catalogo.h"
#include "inventory/PostagemInventario.h"
#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/LockWait.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <QThread>

#include <map>

namespace inventario {

namespace {

// Shared by the transaction scope, the helper statements and the header query. They have to agree:
// a statement run under another name would not belong to the transaction that holds the row lock.
const QString kBase = QStringLiteral("Data_Base");
const QChar CR = QLatin1Char('\r');

// ---------------------------------------------------------------- statements
// Each takes :id_inventario (the inventory key, an integer); the others say what else they take.

// The stored header, with the columns the inventory list derives from it.
const QString kCabecalho =
    QStringLiteral(
        "select i.*,\n"
        "       a.nome nome_almoxarifado,\n"
        "       a.codigo_almoxarifado || ' - ' || a.nome almoxarifado,\n"
        "       case i.situacao when 0 then 'Pendente' when 1 then 'Iniciado' when 2 then 'Finalizado' end "
        "descricao_situacao,\n"
        "       a.codigo_empresa,\n"
        "       (select count(*) from vorna_pcp.inventario_codbar cb\n"
        "         where cb.id_inventario = i.id_inventario) realizada_leitura_codbar,\n"
        "       operacao.realizar_contagem_pallet,\n"
        "       operacao.realizar_contagem_endereco,\n"
        "       ") +
    catalogo::sqlContagemAtual(QStringLiteral("i.id_inventario")) +
    QStringLiteral(
        " numero_contagem\n"
        "  from vorna_pcp.inventario i\n"
        "  join vorna_mat.almoxarifado a on a.codigo_almoxarifado = i.codigo_almoxarifado\n"
        "  left join vorna_pcp.operacao_inventario operacao on operacao.codigo_operacao = i.codigo_operacao\n"
        " where i.id_inventario = :id_inventario");

// The row locked until the transaction ends, its situation and the transaction's id (by which an
// uncertain commit is resolved).
const QString kTrava = QStringLiteral("select i.situacao, pg_current_xact_id()::text xid\n"
                                      "  from vorna_pcp.inventario i\n"
                                      " where i.id_inventario = :id_inventario\n"
                                      "   for update");

// Read without a lock, so the answer may be out of date by the time the caller acts on it.
// transita decides from the locked read of kTrava instead.
const QString kSituacao =
    QStringLiteral("select i.situacao from vorna_pcp.inventario i where i.id_inventario = :id_inventario");

// :situacao, :data_inicio_contagem.
const QString kGravaInicio = QStringLiteral("update vorna_pcp.inventario\n"
                                            "   set situacao = :situacao,\n"
                                            "       data_inicio_contagem = :data_inicio_contagem\n"
                                            " where id_inventario = :id_inventario");

// :situacao, :data_fim_contagem.
const QString kGravaFim = QStringLiteral("update vorna_pcp.inventario\n"
                                         "   set situacao = :situacao,\n"
                                         "       data_fim_contagem = :data_fim_contagem\n"
                                         " where id_inventario = :id_inventario");

// Puts :de back where :para is still stored (after a PROTHEUS refusal), with :data_fim_contagem.
const QString kRepoeSituacao = QStringLiteral("update vorna_pcp.inventario\n"
                                              "   set situacao = :de,\n"
                                              "       data_fim_contagem = :data_fim_contagem\n"
                                              " where id_inventario = :id_inventario\n"
                                              "   and situacao = :para");

// Counts the readings whatever their product, unlike kLeiturasRealizadas, which leaves out
// readings of products that have no inventario_produto row in this inventory.
const QString kLeiturasCodbar = QStringLiteral("select count(*)\n"
                                               "  from vorna_pcp.inventario_codbar i\n"
                                               " where i.id_inventario = :id_inventario");

// Counts are reached through the product rows: a count points to its inventario_produto row, and
// that row names the inventory.
const QString kContagensEtiquetas = QStringLiteral(
    "select count(*)\n"
    "  from vorna_pcp.inventario_contagem ic\n"
    "  join vorna_pcp.inventario_produto ip on ip.id_inventario_produto = ic.id_inventario_produto\n"
    " where ip.id_inventario = :id_inventario");

// The two partial counts must be joined by "union all": with a plain union, 5 label counts and 5
// readings would collapse into one row and add up to 5 instead of 10.
const QString kLeiturasRealizadas = QStringLiteral(
    "select sum(qtde) count\n"
    "  from (select count(*) qtde\n"
    "          from vorna_pcp.inventario_contagem c\n"
    "          join vorna_pcp.inventario_produto p on p.id_inventario_produto = c.id_inventario_produto\n"
    "         where p.id_inventario = :id_inventario\n"
    "        union all\n"
    "        select count(*) qtde\n"
    "          from vorna_pcp.inventario_codbar b\n"
    "         where b.id_inventario = :id_inventario\n"
    "           and b.sequencial_produto in (select p.sequencial_produto\n"
    "                                          from vorna_pcp.inventario_produto p\n"
    "                                         where p.id_inventario = :id_inventario)) x");

// What a finalization left: stock postings or box moves.
const QString kAjusteDeixado = QStringLiteral(
    "select (select count(*) from vorna_pcp.lancamento_estoque l where l.id_inventario = :id_inventario)\n"
    "     + (select count(*) from vorna_pcp.inventario_movimento_lote m where m.id_inventario = "
    ":id_inventario)");

// The key breaks ties between inventories of the same date, so two of them are never both later
// than each other. With keys 10 and 12 on one date, 12 is later than 10, and 10 is not later than
// 12.
const QString kInventariosPosteriores = QStringLiteral(
    "select count(*)\n"
    "  from vorna_pcp.inventario i, vorna_pcp.inventario este\n"
    " where este.id_inventario = :id_inventario\n"
    "   and i.id_inventario <> este.id_inventario\n"
    "   and i.codigo_almoxarifado = este.codigo_almoxarifado\n"
    "   and (i.data > este.data or (i.data = este.data and i.id_inventario > este.id_inventario))");

// Finds labels registered after the count ended for goods dated no later than the start of that
// day. If the count ended on the 10th at 15:00, a label registered on the 11th with production on
// the 9th is counted, and one produced on the 11th is not. While data_fim_contagem is null the
// comparisons are null too and the result is 0.
const QString kEtiquetasPosteriores = QStringLiteral(
    "select count(*)\n"
    "  from vorna_pcp.lote_entrada l, vorna_pcp.inventario_produto ip, vorna_pcp.inventario i\n"
    " where ip.sequencial_produto = l.sequencial_produto\n"
    "   and l.codigo_almoxarifado = i.codigo_almoxarifado\n"
    "   and ip.id_inventario = i.id_inventario\n"
    "   and i.id_inventario = :id_inventario\n"
    "   and l.data_etiqueta > i.data_fim_contagem\n"
    "   and l.data_producao <= date_trunc('day', i.data_fim_contagem)\n"
    "   and i.data_base_estoque is null\n"
    "   and l.expedido = 0\n"
    "   and l.cancelado = 0");

// Count 1 released (:libera true) or its release removed, with :data_liberacao, :usuario_liberacao.
const QString kLiberaPrimeiraContagem = QStringLiteral(
    "with atualizados as (\n"
    "  update /*PRG #8262*/ vorna_pcp.controle_contagem_inventario\n"
    "     set data_liberacao = :data_liberacao, usuario_liberacao = :usuario_liberacao\n"
    "   where id_inventario = :id_inventario and numero_contagem_liberada = 1 and :libera\n"
    "  returning 1),\n"
    "removidos as (\n"
    "  delete from vorna_pcp.controle_contagem_inventario\n"
    "   where id_inventario = :id_inventario and numero_contagem_liberada = 1 and not :libera\n"
    "  returning 1)\n"
    "insert into vorna_pcp.controle_contagem_inventario\n"
    "       (id_controle_contagem_inventari, id_inventario, numero_contagem_liberada,\n"
    "        data_liberacao, usuario_liberacao)\n"
    "select nextval('vorna_pcp.sq_controle_contagem_inventari'), :id_inventario, 1,\n"
    "       :data_liberacao, :usuario_liberacao\n"
    " where :libera and not exists (select 1 from atualizados)\n"
    "   and not exists (select 1 from removidos)");

// :operacao 1 blocks, 0 unblocks the boxes of the inventory's addresses.
const QString kBloqueiaEnderecos =
    QStringLiteral("CALL                                                                   \n"
                   "  VORNA_PCP_PKG_INVENTARIO.BLOQUEIO_DESBLOQUEIO_ENDERECO(:ID_INVENTARIO, \n"
                   ":OPERACAO)                                                              ");

// The stock routines, with :numero_contagem.
QString rotinaFinalizacao(Fechamento f) {
    // Both routines take the same two parameters, so P_CommitFinalizacao can run either one with
    // the same values. Whatever is not Leituras closes by the label counts.
    return f == Fechamento::Leituras
               ? QStringLiteral("call vorna_pcp_pkg_inventario.finalizar_inventario_codbar(:id_inventario, "
                                ":numero_contagem)")
               : QStringLiteral("call vorna_pcp_pkg_inventario.finalizar_inventario(:id_inventario, "
                                ":numero_contagem)");
}
// One undo routine serves both kinds of closing, which is why P_CommitDesfazFinalizacao takes no
// Fechamento.
const QString kDesfazFinalizacao = QStringLiteral(
    "call vorna_pcp_pkg_inventario.desfaz_finalizar_inventario(:id_inventario, :numero_contagem)");

// ---------------------------------------------------------------- running them

db::Database& banco() {
    // The transaction scopes, the bounded lock wait and the reconnection after a lost COMMIT go
    // through this one database object.
    return db::Database::named(kBase);
}

using Valores = std::map<QString, QVariant>;

// The map is taken by value so the inventory key can be added to it. The key is assigned last, so
// it wins over an id_inventario the caller may have put there.
db::Result executa(const QString& sql, qint64 id, Valores valores = {}) {
    valores[QStringLiteral("id_inventario")] = QVariant(qlonglong(id));
    return db::exec(kBase, sql, valores);
}

// An empty result and a null both count as 0, so callers can compare with 0 directly.
long long conta(const QString& sql, qint64 id) {
    const db::Result r = executa(sql, id);
    return r.rows() == 0 || r.isNullAt(0, 0) ? 0 : r.text(0, 0).toLongLong();
}

// How long a transition waits for another workstation's lock on the inventory row.
constexpr int kEsperaTravaMs = 5000;

// Locks the inventory row, waiting a few seconds at most for another workstation that holds it
// (shown as `mostra` says).
db::Result trava(qint64 id, const CicloInventario::MostraEspera& mostra) {
    // Filled from inside the lambda, because neither the bounded wait nor the screen's callback
    // hands a result back. The lambda refers to locals of this function, so `mostra` must run
    // `espera` before it returns: if it skipped it, the empty result would look to transita like
    // an inventory that no longer exists.
    db::Result travada;
    const auto espera = [&] { comEsperaLimitada(id, [&] { travada = executa(kTrava, id); }); };
    // The choice is about display alone: both branches run the same wait with the same time limit.
    if (mostra)
        mostra(QStringLiteral("Aguardando o inventário %1, em alteração em outra estação de trabalho...")
                   .arg(id),
               espera);
    else
        espera();
    return travada;
}

core::Error naoExiste(qint64 id) {
    return core::Error(QStringLiteral("O inventário %1 não existe mais no banco de dados.").arg(id));
}

// ---------------------------------------------------------------- uncertain commits

enum class Gravacao { Confirmada, Desfeita, Incerta };

// After the connection was lost during COMMIT: reconnects and asks the server what became of
// transaction `xid`, for a few seconds while the server still finishes the lost session.
Gravacao resolveGravacao(const QString& xid) {
    // Up to 20 attempts with 250 ms before each one but the first: 19 pauses, or 4.75 seconds,
    // plus whatever the reconnections and queries take.
    const db::Connection& conexao = banco().connection();
    for (int tentativa = 0; tentativa < 20; ++tentativa) {
        if (tentativa > 0)
            QThread::msleep(250);
        // A failed reconnection uses up an attempt. The connection is also renewed after an
        // attempt that got an answer, so no round relies on the state the previous one left.
        if (!conexao.reconnect())
            continue;
        try {
            const db::Result r = conexao.exec(QStringLiteral("select pg_xact_status($1::xid8)"),
                                              {db::BoundValue{xid.toUtf8(), false}});
            // An answer other than these three cases, such as "in progress", falls through to the
            // next attempt, since the server may still be ending the lost session. A DbError is
            // swallowed for the same reason: the next round reconnects and asks again.
            const QString estado = r.rows() > 0 ? r.text(0, 0) : QString();
            if (estado == QLatin1String("committed"))
                return Gravacao::Confirmada;
            if (estado == QLatin1String("aborted"))
                return Gravacao::Desfeita;
            if (estado.isEmpty())
                return Gravacao::Incerta; // too old for the server to know
        } catch (const db::DbError&) {
        }
    }
    // The attempts ran out without a final answer. The caller must then assume neither success nor
    // failure.
    return Gravacao::Incerta;
}

} // namespace

void comEsperaLimitada(qint64 id, const std::function<void()>& statement) {
    try {
        // lockWithin expects a result from its callback, so an empty one is returned; whatever
        // `statement` reads has to leave through its own captures.
        db::lockWithin(banco().connection(), kEsperaTravaMs, [&] {
            statement();
            return db::Result();
        });
    } catch (const db::LockTimeout& e) {
        // Turns the timeout into a message for the user and keeps the database's own text as
        // technical detail. Other database errors pass through unchanged.
        throw core::Error(
            QStringLiteral("O inventário %1 está sendo alterado em outra estação de trabalho.").arg(id) + CR +
                QStringLiteral("Nada foi gravado. Tente novamente em alguns instantes."),
            e.technicalText());
    }
}

// The message names the stored situation, the one the user does not know about yet. Both values
// stay in the exception so that a screen can tell which change it missed. The parameters end in an
// underscore to keep them apart from the members they fill.
SituacaoAlterada::SituacaoAlterada(int esperada_, int armazenada_)
    : core::Error(QStringLiteral("A situação deste inventário foi alterada em outra estação de trabalho "
                                 "(agora: %1).")
                      .arg(catalogo::descricaoSituacao(armazenada_)) +
                  CR + QStringLiteral("A tela será atualizada; confira antes de continuar."))
    , esperada(esperada_)
    , armazenada(armazenada_) {}

CicloInventario::CicloInventario(qint64 idInventario)
    : id_(idInventario) {}

// Returns the header as a plain map, detached from the query, which ends with this function. The
// joins matter for an empty result: an inventory whose warehouse row is missing is also reported
// as no longer existing, while a missing operation just leaves its two flags null.
QVariantMap CicloInventario::cabecalho() const {
    db::Query q(kBase);
    q.setSql(kCabecalho);
    // Read again on every opening of the document.
    q.setPrepared(true);
    q.paramByName(QStringLiteral("id_inventario")).setAsInteger(id_);
    q.open();
    if (q.isEmpty())
        throw naoExiste(id_);
    QVariantMap valores;
    // insert replaces a value already stored under the same name, so if two columns of the select
    // share a name the later one stays.
    for (int i = 0; i < q.fieldCount(); ++i)
        valores.insert(q.fieldAt(i).fieldName(), q.fieldAt(i).value());
    return valores;
}

int CicloInventario::situacao() const {
    const db::Result r = executa(kSituacao, id_);
    if (r.rows() == 0)
        throw naoExiste(id_);
    return r.text(0, 0).toInt();
}

long long CicloInventario::leiturasCodbar() const {
    return conta(kLeiturasCodbar, id_);
}

long long CicloInventario::contagensEtiquetas() const {
    return conta(kContagensEtiquetas, id_);
}

long long CicloInventario::leiturasRealizadas() const {
    return conta(kLeiturasRealizadas, id_);
}

long long CicloInventario::inventariosPosteriores() const {
    return conta(kInventariosPosteriores, id_);
}

long long CicloInventario::etiquetasPosteriores() const {
    return conta(kEtiquetasPosteriores, id_);
}

// ---------------------------------------------------------------- transitions

struct CicloInventario::Transicao {
    // The situation the locked row must have for the work to start; any other value ends in
    // SituacaoAlterada.
    int de;
    // Handed to antesDeTransitar_ before the lock. transita does not write it: `trabalho` has to
    // store this situation itself.
    int para;
    // The writes and routines of the transition, inside its transaction, after the row was locked
    // and found in `de`.
    std::function<void(PostagemInventario&)> trabalho;
};

// Runs one transition from start to end. It returns normally when the commit succeeded or is later
// confirmed by the server, and otherwise throws, having dealt with a document the API may have
// accepted. What an exception means depends on the handlers at the end, so their order matters.
void CicloInventario::transita(const Transicao& t) {
    // Runs before the transaction opens, so what it saves stays saved even if the transition then
    // fails, and its own lock on the row is gone before this one is asked for. Throwing here stops
    // the transition with nothing started.
    if (antesDeTransitar_)
        antesDeTransitar_(t.para);
    // Declared outside the try block so that the handlers can still ask it what was accepted. The
    // transaction scope lives inside the block and is therefore destroyed before a handler runs,
    // so the API is compensated with the transaction already closed.
    PostagemInventario postagem;
    try {
        db::TransactionScope escopo(banco());
        const db::Result travada = trava(id_, mostraEspera_);
        if (travada.rows() == 0)
            throw naoExiste(id_);
        const int armazenada = travada.text(0, 0).toInt();
        // Checked under the lock, so no other workstation can change the situation between this
        // test and the commit. Of two stations finalizing at once, the second waits, reads 2 where
        // it expected 1 and stops here.
        if (armazenada != t.de)
            throw SituacaoAlterada(t.de, armazenada);
        // Taken from the locking read, while the connection works; after a lost COMMIT it is what
        // identifies the transaction to the server.
        const QString xid = travada.text(0, 1);
        t.trabalho(postagem);
        try {
            escopo.commit();
        } catch (const db::CommitUncertain& e) {
            switch (resolveGravacao(xid)) {
            case Gravacao::Confirmada:
                // The commit did happen, so the accepted document must stand: there is nothing to
                // compensate and the caller sees an ordinary success.
                postagem.esquece();
                return;
            case Gravacao::Desfeita:
                // This throw is still inside the outer try, so it reaches the general handler
                // below, which compensates the document if the API had accepted one.
                throw core::Error(QString::fromUtf8(db::kConexaoPerdida));
            case Gravacao::Incerta: {
                // Read before deixaPendente so that the message tells what the API had accepted
                // when the connection was lost. The three texts below cover nothing accepted,
                // accepted and logged as pending, and accepted with the log itself failing.
                const bool enviado = postagem.aceito();
                const bool registrado = postagem.deixaPendente(
                    QStringLiteral(
                        "Não se sabe se a gravação do inventário %1 foi concluída (conexão perdida "
                        "na confirmação): confira antes de reenviar ou anular este documento.")
                        .arg(id_));
                QString documento;
                if (!enviado)
                    documento = QStringLiteral("nenhum documento foi aceito pela API de integração nesta "
                                               "operação.");
                else if (registrado)
                    documento = QStringLiteral("o documento aceito pela API de integração não foi anulado e "
                                               "está pendente no log de integração.");
                else
                    documento = QStringLiteral("o documento aceito pela API de integração não foi anulado. "
                                               "Nem o log de integração pôde ser gravado: avise o suporte "
                                               "(inventário %1).")
                                    .arg(id_);
                throw core::Error(
                    QStringLiteral("A conexão com o banco de dados foi perdida durante a gravação e não foi "
                                   "possível confirmar se a operação foi concluída.") +
                    CR +
                    QStringLiteral("Confira a situação do inventário e os lançamentos de estoque antes de "
                                   "repetir a operação; ") +
                    documento);
            }
            }
        }
    } catch (const SituacaoAlterada&) {
        // Passed on untouched and ahead of the general handler, which would catch it as a base
        // class and could replace it with a plain core::Error, hiding the type the caller needs to
        // recognize.
        throw;
    } catch (const core::Abort&) {
        // An abort gets the same compensation as a failure, but its result is not turned into a
        // message: the exception goes on as it came.
        postagem.compensa();
        throw;
    } catch (const std::exception& e) {
        // With nothing accepted by the API there is nothing to undo outside the database, so the
        // original exception keeps its type and text.
        if (!postagem.aceito())
            throw;
        // The failure text is taken first and the outcome of the compensation is added after it,
        // so the user reads both the cause and what happened to the document.
        const QString falha = core::messageOf(e);
        throw core::Error(falha + CR + postagem.compensa(), core::technicalDetailOf(e));
    }
}

void CicloInventario::gravaComTrava(const std::function<void()>& gravacao) {
    // Shares the lock with the transitions, so a header save and a transition of the same
    // inventory run one after the other. The situation is not compared here; a `gravacao` that
    // depends on it has to check it itself. If it throws, commit is not reached.
    db::TransactionScope escopo(banco());
    trava(id_, mostraEspera_);
    gravacao();
    escopo.commit();
}

void CicloInventario::iniciar() {
    transita({catalogo::Pendente, catalogo::Iniciado, [this](PostagemInventario&) {
                  // The row is already locked and known to be pending here. The start time comes
                  // from the server, so it does not depend on the workstation's clock.
                  executa(kGravaInicio, id_,
                          {{QStringLiteral("situacao"), catalogo::Iniciado},
                           {QStringLiteral("data_inicio_contagem"), DataHoraServidor()}});
                  P_LiberaPrimeiraContagem(true);
              }});
}

void CicloInventario::desfazInicio() {
    transita(
        {catalogo::Iniciado, catalogo::Pendente, [this](PostagemInventario&) {
             // Both checks run after the lock and inside the transaction. A throw leaves before
             // the update, and transita ends without a commit.
             if (leiturasRealizadas() > 0)
                 throw core::Error(
                     QStringLiteral("Não é possível desativar inventário. Existem leituras realizadas."));
             // A started inventory can still carry an adjustment: when PROTHEUS refuses a
             // finalization the situation goes back to started but the stock change stays. Going
             // back to pending from there would leave that change without a way to undo it, since
             // the undo starts from finalized.
             if (conta(kAjusteDeixado, id_) > 0)
                 throw core::Error(
                     QStringLiteral("Não é possível desativar inventário. Existe ajuste de estoque de uma "
                                    "finalização cuja integração com o PROTHEUS falhou.") +
                     CR +
                     QStringLiteral("Finalize o inventário novamente e, se for preciso, desfaça a "
                                    "finalização antes de desativar a contagem."));
             executa(kGravaInicio, id_,
                     {{QStringLiteral("situacao"), catalogo::Pendente},
                      {QStringLiteral("data_inicio_contagem"), QVariant()}});
             P_LiberaPrimeiraContagem(false);
         }});
}

void CicloInventario::finalizar(int numeroContagem, Fechamento fechamento,
                                const std::function<void()>& preparo) {
    // Capturing by reference is enough because transita runs the work before it returns. The
    // database steps come first and the API calls last, so a stock routine that fails does so
    // before a document is sent.
    transita({catalogo::Iniciado, catalogo::Finalizado, [&](PostagemInventario& postagem) {
                  if (preparo)
                      preparo();
                  executa(kGravaFim, id_,
                          {{QStringLiteral("situacao"), catalogo::Finalizado},
                           {QStringLiteral("data_fim_contagem"), DataHoraServidor()}});
                  P_CommitFinalizacao(numeroContagem, fechamento);
                  // Must come before the new posting: a document left alive by an earlier
                  // finalization would otherwise stand beside the new one.
                  postagem.retiraDocumentoVivo(idTexto());
                  postagem.posta(idTexto(), QStringLiteral("I"));
              }});
}

void CicloInventario::desfazFinalizacao(int numeroContagem, Fechamento fechamento) {
    transita({catalogo::Finalizado, catalogo::Iniciado, [&](PostagemInventario& postagem) {
                  // Clears the end time along with the situation. A caller that may need it back
                  // after a PROTHEUS refusal has to read it before calling this method.
                  executa(kGravaFim, id_,
                          {{QStringLiteral("situacao"), catalogo::Iniciado},
                           {QStringLiteral("data_fim_contagem"), QVariant()}});
                  P_CommitDesfazFinalizacao(numeroContagem);
                  postagem.posta(idTexto(), QStringLiteral("D"));
                  // Iniciado is stored as 1, which is also the value that blocks in
                  // kBloqueiaEnderecos. This step follows the posting, so if it fails transita
                  // compensates the "D" document.
                  if (fechamento == Fechamento::Etiquetas)
                      P_BloqueiaEnderecos(catalogo::Iniciado);
              }});
}

void CicloInventario::P_CommitFinalizacao(int numeroContagem, Fechamento fechamento) {
    // Despite the method's name nothing is committed here: the routine runs in the transaction of
    // transita and takes effect with its commit.
    executa(rotinaFinalizacao(fechamento), id_, {{QStringLiteral("numero_contagem"), numeroContagem}});
}

void CicloInventario::P_CommitDesfazFinalizacao(int numeroContagem) {
    // Runs inside the caller's transaction as well. The count number should be the one the
    // finalization used, since it is handed to the routine as it comes.
    executa(kDesfazFinalizacao, id_, {{QStringLiteral("numero_contagem"), numeroContagem}});
}

void CicloInventario::P_LiberaPrimeiraContagem(bool libera) {
    // One statement covers both directions. With true, the release of count 1 is updated, or
    // inserted if the update found no row; with false it is deleted and the insert is shut off by
    // its own :libera condition. The date and the user are bound in both cases because the
    // statement names them either way.
    executa(kLiberaPrimeiraContagem, id_,
            {{QStringLiteral("libera"), libera ? QStringLiteral("true") : QStringLiteral("false")},
             {QStringLiteral("data_liberacao"), DataHoraServidor()},
             {QStringLiteral("usuario_liberacao"), UsuarioBanco().toUpper()}});
}

void CicloInventario::P_BloqueiaEnderecos(int operacao) {
    executa(kBloqueiaEnderecos, id_, {{QStringLiteral("OPERACAO"), operacao}});
}

// ---------------------------------------------------------------- PROTHEUS

Desfecho CicloInventario::P_IntegraFinalizacao() {
    // After a refusal the inventory is started again, and a started inventory has no end time,
    // hence the null value.
    return P_IntegraProtheus(0, catalogo::Iniciado, catalogo::Finalizado, QVariant());
}

Desfecho CicloInventario::P_IntegraDesfazFinalizacao(const QVariant& fimAnterior) {
    // The end time has to come from the caller because desfazFinalizacao has already cleared the
    // stored one.
    return P_IntegraProtheus(2, catalogo::Finalizado, catalogo::Iniciado, fimAnterior);
}

Desfecho CicloInventario::P_IntegraProtheus(int operacao, int de, int para, const QVariant& fimAnterior) {
    // The order of the test matters: with the integration switched off PROTHEUS is not called and
    // the outcome is Feito. Otherwise a refused finalization, for example, stores situation 1
    // where 2 is still found; if another workstation has moved the inventory meanwhile, the update
    // matches no row and that change stays. The outcome is a refusal in both cases.
    if (!IntegracaoProtheusAtiva() || ExecutaRecursoProtheus(riINVENTARIO, idTexto(), operacao))
        return Desfecho::Feito;
    // The stock change and the posting stay; a new finalization replaces the adjustment.
    executa(kRepoeSituacao, id_,
            {{QStringLiteral("de"), de},
             {QStringLiteral("para"), para},
             {QStringLiteral("data_fim_contagem"), fimAnterior}});
    return Desfecho::RecusadoProtheus;
}

} // namespace inventario
