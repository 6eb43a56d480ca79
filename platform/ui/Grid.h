#pragma once

#include "platform/ui/GridModel.h"
#include "platform/ui/GroupModel.h"

#include <QAbstractItemView>
#include <QFont>
#include <QHash>
#include <QHeaderView>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <set>
#include <vector>

class QAbstractItemView;
class QSplitter;
class QTableView;
class QTreeView;

namespace ui {

// Shares the splitter's length between its widgets by relative weights, as soon as it has a length
// of its own (and again whenever it is set anew); later resizes keep the proportions.
void shareSplitter(QSplitter* splitter, QList<int> weights);

// Header that paints a band row (captions over groups of columns) above the column titles.
// Columns without a band take the full height. Clicks on the band row are not title clicks.
class BandedHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit BandedHeader(QWidget* parent = nullptr);
    void setGridModel(GridModel* model);
    int bandHeight() const;
    // Left and width (viewport coordinates) of a band over its visible columns; nullopt if none.
    std::optional<std::pair<int, int>> bandSpan(int band) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;
    void changeEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    bool hasBands() const;
    QPointer<GridModel> model_;
    bool pressedInBand_ = false;
    // Title sizes by text: measuring lays the text out, and every reload measures the titles again.
    mutable QHash<QString, QSize> measured_;
    mutable bool measuredWithIndicator_ = false;
};

// Footer row under a grid: each column's summary, aligned with the header's sections.
class GridFooter : public QWidget {
    Q_OBJECT
public:
    GridFooter(QHeaderView* header, GridModel* model, QWidget* parent = nullptr);
    void setHeader(QHeaderView* header);
    void setModel(GridModel* model);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QPointer<QHeaderView> header_;
    QPointer<GridModel> model_;
};

// A data grid over a dataset: banded titles, title clicks (the framework sorts on the server),
// check columns written through the dataset, footer summaries, grouping by a column with group
// footers, a master/detail level, current row kept in step with the dataset, uniform row heights.
class Grid : public QWidget {
    Q_OBJECT
public:
    explicit Grid(QWidget* parent = nullptr);
    ~Grid() override;

    void setQuery(db::Query* query);
    db::Query* query() const;
    GridModel* model() const { return model_; }

    // Columns (see GridColumn); by default the visible fields of the query.
    void setColumns(std::vector<GridColumn> columns);
    int addColumn(GridColumn column);
    int addBand(const QString& caption);
    int columnIndex(const QString& fieldName) const;
    void setColumnVisible(const QString& fieldName, bool visible);
    bool isColumnVisible(const QString& fieldName) const;

    // Cell editing through the grid (check columns are clickable regardless).
    void setEditable(bool editable);
    void setReadOnly(bool readOnly) { setEditable(!readOnly); }
    void setFooterVisible(bool visible);
    bool footerVisible() const;
    // Column widths scaled to fill the grid's width (with setColumnsFitContents, contents wider than
    // the grid keep their widths and the grid scrolls).
    void setColumnsFillWidth(bool on);
    // Column widths follow what they show: the title, the footer and the values of the first rows,
    // measured again after every load. A check column keeps its own width when that is wider.
    void setColumnsFitContents(bool on);
    // Width the column's contents ask for (what setColumnsFitContents gives it).
    int contentsWidth(int column) const;
    // What Enter does in the grid (while no cell editor is open).
    enum class EnterKey {
        Default,           // the view's own handling
        NextColumn,        // next visible column; from the last one, the first column of the same row
        NextColumnNextRow, // next visible column; from the last one, the first column of the next row
    };
    void setEnterKey(EnterKey mode) { enterKey_ = mode; }
    EnterKey enterKey() const { return enterKey_; }

    // Shows a sort indicator on a column (title clicks themselves never sort here).
    void setSortIndicator(const QString& fieldName, Qt::SortOrder order);
    void clearSortIndicator();
    // Direction shown on a column, nullopt when it shows none.
    std::optional<Qt::SortOrder> sortIndicator(const QString& fieldName) const;

    // Grouping by a column (empty: none). Groups start collapsed.
    void setGroupColumn(const QString& fieldName);
    QString groupColumn() const;
    void expandAll();
    void collapseAll();
    GroupModel* groupModel() const { return groupModel_; }

    // A detail level: a grid under this one over a query that follows this grid's query
    // (db::Query::setMasterSource). The returned grid belongs to this one.
    Grid* addDetailLevel(db::Query* detail);
    Grid* detailGrid() const { return detail_; }
    // How the height is shared between this level and its detail level (relative weights).
    void setDetailShare(int master, int detail);
    // A master row shows the detail level while it is expanded; every row is, after each load.
    void setDetailExpanded(int row, bool expanded);
    bool isDetailExpanded(int row) const;

    // The view on screen: the table, or the tree while grouped.
    QAbstractItemView* view() const;
    QTableView* tableView() const { return table_; }
    // The tree that shows the groups; made on first use.
    QTreeView* treeView() { return tree(); }
    BandedHeader* header() const;
    GridFooter* footer() const { return footer_; }

    // Current cell: dataset row follows the query; the column is the grid's.
    int currentColumn() const;
    void setCurrentColumn(int column);

signals:
    void titleClicked(const QString& fieldName, int column);
    // A data row was double-clicked (the dataset is already on it).
    void doubleClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QTreeView* tree();
    void watchView(QAbstractItemView* view, BandedHeader* header);
    QAbstractItemView::EditTriggers editTriggers() const;
    void applyLayout(bool widths);
    void attachTree();
    void onGroupsReset();
    void fillWidth();
    void syncFromQuery();
    void onViewCurrentChanged(const QModelIndex& current);
    bool moveToNextColumn();
    void connectView(QAbstractItemView* view, BandedHeader* header);
    QModelIndex viewIndexOfRow(int row, int column) const;
    int firstVisibleColumn() const;
    void restoreSortIndicator();
    void showDetailOfCurrentRow();

    QPointer<db::Query> query_;
    GridModel* model_ = nullptr;
    GroupModel* groupModel_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QWidget* levelBox_ = nullptr;
    QTableView* table_ = nullptr;
    QTreeView* tree_ = nullptr;
    GridFooter* footer_ = nullptr;
    Grid* detail_ = nullptr;
    bool footerWanted_ = false;
    bool fillWidth_ = false;
    bool fitContents_ = false;
    std::vector<int> fitted_; // widths given by the contents on the last layout
    // Widths of the texts measured in `measuredFont_`: a reload shows mostly the same texts.
    mutable QHash<QString, int> textWidths_;
    mutable QFont measuredFont_;
    EnterKey enterKey_ = EnterKey::Default;
    bool syncing_ = false;
    bool editable_ = false;
    int groupColumn_ = -1;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    QStringList expandedGroups_;
    std::set<int> collapsedDetailRows_;
    int appliedSections_ = -1;
    std::vector<QMetaObject::Connection> queryConnections_;
    std::vector<QMetaObject::Connection> treeConnections_;
};

} // namespace ui
