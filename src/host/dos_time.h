// Packed DOS date and time: the high word holds the date ((year - 1980) << 9 | month << 5 |
// day), the low word the time (hour << 11 | minute << 5 | second / 2), in local time of the
// host's time zone.
#pragma once

#include <cstdint>
#include <ctime>

namespace qv {

struct DosDateTime {
  int year = 1980;  // 1980 to 2107
  int month = 1;    // 1 to 12
  int day = 1;      // 1 to 31
  int hour = 0;
  int minute = 0;
  int second = 0;  // always even once packed
};

// The first and last moments a packed value can hold.
constexpr uint32_t kDosTimeMin = (1u << 5 | 1u) << 16;  // 1 Jan 1980 00:00:00
constexpr uint32_t kDosTimeMax =
    ((127u << 9 | 12u << 5 | 31u) << 16) | (23u << 11 | 59u << 5 | 29u);  // 31 Dec 2107 23:59:58

uint32_t PackDosDateTime(const DosDateTime& t);
DosDateTime UnpackDosDateTime(uint32_t packed);

// Host seconds since the epoch to packed local time: the odd second is dropped, moments
// before 1980 count as kDosTimeMin and moments after the last representable one as
// kDosTimeMax.
uint32_t DosTimeFromHost(time_t t);

// Packed local time to host seconds (daylight saving as the zone says). Fields out of
// range (a value read from a damaged medium) are brought into range first: month 1-12,
// day 1 to the month's last, hour 0-23, minute 0-59, second 0-58.
time_t HostTimeFromDos(uint32_t packed);

// The current moment, packed.
uint32_t DosTimeNow();

}  // namespace qv
