// The main of every benchmark program. With --table it prints one row per benchmark, in the form
// that scripts/bench gathers into its summary; without it, Google Benchmark's usual console.
//
// A benchmark tells how many samples one iteration carries with the counter "samples"
// (benchmark::Counter::kAvgIterations); its row gives the time per sample and every other counter.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace tarnix::bench {

class TableReporter final : public benchmark::BenchmarkReporter {
public:
    explicit TableReporter(const char* group) : group_(group) {}

    bool ReportContext(const Context&) override { return true; }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            const std::string name = run.report_label.empty() ? run.benchmark_name() : run.report_label;
            if (run.error_occurred) {
                std::printf("| %s | %s | failed: %s | |\n", group_, name.c_str(), run.error_message.c_str());
                continue;
            }
            double samples = 1;
            std::string extras;
            for (const auto& [key, counter] : run.counters) {
                if (key == "samples") {
                    samples = counter.value;
                    continue;
                }
                char buf[96];
                std::snprintf(buf, sizeof buf, "%s%.3g %s", extras.empty() ? "" : ", ",
                              counter.value, key.c_str());
                extras += buf;
            }
            const double ns = nanoseconds(run.GetAdjustedRealTime(), run.time_unit) / samples;
            std::printf("| %s | %s | %.1f ns/sample | %s |\n", group_, name.c_str(), ns, extras.c_str());
        }
        std::fflush(stdout);
    }

private:
    static double nanoseconds(double t, benchmark::TimeUnit unit) {
        switch (unit) {
            case benchmark::kNanosecond: return t;
            case benchmark::kMicrosecond: return t * 1e3;
            case benchmark::kMillisecond: return t * 1e6;
            case benchmark::kSecond: return t * 1e9;
        }
        return t;
    }

    const char* group_;
};

inline int runBenchmarks(int argc, char** argv, const char* group) {
    bool table = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--table") == 0) {
            table = true;
        } else {
            args.push_back(argv[i]);
        }
    }
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
    if (table) {
        TableReporter reporter(group);
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return 0;
}

}  // namespace tarnix::bench

#define TARNIX_BENCHMARK_MAIN(group) \
    int main(int argc, char** argv) { return tarnix::bench::runBenchmarks(argc, argv, group); }
