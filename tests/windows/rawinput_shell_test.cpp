// The Raw Input shell's answers that need no reading thread: the raw mice attached, and what an
// exclusive mouse may be bound to, against Wine's own windows and devices.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <memory>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "input/diagnostics.h"
#include "model/mouse_model.h"
#include "platform/windows/win32_platform.h"
#include "platform/windows/win32_rawinput.h"

namespace tarnix {
namespace {

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return DefWindowProcA(hwnd, msg, wp, lp);
}

HWND makeWindow(DWORD style, HWND parent) {
    static const bool registered = [] {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = windowProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "TarnixShellTest";
        return RegisterClassA(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    return CreateWindowExA(0, "TarnixShellTest", "", style, 0, 0, 100, 100, parent, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

WindowHandle handle(HWND window) { return reinterpret_cast<WindowHandle>(window); }

TEST(RawInputShell, RefusesWindowsAsDirectInputDoes) {
    Win32RawInputShell shell;
    const HWND frame = makeWindow(WS_OVERLAPPEDWINDOW, nullptr);
    const HWND popup = makeWindow(WS_POPUP, nullptr);
    const HWND child = makeWindow(WS_CHILD, frame);
    const HWND destroyed = makeWindow(WS_OVERLAPPEDWINDOW, nullptr);
    ASSERT_TRUE(frame && popup && child && destroyed);
    DestroyWindow(destroyed);
    const struct {
        const char* name;
        HWND window;
        HResult expected;
    } cases[] = {
        {"no window", nullptr, di::kInvalidArg},
        {"a window no longer there", destroyed, di::kInvalidArg},
        {"a child window", child, di::kHandle},
        {"a top-level window", frame, di::kOk},
        {"a popup", popup, di::kOk},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shell.checkWindow(handle(c.window)), c.expected) << c.name;
    }
    DestroyWindow(child);
    DestroyWindow(popup);
    DestroyWindow(frame);
}

TEST(RawInputShell, ForegroundIsTheForegroundWindowOnly) {
    Win32RawInputShell shell;
    const HWND background = makeWindow(WS_OVERLAPPEDWINDOW, nullptr);
    ASSERT_NE(background, nullptr);
    EXPECT_FALSE(shell.isForeground(0));
    EXPECT_FALSE(shell.isForeground(handle(background)));
    if (const HWND foreground = GetForegroundWindow()) {
        EXPECT_TRUE(shell.isForeground(handle(foreground)));
    }
    DestroyWindow(background);
}

std::string deviceName(HANDLE device) {
    wchar_t name[1024] = {};
    UINT chars = sizeof name / sizeof name[0];
    if (GetRawInputDeviceInfoW(device, RIDI_DEVICENAME, name, &chars) == static_cast<UINT>(-1)) {
        return {};
    }
    char utf8[4096] = {};
    WideCharToMultiByte(CP_UTF8, 0, name, -1, utf8, sizeof utf8, nullptr, nullptr);
    return utf8;
}

// Wine lists one mouse, by a HID device name; the keyboard is no mouse.
TEST(RawInputShell, ListsTheRawMiceByDeviceName) {
    Win32RawInputShell shell;
    const std::vector<hub::SourceInfo> mice = shell.attachedMice();
    ASSERT_FALSE(mice.empty());
    std::set<std::string> keys;
    for (size_t i = 0; i < mice.size(); ++i) {
        const hub::SourceInfo& m = mice[i];
        const HANDLE device = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(m.id));
        RID_DEVICE_INFO info = {};
        info.cbSize = sizeof info;
        UINT size = sizeof info;
        ASSERT_NE(GetRawInputDeviceInfoW(device, RIDI_DEVICEINFO, &info, &size),
                  static_cast<UINT>(-1)) << m.key;
        EXPECT_EQ(info.dwType, static_cast<DWORD>(RIM_TYPEMOUSE)) << m.key;
        EXPECT_EQ(m.key, deviceName(device)) << "the key is the device's name";
        EXPECT_TRUE(keys.insert(m.key).second) << "listed twice: " << m.key;
        if (i > 0) {
            EXPECT_LT(mice[i - 1].key, m.key) << "not in the order of the names";
        }
    }
    const std::vector<hub::SourceInfo> again = shell.attachedMice();
    ASSERT_EQ(again.size(), mice.size());
    for (size_t i = 0; i < mice.size(); ++i) {
        EXPECT_EQ(again[i].key, mice[i].key) << "the order changed from one call to the next";
        EXPECT_EQ(again[i].id, mice[i].id);
    }
}

// The ids that a raw device's interface path names, as USB, Bluetooth classic (a source of four
// digits before the vendor) and Bluetooth LE, HID over GATT (a source of two) name them.
TEST(RawInputShell, ReadsVendorAndProductFromTheDevicePath) {
    const struct {
        const char* path;
        uint16_t vendor;
        uint16_t product;
    } cases[] = {
        {"\\\\?\\HID#VID_046D&PID_C077#7&2a8b3f4c&0&0000#{378de44c-56ef-11d1-bc8c-00a0c91405dd}", 0x046D, 0xC077},
        {"\\\\?\\hid#vid_1bcf&pid_0005&mi_00#8&1a2b&0&0000#{378de44c-56ef-11d1-bc8c-00a0c91405dd}", 0x1BCF, 0x0005},
        {"\\\\?\\HID#{00001124-0000-1000-8000-00805f9b34fb}_VID&0002046d_PID&b016&Col01#9&1f&0&0000#{x}", 0x046D,
         0xB016},
        {"\\\\?\\HID#{00001812-0000-1000-8000-00805f9b34fb}_Dev_VID&02046d_PID&b023_REV&0007_d1e2f3a4b5c6&Col01#a&2c3d&0&0000#{378de44c-56ef-11d1-bc8c-00a0c91405dd}",
         0x046D, 0xB023},
        {"\\\\?\\hid#{00001812-0000-1000-8000-00805f9b34fb}_dev_vid&02045e_pid&0b05_rev&0100_c8d3ffb2a1e0#b&1&0&0000#{x}", 0x045E,
         0x0B05},
        {"\\\\?\\ACPI#PNP0F13#4&1bd7f811&0#{378de44c-56ef-11d1-bc8c-00a0c91405dd}", 0, 0},
        {"\\\\?\\HID#VID_04", 0, 0},
        {"\\\\?\\HID#VID_XY12&PID_0001", 0, 1},
        {"", 0, 0},
    };
    for (const auto& c : cases) {
        uint16_t vendor = 0xFFFF;
        uint16_t product = 0xFFFF;
        deviceIds(c.path, vendor, product);
        EXPECT_EQ(vendor, c.vendor) << c.path;
        EXPECT_EQ(product, c.product) << c.path;
    }
}

TEST(RawInputShell, AMouseIsListedWithItsIdsAndAName) {
    Win32RawInputShell shell;
    for (const hub::SourceInfo& m : shell.attachedMice()) {
        uint16_t vendor = 0;
        uint16_t product = 0;
        deviceIds(m.key, vendor, product);
        EXPECT_EQ(m.vendorId, vendor) << m.key;
        EXPECT_EQ(m.productId, product) << m.key;
        EXPECT_FALSE(m.displayName.empty()) << m.key;
        if (!m.productName.empty()) {
            EXPECT_EQ(m.displayName, m.productName) << m.key;
        }
    }
}

std::atomic<int> notices{0};

void countNotice(void*) { ++notices; }

// A device that arrives or leaves is told to the library at once, from the shell's thread, for
// as long as the interface lives: WM_INPUT_DEVICE_CHANGE, as Windows sends it to a window
// registered with RIDEV_DEVNOTIFY.
TEST(RawInputShell, ADeviceChangeNoticeReachesTheLibraryAtOnce) {
    const DirectInput8& di = win32RawInput8;
    InputInterface* input = nullptr;
    ASSERT_EQ(di.directInput8Create(GetModuleHandleW(nullptr), kDirectInputVersion, &input), di::kOk);
    ASSERT_NE(di.setDeviceChangeNotification, nullptr);
    ASSERT_EQ(di.setDeviceChangeNotification(input, countNotice, nullptr), di::kOk);
    ASSERT_EQ(di.enumDevices(input, kDevTypeMouse, [](const DeviceInstance*, void*) { return kEnumContinue; },
                             nullptr, kEnumAttachedOnly),
              di::kOk);
    const HWND window = FindWindowExW(HWND_MESSAGE, nullptr, L"TarnixRawInput", nullptr);
    ASSERT_NE(window, nullptr) << "the shell's message window";
    // Windows (and Wine where it does) announces every present device at registration.
    notices.store(0);
    SendMessageW(window, WM_INPUT_DEVICE_CHANGE, GIDC_ARRIVAL, 0);
    EXPECT_EQ(notices.load(), 1) << "arrival";
    SendMessageW(window, WM_INPUT_DEVICE_CHANGE, GIDC_REMOVAL, 0x1234);
    EXPECT_EQ(notices.load(), 2) << "removal";
    di.releaseInterface(input);
    EXPECT_EQ(FindWindowExW(HWND_MESSAGE, nullptr, L"TarnixRawInput", nullptr), nullptr);
    EXPECT_EQ(notices.load(), 2);
}

// Runs this thread's messages until done() or the deadline.
bool pumpUntil(const std::function<bool()>& done, DWORD deadlineMs = 3000) {
    const ULONGLONG end = GetTickCount64() + deadlineMs;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done()) return true;
        if (GetTickCount64() >= end) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

void pumpFor(DWORD ms) {
    pumpUntil([] { return false; }, ms);
}

bool activate(HWND window) {
    return pumpUntil([window] {
        if (GetForegroundWindow() == window) return true;
        SetForegroundWindow(window);
        SetActiveWindow(window);
        return false;
    });
}

// The process's registration for the mice, if any.
bool registered(RAWINPUTDEVICE& out) {
    RAWINPUTDEVICE list[16];
    UINT count = 16;
    const UINT n = GetRegisteredRawInputDevices(list, &count, sizeof list[0]);
    if (n == static_cast<UINT>(-1)) return false;
    for (UINT i = 0; i < n; ++i) {
        if (list[i].usUsagePage == 1 && list[i].usUsage == 2) {
            out = list[i];
            return true;
        }
    }
    return false;
}

void unregister() {
    RAWINPUTDEVICE remove = {1, 2, RIDEV_REMOVE, nullptr};
    RegisterRawInputDevices(&remove, 1, sizeof remove);
}

// The library's Raw Input interface with a frame of the test's in front, through the same
// operations the library calls.
class RawInputHub : public ::testing::Test {
protected:
    void SetUp() override {
        unregister();
        ASSERT_EQ(win32RawInput8.directInput8Create(nullptr, kDirectInputVersion, &input), di::kOk);
        frame = makeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr);
        ASSERT_NE(frame, nullptr);
    }
    void TearDown() override {
        release();
        if (frame != nullptr) DestroyWindow(frame);
        unregister();
        SendInput(1, &leftUp, sizeof leftUp);
    }

    // The system mouse first, then the raw mice; starts the shell's thread.
    std::vector<DeviceInstance> enumerate() {
        std::vector<DeviceInstance> found;
        win32RawInput8.enumDevices(
            input, kDevTypeMouse,
            [](const DeviceInstance* i, void* ref) {
                static_cast<std::vector<DeviceInstance>*>(ref)->push_back(*i);
                return kEnumContinue;
            },
            &found, kEnumAttachedOnly);
        return found;
    }

    // A device object set up and acquired as the library does; nullptr when a step failed.
    InputDevice* open(const Guid& guid) {
        const DirectInput8& di = win32RawInput8;
        InputDevice* d = nullptr;
        if (failed(di.createDevice(input, guid, &d))) return nullptr;
        devices.push_back(d);
        if (failed(di.setDataFormat(d)) ||
            failed(di.setCooperativeLevel(d, handle(frame), kExclusiveForeground)) ||
            failed(di.acquire(d))) {
            return nullptr;
        }
        return d;
    }

    std::string read(InputDevice* d) {
        MouseState s{};
        const HResult hr = win32RawInput8.getDeviceState(d, kMouseStateSize, &s);
        if (failed(hr)) return "failed";
        return std::to_string(s.lX) + " " + std::to_string(s.lY) + " b" +
               std::to_string(s.rgbButtons[0] & 0x80 ? 1 : 0);
    }

    void release() {
        for (InputDevice* d : devices) win32RawInput8.release(d);
        devices.clear();
        if (input != nullptr) win32RawInput8.releaseInterface(input);
        input = nullptr;
    }

    static HWND shellWindow() {
        return FindWindowExW(HWND_MESSAGE, nullptr, L"TarnixRawInput", nullptr);
    }

    static inline INPUT leftDown = [] {
        INPUT in = {};
        in.type = INPUT_MOUSE;
        in.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        return in;
    }();
    static inline INPUT leftUp = [] {
        INPUT in = {};
        in.type = INPUT_MOUSE;
        in.mi.dwFlags = MOUSEEVENTF_LEFTUP;
        return in;
    }();

    InputInterface* input = nullptr;
    HWND frame = nullptr;
    std::vector<InputDevice*> devices;
};

// The process's own registration, made before the library ran, is the process's again after it;
// none before is none after.
TEST_F(RawInputHub, GivesTheProcessItsRegistrationBack) {
    const HWND app = makeWindow(WS_OVERLAPPEDWINDOW, nullptr);
    ASSERT_NE(app, nullptr);
    RAWINPUTDEVICE mine = {1, 2, RIDEV_INPUTSINK, app};
    ASSERT_TRUE(RegisterRawInputDevices(&mine, 1, sizeof mine));
    ASSERT_FALSE(enumerate().empty());
    RAWINPUTDEVICE now = {};
    ASSERT_TRUE(registered(now));
    EXPECT_EQ(now.hwndTarget, shellWindow()) << "the shell reads the mice while it runs";
    release();
    ASSERT_TRUE(registered(now)) << "the application's registration is gone";
    EXPECT_EQ(now.hwndTarget, app);
    EXPECT_EQ(now.dwFlags & RIDEV_INPUTSINK, static_cast<DWORD>(RIDEV_INPUTSINK));

    unregister();
    ASSERT_EQ(win32RawInput8.directInput8Create(nullptr, kDirectInputVersion, &input), di::kOk);
    ASSERT_FALSE(enumerate().empty());
    release();
    EXPECT_FALSE(registered(now)) << "none before the library, none after it";
    DestroyWindow(app);
}

// The library's lines, held for the test as the Java API's hook holds them.
class HeldLines : public DiagnosticHook {
public:
    void deliver(DiagnosticKind, const char* line) override { lines += line; }
    std::string lines;
};

// Another window of the process that registers the mice while they are held keeps them: the
// shell says so once and takes them back neither at its timer nor at a change of the hold, nor
// removes that window's registration at its end.
TEST_F(RawInputHub, ATakeOverIsSaidOnceAndLeftAlone) {
    const std::vector<DeviceInstance> found = enumerate();
    ASSERT_GE(found.size(), 2u);
    ASSERT_TRUE(activate(frame));
    InputDevice* mouse = open(found[1].guidInstance);
    ASSERT_NE(mouse, nullptr);
    const HWND app = makeWindow(WS_OVERLAPPEDWINDOW, nullptr);
    ASSERT_NE(app, nullptr);
    HeldLines lines;
    setDiagnosticHook(&lines);
    RAWINPUTDEVICE theirs = {1, 2, 0, app};
    ASSERT_TRUE(RegisterRawInputDevices(&theirs, 1, sizeof theirs));
    // The shell's timer looks at the registration once a second, and says what it found.
    const std::string takenOver =
        "Another window of the process took the raw input of the mice: they report nothing "
        "until it lets go\n";
    EXPECT_TRUE(pumpUntil([&] {
        drainDiagnostics();
        return lines.lines == takenOver;
    })) << "the take-over is not said: " << lines.lines;
    ASSERT_EQ(win32RawInput8.unacquire(mouse), di::kOk);
    ASSERT_EQ(win32RawInput8.acquire(mouse), di::kOk);
    pumpFor(300);
    RAWINPUTDEVICE now = {};
    ASSERT_TRUE(registered(now));
    EXPECT_EQ(now.hwndTarget, app);
    release();
    drainDiagnostics();
    setDiagnosticHook(nullptr);
    EXPECT_EQ(lines.lines, takenOver);
    ASSERT_TRUE(registered(now));
    EXPECT_EQ(now.hwndTarget, app);
    DestroyWindow(app);
}

// The cursor is shared: a confinement lifted by something else while the mice are held is
// taken again.
TEST_F(RawInputHub, AConfinementLiftedBySomeoneElseIsTakenAgain) {
    if (sizeof(void*) == 4 && GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version")) {
        GTEST_SKIP() << "under Wine, a 32-bit process's confinement made from a thread other than "
                        "the window's does not take effect";
    }
    const std::vector<DeviceInstance> found = enumerate();
    ASSERT_GE(found.size(), 2u);
    ASSERT_TRUE(activate(frame));
    ASSERT_NE(open(found[1].guidInstance), nullptr);
    RECT client = {};
    GetClientRect(frame, &client);
    MapWindowPoints(frame, nullptr, reinterpret_cast<POINT*>(&client), 2);
    RECT clip = {};
    const auto confined = [&] { return GetClipCursor(&clip) && EqualRect(&clip, &client); };
    ASSERT_TRUE(pumpUntil(confined)) << "not confined to begin with";
    ClipCursor(nullptr);
    EXPECT_TRUE(pumpUntil(confined)) << "the clip is " << clip.left << "," << clip.top << " "
                                     << clip.right << "," << clip.bottom;
}

// A report that was queued before its device's removal and is read after it reaches no mouse:
// the device stays gone, and the system mouse holds no button of it.
TEST_F(RawInputHub, ARemovedDeviceStaysRemoved) {
    const std::vector<DeviceInstance> found = enumerate();
    ASSERT_GE(found.size(), 2u);
    ASSERT_TRUE(activate(frame));
    InputDevice* system = open(found[0].guidInstance);
    InputDevice* mouse = open(found[1].guidInstance);
    ASSERT_TRUE(system && mouse);
    Win32RawInputShell probe;
    const std::vector<hub::SourceInfo> mice = probe.attachedMice();
    ASSERT_FALSE(mice.empty());
    const HWND reader = shellWindow();
    ASSERT_NE(reader, nullptr);
    for (const hub::SourceInfo& m : mice) {
        PostMessageW(reader, WM_INPUT_DEVICE_CHANGE, GIDC_REMOVAL, static_cast<LPARAM>(m.id));
    }
    ASSERT_TRUE(pumpUntil([&] { return read(mouse) == "failed"; })) << "not removed";
    read(system);
    SendInput(1, &leftDown, sizeof leftDown);
    pumpFor(400);
    EXPECT_EQ(read(system), "0 0 b0") << "a button of a removed device is down";
    EXPECT_EQ(win32RawInput8.acquire(mouse), di::kUnplugged);
}

// A pump of the test's own for one device object: it waits as the library's does, through the
// Win32 events and wait, and adds up the motion that it reads.
class TestPump {
public:
    TestPump(InputDevice* device, EventHandle event) : device_(device), event_(event) {
        wake_ = win32Services.createEvent(EventPurpose::Wake);
        thread_ = std::thread([this] { run(); });
    }
    ~TestPump() { stop(); }
    void stop() {
        if (!thread_.joinable()) return;
        stopping_.store(true);
        win32Services.setEvent(wake_);
        thread_.join();
        win32Services.closeEvent(wake_);
    }
    long motion() const { return motion_.load(); }

private:
    void run() {
        win32Services.pumpRunning(true);
        const EventHandle events[] = {event_, wake_};
        while (!stopping_.load()) {
            if (win32Services.waitForAny(2, events) != 0) continue;
            MouseState state{};
            if (!failed(win32RawInput8.getDeviceState(device_, kMouseStateSize, &state))) {
                motion_ += state.lX;
            }
        }
        win32Services.pumpRunning(false);
    }

    InputDevice* device_;
    EventHandle event_;
    EventHandle wake_ = nullptr;
    std::atomic<bool> stopping_{false};
    std::atomic<long> motion_{0};
    std::thread thread_;
};

// Who the process's registration for the mice names.
enum class Holder { Nobody, Library, App, Other };

const char* nameOf(Holder h) {
    switch (h) {
        case Holder::Nobody: return "nobody";
        case Holder::Library: return "the library";
        case Holder::App: return "the application's window";
        case Holder::Other: return "the other window";
    }
    return "?";
}

enum class Step {
    AppRegisters,    // the application's window registers the mice, before init
    Init,            // the first enumeration; the mouse acquired for the frame
    StartPump,
    OtherTakesOver,  // another window of the process registers the mice
    OtherLetsGo,     // and removes its registration
    OtherDestroyed,  // or is destroyed, its registration left behind
    SomeoneRemoves,  // the registration removed, by no window
    AppDestroyed,    // the application's window destroyed, its registration left behind
    StopPump,
    Terminate,       // everything released
};

const char* nameOf(Step s) {
    const char* const names[] = {"the application registers", "init", "the pump starts",
                                 "another window takes over", "the other window lets go",
                                 "the other window is destroyed", "someone removes it",
                                 "the application's window is destroyed", "the pump stops",
                                 "terminate"};
    return names[static_cast<int>(s)];
}

enum Input { kUnchecked, kArrives, kArrivesNot };

struct StoryStep {
    Step step;
    Holder after;  // the registration once the library has seen the step
    Input input = kUnchecked;
};

struct Story {
    const char* name;
    std::vector<StoryStep> steps;
    std::string said;  // the library's lines, all told
};

void PrintTo(const Story& s, std::ostream* os) { *os << s.name; }

const std::string kTakenOver =
    "Another window of the process took the raw input of the mice: they report nothing until it "
    "lets go\n";
const std::string kLetGo =
    "The window that took the raw input of the mice let go: the library reads them again\n";
const std::string kRemoved =
    "The raw input of the mice was removed by someone else: the library registered it again\n";

// The registration as a guest of the process has it, step by step: another window that takes it
// keeps it for as long as it holds it, also through the pump's end and terminate; once nobody
// holds it (removed, or naming a window that is gone) the library takes it again within a
// second; and terminate gives back only what names a window that is still there.
class RegistrationStories : public RawInputHub, public ::testing::WithParamInterface<Story> {
protected:
    void TearDown() override {
        pump.reset();
        setDiagnosticHook(nullptr);
        RawInputHub::TearDown();
        for (HWND w : {app, other}) {
            if (w != nullptr && IsWindow(w)) DestroyWindow(w);
        }
    }

    Holder holder() {
        RAWINPUTDEVICE now = {};
        if (!registered(now)) return Holder::Nobody;
        if (now.hwndTarget != nullptr && now.hwndTarget == shellWindow()) return Holder::Library;
        if (now.hwndTarget == app) return Holder::App;
        if (now.hwndTarget == other) return Holder::Other;
        return Holder::Nobody;  // a window that is gone, or one of nobody the test knows
    }

    bool pumpAndDrainUntil(const std::function<bool()>& done) {
        return pumpUntil([&] {
            drainDiagnostics();
            return done();
        });
    }

    bool said(const std::string& line) { return lines.lines.find(line) != std::string::npos; }

    bool inputArrives() {
        const long before = pump->motion();
        INPUT move = {};
        move.type = INPUT_MOUSE;
        move.mi.dx = 3;
        move.mi.dwFlags = MOUSEEVENTF_MOVE;
        SendInput(1, &move, sizeof move);
        return pumpUntil([&] { return pump->motion() != before; }, 1500);
    }

    void run(const StoryStep& s) {
        switch (s.step) {
            case Step::AppRegisters: {
                RAWINPUTDEVICE mine = {1, 2, RIDEV_INPUTSINK, app};
                ASSERT_TRUE(RegisterRawInputDevices(&mine, 1, sizeof mine));
                break;
            }
            case Step::Init: {
                const std::vector<DeviceInstance> found = enumerate();
                ASSERT_GE(found.size(), 2u);
                ASSERT_TRUE(activate(frame));
                const DirectInput8& di = win32RawInput8;
                InputDevice* d = nullptr;
                ASSERT_EQ(di.createDevice(input, found[1].guidInstance, &d), di::kOk);
                devices.push_back(d);
                event = win32Services.createEvent(EventPurpose::Notification);
                ASSERT_EQ(di.setDataFormat(d), di::kOk);
                ASSERT_EQ(di.setCooperativeLevel(d, handle(frame), kExclusiveForeground), di::kOk);
                ASSERT_EQ(di.setEventNotification(d, event), di::kOk);
                ASSERT_EQ(di.acquire(d), di::kOk);
                mouse = d;
                break;
            }
            case Step::StartPump:
                pump = std::make_unique<TestPump>(mouse, event);
                break;
            case Step::OtherTakesOver: {
                RAWINPUTDEVICE theirs = {1, 2, RIDEV_INPUTSINK, other};
                ASSERT_TRUE(RegisterRawInputDevices(&theirs, 1, sizeof theirs));
                // The library's look at it, once a second at most.
                ASSERT_TRUE(pumpAndDrainUntil([&] { return said(kTakenOver); }))
                    << "the take-over is not said";
                break;
            }
            case Step::OtherLetsGo:
                unregister();
                break;
            case Step::OtherDestroyed:
                DestroyWindow(other);
                break;
            case Step::SomeoneRemoves:
                unregister();
                break;
            case Step::AppDestroyed:
                DestroyWindow(app);
                break;
            case Step::StopPump:
                pump.reset();
                break;
            case Step::Terminate:
                pump.reset();
                release();
                if (event != nullptr) win32Services.closeEvent(event);
                event = nullptr;
                break;
        }
    }

    std::unique_ptr<TestPump> pump;
    InputDevice* mouse = nullptr;
    EventHandle event = nullptr;
    HWND app = nullptr;
    HWND other = nullptr;
    HeldLines lines;
};

TEST_P(RegistrationStories, TheRegistrationAfterEachStep) {
    const Story& story = GetParam();
    app = makeWindow(WS_OVERLAPPEDWINDOW, nullptr);
    other = makeWindow(WS_OVERLAPPEDWINDOW, nullptr);
    ASSERT_TRUE(app && other);
    setDiagnosticHook(&lines);
    for (const StoryStep& s : story.steps) {
        SCOPED_TRACE(std::string(story.name) + ", after \"" + nameOf(s.step) + "\"");
        run(s);
        if (::testing::Test::HasFatalFailure()) return;
        // Changes of the library's own come within a second: waited for, generously.
        pumpAndDrainUntil([&] { return holder() == s.after; });
        EXPECT_EQ(nameOf(holder()), std::string(nameOf(s.after))) << "the registration names";
        if (s.input == kArrives) {
            EXPECT_TRUE(inputArrives()) << "motion does not reach the pump";
        }
        if (s.input == kArrivesNot) {
            const long before = pump->motion();
            INPUT move = {};
            move.type = INPUT_MOUSE;
            move.mi.dx = 3;
            move.mi.dwFlags = MOUSEEVENTF_MOVE;
            SendInput(1, &move, sizeof move);
            pumpFor(300);
            EXPECT_EQ(pump->motion(), before) << "motion reached the pump";
        }
    }
    drainDiagnostics();
    EXPECT_EQ(lines.lines, story.said);
}

const Story kStories[] = {
    {"made before init",
     {{Step::AppRegisters, Holder::App},
      {Step::Init, Holder::Library},
      {Step::StartPump, Holder::Library, kArrives},
      {Step::StopPump, Holder::Library},
      {Step::Terminate, Holder::App}},
     ""},
    {"taken over during a pump",
     {{Step::Init, Holder::Library},
      {Step::StartPump, Holder::Library, kArrives},
      {Step::OtherTakesOver, Holder::Other, kArrivesNot},
      {Step::StopPump, Holder::Other},
      {Step::Terminate, Holder::Other}},
     kTakenOver},
    {"taken over, then let go",
     {{Step::Init, Holder::Library},
      {Step::StartPump, Holder::Library},
      {Step::OtherTakesOver, Holder::Other, kArrivesNot},
      {Step::OtherLetsGo, Holder::Library, kArrives},
      {Step::Terminate, Holder::Nobody}},
     kTakenOver + kLetGo},
    {"removed during a pump",
     {{Step::Init, Holder::Library},
      {Step::StartPump, Holder::Library, kArrives},
      {Step::SomeoneRemoves, Holder::Library, kArrives},
      {Step::SomeoneRemoves, Holder::Library, kArrives},
      {Step::Terminate, Holder::Nobody}},
     kRemoved},
    {"the other window destroyed",
     {{Step::Init, Holder::Library},
      {Step::StartPump, Holder::Library},
      {Step::OtherTakesOver, Holder::Other, kArrivesNot},
      {Step::OtherDestroyed, Holder::Library, kArrives},
      {Step::Terminate, Holder::Nobody}},
     kTakenOver + kLetGo},
    {"the saved window destroyed before terminate",
     {{Step::AppRegisters, Holder::App},
      {Step::Init, Holder::Library},
      {Step::StartPump, Holder::Library, kArrives},
      {Step::AppDestroyed, Holder::Library, kArrives},
      {Step::Terminate, Holder::Nobody}},
     ""},
};

INSTANTIATE_TEST_SUITE_P(RawInput, RegistrationStories, ::testing::ValuesIn(kStories),
                         [](const ::testing::TestParamInfo<Story>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c != '\0'; ++c) {
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             }
                             return name;
                         });

}  // namespace
}  // namespace tarnix
