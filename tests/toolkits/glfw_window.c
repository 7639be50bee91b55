// A GLFW 3 window, as a game on LWJGL or libGDX has one, for the tests that bind mice to a window
// by its native handle. Prints "window ID" (the X window id, as glfwGetX11Window gives it) once
// the window is mapped, then one line per thing GLFW tells it: "press BUTTON" (GLFW's button
// number) and "focus 1" / "focus 0". Reads commands on standard input, one a line:
//   focus      ask for the input focus (glfwFocusWindow)
// and ends when its input ends or its window is closed.
#include <GLFW/glfw3.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <string.h>

// GLFW's native access for X11, declared here: its header wants the headers of every X extension
// that GLFW uses. An X Window is an XID, an unsigned long.
unsigned long glfwGetX11Window(GLFWwindow* window);

static atomic_int inputEnded;
static atomic_int focusWanted;

static void pressed(GLFWwindow* window, int button, int action, int mods) {
    (void)window;
    (void)mods;
    if (action == GLFW_PRESS) printf("press %d\n", button);
}

static void focused(GLFWwindow* window, int focus) {
    (void)window;
    printf("focus %d\n", focus ? 1 : 0);
}

// GLFW is called on the main thread only; this thread only wakes it.
static void* readCommands(void* unused) {
    (void)unused;
    char line[64];
    while (fgets(line, sizeof line, stdin) != NULL) {
        if (strncmp(line, "focus", 5) == 0) atomic_store(&focusWanted, 1);
        glfwPostEmptyEvent();
    }
    atomic_store(&inputEnded, 1);
    glfwPostEmptyEvent();
    return NULL;
}

int main(void) {
    setvbuf(stdout, NULL, _IOLBF, 0);
    if (!glfwInit()) {
        fprintf(stderr, "glfwInit failed\n");
        return 1;
    }
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    GLFWwindow* window = glfwCreateWindow(1280, 1024, "tarnixmouse glfw test", NULL, NULL);
    if (window == NULL) {
        fprintf(stderr, "glfwCreateWindow failed\n");
        glfwTerminate();
        return 1;
    }
    glfwSetMouseButtonCallback(window, pressed);
    glfwSetWindowFocusCallback(window, focused);
    printf("window %lu\n", (unsigned long)glfwGetX11Window(window));
    pthread_t reader;
    pthread_create(&reader, NULL, readCommands, NULL);
    while (!glfwWindowShouldClose(window) && !atomic_load(&inputEnded)) {
        glfwWaitEvents();
        if (atomic_exchange(&focusWanted, 0)) {
            glfwFocusWindow(window);
            printf("focus asked\n");
        }
    }
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
