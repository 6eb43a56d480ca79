/*
 * Turns dataset rows into JSON in two ways: as a Json value tree, or as text appended straight to
 * a string without building the tree. Both take their data through the JsonRows interface, which
 * QueryRows implements over a database query, and both use lower-case column names as member
 * names. The text path repeats the JSON library's number and string formatting by hand and falls
 * back on jsonValue for the less common types. A change to how a type or a null is written
 * therefore has to be made in both paths.
 */
#include "integration/JsonDataset.h"

#include "platform/core/Errors.h"
#include "platform/db/Query.h"

#include <QDateTime>

#include <charconv>
#include <cmath>
#include <cstdio>

namespace integration {
namespace {

std::string dateText(const QDate& d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year(), d.month(), d.day());
    return buf;
}

// Gives "2024-03-05 14:07:09": a space rather than a T, with neither milliseconds nor time zone.
std::string dateTimeText(const QDateTime& dt) {
    const QDate d = dt.date();
    const QTime t = dt.time();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(), t.hour(),
                  t.minute(), t.second());
    return buf;
}

// The bound 9.0e18 lies just below the largest 64-bit integer, about 9.22e18, so the cast cannot
// overflow. 1234.5 fails the whole-number test and stays a double.
Json number(double d) {
    // Shortest decimal form: integral values as integers (1234, not 1234.0).
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e18)
        return Json(static_cast<std::int64_t>(d));
    return Json(d);
}

// Built once per row set and handed to rowObject, so the lower-casing isn't repeated for every
// row.
std::vector<std::string> memberNames(const JsonRows& rows) {
    std::vector<std::string> names;
    names.reserve(size_t(rows.columnCount()));
    for (int c = 0; c < rows.columnCount(); ++c)
        names.push_back(rows.columnName(c).toLower().toStdString());
    return names;
}

// names must be in column order, because the same index picks the name, the type and the value.
Json rowObject(const JsonRows& rows, int row, const std::vector<std::string>& names) {
    Json object = Json::object();
    object.get_ref<Json::object_t&>().reserve(names.size());
    for (int c = 0; c < int(names.size()); ++c)
        object[names[size_t(c)]] = jsonValue(rows.columnType(c), rows.value(row, c));
    return object;
}

void appendInteger(std::string& out, std::int64_t v) {
    // The longest 64-bit integer takes 20 characters with its sign, so the conversion always fits.
    char buf[24];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// A double as the JSON library writes it: shortest digits, a fixed point from 1e-4 up to 1e15,
// otherwise d.ddde+XX; "null" when not finite.
void appendDouble(std::string& out, double d) {
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    if (d == 0) {
        out += std::signbit(d) ? "-0.0" : "0.0";
        return;
    }
    // Scientific form yields the significant digits and the exponent separately. 123.25 becomes
    // 1.2325e+02, giving the digits 12325 and n = 3.
    char sci[32];
    const char* end = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific).ptr;
    const char* p = sci;
    if (*p == '-') {
        out += '-';
        ++p;
    }
    char digits[24];
    int len = 0;
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.')
            digits[len++] = *p;
    int exponent = 0;
    // from_chars accepts a minus but not a plus, so the plus is stepped over: "+02" is read as 2,
    // "-05" as -5.
    std::from_chars(p + 1 + (p[1] == '+'), end, exponent);
    const int n = exponent + 1; // digits before the point
    const std::string_view all(digits, size_t(len));
    if (len <= n && n <= 15) {
        out += all;
        out.append(size_t(n - len), '0');
        out += ".0";
    } else if (0 < n && n <= 15) {
        // The point falls inside the digits: 12325 with n = 3 gives 123.25.
        out += all.substr(0, size_t(n));
        out += '.';
        out += all.substr(size_t(n));
    } else if (-4 < n && n <= 0) {
        // Small values need zeros after the point: 0.00123 has the digits 123 and n = -2, so two
        // zeros go before them.
        out += "0.";
        out.append(size_t(-n), '0');
        out += all;
    } else {
        out += digits[0];
        if (len > 1) {
            out += '.';
            out += all.substr(1);
        }
        // Back to the exponent of the first digit, padded to two places below: 1.5e-7 is written
        // 1.5e-07.
        const int e = n - 1;
        out += e < 0 ? "e-" : "e+";
        const int a = std::abs(e);
        if (a < 10)
            out += '0';
        appendInteger(out, a);
    }
}

void appendNumber(std::string& out, double d) {
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e18) {
        appendInteger(out, static_cast<std::int64_t>(d));
        return;
    }
    // The shortest form, when fixed with at most 15 digits before the point, is the library's.
    char buf[32];
    // Without a format, to_chars picks the shorter of fixed and scientific. 0.5 stays fixed and is
    // used as it is; 0.0001 comes out as 1e-04 and goes on to appendDouble, which writes 0.0001.
    const char* end = std::to_chars(buf, buf + sizeof buf, d).ptr;
    const std::string_view text(buf, size_t(end - buf));
    if (std::isfinite(d) && text.find('e') == std::string_view::npos) {
        const size_t point = text.find('.');
        // Counts digits before the point without the sign: in -123.5 the point is at 4, less 1
        // gives 3.
        const size_t inteiros = (point == std::string_view::npos ? text.size() : point) - (d < 0);
        if (inteiros <= 15) {
            out += text;
            return;
        }
    }
    appendDouble(out, d);
}

void appendQString(std::string& out, const QString& text) {
    // Plain ASCII goes straight in; anything else through UTF-8 and the escaper.
    const size_t start = out.size();
    out += '"';
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x80 || u < 0x20 || u == u'"' || u == u'\\') {
            // Drops the quote and characters already written, then starts the whole text again
            // through the escaper. Otherwise the beginning would appear twice.
            out.resize(start);
            const QByteArray utf8 = text.toUtf8();
            appendString(out, std::string_view(utf8.constData(), size_t(utf8.size())));
            return;
        }
        out += char(u);
    }
    out += '"';
}

// Each member's name with its quotes and colon, the comma before all but the first.
std::vector<std::string> memberPrefixes(const JsonRows& rows) {
    // Names are escaped once here, so writing a row only copies them: "id": for the first column,
    // ,"nome": for the next.
    std::vector<std::string> prefixes;
    prefixes.reserve(size_t(rows.columnCount()));
    for (int c = 0; c < rows.columnCount(); ++c) {
        std::string prefix = c ? "," : "";
        const QByteArray name = rows.columnName(c).toLower().toUtf8();
        appendString(prefix, std::string_view(name.constData(), size_t(name.size())));
        prefix += ':';
        prefixes.push_back(std::move(prefix));
    }
    return prefixes;
}

std::vector<db::FieldType> columnTypes(const JsonRows& rows) {
    std::vector<db::FieldType> types;
    for (int c = 0; c < rows.columnCount(); ++c)
        types.push_back(rows.columnType(c));
    return types;
}

// prefixes and types must come from the same rows object, since both are indexed by column. With
// no columns the result is {}.
void appendRowWith(std::string& out, const JsonRows& rows, int row, const std::vector<std::string>& prefixes,
                   const std::vector<db::FieldType>& types) {
    out += '{';
    for (size_t c = 0; c < prefixes.size(); ++c) {
        out += prefixes[c];
        appendValue(out, types[c], rows.value(row, int(c)));
    }
    out += '}';
}

} // namespace

// Copies unescaped stretches in one go and stops only at a quote, a backslash or a control
// character. UTF-8 bytes of accented letters pass through unchanged.
void appendString(std::string& out, std::string_view utf8) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    size_t plain = 0; // start of the run not yet copied
    for (size_t i = 0; i < utf8.size(); ++i) {
        // Unsigned on purpose: with a signed char, bytes from 0x80 up would be negative and be
        // taken for control characters.
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(utf8.data() + plain, i - plain);
        plain = i + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    // Writes what follows the last escape, or the whole text when nothing was escaped.
    out.append(utf8.data() + plain, utf8.size() - plain);
    out += '"';
}

void appendValue(std::string& out, db::FieldType type, const QVariant& value) {
    // A null reads as 0 or as a null string here, which is what a null is written as.
    switch (type) {
    case db::FieldType::Integer:
    case db::FieldType::LargeInt:
        appendInteger(out, static_cast<std::int64_t>(value.toLongLong()));
        return;
    case db::FieldType::Float:
        appendNumber(out, value.toDouble());
        return;
    case db::FieldType::String:
    case db::FieldType::Memo:
    case db::FieldType::Unknown:
        appendQString(out, value.toString());
        return;
    default:
        out += jsonValue(type, value).dump(); // dates, booleans, blobs: short and few
    }
}

// Works out names and types again on each call; for many rows appendRows does so once.
void appendRow(std::string& out, const JsonRows& rows, int row) {
    appendRowWith(out, rows, row, memberPrefixes(rows), columnTypes(rows));
}

// Without rows this gives [], never an empty string.
void appendRows(std::string& out, const JsonRows& rows) {
    const auto prefixes = memberPrefixes(rows);
    const auto types = columnTypes(rows);
    out += '[';
    for (int r = 0; r < rows.rowCount(); ++r) {
        if (r)
            out += ',';
        appendRowWith(out, rows, r, prefixes, types);
    }
    out += ']';
}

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

// A null depends on the column type: numbers give 0, texts give "", while dates, booleans and
// blobs give a JSON null. An invalid date is also written as null.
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
        // A plain date is taken directly; other values go through a date-time whose time part is
        // dropped.
        const QDate d = value.typeId() == QMetaType::QDate ? value.toDate() : value.toDateTime().date();
        return d.isValid() ? Json(dateText(d)) : Json(nullptr);
    }
    case db::FieldType::Boolean:
        return null ? Json(nullptr) : Json(value.toBool());
    case db::FieldType::Blob:
        // JSON has no binary type, so the bytes travel as Base64 text.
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

// A negative row number means there is no current row, and the result is an empty object rather
// than an error.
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

// Accepts just what JSON calls a number: "10" stays an integer and "10.5" becomes a double, while
// "10,5" is rejected.
Json numberFromText(const QString& text) {
    // The last argument turns off the parser's exceptions, so bad text comes back as a discarded
    // value. Texts such as "true" do parse, hence the separate number test.
    Json parsed = Json::parse(text.toStdString(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_number())
        throw core::Error(QStringLiteral("Valor numérico inválido: \"%1\"").arg(text));
    return parsed;
}

} // namespace integration
