/*
 * Turns PostgreSQL column values from their text form into QVariant, and QVariant values into
 * bound parameters or display text. On the way in, a type OID is mapped to a FieldType, and that
 * type picks the decoder for the bytes of the column. On the way out, the QVariant's own type
 * decides the format, with one route for the server and another for the screens. The conversions
 * do not depend on one another; the state they keep is a small per-thread cache of day offsets
 * used when dates are built.
 */
#include "platform/db/Value.h"
#include "platform/db/Error.h"

#include <QDateTime>

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>

#include <cstdlib>

namespace db {
namespace {

// Type OIDs of the built-in types (pg_type.h).
enum Oid : unsigned {
    BOOLOID = 16,
    BYTEAOID = 17,
    INT8OID = 20,
    INT2OID = 21,
    INT4OID = 23,
    TEXTOID = 25,
    OIDOID = 26,
    FLOAT4OID = 700,
    FLOAT8OID = 701,
    NUMERICOID = 1700,
    DATEOID = 1082,
    TIMESTAMPOID = 1114,
    TIMESTAMPTZOID = 1184,
};

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // A character that is not a hex digit counts as zero instead of failing, so a malformed pair
    // still yields a byte.
    return 0;
}

// Neither the length nor the characters are checked: callers must make sure that n bytes are
// there. "2024" with n = 4 gives 2024.
int digits(const char* p, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i)
        v = v * 10 + (p[i] - '0');
    return v;
}

// A local date and time. Working out the local offset is the slow part of making one, so the offset
// of each day is found once and reused for its other times (the last few days met are kept: a row
// often holds several dates); a day whose offset changes (a daylight-saving switch) is left to the
// time zone rules every time.
QDateTime localDateTime(const QDate& date, const QTime& time) {
    // An invalid date has no usable Julian day to serve as a cache key, so it leaves before the
    // lookup and comes back as an invalid QDateTime.
    if (!date.isValid() || !time.isValid())
        return QDateTime(date, time);
    struct Day {
        // An unused slot holds day 0 with no offset, so a match with it would merely take the
        // slower time zone route.
        qint64 julian = 0;
        std::optional<int> offset; // none: not one offset all day
    };
    // One cache per thread, so no lock is needed.
    thread_local std::array<Day, 4> days;
    thread_local size_t oldest = 0;
    const qint64 julian = date.toJulianDay();
    auto day = std::find_if(days.begin(), days.end(), [julian](const Day& d) { return d.julian == julian; });
    if (day == days.end()) {
        // Slots are replaced in turn (0, 1, 2, 3, then 0 again), whichever was used last.
        day = days.begin() + std::ptrdiff_t(oldest);
        oldest = (oldest + 1) % days.size();
        // The first and last milliseconds of the day are compared: -10800 at both ends is stored
        // and reused, while -10800 and then -7200 marks a switch day and stores nothing.
        const int start = QDateTime(date, QTime(0, 0)).offsetFromUtc();
        const int end = QDateTime(date, QTime(23, 59, 59, 999)).offsetFromUtc();
        day->julian = julian;
        day->offset = start == end ? std::optional<int>(start) : std::nullopt;
    }
    if (!day->offset)
        return QDateTime(date, time);
    // The result carries a fixed offset instead of Qt::LocalTime, so adding days to it keeps that
    // offset even across a daylight-saving switch.
    return QDateTime(date, time, Qt::OffsetFromUTC, *day->offset);
}

// A number as the server writes it; 0 when it is not one. A numeric beyond a double's range reads
// as infinite, one too small for it as zero.
template <class T> T number(const char* data, int length) {
    T value{};
    // On failure from_chars leaves the value at its initial zero, which also covers integers too
    // large for T. Text after a valid number is ignored.
    const auto error = std::from_chars(data, data + length, value).ec;
    if constexpr (std::is_floating_point_v<T>) {
        // The error code does not tell too large from too small, so the text decides. "1e-400" has
        // a negative exponent and "0.000...1" starts with 0, so both become zero; "-1e400" becomes
        // minus infinity.
        if (error == std::errc::result_out_of_range) {
            const std::string_view text(data, size_t(length));
            const bool negative = text.starts_with('-');
            const size_t exponent = text.find_first_of("eE");
            const bool tiny = exponent != std::string_view::npos
                                  ? text.substr(exponent + 1).starts_with('-')
                                  : text.substr(negative ? 1 : 0).starts_with('0');
            const T magnitude = tiny ? T(0) : std::numeric_limits<T>::infinity();
            return negative ? -magnitude : magnitude;
        }
    }
    return value;
}

// "yyyy-mm-dd[ hh:mm:ss[.ffffff]][+hh[:mm]]", read by hand: QDateTime::fromString is slow.
QDateTime parseTimestamp(const char* data, int length) {
    // This also catches "infinity" and "-infinity", which the server can send and which are
    // shorter than a date.
    if (length < 10)
        return {};
    const QDate date(digits(data, 4), digits(data + 5, 2), digits(data + 8, 2));
    QTime time(0, 0);
    if (length >= 19) {
        int ms = 0;
        if (length > 20 && data[19] == '.') {
            int i = 20, count = 0;
            while (i < length && data[i] >= '0' && data[i] <= '9') {
                // Digits after the third are read but dropped, so the fraction is truncated, not
                // rounded: ".123987" gives 123 ms.
                if (count < 3) {
                    ms = ms * 10 + (data[i] - '0');
                    ++count;
                }
                ++i;
            }
            // Fills up short fractions: ".5" leaves ms = 5 and count = 1, and two rounds make it
            // 500.
            while (count++ < 3)
                ms *= 10;
        }
        time = QTime(digits(data + 11, 2), digits(data + 14, 2), digits(data + 17, 2), ms);
    }
    // The figures are taken as local time; a trailing zone offset is not read.
    return localDateTime(date, time);
}

} // namespace

FieldType fieldTypeFromOid(unsigned oid) {
    switch (oid) {
    case INT2OID:
    case INT4OID:
    case OIDOID:
        return FieldType::Integer;
    case INT8OID:
        return FieldType::LargeInt;
    case FLOAT4OID:
    case FLOAT8OID:
    case NUMERICOID:
        return FieldType::Float;
    case BOOLOID:
        return FieldType::Boolean;
    case DATEOID:
        return FieldType::Date;
    case TIMESTAMPOID:
    case TIMESTAMPTZOID:
        return FieldType::DateTime;
    case BYTEAOID:
        return FieldType::Blob;
    case TEXTOID:
        return FieldType::Memo;
    // Types not listed, such as varchar, become String, so their text still reaches the caller
    // unchanged.
    default:
        return FieldType::String;
    }
}

QVariant valueFromText(FieldType type, const char* data, int length) {
    switch (type) {
    // Read without the C library's locale, whose decimal separator may be a comma.
    case FieldType::Integer:
        return QVariant(number<int>(data, length));
    case FieldType::LargeInt:
        return QVariant(number<qlonglong>(data, length));
    case FieldType::Float:
        return QVariant(number<double>(data, length));
    case FieldType::Boolean:
        return QVariant(length > 0 && data[0] == 't');
    // A date becomes a QDateTime at midnight, not a QDate. valueText then shows it without a time,
    // and boundValue sends it with 00:00:00.
    case FieldType::Date:
        if (length < 10)
            return QVariant(QDateTime());
        return QVariant(
            localDateTime(QDate(digits(data, 4), digits(data + 5, 2), digits(data + 8, 2)), QTime(0, 0)));
    case FieldType::DateTime:
        return QVariant(parseTimestamp(data, length));
    case FieldType::Blob: {
        QByteArray bytes;
        // Hex form of bytea: "\x4a6f" has length 6, so (6 - 2) / 2 = 2 bytes, 0x4a and 0x6f.
        // Anything without the prefix is copied as it stands.
        if (length >= 2 && data[0] == '\\' && data[1] == 'x') {
            bytes.resize((length - 2) / 2);
            for (int i = 2, o = 0; i + 1 < length; i += 2, ++o)
                bytes[o] = char(hexDigit(data[i]) << 4 | hexDigit(data[i + 1]));
        } else {
            bytes = QByteArray(data, length);
        }
        return QVariant(bytes);
    }
    default:
        return QVariant(QString::fromUtf8(data, length));
    }
}

bool isNullValue(const QVariant& value) {
    return !value.isValid() || value.isNull();
}

BoundValue boundValue(const QVariant& value) {
    BoundValue out;
    if (isNullValue(value))
        return out;
    switch (value.typeId()) {
    case QMetaType::Bool:
        out.data = value.toBool() ? QByteArray("1") : QByteArray("0");
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
        out.data = QByteArray::number(value.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        // 17 significant digits let a double be read back exactly; 0.1 goes out as
        // 0.10000000000000001.
        out.data = QByteArray::number(value.toDouble(), 'g', 17);
        break;
    case QMetaType::QDate:
        out.data = value.toDate().toString("yyyy-MM-dd").toLatin1();
        break;
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // Milliseconds are written when there are some, and no zone is added: the server receives
        // the wall-clock figures.
        out.data =
            dt.toString(dt.time().msec() ? "yyyy-MM-dd HH:mm:ss.zzz" : "yyyy-MM-dd HH:mm:ss").toLatin1();
        break;
    }
    case QMetaType::QByteArray:
        out.data = value.toByteArray();
        // Marks the data as raw bytes, so zero bytes may be part of it and the NUL check below
        // does not apply.
        out.binary = true;
        break;
    default: {
        const QString text = value.toString();
        // A type that QVariant cannot turn into text also gives an empty string here, and so goes
        // out as NULL.
        if (text.isEmpty())
            return out;
        // libpq reads a text value up to its first NUL: the rest would be dropped without a word.
        if (text.contains(QChar(0)))
            throw UsageError(
                QStringLiteral("O texto informado contém um caractere nulo (NUL), que o banco de "
                               "dados não aceita. Retire-o e tente novamente."));
        out.data = text.toUtf8();
    }
    }
    return out;
}

QString valueText(const QVariant& value) {
    if (isNullValue(value))
        return {};
    switch (value.typeId()) {
    case QMetaType::Double:
        // 15 digits hide binary rounding noise, so 0.1 + 0.2 shows as 0.3. Sending uses 17 digits
        // instead, because this form can lose precision.
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // A timestamp that falls exactly on midnight is shown as a plain date too.
        return dt.time() == QTime(0, 0) ? dt.toString("dd/MM/yyyy") : dt.toString("dd/MM/yyyy HH:mm:ss");
    }
    case QMetaType::QDate:
        return value.toDate().toString("dd/MM/yyyy");
    case QMetaType::Bool:
        return value.toBool() ? "True" : "False";
    default:
        return value.toString();
    }
}

} // namespace db
