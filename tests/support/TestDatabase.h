#pragma once

#include <string>

struct pg_conn;

namespace testing_support {

// A fresh database copied from the host-database template, dropped again on destruction.
// The server comes from the usual libpq environment (PGHOST, PGPORT, PGUSER) set by the test command;
// the template's name from VORNA_TEST_TEMPLATE (default "vorna_template").
class TestDatabase {
public:
    TestDatabase();
    // A fresh copy of another template (e.g. VORNA_TEST_HOST_TEMPLATE: the host stand-in alone).
    explicit TestDatabase(const std::string& templateDatabase);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    const std::string& name() const { return name_; }
    // libpq connection string for this database, as the server's superuser.
    std::string conninfo() const;
    // Same database, connecting as another role.
    std::string conninfoAs(const std::string& user) const;
    // Runs SQL as superuser on this database; throws std::runtime_error with the server message.
    void exec(const std::string& sql) const;
    // First column of the first row as text ("" when no row, "<null>" for NULL).
    std::string scalar(const std::string& sql) const;
    // How many locks this database's sessions wait for, as text (other tests share the cluster).
    std::string awaitedLocks() const;

private:
    std::string name_;
};

// The template with the host stand-in alone, from VORNA_TEST_HOST_TEMPLATE (default "vorna_host").
std::string hostTemplateName();

// Runs SQL on the maintenance database; throws on failure.
void execOnServer(const std::string& sql);

} // namespace testing_support
