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

// The top-level ORDER BY of a statement, when it orders by output columns only.
struct OrderByClause {
    struct Item {
        QString column; // as the server names it: folded to lower case unless quoted
        bool descending = false;
        bool nullsFirst = false; // PostgreSQL's default: first when descending
    };
    qsizetype start = -1;    // where "order" begins in the text, -1 when there is no ORDER BY
    std::vector<Item> items; // empty unless every item is a column name (qualified or not)
    // Every item is a column name and nothing follows the clause (no LIMIT, OFFSET, FOR...).
    bool byColumns = false;
};

OrderByClause findOrderBy(const QString& sql);

// True when the text holds nothing but blanks and comments.
bool isOnlyComments(const QString& sql);

// Quotes an identifier for SQL ("a""b").
QString quoteIdentifier(const QString& name);
// Quotes a text literal for SQL ('it''s'); used only where a value cannot travel bound.
QString quoteLiteral(const QString& value);

} // namespace db
