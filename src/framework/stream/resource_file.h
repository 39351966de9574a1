// The resource container (QVPRO.REZ): named records, found from the end of a file so that
// the same bytes work as a file of their own and appended to the executable.
//
// Layout, all numbers little-endian, offsets counted from the container's first byte:
//   records   the records' bytes, back to back, from offset 0
//   index     `count` entries sorted by key (bytewise), keys unique:
//               u8 key length (1 to 255), key bytes, u32 record offset, u32 record size
//   trailer   24 bytes, the last bytes of the file:
//               u32 index offset, u32 count, u32 container size (trailer included),
//               u32 CRC-32 of every container byte before the trailer,
//               8 bytes signature "QVREZ\r\n\x1a"
// The container starts at (file size - container size); whatever lies before it (the
// executable) is never read. Every record lies wholly before the index.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/stream/object_stream.h"

namespace qv {

// CRC-32 (the polynomial of zip and PNG, reflected, initial and final value ~0).
uint32_t ResourceCrc32(std::span<const uint8_t> bytes);

inline constexpr size_t kResourceTrailerSize = 24;
inline constexpr char kResourceSignature[8] = {'Q', 'V', 'R', 'E', 'Z', '\r', '\n', '\x1a'};

enum class ResourceError {
  kNone,
  kOpenFailed,  // the file cannot be opened
  kReadFailed,  // the file cannot be read (I/O error)
  kNotFound,    // no resource container at the end of the file
  kDamaged,     // a container whose bytes contradict themselves
};

struct ResourceStatus {
  ResourceError error = ResourceError::kNone;
  int64_t info = 0;     // the file offset the fault was found at, where there is one
  std::string message;  // one line for the user
};

class ResourceFile {
 public:
  // Opens the container at the end of `path`, reading it whole (a resource file is small
  // and is read for the whole run). False on any fault, described by status().
  bool Open(const std::string& path);
  // The same over the bytes of a whole file.
  bool OpenBytes(std::span<const uint8_t> file);

  const ResourceStatus& status() const { return status_; }
  bool is_open() const { return status_.error == ResourceError::kNone && opened_; }

  // The record stored under `key`, or nothing. The bytes stay valid while the file is
  // open.
  std::optional<std::span<const uint8_t>> Get(std::string_view key) const;

  // The object stored under `key`, read through the object stream: `file.Get<Dialog>(key)`.
  // Nothing when the key is absent (the caller then does nothing more) and when the record
  // does not hold an object of class T; a record that fails to load also sets `*failure`
  // (the stream's status and the record offset where it failed).
  struct ReadFailure {
    stream::StreamStatus status = stream::StreamStatus::kOk;
    int64_t info = 0;
  };
  template <class T = stream::Streamable>
  std::unique_ptr<T> Get(
      std::string_view key, ReadFailure* failure = nullptr,
      const stream::TypeRegistry& registry = stream::TypeRegistry::Global()) const {
    std::unique_ptr<stream::Streamable> object = GetObject(key, failure, registry);
    if (T* typed = dynamic_cast<T*>(object.get())) {
      object.release();
      return std::unique_ptr<T>(typed);
    }
    if (object && failure) *failure = {stream::StreamStatus::kFormatError, 0};
    return nullptr;
  }
  std::unique_ptr<stream::Streamable> GetObject(std::string_view key, ReadFailure* failure,
                                                const stream::TypeRegistry& registry) const;

  size_t count() const { return index_.size(); }
  // Keys in their stored (sorted) order.
  std::vector<std::string> Keys() const;

 private:
  struct Entry {
    std::string key;
    uint32_t offset;
    uint32_t size;
  };
  bool Fail(ResourceError error, int64_t info, std::string message);
  bool Parse(int64_t container_start);

  std::vector<uint8_t> data_;  // the container, trailer included
  std::vector<Entry> index_;
  ResourceStatus status_;
  bool opened_ = false;
};

// The table of contents a built resource file carries under kResourceContentsKey: for every
// other key, the class its record loads as and the size of that view's data record, so that
// tools which cannot load views still describe the file. Stored as text:
//   "QVREZ-CONTENTS 1\n", then one line per key, sorted by key (bytewise), keys unique:
//   KEY TAB CLASS TAB TYPE-CODE TAB DATA-SIZE "\n"
// KEY 1 to 255 bytes and CLASS 1 to 64 bytes, neither holding a control character; TYPE-CODE
// decimal 0 to 65535 (0 for a record that is not a stored object, such as the string list);
// DATA-SIZE decimal 0 to 4294967295, or "-" for a record that is not a view.
inline constexpr std::string_view kResourceContentsKey = "Contents";

struct ResourceContentsEntry {
  std::string key;
  std::string class_name;
  uint16_t type_code = 0;
  std::optional<uint32_t> data_size;

  bool operator==(const ResourceContentsEntry&) const = default;
};

// Nothing (and `*error` says why) when an entry cannot be written in the form above; the
// entries are sorted by key here.
std::optional<std::vector<uint8_t>> SerializeResourceContents(
    std::vector<ResourceContentsEntry> entries, std::string* error);
// Reads the stored form, checking every bound; on failure nothing, and `*error` names the
// line and the fault.
std::optional<std::vector<ResourceContentsEntry>> ParseResourceContents(
    std::span<const uint8_t> bytes, std::string* error);

// The lines a program gives when it cannot use its resource file, without their line
// breaks: none could be opened; the string list cannot be fetched; a record failed to load
// ("Error in stream: Code = <status> Info = <info>").
inline constexpr std::string_view kUnableToOpenResourcesText = "Unable to open resource file.";
inline constexpr std::string_view kUnableToReadResourcesText =
    "Unable to read resources from resource file.";
std::string ResourceStreamErrorLine(stream::StreamStatus status, int64_t info);

class ResourceWriter {
 public:
  // Adds a record; refuses an empty key, a key over 255 bytes, a key already added or a
  // container that would pass 4 GiB.
  bool Add(std::string_view key, std::span<const uint8_t> bytes, std::string* error);
  // The whole container: records, index, trailer.
  std::vector<uint8_t> Finish() const;

 private:
  struct Record {
    std::string key;
    std::vector<uint8_t> bytes;
  };
  std::vector<Record> records_;
  uint64_t total_ = 0;
};

}  // namespace qv
