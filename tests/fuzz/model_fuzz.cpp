// Differential fuzz target for the mouse model.
//
// The input is read as a stream of operations on one fresh model: samples for slots 1..24,
// settings calls, device setup and rescans, and clock steps. Each operation is applied to the
// library and to a reference model kept in this file. The reference is deliberately written a
// different way: plain structs, 64-bit arithmetic with an explicit 32-bit wrap, and each sample
// computed as a list of button events and an optional motion event that are then joined in the
// order the drag state asks for. Any difference in the events sent (kind, buttons, position,
// click count, mouse index, order, number), in the stored positions or constraint flags, or in
// the click span read back aborts with both sides printed.
//
// The decoder never fails: bytes past the end of the input read as zero, every selector is
// taken modulo its range, so any input is a valid (if short) program.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "model/event_synthesis.h"
#include "model/mouse_model.h"
#include "model/slot_table.h"

// The checks stay out of the coverage feedback: their branches differ only when a mismatch is
// already fatal, and instrumenting every comparison of every check would cost most of the run.
#define TARNIX_NO_COVERAGE __attribute__((no_sanitize("coverage")))

namespace {

// ---------------------------------------------------------------------------------------------
// Reference model.

// Event kinds and button bits as the Java side defines them, spelled out here on purpose so that
// a wrong constant in the library shows up as a mismatch.
enum : int64_t { kMoved = 1, kDragged = 2, kClicked = 4, kReleased = 8, kPressed = 16 };

constexpr int kSlots = 25;
constexpr int64_t k2p31 = int64_t{1} << 31;
constexpr int64_t k2p32 = int64_t{1} << 32;

// The 32-bit two's complement value congruent to v modulo 2^32.
int64_t wrap32(int64_t v) {
    int64_t m = v % k2p32;
    if (m < 0) m += k2p32;
    if (m >= k2p31) m -= k2p32;
    return m;
}

struct Event {
    int64_t kind, buttons, x, y, z, clicks, mouse;
    TARNIX_NO_COVERAGE bool operator==(const Event& o) const {
        return kind == o.kind && buttons == o.buttons && x == o.x && y == o.y && z == o.z &&
               clicks == o.clicks && mouse == o.mouse;
    }
};

// The events of one sample. A sample may send at most seven; room for more keeps a runaway
// sequence visible in the report, and past that only the count goes on.
class EventList {
public:
    static constexpr size_t kRoom = 16;

    void clear() { count_ = 0; }
    void push_back(const Event& e) {
        if (count_ < kRoom) events_[count_] = e;
        ++count_;
    }
    void append(const EventList& o) {
        for (size_t i = 0; i < o.stored(); ++i) push_back(o[i]);
    }
    size_t size() const { return count_; }
    size_t stored() const { return count_ < kRoom ? count_ : kRoom; }
    const Event& operator[](size_t i) const { return events_[i]; }
    bool empty() const { return count_ == 0; }
    TARNIX_NO_COVERAGE bool operator==(const EventList& o) const {
        if (count_ != o.count_) return false;
        for (size_t i = 0; i < stored(); ++i) {
            if (!(events_[i] == o.events_[i])) return false;
        }
        return true;
    }

private:
    Event events_[kRoom];
    size_t count_ = 0;
};

struct RefMouse {
    int64_t pos[3] = {0, 0, 0};
    bool down[3] = {false, false, false};
    bool dragging = false;
    int64_t pressAt[3][3] = {};
    int64_t clicks[3] = {0, 0, 0};
    int64_t lastClick[3] = {0, 0, 0};
    bool boxOn = false;
    int64_t lo[3] = {0, 0, 0};
    int64_t hi[3] = {0, 0, 0};
};

struct RefModel {
    RefMouse mice[kSlots];
    int64_t slotCount = 0;
    int64_t span = 500;
    int64_t now = 0;

    static bool validMouse(int64_t mouse) { return mouse >= 0 && mouse <= kSlots - 2; }

    void reset(int64_t slot) {
        if (slot < 0 || slot >= kSlots) return;
        RefMouse& m = mice[slot];
        for (int a = 0; a < 3; ++a) m.pos[a] = 0;
        for (int k = 0; k < 3; ++k) {
            m.down[k] = false;
            m.clicks[k] = 0;
        }
        m.dragging = false;
        m.boxOn = false;
    }

    void setLocation(int64_t mouse, const int64_t p[3]) {
        if (!validMouse(mouse)) return;
        for (int a = 0; a < 3; ++a) mice[mouse + 1].pos[a] = p[a];
    }

    // box is minX, maxX, minY, maxY, minZ, maxZ.
    void constrain(int64_t mouse, const int64_t box[6]) {
        if (!validMouse(mouse)) return;
        RefMouse& m = mice[mouse + 1];
        m.boxOn = true;
        for (int a = 0; a < 3; ++a) {
            m.lo[a] = box[2 * a];
            m.hi[a] = box[2 * a + 1];
        }
    }
    // Mice 0 .. slotCount - 2; those past the table name no record, so the walk stops there
    // (slotCount may be anything up to 2^31 - 1 here).
    int64_t lastMouse() const { return slotCount - 2 < kSlots - 2 ? slotCount - 2 : kSlots - 2; }
    void constrainAll(const int64_t box[6]) {
        for (int64_t mouse = 0; mouse <= lastMouse(); ++mouse) constrain(mouse, box);
    }
    void unconstrain(int64_t mouse) {
        if (validMouse(mouse)) mice[mouse + 1].boxOn = false;
    }
    void unconstrainAll() {
        for (int64_t mouse = 0; mouse <= lastMouse(); ++mouse) unconstrain(mouse);
    }

    EventList sample(int slot, const int64_t delta[3], const uint8_t bytes[4]) {
        RefMouse& m = mice[slot];
        const int64_t mouse = slot - 1;

        int64_t p[3];
        for (int a = 0; a < 3; ++a) {
            p[a] = wrap32(m.pos[a] + delta[a]);
            if (m.boxOn) {
                if (p[a] < m.lo[a]) {
                    p[a] = m.lo[a];
                } else if (p[a] > m.hi[a]) {
                    p[a] = m.hi[a];
                }
            }
        }
        bool nowDown[3];
        for (int k = 0; k < 3; ++k) nowDown[k] = bytes[k] >= 0x80;  // bytes[3] plays no part

        auto at = [&](int64_t kind, int64_t buttons, int64_t clicks) {
            return Event{kind, buttons, p[0], p[1], p[2], clicks, mouse};
        };

        EventList buttonEvents;
        for (int k = 0; k < 3; ++k) {
            if (!nowDown[k] || m.down[k]) continue;
            buttonEvents.push_back(at(kPressed, int64_t{1} << k, 0));
            for (int a = 0; a < 3; ++a) m.pressAt[k][a] = p[a];
        }
        for (int k = 0; k < 3; ++k) {
            if (nowDown[k] || !m.down[k]) continue;
            buttonEvents.push_back(at(kReleased, int64_t{1} << k, 0));
            const bool inPlace =
                p[0] == m.pressAt[k][0] && p[1] == m.pressAt[k][1] && p[2] == m.pressAt[k][2];
            if (!inPlace) continue;
            const bool repeat = m.clicks[k] > 0 && now - m.lastClick[k] < span;
            m.clicks[k] = repeat ? m.clicks[k] + 1 : 1;
            m.lastClick[k] = now;
            buttonEvents.push_back(at(kClicked, int64_t{1} << k, wrap32(m.clicks[k])));
        }

        EventList motionEvents;
        if (p[0] != m.pos[0] || p[1] != m.pos[1] || p[2] != m.pos[2]) {
            int64_t held = 0;
            for (int k = 0; k < 3; ++k) {
                if (m.down[k] && nowDown[k]) held |= int64_t{1} << k;
            }
            motionEvents.push_back(held ? at(kDragged, held, 0) : at(kMoved, 0, 0));
        }

        EventList out;
        out.append(m.dragging ? motionEvents : buttonEvents);
        out.append(m.dragging ? buttonEvents : motionEvents);

        m.dragging = !motionEvents.empty() && motionEvents[0].kind == kDragged;
        for (int a = 0; a < 3; ++a) m.pos[a] = p[a];
        for (int k = 0; k < 3; ++k) m.down[k] = nowDown[k];
        return out;
    }
};

// ---------------------------------------------------------------------------------------------
// Input decoding.

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}

    bool done() const { return p_ >= end_; }
    uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
    uint64_t le(int bytes) {
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= uint64_t{byte()} << (8 * i);
        return v;
    }

    // A 32-bit value, biased towards small numbers and the edges of the range.
    int32_t value32() {
        static const int32_t kPicks[] = {INT32_MIN, INT32_MIN + 1, -2, -1, 1, 2,
                                           INT32_MAX - 1, INT32_MAX, 100, 120, -120, 1 << 30,
                                           -(1 << 30), 0x7fff, -0x8000, 0x10000};
        switch (byte() % 5) {
            case 0: return 0;
            case 1: return static_cast<int8_t>(byte());
            case 2: return static_cast<int16_t>(le(2));
            case 3: return static_cast<int32_t>(static_cast<uint32_t>(le(4)));
            default: return kPicks[byte() % (sizeof kPicks / sizeof kPicks[0])];
        }
    }

    // A Java mouse index: mostly -1..24, sometimes far outside.
    int32_t mouseIndex() {
        const uint8_t m = byte();
        if (m < 250) return static_cast<int32_t>(m % 26) - 1;
        switch (m) {
            case 250: return INT32_MIN;
            case 251: return INT32_MAX;
            case 252: return -2;
            case 253: return 25;
            default: return static_cast<int32_t>(static_cast<uint32_t>(le(4)));
        }
    }

    // A clock step in milliseconds, 0 .. 2^40.
    int64_t clockStep() {
        static const int64_t kPicks[] = {499, 500, 501, 1, 0, 1000, k2p31 - 1, k2p31,
                                           k2p32 - 1, k2p32, k2p32 + 499, int64_t{1} << 40};
        switch (byte() % 5) {
            case 0: return byte();
            case 1: return static_cast<int64_t>(le(2));
            case 2: return kPicks[byte() % (sizeof kPicks / sizeof kPicks[0])];
            case 3: return static_cast<int64_t>(le(5));  // below 2^40
            default: return static_cast<int64_t>(le(4));
        }
    }

    // Any 64-bit click span, as Java may pass it.
    int64_t span64() {
        static const int64_t kPicks[] = {0, -1, 500, 499, 1, k2p32 + 500, k2p31, INT64_MIN,
                                           INT64_MAX, -500, k2p32, 2 * k2p32 - 1};
        switch (byte() % 3) {
            case 0: return value32();
            case 1: return static_cast<int64_t>(le(8));
            default: return kPicks[byte() % (sizeof kPicks / sizeof kPicks[0])];
        }
    }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

enum Op : uint8_t {
    kSample,
    kClockStep,
    kSetLocation,
    kConstrainOne,
    kConstrainAll,
    kUnconstrainOne,
    kUnconstrainAll,
    kSetSpan,
    kGetSpan,
    kAddDevice,
    kRescan,
    kSampleWithNestedSetting,
    kRawSlotCount,
    kOpCount
};

const char* opName(int op) {
    static const char* const kNames[] = {
        "sample", "clock step", "setLocation", "setMotionConstraint(mouse)",
        "setMotionConstraint(all)", "unsetMotionConstraint(mouse)", "unsetMotionConstraint(all)",
        "setClickCountTimeSpan", "getClickCountTimeSpan", "device setup", "rescan",
        "sample with a setting made during delivery", "slotCount"};
    return op >= 0 && op < kOpCount ? kNames[op] : "?";
}

// One of the per-position settings, decoded once and applied to both models.
struct Setting {
    int op = kSetLocation;  // kSetLocation .. kUnconstrainAll
    int32_t mouse = 0;
    int32_t v[6] = {};
};

Setting readSetting(Reader& in, int op) {
    Setting s;
    s.op = op;
    switch (op) {
        case kSetLocation:
            s.mouse = in.mouseIndex();
            for (int i = 0; i < 3; ++i) s.v[i] = in.value32();
            break;
        case kConstrainOne:
            s.mouse = in.mouseIndex();
            for (int i = 0; i < 6; ++i) s.v[i] = in.value32();
            break;
        case kConstrainAll:
            for (int i = 0; i < 6; ++i) s.v[i] = in.value32();
            break;
        case kUnconstrainOne:
            s.mouse = in.mouseIndex();
            break;
        default:
            break;
    }
    return s;
}

void applyToLibrary(tarnix::MouseModel& model, const Setting& s) {
    const tarnix::ConstraintBox box{s.v[0], s.v[1], s.v[2], s.v[3], s.v[4], s.v[5]};
    switch (s.op) {
        case kSetLocation: tarnix::setLocation(model, s.mouse, s.v[0], s.v[1], s.v[2]); break;
        case kConstrainOne: tarnix::setMotionConstraint(model, s.mouse, box); break;
        case kConstrainAll: tarnix::setMotionConstraint(model, box); break;
        case kUnconstrainOne: tarnix::unsetMotionConstraint(model, s.mouse); break;
        case kUnconstrainAll: tarnix::unsetMotionConstraint(model); break;
        default: break;
    }
}

void applyToReference(RefModel& ref, const Setting& s) {
    const int64_t v[6] = {s.v[0], s.v[1], s.v[2], s.v[3], s.v[4], s.v[5]};
    switch (s.op) {
        case kSetLocation: ref.setLocation(s.mouse, v); break;
        case kConstrainOne: ref.constrain(s.mouse, v); break;
        case kConstrainAll: ref.constrainAll(v); break;
        case kUnconstrainOne: ref.unconstrain(s.mouse); break;
        case kUnconstrainAll: ref.unconstrainAll(); break;
        default: break;
    }
}

// ---------------------------------------------------------------------------------------------
// The library side.

class StepClock final : public tarnix::Clock {
public:
    int64_t nowMs() const override { return now; }
    int64_t now = 0;
};

// Records every event; optionally makes one setting call from inside the delivery of one event,
// as a Java listener may do.
class FuzzSink final : public tarnix::MouseEventSink {
public:
    explicit FuzzSink(tarnix::MouseModel& model) : model_(model) {}

    void generateMouseEvent(int32_t kind, int32_t buttons, int32_t x, int32_t y, int32_t z,
                            int32_t clickCount, int32_t mouse) override {
        events.push_back({kind, buttons, x, y, z, clickCount, mouse});
        if (nestedAt >= 0 && events.size() == static_cast<size_t>(nestedAt) + 1) {
            applyToLibrary(model_, nested);
        }
    }
    void addDevice() override {}
    void removeDevice() override {}

    EventList events;
    int nestedAt = -1;
    Setting nested;

private:
    tarnix::MouseModel& model_;
};

// ---------------------------------------------------------------------------------------------
// Comparison.

void printEvent(const char* side, size_t i, const Event& e) {
    std::fprintf(stderr,
                 "  %s[%zu] kind %lld buttons %lld at %lld,%lld,%lld clicks %lld mouse %lld\n",
                 side, i, static_cast<long long>(e.kind), static_cast<long long>(e.buttons),
                 static_cast<long long>(e.x), static_cast<long long>(e.y),
                 static_cast<long long>(e.z), static_cast<long long>(e.clicks),
                 static_cast<long long>(e.mouse));
}

[[noreturn]] void failEvents(size_t opIndex, int op, int slot, int64_t now,
                             const EventList& expected, const EventList& got, const char* what) {
    std::fprintf(stderr, "model_fuzz: operation %zu (%s, slot %d, clock %lld): %s\n", opIndex,
                 opName(op), slot, static_cast<long long>(now), what);
    size_t firstDiff = 0;
    while (firstDiff < expected.stored() && firstDiff < got.stored() &&
           expected[firstDiff] == got[firstDiff]) {
        ++firstDiff;
    }
    std::fprintf(stderr, "  first difference at event %zu\n", firstDiff);
    std::fprintf(stderr, "  expected %zu events, got %zu\n", expected.size(), got.size());
    for (size_t i = 0; i < expected.stored(); ++i) printEvent("expected", i, expected[i]);
    for (size_t i = 0; i < got.stored(); ++i) printEvent("got     ", i, got[i]);
    std::abort();
}

// slot < 0 for a value that belongs to the whole model.
[[noreturn]] void failValue(size_t opIndex, int op, const char* what, int slot, int64_t expected,
                            int64_t got) {
    std::fprintf(stderr, "model_fuzz: after operation %zu (%s): %s", opIndex, opName(op), what);
    if (slot >= 0) std::fprintf(stderr, " of slot %d", slot);
    std::fprintf(stderr, ": expected %lld, got %lld\n", static_cast<long long>(expected),
                 static_cast<long long>(got));
    std::abort();
}

// Compares the records of slots first .. last (inclusive).
TARNIX_NO_COVERAGE void compareState(size_t opIndex, int op, const tarnix::MouseModel& model,
                                     const RefModel& ref, int first = 0, int last = kSlots - 1) {
    constexpr auto r = std::memory_order_relaxed;
    for (int s = first; s <= last; ++s) {
        const tarnix::MouseSlot& lib = model.slots[s];
        const RefMouse& m = ref.mice[s];
        if (lib.x.load(r) != m.pos[0]) failValue(opIndex, op, "x", s, m.pos[0], lib.x.load(r));
        if (lib.y.load(r) != m.pos[1]) failValue(opIndex, op, "y", s, m.pos[1], lib.y.load(r));
        if (lib.z.load(r) != m.pos[2]) failValue(opIndex, op, "z", s, m.pos[2], lib.z.load(r));
        if ((lib.constrained.load(r) != 0) != m.boxOn) {
            failValue(opIndex, op, "constrained", s, m.boxOn, lib.constrained.load(r));
        }
    }
}

void compareSpan(size_t opIndex, int op, const tarnix::MouseModel& model, const RefModel& ref) {
    const int64_t got = tarnix::getClickCountTimeSpan(model);
    if (got != ref.span) failValue(opIndex, op, "click span", -1, ref.span, got);
}

// MODEL_FUZZ_TRACE=1 prints every operation and event, to read what a seed or a crash input does.
bool tracing() {
    static const bool on = [] {
        const char* v = std::getenv("MODEL_FUZZ_TRACE");
        return v != nullptr && *v != '\0' && *v != '0';
    }();
    return on;
}

void traceSample(int slot, const tarnix::MouseState& s, int64_t now, const EventList& events) {
    std::fprintf(stderr, "  slot %d, motion %d,%d,%d, buttons %02x %02x %02x %02x, clock %lld\n",
                 slot, s.lX, s.lY, s.lZ, s.rgbButtons[0], s.rgbButtons[1], s.rgbButtons[2],
                 s.rgbButtons[3], static_cast<long long>(now));
    for (size_t i = 0; i < events.stored(); ++i) printEvent("event", i, events[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StepClock clock;
    tarnix::MouseModel model(clock);
    FuzzSink sink(model);
    RefModel ref;
    Reader in(data, size);
    int sampledSlot = 1;

    for (size_t opIndex = 0; !in.done(); ++opIndex) {
        const int op = in.byte() % kOpCount;
        if (tracing()) std::fprintf(stderr, "op %zu: %s\n", opIndex, opName(op));
        switch (op) {
            case kSample:
            case kSampleWithNestedSetting: {
                const int slot = 1 + in.byte() % 24;
                sampledSlot = slot;
                tarnix::MouseState sample{};
                sample.lX = in.value32();
                sample.lY = in.value32();
                sample.lZ = in.value32();
                for (int k = 0; k < 4; ++k) sample.rgbButtons[k] = in.byte();
                sink.nestedAt = -1;
                if (op == kSampleWithNestedSetting) {
                    sink.nestedAt = in.byte() % 8;
                    sink.nested = readSetting(in, kSetLocation + in.byte() % 5);
                }

                sink.events.clear();
                tarnix::processSample(model, slot, sample, sink);

                const int64_t delta[3] = {sample.lX, sample.lY, sample.lZ};
                const EventList expected = ref.sample(slot, delta, sample.rgbButtons);
                if (tracing()) traceSample(slot, sample, ref.now, sink.events);
                if (expected.size() > 7) {
                    failEvents(opIndex, op, slot, ref.now, expected, sink.events,
                               "reference sent more than seven events");
                }
                if (sink.events.size() > 7) {
                    failEvents(opIndex, op, slot, ref.now, expected, sink.events,
                               "more than seven events for one sample");
                }
                if (!(sink.events == expected)) {
                    failEvents(opIndex, op, slot, ref.now, expected, sink.events,
                               "events differ");
                }
                // A setting made while the events are delivered takes effect, except that a new
                // position for the sampled mouse itself is overwritten when the sample is stored.
                if (sink.nestedAt >= 0 && expected.size() > static_cast<size_t>(sink.nestedAt)) {
                    const bool overwritten = sink.nested.op == kSetLocation &&
                                             static_cast<int64_t>(sink.nested.mouse) + 1 == slot;
                    if (!overwritten) applyToReference(ref, sink.nested);
                }
                sink.nestedAt = -1;
                break;
            }
            case kClockStep: {
                const int64_t step = in.clockStep();
                clock.now += step;
                ref.now += step;
                break;
            }
            case kSetLocation:
            case kConstrainOne:
            case kConstrainAll:
            case kUnconstrainOne:
            case kUnconstrainAll: {
                const Setting s = readSetting(in, op);
                applyToLibrary(model, s);
                applyToReference(ref, s);
                break;
            }
            case kSetSpan: {
                const int64_t span = in.span64();
                tarnix::setClickCountTimeSpan(model, span);
                ref.span = wrap32(span);
                compareSpan(opIndex, op, model, ref);
                break;
            }
            case kGetSpan:
                compareSpan(opIndex, op, model, ref);
                break;
            case kAddDevice: {
                // Device setup resets the record before the count takes it in.
                const int32_t count = model.slotCount.load();
                if (count >= 0 && count < kSlots) {
                    tarnix::resetSlot(model, count);
                    model.slotCount.store(count + 1);
                }
                if (ref.slotCount >= 0 && ref.slotCount < kSlots) {
                    ref.reset(ref.slotCount);
                    ref.slotCount += 1;
                }
                break;
            }
            case kRescan: {
                // A rescan rebuilds slots 1 and up and leaves slot 0 alone.
                const int n = in.byte() % (kSlots + 1);
                for (int s = 1; s < n; ++s) tarnix::resetSlot(model, s);
                model.slotCount.store(n);
                for (int s = 1; s < n; ++s) ref.reset(s);
                ref.slotCount = n;
                break;
            }
            case kRawSlotCount: {
                const int32_t n = in.value32();
                model.slotCount.store(n);
                ref.slotCount = n;
                break;
            }
            default:
                break;
        }
        // A plain sample can change only its own record; everything else may touch any.
        if (op == kSample) {
            compareState(opIndex, op, model, ref, sampledSlot, sampledSlot);
        } else {
            compareState(opIndex, op, model, ref);
        }
    }
    return 0;
}
