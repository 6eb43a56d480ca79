#pragma once

// CPU time a connection's server backend has run so far, in milliseconds (the scheduler's
// nanoseconds on a CPU, from /proc: the server runs on this machine).

#include <libpq-fe.h>

#include <fstream>
#include <string>

namespace bench_support {

inline double serverCpuMs(PGconn* conn) {
    std::ifstream f("/proc/" + std::to_string(PQbackendPID(conn)) + "/schedstat");
    double ns = 0;
    f >> ns;
    return ns / 1e6;
}

} // namespace bench_support
