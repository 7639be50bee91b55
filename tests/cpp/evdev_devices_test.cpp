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

TEST(EvdevDevices, KeysComeFromThePortAsSysfsHasIt) {
    FakeRoot root;
    // Bluetooth: its place is the adapter and a connection's number, which change; uniq is the
    // device's own address.
    FakeDevice bluetooth = usbMouse("BT Mouse", "00:1a:7d:da:71:13", "dc:2c:26:00:11:22");
    bluetooth.port = "pci0000:00/0000:00:14.0/usb1/1-9/1-9:1.0/bluetooth/hci0/hci0:256";
    bluetooth.hid = true;
    bluetooth.bustype = BUS_BLUETOOTH;
    // The port wins over the serial and over udev's by-path link, which a mouse plugged in while
    // the program runs does not have yet.
    FakeDevice wired = usbMouse("Wired", "usb-0000:00:14.0-1/input0", "2A3F0001");
    wired.byPath = "pci-0000:00:14.0-usb-0:1:1.0-event-mouse";
    FakeDevice ps2 = usbMouse("PS/2", "isa0060/serio1/input0");
    ps2.port = "platform/i8042/serio1";
    // uinput's: virtual, so its serial, else its phys, else its node.
    FakeDevice uinputSerial = usbMouse("Virtual A", "", "V-1");
    FakeDevice uinputPhys = usbMouse("Virtual B", "rig/input0");
    FakeDevice nothing = usbMouse("Virtual C", "");
    // Two nodes of one device, as a mouse with a second report can have: told apart by node.
    FakeDevice twinA = usbMouse("Twin", "usb-0000:00:14.0-4/input0");
    FakeDevice twinB = twinA;
    root.plug("event1", bluetooth);
    root.plug("event2", wired);
    root.plug("event3", ps2);
    root.plug("event4", uinputSerial);
    root.plug("event5", uinputPhys);
    root.plug("event6", nothing);
    root.plug("event7", twinA);
    root.plug("event8", twinB);
    std::vector<std::string> keys;
    for (const evdev::DeviceRecord& d : evdev::listMice(root.dir())) keys.push_back(d.key);
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "evdev:046d:c077:uniq:dc:2c:26:00:11:22",
                        "evdev:port:pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/0003:046D:C077",
                        "evdev:port:platform/i8042/serio1",
                        "evdev:046d:c077:uniq:V-1",
                        "evdev:046d:c077:phys:rig/input0",
                        "evdev:node:event6:Virtual C",
                        "evdev:port:pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.0/0003:046D:C077",
                        "evdev:port:pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.0/0003:046D:C077#event8",
                    }));
    // Plugged into the same port again: another node, input device and HID device number, and
    // no by-path link yet; the same key.
    root.unplug("event2");
    FakeDevice again = wired;
    again.byPath.clear();
    root.plug("event9", again);
    std::string key;
    for (const evdev::DeviceRecord& d : evdev::listMice(root.dir())) {
        if (d.node == "event9") key = d.key;
    }
    EXPECT_EQ(key, "evdev:port:pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/0003:046D:C077");
}

// The port from a device's path under /sys/devices, as the kernel lays them out.
TEST(EvdevDevices, ThePortIsThePathLessWhatThePlugInCounts) {
    struct Case {
        const char* sysPath;
        const char* port;
    } cases[] = {
        {"pci0000:00/0000:00:04.0/usb1/1-3/1-3:1.0/0003:0627:0001.0004/input/input9",
         "pci0000:00/0000:00:04.0/usb1/1-3/1-3:1.0/0003:0627:0001"},
        {"pci0000:00/0000:00:04.0/usb1/1-3/1-3:1.0/0003:0627:0001.0005/input/input10",
         "pci0000:00/0000:00:04.0/usb1/1-3/1-3:1.0/0003:0627:0001"},
        // A receiver's paired mouse behind the receiver's own HID device.
        {"pci0000:00/0000:00:14.0/usb1/1-2/1-2.4/1-2.4:1.1/0003:046D:C52B.000A/0003:046D:4082.000B/input/input31",
         "pci0000:00/0000:00:14.0/usb1/1-2/1-2.4/1-2.4:1.1/0003:046D:C52B/0003:046D:4082"},
        {"pci0000:00/0000:00:05.0/virtio2/input/input4", "pci0000:00/0000:00:05.0"},
        {"platform/i8042/serio1/input/input5", "platform/i8042/serio1"},
        {"LNXSYSTM:00/LNXPWRBN:00/input/input2", "LNXSYSTM:00/LNXPWRBN:00"},
        {"virtual/input/input12", ""},
        {"virtual/misc/uhid/0005:046D:B016.0003/input/input20", ""},
        // Not a HID device's name, though close: kept.
        {"pci0000:00/0000:00:1f.0/0003:046D:C077/input/input3", "pci0000:00/0000:00:1f.0/0003:046D:C077"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(evdev::portOf(c.sysPath), c.port) << c.sysPath;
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
