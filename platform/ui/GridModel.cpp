/*
 * Presents the rows of a db::Query to Qt's views as a table: column settings, bands and cached
 * footer texts are held here, while cell values are read from the query on demand. The query's
 * signals drive it. A reset rebuilds the field indexes and the row count, and single-row changes
 * or fetched batches become the matching model notifications, with a full reset when the counts do
 * not fit. rows_ is the number of rows the views know of, which can differ from the query's record
 * count until a signal has been handled. Edits go the other way, from setData through writeValue
 * into the query.
 */
#include "platform/ui/GridModel.h"

#include <QBrush>
#include <QFontMetrics>
#include <QGuiApplication>

#include "platform/core/Errors.h"
#include "platform/core/Format.h"
#include "platform/db/Query.h"
#include "platform/ui/Application.h"
#include "platform/ui/DataControls.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

bool isNumeric(db::FieldType type) {
    return type == db::FieldType::Float || type == db::FieldType::Integer || type == db::FieldType::LargeInt;
}

bool isDate(db::FieldType type) {
    return type == db::FieldType::Date || type == db::FieldType::DateTime;
}

std::optional<double> numberOf(const QVariant& v) {
    if (db::isNullValue(v))
        return std::nullopt;
    bool ok = false;
    // Text that does not convert directly gets a second try in the display locale, so "1,5" still
    // counts as a number where the comma is the decimal sign. Anything that fails both tries
    // yields nullopt, which summary() skips.
    double d = v.toDouble(&ok);
    if (!ok)
        d = core::displayLocale().toDouble(v.toString().trimmed(), &ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

} // namespace

GridModel::GridModel(db::Query* query, QObject* parent)
    : QAbstractTableModel(parent)
    , query_(query) {
    if (!query)
        return;
    connect(query, &db::Query::reset, this, &GridModel::onReset);
    connect(query, &db::Query::rowChanged, this, &GridModel::onRowChanged);
    connect(query, &db::Query::rowInserted, this, &GridModel::onRowInserted);
    connect(query, &db::Query::rowRemoved, this, &GridModel::onRowRemoved);
    connect(query, &db::Query::rowsFetched, this, &GridModel::onRowsFetched);
    // The columns outlive the query, but with no rows and every field index at -1, so titles fall
    // back to the caption or the field name.
    connect(query, &QObject::destroyed, this, [this] {
        beginResetModel();
        rows_ = 0;
        fieldIndex_.assign(columns_.size(), -1);
        endResetModel();
    });
    // The query may already be open, in which case no reset signal would come to fill the model.
    onReset();
}

void GridModel::setColumns(std::vector<GridColumn> columns) {
    beginResetModel();
    columns_ = std::move(columns);
    autoColumns_ = false;
    resolveFields();
    if (query_ && query_->canFetchMore() && needsAllRows()) {
        // fetchAll runs inside the model reset, so onRowsFetched must not start a row insertion of
        // its own. The flag makes it return at once, and the row count is taken afterwards in one
        // go.
        resetting_ = true;
        dispatch([this] { query_->fetchAll(); });
        resetting_ = false;
        rows_ = query_->recordCount();
    }
    footerCache_.clear();
    endResetModel();
    emit layoutSettingsChanged();
}

int GridModel::addColumn(GridColumn column) {
    // The first column added by hand replaces the automatic ones, which needs a full reset; it
    // gets index 0. Later columns are plain insertions at the end.
    if (autoColumns_) {
        beginResetModel();
        columns_.clear();
        autoColumns_ = false;
        columns_.push_back(std::move(column));
        resolveFields();
        endResetModel();
    } else {
        const int at = int(columns_.size());
        beginInsertColumns({}, at, at);
        columns_.push_back(std::move(column));
        resolveFields();
        endInsertColumns();
    }
    footerCache_.clear();
    emit layoutSettingsChanged();
    return int(columns_.size()) - 1;
}

// Field names match without regard to case, and with duplicates the first column wins.
int GridModel::columnIndex(const QString& fieldName) const {
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

QString GridModel::fieldName(int column) const {
    return column >= 0 && column < int(columns_.size()) ? columns_[size_t(column)].fieldName : QString();
}

// Hiding changes only the setting: the column stays in the model and keeps its index, so the
// columns after it do not shift.
void GridModel::setColumnVisible(int column, bool visible) {
    if (column < 0 || column >= int(columns_.size()) || columns_[size_t(column)].visible == visible)
        return;
    columns_[size_t(column)].visible = visible;
    emit layoutSettingsChanged();
}

void GridModel::setColumnCaption(int column, const QString& caption) {
    if (column < 0 || column >= int(columns_.size()))
        return;
    columns_[size_t(column)].caption = caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

int GridModel::addBand(const QString& caption) {
    bands_ << caption;
    emit layoutSettingsChanged();
    return int(bands_.size()) - 1;
}

void GridModel::setBandCaption(int band, const QString& caption) {
    if (band < 0 || band >= bands_.size())
        return;
    bands_[band] = caption;
    emit layoutSettingsChanged();
}

void GridModel::setBandColor(int band, const QColor& color) {
    if (band < 0 || band >= bands_.size())
        return;
    // The colour list grows only when a band is coloured. Colouring band 2 first makes three
    // entries, the first two invalid colours, which is also what bandColor returns for bands
    // beyond the list.
    if (bandColors_.size() <= size_t(band))
        bandColors_.resize(size_t(band) + 1);
    bandColors_[size_t(band)] = color;
    emit layoutSettingsChanged();
}

QColor GridModel::bandColor(int band) const {
    return band >= 0 && size_t(band) < bandColors_.size() ? bandColors_[size_t(band)] : QColor();
}

// Returns -1 for a bad column, a missing query or a column without a matching field. A result of 0
// or more therefore also guarantees that query_ can be used and that the column is a valid index
// into columns_; callers rely on both.
int GridModel::datasetField(int column) const {
    if (column < 0 || column >= int(fieldIndex_.size()) || !query_)
        return -1;
    // While the dataset holds its notifications back it may have been reopened with other fields.
    const int f = fieldIndex_[size_t(column)];
    return f < query_->fieldCount() ? f : -1;
}

// Keeps fieldIndex_ as long as columns_, so it has to run after the list of columns changes or the
// query is reopened. While the query is closed every entry is -1 and the cells are blank.
void GridModel::resolveFields() {
    fieldIndex_.assign(columns_.size(), -1);
    if (!query_ || !query_->isActive())
        return;
    for (size_t i = 0; i < columns_.size(); ++i)
        if (db::Field* f = query_->findField(columns_[i].fieldName))
            fieldIndex_[i] = f->index();
}

bool GridModel::needsAllRows() const {
    // Group footers count only while grouped, and grouping asks for every row itself.
    return needsAllRows_ || std::any_of(columns_.begin(), columns_.end(), [](const GridColumn& c) {
               // Count is left out because summary() can get it from the server without loading
               // the rows. The other kinds are computed here from the values and would be wrong on
               // a partly fetched query.
               return c.footer != Summary::None && c.footer != Summary::Count;
           });
}

void GridModel::setNeedsAllRows(bool on) {
    needsAllRows_ = on;
    if (on && query_ && query_->canFetchMore())
        dispatch([this] { query_->fetchAll(); });
}

void GridModel::onRowsFetched(int first, int last) {
    // A batch is appended only if it starts right after the known rows and ends at the query's
    // last one. With rows_ at 50, a batch 50 to 99 fits when the query holds 100 records;
    // otherwise the model is rebuilt.
    if (resetting_ || first != rows_ || last < first || !query_ || query_->recordCount() != last + 1) {
        if (!resetting_)
            onReset();
        return;
    }
    beginInsertRows({}, first, last);
    rows_ = last + 1;
    endInsertRows();
    invalidateSummaries();
}

bool GridModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && query_ && query_->canFetchMore();
}

void GridModel::fetchMore(const QModelIndex& parent) {
    // Nothing is inserted here: the new rows enter the model through onRowsFetched, when the query
    // reports them.
    if (canFetchMore(parent))
        dispatch([this] { query_->fetchMore(); });
}

// The order matters: the rows are fetched first, then the automatic columns are rebuilt, then
// their fields resolved and rows counted, because fitAutoColumns reads cell texts through both.
// The signals follow endResetModel, so that listeners see the finished state.
void GridModel::onReset() {
    beginResetModel();
    if (query_ && query_->canFetchMore() && needsAllRows()) {
        resetting_ = true;
        dispatch([this] { query_->fetchAll(); });
        resetting_ = false;
    }
    const bool active = query_ && query_->isActive();
    if (autoColumns_) {
        columns_.clear();
        for (int i = 0; active && i < query_->fieldCount(); ++i) {
            const db::Field& f = query_->fieldAt(i);
            if (!f.visible())
                continue;
            GridColumn c;
            c.fieldName = f.fieldName();
            // Texts get room to be read; every column fits its caption.
            const bool text = f.dataType() == db::FieldType::String || f.dataType() == db::FieldType::Memo;
            // A caption of 10 characters asks for 10 * 8 + 16 = 96 pixels, more than the 80 of a
            // number column. A text column keeps its 200 until the caption is longer than 23
            // characters.
            c.width = std::max(text ? 200 : 80, int(f.displayLabel().size()) * 8 + 16);
            columns_.push_back(c);
        }
    }
    resolveFields();
    rows_ = active ? query_->recordCount() : 0;
    if (autoColumns_)
        fitAutoColumns();
    footerCache_.clear();
    endResetModel();
    if (autoColumns_)
        emit layoutSettingsChanged();
    emit summariesChanged();
}

void GridModel::fitAutoColumns() {
    // Wide enough for what the first screens of rows show, so that rows can be told apart.
    constexpr int kRowsMeasured = 100;
    constexpr int kWidest = 480;
    const QFontMetrics metrics(QGuiApplication::font());
    const int rows = std::min(rows_, kRowsMeasured);
    for (int c = 0; c < int(columns_.size()); ++c) {
        int widest = 0;
        for (int r = 0; r < rows; ++r)
            widest = std::max(widest, metrics.horizontalAdvance(displayText(r, c)));
        // Only widens. Texts 600 pixels wide are cut to the limit of 480, yet a column that its
        // caption already made 496 wide stays at 496.
        columns_[size_t(c)].width = std::max(columns_[size_t(c)].width, std::min(widest + 16, kWidest));
    }
}

void GridModel::onRowChanged(int row) {
    // Without columns there is no valid last index to put in dataChanged.
    if (row < 0 || row >= rows_ || columns_.empty())
        return;
    emit dataChanged(index(row, 0), index(row, int(columns_.size()) - 1));
    invalidateSummaries();
}

void GridModel::onRowInserted(int row) {
    // The query already holds the new row here, so it must have exactly one more than rows_. Any
    // other difference means further changes that a single insertion cannot describe.
    if (row < 0 || row > rows_ || !query_ || query_->recordCount() != rows_ + 1) {
        onReset();
        return;
    }
    pendingInsert_ = row;
    beginInsertRows({}, row, row);
    ++rows_;
    // Cleared before endInsertRows, because from then on model rows and dataset rows agree again
    // and views that read cells must not be shifted.
    pendingInsert_ = -1;
    endInsertRows();
    invalidateSummaries();
}

void GridModel::onRowRemoved(int row) {
    if (row < 0 || row >= rows_ || !query_ || query_->recordCount() != rows_ - 1) {
        onReset();
        return;
    }
    pendingRemove_ = row;
    beginRemoveRows({}, row, row);
    --rows_;
    pendingRemove_ = -1;
    endRemoveRows();
    invalidateSummaries();
}

void GridModel::invalidateSummaries() {
    footerCache_.clear();
    emit summariesChanged();
}

// While the dataset has already changed but the views are told of it, model rows are mapped
// to the dataset rows they stood for.
int GridModel::datasetRow(int modelRow) const {
    // With a row inserted at 3, model row 2 still maps to dataset row 2, but the old model row 3
    // is now dataset row 4.
    if (pendingInsert_ >= 0 && modelRow >= pendingInsert_)
        return modelRow + 1;
    // With row 3 removed, model row 4 maps to dataset row 3. Model row 3 has no dataset row left
    // and gives -1, which data() answers with an empty value.
    if (pendingRemove_ >= 0 && modelRow >= pendingRemove_)
        return modelRow == pendingRemove_ ? -1 : modelRow - 1;
    return modelRow;
}

QString GridModel::formatValue(int column, const QVariant& value) const {
    const int f = datasetField(column);
    if (f < 0 || db::isNullValue(value))
        return {};
    const db::Field& field = query_->fieldAt(f);
    QString format = columns_[size_t(column)].displayFormat;
    if (format.isEmpty())
        format = field.displayFormat();
    const db::FieldType type = field.dataType();
    // A value that arrives as text skips the number formats and is shown through db::valueText.
    if (isNumeric(type) && value.typeId() != QMetaType::QString) {
        if (format.isEmpty())
            return type == db::FieldType::Float
                       ? core::formatNumber(QStringLiteral("0.##########"), value.toDouble())
                       : QString::number(value.toLongLong());
        return core::formatNumber(format, value.toDouble());
    }
    if (isDate(type) && value.typeId() != QMetaType::QString)
        return core::formatDateTime(format, value.toDateTime());
    return db::valueText(value);
}

// Takes a dataset row, not a model row; data() maps it first. Check columns give no text, as their
// state is shown by the box alone.
QString GridModel::displayText(int row, int column) const {
    const int f = datasetField(column);
    if (f < 0 || row < 0 || row >= query_->recordCount() || columns_[size_t(column)].checkBox)
        return {};
    if (columns_[size_t(column)].displayFormat.isEmpty())
        return query_->displayTextAt(row, f);
    return formatValue(column, query_->valueAt(row, f));
}

// Works on the given dataset rows, or on all fetched ones when rows is null. Null and non-numeric
// values are skipped, except by Count, which counts rows: for 4, null and 10 the sum is 14, the
// average 7 and the count 3. Without any number the sum is 0, while the other computed kinds have
// no value.
std::optional<double> GridModel::summary(int column, Summary kind, const std::vector<int>* rows) const {
    const int f = datasetField(column);
    if (f < 0 || kind == Summary::None)
        return std::nullopt;
    const int n = rows ? int(rows->size()) : query_->recordCount();
    if (kind == Summary::Count && !rows && query_->canFetchMore()) {
        // Rows not fetched yet count too: one count on the server.
        int total = n;
        dispatch([&] { total = query_->totalCount(); });
        return double(total);
    }
    if (kind == Summary::Count)
        return double(n);
    double sum = 0, lo = 0, hi = 0;
    int values = 0;
    for (int i = 0; i < n; ++i) {
        const int r = rows ? (*rows)[size_t(i)] : i;
        const std::optional<double> v = numberOf(query_->valueAt(r, f));
        if (!v)
            continue;
        sum += *v;
        // The first number found sets both bounds; starting from 0 would give a minimum of 0 for
        // the values 5 and 8.
        lo = values ? std::min(lo, *v) : *v;
        hi = values ? std::max(hi, *v) : *v;
        ++values;
    }
    switch (kind) {
    case Summary::Sum:
        return sum;
    case Summary::Min:
        return values ? std::optional<double>(lo) : std::nullopt;
    case Summary::Max:
        return values ? std::optional<double>(hi) : std::nullopt;
    case Summary::Average:
        return values ? std::optional<double>(sum / values) : std::nullopt;
    default:
        return std::nullopt;
    }
}

// The column must be a valid index unless the value is empty. The summary's own format comes
// first, then the column's, then the field's, then a default.
QString GridModel::formatSummary(int column, Summary kind, std::optional<double> value) const {
    if (!value)
        return {};
    const GridColumn& c = columns_[size_t(column)];
    QString format = c.summaryFormat;
    // A count is a number of rows, so it does not take over the format meant for the column's
    // values.
    if (format.isEmpty() && kind != Summary::Count) {
        format = c.displayFormat;
        if (format.isEmpty() && datasetField(column) >= 0)
            format = query_->fieldAt(datasetField(column)).displayFormat();
    }
    if (format.isEmpty())
        format = kind == Summary::Count ? QStringLiteral("0") : QStringLiteral("0.##########");
    return core::formatNumber(format, *value);
}

QString GridModel::footerText(int column) const {
    if (column < 0 || column >= int(columns_.size()) || columns_[size_t(column)].footer == Summary::None)
        return {};
    footerCache_.resize(columns_.size());
    auto& cached = footerCache_[size_t(column)];
    // An empty result is stored as well, so a column without a value is not summed again at each
    // call. invalidateSummaries and the resets drop the stored texts.
    if (!cached) {
        const Summary kind = columns_[size_t(column)].footer;
        cached = formatSummary(column, kind, summary(column, kind));
    }
    return *cached;
}

bool GridModel::hasFooter() const {
    return std::any_of(columns_.begin(), columns_.end(),
                       [](const GridColumn& c) { return c.footer != Summary::None; });
}

bool GridModel::hasGroupFooter() const {
    return std::any_of(columns_.begin(), columns_.end(),
                       [](const GridColumn& c) { return c.groupFooter != Summary::None; });
}

void GridModel::writeValue(int row, int column, const QVariant& value, bool post) {
    const int f = datasetField(column);
    if (!query_ || f < 0 || row < 0 || row >= query_->recordCount())
        return;
    db::Query& q = *query_;
    // The query edits its current record, so it has to stand on the row first. This moves the
    // current row for everything else that follows the query.
    if (q.recNo() != row)
        q.moveTo(row);
    // Read after the move, so it tells whether the target row was already being edited before this
    // write.
    const bool wasEditing = q.isEditing();
    try {
        db::Field& field = q.fieldAt(f);
        const QVariant v =
            value.typeId() == QMetaType::QString ? valueFromText(field, value.toString()) : value;
        q.edit();
        field.setValue(v);
        if (post)
            q.post();
    } catch (...) {
        // Undoes only an edit that was begun here; one already under way keeps its other changes.
        // If the text cannot be converted, edit() has not been reached and there is nothing to
        // cancel. The exception goes on to the caller either way.
        if (!wasEditing && q.isEditing())
            q.cancel();
        throw;
    }
}

int GridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int GridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !query_ || index.column() >= int(columns_.size()))
        return {};
    const int row = datasetRow(index.row());
    const GridColumn& c = columns_[size_t(index.column())];
    const int f = datasetField(index.column());
    if (row < 0 || f < 0 || row >= query_->recordCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return displayText(row, index.column());
    case Qt::EditRole:
        return c.checkBox ? QVariant() : query_->valueAt(row, f);
    case Qt::CheckStateRole:
        if (!c.checkBox)
            return {};
        // Only the value 1 shows as checked; null, 0 and other numbers such as 2 show as
        // unchecked.
        return numberOf(query_->valueAt(row, f)).value_or(0) == 1 ? Qt::Checked : Qt::Unchecked;
    case Qt::TextAlignmentRole:
        if (c.alignment)
            return int(c.alignment);
        if (c.checkBox)
            return int(Qt::AlignCenter);
        return int(isNumeric(query_->fieldAt(f).dataType()) ? Qt::AlignRight | Qt::AlignVCenter
                                                            : Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        // Without a valid colour the empty value leaves the background to the view.
        return c.color.isValid() ? QVariant(QBrush(c.color)) : QVariant();
    case DatasetRowRole:
        return row;
    case RowKindRole:
        return int(RowKind::Data);
    default:
        return {};
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
    if (section < 0 || section >= int(columns_.size()))
        return {};
    const GridColumn& c = columns_[size_t(section)];
    switch (role) {
    case Qt::DisplayRole:
        if (!c.caption.isEmpty())
            return c.caption;
        if (const int f = datasetField(section); f >= 0)
            return query_->fieldAt(f).displayLabel();
        return c.fieldName;
    case Qt::TextAlignmentRole:
        return int(c.headerAlignment);
    case Qt::BackgroundRole:
        return c.color.isValid() ? QVariant(QBrush(c.color)) : QVariant();
    case FieldNameRole:
        return c.fieldName;
    default:
        return {};
    }
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.column() >= int(columns_.size()))
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    const GridColumn& c = columns_[size_t(index.column())];
    const int f = datasetField(index.column());
    // The check on f comes before the field is read, since -1 can also mean that there is no
    // query.
    const bool writable = !c.readOnly && f >= 0 && !query_->fieldAt(f).readOnly();
    // Check columns can be clicked even when editable_ is off; that switch governs only the cells
    // with an editor.
    if (c.checkBox && writable)
        flags |= Qt::ItemIsUserCheckable;
    else if (editable_ && writable && !c.checkBox)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || !(flags(index) & (Qt::ItemIsUserCheckable | Qt::ItemIsEditable)))
        return false;
    const GridColumn& c = columns_[size_t(index.column())];
    const int row = datasetRow(index.row());
    if (role == Qt::CheckStateRole && c.checkBox) {
        // Stored as 1 or 0, and posted at once whatever immediatePost_ says. A partially checked
        // state is written as 0.
        const bool checked = value.toInt() == Qt::Checked;
        return dispatch([&] { writeValue(row, index.column(), checked ? 1 : 0, true); });
    }
    if (role == Qt::EditRole && !c.checkBox)
        return dispatch([&] { writeValue(row, index.column(), value, immediatePost_); });
    return false;
}

} // namespace ui
