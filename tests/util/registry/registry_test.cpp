// The current user's values kept in the key-value file (the screen saver), and the system's
// serial ports as the tty class folder of sysfs shows them.
#include "platform/core/files.h"
#include "platform/core/folders.h"
#include "tests/support/test_support.h"
#include "util/registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(ScreenSaver, IsWrittenAndReadBackBesideTheOtherValues) {
  std::string path = "left over";
  EXPECT_EQ(GneGetScreenSaver(path), kRegistryNotFound);
  EXPECT_EQ(path, "");
  GneMakeMidiMapperDeviceName("Synth A");
  // A path with Japanese letters (CP932 bytes) comes back byte for byte.
  const std::string saver = "/usr/lib/スクリーン/saver.scr";
  ASSERT_EQ(GneSetScreenSaver(saver), kRegistryOk);
  ASSERT_EQ(GneGetScreenSaver(path), kRegistryOk);
  EXPECT_EQ(path, saver);
  // It is the value "SCRNSAVE.EXE" of the desktop key, in the same store as the mapper's name.
  std::string stored;
  ASSERT_TRUE(GneRegistryGet("Control Panel\\Desktop", "SCRNSAVE.EXE", stored));
  EXPECT_EQ(stored, saver);
  ASSERT_TRUE(GneGetMidiMapperDeviceName(stored));
  EXPECT_EQ(stored, "Synth A");
  // A second write replaces the value.
  ASSERT_EQ(GneSetScreenSaver("/usr/bin/other"), kRegistryOk);
  ASSERT_EQ(GneGetScreenSaver(path), kRegistryOk);
  EXPECT_EQ(path, "/usr/bin/other");
  EXPECT_EQ(cantrel_test::Sink().Count(), 0u) << "plain reads and writes show no box";
}

// A path has 260 bytes of room with its terminator: one that does not fit is refused rather than
// cut, and a stored one that does not fit is not handed out cut.
TEST(ScreenSaver, PathsMustFitTheirRoom) {
  const std::string fits(kRegistryPathSize - 1, 'a');
  const std::string too_long(kRegistryPathSize, 'b');
  ASSERT_EQ(GneSetScreenSaver(fits), kRegistryOk);
  EXPECT_EQ(GneSetScreenSaver(too_long), kRegistryBadValue);
  std::string path;
  ASSERT_EQ(GneGetScreenSaver(path), kRegistryOk);
  EXPECT_EQ(path, fits) << "the refused path changed nothing";
  ASSERT_TRUE(GneRegistrySet("Control Panel\\Desktop", "SCRNSAVE.EXE", too_long));
  EXPECT_EQ(GneGetScreenSaver(path), kRegistryMoreData);
  EXPECT_EQ(path, "");
}

TEST(ScreenSaver, AStoreThatCannotBeWrittenGivesTheCode) {
  ASSERT_EQ(GneSetScreenSaver("/usr/bin/a"), kRegistryOk);
  // The key-value file's place is taken by a folder: reads find nothing, writes fail.
  const fs::path file = plat::UserDataFolder() / "registry.txt";
  fs::remove(file);
  fs::create_directories(file / "x");
  EXPECT_EQ(GneSetScreenSaver("/usr/bin/b"), kRegistryAccessDenied);
  std::string path;
  EXPECT_EQ(GneGetScreenSaver(path), kRegistryNotFound);
  EXPECT_EQ(cantrel_test::Sink().Count(), 0u);
}

// A tty class folder of our own, laid out as sysfs lays it out: each tty a folder (or a link to
// one under devices/), with a "device" link to the device behind it, and a "type" attribute for
// the ports of the serial core.
class SerialPorts : public ::testing::Test {
 protected:
  void SetUp() override {
    root = cantrel_test::TempDir() / "sys";
    fs::create_directories(root / "class" / "tty");
    fs::create_directories(root / "devices" / "port");
  }
  // A tty with (or without) a device, and with the UART type when given.
  void Tty(const std::string& name, bool device, const char* type = nullptr, bool linked = false) {
    fs::path dir = Class() / name;
    if (linked) {
      dir = root / "devices" / "usb" / name;
      fs::create_directories(dir);
      fs::create_directory_symlink(dir, Class() / name);
    } else {
      fs::create_directories(dir);
    }
    if (device) fs::create_directory_symlink(root / "devices" / "port", dir / "device");
    if (type) cantrel_test::WriteFileBytes(dir / "type", std::vector<uint8_t>(type, type + strlen(type)));
  }
  fs::path Class() const { return root / "class" / "tty"; }
  fs::path root;
};

TEST_F(SerialPorts, TtysWithADeviceBehindThemByTheirDevicePaths) {
  Tty("tty0", false);
  Tty("ptmx", false);
  Tty("console", false);
  Tty("ttyS0", true, "4\n");
  Tty("ttyS1", true, "0\n");  // a legacy port no UART answered
  Tty("ttyS2", true, "4\n");
  Tty("ttyS10", true, "4\n");
  Tty("ttyUSB0", true, nullptr, true);
  Tty("ttyACM0", true, nullptr, true);
  Tty("serial!port1", true);  // a device under a subfolder of /dev
  Tty("ttyX0", false);
  fs::create_directory_symlink(root / "devices" / "gone", Class() / "ttyX0" / "device");
  std::vector<std::string> names = {"left over"};
  const std::vector<std::string> want = {"/dev/serial/port1", "/dev/ttyACM0", "/dev/ttyS0",
                                         "/dev/ttyS2",        "/dev/ttyS10",  "/dev/ttyUSB0"};
  ASSERT_EQ(GneListSerialPorts(names, Class()), static_cast<int>(want.size()));
  EXPECT_EQ(names, want);
  // The same list again: the order does not depend on the folder's.
  std::vector<std::string> again;
  GneListSerialPorts(again, Class());
  EXPECT_EQ(again, want);
}

TEST_F(SerialPorts, NoPortsWithoutTheFolderOrItsDevices) {
  std::vector<std::string> names = {"left over"};
  EXPECT_EQ(GneListSerialPorts(names, root / "missing"), 0);
  EXPECT_TRUE(names.empty());
  Tty("tty1", false);
  names = {"left over"};
  EXPECT_EQ(GneListSerialPorts(names, Class()), 0);
  EXPECT_TRUE(names.empty());
}

}  // namespace
