// The guest's hands on the kernel's event devices, for the real-kernel scenarios:
//
//   evprobe held NODE    exit 0 while another file holds NODE's grab (EVIOCGRAB refused with
//                        EBUSY), 1 when it is free (taken and let go again at once), 2 on error
//   evprobe mouse NAME PHYS
//                        a mouse of uinput's with both wheels and their hi-res axes, which qemu's
//                        mice lack. Prints its event node ("event9") once the node is there, then
//                        reads lines from standard input, each one report written whole:
//                          rel CODE VALUE [CODE VALUE...]   relative axes, then SYN_REPORT
//                          key CODE VALUE                   a button, then SYN_REPORT
//                          flood N CODE                     N reports of REL_X 1, then the button
//                                                           CODE pressed, then N more, in one write:
//                                                           more than any reader's buffer holds
//                        and answers each with "ok". Ends at the end of its input.
#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <linux/uinput.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

int held(const char* node) {
    const int fd = open(node, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "evprobe: %s: %s\n", node, std::strerror(errno));
        return 2;
    }
    int result = 2;
    if (ioctl(fd, EVIOCGRAB, 1) == 0) {
        ioctl(fd, EVIOCGRAB, 0);
        result = 1;
    } else if (errno == EBUSY) {
        result = 0;
    } else {
        std::fprintf(stderr, "evprobe: EVIOCGRAB %s: %s\n", node, std::strerror(errno));
    }
    close(fd);
    return result;
}

input_event event(uint16_t type, uint16_t code, int32_t value) {
    input_event e{};
    e.type = type;
    e.code = code;
    e.value = value;
    return e;
}

bool writeAll(int fd, const std::vector<input_event>& events) {
    const char* at = reinterpret_cast<const char*>(events.data());
    size_t left = events.size() * sizeof(input_event);
    while (left > 0) {
        const ssize_t n = write(fd, at, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        left -= size_t(n);
    }
    return true;
}

// The event node of the uinput device named sysname ("input12"), once devtmpfs has made it.
std::string eventNode(const std::string& sysname) {
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch >= 0) inotify_add_watch(watch, "/dev/input", IN_CREATE | IN_ATTRIB);
    std::string node;
    for (;;) {
        const std::string dir = "/sys/devices/virtual/input/" + sysname;
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d)) {
                if (std::strncmp(e->d_name, "event", 5) == 0) node = e->d_name;
            }
            closedir(d);
        }
        if (!node.empty() && access(("/dev/input/" + node).c_str(), F_OK) == 0) break;
        // Woken by the node's appearance; sysfs's entry comes before it.
        char buffer[4096];
        if (watch < 0 || read(watch, buffer, sizeof buffer) <= 0) break;
    }
    if (watch >= 0) close(watch);
    return node;
}

int mouse(const char* name, const char* phys) {
    const int fd = open("/dev/uinput", O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "evprobe: /dev/uinput: %s\n", std::strerror(errno));
        return 2;
    }
    ioctl(fd, UI_SET_EVBIT, EV_KEY);
    ioctl(fd, UI_SET_EVBIT, EV_REL);
    for (int b : {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE, BTN_EXTRA}) ioctl(fd, UI_SET_KEYBIT, b);
    for (int r : {REL_X, REL_Y, REL_WHEEL, REL_HWHEEL, REL_WHEEL_HI_RES, REL_HWHEEL_HI_RES}) ioctl(fd, UI_SET_RELBIT, r);
    ioctl(fd, UI_SET_PHYS, phys);
    uinput_setup setup{};
    setup.id.bustype = BUS_USB;
    setup.id.vendor = 0x1d6b;
    setup.id.product = 0x0104;
    std::snprintf(setup.name, sizeof setup.name, "%s", name);
    char sysname[64] = {};
    if (ioctl(fd, UI_DEV_SETUP, &setup) < 0 || ioctl(fd, UI_DEV_CREATE) < 0 ||
        ioctl(fd, UI_GET_SYSNAME(sizeof sysname), sysname) < 0) {
        std::fprintf(stderr, "evprobe: uinput: %s\n", std::strerror(errno));
        return 2;
    }
    std::cout << eventNode(sysname) << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string what;
        in >> what;
        std::vector<input_event> events;
        if (what == "rel" || what == "key") {
            int code = 0, value = 0;
            while (in >> code >> value) events.push_back(event(what == "rel" ? EV_REL : EV_KEY, uint16_t(code), value));
            events.push_back(event(EV_SYN, SYN_REPORT, 0));
        } else if (what == "flood") {
            int n = 0, code = 0;
            in >> n >> code;
            for (int i = 0; i < 2 * n; ++i) {
                if (i == n) {
                    events.push_back(event(EV_KEY, uint16_t(code), 1));
                    events.push_back(event(EV_SYN, SYN_REPORT, 0));
                }
                events.push_back(event(EV_REL, REL_X, 1));
                events.push_back(event(EV_SYN, SYN_REPORT, 0));
            }
        }
        const bool done = !events.empty() && writeAll(fd, events);
        std::cout << (done ? "ok" : "error") << std::endl;
    }
    ioctl(fd, UI_DEV_DESTROY);
    close(fd);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "held") == 0) return held(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "mouse") == 0) return mouse(argv[2], argv[3]);
    std::fprintf(stderr, "usage: evprobe held NODE | evprobe mouse NAME PHYS\n");
    return 2;
}
