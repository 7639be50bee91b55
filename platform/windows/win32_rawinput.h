// The Raw Input shell around the device hub: a thread of its own with a message-only window that
// reads WM_INPUT in batches and hands the reports to the hub, the list of raw mice, the window
// questions of an exclusive mouse, and the cursor held inside the bound window while acquired.
#pragma once

#include <windows.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "../hub/device_hub.h"
#include "win32_platform.h"

namespace tarnix {

// While a pump runs, the mice's raw input goes to a window of the pump's own thread, which reads
// it in its wait and hands it to the hub: one thread wakes per batch, not two. A pump kept away
// from its wait (a listener slower than the stream) would leave the stream in its thread's
// queue, which only that thread can read: after kTakeBackMs the shell's thread takes the
// reading back, and holds what it reads until the pump has taken in what its queue still had,
// so that every mouse's reports reach the hub in the order they came.
class Win32RawInputShell final : public hub::Shell, private PumpReader {
public:
    Win32RawInputShell() = default;
    ~Win32RawInputShell() override;
    Win32RawInputShell(const Win32RawInputShell&) = delete;
    Win32RawInputShell& operator=(const Win32RawInputShell&) = delete;

    bool start(hub::Hub& hub) override;
    void stop() override;
    std::vector<hub::SourceInfo> attachedMice() override;
    HResult checkWindow(WindowHandle window) override;
    bool isForeground(WindowHandle window) override;
    void holdChanged() override;

private:
    // Asks the shell's thread to register again, with legacy messages or without: the
    // registration names its window, so it is made there.
    static constexpr UINT kRegisterAgain = WM_APP + 1;
    // Buffered reads per wake before a reader goes on to its messages, and the shell's thread
    // to its stop signal: a flood of reports must not keep it from stopping.
    static constexpr int kReadsPerWake = 8;
    // From the pump's thread to the shell's: a pump waits and can read (kCover), a pump stops
    // (kUncover), the pump has taken in what its queue held after a take-back (kFlush).
    static constexpr UINT kCover = WM_APP + 2;
    static constexpr UINT kUncover = WM_APP + 3;
    static constexpr UINT kFlush = WM_APP + 4;
    // From the shell's thread to the pump's window: look at who reads now.
    static constexpr UINT kLook = WM_APP + 5;
    // How long a pump may stay away from its wait, while it reads, before the shell's thread
    // takes the reading back.
    static constexpr LONGLONG kTakeBackMs = 20;
    // What the shell holds while the pump's queue is still to be taken in, at most: beyond it the
    // shell reads no more, and the input system keeps the rest.
    static constexpr size_t kMaxHeld = 65536;

    // Who reads the mice's raw input: the shell's thread, a pump on its own thread, or the shell
    // again after a take-back while the pump's queue may still hold older reports.
    enum Reader : int { kShellReads, kPumpReads, kReturning };

    // A report, or a device gone, held back during a take-back.
    struct HeldBack {
        hub::SourceId source;
        hub::Report report;
        bool removal;
    };

    // The pump's side, on its thread.
    void pumpStarted() override;
    void pumpStopped() override;
    bool drain() override;
    bool takeIn() override;
    void sleeping(bool asleep) override;
    void pumpMessage(const MSG& msg);
    // The take-back timer, set to look in kTakeBackMs whether the pump has slept since sleeps.
    void setTakeBackTimer(uint64_t sleeps);

    // The shell's side of the change of readers, on its thread.
    void coverByPump();
    void takeBack();
    void takeBackDue();
    void flushHeldBack();
    void holdBack(const HeldBack& held);
    bool holdsTooMuch() const { return heldBack_.size() >= kMaxHeld; }
    // The window that the registration names while this shell has it.
    HWND target() const;
    bool ours(HWND window) const;
    // While the cursor is held, the foreground is also compared at this interval: Wine 8
    // delivers no WinEvents, so the foreground hook alone would notice nothing there.
    static constexpr UINT_PTR kForegroundTimer = 1;
    static constexpr UINT kForegroundTimerMs = 50;
    // The registration is looked at every this many ticks: a take-over is said within a second.
    static constexpr unsigned kRegistrationTicks = 20;

    static DWORD WINAPI threadMain(void* self);
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wp, LPARAM lp);
    static void CALLBACK foregroundChanged(HWINEVENTHOOK hook, DWORD event, HWND window,
                                           LONG object, LONG child, DWORD thread, DWORD time);

    // On the shell's thread.
    bool open();
    void run();
    void close();
    bool registerMice(bool noLegacy);
    // The process's registration for the mice: false when there is none.
    static bool registration(RAWINPUTDEVICE& out);
    // Whether the registration is this shell's, made again when another window took it and
    // let go; said once when another window of the process has taken it.
    bool ownsRegistration();
    void giveRegistrationBack();
    // The confinement, taken again when something else lifted or moved it while held.
    void keepCursorHeld();
    void arrived(HANDLE device);
    void heldChanged();
    void readBuffered();
    // What the calling thread's queue holds, at most reads buffered reads of it, read into
    // buffer in the layout given and kept; false when there was nothing to read.
    bool readQueue(std::vector<uint64_t>& buffer, bool& layout64, bool onPump, int reads);
    void readOne(HRAWINPUT input, bool onPump);
    // Returns the layout that the records showed.
    bool deliver(const BYTE* records, size_t size, UINT count, bool layout64, bool onPump);
    void removed(HANDLE device, bool onPump);
    void deviceChange(WPARAM change, HANDLE device, bool onPump);
    void checkForeground();

    // The cursor held for the window, or given back (window nullptr); with holdMutex_.
    void holdCursor(HWND window);

    // The HID product string of a device, by its interface path; empty where it has none.
    std::string productName(const std::wstring& path, const std::string& key);

    hub::Hub* hub_ = nullptr;
    HMODULE module_ = nullptr;  // the thread's own reference to the library
    HANDLE thread_ = nullptr;
    std::atomic<DWORD> threadId_{0};
    HANDLE ready_ = nullptr;
    HANDLE stopSignal_ = nullptr;
    bool stopping_ = false;  // the shell's thread only
    std::atomic<HWND> window_{nullptr};
    HWINEVENTHOOK foregroundHook_ = nullptr;
    bool wow64_ = false;
    // The process's registration before this shell's, given back at stop.
    bool hadRegistration_ = false;
    RAWINPUTDEVICE savedRegistration_ = {};
    unsigned ticks_ = 0;      // the shell's thread only
    bool takenOver_ = false;  // another window holds the registration
    bool takeOverSaid_ = false;
    std::atomic<bool> deviceLessSaid_{false};
    // Devices that Raw Input said are gone: what is still queued of them reaches no mouse.
    std::mutex removedMutex_;
    std::vector<HANDLE> removed_;
    std::vector<uint64_t> buffer_;  // for GetRawInputBuffer, which wants it 8-byte aligned

    // The reading, shared with a pump.
    std::atomic<int> reader_{kShellReads};
    std::mutex readerMutex_;     // the changes of reader and what decides them
    bool targetIsPump_ = false;  // with readerMutex_: the registration names the pump's window
    bool pumpStopping_ = false;  // with readerMutex_
    std::atomic<HWND> pumpWindow_{nullptr};
    std::vector<uint64_t> pumpBuffer_;  // the pump's thread only
    bool pumpLayout64_ = false;         // the pump's thread only
    std::atomic<bool> pumpDrained_{false};  // since the take-back, the pump's queue is taken in
    // Whether the pump sleeps in its wait, and how often it has gone to sleep: what the take-back
    // timer looks at. The timer is set by the pump as it wakes, when it is not set already, and
    // set again by the shell's thread for as long as the pump is awake.
    std::atomic<bool> pumpAsleep_{false};
    std::atomic<uint64_t> pumpSleeps_{0};
    std::atomic<bool> timerSet_{false};
    std::atomic<uint64_t> sleepsAtTimer_{0};
    HANDLE takeBackTimer_ = nullptr;
    HANDLE uncovered_ = nullptr;  // the registration names the shell's window again
    std::vector<HeldBack> heldBack_;  // the shell's thread only

    std::mutex holdMutex_;
    HWND held_ = nullptr;  // the window the cursor is held in, with holdMutex_
    POINT restore_ = {};   // where the cursor was when the hold began, with holdMutex_
    bool confinedSeen_ = false;  // with holdMutex_: the confinement was seen in place
    bool confines_ = false;      // with holdMutex_: the hold held now confines the cursor
    bool stopped_ = false;  // with holdMutex_: no call into the hub any more
    // What the shell's thread compares the foreground with, and registers for.
    std::atomic<HWND> heldWindow_{nullptr};
    // Whether the hold is exclusive: the cursor confined, the legacy messages held back.
    std::atomic<bool> heldExclusive_{true};

    // The product strings asked for so far, by key: a device's does not change while it is
    // attached, and opening it costs a kernel round trip. hid.dll is loaded from the system
    // folder on first use, and freed with the shell.
    std::mutex namesMutex_;
    std::map<std::string, std::string> productNames_;
    HMODULE hid_ = nullptr;
    bool hidTried_ = false;
};

// The vendor and product ids that a raw device's interface path names; 0 where it names none.
void deviceIds(const std::string& path, uint16_t& vendor, uint16_t& product);

}  // namespace tarnix
