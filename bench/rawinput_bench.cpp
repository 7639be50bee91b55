// The Raw Input path end to end, under Wine: input sent with SendInput, read by the library (the
// shell's reader thread, the hub, the pump and a sink that only counts) and, at the same time, by
// a bare reader in a process of its own that registers the mice's raw input for a message-only
// window (RIDEV_INPUTSINK) and only counts what GetRawInputBuffer gives it. Both read the same
// stream, so their CPU per report compares within one run.
//
//   bench_rawinput [--table] [--quick]
//   bench_rawinput --bare NAME      the bare reader; NAME is the shared memory it reports in
//
// Wine has one mouse of its own, so one device: per rate, the library's CPU per report against the
// bare reader's, button changes sent and delivered, and the heap allocations of the library's
// threads; then the latency of single motions from SendInput to the sink's call against the bare
// reader's arrival. Medians of several runs with min and max. Wine's own server does part of the
// work of every message and every event for both, and is counted for neither.
#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "figures.h"
#include "input/device_setup.h"
#include "input/event_pump.h"
#include "input/lifetime.h"
#include "platform/windows/win32_platform.h"
#include "platform/windows/win32_rawinput_reports.h"

// After the library's headers: wincon.h names a MOUSE_MOVED of its own.
#include <windows.h>
#include <tlhelp32.h>
#undef MOUSE_MOVED

// Heap allocations, counted per thread: operator new is what the library's C++ allocates with.
namespace {
std::atomic<uint64_t> allAllocations{0};
thread_local uint64_t threadAllocations = 0;
}  // namespace

void* operator new(size_t size) {
    allAllocations.fetch_add(1, std::memory_order_relaxed);
    ++threadAllocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

using namespace tarnix;

int64_t nowNs() {
    static const int64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return int64_t{f.QuadPart};
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return c.QuadPart / frequency * 1000000000 + c.QuadPart % frequency * 1000000000 / frequency;
}

// What the bare reader tells, in memory that both processes map.
struct BareShared {
    std::atomic<int64_t> reports;
    std::atomic<int64_t> buttons;
    std::atomic<int64_t> lastNs;
    std::atomic<int64_t> reads;  // GetRawInputBuffer calls that returned records: its wakes
    // Set by the benchmark before a single motion; the reader stamps the batch that follows.
    std::atomic<int32_t> armed;
    std::atomic<int64_t> armedNs;
    std::atomic<DWORD> thread;
    std::atomic<int32_t> ready;  // 1 registered, -1 could not
    std::atomic<int32_t> stop;
};

// --- the bare reader, a process of its own ---

int bareReader(const wchar_t* name) {
    const HANDLE mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name);
    if (mapping == nullptr) return 1;
    auto* shared = static_cast<BareShared*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(BareShared)));
    if (shared == nullptr) return 1;
    shared->thread.store(GetCurrentThreadId());
    const HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    RAWINPUTDEVICE mice = {1, 2, RIDEV_INPUTSINK, window};
    if (window == nullptr || !RegisterRawInputDevices(&mice, 1, sizeof mice)) {
        shared->ready.store(-1);
        return 1;
    }
    shared->ready.store(1);
    alignas(8) static BYTE buffer[64 * 1024];
    bool layout64 = bufferHas64BitLayout();
    while (shared->stop.load(std::memory_order_relaxed) == 0) {
        MsgWaitForMultipleObjectsEx(0, nullptr, 50, QS_RAWINPUT, MWMO_INPUTAVAILABLE);
        for (;;) {
            UINT size = sizeof buffer;
            const UINT count = GetRawInputBuffer(reinterpret_cast<RAWINPUT*>(buffer), &size, sizeof(RAWINPUTHEADER));
            if (count == 0 || count == static_cast<UINT>(-1)) break;
            shared->reads.fetch_add(1, std::memory_order_relaxed);
            // Walked as the records lie: a 32-bit process on 64-bit Windows gets them in the
            // 64-bit layout.
            RecordReader records(buffer, sizeof buffer, count, layout64);
            MouseRecord record;
            int64_t buttons = 0;
            while (records.next(record)) {
                if ((record.mouse.usButtonFlags & (RI_MOUSE_LEFT_BUTTON_DOWN | RI_MOUSE_LEFT_BUTTON_UP)) != 0) ++buttons;
            }
            layout64 = records.layout64();
            shared->buttons.fetch_add(buttons, std::memory_order_relaxed);
            shared->reports.fetch_add(count, std::memory_order_relaxed);
            const int64_t now = nowNs();
            shared->lastNs.store(now, std::memory_order_release);
            if (shared->armed.exchange(0) != 0) shared->armedNs.store(now, std::memory_order_release);
        }
        // Whatever else came, so that the queue holds raw input only.
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, WM_INPUT - 1, PM_REMOVE)) DispatchMessageW(&msg);
        while (PeekMessageW(&msg, nullptr, WM_INPUT + 1, 0xFFFFFFFF, PM_REMOVE)) DispatchMessageW(&msg);
    }
    RAWINPUTDEVICE remove = {1, 2, RIDEV_REMOVE, nullptr};
    RegisterRawInputDevices(&remove, 1, sizeof remove);
    return 0;
}

// --- the library's side ---

int64_t threadCpuNs(DWORD id) {
    const HANDLE t = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (t == nullptr) return 0;
    FILETIME created, ended, kernel, user;
    int64_t ns = 0;
    if (GetThreadTimes(t, &created, &ended, &kernel, &user)) {
        const auto ticks = [](const FILETIME& f) { return (int64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
        ns = (ticks(kernel) + ticks(user)) * 100;
    }
    CloseHandle(t);
    return ns;
}

int64_t cpuOf(const std::vector<DWORD>& threads) {
    int64_t ns = 0;
    for (DWORD t : threads) ns += threadCpuNs(t);
    return ns;
}

std::set<DWORD> threadsNow() {
    std::set<DWORD> ids;
    const HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE) return ids;
    THREADENTRY32 e = {};
    e.dwSize = sizeof e;
    for (BOOL more = Thread32First(snap, &e); more; more = Thread32Next(snap, &e)) {
        if (e.th32OwnerProcessID == GetCurrentProcessId()) ids.insert(e.th32ThreadID);
    }
    CloseHandle(snap);
    return ids;
}

// Dispatches this thread's messages for a while, or until done() holds.
template <typename Done>
bool pumpUntil(Done done, DWORD ms) {
    const ULONGLONG end = GetTickCount64() + ms;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done()) return true;
        if (GetTickCount64() >= end) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    }
}

HWND focusedWindow() {
    const HWND w = CreateWindowExW(0, L"STATIC", L"tarnixmouse benchmark", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60,
                                   60, 400, 300, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (w == nullptr) return nullptr;
    const bool front = pumpUntil(
        [w] {
            if (GetForegroundWindow() == w) return true;
            SetForegroundWindow(w);
            SetActiveWindow(w);
            SetFocus(w);
            return false;
        },
        15000);
    return front ? w : nullptr;
}

// Counts what the pump hands on, and when the last of it came.
class CountingSink final : public MouseEventSink {
public:
    void generateMouseEvent(int32_t kind, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {
        if (kind == MOUSE_PRESSED || kind == MOUSE_RELEASED) {
            buttons.fetch_add(1, std::memory_order_relaxed);
        } else if (kind == MOUSE_MOVED || kind == MOUSE_DRAGGED) {
            motions.fetch_add(1, std::memory_order_relaxed);
        }
        const int64_t now = nowNs();
        lastNs.store(now, std::memory_order_release);
        if (armed.exchange(0) != 0) armedNs.store(now, std::memory_order_release);
    }
    void addDevice() override {}
    void removeDevice() override {}

    std::atomic<int64_t> motions{0};
    std::atomic<int64_t> buttons{0};
    std::atomic<int64_t> lastNs{0};
    std::atomic<int32_t> armed{0};
    std::atomic<int64_t> armedNs{0};
};

// The library as the native side of getEvents runs it over Raw Input.
class Library {
public:
    explicit Library(HWND window) {
        const std::set<DWORD> before = threadsNow();
        if (!loadInput(state_, nullptr)) return;
        state_.boundWindow = reinterpret_cast<WindowHandle>(window);
        firstEnumeration(state_);
        for (DWORD t : threadsNow()) {
            if (before.count(t) == 0) threads_.push_back(t);
        }
        std::atomic<DWORD> pumpThread{0};
        pump_ = std::thread([this, &pumpThread] {
            pumpThread.store(GetCurrentThreadId(), std::memory_order_release);
            if (!enterPump(state_)) return;
            runEventPump(state_, sink);
            leavePump(state_);
        });
        while (pumpThread.load(std::memory_order_acquire) == 0) std::this_thread::yield();
        threads_.push_back(pumpThread.load());
        loaded_ = state_.model.slotCount.load() > 1;
    }
    ~Library() {
        terminateInput(state_);
        if (pump_.joinable()) pump_.join();
    }
    bool loaded() const { return loaded_; }
    // The shell's reader thread and the pump.
    const std::vector<DWORD>& threads() const { return threads_; }

    CountingSink sink;

private:
    const Platform platform_{&win32RawInput8, &win32Services};
    InputState state_{platform_};
    std::vector<DWORD> threads_;
    std::thread pump_;
    bool loaded_ = false;
};

class BareProcess {
public:
    BareProcess() {
        const std::wstring name = L"Local\\tarnix-bench-rawinput-" + std::to_wstring(GetCurrentProcessId());
        mapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(BareShared), name.c_str());
        if (mapping_ == nullptr) return;
        shared_ = static_cast<BareShared*>(MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(BareShared)));
        if (shared_ == nullptr) return;
        new (shared_) BareShared{};
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring command = L"\"" + std::wstring(self) + L"\" --bare " + name;
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        if (!CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_)) return;
        const ULONGLONG end = GetTickCount64() + 15000;
        while (shared_->ready.load() == 0 && GetTickCount64() < end) Sleep(5);
        ok_ = shared_->ready.load() == 1;
    }
    ~BareProcess() {
        if (pi_.hProcess != nullptr) {
            shared_->stop.store(1);
            if (WaitForSingleObject(pi_.hProcess, 5000) != WAIT_OBJECT_0) TerminateProcess(pi_.hProcess, 1);
            CloseHandle(pi_.hProcess);
            CloseHandle(pi_.hThread);
        }
        if (shared_ != nullptr) UnmapViewOfFile(shared_);
        if (mapping_ != nullptr) CloseHandle(mapping_);
    }
    bool ok() const { return ok_; }
    BareShared& shared() const { return *shared_; }
    int64_t cpuNs() const { return threadCpuNs(shared_->thread.load()); }

private:
    HANDLE mapping_ = nullptr;
    BareShared* shared_ = nullptr;
    PROCESS_INFORMATION pi_ = {};
    bool ok_ = false;
};

template <typename Cond>
bool awaitFor(Cond cond, int64_t ms) {
    const int64_t end = nowNs() + ms * 1000000;
    while (!cond()) {
        if (nowNs() > end) return false;
        Sleep(1);
    }
    return true;
}

struct RunFigures {
    double libNsPerReport = 0;
    double bareNsPerReport = 0;
    double ratio = 0;
    double sentRate = 0;    // inputs sent, a second
    double reportRate = 0;  // what the bare reader got, a second
    double bareReportsPerRead = 0;
    int64_t buttonsSent = 0;
    int64_t buttonsDelivered = 0;
    int64_t buttonsBare = 0;
    double libAllocationsPerReport = 0;
};

INPUT motion(int dx, int dy) {
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dx = dx;
    in.mi.dy = dy;
    in.mi.dwFlags = MOUSEEVENTF_MOVE;
    return in;
}

INPUT button(bool down) {
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    return in;
}

// Every eighth report a button change, alternately a press and a release; the others move the
// pointer back and forth, so that it stays inside the window. Sent a millisecond's worth at a time.
RunFigures drive(int rate, double seconds, Library& lib, const BareProcess& bare) {
    const int perTick = std::max(1, rate / 1000);
    std::vector<INPUT> tick;
    RunFigures f;
    const BareShared& b = bare.shared();
    const int64_t bare0 = b.reports.load(), bareButtons0 = b.buttons.load(), reads0 = b.reads.load();
    const int64_t libButtons0 = lib.sink.buttons.load();
    const int64_t libCpu0 = cpuOf(lib.threads()), bareCpu0 = bare.cpuNs();
    const uint64_t all0 = allAllocations.load();
    const uint64_t mine0 = threadAllocations;
    int64_t sent = 0;
    int counter = 0;
    bool down = false;
    const int64_t start = nowNs();
    int64_t deadline = start;
    const int64_t ticks = static_cast<int64_t>(seconds * 1000);
    for (int64_t t = 0; t < ticks; ++t) {
        tick.clear();
        for (int i = 0; i < perTick; ++i) {
            if (++counter % 8 == 0) {
                down = !down;
                tick.push_back(button(down));
                ++f.buttonsSent;
            } else {
                tick.push_back((counter / 8) % 2 ? motion(1, 1) : motion(-1, -1));
            }
        }
        SendInput(static_cast<UINT>(tick.size()), tick.data(), sizeof(INPUT));
        sent += perTick;
        deadline += 1000000;
        const int64_t wait = (deadline - nowNs()) / 1000000;
        if (wait > 0) Sleep(static_cast<DWORD>(wait));
    }
    if (down) {
        INPUT up = button(false);
        SendInput(1, &up, sizeof up);
        ++f.buttonsSent;
        ++sent;
    }
    const int64_t sentEnd = nowNs();
    awaitFor([&] { return b.buttons.load() - bareButtons0 >= f.buttonsSent; }, 5000);
    awaitFor([&] { return nowNs() - lib.sink.lastNs.load() > 100000000; }, 5000);
    const int64_t libCpu = cpuOf(lib.threads()), bareCpu = bare.cpuNs();
    const int64_t reports = std::max<int64_t>(1, b.reports.load() - bare0);
    f.buttonsBare = b.buttons.load() - bareButtons0;
    f.buttonsDelivered = lib.sink.buttons.load() - libButtons0;
    // The library reads every input sent (every button change arrives); the bare reader, in the
    // background, is given fewer by Wine, and its CPU is per report it was given.
    f.libNsPerReport = double(libCpu - libCpu0) / double(sent);
    f.bareNsPerReport = double(bareCpu - bareCpu0) / double(reports);
    f.ratio = f.bareNsPerReport > 0 ? f.libNsPerReport / f.bareNsPerReport : 0;
    f.reportRate = double(reports) / (double(sentEnd - start) / 1e9);
    f.sentRate = double(sent) / (double(sentEnd - start) / 1e9);
    f.bareReportsPerRead = double(reports) / double(std::max<int64_t>(1, b.reads.load() - reads0));
    // The process's less the driver's own (this thread's): the shell's thread and the pump's.
    const uint64_t libAllocs = allAllocations.load() - all0 - (threadAllocations - mine0);
    f.libAllocationsPerReport = double(libAllocs) / double(sent);
    return f;
}

using tarnix::bench::format;
using tarnix::bench::percentile;
using tarnix::bench::spread;
using tarnix::bench::withRange;

bool table = false;

void row(const std::string& measure, const std::string& figure, const std::string& notes) {
    tarnix::bench::row(table, "9 Raw Input (Wine)", measure, figure, notes);
}

// Single motions with the pump asleep: the time from SendInput to the sink's call, and to the bare
// reader's read of it.
void latency(Library& lib, BareProcess& bare, int pings) {
    std::vector<double> libUs, bareUs, addedUs;
    int libLost = 0, bareLost = 0;
    BareShared& b = bare.shared();
    for (int i = 0; i < pings; ++i) {
        b.armed.store(1);
        lib.sink.armed.store(1);
        INPUT in = motion((i & 1) ? 1 : -1, 0);
        const int64_t sent = nowNs();
        SendInput(1, &in, sizeof in);
        if (!awaitFor([&] { return b.armed.load() == 0 && lib.sink.armed.load() == 0; }, 500)) {
            // Wine gives the bare reader, in the background, only some of the input.
            if (b.armed.exchange(0) != 0) ++bareLost;
            if (lib.sink.armed.exchange(0) != 0) ++libLost;
            continue;
        }
        const double l = double(lib.sink.armedNs.load() - sent) / 1000;
        const double r = double(b.armedNs.load() - sent) / 1000;
        libUs.push_back(l);
        bareUs.push_back(r);
        addedUs.push_back(l - r);
        // Wine follows each move with an empty report: it is in before the next.
        Sleep(3);
    }
    row("latency SendInput → sink, pump asleep: library / bare",
        format("%.0f / %.0f µs median", spread(libUs).median, spread(bareUs).median),
        format("p99 %.0f / %.0f µs; %d pings, not read by the library %d, by the bare reader %d",
               percentile(libUs, 0.99), percentile(bareUs, 0.99), pings, libLost, bareLost));
    row("latency the library adds to the bare reader's", format("%.1f µs median", spread(addedUs).median),
        format("p99 %.0f µs", percentile(addedUs, 0.99)));
}

int runBench(const std::vector<int>& rates, int runs, double seconds, int pings) {
    const HWND window = focusedWindow();
    if (window == nullptr) {
        row("window", "failed", "the benchmark's window does not come to the front");
        return 1;
    }
    BareProcess bare;
    if (!bare.ok()) {
        row("bare reader", "failed", "cannot register raw input in a second process");
        return 1;
    }
    Library lib(window);
    if (!lib.loaded()) {
        row("library", "failed", "no mouse over Raw Input");
        return 1;
    }
    // Until the mouse is acquired and read.
    const bool read = awaitFor(
        [&] {
            const int64_t m = lib.sink.motions.load();
            INPUT in = motion(1, 1);
            SendInput(1, &in, sizeof in);
            return pumpUntil([&] { return lib.sink.motions.load() > m; }, 20);
        },
        10000);
    if (!read) {
        row("library", "failed", "the mouse is never read");
        return 1;
    }
    for (int rate : rates) {
        std::vector<double> ratio, libNs, bareNs, perRead, allocs;
        int64_t sent = 0, got = 0, seen = 0;
        double achieved = 0, sentRate = 0;
        for (int r = 0; r < runs; ++r) {
            const RunFigures f = drive(rate, seconds, lib, bare);
            sentRate += f.sentRate / runs;
            ratio.push_back(f.ratio);
            libNs.push_back(f.libNsPerReport);
            bareNs.push_back(f.bareNsPerReport);
            perRead.push_back(f.bareReportsPerRead);
            allocs.push_back(f.libAllocationsPerReport);
            sent += f.buttonsSent;
            got += f.buttonsDelivered;
            seen += f.buttonsBare;
            achieved += f.reportRate / runs;
        }
        const std::string what = format("1 device, %d inputs/s", rate);
        row("CPU per report, library / bare reader, " + what, withRange(spread(ratio), "%.2f") + " ×",
            format("%.0f / %.0f ns per report; sent %.0f/s, the bare reader given %.0f/s, %.1f a read; %d runs",
                   spread(libNs).median, spread(bareNs).median, sentRate, achieved, spread(perRead).median, runs));
        row("heap allocations per report, library's threads, " + what, format("%.3f", spread(allocs).median),
            "operator new");
        row("button changes delivered / sent, " + what, format("%lld / %lld", (long long)got, (long long)sent),
            format("the bare reader saw %lld", (long long)seen));
    }
    latency(lib, bare, pings);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--bare") == 0) {
        std::wstring name(argv[2], argv[2] + std::strlen(argv[2]));
        return bareReader(name.c_str());
    }
    bool quick = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--table") == 0) table = true;
        if (std::strcmp(argv[i], "--quick") == 0) quick = true;
    }
    return runBench(quick ? std::vector<int>{1000} : std::vector<int>{1000, 4000, 8000}, quick ? 1 : 5,
                 quick ? 0.2 : 1.5, quick ? 20 : 300);
}
