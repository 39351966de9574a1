/*
 * Checks parsing of drive sizes in binary units, of the drive map that gives each letter a host
 * root with an optional changer mark and size cap, of the device map that overrides default device
 * paths, and of changer disk names.
 */
#include "host/drive_map.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// 1440K is 1440 × 1024 = 1474560 and 700M is 700 × 1048576; zero, signs, fractions, unknown
// suffixes and overflow are refused, as 17179869184G is 2^34 × 2^30 = 2^64.
TEST(ParseDriveSize, UnitsAreBinary) {
  struct Case {
    const char* text;
    uint64_t bytes;  // 0: refused
  } cases[] = {
      {"1440K", 1474560},
      {"700M", 734003200},
      {"4G", 4294967296ull},
      {"512", 512},
      {"1k", 1024},
      {"", 0},
      {"K", 0},
      {"0", 0},
      {"12X", 0},
      {"-5", 0},
      {"1.5M", 0},
      {"99999999999999999999", 0},
      {"17179869184G", 0},  // overflows 64 bits
  };
  for (const Case& c : cases) {
    uint64_t got = 0;
    bool ok = ParseDriveSize(c.text, &got);
    EXPECT_EQ(ok, c.bytes != 0) << c.text;
    if (ok) {
      EXPECT_EQ(got, c.bytes) << c.text;
    }
  }
}

TEST(ParseDriveMap, ReadsRootsCapsAndChangers) {
  std::vector<DriveSpec> drives;
  std::string error;
  ASSERT_TRUE(
      ParseDriveMap(" c=/home/me/ , D=/srv//data,,A=/backups/set1/*:1440K ", &drives, &error))
      << error;
  ASSERT_EQ(drives.size(), 3u);
  EXPECT_EQ(drives[0].letter, 'C');
  EXPECT_EQ(drives[0].root, "/home/me");
  EXPECT_EQ(drives[0].cap, 0u);
  EXPECT_EQ(drives[1].root, "/srv/data");
  EXPECT_EQ(drives[2].letter, 'A');
  EXPECT_TRUE(drives[2].changer);
  EXPECT_EQ(drives[2].root, "/backups/set1");
  EXPECT_EQ(drives[2].cap, 1474560u);
  // The formatted map writes the cap in bytes, not in the unit it was given.
  EXPECT_EQ(FormatDriveMap(drives), "C=/home/me,D=/srv/data,A=/backups/set1/*:1474560");
}

TEST(ParseDriveMap, BadEntriesAreNamed) {
  struct Case {
    const char* text;
    const char* bad;  // the entry the message must name
  } cases[] = {
      {"C=/x,D/y", "D/y"},                   // no "="
      {"C=relative/dir", "C=relative/dir"},  // relative root
      {"C=/x,A=/a:14x", "A=/a:14x"},         // bad size
      {"A=/a:", "A=/a:"},                    // empty size
      {"C=/x,c=/y", "c=/y"},                 // a letter twice
      {"CD=/x", "CD=/x"},                    // not one letter
      {"1=/x", "1=/x"},
      {"C=", "C="},
      {"C=/a/*/b", "C=/a/*/b"},
  };
  for (const Case& c : cases) {
    // Starting with one entry lets the test see that a failed parse leaves the vector as it was.
    std::vector<DriveSpec> drives = {DriveSpec{}};
    std::string error;
    EXPECT_FALSE(ParseDriveMap(c.text, &drives, &error)) << c.text;
    EXPECT_NE(error.find(std::string("\"") + c.bad + "\""), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_EQ(drives.size(), 1u) << "untouched on failure";
  }
}

TEST(ParseDeviceMap, OverridesDefaults) {
  DeviceMap devices;
  EXPECT_EQ(devices.PathOf(Device::kPrn), "/dev/lp0");
  EXPECT_EQ(devices.PathOf(Device::kCom4), "/dev/ttyS3");
  std::string error;
  // Device names match whatever their case; a device not named keeps its default, as LPT2 does.
  ASSERT_TRUE(ParseDeviceMap("lpt1=/dev/usb/lp0, COM1=/dev/ttyUSB0", &devices, &error));
  EXPECT_EQ(devices.PathOf(Device::kLpt1), "/dev/usb/lp0");
  EXPECT_EQ(devices.PathOf(Device::kCom1), "/dev/ttyUSB0");
  EXPECT_EQ(devices.PathOf(Device::kLpt2), "/dev/lp1");
  // Refused here: no "=", an unknown device, a relative path and the same device twice.
  for (const char* bad : {"LPT1", "LPT9=/dev/x", "PRN=dev/lp0", "COM1=/a,com1=/b"}) {
    DeviceMap d;
    EXPECT_FALSE(ParseDeviceMap(bad, &d, &error)) << bad;
    EXPECT_NE(error.find("QV_DEVICES: bad entry"), std::string::npos);
  }
  EXPECT_EQ(DeviceFromName("prn:"), Device::kPrn);
  EXPECT_FALSE(DeviceFromName("LPT4"));
}

TEST(ChangerDiskName, ThreeDigitsOrMore) {
  // Numbers are padded to three digits; wider ones are written in full.
  EXPECT_EQ(ChangerDiskName(1), "DISK-001");
  EXPECT_EQ(ChangerDiskName(42), "DISK-042");
  EXPECT_EQ(ChangerDiskName(1000), "DISK-1000");
}

}  // namespace
}  // namespace qv
