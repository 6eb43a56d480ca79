// vorna-host's start to the inventory list shown, on the demo data, split into its steps: the
// process start, the connection, the library load (Qt comes with it), the session set-up (session
// rows and DBSync) and the list's opening to its first paint (its screens, queries and first
// screenful). Each run is a new process (host_start_child, doing what vorna-host does); medians of
// the runs.
#include "tests/support/TestDatabase.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

long long now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Milliseconds of each step of one start; nullopt when the child failed.
std::optional<std::array<double, 6>> start(const std::string& conninfo) {
    int out[2];
    if (pipe(out) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string child = VORNA_HOST_START_CHILD, library = VORNA_LIBRARY_PATH, probe = VORNA_HOST_START_PROBE,
                db = conninfo;
    char* args[] = {child.data(), db.data(), library.data(), probe.data(), nullptr};
    const long long spawned = now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, child.c_str(), &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    long long t[5] = {};
    if (std::sscanf(text.c_str(), "%lld %lld %lld %lld %lld", &t[0], &t[1], &t[2], &t[3], &t[4]) != 5)
        return std::nullopt;
    const auto ms = [](long long a, long long b) { return double(b - a) / 1e6; };
    return std::array<double, 6>{ms(spawned, t[0]), ms(t[0], t[1]), ms(t[1], t[2]),
                                 ms(t[2], t[3]),    ms(t[3], t[4]), ms(spawned, t[4])};
}

const char* const kSteps[] = {"process_start_ms", "connection_ms",       "library_load_ms",
                              "session_setup_ms", "list_first_paint_ms", "total_ms"};
std::optional<double> total;

void BM_HostStartToListShown(benchmark::State& state) {
    testing_support::TestDatabase test;
    std::vector<std::vector<double>> steps(6);
    for (auto _ : state) {
        const auto run = start(test.conninfoAs("operador"));
        if (!run) {
            state.SkipWithError("host_start_child failed");
            return;
        }
        for (size_t i = 0; i < 6; ++i)
            steps[i].push_back((*run)[i]);
        state.SetIterationTime((*run)[5] / 1000);
    }
    for (size_t i = 0; i < 6; ++i) {
        std::sort(steps[i].begin(), steps[i].end());
        state.counters[kSteps[i]] = steps[i][steps[i].size() / 2];
    }
    total = steps[5][steps[5].size() / 2];
}
BENCHMARK(BM_HostStartToListShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (total)
        std::printf("goal: none set; vorna-host start to the list shown measured median %.0f ms "
                    "(its steps in the counters)\n",
                    *total);
    return 0;
}
