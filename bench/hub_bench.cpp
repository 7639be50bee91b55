// The hub's path from a report to a reading, with 24 mice: what a Raw Input or X Input 2 reader
// thread pays per report, and what the pump's read of a sample adds. The shell and the events are
// no-ops, so that only the hub is measured.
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
    nullptr,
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

}  // namespace

TARNIX_BENCHMARK_MAIN("7 hub")
