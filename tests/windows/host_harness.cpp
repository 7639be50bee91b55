// The Windows host harness: stands in for the JVM around tarnixmouse.dll.
//
//   host_harness TARNIXMOUSE_DLL JAWT_DLL            runs every scenario, each in a child process
//   host_harness --scenario NAME TARNIXMOUSE_DLL JAWT_DLL     runs one, the child's part
//
// The child's standard output is a file that the parent reads afterwards: what the library
// printed, which each scenario states exactly.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "scenario.h"

namespace harness {

namespace {

Paths paths;

constexpr DWORD kChildDeadlineMs = 60000;

struct ChildResult {
    bool finished = false;
    DWORD exitCode = 0;
    std::string output;
    std::string problem;  // why it did not run to its end
};

std::string lastError(const char* what) {
    return std::string(what) + " failed with error " + std::to_string(GetLastError());
}

std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

ChildResult runChild(const char* scenario) {
    ChildResult r;
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    char dir[MAX_PATH];
    GetTempPathA(sizeof dir, dir);
    char file[MAX_PATH];
    if (GetTempFileNameA(dir, "tnx", 0, file) == 0) {
        r.problem = lastError("GetTempFileName");
        return r;
    }

    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileA(file, GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                             nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        r.problem = lastError("CreateFile of the output file");
        return r;
    }
    HANDLE err = nullptr;
    DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_ERROR_HANDLE), GetCurrentProcess(), &err,
                    0, TRUE, DUPLICATE_SAME_ACCESS);

    std::string command = inQuotes(self) + " --scenario " + scenario + " " +
                          inQuotes(paths.tarnixmouse) + " " + inQuotes(paths.jawt);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                        &pi)) {
        r.problem = lastError("CreateProcess");
    } else {
        const DWORD waited = WaitForSingleObject(pi.hProcess, kChildDeadlineMs);
        if (waited == WAIT_OBJECT_0) {
            r.finished = true;
            GetExitCodeProcess(pi.hProcess, &r.exitCode);
        } else {
            r.problem = waited == WAIT_TIMEOUT ? "it did not end within " +
                                                     std::to_string(kChildDeadlineMs) + " ms"
                                               : lastError("WaitForSingleObject");
            TerminateProcess(pi.hProcess, 99);
            WaitForSingleObject(pi.hProcess, INFINITE);
        }
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        SetFilePointer(out, 0, nullptr, FILE_BEGIN);
        char buffer[4096];
        DWORD n = 0;
        while (ReadFile(out, buffer, sizeof buffer, &n, nullptr) && n > 0) {
            r.output.append(buffer, n);
        }
    }
    if (err != nullptr) CloseHandle(err);
    CloseHandle(out);
    return r;
}

class HostScenario : public ::testing::TestWithParam<ScenarioCase> {};

TEST_P(HostScenario, RunsAsUnderAJvm) {
    const ScenarioCase& c = GetParam();
    const ChildResult r = runChild(c.name);
    ASSERT_TRUE(r.finished) << "the scenario's process: " << r.problem;
    EXPECT_EQ(r.exitCode, 0u) << "the scenario failed, or the process ended abnormally";
    // Standard output is in text mode, as a JVM's is: the C runtime writes each "\n" as "\r\n".
    std::string lines = r.output;
    for (size_t at; (at = lines.find("\r\n")) != std::string::npos;) lines.erase(at, 1);
    EXPECT_EQ(lines, c.expectedOutput) << "what the library printed";
}

INSTANTIATE_TEST_SUITE_P(Scenarios, HostScenario,
                         ::testing::ValuesIn(kScenarios, kScenarios + kScenarioCount),
                         [](const ::testing::TestParamInfo<ScenarioCase>& info) {
                             return std::string(info.param.name);
                         });

int runScenario(const char* name) {
    for (size_t i = 0; i < kScenarioCount; ++i) {
        if (std::strcmp(kScenarios[i].name, name) == 0) return kScenarios[i].run(paths);
    }
    std::fprintf(stderr, "harness: no scenario %s\n", name);
    return 2;
}

}  // namespace

}  // namespace harness

int main(int argc, char** argv) {
    using harness::paths;
    if (argc == 5 && std::strcmp(argv[1], "--scenario") == 0) {
        paths = {argv[3], argv[4]};
        return harness::runScenario(argv[2]);
    }
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s TARNIXMOUSE_DLL JAWT_DLL\n", argv[0]);
        return 2;
    }
    paths = {argv[1], argv[2]};
    // The scenarios move the focus and the pointer of the one desktop that Wine keeps for the
    // prefix: runs of the harness for both architectures must not overlap.
    HANDLE desktop = CreateMutexA(nullptr, FALSE, "tarnixmouse-host-harness-desktop");
    if (desktop != nullptr) WaitForSingleObject(desktop, INFINITE);
    const int result = RUN_ALL_TESTS();
    if (desktop != nullptr) ReleaseMutex(desktop);
    return result;
}
