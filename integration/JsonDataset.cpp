#include "integration/JsonDataset.h"

#include "platform/core/Errors.h"
#include "platform/db/Query.h"

#include <QDateTime>

#include <cmath>
#include <cstdio>

namespace integration {
namespace {

std::string dateText(const QDate& d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year(), d.month(), d.day());
    return buf;
}

std::string dateTimeText(const QDateTime& dt) {
    const QDate d = dt.date();
    const QTime t = dt.time();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(), t.hour(),
                  t.minute(), t.second());
    return buf;
}

Json number(double d) {
    // Shortest decimal form: integral values as integers (1234, not 1234.0).
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e18)
        return Json(static_cast<std::int64_t>(d));
    return Json(d);
}

std::vector<std::string> memberNames(const JsonRows& rows) {
    std::vector<std::string> names;
    names.reserve(size_t(rows.columnCount()));
    for (int c = 0; c < rows.columnCount(); ++c)
        names.push_back(rows.columnName(c).toLower().toStdString());
    return names;
}

Json rowObject(const JsonRows& rows, int row, const std::vector<std::string>& names) {
    Json object = Json::object();
    object.get_ref<Json::object_t&>().reserve(names.size());
    for (int c = 0; c < int(names.size()); ++c)
        object[names[size_t(c)]] = jsonValue(rows.columnType(c), rows.value(row, c));
    return object;
}

} // namespace

int QueryRows::columnCount() const {
    return query_.fieldCount();
}
QString QueryRows::columnName(int col) const {
    return query_.fieldAt(col).fieldName();
}
db::FieldType QueryRows::columnType(int col) const {
    return query_.fieldAt(col).dataType();
}
int QueryRows::rowCount() const {
    return query_.recordCount();
}
int QueryRows::currentRow() const {
    return query_.recNo();
}
QVariant QueryRows::value(int row, int col) const {
    return query_.valueAt(row, col);
}

Json jsonValue(db::FieldType type, const QVariant& value) {
    const bool null = db::isNullValue(value);
    switch (type) {
    case db::FieldType::Integer:
    case db::FieldType::LargeInt:
        return null ? Json(0) : Json(static_cast<std::int64_t>(value.toLongLong()));
    case db::FieldType::Float:
        return null ? Json(0) : number(value.toDouble());
    case db::FieldType::DateTime: {
        if (null)
            return nullptr;
        const QDateTime dt = value.toDateTime();
        return dt.isValid() ? Json(dateTimeText(dt)) : Json(nullptr);
    }
    case db::FieldType::Date: {
        if (null)
            return nullptr;
        const QDate d = value.typeId() == QMetaType::QDate ? value.toDate() : value.toDateTime().date();
        return d.isValid() ? Json(dateText(d)) : Json(nullptr);
    }
    case db::FieldType::Boolean:
        return null ? Json(nullptr) : Json(value.toBool());
    case db::FieldType::Blob:
        return null ? Json(nullptr) : Json(value.toByteArray().toBase64().toStdString());
    case db::FieldType::String:
    case db::FieldType::Memo:
    case db::FieldType::Unknown:
        break;
    }
    return null ? Json("") : Json(value.toString().toStdString());
}

Json rowToJson(const JsonRows& rows, int row) {
    return rowObject(rows, row, memberNames(rows));
}

Json currentRowToJson(const JsonRows& rows) {
    const int row = rows.currentRow();
    return row < 0 ? Json::object() : rowToJson(rows, row);
}

Json rowsToJson(const JsonRows& rows) {
    const auto names = memberNames(rows);
    Json array = Json::array();
    array.get_ref<Json::array_t&>().reserve(size_t(rows.rowCount()));
    for (int r = 0; r < rows.rowCount(); ++r)
        array.push_back(rowObject(rows, r, names));
    return array;
}

Json numberFromText(const QString& text) {
    Json parsed = Json::parse(text.toStdString(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_number())
        throw core::Error(QStringLiteral("Valor numérico inválido: \"%1\"").arg(text));
    return parsed;
}

} // namespace integration
