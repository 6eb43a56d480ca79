/*
 * Scans SQL text without a full grammar, to find a trailing ORDER BY, to turn named parameters
 * into numbered ones, to recognise statements with nothing to run, and to quote names and values.
 * The scanners share skipLiteral, which steps over strings, quoted identifiers, comments and
 * dollar-quoted bodies, so that a colon or keyword inside them is not taken for syntax. The ORDER
 * BY search works on a token list, while parameter parsing copies the text through character by
 * character. No state is kept between calls.
 */
#include "platform/db/SqlText.h"

namespace db {
namespace {

bool isNameChar(QChar c) {
    return c.isLetterOrNumber() || c == '_';
}

// Skips a quoted, commented or dollar-quoted run starting at i; returns the index after it, or i.
qsizetype skipLiteral(const QString& s, qsizetype i) {
    const qsizetype n = s.size();
    const QChar c = s[i];
    if (c == '\'' || c == '"') {
        qsizetype j = i + 1;
        while (j < n) {
            if (s[j] == c) {
                // A doubled quote is an escaped one and does not end the run: 'it''s' is skipped
                // as a whole.
                if (j + 1 < n && s[j + 1] == c) {
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        return n;
    }
    if (c == '-' && i + 1 < n && s[i + 1] == '-') {
        qsizetype j = s.indexOf('\n', i);
        // The line break itself is left for the caller, so it stays in copied text.
        return j < 0 ? n : j;
    }
    if (c == '/' && i + 1 < n && s[i + 1] == '*') {
        qsizetype j = s.indexOf("*/", i + 2);
        return j < 0 ? n : j + 2;
    }
    if (c == '$') {
        qsizetype j = i + 1;
        // Digits are refused so that a placeholder such as $1 is not read as the start of a dollar
        // quote.
        while (j < n && isNameChar(s[j]) && !s[j].isDigit())
            ++j;
        if (j < n && s[j] == '$') {
            const QString tag = s.mid(i, j - i + 1);
            qsizetype end = s.indexOf(tag, j + 1);
            return end < 0 ? n : end + tag.size();
        }
    }
    return i;
}

// One lexical unit; pos is its offset in the scanned text, and depth is 0 outside all parentheses.
struct Token {
    QString text;
    qsizetype pos = 0;
    int depth = 0;
    bool quoted = false; // a double-quoted identifier
};

// Words, quoted identifiers and single punctuation marks, with their parenthesis depth; literals
// and comments are skipped (a text literal becomes one "'" token).
std::vector<Token> tokens(const QString& s) {
    std::vector<Token> out;
    const qsizetype n = s.size();
    int depth = 0;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s[i];
        if (c == '"') {
            const qsizetype end = skipLiteral(s, i);
            out.push_back({s.mid(i + 1, end - i - 2).replace(QStringLiteral("\"\""), QStringLiteral("\"")), i,
                           depth, true});
            i = end;
            continue;
        }
        if (const qsizetype after = skipLiteral(s, i); after != i) {
            if (c == '\'' || c == '$')
                out.push_back({QStringLiteral("'"), i, depth, false});
            i = after;
            continue;
        }
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (isNameChar(c)) {
            qsizetype j = i + 1;
            // A '$' inside a word belongs to it, so it cannot start a dollar quote there.
            while (j < n && (isNameChar(s[j]) || s[j] == '$'))
                ++j;
            out.push_back({s.mid(i, j - i), i, depth, false});
            i = j;
            continue;
        }
        // Lowering the depth before the push and raising it after gives both parentheses the outer
        // depth: in f(a), only a has depth 1.
        if (c == ')')
            --depth;
        out.push_back({QString(c), i, depth, false});
        if (c == '(')
            ++depth;
        ++i;
    }
    return out;
}

// A quoted identifier never matches, so a column named "order" is not mistaken for the keyword.
bool isWord(const Token& t, const char* word) {
    return !t.quoted && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool isIdentifier(const Token& t) {
    return t.quoted || (!t.text.isEmpty() && (t.text[0].isLetter() || t.text[0] == '_'));
}

} // namespace

OrderByClause findOrderBy(const QString& sql) {
    OrderByClause out;
    const std::vector<Token> ts = tokens(sql);
    size_t at = ts.size();
    // There is no break, so the last match wins. Requiring depth 0 passes over the ORDER BY of
    // subqueries and of window definitions.
    for (size_t i = 0; i + 1 < ts.size(); ++i)
        if (ts[i].depth == 0 && isWord(ts[i], "order") && isWord(ts[i + 1], "by"))
            at = i;
    if (at == ts.size())
        return out;
    out.start = ts[at].pos;
    size_t i = at + 2;
    while (i < ts.size()) {
        // column [. column ...] [ASC | DESC] [NULLS FIRST | LAST]
        if (!isIdentifier(ts[i]))
            return out;
        OrderByClause::Item item;
        // Unquoted names are folded to lower case, as PostgreSQL does; quoted ones keep their
        // case.
        item.column = ts[i].quoted ? ts[i].text : ts[i].text.toLower();
        ++i;
        while (i + 1 < ts.size() && ts[i].text == QLatin1String(".") && isIdentifier(ts[i + 1])) {
            // Only the last part of a qualified name is kept: t.Name gives name.
            item.column = ts[i + 1].quoted ? ts[i + 1].text : ts[i + 1].text.toLower();
            i += 2;
        }
        if (i < ts.size() && (isWord(ts[i], "asc") || isWord(ts[i], "desc")))
            item.descending = isWord(ts[i++], "desc");
        // PostgreSQL's default puts nulls first for DESC and last for ASC; an explicit NULLS
        // clause overrides it below.
        item.nullsFirst = item.descending;
        if (i + 1 < ts.size() && isWord(ts[i], "nulls") &&
            (isWord(ts[i + 1], "first") || isWord(ts[i + 1], "last"))) {
            item.nullsFirst = isWord(ts[i + 1], "first");
            i += 2;
        }
        out.items.push_back(item);
        if (i == ts.size())
            break;
        // Anything but a comma after an item, such as an operator, a function's parenthesis or
        // LIMIT, makes the list unusable. The items are dropped, but start still tells where the
        // clause begins.
        if (ts[i].text != QLatin1String(",")) {
            out.items.clear();
            return out;
        }
        ++i;
    }
    out.byColumns = !out.items.empty() && i == ts.size();
    if (!out.byColumns)
        out.items.clear();
    return out;
}

// Each occurrence gets its own number, while names lists a parameter once, ignoring case. For "a =
// :x or b = :X" the text becomes "a = $1 or b = $2", occurrence holds x and X, and names holds x.
ParsedSql parseNamedParameters(const QString& sql) {
    ParsedSql out;
    out.text.reserve(sql.size() + 8);
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        qsizetype after = skipLiteral(sql, i);
        if (after != i) {
            out.text += QStringView(sql).mid(i, after - i);
            i = after;
            continue;
        }
        const QChar c = sql[i];
        if (c == ':') {
            // The cast "::" and the "=" form ":=" are copied as pairs; otherwise the second colon
            // of a::int would start a parameter named int.
            if (i + 1 < n && (sql[i + 1] == ':' || sql[i + 1] == '=')) {
                out.text += sql.mid(i, 2);
                i += 2;
                continue;
            }
            qsizetype j = i + 1;
            while (j < n && isNameChar(sql[j]))
                ++j;
            // A colon right after a name, number or closing bracket is not a parameter, which
            // keeps array slices such as a[1:n] intact.
            const bool afterName = i > 0 && (isNameChar(sql[i - 1]) || sql[i - 1] == ']');
            if (j > i + 1 && !afterName) {
                const QString name = sql.mid(i + 1, j - i - 1);
                out.occurrence.push_back(name);
                bool known = false;
                for (const auto& existing : out.names)
                    if (existing.compare(name, Qt::CaseInsensitive) == 0)
                        known = true;
                if (!known)
                    out.names << name;
                out.text += '$' + QString::number(out.occurrence.size());
                i = j;
                continue;
            }
        }
        out.text += c;
        ++i;
    }
    return out;
}

// Blank text and stray semicolons count as comments too, so an empty string gives true.
bool isOnlyComments(const QString& sql) {
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        if (sql[i].isSpace() || sql[i] == ';') {
            ++i;
            continue;
        }
        const bool comment = (sql[i] == '-' && i + 1 < n && sql[i + 1] == '-') ||
                             (sql[i] == '/' && i + 1 < n && sql[i + 1] == '*');
        if (!comment)
            return false;
        i = skipLiteral(sql, i);
    }
    return true;
}

// Embedded double quotes are doubled: a"b becomes "a""b". The quoted name is case-sensitive, so it
// must be spelled as the server has it.
QString quoteIdentifier(const QString& name) {
    QString inner = name;
    inner.replace('"', "\"\"");
    return '"' + inner + '"';
}

QString quoteLiteral(const QString& value) {
    QString inner = value;
    inner.replace('\'', "''");
    return '\'' + inner + '\'';
}

} // namespace db
