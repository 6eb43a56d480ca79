// The host stand-in's start, step by step, for bench_host_start: connects, loads the library,
// writes the session and synchronises, then opens the inventory list, as vorna-host does. Links
// only libpq and libdl, as vorna-host does, so Qt comes with the library. Prints the monotonic
// time (ns) at main, after the connection, the library load, the session set-up, and when the
// list was first painted (told by a probe module loaded next to the library).
#include <libpq-fe.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

long long now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool exec(PGconn* conn, const char* sql, int n, const char* const* values) {
    PGresult* r = PQexecParams(conn, sql, n, nullptr, values, nullptr, nullptr, 0);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok)
        std::fprintf(stderr, "host_start_child: %s", PQerrorMessage(conn));
    PQclear(r);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    const long long atMain = now();
    if (argc != 4) {
        std::fprintf(stderr, "usage: host_start_child CONNINFO LIBRARY PROBE\n");
        return 2;
    }
    PGconn* conn = PQconnectdb(argv[1]);
    if (PQstatus(conn) != CONNECTION_OK) {
        std::fprintf(stderr, "host_start_child: %s", PQerrorMessage(conn));
        return 1;
    }
    const long long connected = now();

    void* lib = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "host_start_child: %s\n", dlerror());
        return 1;
    }
    auto dbSync = reinterpret_cast<void (*)(void*, PGconn*, void*)>(dlsym(lib, "DBSync"));
    auto exInventario = reinterpret_cast<void (*)(void*, unsigned char)>(dlsym(lib, "Ex_F_Inventario"));
    auto libExit = reinterpret_cast<void (*)()>(dlsym(lib, "LibExit"));
    if (!dbSync || !exInventario || !libExit)
        return 1;
    const long long loaded = now();

    // The session rows the library reads (the integration's server name is not needed to list).
    const char* company[] = {"1"};
    if (!exec(conn, "call vorna_pkg_vorna.set_empresa($1)", 1, company))
        return 1;
    const std::string user = PQuser(conn);
    const char* rows[][3] = {{"*BDE*LANGUAGE", "1", "1"},
                             {"*BDE*DEFAULT COMPANY", "1", "2"},
                             {"*BDE*USER NAME", user.c_str(), "4"}};
    for (const auto& row : rows)
        if (!exec(conn, "insert into vorna.vorna_session (name, c_value, n_value) values ($1, $2, $3)", 3,
                  row))
            return 1;
    dbSync(nullptr, conn, nullptr);
    const long long synchronised = now();

    void* probe = dlopen(argv[3], RTLD_NOW | RTLD_LOCAL);
    if (!probe) {
        std::fprintf(stderr, "host_start_child: %s\n", dlerror());
        return 1;
    }
    auto install = reinterpret_cast<void (*)()>(dlsym(probe, "vorna_probe_install"));
    auto paintedAt = reinterpret_cast<long long (*)()>(dlsym(probe, "vorna_probe_painted_at"));
    if (!install || !paintedAt)
        return 1;
    install();
    exInventario(nullptr, 1);
    const long long painted = paintedAt();
    libExit();
    PQfinish(conn);
    std::printf("%lld %lld %lld %lld %lld\n", atMain, connected, loaded, synchronised, painted);
    return painted > 0 ? 0 : 1;
}
