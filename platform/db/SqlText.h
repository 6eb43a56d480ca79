#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace db {

// A statement with its named parameters (":name") turned into positional ones.
// Every occurrence gets its own $n (so the server can infer a type per use); occurrences of one name
// share one value. Quotes, comments, dollar quotes, "::" casts and ":=" are left alone.
struct ParsedSql {
    QString text;                    // with $1, $2...
    std::vector<QString> occurrence; // name of each $n, in order
    QStringList names;               // distinct names, in order of first use
};

ParsedSql parseNamedParameters(const QString& sql);

// True when the text holds nothing but blanks and comments.
bool isOnlyComments(const QString& sql);

// Quotes an identifier for SQL ("a""b").
QString quoteIdentifier(const QString& name);
// Quotes a text literal for SQL ('it''s'); used only where a value cannot travel bound.
QString quoteLiteral(const QString& value);

} // namespace db
