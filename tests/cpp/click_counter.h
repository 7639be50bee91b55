// A listener that counts each mouse's presses, releases and clicks, for the tests where devices
// come and go while the mice click.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <ostream>
#include <string>

#include "input/event_pump.h"

namespace tarnix::testing {

// Counts by the device's name, which stays while the indices move with the devices that come and
// go; on the pump's thread, which alone changes the identities of the slots.
class ClickCounter final : public MouseEventSink {
public:
    explicit ClickCounter(const InputState& state) : state_(state) {}
    void generateMouseEvent(int32_t kind, int32_t, int32_t x, int32_t, int32_t, int32_t, int32_t mouse) override {
        const std::string name = state_.identities[mouse + 1].instanceName;
        std::lock_guard<std::mutex> lock(m_);
        Tally& t = tallies_[name];
        t.presses += kind == MOUSE_PRESSED;
        t.releases += kind == MOUSE_RELEASED;
        t.clicks += kind == MOUSE_CLICKED;
        if (kind == MOUSE_MOVED) t.lastX = x;
        cv_.notify_all();
    }
    void addDevice() override { ++added; }
    void removeDevice() override { ++removed; }
    std::atomic<int> added{0};
    std::atomic<int> removed{0};

    struct Tally {
        int presses = 0;
        int releases = 0;
        int clicks = 0;
        int lastX = 0;
        bool operator==(const Tally& o) const {
            return presses == o.presses && releases == o.releases && clicks == o.clicks;
        }
    };
    Tally of(const std::string& name) {
        std::lock_guard<std::mutex> lock(m_);
        return tallies_[name];
    }
    // The tally once the mouse has moved to x, which comes after all it did before.
    Tally awaitMovedTo(const std::string& name, int x) {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait_for(lock, std::chrono::seconds(30), [&] { return tallies_[name].lastX == x; });
        return tallies_[name];
    }

private:
    const InputState& state_;
    std::mutex m_;
    std::condition_variable cv_;
    std::map<std::string, Tally> tallies_;
};

inline std::ostream& operator<<(std::ostream& os, const ClickCounter::Tally& t) {
    return os << t.presses << " pressed, " << t.releases << " released, " << t.clicks << " clicked";
}

}  // namespace tarnix::testing
