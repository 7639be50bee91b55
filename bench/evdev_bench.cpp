// The evdev reader's cost per report: from read() of an event device node to the hub's device
// object, against a bare reader of the same kind of node (a FIFO) in the same run, which only
// reads and counts. Both wake a thread of their own with epoll, as the kernel's node would; the
// difference is what the shell, the decoder and the hub add per report.
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <sched.h>
#include <thread>
#include <vector>

#include "bench_main.h"
#include "input/directinput8.h"
#include "model/mouse_model.h"
#include "platform/evdev/evdev_shell.h"
#include "platform/posix/posix_events.h"
#include "tests/cpp/evdev_fixture.h"

namespace {

using namespace tarnix;
using testing::ev;
using testing::syn;

// Reports written at once: what a 1 kHz mouse gives in 64 ms, well within a FIFO's buffer.
constexpr int kBatch = 64;

std::vector<input_event> motionBatch() {
    std::vector<input_event> events;
    for (int i = 0; i < kBatch; ++i) {
        events.push_back(ev(EV_REL, REL_X, 1));
        events.push_back(ev(EV_REL, REL_Y, -1));
        events.push_back(syn());
    }
    return events;
}

void perReport(benchmark::State& st, const char* label) {
    st.counters["samples"] =
        benchmark::Counter(double(kBatch) * double(st.iterations()), benchmark::Counter::kAvgIterations);
    st.SetLabel(label);
}

// The bare reader: epoll, read() of 64 events at a time, a count of the SYN_REPORTs.
void BM_BareReader(benchmark::State& st) {
    testing::FakeRoot root;
    root.plug("event1", testing::usbMouse("bench", "bench/input0"));
    const std::string path = root.dir() + "/dev/input/event1";
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int stop = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const int ep = epoll_create1(EPOLL_CLOEXEC);
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.fd = fd;
    epoll_ctl(ep, EPOLL_CTL_ADD, fd, &e);
    e.data.fd = stop;
    epoll_ctl(ep, EPOLL_CTL_ADD, stop, &e);
    std::atomic<int64_t> reports{0};
    std::thread reader([&] {
        input_event buffer[64];
        for (;;) {
            epoll_event ready[2];
            const int n = epoll_wait(ep, ready, 2, -1);
            for (int i = 0; i < n; ++i) {
                if (ready[i].data.fd == stop) return;
                const ssize_t got = read(fd, buffer, sizeof buffer);
                int64_t syns = 0;
                for (ssize_t k = 0; k < got / ssize_t(sizeof(input_event)); ++k) {
                    syns += buffer[k].type == EV_SYN && buffer[k].code == SYN_REPORT;
                }
                reports.fetch_add(syns, std::memory_order_release);
            }
        }
    });
    const std::vector<input_event> batch = motionBatch();
    int64_t want = 0;
    for (auto _ : st) {
        root.send("event1", batch);
        want += kBatch;
        while (reports.load(std::memory_order_acquire) < want) sched_yield();
    }
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(stop, &one, sizeof one);
    reader.join();
    close(ep);
    close(stop);
    close(fd);
    perReport(st, "evdev, bare reader of a FIFO, epoll and read() (baseline)");
}
BENCHMARK(BM_BareReader)->UseRealTime();

// The window is always in front; its focus never changes.
class StillFocus final : public evdev::Focus {
public:
    ~StillFocus() override { close(fd_); }
    HResult checkWindow(WindowHandle) override { return di::kOk; }
    bool isForeground(WindowHandle) override { return true; }
    bool watch(WindowHandle) override { return true; }
    int fd() override { return fd_; }
    bool drain() override { return false; }
    bool focusHeld() override { return true; }
    bool alive() override { return true; }
    evdev::ScreenSize screen() override { return {1920, 1080}; }

private:
    int fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
};

HResult createShell(ModuleHandle, uint32_t version, InputInterface** out) {
    return hub::createInterface(evdev::makeShell(std::make_unique<StillFocus>()), posixServices, version, out);
}

// The system mouse and every evdev mouse, set up and acquired as the library does it.
struct Rig {
    Rig() {
        di = hub::operations(createShell);
        di.directInput8Create(nullptr, kDirectInputVersion, &input);
        di.enumDevices(
            input, kDevTypeMouse,
            [](const DeviceInstance* i, void* ref) {
                auto& r = *static_cast<Rig*>(ref);
                InputDevice* d = nullptr;
                r.di.createDevice(r.input, i->guidInstance, &d);
                r.di.setDataFormat(d);
                r.di.setCooperativeLevel(d, 1, kExclusiveForeground);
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
    DirectInput8 di{};
    InputInterface* input = nullptr;
    std::vector<InputDevice*> devices;
};

// The shell's path: its thread reads the node, decodes, and hands each report to the hub; the
// benchmark thread reads the device object as the pump does, until the batch's motion is there.
void BM_ShellToHub(benchmark::State& st) {
    testing::FakeRoot root;
    root.plug("event1", testing::usbMouse("bench", "bench/input0"));
    testing::FakeKernel::get().reset();
    evdev::setKernel(&testing::FakeKernel::table());
    evdev::setRoot(root.dir());
    {
        Rig rig;
        if (rig.devices.size() != 2) {
            st.SkipWithError("the mouse was not found");
        } else {
            const std::vector<input_event> batch = motionBatch();
            for (auto _ : st) {
                root.send("event1", batch);
                int32_t moved = 0;
                while (moved < kBatch) {
                    MouseState s{};
                    rig.di.getDeviceState(rig.devices[1], sizeof s, &s);
                    moved += s.lX;
                    if (moved < kBatch) sched_yield();
                }
            }
        }
    }
    evdev::setKernel(nullptr);
    evdev::setRoot("/");
    perReport(st, "evdev, read() of a FIFO to the hub, read as the pump does");
}
BENCHMARK(BM_ShellToHub)->UseRealTime();

}  // namespace

TARNIX_BENCHMARK_MAIN("8 evdev")
