// What the end-to-end benchmarks print: medians with their range over several runs,
// percentiles, and one row of the table that scripts/bench prints (or a line of text).
#pragma once

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace tarnix::bench {

struct Spread {
    double median = 0, min = 0, max = 0;
};

inline Spread spread(std::vector<double> v) {
    if (v.empty()) return {};
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {median, v.front(), v.back()};
}

inline double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * double(v.size())))];
}

inline std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
inline std::string format(const char* fmt, ...) {
    char buf[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    return buf;
}

inline std::string withRange(const Spread& s, const char* fmt) {
    return format(fmt, s.median) + " (" + format(fmt, s.min) + "–" + format(fmt, s.max) + ")";
}

// A row of scripts/bench's table under the benchmark's number and name, or with table false
// a line of text.
inline void row(bool table, const char* benchmark, const std::string& measure, const std::string& figure,
                const std::string& notes) {
    if (table) {
        std::printf("| %s | %s | %s | %s |\n", benchmark, measure.c_str(), figure.c_str(), notes.c_str());
    } else {
        std::printf("%-60s %-28s %s\n", measure.c_str(), figure.c_str(), notes.c_str());
    }
    std::fflush(stdout);
}

}  // namespace tarnix::bench
