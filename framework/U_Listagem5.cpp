/*
 * Turns the columns of a grid into a printable listing and shows it in the preview. instala
 * registers imprimeListagem as the print action of the list screens; that call creates a listing,
 * has CriaRelatorio lay out the columns, and passes the report and the exportable columns to
 * TF_Preview. Columns are placed from left to right, the page turns to landscape when they outgrow
 * it, and those that still do not fit are left off the paper but stay in the export list.
 */
#include "framework/U_Listagem5.h"

#include "framework/C_EntryGrid5.h"
#include "framework/U_Preview.h"
#include "platform/db/Query.h"
#include "platform/ui/Grid.h"

namespace framework {

using report::Element;
using report::ElementKind;
using report::px;

// Sets only the fixed look of the bands and the header; the columns come later from CriaRelatorio.
TF_Listagem5::TF_Listagem5() {
    ColumnHeaderBand1.height = px(20);
    ColumnHeaderBand1.fill = QColor(192, 192, 192);
    DetailBand1.height = px(17);
    DetailBand1.fill = Qt::white;
    element(QStringLiteral("QRShape2")).visible = false;
    element(QStringLiteral("ShapeRodape")).visible = false;
    QRBand4.topLine = true;
    element(QStringLiteral("QRLabel1")).font.size = 14;
    for (const char* name : {"QRLabel4", "QRLabel5", "QRSysData1", "QRLabel6", "QRSysData2"})
        element(QString::fromLatin1(name)).font.size = 10;
}

// Meant to run once per listing: it appends to the bands and to exportados_ without clearing them.
// A grid without a query leaves the listing without columns.
void TF_Listagem5::CriaRelatorio(ui::Grid& grid, GridKind kind) {
    db::Query* dataset = grid.query();
    if (!dataset)
        return;
    // The listing prints every row of the list, not only those fetched so far.
    dataset->fetchAll();
    // QuickRep receives a bare pointer to this source, so data_ has to stay alive while the report
    // is generated.
    data_ = std::make_unique<report::QueryDataSource>(*dataset);
    QuickRep.setData(data_.get());
    const ui::GridModel& model = *grid.model();
    for (int i = 0; i < model.columnCount(); ++i) {
        const ui::GridColumn& column = model.column(i);
        // The other two kinds put hidden columns on the page as well; the export list below takes
        // visible ones in every kind.
        if (kind == GridKind::BandedView && !column.visible)
            continue;
        const db::Field* field = dataset->isActive() ? dataset->findField(column.fieldName) : nullptr;
        // Recorded before the width test at the end of the loop, so a column dropped from the
        // paper is still exported. A column without a matching field is not.
        if (column.visible && field)
            exportados_.push_back({column.fieldName, column.caption});
        const db::FieldType type = field ? field->dataType() : db::FieldType::Unknown;
        bool right =
            type == db::FieldType::Integer || type == db::FieldType::LargeInt || type == db::FieldType::Float;
        // In the two newer grid kinds text and dates are right-aligned as well as numbers. In a
        // classic grid only the numeric types are.
        if (kind != GridKind::Classic)
            right = right || type == db::FieldType::String || type == db::FieldType::Memo ||
                    type == db::FieldType::Date || type == db::FieldType::DateTime;
        const Qt::Alignment align = (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;

        // Label and text share the column index as suffix, which pairs them and keeps their names
        // unique even when columns are skipped.
        const QString name = QStringLiteral("_%1").arg(i);
        // Each column starts 10 px after the last one kept. With widths 100 and 50, the first
        // spans 1 to 101 and the second 111 to 161.
        const double left =
            ColumnHeaderBand1.elements.empty() ? px(1) : ColumnHeaderBand1.contentRight() + px(10);
        Element label;
        label.name = QStringLiteral("QRLabel") + name;
        label.text = column.caption.isEmpty() && field ? field->displayLabel() : column.caption;
        label.rect = QRectF(left, 0, px(column.width), ColumnHeaderBand1.height);
        label.font.bold = true;
        label.alignment = align;
        ColumnHeaderBand1.add(label);

        Element text;
        text.name = QStringLiteral("QRDBText") + name;
        text.kind = ElementKind::Field;
        text.text = column.fieldName;
        text.picture = column.displayFormat;
        text.rect = QRectF(left, 0, px(column.width), DetailBand1.height);
        text.alignment = align;
        DetailBand1.add(text);

        const double bandWidth = QuickRep.page.printableWidth();
        // The landscape test makes this happen once per listing; without it the header fields
        // would move right again for each further column that is too wide.
        if (bandWidth < text.rect.right() && !QuickRep.page.landscape) {
            QuickRep.page.landscape = true;
            for (const char* moved : {"QRLabel5", "QRSysData1", "QRLabel6", "QRSysData2"})
                element(QString::fromLatin1(moved)).rect.translate(px(328), 0);
            // The header's title and rules span the wider page.
            const double wider = QuickRep.page.printableWidth();
            Element& title = element(QStringLiteral("QRLabel1"));
            title.rect.setRight(wider);
            element(QStringLiteral("QRShape2")).rect.setWidth(wider);
            element(QStringLiteral("ShapeRodape")).rect.setWidth(wider);
        }
        // Measured again, since the page may just have turned. Removing both elements frees the
        // space, so a narrower column further on can still take it.
        if (QuickRep.page.printableWidth() < text.rect.right()) {
            ColumnHeaderBand1.remove(label.name);
            DetailBand1.remove(text.name);
        }
    }
}

void TF_Listagem5::imprimeListagem(TF_EntryGrid5& screen, ui::Grid& grid, const QString& title) {
    auto listagem = std::make_unique<TF_Listagem5>();
    // The kind follows from which of the screen's grids was passed, by address; a grid that is
    // neither of the first two counts as banded.
    const GridKind kind = &grid == screen.Grid       ? GridKind::Classic
                          : &grid == screen.cxGridTV ? GridKind::TableView
                                                     : GridKind::BandedView;
    // Must come before camposExportados is read, because it fills that list.
    listagem->CriaRelatorio(grid, kind);
    listagem->setTitle(title);
    listagem->QuickRep.title = title;
    TF_Preview preview(&screen);
    if (grid.query())
        preview.setExportacao(grid.query(), listagem->camposExportados());
    // Modal, so the listing and its data source outlive the preview that draws from them.
    preview.Execute(listagem->QuickRep);
}

void TF_Listagem5::instala() {
    TF_EntryGrid5::setListingReport(&TF_Listagem5::imprimeListagem);
}

} // namespace framework
