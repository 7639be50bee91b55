// The calls that the evdev shell makes of event devices, in one table, so that a test can stand
// in for the kernel where a machine has no device to give (no /dev/uinput), and a root folder
// that stands for "/": the shell reads <root>/dev/input and <root>/sys.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

struct input_absinfo;

namespace tarnix::evdev {

// Each answers as the system call does: -1 with errno on failure.
struct Kernel {
    int (*open)(const char* path, int flags);
    int (*close)(int fd);
    ssize_t (*read)(int fd, void* buffer, size_t size);
    // EVIOCGRAB: on (1) or off (0). EBUSY while another holds the device, ENODEV once it is gone.
    int (*grab)(int fd, int on);
    // EVIOCGKEY: the key state, size bytes.
    int (*keys)(int fd, uint8_t* bits, size_t size);
    // EVIOCGABS: an absolute axis's range and value.
    int (*absInfo)(int fd, unsigned axis, input_absinfo* info);
    // EVIOCSCLOCKID: the clock of the events' times for this file from now on (CLOCK_REALTIME
    // until it is set); what was queued before is dropped with a SYN_DROPPED.
    int (*setClock)(int fd, int clockId);
};

// The system calls themselves.
const Kernel& systemKernel();

// What the shells made from now on use. Tests only; the default is systemKernel(), and "/" or
// the folder that the environment variable TARNIX_EVDEV_ROOT names when the library loads.
void setKernel(const Kernel* kernel);
const Kernel& kernel();
void setRoot(const std::string& root);
std::string root();

}  // namespace tarnix::evdev
