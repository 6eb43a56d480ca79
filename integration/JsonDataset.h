#pragma once

#include "platform/db/Value.h"

#include <QString>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace db {
class Query;
}

// Datasets to JSON: one row to an object, all rows to an array.
namespace integration {

using Json = nlohmann::ordered_json;

// Rows as the converter reads them: typed columns, values by row and column.
class JsonRows {
public:
    virtual ~JsonRows() = default;
    virtual int columnCount() const = 0;
    virtual QString columnName(int col) const = 0;
    virtual db::FieldType columnType(int col) const = 0;
    virtual int rowCount() const = 0;
    virtual int currentRow() const = 0;
    virtual QVariant value(int row, int col) const = 0;
};

// An open query. Rows are read in place: the query's current row never moves.
class QueryRows : public JsonRows {
public:
    explicit QueryRows(const db::Query& query)
        : query_(query) {}
    int columnCount() const override;
    QString columnName(int col) const override;
    db::FieldType columnType(int col) const override;
    int rowCount() const override;
    int currentRow() const override;
    QVariant value(int row, int col) const override;

private:
    const db::Query& query_;
};

// Rows held in memory (documents built without a database).
class TableRows : public JsonRows {
public:
    using Column = std::pair<QString, db::FieldType>;
    explicit TableRows(std::vector<Column> columns)
        : columns_(std::move(columns)) {}
    void addRow(std::vector<QVariant> values) { rows_.push_back(std::move(values)); }
    void reserve(size_t rows) { rows_.reserve(rows); }

    int columnCount() const override { return int(columns_.size()); }
    QString columnName(int col) const override { return columns_[size_t(col)].first; }
    db::FieldType columnType(int col) const override { return columns_[size_t(col)].second; }
    int rowCount() const override { return int(rows_.size()); }
    int currentRow() const override { return rows_.empty() ? -1 : 0; }
    QVariant value(int row, int col) const override { return rows_[size_t(row)][size_t(col)]; }

private:
    std::vector<Column> columns_;
    std::vector<std::vector<QVariant>> rows_;
};

// One value by its column type: text "" when null, integers and floating-point numbers 0 when null
// (integral floating-point values are written without a fraction), date-time "yyyy-mm-dd hh:nn:ss" and
// date "yyyy-mm-dd" or null.
Json jsonValue(db::FieldType type, const QVariant& value);

// The given row as an object: one member per column, named by the column in lower case, in column order.
Json rowToJson(const JsonRows& rows, int row);
// The current row as an object; an empty object when there is no row.
Json currentRowToJson(const JsonRows& rows);
// Every row, first to last, as an array of objects.
Json rowsToJson(const JsonRows& rows);

// The same text as the converters above, written straight at the end of `out` with no document tree
// (long documents): a value, a string (UTF-8, escaped as the JSON library escapes it), the given
// row as an object, and every row as an array.
void appendValue(std::string& out, db::FieldType type, const QVariant& value);
void appendString(std::string& out, std::string_view utf8);
void appendRow(std::string& out, const JsonRows& rows, int row);
void appendRows(std::string& out, const JsonRows& rows);

// A JSON number written with the given text: an integer ("1234") or any JSON number.
// Throws core::Error when the text is not a number.
Json numberFromText(const QString& text);

} // namespace integration
