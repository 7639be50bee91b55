// Where a thread of this process sleeps, as the kernel tells it: the system call it is blocked
// in, for the tests that wait until a thread of the library's has come to rest where it should.
#pragma once

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

namespace tarnix::testing {

struct BlockedCall {
    long number = -1;  // SYS_poll, SYS_futex, ...
    unsigned long long args[3] = {};
};

// False while the thread runs (or is gone); else the call and its first three arguments.
inline bool blockedCall(int tid, BlockedCall& out) {
    std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/syscall");
    BlockedCall c;
    f >> c.number >> std::hex >> c.args[0] >> c.args[1] >> c.args[2];
    if (!f || c.number < 0) return false;
    out = c;
    return true;
}

// The threads of this process now: those a load adds are the library's.
inline std::set<int> threadsNow() {
    std::set<int> tids;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] != '.') tids.insert(std::atoi(e->d_name));
        }
        closedir(d);
    }
    return tids;
}

}  // namespace tarnix::testing
