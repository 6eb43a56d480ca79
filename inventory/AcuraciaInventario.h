#pragma once

// How accurate the stock was: one inventory's positions against the stock (by chamber and by
// product) and the finalized inventories over time. Statements, the figures' sums and the report;
// no widget.

#include "platform/report/Report.h"
#include "platform/ui/Language.h"

#include <QImage>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <vector>

namespace db {
class Query;
}

namespace inventario {

// Sums of positions and adjustments. Missing and surplus are magnitudes; the adjustment is
// surplus minus missing.
struct FigurasAcuracia {
    long long posicoes = 0, conferem = 0, faltam = 0, sobram = 0, outroLugar = 0;
    double volumeFalta = 0, volumeSobra = 0, unidadesFalta = 0, unidadesSobra = 0, pesoFalta = 0,
           pesoSobra = 0;
    // Percentage of positions that agreed (0 without positions).
    double acuracia() const { return posicoes > 0 ? 100.0 * double(conferem) / double(posicoes) : 0; }
};

class AcuraciaInventario {
public:
    // Rows of the last released count, by chamber (ID_CAMARA, CAMARA) and by product
    // (SEQUENCIAL_PRODUTO, PRODUTO): POSICOES, CONFEREM, FALTAM, SOBRAM, OUTRO_LUGAR, ACURACIA and
    // VOLUME_/UNIDADES_/PESO_ FALTA, SOBRA and AJUSTE. Both take :ID_INVENTARIO.
    static QString sqlPorCamara();
    static QString sqlPorProduto();
    // Finalized inventories: ID_INVENTARIO, DATA, ALMOXARIFADO, POSICOES, CONFEREM, FALTAM, SOBRAM,
    // OUTRO_LUGAR, ACURACIA, PESO_FALTA, PESO_SOBRA, PESO_AJUSTE, PESO_LANCADO, CAMARAS. Takes
    // :CODIGO_EMPRESA (0 all the user may see), :CODIGO_ALMOXARIFADO (0 all), :INICIO, :FIM (dates,
    // both included).
    static QString sqlHistorico();
    // Warehouses the user may see of :CODIGO_EMPRESA (0 all): CODIGO_ALMOXARIFADO, NOME.
    static QString sqlAlmoxarifados();

    // The sums of the rows of either statement (the history's adds no boxes nor units).
    static FigurasAcuracia soma(const db::Query& linhas);
    // Gives the rows' fields their display labels and formats in the active language.
    static void rotulaCampos(db::Query& linhas);
};

// Captions shared by the screens and the report.
namespace legenda {
const ui::Caption& posicoes();
const ui::Caption& conferem();
const ui::Caption& faltam();
const ui::Caption& sobram();
const ui::Caption& outroLugar();
const ui::Caption& acuracia();
const ui::Caption& falta();
const ui::Caption& sobra();
const ui::Caption& ajuste();
const ui::Caption& faltaKg();
const ui::Caption& sobraKg();
const ui::Caption& camara();
const ui::Caption& produto();
const ui::Caption& tituloInventario();
const ui::Caption& tituloHistorico();
QString texto(const ui::Caption& c);
// "Posições: 7  Conferem: 5 ... Acurácia: 71,43 %"
QString resumo(const FigurasAcuracia& f);
} // namespace legenda

// The printed figures: a title, header lines, the summary, the chart as a picture, then the rows
// (the columns the screen shows), with their totals.
class RelatorioAcuracia {
public:
    struct Coluna {
        QString campo;
        QString titulo;
        double largura;  // mm
        QString picture; // empty: text
    };
    RelatorioAcuracia();
    void prepara(const QString& titulo, const QStringList& cabecalho, const QString& resumo,
                 const QImage& grafico, const db::Query& linhas, const std::vector<Coluna>& colunas);
    report::Report& report() { return *report_; }

private:
    std::unique_ptr<report::Report> report_;
    std::unique_ptr<report::DataSource> dados_;
};

} // namespace inventario
