// The X side of the Java user's benchmark (JavaPathBench): master pointers added to the display,
// their XTEST slaves driven through XTest at a pace, and bare xcb readers of the same stream in
// the same process, which select the raw events on the root and only count them. Natives of
// ovenna.tarnix.mouse.bench.XStream.
#include <jni.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/bare_reader.h"

// Last: Xlib's macros (None, Status, Bool) would break the C++ headers.
#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include "tests/cpp/x_master_pointer.h"

namespace {

int64_t nowNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t threadCpuNs() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

using tarnix::bench::BareReader;

std::vector<std::unique_ptr<BareReader>> readers;
Display* display = nullptr;
std::vector<XDevice*> slaves;
std::vector<bool> held;
std::vector<int> counters;

}  // namespace

#define XSTREAM(name) Java_ovenna_tarnix_mouse_bench_XStream_##name

extern "C" {

// Adds a master pointer and opens its XTEST slave for XTest; its slave's id, -1 on failure.
JNIEXPORT jint JNICALL XSTREAM(addPointer)(JNIEnv* env, jclass, jstring name) {
    if (display == nullptr) display = XOpenDisplay(nullptr);
    if (display == nullptr) return -1;
    const char* chars = env->GetStringUTFChars(name, nullptr);
    const std::string n = chars != nullptr ? chars : "bench";
    if (chars != nullptr) env->ReleaseStringUTFChars(name, chars);
    const int id = tarnix::testing::addMasterPointer(display, n);
    if (id < 0) return -1;
    XDevice* d = XOpenDevice(display, static_cast<XID>(id));
    if (d == nullptr) return -1;
    slaves.push_back(d);
    held.push_back(false);
    counters.push_back(0);
    return id;
}

// A bare reader more, connected now; false if it cannot select the raw events.
JNIEXPORT jboolean JNICALL XSTREAM(addBareReader)(JNIEnv*, jclass) {
    auto r = std::make_unique<BareReader>(nullptr, threadCpuNs);
    if (!r->ok()) return JNI_FALSE;
    readers.push_back(std::move(r));
    return JNI_TRUE;
}

// What the bare readers counted: {reports of the slowest, button changes of the first, CPU ns of
// all, mean arrival of the last report in ns}.
JNIEXPORT void JNICALL XSTREAM(bare)(JNIEnv* env, jclass, jlongArray out) {
    int64_t reports = INT64_MAX, buttons = 0, cpu = 0;
    double last = 0;
    for (auto& r : readers) {
        reports = std::min<int64_t>(reports, r->reports.load());
        cpu += r->sampled();
        last += double(r->lastNs.load());
    }
    if (!readers.empty()) {
        buttons = readers[0]->buttons.load();
        last /= double(readers.size());
    } else {
        reports = 0;
    }
    const jlong values[4] = {reports, buttons, cpu, static_cast<jlong>(last)};
    env->SetLongArrayRegion(out, 0, 4, values);
}

// Drives the first `devices` slaves together at `rate` reports a second for `seconds`, a tick a
// millisecond: every eighth report of a device a button change, alternately press and release,
// the others a move by (1, 1). Releases what is held at the end. {reports, button changes} sent.
JNIEXPORT void JNICALL XSTREAM(drive)(JNIEnv* env, jclass, jint devices, jint rate, jdouble seconds,
                                      jlongArray out) {
    int64_t reports = 0, buttons = 0;
    const size_t n = std::min<size_t>(static_cast<size_t>(devices), slaves.size());
    if (n > 0) {
        const int perTick = std::max(1, rate / 1000);
        const int64_t ticks = static_cast<int64_t>(seconds * 1000);
        int64_t deadline = nowNs();
        size_t next = 0;
        for (int64_t t = 0; t < ticks; ++t) {
            for (int i = 0; i < perTick; ++i) {
                const size_t d = next++ % n;
                if (++counters[d] % 8 == 0) {
                    held[d] = !held[d];
                    XTestFakeDeviceButtonEvent(display, slaves[d], 1, held[d] ? True : False, nullptr, 0, 0);
                    ++buttons;
                } else {
                    int axes[2] = {1, 1};
                    XTestFakeDeviceMotionEvent(display, slaves[d], True, 0, axes, 2, 0);
                }
                ++reports;
            }
            XFlush(display);
            deadline += 1000000;
            const timespec at{static_cast<time_t>(deadline / 1000000000), static_cast<long>(deadline % 1000000000)};
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
        }
        for (size_t d = 0; d < n; ++d) {
            if (!held[d]) continue;
            held[d] = false;
            XTestFakeDeviceButtonEvent(display, slaves[d], 1, False, nullptr, 0, 0);
            ++buttons;
            ++reports;
        }
        XSync(display, False);
    }
    const jlong values[2] = {reports, buttons};
    env->SetLongArrayRegion(out, 0, 2, values);
}

// One motion of the first slave, sent at once; the time it was sent, in ns of System.nanoTime's
// clock.
JNIEXPORT jlong JNICALL XSTREAM(ping)(JNIEnv*, jclass) {
    if (slaves.empty()) return 0;
    int axes[2] = {1, 0};
    const int64_t at = nowNs();
    XTestFakeDeviceMotionEvent(display, slaves[0], True, 0, axes, 2, 0);
    XFlush(display);
    return at;
}

}  // extern "C"
