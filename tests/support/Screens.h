#pragma once

// Looking at screens shown offscreen: what a grid cuts, how many rows it shows, screenshots.
#include "platform/ui/Grid.h"

#include <QAbstractItemView>
#include <QDir>
#include <QHeaderView>
#include <QStringList>
#include <QStyle>
#include <QTableView>
#include <QWidget>

namespace testing_support {

// Saves what the widget shows as NAME.png in the folder VORNA_TEST_SCREENSHOTS names; nothing
// without it.
inline void screenshot(QWidget& widget, const QString& name) {
    const QString folder = qEnvironmentVariable("VORNA_TEST_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    widget.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// Titles and values a grid's visible columns cannot show whole ("FIELD: text"), and the columns
// beyond the right edge of its view.
inline QStringList cutTexts(ui::Grid& grid) {
    QStringList cut;
    QAbstractItemView* view = grid.view();
    QHeaderView* header = grid.header();
    const QFontMetrics metrics = view->fontMetrics();
    // the item delegate's margin on each side of a cell's text
    const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    ui::GridModel& model = *grid.model();
    int right = 0;
    for (int c = 0; c < model.columnCount(); ++c) {
        if (header->isSectionHidden(c))
            continue;
        const int width = header->sectionSize(c);
        right = std::max(right, header->sectionPosition(c) + width);
        if (right > view->viewport()->width())
            cut << model.fieldName(c) + QStringLiteral(": beyond the view");
        if (header->sectionSizeHint(c) > width)
            cut << model.fieldName(c) + QStringLiteral(": title");
        for (int r = 0; r < model.rowCount(); ++r) {
            const QString text = model.displayText(r, c);
            if (metrics.horizontalAdvance(text) + margin > width)
                cut << model.fieldName(c) + QStringLiteral(": ") + text;
        }
    }
    return cut;
}

// Whole data rows the grid's view shows at once.
inline int rowsShown(ui::Grid& grid) {
    QTableView* table = grid.tableView();
    return table->viewport()->height() / table->verticalHeader()->defaultSectionSize();
}

} // namespace testing_support
