// The identity natives: int getMouseIdentity(int mouse, String[] names, int[] numbers).
#include "identity_natives.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "../model/slot_table.h"

#define TARNIX_NATIVE(name) Java_ovenna_tarnix_mouse_TarnixMultiMouseEventSource_##name

namespace tarnix {

namespace {

constexpr jsize kNames = 3;    // id, name, product name
constexpr jsize kNumbers = 3;  // vendor id, product id, absolute

// The registry form of a GUID, which Java shows as the mouse's id.
void guidText(const Guid& g, char (&buf)[40]) {
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(g.data1), g.data2, g.data3, g.data4[0], g.data4[1],
                  g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
}

// UTF-8 as the input systems give names, to UTF-16 for NewString: NewStringUTF takes only the
// JVM's modified UTF-8, and a name from a device is not to be trusted. Every byte that starts no
// valid sequence becomes U+FFFD. No byte gives more than one unit, so out needs strlen(s) units.
jsize utf16(const char* s, jchar* out) {
    jsize n = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    while (*p != 0) {
        uint32_t c = *p;
        int more = 0;
        uint32_t least = 0;
        if (c < 0x80) {
            more = 0;
        } else if ((c & 0xE0) == 0xC0) {
            more = 1;
            c &= 0x1F;
            least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2;
            c &= 0x0F;
            least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3;
            c &= 0x07;
            least = 0x10000;
        } else {
            out[n++] = 0xFFFD;
            ++p;
            continue;
        }
        int i = 1;
        for (; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80) break;
            c = (c << 6) | (p[i] & 0x3F);
        }
        if (i <= more || c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out[n++] = 0xFFFD;
            ++p;
            continue;
        }
        p += more + 1;
        if (c >= 0x10000) {
            c -= 0x10000;
            out[n++] = static_cast<jchar>(0xD800 + (c >> 10));
            out[n++] = static_cast<jchar>(0xDC00 + (c & 0x3FF));
        } else {
            out[n++] = static_cast<jchar>(c);
        }
    }
    return n;
}

// False, with nothing pending, when the string cannot be made (no memory). text: at most
// kTextChars bytes before its end.
constexpr size_t kTextChars = 260;
bool putString(JNIEnv* env, jobjectArray array, jsize index, const char* text) {
    jchar units[kTextChars];
    const jsize n = utf16(text, units);
    jstring str = env->NewString(units, n);
    if (str == nullptr || env->ExceptionCheck()) {
        env->ExceptionClear();
        return false;
    }
    env->SetObjectArrayElement(array, index, str);
    env->DeleteLocalRef(str);
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return false;
    }
    return true;
}

bool isStringArray(JNIEnv* env, jobjectArray array) {
    jclass cls = env->FindClass("[Ljava/lang/String;");
    if (cls == nullptr || env->ExceptionCheck()) {
        env->ExceptionClear();
        return false;
    }
    const bool is = env->IsInstanceOf(array, cls) == JNI_TRUE;
    env->DeleteLocalRef(cls);
    return is;
}

jint getMouseIdentity(JNIEnv* env, jint mouse, jobjectArray names, jintArray numbers) {
    SourceState* state = sourceState();
    if (state == nullptr || names == nullptr || numbers == nullptr) return 0;
    InputState& s = state->input;
    if (s.terminated.load(std::memory_order_acquire) != 0) return 0;
    if (env->GetArrayLength(names) < kNames || env->GetArrayLength(numbers) < kNumbers) return 0;
    if (!isStringArray(env, names)) return 0;
    const int slot = slotOfMouse(mouse);
    if (slot < 0) return 0;
    DeviceInstance identity;
    {
        std::lock_guard<std::mutex> lock(s.deviceLock);
        if (s.released || slot >= s.model.slotCount.load(std::memory_order_relaxed)) return 0;
        identity = s.identities[slot];
    }
    static_assert(sizeof identity.instanceName == kTextChars, "names fit the buffer");
    static_assert(sizeof identity.productName == kTextChars, "names fit the buffer");
    identity.instanceName[sizeof identity.instanceName - 1] = '\0';
    identity.productName[sizeof identity.productName - 1] = '\0';
    char id[40];
    guidText(identity.guidInstance, id);
    if (!putString(env, names, 0, id) ||
        !putString(env, names, 1, identity.instanceName) ||
        !putString(env, names, 2, identity.productName)) {
        return 0;
    }
    const jint values[kNumbers] = {identity.vendorId, identity.productId, identity.absolute ? 1 : 0};
    env->SetIntArrayRegion(numbers, 0, kNumbers, values);
    return 1;
}

}  // namespace

void bindDeviceCallback(SourceState& s, JNIEnv* env, jobject object) {
    s.mouseDevicesChangedId = nullptr;
    jclass cls = env->GetObjectClass(object);
    if (cls == nullptr) return;
    jmethodID id = env->GetMethodID(cls, "mouseDevicesChanged", "()V");
    // The NoSuchMethodError of a class without it goes before any other JNI call.
    if (id == nullptr || env->ExceptionCheck()) {
        env->ExceptionClear();
        id = nullptr;
    }
    env->DeleteLocalRef(cls);
    if (id == nullptr) return;
    s.mouseDevicesChangedId = id;
}

}  // namespace tarnix

using namespace tarnix;

extern "C" {

// 1 and the arrays filled: names[0] the mouse's id (its instance GUID), names[1] its name,
// names[2] its product name; numbers[0] its vendor id, numbers[1] its product id, numbers[2] 1
// for an absolute device. 0 when the index names no mouse now, and then nothing is written.
JNIEXPORT jint JNICALL TARNIX_NATIVE(getMouseIdentity)(JNIEnv* env, jobject, jint mouse,
                                                       jobjectArray names, jintArray numbers) {
    return getMouseIdentity(env, mouse, names, numbers);
}

// From here every rebuild keeps the mice that stay attached as they were, and is followed by
// mouseDevicesChanged where the host class has it.
JNIEXPORT void JNICALL TARNIX_NATIVE(followMice)(JNIEnv*, jobject) {
    SourceState* s = sourceState();
    if (s != nullptr) s->input.keepMice.store(true, std::memory_order_relaxed);
}

}  // extern "C"
