// A JNIEnv of our own for the host harness: only the functions the library calls are filled in,
// and each call is recorded. The library calls through the C++ JNIEnv, whose variadic Call...Method
// reach the table's Call...MethodV. Any other slot of the function table stops the process with its
// index, so a call the harness does not expect cannot pass unnoticed.
#pragma once

#include <jni.h>

#include <mutex>
#include <string>
#include <vector>

namespace harness {

struct JavaCall {
    std::string method;  // generateMouseEvent, addDevice, removeDevice
    std::vector<jint> args;
    unsigned long thread;
};

struct MethodLookup {
    std::string cls;  // TarnixMultiMouseEventSource or Component
    std::string name;
    std::string signature;
    bool found;
};

// One per process: the table's functions find it without help from the env.
class FakeJni {
public:
    FakeJni();
    ~FakeJni();
    FakeJni(const FakeJni&) = delete;
    FakeJni& operator=(const FakeJni&) = delete;

    JNIEnv* env() { return &env_; }
    // The Java object whose callbacks the library looks up and calls.
    jobject source() { return reinterpret_cast<jobject>(&sourceObject_); }
    // Makes object a java.awt.Component of the fake, heavyweight as a Canvas is.
    void addComponent(jobject object) { component_ = object; }

    std::vector<JavaCall> calls() const;
    std::vector<MethodLookup> lookups() const;
    // Local references handed out by GetObjectClass and not yet deleted.
    int liveLocalRefs() const;
    int exceptionClears() const;

    // Used by the table's functions.
    jclass getObjectClass(jobject object);
    jmethodID getMethodId(jclass cls, const char* name, const char* signature);
    void call(jobject object, jmethodID method, const jvalue* args);
    jboolean callBoolean(jobject object, jmethodID method);
    void deleteLocalRef(jobject ref);
    void exceptionCleared();

private:
    JNINativeInterface_ table_;
    JNIEnv env_;
    int sourceObject_ = 0;
    int sourceClass_ = 0;
    jobject component_ = nullptr;
    int componentClass_ = 0;

    mutable std::mutex m_;
    std::vector<JavaCall> calls_;
    std::vector<MethodLookup> lookups_;
    int liveLocalRefs_ = 0;
    int exceptionClears_ = 0;
};

}  // namespace harness
