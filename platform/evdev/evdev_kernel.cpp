#include "evdev_kernel.h"

#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace tarnix::evdev {

namespace {

const Kernel kSystem = {
    [](const char* path, int flags) { return ::open(path, flags); },
    [](int fd) { return ::close(fd); },
    [](int fd, void* buffer, size_t size) { return ::read(fd, buffer, size); },
    [](int fd, int on) { return ::ioctl(fd, EVIOCGRAB, on); },
    [](int fd, uint8_t* bits, size_t size) { return ::ioctl(fd, EVIOCGKEY(size), bits); },
    [](int fd, unsigned axis, input_absinfo* info) { return ::ioctl(fd, EVIOCGABS(axis), info); },
    [](int fd, int clockId) { return ::ioctl(fd, EVIOCSCLOCKID, &clockId); },
};

std::atomic<const Kernel*> current{&kSystem};
std::mutex rootLock;
// A test that runs a whole JVM over a root folder of its own names it in the environment.
std::string initialRoot() {
    const char* r = std::getenv("TARNIX_EVDEV_ROOT");
    return r != nullptr && r[0] != '\0' ? r : "/";
}
std::string rootFolder = initialRoot();

}  // namespace

const Kernel& systemKernel() { return kSystem; }

void setKernel(const Kernel* k) { current.store(k != nullptr ? k : &kSystem, std::memory_order_release); }
const Kernel& kernel() { return *current.load(std::memory_order_acquire); }

void setRoot(const std::string& r) {
    std::lock_guard<std::mutex> lock(rootLock);
    rootFolder = r.empty() ? "/" : r;
}

std::string root() {
    std::lock_guard<std::mutex> lock(rootLock);
    return rootFolder;
}

}  // namespace tarnix::evdev
