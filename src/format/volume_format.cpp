/*
 * Packs and unpacks the free header and extent heads at the fixed little-endian offsets of their
 * layout. It also converts between volume numbers and the three-character extensions of volume
 * file names. VolumeNumberOfExtension inverts VolumeExtension by parsing one of its three forms
 * and then requiring VolumeExtension to rebuild the same characters.
 */
#include "format/volume_format.h"

namespace qv::volume {

void EncodeFreeHeader(const FreeHeader& header, std::span<uint8_t, kFreeHeaderSize> out) {
  uint8_t* p = out.data();
  StoreU16(p + 0, header.Signature);
  StoreI32(p + 2, header.DataPages);
  StoreI32(p + 6, header.FreePages);
  StoreI32(p + 10, header.LargestExtent);
  StoreI32(p + 14, header.FirstFreePage);
}

FreeHeader DecodeFreeHeader(std::span<const uint8_t, kFreeHeaderSize> in) {
  const uint8_t* p = in.data();
  FreeHeader header;
  header.Signature = LoadU16(p + 0);
  header.DataPages = LoadI32(p + 2);
  header.FreePages = LoadI32(p + 6);
  header.LargestExtent = LoadI32(p + 10);
  header.FirstFreePage = LoadI32(p + 14);
  return header;
}

void EncodeExtentHead(const ExtentHead& head, std::span<uint8_t, kExtentHeadSize> out) {
  uint8_t* p = out.data();
  StoreU16(p + 0, head.Signature);
  StoreI32(p + 2, head.Length);
  StoreI32(p + 6, head.Next);
}

ExtentHead DecodeExtentHead(std::span<const uint8_t, kExtentHeadSize> in) {
  const uint8_t* p = in.data();
  ExtentHead head;
  head.Signature = LoadU16(p + 0);
  head.Length = LoadI32(p + 2);
  head.Next = LoadI32(p + 6);
  return head;
}

std::optional<std::string> VolumeExtension(int n) {
  if (n < 1 || n > kLastNamedVolume) return std::nullopt;
  std::string ext(3, '0');
  // Three digits with leading zeros: 42 gives "042".
  if (n <= 999) {
    ext[0] = static_cast<char>('0' + n / 100);
    ext[1] = static_cast<char>('0' + n / 10 % 10);
    ext[2] = static_cast<char>('0' + n % 10);
  } else if (n / 100 <= 35) {
    ext[0] = static_cast<char>('A' + n / 100 - 10);
    ext[1] = static_cast<char>('0' + n / 10 % 10);
    ext[2] = static_cast<char>('0' + n % 10);
  } else {
    ext[0] = static_cast<char>('A' + n / 676 % 26);
    ext[1] = static_cast<char>('A' + n / 26 % 26);
    ext[2] = static_cast<char>('A' + n % 26);
  }
  return ext;
}

std::optional<std::string> VolumeFileName(char drive, std::string_view baseName, int volumeNumber) {
  std::optional<std::string> ext = VolumeExtension(volumeNumber);
  if (!ext) return std::nullopt;
  std::string name;
  name.reserve(baseName.size() + 8);
  name += drive;
  name += ":\\";
  name += baseName;
  name += '.';
  name += *ext;
  return name;
}

std::optional<int> VolumeNumberOfExtension(std::string_view ext) {
  if (ext.size() != 3) return std::nullopt;
  auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : -1; };
  auto letter = [](char c) {
    // Letters map to 0 to 25 whatever their case.
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= 'A' && c <= 'Z') return c - 'A';
    return -1;
  };
  int d0 = digit(ext[0]), d1 = digit(ext[1]), d2 = digit(ext[2]);
  int l0 = letter(ext[0]), l1 = letter(ext[1]), l2 = letter(ext[2]);
  int n = 0;
  if (d0 >= 0 && d1 >= 0 && d2 >= 0) {
    n = d0 * 100 + d1 * 10 + d2;
  } else if (l0 >= 0 && d1 >= 0 && d2 >= 0) {
    // "c34" gives (2 + 10) * 100 + 34 = 1234.
    n = (l0 + 10) * 100 + d1 * 10 + d2;
  } else if (l0 >= 0 && l1 >= 0 && l2 >= 0) {
    // "FIM" is 5 * 676 + 8 * 26 + 12 = 3600. "AAA" is 0, which the loop below raises to 17576.
    n = l0 * 676 + l1 * 26 + l2;
    // The letters stand for N mod 17576; the one number of that class that has a name.
    while (n < 3600) n += 26 * 26 * 26;
  } else {
    return std::nullopt;
  }
  // "000" and letter forms that another number owns are no volume's extension.
  std::optional<std::string> back = VolumeExtension(n);
  // VolumeExtension refuses 0, so "000" ends here.
  if (!back) return std::nullopt;
  // Letters are compared by index, ignoring case, and digits by value, so "c34" is accepted as
  // 1234.
  for (int i = 0; i < 3; ++i) {
    if (letter((*back)[i]) != letter(ext[i]) || digit((*back)[i]) != digit(ext[i])) {
      return std::nullopt;
    }
  }
  return n;
}

}  // namespace qv::volume
