/*
 * Formats numbers and dates for display, reads typed dates back, and makes outside text fit to
 * show. formatNumber picks a section of the picture by sign and hands it to formatSection, which
 * rounds, pads and groups the digits. Separators come from a locale that defaults to one shared
 * slot, which setDisplayLocale replaces. Date pictures go through qtDateFormat first.
 */
#include "platform/core/Format.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace core {
namespace {

QLocale& localeSlot() {
    static QLocale locale(QLocale::Portuguese, QLocale::Brazil);
    return locale;
}

// Expects bare digits, with no sign or decimals. "1234567" gets a separator at i = 1 and i = 4,
// where 6 and 3 digits remain.
QString groupDigits(const QString& digits, const QLocale& locale) {
    QString out;
    const QString sep = locale.groupSeparator();
    int n = int(digits.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += sep;
        out += digits[i];
    }
    return out;
}

// Works on the magnitude, so the sign is left to the caller. With ",0.00" and 1234.5, minInt is 1
// and both fraction limits are 2, so "1234.50" becomes 1.234,50 in the default locale.
QString formatSection(const QString& section, double value, const QLocale& locale) {
    // Literal prefix/suffix around the digit picture are kept as they are.
    int first = -1, last = -1;
    for (int i = 0; i < section.size(); ++i) {
        QChar c = section[i];
        if (c == '0' || c == '#' || c == ',' || c == '.') {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0)
        return section;
    const QString prefix = section.left(first);
    const QString suffix = section.mid(last + 1);
    const QString picture = section.mid(first, last - first + 1);

    const qsizetype dot = picture.indexOf('.');
    const QString intPart = dot < 0 ? picture : picture.left(dot);
    const QString fracPart = dot < 0 ? QString() : picture.mid(dot + 1);
    const bool grouping = intPart.contains(',');
    const int minInt = int(intPart.count('0'));
    const int minFrac = int(fracPart.count('0'));
    const int maxFrac = minFrac + int(fracPart.count('#'));

    QString fixed = QString::number(std::fabs(value), 'f', maxFrac);
    QString ip = fixed, fp;
    if (const qsizetype d = fixed.indexOf('.'); d >= 0) {
        ip = fixed.left(d);
        fp = fixed.mid(d + 1);
    }
    while (fp.size() > minFrac && fp.endsWith('0'))
        fp.chop(1);
    // Without a required integer digit a lone zero is dropped, so "#.##" shows 0.5 as ,5. Zero
    // itself would leave nothing, hence the "0" fallback below.
    if (ip == "0" && minInt == 0)
        ip.clear();
    while (ip.size() < minInt)
        ip.prepend('0');
    if (grouping)
        ip = groupDigits(ip, locale);
    QString text = ip;
    if (!fp.isEmpty())
        text += locale.decimalPoint() + fp;
    if (text.isEmpty())
        text = "0";
    return prefix + text + suffix;
}

} // namespace

QLocale displayLocale() {
    return localeSlot();
}

void setDisplayLocale(const QLocale& locale) {
    localeSlot() = locale;
}

QString formatNumber(const QString& picture, double value, const QLocale& locale) {
    if (picture.isEmpty())
        return locale.toString(value, 'g', 15);
    const QStringList sections = picture.split(';');
    if (value == 0.0 && sections.size() >= 3 && !sections[2].isEmpty())
        return formatSection(sections[2], 0.0, locale);
    // formatSection drops the sign, so this section has to carry its own minus. An empty one falls
    // through to the first section.
    if (value < 0 && sections.size() >= 2 && !sections[1].isEmpty())
        return formatSection(sections[1], value, locale);
    QString text = formatSection(sections[0], value, locale);
    // A negative value that does not round to zero keeps its sign.
    if (value < 0) {
        // Tests the formatted text, not the value: -0.001 with "0.00" gives only zeros and gets no
        // minus.
        bool allZero = true;
        for (QChar c : text)
            if (c.isDigit() && c != '0')
                allZero = false;
        if (!allZero)
            text.prepend('-');
    }
    return text;
}

// 'm' always means month and 'n' minutes, in either case: "dd/mm/yyyy hh:nn" becomes "dd/MM/yyyy
// HH:mm", where the capital H asks Qt for the 24-hour clock.
QString qtDateFormat(const QString& picture) {
    QString out;
    const QString p = picture;
    for (int i = 0; i < p.size();) {
        auto run = [&](QChar c) {
            int j = i;
            while (j < p.size() && p[j].toLower() == c)
                ++j;
            return j - i;
        };
        QChar c = p[i].toLower();
        int n = 1;
        if (c == 'd' || c == 'y' || c == 'h' || c == 's') {
            n = run(c);
            out += QString(n, c == 'h' ? QChar('H') : c);
        } else if (c == 'm') {
            n = run(c);
            out += QString(n, 'M');
        } else if (c == 'n') {
            n = run(c);
            out += QString(n, 'm');
        } else {
            out += p[i];
        }
        i += n;
    }
    return out;
}

QString formatDateTime(const QDateTime& value) {
    if (!value.isValid())
        return {};
    if (value.time() == QTime(0, 0))
        return value.toString("dd/MM/yyyy");
    return value.toString("dd/MM/yyyy HH:mm:ss");
}

QString formatDateTime(const QString& picture, const QDateTime& value) {
    if (!value.isValid())
        return {};
    if (picture.isEmpty())
        return formatDateTime(value);
    return value.toString(qtDateFormat(picture));
}

QDateTime parseDateTime(const QString& text) {
    const QString t = text.trimmed();
    for (const char* fmt : {"dd/MM/yyyy HH:mm:ss", "dd/MM/yyyy HH:mm", "dd/MM/yyyy", "d/M/yyyy", "d/M/yy"}) {
        QDateTime dt = QDateTime::fromString(t, fmt);
        if (dt.isValid()) {
            // Qt reads a two-digit year as 19xx, so 24 moves up to 2024 while 75 stays 1975. The
            // "yyyy" test leaves years typed in full alone.
            if (QString(fmt).endsWith("yy") && !QString(fmt).endsWith("yyyy") && dt.date().year() < 1950)
                dt = dt.addYears(100);
            return dt;
        }
    }
    return {};
}

QString readableText(const QString& text, qsizetype maxChars, bool keepLineBreaks) {
    QString out;
    out.reserve(std::min(text.size(), maxChars) + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The limit counts characters written, so \x1B uses four. An escape begun below the limit
        // is still written whole.
        if (out.size() >= maxChars) {
            out += QChar(0x2026);
            break;
        }
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (u == u'\r' || u == u'\n') {
            if (keepLineBreaks)
                out += c;
            else
                out += u == u'\r' ? QLatin1String("\\r") : QLatin1String("\\n");
        } else if (u == u'\t')
            out += QLatin1String("\\t");
        else if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            out +=
                QLatin1String("\\x") + QString::number(u, 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            // Both halves of a surrogate pair are copied in one step, so the cut cannot fall
            // between them.
            out += c;
            out += text.at(++i);
        } else
            out += c;
    }
    return out;
}

} // namespace core
