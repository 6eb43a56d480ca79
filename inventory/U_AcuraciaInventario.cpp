/*
 * Shows stock accuracy on two screens: one inventory by chamber and product, and the finalized
 * inventories of a period. Each screen binds its filters in beforeOpen, so closing and reopening
 * the queries is enough to refresh the rows, from which the summary and the chart are then
 * rebuilt. The chart builders return a new chart that the caller owns, used both for the view and,
 * through imagem, for the printed picture. Printing hands the header, summary, picture and columns
 * to relatorio_ and opens the preview. The P_ functions open the screens modally and add the
 * buttons that lead to them.
 */
#include "inventory/U_AcuraciaInventario.h"

#include "framework/U_Preview.h"
#include "inventory/Catalogo.h"
#include "inventory/CicloInventario.h"
#include "platform/core/Format.h"
#include "platform/db/Query.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Grid.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeAxis>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QPainter>
#include <QScatterSeries>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

using inventario::AcuraciaInventario;
using inventario::legenda::texto;
namespace legenda = inventario::legenda;

namespace acuracia {

// Draws a pair of bars per chamber, missing and surplus weight. An inactive query gives an empty
// chart with its title and axes; an active one must carry CAMARA, PESO_FALTA and PESO_SOBRA, whose
// indexes are read directly. The caller owns the chart returned.
QChart* graficoCamaras(const db::Query& q) {
    auto* grafico = new QChart();
    grafico->setTitle(
        texto({QStringLiteral("Diferenças por câmara (kg)"), QStringLiteral("Diferencias por cámara (kg)"),
               QStringLiteral("Differences by chamber (kg)")}));
    auto* falta = new QBarSet(texto(legenda::faltaKg()));
    falta->setColor(QColor(0xC0, 0x39, 0x2B));
    auto* sobra = new QBarSet(texto(legenda::sobraKg()));
    sobra->setColor(QColor(0x27, 0x60, 0xAE));
    QStringList camaras;
    double maior = 0;
    if (q.isActive()) {
        const int iCamara = q.findField(QStringLiteral("CAMARA"))->index();
        const int iFalta = q.findField(QStringLiteral("PESO_FALTA"))->index();
        const int iSobra = q.findField(QStringLiteral("PESO_SOBRA"))->index();
        for (int i = 0; i < q.recordCount(); ++i) {
            // The category and both bar values are appended in the same pass because Qt Charts
            // pairs them by position: the third category labels the third value of each set.
            // Skipping a row in only one of them would shift the bars against their names.
            camaras << q.valueAt(i, iCamara).toString();
            *falta << q.valueAt(i, iFalta).toDouble();
            *sobra << q.valueAt(i, iSobra).toDouble();
            maior = std::max({maior, q.valueAt(i, iFalta).toDouble(), q.valueAt(i, iSobra).toDouble()});
        }
    }
    auto* barras = new QBarSeries();
    // The series takes ownership of the sets, and the chart that of the series and axes, so
    // nothing here is deleted by hand.
    barras->append(falta);
    barras->append(sobra);
    // The series and each axis must belong to the chart before attachAxis links them; Qt Charts
    // refuses to attach an axis that was not added first.
    grafico->addSeries(barras);
    auto* eixoX = new QBarCategoryAxis();
    eixoX->append(camaras);
    grafico->addAxis(eixoX, Qt::AlignBottom);
    barras->attachAxis(eixoX);
    auto* eixoY = new QValueAxis();
    // Leaves a tenth of headroom above the tallest bar: 120 kg gives an axis from 0 to 132.
    // Without rows, or with zeros only, maior stays 0 and the axis would have no height, so it
    // runs from 0 to 1.
    eixoY->setRange(0, maior > 0 ? maior * 1.1 : 1);
    eixoY->setLabelFormat(QStringLiteral("%.1f"));
    grafico->addAxis(eixoY, Qt::AlignLeft);
    barras->attachAxis(eixoY);
    grafico->legend()->setAlignment(Qt::AlignBottom);
    return grafico;
}

// Draws accuracy over time. An active query must carry DATA and ACURACIA and deliver its rows in
// ascending date order, because the first and last rows plotted set the range of the date axis. An
// inactive query gives the empty chart, with no date range set. The caller owns the result.
QChart* graficoHistorico(const db::Query& q) {
    auto* grafico = new QChart();
    grafico->setTitle(texto(legenda::tituloHistorico()));
    auto* linha = new QLineSeries();
    linha->setName(texto(legenda::acuracia()));
    // A line needs two points to be visible, so the same points are also drawn as markers; a
    // period with a single inventory still shows its dot.
    auto* pontos = new QScatterSeries();
    pontos->setName(linha->name());
    pontos->setMarkerSize(7);
    QDateTime primeira, ultima;
    if (q.isActive()) {
        const int iData = q.findField(QStringLiteral("DATA"))->index();
        const int iAcuracia = q.findField(QStringLiteral("ACURACIA"))->index();
        for (int i = 0; i < q.recordCount(); ++i) {
            const QVariant acuracia = q.valueAt(i, iAcuracia);
            if (acuracia.isNull())
                continue;
            const QDateTime data = q.valueAt(i, iData).toDateTime();
            // QDateTimeAxis takes x as milliseconds since the epoch, and a double holds whole
            // numbers of that size exactly.
            linha->append(double(data.toMSecsSinceEpoch()), acuracia.toDouble());
            pontos->append(double(data.toMSecsSinceEpoch()), acuracia.toDouble());
            if (!primeira.isValid())
                primeira = data;
            ultima = data;
        }
    }
    grafico->addSeries(linha);
    grafico->addSeries(pontos);
    auto* eixoX = new QDateTimeAxis();
    eixoX->setFormat(QStringLiteral("dd/MM/yyyy"));
    if (primeira.isValid()) {
        // One day of margin on each side keeps the outer markers off the frame and gives a single
        // inventory a range two days wide instead of an empty one.
        eixoX->setRange(primeira.addDays(-1), ultima.addDays(1));
        // no two ticks within one day: each label names another date
        const qint64 dias = primeira.addDays(-1).daysTo(ultima.addDays(1));
        // A single inventory spans 2 days with the margins, so it gets 3 ticks, one per day.
        // Inventories 10 days apart span 12, and 13 is cut to 5 so that the labels do not crowd.
        // The lower bound of 2 is the fewest ticks an axis can have.
        eixoX->setTickCount(int(std::clamp<qint64>(dias + 1, 2, 5)));
    }
    grafico->addAxis(eixoX, Qt::AlignBottom);
    auto* eixoY = new QValueAxis();
    // Fixed rather than fitted to the data, so that charts of different periods compare at a
    // glance. ACURACIA is therefore plotted as a percentage, 97.5 and not 0.975.
    eixoY->setRange(0, 100);
    eixoY->setLabelFormat(QStringLiteral("%.0f"));
    grafico->addAxis(eixoY, Qt::AlignLeft);
    // Covers the line and the markers alike: both need the same two axes, or the dots would not
    // sit on the line.
    for (QAbstractSeries* s : grafico->series()) {
        s->attachAxis(eixoX);
        s->attachAxis(eixoY);
    }
    grafico->legend()->hide();
    return grafico;
}

// Renders a chart to a picture for the report. The chart is destroyed on return together with the
// local scene, so pass one built for the purpose, never the one a view is showing.
QImage imagem(QChart* grafico) {
    QGraphicsScene cena;
    cena.addItem(grafico); // the scene frees it
    const QSizeF tamanho(1500, 560);
    grafico->resize(tamanho);
    QImage figura(tamanho.toSize(), QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so the background is filled before anything is painted.
    figura.fill(Qt::white);
    QPainter pintor(&figura);
    pintor.setRenderHint(QPainter::Antialiasing);
    // Source and target are the same 1500 by 560 rectangle, so one scene unit becomes one pixel.
    // With no source given, render would take the scene's own rectangle, which follows the items'
    // bounds and could scale or shift the chart.
    cena.render(&pintor, QRectF(QPointF(0, 0), tamanho), QRectF(QPointF(0, 0), tamanho));
    return figura;
}

} // namespace acuracia

namespace {

// Builds a read-only column. A `banda` of -1 is what the columns outside the bands are given, and
// `soma` is the number format of a footer total; left null, the column gets no total, as for a
// percentage, whose sum would mean nothing.
ui::GridColumn coluna(const char* campo, int largura, int banda = -1, const char* soma = nullptr) {
    ui::GridColumn c;
    c.fieldName = QString::fromLatin1(campo);
    c.width = largura;
    c.band = banda;
    c.readOnly = true;
    if (soma) {
        c.footer = ui::Summary::Sum;
        c.summaryFormat = QString::fromLatin1(soma);
    }
    return c;
}

// Figures grid: the key column, then positions and the adjustments in boxes, units and kg.
void montaGrade(ui::Grid& g, const char* chave, int largura) {
    // The bands come first because the columns below refer to them by the numbers addBand returns.
    const int caixas =
        g.addBand(texto({QStringLiteral("Caixas"), QStringLiteral("Cajas"), QStringLiteral("Boxes")}));
    const int unidades =
        g.addBand(texto({QStringLiteral("Unidades"), QStringLiteral("Unidades"), QStringLiteral("Units")}));
    const int peso = g.addBand(
        texto({QStringLiteral("Peso (kg)"), QStringLiteral("Peso (kg)"), QStringLiteral("Weight (kg)")}));
    g.model()->setBandColor(caixas, catalogo::kCorEstoque);
    g.model()->setBandColor(unidades, catalogo::kCorContagem);
    g.model()->setBandColor(peso, catalogo::kCorDestaque);
    ui::GridColumn primeira = coluna(chave, largura);
    primeira.footer = ui::Summary::Count;
    primeira.summaryFormat = QStringLiteral(",0");
    // Seven columns outside the bands, then nine from the loop below: three measures times
    // missing, surplus and adjustment. ACURACIA is the only figure without a footer sum.
    std::vector<ui::GridColumn> colunas{primeira,
                                        coluna("POSICOES", 65, -1, ",0"),
                                        coluna("CONFEREM", 65, -1, ",0"),
                                        coluna("FALTAM", 60, -1, ",0"),
                                        coluna("SOBRAM", 60, -1, ",0"),
                                        coluna("OUTRO_LUGAR", 70, -1, ",0"),
                                        coluna("ACURACIA", 75)};
    for (const auto& [prefixo, banda, formato] :
         {std::tuple{"VOLUME_", caixas, ",0"}, std::tuple{"UNIDADES_", unidades, ",0.###"},
          std::tuple{"PESO_", peso, ",0.000"}})
        for (const char* sufixo : {"FALTA", "SOBRA", "AJUSTE"}) {
            static std::vector<QByteArray> nomes; // keeps the names the columns point at
            // Field names are put together from the two loops: "VOLUME_" and "FALTA" give
            // VOLUME_FALTA, under the boxes band. The query behind the grid has to return all nine
            // combinations under these names.
            nomes.push_back(QByteArray(prefixo) + sufixo);
            ui::GridColumn c = coluna(nomes.back().constData(), 70, banda, formato);
            // The caption carries only the kind of difference, since the band above it already
            // names the measure. AJUSTE is the fallback, so a fourth suffix would be captioned as
            // an adjustment unless a case is added.
            c.caption = texto(QByteArrayView(sufixo) == "FALTA"   ? legenda::falta()
                              : QByteArrayView(sufixo) == "SOBRA" ? legenda::sobra()
                                                                  : legenda::ajuste());
            colunas.push_back(c);
        }
    g.setColumns(std::move(colunas));
    g.setFooterVisible(true);
    g.setEditable(false);
}

// The caption is passed on in all its languages, while the hint is resolved to one text here, when
// the button is created.
QToolButton* botao(TF_Global_Form5& tela, const char* nome, const ui::Caption& legenda,
                   const ui::Caption& dica) {
    QToolButton* b = tela.addToolButton(QString::fromLatin1(nome), legenda, texto(dica));
    return b;
}

// Columns printed and exported: those the screen's grids show, `larguras` mm wide (the numbers
// `numero` mm), so that their texts print at the report's size on an A4 landscape page.
std::vector<inventario::RelatorioAcuracia::Coluna> colunasImpressas(const db::Query& q,
                                                                    const QStringList& campos,
                                                                    const QHash<QString, double>& larguras,
                                                                    double numero) {
    std::vector<inventario::RelatorioAcuracia::Coluna> colunas;
    for (const QString& campo : campos) {
        // A field the query does not have still yields a column, headed by the field's own name
        // and with an empty format. A field without an entry in `larguras` takes the width
        // `numero`.
        const db::Field* f = q.findField(campo);
        colunas.push_back({campo, f ? f->displayLabel() : campo, larguras.value(campo, numero),
                           f ? f->displayFormat() : QString()});
    }
    return colunas;
}

// Fields of the printed report for one inventory, in column order. Of boxes and units only the
// adjustment is printed, while weight keeps all three figures. SpB_ImprimirClick gives CAMARA 60
// mm and the other eleven 19 mm each, 269 mm in all on a page 297 mm wide; one more column would
// have to fit in what is left.
const QStringList kCamposInventario{
    QStringLiteral("CAMARA"),     QStringLiteral("POSICOES"),      QStringLiteral("CONFEREM"),
    QStringLiteral("FALTAM"),     QStringLiteral("SOBRAM"),        QStringLiteral("OUTRO_LUGAR"),
    QStringLiteral("ACURACIA"),   QStringLiteral("VOLUME_AJUSTE"), QStringLiteral("UNIDADES_AJUSTE"),
    QStringLiteral("PESO_FALTA"), QStringLiteral("PESO_SOBRA"),    QStringLiteral("PESO_AJUSTE")};
// Fields of the printed history, in column order. The four with their own width in
// SpB_ImprimirClick take 16 + 20 + 46 + 45 = 127 mm and the nine numbers 16.5 mm each, 275.5 mm in
// all.
const QStringList kCamposHistorico{
    QStringLiteral("ID_INVENTARIO"), QStringLiteral("DATA"),        QStringLiteral("ALMOXARIFADO"),
    QStringLiteral("POSICOES"),      QStringLiteral("CONFEREM"),    QStringLiteral("FALTAM"),
    QStringLiteral("SOBRAM"),        QStringLiteral("OUTRO_LUGAR"), QStringLiteral("ACURACIA"),
    QStringLiteral("PESO_FALTA"),    QStringLiteral("PESO_SOBRA"),  QStringLiteral("PESO_LANCADO"),
    QStringLiteral("CAMARAS")};

void mostraPreview(QWidget* parent, db::Query* linhas, report::Report& relatorio) {
    framework::F_Preview = nullptr;
    // The preview lives for this call only: unique_ptr destroys it when Execute returns or throws.
    // The query and the report stay with the caller and must outlast the call.
    auto preview = std::make_unique<TF_Preview>(parent);
    framework::F_Preview = preview.get();
    preview->setExportacao(linhas, 0);
    preview->Execute(relatorio);
}

} // namespace

// ---------------------------------------------------------------- one inventory

TF_AcuraciaInventario::TF_AcuraciaInventario(qint64 idInventario, QWidget* parent)
    : TF_Global_Form5(parent)
    , id_(idInventario) {
    setObjectName(QStringLiteral("F_AcuraciaInventario"));
    ui::bindWindowTitle(this, legenda::tituloInventario());
    SpB_Imprimir = botao(*this, "SpB_Imprimir",
                         {QStringLiteral("&Imprimir"), QStringLiteral("&Imprimir"), QStringLiteral("&Print")},
                         {QStringLiteral("Imprimir ou exportar a acurácia"),
                          QStringLiteral("Imprimir o exportar la exactitud"),
                          QStringLiteral("Print or export the accuracy")});
    SpB_Sair =
        botao(*this, "SpB_Sair", {QStringLiteral("&Sair"), QStringLiteral("&Salir"), QStringLiteral("E&xit")},
              {QStringLiteral("Fechar"), QStringLiteral("Cerrar"), QStringLiteral("Close")});

    Q_Camaras = new db::Query(QStringLiteral("Data_Base"), this);
    Q_Camaras->setObjectName(QStringLiteral("Q_Camaras"));
    Q_Camaras->setSql(AcuraciaInventario::sqlPorCamara());
    Q_Produtos = new db::Query(QStringLiteral("Data_Base"), this);
    Q_Produtos->setObjectName(QStringLiteral("Q_Produtos"));
    Q_Produtos->setSql(AcuraciaInventario::sqlPorProduto());
    for (db::Query* q : {Q_Camaras, Q_Produtos}) {
        // Runs at each open, so both queries get the id without atualiza having to set it, and
        // they cannot show different inventories.
        q->beforeOpen = [this](db::Query& x) {
            x.paramByName(QStringLiteral("ID_INVENTARIO")).setAsInteger(id_);
        };
        // The labels set here are more than screen text: colunasImpressas reads displayLabel from
        // the same fields for the printed headings.
        q->afterOpen = [](db::Query& x) { AcuraciaInventario::rotulaCampos(x); };
    }

    Lbl_Inventario = new QLabel(ClientArea);
    Lbl_Inventario->setObjectName(QStringLiteral("Lbl_Inventario"));
    Lbl_Inventario->setStyleSheet(QStringLiteral("font-weight: bold; color: navy;"));
    Lbl_Resumo = new QLabel(ClientArea);
    Lbl_Resumo->setObjectName(QStringLiteral("Lbl_Resumo"));
    Lbl_Resumo->setWordWrap(true);
    ClientLayout->addWidget(Lbl_Inventario);
    ClientLayout->addWidget(Lbl_Resumo);

    auto* divisao = new QSplitter(Qt::Vertical, ClientArea);
    auto* topo = new QSplitter(Qt::Horizontal, divisao);
    cxGrid_Camaras = new ui::Grid(topo);
    cxGrid_Camaras->setObjectName(QStringLiteral("cxGrid_Camaras"));
    cxGrid_Camaras->setQuery(Q_Camaras);
    montaGrade(*cxGrid_Camaras, "CAMARA", 200);
    Chart_Camaras = new QChartView(topo);
    Chart_Camaras->setObjectName(QStringLiteral("Chart_Camaras"));
    Chart_Camaras->setRenderHint(QPainter::Antialiasing);
    Chart_Camaras->setMinimumSize(360, 240);
    cxGrid_Produtos = new ui::Grid(divisao);
    cxGrid_Produtos->setObjectName(QStringLiteral("cxGrid_Produtos"));
    cxGrid_Produtos->setQuery(Q_Produtos);
    montaGrade(*cxGrid_Produtos, "PRODUTO", 260);
    ClientLayout->addWidget(divisao, 1);
    ui::shareSplitter(topo, {3, 2});
    ui::shareSplitter(divisao, {1, 1});

    ui::onClicked(SpB_Imprimir, this, [this] { SpB_ImprimirClick(); });
    ui::onClicked(SpB_Sair, this, [this] { close(); });
    resize(1100, 700);
    // Comes last because it fills the labels, grids and chart view created above, and it opens the
    // queries, so a database failure surfaces from the constructor before the screen is shown.
    atualiza();
}

TF_AcuraciaInventario::~TF_AcuraciaInventario() = default;

void TF_AcuraciaInventario::atualiza() {
    framework::WaitCursor espera;
    const QVariantMap c = inventario::CicloInventario(id_).cabecalho();
    const QString contagem =
        texto({QStringLiteral("Contagem"), QStringLiteral("Conteo"), QStringLiteral("Count")});
    // Kept in a member because printing repeats the same two lines. The id fills %1 first; the
    // four texts then go in through a single arg call, which replaces %2 to %5 in one pass, so a
    // percent sign inside one of them is not taken for a placeholder.
    cabecalho_ = QStringList{
        texto({QStringLiteral("Inventário"), QStringLiteral("Inventario"), QStringLiteral("Inventory")}) +
            QStringLiteral(": %1   %2: %3   %4: %5")
                .arg(id_)
                .arg(texto({QStringLiteral("Data"), QStringLiteral("Fecha"), QStringLiteral("Date")}),
                     core::formatDateTime(QStringLiteral("dd/mm/yyyy"),
                                          c.value(QStringLiteral("DATA")).toDateTime()),
                     contagem, c.value(QStringLiteral("NUMERO_CONTAGEM")).toString()),
        texto({QStringLiteral("Almoxarifado"), QStringLiteral("Almacén"), QStringLiteral("Warehouse")}) +
            QStringLiteral(": ") + c.value(QStringLiteral("ALMOXARIFADO")).toString() +
            QStringLiteral("   (") + c.value(QStringLiteral("DESCRICAO_SITUACAO")).toString() +
            QLatin1Char(')')};
    Lbl_Inventario->setText(cabecalho_.join(QStringLiteral("   ")));
    // Closing first makes open run the statement again instead of keeping the rows already read.
    // The summary and the chart below depend on Q_Camaras being open by then.
    Q_Camaras->close();
    Q_Camaras->open();
    Q_Produtos->close();
    Q_Produtos->open();
    Lbl_Resumo->setText(legenda::resumo(figuras()));
    // Taken before setChart, after which chart() would return the new one, and deleted only once
    // the view no longer shows it.
    QChart* anterior = Chart_Camaras->chart();
    Chart_Camaras->setChart(acuracia::graficoCamaras(*Q_Camaras));
    delete anterior; // the view does not free a replaced chart
}

inventario::FigurasAcuracia TF_AcuraciaInventario::figuras() const {
    // Adds up the chamber rows, the ones the chart also draws, so the summary and the picture
    // agree on screen and on paper. Q_Camaras has to be open.
    return AcuraciaInventario::soma(*Q_Camaras);
}

void TF_AcuraciaInventario::SpB_ImprimirClick() {
    if (!Q_Camaras->isActive())
        return;
    // A second chart is built for the picture because imagem destroys the one it is given, and the
    // chart on screen belongs to the view. The figures come from the rows already loaded, with no
    // new read of the database, so the print matches what the user sees.
    relatorio_.prepara(texto(legenda::tituloInventario()), cabecalho_, legenda::resumo(figuras()),
                       acuracia::imagem(acuracia::graficoCamaras(*Q_Camaras)), *Q_Camaras,
                       colunasImpressas(*Q_Camaras, kCamposInventario, {{QStringLiteral("CAMARA"), 60}}, 19));
    mostraPreview(this, Q_Camaras, relatorio_.report());
}

// The constructor already loads the data, so the screen appears filled. The unique_ptr frees it
// when the modal run ends, instead of leaving it to `parent`, which would otherwise collect one
// closed screen per opening.
void P_AbreAcuraciaInventario(qint64 idInventario, QWidget* parent) {
    auto tela = std::make_unique<TF_AcuraciaInventario>(idInventario, parent);
    ui::execModal(*tela);
}

QToolButton* P_BotaoAcuracia(TF_Global_Form5& tela, std::function<qint64()> inventario) {
    QToolButton* b =
        botao(tela, "SpB_Acuracia",
              {QStringLiteral("A&curácia"), QStringLiteral("E&xactitud"), QStringLiteral("A&ccuracy")},
              {QStringLiteral("Acurácia do estoque: posições que conferem, faltas e sobras por câmara"),
               QStringLiteral("Exactitud del stock: posiciones que coinciden, faltas y sobras por cámara"),
               QStringLiteral("Stock accuracy: positions that agreed, missing and surplus by chamber")});
    // The id is asked for at each click, not when the button is made, so the button follows
    // whatever inventory the host screen has at that moment. The function is kept as long as the
    // connection, so what it captures by reference must live as long as `tela`; an empty one would
    // throw when clicked.
    ui::onClicked(b, &tela, [&tela, inventario = std::move(inventario)] {
        P_AbreAcuraciaInventario(inventario(), &tela);
    });
    return b;
}

// ---------------------------------------------------------------- over time

TF_AcuraciaHistorico::TF_AcuraciaHistorico(qint64 codigoEmpresa, QWidget* parent)
    : TF_Global_Form5(parent)
    , empresa_(codigoEmpresa) {
    setObjectName(QStringLiteral("F_AcuraciaHistorico"));
    ui::bindWindowTitle(this, legenda::tituloHistorico());
    SpB_Consultar = botao(
        *this, "SpB_Consultar",
        {QStringLiteral("&Consultar"), QStringLiteral("&Consultar"), QStringLiteral("&Search")},
        {QStringLiteral("Ler os inventários finalizados"), QStringLiteral("Leer los inventarios finalizados"),
         QStringLiteral("Read the finalized inventories")});
    SpB_Imprimir = botao(*this, "SpB_Imprimir",
                         {QStringLiteral("&Imprimir"), QStringLiteral("&Imprimir"), QStringLiteral("&Print")},
                         {QStringLiteral("Imprimir ou exportar a acurácia"),
                          QStringLiteral("Imprimir o exportar la exactitud"),
                          QStringLiteral("Print or export the accuracy")});
    SpB_Sair =
        botao(*this, "SpB_Sair", {QStringLiteral("&Sair"), QStringLiteral("&Salir"), QStringLiteral("E&xit")},
              {QStringLiteral("Fechar"), QStringLiteral("Cerrar"), QStringLiteral("Close")});

    Q_Almoxarifados = new db::Query(QStringLiteral("Data_Base"), this);
    Q_Almoxarifados->setSql(AcuraciaInventario::sqlAlmoxarifados());
    Q_Almoxarifados->beforeOpen = [this](db::Query& q) {
        q.paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsInteger(empresa_);
    };
    Q_Historico = new db::Query(QStringLiteral("Data_Base"), this);
    Q_Historico->setObjectName(QStringLiteral("Q_Historico"));
    Q_Historico->setSql(AcuraciaInventario::sqlHistorico());
    // Reads the filter controls at open time. They are created further down, so Q_Historico must
    // not be opened before the constructor has reached them.
    Q_Historico->beforeOpen = [this](db::Query& q) {
        q.paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsInteger(empresa_);
        // The combo stores the warehouse code as item data, with 0 for the entry of all
        // warehouses. An empty combo has no current data, which toInt also turns into 0.
        q.paramByName(QStringLiteral("CODIGO_ALMOXARIFADO"))
            .setAsInteger(Cmb_Almoxarifado->currentData().toInt());
        q.paramByName(QStringLiteral("INICIO")).setValue(Edt_Inicio->date());
        q.paramByName(QStringLiteral("FIM")).setValue(Edt_Fim->date());
    };
    Q_Historico->afterOpen = [](db::Query& q) { AcuraciaInventario::rotulaCampos(q); };

    auto* filtro = new QHBoxLayout();
    // Adds the label to the row as soon as it is called, so the order of the calls is the order on
    // screen.
    const auto rotulo = [this, filtro](const ui::Caption& c) {
        auto* l = new QLabel(ClientArea);
        ui::bindText(l, c);
        filtro->addWidget(l);
    };
    rotulo({QStringLiteral("Almoxarifado:"), QStringLiteral("Almacén:"), QStringLiteral("Warehouse:")});
    Cmb_Almoxarifado = new QComboBox(ClientArea);
    Cmb_Almoxarifado->setObjectName(QStringLiteral("Cmb_Almoxarifado"));
    Cmb_Almoxarifado->setMinimumWidth(280);
    filtro->addWidget(Cmb_Almoxarifado);
    rotulo({QStringLiteral("De:"), QStringLiteral("Desde:"), QStringLiteral("From:")});
    Edt_Inicio = new QDateEdit(QDate::currentDate().addYears(-1), ClientArea);
    Edt_Inicio->setObjectName(QStringLiteral("Edt_Inicio"));
    rotulo({QStringLiteral("Até:"), QStringLiteral("Hasta:"), QStringLiteral("To:")});
    Edt_Fim = new QDateEdit(QDate::currentDate(), ClientArea);
    Edt_Fim->setObjectName(QStringLiteral("Edt_Fim"));
    for (QDateEdit* e : {Edt_Inicio, Edt_Fim}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    }
    // Both labels are already in the row when the date editors are placed: warehouse label, combo,
    // "De:", "Até:", four items. Inserting at 4 - 1 = 3 puts the start date before the last label,
    // and the end date then goes after it. Adding a widget between these steps would break that
    // position.
    filtro->insertWidget(filtro->count() - 1, Edt_Inicio);
    filtro->addWidget(Edt_Fim);
    filtro->addStretch(1);
    ClientLayout->addLayout(filtro);
    Lbl_Resumo = new QLabel(ClientArea);
    Lbl_Resumo->setObjectName(QStringLiteral("Lbl_Resumo"));
    Lbl_Resumo->setWordWrap(true);
    ClientLayout->addWidget(Lbl_Resumo);

    auto* divisao = new QSplitter(Qt::Vertical, ClientArea);
    cxGrid_Historico = new ui::Grid(divisao);
    cxGrid_Historico->setObjectName(QStringLiteral("cxGrid_Historico"));
    cxGrid_Historico->setQuery(Q_Historico);
    {
        // The footer of the id column counts the inventories, since a sum of ids has no meaning.
        ui::GridColumn id = coluna("ID_INVENTARIO", 75);
        id.footer = ui::Summary::Count;
        id.summaryFormat = QStringLiteral(",0");
        cxGrid_Historico->setColumns(
            {id, coluna("DATA", 85), coluna("ALMOXARIFADO", 220), coluna("POSICOES", 65, -1, ",0"),
             coluna("CONFEREM", 65, -1, ",0"), coluna("FALTAM", 60, -1, ",0"), coluna("SOBRAM", 60, -1, ",0"),
             coluna("OUTRO_LUGAR", 70, -1, ",0"), coluna("ACURACIA", 75),
             coluna("PESO_FALTA", 80, -1, ",0.000"), coluna("PESO_SOBRA", 80, -1, ",0.000"),
             coluna("PESO_LANCADO", 90, -1, ",0.000"), coluna("CAMARAS", 300)});
        cxGrid_Historico->setFooterVisible(true);
        cxGrid_Historico->setEditable(false);
    }
    Chart_Historico = new QChartView(divisao);
    Chart_Historico->setObjectName(QStringLiteral("Chart_Historico"));
    Chart_Historico->setRenderHint(QPainter::Antialiasing);
    Chart_Historico->setMinimumHeight(220);
    Chart_Historico->setChart(acuracia::graficoHistorico(*Q_Historico));
    ClientLayout->addWidget(divisao, 1);
    ui::shareSplitter(divisao, {1, 1});

    ui::onClicked(SpB_Consultar, this, [this] { SpB_ConsultarClick(); });
    ui::onClicked(SpB_Imprimir, this, [this] { SpB_ImprimirClick(); });
    ui::onClicked(SpB_Sair, this, [this] { close(); });
    resize(1200, 720);
}

TF_AcuraciaHistorico::~TF_AcuraciaHistorico() = default;

// Fills the warehouse combo from the company's list and returns false, with the combo left empty,
// when there is none to offer. Call it before selecionaAlmoxarifado and before the first search,
// which read the combo.
bool TF_AcuraciaHistorico::carregaAlmoxarifados() {
    Q_Almoxarifados->close();
    Q_Almoxarifados->open();
    Cmb_Almoxarifado->clear();
    if (Q_Almoxarifados->isEmpty())
        return false;
    // Being the first item added to an empty combo, it also becomes the selected one, so a search
    // without a choice covers all warehouses listed. Its data 0 must not be the code of a real
    // warehouse.
    Cmb_Almoxarifado->addItem(
        texto({QStringLiteral("<Todos>"), QStringLiteral("<Todos>"), QStringLiteral("<All>")}), 0);
    for (Q_Almoxarifados->first(); !Q_Almoxarifados->eof(); Q_Almoxarifados->next())
        Cmb_Almoxarifado->addItem(
            Q_Almoxarifados->field(QStringLiteral("NOME")).asString(),
            int(Q_Almoxarifados->field(QStringLiteral("CODIGO_ALMOXARIFADO")).asInteger()));
    return true;
}

void TF_AcuraciaHistorico::selecionaAlmoxarifado(int codigo) {
    // findData returns -1 for a code that is not in the list; the current selection then stays as
    // it was. A code of 0 selects the entry of all warehouses.
    const int i = Cmb_Almoxarifado->findData(codigo);
    if (i >= 0)
        Cmb_Almoxarifado->setCurrentIndex(i);
}

void TF_AcuraciaHistorico::SpB_ConsultarClick() {
    // Equal dates pass, for a search of a single day. A refused period returns before the query is
    // closed, so the rows, summary and chart of the previous search stay on screen.
    if (Edt_Fim->date() < Edt_Inicio->date()) {
        ui::messageDialog(texto({QStringLiteral("A data final é anterior à inicial."),
                                 QStringLiteral("La fecha final es anterior a la inicial."),
                                 QStringLiteral("The end date is before the start date.")}),
                          catalogo::kInformacao, ui::Icon::Information, ui::Button::Ok);
        return;
    }
    framework::WaitCursor espera;
    Q_Historico->close();
    // beforeOpen takes the warehouse and the dates from the controls at this point; the summary
    // and the new chart are then made from the rows it returns.
    Q_Historico->open();
    Lbl_Resumo->setText(legenda::resumo(AcuraciaInventario::soma(*Q_Historico)));
    QChart* anterior = Chart_Historico->chart();
    Chart_Historico->setChart(acuracia::graficoHistorico(*Q_Historico));
    delete anterior;
}

void TF_AcuraciaHistorico::SpB_ImprimirClick() {
    // Printing before any search runs one first. That search may refuse the period and leave the
    // query closed, hence the second test, without which the report would be prepared from a query
    // with no rows or fields.
    if (!Q_Historico->isActive())
        SpB_ConsultarClick();
    if (!Q_Historico->isActive())
        return;
    const QStringList cabecalho{
        texto({QStringLiteral("Almoxarifado"), QStringLiteral("Almacén"), QStringLiteral("Warehouse")}) +
        QStringLiteral(": ") + Cmb_Almoxarifado->currentText() + QStringLiteral("   ") +
        Edt_Inicio->date().toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" - ") +
        Edt_Fim->date().toString(QStringLiteral("dd/MM/yyyy"))};
    // As on the other screen, the picture gets a chart of its own, because imagem destroys it. The
    // widths listed are for the texts, the id and the date; the remaining columns take 16.5 mm.
    relatorio_.prepara(texto(legenda::tituloHistorico()), cabecalho,
                       legenda::resumo(AcuraciaInventario::soma(*Q_Historico)),
                       acuracia::imagem(acuracia::graficoHistorico(*Q_Historico)), *Q_Historico,
                       colunasImpressas(*Q_Historico, kCamposHistorico,
                                        {{QStringLiteral("ID_INVENTARIO"), 16},
                                         {QStringLiteral("DATA"), 20},
                                         {QStringLiteral("ALMOXARIFADO"), 46},
                                         {QStringLiteral("CAMARAS"), 45}},
                                        16.5));
    mostraPreview(this, Q_Historico, relatorio_.report());
}

void P_AbreAcuraciaHistorico(qint64 codigoEmpresa, QWidget* parent) {
    auto tela = std::make_unique<TF_AcuraciaHistorico>(codigoEmpresa, parent);
    // Checked before the screen is shown: with no warehouse to choose from, the user gets the
    // message and the form is freed unseen.
    if (!tela->carregaAlmoxarifados()) {
        ui::messageDialog(texto({QStringLiteral("Nenhum almoxarifado que o usuário possa consultar."),
                                 QStringLiteral("Ningún almacén que el usuario pueda consultar."),
                                 QStringLiteral("No warehouse the user may see.")}),
                          catalogo::kInformacao, ui::Icon::Information, ui::Button::Ok);
        return;
    }
    // Searches once with the defaults, all warehouses from one year ago to today, so that the
    // screen opens with data. It has to follow carregaAlmoxarifados, which fills the combo the
    // search reads.
    tela->SpB_ConsultarClick();
    ui::execModal(*tela);
}

// Adds the history to a list screen as a toolbar button and, when `menu` is not null, as a menu
// item that does the same.
void P_AcuraciaNaLista(TF_Global_Form5& lista, QMenu* menu, std::function<qint64()> empresa) {
    const ui::Caption legenda{QStringLiteral("A&curácia"), QStringLiteral("E&xactitud"),
                              QStringLiteral("A&ccuracy")};
    const ui::Caption dica{QStringLiteral("Acurácia dos inventários finalizados ao longo do tempo"),
                           QStringLiteral("Exactitud de los inventarios finalizados a lo largo del tiempo"),
                           QStringLiteral("Accuracy of the finalized inventories over time")};
    // Copied into both connections, each with its own copy of `empresa`, which is called at each
    // use so that the company current at that moment is opened. `lista` is held by reference and
    // is also the receiver given to the connections.
    auto abre = [&lista, empresa] { P_AbreAcuraciaHistorico(empresa(), &lista); };
    ui::onClicked(botao(lista, "SpB_Acuracia", legenda, dica), &lista, abre);
    if (menu) {
        // Created without text because bindAction below supplies the caption and the hint, the
        // same ones the button uses.
        QAction* item = menu->addAction(QString());
        item->setObjectName(QStringLiteral("Acuracia1"));
        ui::bindAction(item, legenda, dica);
        ui::onTriggered(item, &lista, abre);
    }
}
