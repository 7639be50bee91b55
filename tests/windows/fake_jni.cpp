#include "fake_jni.h"

#include <windows.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace harness {

namespace {

constexpr size_t kSlots = sizeof(JNINativeInterface_) / sizeof(void*);
constexpr size_t kVmSlots = sizeof(JNIInvokeInterface_) / sizeof(void*);

template <size_t Slot>
void JNICALL unexpectedCall() {
    std::fprintf(stderr, "harness: the library called JNI function table slot %u, which the "
                         "harness does not provide\n", static_cast<unsigned>(Slot));
    std::fflush(stderr);
    std::abort();
}

template <size_t Slot>
void JNICALL unexpectedVmCall() {
    std::fprintf(stderr, "harness: the library called JavaVM function table slot %u, which the "
                         "harness does not provide\n", static_cast<unsigned>(Slot));
    std::fflush(stderr);
    std::abort();
}

template <size_t... Slot>
void fillWithTraps(void** slots, std::index_sequence<Slot...>) {
    ((slots[Slot] = reinterpret_cast<void*>(&unexpectedCall<Slot>)), ...);
}

template <size_t... Slot>
void fillVmWithTraps(void** slots, std::index_sequence<Slot...>) {
    ((slots[Slot] = reinterpret_cast<void*>(&unexpectedVmCall<Slot>)), ...);
}

[[noreturn]] void fail(const char* what, const char* detail = "") {
    std::fprintf(stderr, "harness: %s%s\n", what, detail);
    std::fflush(stderr);
    std::abort();
}

// Method identifiers: addresses that stand for a method, nothing more.
char generateMouseEventId, addDeviceId, removeDeviceId, isLightweightId, getPropertyId, detailId;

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
    // Found only once declareDetailCallback was called.
    {"generateMouseEventDetail", "(IIIIIIIIIIIIJ)V", 12, &detailId},
};

const Callback* callbackOf(jmethodID method) {
    for (const Callback& c : callbacks) {
        if (reinterpret_cast<jmethodID>(c.id) == method) return &c;
    }
    return nullptr;
}

// A java.lang.String of the fake: its modified UTF-8, which is plain here.
struct StringObject {
    std::string utf;
};

class Jvm final : public FakeJvm {
public:
    Jvm();

    JNIEnv* env() override { return &env_; }
    JavaVM* vm() override { return &vm_; }
    jobject source() override { return reinterpret_cast<jobject>(&sourceObject_); }
    void addComponent(jobject object) override { component_ = object; }
    void setProperty(const std::string& key, const std::string& value) override {
        std::lock_guard<std::mutex> lock(m_);
        properties_[key] = value;
    }

    std::vector<JavaCall> calls() const override {
        std::lock_guard<std::mutex> lock(m_);
        return calls_;
    }
    std::vector<MethodLookup> lookups() const override {
        std::lock_guard<std::mutex> lock(m_);
        return lookups_;
    }
    void forgetCalls() override {
        std::lock_guard<std::mutex> lock(m_);
        calls_.clear();
        lookups_.clear();
    }
    std::vector<std::string> propertiesRead() const override {
        std::lock_guard<std::mutex> lock(m_);
        return propertiesRead_;
    }
    int liveLocalRefs() const override {
        std::lock_guard<std::mutex> lock(m_);
        int n = 0;
        for (const auto& r : live_) n += r.second;
        return n;
    }
    int liveUtfChars() const override {
        std::lock_guard<std::mutex> lock(m_);
        return static_cast<int>(utfChars_.size());
    }
    int exceptionClears() const override {
        std::lock_guard<std::mutex> lock(m_);
        return exceptionClears_;
    }
    void declareDetailCallback() override {
        std::lock_guard<std::mutex> lock(m_);
        detailDeclared_ = true;
    }
    void holdCallbacks() override { ResetEvent(callbacksGo_); }
    void letCallbacksGo() override { SetEvent(callbacksGo_); }
    jintArray intArray(int length) override {
        std::lock_guard<std::mutex> lock(m_);
        arrays_.push_back(std::make_unique<std::vector<jint>>(static_cast<size_t>(length)));
        return reinterpret_cast<jintArray>(arrays_.back().get());
    }
    std::vector<jint> ints(jintArray array) const override {
        std::lock_guard<std::mutex> lock(m_);
        return *liveArray(array);
    }
    jsize arrayLength(jarray array) {
        std::lock_guard<std::mutex> lock(m_);
        return static_cast<jsize>(liveArray(array)->size());
    }
    // Out of bounds a JVM throws ArrayIndexOutOfBoundsException; the library never lets it.
    void setInts(jintArray array, jsize start, jsize length, const jint* from) {
        std::lock_guard<std::mutex> lock(m_);
        std::vector<jint>* a = liveArray(array);
        if (start < 0 || length < 0 || static_cast<size_t>(start) + static_cast<size_t>(length) > a->size()) {
            fail("SetIntArrayRegion out of the array's bounds");
        }
        std::copy(from, from + length, a->begin() + start);
    }

    jclass getObjectClass(jobject object);
    jclass findClass(const char* name);
    jmethodID getMethodId(jclass cls, const char* name, const char* signature);
    jmethodID getStaticMethodId(jclass cls, const char* name, const char* signature);
    void call(jobject object, jmethodID method, const jvalue* args);
    jboolean callBoolean(jobject object, jmethodID method);
    jobject callStaticObject(jclass cls, jmethodID method, jobject argument);
    jstring newString(const char* utf);
    const char* stringChars(jstring s);
    void releaseStringChars(jstring s, const char* chars);
    void deleteLocalRef(jobject ref);
    void exceptionCleared();
    bool exceptionPending() const;
    jint getEnv(void** out, jint version);

private:
    jobject newLocalRef(const void* object);
    const StringObject* liveString(jobject s) const;
    std::vector<jint>* liveArray(jobject a) const {
        for (const auto& array : arrays_) {
            if (reinterpret_cast<jobject>(array.get()) == a) return array.get();
        }
        fail("an array the harness never gave out");
    }

    JNINativeInterface_ table_;
    JNIEnv env_;
    JNIInvokeInterface_ vmTable_;
    JavaVM vm_;
    int sourceObject_ = 0;
    int sourceClass_ = 0;
    jobject component_ = nullptr;
    int componentClass_ = 0;
    int systemClass_ = 0;

    mutable std::mutex m_;
    std::vector<JavaCall> calls_;
    // Manual reset, set while callbacks return at once.
    HANDLE callbacksGo_ = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    std::vector<MethodLookup> lookups_;
    std::map<std::string, std::string> properties_;
    std::vector<std::string> propertiesRead_;
    // Every local reference handed out, by the object it names, and how many are live.
    std::map<const void*, int> live_;
    std::map<const void*, std::unique_ptr<StringObject>> strings_;
    std::map<const char*, std::unique_ptr<char[]>> utfChars_;
    std::vector<std::unique_ptr<std::vector<jint>>> arrays_;
    int exceptionClears_ = 0;
    bool pending_ = false;  // a NoSuchMethodError of a lookup, as a JVM leaves it
    bool detailDeclared_ = false;
};

Jvm* jvm() {
    static Jvm* const instance = new Jvm();  // one per process, never destroyed
    return instance;
}

jclass JNICALL getObjectClass(JNIEnv*, jobject object) { return jvm()->getObjectClass(object); }
jclass JNICALL findClass(JNIEnv*, const char* name) { return jvm()->findClass(name); }

jmethodID JNICALL getMethodId(JNIEnv*, jclass cls, const char* name, const char* signature) {
    return jvm()->getMethodId(cls, name, signature);
}

jmethodID JNICALL getStaticMethodId(JNIEnv*, jclass cls, const char* name, const char* signature) {
    return jvm()->getStaticMethodId(cls, name, signature);
}

jboolean JNICALL callBooleanMethodV(JNIEnv*, jobject object, jmethodID method, va_list) {
    return jvm()->callBoolean(object, method);
}

// The C++ JNIEnv's CallVoidMethod(obj, id, ...) passes its arguments on as a va_list. The
// callbacks take ints only, so each reads as a jint.
void JNICALL callVoidMethodV(JNIEnv*, jobject object, jmethodID method, va_list ap) {
    jvalue args[7] = {};
    const Callback* c = callbackOf(method);
    for (int i = 0; c != nullptr && i < c->argCount; ++i) args[i].i = va_arg(ap, jint);
    jvm()->call(object, method, args);
}

void JNICALL callVoidMethodA(JNIEnv*, jobject object, jmethodID method, const jvalue* args) {
    jvm()->call(object, method, args);
}

// System.getProperty(String): its one argument, a reference.
jobject JNICALL callStaticObjectMethodV(JNIEnv*, jclass cls, jmethodID method, va_list ap) {
    return jvm()->callStaticObject(cls, method, va_arg(ap, jobject));
}

jstring JNICALL newStringUtf(JNIEnv*, const char* utf) { return jvm()->newString(utf); }

const char* JNICALL getStringUtfChars(JNIEnv*, jstring s, jboolean* isCopy) {
    if (isCopy != nullptr) *isCopy = JNI_TRUE;
    return jvm()->stringChars(s);
}

void JNICALL releaseStringUtfChars(JNIEnv*, jstring s, const char* chars) {
    jvm()->releaseStringChars(s, chars);
}

// Only a failed lookup throws here.
jboolean JNICALL exceptionCheck(JNIEnv*) { return jvm()->exceptionPending() ? JNI_TRUE : JNI_FALSE; }
void JNICALL exceptionClear(JNIEnv*) { jvm()->exceptionCleared(); }
void JNICALL exceptionDescribe(JNIEnv*) {}
void JNICALL deleteLocalRef(JNIEnv*, jobject ref) { jvm()->deleteLocalRef(ref); }

jint JNICALL getEnv(JavaVM*, void** out, jint version) { return jvm()->getEnv(out, version); }

jsize JNICALL getArrayLength(JNIEnv*, jarray array) { return jvm()->arrayLength(array); }
void JNICALL setIntArrayRegion(JNIEnv*, jintArray array, jsize start, jsize length, const jint* from) {
    jvm()->setInts(array, start, length, from);
}

Jvm::Jvm() {
    fillWithTraps(reinterpret_cast<void**>(&table_), std::make_index_sequence<kSlots>());
    table_.GetObjectClass = harness::getObjectClass;
    table_.FindClass = harness::findClass;
    table_.GetMethodID = harness::getMethodId;
    table_.GetStaticMethodID = harness::getStaticMethodId;
    table_.CallVoidMethodV = callVoidMethodV;
    table_.CallVoidMethodA = callVoidMethodA;
    table_.CallBooleanMethodV = callBooleanMethodV;
    table_.CallStaticObjectMethodV = callStaticObjectMethodV;
    table_.NewStringUTF = newStringUtf;
    table_.GetStringUTFChars = getStringUtfChars;
    table_.ReleaseStringUTFChars = releaseStringUtfChars;
    table_.ExceptionCheck = exceptionCheck;
    table_.ExceptionClear = exceptionClear;
    table_.ExceptionDescribe = exceptionDescribe;
    table_.DeleteLocalRef = harness::deleteLocalRef;
    table_.GetArrayLength = getArrayLength;
    table_.SetIntArrayRegion = setIntArrayRegion;
    env_.functions = &table_;
    fillVmWithTraps(reinterpret_cast<void**>(&vmTable_), std::make_index_sequence<kVmSlots>());
    vmTable_.GetEnv = harness::getEnv;
    vm_.functions = &vmTable_;
}

jobject Jvm::newLocalRef(const void* object) {
    std::lock_guard<std::mutex> lock(m_);
    ++live_[object];
    return reinterpret_cast<jobject>(const_cast<void*>(object));
}

jclass Jvm::getObjectClass(jobject object) {
    int* cls = nullptr;
    if (object == source()) cls = &sourceClass_;
    if (object != nullptr && object == component_) cls = &componentClass_;
    if (cls == nullptr) fail("GetObjectClass of an object the harness never gave out");
    return static_cast<jclass>(newLocalRef(cls));
}

jclass Jvm::findClass(const char* name) {
    if (name == nullptr) fail("FindClass of null");
    if (std::strcmp(name, "java/lang/System") == 0) return static_cast<jclass>(newLocalRef(&systemClass_));
    // The host is a class of the contract alone: the Java API's own classes are not there, and a
    // JVM answers as for any class it cannot find, with NoClassDefFoundError pending.
    if (std::strncmp(name, "ovenna/tarnix/mouse/", 20) == 0) {
        std::lock_guard<std::mutex> lock(m_);
        pending_ = true;
        return nullptr;
    }
    fail("FindClass of a class the harness does not have: ", name);
}

jmethodID Jvm::getMethodId(jclass cls, const char* name, const char* signature) {
    const std::string n = name;
    const std::string sig = signature;
    jmethodID id = nullptr;
    const char* className = nullptr;
    if (cls == reinterpret_cast<jclass>(&sourceClass_)) {
        className = "TarnixMultiMouseEventSource";
        for (const Callback& c : callbacks) {
            if (n == c.name && sig == c.signature) id = reinterpret_cast<jmethodID>(c.id);
        }
        std::lock_guard<std::mutex> lock(m_);
        if (id == reinterpret_cast<jmethodID>(&detailId) && !detailDeclared_) id = nullptr;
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
    if (id == nullptr) pending_ = true;
    return id;
}

jmethodID Jvm::getStaticMethodId(jclass cls, const char* name, const char* signature) {
    if (cls != reinterpret_cast<jclass>(&systemClass_)) {
        fail("GetStaticMethodID on a class other than System");
    }
    const std::string n = name;
    const std::string sig = signature;
    if (n != "getProperty" || sig != "(Ljava/lang/String;)Ljava/lang/String;") {
        fail("GetStaticMethodID of a System method other than getProperty(String): ", name);
    }
    std::lock_guard<std::mutex> lock(m_);
    lookups_.push_back({"System", n, sig, true});
    return reinterpret_cast<jmethodID>(&getPropertyId);
}

void Jvm::call(jobject object, jmethodID method, const jvalue* args) {
    if (object != source()) fail("a callback on an object the harness never gave out");
    const Callback* c = callbackOf(method);
    if (c == nullptr) fail("a callback with a method identifier the harness never gave out");
    JavaCall call{c->name, {}, GetCurrentThreadId()};
    for (int i = 0; i < c->argCount; ++i) call.args.push_back(args[i].i);
    if (c->id == &detailId) call.time = args[12].j;
    {
        std::lock_guard<std::mutex> lock(m_);
        calls_.push_back(std::move(call));
    }
    // A scenario that holds the pump lets it go long before this; past it the scenario is stuck.
    constexpr DWORD kHeldAtMostMs = 60000;
    if (WaitForSingleObject(callbacksGo_, kHeldAtMostMs) != WAIT_OBJECT_0) {
        fail("a callback was held for a minute and never let go");
    }
}

jboolean Jvm::callBoolean(jobject object, jmethodID method) {
    if (object == nullptr || object != component_ ||
        method != reinterpret_cast<jmethodID>(&isLightweightId)) {
        fail("CallBooleanMethod other than Component.isLightweight() of the component");
    }
    return JNI_FALSE;
}

const StringObject* Jvm::liveString(jobject s) const {
    const auto found = strings_.find(s);
    const auto ref = live_.find(s);
    if (found == strings_.end() || ref == live_.end() || ref->second <= 0) return nullptr;
    return found->second.get();
}

jobject Jvm::callStaticObject(jclass cls, jmethodID method, jobject argument) {
    if (cls != reinterpret_cast<jclass>(&systemClass_) ||
        method != reinterpret_cast<jmethodID>(&getPropertyId)) {
        fail("CallStaticObjectMethod other than System.getProperty(String)");
    }
    std::string value;
    {
        std::lock_guard<std::mutex> lock(m_);
        const StringObject* key = liveString(argument);
        if (key == nullptr) fail("System.getProperty of something that is no live String");
        propertiesRead_.push_back(key->utf);
        const auto found = properties_.find(key->utf);
        if (found == properties_.end()) return nullptr;
        value = found->second;
    }
    return newString(value.c_str());
}

jstring Jvm::newString(const char* utf) {
    if (utf == nullptr) fail("NewStringUTF(NULL)");
    auto object = std::make_unique<StringObject>(StringObject{utf});
    const void* handle = object.get();
    {
        std::lock_guard<std::mutex> lock(m_);
        strings_[handle] = std::move(object);
    }
    return static_cast<jstring>(newLocalRef(handle));
}

const char* Jvm::stringChars(jstring s) {
    std::lock_guard<std::mutex> lock(m_);
    const StringObject* string = liveString(s);
    if (string == nullptr) fail("GetStringUTFChars of something that is no live String");
    auto copy = std::make_unique<char[]>(string->utf.size() + 1);
    std::memcpy(copy.get(), string->utf.c_str(), string->utf.size() + 1);
    const char* chars = copy.get();
    utfChars_[chars] = std::move(copy);
    return chars;
}

void Jvm::releaseStringChars(jstring s, const char* chars) {
    std::lock_guard<std::mutex> lock(m_);
    if (liveString(s) == nullptr) fail("ReleaseStringUTFChars of something that is no live String");
    if (utfChars_.erase(chars) != 1) fail("ReleaseStringUTFChars of characters never handed out");
}

// A JVM takes DeleteLocalRef(NULL) as doing nothing.
void Jvm::deleteLocalRef(jobject ref) {
    if (ref == nullptr) return;
    std::lock_guard<std::mutex> lock(m_);
    const auto found = live_.find(ref);
    if (found == live_.end()) fail("DeleteLocalRef of a reference the harness never gave out");
    if (found->second <= 0) fail("DeleteLocalRef of a reference deleted already");
    --found->second;
}

void Jvm::exceptionCleared() {
    std::lock_guard<std::mutex> lock(m_);
    ++exceptionClears_;
    pending_ = false;
}

bool Jvm::exceptionPending() const {
    std::lock_guard<std::mutex> lock(m_);
    return pending_;
}

// The versions a JVM of today answers GetEnv for.
jint Jvm::getEnv(void** out, jint version) {
    if (out == nullptr) fail("GetEnv without a place for the env");
    switch (version) {
        case JNI_VERSION_1_1:
        case JNI_VERSION_1_2:
        case JNI_VERSION_1_4:
        case JNI_VERSION_1_6:
        case JNI_VERSION_1_8:
            *out = &env_;
            return JNI_OK;
        default:
            *out = nullptr;
            return JNI_EVERSION;
    }
}

}  // namespace

}  // namespace harness

extern "C" __declspec(dllexport) harness::FakeJvm* harnessFakeJvm() { return harness::jvm(); }
