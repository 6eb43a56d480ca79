#include "platform/report/Report.h"
#include "platform/core/Errors.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace report;

namespace {

// Rows in memory: field names and values.
class Table : public DataSource {
public:
    Table(QStringList fields, std::vector<QVariantList> rows)
        : fields_(std::move(fields))
        , rows_(std::move(rows)) {}
    int rowCount() const override { return int(rows_.size()); }
    int fieldIndex(const QString& name) const override { return int(fields_.indexOf(name)); }
    QVariant value(int row, int field) const override { return rows_[size_t(row)][field]; }
    QString text(int row, int field) const override { return value(row, field).toString(); }

private:
    QStringList fields_;
    std::vector<QVariantList> rows_;
};

Element text(const QString& name, const QString& value, QRectF rect, ElementKind kind = ElementKind::Text) {
    Element e;
    e.name = name;
    e.kind = kind;
    e.text = value;
    e.rect = rect;
    return e;
}

// Header, column header and footer 10 mm each; detail 50 mm: four rows on an A4 portrait page.
void basicLayout(Report& r) {
    r.page.margins = QMarginsF(10, 10, 10, 10);
    r.pageHeader.height = 10;
    r.pageHeader.add(text("titulo", "Estoque", {0, 0, 100, 8}));
    r.columnHeader.height = 10;
    r.columnHeader.add(text("hCodigo", "Código", {0, 0, 30, 8}));
    r.columnHeader.add(text("hNome", "Nome", {40, 0, 60, 8}));
    r.detail.height = 50;
    r.detail.add(text("codigo", "CODIGO", {0, 0, 30, 8}, ElementKind::Field));
    r.detail.add(text("nome", "NOME", {40, 0, 60, 8}, ElementKind::Field));
    r.pageFooter.height = 10;
    r.pageFooter.add(text("lPagina", "Página:", {150, 0, 20, 8}));
    r.pageFooter.add(text("pagina", "", {170, 0, 20, 8}, ElementKind::PageNumber));
}

std::vector<QVariantList> rowsOf(int n) {
    std::vector<QVariantList> rows;
    for (int i = 1; i <= n; ++i)
        rows.push_back({QString::number(i), QStringLiteral("Produto %1").arg(i)});
    return rows;
}

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TEST(ReportEngine, EveryPageCarriesItsBandsAndRowsBreakAtTheSamePlace) {
    Table data({"CODIGO", "NOME"}, rowsOf(10));
    Report r;
    basicLayout(r);
    r.setData(&data);
    const Document doc = r.generate();
    ASSERT_EQ(doc.pageCount(), 3);
    EXPECT_EQ(doc.page(0).dump(), "pageHeader | Estoque\n"
                                  "columnHeader | Código | Nome\n"
                                  "detail | 1 | Produto 1\n"
                                  "detail | 2 | Produto 2\n"
                                  "detail | 3 | Produto 3\n"
                                  "detail | 4 | Produto 4\n"
                                  "pageFooter | Página: | 1");
    EXPECT_EQ(doc.page(2).dump(), "pageHeader | Estoque\n"
                                  "columnHeader | Código | Nome\n"
                                  "detail | 9 | Produto 9\n"
                                  "detail | 10 | Produto 10\n"
                                  "pageFooter | Página: | 3");
    // The footer stands at the bottom margin on every page.
    const Page last = doc.page(2);
    EXPECT_DOUBLE_EQ(last.items.back().rect.top(), 297 - 10 - 10);
}

TEST(ReportEngine, EmptyReportStillPrintsOnePageWithHeaderAndFooter) {
    Table data({"CODIGO", "NOME"}, {});
    Report r;
    basicLayout(r);
    r.setData(&data);
    const Document doc = r.generate();
    ASSERT_EQ(doc.pageCount(), 1);
    EXPECT_EQ(doc.page(0).dump(),
              "pageHeader | Estoque\ncolumnHeader | Código | Nome\npageFooter | Página: | 1");
}

TEST(ReportEngine, MemoContinuesOnTheNextPageWithoutLosingOrRepeatingLines) {
    QStringList words;
    for (int i = 1; i <= 700; ++i)
        words << QStringLiteral("palavra%1").arg(i);
    Table data({"CODIGO", "NOME", "OBS"}, {{"1", "Curto", "linha única"}, {"2", "Longo", words.join(' ')}});
    Report r;
    basicLayout(r);
    r.detail.height = 6;
    Element memo = text("obs", "OBS", {100, 1, 80, 4}, ElementKind::Memo);
    r.detail.add(memo);
    r.setData(&data);
    const Document doc = r.generate();
    ASSERT_GE(doc.pageCount(), 2);

    QStringList printed;
    int codes = 0;
    for (int p = 0; p < doc.pageCount(); ++p) {
        const Page page = doc.page(p);
        for (const auto& item : page.items) {
            if (item.band != "detail" || item.kind != PageItem::Text)
                continue;
            if (item.rect.left() >= 110 - 0.01)
                printed << item.text;
            else if (item.text == "2")
                ++codes;
            // Nothing runs into the footer.
            EXPECT_LE(item.rect.bottom(), 297 - 10 - 10 + 0.01) << item.text.toStdString();
        }
    }
    EXPECT_EQ(codes, 1) << "the row's other fields print once, on its first page";
    EXPECT_EQ(printed.first(), "linha única");
    printed.removeFirst();
    EXPECT_EQ(printed.join(' '), words.join(' '));
}

// The first row's memo was once taken from an empty cache: a report of one row printed no memo.
TEST(ReportEngine, AOneRowReportPrintsItsMemo) {
    Table data({"CODIGO", "NOME", "OBS"}, {{"1", "Lançamento 7", "Débito sem crédito correspondente"}});
    Report r;
    basicLayout(r);
    r.detail.height = 6;
    r.detail.add(text("obs", "OBS", {100, 0, 80, 4}, ElementKind::Memo));
    r.setData(&data);
    EXPECT_EQ(r.generate().page(0).dump(), "pageHeader | Estoque\n"
                                           "columnHeader | Código | Nome\n"
                                           "detail | 1 | Lançamento 7 | Débito sem crédito correspondente\n"
                                           "pageFooter | Página: | 1");
}

// A memo that prints only changes takes no room on the rows that repeat it, also when the row
// before it continued from an earlier page.
TEST(ReportEngine, ARepeatedMemoIsLeftOutAndTakesNoLines) {
    const QString longo =
        QStringLiteral("uma descrição comprida que não cabe numa linha só da coluna estreita");
    Table data({"CODIGO", "NOME", "OBS"}, {{"A", "a1", longo}, {"A", "a2", longo}, {"B", "b1", longo}});
    Report r;
    basicLayout(r);
    r.groupField = "CODIGO";
    r.detail.height = 4;
    Element obs = text("obs", "OBS", {100, 0, 30, 4}, ElementKind::Memo);
    obs.suppressRepeated = true;
    r.detail.add(obs);
    r.setData(&data);
    const Page page = r.generate().page(0);
    std::map<QString, double> tops; // of the names
    QStringList memo;
    for (const auto& item : page.items)
        if (item.band == "detail" && item.rect.left() > 105)
            memo << item.text;
        else if (item.band == "detail" && item.rect.left() > 45)
            tops[item.text] = item.rect.top();
    ASSERT_EQ(memo.size() % 2, 0);
    const int lines = int(memo.size()) / 2;
    EXPECT_GE(lines, 2) << "the memo wraps";
    EXPECT_EQ(memo.mid(0, lines).join(' '), longo) << "printed for a1";
    EXPECT_EQ(memo.mid(lines).join(' '), longo) << "and for b1, the first of its group";
    EXPECT_NEAR(tops.at("b1") - tops.at("a2"), 4, 1e-9) << "a2 takes the band's own height";
}

TEST(ReportEngine, RepeatedValuesAreSuppressedWithinAGroupAndShownAgainAtEachGroupAndPage) {
    Table data({"CODIGO", "NOME"},
               {{"A", "a1"}, {"A", "a2"}, {"B", "b1"}, {"B", "b2"}, {"B", "b3"}, {"B", "b4"}});
    Report r;
    basicLayout(r);
    r.groupField = "CODIGO";
    r.detail.find("codigo")->suppressRepeated = true;
    r.setData(&data);
    const Document doc = r.generate();
    ASSERT_EQ(doc.pageCount(), 2);
    EXPECT_EQ(doc.page(0).dump(), "pageHeader | Estoque\n"
                                  "columnHeader | Código | Nome\n"
                                  "detail | A | a1\n"
                                  "detail | a2\n"
                                  "detail | B | b1\n"
                                  "detail | b2\n"
                                  "pageFooter | Página: | 1");
    EXPECT_EQ(doc.page(1).dump(), "pageHeader | Estoque\n"
                                  "columnHeader | Código | Nome\n"
                                  "detail | B | b3\n"
                                  "detail | b4\n"
                                  "pageFooter | Página: | 2");
}

TEST(ReportEngine, FieldsFollowTheirPicturesAndTheDateTimeIsTheOneGiven) {
    Table data({"PESO", "DATA"}, {{1234.5, QDateTime(QDate(2024, 3, 9), QTime(14, 5))}});
    Report r;
    r.detail.height = 6;
    Element peso = text("peso", "PESO", {0, 0, 30, 5}, ElementKind::Field);
    peso.picture = ",0.000";
    r.detail.add(peso);
    Element data1 = text("data", "DATA", {40, 0, 30, 5}, ElementKind::Field);
    data1.picture = "dd/mm/yyyy";
    r.detail.add(data1);
    r.pageFooter.height = 6;
    Element emissao = text("emissao", "", {0, 0, 50, 5}, ElementKind::DateTime);
    emissao.picture = "dd/mm/yyyy hh:nn";
    r.pageFooter.add(emissao);
    r.printedAt = QDateTime(QDate(2025, 1, 2), QTime(8, 30));
    r.setData(&data);
    EXPECT_EQ(r.generate().page(0).dump(), "detail | 1.234,500 | 09/03/2024\npageFooter | 02/01/2025 08:30");
}

// One run, one issue time: a document keeps its time when the report is generated again.
TEST(ReportEngine, ADocumentKeepsTheIssueTimeItWasGeneratedWith) {
    Table data({"CODIGO", "NOME"}, rowsOf(1));
    Report r;
    basicLayout(r);
    r.pageFooter.add(text("emissao", "", {0, 0, 50, 5}, ElementKind::DateTime));
    r.setData(&data);
    r.printedAt = QDateTime(QDate(2025, 1, 2), QTime(12, 22, 30));
    const Document first = r.generate();
    r.printedAt = QDateTime(QDate(2025, 1, 2), QTime(12, 26, 11));
    const Document second = r.generate();
    EXPECT_TRUE(first.page(0).dump().endsWith("pageFooter | Página: | 1 | 02/01/2025 12:22:30"));
    EXPECT_TRUE(second.page(0).dump().endsWith("pageFooter | Página: | 1 | 02/01/2025 12:26:11"));
}

TEST(ReportEngine, PdfHoldsEveryPageAndAFailedWriteLeavesNoFile) {
    Table data({"CODIGO", "NOME"}, rowsOf(10));
    Report r;
    basicLayout(r);
    r.page.landscape = true;
    r.setData(&data);
    const Document doc = r.generate();
    QTemporaryDir dir;
    const QString path = dir.filePath("estoque.pdf");
    writePdf(doc, path);
    const QString info = run("pdfinfo", {path});
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+" + QString::number(doc.pageCount()))))
        << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Page size:\\s+842 x 595 pts"))) << info.toStdString();
    const QString text = run("pdftotext", {"-layout", path, "-"});
    EXPECT_TRUE(text.contains("Produto 10"));
    EXPECT_TRUE(text.contains(QRegularExpression("Página:\\s+2")));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size() == 1) << "no temporary left";

    // The message names the file that could not be written.
    const QString missing = dir.filePath("nao/existe/estoque.pdf");
    try {
        writePdf(doc, missing);
        ADD_FAILURE() << "written";
    } catch (const core::Error& e) {
        EXPECT_TRUE(e.message().startsWith("Não foi possível gravar o arquivo " + missing + ": "))
            << e.message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(missing));
}
