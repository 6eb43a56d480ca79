#include "inventory/CabecalhoInventario.h"

#include "host/U_VORNA.h"
#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/db/UpdateSql.h"

namespace inventario {

namespace {

const QString kBase = QStringLiteral("Data_Base");

// ---------------------------------------------------------------- statements

// Other inventories of the warehouse not finalized: :ID_INVENTARIO, :CODIGO_ALMOXARIFADO.
const QString kOutrosAbertos = QStringLiteral("SELECT COALESCE(COUNT(*),0) count\n"
                                              "FROM VORNA_PCP.INVENTARIO I\n"
                                              "WHERE I.ID_INVENTARIO <> :ID_INVENTARIO\n"
                                              "AND I.CODIGO_ALMOXARIFADO = :CODIGO_ALMOXARIFADO\n"
                                              "AND I.SITUACAO <> 2");

// An active reason of an operation type: :id_motivo_inventario, :tipo_operacao.
const QString kMotivo = QStringLiteral("SELECT DESCRICAO\n"
                                       "  FROM VORNA_PCP.MOTIVO_INVENTARIO\n"
                                       " WHERE ID_MOTIVO_INVENTARIO = :id_motivo_inventario\n"
                                       "   AND ATIVO = 1\n"
                                       "   AND TIPO_OPERACAO = :tipo_operacao");

// An active operation: :codigo_operacao.
const QString kOperacao = QStringLiteral(
    "select /*PRG #8262*/ codigo_operacao, descricao,\n"
    "       case when tipo_operacao = 'C' then 'I' else upper(tipo_operacao) end tipo_operacao,\n"
    "       case tipo_operacao when 'C' then 'CONTAGEM' when 'R' then 'RETORNO ETIQUETA'\n"
    "            when 'B' then 'BAIXA ETIQUETA' when 'P' then 'CORREÇÃO DE PALLET' end "
    "descricao_tipo_operacao,\n"
    "       coalesce(realizar_contagem_pallet, 0) realizar_contagem_pallet,\n"
    "       coalesce(realizar_contagem_endereco, 0) realizar_contagem_endereco,\n"
    "       case when id_setor_industria is null or id_motivo_bloqueio is null\n"
    "                 or id_motivo_desbloqueio is null then 0 else 1 end bloqueio_parametrizado\n"
    "  from vorna_pcp.operacao_inventario\n"
    " where ativo = 1\n"
    "   and codigo_operacao = :codigo_operacao");

// Released counts of :id_inventario that no product line was counted in.
const QString kContagensSemLeitura =
    QStringLiteral("delete from vorna_pcp.controle_contagem_inventario cc\n"
                   " where cc.id_inventario = :id_inventario\n"
                   "   and not exists (select 1\n"
                   "                     from vorna_pcp.inventario_produto ip\n"
                   "                     join vorna_pcp.inventario_contagem ic on "
                   "ic.id_inventario_produto = ip.id_inventario_produto\n"
                   "                    where ip.id_inventario = cc.id_inventario\n"
                   "                      and ic.numero_contagem = cc.numero_contagem_liberada)");

db::Database& banco() {
    return db::Database::named(kBase);
}

[[noreturn]] void recusa(const QString& texto, RecusaCabecalho::Aviso aviso = RecusaCabecalho::Aviso::Erro,
                         const QString& campo = {}) {
    throw RecusaCabecalho(texto, aviso, campo);
}

} // namespace

void CabecalhoInventario::escrita(db::UpdateSql& escrita) {
    escrita.modifySql = QStringList{
        QStringLiteral("update /*PRG #8261*/ vorna_pcp.inventario"),
        QStringLiteral("   set data = :DATA,"),
        QStringLiteral("       codigo_almoxarifado = :CODIGO_ALMOXARIFADO,"),
        QStringLiteral("       situacao = :SITUACAO,"),
        QStringLiteral("       data_inicio_contagem = :DATA_INICIO_CONTAGEM,"),
        QStringLiteral("       data_fim_contagem = :DATA_FIM_CONTAGEM,"),
        QStringLiteral("       data_base_estoque = :DATA_BASE_ESTOQUE,"),
        QStringLiteral("       custo_medio = :CUSTO_MEDIO,"),
        QStringLiteral("       tipo_operacao = :TIPO_OPERACAO,"),
        QStringLiteral("       id_motivo_inventario = :ID_MOTIVO_INVENTARIO,"),
        QStringLiteral("       codigo_operacao = :CODIGO_OPERACAO"),
        QStringLiteral(" where id_inventario = :OLD_ID_INVENTARIO"),
        // Never over another workstation's change of the situation.
        QStringLiteral("   and situacao = :OLD_SITUACAO"),
    };
    escrita.conflictMessage =
        QStringLiteral(
            "Este inventário foi alterado ou excluído em outra estação de trabalho; nada foi gravado.") +
        QLatin1Char('\r') + QStringLiteral("Consulte o inventário novamente antes de continuar.");
    escrita.insertSql = QStringList{
        QStringLiteral("insert /*PRG #8261*/ into vorna_pcp.inventario"),
        QStringLiteral("  (id_inventario, data, codigo_almoxarifado, situacao, data_inicio_contagem, "
                       "data_fim_contagem,"),
        QStringLiteral(
            "   data_base_estoque, custo_medio, id_motivo_inventario, tipo_operacao, codigo_operacao)"),
        QStringLiteral("values"),
        QStringLiteral("  (:ID_INVENTARIO, :DATA, :CODIGO_ALMOXARIFADO, :SITUACAO, :DATA_INICIO_CONTAGEM,"),
        QStringLiteral("   :DATA_FIM_CONTAGEM, :DATA_BASE_ESTOQUE, :CUSTO_MEDIO, :ID_MOTIVO_INVENTARIO, "
                       ":TIPO_OPERACAO,"),
        QStringLiteral("   :CODIGO_OPERACAO)"),
    };
    escrita.deleteSql = QStringList{
        QStringLiteral("delete /*PRG #8261*/ from vorna_pcp.inventario"),
        QStringLiteral(" where id_inventario = :OLD_ID_INVENTARIO"),
    };
}

RecusaCabecalho::RecusaCabecalho(const QString& texto, Aviso aviso_, const QString& campo_,
                                 bool operacaoDesconhecida_)
    : core::Error(texto)
    , aviso(aviso_)
    , campo(campo_)
    , operacaoDesconhecida(operacaoDesconhecida_) {}

qint64 CabecalhoInventario::proximoId() {
    return qint64(ProximoSequencial(catalogo::kSqInventario));
}

bool CabecalhoInventario::julgaDataBase(const Cabecalho& c) {
    return c.inclusao ||
           (c.situacaoArmazenada == catalogo::Pendente && c.situacaoDestino == catalogo::Pendente);
}

void CabecalhoInventario::valida(const Cabecalho& c, bool utilizaDataBase) {
    // One open inventory per warehouse.
    const db::Result abertos =
        db::exec(kBase, kOutrosAbertos,
                 {{QStringLiteral("ID_INVENTARIO"), QVariant(qlonglong(c.id))},
                  {QStringLiteral("CODIGO_ALMOXARIFADO"), QVariant(qlonglong(c.almoxarifado))}});
    if (abertos.rows() > 0 && abertos.text(0, 0).toLongLong() > 0)
        recusa(QStringLiteral("Não é possível incluir um novo registro. Existem inventários pendentes"));

    // Base date within three days of the server's date.
    if (utilizaDataBase && julgaDataBase(c)) {
        const QDate hoje = DataHoraServidor().date();
        const bool dentro =
            c.dataBase.isValid() && c.dataBase >= hoje.addDays(-3) && c.dataBase <= hoje.addDays(3);
        if (!dentro)
            recusa(QStringLiteral("Atenção! A Data Base do Estoque não pode ser menor que ") +
                   hoje.addDays(-3).toString(QStringLiteral("dd/MM/yyyy")) +
                   QStringLiteral(". Por favor, verifique."));
    }

    // Reason registered for the operation type and active (checked only when set or changed).
    const qlonglong motivo = catalogo::inteiro(c.motivo);
    if (motivo != 0 && (c.inclusao || motivo != catalogo::inteiro(c.motivoArmazenado)) &&
        db::isNullValue(descricaoMotivo(motivo, c.tipoOperacao)))
        recusa(QStringLiteral(
            "Atenção! Motivo do Inventário não cadastrado para essa Operação ou não ativo no Sistema! "));

    // Operation required, registered and active; address counting needs its sector and block reasons.
    const qlonglong codigo = catalogo::inteiro(c.codigoOperacao);
    if (codigo == 0)
        recusa(QStringLiteral("Atenção! É Necessário informar a Operação para inventário! "),
               RecusaCabecalho::Aviso::Erro, QStringLiteral("CODIGO_OPERACAO"));
    const std::optional<Operacao> op = operacao(codigo);
    if (!op)
        throw RecusaCabecalho(QStringLiteral("Operação não cadastrada no Sistema!"),
                              RecusaCabecalho::Aviso::Informacao, QStringLiteral("CODIGO_OPERACAO"), true);
    if (op->contagemEndereco && !op->bloqueioParametrizado)
        recusa(
            QStringLiteral("Atenção! É necessário parametrizar o Setor e Motivo Bloqueio nesta Operação de "
                           "Inventário!"),
            RecusaCabecalho::Aviso::Informacao);

    // Reason required except for counts and pallet corrections.
    if (c.tipoOperacao != catalogo::kTipoInventario && c.tipoOperacao != catalogo::kTipoCorrecaoPallet &&
        db::isNullValue(c.motivo))
        recusa(QStringLiteral("Atenção! É Necessário informar o motivo de inventário! "));
}

QVariant CabecalhoInventario::descricaoMotivo(qint64 idMotivo, const QString& tipo) {
    const db::Result r = db::exec(kBase, kMotivo,
                                  {{QStringLiteral("id_motivo_inventario"), QVariant(qlonglong(idMotivo))},
                                   {QStringLiteral("tipo_operacao"), tipo}});
    if (r.rows() == 0 || r.isNullAt(0, 0))
        return QVariant();
    return r.text(0, 0);
}

std::optional<Operacao> CabecalhoInventario::operacao(qint64 codigo) {
    db::Query q(kBase);
    q.setSql(kOperacao);
    q.paramByName(QStringLiteral("codigo_operacao")).setAsInteger(codigo);
    q.open();
    if (q.isEmpty())
        return std::nullopt;
    Operacao op;
    op.descricao = q.field(QStringLiteral("DESCRICAO")).asString();
    op.tipo = q.field(QStringLiteral("TIPO_OPERACAO")).asString();
    op.descricaoTipo = q.field(QStringLiteral("DESCRICAO_TIPO_OPERACAO")).asString();
    op.contagemPallet = q.field(QStringLiteral("REALIZAR_CONTAGEM_PALLET")).asInteger() != 0;
    op.contagemEndereco = q.field(QStringLiteral("REALIZAR_CONTAGEM_ENDERECO")).asInteger() == 1;
    op.bloqueioParametrizado = q.field(QStringLiteral("BLOQUEIO_PARAMETRIZADO")).asInteger() == 1;
    return op;
}

void CabecalhoInventario::limpaContagensSemLeitura(qint64 idInventario) {
    db::TransactionScope unidade(banco());
    db::exec(kBase, kContagensSemLeitura,
             {{QStringLiteral("id_inventario"), QVariant(qlonglong(idInventario))}});
    unidade.commit();
}

} // namespace inventario
