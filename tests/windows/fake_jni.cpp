#include "fake_jni.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace harness {

namespace {

FakeJni* active = nullptr;

constexpr size_t kSlots = sizeof(JNINativeInterface_) / sizeof(void*);

template <size_t Slot>
void JNICALL unexpectedCall() {
    std::fprintf(stderr, "harness: the library called JNI function table slot %u, which the "
                         "harness does not provide\n", static_cast<unsigned>(Slot));
    std::fflush(stderr);
    std::abort();
}

template <size_t... Slot>
void fillWithTraps(void** slots, std::index_sequence<Slot...>) {
    ((slots[Slot] = reinterpret_cast<void*>(&unexpectedCall<Slot>)), ...);
}

// Method identifiers: addresses that stand for a method, nothing more.
char generateMouseEventId, addDeviceId, removeDeviceId, isLightweightId;

struct Callback {
    const char* name;
    const char* signature;
    int argCount;
    char* id;
};

const Callback callbacks[] = {
    {"generateMouseEvent", "(IIIIIII)V", 7, &generateMouseEventId},
    {"addDevice", "()V", 0, &addDeviceId},
    {"removeDevice", "()V", 0, &removeDeviceId},
};

const Callback* callbackOf(jmethodID method) {
    for (const Callback& c : callbacks) {
        if (reinterpret_cast<jmethodID>(c.id) == method) return &c;
    }
    return nullptr;
}

jclass JNICALL getObjectClass(JNIEnv*, jobject object) { return active->getObjectClass(object); }

jmethodID JNICALL getMethodId(JNIEnv*, jclass cls, const char* name, const char* signature) {
    return active->getMethodId(cls, name, signature);
}

jboolean JNICALL callBooleanMethodV(JNIEnv*, jobject object, jmethodID method, va_list) {
    return active->callBoolean(object, method);
}

// The C++ JNIEnv's CallVoidMethod(obj, id, ...) passes its arguments on as a va_list. The
// callbacks take ints only, so each reads as a jint.
void JNICALL callVoidMethodV(JNIEnv*, jobject object, jmethodID method, va_list ap) {
    jvalue args[7] = {};
    const Callback* c = callbackOf(method);
    for (int i = 0; c != nullptr && i < c->argCount; ++i) args[i].i = va_arg(ap, jint);
    active->call(object, method, args);
}

void JNICALL callVoidMethodA(JNIEnv*, jobject object, jmethodID method, const jvalue* args) {
    active->call(object, method, args);
}

jboolean JNICALL exceptionCheck(JNIEnv*) { return JNI_FALSE; }  // no callback here throws
void JNICALL exceptionClear(JNIEnv*) { active->exceptionCleared(); }
void JNICALL exceptionDescribe(JNIEnv*) {}
void JNICALL deleteLocalRef(JNIEnv*, jobject ref) { active->deleteLocalRef(ref); }

void fail(const char* what) {
    std::fprintf(stderr, "harness: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

}  // namespace

FakeJni::FakeJni() {
    if (active != nullptr) fail("one FakeJni per process");
    active = this;
    fillWithTraps(reinterpret_cast<void**>(&table_), std::make_index_sequence<kSlots>());
    table_.GetObjectClass = harness::getObjectClass;
    table_.GetMethodID = harness::getMethodId;
    table_.CallVoidMethodV = callVoidMethodV;
    table_.CallVoidMethodA = callVoidMethodA;
    table_.CallBooleanMethodV = callBooleanMethodV;
    table_.ExceptionCheck = exceptionCheck;
    table_.ExceptionClear = exceptionClear;
    table_.ExceptionDescribe = exceptionDescribe;
    table_.DeleteLocalRef = harness::deleteLocalRef;
    env_.functions = &table_;
}

FakeJni::~FakeJni() { active = nullptr; }

jclass FakeJni::getObjectClass(jobject object) {
    int* cls = nullptr;
    if (object == source()) cls = &sourceClass_;
    if (object != nullptr && object == component_) cls = &componentClass_;
    if (cls == nullptr) fail("GetObjectClass of an object the harness never gave out");
    std::lock_guard<std::mutex> lock(m_);
    ++liveLocalRefs_;
    return reinterpret_cast<jclass>(cls);
}

jmethodID FakeJni::getMethodId(jclass cls, const char* name, const char* signature) {
    const std::string n = name;
    const std::string sig = signature;
    jmethodID id = nullptr;
    const char* className = nullptr;
    if (cls == reinterpret_cast<jclass>(&sourceClass_)) {
        className = "TarnixMultiMouseEventSource";
        for (const Callback& c : callbacks) {
            if (n == c.name && sig == c.signature) id = reinterpret_cast<jmethodID>(c.id);
        }
    } else if (cls == reinterpret_cast<jclass>(&componentClass_)) {
        className = "Component";
        if (n == "isLightweight" && sig == "()Z") {
            id = reinterpret_cast<jmethodID>(&isLightweightId);
        }
    } else {
        fail("GetMethodID on a class the harness never gave out");
    }
    std::lock_guard<std::mutex> lock(m_);
    lookups_.push_back({className, n, sig, id != nullptr});
    return id;
}

void FakeJni::call(jobject object, jmethodID method, const jvalue* args) {
    if (object != source()) fail("a callback on an object the harness never gave out");
    const Callback* c = callbackOf(method);
    if (c == nullptr) fail("a callback with a method identifier the harness never gave out");
    JavaCall call{c->name, {}, GetCurrentThreadId()};
    for (int i = 0; i < c->argCount; ++i) call.args.push_back(args[i].i);
    std::lock_guard<std::mutex> lock(m_);
    calls_.push_back(std::move(call));
}

jboolean FakeJni::callBoolean(jobject object, jmethodID method) {
    if (object == nullptr || object != component_ ||
        method != reinterpret_cast<jmethodID>(&isLightweightId)) {
        fail("CallBooleanMethod other than Component.isLightweight() of the component");
    }
    return JNI_FALSE;
}

void FakeJni::deleteLocalRef(jobject ref) {
    if (ref != reinterpret_cast<jobject>(&sourceClass_) &&
        ref != reinterpret_cast<jobject>(&componentClass_)) {
        fail("DeleteLocalRef of a reference the harness never gave out");
    }
    std::lock_guard<std::mutex> lock(m_);
    --liveLocalRefs_;
}

void FakeJni::exceptionCleared() {
    std::lock_guard<std::mutex> lock(m_);
    ++exceptionClears_;
}

std::vector<JavaCall> FakeJni::calls() const {
    std::lock_guard<std::mutex> lock(m_);
    return calls_;
}

std::vector<MethodLookup> FakeJni::lookups() const {
    std::lock_guard<std::mutex> lock(m_);
    return lookups_;
}

int FakeJni::liveLocalRefs() const {
    std::lock_guard<std::mutex> lock(m_);
    return liveLocalRefs_;
}

int FakeJni::exceptionClears() const {
    std::lock_guard<std::mutex> lock(m_);
    return exceptionClears_;
}

}  // namespace harness
