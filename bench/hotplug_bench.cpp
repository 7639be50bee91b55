// Hot-plug at once: the time from the input system's notice of a device that arrived (what Raw
// Input's WM_INPUT_DEVICE_CHANGE and X Input 2's XI_HierarchyChanged hand the hub) to the
// addDevice callback on the pump thread, which the Java API turns into mouseAdded. The pump
// sleeps in its real wait (the Linux events of the real input systems) with 8 mice at rest; the
// figure includes its wake, the rescan's two enumerations and the rebuild of every slot.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "bench_main.h"
#include "input/device_setup.h"
#include "input/event_pump.h"
#include "input/lifetime.h"
#include "platform/hub/device_hub.h"
#include "platform/posix/posix_events.h"

namespace {

using namespace tarnix;
using Clock = std::chrono::steady_clock;

constexpr int kResting = 8;

class PlugShell final : public hub::Shell {
public:
    bool start(hub::Hub& hub) override {
        hub_ = &hub;
        return true;
    }
    void stop() override {}
    std::vector<hub::SourceInfo> attachedMice() override {
        std::lock_guard<std::mutex> lock(m_);
        return mice_;
    }
    HResult checkWindow(WindowHandle) override { return di::kOk; }
    bool isForeground(WindowHandle) override { return true; }
    void holdChanged() override {}

    void set(int mice) {
        std::lock_guard<std::mutex> lock(m_);
        mice_.clear();
        for (int m = 1; m <= mice; ++m) mice_.push_back({hub::SourceId(m), "m" + std::to_string(m), "Mouse"});
    }

    hub::Hub* hub_ = nullptr;

private:
    std::mutex m_;
    std::vector<hub::SourceInfo> mice_;
};

PlugShell* shell = nullptr;

HResult create(ModuleHandle, uint32_t version, InputInterface** out) {
    auto s = std::make_unique<PlugShell>();
    s->set(kResting);
    shell = s.get();
    return hub::createInterface(std::move(s), posixServices, version, out);
}

// Notes when the pump hands on a change, for the thread that waits for it.
class TimingSink final : public MouseEventSink {
public:
    void generateMouseEvent(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {}
    void addDevice() override { note(); }
    void removeDevice() override { note(); }

    Clock::time_point await() {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [this] { return seen_; });
        seen_ = false;
        return at_;
    }

private:
    void note() {
        const Clock::time_point now = Clock::now();
        std::lock_guard<std::mutex> lock(m_);
        if (seen_) return;  // the first callback of a change is the one that counts
        at_ = now;
        seen_ = true;
        cv_.notify_all();
    }

    std::mutex m_;
    std::condition_variable cv_;
    bool seen_ = false;
    Clock::time_point at_;
};

// The rebuilds' "hwnd is" lines would bury the table: standard output goes nowhere meanwhile.
class QuietStdout {
public:
    QuietStdout() {
        std::fflush(stdout);
        saved_ = dup(1);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            dup2(null, 1);
            close(null);
        }
    }
    ~QuietStdout() {
        std::fflush(stdout);
        if (saved_ >= 0) {
            dup2(saved_, 1);
            close(saved_);
        }
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int saved_ = -1;
};

void BM_NoticeToAddDevice(benchmark::State& st) {
    QuietStdout quiet;
    DirectInput8 ops = hub::operations(create);
    Platform platform{&ops, &posixServices};
    InputState state(platform);
    if (!loadInput(state, nullptr)) {
        st.SkipWithError("no input");
        return;
    }
    state.boundWindow = 1;
    firstEnumeration(state);
    TimingSink sink;
    std::thread pump([&] {
        if (!enterPump(state)) return;
        runEventPump(state, sink);
        leavePump(state);
    });
    std::vector<double> us;
    for (auto _ : st) {
        shell->set(kResting + 1);
        const Clock::time_point notice = Clock::now();
        shell->hub_->devicesChanged();
        const Clock::time_point added = sink.await();
        const double seconds = std::chrono::duration<double>(added - notice).count();
        st.SetIterationTime(seconds);
        us.push_back(seconds * 1e6);
        shell->set(kResting);
        shell->hub_->devicesChanged();
        sink.await();
    }
    terminateInput(state);
    pump.join();
    if (us.empty()) return;
    std::sort(us.begin(), us.end());
    st.counters["us median"] = us[us.size() / 2];
    st.counters["us p99"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
    st.SetLabel("hot-plug, notice -> addDevice, 8 mice at rest, pump asleep");
}
BENCHMARK(BM_NoticeToAddDevice)->UseManualTime();

}  // namespace

TARNIX_BENCHMARK_MAIN("8 hot-plug")
