/*
 * Turns a flat table model into a two-level tree by putting rows that show the same text in one
 * column under a common parent. build() derives the groups, with their dataset row numbers, and
 * two reverse tables from dataset row to group and position. Index lookups go through these
 * tables, while data rows are read from and written to the source itself. The stored numbers go
 * stale when source rows or columns come or go, so those signals cause a full rebuild inside a
 * model reset.
 */
#include "platform/ui/GroupModel.h"

#include "platform/db/Query.h"

#include <QBrush>
#include <QFont>
#include <QPalette>

#include <algorithm>
#include <unordered_map>

namespace ui {

namespace {
// Internal id of top-level indexes. A child carries its group number plus one, so a child of group
// 0 has id 1 and can't be taken for a top-level row.
constexpr quintptr TopLevel = 0;
}

GroupModel::GroupModel(GridModel* source, QObject* parent)
    : QAbstractItemModel(parent)
    , source_(source) {
    connect(source, &QAbstractItemModel::modelReset, this, &GroupModel::rebuild);
    connect(source, &QAbstractItemModel::rowsInserted, this, &GroupModel::rebuild);
    connect(source, &QAbstractItemModel::rowsRemoved, this, &GroupModel::rebuild);
    connect(source, &QAbstractItemModel::columnsInserted, this, &GroupModel::rebuild);
    connect(source, &QAbstractItemModel::columnsRemoved, this, &GroupModel::rebuild);
    connect(source, &QAbstractItemModel::dataChanged, this, &GroupModel::onDataChanged);
    // Columns map one to one onto the source's, so the section numbers can be forwarded unchanged.
    connect(source, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
    // No view can be attached yet, so the first build needs no reset around it.
    build();
}

void GroupModel::setGroupColumn(int column) {
    beginResetModel();
    groupColumn_ = column;
    build();
    endResetModel();
}

void GroupModel::rebuild() {
    beginResetModel();
    build();
    endResetModel();
}

// Must run inside beginResetModel/endResetModel once views may be attached, because it replaces
// the tables that existing indexes refer to. Returning early leaves the tables empty: with group
// column -1 the source rows are then shown directly, while a column out of range or without a
// field gives a tree with no rows.
void GroupModel::build() {
    groups_.clear();
    rowGroup_.clear();
    rowPos_.clear();
    if (!source_)
        return;
    if (groupColumn_ < 0 || groupColumn_ >= source_->columnCount() || source_->datasetField(groupColumn_) < 0)
        return;
    const int n = source_->rowCount();
    rowGroup_.assign(size_t(n), -1);
    rowPos_.assign(size_t(n), -1);
    const int field = source_->datasetField(groupColumn_);
    const db::Query* query = source_->query();
    std::unordered_map<QString, int> byText;
    std::vector<QVariant> values;
    for (int r = 0; r < n; ++r) {
        // The displayed text is the key, not the raw value: if the column's format shows both
        // 1.001 and 1.004 as "1.00", they share a group. The first row met supplies the value that
        // the group is sorted by.
        const QString text = source_->displayText(r, groupColumn_);
        auto [it, added] = byText.try_emplace(text, int(groups_.size()));
        if (added) {
            groups_.push_back({text, {}});
            values.push_back(query->valueAt(r, field));
        }
        groups_[size_t(it->second)].rows.push_back(r);
    }
    // Groups in the order of their values: nulls first, numbers and dates by value, texts by locale.
    std::vector<int> order(groups_.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    // Typed values are compared as such, so 9 comes before 10 although the text "10" sorts before
    // "9". Strings, and pairs that QVariant can't order, fall through to the locale comparison of
    // the group texts.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const QVariant& x = values[size_t(a)];
        const QVariant& y = values[size_t(b)];
        const bool nx = db::isNullValue(x), ny = db::isNullValue(y);
        if (nx || ny)
            return nx && !ny;
        if (x.typeId() != QMetaType::QString && y.typeId() != QMetaType::QString) {
            const QPartialOrdering c = QVariant::compare(x, y);
            if (c == QPartialOrdering::Less)
                return true;
            if (c == QPartialOrdering::Greater || c == QPartialOrdering::Equivalent)
                return false;
        }
        return groups_[size_t(a)].text.localeAwareCompare(groups_[size_t(b)].text) < 0;
    });
    std::vector<Group> sorted;
    sorted.reserve(groups_.size());
    // order[k] is the old number of the group that belongs at place k, so moving in this sequence
    // yields the sorted list.
    for (int i : order)
        sorted.push_back(std::move(groups_[size_t(i)]));
    groups_ = std::move(sorted);
    // Fills the reverse tables only now, since sorting has changed the group numbers. With groups
    // holding rows {0, 2} and {1}, rowGroup_ becomes {0, 1, 0} and rowPos_ becomes {0, 0, 1}.
    for (size_t g = 0; g < groups_.size(); ++g)
        for (size_t p = 0; p < groups_[g].rows.size(); ++p) {
            rowGroup_[size_t(groups_[g].rows[p])] = int(g);
            rowPos_[size_t(groups_[g].rows[p])] = int(p);
        }
}

// Works in two passes: the first checks that every changed row still belongs to its group, the
// second announces the changes. One row whose text no longer matches forces a rebuild, and its
// reset makes single notifications needless.
void GroupModel::onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight) {
    if (!source_)
        return;
    if (groupColumn_ < 0) {
        emit dataChanged(index(topLeft.row(), topLeft.column()),
                         index(bottomRight.row(), bottomRight.column()));
        return;
    }
    for (int r = topLeft.row(); r <= bottomRight.row(); ++r) {
        if (r < 0 || r >= int(rowGroup_.size()) || rowGroup_[size_t(r)] < 0 ||
            source_->displayText(r, groupColumn_) != groups_[size_t(rowGroup_[size_t(r)])].text) {
            rebuild();
            return;
        }
    }
    // Neighbouring dataset rows may lie in different groups, so each row is announced separately
    // under its own parent.
    for (int r = topLeft.row(); r <= bottomRight.row(); ++r) {
        const int g = rowGroup_[size_t(r)];
        const QModelIndex parent = index(g, 0);
        emit dataChanged(index(rowPos_[size_t(r)], topLeft.column(), parent),
                         index(rowPos_[size_t(r)], bottomRight.column(), parent));
        // The footer summarises the group's rows, so a changed cell can alter it. It sits just
        // after the last data row, at position rows.size().
        if (hasFooterRow()) {
            const int footer = int(groups_[size_t(g)].rows.size());
            emit dataChanged(index(footer, 0, parent), index(footer, columnCount() - 1, parent));
        }
    }
}

// Holds for the whole tree: either every group has a footer row or none has.
bool GroupModel::hasFooterRow() const {
    return source_ && source_->hasGroupFooter();
}

QString GroupModel::groupFooterText(int group, int column) const {
    if (!source_ || group < 0 || group >= int(groups_.size()) || column < 0 ||
        column >= source_->columnCount())
        return {};
    const Summary kind = source_->column(column).groupFooter;
    if (kind == Summary::None)
        return {};
    // Passing the group's row list limits the summary to this group.
    return source_->formatSummary(column, kind, source_->summary(column, kind, &groups_[size_t(group)].rows));
}

QModelIndex GroupModel::indexOfDatasetRow(int row, int column) const {
    if (!source_ || row < 0)
        return {};
    if (groupColumn_ < 0)
        return row < source_->rowCount() ? index(row, column) : QModelIndex();
    if (row >= int(rowGroup_.size()) || rowGroup_[size_t(row)] < 0)
        return {};
    // The parent is taken at column 0 because rowCount() gives children only to that column; any
    // other would make index() return an invalid index.
    return index(rowPos_[size_t(row)], column, index(rowGroup_[size_t(row)], 0));
}

int GroupModel::datasetRow(const QModelIndex& idx) const {
    if (!idx.isValid())
        return -1;
    if (groupColumn_ < 0)
        return idx.internalId() == TopLevel ? idx.row() : -1;
    if (idx.internalId() == TopLevel)
        return -1;
    const auto& rows = groups_[size_t(idx.internalId() - 1)].rows;
    // The footer's position equals rows.size(), one past the last data row, and so gives -1.
    return idx.row() < int(rows.size()) ? rows[size_t(idx.row())] : -1;
}

// Without grouping, every row counts as Data, and so does an invalid index.
RowKind GroupModel::rowKind(const QModelIndex& idx) const {
    if (groupColumn_ < 0 || !idx.isValid())
        return RowKind::Data;
    if (idx.internalId() == TopLevel)
        return RowKind::Group;
    return datasetRow(idx) < 0 ? RowKind::GroupFooter : RowKind::Data;
}

// The bounds check relies on rowCount(parent), which is 0 for data and footer rows, so nothing can
// be nested below the second level.
QModelIndex GroupModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= columnCount() || row >= rowCount(parent))
        return {};
    if (!parent.isValid())
        return createIndex(row, column, TopLevel);
    return createIndex(row, column, quintptr(parent.row()) + 1);
}

QModelIndex GroupModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == TopLevel)
        return {};
    // Undoes the plus one from index(): id 3 leads to group 2. The parent is given at column 0,
    // the only column that has children.
    return createIndex(int(child.internalId() - 1), 0, TopLevel);
}

int GroupModel::rowCount(const QModelIndex& parent) const {
    if (!source_)
        return 0;
    if (!parent.isValid())
        return groupColumn_ < 0 ? source_->rowCount() : int(groups_.size());
    if (groupColumn_ < 0 || parent.internalId() != TopLevel || parent.column() != 0 ||
        parent.row() >= int(groups_.size()))
        return 0;
    return int(groups_[size_t(parent.row())].rows.size()) + (hasFooterRow() ? 1 : 0);
}

int GroupModel::columnCount(const QModelIndex&) const {
    return source_ ? source_->columnCount() : 0;
}

QVariant GroupModel::data(const QModelIndex& idx, int role) const {
    if (!idx.isValid() || !source_)
        return {};
    switch (rowKind(idx)) {
    case RowKind::Data:
        return source_->data(source_->index(datasetRow(idx), idx.column()), role);
    case RowKind::Group: {
        const Group& g = groups_[size_t(idx.row())];
        // Every column of a group row returns the same caption, such as "City : Paris" for a
        // column headed "City".
        if (role == Qt::DisplayRole)
            return source_->headerData(groupColumn_, Qt::Horizontal).toString() + QStringLiteral(" : ") +
                   g.text;
        if (role == RowKindRole)
            return int(RowKind::Group);
        if (role == DatasetRowRole)
            return -1;
        return {};
    }
    case RowKind::GroupFooter:
        if (role == Qt::DisplayRole)
            return groupFooterText(int(idx.internalId() - 1), idx.column());
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (role == Qt::FontRole) {
            QFont f;
            f.setBold(true);
            return f;
        }
        if (role == Qt::BackgroundRole)
            return QBrush(QPalette().color(QPalette::AlternateBase));
        if (role == RowKindRole)
            return int(RowKind::GroupFooter);
        if (role == DatasetRowRole)
            return -1;
        return {};
    }
    return {};
}

QVariant GroupModel::headerData(int section, Qt::Orientation orientation, int role) const {
    return source_ ? source_->headerData(section, orientation, role) : QVariant();
}

Qt::ItemFlags GroupModel::flags(const QModelIndex& idx) const {
    if (!idx.isValid() || !source_)
        return Qt::NoItemFlags;
    switch (rowKind(idx)) {
    case RowKind::Data:
        return source_->flags(source_->index(datasetRow(idx), idx.column()));
    case RowKind::Group:
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    case RowKind::GroupFooter:
        // Enabled but not selectable, unlike group rows.
        return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    }
    return Qt::NoItemFlags;
}

bool GroupModel::setData(const QModelIndex& idx, const QVariant& value, int role) {
    if (!source_ || rowKind(idx) != RowKind::Data)
        return false;
    // If the source reports the written cell as changed and its group text differs,
    // onDataChanged() rebuilds the tree, so idx must not be used after this call.
    return source_->setData(source_->index(datasetRow(idx), idx.column()), value, role);
}

} // namespace ui
