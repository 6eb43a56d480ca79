/*
 * Writes one inventory's count closing to the database: it sets or clears the atualizar marks on
 * product rows and calls a stored procedure to release the next count. The statements are kept as
 * lists of lines and joined when a method runs, with the values passed as named parameters. A mark
 * change is a single statement for which no transaction is opened here, while the release runs
 * inside a transaction scope that is committed last. The only state is the inventory id, which
 * every statement receives.
 */
#include "inventory/FechamentoContagem.h"

#include "inventory/CicloInventario.h"
#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

namespace inventario {

namespace {

// Shared by db::exec and banco(), so the release's transaction and the call inside it name the
// same database.
const QString kBase = QStringLiteral("Data_Base");

// ---------------------------------------------------------------- statements

// :atualizar of product :sequencial_produto of :id_inventario.
const QStringList kGravaAtualizar{QStringLiteral("update vorna_pcp.inventario_produto"),
                                  QStringLiteral("set atualizar = :atualizar"),
                                  QStringLiteral("where id_inventario = :id_inventario"),
                                  QStringLiteral("and sequencial_produto = :sequencial_produto")};

// Marks of :id_inventario's products not among :listados cleared.
const QStringList kDesmarcaNaoListados{
    QStringLiteral("update vorna_pcp.inventario_produto"), QStringLiteral("set atualizar = 0"),
    QStringLiteral("where id_inventario = :id_inventario"), QStringLiteral("and coalesce(atualizar, 0) <> 0"),
    QStringLiteral("and not (sequencial_produto = any (string_to_array(coalesce(:listados, ''), "
                   "',')::integer[]))")};

// Count :p_numero_contagem_liberada of :p_id_inventario released.
const QStringList kLiberaContagem{
    QStringLiteral("call vorna_pcp_pkg_controle_cont_inventario.insere_controle_contagem(:p_id_inventario,"),
    QStringLiteral(":p_numero_contagem_liberada,"),
    QStringLiteral(":p_data_liberacao,"),
    QStringLiteral(":p_usuario_liberacao,"),
    QStringLiteral(":p_reenderecar"),
    QStringLiteral(")")};

db::Database& banco() {
    return db::Database::named(kBase);
}

QString texto(const QStringList& linhas) {
    return linhas.join(QLatin1Char('\n'));
}

} // namespace

FechamentoContagem::FechamentoContagem(qint64 idInventario)
    : id_(idInventario) {}

// Touches at most the rows matching both the inventory and the product; a product outside the
// inventory changes nothing.
void FechamentoContagem::gravaAtualizar(qint64 sequencialProduto, int valor) const {
    db::exec(kBase, texto(kGravaAtualizar),
             {{QStringLiteral("atualizar"), valor},
              {QStringLiteral("sequencial_produto"), QVariant(qlonglong(sequencialProduto))},
              {QStringLiteral("id_inventario"), QVariant(qlonglong(id_))}});
}

// With "3,8" the marks of products 3 and 8 stay and the others become 0. An empty list keeps no
// product, so every mark is cleared. An element that is not an integer makes the array cast fail.
void FechamentoContagem::desmarcaNaoListados(const QString& listados) const {
    db::exec(kBase, texto(kDesmarcaNaoListados),
             {{QStringLiteral("id_inventario"), QVariant(qlonglong(id_))},
              {QStringLiteral("listados"), listados}});
}

void FechamentoContagem::liberaProximaContagem(int contagem, const QString& usuario,
                                               const QDateTime& data) const {
    // Opened before the wait helper is entered, so the procedure call happens within this
    // transaction.
    db::TransactionScope unidade(banco());
    // The procedure takes the count to open, not the one being closed: closing count 2 sends 3.
    // Re-addressing is sent as 0 here.
    comEsperaLimitada(id_, [&] {
        db::exec(kBase, texto(kLiberaContagem),
                 {{QStringLiteral("p_id_inventario"), QVariant(qlonglong(id_))},
                  {QStringLiteral("p_numero_contagem_liberada"), contagem + 1},
                  {QStringLiteral("p_data_liberacao"), data},
                  {QStringLiteral("p_usuario_liberacao"), usuario},
                  {QStringLiteral("p_reenderecar"), 0}});
    });
    // Reached only if the call above returned without throwing.
    unidade.commit();
}

} // namespace inventario
