#include "framework/U_Listagem5.h"
#include "framework/U_Preview.h"
#include "framework/U_RelatorioExportar.h"
#include "tests/inventory/InventarioFixture.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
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
    dialogs_->printToPdf(pdf);
    int previews = 0;
    dialogs_->onModal("F_RelatorioExportar", [&](QDialog& d) {
        auto& dlg = static_cast<TF_RelatorioExportar&>(d);
        dlg.caminho->setText(xlsx);
        dialogs_->answer(ui::Button::No); // do not open the workbook
        QTest::mouseClick(dlg.B_Localiza, Qt::LeftButton);
        return int(QDialog::Accepted);
    });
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
    EXPECT_EQ(sheet.count("<row "), mt().recordCount() + 1) << "labels and every listed inventory";

    // Ctrl+P does the same.
    dialogs_->onModal("F_Preview", [&](QDialog&) {
        ++previews;
        return int(QDialog::Rejected);
    });
    lista().activateWindow();
    (void)QTest::qWaitForWindowActive(&lista(), 1000);
    QTest::keyClick(&lista(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(previews, 2);
}
