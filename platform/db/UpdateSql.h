#pragma once

#include <QObject>
#include <QStringList>

namespace db {

class Query;

// Statements that write a dataset's changed rows back: fields as :FIELD, old values as :OLD_FIELD.
// A statement made only of comments (or empty) writes nothing.
class UpdateSql : public QObject {
    Q_OBJECT
public:
    explicit UpdateSql(QObject* parent = nullptr)
        : QObject(parent) {}
    QStringList modifySql;
    QStringList insertSql;
    QStringList deleteSql;
    // When set, a modify or delete that touches no row raises this message: the statement's
    // condition on old values found the row changed (or removed) by someone else.
    QString conflictMessage;
};

} // namespace db
