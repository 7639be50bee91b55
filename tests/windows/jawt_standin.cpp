// A jawt.dll of our own, standing in for the JVM's: its drawing surfaces report the window of
// the StandinComponent that the harness passes as the component.
#include <jawt.h>

#include <cstddef>

#include "../../platform/windows/include/win32_jawt_info.h"
#include "standin_component.h"

namespace {

// The one surface the library has at a time; its Lock never fails.
struct Surface {
    JAWT_DrawingSurface surface;
    JAWT_DrawingSurfaceInfo info;
    tarnix::Win32DrawingSurfaceInfo win32;
    StandinComponent* component;
};

Surface current;

// JAWT_GetAWT comes before any component is known; its call is put on the record of the
// component of the next GetDrawingSurface.
jint askedVersion = -1;

void note(StandinComponent* c, char call) {
    if (c != nullptr && c->callCount < static_cast<int>(sizeof c->calls) - 1) {
        c->calls[c->callCount++] = call;
        c->calls[c->callCount] = '\0';
    }
}

StandinComponent* componentOf(JAWT_DrawingSurface* ds) {
    return reinterpret_cast<Surface*>(ds)->component;
}

jint JNICALL lock(JAWT_DrawingSurface* ds) {
    note(componentOf(ds), 'L');
    return 0;
}

JAWT_DrawingSurfaceInfo* JNICALL getInfo(JAWT_DrawingSurface* ds) {
    Surface* s = reinterpret_cast<Surface*>(ds);
    note(s->component, 'I');
    s->win32 = {};
    s->win32.hwnd = s->component->hwnd;
    s->info = {};
    s->info.platformInfo = &s->win32;
    s->info.ds = ds;
    return &s->info;
}

void JNICALL freeInfo(JAWT_DrawingSurfaceInfo* info) { note(componentOf(info->ds), 'i'); }

void JNICALL unlock(JAWT_DrawingSurface* ds) { note(componentOf(ds), 'U'); }

JAWT_DrawingSurface* JNICALL getSurface(JNIEnv* env, jobject target) {
    auto* component = reinterpret_cast<StandinComponent*>(target);
    if (askedVersion >= 0 && component != nullptr) {
        note(component, 'A');
        component->requestedVersion = askedVersion;
        askedVersion = -1;
    }
    note(component, 'S');
    current = {};
    current.surface.env = env;
    current.surface.target = target;
    current.surface.Lock = lock;
    current.surface.GetDrawingSurfaceInfo = getInfo;
    current.surface.FreeDrawingSurfaceInfo = freeInfo;
    current.surface.Unlock = unlock;
    current.component = component;
    return &current.surface;
}

void JNICALL freeSurface(JAWT_DrawingSurface* ds) { note(componentOf(ds), 'F'); }

}  // namespace

extern "C" JNIEXPORT jboolean JNICALL JAWT_GetAWT(JNIEnv*, JAWT* awt) {
    static_assert(offsetof(Surface, surface) == 0, "a JAWT_DrawingSurface* is its Surface");
    if (awt == nullptr) return JNI_FALSE;
    askedVersion = awt->version;
    if (awt->version < JAWT_VERSION_1_3) return JNI_FALSE;
    awt->GetDrawingSurface = getSurface;
    awt->FreeDrawingSurface = freeSurface;
    awt->Lock = nullptr;
    awt->Unlock = nullptr;
    awt->GetComponent = nullptr;
    return JNI_TRUE;
}
