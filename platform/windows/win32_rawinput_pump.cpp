// The reading of the mice's raw input shared with a pump: while a pump waits, the registration
// names a message-only window of the pump's thread, and the pump's wait reads it; the shell's
// thread gives the reading to it, and takes it back when the pump is away for too long or stops.
//
// Only the thread that owns a window can read its raw input, and the reports that wait in one
// thread's queue cannot be moved to another's. So at every change of reader, what the old
// reader's queue holds is taken in before anything the new one reads: giving the reading to the
// pump, the shell's thread takes in its own queue before the pump may read; taking it back, it
// holds back what it reads until the pump, back in its wait, has taken in its own.
#include "win32_rawinput.h"
#include "win32_rawinput_reports.h"

namespace tarnix {

namespace {

// The pump's window has no procedure of ours: nothing is dispatched to it, as the pump takes its
// messages itself, and a class can outlive the library.
const wchar_t kPumpWindowClass[] = L"TarnixRawInputPump";

// How long a stopping pump waits for the shell's thread to take the registration back.
constexpr DWORD kUncoverWaitMs = 1000;

int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace

HWND Win32RawInputShell::target() const {
    const HWND pump = pumpWindow_.load(std::memory_order_acquire);
    return targetIsPump_ && pump != nullptr ? pump : window_.load(std::memory_order_acquire);
}

bool Win32RawInputShell::ours(HWND window) const {
    return window != nullptr && (window == window_.load(std::memory_order_acquire) ||
                                 window == pumpWindow_.load(std::memory_order_acquire));
}

// --- the pump's thread ---

void Win32RawInputShell::pumpStarted() {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = module_;
    wc.lpszClassName = kPumpWindowClass;
    if (RegisterClassExW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return;
    const HWND window = CreateWindowExW(0, kPumpWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                        nullptr, module_, nullptr);
    if (window == nullptr) return;  // the shell's thread keeps reading
    if (pumpBuffer_.empty()) {
        pumpBuffer_.resize(buffer_.size());
        pumpLayout64_ = bufferHas64BitLayout();
    }
    {
        std::lock_guard<std::mutex> lock(readerMutex_);
        pumpStopping_ = false;
        pumpWindow_.store(window, std::memory_order_release);
    }
    if (const HWND shell = window_.load(std::memory_order_acquire)) PostMessageW(shell, kCover, 0, 0);
}

void Win32RawInputShell::pumpStopped() {
    const HWND window = pumpWindow_.load(std::memory_order_acquire);
    if (window == nullptr) return;
    bool named;
    {
        std::lock_guard<std::mutex> lock(readerMutex_);
        pumpStopping_ = true;
        named = targetIsPump_;
    }
    // The registration must name the shell's window before the pump's goes, or what comes
    // meanwhile would go with it.
    const HWND shell = window_.load(std::memory_order_acquire);
    WaitForSingleObject(uncovered_, 0);  // a word meant for a pump before, that came too late
    if (named && shell != nullptr && PostMessageW(shell, kUncover, 0, 0)) {
        WaitForSingleObject(uncovered_, kUncoverWaitMs);
    }
    drain();
    {
        std::lock_guard<std::mutex> lock(readerMutex_);
        pumpWindow_.store(nullptr, std::memory_order_release);
    }
    DestroyWindow(window);
    UnregisterClassW(kPumpWindowClass, module_);
}

bool Win32RawInputShell::drain() {
    const HWND window = pumpWindow_.load(std::memory_order_acquire);
    if (window == nullptr) return false;
    const int reader = reader_.load(std::memory_order_acquire);
    if (reader == kShellReads) {
        // The shell's words, and no raw input: what comes here while the shell's thread gives
        // the reading over waits for the pump to read it once it may.
        MSG msg;
        while (peekAllButRawInput(msg, window)) pumpMessage(msg);
        return false;
    }
    readQueue(pumpBuffer_, pumpLayout64_, true, kReadsPerWake);
    // What the buffered read left (a record too large for it), the notices of devices, in order.
    MSG msg;
    while (PeekMessageW(&msg, window, 0, 0, PM_REMOVE)) pumpMessage(msg);
    if (reader == kReturning && !pumpDrained_.exchange(true, std::memory_order_acq_rel)) {
        if (const HWND shell = window_.load(std::memory_order_acquire)) PostMessageW(shell, kFlush, 0, 0);
    }
    return reader == kPumpReads;
}

bool Win32RawInputShell::takeIn() {
    if (pumpWindow_.load(std::memory_order_acquire) == nullptr ||
        reader_.load(std::memory_order_acquire) == kShellReads) {
        return false;
    }
    return readQueue(pumpBuffer_, pumpLayout64_, true, 1);
}

void Win32RawInputShell::pumpMessage(const MSG& msg) {
    switch (msg.message) {
        case WM_INPUT:
            readOne(reinterpret_cast<HRAWINPUT>(msg.lParam), true);
            DefWindowProcW(msg.hwnd, msg.message, msg.wParam, msg.lParam);  // frees the input
            break;
        case WM_INPUT_DEVICE_CHANGE:
            deviceChange(msg.wParam, reinterpret_cast<HANDLE>(msg.lParam), true);
            break;
        default:
            break;  // kLook: the drain was the point
    }
}

void Win32RawInputShell::sleeping(bool asleep) {
    if (asleep) {
        pumpSleeps_.fetch_add(1, std::memory_order_seq_cst);
        pumpAsleep_.store(true, std::memory_order_seq_cst);
        return;
    }
    pumpAsleep_.store(false, std::memory_order_seq_cst);
    // Awake while it reads: the shell's thread looks in kTakeBackMs whether it came back.
    if (reader_.load(std::memory_order_acquire) != kPumpReads) return;
    if (timerSet_.exchange(true, std::memory_order_seq_cst)) return;
    setTakeBackTimer(pumpSleeps_.load(std::memory_order_seq_cst));
}

void Win32RawInputShell::setTakeBackTimer(uint64_t sleeps) {
    sleepsAtTimer_.store(sleeps, std::memory_order_seq_cst);
    LARGE_INTEGER due;
    due.QuadPart = -kTakeBackMs * 10000;  // relative, in 100 ns
    SetWaitableTimer(takeBackTimer_, &due, 0, nullptr, nullptr, FALSE);
}

// --- the shell's thread ---

void Win32RawInputShell::coverByPump() {
    HWND pump;
    {
        std::lock_guard<std::mutex> lock(readerMutex_);
        pump = pumpWindow_.load(std::memory_order_acquire);
        if (pump == nullptr || pumpStopping_ || takenOver_ ||
            reader_.load(std::memory_order_acquire) != kShellReads) {
            return;
        }
        targetIsPump_ = true;
        if (!registerMice(heldWindow_.load(std::memory_order_acquire) != nullptr)) {
            targetIsPump_ = false;
            return;
        }
    }
    // What came before the change is in this thread's queue, and goes in before the pump reads.
    readBuffered();
    MSG msg;
    while (PeekMessageW(&msg, window_.load(), WM_INPUT, WM_INPUT, PM_REMOVE)) DispatchMessageW(&msg);
    reader_.store(kPumpReads, std::memory_order_release);
    PostMessageW(pump, kLook, 0, 0);
}

void Win32RawInputShell::takeBack() {
    HWND pump;
    {
        std::lock_guard<std::mutex> lock(readerMutex_);
        pump = pumpWindow_.load(std::memory_order_acquire);
        if (reader_.load(std::memory_order_acquire) != kPumpReads) return;
        targetIsPump_ = false;
        if (!registerMice(heldWindow_.load(std::memory_order_acquire) != nullptr)) {
            targetIsPump_ = true;
            return;
        }
        // A pump that has gone leaves nothing to wait for.
        if (pump == nullptr) {
            reader_.store(kShellReads, std::memory_order_release);
            return;
        }
        pumpDrained_.store(false, std::memory_order_release);
        reader_.store(kReturning, std::memory_order_release);
    }
    // The pump takes in what its queue holds as soon as it is back, and says so (kFlush).
    if (pump != nullptr) PostMessageW(pump, kLook, 0, 0);
}

void Win32RawInputShell::takeBackDue() {
    if (reader_.load(std::memory_order_acquire) != kPumpReads) {
        timerSet_.store(false, std::memory_order_seq_cst);
        return;
    }
    const uint64_t atTimer = sleepsAtTimer_.load(std::memory_order_seq_cst);
    timerSet_.store(false, std::memory_order_seq_cst);
    if (pumpAsleep_.load(std::memory_order_seq_cst)) return;  // it sets the timer as it wakes
    const uint64_t sleeps = pumpSleeps_.load(std::memory_order_seq_cst);
    if (sleeps == atTimer) {
        // Awake all that while without coming to its wait: a listener slower than the stream.
        takeBack();
        return;
    }
    // It came and went: looked at again while it is awake.
    if (timerSet_.exchange(true, std::memory_order_seq_cst)) return;
    setTakeBackTimer(sleeps);
}

void Win32RawInputShell::holdBack(const HeldBack& held) {
    // Motion after motion of one device, with nothing of that device between, is one report, as
    // the hub would make it: what is held grows with the button changes only.
    if (!held.removal && held.report.pressed == 0 && held.report.released == 0 &&
        !held.report.absolute) {
        for (auto it = heldBack_.rbegin(); it != heldBack_.rend(); ++it) {
            if (it->source != held.source) continue;
            hub::Report& last = it->report;
            if (!it->removal && last.pressed == 0 && last.released == 0 && !last.absolute) {
                last.dx = wrapAdd(last.dx, held.report.dx);
                last.dy = wrapAdd(last.dy, held.report.dy);
                last.wheel = wrapAdd(last.wheel, held.report.wheel);
                last.hwheel = wrapAdd(last.hwheel, held.report.hwheel);
                last.timeNs = held.report.timeNs;
                return;
            }
            break;
        }
    }
    heldBack_.push_back(held);
}

void Win32RawInputShell::flushHeldBack() {
    if (reader_.load(std::memory_order_acquire) != kReturning) return;
    // Not before the pump has taken in its queue, unless the pump has gone.
    if (!pumpDrained_.load(std::memory_order_acquire) &&
        pumpWindow_.load(std::memory_order_acquire) != nullptr) {
        return;
    }
    {
        hub::Hub::Batch batch(*hub_);
        for (const HeldBack& held : heldBack_) {
            if (held.removal) {
                batch.removed(held.source);
            } else {
                batch.report(held.source, held.report);
            }
        }
    }
    heldBack_.clear();
    reader_.store(kShellReads, std::memory_order_release);
    // Read until now, what the queue kept while the shell held as much as it may.
    readBuffered();
    // The pump is back: it reads again.
    coverByPump();
}

}  // namespace tarnix
