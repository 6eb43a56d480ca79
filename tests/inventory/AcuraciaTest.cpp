/*
 * Checks the accuracy figures of inventories against a second calculation made from the raw rows,
 * then follows the same figures through finalization, its undoing, the screens, the charts, the
 * printed page and the exported workbook. The expected values come from independente, the tested
 * ones from the program's own queries through the fixture's figuras and historico, and texto turns
 * both into one comparable line. Screen tests register the script of a modal dialog before the
 * click that opens it, and a script registers the next one while its own dialog is still open.
 */
#include "InventarioFixture.h"

#include "framework/U_Preview.h"
#include "framework/U_RelatorioExportar.h"
#include "inventory/AbreFechamento.h"
#include "inventory/AcuraciaInventario.h"
#include "inventory/CicloInventario.h"
#include "inventory/U_AcuraciaInventario.h"
#include "inventory/U_FechamentoInventarioProduto.h"
#include "platform/ui/Grid.h"
#include "tests/support/Workbook.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateEdit>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <map>
#include <set>

namespace {

using inventario::AcuraciaInventario;
using inventario::FigurasAcuracia;

// Every query passed here names its parameter ID, however often it occurs in the text, so one
// assignment is enough. The query comes back open and owned by the caller, who must keep the
// pointer alive while reading fields through it.
std::unique_ptr<db::Query> abre(const QString& sql, qint64 id) {
    auto q = std::make_unique<db::Query>();
    q->setSql(sql);
    q->paramByName(QStringLiteral("ID")).setAsInteger(id);
    q->open();
    return q;
}

// Inside a modal script: a failed check ends it.
#define EXIGE(condicao)                                                                                      \
    if (!(condicao)) {                                                                                       \
        ADD_FAILURE() << #condicao;                                                                          \
        return int(QDialog::Rejected);                                                                       \
    }

// The figures computed here from the raw rows: the boxes standing in stock where the inventory
// looks (its addresses or its products, and any counted box still in stock in the warehouse) and
// the boxes counted in its last released count (a box moved between chambers is missing in one and
// surplus in the other); for an
// inventory with bar-code readings, its product lines' readings (a weighed product's own EAN
// codes left out) against the labels and postings before the end of its day.
FigurasAcuracia independente(qint64 id) {
    // The figures start at zero and are returned that way for an inventory without a released
    // count. Otherwise one of two calculations fills them: by product totals when there are
    // bar-code readings, by single boxes when there are none.
    FigurasAcuracia f;
    auto cabp = abre(
        QStringLiteral(
            "select i.codigo_almoxarifado, o.realizar_contagem_endereco e, o.realizar_contagem_pallet p,\n"
            "  (select max(c.numero_contagem_liberada) from vorna_pcp.controle_contagem_inventario c\n"
            "    where c.id_inventario = i.id_inventario) contagem,\n"
            "  (select count(*) from vorna_pcp.inventario_codbar b where b.id_inventario = i.id_inventario) "
            "leituras\n"
            "from vorna_pcp.inventario i join vorna_pcp.operacao_inventario o on o.codigo_operacao = "
            "i.codigo_operacao\n"
            "where i.id_inventario = :ID"),
        id);
    db::Query& cab = *cabp;
    // max() over no rows gives null, so null here means that no count was released yet. Without
    // this exit, the boxes standing in stock would all come out as missing for an inventory nobody
    // has counted.
    if (cab.field(QStringLiteral("CONTAGEM")).isNull())
        return f;
    // These two flags of the operation decide what makes a box stand elsewhere further down: its
    // address, its pallet, both or neither. The address flag also decides whether the stock is
    // looked up by the inventory's addresses or by its products.
    const bool endereco = cab.field(QStringLiteral("E")).asInteger() == 1;
    const bool pallet = cab.field(QStringLiteral("P")).asInteger() == 1;
    if (cab.field(QStringLiteral("LEITURAS")).asInteger() > 0) {
        // One row per product line, with n the last released count and fim the midnight that ends
        // the inventory's day. A reading without a count number belongs to count 1. The balance
        // takes labels made before fim and not shipped before it, plus earlier postings. The
        // inventory's own postings are left out, or finalizing it would change its figures; "is
        // distinct from" keeps the postings that have no inventory at all, which a plain <> would
        // drop. The left join keeps products without a material, whose null aplicacao_direta
        // counts as 0.
        auto pp = abre(
            QStringLiteral(
                "select ip.sequencial_produto,\n"
                "  coalesce((select sum(b.quantidade) from vorna_pcp.inventario_codbar b where "
                "b.id_inventario = :ID\n"
                "     and b.sequencial_produto = ip.sequencial_produto and coalesce(b.numero_contagem, 1) = "
                "c.n\n"
                "     and not (pr.codigo_unidade_medida in ('KG','LT') and b.codbar in (select e.codigo_ean\n"
                "          from vorna_ven.produto_ean e where e.codigo_empresa = a.codigo_empresa\n"
                "           and e.sequencial_produto = ip.sequencial_produto))), 0) lido,\n"
                "  coalesce((select sum(b.peso) from vorna_pcp.inventario_codbar b where b.id_inventario = "
                ":ID\n"
                "     and b.sequencial_produto = ip.sequencial_produto and coalesce(b.numero_contagem, 1) = "
                "c.n\n"
                "     and not (pr.codigo_unidade_medida in ('KG','LT') and b.codbar in (select e.codigo_ean\n"
                "          from vorna_ven.produto_ean e where e.codigo_empresa = a.codigo_empresa\n"
                "           and e.sequencial_produto = ip.sequencial_produto))), 0) peso_lido,\n"
                "  (select count(*) from vorna_pcp.inventario_codbar b where b.id_inventario = :ID\n"
                "     and b.sequencial_produto = ip.sequencial_produto and coalesce(b.numero_contagem, 1) = "
                "c.n) leituras,\n"
                "  coalesce((select sum(case when pr.apuracao_quantidade_expedida = 0 then 1 else "
                "le.quantidade end)\n"
                "     from vorna_pcp.lote_entrada le where le.codigo_almoxarifado = i.codigo_almoxarifado\n"
                "      and le.sequencial_produto = ip.sequencial_produto and le.cancelado = 0 and "
                "le.data_etiqueta < c.fim\n"
                "      and (le.expedido = 0 or le.data_expedicao >= c.fim)), 0)\n"
                "  + coalesce((select sum(l.quantidade) from vorna_pcp.lancamento_estoque l\n"
                "     where l.codigo_almoxarifado = i.codigo_almoxarifado and l.sequencial_produto = "
                "ip.sequencial_produto\n"
                "      and l.data_lancamento < c.fim and l.id_inventario is distinct from i.id_inventario), "
                "0) saldo,\n"
                "  coalesce((select sum(le.peso)\n"
                "     from vorna_pcp.lote_entrada le where le.codigo_almoxarifado = i.codigo_almoxarifado\n"
                "      and le.sequencial_produto = ip.sequencial_produto and le.cancelado = 0 and "
                "le.data_etiqueta < c.fim\n"
                "      and (le.expedido = 0 or le.data_expedicao >= c.fim)), 0)\n"
                "  + coalesce((select sum(l.peso) from vorna_pcp.lancamento_estoque l\n"
                "     where l.codigo_almoxarifado = i.codigo_almoxarifado and l.sequencial_produto = "
                "ip.sequencial_produto\n"
                "      and l.data_lancamento < c.fim and l.id_inventario is distinct from i.id_inventario), "
                "0) peso_saldo\n"
                "from vorna_pcp.inventario i\n"
                "join vorna_mat.almoxarifado a on a.codigo_almoxarifado = i.codigo_almoxarifado\n"
                "cross join lateral (select max(x.numero_contagem_liberada) n, date_trunc('day', i.data) + "
                "interval '1 day' fim\n"
                "   from vorna_pcp.controle_contagem_inventario x where x.id_inventario = i.id_inventario) "
                "c\n"
                "join vorna_pcp.inventario_produto ip on ip.id_inventario = i.id_inventario\n"
                "join vorna_ven.produto pr on pr.sequencial_produto = ip.sequencial_produto\n"
                "left join vorna_mat.material m on m.codigo_material = pr.codigo_material\n"
                "where i.id_inventario = :ID and coalesce(m.aplicacao_direta, 0) = 0"),
            id);
        db::Query& p = *pp;
        for (int i = 0; i < p.recordCount(); ++i) {
            p.moveTo(i);
            const double lido = p.field(QStringLiteral("LIDO")).asFloat();
            const double saldo = p.field(QStringLiteral("SALDO")).asFloat();
            // This counts the readings before the product's own EAN codes are left out, whereas
            // LIDO and PESO_LIDO come after. Readings above zero with both totals at zero
            // therefore point to a product read by those codes alone. A product with no reading at
            // all goes on and can come out as missing.
            const long long leituras = p.field(QStringLiteral("LEITURAS")).asInteger();
            // a product read only by its own EAN codes is not booked
            if (leituras > 0 && lido == 0 && p.field(QStringLiteral("PESO_LIDO")).asFloat() == 0)
                continue;
            // The quantity alone decides the class of the product: 10 read against a balance of 12
            // is one missing position, not two. Each product adds one position here, and none can
            // be elsewhere because readings are compared by totals.
            ++f.posicoes;
            (lido == saldo ? f.conferem : lido < saldo ? f.faltam : f.sobram)++;
            // The weight is judged apart from the quantity, so a product whose quantity agrees can
            // still add kg to one side. Reading 98.5 kg against 100 kg adds 1.5 to pesoFalta. The
            // volumes stay at zero in this branch, which the caller has to allow for.
            const double peso = p.field(QStringLiteral("PESO_LIDO")).asFloat() -
                                p.field(QStringLiteral("PESO_SALDO")).asFloat();
            (peso < 0 ? f.pesoFalta : f.pesoSobra) += std::abs(peso);
        }
        return f;
    }
    // Where a box stands, or was counted, with its weight. Zero stands for no address, pallet or
    // chamber, as the coalesce calls in both queries below produce it.
    struct Lugar {
        qint64 endereco = 0, pallet = 0;
        double peso = 0;
        qint64 camara = 0;
    };
    // Both maps are keyed by the box id, so the comparison comes down to which of them holds a box
    // and, when both do, whether the places match.
    std::map<qint64, Lugar> estoque, contada;
    // The address flag goes into the SQL as a literal true or false, so the case keeps either the
    // boxes at the inventory's addresses or those of its products. The last condition adds boxes
    // of the released count that are still in the warehouse's stock but outside that selection;
    // without it, a box brought in from another address would look like a surplus instead of a
    // moved box.
    auto ep =
        abre(QStringLiteral("select le.id_lote_entrada, coalesce(le.id_endereco_almoxarifado, 0) endereco,\n"
                            "  coalesce(le.id_pallet, 0) pallet, le.peso,\n"
                            "  coalesce((select x.id_camara from vorna_mat.endereco_almoxarifado x\n"
                            "    where x.id_endereco_almoxarifado = le.id_endereco_almoxarifado), 0) camara\n"
                            "from vorna_pcp.lote_entrada le, vorna_pcp.inventario i\n"
                            "where i.id_inventario = :ID and le.codigo_almoxarifado = i.codigo_almoxarifado\n"
                            "  and le.cancelado = 0 and le.expedido = 0\n"
                            "  and (case when ") +
                 (endereco ? QStringLiteral("true") : QStringLiteral("false")) +
                 QStringLiteral(
                     " then le.id_endereco_almoxarifado in (select ie.id_endereco_almoxarifado\n"
                     "   from vorna_pcp.inventario_endereco ie where ie.id_inventario = :ID)\n"
                     "  else le.sequencial_produto in (select ip.sequencial_produto\n"
                     "   from vorna_pcp.inventario_produto ip where ip.id_inventario = :ID) end\n"
                     "  or le.id_lote_entrada in (select ic.id_lote_entrada from "
                     "vorna_pcp.inventario_contagem ic\n"
                     "   join vorna_pcp.inventario_produto ip on ip.id_inventario_produto = "
                     "ic.id_inventario_produto\n"
                     "   where ip.id_inventario = :ID and ic.numero_contagem = (select "
                     "max(x.numero_contagem_liberada)\n"
                     "    from vorna_pcp.controle_contagem_inventario x where x.id_inventario = :ID)))"),
             id);
    db::Query& e = *ep;
    for (int i = 0; i < e.recordCount(); ++i) {
        e.moveTo(i);
        estoque[e.field(QStringLiteral("ID_LOTE_ENTRADA")).asInteger()] = {
            e.field(QStringLiteral("ENDERECO")).asInteger(), e.field(QStringLiteral("PALLET")).asInteger(),
            e.field(QStringLiteral("PESO")).asFloat(), e.field(QStringLiteral("CAMARA")).asInteger()};
    }
    // "distinct on" keeps the first row of each box in the given order, so a box counted twice in
    // the same count holds the place of its lowest id_inventario_contagem. The order by must begin
    // with the box id for this to work. The pallet comes from the box's own count row, then from
    // the pallet count it belongs to, and is 0 if neither has one.
    auto cp = abre(
        QStringLiteral(
            "select distinct on (ic.id_lote_entrada) ic.id_lote_entrada,\n"
            "  coalesce(ic.id_endereco_almoxarifado, 0) endereco,\n"
            "  coalesce((select x.id_camara from vorna_mat.endereco_almoxarifado x\n"
            "    where x.id_endereco_almoxarifado = ic.id_endereco_almoxarifado), 0) camara,\n"
            "  coalesce(ic.id_pallet, cp.id_pallet, 0) pallet, le.peso\n"
            "from vorna_pcp.inventario_contagem ic\n"
            "join vorna_pcp.inventario_produto ip on ip.id_inventario_produto = ic.id_inventario_produto\n"
            "join vorna_pcp.lote_entrada le on le.id_lote_entrada = ic.id_lote_entrada\n"
            "left join vorna_pcp.inventario_contagem_pallet cp\n"
            "  on cp.id_inventario_contagem_pallet = ic.id_inventario_contagem_pallet\n"
            "where ip.id_inventario = :ID and ic.numero_contagem = (select max(x.numero_contagem_liberada)\n"
            "  from vorna_pcp.controle_contagem_inventario x where x.id_inventario = :ID)\n"
            "order by ic.id_lote_entrada, ic.id_inventario_contagem"),
        id);
    db::Query& c = *cp;
    for (int i = 0; i < c.recordCount(); ++i) {
        c.moveTo(i);
        const qint64 caixa = c.field(QStringLiteral("ID_LOTE_ENTRADA")).asInteger();
        // The lookup is guarded by count() because operator[] would insert an empty entry into
        // estoque, and the box would then pass for one in stock. A counted box that is shipped,
        // cancelled or in another warehouse takes the weight of its label row.
        const double peso =
            estoque.count(caixa) ? estoque[caixa].peso : c.field(QStringLiteral("PESO")).asFloat();
        contada[caixa] = {c.field(QStringLiteral("ENDERECO")).asInteger(),
                          c.field(QStringLiteral("PALLET")).asInteger(), peso,
                          c.field(QStringLiteral("CAMARA")).asInteger()};
    }
    // The union of both sides, so that a box found in stock and in the count makes one position
    // and not two.
    std::set<qint64> caixas;
    for (const auto& [k, v] : estoque)
        caixas.insert(k);
    for (const auto& [k, v] : contada)
        caixas.insert(k);
    for (qint64 k : caixas) {
        ++f.posicoes;
        const bool s = estoque.count(k), n = contada.count(k);
        if (s && n) {
            // An address difference matters just where the operation counts addresses, and a
            // pallet difference where it counts pallets. A count without a pallet (0) says nothing
            // about it and is not compared, but a box counted on a pallet while the stock has it
            // on none is elsewhere.
            const bool outro = (endereco && estoque[k].endereco != contada[k].endereco) ||
                               (pallet && contada[k].pallet != 0 && estoque[k].pallet != contada[k].pallet);
            (outro ? f.outroLugar : f.conferem)++;
            // moved between chambers: missing in one, surplus in the other
            if (outro && estoque[k].camara != contada[k].camara) {
                // Both sides grow by the same box, so a box of 24.40 kg moved to another chamber
                // adds 24.40 to the missing and 24.40 to the surplus kg, and one volume to each. A
                // move within the same chamber raises outroLugar and leaves weights and volumes
                // alone.
                f.pesoFalta += estoque[k].peso;
                f.pesoSobra += contada[k].peso;
                f.volumeFalta += 1;
                f.volumeSobra += 1;
            }
        } else if (s) {
            // In stock but not counted. Each box is one volume, whatever its weight.
            ++f.faltam;
            f.pesoFalta += estoque[k].peso;
            f.volumeFalta += 1;
        } else {
            // Counted, but not among the boxes in stock.
            ++f.sobram;
            f.pesoSobra += contada[k].peso;
            f.volumeSobra += 1;
        }
    }
    return f;
}

// Comparing this line instead of the fields shows all the listed figures at once when a check
// fails, and the three decimals hide the rounding noise of adding floating-point weights in a
// different order. The volumes are left out because independente does not compute them for
// inventories with readings.
std::string texto(const FigurasAcuracia& f) {
    return QStringLiteral(
               "%1 positions, %2 agreed, %3 missing, %4 surplus, %5 elsewhere, %6 kg missing, %7 kg surplus")
        .arg(f.posicoes)
        .arg(f.conferem)
        .arg(f.faltam)
        .arg(f.sobram)
        .arg(f.outroLugar)
        .arg(f.pesoFalta, 0, 'f', 3)
        .arg(f.pesoSobra, 0, 'f', 3)
        .toStdString();
}

} // namespace

// Adds to the inventory fixture the two ways the tests ask the program for its results: the summed
// figures of one inventory and the list of inventories in the history.
class AcuraciaTest : public InventarioFixture {
public:
    // Runs the program's query by chamber or by product and lets soma add up its rows. Both
    // groupings must give the same totals, which is why the tests call this with either value and
    // compare with one expected result.
    FigurasAcuracia figuras(qint64 id, bool porProduto = false) {
        db::Query q;
        q.setSql(porProduto ? AcuraciaInventario::sqlPorProduto() : AcuraciaInventario::sqlPorCamara());
        q.paramByName(QStringLiteral("ID_INVENTARIO")).setAsInteger(id);
        q.open();
        return AcuraciaInventario::soma(q);
    }
    // Inventory ids of the history of a warehouse (0 all) of company 1 over the last years.
    std::vector<qint64> historico(int almoxarifado) {
        db::Query q;
        q.setSql(AcuraciaInventario::sqlHistorico());
        q.paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsInteger(1);
        q.paramByName(QStringLiteral("CODIGO_ALMOXARIFADO")).setAsInteger(almoxarifado);
        // The range runs from five years back to a year ahead of today, wide enough that the dates
        // of the demo inventories need not be known to the tests.
        q.paramByName(QStringLiteral("INICIO")).setValue(QDate::currentDate().addYears(-5));
        q.paramByName(QStringLiteral("FIM")).setValue(QDate::currentDate().addYears(1));
        q.open();
        std::vector<qint64> ids;
        for (int i = 0; i < q.recordCount(); ++i)
            ids.push_back(q.valueAt(i, q.findField(QStringLiteral("ID_INVENTARIO"))->index()).toLongLong());
        return ids;
    }
};

// Every demo inventory of the closings: the figures by chamber and by product add up to those
// computed here from the raw rows (stock boxes, counted boxes, readings, labels and postings).
TEST_F(AcuraciaTest, DemoInventoriesAgreeWithTheRawRows) {
    // The list mixes inventories counted box by box with ones that have readings, and includes one
    // without a released count, so each exit of independente is meant to be compared in both
    // groupings.
    for (qint64 id : {100, 150, 151, 152, 153, 154, 155, 200, 201}) {
        const FigurasAcuracia esperado = independente(id);
        for (bool porProduto : {false, true}) {
            const FigurasAcuracia f = figuras(id, porProduto);
            const std::string onde =
                "inventory " + std::to_string(id) + (porProduto ? " by product" : " by chamber");
            EXPECT_EQ(texto(f), texto(esperado)) << onde;
            // With readings, independente leaves both volumes at zero whatever the program
            // reports, so they are compared just when the raw rows gave some. Boxes missing or
            // surplus always give at least one.
            if (esperado.volumeFalta + esperado.volumeSobra > 0) {
                EXPECT_EQ(f.volumeFalta, esperado.volumeFalta) << onde;
                EXPECT_EQ(f.volumeSobra, esperado.volumeSobra) << onde;
            }
        }
    }
    // The cases the demo is made of are all there.
    EXPECT_EQ(figuras(100).posicoes, 0) << "a pending inventory has no released count";
    // The sum is tested because it is enough for one of the three inventories to hold a moved box.
    EXPECT_GT(figuras(150).outroLugar + figuras(151).outroLugar + figuras(152).outroLugar, 0);
    EXPECT_GT(figuras(155).faltam, 0);
    EXPECT_GT(figuras(155).sobram, 0);
    EXPECT_GT(figuras(200).posicoes, 0);
}

// Inventory 154 counted with alcatra 910422 (stocked at 3701, chamber 37) found at 3601 (chamber
// 36), 910403 not found and 910431 (stocked at 3603) found at 3601: the moved box is in another
// place, its weight missing in chamber 37 and surplus in chamber 36; the figures agree with the raw
// rows, by chamber, by product and in the history once finalized.
TEST_F(AcuraciaTest, ABoxCountedInAnotherChamberIsMissingInOneAndSurplusInTheOther) {
    test_.exec("update vorna_mat.integracao_api set url = null where nome = 'MorvelinWebhooks'");
    // Seven of the eight boxes are counted. Leaving 910403 out is what makes it missing, while
    // 910422 and 910431 are given an address other than the one they are stocked at.
    for (auto [caixa, endereco] : {std::pair{910401, 3601},
                                   {910402, 3601},
                                   {910411, 3602},
                                   {910412, 3602},
                                   {910421, 3701},
                                   {910422, 3601},
                                   {910431, 3601}})
        test_.exec("select vorna_pcp_pkg_coleta.conta_caixa(154, 1, " + std::to_string(caixa) + ", " +
                   std::to_string(endereco) + ")");
    test_.exec("call vorna_pcp_pkg_inventario.gera_temp_contagem_endereco(154, 1)");
    const FigurasAcuracia esperado = independente(154);
    // 910422 and 910431 are both elsewhere, but just the first one changes chamber, so the second
    // adds nothing to the weights checked below.
    EXPECT_EQ(esperado.outroLugar, 2);
    for (bool porProduto : {false, true})
        EXPECT_EQ(texto(figuras(154, porProduto)), texto(esperado))
            << (porProduto ? "by product" : "by chamber");
    // chamber by chamber
    db::Query q;
    q.setSql(AcuraciaInventario::sqlPorCamara());
    q.paramByName(QStringLiteral("ID_INVENTARIO")).setAsInteger(154);
    q.open();
    // Keyed by chamber id, so the checks do not depend on the order of the rows.
    std::map<qint64, std::string> camaras;
    for (int i = 0; i < q.recordCount(); ++i) {
        q.moveTo(i);
        camaras[q.field(QStringLiteral("ID_CAMARA")).asInteger()] =
            QStringLiteral("%1 positions, %2 elsewhere, %3 kg missing, %4 kg surplus, %5 volumes surplus")
                .arg(q.field(QStringLiteral("POSICOES")).asInteger())
                .arg(q.field(QStringLiteral("OUTRO_LUGAR")).asInteger())
                .arg(q.field(QStringLiteral("PESO_FALTA")).asFloat(), 0, 'f', 2)
                .arg(q.field(QStringLiteral("PESO_SOBRA")).asFloat(), 0, 'f', 2)
                .arg(q.field(QStringLiteral("VOLUME_SOBRA")).asFloat(), 0, 'f', 0)
                .toStdString();
    }
    // 910403 is the one box not counted, so its label's weight is all that chamber 36 can miss.
    // Reading it from the table keeps the expected text right if the demo weight changes.
    const double picanha =
        std::stod(test_.scalar("select peso from vorna_pcp.lote_entrada where id_lote_entrada = 910403"));
    // A moved box is a position of the chamber it is stocked in: 910421 and 910422 make the 2
    // here, and the 24.40 kg of 910422 are missing.
    EXPECT_EQ(camaras[37], "2 positions, 1 elsewhere, 24.40 kg missing, 0.00 kg surplus, 0 volumes surplus");
    // The 6 positions are 910401, 910402, 910403, 910411, 910412 and 910431. The incoming 910422
    // adds its weight and volume to the surplus but no position, so the two chambers add up to 8
    // boxes, none counted twice.
    EXPECT_EQ(camaras[36],
              QStringLiteral("6 positions, 1 elsewhere, %1 kg missing, 24.40 kg surplus, 1 volumes "
                             "surplus")
                  .arg(picanha, 0, 'f', 2)
                  .toStdString());
    inventario::CicloInventario(154).finalizar(1, inventario::Fechamento::Etiquetas);
    EXPECT_EQ(historico(29), std::vector<qint64>{154});
}

// Finalizing inventory 153 puts it in the history of its warehouse with the figures its closing
// showed; undoing the finalization takes it out again.
TEST_F(AcuraciaTest, AnUndoneFinalizationLeavesTheHistory) {
    test_.exec("update vorna_mat.integracao_api set url = null where nome = 'MorvelinWebhooks'");
    // Taken before the finalization, which changes the stock, as the reference for the figures and
    // the chart afterwards.
    const FigurasAcuracia antes = figuras(153);
    ASSERT_EQ(antes.faltam, 1);
    EXPECT_TRUE(historico(28).empty());
    vaiPara(153);
    altera([&](TF_InventarioDetalhe& d) {
        auto* botao = d.findChild<QToolButton*>(QStringLiteral("SpB_Acuracia"));
        EXPECT_TRUE(botao && !botao->isVisible())
            << "only a finalized inventory shows it on the detail screen";
    });
    inventario::CicloInventario ciclo(153);
    ciclo.finalizar(1, inventario::Fechamento::Etiquetas);
    EXPECT_EQ(historico(28), std::vector<qint64>{153});
    EXPECT_EQ(texto(figuras(153)), texto(antes)) << "the finalization changes the stock, not the figures";
    // The detail screen of the finalized inventory shows its accuracy and chart.
    vaiPara(153);
    altera([&](TF_InventarioDetalhe& d) {
        auto* botao = d.findChild<QToolButton*>(QStringLiteral("SpB_Acuracia"));
        ASSERT_TRUE(botao);
        EXPECT_TRUE(botao->isVisible());
        // The script has to be registered before the click at the end of this block, because the
        // click opens the dialog and the script then runs inside it.
        dialogs_->onModal(QStringLiteral("F_AcuraciaInventario"), [&](QDialog& dlg) -> int {
            auto& t = static_cast<TF_AcuraciaInventario&>(dlg);
            EXPECT_EQ(t.figuras().faltam, 1);
            auto* barras = qobject_cast<QBarSeries*>(t.Chart_Camaras->chart()->series().value(0));
            // EXIGE leaves the script at once, since a null series or a missing bar set would
            // otherwise be used on the next line. The && order keeps count() from being called on
            // a null pointer.
            EXIGE(barras && barras->count() == 2);
            // The first bar set holds the missing kg with one value per chamber, so its sum must
            // be the inventory's total.
            EXPECT_DOUBLE_EQ(barras->barSets()[0]->sum(), antes.pesoFalta);
            return int(QDialog::Rejected);
        });
        QTest::mouseClick(botao, Qt::LeftButton);
    });
    // With 0 the history covers every warehouse and may hold other inventories, so 153 is searched
    // for instead of comparing the whole list.
    const auto todos = historico(0);
    EXPECT_NE(std::find(todos.begin(), todos.end(), 153), todos.end());
    ciclo.desfazFinalizacao(1, inventario::Fechamento::Etiquetas);
    EXPECT_TRUE(historico(28).empty());
}

// Inventory 155 from its product closing: the accuracy button shows the summary and the chart's
// bars (missing and surplus kg of chamber 38); print and export carry the same figures.
TEST_F(AcuraciaTest, ClosingScreenShowsChartPrintsAndExports) {
    // The folder is removed with this object, so it is declared outside the dialog scripts: the
    // workbook is written inside them and read after they have ended.
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("acuracia.xlsx"));
    const FigurasAcuracia esperado = figuras(155);
    vaiPara(155);
    altera([&](TF_InventarioDetalhe& d) {
        // Four scripts are nested here: closing, accuracy, preview and export. Each registers the
        // next before clicking the button that opens it, and the inner ones can still use t
        // because the outer dialogs stay open until the inner ones return.
        dialogs_->onModal(QStringLiteral("F_FechamentoInventarioProduto"), [&](QDialog& fechamento) -> int {
            dialogs_->onModal(QStringLiteral("F_AcuraciaInventario"), [&](QDialog& dlg) -> int {
                auto& t = static_cast<TF_AcuraciaInventario&>(dlg);
                // 71,43 is 5 of 7 in percent, rounded to two decimals; the 7 positions are checked
                // in the workbook below. The screen writes a decimal comma, while the workbook
                // holds the number 71.43.
                EXPECT_TRUE(t.Lbl_Resumo->text().contains(QStringLiteral("Acurácia %: 71,43")))
                    << t.Lbl_Resumo->text().toStdString();
                QChart* grafico = t.Chart_Camaras->chart();
                EXIGE(grafico->series().size() == 1);
                auto* barras = qobject_cast<QBarSeries*>(grafico->series().front());
                EXIGE(barras);
                EXIGE(barras->count() == 2);
                auto* eixo = qobject_cast<QBarCategoryAxis*>(grafico->axes(Qt::Horizontal).front());
                EXIGE(eixo);
                EXPECT_EQ(eixo->categories().size(), 1);
                EXPECT_TRUE(eixo->categories().value(0).startsWith(QStringLiteral("CÂMARA 38")));
                EXPECT_EQ(barras->barSets()[0]->label(), QStringLiteral("Falta (kg)"));
                EXPECT_DOUBLE_EQ(barras->barSets()[0]->at(0), esperado.pesoFalta);
                EXPECT_DOUBLE_EQ(barras->barSets()[1]->at(0), esperado.pesoSobra);

                dialogs_->onModal(QStringLiteral("F_Preview"), [&](QDialog& p) -> int {
                    auto& preview = static_cast<TF_Preview&>(p);
                    // The pages may not be there as soon as the preview opens, so the check waits
                    // up to five seconds for the single page before reading it.
                    EXPECT_TRUE(QTest::qWaitFor([&] { return preview.document().pageCount() == 1; }, 5000));
                    const report::Page pagina = preview.document().page(0);
                    const QString texto = pagina.dump();
                    EXPECT_TRUE(texto.contains(QStringLiteral("Acurácia do Inventário")));
                    EXPECT_TRUE(texto.contains(t.Lbl_Resumo->text())) << texto.toStdString();
                    EXPECT_TRUE(texto.contains(QStringLiteral("71,43")));
                    EXPECT_TRUE(texto.contains(QStringLiteral("19,100")));
                    EXPECT_TRUE(texto.contains(QStringLiteral("19,600")));
                    // Counts pictures in the group header band alone, so an image in another band
                    // of the page would not pass for the chart.
                    int imagens = 0;
                    for (const auto& item : pagina.items)
                        imagens +=
                            item.kind == report::PageItem::Image && item.band == QLatin1String("groupHeader");
                    EXPECT_EQ(imagens, 1) << "the chart is printed as a picture";
                    dialogs_->onModal(QStringLiteral("F_RelatorioExportar"), [&](QDialog& e) {
                        auto& exporta = static_cast<TF_RelatorioExportar&>(e);
                        exporta.caminho->setText(arquivo);
                        exporta.cxComboFormaExportar->setCurrentText(QStringLiteral("Excel"));
                        QTest::mouseClick(exporta.B_Localiza, Qt::LeftButton);
                        return int(QDialog::Accepted);
                    });
                    QTest::mouseClick(preview.B_Exportar, Qt::LeftButton);
                    return int(QDialog::Rejected);
                });
                QTest::mouseClick(t.SpB_Imprimir, Qt::LeftButton);
                return int(QDialog::Rejected);
            });
            auto* botao = fechamento.findChild<QToolButton*>(QStringLiteral("SpB_Acuracia"));
            EXPECT_TRUE(botao && botao->isVisible());
            if (botao)
                QTest::mouseClick(botao, Qt::LeftButton);
            return int(QDialog::Rejected);
        });
        inventario::CicloInventario ciclo = d.ciclo();
        // Called last in this block, since it opens the closing dialog that the script registered
        // above is waiting for.
        P_AbreFechamentoInventarioProduto(ciclo, &d);
    });
    // Stops here if the export wrote nothing, as the cells read next come from this file.
    ASSERT_TRUE(QFile::exists(arquivo));
    const auto c = testing_support::sheetCells(arquivo, 1);
    // A typed row per chamber: the chamber's name, then numbers.
    auto valor = [&](const char* ref) {
        return c.count(QString::fromLatin1(ref)) ? c.at(QString::fromLatin1(ref))
                                                 : testing_support::SheetCell{};
    };
    // Maps each heading in row 1 to the cell below it, so the checks do not depend on the column
    // order: a heading in C1 leads to C2. The length of 2 keeps out references such as B11, which
    // also end in 1, and limits the search to columns A to Z.
    std::map<QString, QString> porTitulo;
    for (const auto& [ref, cell] : c)
        if (ref.endsWith(QLatin1Char('1')) && ref.size() == 2)
            porTitulo[cell.value] = ref.left(1) + QLatin1Char('2');
    ASSERT_TRUE(porTitulo.count(QStringLiteral("Falta (kg)")));
    EXPECT_EQ(valor(porTitulo[QStringLiteral("Posições")].toLatin1().constData()).value.toDouble(), 7);
    EXPECT_EQ(valor(porTitulo[QStringLiteral("Posições")].toLatin1().constData()).type, QString());
    EXPECT_DOUBLE_EQ(valor(porTitulo[QStringLiteral("Falta (kg)")].toLatin1().constData()).value.toDouble(),
                     esperado.pesoFalta);
    EXPECT_DOUBLE_EQ(valor(porTitulo[QStringLiteral("Acurácia %")].toLatin1().constData()).value.toDouble(),
                     71.43);
}

// From the list, as the user does: the accuracy over time of warehouse 28 after inventory 153 was
// finalized, its line chart with one point per inventory, in English; a user of company 1 only
// is offered no warehouse of company 2.
TEST_F(AcuraciaTest, OverTimeFromTheListWithItsChart) {
    test_.exec("update vorna_mat.integracao_api set url = null where nome = 'MorvelinWebhooks'");
    inventario::CicloInventario(153).finalizar(1, inventario::Fechamento::Etiquetas);
    // Set before the dialog opens so that its title, labels and messages come up in English. The
    // dispatcher is shared by the whole program, hence the return to Portuguese after the click.
    ui::mainLanguageDispatcher().setActiveLanguage(ui::English);
    lista().selecionaEmpresa(1);
    dialogs_->onModal(QStringLiteral("F_AcuraciaHistorico"), [&](QDialog& dlg) -> int {
        auto& t = static_cast<TF_AcuraciaHistorico&>(dlg);
        EXPECT_EQ(t.windowTitle(), QStringLiteral("Inventory Accuracy over Time"));
        EXPECT_EQ(t.Cmb_Almoxarifado->itemText(0), QStringLiteral("<All>"));
        // The item data holds the warehouse code, so the check does not depend on the names shown.
        for (int i = 0; i < t.Cmb_Almoxarifado->count(); ++i)
            EXPECT_FALSE(QList<int>({11, 12, 13, 35}).contains(t.Cmb_Almoxarifado->itemData(i).toInt()))
                << "company 2's warehouses are not offered";
        t.selecionaAlmoxarifado(28);
        QTest::mouseClick(t.SpB_Consultar, Qt::LeftButton);
        // Warehouse 28 has no finalized inventory until 153 is closed at the start of this test,
        // so exactly one row is expected, and with it one point on the line.
        EXIGE(t.Q_Historico->recordCount() == 1);
        EXPECT_EQ(t.Q_Historico->field(QStringLiteral("ID_INVENTARIO")).asInteger(), 153);
        EXPECT_EQ(t.Q_Historico->field(QStringLiteral("ACURACIA")).displayText(), QStringLiteral("66,67"));
        EXPECT_EQ(t.Q_Historico->field(QStringLiteral("ACURACIA")).displayLabel(),
                  QStringLiteral("Accuracy %"));
        auto* linha = qobject_cast<QLineSeries*>(t.Chart_Historico->chart()->series().front());
        EXIGE(linha);
        EXIGE(linha->count() == 1);
        // The tolerance is far smaller than the gap between 66.67 and two thirds of 100, so the
        // point must carry the accuracy rounded to two decimals, the same value the grid shows.
        EXPECT_NEAR(linha->at(0).y(), 66.67, 1e-9);
        // one inventory: the date axis spans two days and names each date once
        auto* eixo = qobject_cast<QDateTimeAxis*>(t.Chart_Historico->chart()->axes(Qt::Horizontal).front());
        EXIGE(eixo);
        EXPECT_EQ(eixo->tickCount(), 3);
        // A range that ends before it starts is refused with a message.
        t.Edt_Fim->setDate(t.Edt_Inicio->date().addDays(-1));
        QTest::mouseClick(t.SpB_Consultar, Qt::LeftButton);
        EXPECT_EQ(ultimaMensagem(), QStringLiteral("The end date is before the start date."));
        return int(QDialog::Rejected);
    });
    auto* botao = lista().findChild<QToolButton*>(QStringLiteral("SpB_Acuracia"));
    ASSERT_TRUE(botao);
    QTest::mouseClick(botao, Qt::LeftButton);
    ui::mainLanguageDispatcher().setActiveLanguage(ui::Portuguese);
    EXPECT_TRUE(lista().PopupMenu1->findChild<QAction*>(QStringLiteral("Acuracia1")));
}
