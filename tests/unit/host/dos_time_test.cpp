/*
 * Checks packing host times into the 32-bit DOS date-time, date in the high half and time in the
 * low, its clamping to the span from 1 Jan 1980 to the last moment of 2107, and how damaged fields
 * come into range when unpacked.
 */
#include "host/dos_time.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qv {
namespace {

class DosTimeTest : public ::testing::Test {
 protected:
  // TZ is set to UTC so the expected values hold on any machine; the previous value is kept for
  // TearDown to put back.
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    if (tz) saved_ = tz, had_ = true;
    setenv("TZ", "UTC0", 1);
    tzset();
  }
  void TearDown() override {
    if (had_)
      setenv("TZ", saved_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  std::string saved_;
  bool had_ = false;
};

TEST_F(DosTimeTest, PackedLayout) {
  // 7 March 1995 14:30:58: date (15 << 9 | 3 << 5 | 7), time (14 << 11 | 30 << 5 | 29).
  uint32_t packed = DosTimeFromHost(794586658);
  // Worked: 15 << 9 | 3 << 5 | 7 is 0x1E67 and 14 << 11 | 30 << 5 | 29 is 0x73DD; seconds are held
  // halved, so 58 becomes 29.
  EXPECT_EQ(packed, (0x1E67u << 16) | 0x73DDu);
  DosDateTime t = UnpackDosDateTime(packed);
  EXPECT_EQ(t.year, 1995);
  EXPECT_EQ(t.month, 3);
  EXPECT_EQ(t.day, 7);
  EXPECT_EQ(t.hour, 14);
  EXPECT_EQ(t.minute, 30);
  EXPECT_EQ(t.second, 58);
  EXPECT_EQ(HostTimeFromDos(packed), 794586658);
}

TEST_F(DosTimeTest, OddSecondIsDropped) {
  // 59 seconds halve to 29, the same field as 58.
  EXPECT_EQ(DosTimeFromHost(794586659), DosTimeFromHost(794586658));
}

TEST_F(DosTimeTest, EdgesOf1980AndTheLastMoment) {
  const time_t k1980 = 315532800;  // 1 Jan 1980 00:00:00 UTC
  EXPECT_EQ(kDosTimeMin, 0x00210000u);
  EXPECT_EQ(DosTimeFromHost(k1980), kDosTimeMin);
  EXPECT_EQ(DosTimeFromHost(k1980 - 1), kDosTimeMin);
  EXPECT_EQ(DosTimeFromHost(0), kDosTimeMin);
  EXPECT_EQ(DosTimeFromHost(-86400), kDosTimeMin);
  EXPECT_EQ(DosTimeFromHost(k1980 + 2), kDosTimeMin + 1);
  EXPECT_EQ(HostTimeFromDos(kDosTimeMin), k1980);
  const time_t kLast = 4354819198;  // 31 Dec 2107 23:59:58 UTC
  EXPECT_EQ(DosTimeFromHost(kLast), kDosTimeMax);
  EXPECT_EQ(DosTimeFromHost(kLast + 1000000), kDosTimeMax);
  EXPECT_EQ(HostTimeFromDos(kDosTimeMax), kLast);
}

TEST_F(DosTimeTest, DamagedValuesComeIntoRange) {
  // Month 0, day 31 of February, hour 31: read from a damaged medium.
  uint32_t bad = (uint32_t{(20u << 9) | (0u << 5) | 5u} << 16) | (31u << 11);
  // Unpacking clamps each field: month 0 becomes 1, hour 31 becomes 23, and day 31 of February
  // 2001 becomes 28.
  time_t t = HostTimeFromDos(bad);
  EXPECT_EQ(DosTimeFromHost(t), PackDosDateTime({2000, 1, 5, 23, 0, 0}));
  uint32_t feb = uint32_t{(21u << 9) | (2u << 5) | 31u} << 16;
  EXPECT_EQ(DosTimeFromHost(HostTimeFromDos(feb)), PackDosDateTime({2001, 2, 28, 0, 0, 0}));
}

}  // namespace
}  // namespace qv
