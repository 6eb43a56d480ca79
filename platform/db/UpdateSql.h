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
};

} // namespace db
