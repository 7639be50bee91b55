// Which event devices are mice, and the keys that tell them apart, from a sysfs tree of the
// test's own.
#include <gtest/gtest.h>

#include "evdev_fixture.h"
#include "platform/evdev/evdev.h"
#include "platform/evdev/evdev_devices.h"
#include "platform/evdev/evdev_udev.h"

#include <filesystem>
#include <fstream>

namespace tarnix::testing {
namespace {

using evdev::Bits;
using evdev::Kind;

TEST(EvdevDevices, CapabilityBitmapsReadAsSysfsWritesThem) {
    // KEY_* of a keyboard: several words, the highest first, words of zero written as "0".
    const Bits keys = Bits::parse("1 0 fffffffffffffffe");
    EXPECT_FALSE(keys.has(0));
    EXPECT_TRUE(keys.has(1));
    EXPECT_TRUE(keys.has(63));
    EXPECT_FALSE(keys.has(64));
    EXPECT_TRUE(keys.has(128));
    EXPECT_FALSE(keys.has(129));
    EXPECT_FALSE(keys.has(100000));
    EXPECT_TRUE(Bits::parse("903").has(REL_WHEEL_HI_RES));
    EXPECT_FALSE(Bits::parse("zz").has(0));
    EXPECT_FALSE(Bits::parse("").has(0));
}

TEST(EvdevDevices, MiceAreListedAndEveryOtherDeviceIsSkipped) {
    FakeRoot root;
    struct Case {
        const char* node;
        FakeDevice device;
        bool mouse;
    } cases[] = {
        {"event0", keyboard(), false},
        {"event1", usbMouse("Logitech USB Optical Mouse", "usb-0000:00:14.0-1/input0"), true},
        {"event2", joystick(), false},
        {"event3", touchpad(false), false},
        {"event4", touchpad(true), false},
        {"event5", touchscreen(), true},
        {"event10", usbMouse("Second Mouse", "usb-0000:00:14.0-2/input0"), true},
    };
    for (const Case& c : cases) root.plug(c.node, c.device);
    // Not an event node, and an event node that sysfs has no capabilities for.
    std::filesystem::create_directories(root.dir() + "/sys/class/input/mouse0");
    std::filesystem::create_directories(root.dir() + "/sys/class/input/event7");

    std::vector<std::string> listed;
    for (const evdev::DeviceRecord& d : evdev::listMice(root.dir())) listed.push_back(d.node);
    // By number, not by name: event10 after event5.
    EXPECT_EQ(listed, (std::vector<std::string>{"event1", "event5", "event10"}));
    for (const Case& c : cases) {
        evdev::DeviceRecord d;
        ASSERT_TRUE(evdev::readDevice(root.dir(), c.node, d)) << c.node;
        EXPECT_EQ(d.kind != Kind::kNotAMouse, c.mouse) << c.node << " " << c.device.name;
    }
    evdev::DeviceRecord screen;
    evdev::readDevice(root.dir(), "event5", screen);
    EXPECT_EQ(screen.kind, Kind::kAbsolute);
    EXPECT_TRUE(screen.shape.touchIsLeft);
    evdev::DeviceRecord mouse;
    evdev::readDevice(root.dir(), "event1", mouse);
    EXPECT_EQ(mouse.kind, Kind::kRelative);
    EXPECT_EQ(mouse.name, "Logitech USB Optical Mouse");
    EXPECT_EQ(mouse.vendor, 0x046d);
    EXPECT_EQ(mouse.product, 0xc077);
    EXPECT_EQ(mouse.phys, "usb-0000:00:14.0-1/input0");
    EXPECT_TRUE(mouse.shape.hiResWheel);
    EXPECT_TRUE(mouse.shape.hiResHWheel);
    EXPECT_FALSE(mouse.shape.touchIsLeft);
}

TEST(EvdevDevices, KeysComeFromThePlaceThenTheSerialThenTheNode) {
    FakeRoot root;
    // Bluetooth: phys is the adapter's address, the same for every device on it; uniq is the
    // device's own.
    FakeDevice withSerial = usbMouse("BT Mouse", "00:1a:7d:da:71:13", "dc:2c:26:00:11:22");
    FakeDevice byPath = usbMouse("Wired", "usb-0000:00:14.0-1/input0", "2A3F0001");
    byPath.byPath = "pci-0000:00:14.0-usb-0:1:1.0-event-mouse";
    FakeDevice physOnly = usbMouse("PS/2", "isa0060/serio1/input0");
    FakeDevice nothing = usbMouse("Virtual", "");
    // Two of a kind in one place, as two nodes of one device can be.
    FakeDevice twinA = usbMouse("Twin", "usb-0000:00:14.0-4/input0");
    FakeDevice twinB = twinA;
    root.plug("event1", withSerial);
    root.plug("event2", byPath);
    root.plug("event3", physOnly);
    root.plug("event4", nothing);
    root.plug("event5", twinA);
    root.plug("event6", twinB);
    std::vector<std::string> keys;
    for (const evdev::DeviceRecord& d : evdev::listMice(root.dir())) keys.push_back(d.key);
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "evdev:046d:c077:uniq:dc:2c:26:00:11:22",
                        "evdev:path:pci-0000:00:14.0-usb-0:1:1.0-event-mouse",
                        "evdev:046d:c077:phys:isa0060/serio1/input0",
                        "evdev:node:event4:Virtual",
                        "evdev:046d:c077:phys:usb-0000:00:14.0-4/input0",
                        "evdev:046d:c077:phys:usb-0000:00:14.0-4/input0#event6",
                    }));
    // The same device plugged in again under another node keeps its key.
    root.unplug("event2");
    root.plug("event9", byPath);
    bool found = false;
    for (const evdev::DeviceRecord& d : evdev::listMice(root.dir())) {
        if (d.node == "event9") found = d.key == "evdev:path:pci-0000:00:14.0-usb-0:1:1.0-event-mouse";
    }
    EXPECT_TRUE(found);
}

TEST(EvdevDevices, OnlyXwaylandsVirtualPointersAreTold) {
    struct Case {
        std::vector<std::string> names;
        bool onlyVirtual;
    } cases[] = {
        {{"xwayland-pointer:13", "xwayland-relative-pointer:13", "xwayland-pointer-gestures:13"}, true},
        {{"xwayland-pointer:13", "Logitech USB Optical Mouse"}, false},
        {{"Xvfb mouse"}, false},
        {{}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(evdev::onlyXwaylandPointers(c.names), c.onlyVirtual) << c.names.size();
}

// Under Xwayland, evdev where a mouse can be read; where none can, one line says what to do and
// X Input 2 stays. An X server with a real pointer keeps X Input 2 without a word.
TEST(EvdevDevices, TheChoiceOverXInput2) {
    const std::vector<std::string> xwayland = {"xwayland-pointer:13", "xwayland-relative-pointer:13"};
    const std::string line =
        "Xwayland tells no mice apart, and the mouse /dev/input/event1 cannot be read (permission denied): add the "
        "user to the \"input\" group, or give access to it with a udev rule, and log in again; using X Input 2\n";
    struct Case {
        const char* name;
        std::vector<std::string> pointers;
        std::vector<std::string> denied;
        bool mice;
        bool evdev;
        std::string said;
    } cases[] = {
        {"Xwayland, mice readable", xwayland, {}, true, true, ""},
        {"Xwayland, one of two readable", xwayland, {"event2"}, true, true, ""},
        {"Xwayland, no mouse readable", xwayland, {"event1", "event2"}, true, false, ""},
        {"Xwayland, no mouse at all", xwayland, {}, false, false, ""},
        {"a real pointer", {"Logitech USB Optical Mouse"}, {}, true, false, ""},
    };
    cases[2].said = line;
    for (const Case& c : cases) {
        FakeRoot root;
        root.plug("event0", keyboard());
        if (c.mice) {
            root.plug("event1", usbMouse("Mouse A", "usb-0000:00:14.0-1/input0"));
            root.plug("event2", usbMouse("Mouse B", "usb-0000:00:14.0-2/input0"));
        }
        FakeKernel::get().reset();
        {
            std::lock_guard<std::mutex> lock(FakeKernel::get().m);
            FakeKernel::get().denied.insert(c.denied.begin(), c.denied.end());
        }
        evdev::setKernel(&FakeKernel::table());
        evdev::setRoot(root.dir());
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(evdev::preferredOverXInput2(c.pointers), c.evdev) << c.name;
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.said) << c.name;
        EXPECT_EQ(FakeKernel::get().openCount(), 0) << c.name << ": what was opened to look is closed";
        evdev::setKernel(nullptr);
        evdev::setRoot("/");
    }
}

}  // namespace
}  // namespace tarnix::testing

namespace tarnix::testing {
namespace {

// MOUSE_DPI as udev's hardware database writes it (hwdb.d/70-mouse.hwdb): one resolution, or
// several with the default starred, each with its report rate or not.
TEST(EvdevUdev, MouseDpiReadsAsTheHardwareDatabaseWritesIt) {
    struct Case {
        const char* value;
        int dpi, hz;
    } cases[] = {
        {"800@125", 800, 125},
        {"1000", 1000, 0},
        {"400@125 *800@125 1600@125", 800, 125},
        {"*1200@500 2400@1000", 1200, 500},
        {"400@125 800@125", 400, 125},
        {"  1600@1000 ", 1600, 1000},
        {"", 0, 0},
        {"fast", 0, 0},
        {"@125", 0, 0},
        {"800@", 800, 0},
        {"99999999@125", 0, 0},
    };
    for (const Case& c : cases) {
        const evdev::MouseResolution r = evdev::parseMouseDpi(c.value);
        EXPECT_EQ(r.dpi, c.dpi) << "'" << c.value << "'";
        EXPECT_EQ(r.reportRateHz, c.hz) << "'" << c.value << "'";
    }
}

TEST(EvdevUdev, TheResolutionComesFromUdevsEntryOfTheNode) {
    FakeRoot root;
    root.plug("event4", usbMouse("Gaming Mouse", "usb-0000:00:14.0-2/input0"));
    root.plug("event5", usbMouse("Office Mouse", "usb-0000:00:14.0-3/input0"));
    std::ofstream(root.dir() + "/sys/class/input/event4/dev") << "13:68\n";
    std::ofstream(root.dir() + "/sys/class/input/event5/dev") << "13:69\n";
    std::filesystem::create_directories(root.dir() + "/run/udev/data");
    std::ofstream(root.dir() + "/run/udev/data/c13:68")
        << "I:1234\nE:ID_INPUT=1\nE:ID_INPUT_MOUSE=1\nE:MOUSE_DPI=800@125 *1600@1000\nG:seat\n";
    std::ofstream(root.dir() + "/run/udev/data/c13:69") << "E:ID_INPUT=1\nE:ID_INPUT_MOUSE=1\n";

    const evdev::MouseResolution gaming = evdev::udevMouseResolution(root.dir(), "event4");
    EXPECT_EQ(gaming.dpi, 1600);
    EXPECT_EQ(gaming.reportRateHz, 1000);
    const evdev::MouseResolution office = evdev::udevMouseResolution(root.dir(), "event5");
    EXPECT_EQ(office.dpi, 0) << "no hardware database entry";
    const evdev::MouseResolution none = evdev::udevMouseResolution(root.dir(), "event9");
    EXPECT_EQ(none.dpi, 0) << "no such node";
}

}  // namespace
}  // namespace tarnix::testing
