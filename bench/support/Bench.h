#pragma once

// What the benchmarks share: the median of a run's measurements, one fixture made on first use,
// and the run itself under a Qt application.

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace bench_support {

// Middle value of the measurements (the upper middle of an even count); 0 for none.
inline double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One T for the whole run, made when first asked for and freed by reset(), which a benchmark
// calls before its application object goes.
template <class T> class OnFirstUse {
public:
    T& get() {
        if (!object_)
            object_ = std::make_unique<T>();
        return *object_;
    }
    void reset() { object_.reset(); }

private:
    std::unique_ptr<T> object_;
};

// Runs the benchmarks named on the command line under a QApplication (offscreen unless a platform
// is set), then `after` (printing the goals, freeing what needs the application) while it lives.
inline int runUnderQt(int argc, char** argv, const std::function<void()>& after) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    after();
    return 0;
}

} // namespace bench_support
