/*
 * Implements the object stream over a ByteStream: fixed-size little-endian fields, length-prefixed
 * texts and type-coded object references, with a registry that maps codes to loaders and classes
 * to codes. Every field goes through Read or Write, which record the first failure once through
 * SetError; after that, reads are zero-filled and writes are dropped. Get finds the loader by code
 * and calls it while counting depth, so a loader's nested Get calls are bounded by kMaxDepth. Put
 * writes the code of the object's dynamic class and lets the object store itself.
 */
#include "framework/stream/object_stream.h"

#include <cstring>

#include "host/host.h"
#include "host/little_endian.h"

namespace qv::stream {

const char* StreamStatusText(StreamStatus status) {
  switch (status) {
    case StreamStatus::kOk:
      return "no error";
    case StreamStatus::kReadError:
      return "the data ends too early";
    case StreamStatus::kWriteError:
      return "the data could not be written";
    case StreamStatus::kGetError:
      return "unknown object type";
    case StreamStatus::kPutError:
      return "object type not registered";
    case StreamStatus::kFormatError:
      return "the data is damaged";
    case StreamStatus::kDepthError:
      return "objects nested too deeply";
    case StreamStatus::kLowMemory:
      return "not enough memory";
  }
  // Reached only for a value outside the listed enumerators, such as one cast from a stored
  // integer.
  return "unknown error";
}

TypeRegistry& TypeRegistry::Global() {
  static TypeRegistry registry;
  return registry;
}

bool TypeRegistry::Register(uint16_t code, std::type_index type, const char* name,
                            LoadFunction load) {
  // Code 0 is refused because on the stream it stands for the absent object; both maps are checked
  // before either changes, so they never disagree.
  if (code == 0 || load == nullptr) return false;
  if (by_code_.count(code) != 0 || by_type_.count(type) != 0) return false;
  by_code_.emplace(code, TypeEntry{code, type, name, load});
  by_type_.emplace(type, code);
  return true;
}

const TypeEntry* TypeRegistry::FindCode(uint16_t code) const {
  auto it = by_code_.find(code);
  return it == by_code_.end() ? nullptr : &it->second;
}

const TypeEntry* TypeRegistry::FindType(std::type_index type) const {
  auto it = by_type_.find(type);
  return it == by_type_.end() ? nullptr : FindCode(it->second);
}

namespace {
bool (*g_low_memory_probe)() = nullptr;
}

// A probe set by SetLowMemoryProbe replaces the host's test; setting nullptr brings the host's
// test back.
bool LowMemory() { return g_low_memory_probe ? g_low_memory_probe() : CurrentHost().LowMemory(); }
void SetLowMemoryProbe(bool (*probe)()) { g_low_memory_probe = probe; }

std::string_view CutAtCharBoundary(std::string_view text, size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  size_t end = max_bytes;
  // Step back over continuation bytes (10xxxxxx) so the cut falls before a lead byte.
  while (end > 0 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) --end;
  // For example "aé" (é is two bytes) cut to 2: text[2] is a continuation byte, so end steps back
  // to 1 and only "a" remains.
  return text.substr(0, end);
}

void ObjectStream::SetError(StreamStatus status, uint16_t code) {
  // Keeps the first failure's status, code and position; later failures, usually consequences of
  // the first, are ignored.
  if (status_ != StreamStatus::kOk) return;
  status_ = status;
  error_code_ = code;
  error_position_ = bytes_.Position();
}

bool ObjectStream::Read(void* buffer, size_t count) {
  const bool was_ok = ok();
  const int64_t at = was_ok ? bytes_.Position() : -1;
  if (was_ok && bytes_.Read(buffer, count)) return true;
  SetError(StreamStatus::kReadError);
  // The failure is where the item that could not be read starts, whatever the byte stream
  // consumed of it (a file stream moves to its end, a memory stream stays): the same file
  // gives the same position whichever way it is read.
  if (was_ok) error_position_ = at;
  // Zero-fills on every failure, including when the stream had already failed, so ReadWord and
  // ReadLongint decode 0 instead of uninitialized bytes.
  if (count > 0) std::memset(buffer, 0, count);
  return false;
}

void ObjectStream::Write(const void* buffer, size_t count) {
  if (!ok()) return;
  if (!bytes_.Write(buffer, count)) SetError(StreamStatus::kWriteError);
}

uint8_t ObjectStream::ReadByte() {
  uint8_t b = 0;
  Read(&b, 1);
  return b;
}

uint16_t ObjectStream::ReadWord() {
  uint8_t b[2];
  Read(b, 2);
  return LoadU16(b);
}

int32_t ObjectStream::ReadLongint() {
  uint8_t b[4];
  Read(b, 4);
  return LoadI32(b);
}

void ObjectStream::WriteWord(uint16_t value) {
  uint8_t b[2];
  StoreU16(b, value);
  Write(b, 2);
}

void ObjectStream::WriteLongint(int32_t value) {
  uint8_t b[4];
  StoreI32(b, value);
  Write(b, 4);
}

std::string ObjectStream::ReadText(size_t length) {
  std::string text;
  if (length == 0 || !ok()) return text;
  // Checked before resize, so a damaged length such as 65,535 with 10 bytes left allocates nothing
  // and fails at once.
  if (static_cast<int64_t>(length) > Remaining()) {
    SetError(StreamStatus::kReadError);
    return text;
  }
  text.resize(length);
  Read(text.data(), length);
  // A failed read leaves zeros, so the text is dropped and the empty (absent) text is returned.
  if (!ok()) text.clear();
  return text;
}

// If the length byte cannot be read, ReadByte yields 0 and the result is the empty string, with
// the read error already set.
std::string ObjectStream::ReadStr() { return ReadText(ReadByte()); }

void ObjectStream::WriteStr(std::string_view text) {
  // The length byte records the cut size, so a 300-byte text writes length 255 (less when a
  // character straddles byte 255) followed by exactly that many bytes.
  std::string_view cut = CutAtCharBoundary(text, 255);
  WriteByte(static_cast<uint8_t>(cut.size()));
  Write(cut.data(), cut.size());
}

std::string ObjectStream::StrRead() { return ReadText(ReadWord()); }

void ObjectStream::StrWrite(std::string_view text) {
  std::string_view cut = CutAtCharBoundary(text, 65535);
  WriteWord(static_cast<uint16_t>(cut.size()));
  Write(cut.data(), cut.size());
}

void ObjectStream::Put(const Streamable* object) {
  if (object == nullptr) {
    WriteWord(0);
    return;
  }
  // typeid of the dereferenced object gives its dynamic class, which must itself be registered; a
  // registered base does not cover an unregistered subclass.
  const TypeEntry* entry = registry_.FindType(typeid(*object));
  if (entry == nullptr) {
    SetError(StreamStatus::kPutError);
    return;
  }
  WriteWord(entry->code);
  object->Store(*this);
}

std::unique_ptr<Streamable> ObjectStream::Get() {
  uint16_t code = ReadWord();
  // A failed code read yields 0, so both cases leave here without a lookup.
  if (!ok() || code == 0) return nullptr;
  const TypeEntry* entry = registry_.FindCode(code);
  if (entry == nullptr) {
    SetError(StreamStatus::kGetError, code);
    return nullptr;
  }
  if (depth_ >= kMaxDepth) {
    SetError(StreamStatus::kDepthError, code);
    return nullptr;
  }
  // depth_ counts the loads in progress; a loader that calls Get for a child object re-enters here
  // one level deeper.
  ++depth_;
  std::unique_ptr<Streamable> object = entry->load(*this);
  --depth_;
  // An object built before a failure inside it is discarded.
  if (!ok()) return nullptr;
  // A loader that returns nothing without setting a status is treated as damaged data.
  if (!object) SetError(StreamStatus::kFormatError, code);
  return object;
}

}  // namespace qv::stream
