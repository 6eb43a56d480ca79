/*
 * Runs SQL with named parameters on PostgreSQL and holds the rows as an editable dataset with a
 * current row. open() stores the server's results as pages; rows point into them and values are
 * decoded when read. With fetch on demand, fetchMore() adds pages by asking for the rows after the
 * last key. Edits go to buffer_; post() sends them through applyRow(), or with cached updates
 * keeps them until applyUpdates(), followed by commitUpdates() or cancelUpdates(). Navigation
 * calls checkBrowseMode(), which first posts or cancels an open edit.
 */
#include "platform/db/Query.h"

#include "platform/core/Format.h"
#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/SqlText.h"
#include "platform/db/UpdateSql.h"

#include <libpq-fe.h>

#include <algorithm>
#include <optional>

namespace db {

// ---------------------------------------------------------------- Field

Field::Field(Query* query, int index, const QString& name, FieldType type, const QString& originName)
    : query_(query)
    , index_(index)
    , name_(name)
    , origin_(originName.isEmpty() ? name : originName)
    , type_(type) {}

QVariant Field::value() const {
    return query_->currentValue(index_);
}

// The handler runs once the value is in the buffer, so it reads the new one. It also runs when the
// same value is set again, and a handler that sets its own field calls itself again.
void Field::setValue(const QVariant& value) {
    query_->setCurrentValue(index_, value);
    if (auto& handler = settings().onChange)
        handler(*const_cast<Field*>(this));
}

// Reads the row and not the edit buffer, so during an edit it still gives the value from before
// the edit. With cached updates it gives the value from before the first posted change.
QVariant Field::oldValue() const {
    if (query_->current_ < 0 || query_->current_ >= int(query_->rows_.size()))
        return {};
    return query_->rowOriginal(query_->rows_[size_t(query_->current_)], index_);
}

bool Field::isNull() const {
    return isNullValue(value());
}

QString Field::asString() const {
    return valueText(value());
}

qlonglong Field::asInteger() const {
    const QVariant v = value();
    if (isNullValue(v))
        return 0;
    // Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3. The added half is cut off by
    // the conversion, which truncates.
    if (v.typeId() == QMetaType::Double)
        return qlonglong(v.toDouble() + (v.toDouble() < 0 ? -0.5 : 0.5));
    bool ok = false;
    qlonglong n = v.toLongLong(&ok);
    if (!ok) {
        // Text that is not a whole number is read as a floating-point number and cut toward zero,
        // so "12.7" gives 12.
        n = qlonglong(v.toString().trimmed().toDouble(&ok));
        if (!ok)
            throw UsageError(QStringLiteral("'%1' não é um valor inteiro válido.").arg(v.toString()));
    }
    return n;
}

// NULL reads as 0.0. Text is converted with a decimal point whatever the user's locale, so "1.5"
// is accepted and "1,5" throws.
double Field::asFloat() const {
    const QVariant v = value();
    if (isNullValue(v))
        return 0.0;
    bool ok = false;
    double d = v.toDouble(&ok);
    if (!ok)
        throw UsageError(QStringLiteral("'%1' não é um número válido.").arg(v.toString()));
    return d;
}

// NULL gives an invalid QDateTime, and a plain date gives midnight of that day.
QDateTime Field::asDateTime() const {
    const QVariant v = value();
    if (isNullValue(v))
        return {};
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    return core::parseDateTime(v.toString());
}

bool Field::asBoolean() const {
    const QVariant v = value();
    if (isNullValue(v))
        return false;
    // For text, "1" and "true" in any case are true; other text, "t" included, is false.
    if (v.typeId() == QMetaType::QString)
        return v.toString() == "1" || v.toString().compare("true", Qt::CaseInsensitive) == 0;
    return v.toBool();
}

QString Field::displayText() const {
    return query_->displayTextAt(query_->current_, index_);
}

FieldSettings& Field::settings() const {
    return query_->fieldSettings(name_);
}

QString Field::displayLabel() const {
    const QString& label = settings().displayLabel;
    if (!label.isEmpty())
        return label;
    // A quoted alias keeps its case ("Código"); plain names read in upper case.
    return origin_ != origin_.toLower() ? origin_ : name_;
}

void Field::setDisplayLabel(const QString& label) {
    settings().displayLabel = label;
}

QString Field::displayFormat() const {
    return settings().displayFormat;
}

void Field::setDisplayFormat(const QString& format) {
    settings().displayFormat = format;
}

bool Field::visible() const {
    return settings().visible;
}

void Field::setVisible(bool visible) {
    settings().visible = visible;
}

bool Field::readOnly() const {
    return settings().readOnly;
}

void Field::setReadOnly(bool readOnly) {
    settings().readOnly = readOnly;
}

// Tells whether the field was set during the current edit, even to an equal value. Outside an edit
// it is false.
bool Field::modified() const {
    return query_->isEditing() && size_t(index_) < query_->bufferModified_.size() &&
           query_->bufferModified_[size_t(index_)];
}

// ---------------------------------------------------------------- helpers

namespace {

QString key(const QString& name) {
    return name.toUpper();
}

// Gives one value per entry of parsed.occurrence, in the same order. The cache is keyed without
// regard to case, so the occurrences id, name, ID give three values but call valueOf twice, and
// both uses of id get the same value.
std::vector<BoundValue> bindOccurrences(const ParsedSql& parsed,
                                        const std::function<QVariant(const QString&)>& valueOf) {
    std::vector<BoundValue> values;
    values.reserve(parsed.occurrence.size());
    std::map<QString, BoundValue> cache;
    for (const auto& name : parsed.occurrence) {
        const QString k = key(name);
        auto it = cache.find(k);
        if (it == cache.end())
            it = cache.emplace(k, boundValue(valueOf(name))).first;
        values.push_back(it->second);
    }
    return values;
}

// NULL matches NULL and nothing else. Two numbers compare as doubles, so 10 equals 10.0 whatever
// their text. With partial, or when either side is text, the texts are compared; a is the row's
// value and must start with b, so 123 matches 12 but 12 does not match 123.
bool sameValue(const QVariant& a, const QVariant& b, bool caseInsensitive, bool partial) {
    if (isNullValue(a) || isNullValue(b))
        return isNullValue(a) && isNullValue(b);
    const bool numeric = a.typeId() != QMetaType::QString && b.typeId() != QMetaType::QString &&
                         a.canConvert<double>() && b.canConvert<double>() &&
                         a.typeId() != QMetaType::QDateTime && b.typeId() != QMetaType::QDateTime;
    if (numeric && !partial)
        return a.toDouble() == b.toDouble();
    const QString x = valueText(a), y = valueText(b);
    const auto cs = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    return partial ? x.startsWith(y, cs) : x.compare(y, cs) == 0;
}

} // namespace

Result execNamed(Connection& conn, const QString& sql, const std::function<QVariant(const QString&)>& valueOf,
                 bool prepared) {
    const ParsedSql parsed = parseNamedParameters(sql);
    const std::vector<BoundValue> values = bindOccurrences(parsed, valueOf);
    return prepared ? conn.execPrepared(parsed.text, values) : conn.exec(parsed.text, values);
}

namespace {

Result execByName(const QString& databaseName, const QString& sql, const std::map<QString, QVariant>& values,
                  bool prepared) {
    Database* database = &Database::named(databaseName);
    std::map<QString, QVariant> byKey;
    for (const auto& [name, value] : values)
        byKey[key(name)] = value;
    return execNamed(
        database->connection(), sql,
        [&](const QString& name) {
            auto it = byKey.find(key(name));
            // A name the caller gave no value for is bound as NULL and raises no error.
            return it == byKey.end() ? QVariant() : it->second;
        },
        prepared);
}

} // namespace

Result exec(const QString& databaseName, const QString& sql, const std::map<QString, QVariant>& values) {
    return execByName(databaseName, sql, values, false);
}

Result execPrepared(const QString& databaseName, const QString& sql,
                    const std::map<QString, QVariant>& values) {
    return execByName(databaseName, sql, values, true);
}

// ---------------------------------------------------------------- Query

Query::Query(const QString& databaseName, QObject* parent)
    : QObject(parent)
    , databaseName_(databaseName) {}

// Leaves the database's list so that closeDatasets() does not call a destroyed query. The close
// events do not fire here.
Query::~Query() {
    if (openOn_)
        openOn_->unregisterDataset(this);
}

// Looked up by name at each call, so the database may be created after the query. Throws
// UsageError when the name is unknown.
Database& Query::database() const {
    return Database::named(databaseName_);
}

// Parses again when the SQL text has changed, and rebuild() keeps the values of names that remain.
// A Param reference taken from params() must not be kept across a change of the text.
void Query::ensureParsed() {
    const QString text = sqlText();
    if (text == parsedText_ && !paramNames_.isEmpty())
        return;
    parsedText_ = text;
    paramNames_ = parseNamedParameters(text).names;
    params_.rebuild(paramNames_);
}

ParamList& Query::params() {
    ensureParsed();
    return params_;
}

void Query::fire(const Event& e) {
    if (e)
        e(*this);
}

// Signals stay silent while controls are disabled, and enableControls() makes up for them with a
// reset. Events sent through fire() directly are not held back.
void Query::notify(const std::function<void()>& emitter) {
    if (!disabled_)
        emitter();
}

// The move itself runs even with controls disabled; the scroll events and the signal are what is
// left out. beforeScroll still sees the old row, and if it throws, the move does not happen.
void Query::fireScroll(const std::function<void()>& move) {
    if (!disabled_)
        fire(beforeScroll);
    move();
    if (!disabled_) {
        fire(afterScroll);
        emit currentRowChanged(current_);
    }
}

// Keyset pages of an open statement: each page asks for the rows after the last one fetched, in
// the statement's order made unique by the key fields.
struct Query::Paging {
    QString head;                   // the statement up to its ORDER BY
    std::vector<BoundValue> values; // values of the head's parameters
    std::vector<OrderByClause::Item> order;
    std::vector<int> orderColumns; // result column of each order item
    std::vector<bool> notNull;     // the column is a NOT NULL table column
    bool notNullRead = false;
    std::vector<BoundValue> lastKey; // order values of the last row fetched, as the server sent them
    bool more = false;
    int fetched = 0;
    std::optional<int> serverCount;
};

namespace {

// Size of the pages after the first one. addPage() takes a page of exactly this many rows as a
// sign that more may follow, so the limit and that test must use the same number.
constexpr int kPageRows = 1000;

// Key field names are put into the SQL text without quotes, so anything but letters, digits and
// underscores, or a leading digit, is refused: row_id passes, "row id" and 1a do not.
bool isPlainName(const QString& name) {
    if (name.isEmpty() || !(name[0].isLetter() || name[0] == '_'))
        return false;
    return std::all_of(name.begin(), name.end(), [](QChar c) { return c.isLetterOrNumber() || c == '_'; });
}

} // namespace

// Takes effect at the next open(); zero or a negative count turns paging off. The key fields must
// make the order unique: pages continue strictly after the last key, so a row that ties with it on
// all order items would be skipped.
void Query::setFetchOnDemand(int firstRows, const QStringList& keyFields) {
    firstRows_ = std::max(firstRows, 0);
    keyFields_ = keyFields;
}

// Does nothing on an active query. The statement runs before rows, fields or state are touched, so
// a server error leaves the query inactive and unregistered.
void Query::open() {
    if (isActive())
        return;
    // Comes before parsing and binding, so a handler can still change the SQL or the parameters.
    fire(beforeOpen);
    Database& db = database();
    ensureParsed();
    const ParsedSql parsed = parseNamedParameters(sqlText());
    const std::vector<BoundValue> values = bindOccurrences(parsed, [this](const QString& name) {
        const Param* p = params_.find(name);
        return p ? p->value() : QVariant();
    });

    // On demand: the first rows of the statement with its order made unique by the key fields.
    std::unique_ptr<Paging> paging;
    Result res;
    // Paging is tried when a first-row count is set and findOrderBy() reports byColumns; otherwise
    // the whole statement runs further down.
    const OrderByClause order = firstRows_ > 0 ? findOrderBy(parsed.text) : OrderByClause{};
    if (order.byColumns) {
        paging = std::make_unique<Paging>();
        paging->order = order.items;
        QString text = parsed.text;
        for (const QString& key : keyFields_) {
            const QString column = key.toLower();
            // One unusable key name gives up paging for this opening, since the order could not be
            // made unique without it.
            if (!isPlainName(column)) {
                paging.reset();
                break;
            }
            // A key column already in the order is not added twice. With "order by name" and the
            // key fields Name and Id, only id is appended, giving "order by name, id", so rows
            // with equal names get a fixed order.
            if (std::none_of(paging->order.begin(), paging->order.end(),
                             [&](const OrderByClause::Item& i) { return i.column == column; })) {
                // The newline keeps the added text out of a "--" comment that may end the
                // statement.
                text += QStringLiteral("\n , ") + column;
                paging->order.push_back({column, false, false});
            }
        }
        if (paging) {
            res = db.connection().exec(text + QStringLiteral("\n limit %1").arg(firstRows_), values);
            // The key of the last row is read from the result, so each order item needs a result
            // column. The first column with the matching name is taken.
            for (const auto& item : paging->order) {
                int found = -1;
                for (int c = 0; c < res.columns() && found < 0; ++c)
                    if (res.columnName(c) == item.column)
                        found = c;
                paging->orderColumns.push_back(found);
            }
            if (std::find(paging->orderColumns.begin(), paging->orderColumns.end(), -1) !=
                paging->orderColumns.end()) {
                // Ordered by something the rows do not show: no keyset, the whole statement.
                paging.reset();
                // The emptied result makes the test below run the full statement.
                res = Result();
            } else {
                // The ORDER BY is cut off because fetchMore() wraps the head in a subselect and
                // sorts outside it.
                paging->head = parsed.text.left(order.start);
                paging->values = values;
                // A full first page means there may be more. If the table holds exactly firstRows_
                // rows, the next page comes back empty and ends the paging.
                paging->more = res.rows() == firstRows_;
            }
        }
    }
    if (res.isNull())
        res = prepared_ ? db.connection().execPrepared(parsed.text, values)
                        : db.connection().exec(parsed.text, values);

    const int cols = res.columns();
    types_.assign(size_t(cols), FieldType::Unknown);
    std::vector<std::unique_ptr<Field>> fields;
    fields.reserve(size_t(cols));
    for (int c = 0; c < cols; ++c) {
        types_[size_t(c)] = fieldTypeFromOid(res.columnType(c));
        const QString origin = res.columnName(c);
        fields.push_back(std::make_unique<Field>(this, c, origin.toUpper(), types_[size_t(c)], origin));
    }
    fields_ = std::move(fields);
    const int n = res.rows();
    pages_.clear();
    pages_.push_back(res);
    // One pass over the rows: each is written once, while it is at hand.
    rows_.clear();
    rows_.reserve(size_t(n));
    for (int r = 0; r < n; ++r) {
        // No values are copied into the row: sourceValue() decodes them from the page on request.
        // nextId_ is not reset here, so a bookmark from an earlier opening does not point at an
        // unrelated new row.
        Row& row = rows_.emplace_back();
        row.id = nextId_++;
        row.source = r;
    }
    paging_ = std::move(paging);
    if (paging_) {
        paging_->fetched = n;
        // A BoundValue without data stands for NULL. With no rows lastKey stays empty, which is
        // harmless because more is then false and fetchMore() returns early.
        if (n > 0)
            for (int c : paging_->orderColumns)
                paging_->lastKey.push_back(
                    res.isNullAt(n - 1, c)
                        ? BoundValue{}
                        : BoundValue{QByteArray(res.rawValue(n - 1, c), res.rawLength(n - 1, c))});
    }
    deleted_.clear();
    current_ = n > 0 ? 0 : -1;
    eof_ = n == 0;
    bof_ = true;
    state_ = DatasetState::Browse;
    // Remembers where the query registered, so close() and the destructor unregister from that
    // database even if the name would now lead to another.
    openOn_ = &db;
    db.registerDataset(this);
    fire(afterOpen);
    notify([this] {
        emit reset();
        emit stateChanged();
    });
    if (!disabled_) {
        fire(afterScroll);
        emit currentRowChanged(current_);
    }
}

bool Query::canFetchMore() const {
    return isActive() && paging_ && paging_->more;
}

// Asks for the rows that sort after lastKey, using the statement's head as a subselect, and hands
// them to addPage(). The condition is a row comparison where that is possible and a chain of OR
// terms otherwise.
void Query::fetchMore() {
    if (!canFetchMore())
        return;
    Paging& p = *paging_;
    Connection& conn = database().connection();
    const Result& first = pages_.front();
    if (!p.notNullRead) {
        // A column taken straight from a NOT NULL table column needs no NULL cases below.
        for (int c : p.orderColumns) {
            // A computed column has no source table, so it counts as one that may be NULL. The
            // answers are kept in notNull, so the catalog is asked for the first extra page and
            // not again.
            const Oid table = PQftable(first.get(), c);
            const int column = PQftablecol(first.get(), c);
            bool notNull = false;
            if (table != InvalidOid && column > 0) {
                const Result r = conn.exec(
                    QStringLiteral(
                        "select attnotnull from pg_catalog.pg_attribute where attrelid = $1 and attnum = $2"),
                    {BoundValue{QByteArray::number(table)}, BoundValue{QByteArray::number(column)}});
                notNull = r.rows() == 1 && r.text(0, 0) == QLatin1String("t");
            }
            p.notNull.push_back(notNull);
        }
        p.notNullRead = true;
    }

    // The head's own values come first so that its placeholders keep their numbers. With two of
    // them, the first key value added by param() becomes $3.
    std::vector<BoundValue> values = p.values;
    auto param = [&values](const BoundValue& v) {
        values.push_back(v);
        return QStringLiteral("$%1").arg(values.size());
    };
    const size_t n = p.order.size();
    QStringList names, orderBy;
    bool sameDirection = true, nullFree = true;
    for (size_t i = 0; i < n; ++i) {
        const auto& item = p.order[i];
        names << quoteIdentifier(item.column);
        orderBy << names.last() + (item.descending ? QStringLiteral(" desc") : QStringLiteral(" asc")) +
                       (item.nullsFirst ? QStringLiteral(" nulls first") : QStringLiteral(" nulls last"));
        sameDirection = sameDirection && item.descending == p.order[0].descending;
        nullFree = nullFree && p.notNull[i] && p.lastKey[i].data;
    }
    QString after;
    // A row comparison has one operator for all columns and gives NULL as soon as a NULL decides
    // it, so it needs one direction and no NULLs. Ordered by name, id with the last key (Ana, 7)
    // and no head values, the condition is (name, id) > ($1, $2).
    if (sameDirection && nullFree) {
        QStringList keys;
        for (size_t i = 0; i < n; ++i)
            keys << param(p.lastKey[i]);
        after = QStringLiteral("(%1) %2 (%3)")
                    .arg(names.join(QStringLiteral(", ")),
                         p.order[0].descending ? QStringLiteral("<") : QStringLiteral(">"),
                         keys.join(QStringLiteral(", ")));
    } else {
        // Rows after the key: equal on the first i items and after it on item i, NULLs where the
        // order puts them.
        QStringList terms;
        // For a descending and b ascending, both NOT NULL, with the last key (5, 7), the terms are
        // (a < $1) and (a = $2 and b > $3), joined by "or". The bound on the first item then adds
        // a <= $4 in front.
        for (size_t i = 0; i < n; ++i) {
            QStringList term;
            for (size_t j = 0; j < i; ++j)
                term << (p.lastKey[j].data ? names[j] + QStringLiteral(" = ") + param(p.lastKey[j])
                                           : names[j] + QStringLiteral(" is null"));
            const auto& item = p.order[i];
            // After a NULL that sorts last, nothing can follow on this item, so it gives no term.
            // After a NULL that sorts first, all rows with a value follow.
            if (!p.lastKey[i].data) {
                if (!item.nullsFirst)
                    continue;
                term << names[i] + QStringLiteral(" is not null");
            } else {
                QString t = names[i] + (item.descending ? QStringLiteral(" < ") : QStringLiteral(" > ")) +
                            param(p.lastKey[i]);
                // NULLs that sort last come after any value, but "greater than" alone would not
                // select them.
                if (!item.nullsFirst && !p.notNull[i])
                    t = QStringLiteral("(%1 or %2 is null)").arg(t, names[i]);
                term << t;
            }
            terms << QStringLiteral("(") + term.join(QStringLiteral(" and ")) + QStringLiteral(")");
        }
        // No terms means the last key was NULL in all items with NULLs last, so no row can follow.
        // The bound below is left out when the first item may still reach NULLs at the end,
        // because a comparison would drop those rows.
        after = terms.isEmpty() ? QStringLiteral("false") : terms.join(QStringLiteral("\n    or "));
        // A bound on the first item lets an index serve the page.
        if (p.lastKey[0].data && (p.order[0].nullsFirst || p.notNull[0]))
            after = names[0] + (p.order[0].descending ? QStringLiteral(" <= ") : QStringLiteral(" >= ")) +
                    param(p.lastKey[0]) + QStringLiteral("\n   and (") + after + QStringLiteral(")");
    }
    const QString text =
        QStringLiteral("select * from (\n%1\n) vorna_pagina\n where %2\n order by %3\n limit %4")
            .arg(p.head, after, orderBy.join(QStringLiteral(", ")))
            .arg(kPageRows);
    addPage(conn.exec(text, values));
}

// Appends a fetched page to the rows and moves lastKey to its last row, where the next fetchMore()
// continues. Needs paging_ to be set.
int Query::addPage(Result res) {
    Paging& p = *paging_;
    const int n = res.rows();
    // 1000 rows mean that another page may exist, while 999 end the paging. An empty page ends it
    // too and leaves lastKey as it was.
    p.more = n == kPageRows;
    p.fetched += n;
    if (n == 0)
        return 0;
    for (size_t i = 0; i < p.orderColumns.size(); ++i) {
        const int c = p.orderColumns[i];
        p.lastKey[i] = res.isNullAt(n - 1, c)
                           ? BoundValue{}
                           : BoundValue{QByteArray(res.rawValue(n - 1, c), res.rawLength(n - 1, c))};
    }
    // Taken before the page is added, so it is the index the page is about to get. The rows keep
    // page and source to find their values.
    const int page = int(pages_.size());
    pages_.push_back(std::move(res));
    const int first = int(rows_.size());
    rows_.reserve(rows_.size() + size_t(n));
    for (int r = 0; r < n; ++r) {
        Row row;
        row.id = nextId_++;
        row.page = page;
        row.source = r;
        rows_.push_back(std::move(row));
    }
    // There is no current row when the rows held so far have all been removed; the first new one
    // takes its place.
    if (current_ < 0) {
        current_ = first;
        eof_ = bof_ = false;
    }
    // Both ends are inclusive: with 100 rows held and 1000 added, the signal carries 100 and 1099.
    notify([this, first, n] { emit rowsFetched(first, first + n - 1); });
    return n;
}

void Query::fetchAll() {
    while (canFetchMore())
        fetchMore();
}

int Query::totalCount() {
    if (!canFetchMore())
        return recordCount();
    Paging& p = *paging_;
    // The server is asked once per opening, and later calls reuse the number.
    if (!p.serverCount) {
        const Result r = database().connection().exec(
            QStringLiteral("select count(*) from (\n%1\n) vorna_contagem").arg(p.head), p.values);
        p.serverCount = r.text(0, 0).toInt();
    }
    // Local inserts and deletes are carried into the total: with 5000 counted, 1000 fetched and
    // 999 held after a local delete, it is 4999. The lower bound covers a table that has shrunk
    // since the rows were fetched.
    return std::max(recordCount(), *p.serverCount - p.fetched + recordCount());
}

// Drops an open edit and cached changes without sending them. Field pointers taken earlier end
// here, while parameters and field settings stay for the next open().
void Query::close() {
    if (!isActive())
        return;
    fire(beforeClose);
    // Set before the data is cleared, so handlers and slots called below already see an inactive
    // query.
    state_ = DatasetState::Inactive;
    rows_.clear();
    deleted_.clear();
    fields_.clear();
    types_.clear();
    buffer_.clear();
    pages_.clear();
    paging_.reset();
    current_ = -1;
    eof_ = bof_ = true;
    if (openOn_)
        openOn_->unregisterDataset(this);
    openOn_ = nullptr;
    fire(afterClose);
    notify([this] {
        emit reset();
        emit stateChanged();
    });
}

// Runs the statement without opening a dataset: rows already held stay as they are, and rows the
// statement returns are not kept.
long long Query::execSql() {
    Database& db = database();
    ensureParsed();
    const ParsedSql parsed = parseNamedParameters(sqlText());
    Result res = db.connection().exec(parsed.text, bindOccurrences(parsed, [this](const QString& name) {
                                          const Param* p = params_.find(name);
                                          return p ? p->value() : QVariant();
                                      }));
    rowsAffected_ = res.rowsAffected();
    return rowsAffected_;
}

Field* Query::findField(const QString& name) const {
    for (const auto& f : fields_)
        if (f->fieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

Field& Query::field(const QString& name) const {
    if (Field* f = findField(name))
        return *f;
    throw UsageError(QStringLiteral("Campo '%1' não encontrado.").arg(name));
}

// Creates default settings for a name not seen before. They belong to the query and not to the
// Field objects, which open() builds anew, so labels, formats and flags can be set before opening
// and survive a reopening.
FieldSettings& Query::fieldSettings(const QString& name) {
    return settings_[key(name)];
}

QVariant Query::sourceValue(const Row& row, int col) const {
    // A row without a place in a page, such as a newly inserted one, reads as NULL in all columns.
    if (row.source < 0 || size_t(row.page) >= pages_.size())
        return {};
    const Result& res = pages_[size_t(row.page)];
    if (res.isNull())
        return {};
    // libpq gives a NULL as an empty text: only an empty text is asked whether it is one.
    const char* text = res.rawValue(row.source, col);
    if (!*text && res.isNullAt(row.source, col))
        return {};
    return valueFromText(types_[size_t(col)], text, res.rawLength(row.source, col));
}

// Posted changes lie over the server's result: once a row has values of its own, its page is no
// longer read.
QVariant Query::rowValue(const Row& row, int col) const {
    if (row.values)
        return (*row.values)[size_t(col)];
    return sourceValue(row, col);
}

// An original is kept with cached updates. Without one, the stored values are the old ones, since
// an open edit lives in buffer_ and not in the row.
QVariant Query::rowOriginal(const Row& row, int col) const {
    if (row.original)
        return (*row.original)[size_t(col)];
    return rowValue(row, col);
}

std::vector<QVariant> Query::rowValues(const Row& row) const {
    std::vector<QVariant> values(fields_.size());
    for (size_t c = 0; c < values.size(); ++c)
        values[c] = rowValue(row, int(c));
    return values;
}

// During an edit the buffer answers, so code that reads a field sees values set but not yet
// posted.
QVariant Query::currentValue(int col) const {
    if (isEditing() && size_t(col) < buffer_.size())
        return buffer_[size_t(col)];
    if (current_ < 0 || current_ >= int(rows_.size()))
        return {};
    return rowValue(rows_[size_t(current_)], col);
}

void Query::setCurrentValue(int col, const QVariant& value) {
    if (!isEditing())
        throw UsageError(QStringLiteral("Dataset not in edit or insert mode"));
    if (fields_[size_t(col)]->readOnly())
        throw UsageError(
            QStringLiteral("Campo '%1' não pode ser alterado.").arg(fields_[size_t(col)]->fieldName()));
    QVariant v = value;
    // Empty text is stored as NULL, so clearing a text field and setting it to NULL have the same
    // effect.
    if (v.typeId() == QMetaType::QString && v.toString().isEmpty())
        v = QVariant();
    buffer_[size_t(col)] = v;
    bufferModified_[size_t(col)] = true;
    notify([this] { emit rowChanged(current_); });
}

QVariant Query::valueAt(int row, int col) const {
    if (row == current_ && isEditing())
        return buffer_[size_t(col)];
    if (row < 0 || row >= int(rows_.size()))
        return {};
    return rowValue(rows_[size_t(row)], col);
}

QString Query::displayTextAt(int row, int col) const {
    const QVariant v = valueAt(row, col);
    if (isNullValue(v))
        return {};
    // Uses find() so that displaying a field does not create settings for it.
    const auto it = settings_.find(key(fields_[size_t(col)]->fieldName()));
    const QString format = it == settings_.end() ? QString() : it->second.displayFormat;
    switch (types_[size_t(col)]) {
    case FieldType::Float:
    case FieldType::Integer:
    case FieldType::LargeInt:
        // A text value in a number column, for instance one set during an edit, is shown as it
        // stands.
        if (v.typeId() == QMetaType::QString)
            return v.toString();
        // Integers without a format are printed directly, because a double cannot hold all 64-bit
        // values exactly. With a format they do pass through double.
        return format.isEmpty() && types_[size_t(col)] != FieldType::Float
                   ? QString::number(v.toLongLong())
                   : core::formatNumber(format.isEmpty() ? QStringLiteral("0.##########") : format,
                                        v.toDouble());
    case FieldType::Date:
    case FieldType::DateTime:
        if (v.typeId() == QMetaType::QString)
            return v.toString();
        return core::formatDateTime(format, v.toDateTime());
    default:
        return valueText(v);
    }
}

// A bookmark is the row's id and not its position, so it still finds the row after others are
// inserted or removed. 0 stands for no row.
Bookmark Query::bookmarkAt(int row) const {
    return row >= 0 && row < int(rows_.size()) ? rows_[size_t(row)].id : 0;
}

// Navigation

void Query::first() {
    checkBrowseMode();
    fireScroll([this] {
        current_ = rows_.empty() ? -1 : 0;
        bof_ = true;
        eof_ = rows_.empty();
    });
}

void Query::last() {
    checkBrowseMode();
    // The last row is not known until all pages are here, so this can load a large result into
    // memory.
    fetchAll();
    fireScroll([this] {
        current_ = int(rows_.size()) - 1;
        eof_ = true;
        bof_ = rows_.empty();
    });
}

void Query::next() {
    checkBrowseMode();
    if (current_ + 1 >= int(rows_.size()))
        fetchMore();
    // The end flag is set by trying to move past the last row, not by reaching it, and no scroll
    // event fires. From the first of three rows, two calls move and the third sets eof_, so a loop
    // that tests it handles the last row too.
    if (current_ + 1 >= int(rows_.size())) {
        eof_ = true;
        return;
    }
    fireScroll([this] {
        ++current_;
        bof_ = false;
        eof_ = false;
    });
}

void Query::prior() {
    checkBrowseMode();
    // Mirrors next(): bof_ is set and the current row stays where it is.
    if (current_ <= 0) {
        bof_ = true;
        return;
    }
    fireScroll([this] {
        --current_;
        bof_ = false;
        eof_ = false;
    });
}

void Query::moveTo(int row) {
    if (row < 0 || row >= int(rows_.size()) || row == current_)
        return;
    checkBrowseMode();
    fireScroll([this, row] {
        current_ = row;
        bof_ = eof_ = false;
    });
}

// Editing

void Query::edit() {
    if (isEditing())
        return;
    if (!isActive())
        throw UsageError(QStringLiteral("Dataset not in edit or insert mode"));
    // Editing an empty dataset starts a new row instead.
    if (rows_.empty()) {
        insert();
        return;
    }
    fire(beforeEdit);
    // Works on a copy, so the row stays untouched until post() and cancel() can simply drop the
    // buffer.
    buffer_ = rowValues(rows_[size_t(current_)]);
    bufferModified_.assign(fields_.size(), false);
    state_ = DatasetState::Edit;
    fire(afterEdit);
    notify([this] { emit stateChanged(); });
}

void Query::beginInsert(int position) {
    if (!isActive())
        throw UsageError(QStringLiteral("Dataset not in edit or insert mode"));
    checkBrowseMode();
    fire(beforeInsert);
    if (!disabled_)
        fire(beforeScroll);
    // The new row takes its place in rows_ at once but has no values of its own until post();
    // cancel() removes it again.
    Row row;
    row.id = nextId_++;
    row.status = UpdateStatus::Inserted;
    rows_.insert(rows_.begin() + position, std::move(row));
    current_ = position;
    eof_ = bof_ = false;
    buffer_.assign(fields_.size(), QVariant());
    bufferModified_.assign(fields_.size(), false);
    state_ = DatasetState::Insert;
    notify([this, position] { emit rowInserted(position); });
    // The state is already Insert, so a handler can fill in defaults. Those count as changes, so
    // checkBrowseMode() later posts the row instead of cancelling it.
    fire(onNewRecord);
    fire(afterInsert);
    if (!disabled_) {
        fire(afterScroll);
        emit currentRowChanged(current_);
    }
    notify([this] { emit stateChanged(); });
}

void Query::insert() {
    beginInsert(std::max(current_, 0));
}

void Query::append() {
    beginInsert(int(rows_.size()));
}

// Sends one row through the update object's insert, modify or delete statement. ":ID" takes the
// given values and ":OLD_ID" the row's original value, so "set id = :ID where id = :OLD_ID" can
// change a key. A name that matches no field throws.
void Query::applyRow(const Row& row, UpdateStatus kind, const std::vector<QVariant>& values) {
    if (!updateObject_)
        throw UsageError(QStringLiteral("Cannot modify a read-only dataset"));
    const QStringList& lines = kind == UpdateStatus::Inserted   ? updateObject_->insertSql
                               : kind == UpdateStatus::Modified ? updateObject_->modifySql
                                                                : updateObject_->deleteSql;
    const QString text = lines.join('\n');
    // An empty or commented-out statement means that nothing is sent for this kind of change, and
    // the caller goes on as if it had succeeded.
    if (isOnlyComments(text))
        return;
    const Result res = execNamed(database().connection(), text, [&](const QString& name) -> QVariant {
        const bool old = name.startsWith("OLD_", Qt::CaseInsensitive);
        const QString fieldName = old ? name.mid(4) : name;
        Field& f = field(fieldName);
        // A new row has no earlier values, so its OLD_ parameters are NULL.
        if (old)
            return kind == UpdateStatus::Inserted ? QVariant() : rowOriginal(row, f.index());
        return values[size_t(f.index())];
    });
    // No affected row means the WHERE clause no longer found it, for instance because another
    // session changed it. That is an error when a conflictMessage is set and is accepted
    // otherwise.
    if (kind != UpdateStatus::Inserted && !updateObject_->conflictMessage.isEmpty() &&
        res.rowsAffected() == 0)
        throw core::Error(updateObject_->conflictMessage);
}

// Puts values into the current row without sending anything; names that match no field are
// ignored. The row then counts as unmodified, so a cached change on it is no longer sent by
// applyUpdates().
void Query::refreshCurrentRow(const QVariantMap& values) {
    if (state_ != DatasetState::Browse || current_ < 0)
        throw UsageError(QStringLiteral("Dataset not in browse mode on a row"));
    Row& row = rows_[size_t(current_)];
    std::vector<QVariant> fresh = rowValues(row);
    for (auto it = values.begin(); it != values.end(); ++it)
        if (const Field* f = findField(it.key()))
            fresh[size_t(f->index())] = it.value();
    row.values = std::make_unique<std::vector<QVariant>>(std::move(fresh));
    row.original.reset();
    row.status = UpdateStatus::Unmodified;
    const int at = current_;
    notify([this, at] { emit rowChanged(at); });
}

void Query::post() {
    if (!isEditing())
        throw UsageError(QStringLiteral("Dataset not in edit or insert mode"));
    fire(beforePost);
    Row& row = rows_[size_t(current_)];
    const bool inserting = state_ == DatasetState::Insert;
    // Comes before the row or the state changes: if the server refuses, the exception leaves the
    // edit open with its buffer intact.
    if (!cachedUpdates_ && updateObject_)
        applyRow(row, inserting ? UpdateStatus::Inserted : UpdateStatus::Modified, buffer_);

    if (cachedUpdates_) {
        // The original is taken on the first post and kept afterwards. A value that goes from 1 to
        // 2 and then to 3 keeps 1 as its original, which matches what the server still holds. It
        // must be taken before row.values is replaced below.
        if (!row.original) {
            row.original = std::make_unique<std::vector<QVariant>>(
                inserting ? std::vector<QVariant>(fields_.size()) : rowValues(row));
        }
        // A row that is still Inserted keeps that status when edited again, so applyUpdates()
        // sends one insert with the latest values.
        if (row.status == UpdateStatus::Unmodified)
            row.status = UpdateStatus::Modified;
    } else {
        row.status = UpdateStatus::Unmodified;
        row.original.reset();
    }
    row.values = std::make_unique<std::vector<QVariant>>(buffer_);
    buffer_.clear();
    bufferModified_.clear();
    state_ = DatasetState::Browse;
    fire(afterPost);
    notify([this] {
        emit rowChanged(current_);
        emit stateChanged();
    });
}

void Query::cancel() {
    if (!isEditing())
        return;
    fire(beforeCancel);
    const bool inserting = state_ == DatasetState::Insert;
    buffer_.clear();
    bufferModified_.clear();
    state_ = DatasetState::Browse;
    if (inserting) {
        const int removed = current_;
        rows_.erase(rows_.begin() + removed);
        // The next row moves into the gap. If the removed row was the last, the one before it
        // becomes current, and an empty list gives -1.
        current_ = std::min(removed, int(rows_.size()) - 1);
        eof_ = rows_.empty();
        notify([this, removed] { emit rowRemoved(removed); });
    } else {
        notify([this] { emit rowChanged(current_); });
    }
    fire(afterCancel);
    notify([this] {
        emit stateChanged();
        emit currentRowChanged(current_);
    });
}

// Ends an open edit before the dataset moves: posts it if a field was set, otherwise cancels it,
// so an untouched new row disappears. An exception from post() reaches the caller and stops the
// move.
void Query::checkBrowseMode() {
    if (!isEditing())
        return;
    const bool changed =
        std::any_of(bufferModified_.begin(), bufferModified_.end(), [](bool b) { return b; });
    if (changed)
        post();
    else
        cancel();
}

void Query::remove() {
    if (!isActive() || rows_.empty())
        throw UsageError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    // A row still being inserted is unknown to the server, so cancelling it is enough and no
    // delete events fire.
    if (state_ == DatasetState::Insert) {
        cancel();
        return;
    }
    if (state_ == DatasetState::Edit)
        cancel();
    fire(beforeDelete);
    Row& row = rows_[size_t(current_)];
    // Sent before the row leaves the list, so a refused delete keeps it.
    if (!cachedUpdates_ && updateObject_)
        applyRow(row, UpdateStatus::Deleted, rowValues(row));
    const int removed = current_;
    // With cached updates, a row the server knows moves to deleted_ with its original values and
    // position for applyUpdates() or cancelUpdates(). A row that was inserted and not yet sent is
    // just dropped.
    if (cachedUpdates_ && row.status != UpdateStatus::Inserted) {
        Row gone = std::move(row);
        if (!gone.original)
            gone.original = std::make_unique<std::vector<QVariant>>(rowValues(gone));
        gone.status = UpdateStatus::Deleted;
        gone.deletedAt = removed;
        deleted_.push_back(std::move(gone));
    }
    rows_.erase(rows_.begin() + removed);
    current_ = std::min(removed, int(rows_.size()) - 1);
    eof_ = rows_.empty();
    notify([this, removed] { emit rowRemoved(removed); });
    fire(afterDelete);
    if (!disabled_) {
        fire(afterScroll);
        emit currentRowChanged(current_);
    }
}

// Cached updates

bool Query::updatesPending() const {
    // A posted change counts, an open edit of an existing row does not. A new row counts from the
    // moment it is inserted.
    if (!deleted_.empty())
        return true;
    return std::any_of(rows_.begin(), rows_.end(),
                       [](const Row& r) { return r.status != UpdateStatus::Unmodified; });
}

UpdateStatus Query::updateStatus() const {
    if (current_ < 0 || current_ >= int(rows_.size()))
        return UpdateStatus::Unmodified;
    return rows_[size_t(current_)].status;
}

// Sends the pending changes but leaves them marked as pending. Call commitUpdates() once the
// transaction has been committed; after a rollback they can be sent again or undone with
// cancelUpdates().
void Query::applyUpdates() {
    checkBrowseMode();
    if (!cachedUpdates_)
        return;
    // Deletions go first, so a new row can reuse a unique key that a deleted one held. remove()
    // made sure that an original is present.
    for (const Row& row : deleted_)
        applyRow(row, UpdateStatus::Deleted, *row.original);
    for (const Row& row : rows_) {
        if (row.status == UpdateStatus::Unmodified)
            continue;
        applyRow(row, row.status, rowValues(row));
    }
}

// Accepts the current values as the new starting point. It sends nothing and does not end the
// database transaction.
void Query::commitUpdates() {
    deleted_.clear();
    for (Row& row : rows_) {
        row.status = UpdateStatus::Unmodified;
        row.original.reset();
    }
}

void Query::cancelUpdates() {
    if (isEditing())
        cancel();
    std::vector<Row> kept;
    kept.reserve(rows_.size() + deleted_.size());
    for (Row& row : rows_) {
        if (row.status == UpdateStatus::Inserted)
            continue;
        if (row.status == UpdateStatus::Modified) {
            // post() stored the original when it marked the row as modified, so it is present
            // here.
            row.values = std::move(row.original);
            row.status = UpdateStatus::Unmodified;
        }
        kept.push_back(std::move(row));
    }
    // Deletions are undone from the latest to the first, since deletedAt is the position in the
    // list at that moment. If A and then B are deleted from A, B, C, both at 0, B returns first
    // and A before it, which restores the order.
    for (auto it = deleted_.rbegin(); it != deleted_.rend(); ++it) {
        Row row = std::move(*it);
        row.values = std::move(row.original);
        row.status = UpdateStatus::Unmodified;
        // Inserted rows are already gone, so the list may be shorter than it was at the deletion.
        const int at = std::min(row.deletedAt, int(kept.size()));
        row.deletedAt = -1;
        kept.insert(kept.begin() + at, std::move(row));
    }
    deleted_.clear();
    rows_ = std::move(kept);
    // Keeps the position and not the row: after the undo another record may be current.
    current_ = rows_.empty() ? -1 : std::clamp(current_, 0, int(rows_.size()) - 1);
    eof_ = rows_.empty();
    notify([this] { emit reset(); });
}

// Bookmarks and searching

Bookmark Query::bookmark() const {
    return bookmarkAt(current_);
}

int Query::indexOfBookmark(Bookmark b) const {
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].id == b)
            return int(i);
    return -1;
}

bool Query::bookmarkValid(Bookmark b) const {
    return b != 0 && indexOfBookmark(b) >= 0;
}

void Query::gotoBookmark(Bookmark b) {
    const int row = indexOfBookmark(b);
    if (row < 0)
        throw UsageError(QStringLiteral("Registro não encontrado."));
    checkBrowseMode();
    fireScroll([this, row] {
        current_ = row;
        bof_ = eof_ = false;
    });
}

// Field names are separated by semicolons, as in "ID;NAME", with one value for each. The search
// starts at the first row, not at the current one, and an unknown field throws before it begins.
bool Query::locate(const QString& fieldNames, const QVariantList& values, LocateOptions options) {
    checkBrowseMode();
    const QStringList names = fieldNames.split(';', Qt::SkipEmptyParts);
    std::vector<int> cols;
    for (const auto& n : names)
        cols.push_back(field(n.trimmed()).index());
    if (int(cols.size()) != values.size())
        throw UsageError(QStringLiteral("Número de valores diferente do número de campos."));
    // Rows not fetched yet are searched a page at a time, up to the row found.
    int from = 0;
    do {
        if (findFrom(from, cols, values, options))
            return true;
        // Marks the end of the rows already searched. If fetchMore() adds none, the loop condition
        // fails and the search ends without a match.
        from = int(rows_.size());
        fetchMore();
    } while (from < int(rows_.size()));
    return false;
}

bool Query::findFrom(int firstRow, const std::vector<int>& cols, const QVariantList& values,
                     LocateOptions options) {
    for (int r = firstRow; r < int(rows_.size()); ++r) {
        bool match = true;
        for (size_t i = 0; i < cols.size() && match; ++i)
            match = sameValue(rowValue(rows_[size_t(r)], cols[i]), values[qsizetype(i)],
                              options.caseInsensitive, options.partialKey);
        if (match) {
            // A match on the current row returns true without scroll events.
            if (r != current_)
                fireScroll([this, r] {
                    current_ = r;
                    bof_ = eof_ = false;
                });
            return true;
        }
    }
    return false;
}

void Query::disableControls() {
    ++disabled_;
}

// Calls nest, and the one that brings the count to zero sends the signals. Observers then reload
// everything, because single changes were not reported; extra calls have no effect.
void Query::enableControls() {
    if (disabled_ > 0 && --disabled_ == 0) {
        emit reset();
        emit stateChanged();
        emit currentRowChanged(current_);
    }
}

// Makes this query follow the master's current row. Nothing is bound or opened here: following
// starts when this query is active and the master next signals. A null master detaches it and
// keeps the rows.
void Query::setMasterSource(Query* master) {
    disconnect(masterConn_);
    disconnect(masterResetConn_);
    master_ = master;
    if (!master)
        return;
    auto follow = [this] {
        if (!master_ || !isActive())
            return;
        // The parameters are read when the statement runs, so a new master row takes effect only
        // through closing, binding and opening again.
        close();
        bindFromMaster();
        open();
    };
    masterConn_ = connect(master, &Query::currentRowChanged, this, follow);
    masterResetConn_ = connect(master, &Query::reset, this, follow);
}

void Query::bindFromMaster() {
    ParamList& list = params();
    for (int i = 0; i < list.count(); ++i) {
        Param& p = list.at(i);
        // A parameter named like a master field takes its value, NULL if the master has no current
        // row. Other parameters keep the values they were given.
        if (Field* f = master_->findField(p.name()))
            p.setValue(f->value());
    }
}

} // namespace db
