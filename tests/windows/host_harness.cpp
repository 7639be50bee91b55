// The Windows host harness: stands in for the JVM around tarnixmouse.dll.
//
//   host_harness TARNIXMOUSE_DLL JVM_DLL JAWT_DLL DECOY_JAWT_DLL
//       stages a runtime and an application (stage.h), then runs every scenario, each in a child
//       process started from the staged executable that its host names
//   java.exe --scenario NAME TARNIXMOUSE_DLL STAGE     runs one, the child's part
//   java.exe --foreign-window PID                       a window of another process, for PID's
//
// The child's standard output is a file that the parent reads afterwards: what the library
// printed, which each scenario states exactly.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "scenario.h"

namespace harness {

namespace {

std::wstring tarnixmouse;
Stage stage;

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

std::wstring inQuotes(const std::wstring& s) { return L"\"" + s + L"\""; }

// PATH for the child: the decoy's folder first when its host has one there.
class ChildPath {
public:
    explicit ChildPath(const Host& host) {
        const DWORD n = GetEnvironmentVariableW(L"PATH", nullptr, 0);
        if (n > 0) {
            saved_.resize(n);
            saved_.resize(GetEnvironmentVariableW(L"PATH", &saved_[0], n));
            had_ = true;
        }
        if ((host.decoys & kDecoyOnPath) != 0) {
            const std::wstring path = stage.pathDecoyFolder() + (had_ ? L";" + saved_ : L"");
            SetEnvironmentVariableW(L"PATH", path.c_str());
        }
    }
    ~ChildPath() { SetEnvironmentVariableW(L"PATH", had_ ? saved_.c_str() : nullptr); }

private:
    std::wstring saved_;
    bool had_ = false;
};

ChildResult runChild(const ScenarioCase& c) {
    ChildResult r;
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    wchar_t file[MAX_PATH];
    if (GetTempFileNameW(dir, L"tnx", 0, file) == 0) {
        r.problem = lastError("GetTempFileName");
        return r;
    }

    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileW(file, GENERIC_READ | GENERIC_WRITE,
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

    const std::wstring executable = stage.executable(c.host.executable, c.host.decoys);
    const std::wstring directory = stage.currentDirectory(c.host.decoys);
    std::wstring command = inQuotes(executable) + L" --scenario " + wide(c.name) + L" " +
                           inQuotes(tarnixmouse) + L" " + inQuotes(stage.root);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi = {};
    const ChildPath path(c.host);
    // Wine's process creation fails now and then on a loaded machine, with ERROR_INTERNAL_ERROR
    // when the new process ended before it began: the scenario has not run, and is started again.
    bool started = false;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        if (attempt > 0) Sleep(500);
        started = CreateProcessW(executable.c_str(), &command[0], nullptr, nullptr, TRUE, 0,
                                 nullptr, directory.c_str(), &si, &pi) != 0;
        if (started) break;
        const DWORD error = GetLastError();
        r.problem = "CreateProcess failed with error " + std::to_string(error);
        if (error != ERROR_INTERNAL_ERROR) break;
    }
    if (started) {
        r.problem.clear();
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

// A rebuild says the window it binds as a number, which differs from run to run: the expected
// output names it "<window>".
std::string windowsNamed(std::string lines) {
    const std::string said = "hwnd is ";
    for (size_t at = lines.find(said); at != std::string::npos; at = lines.find(said, at + 1)) {
        size_t end = at + said.size();
        if (end < lines.size() && lines[end] == '-') ++end;
        while (end < lines.size() && lines[end] >= '0' && lines[end] <= '9') ++end;
        lines.replace(at + said.size(), end - at - said.size(), "<window>");
    }
    return lines;
}

class HostScenario : public ::testing::TestWithParam<ScenarioCase> {};

TEST_P(HostScenario, RunsAsUnderAJvm) {
    const ScenarioCase& c = GetParam();
    const ChildResult r = runChild(c);
    ASSERT_TRUE(r.finished) << "the scenario's process: " << r.problem;
    EXPECT_EQ(r.exitCode, 0u) << "the scenario failed, or the process ended abnormally";
    // Standard output is in text mode, as a JVM's is: the C runtime writes each "\n" as "\r\n".
    std::string lines = r.output;
    for (size_t at; (at = lines.find("\r\n")) != std::string::npos;) lines.erase(at, 1);
    EXPECT_EQ(windowsNamed(lines), c.expectedOutput) << "what the library printed";
}

std::string nameOf(const ::testing::TestParamInfo<ScenarioCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Scenarios, HostScenario,
                         ::testing::ValuesIn(kScenarios, kScenarios + kScenarioCount), nameOf);
INSTANTIATE_TEST_SUITE_P(RawInput, HostScenario,
                         ::testing::ValuesIn(kRawInputScenarios,
                                             kRawInputScenarios + kRawInputScenarioCount),
                         nameOf);
INSTANTIATE_TEST_SUITE_P(Background, HostScenario,
                         ::testing::ValuesIn(kBackgroundScenarios,
                                             kBackgroundScenarios + kBackgroundScenarioCount),
                         nameOf);

int runScenario(const std::string& name) {
    for (const auto& [table, count] : {std::make_pair(kScenarios, kScenarioCount),
                                       std::make_pair(kRawInputScenarios, kRawInputScenarioCount),
                                       std::make_pair(kBackgroundScenarios, kBackgroundScenarioCount)}) {
        for (size_t i = 0; i < count; ++i) {
            if (name == table[i].name) return table[i].run(Context{tarnixmouse, stage, table[i].host});
        }
    }
    std::fprintf(stderr, "harness: no scenario %s\n", name.c_str());
    return 2;
}

// Arguments from CTest are the build's paths as the host names them; the children run in other
// folders, on other drives, and need them whole.
std::wstring fullPath(const wchar_t* path) {
    wchar_t full[32768];
    const DWORD n = GetFullPathNameW(path, 32768, full, nullptr);
    return n > 0 && n < 32768 ? std::wstring(full, n) : std::wstring(path);
}

}  // namespace

}  // namespace harness

int wmain(int argc, wchar_t** argv) {
    using namespace harness;
    if (argc == 3 && std::wcscmp(argv[1], L"--foreign-window") == 0) {
        return runForeignWindow(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
    }
    if (argc == 5 && std::wcscmp(argv[1], L"--scenario") == 0) {
        tarnixmouse = argv[3];
        stage.root = argv[4];
        return runScenario(utf8(argv[2]));
    }
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: host_harness TARNIXMOUSE_DLL JVM_DLL JAWT_DLL DECOY_JAWT_DLL\n");
        return 2;
    }
    wchar_t self[32768];
    const DWORD n = GetModuleFileNameW(nullptr, self, 32768);
    const Built built{std::wstring(self, n), fullPath(argv[2]), fullPath(argv[3]),
                      fullPath(argv[4])};
    tarnixmouse = fullPath(argv[1]);
    std::string error;
    if (!makeStage(built, stage, error)) {
        std::fprintf(stderr, "harness: the stage cannot be made: %s\n", error.c_str());
        removeStage(stage);
        return 2;
    }
    // The scenarios move the focus and the pointer of the one desktop that Wine keeps for the
    // prefix: runs of the harness for both architectures must not overlap.
    HANDLE desktop = CreateMutexA(nullptr, FALSE, "tarnixmouse-host-harness-desktop");
    if (desktop != nullptr) WaitForSingleObject(desktop, INFINITE);
    const int result = RUN_ALL_TESTS();
    if (desktop != nullptr) ReleaseMutex(desktop);
    removeStage(stage);
    return result;
}
