/*
 * Compares number, date and readable-text functions with exact expected strings. The number and
 * text tests walk tables of cases, so a new rule is pinned by adding a row. Where no locale is
 * passed, the expected numbers use a point for thousands and a comma for decimals.
 */
#include "platform/core/Format.h"

#include <gtest/gtest.h>

TEST(Format, NumberPicturesUseTheLocaleSeparators) {
    struct Case {
        const char* picture;
        double value;
        const char* text;
    };
    // A comma in the picture turns grouping on, and the value is rounded to the decimals shown:
    // 1234567.4 gives "1.234.567". -0.2 rounds to zero and loses its minus sign. With three
    // sections, -1.5 takes the second, whose parentheses stand in for the sign.
    const Case cases[] = {
        {",0", 1234567.4, "1.234.567"},
        {",0.000", 1234.5, "1.234,500"},
        {",#0.00", 0.5, "0,50"},
        {"0", 12.6, "13"},
        {",0.000", -2.25, "-2,250"},
        {"0.##", 3.1, "3,1"},
        {"#,##0.00", 1000, "1.000,00"},
        {",0", -0.2, "0"},
        {"0.00;(0.00);zero", -1.5, "(1,50)"},
        {"0.00;(0.00);zero", 0, "zero"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(core::formatNumber(c.picture, c.value), QString::fromUtf8(c.text))
            << c.picture << " " << c.value;
    EXPECT_EQ(core::formatNumber(",0.00", 1234.5, QLocale(QLocale::English, QLocale::UnitedStates)),
              "1,234.50");
}

TEST(Format, DatesAreDayMonthYear) {
    const QDateTime dt(QDate(2026, 3, 7), QTime(14, 5, 9));
    EXPECT_EQ(core::formatDateTime(dt), "07/03/2026 14:05:09");
    // A time of midnight is left out of the default text. In a picture mm is the month and nn the
    // minutes.
    EXPECT_EQ(core::formatDateTime(QDateTime(QDate(2026, 3, 7), QTime(0, 0))), "07/03/2026");
    EXPECT_EQ(core::formatDateTime("dd/mm/yyyy hh:nn", dt), "07/03/2026 14:05");
    EXPECT_EQ(core::parseDateTime("07/03/2026").date(), QDate(2026, 3, 7));
    EXPECT_FALSE(core::parseDateTime("31/02/2026").isValid());
    EXPECT_FALSE(core::parseDateTime("2026-03-07x").isValid());
}

TEST(Format, ReadableTextEscapesControlCharactersAndCuts) {
    struct Case {
        QString text;
        qsizetype max;
        bool keepLineBreaks;
        QString shown;
    };
    const Case cases[] = {
        {"Produto 123", 20, false, "Produto 123"},
        {QStringLiteral("a\x1B[2Jb\x07"
                        "c"),
         20, false, "a\\x1B[2Jb\\x07c"},
        {"linha 1\r\nlinha 2\tfim", 40, false, "linha 1\\r\\nlinha 2\\tfim"},
        {"linha 1\rlinha 2", 40, true, "linha 1\rlinha 2"},
        {QString(QChar(0)) + "x" + QChar(0x9B), 20, false, "\\x00x\\x9B"},
        {QString(10, 'a'), 4, false, QStringLiteral("aaaa\u2026")},
        {QString(4, 'a'), 4, false, "aaaa"},
        // A character outside the basic plane is never split.
        {QStringLiteral("ab\U0001F600"), 3, false, QStringLiteral("ab\U0001F600")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(core::readableText(c.text, c.max, c.keepLineBreaks), c.shown) << c.text.toStdString();
    // 500 characters are kept and one ellipsis marks the cut, hence 501.
    const QString grande(3'500'000, 'x');
    EXPECT_EQ(core::readableText(grande, 500).size(), 501);
}
