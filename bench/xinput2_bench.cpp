// The X Input 2 path end to end, on an Xvfb of the benchmark's own: master pointers with XTEST
// slaves that the benchmark adds and drives through XTest, read by the library (the shell's
// reader thread, the hub, the pump and a sink that only counts) and, in the same run, by a bare
// xcb reader that selects the same raw events on the root and only counts them. Both read the
// same stream, so their CPU per report compares within one run, whatever else the machine does.
//
//   bench_xinput2 [--table] [--quick]
//
// Per device count (1, 4, 16, each on a fresh server) and rate (reports a second, all devices
// together): the library's CPU per report against the bare reader's, the wakes (voluntary context
// switches) per report of each, button changes sent and delivered, the heap allocations of the
// library's threads per report; then the latency of single motions from the injection to the
// sink's call against the bare reader's arrival. Medians of several runs with min and max.
#include <fcntl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "alloc_counter.h"
#include "bare_reader.h"
#include "figures.h"
#include "input/device_setup.h"
#include "input/event_pump.h"
#include "input/lifetime.h"
#include "platform/posix/posix_events.h"
#include "platform/x11/x11_xinput2.h"
#include "tests/cpp/private_xvfb.h"

// Last: Xlib's macros (None, Status, Bool) would break the C++ headers.
#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include "tests/cpp/x_master_pointer.h"

namespace {

using namespace tarnix;

int64_t nowNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

pid_t currentTid() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// The kernel's CPU clock of one thread of this process, as pthread_getcpuclockid makes it, also
// for the threads that the library starts and that we hold no handle of.
int64_t threadCpuNs(pid_t tid) {
    const clockid_t clock = static_cast<clockid_t>((~static_cast<uint32_t>(tid) << 3) | 6u);
    timespec ts;
    if (clock_gettime(clock, &ts) != 0) return 0;
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// How often the thread went to sleep of its own accord: its wakes.
int64_t threadWakes(pid_t tid) {
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::atoll(line.c_str() + 24);
    }
    return 0;
}

std::set<pid_t> threadsNow() {
    std::set<pid_t> tids;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] != '.') tids.insert(static_cast<pid_t>(std::atoi(e->d_name)));
        }
        closedir(d);
    }
    return tids;
}

struct ThreadCost {
    int64_t cpuNs = 0;
    int64_t wakes = 0;
};

ThreadCost costOf(const std::vector<pid_t>& tids) {
    ThreadCost c;
    for (pid_t t : tids) {
        c.cpuNs += threadCpuNs(t);
        c.wakes += threadWakes(t);
    }
    return c;
}

// The driver: devices added, a window focused, XTest motion and buttons sent, all from the main
// thread over an Xlib connection of its own.
class Driver {
public:
    explicit Driver(const std::string& display) : d_(XOpenDisplay(display.c_str())) {}
    ~Driver() {
        for (XDevice* device : devices_) XCloseDevice(d_, device);
        if (d_ != nullptr) XCloseDisplay(d_);
    }
    bool open() const { return d_ != nullptr; }

    bool addMaster(const std::string& name) {
        const int slave = tarnix::testing::addMasterPointer(d_, name);
        if (slave < 0) return false;
        XDevice* device = XOpenDevice(d_, static_cast<XID>(slave));
        if (device == nullptr) return false;
        devices_.push_back(device);
        return true;
    }

    unsigned long focusedWindow() {
        const Window w = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 10, 10, 200, 100, 0, 0, 0xFFFFFF);
        XMapWindow(d_, w);
        XSync(d_, False);
        XSetInputFocus(d_, w, RevertToNone, CurrentTime);
        XSync(d_, False);
        return w;
    }

    size_t devices() const { return devices_.size(); }
    void move(size_t device, int dx, int dy) {
        int axes[2] = {dx, dy};
        XTestFakeDeviceMotionEvent(d_, devices_[device], True, 0, axes, 2, CurrentTime);
    }
    void button(size_t device, bool down) {
        XTestFakeDeviceButtonEvent(d_, devices_[device], 1, down, nullptr, 0, CurrentTime);
    }
    void flush() { XFlush(d_); }
    void sync() { XSync(d_, False); }

private:
    Display* d_;
    std::vector<XDevice*> devices_;
};

// Counts what the pump hands on, and when the last of it came.
class CountingSink final : public MouseEventSink {
public:
    void generateMouseEvent(int32_t kind, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {
        if (kind == MOUSE_PRESSED || kind == MOUSE_RELEASED) {
            buttons.fetch_add(1, std::memory_order_relaxed);
        } else if (kind == MOUSE_MOVED || kind == MOUSE_DRAGGED) {
            motions.fetch_add(1, std::memory_order_relaxed);
        }
        lastNs.store(nowNs(), std::memory_order_release);
    }
    void addDevice() override {}
    void removeDevice() override {}

    std::atomic<int64_t> motions{0};
    std::atomic<int64_t> buttons{0};
    std::atomic<int64_t> lastNs{0};
};

// The floor: the same raw events, each slave's counted (the library also skips a master's
// repeats), nothing else.
using tarnix::bench::BareReader;

// What a bare reader publishes after each batch: its own heap allocations (xcb's of each event).
int64_t readerAllocations() { return static_cast<int64_t>(tarnix::bench::threadHeapAllocations()); }

// Two bare readers, one connected before the library and one after: the server writes an event
// to its clients one after the other, and the order alone moves an arrival by tens of
// microseconds, so the floor is their mean. Each reads the whole stream.
class Floor {
public:
    explicit Floor(BareReader& before, BareReader& after) : r_{&before, &after} {}
    int64_t reports() const { return std::min(r_[0]->reports.load(), r_[1]->reports.load()); }
    int64_t buttons() const { return r_[0]->buttons.load(); }
    std::vector<pid_t> threads() const { return {r_[0]->tid(), r_[1]->tid()}; }
    uint64_t allocations() const { return static_cast<uint64_t>(r_[0]->sampled() + r_[1]->sampled()); }
    double meanLastNs() const { return (double(r_[0]->lastNs.load()) + double(r_[1]->lastNs.load())) / 2; }
    static constexpr int kReaders = 2;

private:
    BareReader* r_[2];
};

// The library as the native side of getEvents runs it: loaded, the window bound, every mouse set
// up by the first enumeration, the pump on a thread of its own.
class Library {
public:
    explicit Library(unsigned long window) {
        setXInput2TakesXtest(true);
        const std::set<pid_t> before = threadsNow();
        if (!loadInput(state_, nullptr)) return;
        state_.boundWindow = window;
        firstEnumeration(state_);
        for (pid_t t : threadsNow()) {
            if (before.count(t) == 0) threads_.push_back(t);
        }
        std::atomic<pid_t> pumpTid{0};
        pump_ = std::thread([this, &pumpTid] {
            pumpTid.store(currentTid(), std::memory_order_release);
            if (!enterPump(state_)) return;
            runEventPump(state_, sink);
            leavePump(state_);
        });
        while (pumpTid.load(std::memory_order_acquire) == 0) std::this_thread::yield();
        threads_.push_back(pumpTid.load());
        loaded_ = true;
    }
    ~Library() {
        terminateInput(state_);
        if (pump_.joinable()) pump_.join();
    }
    bool loaded() const { return loaded_; }
    int slots() const { return state_.model.slotCount.load(); }
    // The shell's reader thread and the pump.
    const std::vector<pid_t>& threads() const { return threads_; }

    CountingSink sink;

private:
    const Platform platform_{&xinput2DirectInput8(), &posixServices};
    InputState state_{platform_};
    std::vector<pid_t> threads_;
    std::thread pump_;
    bool loaded_ = false;
};

// Waits until cond() holds or the time is up.
template <typename Cond>
bool awaitFor(Cond cond, int64_t ms) {
    const int64_t end = nowNs() + ms * 1000000;
    while (!cond()) {
        if (nowNs() > end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return true;
}

struct RunFigures {
    double libNsPerReport = 0;
    double bareNsPerReport = 0;
    double ratio = 0;
    double libWakesPerReport = 0;
    double bareWakesPerReport = 0;
    double reportRate = 0;  // what the server delivered, a second
    int64_t buttonsSent = 0;
    int64_t buttonsDelivered = 0;
    int64_t buttonsBare = 0;
    int64_t reportsSent = 0;
    int64_t reportsBare = 0;
    double libAllocationsPerReport = 0;
    double bareAllocationsPerReport = 0;
};

// Every eighth report of a device is a button change, alternately a press and a release; the
// others move it by (1, 1), so that no two merge into nothing.
RunFigures drive(Driver& x, size_t devices, int rate, double seconds, Library& lib, const Floor& bare) {
    constexpr int64_t kTickNs = 1000000;
    const int perTick = std::max(1, rate / 1000);
    std::vector<int> counter(devices, 0);
    std::vector<bool> down(devices, false);
    RunFigures f;

    const int64_t bare0 = bare.reports(), bareButtons0 = bare.buttons();
    const int64_t libButtons0 = lib.sink.buttons.load();
    const std::vector<pid_t> bareThreads = bare.threads();
    const ThreadCost libCost0 = costOf(lib.threads()), bareCost0 = costOf(bareThreads);
    const uint64_t all0 = tarnix::bench::heapAllocations(), bareAllocs0 = bare.allocations(),
                   mine0 = tarnix::bench::threadHeapAllocations();
    const int64_t start = nowNs();
    int64_t deadline = start;
    size_t next = 0;
    const int64_t ticks = static_cast<int64_t>(seconds * 1e9 / kTickNs);
    for (int64_t t = 0; t < ticks; ++t) {
        for (int i = 0; i < perTick; ++i) {
            const size_t d = next++ % devices;
            if (++counter[d] % 8 == 0) {
                down[d] = !down[d];
                x.button(d, down[d]);
                ++f.buttonsSent;
            } else {
                x.move(d, 1, 1);
            }
            ++f.reportsSent;
        }
        x.flush();
        deadline += kTickNs;
        const timespec at{static_cast<time_t>(deadline / 1000000000), static_cast<long>(deadline % 1000000000)};
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
    }
    for (size_t d = 0; d < devices; ++d) {
        if (down[d]) {
            x.button(d, false);
            ++f.buttonsSent;
            ++f.reportsSent;
        }
    }
    x.sync();
    const int64_t sentEnd = nowNs();
    // Everything the server sent in, and the library settled: no new event for 50 ms.
    awaitFor([&] { return bare.reports() - bare0 >= f.reportsSent; }, 3000);
    awaitFor([&] { return nowNs() - lib.sink.lastNs.load() > 50000000; }, 3000);
    const ThreadCost libCost = costOf(lib.threads()), bareCost = costOf(bareThreads);
    // The library's threads' are the process's less the bare readers' and the driver's.
    const uint64_t bareAllocs = bare.allocations() - bareAllocs0;
    const uint64_t libAllocs =
        tarnix::bench::heapAllocations() - all0 - bareAllocs - (tarnix::bench::threadHeapAllocations() - mine0);

    f.reportsBare = bare.reports() - bare0;
    f.buttonsBare = bare.buttons() - bareButtons0;
    f.buttonsDelivered = lib.sink.buttons.load() - libButtons0;
    const double reports = double(std::max<int64_t>(1, f.reportsBare));
    f.libNsPerReport = double(libCost.cpuNs - libCost0.cpuNs) / reports;
    f.bareNsPerReport = double(bareCost.cpuNs - bareCost0.cpuNs) / Floor::kReaders / reports;
    f.ratio = f.bareNsPerReport > 0 ? f.libNsPerReport / f.bareNsPerReport : 0;
    f.libWakesPerReport = double(libCost.wakes - libCost0.wakes) / reports;
    f.bareWakesPerReport = double(bareCost.wakes - bareCost0.wakes) / Floor::kReaders / reports;
    f.libAllocationsPerReport = double(libAllocs) / reports;
    f.bareAllocationsPerReport = double(bareAllocs) / Floor::kReaders / reports;
    f.reportRate = reports / (double(sentEnd - start) / 1e9);
    return f;
}

using tarnix::bench::format;
using tarnix::bench::percentile;
using tarnix::bench::spread;
using tarnix::bench::withRange;

bool table = false;

void row(const std::string& measure, const std::string& figure, const std::string& notes) {
    tarnix::bench::row(table, "8 X Input 2", measure, figure, notes);
}

// Single motions of one device with the pump asleep: the time from the injection to the sink's
// call, and to the bare reader's arrival.
void latency(Driver& x, Library& lib, const Floor& bare, int pings, size_t devices) {
    std::vector<double> libUs, bareUs, addedUs;
    int lost = 0;
    for (int i = 0; i < pings; ++i) {
        const int64_t bare0 = bare.reports(), lib0 = lib.sink.motions.load();
        const int64_t sent = nowNs();
        x.move(0, (i & 1) ? 1 : -1, 0);
        x.flush();
        const bool both = awaitFor(
            [&] { return bare.reports() > bare0 && lib.sink.motions.load() > lib0; }, 200);
        if (!both) {
            ++lost;
            continue;
        }
        const double l = double(lib.sink.lastNs.load() - sent) / 1000, b = (bare.meanLastNs() - double(sent)) / 1000;
        libUs.push_back(l);
        bareUs.push_back(b);
        addedUs.push_back(l - b);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const std::string n = format("%zu device%s", devices, devices == 1 ? "" : "s");
    row("latency injection → sink, " + n + ", pump asleep: library / bare",
        format("%.0f / %.0f µs median", spread(libUs).median, spread(bareUs).median),
        format("p99 %.0f / %.0f µs; %d pings%s", percentile(libUs, 0.99), percentile(bareUs, 0.99), pings,
               lost ? format(", %d not delivered", lost).c_str() : ""));
    row("latency the library adds to the bare reader's, " + n,
        format("%.1f µs median", spread(addedUs).median),
        format("p99 %.0f µs", percentile(addedUs, 0.99)));
}

int benchDevices(size_t devices, const std::vector<int>& rates, int runs, double seconds, int pings) {
    tarnix::testing::PrivateXServer server(640, 480);
    if (server.display().empty()) {
        row("Xvfb", "failed", "cannot start Xvfb");
        return 1;
    }
    Driver x(server.display());
    if (!x.open()) return 1;
    for (size_t d = 0; d < devices; ++d) {
        if (!x.addMaster("bench" + std::to_string(d))) {
            row("devices", "failed", "cannot add a master pointer");
            return 1;
        }
    }
    const unsigned long window = x.focusedWindow();
    // Every connection the library makes reads it; no thread of the library runs yet.
    setenv("DISPLAY", server.display().c_str(), 1);
    BareReader before(server.display().c_str(), readerAllocations);
    Library lib(window);
    if (!lib.loaded()) {
        row("library", "failed", "cannot load");
        return 1;
    }
    BareReader after(server.display().c_str(), readerAllocations);
    if (!before.ok() || !after.ok()) {
        row("bare reader", "failed", "cannot select raw events");
        return 1;
    }
    const Floor bare(before, after);
    // Until every device is acquired and read, each is moved until the sink sees it move.
    for (size_t d = 0; d < devices; ++d) {
        const bool read = awaitFor(
            [&] {
                const int64_t m = lib.sink.motions.load();
                x.move(d, 1, 1);
                x.sync();
                return awaitFor([&] { return lib.sink.motions.load() > m; }, 20);
            },
            60000);
        if (!read) {
            row("library", "failed", "a device is never read");
            return 1;
        }
    }

    const std::string n = format("%zu device%s", devices, devices == 1 ? "" : "s");
    for (int rate : rates) {
        std::vector<double> ratio, libNs, bareNs, libWakes, bareWakes, libAllocs, bareAllocs;
        int64_t sent = 0, got = 0, seen = 0;
        double achieved = 0;
        for (int r = 0; r < runs; ++r) {
            const RunFigures f = drive(x, devices, rate, seconds, lib, bare);
            libAllocs.push_back(f.libAllocationsPerReport);
            bareAllocs.push_back(f.bareAllocationsPerReport);
            ratio.push_back(f.ratio);
            libNs.push_back(f.libNsPerReport);
            bareNs.push_back(f.bareNsPerReport);
            libWakes.push_back(f.libWakesPerReport);
            bareWakes.push_back(f.bareWakesPerReport);
            sent += f.buttonsSent;
            got += f.buttonsDelivered;
            seen += f.buttonsBare;
            achieved += f.reportRate / runs;
        }
        const std::string what = format("%s, %d reports/s", n.c_str(), rate);
        row("CPU per report, library / bare reader, " + what, withRange(spread(ratio), "%.2f") + " ×",
            format("%.0f / %.0f ns per report; server delivered %.0f/s; %d runs", spread(libNs).median,
                   spread(bareNs).median, achieved, runs));
        row("wakes per report, library / bare reader, " + what,
            format("%.3f / %.3f", spread(libWakes).median, spread(bareWakes).median), "voluntary context switches");
        row("heap allocations per report, library's threads / bare reader, " + what,
            format("%.3f / %.3f", spread(libAllocs).median, spread(bareAllocs).median),
            "xcb allocates every event it hands out, for both");
        row("button changes delivered / sent, " + what, format("%lld / %lld", (long long)got, (long long)sent),
            format("the bare reader saw %lld", (long long)seen));
    }
    latency(x, lib, bare, pings, devices);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--table") == 0) table = true;
        if (std::strcmp(argv[i], "--quick") == 0) quick = true;
    }
    // What the library prints goes to standard output as the contract's messages; here the
    // table's rows are the only output wanted, and a message would show in it.
    int failed = 0;
    const std::vector<int> rates{8000, 32000};
    for (size_t devices : {size_t(1), size_t(4), size_t(16)}) {
        if (quick && devices == 4) continue;
        failed |= benchDevices(devices, quick ? std::vector<int>{8000} : rates, quick ? 1 : 5, quick ? 0.2 : 1.5,
                               quick ? 20 : 400);
    }
    return failed;
}
