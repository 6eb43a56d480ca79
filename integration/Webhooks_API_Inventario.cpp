/*
 * Sends an inventory's counted result to the integration API as one JSON document, and afterwards
 * can compensate it, find the last one in the exchange log or mark its exchange as pending. Each
 * of these calls opens its own TConexao, so no connection lasts from one to the next.
 * Post_Inventario runs the header and item queries, has Documento write the text and leaves its
 * outcome in ultimoEnvio_, tomado_ and detalheTecnico_, to be read before the next posting. Its
 * Envio, or the one UltimoAceito rebuilds from the log, is the input of Post_Compensacao and
 * MarcaPendente.
 */
#include "integration/Webhooks_API_Inventario.h"

#include "integration/JsonResposta.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"

#include <QRegularExpression>

namespace {

using integration::Json;

// The id as the queries take it: an integer, 0 when the text is not one.
qlonglong idDoTexto(const QString& text) {
    // At most 18 digits, so the value fits a qlonglong (19 digits might not) and the conversion
    // below cannot overflow.
    static const QRegularExpression inteiro(QStringLiteral("^\\s*[+-]?\\d{1,18}\\s*$"));
    // " 42 " gives 42, while "42a" and an empty text give 0; the queries then run with id 0
    // instead of failing on the parameter.
    return inteiro.match(text).hasMatch() ? text.trimmed().toLongLong() : 0;
}

QStringList parametrosDoDataBase() {
    // With no Data_Base registered the list is empty and construction still succeeds; the list is
    // used only when a method opens its connection.
    db::Database* database = db::Database::find(QStringLiteral("Data_Base"));
    return database ? database->params() : QStringList();
}

} // namespace

// Both joins of this query's tables are inner, so an inventory whose warehouse is missing gives no
// row and is reported as not found.
const QString TInventario::SqlInventario =
    QStringLiteral("SELECT a.codigo_empresa AS codigo_empresa,\n"
                   "       i.id_inventario AS documento,\n"
                   "       i.data AS data\n"
                   "  FROM vorna_pcp.inventario i\n"
                   "  JOIN vorna_mat.almoxarifado a ON a.codigo_almoxarifado = i.codigo_almoxarifado\n"
                   " WHERE i.id_inventario = :id_inventario");

// Bar-code readings count only in the last released count: the one a finalization closes. A
// reading of a weighed product (KG, LT) by one of its EAN codes for the warehouse's company is
// not counted, as in the count closing and its stock adjustment.
const QString TInventario::SqlInventarioItem = QStringLiteral(
    "SELECT x.codigo_produto,\n"
    "       count(x.quantidade_etq_total) AS quantidade,\n"
    "       coalesce(sum(x.peso_total), 0) AS peso\n"
    "  FROM (SELECT ip.id_inventario, p.codigo_produto,\n"
    "               coalesce(le.peso, 0) AS peso_total,\n"
    "               CASE WHEN p.apuracao_quantidade_expedida = 0 THEN 1 ELSE coalesce(le.quantidade, 0) END\n"
    "                 AS quantidade_etq_total\n"
    "          FROM vorna_pcp.inventario_contagem ic\n"
    "          JOIN vorna_pcp.lote_entrada le ON le.id_lote_entrada = ic.id_lote_entrada\n"
    "          JOIN vorna_ven.produto p ON p.sequencial_produto = le.sequencial_produto\n"
    "          JOIN vorna_pcp.inventario_produto ip ON ip.id_inventario_produto = ic.id_inventario_produto\n"
    "         WHERE ip.id_inventario = :id_inventario\n"
    "           AND ic.numero_contagem =\n"
    "               (SELECT coalesce(max(c.numero_contagem_liberada), 1)\n"
    "                  FROM vorna_pcp.controle_contagem_inventario c\n"
    "                 WHERE c.id_inventario = ip.id_inventario)\n"
    "        UNION ALL\n"
    "        SELECT ip.id_inventario, p.codigo_produto, 0 AS peso_total, NULL AS quantidade_etq_total\n"
    "          FROM vorna_ven.produto p\n"
    "          JOIN vorna_pcp.inventario_produto ip ON ip.sequencial_produto = p.sequencial_produto\n"
    "         WHERE ip.id_inventario = :id_inventario\n"
    "           AND NOT EXISTS (SELECT 1 FROM vorna_pcp.inventario_contagem c\n"
    "                            WHERE c.id_inventario_produto = ip.id_inventario_produto\n"
    "                              AND c.numero_contagem =\n"
    "                                  (SELECT coalesce(max(cc.numero_contagem_liberada), 1)\n"
    "                                     FROM vorna_pcp.controle_contagem_inventario cc\n"
    "                                    WHERE cc.id_inventario = ip.id_inventario))\n"
    "        UNION ALL\n"
    "        SELECT ic.id_inventario, p.codigo_produto,\n"
    "               coalesce(ic.peso, 0) AS peso_total,\n"
    "               coalesce(ic.quantidade, 0) AS quantidade_etq_total\n"
    "          FROM vorna_pcp.inventario_codbar ic\n"
    "          JOIN vorna_ven.produto p ON p.sequencial_produto = ic.sequencial_produto\n"
    "          JOIN vorna_pcp.inventario iv ON iv.id_inventario = ic.id_inventario\n"
    "          JOIN vorna_mat.almoxarifado av ON av.codigo_almoxarifado = iv.codigo_almoxarifado\n"
    "         WHERE ic.id_inventario = :id_inventario\n"
    "           AND coalesce(ic.numero_contagem, 1) =\n"
    "               (SELECT coalesce(max(c.numero_contagem_liberada), 1)\n"
    "                  FROM vorna_pcp.controle_contagem_inventario c\n"
    "                 WHERE c.id_inventario = ic.id_inventario)\n"
    "           AND (p.codigo_unidade_medida NOT IN ('KG', 'LT')\n"
    "                OR NOT EXISTS (SELECT 1 FROM vorna_ven.produto_ean e\n"
    "                                WHERE e.codigo_empresa = av.codigo_empresa\n"
    "                                  AND e.sequencial_produto = ic.sequencial_produto\n"
    "                                  AND e.codigo_ean = ic.codbar))) x\n"
    "  JOIN vorna_pcp.inventario i ON i.id_inventario = x.id_inventario\n"
    "  JOIN vorna_mat.almoxarifado a ON a.codigo_almoxarifado = i.codigo_almoxarifado\n"
    " GROUP BY a.codigo_empresa, x.codigo_produto\n"
    " ORDER BY a.codigo_empresa");

// The parameter list is taken once, here; a later change to Data_Base's parameters does not reach
// an object already built.
TInventario::TInventario()
    : TInventario(parametrosDoDataBase(), IntegracaoSettings::fromEnvironment()) {}

TInventario::TInventario(QStringList parametros, IntegracaoSettings settings)
    : parametros_(std::move(parametros))
    , settings_(std::move(settings)) {}

// Splices three pieces of text instead of building a JSON tree. With a header row holding only
// documento 7 the result has the shape {head fields,"dados":{"documento":7,"itens":[...]}};
// without a header row "dados" holds just "itens".
std::string TInventario::Documento(const QString& AOperacao, const QString& AIdInventario,
                                   const integration::JsonRows& cabecalho,
                                   const integration::JsonRows& itens) {
    std::string out =
        TConexao::RetornaHeadJson(NomeRecurso, TConexao::RetornaOperacao(AOperacao), AIdInventario).dump();
    out.pop_back(); // the head's closing brace: "dados" follows
    // A guess of 64 bytes an item plus 256 for the rest, to spare reallocations: 100 items reserve
    // 6656 bytes beyond the head. A longer document still grows as needed.
    out.reserve(out.size() + size_t(itens.rowCount()) * 64 + 256);
    out += R"(,"dados":)";
    const int row = cabecalho.currentRow();
    // The column test matters as much as the row test: a row without columns would be written as
    // an empty object, and turning its closing brace into a comma would leave "{,".
    if (row >= 0 && cabecalho.columnCount() > 0) {
        integration::appendRow(out, cabecalho, row);
        // The row's closing brace becomes the comma before "itens", which keeps the object open
        // for the list.
        out.back() = ',';
    } else {
        out += '{';
    }
    out += R"("itens":)";
    integration::appendRows(out, itens);
    // Closes "dados" and then the head, whose own brace was removed at the start.
    out += "}}";
    return out;
}

QString TInventario::Post_Inventario(const QString& AIdInventario, const QString& AOperacao,
                                     const QString& AJsonRetorno) {
    // Cleared before connecting, so that a connection failure does not leave the previous
    // posting's outcome to be read as this one's.
    ultimoEnvio_.reset();
    detalheTecnico_.clear();
    tomado_ = false;
    TConexao conexao(parametros_, settings_); // a failure to connect reaches the caller
    // Declared outside the try so that the handler can tell a failure before the document was
    // built from one during the exchange.
    std::optional<Envio> envio;
    try {
        // This "OK" means nothing was sent: tomado_ stays false and ultimoEnvio_ empty, which is
        // how a caller tells it from an accepted document.
        if (!conexao.RecursoHabilitado(NomeApi, NomeRecurso))
            return QStringLiteral("OK");

        const qlonglong id = idDoTexto(AIdInventario);
        db::Query inventario;
        inventario.setSql(SqlInventario);
        inventario.paramByName(QStringLiteral("id_inventario")).setAsInteger(id);
        inventario.open();
        if (inventario.isEmpty())
            throw core::Error(QStringLiteral("Inventário não localizado, Verifique!"));

        db::Query item;
        item.setSql(SqlInventarioItem);
        item.paramByName(QStringLiteral("id_inventario")).setAsInteger(id);
        item.open();
        // A product of the inventory without label counts still gives an item: its row carries a
        // NULL quantity, which count() skips, so it goes out with quantidade 0 and peso 0. The
        // list is empty only when no branch of the query gives a row.
        if (item.isEmpty())
            throw core::Error(QStringLiteral("Inventário não possui item(s), Verifique!"));

        const QString servico = conexao.RetornaNomeServico(NomeApi, NomeRecurso);
        // Filled before the request, since the handler needs the exact text sent if the reply
        // turns out to be out of pattern.
        envio = Envio{servico, AIdInventario, AOperacao,
                      Documento(AOperacao, AIdInventario, integration::QueryRows(inventario),
                                integration::QueryRows(item))};
        int status = 0;
        // The operation argument is "I" for a delete too; the delete itself travels in the
        // document's head, and AOperacao is passed again as the letter for the log.
        const QString resultado = conexao.RequestJson(NomeApi, QStringLiteral("I"), servico, AIdInventario,
                                                      envio->documento, status, AOperacao, AJsonRetorno);
        if (resultado == QLatin1String("OK")) {
            tomado_ = true;
            ultimoEnvio_ = std::move(envio);
        }
        return resultado;
    } catch (const std::exception& e) {
        detalheTecnico_ = core::technicalDetailOf(e);
        // An unknown outcome (Destino::Desconhecido) does not count as taken here; UltimoAceito
        // recognises that case later by the message in the log.
        if (envio && conexao.UltimoDestino() == TConexao::Destino::AceitoForaDoPadrao) {
            tomado_ = true;
            ultimoEnvio_ = std::move(envio);
        }
        return core::messageOf(e);
    }
}

std::optional<TInventario::Envio> TInventario::UltimoAceito(const QString& AIdInventario) {
    TConexao conexao(parametros_, settings_);
    if (!conexao.RecursoHabilitado(NomeApi, NomeRecurso))
        return std::nullopt;
    const QString servico = conexao.RetornaNomeServico(NomeApi, NomeRecurso);
    // Newest exchange first, passing over deletes that were not concluded. With an insert
    // concluded as log 10 and a delete refused as log 11, row 10 is the one read.
    db::Result r = db::exec(
        conexao.alias(),
        QStringLiteral(
            "SELECT l.identificador, l.json_envio, l.situacao, l.mensagem_retorno\n"
            "  FROM vorna_mat.integracao_log l\n"
            "  JOIN vorna_mat.integracao_recurso r ON r.id_integracao_recurso = l.id_integracao_recurso\n"
            "  JOIN vorna_mat.integracao_api a ON a.id_integracao_api = r.id_integracao_api\n"
            " WHERE upper(r.nome_recurso) = upper(:recurso)\n"
            "   AND strpos(upper(a.nome), upper(:api)) > 0\n"
            "   AND l.chave = :chave\n"
            "   AND l.identificador IN (:inclusao, :exclusao)\n"
            "   AND NOT (l.identificador = :exclusao AND l.situacao <> 'Integração Concluida')\n"
            " ORDER BY l.id_integracao_log DESC\n"
            " LIMIT 1"),
        {{QStringLiteral("recurso"), NomeRecurso},
         {QStringLiteral("api"), NomeApi},
         {QStringLiteral("chave"), AIdInventario},
         {QStringLiteral("inclusao"), TConexao::Identificador(QStringLiteral("I"))},
         {QStringLiteral("exclusao"), TConexao::Identificador(QStringLiteral("D"))}});
    // Live only when the last exchange is an insert the API took or may have taken (a refusal logs a
    // pending row after it).
    if (r.rows() == 0 || r.isNullAt(0, 1))
        return std::nullopt;
    // The query admits just the two words, so whatever is not the insert's is the delete's.
    const QString letra = r.text(0, 0) == TConexao::Identificador(QStringLiteral("I")) ? QStringLiteral("I")
                                                                                       : QStringLiteral("D");
    // Depends on the log message starting with exactly the text of ResultadoDesconhecido;
    // rewording that constant would stop older rows from being recognised.
    const bool incerto =
        letra == QLatin1String("I") && r.text(0, 3).startsWith(TConexao::ResultadoDesconhecido);
    // The same situation text stands in the query above and in MarcaPendente; the three have to
    // change together.
    if (r.text(0, 2) != QStringLiteral("Integração Concluida") && !incerto)
        return std::nullopt;
    std::string documento = r.text(0, 1).toStdString();
    const integration::RespostaJson lido = integration::leRespostaJson(documento);
    // Post_Compensacao replaces a key of this document, so a logged text that is not a JSON object
    // is of no use to it.
    if (!lido.valida() || !lido.valor.is_object())
        return std::nullopt;
    // The service name is the one registered now, not one read from the log row.
    return Envio{servico, AIdInventario, letra, std::move(documento)};
}

// Touches the newest concluded exchange with the same key and operation; its situation stays as it
// was, and only the pending flag and the message change.
void TInventario::MarcaPendente(const Envio& envio, const QString& motivo) {
    TConexao conexao(parametros_, settings_);
    const db::Result marcado =
        db::exec(conexao.alias(),
                 QStringLiteral("UPDATE vorna_mat.integracao_log\n"
                                "   SET resolve_integracao = 1, mensagem_retorno = :motivo\n"
                                " WHERE id_integracao_log = (SELECT max(l.id_integracao_log)\n"
                                "                              FROM vorna_mat.integracao_log l\n"
                                "                             WHERE l.chave = :chave\n"
                                "                               AND l.identificador = :identificador\n"
                                "                               AND l.situacao = 'Integração Concluida')"),
                 {{QStringLiteral("motivo"), motivo},
                  {QStringLiteral("chave"), envio.chave},
                  {QStringLiteral("identificador"), TConexao::Identificador(envio.operacao)}});
    // With no matching exchange max() is NULL and the update reaches no row, so the absence shows
    // up here as a count of 0.
    if (marcado.rowsAffected() == 0)
        throw core::Error(QStringLiteral("O envio aceito do inventário %1 não está no log de integração.")
                              .arg(envio.chave));
}

// Leaves ultimoEnvio_ alone, so the document of the last Post_Inventario can still be read after
// its compensation; tomado_ and detalheTecnico_ now speak of the compensation.
QString TInventario::Post_Compensacao(const Envio& envio) {
    detalheTecnico_.clear();
    tomado_ = false;
    TConexao conexao(parametros_, settings_);
    try {
        const QString letra = envio.operacao.startsWith(u'D') ? QStringLiteral("I") : QStringLiteral("D");
        // Parsed with exceptions turned off: a bad text comes back as discarded and gets the
        // message below instead of the parser's own.
        Json documento = Json::parse(envio.documento, nullptr, false);
        if (documento.is_discarded() || !documento.is_object())
            throw core::Error(QStringLiteral("O documento enviado à API de integração não pôde ser lido."));
        // Only the operation changes; an "I" document goes out again with the same data as a
        // delete.
        documento["operacao"] = TConexao::RetornaOperacao(letra).toStdString();
        int status = 0;
        // Logged under the original key with the inverse letter, which lets UltimoAceito see the
        // compensation as the newer exchange of that inventory.
        const QString resultado =
            conexao.RequestJson(NomeApi, QStringLiteral("I"), envio.servico, envio.chave, documento, status,
                                letra, QStringLiteral("N"));
        tomado_ = resultado == QLatin1String("OK");
        return resultado;
    } catch (const std::exception& e) {
        detalheTecnico_ = core::technicalDetailOf(e);
        // A failure before the request, such as an unreadable document, leaves the new
        // connection's destination at NaoAceito, hence false.
        tomado_ = conexao.UltimoDestino() == TConexao::Destino::AceitoForaDoPadrao;
        return core::messageOf(e);
    }
}
