// The hub's path from a report to a reading, with 24 mice: what a Raw Input or X Input 2 reader
// thread pays per report, and what the pump's read of a sample adds. The shell and, in the first
// rows, the events are no-ops, so that only the hub is measured; the woken rows use the Linux
// events that X Input 2 uses, with a pump thread that sleeps in their wait and reads the mice
// whose events were set, so that the wake, the largest real cost, is in them.
#include <time.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bench_main.h"
#include "model/mouse_model.h"
#include "platform/hub/device_hub.h"
#include "platform/posix/posix_events.h"

namespace {

using namespace tarnix;

constexpr int kMice = 24;

class IdleShell final : public hub::Shell {
public:
    bool start(hub::Hub& hub) override {
        hub_ = &hub;
        return true;
    }
    void stop() override {}
    std::vector<hub::SourceInfo> attachedMice() override {
        std::vector<hub::SourceInfo> mice;
        for (int m = 1; m <= kMice; ++m) mice.push_back({hub::SourceId(m), "m" + std::to_string(m), ""});
        return mice;
    }
    HResult checkWindow(WindowHandle) override { return di::kOk; }
    bool isForeground(WindowHandle) override { return true; }
    void holdChanged() override {}
    hub::Hub* hub_ = nullptr;
};

int eventToken;

const PlatformServices kNoOs = {
    [](EventPurpose) -> EventHandle { return nullptr; },
    [](EventHandle) {},
    [](EventHandle) {},
    [](uint32_t, const EventHandle*) -> uint32_t { return kWaitFailed; },
    []() -> int64_t { return 0; },
    [](bool) {},
    [](EventHandle) {},
    nullptr,
};

IdleShell* shell = nullptr;
// The events of the next rig.
const PlatformServices* rigOs = &kNoOs;

HResult create(ModuleHandle, uint32_t version, InputInterface** out) {
    auto s = std::make_unique<IdleShell>();
    shell = s.get();
    return hub::createInterface(std::move(s), *rigOs, version, out);
}

// The system mouse and 24 mice, set up and acquired as the library does it.
struct Rig {
    explicit Rig(const PlatformServices& os = kNoOs) : os(os) {
        rigOs = &os;
        di = hub::operations(create);
        di.directInput8Create(nullptr, kDirectInputVersion, &input);
        di.enumDevices(
            input, kDevTypeMouse,
            [](const DeviceInstance* i, void* ref) {
                auto& r = *static_cast<Rig*>(ref);
                InputDevice* d = nullptr;
                r.di.createDevice(r.input, i->guidInstance, &d);
                r.di.setDataFormat(d);
                r.di.setCooperativeLevel(d, 1, kExclusiveForeground);
                EventHandle e = &r.os == &kNoOs ? reinterpret_cast<EventHandle>(&eventToken)
                                                : r.os.createEvent(EventPurpose::Notification);
                r.di.setEventNotification(d, e);
                r.events.push_back(e);
                r.di.acquire(d);
                r.devices.push_back(d);
                return kEnumContinue;
            },
            this, kEnumAttachedOnly);
    }
    ~Rig() {
        for (InputDevice* d : devices) di.release(d);
        di.releaseInterface(input);
        if (&os != &kNoOs) {
            for (EventHandle e : events) os.closeEvent(e);
        }
    }
    void readAll() {
        MouseState s;
        for (size_t i = 1; i < devices.size(); ++i) di.getDeviceState(devices[i], sizeof s, &s);
    }
    const PlatformServices& os;
    DirectInput8 di{};
    InputInterface* input = nullptr;
    std::vector<InputDevice*> devices;
    std::vector<EventHandle> events;
};

hub::Report motion() {
    hub::Report r;
    r.dx = 1;
    r.dy = -1;
    return r;
}

void perReport(benchmark::State& st, int reports, const char* label) {
    st.counters["samples"] = benchmark::Counter(double(reports) * double(st.iterations()),
                                                benchmark::Counter::kAvgIterations);
    st.SetLabel(label);
}

// One report of every mouse per batch, as 24 mice that report in step do: the reader's part.
void BM_MotionReports(benchmark::State& st) {
    Rig rig;
    const hub::Report r = motion();
    for (auto _ : st) {
        hub::Hub::Batch b(*shell->hub_);
        for (int m = 1; m <= kMice; ++m) b.report(hub::SourceId(m), r);
    }
    perReport(st, kMice, "hub, report of 24 mice in a batch, motion (reader)");
}
BENCHMARK(BM_MotionReports);

// The same, and the pump's read of every mouse after each batch.
void BM_MotionReportsRead(benchmark::State& st) {
    Rig rig;
    const hub::Report r = motion();
    for (auto _ : st) {
        {
            hub::Hub::Batch b(*shell->hub_);
            for (int m = 1; m <= kMice; ++m) b.report(hub::SourceId(m), r);
        }
        rig.readAll();
    }
    perReport(st, kMice, "hub, report and read, 24 mice, motion");
}
BENCHMARK(BM_MotionReportsRead);

// A press and a release of every mouse per batch, each its own sample, all read.
void BM_ClickReportsRead(benchmark::State& st) {
    Rig rig;
    hub::Report press;
    press.pressed = 1;
    hub::Report release;
    release.released = 1;
    for (auto _ : st) {
        {
            hub::Hub::Batch b(*shell->hub_);
            for (int m = 1; m <= kMice; ++m) {
                b.report(hub::SourceId(m), press);
                b.report(hub::SourceId(m), release);
            }
        }
        rig.readAll();
        rig.readAll();
    }
    perReport(st, 2 * kMice, "hub, report and read, 24 mice, press and release");
}
BENCHMARK(BM_ClickReportsRead);

int64_t threadCpuNs() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// A pump as X Input 2 runs it: asleep in the wait for the mice's events and a wake event of its
// own, it reads each mouse whose event was set until a read brings no motion.
class WokenPump {
public:
    explicit WokenPump(Rig& rig) : rig_(rig), stop_(rig.os.createEvent(EventPurpose::Wake)) {
        thread_ = std::thread([this] { run(); });
    }
    ~WokenPump() {
        finish();
        rig_.os.closeEvent(stop_);
    }
    // Ends the pump; its counts stay.
    void finish() {
        if (!thread_.joinable()) return;
        stopping_.store(true);
        rig_.os.setEvent(stop_);
        thread_.join();
    }
    std::atomic<int64_t> reads{0};      // samples with motion
    std::atomic<int64_t> wakes{0};
    std::atomic<int64_t> cpuNs{0};

private:
    void run() {
        std::vector<EventHandle> handles(rig_.events);
        handles[0] = nullptr;  // the system mouse wakes nobody
        handles.push_back(stop_);
        const int64_t cpu0 = threadCpuNs();
        while (!stopping_.load()) {
            uint64_t taken = 0;
            if (rig_.os.waitForSet(uint32_t(handles.size()), handles.data(), &taken) == kWaitFailed) break;
            wakes.fetch_add(1, std::memory_order_relaxed);
            for (size_t i = 1; i < rig_.devices.size(); ++i) {
                if ((taken >> i & 1u) == 0) continue;
                for (;;) {
                    MouseState s;
                    if (rig_.di.getDeviceState(rig_.devices[i], sizeof s, &s) != di::kOk || (s.lX | s.lY) == 0) break;
                    reads.fetch_add(1, std::memory_order_release);
                }
            }
        }
        cpuNs.store(threadCpuNs() - cpu0);
    }

    Rig& rig_;
    EventHandle stop_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// Mice out of step, each report a batch of its own, and each waiting until the pump has read it:
// every report pays a whole wake, the reader's setting of the event and the pump's sleep and
// waking, as at a rate below what the pump takes in one wake. The time is the round trip; the
// pump's CPU per report is beside it.
void BM_WokenMotionReports(benchmark::State& st) {
    Rig rig(posixServices);
    const hub::Report r = motion();
    int64_t reports = 0;
    int m = 0;
    auto pump = std::make_unique<WokenPump>(rig);
    for (auto _ : st) {
        {
            hub::Hub::Batch b(*shell->hub_);
            b.report(hub::SourceId(m % kMice + 1), r);
        }
        ++m;
        ++reports;
        while (pump->reads.load(std::memory_order_acquire) < reports) {
        }
    }
    pump->finish();
    const double reportCount = double(reports);
    st.counters["pump CPU ns/report"] = double(pump->cpuNs.load()) / reportCount;
    st.counters["wakes/report"] = double(pump->wakes.load()) / reportCount;
    perReport(st, 1, "hub with the Linux events and a woken pump, 24 mice out of step, report → read");
}
BENCHMARK(BM_WokenMotionReports)->UseRealTime();

// The same mice reporting as fast as the reader can hand reports on: the pump takes in what came
// meanwhile at each wake.
void BM_WokenMotionReportsSaturated(benchmark::State& st) {
    Rig rig(posixServices);
    const hub::Report r = motion();
    int m = 0;
    auto pump = std::make_unique<WokenPump>(rig);
    for (auto _ : st) {
        hub::Hub::Batch b(*shell->hub_);
        b.report(hub::SourceId(m++ % kMice + 1), r);
    }
    pump->finish();
    const double reportCount = double(st.iterations());
    st.counters["pump CPU ns/report"] = double(pump->cpuNs.load()) / reportCount;
    st.counters["wakes/report"] = double(pump->wakes.load()) / reportCount;
    perReport(st, 1, "hub with the Linux events and a woken pump, 24 mice out of step, saturated (reader)");
}
BENCHMARK(BM_WokenMotionReportsSaturated)->UseRealTime();

// One mouse's clicks sent by a reader thread as fast as it goes, in batches of 100, and read by a
// pump thread that takes perEventUs over each press and each release: clicks sent and delivered.
// A reader past the bound waits for the pump, so the two stay equal however slow the pump is.
void clicksSentDelivered(benchmark::State& st, int perEventUs, const char* label) {
    constexpr int kClicks = 200000;
    constexpr int kPerBatch = 100;
    const int clicks = perEventUs == 0 ? kClicks : kClicks / 100;
    int delivered = 0;
    for (auto _ : st) {
        Rig rig;
        InputDevice* const mouse = rig.devices[1];
        std::atomic<bool> sent{false};
        delivered = 0;
        std::thread reader([&] {
            hub::Report press;
            press.pressed = 1;
            hub::Report release;
            release.released = 1;
            for (int i = 0; i < clicks; i += kPerBatch) {
                hub::Hub::Batch b(*shell->hub_);
                for (int k = 0; k < kPerBatch; ++k) {
                    b.report(1, press);
                    b.report(1, release);
                }
            }
            sent = true;
        });
        bool down = false;
        for (;;) {
            const bool done = sent.load();
            MouseState s;
            rig.di.getDeviceState(mouse, sizeof s, &s);
            const bool now = (s.rgbButtons[0] & 0x80) != 0;
            if (now != down) {
                if (perEventUs > 0) std::this_thread::sleep_for(std::chrono::microseconds(perEventUs));
                delivered += down && !now;
                down = now;
            } else if (done) {
                break;
            }
        }
        reader.join();
    }
    perReport(st, clicks, label);
    st.SetLabel(std::string(label) + ": " + std::to_string(clicks) + " / " +
                std::to_string(delivered));
}

void BM_ClicksSentDelivered(benchmark::State& st) {
    clicksSentDelivered(st, 0, "hub, clicks sent / delivered, one mouse, reader at full speed");
}
BENCHMARK(BM_ClicksSentDelivered)->Iterations(1)->UseRealTime();

void BM_ClicksSentDeliveredSlowPump(benchmark::State& st) {
    clicksSentDelivered(st, 100, "hub, clicks sent / delivered, pump taking 100 us per event");
}
BENCHMARK(BM_ClicksSentDeliveredSlowPump)->Iterations(1)->UseRealTime();

}  // namespace

TARNIX_BENCHMARK_MAIN("7 hub")
