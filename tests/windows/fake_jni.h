// A Java virtual machine of our own for the host harness, built as jvm.dll and staged where a
// runtime keeps its own (runtime\bin\server\jvm.dll), so that the JNI function table the library
// sees, and every function in it, lies inside the runtime's jvm.dll as in a real JVM.
//
// Only the functions the library calls are filled in, and each call is recorded. The library calls
// through the C++ JNIEnv, whose variadic Call...Method reach the table's Call...MethodV. Any other
// slot of the function table stops the process with its index, so a call the harness does not
// expect cannot pass unnoticed.
//
// The harness reaches it as a JVM's launcher does: LoadLibrary by full path, then one exported
// function, harnessFakeJvm, which gives the interface below.
#pragma once

#include <jni.h>

#include <string>
#include <vector>

namespace harness {

struct JavaCall {
    std::string method;  // generateMouseEvent, generateMouseEventDetail, addDevice, removeDevice
    std::vector<jint> args;  // the int arguments
    unsigned long thread;
    int64_t time = 0;  // generateMouseEventDetail's last, long argument
};

struct MethodLookup {
    std::string cls;  // TarnixMultiMouseEventSource, Component or System
    std::string name;
    std::string signature;
    bool found;
};

class FakeJvm {
public:
    virtual JNIEnv* env() = 0;
    virtual JavaVM* vm() = 0;
    // The Java object whose callbacks the library looks up and calls.
    virtual jobject source() = 0;
    // Makes object a java.awt.Component of the fake, heavyweight as a Canvas is.
    virtual void addComponent(jobject object) = 0;
    // A Java system property, as System.getProperty answers it; unset until set.
    virtual void setProperty(const std::string& key, const std::string& value) = 0;

    virtual std::vector<JavaCall> calls() const = 0;
    virtual std::vector<MethodLookup> lookups() const = 0;
    // The keys of every System.getProperty call, in order.
    virtual std::vector<std::string> propertiesRead() const = 0;
    // Local references handed out and not yet deleted, and strings of GetStringUTFChars not yet
    // released.
    virtual int liveLocalRefs() const = 0;
    virtual int liveUtfChars() const = 0;
    virtual int exceptionClears() const = 0;
    // Forgets the callbacks called and the methods looked up so far.
    virtual void forgetCalls() = 0;
    // From now on the source's class also declares generateMouseEventDetail, as the library's own
    // Java API does; at first it declares the contract's callbacks only.
    virtual void declareDetailCallback() = 0;
    // From now on every callback waits, as a listener that takes its time does, until
    // letCallbacksGo: what the pump is to do meanwhile waits for the test, whatever the machine's
    // speed.
    virtual void holdCallbacks() = 0;
    virtual void letCallbacksGo() = 0;
    // An int[] of the harness's, as a Java caller passes one to a native: its length and what
    // the library stored in it.
    virtual jintArray intArray(int length) = 0;
    virtual std::vector<jint> ints(jintArray array) const = 0;

protected:
    ~FakeJvm() = default;
};

// The name of jvm.dll's one export: FakeJvm* harnessFakeJvm(void).
constexpr const char* kFakeJvmExport = "harnessFakeJvm";
using FakeJvmEntry = FakeJvm* (*)();

}  // namespace harness
