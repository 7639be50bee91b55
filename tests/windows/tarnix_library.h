// tarnixmouse.dll as a JVM of this bitness reaches it: LoadLibrary, JNI_OnLoad where the library
// has one, then each native method by the exact name the JVM looks up; JNI_OnUnload where it has
// one before FreeLibrary.
#pragma once

#include <jni.h>
#include <windows.h>

#include <string>

namespace harness {

struct TarnixNatives {
    jint(JNICALL* init)(JNIEnv*, jobject, jobject);
    void(JNICALL* getEvents)(JNIEnv*, jobject);
    void(JNICALL* gainedFocus)(JNIEnv*, jobject);
    void(JNICALL* terminate)(JNIEnv*, jobject);
    void(JNICALL* setLocation)(JNIEnv*, jobject, jint, jint, jint, jint);
    void(JNICALL* setMotionConstraintAll)(JNIEnv*, jobject, jint, jint, jint, jint, jint, jint);
    void(JNICALL* setMotionConstraint)(JNIEnv*, jobject, jint, jint, jint, jint, jint, jint, jint);
    void(JNICALL* unsetMotionConstraintAll)(JNIEnv*, jobject);
    void(JNICALL* unsetMotionConstraint)(JNIEnv*, jobject, jint);
    void(JNICALL* setClickCountTimeSpan)(JNIEnv*, jobject, jlong);
    jlong(JNICALL* getClickCountTimeSpan)(JNIEnv*, jobject);
};

// The natives of the Java API's own class for windows that are not AWT's, beside the contract's.
struct WindowNatives {
    jint(JNICALL* bindWindow)(JNIEnv*, jclass, jlong);
    void(JNICALL* setAccess)(JNIEnv*, jclass, jint);
    jboolean(JNICALL* clientSize)(JNIEnv*, jclass, jlong, jintArray);
    jlong(JNICALL* openFocusWatch)(JNIEnv*, jclass, jlong);
    jboolean(JNICALL* hasFocus)(JNIEnv*, jclass, jlong);
    jint(JNICALL* awaitFocusChange)(JNIEnv*, jclass, jlong, jboolean);
    void(JNICALL* wakeFocusWatch)(JNIEnv*, jclass, jlong);
    void(JNICALL* closeFocusWatch)(JNIEnv*, jclass, jlong);
};

// The symbol a JVM looks up for a native method of a class of the API (by default
// TarnixMultiMouseEventSource): on x86 the stdcall decoration, with the bytes of the arguments
// of the declared type.
template <typename R, typename... Args>
std::string jniSymbol(const char* method, R(JNICALL*)(Args...),
                      const char* cls = "TarnixMultiMouseEventSource") {
    const std::string name = std::string("Java_ovenna_tarnix_mouse_") + cls + "_" + method;
#ifdef _WIN64
    return name;
#else
    constexpr size_t bytes = (size_t{0} + ... + ((sizeof(Args) + 3) / 4 * 4));
    return "_" + name + "@" + std::to_string(bytes);
#endif
}

// The library's own entry points, which the JVM calls after LoadLibrary and before FreeLibrary.
struct LibraryEntry {
    jint(JNICALL* onLoad)(JavaVM*, void*);
    void(JNICALL* onUnload)(JavaVM*, void*);
};

// Loads the library and finds every native; false, with the reason in error, when it cannot.
bool loadTarnix(const std::wstring& path, HMODULE& module, TarnixNatives& natives,
                LibraryEntry& entry, std::string& error);
// The window natives of a loaded library; false, with the reason in error, when one is missing.
bool findWindowNatives(HMODULE module, WindowNatives& natives, std::string& error);

}  // namespace harness
