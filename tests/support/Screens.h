#pragma once

// Looking at screens shown offscreen: what a grid cuts, how many rows it shows, screenshots.
#include "platform/ui/Grid.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QStringList>
#include <QStyle>
#include <QTableView>
#include <QTreeView>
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

// Titles, band captions and values a grid's visible columns cannot show whole ("FIELD: text"), and
// the columns beyond the right edge of its view.
inline QStringList cutTexts(ui::Grid& grid) {
    QStringList cut;
    QAbstractItemView* view = grid.view();
    QHeaderView* header = grid.header();
    const QFontMetrics metrics = view->fontMetrics();
    // the item delegate's margin on each side of a cell's text
    const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    ui::GridModel& model = *grid.model();
    // a grouped grid's tree indents the data rows in its first column
    auto* tree = qobject_cast<QTreeView*>(view);
    const int indent = tree ? tree->indentation() * (tree->rootIsDecorated() ? 2 : 1) : 0;
    const int treeColumn = tree ? tree->treePosition() : -1;
    int right = 0;
    QList<int> bandChecked;
    for (int c = 0; c < model.columnCount(); ++c) {
        if (header->isSectionHidden(c))
            continue;
        const int width = header->sectionSize(c);
        right = std::max(right, header->sectionPosition(c) + width);
        if (right > view->viewport()->width())
            cut << model.fieldName(c) + QStringLiteral(": beyond the view");
        if (header->sectionSizeHint(c) > width)
            cut << model.fieldName(c) + QStringLiteral(": title");
        if (const int band = model.column(c).band; band >= 0 && !bandChecked.contains(band)) {
            bandChecked << band;
            if (auto* banded = qobject_cast<ui::BandedHeader*>(header))
                if (const auto span = banded->bandSpan(band);
                    span && header->fontMetrics().horizontalAdvance(model.bands()[band]) + 8 > span->second)
                    cut << model.bands()[band] + QStringLiteral(": band");
        }
        for (int r = 0; r < model.rowCount(); ++r) {
            const QString text = model.displayText(r, c);
            if (metrics.horizontalAdvance(text) + margin + (c == treeColumn ? indent : 0) > width)
                cut << model.fieldName(c) + QStringLiteral(": ") + text;
        }
    }
    return cut;
}

// Captions of the widget's visible labels, buttons, combo boxes and group boxes that are shown
// narrower than their text asks for ("objectName: text").
inline QStringList cutCaptions(QWidget& root) {
    QStringList cut;
    auto check = [&](QWidget* w, const QString& text, int asked) {
        if (!text.isEmpty() && w->isVisibleTo(&root) && w->width() < asked)
            cut << w->objectName() + QStringLiteral(": ") + text;
    };
    for (QLabel* l : root.findChildren<QLabel*>())
        if (!l->wordWrap() && l->pixmap().isNull())
            check(l, l->text(), l->minimumSizeHint().width());
    for (QAbstractButton* b : root.findChildren<QAbstractButton*>())
        check(b, b->text(), b->minimumSizeHint().width());
    for (QComboBox* c : root.findChildren<QComboBox*>())
        check(c, c->currentText(), c->minimumSizeHint().width());
    for (QGroupBox* g : root.findChildren<QGroupBox*>())
        check(g, g->title(), g->minimumSizeHint().width());
    return cut;
}

// Right edge of the grid's last visible column, in its view's coordinates (the view's width when the
// columns fill it).
inline int columnsRight(ui::Grid& grid) {
    QHeaderView* header = grid.header();
    int right = 0;
    for (int c = 0; c < header->count(); ++c)
        if (!header->isSectionHidden(c))
            right = std::max(right, header->sectionViewportPosition(c) + header->sectionSize(c));
    return right;
}

// Whole data rows the grid's view shows at once.
inline int rowsShown(ui::Grid& grid) {
    // rows are as high in the tree of a grouped grid as in its table
    return grid.view()->viewport()->height() / grid.tableView()->verticalHeader()->defaultSectionSize();
}

} // namespace testing_support
