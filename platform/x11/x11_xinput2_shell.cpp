// The X Input 2 shell around the device hub. Raw events come from every slave device, whoever
// has the focus, so the shell reads them with a connection of its own, and answers the hub's
// questions on a second connection that any thread may use: xcb is thread-safe, but a thread that
// waited for a reply on the reading connection would take events off its socket without waking
// the reader. While a pump runs, the pump reads the connection itself, in its own wait (a pump
// source), so that no thread stands between the server and it; the shell's thread then keeps
// what must stay off the pump (the grabs, the device list, both round trips) and takes the
// reading back when no pump runs, or when the pump has not come for a while (a listener slower
// than the stream), so that the server never holds more than that while of it. xcb rather than
// Xlib: an Xlib error would reach the process-wide error handler, which belongs to AWT in a JVM;
// xcb answers each request on its own.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "../../input/diagnostics.h"
#include "../hub/device_hub.h"
#include "../posix/posix_events.h"
#include "x11_xinput2.h"
#include "x11_xinput2_devices.h"
#include "x11_xinput2_reports.h"
#include "x11_windows.h"

namespace tarnix {

namespace {

std::atomic<bool> takesXtest{false};

struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

constexpr uint32_t kRawEvents = XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS |
                                XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE;
// A grab on the bound window asks for no event at all: the window gets no ordinary pointer event
// from a held device, and its raw events keep coming, once, through the selection on the root.
// (A grab that asked for raw events would have each of them twice; one on the root window would
// have them through the grab only.)
constexpr uint32_t kNoEvents = 0;
// How often a device is tried again whose grab another client's grab refused.
constexpr int kGrabRetryMs = 100;
// While input comes and a pump reads it, how long the thread lets it wait for the pump before it
// takes it in itself.
constexpr int kTakeOverMs = 20;

// A connection to the display that speaks X Input 2.2 (from 2.1 on, raw events keep coming
// while a device is grabbed); nullptr when there is none.
xcb_connection_t* connectXInput2(xcb_window_t& root, x11::ScreenSize& screen, uint8_t& opcode) {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return nullptr;
    }
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem > 0; ++i) xcb_screen_next(&it);
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_input_id);
    Reply<xcb_input_xi_query_version_reply_t> version(
        ext != nullptr && ext->present ? xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr)
                                       : nullptr);
    if (it.rem == 0 || !version || version->major_version < 2 ||
        (version->major_version == 2 && version->minor_version < 2)) {
        xcb_disconnect(c);
        return nullptr;
    }
    root = it.data->root;
    screen = {it.data->width_in_pixels, it.data->height_in_pixels};
    opcode = ext->major_opcode;
    return c;
}

class XInput2Shell final : public hub::Shell, private PumpSource {
public:
    ~XInput2Shell() override {
        stop();
        if (wake_ >= 0) close(wake_);
        if (drainNow_ >= 0) close(drainNow_);
        if (events_ != nullptr) xcb_disconnect(events_);
        if (queries_ != nullptr) xcb_disconnect(queries_);
    }

    bool connect() {
        xcb_window_t root = 0;
        x11::ScreenSize screen;
        queries_ = connectXInput2(root_, screen_, opcode_);
        events_ = connectXInput2(root, screen, opcode_);
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        drainNow_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (queries_ == nullptr || events_ == nullptr || wake_ < 0 || drainNow_ < 0) return false;
        wmState_ = x11::wmStateAtom(queries_);
        atoms_ = x11::propertyAtoms(queries_);
        return true;
    }

    bool start(hub::Hub& hub) override {
        hub_ = &hub;
        struct {
            xcb_input_event_mask_t head;
            uint32_t bits;
        } mask = {{XCB_INPUT_DEVICE_ALL, 1},
                  kRawEvents | XCB_INPUT_XI_EVENT_MASK_HIERARCHY};
        Reply<xcb_generic_error_t> error(
            xcb_request_check(events_, xcb_input_xi_select_events_checked(events_, root_, 1, &mask.head)));
        if (error) {
            diag("X Input 2 raw events cannot be selected (error %d)\n", error->error_code);
            return false;
        }
        loadTracks();
        thread_ = std::thread([this] { run(); });
        addPumpSource(*this);
        return true;
    }

    void stop() override {
        if (!thread_.joinable()) return;
        // First: after it no pump drains the connection.
        removePumpSource(*this);
        stopping_.store(true, std::memory_order_release);
        wake();
        thread_.join();
    }

    // From memory: the reader keeps the list as the hierarchy changes, so that a rescan, which
    // runs on the pump's thread, costs no round trip to the server, during which nothing would
    // be delivered.
    std::vector<hub::SourceInfo> attachedMice() override {
        const bool xtest = takesXtest.load(std::memory_order_relaxed);
        std::vector<x11::Pointer> pointers;
        std::vector<x11::DeviceProperties> properties;
        std::string leftOut;
        int notNamed = 0;
        bool sayLeftOut = false;
        {
            std::lock_guard<std::mutex> lock(pointersLock_);
            for (size_t i = 0; i < pointers_.size(); ++i) {
                if (pointers_[i].xtest && !xtest) {
                    // Names up to what one line holds; the rest counted.
                    if (leftOut.size() + pointers_[i].name.size() < 120) {
                        leftOut += (leftOut.empty() ? "\"" : ", \"") + pointers_[i].name + "\"";
                    } else {
                        ++notNamed;
                    }
                    continue;
                }
                pointers.push_back(pointers_[i]);
                properties.push_back(properties_[i]);
            }
            // Said once for each set of devices left out: the first thing a developer drives on
            // Xvfb or in CI (xdotool) moves exactly these, and would otherwise see nothing.
            if (notNamed > 0) leftOut += " and " + std::to_string(notNamed) + " more";
            sayLeftOut = leftOut != leftOutSaid_;
            leftOutSaid_ = leftOut;
        }
        if (sayLeftOut && !leftOut.empty()) {
            diag("XTEST pointers left out (%s): what XTest drives (xdotool, java.awt.Robot) reaches no "
                 "mouse; -Dovenna.tarnix.mouse.xtest=true takes them\n",
                 leftOut.c_str());
        }
        // Not the device id: the server gives a removed device's id to the next device added.
        const std::vector<std::string> keys = x11::pointerKeys(pointers, properties);
        std::vector<hub::SourceInfo> mice;
        for (size_t i = 0; i < pointers.size(); ++i) {
            hub::SourceInfo info{pointers[i].id, keys[i], pointers[i].name};
            info.productName = pointers[i].name;
            info.vendorId = properties[i].vendorId;
            info.productId = properties[i].productId;
            info.absolute = pointers[i].x.absolute;
            mice.push_back(std::move(info));
        }
        return mice;
    }

    HResult checkWindow(WindowHandle window) override {
        if (window == 0) return di::kInvalidArg;
        return frameOf(window) != XCB_WINDOW_NONE ? di::kOk : di::kHandle;
    }

    bool isForeground(WindowHandle window) override {
        const xcb_window_t frame = frameOf(window);
        const bool foreground = frame != XCB_WINDOW_NONE && x11::hasInputFocus(queries_, frame);
        if (foreground) {
            // What the devices did before the answer is taken in first, while the device object
            // that asks is not acquired yet: input made while the window was behind must not
            // count once it is in front, whichever thread was to read it and however late.
            std::lock_guard<std::mutex> lock(readLock_);
            takeAndDeliver(true);
        }
        return foreground;
    }

    void holdChanged() override {
        holdStale_.store(true, std::memory_order_release);
        wake();
    }

private:
    xcb_window_t frameOf(WindowHandle window) {
        return x11::frameOfHandle(queries_, wmState_, window);
    }

    static void signal(int fd) {
        const uint64_t one = 1;
        // Only a full counter refuses, and a full counter wakes the poll as well.
        [[maybe_unused]] ssize_t n = write(fd, &one, sizeof one);
    }
    static void consume(int fd) {
        uint64_t count = 0;
        [[maybe_unused]] ssize_t n = read(fd, &count, sizeof count);
    }
    void wake() { signal(wake_); }

    // --- the pump's, as a pump source ---

    int files(int* fds, int max) override {
        if (max < 2 || lost_.load(std::memory_order_acquire)) return 0;
        fds[0] = xcb_get_file_descriptor(events_);
        // Set by the thread when its round trips may have left events in xcb's queue, which
        // the socket would never show.
        fds[1] = drainNow_;
        return 2;
    }

    void drain(unsigned ready) override {
        std::lock_guard<std::mutex> lock(readLock_);
        if ((ready & 2u) != 0) consume(drainNow_);
        drains_.fetch_add(1, std::memory_order_seq_cst);
        if (!takeOverWatch_.exchange(true, std::memory_order_seq_cst)) wake();
        takeAndDeliver(true);
        // The round trips that a batch calls for are the thread's; so is a lost connection.
        if (tracksStale_.load(std::memory_order_acquire) || xcb_connection_has_error(events_)) {
            if (xcb_connection_has_error(events_)) lost_.store(true, std::memory_order_release);
            wake();
        }
    }

    void covered(bool byPump) override {
        covered_.store(byPump, std::memory_order_release);
        // A pump that starts is not in its wait yet: the thread watches until it is.
        if (byPump) takeOverWatch_.store(true, std::memory_order_seq_cst);
        wake();
    }

    // The pump reads the connection only in its wait; out of it, the thread watches, and takes
    // the reading over when the pump stays out, until the pump waits again.
    void waiting(bool inWait) override {
        pumpWaits_.store(inWait, std::memory_order_seq_cst);
        if (inWait) {
            // The thread owns the reading: it lets go once it sees the pump back.
            if (threadReads_.load(std::memory_order_seq_cst)) wake();
        } else if (!takeOverWatch_.exchange(true, std::memory_order_seq_cst)) {
            // After a quiet spell the thread sleeps without a watch: it watches from now on.
            wake();
        }
    }

    // --- the thread's own ---

    void run() {
        uint64_t drainsSeen = 0;
        bool noticed = false;  // the lists were read again after a device came or went
        while (!stopping_.load(std::memory_order_acquire)) {
            bool pumpReads = false;
            bool watch = false;
            bool retry = false;
            // The library counts the mice again at once, and asks this shell; also after a batch
            // that the loop goes on from at once.
            if (std::exchange(noticed, false)) hub_->devicesChanged();
            // A mouse that is read holds as many samples as the hub keeps: what comes meanwhile
            // waits in the server's buffer, not in ours, until the pump has read some.
            hub_->awaitRoom();
            {
                std::lock_guard<std::mutex> lock(readLock_);
                pumpReads = covered_.load(std::memory_order_acquire) && !lost_.load(std::memory_order_acquire);
                bool talked = false;
                if (holdStale_.exchange(false, std::memory_order_acq_rel)) {
                    applyHold();
                    talked = true;
                }
                if (tracksStale_.load(std::memory_order_acquire)) {
                    loadTracks();
                    talked = true;
                    // Only now does attachedMice answer with the device that came or went.
                    noticed |= hierarchyChanged_.exchange(false, std::memory_order_acq_rel);
                }
                if (!pumpReads) {
                    if (takeAndDeliver(false)) continue;
                } else if (talked) {
                    signal(drainNow_);
                }
                if (xcb_connection_has_error(events_)) {
                    // Nothing will come from any device again: they are gone as unplugged ones are.
                    lost_.store(true, std::memory_order_release);
                    diag("The X connection for mouse input was lost\n");
                    hub::Hub::Batch batch(*hub_);
                    for (const auto& track : tracks_) batch.removed(track.first);
                    break;
                }
                // What it delivered may call for round trips (a focus change, a device gone),
                // which the next round makes at once.
                if (pumpReads && takeOverWhenDue(drainsSeen)) continue;
                watch = pumpReads && !threadReads_.load(std::memory_order_seq_cst) &&
                        takeOverWatch_.load(std::memory_order_seq_cst);
                retry = !refused_.empty();
            }
            if (std::exchange(noticed, false)) hub_->devicesChanged();
            xcb_flush(events_);
            pollfd fds[2] = {{wake_, POLLIN, 0}, {xcb_get_file_descriptor(events_), POLLIN, 0}};
            // A device that another client held when it was to be grabbed is tried again.
            int timeout = retry ? kGrabRetryMs : -1;
            if (watch) timeout = timeout < 0 ? kTakeOverMs : std::min(timeout, kTakeOverMs);
            const bool readsSocket = !pumpReads || threadReads_.load(std::memory_order_seq_cst);
            const int ready = poll(fds, readsSocket ? 2 : 1, timeout);
            if (ready < 0 && errno != EINTR) {
                diag("Waiting for X input failed\n");
                break;
            }
            if (ready == 0 && retry) holdStale_.store(true, std::memory_order_release);
            if (fds[0].revents & POLLIN) consume(wake_);
        }
        std::lock_guard<std::mutex> lock(readLock_);
        for (uint16_t device : grabbed_) xcb_input_xi_ungrab_device(events_, XCB_CURRENT_TIME, device);
        grabbed_.clear();
        xcb_flush(events_);
    }

    // While a pump covers the connection, whose reading it is: the pump's while it waits, the
    // thread's from the moment the pump has been out of its wait for a whole while (a listener
    // that takes its time, a rebuild) until the pump waits again, so that nothing the server
    // sends (a press, a focus change, a device removed) waits for the pump's return. Under
    // readLock_, on the thread.
    bool takeOverWhenDue(uint64_t& drainsSeen) {
        if (threadReads_.load(std::memory_order_seq_cst)) {
            if (pumpWaits_.load(std::memory_order_seq_cst)) {
                threadReads_.store(false, std::memory_order_seq_cst);
                drainsSeen = drains_.load(std::memory_order_seq_cst);
                return false;
            }
            return takeAndDeliver(false);
        }
        if (!takeOverWatch_.load(std::memory_order_seq_cst)) return false;
        const uint64_t drains = drains_.load(std::memory_order_seq_cst);
        if (drains != drainsSeen) {
            drainsSeen = drains;
            return false;
        }
        // No drain for a whole while. Said before the pump's state is looked at, so that a pump
        // that comes back meanwhile sees it and wakes the thread (waiting).
        threadReads_.store(true, std::memory_order_seq_cst);
        if (!pumpWaits_.load(std::memory_order_seq_cst)) return takeAndDeliver(false);
        threadReads_.store(false, std::memory_order_seq_cst);
        // The pump waits, and so reads what comes; what it has not come for is taken in here.
        if (takeAndDeliver(false)) return true;
        takeOverWatch_.store(false, std::memory_order_seq_cst);
        // A drain, or a pump that left its wait, came meanwhile and found the watch still on.
        if (drains_.load(std::memory_order_seq_cst) != drains || !pumpWaits_.load(std::memory_order_seq_cst)) {
            takeOverWatch_.store(true, std::memory_order_seq_cst);
        }
        return false;
    }

    // What the connection holds, delivered as one batch; false when it held nothing. Under
    // readLock_, on the pump's thread or the shell's.
    bool takeAndDeliver(bool onPump) {
        // Kept from one batch to the next, so that a batch allocates nothing of its own.
        batch_.clear();
        while (xcb_generic_event_t* e = xcb_poll_for_event(events_)) batch_.emplace_back(e);
        if (batch_.empty()) return false;
        deliver(batch_, onPump);
        batch_.clear();
        return true;
    }

    // The devices' valuators after a change of the hierarchy; a device that stays keeps the
    // fraction of motion and the position that it has not reported yet.
    void loadTracks() {
        std::unordered_map<uint16_t, x11::Track> tracks;
        std::vector<x11::Pointer> pointers = x11::queryPointers(events_);
        for (const x11::Pointer& p : pointers) {
            x11::Track track = x11::trackFor(p);
            track.buttonMap = x11::buttonMap(events_, p);
            auto kept = tracks_.find(p.id);
            if (kept != tracks_.end()) {
                track.restX = kept->second.restX;
                track.restY = kept->second.restY;
                track.restWheel = kept->second.restWheel;
                track.restHWheel = kept->second.restHWheel;
                track.x.value = kept->second.x.value;
                track.lastTimeNs = kept->second.lastTimeNs;
                track.y.value = kept->second.y.value;
            }
            tracks.emplace(p.id, track);
        }
        std::vector<x11::DeviceProperties> properties;
        for (const x11::Pointer& p : pointers) properties.push_back(x11::deviceProperties(events_, atoms_, p.id));
        tracks_.swap(tracks);
        tracksStale_.store(false, std::memory_order_release);
        std::lock_guard<std::mutex> lock(pointersLock_);
        pointers_.swap(pointers);
        properties_.swap(properties);
    }

    // One batch of what the server sent: every report in order, and a focus loss where it
    // happened, so that reports before it still count and none after it does.
    void deliver(const std::vector<Reply<xcb_generic_event_t>>& events, bool onPump) {
        // The focus is asked for before the batch holds the hub: a round trip under its lock
        // would hold up every other device operation.
        const bool focusEvent = std::any_of(events.begin(), events.end(), [](const Reply<xcb_generic_event_t>& e) {
            const uint8_t type = e->response_type & 0x7F;
            return type == XCB_FOCUS_OUT || type == XCB_FOCUS_IN;
        });
        const bool lost = focusEvent && watched_ != 0 && !x11::hasInputFocus(queries_, watched_);
        bool holdAffected = false;
        {
            // Never waits for room here, under readLock_, which the pump may need to make it: the
            // thread waits before it reads (run), the pump reads what it delivered next.
            hub::Hub::Batch batch(*hub_, false);
            bool lossDelivered = false;
            for (const Reply<xcb_generic_event_t>& e : events) {
                const uint8_t type = e->response_type & 0x7F;
                if (type == XCB_FOCUS_OUT || type == XCB_FOCUS_IN) {
                    if (lost && !lossDelivered) {
                        batch.foregroundLost();
                        lossDelivered = true;
                        holdAffected = true;
                    }
                } else if (type == XCB_GE_GENERIC) {
                    holdAffected |= deliverXInput(batch, reinterpret_cast<const xcb_ge_generic_event_t*>(e.get()));
                } else if (type == XCB_MAPPING_NOTIFY &&
                           reinterpret_cast<const xcb_mapping_notify_event_t*>(e.get())->request == XCB_MAPPING_POINTER) {
                    // The user mapped the core pointer's buttons anew: read the maps again.
                    tracksStale_ = true;
                }
            }
        }
        if (!holdAffected) return;
        // Grabs are round trips: on the pump's thread they are left to the shell's.
        if (onPump) {
            holdStale_.store(true, std::memory_order_release);
            wake();
        } else {
            applyHold();
        }
    }

    // True when the event removed a device.
    bool deliverXInput(hub::Hub::Batch& batch, const xcb_ge_generic_event_t* e) {
        if (e->extension != opcode_) return false;
        switch (e->event_type) {
            case XCB_INPUT_RAW_MOTION:
            case XCB_INPUT_RAW_BUTTON_PRESS:
            case XCB_INPUT_RAW_BUTTON_RELEASE: {
                const auto* raw = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(e);
                // A master pointer repeats its slave's raw events under its own id.
                if (raw->deviceid != raw->sourceid) return false;
                auto track = tracks_.find(raw->sourceid);
                if (track == tracks_.end()) return false;
                hub::Report report;
                const bool any = e->event_type == XCB_INPUT_RAW_MOTION
                                     ? x11::motionReport(raw, track->second, screen_, report)
                                     : x11::deviceButtonReport(raw->detail, e->event_type == XCB_INPUT_RAW_BUTTON_PRESS,
                                                               track->second, report);
                if (any) {
                    report.timeNs = std::max(x11::eventTimeNs(raw->time, monotonicNs()), track->second.lastTimeNs);
                    track->second.lastTimeNs = report.timeNs;
                    batch.report(raw->sourceid, report);
                }
                return false;
            }
            case XCB_INPUT_HIERARCHY: {
                const auto* h = reinterpret_cast<const xcb_input_hierarchy_event_t*>(e);
                const xcb_input_hierarchy_info_t* infos = xcb_input_hierarchy_infos(h);
                const int n = xcb_input_hierarchy_infos_length(h);
                bool removed = false;
                for (int i = 0; i < n; ++i) {
                    // A disabled device delivers nothing more: it is gone as an unplugged one is.
                    if ((infos[i].flags & (XCB_INPUT_HIERARCHY_MASK_SLAVE_REMOVED |
                                           XCB_INPUT_HIERARCHY_MASK_DEVICE_DISABLED)) == 0) {
                        continue;
                    }
                    batch.removed(infos[i].deviceid);
                    // The server ends the grab of a removed device itself.
                    grabbed_.erase(infos[i].deviceid);
                    refused_.erase(infos[i].deviceid);
                    removed = true;
                }
                tracksStale_.store(true, std::memory_order_release);
                hierarchyChanged_.store(true, std::memory_order_release);
                return removed;
            }
            default:
                return false;
        }
    }

    // Grabs the devices that acquired exclusive device objects read, on the bound window, and
    // lets go of the others; watches the bound window's focus.
    void applyHold() {
        hub::Hold hold = hub_->hold();
        if (hold.window != boundWindow_) {
            boundWindow_ = hold.window;
            for (uint16_t device : grabbed_) xcb_input_xi_ungrab_device(events_, XCB_CURRENT_TIME, device);
            grabbed_.clear();
            // The focus and the grabs are the top-level window's, also when a client area is bound.
            watched_ = frameOf(hold.window);
            if (watched_ != XCB_WINDOW_NONE && !watchFocus(watched_)) {
                hub::Hub::Batch batch(*hub_);
                batch.foregroundLost();
            }
            hold = hub_->hold();
            if (hold.window != boundWindow_) {
                holdStale_.store(true, std::memory_order_release);
                return;
            }
        }
        const xcb_window_t window = watched_;
        std::set<uint16_t> wanted;
        // A shared hold grabs nothing: the raw events on the root tell the mice apart, and
        // the desktop's pointer goes on as before.
        if (window != XCB_WINDOW_NONE && hold.exclusive) {
            for (hub::SourceId source : hold.sources) wanted.insert(static_cast<uint16_t>(source));
        }
        for (auto it = grabbed_.begin(); it != grabbed_.end();) {
            if (wanted.count(*it) != 0) {
                ++it;
                continue;
            }
            xcb_input_xi_ungrab_device(events_, XCB_CURRENT_TIME, *it);
            it = grabbed_.erase(it);
        }
        for (auto it = refused_.begin(); it != refused_.end();) {
            it = wanted.count(*it) == 0 ? refused_.erase(it) : std::next(it);
        }
        for (uint16_t device : wanted) {
            if (grabbed_.count(device) == 0 && grab(device, window)) grabbed_.insert(device);
        }
        xcb_flush(events_);
    }

    // Selects the window's focus changes and answers whether it has the focus now: a focus that
    // went before the selection took effect would never be told of.
    bool watchFocus(xcb_window_t window) {
        x11::selectFocusChange(events_, window);
        return x11::hasInputFocus(queries_, window);
    }

    bool grab(uint16_t device, xcb_window_t window) {
        const uint32_t mask = kNoEvents;
        xcb_generic_error_t* error = nullptr;
        Reply<xcb_input_xi_grab_device_reply_t> reply(xcb_input_xi_grab_device_reply(
            events_,
            xcb_input_xi_grab_device(events_, window, XCB_CURRENT_TIME, XCB_NONE, device, XCB_INPUT_GRAB_MODE_22_ASYNC,
                                     XCB_INPUT_GRAB_MODE_22_ASYNC, XCB_INPUT_GRAB_OWNER_NO_OWNER, 1, &mask),
            &error));
        std::free(error);
        if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS) {
            refused_.erase(device);
            return true;
        }
        // Said once, not at every retry. A grab answered with an error instead of a status is of
        // a device that went meanwhile (its removal is on its way) or a window that did: nothing
        // to say, and tried again until the hierarchy or the hold says otherwise.
        if (refused_.insert(device).second && reply) {
            diag("Could not hold X input device %d for the window (status %d); trying again\n", int(device),
                 int(reply->status));
        }
        return false;
    }

    hub::Hub* hub_ = nullptr;
    xcb_connection_t* queries_ = nullptr;
    xcb_connection_t* events_ = nullptr;
    xcb_window_t root_ = 0;
    x11::ScreenSize screen_;
    uint8_t opcode_ = 0;
    xcb_atom_t wmState_ = XCB_ATOM_NONE;
    int wake_ = -1;
    int drainNow_ = -1;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> holdStale_{false};
    // The slave pointers as the reader last listed them, for attachedMice on any thread.
    std::mutex pointersLock_;
    // The XTEST pointers last said to be left out, under pointersLock_.
    std::string leftOutSaid_;
    std::vector<x11::Pointer> pointers_;
    std::vector<x11::DeviceProperties> properties_;  // pointers_'s, index by index

    std::atomic<bool> covered_{false};      // a pump reads the connection
    std::atomic<bool> lost_{false};         // the connection is gone
    std::atomic<uint64_t> drains_{0};       // the pump's drains so far
    // The thread watches that the pump takes what comes: on whenever the pump is out of its wait.
    std::atomic<bool> takeOverWatch_{true};
    std::atomic<bool> pumpWaits_{false};      // the covering pump is in its wait
    std::atomic<bool> threadReads_{false};    // the pump stayed out of its wait: the thread reads
    std::atomic<bool> tracksStale_{false};
    // A device came or went: once the lists are read again, the library is told.
    std::atomic<bool> hierarchyChanged_{false};

    // Under readLock_: whoever reads the connection, the pump or the thread, holds it, so that
    // batches are delivered whole and in order.
    std::mutex readLock_;
    std::vector<Reply<xcb_generic_event_t>> batch_;
    std::unordered_map<uint16_t, x11::Track> tracks_;
    x11::PropertyAtoms atoms_;  // set once, before the shell is handed on
    std::set<uint16_t> grabbed_;
    std::set<uint16_t> refused_;  // wanted, not grabbed
    WindowHandle boundWindow_ = 0;
    xcb_window_t watched_ = 0;  // boundWindow_'s top-level window
};

HResult createXInput2(ModuleHandle, uint32_t version, InputInterface** out) {
    if (out == nullptr) return di::kInvalidArg;
    auto shell = std::make_unique<XInput2Shell>();
    if (!shell->connect()) {
        diag("No X display with X Input 2.2 for mouse input\n");
        return di::kFail;
    }
    return hub::createInterface(std::move(shell), posixServices, version, out);
}

}  // namespace

const DirectInput8& xinput2DirectInput8() {
    static const DirectInput8 operations = hub::operations(createXInput2);
    return operations;
}

void setXInput2TakesXtest(bool takes) { takesXtest.store(takes, std::memory_order_relaxed); }

}  // namespace tarnix
