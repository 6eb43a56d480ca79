#pragma once

#include "platform/db/Query.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

namespace ui {

enum class Summary { None, Sum, Count, Min, Max, Average };

// One grid column, bound to a field by name.
struct GridColumn {
    QString fieldName{};
    QString caption{}; // empty: the field's display label
    int width = 80;
    Qt::Alignment alignment = {}; // none: numbers right, others left
    Qt::Alignment headerAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool visible = true;
    bool readOnly = false;
    bool checkBox = false;   // values 1/0; a click writes through the dataset at once
    QString displayFormat{}; // empty: the field's display format
    int band = -1;           // index of the band above it (Grid::addBand); -1: none
    Summary footer = Summary::None;
    Summary groupFooter = Summary::None;
    QString summaryFormat{}; // empty: the column's format ("0" for counts)
    QColor color{};          // background of its cells and title; invalid: the grid's own
};

// Model roles beyond Qt's.
enum GridRole {
    FieldNameRole = Qt::UserRole + 1, // headerData: the column's field name
    DatasetRowRole,                   // data: the dataset row shown (-1 for group rows)
    RowKindRole,                      // data: RowKind
};
enum class RowKind { Data, Group, GroupFooter };

// Table model over a dataset: values are read lazily from the query (no per-row work to show a
// screen), and the query's signals keep it current. Without column definitions, the visible
// fields of the open query are the columns.
class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit GridModel(db::Query* query, QObject* parent = nullptr);

    db::Query* query() const { return query_; }

    void setColumns(std::vector<GridColumn> columns);
    int addColumn(GridColumn column);
    const std::vector<GridColumn>& columns() const { return columns_; }
    // False while the columns are the query's fields (no definitions given).
    bool hasColumnDefinitions() const { return !autoColumns_; }
    const GridColumn& column(int index) const { return columns_.at(size_t(index)); }
    // Index of the column bound to a field (case-insensitive), -1 when none.
    int columnIndex(const QString& fieldName) const;
    QString fieldName(int column) const;
    void setColumnVisible(int column, bool visible);
    void setColumnCaption(int column, const QString& caption);

    // Grid-level editing (cells of columns that are not read-only); check columns are always
    // clickable unless read-only.
    void setEditable(bool editable) { editable_ = editable; }
    bool editable() const { return editable_; }
    // After a cell edit, post the row at once (otherwise it stays in edit mode).
    void setImmediatePost(bool on) { immediatePost_ = on; }

    // Bands: captions of the header row above the columns.
    int addBand(const QString& caption);
    const QStringList& bands() const { return bands_; }
    void setBandCaption(int band, const QString& caption);
    // Background of a band's caption (invalid: the header's own look).
    void setBandColor(int band, const QColor& color);
    QColor bandColor(int band) const;

    // Column of the dataset field shown in a column, -1 when the field is missing.
    int datasetField(int column) const;
    // Text of a value as the column shows it.
    QString displayText(int row, int column) const;
    QString formatValue(int column, const QVariant& value) const;

    // Summary over dataset rows (all rows when rows is empty); nullopt when nothing to summarise.
    std::optional<double> summary(int column, Summary kind, const std::vector<int>* rows = nullptr) const;
    // Footer summary of a column, formatted; cached until the data changes.
    QString footerText(int column) const;
    QString formatSummary(int column, Summary kind, std::optional<double> value) const;
    bool hasFooter() const;
    bool hasGroupFooter() const;

    // Writes a value into a dataset row through the dataset: move, edit, set, post (for check
    // columns and when immediate post is on). Exceptions propagate.
    void writeValue(int row, int column, const QVariant& value, bool post);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // A dataset that fetches on demand gives its further rows as the view scrolls to them.
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // Every row is needed at once (grouping, summaries other than counts): a dataset that fetches
    // on demand is fetched whole after each opening.
    void setNeedsAllRows(bool on);

signals:
    // Column definitions changed (visibility, widths, bands): views re-apply their layout.
    void layoutSettingsChanged();
    // Footer values may have changed.
    void summariesChanged();

private:
    void fitAutoColumns();
    void onReset();
    void onRowChanged(int row);
    void onRowInserted(int row);
    void onRowRemoved(int row);
    void onRowsFetched(int first, int last);
    bool needsAllRows() const;
    void resolveFields();
    int datasetRow(int modelRow) const;
    void invalidateSummaries();

    QPointer<db::Query> query_;
    std::vector<GridColumn> columns_;
    bool autoColumns_ = true;
    std::vector<int> fieldIndex_;
    QStringList bands_;
    std::vector<QColor> bandColors_;
    int rows_ = 0;
    int pendingInsert_ = -1;
    int pendingRemove_ = -1;
    bool editable_ = false;
    bool immediatePost_ = true;
    bool needsAllRows_ = false;
    bool resetting_ = false;
    mutable std::vector<std::optional<QString>> footerCache_;
};

} // namespace ui
