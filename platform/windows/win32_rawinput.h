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
#include "win32_rawinput_reports.h"

namespace tarnix {

// One thread owns the mice's raw input from start to stop: the shell's, which registers it for a
// message-only window of its own, reads it in batches and hands each batch to the hub, whose
// events wake the pump. Nothing of it is ever handed to another thread.
class Win32RawInputShell final : public hub::Shell {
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
    // Buffered reads per wake before the shell's thread goes on to its messages and its stop
    // signal: a flood of reports must not keep it from stopping.
    static constexpr int kReadsPerWake = 8;

    // Where the process's registration for the mice stands, as the shell's thread last saw it.
    enum class Registration { Ours, TakenOver };

    // While the cursor is held, the foreground is also compared at this interval: Wine 8
    // delivers no WinEvents, so the foreground hook alone would notice nothing there.
    static constexpr UINT_PTR kForegroundTimer = 1;
    static constexpr UINT kForegroundTimerMs = 50;
    // The registration is looked at on this timer, held or not: a take-over, a window that lets
    // go and a removal are seen within a second.
    static constexpr UINT_PTR kRegistrationTimer = 2;
    static constexpr UINT kRegistrationTimerMs = 500;

    static DWORD WINAPI threadMain(void* self);
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wp, LPARAM lp);
    static void CALLBACK foregroundChanged(HWINEVENTHOOK hook, DWORD event, HWND window,
                                           LONG object, LONG child, DWORD thread, DWORD time);

    // On the shell's thread.
    bool open();
    void run();
    void close();
    // The mice registered for the shell's window, with the flags that the hold asks for.
    bool registerMice();
    // The process's registration for the mice: false when there is none.
    static bool registration(RAWINPUTDEVICE& out);
    // Looks at the registration: left to another window that holds it, said once a take-over;
    // made again, and said, when nobody holds it (removed, or naming a window that is gone).
    void lookAtRegistration();
    void giveRegistrationBack();
    // The confinement, taken again when something else lifted or moved it while held.
    void keepCursorHeld();
    void arrived(HANDLE device);
    void heldChanged();
    // At most reads buffered reads of the thread's queue, handed to the hub.
    void readBuffered(int reads);
    void readOne(HRAWINPUT input);
    void deliver(const BYTE* records, size_t size, UINT count, bool& layout64);
    void removed(HANDLE device);
    void deviceChange(WPARAM change, HANDLE device);
    void checkForeground();
    // What a device's held primary and secondary buttons were pressed as.
    HeldButtons& heldButtons(HANDLE device);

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
    // The process's registration before this shell's, given back at stop if its window is still
    // there.
    bool hadRegistration_ = false;
    RAWINPUTDEVICE savedRegistration_ = {};
    // The shell's thread only, from here to buttons_.
    Registration registration_ = Registration::Ours;
    bool removalSaid_ = false;
    bool deviceLessSaid_ = false;
    // Devices that Raw Input said are gone: what is still queued of them reaches no mouse.
    std::vector<HANDLE> removed_;
    std::vector<uint64_t> buffer_;  // for GetRawInputBuffer, which wants it 8-byte aligned
    std::vector<std::pair<HANDLE, HeldButtons>> buttons_;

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
    // Whether the hold is for the foreground, which is then watched; mice held in the background
    // alone lose nothing with it.
    std::atomic<bool> heldForForeground_{true};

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
