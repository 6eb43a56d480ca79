#pragma once

#include "platform/ui/GridModel.h"

#include <QAbstractItemModel>
#include <QPointer>

#include <vector>

namespace ui {

// Tree over a GridModel grouped by one column: a group row per distinct value (ordered by the
// value), the group's dataset rows under it in dataset order, and a group-footer row with the
// group summaries when any column has one. Rebuilt when rows come or go or a group value changes.
class GroupModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit GroupModel(GridModel* source, QObject* parent = nullptr);

    GridModel* source() const { return source_; }
    void setGroupColumn(int column); // -1: no grouping (one row per dataset row at top level)
    int groupColumn() const { return groupColumn_; }

    int groupCount() const { return int(groups_.size()); }
    const QString& groupText(int group) const { return groups_.at(size_t(group)).text; }
    const std::vector<int>& groupRows(int group) const { return groups_.at(size_t(group)).rows; }
    QString groupFooterText(int group, int column) const;

    // The index showing a dataset row (column given), invalid when none.
    QModelIndex indexOfDatasetRow(int row, int column = 0) const;
    // The dataset row an index shows, -1 for group and footer rows.
    int datasetRow(const QModelIndex& index) const;
    RowKind rowKind(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    struct Group {
        QString text;
        std::vector<int> rows;
    };
    void rebuild();
    void build();
    void onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    bool hasFooterRow() const;

    QPointer<GridModel> source_;
    int groupColumn_ = -1;
    std::vector<Group> groups_;
    std::vector<int> rowGroup_; // dataset row -> group
    std::vector<int> rowPos_;   // dataset row -> position inside its group
};

} // namespace ui
