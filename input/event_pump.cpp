#include "event_pump.h"

#include "../model/event_synthesis.h"
#include "diagnostics.h"
#include "rescan.h"

namespace tarnix {

namespace {

// A device that keeps reporting lost acquisition right after a successful Acquire would hold the
// pump in one slot forever; after this many re-acquisitions in one poll it waits for the next wake.
constexpr int kReacquiresPerRead = 3;

bool isTerminated(const InputState& s) {
    return s.terminated.load(std::memory_order_acquire) != 0;
}

// After terminate nothing more goes out, also not the rest of a sample in delivery: a callback
// may have been the one that terminated.
class LiveSink final : public MouseEventSink {
public:
    LiveSink(const InputState& s, MouseEventSink& out) : s_(s), out_(out) {}
    void generateMouseEvent(int32_t kind, int32_t buttons, int32_t x, int32_t y, int32_t z,
                            int32_t clickCount, int32_t mouse) override {
        if (!isTerminated(s_)) out_.generateMouseEvent(kind, buttons, x, y, z, clickCount, mouse);
    }
    void addDevice() override {
        if (!isTerminated(s_)) out_.addDevice();
    }
    void removeDevice() override {
        if (!isTerminated(s_)) out_.removeDevice();
    }
    void devicesChanged() override {
        if (!isTerminated(s_)) out_.devicesChanged();
    }
    bool detailed() const override { return out_.detailed(); }
    void mouseEventDetail(const MouseEventDetail& e) override {
        if (!isTerminated(s_)) out_.mouseEventDetail(e);
    }
    void endOfWake() override {
        if (!isTerminated(s_)) out_.endOfWake();
    }

private:
    const InputState& s_;
    MouseEventSink& out_;
};

// New state: motion, or a button that differs from what the slot last took in. A standard sink
// looks at three buttons and the vertical wheel only, as the standard events do.
bool hasNewState(const MouseSlot& slot, const MouseSample& sample, bool detailed) {
    if ((sample.dx | sample.dy | sample.wheel) != 0) return true;
    if (detailed && sample.hwheel != 0) return true;
    const int buttons = detailed ? kDetailButtons : kButtons;
    for (int k = 0; k < buttons; ++k) {
        if (static_cast<int32_t>((sample.buttons >> k) & 1u) != slot.buttonDown[k]) return true;
    }
    return false;
}

// One read in whichever form the input system has; a standard-format reading is stamped when
// it was read.
HResult readSample(InputState& s, InputDevice* device, MouseSample& sample) {
    if (s.di.getDeviceSample != nullptr) return s.di.getDeviceSample(device, &sample);
    MouseState state{};
    const HResult hr = s.di.getDeviceState(device, kMouseStateSize, &state);
    if (!failed(hr)) sample = sampleOf(state, s.os.clockNs != nullptr ? s.os.clockNs() : 0);
    return hr;
}

enum class Read { Sample, Nothing, Unacquired };

// One read, re-acquiring a mouse that lost its acquisition.
Read readState(InputState& s, InputDevice* device, MouseSample& sample) {
    for (int reacquires = 0;; ++reacquires) {
        const HResult hr = readSample(s, device, sample);
        if (!failed(hr)) return Read::Sample;
        if (hr == di::kInputLost || hr == di::kNotAcquired) {
            if (reacquires == kReacquiresPerRead) return Read::Nothing;
            if (failed(s.di.acquire(device))) return Read::Unacquired;
            continue;
        }
        if (hr == di::kInvalidArg) {
            diag("Invalid Parameter\n");
        } else if (hr == di::kNotInitialized) {
            diag("Not initialized\n");
        } else if (hr == di::kPending) {
            diag("Pending\n");
        }
        return Read::Nothing;
    }
}

void readMouse(InputState& s, int slot, InputDevice* device, MouseEventSink& sink) {
    MouseSample sample;
    const Read read = readState(s, device, sample);
    if (read == Read::Unacquired) {
        // A mouse that cannot be had again (the window lost the foreground, the mouse is gone)
        // reports nothing until it is acquired again: its event, set by the loss, is cleared, or
        // every mouse's would wake the pump once more for every other mouse.
        if (s.os.resetEvent != nullptr && s.events[slot] != nullptr) s.os.resetEvent(s.events[slot]);
        return;
    }
    if (read != Read::Sample) return;
    const bool detailed = sink.detailed();
    const bool changed = hasNewState(s.model.slots[slot], sample, detailed);
    processSample(s.model, slot, sample, sink);
    if (!changed || s.os.resetEvent == nullptr || s.events[slot] == nullptr || isTerminated(s)) return;
    // The event is cleared only for a mouse that had news, as that is a kernel call on Windows,
    // and only after the callbacks of its sample, so that what came in meanwhile costs no wake.
    // What arrived between the read and the clearing is in a second read, handed on as a sample
    // of its own: merging it would turn a press and a release into nothing. A failure there is
    // left to the next wake, which reads again.
    s.os.resetEvent(s.events[slot]);
    MouseSample again;
    if (failed(readSample(s, device, again))) return;
    // Nothing new is no sample: it would end a drag.
    if (hasNewState(s.model.slots[slot], again, detailed)) processSample(s.model, slot, again, sink);
}

// Reads of one mouse in one wake (twice the samples a hub queues), beyond which what is left
// waits for the next wake: its event stays set while samples wait, so a mouse that never stops
// reporting holds up no other.
constexpr int kReadsPerWake = 64;

// A mouse whose event the wait took: read until a read brings nothing new, each sample handed on
// as it is, so that the samples that a press and a release queued come in one wake. The event
// was reset before the first read, so whatever comes in after it sets the event again.
void readMouseWithNews(InputState& s, int slot, InputDevice* device, MouseEventSink& sink) {
    bool cleared = false;
    const bool detailed = sink.detailed();
    for (int reads = 0; reads < kReadsPerWake && !isTerminated(s); ++reads) {
        MouseSample sample;
        if (readState(s, device, sample) != Read::Sample) return;
        const bool changed = hasNewState(s.model.slots[slot], sample, detailed);
        // Nothing new after news is no sample: it would end a drag.
        if (reads == 0 || changed) processSample(s.model, slot, sample, sink);
        if (changed) continue;
        // A device sets its event again while samples wait, so after a run of them it is set with
        // nothing behind it, a wake for nothing: cleared, and read once more for what came in
        // between the read and the clearing.
        if (reads < 2 || cleared || s.os.resetEvent == nullptr || s.events[slot] == nullptr) return;
        s.os.resetEvent(s.events[slot]);
        cleared = true;
    }
}

void rescanWhenDue(InputState& s, MouseEventSink& sink) {
    if (isTerminated(s)) return;
    const int64_t now = s.clock.nowMs();
    // Cleared before the count, so that a notice during the rescan brings another.
    const bool noticed = s.devicesChanged.exchange(false, std::memory_order_acq_rel);
    if (noticed || now - s.lastRescan > rescanIntervalMs) {
        rescanDevices(s, sink);
        s.lastRescan = now;
    }
}

// How the mice of one wake are read: every configured mouse once, as DirectInput's pump does, or,
// where the input system told which mice have news, each of those until nothing new comes.
enum class Reading { EveryMouseOnce, UntilNothingNew };

// The mice that are bits of `mice`, in slot order, then the rescan when it is due.
void pollMice(InputState& s, uint64_t mice, Reading reading, MouseEventSink& sink) {
    for (int slot = 1; slot < s.model.slotCount.load(std::memory_order_acquire); ++slot) {
        if (isTerminated(s)) return;
        if ((mice >> slot & 1u) == 0) continue;
        InputDevice* device = s.devices[slot];
        if (device == nullptr) continue;
        if (reading == Reading::EveryMouseOnce) {
            readMouse(s, slot, device, sink);
        } else {
            readMouseWithNews(s, slot, device, sink);
        }
    }
    rescanWhenDue(s, sink);
}

// Bits 1 .. count - 1: the configured mice; slot 0, the system mouse, is never read.
uint64_t configuredMice(int32_t count) {
    if (count <= 1) return 0;
    const uint64_t all = count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
    return all & ~uint64_t{1};
}

// Where the input system tells which mice have news without a read (the hub), one question for
// all of them: each event is cleared first, as the platform's wait clears only the one it
// answered, so that what comes in while a mouse is read sets it again. False when it cannot tell.
bool askNews(InputState& s, int32_t count, uint64_t& news) {
    InputDevice* devices[kMaxSlots] = {};
    for (int32_t slot = 1; slot < count && slot < kMaxSlots; ++slot) devices[slot] = s.devices[slot];
    news = 0;
    if (failed(s.di.getNews(devices, static_cast<uint32_t>(count), &news))) return false;
    news &= configuredMice(count);
    for (int32_t slot = 1; slot < count; ++slot) {
        if ((news >> slot & 1u) != 0 && s.os.resetEvent != nullptr && s.events[slot] != nullptr) {
            s.os.resetEvent(s.events[slot]);
        }
    }
    return true;
}

}  // namespace

void pollAllMice(InputState& s, MouseEventSink& sink) {
    pollMice(s, configuredMice(s.model.slotCount.load(std::memory_order_acquire)), Reading::EveryMouseOnce, sink);
}

void pumpWake(InputState& s, MouseEventSink& sink, uint32_t r, int32_t count, uint64_t taken) {
    // Which mice to read, in one way: what the input system tells (the wait's set events, or the
    // hub's news), and where it tells nothing, every configured mouse.
    const uint64_t configured = configuredMice(count);
    const bool mouseWoke = count > 1 && r >= 1 && r < static_cast<uint32_t>(count);
    uint64_t mice = 0;
    Reading reading = Reading::UntilNothingNew;
    if (s.os.waitForSet != nullptr) {
        mice = taken & configured;
    } else if (mouseWoke && (s.di.getNews == nullptr || !askNews(s, count, mice))) {
        mice = configured;
        reading = Reading::EveryMouseOnce;
    } else if (mouseWoke && mice == 0) {
        // Woken for news that another wake has taken already: a poll for nothing, as DirectInput
        // has one, still runs the rescan that is due.
        rescanWhenDue(s, sink);
        return;
    }
    if (mice != 0) {
        // A box or a location set since the last poll reaches a mouse at rest too: it is read
        // with the others, as every mouse is where every mouse is read, and its reading puts it
        // in its box.
        mice |= s.model.settingsChanged.exchange(0, std::memory_order_acq_rel) & configured;
        pollMice(s, mice, reading, sink);
        return;
    }
    // Also with no mouse to read, or none that moves: a mouse plugged in is announced at once.
    if (!s.devicesChanged.exchange(false, std::memory_order_acq_rel)) return;
    const int64_t now = s.clock.nowMs();
    rescanDevices(s, sink);
    s.lastRescan = now;
}

void runEventPump(InputState& s, MouseEventSink& out) {
    LiveSink sink(s, out);
    EventHandle handles[kMaxSlots + 1];
    while (!isTerminated(s)) {
        const int32_t count = s.model.slotCount.load(std::memory_order_acquire);
        uint32_t n = 0;
        for (; n < static_cast<uint32_t>(count); ++n) handles[n] = s.events[n];
        if (s.wakeEvent != nullptr) handles[n++] = s.wakeEvent;
        // Where the platform can tell every event that is set at once, only those mice are read,
        // and the system mouse, which the pump never reads, wakes nobody: its event is left out.
        if (s.os.waitForSet != nullptr && count > 0) handles[0] = nullptr;

        // What the wake held for the host, and the lines that other threads left for a hooked-in
        // host, go out before every sleep, here, where no lock of the library is held, whichever
        // wait the platform has.
        sink.endOfWake();
        drainDiagnostics();
        uint64_t taken = 0;
        const uint32_t r =
            s.os.waitForSet != nullptr ? s.os.waitForSet(n, handles, &taken) : s.os.waitForAny(n, handles);
        if (isTerminated(s)) return;
        if (r == kWaitFailed) {
            // Waiting again would only fail again, at full speed.
            diag("Waiting for mouse events failed\n");
            return;
        }
        pumpWake(s, sink, r, count, taken);
    }
}

}  // namespace tarnix
