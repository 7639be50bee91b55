// Mice read one by one from an input system that reports each device's own motion and buttons
// (Raw Input on Windows, X Input 2 on X11), behind the DirectInput 8 operations. The hub is the
// part both share: device objects as DirectInput's immediate mode with the standard mouse format
// has them, the exclusive-foreground rules, and the turning of reports into samples. The input
// system's own part, its Shell, only lists the mice, answers window questions, reads reports on a
// thread of its own and holds the cursor. No platform header here.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../../input/platform.h"

namespace tarnix::hub {

// The input system's name for one device: a Raw Input device handle, an X device id.
using SourceId = uint64_t;

struct SourceInfo {
    SourceId id;
    // Unique and stable while the device stays attached, and the same for the same device the
    // next time it is plugged in where the input system allows: the device's GUID comes from it.
    std::string key;
    std::string displayName;
    // The device's own product name, and its USB or Bluetooth ids, where the input system has
    // them; empty or 0 where not.
    std::string productName = {};
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    bool absolute = false;
    // Counts per inch and reports per second where the input system says them; 0 where not.
    uint32_t dpi = 0;
    uint32_t reportRateHz = 0;
};

// One report of one device, as the input system delivers it. Within one report the releases of
// buttons held come first, then the presses, so that a report that moves a press from one
// button to another is never a chord; a button not held that a report presses and releases is a
// press followed by a release.
struct Report {
    // Relative motion, or with absolute the device's position (in pixels).
    int32_t dx = 0;
    int32_t dy = 0;
    bool absolute = false;
    // Wheel motion in Windows' units: 120 a notch, a fraction of a notch as its 120ths; the
    // vertical wheel positive away from the user, the horizontal one (hwheel) to the right.
    int32_t wheel = 0;
    int32_t hwheel = 0;
    // Bit k: button k went down / up (0 primary, 1 secondary, 2 third, 3 fourth, 4 fifth).
    uint8_t pressed = 0;
    uint8_t released = 0;
    // When the input system delivered it, on the platform's monotonic clock (clockNs), taken
    // when it was read; 0: the hub takes the time as it gets the report.
    int64_t timeNs = 0;
};

// Samples that a device object keeps waiting for reads, beyond the one that is still collecting.
// A button change ends the sample of the motion before it and is a sample of its own, and button
// changes never merge: every press and release reaches a read, in order, however far the reader
// is behind. Only motion merges, summed into the sample that collects it. The queue grows as
// needed; once a device object that is read holds this many, the next batch waits (at its first
// report) until reads have taken it below, so that the input system keeps what comes
// meanwhile in its own buffer. One batch is never cut, so a queue can pass the bound by one
// batch. The system mouse, whose reads nobody waits for, holds the reader back for nothing: past
// the bound its oldest two samples become one, and its reading stays the current state.
constexpr size_t kMaxQueuedSamples = 8192;

// The event of a device object is set when, and only when, a read would give something that the
// reads before it did not: a sample not yet read (new motion, a button change), or a failure not
// yet told (the acquisition lost with the foreground, the device gone once its samples are read).
// So a device object that is not acquired is never woken by reports, a read that leaves samples
// waiting sets the event again, and a read that takes the last one does not. The system mouse is
// never set: it reads every source, and a pump that does not read it must not wake for it.

// What a device object's hold needs now: the window it is bound to and the sources of the
// acquired device objects (the system mouse, which reads every source, is not among them), and
// whether any of them is exclusive. A shared hold watches the window's foreground as an
// exclusive one does, and takes nothing: no grab, no confinement of the cursor, and the
// system's own mouse messages go on.
struct Hold {
    WindowHandle window = 0;
    bool anyAcquired = false;
    bool exclusive = false;
    // Whether any of them is bound for the foreground: a hold in the background alone has no
    // foreground to watch.
    bool foreground = false;
    std::vector<SourceId> sources;
};

class Hub;

// The input system around the hub. The hub never calls it with its lock held, and the shell never
// calls the hub's device operations. Events are set under the hub's lock, so setting one must not
// wait for anything of the shell's.
class Shell {
public:
    virtual ~Shell() = default;

    // Starts the thread that reads the input system and hands its reports to the hub. Called
    // once, by the first enumeration, on the enumerating thread; false when it cannot start.
    virtual bool start(Hub& hub) = 0;
    // Ends that thread and waits for it; after it the shell calls the hub no more.
    virtual void stop() = 0;

    // The mice attached now that deliver input of their own, in an order that stays the same
    // from one call to the next.
    virtual std::vector<SourceInfo> attachedMice() = 0;

    // DirectInput's answer for a window that an exclusive mouse is to be bound to: kOk,
    // kInvalidArg for no window, kHandle for one that is not a top-level window.
    virtual HResult checkWindow(WindowHandle window) = 0;
    // Whether the window is the foreground window, the one with the input focus, now.
    virtual bool isForeground(WindowHandle window) = 0;

    // The hold wanted has changed (a device object acquired or unacquired): read Hub::hold() and
    // apply it, at once or on the shell's thread, but without waiting for that thread.
    virtual void holdChanged() = 0;
};

// The hub's device operations and the shell's entry points. One hub per DirectInput interface.
class Hub {
public:
    Hub(std::unique_ptr<Shell> shell, const PlatformServices& os);
    ~Hub();
    Hub(const Hub&) = delete;
    Hub& operator=(const Hub&) = delete;

    // --- for the shell's thread ---

    // Reports of one batch: takes the hub's lock for the batch and, when it ends, sets the event
    // of every device object that the batch gave something new, once. Batches come one at a time,
    // in the order of the input, from whichever thread the shell reads on (its own, or a pump's).
    // The batch's first report waits while a device object that is read holds kMaxQueuedSamples,
    // with the lock let go meanwhile, and no longer once the hub is being released; a batch
    // without reports never waits, and neither does one made with mayWait false: a batch that a
    // pump delivers on its own thread, which would wait for its own reads, and makes them next.
    class Batch {
    public:
        explicit Batch(Hub& hub, bool mayWait = true);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

        void report(SourceId source, const Report& report);
        // The device is gone: its device objects fail their reads as DirectInput's do for a
        // device that was unplugged, once the samples they still hold have been read.
        void removed(SourceId source);
        // The bound window lost the foreground: every device object bound for the foreground
        // is unacquired.
        void foregroundLost();

    private:
        Hub& hub_;
        std::unique_lock<std::mutex> lock_;
        bool roomChecked_ = false;
    };

    Hold hold() const;

    // Waits, as a batch's first report does, while a device object that is read holds
    // kMaxQueuedSamples, and no longer once the hub is being released: for a shell that must not
    // wait inside a batch, because it holds there what the thread that reads needs.
    void awaitRoom();

    // A device arrived or left (WM_INPUT_DEVICE_CHANGE, XI_HierarchyChanged): the library is told
    // at once. Called without a Batch, from the shell's thread.
    void devicesChanged();

    // --- the DirectInput 8 operations, through hub::operations() ---

    HResult enumDevices(EnumDevicesCallback callback, void* reference);
    HResult createDevice(const Guid& instance, InputDevice** out);
    HResult setDataFormat(InputDevice* device);
    HResult setCooperativeLevel(InputDevice* device, WindowHandle window, uint32_t flags);
    HResult setEventNotification(InputDevice* device, EventHandle event);
    HResult acquire(InputDevice* device);
    HResult unacquire(InputDevice* device);
    HResult release(InputDevice* device);
    HResult getDeviceState(InputDevice* device, uint32_t size, void* state);
    HResult setDeviceChangeNotification(DeviceChangeCallback callback, void* context);
    HResult getDeviceSample(InputDevice* device, MouseSample* sample);
    HResult getNews(InputDevice* const* devices, uint32_t count, uint64_t* news);

    struct Device;

private:
    struct State;

    std::unique_ptr<Shell> shell_;
    const PlatformServices& os_;
    mutable std::mutex m_;
    std::unique_ptr<State> state_;
    std::condition_variable room_;  // with m_: reads made room, or the hub is going
    std::mutex startLock_;
    bool started_ = false;
    // Its own lock: a notice never waits for a batch or a device operation.
    std::mutex noticeLock_;
    DeviceChangeCallback noticeCallback_ = nullptr;
    void* noticeContext_ = nullptr;
};

// The GUID that enumeration reports for a mouse: derived from its key, so that the same mouse
// keeps it from one enumeration to the next.
Guid guidForKey(const std::string& key);
// The system mouse's, DirectInput's GUID_SysMouse.
extern const Guid kSystemMouseGuid;

// The DirectInput 8 operations over hubs. create is the input system's DirectInput8Create: it
// makes the shell and hands it to createInterface.
DirectInput8 operations(HResult (*create)(ModuleHandle, uint32_t, InputInterface**));
HResult createInterface(std::unique_ptr<Shell> shell, const PlatformServices& os, uint32_t version,
                        InputInterface** out);

}  // namespace tarnix::hub
