/*
 * Converts between host seconds since the epoch and packed DOS local date-time, clamping to the
 * range the packed form can hold in both directions.
 */
#include "host/dos_time.h"

#include <algorithm>

namespace qv {

uint32_t PackDosDateTime(const DosDateTime& t) {
  // For 2024-03-15 14:30:45, the date is 44<<9 | 3<<5 | 15 and the time 14<<11 | 30<<5 | 22.
  // Seconds are stored halved, so 45 comes back as 44.
  uint32_t date = static_cast<uint32_t>((t.year - 1980) << 9 | t.month << 5 | t.day);
  uint32_t time = static_cast<uint32_t>(t.hour << 11 | t.minute << 5 | t.second / 2);
  return date << 16 | time;
}

DosDateTime UnpackDosDateTime(uint32_t packed) {
  DosDateTime t;
  uint32_t date = packed >> 16, time = packed & 0xFFFF;
  t.year = 1980 + static_cast<int>(date >> 9);
  t.month = static_cast<int>(date >> 5 & 15);
  t.day = static_cast<int>(date & 31);
  t.hour = static_cast<int>(time >> 11);
  t.minute = static_cast<int>(time >> 5 & 63);
  t.second = static_cast<int>(time & 31) * 2;
  return t;
}

uint32_t DosTimeFromHost(time_t t) {
  struct tm local {};
  // If localtime_r fails, a negative time maps to the earliest packed value and any other to the
  // latest.
  if (!localtime_r(&t, &local)) return t < 0 ? kDosTimeMin : kDosTimeMax;
  int year = local.tm_year + 1900;
  if (year < 1980) return kDosTimeMin;
  if (year > 2107) return kDosTimeMax;
  DosDateTime d{year,         local.tm_mon + 1,          local.tm_mday, local.tm_hour,
                local.tm_min, std::min(local.tm_sec, 59)};  // a leap second counts as :58
  return PackDosDateTime(d);
}

time_t HostTimeFromDos(uint32_t packed) {
  DosDateTime d = UnpackDosDateTime(packed);
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  d.month = std::clamp(d.month, 1, 12);
  int last = kDays[d.month - 1];
  // This is the Gregorian leap rule: day 29 of February in a year that is not leap is clamped to
  // 28.
  if (d.month == 2 && !(d.year % 4 == 0 && (d.year % 100 != 0 || d.year % 400 == 0))) last = 28;
  d.day = std::clamp(d.day, 1, last);
  d.hour = std::min(d.hour, 23);
  d.minute = std::min(d.minute, 59);
  // Unpacking can yield up to 62 seconds (31 * 2); 58 is the largest even second within a minute.
  d.second = std::min(d.second, 58);
  struct tm local {};
  local.tm_year = d.year - 1900;
  local.tm_mon = d.month - 1;
  local.tm_mday = d.day;
  local.tm_hour = d.hour;
  local.tm_min = d.minute;
  local.tm_sec = d.second;
  // A value of -1 lets mktime decide whether daylight saving applies.
  local.tm_isdst = -1;
  return mktime(&local);
}

uint32_t DosTimeNow() { return DosTimeFromHost(time(nullptr)); }

}  // namespace qv
