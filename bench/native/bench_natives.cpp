// libtarnixbench: the natives of ovenna.tarnix.mouse.bench.BenchNatives. They drive the simulated
// mice without a JNI transition per move, and make the bare upcall loop that the pump's delivery
// is measured against.
//
// The simulated world lives in libtarnixsim.so, which this library links dynamically so that its
// moves reach the same world that libtarnixmouse reads. The move entry point called here is the
// control class's own native: it does not touch its JNIEnv, so it is called as a plain function.
#include <jni.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>

#define BENCH_NATIVE(name) Java_ovenna_tarnix_mouse_bench_BenchNatives_##name

extern "C" JNIEXPORT void JNICALL Java_ovenna_tarnix_mouse_sim_SimulatedMice_move(JNIEnv*, jclass,
                                                                                 jint mouse, jint dx,
                                                                                 jint dy, jint dz);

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

// How the bare loop calls into Java. The library calls CallVoidMethodA; the others are there to
// see whether another form of the same call is cheaper.
enum UpcallForm : jint { kArray = 0, kVarargs = 1, kNonvirtualArray = 2 };

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL BENCH_NATIVE(threadId)(JNIEnv*, jclass) {
    return static_cast<jint>(syscall(SYS_gettid));
}

JNIEXPORT jlong JNICALL BENCH_NATIVE(nanoTime)(JNIEnv*, jclass) { return now(); }

// count calls of target.generateMouseEvent(MOUSE_MOVED, 0, x, y, 0, 0, mouse) with the mice in
// turn and each mouse's x counting up, as the pump sends them; answers the nanoseconds they took.
// Stops at the first call that throws, leaving the exception to the caller.
JNIEXPORT jlong JNICALL BENCH_NATIVE(bareUpcalls)(JNIEnv* env, jclass, jobject target, jint mice,
                                                  jlong count, jint form) {
    jclass cls = env->GetObjectClass(target);
    jmethodID id = env->GetMethodID(cls, "generateMouseEvent", "(IIIIIII)V");
    if (id == nullptr) {
        env->DeleteLocalRef(cls);
        return -1;  // NoSuchMethodError pending for the caller
    }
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
    const double period = 1e9 / double(rateHz);
    const int64_t start = now();
    const int64_t end = start + durationNs;
    jlong moves = 0;
    for (int64_t k = 0;; ++k) {
        const double round = double(start) + double(k) * period;
        if (round >= double(end)) break;
        for (jint i = 0; i < count; ++i) {
            if (!inStep || i == 0) spinUntil(int64_t(round + (inStep ? 0 : period * i / count)));
            move(first + i);
            ++moves;
        }
    }
    return moves;
}

// One move of one mouse; answers the time taken just before it.
JNIEXPORT jlong JNICALL BENCH_NATIVE(moveStamped)(JNIEnv*, jclass, jint mouse) {
    const int64_t t = now();
    move(mouse);
    return t;
}

}  // extern "C"
