// Raw Input behind the DirectInput 8 operations: the shell's thread, which reads WM_INPUT for a
// message-only window of its own and hands the reports to the hub, one batch per buffered read.
#include "win32_rawinput.h"

#include <algorithm>

#include "../../input/diagnostics.h"
#include "win32_platform.h"
#include "win32_rawinput_reports.h"

namespace tarnix {

namespace {

const wchar_t kWindowClass[] = L"TarnixRawInput";

// Room for about 1300 mouse records per read: at 24 mice of 8000 reports a second each, a read
// every few milliseconds keeps up.
constexpr size_t kBufferBytes = 64 * 1024;

// Messages per wake before the thread looks at its stop signal again: a flood of reports must
// not keep it from stopping.
constexpr int kMessagesPerWake = 64;

// Buffered reads that a removal takes in before it reaches its device: what was queued before it.
constexpr int kReadsBeforeRemoval = 64;

// Whether a registration names a window that is there: one that names a window destroyed since
// (Wine keeps it, and Windows may) is nobody's. One that names no window follows the keyboard
// focus, and is its maker's.
bool namesALiveWindow(const RAWINPUTDEVICE& r) {
    return r.hwndTarget == nullptr || IsWindow(r.hwndTarget);
}

// The shell whose thread is running: the foreground hook's callback has no context of its own.
// The library makes one DirectInput interface, so there is one at most.
std::atomic<Win32RawInputShell*> runningShell{nullptr};

HResult rawInput8Create(ModuleHandle, uint32_t version, InputInterface** out) {
    return hub::createInterface(std::make_unique<Win32RawInputShell>(), win32Services, version,
                                out);
}

}  // namespace

const DirectInput8 win32RawInput8 = hub::operations(rawInput8Create);

Win32RawInputShell::~Win32RawInputShell() {
    stop();
    if (hid_ != nullptr) FreeLibrary(hid_);
}

bool Win32RawInputShell::start(hub::Hub& hub) {
    if (thread_ != nullptr) return true;
    hub_ = &hub;
    {
        std::lock_guard<std::mutex> lock(holdMutex_);
        stopped_ = false;  // a start that failed before has stopped it
    }
    // The thread's own reference: FreeLibrary cannot unmap the code it runs, and it lets go
    // only as it ends (FreeLibraryAndExitThread).
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCWSTR>(&Win32RawInputShell::threadMain),
                            &module_)) {
        return false;
    }
    ready_ = CreateSemaphoreW(nullptr, 0, 1, nullptr);
    stopSignal_ = CreateSemaphoreW(nullptr, 0, 1, nullptr);
    DWORD id = 0;
    if (ready_ != nullptr && stopSignal_ != nullptr) {
        thread_ = CreateThread(nullptr, 0, threadMain, this, CREATE_SUSPENDED, &id);
    }
    if (thread_ == nullptr) {
        FreeLibrary(module_);
        module_ = nullptr;
        stop();
        return false;
    }
    threadId_.store(id, std::memory_order_relaxed);
    ResumeThread(thread_);
    // Ready, or ended because its window or registration could not be made.
    const HANDLE handles[] = {ready_, thread_};
    if (WaitForMultipleObjects(2, handles, FALSE, INFINITE) != WAIT_OBJECT_0) {
        stop();
        return false;
    }
    return true;
}

void Win32RawInputShell::stop() {
    if (thread_ != nullptr) {
        if (GetCurrentThreadId() == threadId_.load(std::memory_order_relaxed)) {
            stopping_ = true;
            return;
        }
        // Not an event: the library's own events are the ones a JVM's tools count.
        ReleaseSemaphore(stopSignal_, 1, nullptr);
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        thread_ = nullptr;
    }
    for (HANDLE* h : {&ready_, &stopSignal_}) {
        if (*h != nullptr) CloseHandle(*h);
        *h = nullptr;
    }
    std::lock_guard<std::mutex> lock(holdMutex_);
    stopped_ = true;
    holdCursor(nullptr);
}

DWORD WINAPI Win32RawInputShell::threadMain(void* self) {
    auto* shell = static_cast<Win32RawInputShell*>(self);
    const HMODULE module = shell->module_;
    if (shell->open()) {
        ReleaseSemaphore(shell->ready_, 1, nullptr);
        shell->run();
    }
    shell->close();
    FreeLibraryAndExitThread(module, 0);
}

bool Win32RawInputShell::open() {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = module_;
    wc.lpszClassName = kWindowClass;
    if (RegisterClassExW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    const HWND window = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                        nullptr, module_, nullptr);
    if (window == nullptr) return false;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    window_.store(window, std::memory_order_release);
    wow64_ = bufferHas64BitLayout();
    buffer_.resize(kBufferBytes / sizeof buffer_[0]);
    // A process has one target for the mice's raw input: the application's, if it made one,
    // is taken for as long as the shell runs and given back when it stops.
    hadRegistration_ = registration(savedRegistration_) && namesALiveWindow(savedRegistration_);
    if (!registerMice()) return false;
    SetTimer(window, kRegistrationTimer, kRegistrationTimerMs, nullptr);
    runningShell.store(this, std::memory_order_release);
    // Out of context: the callback comes on this thread, inside its message loop.
    foregroundHook_ = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr,
                                      foregroundChanged, 0, 0, WINEVENT_OUTOFCONTEXT);
    return true;
}

void Win32RawInputShell::run() {
    for (;;) {
        const DWORD r = MsgWaitForMultipleObjectsEx(1, &stopSignal_, INFINITE, QS_ALLINPUT,
                                                    MWMO_INPUTAVAILABLE);
        if (r != WAIT_OBJECT_0 + 1) return;  // stopped, or the wait itself failed
        readBuffered(kReadsPerWake);
        MSG msg;
        for (int n = 0; n < kMessagesPerWake && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++n) {
            DispatchMessageW(&msg);
        }
        if (stopping_) return;
    }
}

void Win32RawInputShell::close() {
    runningShell.store(nullptr, std::memory_order_release);
    if (foregroundHook_ != nullptr) UnhookWinEvent(foregroundHook_);
    foregroundHook_ = nullptr;
    giveRegistrationBack();
    const HWND window = window_.exchange(nullptr, std::memory_order_acq_rel);
    if (window != nullptr) DestroyWindow(window);
    // A class outlives the library that registered it, and its procedure with it.
    UnregisterClassW(kWindowClass, module_);
}

bool Win32RawInputShell::registerMice() {
    // Usage page 1 (generic desktop), usage 2 (mouse): every mouse, also while another
    // process has the foreground, and told of mice coming and going; while the mice are held
    // exclusively, without the legacy mouse messages, as DirectInput's exclusive mouse has it
    // (shared mice leave the system's own mouse messages to the process's windows).
    const bool held = heldWindow_.load(std::memory_order_acquire) != nullptr;
    DWORD flags = RIDEV_INPUTSINK | RIDEV_DEVNOTIFY;
    if (held && heldExclusive_.load(std::memory_order_acquire)) flags |= RIDEV_NOLEGACY;
    RAWINPUTDEVICE mice = {1, 2, flags, window_.load(std::memory_order_acquire)};
    return RegisterRawInputDevices(&mice, 1, sizeof mice) != FALSE;
}

bool Win32RawInputShell::registration(RAWINPUTDEVICE& out) {
    // A list with room for a few, on the stack: one call in the usual case, no allocation for a
    // look that the shell takes every second, and no size query to trust.
    RAWINPUTDEVICE few[8];
    std::vector<RAWINPUTDEVICE> more;
    RAWINPUTDEVICE* list = few;
    UINT room = 8;
    UINT got = static_cast<UINT>(-1);
    for (int attempt = 0; attempt < 4; ++attempt) {
        UINT count = room;
        got = GetRegisteredRawInputDevices(list, &count, sizeof(RAWINPUTDEVICE));
        if (got != static_cast<UINT>(-1)) break;
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || count <= room) return false;
        more.resize(count);
        list = more.data();
        room = count;
    }
    if (got == static_cast<UINT>(-1)) return false;
    for (UINT i = 0; i < got && i < room; ++i) {
        if (list[i].usUsagePage == 1 && list[i].usUsage == 2) {
            out = list[i];
            return true;
        }
    }
    return false;
}

void Win32RawInputShell::lookAtRegistration() {
    RAWINPUTDEVICE now = {};
    const bool some = registration(now);
    const HWND ours = window_.load(std::memory_order_acquire);
    if (some && now.hwndTarget == ours && ours != nullptr) {
        registration_ = Registration::Ours;
        return;
    }
    if (some && namesALiveWindow(now)) {
        // Another window of the process holds it: its to keep, for as long as it does.
        if (registration_ != Registration::TakenOver) {
            registration_ = Registration::TakenOver;
            diag("Another window of the process took the raw input of the mice: they report nothing until it lets go\n");
        }
        return;
    }
    // Nobody's: removed, or naming a window that is gone.
    if (!registerMice()) return;  // looked at again at the next tick
    if (registration_ == Registration::TakenOver) {
        registration_ = Registration::Ours;
        diag("The window that took the raw input of the mice let go: the library reads them again\n");
        return;
    }
    if (!removalSaid_) {
        removalSaid_ = true;
        diag("The raw input of the mice was removed by someone else: the library registered it again\n");
    }
}

void Win32RawInputShell::giveRegistrationBack() {
    RAWINPUTDEVICE now = {};
    // A registration that another window has made since is that window's to keep.
    const HWND ours = window_.load(std::memory_order_acquire);
    if (!registration(now) || ours == nullptr || now.hwndTarget != ours) return;
    // The saved one only while its window is there: one that names a window gone is nobody's.
    if (hadRegistration_ && namesALiveWindow(savedRegistration_) &&
        RegisterRawInputDevices(&savedRegistration_, 1, sizeof savedRegistration_)) {
        return;
    }
    RAWINPUTDEVICE remove = {1, 2, RIDEV_REMOVE, nullptr};
    RegisterRawInputDevices(&remove, 1, sizeof remove);
}

void Win32RawInputShell::readBuffered(int reads) {
    for (int read = 0; read < reads; ++read) {
        UINT size = static_cast<UINT>(buffer_.size() * sizeof buffer_[0]);
        const UINT count = GetRawInputBuffer(reinterpret_cast<RAWINPUT*>(buffer_.data()), &size,
                                             sizeof(RAWINPUTHEADER));
        // A record too large for the buffer, or a failure: GetRawInputData takes what is left.
        if (count == 0 || count == static_cast<UINT>(-1)) return;
        deliver(reinterpret_cast<const BYTE*>(buffer_.data()), buffer_.size() * sizeof buffer_[0],
                count, wow64_);
    }
}

void Win32RawInputShell::readOne(HRAWINPUT input) {
    alignas(8) BYTE record[sizeof(RAWINPUT)];
    UINT size = sizeof record;
    // GetRawInputData gives the process's own layout, also on 64-bit Windows.
    if (GetRawInputData(input, RID_INPUT, record, &size, sizeof(RAWINPUTHEADER)) ==
        static_cast<UINT>(-1)) {
        return;
    }
    bool layout64 = false;
    deliver(record, size, 1, layout64);
}

void Win32RawInputShell::deliver(const BYTE* records, size_t size, UINT count, bool& layout64) {
    // Every report of one read carries the time of the read: Raw Input stamps none of its own,
    // and a batch that waits for room must not stamp them with the end of its wait.
    const int64_t readNs = win32Services.clockNs();
    // RIM_INPUT comes whenever any window of the process is in front, not only the bound one:
    // the foreground is looked at first, so that reports made after the bound window lost it
    // reach no device. They still go to the hub, which keeps every mouse's buttons whether read
    // or not: a release made elsewhere must not leave the button down for the next acquisition.
    checkForeground();
    RecordReader reader(records, size, count, layout64);
    const bool swapped = primaryButtonSwapped();
    hub::Hub::Batch batch(*hub_);
    MouseRecord record;
    hub::Report report;
    while (reader.next(record)) {
        // Queued after the device went, by a handle not yet given again: it is not brought back.
        if (std::find(removed_.begin(), removed_.end(), record.device) != removed_.end()) continue;
        if (!reportFromRawMouse(record.mouse, report, swapped, heldButtons(record.device))) continue;
        report.timeNs = readNs;
        // Input without a device (SendInput's, and a precision touchpad's, whose motion Windows
        // makes itself) reaches the system mouse only, which the hub sees to: no mouse of its
        // own, that would shift the others' indices.
        if (record.device == nullptr && !deviceLessSaid_) {
            deviceLessSaid_ = true;
            diag("Mouse input without a device (injected, or a precision touchpad) reaches no mouse\n");
        }
        batch.report(reinterpret_cast<uintptr_t>(record.device), report);
    }
    layout64 = reader.layout64();
}

HeldButtons& Win32RawInputShell::heldButtons(HANDLE device) {
    for (auto& b : buttons_) {
        if (b.first == device) return b.second;
    }
    // Once per device: a report of a device seen before allocates nothing.
    buttons_.emplace_back(device, HeldButtons{});
    return buttons_.back().second;
}

void Win32RawInputShell::removed(HANDLE device) {
    // Posted notices come out of the queue before raw input that was there first: what the
    // device said before it went is taken in before its removal reaches it.
    readBuffered(kReadsBeforeRemoval);
    if (std::find(removed_.begin(), removed_.end(), device) == removed_.end()) {
        removed_.push_back(device);
    }
    buttons_.erase(std::remove_if(buttons_.begin(), buttons_.end(),
                                  [device](const auto& b) { return b.first == device; }),
                   buttons_.end());
    hub::Hub::Batch batch(*hub_);
    batch.removed(reinterpret_cast<uintptr_t>(device));
}

void Win32RawInputShell::arrived(HANDLE device) {
    // A handle that Raw Input gives again is a device of its own.
    removed_.erase(std::remove(removed_.begin(), removed_.end(), device), removed_.end());
}

void Win32RawInputShell::deviceChange(WPARAM change, HANDLE device) {
    if (change == GIDC_REMOVAL) removed(device);
    if (change == GIDC_ARRIVAL) arrived(device);
    // Arrival or removal: the library counts the mice again now, not in five seconds.
    if (hub_ != nullptr) hub_->devicesChanged();
}

void Win32RawInputShell::checkForeground() {
    const HWND held = heldWindow_.load(std::memory_order_acquire);
    if (held == nullptr || !heldForForeground_.load(std::memory_order_acquire) ||
        GetForegroundWindow() == held) {
        return;
    }
    {
        hub::Hub::Batch batch(*hub_);
        batch.foregroundLost();
    }
    holdChanged();
}

LRESULT CALLBACK Win32RawInputShell::windowProc(HWND window, UINT message, WPARAM wp, LPARAM lp) {
    auto* shell = reinterpret_cast<Win32RawInputShell*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (shell != nullptr) {
        switch (message) {
            case WM_INPUT:
                shell->readOne(reinterpret_cast<HRAWINPUT>(lp));
                break;  // DefWindowProc cleans up after it
            case WM_INPUT_DEVICE_CHANGE:
                shell->deviceChange(wp, reinterpret_cast<HANDLE>(lp));
                return 0;
            case kRegisterAgain:
                shell->heldChanged();
                return 0;
            case WM_TIMER:
                if (wp == kForegroundTimer) {
                    shell->checkForeground();
                    shell->keepCursorHeld();
                }
                if (wp == kRegistrationTimer) shell->lookAtRegistration();
                return 0;
            default:
                break;
        }
    }
    return DefWindowProcW(window, message, wp, lp);
}

void CALLBACK Win32RawInputShell::foregroundChanged(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD,
                                                    DWORD) {
    if (Win32RawInputShell* shell = runningShell.load(std::memory_order_acquire)) {
        shell->checkForeground();
    }
}

}  // namespace tarnix
