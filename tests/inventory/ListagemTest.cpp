/*
 * Drives the inventory list's listing from the print button to the files it leaves: a printed PDF,
 * an exported workbook and an exported PDF. Handlers stand in for the user and must be registered
 * before the click, because the preview and export dialogs open and close while that click is
 * still being handled. The preview handler prints once, exports twice and keeps the first page's
 * layout. That layout is then compared box by box with the words of both PDFs, and the workbook's
 * cells with the grid's columns.
 */
#include "framework/U_Listagem5.h"
#include "framework/U_Preview.h"
#include "framework/U_RelatorioExportar.h"
#include "platform/ui/Grid.h"
#include "platform/ui/GridModel.h"
#include "tests/inventory/InventarioFixture.h"
#include "tests/support/PdfWords.h"
#include "tests/support/Workbook.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Blocks for up to 60 seconds and returns standard output alone. A tool that does not start gives
// an empty string, which shows up in the caller's content checks.
QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Every text of the page is drawn whole inside its box: the words the PDF holds within each box,
// read left to right, are its text, and none of them reaches out of the box.
void expectTextsInsideTheirBoxes(const report::Page& page, const QString& pdf, int pageNumber) {
    const auto words = testing_support::pdfWords(pdf, pageNumber);
    ASSERT_FALSE(words.empty());
    // The layout is in millimetres and the PDF in points: 10 mm is about 28.35 points.
    constexpr double kPointsPerMm = 72.0 / 25.4;
    constexpr double kTolerance = 1.0; // points
    int checked = 0;
    for (const report::PageItem& item : page.items) {
        if (item.kind != report::PageItem::Text || item.text.trimmed().isEmpty())
            continue;
        const QRectF box(item.rect.topLeft() * kPointsPerMm, item.rect.size() * kPointsPerMm);
        std::vector<testing_support::PdfWord> inside;
        // A word belongs to the box that holds its centre, so one that sticks out is still picked
        // up and then fails the edge checks: in a box from 100 to 150 points, a word from 130 to
        // 160 has its centre at 145 and ends beyond the allowed 151.
        for (const auto& w : words)
            if (box.contains(w.box.center()))
                inside.push_back(w);
        std::sort(inside.begin(), inside.end(),
                  [](const auto& a, const auto& b) { return a.box.left() < b.box.left(); });
        QString read;
        for (const auto& w : inside) {
            read += w.text;
            EXPECT_GE(w.box.left(), box.left() - kTolerance)
                << w.text.toStdString() << " of " << item.text.toStdString();
            EXPECT_LE(w.box.right(), box.right() + kTolerance)
                << w.text.toStdString() << " of " << item.text.toStdString();
        }
        // the emission time is the one of each layout: the preview's and the print's may be a
        // second apart, so the digits of a time are compared as digits only
        const auto semHora = [](QString texto) {
            // A colon marks a text as a time: "10:41:07" and "10:41:08" both become "99:99:99". A
            // label with a colon but no digits is unchanged.
            return texto.contains(QLatin1Char(':'))
                       ? texto.replace(QRegularExpression(QStringLiteral("\\d")), QStringLiteral("9"))
                       : texto;
        };
        // The words were joined without separators, so the layout's text loses its spaces before
        // the comparison.
        EXPECT_EQ(semHora(read), semHora(QString(item.text).remove(QLatin1Char(' '))))
            << item.band.toStdString();
        ++checked;
    }
    // Keeps the check from passing on a page where nearly all items were skipped.
    EXPECT_GT(checked, 10);
}

} // namespace

class Listagem : public InventarioFixture {
protected:
    void SetUp() override {
        InventarioFixture::SetUp();
        TF_Listagem5::instala();
        ASSERT_TRUE(dir_.isValid());
    }
    void TearDown() override {
        // The listing report is set on the class and not on an object, so it would outlast this
        // fixture. It is emptied before the base teardown.
        TF_EntryGrid5::setListingReport({});
        InventarioFixture::TearDown();
    }
    QTemporaryDir dir_;
};

TEST_F(Listagem, ImprimeOnTheInventoryListPreviewsPrintsAndExportsTheListing) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&lista()));
    ASSERT_GT(mt().recordCount(), 0);
    mt().last();
    const int current = mt().recNo();
    const QString pdf = dir_.filePath("listagem.pdf");
    const QString xlsx = dir_.filePath("listagem.xlsx");
    const QString exportedPdf = dir_.filePath("exportada.pdf");
    dialogs_->printToPdf(pdf);
    int previews = 0;
    int exports = 0;
    // One handler serves both exports and tells them apart by the counter: call 0 writes the
    // workbook, the next one the PDF. The answer to the question about opening the workbook is
    // queued before the click that leads to it.
    dialogs_->onModal("F_RelatorioExportar", [&](QDialog& d) {
        auto& dlg = static_cast<TF_RelatorioExportar&>(d);
        if (exports++ == 0) {
            dlg.caminho->setText(xlsx);
            dialogs_->answer(ui::Button::No); // do not open the workbook
        } else {
            // A name that already ends in .pdf is kept.
            dlg.caminho->setText(exportedPdf);
            dlg.cxComboFormaExportar->setCurrentText("PDF");
        }
        QTest::mouseClick(dlg.B_Localiza, Qt::LeftButton);
        return int(QDialog::Accepted);
    });
    report::Page first;
    dialogs_->onModal("F_Preview", [&](QDialog& d) {
        auto& preview = static_cast<TF_Preview&>(d);
        ++previews;
        QApplication::processEvents();
        EXPECT_TRUE(preview.Executed);
        const QStringList lines = preview.document().page(0).dump().split('\n');
        EXPECT_EQ(lines.value(0), "pageHeader | Listagem Inventário");
        EXPECT_TRUE(lines.value(1).startsWith("columnHeader | ")) << lines.value(1).toStdString();
        QTest::mouseClick(preview.B_Imprime, Qt::LeftButton);
        EXPECT_TRUE(preview.B_Exportar->isVisible());
        QTest::mouseClick(preview.B_Exportar, Qt::LeftButton);
        QTest::mouseClick(preview.B_Exportar, Qt::LeftButton);
        first = preview.document().page(0);
        return int(QDialog::Rejected);
    });
    QTest::mouseClick(lista().B_Print, Qt::LeftButton);
    ASSERT_EQ(previews, 1);
    EXPECT_EQ(mt().recNo(), current) << "printing does not move the list";

    const QString text = run("pdftotext", {"-layout", pdf, "-"});
    EXPECT_TRUE(text.contains("Listagem Inventário")) << text.toStdString();
    EXPECT_TRUE(text.contains("Emissão:"));
    ASSERT_TRUE(QFile::exists(xlsx));
    const QString sheet = run("unzip", {"-p", xlsx, "xl/worksheets/sheet1.xml"});
    // One row of captions plus one per record: 12 inventories give 13 rows.
    EXPECT_EQ(sheet.count("<row "), mt().recordCount() + 1) << "labels and every listed inventory";

    // The preview's texts and the printed PDF's: each value whole, inside its column.
    expectTextsInsideTheirBoxes(first, pdf, 1);
    EXPECT_TRUE(text.contains("CORREÇÃO DE PALLET")) << text.toStdString();
    ASSERT_TRUE(QFile::exists(exportedPdf));
    EXPECT_FALSE(QFile::exists(exportedPdf + ".pdf"));
    expectTextsInsideTheirBoxes(first, exportedPdf, 1);

    // The workbook carries the grid's columns under their captions, in one sheet.
    const ui::GridModel& grid = *lista().cxGrdInventario->model();
    QStringList captions;
    for (int i = 0; i < grid.columnCount(); ++i)
        if (grid.column(i).visible)
            captions << grid.column(i).caption;
    ASSERT_GE(captions.size(), 5);
    const auto cells = testing_support::sheetCells(xlsx, 1);
    // The column letter comes from the position among the visible columns: caption 0 is expected
    // in A1, caption 4 in E1. With five captions, F1 must then be absent.
    for (int i = 0; i < captions.size(); ++i)
        EXPECT_EQ(cells.at(QString(QChar(char16_t('A' + i))) + "1").value, captions[i]);
    EXPECT_EQ(cells.count(QString(QChar(char16_t('A' + captions.size()))) + "1"), 0u) << "no internal field";
    EXPECT_TRUE(testing_support::unzipEntry(xlsx, "xl/worksheets/sheet2.xml").isEmpty()) << "no empty sheet";

    // Ctrl+P does the same.
    dialogs_->onModal("F_Preview", [&](QDialog&) {
        ++previews;
        return int(QDialog::Rejected);
    });
    lista().activateWindow();
    (void)QTest::qWaitForWindowActive(&lista(), 1000);
    // The key goes straight to the list window, so the result of the wait for activation can be
    // ignored. The counter goes on from the first preview, hence 2.
    QTest::keyClick(&lista(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(previews, 2);
}
