/*
 * Calls a database procedure that loads stock balances for one warehouse and company at a base
 * date, with the remaining filters passed as 0.
 */
#include "inventory/SaldosEstoque.h"

#include "platform/db/Query.h"

namespace inventario {

namespace {

// :data_base, :codigo_almoxarifado and :codigo_empresa; the other filters 0 (none).
const QString kCarregaSaldos =
    QStringLiteral("call vorna_pcp_pkg_consulta_estoque.carrega_registros_est06(:custo,\n"
                   ":data_base,\n:tabela_preco_estoque,\n:codigo_almoxarifado,\n:codigo_empresa,\n"
                   ":linha,\n:grupo_sif,\n:sequencial_produto)");

} // namespace

void preparaSaldosEstoque(qint64 almoxarifado, qint64 empresa, const QVariant& dataBase) {
    // The eight names match the eight placeholders of kCarregaSaldos, so a parameter added to the
    // call needs its entry here as well. Nothing is returned to the caller.
    db::exec(QStringLiteral("Data_Base"), kCarregaSaldos,
             {{QStringLiteral("custo"), 0},
              {QStringLiteral("data_base"), dataBase},
              {QStringLiteral("tabela_preco_estoque"), 0},
              {QStringLiteral("codigo_almoxarifado"), QVariant(qlonglong(almoxarifado))},
              {QStringLiteral("codigo_empresa"), QVariant(qlonglong(empresa))},
              {QStringLiteral("linha"), 0},
              {QStringLiteral("grupo_sif"), 0},
              {QStringLiteral("sequencial_produto"), 0}});
}

} // namespace inventario
