#pragma once

#include <libpq-fe.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

namespace bench_support {

// Statements the work runs on the connection (Bind messages, one for each run of a statement with
// its text or prepared, and simple Query messages), read from libpq's protocol trace.
inline long statementsSent(PGconn* conn, const std::function<void()>& work) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> trace(std::tmpfile(), &std::fclose);
    PQtrace(conn, trace.get());
    {
        const std::unique_ptr<PGconn, void (*)(PGconn*)> untrace(conn, &PQuntrace);
        work();
    }
    std::rewind(trace.get());
    long count = 0;
    char line[8192];
    while (std::fgets(line, sizeof line, trace.get()))
        if (std::strstr(line, "\tF\t") && (std::strstr(line, "\tBind\t") || std::strstr(line, "\tQuery\t")))
            ++count;
    return count;
}

} // namespace bench_support
