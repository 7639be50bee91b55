// Raw Input behind the DirectInput 8 operations: the shell's thread, which reads WM_INPUT for a
// message-only window of its own and hands the reports to the hub, one batch per buffered read.
#include "win32_rawinput.h"

#include <algorithm>
#include <optional>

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
    uncovered_ = CreateSemaphoreW(nullptr, 0, 1, nullptr);
    takeBackTimer_ = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    DWORD id = 0;
    if (ready_ != nullptr && stopSignal_ != nullptr && uncovered_ != nullptr &&
        takeBackTimer_ != nullptr) {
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
    // A pump reads no more for this shell: after this, none is inside a call of its own.
    clearPumpReader(*this);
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
    for (HANDLE* h : {&ready_, &stopSignal_, &uncovered_, &takeBackTimer_}) {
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
    hadRegistration_ = registration(savedRegistration_);
    if (!registerMice(false)) return false;
    runningShell.store(this, std::memory_order_release);
    // A pump that waits from now on reads the mice itself.
    setPumpReader(*this);
    // Out of context: the callback comes on this thread, inside its message loop.
    foregroundHook_ = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr,
                                      foregroundChanged, 0, 0, WINEVENT_OUTOFCONTEXT);
    return true;
}

void Win32RawInputShell::run() {
    const HANDLE handles[] = {stopSignal_, takeBackTimer_};
    for (;;) {
        // Holding as much as it may for a pump that is still away, the shell leaves the rest of
        // the stream in its queue.
        const bool full = holdsTooMuch();
        const DWORD r = MsgWaitForMultipleObjectsEx(2, handles, INFINITE,
                                                    full ? QS_ALLINPUT & ~QS_RAWINPUT : QS_ALLINPUT,
                                                    MWMO_INPUTAVAILABLE);
        if (r == WAIT_OBJECT_0 + 1) {
            takeBackDue();
            continue;
        }
        if (r != WAIT_OBJECT_0 + 2) return;  // stopped, or the wait itself failed
        if (!full) readBuffered();
        MSG msg;
        for (int n = 0; n < kMessagesPerWake; ++n) {
            // Without WM_INPUT while full: each would be read, and held, on its way.
            const bool got = full ? peekAllButRawInput(msg, nullptr)
                                  : PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
            if (!got) break;
            DispatchMessageW(&msg);
        }
        if (stopping_) return;
    }
}

void Win32RawInputShell::close() {
    clearPumpReader(*this);
    runningShell.store(nullptr, std::memory_order_release);
    if (foregroundHook_ != nullptr) UnhookWinEvent(foregroundHook_);
    foregroundHook_ = nullptr;
    giveRegistrationBack();
    const HWND window = window_.exchange(nullptr, std::memory_order_acq_rel);
    if (window != nullptr) DestroyWindow(window);
    // A class outlives the library that registered it, and its procedure with it.
    UnregisterClassW(kWindowClass, module_);
}

bool Win32RawInputShell::registerMice(bool noLegacy) {
    // Usage page 1 (generic desktop), usage 2 (mouse): every mouse, also while another
    // process has the foreground, and told of mice coming and going.
    RAWINPUTDEVICE mice = {1, 2, RIDEV_INPUTSINK | RIDEV_DEVNOTIFY, target()};
    // Shared mice leave the system's own mouse messages to the process's windows.
    if (noLegacy && heldExclusive_.load(std::memory_order_acquire)) mice.dwFlags |= RIDEV_NOLEGACY;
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

bool Win32RawInputShell::ownsRegistration() {
    RAWINPUTDEVICE now = {};
    if (!registration(now)) {
        // None at all after a take-over: the other window let go, and the shell may have it
        // again.
        if (!takenOver_) return true;
        takenOver_ = false;
        return registerMice(heldWindow_.load() != nullptr);
    }
    if (ours(now.hwndTarget)) return true;
    takenOver_ = true;
    if (!takeOverSaid_) {
        takeOverSaid_ = true;
        diag("Another window of the process took the raw input of the mice: they report nothing until it lets go\n");
    }
    return false;
}

void Win32RawInputShell::giveRegistrationBack() {
    RAWINPUTDEVICE now = {};
    // A registration that another window has made since is that window's to keep.
    if (!registration(now) || !ours(now.hwndTarget)) return;
    if (hadRegistration_ &&
        RegisterRawInputDevices(&savedRegistration_, 1, sizeof savedRegistration_)) {
        return;
    }
    // None before, or its window is gone.
    RAWINPUTDEVICE remove = {1, 2, RIDEV_REMOVE, nullptr};
    RegisterRawInputDevices(&remove, 1, sizeof remove);
}

void Win32RawInputShell::readBuffered() { readQueue(buffer_, wow64_, false, kReadsPerWake); }

bool Win32RawInputShell::readQueue(std::vector<uint64_t>& buffer, bool& layout64, bool onPump,
                                   int reads) {
    for (int read = 0; read < reads; ++read) {
        UINT size = static_cast<UINT>(buffer.size() * sizeof buffer[0]);
        const UINT count = GetRawInputBuffer(reinterpret_cast<RAWINPUT*>(buffer.data()), &size,
                                             sizeof(RAWINPUTHEADER));
        // A record too large for the buffer, or a failure: GetRawInputData takes what is left.
        if (count == 0 || count == static_cast<UINT>(-1)) return read > 0;
        layout64 = deliver(reinterpret_cast<const BYTE*>(buffer.data()),
                           buffer.size() * sizeof buffer[0], count, layout64, onPump);
        if (!onPump && holdsTooMuch()) break;
    }
    return true;
}

void Win32RawInputShell::readOne(HRAWINPUT input, bool onPump) {
    alignas(8) BYTE record[sizeof(RAWINPUT)];
    UINT size = sizeof record;
    // GetRawInputData gives the process's own layout, also on 64-bit Windows.
    if (GetRawInputData(input, RID_INPUT, record, &size, sizeof(RAWINPUTHEADER)) ==
        static_cast<UINT>(-1)) {
        return;
    }
    deliver(record, size, 1, false, onPump);
}

bool Win32RawInputShell::deliver(const BYTE* records, size_t size, UINT count, bool layout64,
                                 bool onPump) {
    // RIM_INPUT comes whenever any window of the process is in front, not only the bound one:
    // the foreground is looked at first, so that reports made after the bound window lost it
    // reach no device. They still go to the hub, which keeps every mouse's buttons whether read
    // or not: a release made elsewhere must not leave the button down for the next acquisition.
    checkForeground();
    RecordReader reader(records, size, count, layout64);
    // The shell's thread holds back what it reads after a take-back; the pump's never waits for
    // room in a batch, as it makes the room with its own reads.
    const bool holding = !onPump && reader_.load(std::memory_order_acquire) == kReturning;
    std::optional<hub::Hub::Batch> batch;
    if (!holding) batch.emplace(*hub_, !onPump);
    MouseRecord record;
    hub::Report report;
    std::lock_guard<std::mutex> lock(removedMutex_);
    while (reader.next(record)) {
        // Queued before the device went, read after: it is not brought back.
        if (std::find(removed_.begin(), removed_.end(), record.device) != removed_.end()) continue;
        if (!reportFromRawMouse(record.mouse, report)) continue;
        // Input without a device (SendInput's, and a precision touchpad's, whose motion Windows
        // makes itself) reaches the system mouse only, which the hub sees to: no mouse of its
        // own, that would shift the others' indices.
        if (record.device == nullptr && !deviceLessSaid_.exchange(true, std::memory_order_relaxed)) {
            diag("Mouse input without a device (injected, or a precision touchpad) reaches no mouse\n");
        }
        const hub::SourceId source = reinterpret_cast<uintptr_t>(record.device);
        if (holding) {
            holdBack({source, report, false});
        } else {
            batch->report(source, report);
        }
    }
    return reader.layout64();
}

void Win32RawInputShell::removed(HANDLE device, bool onPump) {
    {
        std::lock_guard<std::mutex> lock(removedMutex_);
        if (std::find(removed_.begin(), removed_.end(), device) == removed_.end()) {
            removed_.push_back(device);
        }
    }
    const hub::SourceId source = reinterpret_cast<uintptr_t>(device);
    // After the reports held back, as it came after them.
    if (!onPump && reader_.load(std::memory_order_acquire) == kReturning) {
        holdBack({source, hub::Report{}, true});
        return;
    }
    hub::Hub::Batch batch(*hub_);
    batch.removed(source);
}

void Win32RawInputShell::arrived(HANDLE device) {
    // A handle that Raw Input gives again is a device of its own.
    std::lock_guard<std::mutex> lock(removedMutex_);
    removed_.erase(std::remove(removed_.begin(), removed_.end(), device), removed_.end());
}

void Win32RawInputShell::deviceChange(WPARAM change, HANDLE device, bool onPump) {
    if (change == GIDC_REMOVAL) removed(device, onPump);
    if (change == GIDC_ARRIVAL) arrived(device);
    // Arrival or removal: the library counts the mice again now, not in five seconds.
    if (hub_ != nullptr) hub_->devicesChanged();
}

void Win32RawInputShell::checkForeground() {
    const HWND held = heldWindow_.load(std::memory_order_acquire);
    if (held == nullptr || GetForegroundWindow() == held) return;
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
                shell->readOne(reinterpret_cast<HRAWINPUT>(lp), false);
                break;  // DefWindowProc cleans up after it
            case WM_INPUT_DEVICE_CHANGE:
                shell->deviceChange(wp, reinterpret_cast<HANDLE>(lp), false);
                return 0;
            case kRegisterAgain:
                shell->heldChanged();
                return 0;
            case kCover:
                shell->coverByPump();
                return 0;
            case kUncover:
                shell->takeBack();
                ReleaseSemaphore(shell->uncovered_, 1, nullptr);
                return 0;
            case kFlush:
                shell->flushHeldBack();
                return 0;
            case WM_TIMER:
                if (wp == kForegroundTimer) {
                    shell->checkForeground();
                    shell->keepCursorHeld();
                    if (++shell->ticks_ % kRegistrationTicks == 0) shell->ownsRegistration();
                }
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
