// Fuzz target for the readers of outside bytes in the resources: the resource container,
// the stored string list and table of contents, the help file, and the two plain-text sources.
//
// The container and the help file carry checksums, which random mutations almost never
// satisfy; each input is therefore also tried with its checksum made right, so that the
// structural checks behind it are reached.
#include "framework/stream/resource_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/stream/help_file.h"
#include "framework/stream/string_list.h"
#include "host/little_endian.h"

namespace {

void UseStrings(const qv::StringList& list) {
  const qv::FormatValue values[] = {qv::FormatValue::Number(-7), qv::FormatValue::Text("x\xc3\xa9"),
                                    qv::FormatValue::Number(0x10FFFF)};
  for (const auto& [number, text] : list.texts()) {
    (void)qv::FormatText(text, values);
    (void)qv::FormatText(text, std::span<const qv::FormatValue>());
    (void)qv::FormatConversions(text);
  }
}

void TryContainer(std::span<const uint8_t> bytes) {
  qv::ResourceFile file;
  if (!file.OpenBytes(bytes)) return;
  for (const std::string& key : file.Keys()) {
    auto record = file.Get(key);
    if (!record) __builtin_trap();  // every listed key must be found
    std::string error;
    if (auto list = qv::StringList::Deserialize(*record, &error)) UseStrings(*list);
    if (auto contents = qv::ParseResourceContents(*record, &error)) {
      // What parses must store back to the same bytes.
      auto again = qv::SerializeResourceContents(*contents, &error);
      if (!again || !std::equal(again->begin(), again->end(), record->begin(), record->end()))
        __builtin_trap();
    }
  }
}

void TryHelp(std::span<const uint8_t> bytes) {
  qv::HelpFile help;
  if (!help.OpenBytes(bytes)) return;
  for (const qv::HelpTopic& topic : help.topics()) {
    for (const qv::HelpCrossRef& ref : topic.refs) {
      (void)topic.text.substr(ref.offset, ref.length);
      if (help.Find(ref.target) == nullptr) __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  TryContainer(bytes);
  TryHelp(bytes);
  std::string error;
  if (auto list = qv::StringList::Deserialize(bytes, &error)) UseStrings(*list);

  std::string_view text(reinterpret_cast<const char*>(data), size);
  qv::StringList parsed;
  qv::StringListSyntaxError syntax;
  if (qv::ParseStringListText(text, parsed, syntax)) UseStrings(parsed);
  std::vector<qv::HelpTopic> topics;
  qv::HelpSyntaxError help_syntax;
  if (qv::CompileHelpSource(text, topics, help_syntax)) {
    std::vector<uint8_t> stored = qv::SerializeHelp(topics);
    qv::HelpFile help;
    if (!help.OpenBytes(stored)) __builtin_trap();  // what the compiler writes must read back
  }

  if (size >= qv::kResourceTrailerSize) {
    std::vector<uint8_t> sealed(data, data + size);
    uint32_t container = qv::LoadU32(&sealed[size - 16]);
    if (container >= qv::kResourceTrailerSize && container <= size) {
      size_t start = size - container;
      qv::StoreU32(&sealed[size - 12],
                   qv::ResourceCrc32(std::span<const uint8_t>(&sealed[start], container - 24)));
      TryContainer(sealed);
    }
  }
  if (size >= 4) {
    std::vector<uint8_t> sealed(data, data + size);
    qv::StoreU32(&sealed[size - 4],
                 qv::ResourceCrc32(std::span<const uint8_t>(sealed.data(), size - 4)));
    TryHelp(sealed);
  }
  return 0;
}
