#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace core {

// Locale used for displayed numbers and dates; Portuguese (Brazil) unless changed.
QLocale displayLocale();
void setDisplayLocale(const QLocale& locale);

// Formats a number with a picture such as ",0", ",0.000", "#,##0.00", "0" or "0.00;-0.00;zero":
// '0' is a required digit, '#' an optional one, a ',' before the decimal point turns on grouping,
// ';' separates the positive, negative and zero sections. Separators come from the locale.
QString formatNumber(const QString& picture, double value, const QLocale& locale = displayLocale());

// Converts a picture with "dd/mm/yyyy hh:nn:ss" letters (nn = minutes) to a Qt format string.
QString qtDateFormat(const QString& picture);

// "dd/mm/yyyy" for dates, with " hh:nn:ss" when the time part is not midnight.
QString formatDateTime(const QDateTime& value);
QString formatDateTime(const QString& picture, const QDateTime& value);

// Reads a date typed as day/month/year (with or without time); invalid when it is not one.
QDateTime parseDateTime(const QString& text);

// Text from outside made fit for a dialog: control characters written out (\r, \n, \t, \x1B...;
// line breaks kept as they are with keepLineBreaks) and at most maxChars characters, then "…".
QString readableText(const QString& text, qsizetype maxChars, bool keepLineBreaks = false);

} // namespace core
