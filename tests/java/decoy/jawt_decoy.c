/* A libjawt.so that is not the runtime's, planted where a search by name would find it. Being
 * loaded and being called each leave a file beside it (libjawt.so.loaded, libjawt.so.called),
 * which outlives the process that did it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>

#include <jawt.h>
#include <jni.h>

static void leaveMark(const char* what) {
    Dl_info self;
    if (dladdr((void*)&leaveMark, &self) == 0 || self.dli_fname == NULL) return;
    char path[4096];
    snprintf(path, sizeof path, "%s.%s", self.dli_fname, what);
    FILE* mark = fopen(path, "w");
    if (mark != NULL) fclose(mark);
}

__attribute__((constructor)) static void loaded(void) { leaveMark("loaded"); }

JNIEXPORT jboolean JNICALL JAWT_GetAWT(JNIEnv* env, JAWT* awt) {
    (void)env;
    (void)awt;
    leaveMark("called");
    return JNI_FALSE;
}
