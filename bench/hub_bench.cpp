// The hub's path from a report to a reading, with 24 mice: what a Raw Input or X Input 2 reader
// thread pays per report, and what the pump's read of a sample adds. The shell and the events are
// no-ops, so that only the hub is measured.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bench_main.h"
#include "model/mouse_model.h"
#include "platform/hub/device_hub.h"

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
};

IdleShell* shell = nullptr;

HResult create(ModuleHandle, uint32_t version, InputInterface** out) {
    auto s = std::make_unique<IdleShell>();
    shell = s.get();
    return hub::createInterface(std::move(s), kNoOs, version, out);
}

// The system mouse and 24 mice, set up and acquired as the library does it.
struct Rig {
    Rig() {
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
                r.di.setEventNotification(d, reinterpret_cast<EventHandle>(&eventToken));
                r.di.acquire(d);
                r.devices.push_back(d);
                return kEnumContinue;
            },
            this, kEnumAttachedOnly);
    }
    ~Rig() {
        for (InputDevice* d : devices) di.release(d);
        di.releaseInterface(input);
    }
    void readAll() {
        MouseState s;
        for (size_t i = 1; i < devices.size(); ++i) di.getDeviceState(devices[i], sizeof s, &s);
    }
    DirectInput8 di{};
    InputInterface* input = nullptr;
    std::vector<InputDevice*> devices;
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
