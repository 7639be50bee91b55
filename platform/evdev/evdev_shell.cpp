#include "evdev_shell.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "../../input/diagnostics.h"
#include "evdev_devices.h"
#include "evdev_kernel.h"
#include "evdev_reports.h"

namespace tarnix::evdev {

namespace {

// epoll's tags for what is not a device; devices are tagged with their source id, from 1.
constexpr uint64_t kWakeTag = 0;
constexpr uint64_t kHotPlugTag = UINT64_MAX;
constexpr uint64_t kFocusTag = UINT64_MAX - 1;
// How often a device is tried again whose grab another process holds.
constexpr int kGrabRetryMs = 100;
// Events taken by one read, and reads of one device per wake-up, so that one device that
// reports without pause does not keep the others waiting.
constexpr size_t kEventsPerRead = 64;
constexpr int kReadsPerWake = 8;
// EVIOCGKEY's buffer: every key code.
constexpr size_t kKeyBytes = KEY_MAX / 8 + 1;

struct Axis {
    int32_t min = 0;
    int32_t max = 0;
};

struct Open {
    hub::SourceId id = 0;
    DeviceRecord info;
    int fd = -1;
    // The thread's.
    Decoder decoder;
    bool grabbed = false;
    bool refused = false;  // held elsewhere: tried again
    // The refusal was said: not again until the device has been held, so that a rebuild of the
    // mice or a focus regain does not say it once more.
    bool told = false;
    // The kernel stamps this file's events with CLOCK_MONOTONIC, the hub's clock.
    bool monotonic = false;
    Axis x, y;
};

std::string join(const std::string& root, const std::string& path) {
    if (root.empty() || root == "/") return path;
    return (root.back() == '/' ? root.substr(0, root.size() - 1) : root) + path;
}

int32_t scaled(int32_t v, const Axis& axis, uint32_t span) {
    if (axis.max <= axis.min || span == 0) return v;
    const int64_t clampedV = std::clamp<int64_t>(v, axis.min, axis.max);
    return static_cast<int32_t>((clampedV - axis.min) * int64_t(span - 1) / (int64_t(axis.max) - axis.min));
}

class EvdevShell final : public hub::Shell {
public:
    EvdevShell(std::unique_ptr<Focus> focus) : k_(kernel()), root_(root()), focus_(std::move(focus)) {}

    ~EvdevShell() override {
        stop();
        for (auto& [node, device] : open_) k_.close(device->fd);
        if (inotify_ >= 0) close(inotify_);
        if (wake_ >= 0) close(wake_);
        if (epoll_ >= 0) close(epoll_);
    }

    bool start(hub::Hub& hub) override {
        hub_ = &hub;
        screen_ = focus_->screen();
        epoll_ = epoll_create1(EPOLL_CLOEXEC);
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (epoll_ < 0 || wake_ < 0 || !watch(wake_, kWakeTag)) return false;
        if (!watch(focus_->fd(), kFocusTag)) return false;
        inotify_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        const std::string input = join(root_, "/dev/input");
        // A node appears (IN_CREATE), becomes readable once udev has set its access (IN_ATTRIB),
        // and goes (IN_DELETE).
        if (inotify_ < 0 ||
            inotify_add_watch(inotify_, input.c_str(), IN_CREATE | IN_ATTRIB | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM) < 0 ||
            !watch(inotify_, kHotPlugTag)) {
            diag("Mice plugged in or out are not noticed: %s cannot be watched (%s)\n", "/dev/input", std::strerror(errno));
        }
        thread_ = std::thread([this] { run(); });
        return true;
    }

    void stop() override {
        if (!thread_.joinable()) return;
        stopping_.store(true, std::memory_order_release);
        wake();
        thread_.join();
    }

    std::vector<hub::SourceInfo> attachedMice() override {
        const std::vector<DeviceRecord> listed = listMice(root_);
        std::lock_guard<std::mutex> lock(m_);
        std::vector<hub::SourceInfo> mice;
        std::vector<std::string> denied;
        for (const DeviceRecord& record : listed) {
            int error = 0;
            const Open* device = openLocked(record, &error);
            if (device == nullptr) {
                if (error == EACCES || error == EPERM) denied.push_back(record.node);
                continue;
            }
            hub::SourceInfo info{device->id, device->info.key, device->info.name};
            info.productName = device->info.name;
            info.vendorId = device->info.vendor;
            info.productId = device->info.product;
            info.absolute = device->info.kind == Kind::kAbsolute;
            info.dpi = static_cast<uint32_t>(device->info.resolution.dpi);
            info.reportRateHz = static_cast<uint32_t>(device->info.resolution.reportRateHz);
            mice.push_back(std::move(info));
        }
        std::sort(mice.begin(), mice.end(),
                  [](const hub::SourceInfo& a, const hub::SourceInfo& b) { return a.id < b.id; });
        reportUnreadableLocked(denied, listed.empty(), mice.empty());
        return mice;
    }

    HResult checkWindow(WindowHandle window) override { return focus_->checkWindow(window); }
    bool isForeground(WindowHandle window) override { return focus_->isForeground(window); }

    void holdChanged() override {
        holdStale_.store(true, std::memory_order_release);
        wake();
    }

private:
    bool watch(int fd, uint64_t tag) {
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.u64 = tag;
        return fd >= 0 && epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &e) == 0;
    }

    void wake() {
        const uint64_t one = 1;
        // Only a full counter refuses, and a full counter wakes the thread as well.
        [[maybe_unused]] ssize_t n = write(wake_, &one, sizeof one);
    }

    // Says once what stands in the way: with no mouse to read, one line for all; beside mice that
    // are read, one line for each that may not be. Nothing again for the same mice, so that a
    // rebuild of the mice does not say it once more.
    void reportUnreadableLocked(const std::vector<std::string>& denied, bool noneListed, bool noneRead) {
        if (noneListed) {
            if (!toldNoMouse_) diag("No mouse among the event devices in /dev/input\n");
            toldNoMouse_ = true;
            return;
        }
        toldNoMouse_ = false;
        std::vector<std::string> fresh;
        for (const std::string& node : denied) {
            if (warned_.insert(node).second) fresh.push_back(node);
        }
        if (fresh.empty()) return;
        if (!noneRead || denied.size() == 1) {
            for (const std::string& node : fresh) reportUnreadable("/dev/input/" + node);
            return;
        }
        diag("None of the %zu mice can be read (/dev/input/%s and %zu more: permission denied): add the user to the "
             "\"input\" group, or give access to them with a udev rule, and log in again\n",
             denied.size(), denied.front().c_str(), denied.size() - 1);
    }

    // The open device of a listed mouse, opened now if it is not yet; nullptr when it cannot be
    // read, with the reason in error where it is asked for.
    const Open* openLocked(const DeviceRecord& record, int* error = nullptr) {
        auto it = open_.find(record.node);
        if (it != open_.end()) return it->second.get();
        const std::string path = "/dev/input/" + record.node;
        const int fd = k_.open(join(root_, path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (error != nullptr) *error = errno;
            return nullptr;
        }
        auto device = std::make_unique<Open>();
        device->id = nextId_++;
        device->info = record;
        device->fd = fd;
        device->decoder = Decoder(record.shape);
        // Before anything is read: the switch drops what the kernel queued for the file so far.
        // Where it is refused, the hub stamps each report as it gets it, right after the read.
        device->monotonic = k_.setClock(fd, CLOCK_MONOTONIC) == 0;
        for (const auto& [node, other] : open_) {
            if (other->info.key == device->info.key) device->info.key += "#" + record.node;
        }
        if (record.kind == Kind::kAbsolute) {
            input_absinfo info{};
            if (k_.absInfo(fd, ABS_X, &info) == 0) device->x = {info.minimum, info.maximum};
            if (k_.absInfo(fd, ABS_Y, &info) == 0) device->y = {info.minimum, info.maximum};
        }
        // In the table before epoll can tell the reader of it.
        Open* opened = device.get();
        open_.emplace(record.node, std::move(device));
        if (!watch(fd, opened->id)) {
            k_.close(fd);
            open_.erase(record.node);
            return nullptr;
        }
        warned_.erase(record.node);
        return opened;
    }

    // --- the thread's own ---

    void run() {
        // A hold asked for before the thread ran.
        holdStale_.store(true, std::memory_order_release);
        epoll_event ready[16];
        while (!stopping_.load(std::memory_order_acquire)) {
            if (holdStale_.exchange(false, std::memory_order_acq_rel)) applyHold();
            bool retrying = false;
            {
                std::lock_guard<std::mutex> lock(m_);
                for (const auto& [node, device] : open_) retrying |= device->refused;
            }
            const int n = epoll_wait(epoll_, ready, 16, retrying ? kGrabRetryMs : -1);
            if (n < 0) {
                if (errno == EINTR) continue;
                diag("Waiting for mouse input failed (%s)\n", std::strerror(errno));
                break;
            }
            if (n == 0) holdStale_.store(true, std::memory_order_release);
            std::vector<std::pair<Open*, std::vector<Record>>> reports;
            std::vector<Open*> gone;
            bool focusLost = false;
            bool appeared = false;
            for (int i = 0; i < n; ++i) {
                const uint64_t tag = ready[i].data.u64;
                if (tag == kWakeTag) {
                    uint64_t count = 0;
                    [[maybe_unused]] ssize_t r = read(wake_, &count, sizeof count);
                } else if (tag == kHotPlugTag) {
                    appeared |= hotPlug(gone);
                } else if (tag == kFocusTag) {
                    focusLost |= focusChanged();
                } else if (Open* device = find(tag)) {
                    reports.emplace_back(device, std::vector<Record>{});
                    if (!readDevice(*device, reports.back().second)) gone.push_back(device);
                }
            }
            const bool anyGone = !gone.empty();
            deliver(reports, gone, focusLost);
            // After the batch that counted the gone ones out: the library counts the mice again
            // at once, also when none of them moves.
            if (appeared || anyGone) hub_->devicesChanged();
        }
        // The grabs go with the thread: a device object that outlives it holds nothing.
        std::lock_guard<std::mutex> lock(m_);
        for (auto& [node, device] : open_) {
            if (device->grabbed) k_.grab(device->fd, 0);
            device->grabbed = false;
        }
    }

    Open* find(uint64_t id) {
        std::lock_guard<std::mutex> lock(m_);
        for (auto& [node, device] : open_) {
            if (device->id == id) return device.get();
        }
        return nullptr;
    }

    // Reads what the device has; false when it is gone.
    bool readDevice(Open& device, std::vector<Record>& out) {
        input_event events[kEventsPerRead];
        for (int reads = 0; reads < kReadsPerWake; ++reads) {
            const ssize_t got = k_.read(device.fd, events, sizeof events);
            if (got < 0) {
                if (errno == EAGAIN || errno == EINTR) return true;
                // ENODEV once it is unplugged; anything else leaves it as unreadable.
                return false;
            }
            // An event device gives whole events and never an end of file.
            if (got == 0 || got % ssize_t(sizeof(input_event)) != 0) return false;
            for (ssize_t i = 0; i < got / ssize_t(sizeof(input_event)); ++i) {
                device.decoder.feed(events[i], out);
                if (device.decoder.needsResync()) {
                    uint8_t keys[kKeyBytes] = {};
                    if (k_.keys(device.fd, keys, sizeof keys) < 0) return false;
                    device.decoder.resync(keys, sizeof keys, out);
                    if (device.info.kind == Kind::kAbsolute) {
                        input_absinfo x{}, y{};
                        if (k_.absInfo(device.fd, ABS_X, &x) < 0 || k_.absInfo(device.fd, ABS_Y, &y) < 0) return false;
                        device.decoder.resyncPosition(x.value, y.value, out);
                    }
                }
            }
            if (size_t(got) < sizeof events) return true;
        }
        return true;
    }

    // Nodes that went, or came (opened now, quietly: udev may not have given access yet). True
    // when a mouse was opened.
    bool hotPlug(std::vector<Open*>& gone) {
        alignas(inotify_event) char buffer[4096];
        bool appeared = false;
        for (;;) {
            const ssize_t n = read(inotify_, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + e->len);
                if (e->len == 0 || eventNumber(e->name) < 0) continue;
                if ((e->mask & (IN_DELETE | IN_MOVED_FROM)) != 0) {
                    std::lock_guard<std::mutex> lock(m_);
                    auto it = open_.find(e->name);
                    if (it != open_.end()) gone.push_back(it->second.get());
                } else {
                    appeared = true;
                }
            }
        }
        if (!appeared) return false;
        const std::vector<DeviceRecord> listed = listMice(root_);
        std::lock_guard<std::mutex> lock(m_);
        const size_t before = open_.size();
        for (const DeviceRecord& record : listed) openLocked(record);
        return open_.size() > before;
    }

    // True when the watched window lost the focus.
    bool focusChanged() {
        const bool maybeLost = focus_->drain();
        if (!focus_->alive()) {
            // Nothing more will come from the window system: the window is as good as gone.
            epoll_ctl(epoll_, EPOLL_CTL_DEL, focus_->fd(), nullptr);
            return boundWindow_ != 0;
        }
        return maybeLost && boundWindow_ != 0 && !focus_->focusHeld();
    }

    // Reports first, then the focus loss and the devices gone: what a device read before it went
    // still counts.
    void deliver(std::vector<std::pair<Open*, std::vector<Record>>>& reports, std::vector<Open*>& gone, bool focusLost) {
        // A device can fail its read and lose its node in one wake-up: it goes once.
        std::sort(gone.begin(), gone.end());
        gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
        if (!reports.empty() || !gone.empty() || focusLost) {
            hub::Hub::Batch batch(*hub_);
            for (auto& [device, records] : reports) {
                for (Record& r : records) {
                    if (r.absolute) {
                        r.x = scaled(r.x, device->x, screen_.width);
                        r.y = scaled(r.y, device->y, screen_.height);
                    }
                    hub::Report report = toHubReport(r);
                    if (!device->monotonic) report.timeNs = 0;
                    batch.report(device->id, report);
                }
            }
            if (focusLost) batch.foregroundLost();
            for (Open* device : gone) batch.removed(device->id);
        }
        for (Open* device : gone) {
            // The kernel ended the grab of an unplugged device with the device.
            epoll_ctl(epoll_, EPOLL_CTL_DEL, device->fd, nullptr);
            std::lock_guard<std::mutex> lock(m_);
            k_.close(device->fd);
            open_.erase(device->info.node);
        }
        if (focusLost || !gone.empty()) applyHold();
    }

    // Grabs the devices that acquired exclusive device objects read and lets go of the others;
    // watches the bound window's focus.
    void applyHold() {
        hub::Hold hold = hub_->hold();
        if (hold.window != boundWindow_) {
            boundWindow_ = hold.window;
            ungrabAll();
            if (!focus_->watch(hold.window) && hold.window != 0) {
                hub::Hub::Batch batch(*hub_);
                batch.foregroundLost();
            }
            hold = hub_->hold();
            if (hold.window != boundWindow_) {
                holdStale_.store(true, std::memory_order_release);
                return;
            }
        }
        // A shared hold grabs nothing: the events are read all the same, and the desktop
        // keeps its pointer.
        const std::set<hub::SourceId> wanted =
            hold.window != 0 && hold.exclusive ? std::set<hub::SourceId>(hold.sources.begin(), hold.sources.end()) : std::set<hub::SourceId>{};
        std::vector<Open*> devices;
        {
            std::lock_guard<std::mutex> lock(m_);
            for (auto& [node, device] : open_) devices.push_back(device.get());
        }
        for (Open* device : devices) {
            const bool want = wanted.count(device->id) != 0;
            if (!want) {
                device->refused = false;
                // A release refused (the device went) leaves nothing held either.
                if (device->grabbed) k_.grab(device->fd, 0);
                device->grabbed = false;
            } else if (!device->grabbed) {
                grab(*device);
            }
        }
    }

    void ungrabAll() {
        std::lock_guard<std::mutex> lock(m_);
        for (auto& [node, device] : open_) {
            if (device->grabbed) k_.grab(device->fd, 0);
            device->grabbed = false;
            device->refused = false;
        }
    }

    void grab(Open& device) {
        if (k_.grab(device.fd, 1) == 0) {
            device.grabbed = true;
            device.refused = device.told = false;
            return;
        }
        const int error = errno;
        // Gone: its reads say so, and the device is counted out then.
        if (error == ENODEV) return;
        // Another process's grab ends some time: tried again. Said once, not at every retry.
        if (!device.told) {
            diag("Could not hold the mouse /dev/input/%s for the window (%s)%s\n", device.info.node.c_str(),
                 std::strerror(error), error == EBUSY ? "; trying again" : "");
        }
        device.refused = error == EBUSY;
        device.told = true;
    }

    const Kernel& k_;
    const std::string root_;
    std::unique_ptr<Focus> focus_;
    hub::Hub* hub_ = nullptr;
    ScreenSize screen_;
    int epoll_ = -1;
    int wake_ = -1;
    int inotify_ = -1;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> holdStale_{false};

    std::mutex m_;
    // Opened by either thread, closed by the reading thread only; the records' own fields other
    // than id, info and fd are the reading thread's.
    std::map<std::string, std::unique_ptr<Open>> open_;
    std::set<std::string> warned_;
    bool toldNoMouse_ = false;
    hub::SourceId nextId_ = 1;

    // The thread's.
    WindowHandle boundWindow_ = 0;
};

}  // namespace

void reportUnreadable(const std::string& devicePath) {
    diag("The mouse %s cannot be read (permission denied): add the user to the \"input\" group, or give "
         "access to it with a udev rule, and log in again\n",
         devicePath.c_str());
}

std::unique_ptr<hub::Shell> makeShell(std::unique_ptr<Focus> focus) {
    return std::make_unique<EvdevShell>(std::move(focus));
}

}  // namespace tarnix::evdev
