// libtarnixbench: the natives of ovenna.tarnix.mouse.bench.BenchNatives. They drive the simulated
// mice without a JNI transition per move, and make the bare upcall loop that the pump's delivery
// is measured against.
//
// The simulated world lives in libtarnixsim.so, which this library links dynamically so that its
// moves reach the same world that libtarnixmouse reads. The move entry point called here is the
// control class's own native: it does not touch its JNIEnv, so it is called as a plain function.
#include <jni.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sim/sim_export.h"

#define BENCH_NATIVE(name) Java_ovenna_tarnix_mouse_bench_BenchNatives_##name

extern "C" JNIEXPORT void JNICALL Java_ovenna_tarnix_mouse_sim_SimulatedMice_move(JNIEnv*, jclass,
                                                                                 jint mouse, jint dx,
                                                                                 jint dy, jint dz);
extern "C" JNIEXPORT jint JNICALL Java_ovenna_tarnix_mouse_sim_SimulatedMice_plugIn(JNIEnv*, jclass);

namespace {

// steady_clock is CLOCK_MONOTONIC on Linux, the clock behind System.nanoTime.
int64_t now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void move(jint mouse) {
    Java_ovenna_tarnix_mouse_sim_SimulatedMice_move(nullptr, nullptr, mouse, 1, 0, 0);
}

void spinUntil(int64_t t) {
    while (now() < t) {
    }
}

// The floor of a paced run: a thread that only waits for any of `count` auto-reset flags and
// takes the one it finds, woken as the simulation's wait is (the setter wakes it only when it
// said that it sleeps), with no read, no synthesis and no upcall.
class BareWait {
public:
    explicit BareWait(int count) : flags_(count) {
        for (auto& f : flags_) f.store(false);
    }

    void set(int i) {
        if (flags_[i].load() || flags_[i].exchange(true)) return;
        if (sleepers_.load() == 0) return;
        std::lock_guard<std::mutex> lock(m_);
        wake_.notify_one();
    }

    void run() {
        while (!stop_.load()) {
            if (take()) {
                ++wakes;
                continue;
            }
            std::unique_lock<std::mutex> lock(m_);
            sleepers_.fetch_add(1);
            while (!take() && !stop_.load()) {
                ++sleeps;
                wake_.wait(lock);
            }
            sleepers_.fetch_sub(1);
            ++wakes;
        }
    }

    void stop() {
        std::lock_guard<std::mutex> lock(m_);
        stop_.store(true);
        wake_.notify_one();
    }

    int64_t wakes = 0;   // the waiting thread's, read after it ended
    int64_t sleeps = 0;

private:
    bool take() {
        for (auto& f : flags_) {
            if (f.load() && f.exchange(false)) return true;
        }
        return false;
    }

    std::vector<std::atomic<bool>> flags_;
    std::atomic<int> sleepers_{0};
    std::atomic<bool> stop_{false};
    std::mutex m_;
    std::condition_variable wake_;
};

int64_t threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Runs `step(i)` for every mouse rateHz times a second for durationNs, in step (all at the same
// instants) or out of step (spread evenly over each period); answers the steps.
template <typename Step>
jlong paced(jint count, jlong durationNs, jint rateHz, bool inStep, Step step) {
    const double period = 1e9 / double(rateHz);
    const int64_t start = now();
    const int64_t end = start + durationNs;
    jlong steps = 0;
    for (int64_t k = 0;; ++k) {
        const double round = double(start) + double(k) * period;
        if (round >= double(end)) break;
        for (jint i = 0; i < count; ++i) {
            if (!inStep || i == 0) spinUntil(int64_t(round + (inStep ? 0 : period * i / count)));
            step(i);
            ++steps;
        }
    }
    return steps;
}

// How the bare loop calls into Java. The library calls CallVoidMethodA; the others are there to
// see whether another form of the same call is cheaper.
enum UpcallForm : jint { kArray = 0, kVarargs = 1, kNonvirtualArray = 2, kDetail = 3 };

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL BENCH_NATIVE(threadId)(JNIEnv*, jclass) {
    return static_cast<jint>(syscall(SYS_gettid));
}

JNIEXPORT jlong JNICALL BENCH_NATIVE(nanoTime)(JNIEnv*, jclass) { return now(); }

// count calls of target.generateMouseEvent(MOUSE_MOVED, 0, x, y, 0, 0, mouse) with the mice in
// turn and each mouse's x counting up, as the pump sends them (with kDetail, of the detailed
// callback, with a time that counts up); answers the nanoseconds they took.
// Stops at the first call that throws, leaving the exception to the caller.
JNIEXPORT jlong JNICALL BENCH_NATIVE(bareUpcalls)(JNIEnv* env, jclass, jobject target, jint mice,
                                                  jlong count, jint form) {
    jclass cls = env->GetObjectClass(target);
    jmethodID id = env->GetMethodID(cls, "generateMouseEvent", "(IIIIIII)V");
    // The detailed callback, with the arguments that a move has in it: kind, button, buttons
    // down, x, y, z, dx, dy, wheel, hwheel, click count, mouse, time.
    jmethodID detailId = form == kDetail && id != nullptr
                             ? env->GetMethodID(cls, "generateMouseEventDetail", "(IIIIIIIIIIIIJ)V")
                             : nullptr;
    if (id == nullptr || (form == kDetail && detailId == nullptr)) {
        env->DeleteLocalRef(cls);
        return -1;  // NoSuchMethodError pending for the caller
    }
    jvalue detail[13];
    for (jvalue& a : detail) a.j = 0;
    detail[0].i = 1;  // MOUSE_MOVED
    detail[6].i = 1;  // dx
    jvalue args[7];
    for (jvalue& a : args) a.i = 0;
    args[0].i = 1;  // MOUSE_MOVED
    int32_t x[32] = {};
    if (mice < 1 || mice > 32) mice = 1;
    jint mouse = 0;
    const int64_t t0 = now();
    for (jlong i = 0; i < count; ++i) {
        args[2].i = ++x[mouse];
        args[6].i = mouse;
        switch (form) {
            case kVarargs:
                env->CallVoidMethod(target, id, 1, 0, args[2].i, 0, 0, 0, mouse);
                break;
            case kNonvirtualArray:
                env->CallNonvirtualVoidMethodA(target, cls, id, args);
                break;
            case kDetail:
                detail[3].i = args[2].i;
                detail[11].i = mouse;
                detail[12].j = i + 1;
                env->CallVoidMethodA(target, detailId, detail);
                break;
            default:
                env->CallVoidMethodA(target, id, args);
                break;
        }
        // Part of the floor: no JNI call may follow one that left an exception pending.
        if (env->ExceptionCheck()) break;
        if (++mouse == mice) mouse = 0;
    }
    const int64_t elapsed = now() - t0;
    env->DeleteLocalRef(cls);
    return elapsed;
}

// One move of one mouse, for a listener that keeps the pump busy by moving again the mouse whose
// event it was given.
JNIEXPORT void JNICALL BENCH_NATIVE(move)(JNIEnv*, jclass, jint mouse) { move(mouse); }

// Moves every mouse rateHz times a second for durationNs, on a fixed schedule. In step, all mice
// move at the same instants; out of step, their moves are spread evenly over each period, as
// mice that report on clocks of their own do. Answers the number of moves.
JNIEXPORT jlong JNICALL BENCH_NATIVE(movePaced)(JNIEnv*, jclass, jint first, jint count,
                                                jlong durationNs, jint rateHz, jboolean inStep) {
    return paced(count, durationNs, rateHz, inStep != JNI_FALSE, [first](jint i) { move(first + i); });
}

// The same schedule against a bare wait of its own thread (BareWait). Fills out with the waiting
// thread's CPU nanoseconds, its wakes and its sleeps; answers the number of sets.
JNIEXPORT jlong JNICALL BENCH_NATIVE(floorPaced)(JNIEnv* env, jclass, jint count, jlong durationNs,
                                                 jint rateHz, jboolean inStep, jlongArray out) {
    BareWait bare(count);
    std::atomic<int64_t> cpu{0};
    std::thread waiter([&] {
        const int64_t t0 = threadCpuNs();
        bare.run();
        cpu.store(threadCpuNs() - t0);
    });
    const jlong sets = paced(count, durationNs, rateHz, inStep != JNI_FALSE, [&bare](jint i) { bare.set(i); });
    bare.stop();
    waiter.join();
    const jlong figures[3] = {cpu.load(), bare.wakes, bare.sleeps};
    env->SetLongArrayRegion(out, 0, 3, figures);
    return sets;
}

// Device objects that no pump reads, for the bare loop's re-arm: a move of such a mouse does the
// driver's work that a move of a pumped mouse does (it reaches an acquired device object and sets
// its event), so both sides of the overhead factor pay for the same moves. Answers the first of
// `count` new mice, each with one acquired device object bound to `window`; -1 on failure.
JNIEXPORT jint JNICALL BENCH_NATIVE(plugInUnread)(JNIEnv*, jclass, jint count, jlong window) {
    const tarnix::Platform& p = *tarnixsimPlatform();
    tarnix::InputInterface* input = nullptr;
    if (tarnix::failed(p.di->directInput8Create(nullptr, tarnix::kDirectInputVersion, &input))) return -1;
    jint first = -1;
    for (jint i = 0; i < count; ++i) {
        const jint mouse = Java_ovenna_tarnix_mouse_sim_SimulatedMice_plugIn(nullptr, nullptr);
        if (first < 0) first = mouse;
        const tarnix::Guid guid{static_cast<uint32_t>(mouse), 0, 0, {}};
        tarnix::InputDevice* device = nullptr;
        tarnix::EventHandle event = p.os->createEvent(tarnix::EventPurpose::Notification);
        if (event == nullptr || tarnix::failed(p.di->createDevice(input, guid, &device)) ||
            tarnix::failed(p.di->setDataFormat(device)) ||
            tarnix::failed(p.di->setCooperativeLevel(device, static_cast<tarnix::WindowHandle>(window),
                                                     tarnix::kExclusiveForeground)) ||
            tarnix::failed(p.di->setEventNotification(device, event)) ||
            tarnix::failed(p.di->acquire(device))) {
            return -1;
        }
    }
    return first;
}

// One move of one mouse; answers the time taken just before it.
JNIEXPORT jlong JNICALL BENCH_NATIVE(moveStamped)(JNIEnv*, jclass, jint mouse) {
    const int64_t t = now();
    move(mouse);
    return t;
}

}  // extern "C"
