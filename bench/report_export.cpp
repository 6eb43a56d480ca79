// Report outputs against the bare libraries under them:
// - exporting 100,000 rows x 10 columns to a workbook vs a raw libxlsxwriter loop writing the same cells;
// - the listing of 20,000 rows to PDF vs a raw QPainter loop drawing the same texts on the same pages;
// - a 100,000-row report: what its generation and laying out each page cost per page.
#include "bench/support/Bench.h"
#include "framework/U_Listagem5.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/report/Report.h"
#include "platform/ui/Grid.h"
#include "platform/xlsx/Workbook.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QFile>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <libpq-fe.h>
#include <xlsxwriter.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

// A member declared earlier is destroyed later, so the temporary directory goes before the test
// database. The constructor fills the table before it opens the connection the queries use.
struct Env {
    testing_support::TestDatabase test;
    PGconn* conn = nullptr;
    std::unique_ptr<db::Database> database;
    QTemporaryDir dir;
    Env() {
        // Each row is computed from g, so every run exports the same values apart from the dates.
        // For g = 3, peso is 4.5, situacao 3, codbar '0000000000003' and observacao null. Every
        // third row has that null, which exercises the empty-cell path of the workbook writers.
        test.exec(
            "create table bench_rows as select g as id, g * 1.5 as peso, 'Produto ' || g as descricao,"
            " localtimestamp(0) - g * interval '1 minute' as data, g % 7 as situacao,"
            " g::numeric(12,3) / 7 as quantidade, md5(g::text) as codigo, g::bigint * 1000 as chave,"
            " lpad(g::text, 13, '0') as codbar,"
            " case when g % 3 = 0 then null else 'obs' end as observacao from generate_series(1, 100000) g");
        conn = PQconnectdb(test.conninfo().c_str());
        database = std::make_unique<db::Database>("Data_Base");
        database->adoptHandle(conn);
    }
    ~Env() {
        // The database object works on the adopted handle, so it has to go before PQfinish frees
        // that handle.
        database.reset();
        PQfinish(conn);
    }
};

// Built on the first call, so the cost of creating 100,000 rows is paid only when a selected
// benchmark needs them.
Env& env() {
    static Env e;
    return e;
}

// Keeps one open query per row count and hands the same one to each caller. RawXlsx, ExportXlsx
// and Paginate100k share the 100,000-row query, while the listing uses its own of 20,000. The
// caller gets a reference and must not close or alter the query, since later benchmarks reuse it.
db::Query& rows(int count) {
    static std::map<int, std::unique_ptr<db::Query>> queries;
    auto& q = queries[count];
    if (!q) {
        // Creates the database named "Data_Base" before the query below refers to it by that name.
        env();
        q = std::make_unique<db::Query>("Data_Base");
        q->setSql(QStringLiteral("select * from bench_rows where id <= %1 order by id").arg(count));
        q->open();
    }
    return *q;
}

// Mean CPU seconds per iteration, keyed by benchmark. An entry appears only once its benchmark has
// run, which is how main knows which ratios it can print.
std::map<std::string, double> seconds;

double perIteration(benchmark::State& state, double total) {
    return total / double(state.iterations());
}

// Process CPU time: the machine is shared, so ratios are taken on CPU rather than wall time.
double cpuSeconds() {
    timespec ts{};
    // This clock adds up the CPU time of all the process's threads and leaves out time spent
    // waiting. A reading of 2 s and 500,000,000 ns becomes 2.5.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// ---------------------------------------------------------------- workbook

void RawXlsx(benchmark::State& state) {
    db::Query& q = rows(100000);
    // The same cells, read beforehand, so only the writing is measured.
    const int n = q.recordCount(), cols = q.fieldCount();
    std::vector<QVariant> values;
    // Row-major order: with 10 columns, row 2 column 3 sits at index 23, and the whole table takes
    // 1,000,000 values.
    values.reserve(size_t(n * cols));
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < cols; ++c)
            values.push_back(q.valueAt(r, c));
    const QByteArray path = QFile::encodeName(env().dir.filePath("raw.xlsx"));
    double total = 0;
    for (auto _ : state) {
        const double t0 = cpuSeconds();
        lxw_workbook_options options{};
        // In this mode libxlsxwriter flushes a row to disk once a later one is started, so cells
        // must be written row by row. Swapping the two write loops below would lose cells.
        options.constant_memory = LXW_TRUE;
        lxw_workbook* book = workbook_new_opt(path.constData(), &options);
        lxw_worksheet* sheet = workbook_add_worksheet(book, "Relatório");
        lxw_format* date = workbook_add_format(book);
        format_set_num_format(date, "dd/mm/yyyy hh:mm:ss");
        for (int c = 0; c < cols; ++c)
            worksheet_write_string(sheet, 0, lxw_col_t(c), q.fieldAt(c).displayLabel().toUtf8().constData(),
                                   nullptr);
        // Sheet row 0 holds the titles, so data row r goes to sheet row r + 1.
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < cols; ++c) {
                const QVariant& v = values[size_t(r * cols + c)];
                // A null leaves its cell unwritten rather than writing an empty text.
                if (v.isNull())
                    continue;
                switch (v.typeId()) {
                case QMetaType::Int:
                case QMetaType::LongLong:
                case QMetaType::Double:
                    worksheet_write_number(sheet, lxw_row_t(r + 1), lxw_col_t(c), v.toDouble(), nullptr);
                    break;
                case QMetaType::QDateTime: {
                    const QDateTime d = v.toDateTime();
                    // Seconds are passed whole, so any milliseconds are dropped.
                    lxw_datetime dt{d.date().year(), d.date().month(),  d.date().day(),
                                    d.time().hour(), d.time().minute(), double(d.time().second())};
                    // A workbook stores a date as a plain number, and without this format the cell
                    // would show that number.
                    worksheet_write_datetime(sheet, lxw_row_t(r + 1), lxw_col_t(c), &dt, date);
                    break;
                }
                default:
                    worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c),
                                           v.toString().toUtf8().constData(), nullptr);
                }
            }
        // A second, empty sheet under the library's default name. ExportXlsx adds one more sheet
        // too, so the two workbooks match.
        workbook_add_worksheet(book, nullptr);
        // Closing assembles the file and frees the book, so it has to fall inside the measured
        // span.
        workbook_close(book);
        total += cpuSeconds() - t0;
    }
    seconds["raw_xlsx"] = perIteration(state, total);
}

// Counterpart of RawXlsx through the program's own writer. The open query is passed in, so
// whatever reading of its values writeDataset does is part of the measured time, whereas the raw
// loop has its values ready.
void ExportXlsx(benchmark::State& state) {
    db::Query& q = rows(100000);
    const QString path = env().dir.filePath("export.xlsx");
    double total = 0;
    for (auto _ : state) {
        const double t0 = cpuSeconds();
        xlsx::Workbook book(path);
        xlsx::Sheet sheet = book.addSheet(QStringLiteral("Relatório"));
        xlsx::writeDataset(book, sheet, q);
        book.addSheet(QString());
        book.save();
        // Read after save() but before the book leaves scope, so its destruction is not counted.
        total += cpuSeconds() - t0;
    }
    seconds["export_xlsx"] = perIteration(state, total);
}

// ---------------------------------------------------------------- PDF

struct Listing {
    // The grid is declared first and so outlives the listing built from it.
    ui::Grid grid;
    framework::TF_Listagem5 listagem;
    Listing() {
        db::Query& q = rows(20000);
        grid.setQuery(&q);
        grid.setColumns({{"ID", "Código", 60},
                         {"DESCRICAO", "Descrição", 160},
                         {"PESO", "Peso", 70},
                         {"DATA", "Data", 120},
                         {"CODBAR", "Código de barras", 110},
                         {"SITUACAO", "Situação", 60}});
        // The query and the columns must be set by now, because the report is built from the grid
        // as it stands at this call.
        listagem.CriaRelatorio(grid, framework::TF_Listagem5::GridKind::Classic);
        listagem.setTitle(QStringLiteral("Listagem Bench"));
        listagem.QuickRep.beforePrint = [](report::Report& r) { r.printedAt = QDateTime::currentDateTime(); };
    }
};

// First called from inside a benchmark, when the QApplication that the grid widget needs already
// exists. Both PDF benchmarks use this one report.
Listing& listing() {
    static Listing l;
    return l;
}

void RawPainterPdf(benchmark::State& state) {
    // The listing's own pages, drawn text by text with a plain QPainter (no layout work).
    report::Report& r = listing().listagem.QuickRep;
    // Generation and page layout happen before the clock starts, leaving only the drawing and the
    // PDF writing to be measured.
    const report::Document doc = r.generate();
    std::vector<report::Page> pages;
    for (int i = 0; i < doc.pageCount(); ++i)
        pages.push_back(doc.page(i));
    const QString path = env().dir.filePath("raw.pdf");
    double total = 0;
    for (auto _ : state) {
        const double t0 = cpuSeconds();
        QPdfWriter writer(path);
        writer.setResolution(1200);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        QPainter p(&writer);
        QFont font(QStringLiteral("Arial"));
        // At 1200 dots per inch, 133 pixels are 133 / 1200 * 72, or about 8 points.
        font.setPixelSize(133);
        p.setFont(font);
        // Dots per millimetre, about 47.24: an item 10 mm from the left edge is drawn at dot 472.
        // The zero margins above keep the origin at the corner of the page.
        const double k = 1200 / 25.4;
        for (size_t i = 0; i < pages.size(); ++i) {
            // The writer starts with a page already open, so a new one is asked for only from the
            // second page on. Otherwise the file would begin with a blank page.
            if (i)
                writer.newPage();
            for (const auto& item : pages[i].items)
                if (item.kind == report::PageItem::Text)
                    p.drawText(QRectF(item.rect.left() * k, item.rect.top() * k, item.rect.width() * k,
                                      item.rect.height() * k),
                               int(item.alignment), item.text);
        }
        // Ending the painter completes the PDF, so the clock is read after it.
        p.end();
        total += cpuSeconds() - t0;
    }
    seconds["raw_pdf"] = perIteration(state, total);
}

// Times generation as well as writing, so its ratio to RawPainterPdf shows what the report engine
// adds to bare drawing.
void ListingPdf(benchmark::State& state) {
    report::Report& r = listing().listagem.QuickRep;
    const QString path = env().dir.filePath("listing.pdf");
    double total = 0;
    for (auto _ : state) {
        const double t0 = cpuSeconds();
        const report::Document doc = r.generate();
        report::writePdf(doc, path);
        total += cpuSeconds() - t0;
        state.counters["pages"] = doc.pageCount();
    }
    seconds["listing_pdf"] = perIteration(state, total);
}

// ---------------------------------------------------------------- pagination memory

long residentKb() {
    // The first two fields of statm are the total and the resident size in memory pages, taken
    // here as 4 kB each: 1,000 resident pages give 4,000 kB. The result is 0 if the file cannot be
    // opened or parsed.
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * 4;
}

// A long report of 100,000 rows: what its generation costs per page (the document keeps each
// page's start only, so its memory says little), and what laying out every page costs, as a
// preview or print does: CPU per page and the memory of one laid-out page.
std::optional<double> geracaoPorPaginaUs, layoutPorPaginaUs, kbPorPagina;

void Paginate100k(benchmark::State& state) {
    db::Query& q = rows(100000);
    // Declared before the report that is given its address, so it is still alive when the report
    // is destroyed.
    report::QueryDataSource data(q);
    report::Report r;
    r.pageHeader.height = 10;
    r.detail.height = 5;
    const char* fields[] = {"ID", "DESCRICAO", "PESO", "CODIGO", "CODBAR"};
    for (int i = 0; i < 5; ++i) {
        report::Element e;
        e.kind = report::ElementKind::Field;
        e.text = QString::fromLatin1(fields[i]);
        // Columns start every 38 units and are 36 wide, leaving a gap of 2. The last one spans 152
        // to 188.
        e.rect = QRectF(i * 38, 0, 36, 4);
        r.detail.add(e);
    }
    r.setData(&data);
    std::vector<double> geracao, layout;
    for (auto _ : state) {
        const long before = residentKb();
        const double t0 = cpuSeconds();
        const report::Document doc = r.generate();
        const double t1 = cpuSeconds();
        const long after = residentKb();
        const int pages = doc.pageCount();
        size_t items = 0;
        // Each page is dropped as soon as its items are counted, so this loop measures layout time
        // without holding the pages.
        for (int i = 0; i < pages; ++i)
            items += doc.page(i).items.size();
        const double t2 = cpuSeconds();
        benchmark::DoNotOptimize(items);
        // Microseconds per page: 0.5 s over 2,000 pages gives 250. The max avoids a division by
        // zero when the document has no pages.
        geracao.push_back((t1 - t0) * 1e6 / std::max(pages, 1));
        layout.push_back((t2 - t1) * 1e6 / std::max(pages, 1));
        // Memory of laid-out pages: 200 held at once.
        const int held = std::min(pages, 200);
        // Read before the vector reserves its storage, so that storage counts towards the pages
        // held.
        const long beforeHeld = residentKb();
        std::vector<report::Page> kept;
        kept.reserve(size_t(held));
        for (int i = 0; i < held; ++i)
            kept.push_back(doc.page(i));
        // Growth of 6,000 kB over 200 pages gives 30 kB a page. Each iteration overwrites the
        // value, so the last one is reported, while the times below are medians.
        kbPorPagina = held ? double(residentKb() - beforeHeld) / held : 0;
        state.counters["pages"] = pages;
        state.counters["items_per_page"] = pages ? double(items) / pages : 0;
        state.counters["document_rss_growth_kb"] = double(after - before);
        state.counters["laid_out_page_kb"] = *kbPorPagina;
    }
    geracaoPorPaginaUs = bench_support::median(geracao);
    layoutPorPaginaUs = bench_support::median(layout);
    state.counters["generate_us_per_page"] = *geracaoPorPaginaUs;
    state.counters["layout_us_per_page"] = *layoutPorPaginaUs;
}

BENCHMARK(RawXlsx)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ExportXlsx)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(RawPainterPdf)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ListingPdf)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Paginate100k)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    return bench_support::runUnderQt(argc, argv, [] {
        // Both keys are checked first because a run may select only some benchmarks, and
        // operator[] on a missing key would insert 0 and spoil the ratio.
        if (seconds.count("raw_xlsx") && seconds.count("export_xlsx"))
            std::printf("goal: workbook export <= 1.3x the raw libxlsxwriter loop (CPU); measured %.2f\n",
                        seconds["export_xlsx"] / seconds["raw_xlsx"]);
        if (seconds.count("raw_pdf") && seconds.count("listing_pdf"))
            std::printf("goal: listing to PDF <= 1.5x the raw QPainter loop (CPU); measured %.2f\n",
                        seconds["listing_pdf"] / seconds["raw_pdf"]);
        // Paginate100k sets all three values, so testing one is enough.
        if (layoutPorPaginaUs)
            std::printf("goal: none set; a long report (100,000 rows) costs per page: generation %.0f us, "
                        "laying the page out again %.0f us (CPU), a laid-out page %.1f kB\n",
                        *geracaoPorPaginaUs, *layoutPorPaginaUs, *kbPorPagina);
        return 0;
    });
}
