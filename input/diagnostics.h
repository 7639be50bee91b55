// Diagnostic lines on standard output, flushed at once so that they appear when they happen even
// when standard output is a pipe.
#pragma once

#include <cstdio>

namespace tarnix {

template <typename... Args>
void diag(const char* format, Args... args) {
    std::printf(format, args...);
    std::fflush(stdout);
}

inline void diag(const char* line) {
    std::fputs(line, stdout);
    std::fflush(stdout);
}

}  // namespace tarnix
