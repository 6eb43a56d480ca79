/*
 * Runs the product closing of one inventory: it refreshes the working table, answers whether a
 * count has readings or re-addressing, marks lines, releases the next count and adds the product
 * lines for the finalization. The SQL comes from the fechamento_produto functions, and each method
 * only picks the statement variant, binds the values and sends them through executa. Only the
 * release opens a transaction here; the other methods open none. The inventory id is the only
 * state and is bound in every statement.
 */
#include "inventory/FechamentoProduto.h"

#include "inventory/CicloInventario.h"
#include "inventory/FechamentoProdutoConsultas.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <map>

namespace inventario {

namespace fp = fechamento_produto;

namespace {

// Used by both executa and the release's transaction scope; the two must name the same database
// for the call to belong to that transaction.
const QString kBase = QStringLiteral("Data_Base");

using Valores = std::map<QString, QVariant>;

// Parameters are held in a map, so each name has one value; a name repeated in a list would keep
// only the first.
db::Result executa(const QString& sql, const Valores& valores) {
    return db::exec(kBase, sql, valores);
}

// Keeps ids at 64 bits in the variant, so large keys are not narrowed.
QVariant chave(qint64 id) {
    return QVariant(qlonglong(id));
}

} // namespace

FechamentoProduto::FechamentoProduto(qint64 idInventario)
    : id_(idInventario) {}

void FechamentoProduto::geraTempContagem(int contagem) const {
    executa(fp::sqlGeraTempContagem(), {{QStringLiteral("P_ID_INVENTARIO"), chave(id_)},
                                        {QStringLiteral("P_NUMERO_CONTAGEM"), contagem}});
}

// Tests whether a row came back, not its value. The statement must therefore return no row when
// nothing was read; a plain count(*) would return one row and always give true.
bool FechamentoProduto::contagemRealizada(int contagem) const {
    return executa(fp::sqlContagemRealizada(), {{QStringLiteral("NUMERO_CONTAGEM"), contagem},
                                                {QStringLiteral("ID_INVENTARIO"), chave(id_)}})
               .rows() > 0;
}

bool FechamentoProduto::existeReenderecamento(int contagem) const {
    const db::Result r =
        executa(fp::sqlExisteReenderecamento(), {{QStringLiteral("id_inventario"), chave(id_)},
                                                 {QStringLiteral("numero_contagem"), contagem}});
    // The checks run left to right, so the cell is read only if a row exists. No row, null, 0 or
    // text that is not a number all give false; 3 gives true.
    return r.rows() > 0 && !r.isNullAt(0, 0) && r.text(0, 0).toLongLong() > 0;
}

void FechamentoProduto::liberaProximaContagem(int contagem, bool reenderecar, const QString& usuario,
                                              const QDateTime& data) const {
    // The scope surrounds the wait helper and the procedure call, and the commit comes only after
    // both return; an exception skips it.
    db::TransactionScope unidade(db::Database::named(kBase));
    comEsperaLimitada(id_, [&] {
        // Closing count 1 releases count 2. The re-addressing choice goes to the procedure as 1 or
        // 0.
        executa(fp::sqlInsereControleContagem(),
                {{QStringLiteral("P_ID_INVENTARIO"), chave(id_)},
                 {QStringLiteral("P_NUMERO_CONTAGEM_LIBERADA"), contagem + 1},
                 {QStringLiteral("P_DATA_LIBERACAO"), data},
                 {QStringLiteral("P_USUARIO_LIBERACAO"), usuario},
                 {QStringLiteral("P_REENDERECAR"), reenderecar ? 1 : 0}});
    });
    unidade.commit();
}

// Binds reenderecar as 0 whether the line is being marked or cleared, as the two other mark
// methods do.
void FechamentoProduto::marcaProduto(int marca, const QVariant& sequencialProduto) const {
    executa(fp::sqlMarcaProduto(false), {{QStringLiteral("atualizar_conforme_contagem"), marca},
                                         {QStringLiteral("reenderecar"), 0},
                                         {QStringLiteral("id_inventario"), chave(id_)},
                                         {QStringLiteral("sequencial_produto"), sequencialProduto}});
}

// The true argument selects the statement variant that also takes chamber and pallet. Both are
// passed on as received, so a null stays null.
void FechamentoProduto::marcaProdutoCorrecao(int marca, const QVariant& sequencialProduto,
                                             const QVariant& camara, const QVariant& pallet) const {
    executa(fp::sqlMarcaProduto(true), {{QStringLiteral("atualizar_conforme_contagem"), marca},
                                        {QStringLiteral("reenderecar"), 0},
                                        {QStringLiteral("id_inventario"), chave(id_)},
                                        {QStringLiteral("sequencial_produto"), sequencialProduto},
                                        {QStringLiteral("id_camara_estoque"), camara},
                                        {QStringLiteral("id_pallet_estoque"), pallet}});
}

void FechamentoProduto::marcaPallet(int marca, const QVariant& sequencialProduto, qint64 endereco,
                                    qint64 pallet, qint64 camara) const {
    // The sign of each key picks the form of its condition: endereco 15, pallet 0 and camara -1
    // give true, false, false. All three values are bound in either case.
    executa(fp::sqlMarcaPallet(endereco > 0, pallet > 0, camara > 0),
            {{QStringLiteral("atualizar_conforme_contagem"), marca},
             {QStringLiteral("reenderecar"), 0},
             {QStringLiteral("id_inventario"), chave(id_)},
             {QStringLiteral("sequencial_produto"), sequencialProduto},
             {QStringLiteral("id_end_almoxarifado_estoque"), chave(endereco)},
             {QStringLiteral("id_pallet_estoque"), chave(pallet)},
             {QStringLiteral("id_camara_estoque"), chave(camara)}});
}

// Opens no transaction, so the insert belongs to the caller's and stands or falls with the
// finalization.
void FechamentoProduto::insereInventarioProduto() const {
    executa(fp::sqlInsereInventarioProduto(), {{QStringLiteral("id_inventario"), chave(id_)}});
}

} // namespace inventario
