/*
 * Reads, checks and writes the product and address lines of one inventory. The statements are
 * constants; small helpers bind and run them on one named connection, and the methods add the
 * inventory and warehouse ids the object was built with. A grid takes its select and write texts
 * from here, asks for the key of a new line and has the line validated before it is saved; a
 * refusal leaves as RecusaLinha. A removal runs inside remove(), where the delete hook calls the
 * matching antesDeRemover method, so that the count check and the clearing of dependent rows share
 * the transaction of the delete itself.
 */
#include "inventory/LinhasInventario.h"

#include "host/U_VORNA.h"
#include "inventory/Catalogo.h"
#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/db/UpdateSql.h"

namespace inventario {

namespace {

// Name of the connection that the statements and the transactions here both use. They must stay on
// the same one: a TransactionScope opened on banco() covers a db::exec only while both name this
// connection.
const QString kBase = QStringLiteral("Data_Base");

// ---------------------------------------------------------------- statements

// The five parts of an address cut from its upper-case description by the chamber's layout.
const QString kPartesEndereco =
    QStringLiteral("       substr(upper(e.descricao), c.posicao_camara, c.tamanho_camara) camara,\n"
                   "       substr(upper(e.descricao), c.posicao_rua, c.tamanho_rua) rua,\n"
                   "       substr(upper(e.descricao), c.posicao_coluna, c.tamanho_coluna) coluna,\n"
                   "       substr(upper(e.descricao), c.posicao_nivel, c.tamanho_nivel) nivel,\n"
                   "       substr(upper(e.descricao), c.posicao_apto, c.tamanho_apto) apto");

// Product lines of :id_inventario.
const QStringList kProdutos{
    QStringLiteral("select /*PRG #8262*/ ip.*, p.codigo_produto, p.descricao descricao_produto"),
    QStringLiteral("  from vorna_pcp.inventario_produto ip"),
    QStringLiteral("  join vorna_ven.produto p on ip.sequencial_produto = p.sequencial_produto"),
    QStringLiteral(" where ip.id_inventario = :id_inventario"),
};

// A product line's own writes: fields as :FIELD, the key before the change as :OLD_ID_INVENTARIO_PRODUTO.
const QStringList kInsereProduto{
    QStringLiteral("insert /*PRG #8262*/ into vorna_pcp.inventario_produto"),
    QStringLiteral("  (id_inventario_produto, id_inventario, sequencial_produto)"),
    QStringLiteral("values (:ID_INVENTARIO_PRODUTO, :ID_INVENTARIO, :SEQUENCIAL_PRODUTO)"),
};
// The key is itself among the columns set, so the where clause has to look for the value the row
// had before the edit; searching by the new value would miss the row whenever the key changed.
const QStringList kAlteraProduto{
    QStringLiteral("update /*PRG #8262*/ vorna_pcp.inventario_produto"),
    QStringLiteral("   set id_inventario_produto = :ID_INVENTARIO_PRODUTO,"),
    QStringLiteral("       id_inventario = :ID_INVENTARIO,"),
    QStringLiteral("       sequencial_produto = :SEQUENCIAL_PRODUTO"),
    QStringLiteral(" where id_inventario_produto = :OLD_ID_INVENTARIO_PRODUTO"),
};
// Deletes by the key as it was read, so an edit of the key still pending in the grid does not
// change which row goes. Occurrences are not touched here; antesDeRemoverProduto clears them
// first.
const QStringList kRemoveProduto{
    QStringLiteral("delete /*PRG #8262*/ from vorna_pcp.inventario_produto"),
    QStringLiteral(" where id_inventario_produto = :OLD_ID_INVENTARIO_PRODUTO"),
};

// Address lines of :id_inventario, by chamber.
const QString kEnderecos =
    QStringLiteral(
        "select /*PRG #8262*/ ie.id_inventario_endereco, ie.id_inventario, ie.codigo_almoxarifado,\n"
        "       ie.id_endereco_almoxarifado, e.busca codigo_endereco, e.descricao descricao_endereco,\n"
        "       e.id_camara, c.codigo_camara, c.codigo_camara || ' - ' || c.descricao "
        "descricao_camara,\n") +
    kPartesEndereco +
    QStringLiteral("\n  from vorna_pcp.inventario_endereco ie\n"
                   " inner join vorna_mat.endereco_almoxarifado e\n"
                   "    on e.id_endereco_almoxarifado = ie.id_endereco_almoxarifado\n"
                   "   and e.codigo_almoxarifado = ie.codigo_almoxarifado\n"
                   " inner join vorna_mat.camara c on c.id_camara = e.id_camara\n"
                   " where ie.privado = 0\n"
                   "   and ie.id_inventario = :id_inventario\n"
                   " order by e.id_camara, e.busca");

// An address line's own writes (key before the change: :OLD_ID_INVENTARIO_ENDERECO).
const QStringList kInsereEndereco{
    QStringLiteral("insert /*PRG #8262*/ into vorna_pcp.inventario_endereco"),
    QStringLiteral(
        "  (id_inventario_endereco, id_inventario, codigo_almoxarifado, id_endereco_almoxarifado)"),
    QStringLiteral("values (:ID_INVENTARIO_ENDERECO, :ID_INVENTARIO, :CODIGO_ALMOXARIFADO, "
                   ":ID_ENDERECO_ALMOXARIFADO)"),
};
// PRIVADO is not among the columns set, so an edit leaves it as it was, and with it whether
// kEnderecos, which reads only rows with privado = 0, lists the line.
const QStringList kAlteraEndereco{
    QStringLiteral("update /*PRG #8262*/ vorna_pcp.inventario_endereco"),
    QStringLiteral("   set id_inventario_endereco = :ID_INVENTARIO_ENDERECO,"),
    QStringLiteral("       id_inventario = :ID_INVENTARIO,"),
    QStringLiteral("       codigo_almoxarifado = :CODIGO_ALMOXARIFADO,"),
    QStringLiteral("       id_endereco_almoxarifado = :ID_ENDERECO_ALMOXARIFADO"),
    QStringLiteral(" where id_inventario_endereco = :OLD_ID_INVENTARIO_ENDERECO"),
};
// Removes the address line alone. The occurrences and product lines tied to the address are
// deleted beforehand by antesDeRemoverEndereco, which still needs the counts that point to this
// line.
const QStringList kRemoveEndereco{
    QStringLiteral("delete /*PRG #8262*/ from vorna_pcp.inventario_endereco"),
    QStringLiteral(" where id_inventario_endereco = :OLD_ID_INVENTARIO_ENDERECO"),
};

// A product by :codigo_produto (text in the host database).
const QString kProduto = QStringLiteral("select sequencial_produto, descricao\n"
                                        "  from vorna_ven.produto\n"
                                        " where codigo_produto = :codigo_produto");

// An active address of :codigo_almoxarifado by :busca, not the operation's own address of
// :id_inventario.
const QString kEndereco =
    QStringLiteral("select /*PRG #8262*/ c.codigo_camara, c.descricao Descricao_Camara, e.busca,\n"
                   "       e.id_endereco_almoxarifado, e.descricao Descricao_endereco, c.id_camara,\n") +
    kPartesEndereco +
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
                   "   and e.busca = :busca");

// Another line of :id_inventario with :codigo_produto than :id_inventario_produto.
const QStringList kProdutoRepetido{
    QStringLiteral("select /*PRG #8262*/ 1"),
    QStringLiteral("  from vorna_pcp.inventario_produto ip"),
    QStringLiteral("  join vorna_ven.produto p on p.sequencial_produto = ip.sequencial_produto"),
    QStringLiteral(" where ip.id_inventario = :id_inventario"),
    QStringLiteral("   and p.codigo_produto = :codigo_produto"),
    QStringLiteral("   and ip.id_inventario_produto <> :id_inventario_produto"),
};

// Another line of :id_inventario with :id_endereco_almoxarifado of :codigo_almoxarifado than
// :id_inventario_endereco.
const QStringList kEnderecoRepetido{
    QStringLiteral("select /*PRG #8262*/ 1"),
    QStringLiteral("  from vorna_pcp.inventario_endereco ie"),
    QStringLiteral(" inner join vorna_mat.endereco_almoxarifado e"),
    QStringLiteral("    on e.id_endereco_almoxarifado = ie.id_endereco_almoxarifado"),
    QStringLiteral("   and e.codigo_almoxarifado = ie.codigo_almoxarifado"),
    QStringLiteral(" where ie.id_endereco_almoxarifado = :id_endereco_almoxarifado"),
    QStringLiteral("   and ie.codigo_almoxarifado = :codigo_almoxarifado"),
    QStringLiteral("   and ie.id_inventario = :id_inventario"),
    QStringLiteral("   and ie.id_inventario_endereco <> :id_inventario_endereco"),
};

// Counts of :ID_INVENTARIO_PRODUTO.
const QStringList kProdutoContado{
    QStringLiteral("select 1"),
    QStringLiteral("FROM VORNA_PCP.INVENTARIO_CONTAGEM I "),
    QStringLiteral("WHERE I.ID_INVENTARIO_PRODUTO = :ID_INVENTARIO_PRODUTO"),
    QStringLiteral("LIMIT 1"),
};

// Counts of :ID_INVENTARIO_PRODUTO, or readings of :SEQUENCIAL_PRODUTO in :ID_INVENTARIO (this
// inventory only, as the other checks of readings do).
const QStringList kProdutoLido{
    QStringLiteral("SELECT 1                                                     "),
    QStringLiteral("FROM VORNA_PCP.INVENTARIO_CONTAGEM I                         "),
    QStringLiteral("WHERE I.ID_INVENTARIO_PRODUTO = :ID_INVENTARIO_PRODUTO       "),
    QStringLiteral("UNION ALL                                                    "),
    QStringLiteral("(SELECT 1                                                    "),
    QStringLiteral("     FROM VORNA_PCP.INVENTARIO_CODBAR T                      "),
    QStringLiteral("    WHERE T.SEQUENCIAL_PRODUTO  = :SEQUENCIAL_PRODUTO        "),
    QStringLiteral("      AND T.ID_INVENTARIO = :ID_INVENTARIO                   "),
    QStringLiteral("    LIMIT 1)                                                 "),
};

// Occurrences of :ID_INVENTARIO_PRODUTO.
const QString kRemoveOcorrenciasProduto =
    QStringLiteral(" DELETE FROM    vorna_pcp.inventario_ocorrencias io  WHERE "
                   "io.id_inventario_produto         = :ID_INVENTARIO_PRODUTO");

// Boxes counted at address line :ID_INVENTARIO_ENDERECO of :ID_INVENTARIO (a pallet counted there is a
// count too, even before its boxes are counted).
const QStringList kContagensEnderecoRemocao{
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
};

// Boxes counted at the address of line :ID_INVENTARIO_ENDERECO of :ID_INVENTARIO, and pallets
// counted there.
const QStringList kContagensEndereco{
    QStringLiteral("SELECT COUNT(IC.ID_ENDERECO_ALMOXARIFADO)"),
    QStringLiteral("       + (SELECT COUNT(*) FROM VORNA_PCP.INVENTARIO_CONTAGEM_PALLET P"),
    QStringLiteral("           WHERE P.ID_INVENTARIO_ENDERECO = :ID_INVENTARIO_ENDERECO) QTD"),
    QStringLiteral("  FROM VORNA_PCP.INVENTARIO_ENDERECO IE"),
    QStringLiteral(" INNER JOIN VORNA_PCP.INVENTARIO_PRODUTO IP ON IP.ID_INVENTARIO = IE.ID_INVENTARIO"),
    QStringLiteral(" INNER JOIN VORNA_PCP.INVENTARIO_CONTAGEM IC"),
    QStringLiteral("    ON IC.ID_INVENTARIO_PRODUTO = IP.ID_INVENTARIO_PRODUTO"),
    QStringLiteral("   AND IC.ID_ENDERECO_ALMOXARIFADO = IE.ID_ENDERECO_ALMOXARIFADO"),
    QStringLiteral("  LEFT JOIN VORNA_PCP.INVENTARIO_CONTAGEM_PALLET ICP"),
    QStringLiteral("    ON ICP.ID_INVENTARIO_CONTAGEM_PALLET = IC.ID_INVENTARIO_CONTAGEM_PALLET"),
    QStringLiteral(" WHERE IE.ID_INVENTARIO_ENDERECO = :ID_INVENTARIO_ENDERECO"),
    QStringLiteral("   AND IE.ID_INVENTARIO = :ID_INVENTARIO"),
};

// Occurrences of the pallets counted at address line :ID_INVENTARIO_ENDERECO of :ID_INVENTARIO.
const QStringList kRemoveOcorrenciasEndereco{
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
};

// Product lines of :ID_INVENTARIO whose product has boxes stored at :ID_ENDERECO_ALMOXARIFADO of
// :CODIGO_ALMOXARIFADO.
const QStringList kRemoveProdutosDoEndereco{
    QStringLiteral("DELETE FROM VORNA_PCP.INVENTARIO_PRODUTO IP"),
    QStringLiteral(" WHERE IP.ID_INVENTARIO = :ID_INVENTARIO"),
    QStringLiteral("   AND IP.SEQUENCIAL_PRODUTO IN (SELECT LE.SEQUENCIAL_PRODUTO"),
    QStringLiteral("                                   FROM VORNA_PCP.LOTE_ENTRADA LE"),
    QStringLiteral("                                  WHERE LE.ID_ENDERECO_ALMOXARIFADO = "
                   ":ID_ENDERECO_ALMOXARIFADO"),
    QStringLiteral("                                    AND LE.CODIGO_ALMOXARIFADO = :CODIGO_ALMOXARIFADO"),
    QStringLiteral("                                    AND LE.CANCELADO = 0"),
    QStringLiteral("                                    AND LE.EXPEDIDO = 0)"),
};

// Every product of the inventory's warehouse: :id_inventario.
const QString& kIncluiProdutos = catalogo::kIncluirProdutosAlmoxarifado;

// The addresses of a chamber not yet lines: :id_inventario, :codigo_almoxarifado, :id_camara and
// the parts :rua, :coluna, :nivel, :apto (empty: any).
const QString kIncluiEnderecos =
    QStringLiteral("call vorna_pcp_pkg_inventario.incluir_endereco_almoxarifado(:id_inventario,\n"
                   ":codigo_almoxarifado,\n:id_camara,\n:rua,\n:coluna,\n:nivel,\n:apto)");

// Counts every address line of the inventory, including those with PRIVADO other than 0 that
// kEnderecos leaves out, so the number can be higher than the rows the grid shows.
const QString kQuantosEnderecos = QStringLiteral(
    "select count(*) qtd from vorna_pcp.inventario_endereco where id_inventario = :id_inventario");

// An active chamber with addresses in :codigo_almoxarifado by :codigo_camara, with the parts of
// its layout.
const QStringList kCamara{
    QStringLiteral("select c.id_camara, c.codigo_camara, c.descricao descricao_camara,"),
    QStringLiteral("       case when c.posicao_camara is not null and c.tamanho_camara is not null then "
                   "1 end camara,"),
    QStringLiteral(
        "       case when c.posicao_rua is not null and c.tamanho_rua is not null then 1 end rua,"),
    QStringLiteral("       case when c.posicao_coluna is not null and c.tamanho_coluna is not null then "
                   "1 end coluna,"),
    QStringLiteral(
        "       case when c.posicao_nivel is not null and c.tamanho_nivel is not null then 1 end nivel,"),
    QStringLiteral(
        "       case when c.posicao_apto is not null and c.tamanho_apto is not null then 1 end apto"),
    QStringLiteral("  from vorna_mat.camara c"),
    QStringLiteral(" where c.ativo = 1"),
    QStringLiteral("   and exists (select 1 from vorna_mat.endereco_almoxarifado e"),
    QStringLiteral("                where e.id_camara = c.id_camara"),
    QStringLiteral("                  and e.codigo_almoxarifado = :codigo_almoxarifado)"),
    QStringLiteral("   and c.codigo_camara = :codigo_camara"),
};

// ---------------------------------------------------------------- running them

db::Database& banco() {
    // Looked up by name on each call and returned by reference, so transaction scopes and the
    // inTransaction() test work on the shared connection object and not on a copy.
    return db::Database::named(kBase);
}

// Gives each key the 64-bit integer type of QVariant explicitly, so that it is bound neither as an
// int, which could cut it, nor as a double.
QVariant inteiro(qint64 v) {
    return QVariant(qlonglong(v));
}

// The line break between the pieces also separates their words, so a piece may end without a
// space: "select 1" followed by "FROM ..." stays two tokens. A piece must therefore not end in the
// middle of a word.
QString texto(const QStringList& linhas) {
    return linhas.join(QLatin1Char('\n'));
}

// The first row's columns by upper-case name; empty when no row.
QVariantMap primeiraLinha(const QString& sql, const std::map<QString, QVariant>& valores) {
    // Used where a caller wants columns by name instead of by position. Each entry of `valores`
    // must match a parameter of the statement, written without its colon.
    db::Query q(kBase);
    q.setSql(sql);
    for (const auto& [nome, valor] : valores)
        q.paramByName(nome).setValue(valor);
    q.open();
    QVariantMap linha;
    // No row gives an empty map, which is the only sign of "not found" the callers get: endereco()
    // turns it into a refusal, camara() passes it on.
    if (q.isEmpty())
        return linha;
    // Null columns are stored too, so a key that is present with a null value means "row found,
    // nothing in this column". Two columns of the same name would end as one entry holding the
    // later value, so the selects need distinct aliases.
    for (int i = 0; i < q.fieldCount(); ++i)
        linha.insert(q.fieldAt(i).fieldName(), q.fieldAt(i).value());
    return linha;
}

// Reads a single-number result. No row and a null both count as 0, and so does text that is not a
// whole number, because toLongLong() returns 0 when it cannot convert. Callers therefore cannot
// tell a count of zero from a missing one.
long long numero(const db::Result& r) {
    return r.rows() == 0 || r.isNullAt(0, 0) ? 0 : r.text(0, 0).toLongLong();
}

// Shared by both removal checks, so a counted product and a counted address are refused with the
// same words.
const QString kMensagemContagem =
    QStringLiteral("Atenção! Não é possível excluir o item pois ja existe contagem realizada do mesmo.");

} // namespace

// The text becomes the message of core::Error, so a handler of that base type still gets the
// reason. In this class, missing or unknown input is refused as Advertencia, while duplicates and
// counted lines keep the default Erro.
RecusaLinha::RecusaLinha(const QString& texto_, Aviso aviso_)
    : core::Error(texto_)
    , aviso(aviso_) {}

// Only stores the two ids; nothing is read or checked. With the default warehouse 0, the address
// and chamber searches, the duplicate address check and the bulk inclusion of addresses would all
// look in warehouse 0. The product methods do not use it, and endereco() takes its warehouse as an
// argument.
LinhasInventario::LinhasInventario(qint64 idInventario, qint64 almoxarifado)
    : id_(idInventario)
    , almoxarifado_(almoxarifado) {}

QString LinhasInventario::sqlProdutos() {
    return texto(kProdutos);
}

QString LinhasInventario::sqlEnderecos() {
    return kEnderecos;
}

// The insert takes its key from the dataset, so a new row must already hold a value from
// novaLinhaProduto() when it is posted. The product's code and description come from a join in the
// select and are not written back.
void LinhasInventario::escritaProdutos(db::UpdateSql& escrita) {
    escrita.insertSql = kInsereProduto;
    escrita.modifySql = kAlteraProduto;
    escrita.deleteSql = kRemoveProduto;
}

// Four columns are written: the line's key, the inventory, the warehouse and the address id. The
// chamber, street and other address parts in the grid's select are for display, so changing them
// in the dataset saves nothing. As with products, the key must be filled from novaLinhaEndereco()
// before the insert.
void LinhasInventario::escritaEnderecos(db::UpdateSql& escrita) {
    escrita.insertSql = kInsereEndereco;
    escrita.modifySql = kAlteraEndereco;
    escrita.deleteSql = kRemoveEndereco;
}

// Only obtains a key; no row exists until the grid posts its insert. The same key should already
// be on the line when validaProduto runs, because that check uses it to leave the line itself out.
qint64 LinhasInventario::novaLinhaProduto() {
    return qint64(ProximoSequencial(catalogo::kSqInventarioProduto));
}

// The counterpart for address lines, drawing on a sequence constant of its own, so product and
// address keys are numbered separately.
qint64 LinhasInventario::novaLinhaEndereco() {
    return qint64(ProximoSequencial(catalogo::kSqInventarioEndereco));
}

// ---------------------------------------------------------------- look-ups

QString LinhasInventario::pesquisaProdutos() const {
    // The inventory id is written into the text, because the search receives finished SQL with no
    // parameter left to bind; for inventory 57 it ends in "= 57 )". Only products already saved as
    // lines are left out, so one just typed into an unsaved row is still offered.
    return QStringLiteral(
               "SELECT /*PRG #8262*/ codigo_produto \"Código\", descricao \"Descrição\" FROM "
               "vorna_ven.produto "
               "P WHERE NOT EXISTS (select 1 from vorna_pcp.inventario_produto I                     where "
               "I.sequencial_produto = P.sequencial_produto                       and I.id_inventario      "
               "= ") +
           QString::number(id_) + QStringLiteral(" )");
}

// Repeats the conditions of kEndereco (active address, active chamber, not the operation's own
// address), so that a code picked here is also accepted by endereco() for the same warehouse;
// change both together. Addresses that are already lines are still listed, and validaEndereco
// refuses them at saving. The group by has no aggregate and only removes repeated rows.
QString LinhasInventario::pesquisaEnderecos() const {
    return QStringLiteral(
               "select /*PRG #8262*/ e.busca \"Código End.\", e.descricao \"Descrição End.\",\n"
               "       c.codigo_camara \"Código Câmara\", c.descricao \"Descrição Câmara\", "
               "c.id_camara \"Id Câmara\"\n"
               "  from vorna_mat.endereco_almoxarifado e\n"
               " inner join vorna_mat.camara c on c.id_camara = e.id_camara\n"
               " where not exists (select 1\n"
               "                     from vorna_pcp.inventario iv, vorna_pcp.operacao_inventario op\n"
               "                    where op.id_endereco_almoxarifado = e.id_endereco_almoxarifado\n"
               "                      and op.codigo_operacao = iv.codigo_operacao\n"
               "                      and iv.id_inventario = ") +
           QString::number(id_) +
           QStringLiteral(")\n"
                          "   and c.ativo = 1\n"
                          "   and e.codigo_almoxarifado = ") +
           QString::number(almoxarifado_) +
           QStringLiteral("\n   and e.ativo = 1\n"
                          " group by e.busca, e.descricao, c.codigo_camara, c.descricao, c.id_camara\n"
                          " order by c.codigo_camara, e.busca");
}

// Both exclusions sit inside the same address subquery, so a chamber is offered only if a single
// active address passes both. With three addresses, two already lines and the third the
// operation's own, the chamber is left out. %1 is the warehouse and %2 the inventory; arg() with
// two strings fills every occurrence in one pass. The sort column 2 is the chamber's description.
QString LinhasInventario::pesquisaCamaras() const {
    return QStringLiteral("select c.codigo_camara \"Código Câmara\", c.descricao \"Descrição Câmara\", "
                          "c.id_camara \"Id Câmara\"\n"
                          "  from vorna_mat.camara c\n"
                          " where c.ativo = 1\n"
                          "   and exists (select 1\n"
                          "                 from vorna_mat.endereco_almoxarifado e\n"
                          "                where e.id_camara = c.id_camara\n"
                          "                  and e.ativo = 1\n"
                          "                  and e.codigo_almoxarifado = %1\n"
                          "                  and not exists (select 1 from vorna_pcp.inventario_endereco ie\n"
                          "                                   where ie.id_inventario = %2\n"
                          "                                     and ie.codigo_almoxarifado = %1\n"
                          "                                     and ie.id_endereco_almoxarifado = "
                          "e.id_endereco_almoxarifado)\n"
                          "                  and not exists (select 1\n"
                          "                                    from vorna_pcp.inventario iv\n"
                          "                                    join vorna_pcp.operacao_inventario op\n"
                          "                                      on op.codigo_operacao = iv.codigo_operacao\n"
                          "                                   where iv.id_inventario = %2\n"
                          "                                     and op.id_endereco_almoxarifado = "
                          "e.id_endereco_almoxarifado))\n"
                          " order by 2")
        .arg(QString::number(almoxarifado_), QString::number(id_));
}

// The code is bound as text and exactly as given, without trimming or changing case, so " 10" and
// "10" are different codes here.
std::optional<ProdutoCadastrado> LinhasInventario::produto(const QString& codigo) {
    const db::Result r = db::exec(kBase, kProduto, {{QStringLiteral("codigo_produto"), codigo}});
    // A row whose sequence is null is treated as not found, so a returned product always carries a
    // sequence read from the table.
    if (r.rows() == 0 || r.isNullAt(0, 0))
        return std::nullopt;
    // Read by position: column 0 is the sequence and column 1 the description, so the order in the
    // select of kProduto must not change on its own.
    return ProdutoCadastrado{r.text(0, 0).toLongLong(), r.text(0, 1)};
}

// Takes the warehouse from the argument and not from almoxarifado_, so a line can be looked up in
// its own warehouse. The inventory id is needed only to find the operation's own address, which
// the statement excludes.
QVariantMap LinhasInventario::endereco(double codigo, qint64 almoxarifado) const {
    const QVariantMap e =
        primeiraLinha(kEndereco, {{QStringLiteral("busca"), codigo},
                                  {QStringLiteral("codigo_almoxarifado"), inteiro(almoxarifado)},
                                  {QStringLiteral("id_inventario"), inteiro(id_)}});
    // One message covers several cases the query cannot tell apart: unknown code, inactive
    // address, inactive chamber, another warehouse, or the operation's own address. Since this
    // throws, a caller never receives an empty map.
    if (e.isEmpty())
        throw RecusaLinha(QStringLiteral("Endereço inválido ou não cadastrado."),
                          RecusaLinha::Aviso::Advertencia);
    return e;
}

// Unlike endereco(), an unknown chamber is not an exception here; the caller has to test for the
// empty map. A part is 1 only when the layout has both its position and its size: position 3 and
// size 2 for the street give RUA = 1, while a level with a position but no size gives NIVEL null.
// The test is looser than pesquisaCamaras(), so a typed chamber may have nothing left to include.
QVariantMap LinhasInventario::camara(qint64 codigo) const {
    return primeiraLinha(texto(kCamara), {{QStringLiteral("codigo_camara"), inteiro(codigo)},
                                          {QStringLiteral("codigo_almoxarifado"), inteiro(almoxarifado_)}});
}

// ---------------------------------------------------------------- rules of a save

void LinhasInventario::validaProduto(qint64 idLinha, const QString& codigo, bool cadastrado) const {
    // The empty code is tested first because it would also fail the look-up, and the user would
    // then read that a product without a name is not registered.
    if (codigo.isEmpty())
        throw RecusaLinha(QStringLiteral("Informe o produto para poder gravar o item !"),
                          RecusaLinha::Aviso::Advertencia);
    // A code the look-up did not find: said plainly, not as a missing column on the insert.
    if (!cadastrado)
        throw RecusaLinha(QStringLiteral("Produto ") + codigo + QStringLiteral(" não cadastrado no Sistema!"),
                          RecusaLinha::Aviso::Advertencia);
    const db::Result r = db::exec(kBase, texto(kProdutoRepetido),
                                  {{QStringLiteral("id_inventario"), inteiro(id_)},
                                   {QStringLiteral("codigo_produto"), codigo},
                                   {QStringLiteral("id_inventario_produto"), inteiro(idLinha)}});
    // Any row is enough, since the statement selects a constant 1 and only its existence matters.
    // This refusal keeps the default tone Erro.
    if (r.rows() > 0)
        throw RecusaLinha(QStringLiteral("O produto ") + codigo +
                          QStringLiteral(" já foi incluído no inventário!!!"));
}

void LinhasInventario::validaEndereco(const LinhaEndereco& linha, const QString& codigo,
                                      const QString& descricao) const {
    // Trimmed only for this test, so a code made of spaces counts as missing; the text shown in
    // the messages stays as typed.
    if (codigo.trimmed().isEmpty())
        throw RecusaLinha(QStringLiteral("Informe o código do endereço para poder gravar !"),
                          RecusaLinha::Aviso::Advertencia);
    // Duplicates are found by address id within the header's warehouse; `codigo` and `descricao`
    // serve only the message. The statement does not filter on PRIVADO, so a line the grid does
    // not list also counts as already included. As with products, linha.id keeps the line from
    // matching itself.
    const db::Result r = db::exec(kBase, texto(kEnderecoRepetido),
                                  {{QStringLiteral("id_endereco_almoxarifado"), inteiro(linha.idEndereco)},
                                   {QStringLiteral("codigo_almoxarifado"), inteiro(almoxarifado_)},
                                   {QStringLiteral("id_inventario"), inteiro(id_)},
                                   {QStringLiteral("id_inventario_endereco"), inteiro(linha.id)}});
    if (r.rows() > 0)
        throw RecusaLinha(QStringLiteral("O Endereço ") + codigo + QStringLiteral(" - ") + descricao +
                          QStringLiteral(" já foi incluído no inventário!!!"));
}

// ---------------------------------------------------------------- what protects a line

bool LinhasInventario::produtoContado(qint64 idLinha) const {
    // Looks only at counts tied to this line. antesDeRemoverProduto also considers bar code
    // readings of the product and the inventory's status, so false here does not mean that the
    // removal will be accepted.
    return db::execPrepared(kBase, texto(kProdutoContado),
                            {{QStringLiteral("ID_INVENTARIO_PRODUTO"), inteiro(idLinha)}})
               .rows() > 0;
}

// Adds counted boxes and counted pallets, so the result serves as "zero or not" and not as a
// number of boxes: one pallet with three boxes counted at the address gives 3 + 1 = 4. Boxes are
// matched here by the address stored on the count, whereas the removal check reaches them through
// their pallet, so the two statements are not interchangeable.
long long LinhasInventario::contagensEndereco(qint64 idLinha) const {
    return numero(db::exec(kBase, texto(kContagensEndereco),
                           {{QStringLiteral("ID_INVENTARIO_ENDERECO"), inteiro(idLinha)},
                            {QStringLiteral("ID_INVENTARIO"), inteiro(id_)}}));
}

// ---------------------------------------------------------------- removal

void LinhasInventario::remove(const std::function<void()>& remocao) {
    // The delete hook runs inside remocao(), so its deletes belong to this transaction. If a rule
    // refuses the line, the exception passes over commit() and neither the line nor its dependents
    // are removed. The open transaction also makes bloqueiaEtiquetasEndereco leave the commit to
    // this scope.
    db::TransactionScope unidade(banco());
    remocao();
    unidade.commit();
}

void LinhasInventario::antesDeRemoverProduto(qint64 idLinha, qint64 sequencial, int situacao) const {
    // Two sources joined by union all: counts are matched by the line's key, readings by product
    // and inventory, as a reading is not looked up through the line. One row from either is
    // enough.
    const db::Result lido = db::exec(kBase, texto(kProdutoLido),
                                     {{QStringLiteral("ID_INVENTARIO_PRODUTO"), inteiro(idLinha)},
                                      {QStringLiteral("SEQUENCIAL_PRODUTO"), inteiro(sequencial)},
                                      {QStringLiteral("ID_INVENTARIO"), inteiro(id_)}});
    // Both conditions are needed to refuse: a pending inventory lets the line go even with
    // readings, and any other status lets it go only without them. The test comes before the
    // delete below, so a refused line keeps its occurrences.
    if (lido.rows() > 0 && situacao != catalogo::Pendente)
        throw RecusaLinha(kMensagemContagem);
    // No inventory filter is needed, because the key of the line already belongs to a single
    // inventory. Counts and readings are not deleted by this method.
    db::exec(kBase, kRemoveOcorrenciasProduto, {{QStringLiteral("ID_INVENTARIO_PRODUTO"), inteiro(idLinha)}});
}

void LinhasInventario::antesDeRemoverEndereco(const LinhaEndereco& linha, int situacao) const {
    // Shared by the count check and the delete of occurrences, which must refer to the same line
    // of the same inventory.
    const std::map<QString, QVariant> chaves{{QStringLiteral("ID_INVENTARIO_ENDERECO"), inteiro(linha.id)},
                                             {QStringLiteral("ID_INVENTARIO"), inteiro(id_)}};
    // The total includes pallets whose boxes have not been counted yet, so one pallet with no
    // boxes gives 0 + 1 and already blocks the removal outside the pending status.
    if (numero(db::exec(kBase, texto(kContagensEnderecoRemocao), chaves)) > 0 &&
        situacao != catalogo::Pendente)
        throw RecusaLinha(kMensagemContagem);
    // Must run before the product lines are deleted: the statement finds the occurrences by
    // joining through INVENTARIO_PRODUTO, and once those lines were gone it would match nothing
    // and leave the occurrences behind.
    db::exec(kBase, texto(kRemoveOcorrenciasEndereco), chaves);
    // The products are found from the boxes now stored at the address with CANCELADO and EXPEDIDO
    // both 0, not from what was counted. The whole product line goes, even if the product also has
    // boxes at other addresses. The warehouse comes from the line, not from almoxarifado_.
    db::exec(kBase, texto(kRemoveProdutosDoEndereco),
             {{QStringLiteral("ID_INVENTARIO"), inteiro(id_)},
              {QStringLiteral("ID_ENDERECO_ALMOXARIFADO"), inteiro(linha.idEndereco)},
              {QStringLiteral("CODIGO_ALMOXARIFADO"), inteiro(linha.almoxarifado)}});
    // Only the started status triggers the unblocking; 0 is the unblock operation. Within remove()
    // it is undone together with the rest if the grid's own delete then fails.
    if (situacao == catalogo::Iniciado)
        bloqueiaEtiquetasEndereco(linha.idEndereco, 0);
}

// ---------------------------------------------------------------- blocking

void LinhasInventario::bloqueiaEtiquetasEndereco(qint64 idEndereco, int operacao) const {
    // P_COMMIT is sent as the text "false" or "true", decided at the moment of the call. During a
    // removal it is "false", because a commit in the middle would make the earlier deletes
    // permanent before the line itself is gone; called on its own it is "true", as nobody else
    // would commit. The operation code is passed on unchecked.
    db::exec(kBase, catalogo::kBloqueiaEtiquetasEndereco,
             {{QStringLiteral("P_ID_INVENTARIO"), inteiro(id_)},
              {QStringLiteral("P_OPERACAO"), operacao},
              {QStringLiteral("P_ID_ENDERECO_ALMOXARIFADO"), inteiro(idEndereco)},
              {QStringLiteral("P_COMMIT"),
               banco().inTransaction() ? QStringLiteral("false") : QStringLiteral("true")}});
}

// ---------------------------------------------------------------- bulk inclusion

void LinhasInventario::incluiProdutosAlmoxarifado() const {
    // Only the inventory id is bound; the statement itself works out the warehouse. Nothing is
    // returned, so a grid has to be reopened to show the new lines.
    db::TransactionScope unidade(banco());
    db::exec(kBase, kIncluiProdutos, {{QStringLiteral("id_inventario"), inteiro(id_)}});
    unidade.commit();
}

bool LinhasInventario::incluiEnderecos(const FiltroEnderecos& f) const {
    // The call returns no number of rows, so the result comes from counting the lines before and
    // after it: 40 then 52 gives true, 40 then 40 gives false. The first count has to stay ahead
    // of the call.
    db::TransactionScope unidade(banco());
    const long long antes = enderecos();
    // The chamber goes as a double, unlike the other ids; whole numbers keep their exact value in
    // a double up to 2^53. The inventory and warehouse are those of the object, the rest comes
    // from the filter.
    db::exec(kBase, kIncluiEnderecos,
             {{QStringLiteral("id_inventario"), inteiro(id_)},
              {QStringLiteral("codigo_almoxarifado"), inteiro(almoxarifado_)},
              {QStringLiteral("id_camara"), double(f.idCamara)},
              {QStringLiteral("rua"), f.rua},
              {QStringLiteral("coluna"), f.coluna},
              {QStringLiteral("nivel"), f.nivel},
              {QStringLiteral("apto"), f.apto}});
    // Counted while the transaction is still open, on the same connection, so the rows just added
    // are already visible. The commit follows even when nothing was added, and an exception from
    // either statement skips it.
    const bool incluiu = enderecos() > antes;
    unidade.commit();
    return incluiu;
}

// A count without grouping returns one row even for an inventory with no lines, so 0 here normally
// means that there are none.
long long LinhasInventario::enderecos() const {
    return numero(db::exec(kBase, kQuantosEnderecos, {{QStringLiteral("id_inventario"), inteiro(id_)}}));
}

} // namespace inventario
