// The help file (QVPRO.HLP): topics looked up by help-context number, each with a title,
// its text and the cross-references inside the text.
//
// Source form (resources/help.txt, read by CompileHelpSource):
//   # comment                       a line starting with '#' (write \# for a text line
//                                   that starts with one)
//   .topic CONTEXT Title            starts a topic; contexts are 1 to 65535, each once;
//                                   titles hold no braces
//   any other line                  a line of the topic's text, kept as written
//   {shown text:CONTEXT}            inside a text line: a cross-reference to a topic
//                                   (the shown text is taken as written, without braces)
//   .index                          a line that lists every other topic as a reference,
//                                   sorted by title
// Escapes in text lines: \\ \{ \} \#. Blank lines at the end of a topic are dropped.
// Lines hold at most kHelpLineWidth characters after the references are resolved.
//
// Stored form, all numbers little-endian:
//   8 bytes signature "QVHLP\r\n\x1a", u16 version (1), u16 topic count
//   per topic, contexts strictly ascending:
//     u16 context, u16 title length, title, u32 text length, text (lines joined by \n),
//     u16 reference count, per reference: u32 offset in the text, u16 length, u16 context
//   u32 CRC-32 of every byte before it
// Every reference lies within its text and names a topic of the file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

inline constexpr size_t kHelpLineWidth = 76;

struct HelpCrossRef {
  uint32_t offset = 0;  // byte offset of the shown text within HelpTopic::text
  uint16_t length = 0;  // its length in bytes
  uint16_t target = 0;  // help context of the topic it leads to
  bool operator==(const HelpCrossRef&) const = default;
};

struct HelpTopic {
  uint16_t context = 0;
  std::string title;
  std::string text;  // lines separated by '\n'
  std::vector<HelpCrossRef> refs;
  bool operator==(const HelpTopic&) const = default;
};

struct HelpSyntaxError {
  int line = 0;  // 1-based line of the source
  std::string message;
};

// Compiles the source form into topics sorted by context. Fails at the first error: a
// malformed directive, a repeated context, text before the first topic, a reference to a
// topic that does not exist, a line too wide.
bool CompileHelpSource(std::string_view source, std::vector<HelpTopic>& topics,
                       HelpSyntaxError& error);

std::vector<uint8_t> SerializeHelp(const std::vector<HelpTopic>& topics);

class HelpFile {
 public:
  bool Open(const std::string& path);
  bool OpenBytes(std::span<const uint8_t> bytes);
  const std::string& error() const { return error_; }

  // The topic of `context`, or nullptr.
  const HelpTopic* Find(uint16_t context) const;
  const std::vector<HelpTopic>& topics() const { return topics_; }

 private:
  bool Fail(std::string why);
  std::vector<HelpTopic> topics_;  // sorted by context
  std::string error_;
};

}  // namespace qv
