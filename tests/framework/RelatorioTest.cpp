/*
 * Drives the report screens end to end, from spreadsheet export, listing layout and preview to PDF
 * export and printing, and checks the files, pages and messages that come out. Each test prepares
 * a query or report, queues the answers the dialogs will need, and only then calls the screen,
 * because a modal call does not return until its handler has finished. Those handlers run inside
 * the open dialog, press its keys and buttons, and hand back the dialog's result code. Results are
 * read back from the written files with the zip, XML and PDF helpers, so the checks do not rest on
 * the exporting code itself.
 */
#include "framework/C_Print_Form5.h"
#include "framework/U_Listagem5.h"
#include "framework/U_Preview.h"
#include "framework/U_RelatorioExportar.h"
#include "platform/core/Errors.h"
#include "platform/db/Query.h"
#include "platform/ui/Grid.h"
#include "tests/framework/FrameworkFixture.h"
#include "tests/support/Screens.h"
#include "tests/support/Workbook.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>
#include <QXmlStreamReader>

#include <map>

namespace {

using testing_support::sheetCells;
using testing_support::unzipEntry;
using Cell = testing_support::SheetCell;

// Reads the names from the workbook part of the xlsx package, in the order the sheets are declared
// there, so an extra empty sheet would show up as a second entry.
QStringList sheetNames(const QString& path) {
    QStringList names;
    QXmlStreamReader xml(unzipEntry(path, "xl/workbook.xml"));
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"sheet")
            names << xml.attributes().value("name").toString();
    return names;
}

// The "-" sends the text to standard output, and -layout keeps a label and its value on the same
// line, which the patterns on page numbers rely on. If the tool cannot start the result is empty,
// so a check that some text is absent proves something only beside one that finds text.
QString pdfText(const QString& path) {
    QProcess p;
    p.start("pdftotext", {"-layout", path, "-"});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A report screen whose View handler can click View again while it runs.
class Relatorio : public TF_Print_Form5 {
public:
    // Raised after the inherited handler and before the hook, so a run whose hook throws is
    // counted too.
    int views = 0;
    // Runs at the end of the handler, while the click is still being served. Left empty it does
    // nothing.
    std::function<void()> inside;
    void B_VisualizaClick() override {
        TF_Print_Form5::B_VisualizaClick();
        ++views;
        if (inside)
            inside();
    }
};

// The listing of a classic grid over 200 numbered items: several pages.
struct ListagemDeItens {
    // The query is opened first, then bound to the grid, and the listing is built last because it
    // takes its columns from the grid.
    ListagemDeItens() {
        q.setSql("select g id, 'Item ' || g nome from generate_series(1, 200) g");
        q.open();
        grid.setQuery(&q);
        listagem.CriaRelatorio(grid, TF_Listagem5::GridKind::Classic);
    }
    // The order of these members matters: the grid holds a pointer to the query, and members are
    // destroyed in reverse, so the query goes last.
    db::Query q{"Data_Base"};
    ui::Grid grid;
    TF_Listagem5 listagem;
};

} // namespace

// Gives each test a temporary directory of its own, removed with the fixture, so a file found
// there can only come from that test.
class RelatorioFixture : public FrameworkFixture {
protected:
    // The base set-up runs first. A failed assertion here keeps the test body from running, so no
    // test writes to an invalid directory.
    void SetUp() override {
        FrameworkFixture::SetUp();
        ASSERT_TRUE(dir_.isValid());
    }
    // fw_item with columns of every kind the export types: text that looks like a number, a bar
    // code beyond 15 digits, nulls.
    void openItems(db::Query& q) {
        // The select order fixes the sheet columns: id is A, nome B, qtd C, data D, codbar E,
        // grande F, pequeno G and ativo H. Row 1 holds the titles, so the item with id 4 lands in
        // row 5 and its null ativo is cell H5. Adding a column in the middle shifts the cell names
        // used in the checks.
        q.setSql(QStringList{"select id, nome, qtd, data, '0000000000'::varchar codbar,",
                             "       12345678901234567::bigint grande, 42::bigint pequeno,",
                             "       case when id = 4 then null else ativo end ativo",
                             "  from fw_item order by id"});
        q.open();
        // This format has to reappear in the workbook's styles as #,##0.000, and the label below
        // replaces the field name as the title in B1.
        q.field("QTD").setDisplayFormat(",0.000");
        q.field("NOME").setDisplayLabel("Nome do item");
    }
    QTemporaryDir dir_;
};

TEST_F(RelatorioFixture, SpreadsheetHoldsTypedCellsInAFreshWorkbookEveryTime) {
    db::Query q("Data_Base");
    openItems(q);
    // Puts the cursor on a record that is neither the first nor the last, so an export that walked
    // the query without restoring it would be noticed.
    q.moveTo(2);
    Relatorio screen;
    const QString path = dir_.filePath("itens.xlsx");
    dialogs_->answer(ui::Button::No); // do not open it
    screen.exportar_excel2(q, path);
    // Answers are used in the order the questions come: the file now exists, so the overwrite
    // question is asked before the one about opening it.
    dialogs_->answers({ui::Button::Yes, ui::Button::No}); // overwrite, then do not open
    screen.exportar_excel2(q, path);
    EXPECT_EQ(q.recNo(), 2) << "the export reads rows by index";
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(sheetNames(path), (QStringList{"Relatório"})) << "one data sheet, no empty one";
    const auto cells = sheetCells(path, 1);
    EXPECT_EQ(cells.at("B1").value, "Nome do item");
    // In a sheet a cell without a type attribute is numeric, so the empty type is what shows a
    // number, while inlineStr marks text stored in the cell itself.
    EXPECT_EQ(cells.at("A2").type, "") << "integers are numbers";
    EXPECT_EQ(cells.at("A2").value, "1");
    EXPECT_EQ(cells.at("B2").type, "inlineStr");
    EXPECT_EQ(cells.at("C2").value, "2.5");
    EXPECT_EQ(cells.at("E2").type, "inlineStr") << "text that reads as a number stays text";
    EXPECT_EQ(cells.at("E2").value, "0000000000");
    EXPECT_EQ(cells.at("F2").type, "inlineStr") << "beyond 15 digits an integer keeps its digits as text";
    EXPECT_EQ(cells.at("F2").value, "12345678901234567");
    EXPECT_EQ(cells.at("G2").value, "42");
    // Counted instead of read, because a null produces no cell at all and at() would throw for the
    // missing key.
    EXPECT_EQ(cells.count("D5"), 0u) << "a null date leaves its cell empty";
    EXPECT_EQ(cells.count("H5"), 0u);
    // The first day of 2024 is serial 45292; 31 days of January, 29 of February and 9 of March
    // later gives 45361.
    EXPECT_EQ(cells.at("D2").value.toDouble(), 45361.0) << "10/03/2024 as a date serial";
    const QString styles = QString::fromUtf8(unzipEntry(path, "xl/styles.xml"));
    EXPECT_TRUE(styles.contains("formatCode=\"dd/mm/yyyy\""));
    EXPECT_TRUE(styles.contains("formatCode=\"#,##0.000\"")) << "the field's display format";
    // One question from the first export, about opening the file, and two from the second, about
    // overwriting and then opening.
    ASSERT_EQ(dialogs_->messages().size(), 3u);
    EXPECT_EQ(dialogs_->messages()[0].text, "Exportação concluída! \r\nDeseja visualizar a planilha?");
    EXPECT_EQ(dialogs_->messages()[1].text,
              "O Arquivo informado já existe. \r\nDeseja sobrescrever o arquivo existente?");
    EXPECT_TRUE(dialogs_->openedDocuments().empty());
    // Hidden files are listed as well, so a temporary file with a leading dot would also raise the
    // count above the one workbook.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file left";
}

TEST_F(RelatorioFixture, SpreadsheetExportAsksBeforeOverwritingAndNeverReportsAFailureAsSuccess) {
    db::Query q("Data_Base");
    openItems(q);
    Relatorio screen;
    const QString path = dir_.filePath("existente.xlsx");
    {
        // The inner block closes the file, and so flushes it, before the export looks at it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("antigo");
    }
    dialogs_->answer(ui::Button::No);
    screen.exportar_excel2(q, path);
    ASSERT_EQ(dialogs_->messages().size(), 1u) << "No writes nothing and says nothing more";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "antigo");

    // Drops the messages recorded so far, so that the counts below start again from zero.
    dialogs_->clear();
    // The folder "sem" is never created, so the write must fail. The file does not exist either,
    // hence no overwrite question comes first and the error is the only message.
    const QString missing = dir_.filePath("sem/pasta.xlsx");
    screen.exportar_excel2(q, missing);
    ASSERT_EQ(dialogs_->messages().size(), 1u);
    EXPECT_TRUE(dialogs_->messages()[0].text.startsWith(
        "Erro ao Gerar Arquivo! Por favor verifique se esta instalado o programa: Office ou OpenOffice.\r"));
    // The fixed text up to the carriage return is 95 characters long, so a size above 100 means
    // that at least six characters of cause follow it.
    EXPECT_GT(dialogs_->messages()[0].text.size(), 100) << "the cause follows on a second line";
    EXPECT_FALSE(QFile::exists(missing));

    // Yes opens the workbook on the desktop; when nothing can, the warning says so.
    dialogs_->clear();
    // The attempt to open is still recorded when the desktop refuses it, which is why one opened
    // document is expected together with a second message, the warning.
    dialogs_->setCanOpenDocuments(false);
    dialogs_->answer(ui::Button::Yes);
    screen.exportar_excel2(q, dir_.filePath("novo.xlsx"));
    ASSERT_EQ(dialogs_->openedDocuments().size(), 1u);
    ASSERT_EQ(dialogs_->messages().size(), 2u);
    EXPECT_EQ(dialogs_->messages()[1].caption, ".:: Advertência ::.");
}

TEST_F(RelatorioFixture, WidenedExportWritesTheFirstColumnsOnly) {
    db::Query q("Data_Base");
    q.setSql("select id, nome, qtd from fw_item order by id");
    q.open();
    Relatorio screen;
    const QString path = dir_.filePath("colunas.xlsx");
    // The last argument limits the number of columns: with 2, id and nome are written and qtd is
    // not. B6 is the fifth item below the title row, so all rows are there. This export ends with
    // a plain notice, so no answer is queued.
    screen.exportar_excel(q, path, 2);
    const auto cells = sheetCells(path, 1);
    EXPECT_EQ(cells.count("B6"), 1u);
    EXPECT_EQ(cells.count("C1"), 0u);
    ASSERT_EQ(dialogs_->messages().size(), 1u);
    EXPECT_EQ(dialogs_->messages()[0].text, "Relatório exportado com sucesso");
    const QString xml = QString::fromUtf8(unzipEntry(path, "xl/worksheets/sheet1.xml"));
    EXPECT_TRUE(xml.contains("<cols>")) << "columns widened to their texts";
}

TEST_F(RelatorioFixture, AClickWhileViewOrPrintRunsIsIgnored) {
    Relatorio screen;
    screen.show();
    // The hook clicks the same button while its handler is still running. Were the second click
    // served, it would run the hook again and keep nesting; ignored, it leaves the count at 1.
    screen.inside = [&] { screen.B_Visualiza->click(); };
    screen.B_Visualiza->click();
    EXPECT_EQ(screen.views, 1);
    EXPECT_FALSE(screen.BotaoClicado);
    screen.inside = [] { throw core::Error("falhou"); };
    screen.B_Visualiza->click(); // the failure goes to the error handler
    EXPECT_FALSE(screen.BotaoClicado) << "cleared when the handler fails";
    screen.inside = nullptr;
    screen.B_Visualiza->click();
    // One run with the nested click ignored, one that threw after being counted, and one normal
    // run make 3. The last is accepted only because the failure cleared the flag.
    EXPECT_EQ(screen.views, 3);
}

TEST_F(RelatorioFixture, ListingTurnsLandscapeOnceAndLeavesOutWhatStillDoesNotFit) {
    db::Query q("Data_Base");
    q.setSql("select id, nome, qtd, data, ativo from fw_item order by id");
    q.open();
    ui::Grid grid;
    grid.setQuery(&q);
    // The widths add up to 1250, which is too much even in landscape. Without Data they come to
    // 950, and that fits.
    grid.setColumns({{"ID", "Código", 300},
                     {"NOME", "Nome", 300},
                     {"QTD", "Quantidade", 300},
                     {"DATA", "Data", 300},
                     {"ATIVO", "Ativo", 50}});
    TF_Listagem5 listagem;
    // Read before the listing is built, because building it is what turns the page and moves this
    // footer element.
    const double footerLeft = listagem.element("QRSysData2").rect.left();
    listagem.CriaRelatorio(grid, TF_Listagem5::GridKind::Classic);
    EXPECT_TRUE(listagem.QuickRep.page.landscape);
    // The shift is checked against a single move: an element moved twice, once for each column
    // that overflows, would end up further right.
    EXPECT_NEAR(listagem.element("QRSysData2").rect.left() - footerLeft, report::px(328), 1e-9);
    listagem.setTitle("Listagem Itens");
    // Generating walks all the records, so the cursor is placed on the third one to show that it
    // comes back there.
    q.moveTo(3);
    const report::Document doc = listagem.QuickRep.generate();
    EXPECT_EQ(q.recNo(), 3);
    const QStringList lines = doc.page(0).dump().split('\n');
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0], "pageHeader | Listagem Itens");
    // A column that does not fit is skipped and the ones after it are still tried, so the narrow
    // Ativo is printed although Data before it was left out.
    EXPECT_EQ(lines[1], "columnHeader | Código | Nome | Quantidade | Ativo") << "Data did not fit";
    EXPECT_EQ(lines[2], "detail | 1 | Bravo | 2,5 | 1");
    // Only the start of the footer is compared, since the issue time that follows changes with
    // every run.
    EXPECT_TRUE(lines.last().startsWith("pageFooter |  VORNA - Sistemas Corporativos | Emissão: | "));
    // The printed fields are named after the column's index in the grid, counted from 0, so
    // QRDBText_0 is ID and QRDBText_1 is NOME.
    const report::Element* code = listagem.DetailBand1.find("QRDBText_0");
    const report::Element* name = listagem.DetailBand1.find("QRDBText_1");
    ASSERT_TRUE(code && name);
    EXPECT_TRUE(code->alignment & Qt::AlignRight) << "numbers are right-aligned";
    EXPECT_TRUE(name->alignment & Qt::AlignLeft);

    // A banded view lists only its visible columns and right-aligns texts too.
    grid.setColumnVisible("NOME", false);
    TF_Listagem5 banded;
    banded.CriaRelatorio(grid, TF_Listagem5::GridKind::BandedView);
    EXPECT_EQ(banded.DetailBand1.find("QRDBText_1"), nullptr);
    // ATIVO keeps index 4 although NOME is hidden. Numbering only the four visible columns would
    // have ended at 3, so the name follows the grid's position and not the printed one.
    ASSERT_NE(banded.DetailBand1.find("QRDBText_4"), nullptr);
    TF_Listagem5 classic;
    classic.CriaRelatorio(grid, TF_Listagem5::GridKind::Classic);
    ASSERT_NE(classic.DetailBand1.find("QRDBText_1"), nullptr) << "a classic grid lists every column";
}

TEST_F(RelatorioFixture, PreviewGeneratesOnceClampsThePageAndFollowsItsKeys) {
    ListagemDeItens itens;
    TF_Listagem5& listagem = itens.listagem;
    int generations = 0;
    // The listing's own hook is kept and called from the counting one; replacing it outright would
    // drop the preparation it does before printing.
    auto base = listagem.QuickRep.beforePrint;
    listagem.QuickRep.beforePrint = [&](report::Report& r) {
        ++generations;
        base(r);
    };
    // Registered under the dialog's name before Execute opens it. The cast inside relies on that
    // name belonging to a TF_Preview.
    dialogs_->onModal("F_Preview", [&](QDialog& d) {
        auto& preview = static_cast<TF_Preview&>(d);
        activate(preview);
        QApplication::processEvents();
        EXPECT_TRUE(preview.Executed);
        const int pages = preview.ppViewer1->pageCount();
        // The steps below need a page 2 that is not the last one and a page 3 to type, so fewer
        // than three pages would make them meaningless.
        EXPECT_GE(pages, 3);
        QLineEdit* box = preview.NumEdit1;
        box->selectAll();
        QTest::keyClicks(box, "99");
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_EQ(preview.ppViewer1->page(), pages) << "a typed page beyond the last is clamped";
        EXPECT_EQ(box->text(), QString::number(pages));
        QTest::keyClick(box, Qt::Key_Home, Qt::ControlModifier);
        EXPECT_EQ(preview.ppViewer1->page(), 1);
        // Page Down scrolls first, then turns the page and shows its top.
        QScrollBar* bar = preview.ppViewer1->verticalScrollBar();
        // End alone goes to the bottom of the current page, while Ctrl+End goes to the last page.
        // From the bottom there is nothing left to scroll, so the next Page Down turns the page.
        QTest::keyClick(box, Qt::Key_End);
        EXPECT_EQ(bar->value(), bar->maximum());
        QTest::keyClick(box, Qt::Key_PageDown);
        EXPECT_EQ(preview.ppViewer1->page(), 2);
        EXPECT_EQ(bar->value(), 0);
        // Page Up scrolls first, then turns back to the previous page and shows its bottom; on the
        // first page it ends at the top of page 1, as Page Down ends on the last page.
        QTest::keyClick(box, Qt::Key_PageUp);
        EXPECT_EQ(preview.ppViewer1->page(), 1);
        EXPECT_EQ(bar->value(), bar->maximum());
        // The limit of ten presses turns a bar that never reaches the top into a failed check
        // instead of an endless loop.
        for (int i = 0; i < 10 && bar->value() > 0; ++i)
            QTest::keyClick(box, Qt::Key_PageUp);
        EXPECT_EQ(bar->value(), 0);
        // Moving with the keys starts from the page being shown, not from the number typed, so the
        // 3 is discarded and the box goes back to 1.
        box->setText("3"); // typed, not yet entered
        QTest::keyClick(box, Qt::Key_PageUp);
        EXPECT_EQ(preview.ppViewer1->page(), 1);
        EXPECT_EQ(box->text(), "1");
        EXPECT_EQ(bar->value(), 0);
        QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_End);
        QTest::keyClick(box, Qt::Key_PageDown);
        EXPECT_EQ(preview.ppViewer1->page(), pages) << "the last page stays";
        // At the bottom of the last page, Page Down has no page to turn to and shows the top of
        // the same page.
        EXPECT_EQ(bar->value(), 0);
        // Leaving and entering the page box does not generate again.
        preview.AdrockComboBox1->setFocus();
        box->setFocus();
        QApplication::processEvents();
        // "Tamanho Normal" and "100%" are the same zoom.
        preview.AdrockComboBox1->setCurrentIndex(2);
        // The handler is called directly after each change of index, so the comparison does not
        // depend on which signal of the combo box triggers it.
        preview.AdrockComboBox1Change();
        const double normal = preview.ppViewer1->scale();
        preview.AdrockComboBox1->setCurrentIndex(7);
        preview.AdrockComboBox1Change();
        EXPECT_DOUBLE_EQ(preview.ppViewer1->scale(), normal);
        EXPECT_EQ(QApplication::focusWidget(), box);
        // Both markers are %1, and a single arg() fills them both, so with three pages the text
        // reads "Página 3 de 3".
        EXPECT_EQ(preview.L_Status->text(), QString("Página %1 de %1").arg(pages));
        return int(QDialog::Rejected);
    });
    TF_Preview preview;
    preview.Execute(listagem.QuickRep);
    // The hook counts the report's runs and the preview keeps its own count; both must be 1 after
    // all the paging, zooming and focus changes.
    EXPECT_EQ(generations, 1);
    EXPECT_EQ(preview.generations(), 1);
}

// Maximised on a 1366×768 or a 1600×1000 screen the preview shows its tool bar and status whole and
// the page at its width without a horizontal scroll bar.
TEST_F(RelatorioFixture, PreviewFitsCommonScreensWithNothingCut) {
    ListagemDeItens itens;
    TF_Listagem5& listagem = itens.listagem;
    dialogs_->onModal("F_Preview", [&](QDialog& d) {
        auto& preview = static_cast<TF_Preview&>(d);
        activate(preview);
        QApplication::processEvents();
        preview.setWindowState(Qt::WindowNoState); // the size of a maximised window on those screens
        for (const QSize size : {QSize(1366, 700), QSize(1600, 930)}) {
            preview.resize(size);
            QApplication::processEvents();
            // The cut captions are joined into the compared text, so a failure names them along
            // with the window width.
            EXPECT_EQ(testing_support::cutCaptions(preview).join(" | ").toStdString(), "") << size.width();
            report::PageViewer& viewer = *preview.ppViewer1;
            EXPECT_EQ(viewer.horizontalScrollBar()->maximum(), 0) << size.width();
            // Scaled to the window, the page fills the viewport less the dead space on its left
            // and right. The tolerance of 1 covers rounding to whole pixels.
            EXPECT_NEAR(viewer.scale() * viewer.document()->pageSize().width(),
                        viewer.viewport()->width() - 2 * report::PageViewer::kDeadSpace, 1)
                << size.width();
            EXPECT_TRUE(preview.L_Status->text().startsWith("Página 1 de ")) << size.width();
            testing_support::screenshot(preview, QStringLiteral("preview-%1").arg(size.width()));
        }
        return int(QDialog::Rejected);
    });
    TF_Preview preview;
    preview.Execute(listagem.QuickRep);
}

TEST_F(RelatorioFixture, AFailingGenerationClosesThePreviewAndRaisesOnce) {
    report::Report r;
    int attempts = 0;
    r.beforePrint = [&](report::Report&) {
        ++attempts;
        throw core::Error("sem conexão");
    };
    dialogs_->onModal("F_Preview", [&](QDialog& d) {
        // Several rounds of events give a close that was only queued the chance to take effect,
        // and a second generation the chance to start if something asked for one.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        EXPECT_FALSE(d.isVisible());
        return int(QDialog::Rejected);
    });
    TF_Preview preview;
    // The error reaches the caller of Execute after the window has gone, and the single attempt
    // shows that later events did not run the report again.
    EXPECT_THROW(preview.Execute(r), core::Error);
    EXPECT_EQ(attempts, 1);
}

TEST_F(RelatorioFixture, ExportDialogNeedsAPathAndAddsThePdfExtensionOnlyWhenMissing) {
    db::Query q("Data_Base");
    q.setSql("select id, nome from fw_item order by id");
    q.open();
    ui::Grid grid;
    grid.setQuery(&q);
    TF_Listagem5 listagem;
    listagem.CriaRelatorio(grid, TF_Listagem5::GridKind::Classic);
    listagem.setTitle("Listagem Itens");
    const QString typed = dir_.filePath("itens.pdf");
    dialogs_->onModal("F_RelatorioExportar", [&](QDialog& d) {
        auto& dlg = static_cast<TF_RelatorioExportar&>(d);
        EXPECT_EQ(dlg.cxComboFormaExportar->currentText(), "Excel");
        QTest::mouseClick(dlg.B_Localiza, Qt::LeftButton);
        // With no path filled in, saving only warns and the dialog stays usable, so the same
        // dialog goes on to choose a file and save.
        EXPECT_EQ(dialogs_->messages().back().text,
                  "Não foi informado o caminho para salvar o arquivo. Por favor, verifique!");
        // Queued before the click, because the file chooser opened by the button takes its answer
        // at once.
        dialogs_->answerSaveFile(typed);
        QTest::mouseClick(dlg.b_arquivo, Qt::LeftButton);
        EXPECT_EQ(dlg.caminho->text(), typed);
        dlg.cxComboFormaExportar->setCurrentText("PDF");
        QTest::mouseClick(dlg.B_Localiza, Qt::LeftButton);
        return int(QDialog::Accepted);
    });
    Relatorio screen;
    screen.exportar_relatorio(&q, &listagem.QuickRep, 0);
    ASSERT_TRUE(QFile::exists(typed)) << "a name already ending in .pdf is kept";
    // Appending the extension blindly would have produced itens.pdf.pdf.
    EXPECT_FALSE(QFile::exists(typed + ".pdf"));
    EXPECT_EQ(dialogs_->messages().back().text, "Relatório exportado com sucesso");
    const QString text = pdfText(typed);
    EXPECT_TRUE(text.contains("Listagem Itens"));
    EXPECT_TRUE(text.contains("Charlie's"));
}

// A long report: the preview counts the pages as it lays them out, and closing it stops there.
TEST_F(RelatorioFixture, PreviewCountsPagesWhileLayingOutAndClosesMidway) {
    // Rows whose wrapped text takes a while to read, as a slow report's does.
    class Lentas : public report::DataSource {
    public:
        // With 200 microseconds for each text read, 20000 rows take at least 4 seconds, which
        // leaves ample time to close the window before the layout ends.
        int rowCount() const override { return 20000; }
        // Follows the usual lookup convention: the one known field has index 0, and -1 stands for
        // a name not found.
        int fieldIndex(const QString& name) const override { return name == "TEXTO" ? 0 : -1; }
        QVariant value(int row, int) const override { return text(row, 0); }
        QString text(int row, int) const override {
            QThread::usleep(200);
            return QStringLiteral("Linha %1 de um relatório longo").arg(row + 1);
        }
    } linhas;
    report::Report r;
    r.detail.height = 4;
    report::Element texto;
    texto.kind = report::ElementKind::Memo;
    // For a data element the text holds the field's name, which is looked up in the source, and
    // not the words to print.
    texto.text = "TEXTO";
    texto.rect = QRectF(0, 0, 100, 4);
    r.detail.add(texto);
    // The source is passed by address and therefore has to outlive the report; being declared
    // first, it is destroyed after it.
    r.setData(&linhas);
    QStringList estados;
    TF_Preview preview;
    QObject::connect(preview.ppViewer1, &report::PageViewer::statusChanged, &preview,
                     [&](const QString& estado) {
                         // Each status is recorded before the window is tested, so those sent
                         // after closing are kept too. The visibility test stops a second click on
                         // a window already closed.
                         estados << estado;
                         // The user closes the screen as soon as a page count shows.
                         if (estado.contains("página") && preview.isVisible())
                             QTest::mouseClick(preview.B_Sair, Qt::LeftButton);
                     });
    dialogs_->onModal("F_Preview", [&](QDialog&) {
        // Waiting here keeps the event loop turning, which lets the status changes and the click
        // be handled. The 30 seconds are a ceiling, not a fixed delay.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !preview.isVisible(); }, 30000));
        return int(QDialog::Rejected);
    });
    // Closing midway is the user's choice and not a failure, so unlike a generation that throws,
    // it must end Execute quietly.
    EXPECT_NO_THROW(preview.Execute(r));
    ASSERT_FALSE(estados.filter("página").isEmpty()) << estados.join('|').toStdString();
    EXPECT_TRUE(estados.filter("página").front().startsWith("Gerando o relatório... página "));
    EXPECT_EQ(preview.document().pageCount(), 0) << "stopped, nothing kept";
    EXPECT_FALSE(r.onPage) << "the report is left as it was";
}

TEST_F(RelatorioFixture, PreviewPrintsTheChosenPageRange) {
    ListagemDeItens itens;
    TF_Listagem5& listagem = itens.listagem;
    const QString pdf = dir_.filePath("paginas.pdf");
    // Stands in for a print dialog in which pages 2 to 3 were chosen, with the output going to a
    // PDF file.
    dialogs_->printToPdf(pdf, 2, 3);
    dialogs_->onModal("F_Preview", [&](QDialog& d) {
        auto& preview = static_cast<TF_Preview&>(d);
        QApplication::processEvents();
        QTest::keyClick(preview.NumEdit1, Qt::Key_P, Qt::ControlModifier);
        return int(QDialog::Rejected);
    });
    TF_Preview preview;
    preview.Execute(listagem.QuickRep);
    ASSERT_EQ(dialogs_->prints().size(), 1u);
    // The upper limit offered for the range is the number of pages in the document shown.
    EXPECT_EQ(dialogs_->prints()[0].maxPage, preview.document().pageCount());
    QProcess info;
    info.start("pdfinfo", {pdf});
    info.waitForFinished(30000);
    // Pages 2 to 3 make two sheets. The spaces before the digit and the line break after it keep
    // 12 or 20 from matching.
    EXPECT_TRUE(
        QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression("Pages:\\s+2\\n")));
    const QString text = pdfText(pdf);
    // The sheets keep their numbers from the whole document, so the first one printed says 2 and
    // no page says 1.
    EXPECT_FALSE(text.contains(QRegularExpression("Página:\\s+1\\n")));
    EXPECT_TRUE(text.contains(QRegularExpression("Página:\\s+3\\n")));
}

// Alt+S was both "&Salvar" and "&Sair", so it did neither.
TEST_F(RelatorioFixture, ExportDialogButtonsHaveTheirOwnAccelerators) {
    // Declared outside the handler so that the check after the call also fails if the dialog never
    // opened.
    bool closed = false;
    dialogs_->onModal("F_RelatorioExportar", [&](QDialog& d) {
        auto& dlg = static_cast<TF_RelatorioExportar&>(d);
        activate(dlg);
        QStringList mnemonics;
        for (QAbstractButton* b : dlg.findChildren<QAbstractButton*>())
            if (b->isVisible() && !QKeySequence::mnemonic(b->text()).isEmpty())
                mnemonics << QKeySequence::mnemonic(b->text()).toString();
        // A set drops repeated entries, so the sizes differ as soon as two visible buttons share
        // an accelerator.
        EXPECT_EQ(QSet<QString>(mnemonics.begin(), mnemonics.end()).size(), mnemonics.size())
            << mnemonics.join(' ').toStdString();
        EXPECT_TRUE(dlg.B_Localiza->text().remove('&') == "Salvar");
        // A button's accelerator clicks it a moment later (animated).
        QTest::keyClick(&dlg, QKeySequence::mnemonic(dlg.B_Localiza->text())[0].key(), Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialogs_->messages().size() == 1; }, 2000))
            << "saving asks for the path";
        QTest::keyClick(&dlg, Qt::Key_S, Qt::AltModifier);
        // Closing is animated as well, so the result is waited for and not read right after the
        // key.
        closed = QTest::qWaitFor([&] { return !dlg.isVisible(); }, 2000);
        return int(QDialog::Rejected);
    });
    Relatorio screen;
    report::Report r;
    screen.exportar_relatorio(nullptr, &r, 0);
    EXPECT_TRUE(closed) << "Alt+S is Sair";
}

TEST_F(RelatorioFixture, PdfExportToAFolderThatCannotBeWrittenNamesTheFile) {
    report::Report r;
    // Neither folder exists, so the file cannot be created. The name has no extension, and the
    // message must show the one that was added, since that is the file actually tried.
    const QString path = dir_.filePath("sem/pasta/relatorio");
    dialogs_->onModal("F_RelatorioExportar", [&](QDialog& d) {
        auto& dlg = static_cast<TF_RelatorioExportar&>(d);
        dlg.caminho->setText(path);
        dlg.cxComboFormaExportar->setCurrentText("PDF");
        QTest::mouseClick(dlg.B_Localiza, Qt::LeftButton);
        return int(QDialog::Rejected);
    });
    Relatorio screen;
    screen.exportar_relatorio(nullptr, &r, 0);
    ASSERT_EQ(dialogs_->messages().size(), 1u);
    EXPECT_TRUE(
        dialogs_->messages()[0].text.startsWith("Não foi possível gravar o arquivo " + path + ".pdf: "))
        << dialogs_->messages()[0].text.toStdString();
}

// What the preview shows is what the paper gets, also after another output of the same report.
TEST_F(RelatorioFixture, PrintFromThePreviewCarriesThePreviewsIssueTime) {
    db::Query q("Data_Base");
    q.setSql("select id, nome from fw_item order by id");
    q.open();
    ui::Grid grid;
    grid.setQuery(&q);
    TF_Listagem5 listagem;
    listagem.CriaRelatorio(grid, TF_Listagem5::GridKind::Classic);
    // Each generation a minute later than the one before.
    int generations = 0;
    auto base = listagem.QuickRep.beforePrint;
    listagem.QuickRep.beforePrint = [&](report::Report& r) {
        base(r);
        // Set after the listing's own hook, so that it has the last word on the time. The first
        // generation gets 12:22:30 and the second 12:23:30, which tells from the output which run
        // it came from.
        r.printedAt = QDateTime(QDate(2026, 12, 15), QTime(12, 22 + generations++, 30));
    };
    const QString pdf = dir_.filePath("impresso.pdf");
    dialogs_->printToPdf(pdf);
    QString shown;
    // This dialog opens from within the preview's handler, so both handlers have to be registered
    // before Execute.
    dialogs_->onModal("F_RelatorioExportar", [&](QDialog& d) {
        auto& dlg = static_cast<TF_RelatorioExportar&>(d);
        dlg.caminho->setText(dir_.filePath("exportado"));
        dlg.cxComboFormaExportar->setCurrentText("PDF");
        QTest::mouseClick(dlg.B_Localiza, Qt::LeftButton);
        return int(QDialog::Accepted);
    });
    dialogs_->onModal("F_Preview", [&](QDialog& d) {
        auto& preview = static_cast<TF_Preview&>(d);
        QApplication::processEvents();
        // The last line of a page's dump is its footer, where the issue time is printed.
        shown = preview.document().page(0).dump().split('\n').last();
        // Exporting before printing is the point of the order: the export leaves a later time in
        // the report, and the print must still use the pages on screen.
        QTest::mouseClick(preview.B_Exportar, Qt::LeftButton);
        QTest::mouseClick(preview.B_Imprime, Qt::LeftButton);
        return int(QDialog::Rejected);
    });
    TF_Preview preview;
    // Gives the preview the query its export button passes on, so it has to come before Execute.
    preview.setExportacao(&q, 0);
    preview.Execute(listagem.QuickRep);
    // One run for the preview and one for the export; printing adds none because it reuses the
    // preview's document.
    EXPECT_EQ(generations, 2) << "the export is a run of its own";
    EXPECT_TRUE(shown.contains("15/12/2026 12:22:30")) << shown.toStdString();
    EXPECT_TRUE(pdfText(dir_.filePath("exportado.pdf")).contains("15/12/2026 12:23:30"));
    EXPECT_TRUE(pdfText(pdf).contains("15/12/2026 12:22:30")) << pdfText(pdf).toStdString();
}
