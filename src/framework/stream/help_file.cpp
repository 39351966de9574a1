/*
 * Turns help source text into topics, writes topics in the stored byte form, and loads that form
 * back into a HelpFile. CompileHelpSource splits the source into lines and groups them under their
 * .topic lines. A second pass sends each line through ResolveLine, which handles escapes and
 * references; it then joins the lines and moves each reference offset into place in the joined
 * text. SerializeHelp writes the topics with a trailing checksum. OpenBytes checks that checksum
 * and then reads every field through the bounds-checked Reader. Find relies on the topics being
 * sorted by context, which both compiling and loading enforce.
 */
#include "framework/stream/help_file.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "framework/stream/resource_file.h"
#include "host/little_endian.h"
#include "host/national_case.h"

namespace qv {

namespace {

// OpenBytes compares the first sizeof kSignature bytes of a file against these; there is no
// terminating zero.
constexpr char kSignature[8] = {'Q', 'V', 'H', 'L', 'P', '\r', '\n', '\x1a'};

// One raw text line, kept with its source line number so that errors found while resolving can
// point back to it; is_index marks a .index line that is expanded later.
struct SourceLine {
  int number;
  std::string text;
  bool is_index;
};

// line is where the .topic directive stood, used for errors about the topic as a whole (no text,
// too long).
struct SourceTopic {
  uint16_t context;
  std::string title;
  int line;
  std::vector<SourceLine> lines;
};

// Counts characters rather than bytes for the width check, one per DecodeUtf8 step through the
// string.
size_t CountChars(std::string_view s) {
  size_t n = 0;
  for (size_t pos = 0; pos < s.size(); ++n) DecodeUtf8(s, pos);
  return n;
}

// Accepts one to five decimal digits whose value lies from 1 to 65535, with no sign or blanks:
// "00007" gives 7, "70000" passes the length test but fails the range test, "0" is refused.
bool ParseContext(std::string_view digits, uint16_t& context) {
  if (digits.empty() || digits.size() > 5) return false;
  uint32_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  if (v == 0 || v > 0xFFFF) return false;
  context = static_cast<uint16_t>(v);
  return true;
}

// Resolves escapes and references of one text line, appending it to `text`.
bool ResolveLine(std::string_view line, const std::set<uint16_t>& contexts, std::string& text,
                 std::vector<HelpCrossRef>& refs, std::string& why) {
  // Where this line starts in `text`, so that trimming and the width check touch only this line.
  size_t line_start = text.size();
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '\\') {
      if (i + 1 >= line.size()) {
        why = "a backslash ends the line (write \\\\ for one backslash)";
        return false;
      }
      char e = line[++i];
      // Only these four characters can be escaped; the backslash itself is not written out, only
      // the character after it.
      if (e != '\\' && e != '{' && e != '}' && e != '#') {
        why = std::string("unknown escape \\") + e;
        return false;
      }
      text.push_back(e);
    } else if (c == '{') {
      // The first } after the { ends the reference; the shown text between them is taken raw, and
      // escapes inside it are not resolved.
      size_t close = line.find('}', i + 1);
      if (close == std::string_view::npos) {
        why = "a reference lacks its closing }";
        return false;
      }
      std::string_view inner = line.substr(i + 1, close - i - 1);
      // The last colon splits the text, so the shown text may hold colons: "{a:b:12}" shows "a:b"
      // and leads to context 12; a colon at position 0 means empty shown text, which is refused.
      size_t colon = inner.rfind(':');
      uint16_t target = 0;
      if (colon == std::string_view::npos || colon == 0 ||
          !ParseContext(inner.substr(colon + 1), target)) {
        why = "a reference is written {shown text:CONTEXT}";
        return false;
      }
      std::string_view shown = inner.substr(0, colon);
      if (shown.find('{') != std::string_view::npos) {
        why = "a reference's text holds {";
        return false;
      }
      if (contexts.count(target) == 0) {
        why = "reference to help context " + std::to_string(target) + ", which has no topic";
        return false;
      }
      // The offset counts from the start of `text`, which the caller passes in empty, so it is
      // relative to this line; CompileHelpSource moves it into place later.
      refs.push_back(HelpCrossRef{static_cast<uint32_t>(text.size()),
                                  static_cast<uint16_t>(shown.size()), target});
      text.append(shown);
      // The loop's ++i then steps past the closing brace.
      i = close;
    } else if (c == '}') {
      why = "a } without its { (write \\} for the character)";
      return false;
    } else {
      text.push_back(c);
    }
  }
  // Trailing blanks go, except those that belong to a reference's shown text.
  size_t keep = line_start;
  // Example: "{Next :7}   " resolves to "Next " plus three blanks; keep becomes 0 + 5, so the
  // three trailing blanks go and the blank inside the shown text stays.
  if (!refs.empty()) keep = std::max<size_t>(keep, refs.back().offset + refs.back().length);
  while (text.size() > keep && text.back() == ' ') text.pop_back();
  // The width is measured after references are replaced by their shown text and escapes by their
  // characters.
  if (CountChars(std::string_view(text).substr(line_start)) > kHelpLineWidth) {
    why = "line wider than " + std::to_string(kHelpLineWidth) + " characters";
    return false;
  }
  return true;
}

// Bounds-checked reader over a byte span.
class Reader {
 public:
  // Each read checks left() first and fails without moving, so a truncated body stops at the first
  // field that does not fit.
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  bool U16(uint16_t& v) {
    if (left() < 2) return false;
    v = LoadU16(&bytes_[pos_]);
    pos_ += 2;
    return true;
  }
  bool U32(uint32_t& v) {
    if (left() < 4) return false;
    v = LoadU32(&bytes_[pos_]);
    pos_ += 4;
    return true;
  }
  bool Text(size_t length, std::string& s) {
    if (left() < length) return false;
    s.assign(reinterpret_cast<const char*>(bytes_.data() + pos_), length);
    pos_ += length;
    return true;
  }
  size_t left() const { return bytes_.size() - pos_; }
  size_t pos() const { return pos_; }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

}  // namespace

bool CompileHelpSource(std::string_view source, std::vector<HelpTopic>& topics,
                       HelpSyntaxError& error) {
  // The output is cleared first; a later failure returns without putting back what was already
  // pushed.
  topics.clear();
  std::vector<SourceTopic> sources;
  // Context to the line of its .topic, so that a duplicate can name where the first one stood.
  std::map<uint16_t, int> defined_on;
  int line_number = 0;
  auto fail = [&](int line, std::string why) {
    error.line = line;
    error.message = std::move(why);
    return false;
  };
  size_t start = 0;
  // First pass: only splits and groups the lines. A final "\n" adds no empty line, because the
  // loop ends once start reaches the size.
  while (start < source.size()) {
    size_t end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    std::string_view line = source.substr(start, end - start);
    start = end + 1;
    ++line_number;
    // Handles CRLF endings.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // '#' lines are skipped everywhere, inside topics too; a text line that must start with # is
    // written \#.
    if (!line.empty() && line.front() == '#') continue;
    // ".topics" also matches here and then fails on the missing blank, as a bare ".topic" does.
    if (line.starts_with(".topic")) {
      std::string_view rest = line.substr(6);
      if (rest.empty() || rest.front() != ' ')
        return fail(line_number, "write .topic CONTEXT Title");
      // Drops the blanks between .topic and the context.
      rest.remove_prefix(rest.find_first_not_of(' ') == std::string_view::npos
                             ? rest.size()
                             : rest.find_first_not_of(' '));
      // The context runs to the first blank. With no blank the whole rest is the context and the
      // title is empty, which fails below.
      size_t blank = rest.find(' ');
      uint16_t context = 0;
      if (!ParseContext(rest.substr(0, blank), context)) {
        return fail(line_number, "a help context is a number from 1 to 65535");
      }
      std::string_view title =
          blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
      size_t first = title.find_first_not_of(' ');
      if (first == std::string_view::npos) return fail(line_number, "the topic has no title");
      title.remove_prefix(first);
      while (!title.empty() && title.back() == ' ') title.remove_suffix(1);
      // Titles become reference texts in the index, which cannot hold braces.
      if (title.find_first_of("{}") != std::string_view::npos) {
        return fail(line_number, "a title cannot hold { or }");
      }
      auto [it, inserted] = defined_on.emplace(context, line_number);
      if (!inserted) {
        return fail(line_number, "help context " + std::to_string(context) +
                                     " already has a topic on line " + std::to_string(it->second));
      }
      sources.push_back(SourceTopic{context, std::string(title), line_number, {}});
      continue;
    }
    // Only an exact ".index" line counts; ".index " with a trailing blank is an unknown directive.
    bool is_index = line == ".index";
    if (!is_index && !line.empty() && line.front() == '.') {
      return fail(line_number, "unknown directive (only .topic and .index exist)");
    }
    // Blank lines before the first topic are allowed; anything else there is an error.
    if (sources.empty()) {
      if (line.find_first_not_of(' ') == std::string_view::npos) continue;
      return fail(line_number, "text before the first .topic");
    }
    // Lines stay raw until every topic is known, because a reference may name a topic defined
    // further down.
    sources.back().lines.push_back(SourceLine{line_number, std::string(line), is_index});
  }

  std::set<uint16_t> contexts;
  for (const SourceTopic& t : sources) contexts.insert(t.context);
  std::vector<const SourceTopic*> by_title;
  for (const SourceTopic& t : sources) by_title.push_back(&t);
  // stable_sort keeps equal titles in source order; titles compare in plain std::string order.
  std::stable_sort(by_title.begin(), by_title.end(),
                   [](const SourceTopic* a, const SourceTopic* b) { return a->title < b->title; });

  for (const SourceTopic& source_topic : sources) {
    HelpTopic topic;
    topic.context = source_topic.context;
    topic.title = source_topic.title;
    std::vector<std::string> resolved_lines;
    std::vector<std::vector<HelpCrossRef>> line_refs;
    for (const SourceLine& line : source_topic.lines) {
      std::vector<std::string> raw_lines;
      // The .index expansion yields one "  {Title:N}" line per other topic and goes through
      // ResolveLine like typed text, so a title too wide for a line fails on the .index line.
      if (line.is_index) {
        for (const SourceTopic* other : by_title) {
          if (other->context == source_topic.context) continue;
          raw_lines.push_back("  {" + other->title + ":" + std::to_string(other->context) + "}");
        }
      } else {
        raw_lines.push_back(line.text);
      }
      for (const std::string& raw : raw_lines) {
        std::string text;
        std::vector<HelpCrossRef> refs;
        std::string why;
        if (!ResolveLine(raw, contexts, text, refs, why)) return fail(line.number, why);
        resolved_lines.push_back(std::move(text));
        line_refs.push_back(std::move(refs));
      }
    }
    // Lines that resolved to empty, including blank-only lines after trimming, are dropped from
    // the end; line_refs is popped too so both stay parallel.
    while (!resolved_lines.empty() && resolved_lines.back().empty()) {
      resolved_lines.pop_back();
      line_refs.pop_back();
    }
    // Example: lines "ab" and "see {x:2}" become "ab\nsee x"; the second line starts at base 3, so
    // its reference offset 4 becomes 7.
    for (size_t i = 0; i < resolved_lines.size(); ++i) {
      if (i > 0) topic.text.push_back('\n');
      uint32_t base = static_cast<uint32_t>(topic.text.size());
      for (HelpCrossRef ref : line_refs[i]) {
        ref.offset += base;
        topic.refs.push_back(ref);
      }
      topic.text += resolved_lines[i];
    }
    // A topic whose lines are all blank ends up empty here.
    if (topic.text.empty()) return fail(source_topic.line, "the topic has no text");
    // The stored form keeps the reference count in a u16.
    if (topic.text.size() > 0xFFFFFF || topic.refs.size() > 0xFFFF) {
      return fail(source_topic.line, "the topic is too long");
    }
    topics.push_back(std::move(topic));
  }
  // Contexts are unique, so this gives the strict ascending order that the stored form and Find
  // need.
  std::sort(topics.begin(), topics.end(),
            [](const HelpTopic& a, const HelpTopic& b) { return a.context < b.context; });
  return true;
}

std::vector<uint8_t> SerializeHelp(const std::vector<HelpTopic>& topics) {
  // Version 1 and the topic count follow the signature; the layout matches what OpenBytes reads.
  std::vector<uint8_t> out(kSignature, kSignature + sizeof kSignature);
  AppendU16(out, 1);
  AppendU16(out, static_cast<uint32_t>(topics.size()));
  for (const HelpTopic& t : topics) {
    AppendU16(out, t.context);
    // Titles longer than a u16 length can hold are cut to 0xFFFF bytes.
    size_t title_length = std::min<size_t>(t.title.size(), 0xFFFF);
    AppendU16(out, static_cast<uint32_t>(title_length));
    out.insert(out.end(), t.title.begin(),
               t.title.begin() + static_cast<std::ptrdiff_t>(title_length));
    AppendU32(out, static_cast<uint32_t>(t.text.size()));
    out.insert(out.end(), t.text.begin(), t.text.end());
    AppendU16(out, static_cast<uint32_t>(t.refs.size()));
    for (const HelpCrossRef& r : t.refs) {
      AppendU32(out, r.offset);
      AppendU16(out, r.length);
      AppendU16(out, r.target);
    }
  }
  // The checksum covers every byte before it and goes last, so OpenBytes can take the body as
  // everything but the final 4 bytes.
  AppendU32(out, ResourceCrc32(out));
  return out;
}

// Clearing topics_ means a failed load never leaves topics behind.
bool HelpFile::Fail(std::string why) {
  error_ = "help file damaged: " + why;
  topics_.clear();
  return false;
}

// Reads the whole file into memory and leaves every check to OpenBytes.
bool HelpFile::Open(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    topics_.clear();
    error_ = "cannot open " + path;
    return false;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  if (in.bad()) {
    topics_.clear();
    error_ = "cannot read " + path;
    return false;
  }
  return OpenBytes(bytes);
}

bool HelpFile::OpenBytes(std::span<const uint8_t> bytes) {
  error_.clear();
  topics_.clear();
  // The least a file can be: signature, u16 version, u16 count and the u32 checksum.
  if (bytes.size() < sizeof kSignature + 8) return Fail("too short");
  if (!std::equal(kSignature, kSignature + sizeof kSignature, bytes.begin())) {
    return Fail("not a help file");
  }
  // The checksum is checked before any field is parsed.
  std::span<const uint8_t> body = bytes.first(bytes.size() - 4);
  const uint8_t* c = bytes.data() + body.size();
  uint32_t crc = LoadU32(c);
  if (ResourceCrc32(body) != crc) return Fail("checksum mismatch");
  Reader in(body.subspan(sizeof kSignature));
  uint16_t version = 0, count = 0;
  if (!in.U16(version) || version != 1) return Fail("unknown version");
  if (!in.U16(count)) return Fail("topic count missing");
  // A topic takes at least 12 bytes: refuse counts the file cannot hold.
  if (count > in.left() / 12) return Fail("more topics than the file can hold");
  std::vector<HelpTopic> topics;
  topics.reserve(count);
  for (uint16_t n = 0; n < count; ++n) {
    HelpTopic t;
    uint16_t title_length = 0, ref_count = 0;
    uint32_t text_length = 0;
    if (!in.U16(t.context) || !in.U16(title_length) || !in.Text(title_length, t.title) ||
        !in.U32(text_length) || !in.Text(text_length, t.text) || !in.U16(ref_count)) {
      return Fail("topic " + std::to_string(n) + " runs past the end");
    }
    // Strictly ascending: duplicates are refused as well, since Find's binary search assumes
    // unique sorted contexts.
    if (!topics.empty() && topics.back().context >= t.context) {
      return Fail("topics out of order");
    }
    // A reference takes 8 bytes: u32 offset, u16 length, u16 target.
    if (ref_count > in.left() / 8) return Fail("more references than the file can hold");
    t.refs.resize(ref_count);
    for (HelpCrossRef& r : t.refs) {
      if (!in.U32(r.offset) || !in.U16(r.length) || !in.U16(r.target)) {
        return Fail("reference past the end");
      }
      // Added in 64 bits so that a large offset cannot wrap around and pass the test.
      if (static_cast<uint64_t>(r.offset) + r.length > t.text.size()) {
        return Fail("a reference lies outside its topic");
      }
    }
    topics.push_back(std::move(t));
  }
  // The last topic must end exactly at the checksum.
  if (in.left() != 0) return Fail("bytes after the last topic");
  // Targets are checked only after every topic is read, since a reference may lead to a later
  // topic; lower_bound is valid because the order was checked above.
  for (const HelpTopic& t : topics) {
    for (const HelpCrossRef& r : t.refs) {
      auto it = std::lower_bound(topics.begin(), topics.end(), r.target,
                                 [](const HelpTopic& x, uint16_t k) { return x.context < k; });
      if (it == topics.end() || it->context != r.target) {
        return Fail("a reference leads to a missing topic");
      }
    }
  }
  // topics_ is replaced only once everything has passed.
  topics_ = std::move(topics);
  return true;
}

// Binary search over the topics sorted by context; returns nullptr when no topic has exactly this
// context.
const HelpTopic* HelpFile::Find(uint16_t context) const {
  auto it = std::lower_bound(topics_.begin(), topics_.end(), context,
                             [](const HelpTopic& x, uint16_t k) { return x.context < k; });
  return it != topics_.end() && it->context == context ? &*it : nullptr;
}

}  // namespace qv
