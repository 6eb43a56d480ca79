/*
 * Shows the rows of a db::Query in a flat table or, while a group column is set, in a tree, with
 * banded titles above and a summary footer below. setQuery builds a GridModel on the query and a
 * GroupModel on that, attaches the views, and applyLayout carries visibility and widths into the
 * headers. The current row travels both ways: syncFromQuery takes it from the query to the view,
 * onViewCurrentChanged from the view to the query, and syncing_ stops one from setting off the
 * other. groupColumn_ decides which view and header are in use, so the tree must exist while it is
 * set. A second Grid can sit below in the splitter for a detail query.
 */
#include "platform/ui/Grid.h"

#include "platform/db/Query.h"
#include "platform/ui/Application.h"

#include <QAbstractItemDelegate>
#include <QFontMetricsF>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace ui {

// ---------------------------------------------------------------- splitter shares

namespace {

// How far the tree indents a data row (one level under its group, past the root decoration).
int rowIndent(const QTreeView& tree) {
    // With the grid's indentation of 14 this is 28 when the root is decorated and 14 when it is
    // not. applyLayout and fillWidth add it to the tree column, so the indent does not eat into
    // the width meant for the text.
    return tree.indentation() * (tree.rootIsDecorated() ? 2 : 1);
}

// Applies the weights on the splitter's first resize to a real length, then leaves.
class SplitterShare : public QObject {
public:
    // The splitter is the QObject parent, so a share still waiting for a size is destroyed with
    // it.
    SplitterShare(QSplitter* splitter, QList<int> weights)
        : QObject(splitter)
        , splitter_(splitter)
        , weights_(std::move(weights)) {
        splitter->installEventFilter(this);
        // A splitter not shown yet has no length of its own: its first resize gives it one.
        if (splitter->isVisible())
            apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The share leaves only after apply() succeeds; a resize that still gives no length keeps
        // it waiting for the next one.
        if (watched == splitter_ && event->type() == QEvent::Resize && apply()) {
            splitter_->removeEventFilter(this);
            // This object is still running its own filter here, so it cannot be deleted on the
            // spot.
            deleteLater();
        }
        // The filter runs before the splitter's own handler; false lets the splitter go on to
        // handle the resize itself.
        return false;
    }

private:
    // Turns weights into pixels along the splitter's direction: a length of 300 with weights 2 and
    // 1 gives 200 and 100. Pixels lost to whole-number division are left to setSizes, which fits
    // the sizes to the real length.
    bool apply() {
        const int length =
            splitter_->orientation() == Qt::Vertical ? splitter_->height() : splitter_->width();
        int total = 0;
        for (int w : weights_)
            total += w;
        // Also keeps the division below from a zero total when the weights are empty or all 0.
        if (length <= 0 || total <= 0)
            return false;
        QList<int> sizes;
        for (int w : weights_)
            sizes << length * w / total;
        splitter_->setSizes(sizes);
        return true;
    }

    QSplitter* splitter_;
    QList<int> weights_;
};

// The tree of a grouped grid. Qt draws a row spanned across the columns (a group's caption) in
// the model's first column only: with that column hidden, nothing at all. Such a row is drawn here
// from the first visible column to the right edge instead.
class GroupTree : public QTreeView {
public:
    using QTreeView::QTreeView;

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override {
        const QHeaderView* h = header();
        // Qt's own drawing is right for ordinary rows, and for spanned ones as long as column 0 is
        // visible.
        if (!isFirstColumnSpanned(index.row(), index.parent()) || !h->isSectionHidden(0)) {
            QTreeView::drawRow(painter, option, index);
            return;
        }
        int first = -1;
        // Goes by visual position, because the user's leftmost column need not have the lowest
        // logical index.
        for (int v = 0; v < h->count() && first < 0; ++v)
            if (!h->isSectionHidden(h->logicalIndex(v)))
                first = h->logicalIndex(v);
        if (first < 0)
            return;
        // The delegate paints this sibling instead of column 0, so the text drawn is what the
        // model returns for the first visible column.
        const QModelIndex cell = index.siblingAtColumn(first);
        const int left = columnViewportPosition(first);
        // A top-level row is level 1, a row under a group level 2. With an indentation of 14 and a
        // decorated root, a top-level row keeps 14 pixels for its branch; undecorated, it keeps
        // none.
        const int level = index.parent().isValid() ? 2 : 1;
        const int decoration = rootIsDecorated() ? indentation() * level : indentation() * (level - 1);
        drawBranches(painter, QRect(left, option.rect.y(), decoration, option.rect.height()), index);
        QStyleOptionViewItem opt = option;
        // The width runs to the viewport's right edge rather than the column's, so a long caption
        // is not cut at the first column.
        opt.rect = QRect(left + decoration, option.rect.y(), viewport()->width() - left - decoration,
                         option.rect.height());
        // The row's option does not carry the selection, so it is looked up for the cell that is
        // painted.
        if (selectionModel() && selectionModel()->isSelected(cell))
            opt.state |= QStyle::State_Selected;
        itemDelegateForIndex(cell)->paint(painter, opt, cell);
    }
};

} // namespace

// Gives the splitter's children lengths in the proportion of the weights, at once if it is visible
// and otherwise on its first real resize. A later call replaces a share that is still waiting.
void shareSplitter(QSplitter* splitter, QList<int> weights) {
    // SplitterShare has no Q_OBJECT, hence dynamic_cast rather than qobject_cast. deleteLater
    // leaves the list of children unchanged while it is being walked.
    for (QObject* child : splitter->children())
        if (auto* earlier = dynamic_cast<SplitterShare*>(child)) {
            // Deletion waits for the event loop; without this the old weights could still be
            // applied by a resize that comes first.
            splitter->removeEventFilter(earlier);
            earlier->deleteLater();
        }
    new SplitterShare(splitter, std::move(weights));
}

// ---------------------------------------------------------------- BandedHeader

BandedHeader::BandedHeader(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent) {
    // A QHeaderView made by hand starts with clicks off, and Grid's titleClicked depends on
    // sectionClicked.
    setSectionsClickable(true);
    setHighlightSections(false);
    setSortIndicatorShown(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void BandedHeader::setGridModel(GridModel* model) {
    model_ = model;
    // Bands change the header's height, so a repaint is not enough: geometriesChanged makes the
    // owning view place the header and its rows again. The connection ends when the model is
    // destroyed.
    connect(model, &GridModel::layoutSettingsChanged, this, [this] {
        updateGeometry();
        emit geometriesChanged();
        viewport()->update();
    });
}

bool BandedHeader::hasBands() const {
    return model_ && !model_->bands().isEmpty();
}

int BandedHeader::bandHeight() const {
    // Zero without bands, which lets sizeHint and the painting code use it unconditionally. A font
    // height of 16 gives a strip of 24.
    return hasBands() ? fontMetrics().height() + 8 : 0;
}

QSize BandedHeader::sizeHint() const {
    QSize s = QHeaderView::sizeHint();
    // With a font height of 16 and a base hint of 22, a title row takes 24, and a header with
    // bands 48.
    s.setHeight(std::max(s.height(), fontMetrics().height() + 8) + bandHeight());
    return s;
}

// Returns left edge and width in viewport coordinates, or nullopt when no visible column belongs
// to the band. Columns 80 wide at x 100 and 60 wide at x 180 give 100 and 140. A column of another
// band standing between them would lie inside the span.
std::optional<std::pair<int, int>> BandedHeader::bandSpan(int band) const {
    if (!model_)
        return std::nullopt;
    int left = 0, right = 0;
    bool any = false;
    // The loop goes by logical index while positions follow the visual order, so the edges are
    // found by minimum and maximum. Header and model counts are both checked because they can
    // differ.
    for (int i = 0; i < count() && i < model_->columnCount(); ++i) {
        if (isSectionHidden(i) || model_->column(i).band != band)
            continue;
        const int x = sectionViewportPosition(i);
        left = any ? std::min(left, x) : x;
        right = any ? std::max(right, x + sectionSize(i)) : x + sectionSize(i);
        any = true;
    }
    if (!any)
        return std::nullopt;
    return std::make_pair(left, right - left);
}

// A column in a band has its title pushed below the strip that paintEvent fills later; a column
// without one uses the full height.
void BandedHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    const bool banded =
        hasBands() && logicalIndex < model_->columnCount() && model_->column(logicalIndex).band >= 0;
    QHeaderView::paintSection(painter, banded ? rect.adjusted(0, bandHeight(), 0, 0) : rect, logicalIndex);
}

QSize BandedHeader::sectionSizeFromContents(int logicalIndex) const {
    // Measured once per text while only the text decides (no icon, font or size of the model's own).
    const QAbstractItemModel* m = model();
    const bool byText = m && !m->headerData(logicalIndex, orientation(), Qt::SizeHintRole).isValid() &&
                        !m->headerData(logicalIndex, orientation(), Qt::FontRole).isValid() &&
                        !m->headerData(logicalIndex, orientation(), Qt::DecorationRole).isValid();
    if (!byText)
        return QHeaderView::sectionSizeFromContents(logicalIndex);
    // The sort indicator takes room in a title, so sizes measured with it must not be mixed with
    // sizes measured without it.
    if (measuredWithIndicator_ != isSortIndicatorShown()) {
        measured_.clear();
        measuredWithIndicator_ = isSortIndicatorShown();
    }
    const QString text = m->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
    // The key is the text alone, so columns with the same title share one measurement.
    if (const auto it = measured_.constFind(text); it != measured_.cend())
        return *it;
    const QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    measured_.insert(text, size);
    return size;
}

// The cache is emptied before the base class sees the change, so whatever it measures in response
// uses the new font or style.
void BandedHeader::changeEvent(QEvent* e) {
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)
        measured_.clear();
    QHeaderView::changeEvent(e);
}

// The base class paints the titles first and the bands go on top. The painter is opened only after
// that call has returned, since two painters may not be active on one widget.
void BandedHeader::paintEvent(QPaintEvent* e) {
    QHeaderView::paintEvent(e);
    if (!hasBands())
        return;
    QPainter painter(viewport());
    for (int b = 0; b < model_->bands().size(); ++b) {
        const auto span = bandSpan(b);
        if (!span)
            continue;
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = QRect(span->first, 0, span->second, bandHeight());
        opt.text = model_->bands()[b];
        opt.textAlignment = Qt::AlignCenter;
        opt.position = QStyleOptionHeader::Middle;
        opt.section = 0;
        const QColor cor = model_->bandColor(b);
        // The style may leave the painter clipped to the band it drew.
        painter.save();
        // A band with a colour is filled and framed here and takes only its label from the style;
        // drawing the whole header control would cover the colour.
        if (cor.isValid()) {
            painter.fillRect(opt.rect, cor);
            painter.setPen(palette().color(QPalette::Mid));
            // drawRect's outline reaches one pixel past the rectangle on the right and at the
            // bottom, hence the -1.
            painter.drawRect(opt.rect.adjusted(0, 0, -1, -1));
            style()->drawControl(QStyle::CE_HeaderLabel, &opt, &painter, this);
        } else
            style()->drawControl(QStyle::CE_Header, &opt, &painter, this);
        painter.restore();
    }
}

// A press on the band strip is kept from the base class, so it neither clicks, and so sorts, the
// column below nor starts a resize. Above a column without a band the title fills the full height,
// and a press there counts as usual.
void BandedHeader::mousePressEvent(QMouseEvent* e) {
    const int section = logicalIndexAt(e->position().toPoint());
    pressedInBand_ = hasBands() && e->position().y() < bandHeight() && section >= 0 &&
                     section < model_->columnCount() && model_->column(section).band >= 0;
    if (pressedInBand_)
        return;
    QHeaderView::mousePressEvent(e);
}

void BandedHeader::mouseReleaseEvent(QMouseEvent* e) {
    // What matters is where the press began, not where the button came up: the base class must not
    // get a release whose press it never saw.
    if (pressedInBand_) {
        pressedInBand_ = false;
        return;
    }
    QHeaderView::mouseReleaseEvent(e);
}

// ---------------------------------------------------------------- GridFooter

GridFooter::GridFooter(QHeaderView* header, GridModel* model, QWidget* parent)
    : QWidget(parent)
    , header_(header)
    , model_(model) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Null is allowed here and in setHeader; paintEvent then draws the background and stops.
void GridFooter::setModel(GridModel* model) {
    model_ = model;
    update();
}

void GridFooter::setHeader(QHeaderView* header) {
    header_ = header;
    update();
}

QSize GridFooter::sizeHint() const {
    return {100, fontMetrics().height() + 10};
}

void GridFooter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    if (!header_ || !model_)
        return;
    QWidget* vp = header_->viewport();
    // The offset from the footer's left edge to the header's viewport, worked out through their
    // common window. With the viewport at x 20 and the footer at x 18 it is 2, and cells are moved
    // right by that much to stand under their columns.
    const int dx = vp->mapTo(window(), QPoint()).x() - mapTo(window(), QPoint()).x();
    // Positions follow the header's horizontal scrolling and can be negative, so cells scrolled
    // out are clipped at the viewport's edges.
    p.setClipRect(QRect(dx, 0, vp->width(), height()));
    for (int c = 0; c < header_->count() && c < model_->columnCount(); ++c) {
        if (header_->isSectionHidden(c) || model_->column(c).footer == Summary::None)
            continue;
        const QRect cell(header_->sectionViewportPosition(c) + dx, 0, header_->sectionSize(c), height());
        const QRect box = cell.adjusted(1, 2, -2, -3);
        p.setPen(palette().color(QPalette::Mid));
        p.drawRect(box);
        p.setPen(palette().color(QPalette::ButtonText));
        // A column with no alignment of its own gets its total right-aligned.
        const Qt::Alignment align =
            model_->column(c).alignment ? model_->column(c).alignment : Qt::AlignRight | Qt::AlignVCenter;
        p.drawText(box.adjusted(3, 0, -3, 0), int(align), model_->footerText(c));
    }
}

// ---------------------------------------------------------------- Grid

Grid::Grid(QWidget* parent)
    : QWidget(parent) {
    // The splitter holds levelBox_ and, after addDetailLevel, the detail grid below it. levelBox_
    // stacks the table, the tree once it is made, and the footer.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    splitter_ = new QSplitter(Qt::Vertical, this);
    layout->addWidget(splitter_);
    levelBox_ = new QWidget(splitter_);
    splitter_->addWidget(levelBox_);
    auto* box = new QVBoxLayout(levelBox_);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);

    table_ = new QTableView(levelBox_);
    auto* tableHeader = new BandedHeader(table_);
    table_->setHorizontalHeader(tableHeader);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    table_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table_->verticalHeader()->hide();
    // The vertical header is hidden but still sets the row height. Fixed mode avoids measuring
    // rows, and the minimum of 1 keeps the style from forcing rows taller than the default size
    // given here.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setMinimumSectionSize(1);
    table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    box->addWidget(table_);

    footer_ = new GridFooter(tableHeader, nullptr, levelBox_);
    footer_->hide();
    box->addWidget(footer_);

    // Comes after the footer is made, because watchView connects the view's signals to footer_.
    watchView(table_, tableHeader);
}

// The tree is only needed while grouped: made the first time it is asked for, with the state the
// grid already has.
QTreeView* Grid::tree() {
    if (tree_)
        return tree_;
    tree_ = new GroupTree(levelBox_);
    auto* treeHeader = new BandedHeader(tree_);
    tree_->setHeader(treeHeader);
    // setHeader turns the sections' clicks off (the tree's own sorting is off): titles answer clicks.
    treeHeader->setSectionsClickable(true);
    // Widths come from applyLayout and fillWidth; a stretched last section would override them.
    treeHeader->setStretchLastSection(false);
    tree_->setUniformRowHeights(true);
    tree_->setIndentation(14);
    tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setAllColumnsShowFocus(true);
    tree_->setWordWrap(false);
    tree_->setEditTriggers(editTriggers());
    tree_->hide();
    // Position 1 is between the table and the footer, so whichever view is visible has the footer
    // directly below it.
    static_cast<QVBoxLayout*>(levelBox_->layout())->insertWidget(1, tree_);
    if (model_)
        treeHeader->setGridModel(model_);
    watchView(tree_, treeHeader);
    restoreSortIndicator();
    return tree_;
}

// Ties a view to the grid. Both the view and its viewport are filtered, because keys arrive at the
// view and size changes at the viewport. The footer does not scroll by itself, so it is redrawn
// whenever the header scrolls, resizes or changes geometry.
void Grid::watchView(QAbstractItemView* v, BandedHeader* h) {
    v->installEventFilter(this);
    v->viewport()->installEventFilter(this);
    connect(v->horizontalScrollBar(), &QScrollBar::valueChanged, footer_, qOverload<>(&QWidget::update));
    connect(v, &QAbstractItemView::doubleClicked, this, [this, v](const QModelIndex& index) {
        // A table row number is the dataset row; a tree row has to be translated by the group
        // model. A negative result stands for no dataset row, and the double click is dropped.
        const int row = v == table_ ? index.row() : groupModel_ ? groupModel_->datasetRow(index) : -1;
        if (row >= 0)
            emit doubleClicked();
    });
    connect(h, &QHeaderView::sectionResized, footer_, qOverload<>(&QWidget::update));
    connect(h, &QHeaderView::geometriesChanged, footer_, qOverload<>(&QWidget::update));
    connect(h, &QHeaderView::sectionClicked, this, [this](int logical) {
        // The header flips its own indicator before telling of the click: put back the one
        // the grid was given, so the handler sees the order the column really shows.
        restoreSortIndicator();
        if (model_)
            emit titleClicked(model_->fieldName(logical), logical);
    });
}

Grid::~Grid() = default;

db::Query* Grid::query() const {
    return query_;
}

// Replaces both models. Explicit columns, bands, the editable flag and the grouping carry over, so
// a grid can be set up before its query is known. Null is accepted and still creates a model,
// which setColumns, addColumn and addBand rely on.
void Grid::setQuery(db::Query* query) {
    for (const auto& c : queryConnections_)
        disconnect(c);
    queryConnections_.clear();
    // Columns and bands defined before the query was given stay.
    std::vector<GridColumn> columns;
    QStringList bands;
    if (model_) {
        // Columns that were not defined explicitly are not carried over, since they belong to the
        // old query.
        if (model_->hasColumnDefinitions())
            columns = model_->columns();
        bands = model_->bands();
    }
    // The views let go of the models before these are deleted, and the group model goes before the
    // grid model it is built on.
    table_->setModel(nullptr);
    if (tree_)
        tree_->setModel(nullptr);
    for (const auto& c : treeConnections_)
        disconnect(c);
    treeConnections_.clear();
    delete groupModel_;
    delete model_;
    query_ = query;
    model_ = new GridModel(query, this);
    model_->setEditable(editable_);
    model_->setNeedsAllRows(groupColumn_ >= 0);
    // Bands go in before the columns, whose band numbers refer to them.
    for (const QString& band : bands)
        model_->addBand(band);
    if (!columns.empty())
        model_->setColumns(std::move(columns));
    groupModel_ = new GroupModel(model_, this);
    groupModel_->setGroupColumn(groupColumn_);
    // setModel gives the table a new selection model, so currentChanged has to be connected after
    // this and again for each new query.
    table_->setModel(model_);
    attachTree();
    static_cast<BandedHeader*>(table_->horizontalHeader())->setGridModel(model_);
    if (tree_)
        static_cast<BandedHeader*>(tree_->header())->setGridModel(model_);
    footer_->setModel(model_);
    footer_->setHeader(header());

    connect(model_, &GridModel::layoutSettingsChanged, this, [this] { applyLayout(false); });
    connect(model_, &GridModel::summariesChanged, footer_, qOverload<>(&QWidget::update));
    // Connected after the table took the model, and slots run in the order of connection: the
    // table has dealt with the reset before widths and the current row are put back.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        // Folded details are remembered by row number, which means nothing once the rows are
        // replaced; the same holds below when rows shift.
        collapsedDetailRows_.clear();
        applyLayout(false);
        syncFromQuery();
        showDetailOfCurrentRow();
    });
    const auto rowsShifted = [this] {
        collapsedDetailRows_.clear();
        syncFromQuery();
        showDetailOfCurrentRow();
    };
    connect(model_, &QAbstractItemModel::rowsInserted, this, rowsShifted);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, rowsShifted);
    connect(table_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { onViewCurrentChanged(current); });
    // The query is not deleted with the models, so these connections are kept in a list for the
    // next setQuery to cut.
    if (query) {
        queryConnections_.push_back(
            connect(query, &db::Query::currentRowChanged, this, &Grid::syncFromQuery));
        queryConnections_.push_back(
            connect(query, &db::Query::currentRowChanged, this, &Grid::showDetailOfCurrentRow));
    }
    appliedSections_ = -1;
    applyLayout(true);
    syncFromQuery();
}

void Grid::setColumns(std::vector<GridColumn> columns) {
    if (!model_)
        setQuery(nullptr);
    model_->setColumns(std::move(columns));
    applyLayout(true);
}

int Grid::addColumn(GridColumn column) {
    if (!model_)
        setQuery(nullptr);
    const int index = model_->addColumn(std::move(column));
    applyLayout(true);
    return index;
}

int Grid::addBand(const QString& caption) {
    if (!model_)
        setQuery(nullptr);
    return model_->addBand(caption);
}

int Grid::columnIndex(const QString& fieldName) const {
    return model_ ? model_->columnIndex(fieldName) : -1;
}

void Grid::setColumnVisible(const QString& fieldName, bool visible) {
    if (model_)
        model_->setColumnVisible(model_->columnIndex(fieldName), visible);
}

bool Grid::isColumnVisible(const QString& fieldName) const {
    const int c = columnIndex(fieldName);
    // The test on c also covers a missing model, for which columnIndex returns -1.
    return c >= 0 && model_->column(c).visible;
}

// The flag is stored as well as passed on, so that a model or tree created later starts with it.
void Grid::setEditable(bool editable) {
    editable_ = editable;
    if (model_)
        model_->setEditable(editable);
    table_->setEditTriggers(editTriggers());
    if (tree_)
        tree_->setEditTriggers(editTriggers());
}

QAbstractItemView::EditTriggers Grid::editTriggers() const {
    return editable_ ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed
                     : QAbstractItemView::NoEditTriggers;
}

void Grid::setFooterVisible(bool visible) {
    // Remembered separately because a widget's own visibility reads false while a parent is
    // hidden.
    footerWanted_ = visible;
    footer_->setVisible(visible);
}

bool Grid::footerVisible() const {
    return footerWanted_;
}

void Grid::setColumnsFillWidth(bool on) {
    fillWidth_ = on;
    // Laying out with widths means that switching the fill off brings back the columns' own or
    // fitted widths.
    applyLayout(true);
}

// Moves the mark in the titles only; rows are not reordered here. An unknown field gives column
// -1, which hides the mark.
void Grid::setSortIndicator(const QString& fieldName, Qt::SortOrder order) {
    sortColumn_ = columnIndex(fieldName);
    sortOrder_ = order;
    restoreSortIndicator();
}

void Grid::clearSortIndicator() {
    sortColumn_ = -1;
    sortOrder_ = Qt::AscendingOrder;
    restoreSortIndicator();
}

void Grid::restoreSortIndicator() {
    // Both headers are set, so the mark stays right when grouping switches from one view to the
    // other.
    for (QHeaderView* h : {table_->horizontalHeader(), tree_ ? tree_->header() : nullptr}) {
        if (!h)
            continue;
        h->setSortIndicatorShown(sortColumn_ >= 0);
        h->setSortIndicator(sortColumn_, sortOrder_);
    }
}

std::optional<Qt::SortOrder> Grid::sortIndicator(const QString& fieldName) const {
    const int c = columnIndex(fieldName);
    if (c < 0 || c != sortColumn_)
        return std::nullopt;
    return sortOrder_;
}

// An empty or unknown name ends the grouping. Names are looked up in the model, so columns or a
// query must be set first.
void Grid::setGroupColumn(const QString& fieldName) {
    const int column = fieldName.isEmpty() ? -1 : columnIndex(fieldName);
    // Every row first, while the view on screen is still the one of the current grouping.
    if (model_)
        model_->setNeedsAllRows(column >= 0);
    groupColumn_ = column;
    // The remembered texts belong to the previous group column and could match groups of the new
    // one by chance.
    expandedGroups_.clear();
    if (groupModel_)
        groupModel_->setGroupColumn(groupColumn_);
    const bool grouped = groupColumn_ >= 0;
    attachTree();
    table_->setVisible(!grouped);
    // tree() creates the tree on demand, so ungrouping a grid that never had one does not make it.
    if (grouped || tree_)
        tree()->setVisible(grouped);
    // The footer measures itself against one header and has to follow the view that is now
    // visible.
    footer_->setHeader(header());
    appliedSections_ = -1;
    applyLayout(true);
    syncFromQuery();
}

// The tree lays out every top-level row, so it gets its model only while grouped.
void Grid::attachTree() {
    const bool grouped = groupColumn_ >= 0 && groupModel_;
    if (grouped && tree()->model() != groupModel_) {
        tree_->setModel(groupModel_);
        // Each setModel brings a new selection model, so this is connected again every time the
        // tree is attached.
        connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this](const QModelIndex& current) { onViewCurrentChanged(current); });
        // After the view's own handlers, which forget the expanded groups on a reset.
        treeConnections_.push_back(
            connect(groupModel_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
                if (groupColumn_ < 0 || !tree_->model())
                    return;
                // Groups are remembered by text because their indexes do not survive the reset;
                // onGroupsReset opens those with the same text again.
                expandedGroups_.clear();
                for (int g = 0; g < groupModel_->groupCount(); ++g)
                    if (tree_->isExpanded(groupModel_->index(g, 0)))
                        expandedGroups_ << groupModel_->groupText(g);
            }));
        treeConnections_.push_back(
            connect(groupModel_, &QAbstractItemModel::modelReset, this, &Grid::onGroupsReset));
        // No reset is signalled for a model that was just attached, so the spans and expansion are
        // set up by hand.
        onGroupsReset();
    } else if (!grouped && tree_ && tree_->model()) {
        for (const auto& c : treeConnections_)
            disconnect(c);
        treeConnections_.clear();
        tree_->setModel(nullptr);
    }
}

// Restores what the tree forgets on a reset: the spanned caption rows that GroupTree draws, the
// groups that were open, and the current row.
void Grid::onGroupsReset() {
    if (groupColumn_ < 0 || !tree_ || tree_->model() != groupModel_)
        return;
    for (int g = 0; g < groupModel_->groupCount(); ++g) {
        tree_->setFirstColumnSpanned(g, {}, true);
        if (expandedGroups_.contains(groupModel_->groupText(g)))
            tree_->expand(groupModel_->index(g, 0));
    }
    syncFromQuery();
}

QString Grid::groupColumn() const {
    return model_ ? model_->fieldName(groupColumn_) : QString();
}

void Grid::expandAll() {
    if (tree_)
        tree_->expandAll();
}

void Grid::collapseAll() {
    if (tree_)
        tree_->collapseAll();
}

// Puts a grid for the detail query under this one, replacing an earlier detail grid, so a pointer
// returned before becomes invalid. The splitter owns the new one. The query is linked to its
// master first, so the detail grid already starts on a linked query.
Grid* Grid::addDetailLevel(db::Query* detail) {
    if (detail && query_)
        detail->setMasterSource(query_);
    delete detail_;
    detail_ = new Grid(splitter_);
    splitter_->addWidget(detail_);
    detail_->setQuery(detail);
    return detail_;
}

void Grid::setDetailShare(int master, int detail) {
    shareSplitter(splitter_, {master, detail});
}

// The set holds the folded rows, so a row never mentioned counts as expanded. Folding a row that
// is not current is only recorded and shows once that row becomes current.
void Grid::setDetailExpanded(int row, bool expanded) {
    if (expanded)
        collapsedDetailRows_.erase(row);
    else
        collapsedDetailRows_.insert(row);
    showDetailOfCurrentRow();
}

bool Grid::isDetailExpanded(int row) const {
    return !collapsedDetailRows_.contains(row);
}

void Grid::showDetailOfCurrentRow() {
    if (!detail_)
        return;
    // Without an active query the row is -1, which counts as expanded unless -1 itself was folded.
    const bool shown = isDetailExpanded(query_ && query_->isActive() ? query_->recNo() : -1);
    // A folded detail hands the focus back to its master row.
    QWidget* focus = window()->focusWidget();
    // The focus is moved before the detail is hidden; otherwise Qt would pass it on to some other
    // widget.
    if (!shown && focus && detail_->isAncestorOf(focus))
        view()->setFocus();
    detail_->setVisible(shown);
}

// A group column can only be found once a model exists, and setGroupColumn calls attachTree right
// after storing it, so the tree is there when it is returned.
QAbstractItemView* Grid::view() const {
    if (groupColumn_ >= 0)
        return tree_;
    return table_;
}

BandedHeader* Grid::header() const {
    // The cast holds because both views are given a BandedHeader when they are made.
    return static_cast<BandedHeader*>(groupColumn_ >= 0 ? tree_->header() : table_->horizontalHeader());
}

int Grid::currentColumn() const {
    const QModelIndex c = view()->currentIndex();
    return c.isValid() ? c.column() : firstVisibleColumn();
}

void Grid::setCurrentColumn(int column) {
    if (!model_ || column < 0 || column >= model_->columnCount())
        return;
    const QModelIndex c = view()->currentIndex();
    // NoUpdate moves the current cell and leaves the row selection as it is.
    if (c.isValid())
        view()->selectionModel()->setCurrentIndex(c.sibling(c.row(), column), QItemSelectionModel::NoUpdate);
}

int Grid::firstVisibleColumn() const {
    const QHeaderView* h = header();
    for (int v = 0; v < h->count(); ++v)
        if (!h->isSectionHidden(h->logicalIndex(v)))
            return h->logicalIndex(v);
    return 0;
}

// Brings both headers in line with the model. Visibility is set on each call; widths only when
// asked for, when the column count changed, when the columns come from the query, or when they fit
// their contents. Otherwise widths the user dragged survive, unless fillWidth spreads them.
void Grid::applyLayout(bool widths) {
    if (!model_)
        return;
    const int n = model_->columnCount();
    // Columns made from the query are measured again with every new result.
    if (n != appliedSections_ || !model_->hasColumnDefinitions())
        widths = true;
    appliedSections_ = n;
    for (QHeaderView* h : {table_->horizontalHeader(), tree_ ? tree_->header() : nullptr})
        for (int c = 0; h && c < n && c < h->count(); ++c)
            h->setSectionHidden(c, !model_->column(c).visible);
    // The tree draws its indentation inside the first visible column, which is widened by it.
    QHeaderView* treeHeader = tree_ ? tree_->header() : nullptr;
    int treeColumn = -1;
    for (int v = 0; treeHeader && v < treeHeader->count() && treeColumn < 0; ++v)
        if (!treeHeader->isSectionHidden(treeHeader->logicalIndex(v)))
            treeColumn = treeHeader->logicalIndex(v);
    if (treeColumn >= 0)
        tree_->setTreePosition(treeColumn);
    if (fitContents_)
        widths = true;
    if (widths) {
        std::vector<int> width(size_t(n), 0);
        for (int c = 0; c < n; ++c)
            width[size_t(c)] =
                fitContents_ && model_->column(c).visible ? contentsWidth(c) : model_->column(c).width;
        if (fitContents_) {
            // A band's caption is whole too: its last column takes what its columns lack.
            const QFontMetrics titles = table_->horizontalHeader()->fontMetrics();
            for (int b = 0; b < int(model_->bands().size()); ++b) {
                int total = 0;
                int last = -1;
                for (int c = 0; c < n; ++c)
                    if (model_->column(c).visible && model_->column(c).band == b) {
                        total += width[size_t(c)];
                        last = c;
                    }
                const int asked = titles.horizontalAdvance(model_->bands()[b]) + 16;
                // If two visible columns of 60 and 50 share a band whose caption asks for 146, the
                // missing 36 go to the last one, which becomes 86. Last here means the highest
                // column number.
                if (last >= 0 && total < asked)
                    width[size_t(last)] += asked - total;
            }
        }
        // Stored without the tree's indent, which fillWidth adds for itself.
        fitted_ = width;
        for (int c = 0; c < n && c < table_->horizontalHeader()->count(); ++c)
            table_->horizontalHeader()->resizeSection(c, width[size_t(c)]);
        // With an indent of 28 a tree column measured at 80 becomes 108, leaving its data rows the
        // 80 they need.
        for (int c = 0; treeHeader && c < n && c < treeHeader->count(); ++c)
            treeHeader->resizeSection(c, width[size_t(c)] + (c == treeColumn ? rowIndent(*tree_) : 0));
    }
    // Runs last because it replaces the widths just set when the grid is to be filled.
    fillWidth();
    footer_->update();
}

void Grid::setColumnsFitContents(bool on) {
    fitContents_ = on;
    applyLayout(true);
}

// Returns the width that shows the title, the footer and the measured rows whole, at most 520.
// Only the first 200 rows count, so a longer text further down may be cut.
int Grid::contentsWidth(int column) const {
    if (!model_ || column < 0 || column >= model_->columnCount())
        return 0;
    // The first screens of rows: enough to tell the rows apart without reading every one.
    constexpr int kRowsMeasured = 200;
    constexpr int kWidest = 520;
    const GridColumn& col = model_->column(column);
    const QHeaderView* h = table_->horizontalHeader();
    int widest = h->sectionSizeHint(column);
    // A check box has no text to measure; the title and the column's own width decide, without the
    // upper limit.
    if (col.checkBox)
        return std::max(widest, col.width);
    const QFontMetrics cells = table_->fontMetrics();
    // the view's text margins on both sides, the grid line and a little air
    const int padding =
        2 * (table_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table_) + 1) + 8;
    const int rows = std::min(model_->rowCount(), kRowsMeasured);
    // Shaping a text is what costs. Texts are measured in the order of the sum of their letters'
    // advances, widest first, until no text left can be wider than the widest measured: kerning
    // and ligatures move a text by far less than the margin allowed. Other scripts are measured.
    const QFontMetricsF letters(table_->font());
    std::array<qreal, 0x300> advance{}; // of Latin characters, each looked up once
    struct Candidate {
        QString text;
        qreal estimate;
    };
    std::vector<Candidate> texts;
    texts.reserve(size_t(rows));
    for (int r = 0; r < rows; ++r) {
        QString text = model_->displayText(r, column);
        qreal estimate = 0;
        for (const QChar c : std::as_const(text)) {
            const char16_t u = c.unicode();
            // Characters outside the table make the estimate infinite, which sorts the text to the
            // front, so it is measured rather than skipped on a guess.
            if (u < 0x20 || u >= advance.size()) {
                estimate = std::numeric_limits<qreal>::infinity();
                break;
            }
            // Zero marks an advance not looked up yet; the floor of 0.001 keeps characters without
            // width from being looked up again.
            if (advance[u] == 0)
                advance[u] = std::max(letters.horizontalAdvance(c), qreal(0.001));
            estimate += advance[u];
        }
        texts.push_back({std::move(text), estimate});
    }
    // The descending order is what allows the loop below to stop at the first text that cannot
    // win.
    std::sort(texts.begin(), texts.end(),
              [](const Candidate& a, const Candidate& b) { return a.estimate > b.estimate; });
    constexpr qsizetype kWidthsKept = 4096;
    // Stored widths hold for one font only. The size is checked before measuring, so a call can
    // push the cache somewhat past the limit and the next one empties it.
    if (measuredFont_ != table_->font() || textWidths_.size() > kWidthsKept) {
        textWidths_.clear();
        measuredFont_ = table_->font();
    }
    for (const Candidate& t : texts) {
        // With padding 14 and a widest of 200, an estimate of 170 gives 207.25 and is measured,
        // while 160 gives 196 and ends the loop. It also ends once the limit is reached, as more
        // width would be cut anyway.
        if (t.estimate * 1.125 + 2 + padding <= widest || widest >= kWidest)
            break;
        auto known = textWidths_.constFind(t.text);
        if (known == textWidths_.cend())
            known = textWidths_.insert(t.text, cells.horizontalAdvance(t.text));
        widest = std::max(widest, *known + padding);
    }
    if (col.footer != Summary::None)
        widest = std::max(widest, cells.horizontalAdvance(model_->footerText(column)) + padding);
    return std::min(widest, kWidest);
}

// Spreads the visible columns over the viewport in proportion to what they ask for. Runs after
// each layout and on each resize.
void Grid::fillWidth() {
    if (!fillWidth_ || !model_)
        return;
    QHeaderView* h = header();
    const int available = view()->viewport()->width();
    // What each column asks for: its contents (fitted on the last load) or its own width.
    const int treeColumn = groupColumn_ >= 0 && tree_ ? tree_->treePosition() : -1;
    int total = 0;
    std::vector<std::pair<int, int>> visible; // column, width asked for
    for (int c = 0; c < h->count() && c < model_->columnCount(); ++c)
        if (!h->isSectionHidden(c)) {
            // A column without a width still asks for 1, so it gets a share.
            int w = std::max(1, model_->column(c).width);
            if (fitContents_ && size_t(c) < fitted_.size())
                w = fitted_[size_t(c)] + (c == treeColumn ? rowIndent(*tree_) : 0);
            visible.emplace_back(c, w);
            total += w;
        }
    if (visible.empty() || available <= 0)
        return;
    // Contents wider than the grid keep their widths: the grid scrolls rather than cut them.
    if (fitContents_ && total >= available) {
        // The widths are set again because an earlier fill in a wider grid may have stretched the
        // columns.
        for (const auto& [c, w] : visible)
            h->resizeSection(c, w);
        return;
    }
    int used = 0;
    for (size_t i = 0; i < visible.size(); ++i) {
        const auto [c, asked] = visible[i];
        // The last column takes the rest, so rounding leaves no gap: three columns asking for 100
        // each in 400 get 133, 133 and 134.
        const int w = i + 1 == visible.size() ? available - used : asked * available / total;
        h->resizeSection(c, std::max(w, 8));
        used += w;
    }
}

// Translates a dataset row into an index of the view in use. A negative row gives an invalid
// index, which syncFromQuery takes as no current row.
QModelIndex Grid::viewIndexOfRow(int row, int column) const {
    if (!model_ || row < 0)
        return {};
    if (groupColumn_ >= 0)
        return groupModel_->indexOfDatasetRow(row, column);
    return model_->index(row, column);
}

// Moves the view to the query's row. While syncing_ is set the call returns at once, which breaks
// the circle with onViewCurrentChanged.
void Grid::syncFromQuery() {
    if (syncing_ || !model_)
        return;
    syncing_ = true;
    const int row = query_ && query_->isActive() ? query_->recNo() : -1;
    QAbstractItemView* v = view();
    const QModelIndex current = v->currentIndex();
    // The column is kept, so moving through the dataset stays in the same cell column. On a
    // group's caption row the column says nothing, and the first visible one is used.
    int column = current.isValid() ? current.column() : firstVisibleColumn();
    if (current.isValid() && groupColumn_ >= 0 && groupModel_->rowKind(current) != RowKind::Data)
        column = firstVisibleColumn();
    const QModelIndex target = viewIndexOfRow(row, column);
    if (!target.isValid()) {
        v->selectionModel()->clearCurrentIndex();
    } else if (target != current) {
        v->selectionModel()->setCurrentIndex(target,
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // QTreeView::scrollTo opens collapsed parents, so a row in a closed group becomes current
        // without being scrolled to.
        if (groupColumn_ < 0 || tree_->isExpanded(target.parent()))
            v->scrollTo(target);
    }
    syncing_ = false;
}

// Moves the query to the row chosen in the view. If the query does not end up there, the view is
// put back through a timer, after the selection model has finished with the present change.
void Grid::onViewCurrentChanged(const QModelIndex& current) {
    if (syncing_ || !query_ || !query_->isActive() || !current.isValid())
        return;
    const int row = groupColumn_ >= 0 ? groupModel_->datasetRow(current) : current.row();
    // Group rows have no dataset row, and a move between columns of the same row needs nothing
    // from the query.
    if (row < 0 || row == query_->recNo())
        return;
    // Held during the move, so the query's currentRowChanged does not run syncFromQuery while the
    // view is still changing.
    syncing_ = true;
    dispatch([&] { query_->moveTo(row); });
    syncing_ = false;
    // A refused move (validation on leaving the row) puts the view back on the dataset's row.
    if (query_ && query_->recNo() != row)
        QTimer::singleShot(0, this, &Grid::syncFromQuery);
}

// Returns false only when there is no current cell. On the last cell of the last row it stays put
// and still returns true.
bool Grid::moveToNextColumn() {
    QAbstractItemView* v = view();
    const QModelIndex current = v->currentIndex();
    if (!current.isValid())
        return false;
    const QHeaderView* h = header();
    // Walks in visual order past hidden columns: with C, A, B on screen and A hidden, C is
    // followed by B.
    for (int vi = h->visualIndex(current.column()) + 1; vi < h->count(); ++vi) {
        const int logical = h->logicalIndex(vi);
        if (!h->isSectionHidden(logical)) {
            v->setCurrentIndex(current.sibling(current.row(), logical));
            return true;
        }
    }
    const int first = firstVisibleColumn();
    // In this mode the step past the last column wraps to the first one of the same row; otherwise
    // it goes on to the next row.
    if (enterKey_ == EnterKey::NextColumn) {
        v->setCurrentIndex(current.sibling(current.row(), first));
        return true;
    }
    QModelIndex next;
    if (groupColumn_ < 0) {
        if (current.row() + 1 < model_->rowCount())
            next = model_->index(current.row() + 1, first);
    } else {
        // indexBelow follows the rows as displayed, so captions are stepped over and rows inside
        // closed groups are not entered.
        for (QModelIndex i = tree_->indexBelow(current); i.isValid(); i = tree_->indexBelow(i))
            if (groupModel_->rowKind(i) == RowKind::Data) {
                next = i.siblingAtColumn(first);
                break;
            }
    }
    // Making the cell current also moves the query, through onViewCurrentChanged.
    if (next.isValid())
        v->setCurrentIndex(next);
    return true;
}

bool Grid::eventFilter(QObject* watched, QEvent* event) {
    QAbstractItemView* v = view();
    if (event->type() == QEvent::KeyPress && watched == v && enterKey_ != EnterKey::Default) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The keypad's Enter carries KeypadModifier, which is removed so it acts like Return. With
        // Shift, Ctrl or Alt the key goes on to the view.
        const auto mods = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
            moveToNextColumn();
            // The key is consumed even if no cell was current, so the view does not act on it as
            // well.
            return true;
        }
    }
    // The viewport also changes width when a vertical scroll bar comes or goes, which resizeEvent
    // of the grid does not see.
    if (event->type() == QEvent::Resize && watched == v->viewport())
        fillWidth();
    return QWidget::eventFilter(watched, event);
}

void Grid::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    fillWidth();
}

} // namespace ui
