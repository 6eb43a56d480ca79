// vorna-host: does what the host ERP does around the inventory library. Opens the database,
// writes the session parameter rows, loads the library and calls DBSync, Ex_F_Inventario and
// LibExit in the host's order.
#include <libpq-fe.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#ifndef VORNA_LIBRARY_PATH
// Applies only when the build does not define the macro. The name has no slash, so dlopen looks
// for it in the loader's search path and not in the current directory.
#define VORNA_LIBRARY_PATH "libvorna_inventario.so"
#endif

namespace {

using DBSyncFn = void (*)(void*, PGconn*, void*);
using ExFInventarioFn = void (*)(void*, unsigned char);
using LibExitFn = void (*)();

struct Options {
    std::string conninfo;
    std::string library = VORNA_LIBRARY_PATH;
    std::string language = "1";
    std::string company = "1";
    int openings = 1;
};

void usage() {
    std::puts("usage: vorna-host [--db CONNINFO] [--library PATH] [--language 1|2|3] [--company N]\n"
              "                  [--open N]\n"
              "  --db        libpq connection string or service (default: $VORNA_DB, else libpq's defaults)\n"
              "  --library   the inventory library to load\n"
              "  --language  1 Portuguese, 2 Spanish, 3 English\n"
              "  --company   company code of the session\n"
              "  --open      how many times the user opens the inventory function");
}

// Reads VORNA_DB first, so a --db argument replaces it; when an option is repeated the last one
// counts. On false main ends with code 2 before it touches the database.
bool parse(int argc, char** argv, Options& o) {
    if (const char* env = std::getenv("VORNA_DB"))
        o.conninfo = env;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the argument after the option and moves i onto it, so the loop's own ++i goes on
        // behind the value: with "--company 3" at positions 1 and 2, the next option read is at 3.
        // When nothing follows, it returns false, no later branch matches and the usage text is
        // printed.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        std::string n;
        if (a == "--db" && value(o.conninfo)) {
        } else if (a == "--library" && value(o.library)) {
        } else if (a == "--language" && value(o.language)) {
        } else if (a == "--company" && value(o.company)) {
        } else if (a == "--open" && value(n)) {
            // atoi gives 0 for text that is not a number. With 0 or less the function is not
            // opened, but DBSync and LibExit still run.
            o.openings = std::atoi(n.c_str());
        } else {
            usage();
            return false;
        }
    }
    return true;
}

// The connection's own settings, without user and password: what the library's integration
// connection needs to reach the same server.
std::string serverName(PGconn* conn) {
    std::string out;
    // The array ends at an entry with a null keyword, and the pointer itself is null when memory
    // runs out; the loop condition covers both, and the result is then an empty string.
    PQconninfoOption* opts = PQconninfo(conn);
    for (PQconninfoOption* o = opts; o && o->keyword; ++o) {
        const std::string key = o->keyword;
        if (!o->val || !*o->val || key == "user" || key == "password" || key == "passfile")
            continue;
        // Works as a list of permitted keywords: a setting that libpq reports but that is not
        // named here is left out of the session row.
        if (key != "host" && key != "hostaddr" && key != "port" && key != "dbname" && key != "service" &&
            key != "sslmode" && key != "sslrootcert" && key != "connect_timeout")
            continue;
        std::string v = o->val, quoted;
        for (char c : v) {
            // Inside a quoted conninfo value libpq needs a backslash before a quote or a
            // backslash, so a database called it's becomes dbname='it\'s'.
            if (c == '\\' || c == '\'')
                quoted += '\\';
            quoted += c;
        }
        out += (out.empty() ? "" : " ") + key + "='" + quoted + "'";
    }
    PQconninfoFree(opts);
    return out;
}

// The host works on one company per session; the library reads it from the session.
bool setCompany(PGconn* conn, const Options& o) {
    const char* values[] = {o.company.c_str()};
    PGresult* r =
        PQexecParams(conn, "call vorna_pkg_vorna.set_empresa($1)", 1, nullptr, values, nullptr, nullptr, 0);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    // The message printed below belongs to the connection and not to the result, so it can still
    // be read after PQclear.
    PQclear(r);
    if (!ok)
        std::fprintf(stderr, "vorna-host: cannot set company %s: %s", o.company.c_str(),
                     PQerrorMessage(conn));
    return ok;
}

// Inserts one row per parameter on the connection that DBSync gets later. No transaction is opened
// here, so rows written before a failing one are not rolled back by this function.
bool writeSession(PGconn* conn, const Options& o) {
    // The password never goes into the table: the library's own connection uses pgpass or a service.
    const std::vector<std::pair<std::string, std::string>> rows{
        {"LANGUAGE", o.language},
        {"DEFAULT COMPANY", o.company},
        {"SERVER NAME", serverName(conn)},
        {"USER NAME", PQuser(conn)},
        {"PASSWORD", ""},
    };
    int order = 1;
    for (const auto& [key, value] : rows) {
        const std::string name = "*BDE*" + key;
        const std::string n = std::to_string(order++);
        // An empty value is sent as SQL NULL. The array only points into name, value and n, so
        // these must live until PQexecParams returns.
        const char* values[] = {name.c_str(), value.empty() ? nullptr : value.c_str(), n.c_str()};
        PGresult* r =
            PQexecParams(conn, "insert into vorna.vorna_session (name, c_value, n_value) values ($1, $2, $3)",
                         3, nullptr, values, nullptr, nullptr, 0);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        if (!ok) {
            std::fprintf(stderr, "vorna-host: cannot write the session parameters: %s", PQerrorMessage(conn));
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o))
        return 2;

    // Declared before the library is loaded, so the connection is closed last, after LibExit and
    // dlclose. PQfinish is also due when connecting failed, which the unique_ptr takes care of.
    std::unique_ptr<PGconn, decltype(&PQfinish)> conn(PQconnectdb(o.conninfo.c_str()), &PQfinish);
    if (PQstatus(conn.get()) != CONNECTION_OK) {
        std::fprintf(stderr, "vorna-host: cannot connect to the database: %s", PQerrorMessage(conn.get()));
        return 1;
    }

    // RTLD_NOW makes an unresolved symbol fail here, with a message, and not in the middle of a
    // later call.
    void* lib = dlopen(o.library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "vorna-host: cannot load %s: %s\n", o.library.c_str(), dlerror());
        return 1;
    }
    auto dbSync = reinterpret_cast<DBSyncFn>(dlsym(lib, "DBSync"));
    auto exInventario = reinterpret_cast<ExFInventarioFn>(dlsym(lib, "Ex_F_Inventario"));
    auto libExit = reinterpret_cast<LibExitFn>(dlsym(lib, "LibExit"));
    if (!dbSync || !exInventario || !libExit) {
        std::fprintf(stderr, "vorna-host: %s does not export DBSync, Ex_F_Inventario and LibExit\n",
                     o.library.c_str());
        // LibExit is not called on this path, since it may be the very symbol that was not found.
        dlclose(lib);
        return 1;
    }

    int rc = 0;
    // The company is set first; if that fails no session row is written, and if either step fails
    // the library's two working functions are not called.
    if (!setCompany(conn.get(), o) || !writeSession(conn.get(), o)) {
        rc = 1;
    } else {
        dbSync(nullptr, conn.get(), nullptr);
        for (int i = 0; i < o.openings; ++i)
            exInventario(nullptr, 1);
    }
    // Runs after a failed session setup too, and must come before dlclose, which may unmap the
    // code that libExit points to.
    libExit();
    dlclose(lib);
    return rc;
}
