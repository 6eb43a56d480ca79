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
        return j < 0 ? n : j;
    }
    if (c == '/' && i + 1 < n && s[i + 1] == '*') {
        qsizetype j = s.indexOf("*/", i + 2);
        return j < 0 ? n : j + 2;
    }
    if (c == '$') {
        qsizetype j = i + 1;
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

} // namespace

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
            if (i + 1 < n && (sql[i + 1] == ':' || sql[i + 1] == '=')) {
                out.text += sql.mid(i, 2);
                i += 2;
                continue;
            }
            qsizetype j = i + 1;
            while (j < n && isNameChar(sql[j]))
                ++j;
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
