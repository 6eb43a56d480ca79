#pragma once

// The module's data module on a connection of its own to a test database, as the host hands one
// over. The benchmark fills `banco` first, then connects.

#include "host/U_Datamodule_Library.h"
#include "platform/db/Database.h"
#include "tests/support/TestDatabase.h"

#include <libpq-fe.h>

#include <memory>
#include <string>

namespace bench_support {

class ModuleSession {
public:
    testing_support::TestDatabase banco;
    PGconn* conn = nullptr;

    ModuleSession() = default;
    ModuleSession(const ModuleSession&) = delete;
    ModuleSession& operator=(const ModuleSession&) = delete;
    ~ModuleSession() {
        modulo_.reset();
        if (conn)
            PQfinish(conn);
    }

    // Connects and hands the connection to the data module; with `todasEmpresas` the session sees
    // every company (company 0). With a `login` (one of the demo logins) the session is that user's,
    // under the company rule as the screens are; otherwise the server's superuser's.
    void conecta(bool todasEmpresas, const std::string& login = {}) {
        conn = PQconnectdb((login.empty() ? banco.conninfo() : banco.conninfoAs(login)).c_str());
        modulo_ = std::make_unique<TDataModule_Library>();
        modulo_->Database1->adoptHandle(conn);
        exec("set jit = off"); // as the library does when the host hands the connection over
        if (todasEmpresas)
            exec("call vorna_pkg_vorna.set_empresa(0)");
    }
    void exec(const std::string& sql) { PQclear(PQexec(conn, sql.c_str())); }

private:
    std::unique_ptr<TDataModule_Library> modulo_;
};

} // namespace bench_support
