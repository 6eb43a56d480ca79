#pragma once

#include "platform/db/Connection.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

namespace db {

class Query;

// A named database (an alias such as "Data_Base") through which queries reach one connection.
// The connection is either adopted from the host (not owned) or opened from the parameter list.
// Aliases are matched without regard to case.
class Database : public QObject {
    Q_OBJECT
public:
    explicit Database(const QString& alias, QObject* parent = nullptr);
    ~Database() override;

    static Database* find(const QString& alias);
    // The database of that alias; UsageError when there is none.
    static Database& named(const QString& alias);

    const QString& alias() const { return alias_; }

    // Parameter list: "key=value" lines. The first line of a key wins.
    QStringList& params() { return params_; }
    const QStringList& params() const { return params_; }
    void setParams(const QStringList& lines) { params_ = lines; }
    void setParamsText(const QString& text);
    QString paramValue(const QString& key) const;
    bool hasParam(const QString& key) const;

    // Uses the host's open connection; the handle stays the host's.
    void adoptHandle(pg_conn* handle);
    // Forgets the adopted handle (or closes an owned connection) after closing every dataset.
    void close();
    // Opens an own connection from the parameters ("SERVER NAME" as a libpq service name or
    // connection string, "USER NAME", "PASSWORD"), then runs afterConnect.
    void open();
    std::function<void(Database&)> afterConnect;

    bool connected() const { return conn_ && conn_->isOk(); }
    bool hasConnection() const { return conn_ != nullptr; }
    // Throws UsageError when there is no connection.
    Connection& connection() const;
    pg_conn* handle() const { return conn_ ? conn_->handle() : nullptr; }

    bool inTransaction() const;
    void startTransaction();
    void commit();
    void rollback();

    // Datasets open on this database, closed by close().
    void registerDataset(Query* query);
    void unregisterDataset(Query* query);
    void closeDatasets();

private:
    void reconnected();

    QString alias_;
    QStringList params_;
    std::unique_ptr<Connection> conn_;
    std::vector<Query*> datasets_;
};

// Builds a libpq connection string from a service name or connection string plus user and password.
QString connectionString(const QString& server, const QString& user, const QString& password);

} // namespace db
