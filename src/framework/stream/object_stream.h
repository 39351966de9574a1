// The object stream: the byte encoding of stored objects and the type registry that maps a
// 16-bit type code to the class that loads it.
//
// Encoding (little-endian throughout):
//   byte/boolean/character 1 byte; word/integer 2 bytes; longint 4 bytes;
//   short string: length byte, then the bytes; length 0 is the absent string;
//   long text: 16-bit length, then the bytes; length 0 is the absent text;
//   object reference: 16-bit type code, then what the class's Store writes; code 0 alone is
//   the absent object.
// In memory an absent text is the empty string: the two are the same bytes on the stream.
//
// Loading never trusts the input: every length is checked against the bytes left before
// anything is allocated, unknown type codes and objects of an unexpected class stop the load,
// and object nesting is limited. The first failure sets the status; from then on reads
// yield zeros and writes are dropped, so a loader can run to its end without checks after
// every field and the caller tests status() once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>

#include "framework/stream/byte_stream.h"

namespace qv::stream {

class ObjectStream;

enum class StreamStatus : int {
  kOk = 0,
  kReadError,    // short read: the input ended inside a field
  kWriteError,   // the medium refused bytes
  kGetError,     // a type code that is not registered
  kPutError,     // an object whose class is not registered
  kFormatError,  // a well-formed code or length that makes no sense here (wrong class, ...)
  kDepthError,   // objects nested deeper than any real catalog
  kLowMemory,    // a load gave up because memory is low
};

const char* StreamStatusText(StreamStatus status);

// Base of every class that can be put on an object stream.
class Streamable {
 public:
  virtual ~Streamable() = default;
  virtual void Store(ObjectStream& stream) const = 0;
};

using LoadFunction = std::unique_ptr<Streamable> (*)(ObjectStream&);

// Two-character type codes: the first character is the low byte ("!l" is 0x6C21).
constexpr uint16_t TypeCode(char first, char second) {
  return static_cast<uint16_t>(static_cast<uint8_t>(first) | (static_cast<uint8_t>(second) << 8));
}

struct TypeEntry {
  uint16_t code;
  std::type_index type;
  const char* name;
  LoadFunction load;
};

class TypeRegistry {
 public:
  // The program-wide registry every stream uses unless it is given another.
  static TypeRegistry& Global();

  // False (and nothing registered) when the code or the class is registered already.
  bool Register(uint16_t code, std::type_index type, const char* name, LoadFunction load);
  // T provides `static std::unique_ptr<T> Load(ObjectStream&)`.
  template <class T>
  bool Register(uint16_t code, const char* name) {
    return Register(code, typeid(T), name,
                    [](ObjectStream& s) -> std::unique_ptr<Streamable> { return T::Load(s); });
  }
  const TypeEntry* FindCode(uint16_t code) const;
  const TypeEntry* FindType(std::type_index type) const;

 private:
  std::unordered_map<uint16_t, TypeEntry> by_code_;
  std::unordered_map<std::type_index, uint16_t> by_type_;
};

// The framework's low-memory test: the host's (a heap budget, QV_HEAP_LIMIT), unless a test
// installs a probe of its own.
bool LowMemory();
void SetLowMemoryProbe(bool (*probe)());

class ObjectStream {
 public:
  // Objects nest two levels per directory (directory, link); a 255-byte path holds at most
  // 128 directories, and a few levels lie above and below them.
  static constexpr int kMaxDepth = 300;

  explicit ObjectStream(ByteStream& bytes, const TypeRegistry& registry = TypeRegistry::Global())
      : bytes_(bytes), registry_(registry) {}

  StreamStatus status() const { return status_; }
  bool ok() const { return status_ == StreamStatus::kOk; }
  // Byte position where the first failure happened (-1 while none).
  int64_t error_position() const { return error_position_; }
  // Type code that caused a get or put error.
  uint16_t error_code() const { return error_code_; }
  // Sets the status unless one is set already: the first failure is the one reported.
  void SetError(StreamStatus status, uint16_t code = 0);

  ByteStream& bytes() { return bytes_; }
  int64_t Remaining() const { return bytes_.Remaining(); }

  // Raw bytes. After a failure reads fill with zeros.
  bool Read(void* buffer, size_t count);
  void Write(const void* buffer, size_t count);

  uint8_t ReadByte();
  bool ReadBool() { return ReadByte() != 0; }
  uint16_t ReadWord();
  int16_t ReadInteger() { return static_cast<int16_t>(ReadWord()); }
  int32_t ReadLongint();
  void WriteByte(uint8_t value) { Write(&value, 1); }
  void WriteBool(bool value) { WriteByte(value ? 1 : 0); }
  void WriteWord(uint16_t value);
  void WriteInteger(int16_t value) { WriteWord(static_cast<uint16_t>(value)); }
  void WriteLongint(int32_t value);

  // Short strings; a text longer than 255 bytes is cut at a character boundary.
  std::string ReadStr();
  void WriteStr(std::string_view text);
  // Long texts; cut at a character boundary to 65,535 bytes.
  std::string StrRead();
  void StrWrite(std::string_view text);

  // Object references. Put of an unregistered class sets kPutError and writes nothing.
  void Put(const Streamable* object);
  // Get of an unregistered code sets kGetError; any failure inside the object yields absent.
  std::unique_ptr<Streamable> Get();
  // Get, and an object of another class than T is a format error (yields absent). `present`
  // tells an absent reference from a failure-free absent object.
  template <class T>
  std::unique_ptr<T> GetAs() {
    std::unique_ptr<Streamable> object = Get();
    if (!object) return nullptr;
    if (T* typed = dynamic_cast<T*>(object.get())) {
      object.release();
      return std::unique_ptr<T>(typed);
    }
    SetError(StreamStatus::kFormatError);
    return nullptr;
  }

  int depth() const { return depth_; }

 private:
  // `length` bytes of text (absent when 0); a length past the stream's end is a read error
  // found before anything is allocated.
  std::string ReadText(size_t length);

  ByteStream& bytes_;
  const TypeRegistry& registry_;
  StreamStatus status_ = StreamStatus::kOk;
  int64_t error_position_ = -1;
  uint16_t error_code_ = 0;
  int depth_ = 0;
};

// Cuts a UTF-8 text to at most max_bytes without splitting a character.
std::string_view CutAtCharBoundary(std::string_view text, size_t max_bytes);

}  // namespace qv::stream
