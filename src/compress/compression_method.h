// The compression methods a stored block may carry in its method byte, and a definition's
// choice of method for the blocks it compresses.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// Method byte of a block record: 0 the block is stored plain, 1 to 3 LZW (every backup
// writes 1), 4 zstd. Any other value is a method this program does not know.
inline constexpr int kMethodPlain = 0;
inline constexpr int kMethodLzw = 1;
inline constexpr int kMethodZstd = 4;

// Whether a method byte is one of LZW's (1 to 3).
inline bool IsLzwMethod(int method) { return method >= 1 && method <= 3; }

// zstd levels a definition may choose, and the level when it names none.
inline constexpr int kZstdMinLevel = 1;
inline constexpr int kZstdMaxLevel = 19;
inline constexpr int kZstdDefaultLevel = 3;

// What a definition compresses its blocks with: kMethodLzw (level 0) or kMethodZstd with a
// level from kZstdMinLevel to kZstdMaxLevel.
struct CompressionChoice {
  uint8_t method = kMethodLzw;
  uint8_t level = 0;

  bool operator==(const CompressionChoice&) const = default;
  // The level the compressor is given: the chosen one, or the default for the method.
  int EffectiveLevel() const {
    if (method != kMethodZstd) return 0;
    return level >= kZstdMinLevel && level <= kZstdMaxLevel ? level : kZstdDefaultLevel;
  }
};

// Whether a stored method and level make a choice this program takes: LZW with level 0, or
// zstd with a level up to kZstdMaxLevel (0 its default).
inline bool KnownCompression(uint64_t method, uint64_t level) {
  return (method == kMethodLzw && level == 0) ||
         (method == kMethodZstd && level <= static_cast<uint64_t>(kZstdMaxLevel));
}

// "LZW", or "zstd level N" (the effective level).
inline std::string CompressionText(const CompressionChoice& choice) {
  if (choice.method != kMethodZstd) return "LZW";
  return "zstd level " + std::to_string(choice.EffectiveLevel());
}

}  // namespace qv
