/*
 * Turns a volume file into a readable dump, as JSON or plain text, and fills a DumpSummary as it
 * goes. The free header and free chain are read and written first as one piece through the
 * caller's `write`. Then the page scanner walks every page, and each page's entry is written as
 * soon as it is built, so the output streams rather than being held whole. Problems go only into
 * the summary's counts and lines, except that the text form also repeats a cut chain. In JSON the
 * object and the pages array are opened in the first piece and closed only after the last page, so
 * the writes must keep this order.
 */
#include "format/volume_format_dump.h"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "compress/block_codec.h"
#include "compress/compression_method.h"
#include "format/host_additions.h"
#include "format/page_scan.h"
#include "util/json_text.h"

namespace qv::volume {
namespace {

// printf-style formatting into a std::string. The first snprintf, with a null buffer, only
// measures. The second writes into a buffer one byte longer to hold the terminating NUL, and
// resize then drops that byte. A format error (negative n) or an empty result gives an empty
// string.
std::string Format(const char* format, auto... values) {
  int n = std::snprintf(nullptr, 0, format, values...);
  if (n <= 0) return {};
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, values...);
  text.resize(static_cast<size_t>(n));
  return text;
}

// The drive byte as a one-character string, whatever its value, 0 included; escaping is left to
// the JSON helpers the callers pass it through.
std::string DriveText(uint8_t letter) {
  char c = static_cast<char>(letter);
  return std::string(&c, 1);
}

// '?' covers a value outside the three enumerators, for which the switch returns nothing.
const char* ChecksumText(ChecksumState state) {
  switch (state) {
    case ChecksumState::kOk:
      return "ok";
    case ChecksumState::kBad:
      return "BAD";
    case ChecksumState::kUnchecked:
      return "not checked";
  }
  return "?";
}

// Bare JSON literals, appended without quotes: an unchecked block maps to null, so a reader can
// tell "not checked" from "wrong".
const char* ChecksumJson(ChecksumState state) {
  switch (state) {
    case ChecksumState::kOk:
      return "true";
    case ChecksumState::kBad:
      return "false";
    case ChecksumState::kUnchecked:
      return "null";
  }
  return "null";
}

// The block's method by name: "plain", "lzw", "zstd", or "unknown N".
std::string MethodText(int method) {
  // MethodName gives null for a method it does not know, and the number is shown instead, e.g.
  // method 9 reads "unknown 9".
  const char* name = MethodName(method);
  return name != nullptr ? std::string(name) : "unknown " + std::to_string(method);
}

// Appends the block members of one page object. The caller has already written the brace, page and
// kind, so every piece starts with a comma, and the caller closes the brace. Byte-sized header
// fields are widened with unsigned{} and int{} so they match %u and %d through varargs.
void AppendBlockJson(std::string& line, const ScannedPage& item) {
  const BlockHeader& h = item.Record.Header;
  line += Format(", \"version\": %u, \"generation\": %u, \"block\": %" PRId32
                 ", \"method\": %d, \"methodName\": ",
                 unsigned{h.Version}, unsigned{h.Generation}, h.BlockNumber, int{h.Method});
  AppendJsonString(line, MethodText(h.Method));
  line += Format(", \"pageCount\": %u, \"dataLength\": %u, \"fileTime\": %" PRIu32
                 ", \"attr\": %u"
                 ", \"fileSize\": %" PRId32 ", \"drive\": ",
                 unsigned{h.PageCount}, unsigned{h.DataLength}, h.FileTime, unsigned{h.Attributes},
                 h.FileSize);
  AppendJsonString(line, DriveText(h.DriveLetter));
  line += ", \"path\": ";
  AppendJsonString(line, item.Record.Path);
  line += ", \"checksumOk\": ";
  line += ChecksumJson(item.Checksum);
  // Only a damaged record gets "damaged" and "holds"; holds is the count the text form shows as
  // pages not free.
  if (item.Status != RecordStatus::kOk) {
    line += ", \"damaged\": ";
    AppendJsonString(line, RecordStatusText(item.Status));
    line += Format(", \"holds\": %" PRId32, item.Holds);
  }
}

// The drive and path are joined as "X:path" and quoted through JsonString, so odd bytes in the
// path show escaped even in the text form.
void AppendBlockText(std::string& line, const ScannedPage& item) {
  const BlockHeader& h = item.Record.Header;
  line += Format("block %s", JsonString(DriveText(h.DriveLetter) + ":" + item.Record.Path).c_str());
  line += Format(" version %u generation %u block %" PRId32
                 " method %d (%s) pages %u data %u"
                 " time 0x%08" PRIx32 " attr 0x%02x size %" PRId32,
                 unsigned{h.Version}, unsigned{h.Generation}, h.BlockNumber, int{h.Method},
                 MethodText(h.Method).c_str(), unsigned{h.PageCount}, unsigned{h.DataLength},
                 h.FileTime, unsigned{h.Attributes}, h.FileSize);
  // A damaged record shows its span and hold counts in place of the checksum, e.g. Span 1 and
  // Holds 3 read "the scan moves 1 page; 3 pages not free".
  if (item.Status != RecordStatus::kOk) {
    line += Format(", damaged: %s (the scan moves %" PRId32 " page%s; %" PRId32 " page%s not free)",
                   RecordStatusText(item.Status), item.Span, item.Span == 1 ? "" : "s", item.Holds,
                   item.Holds == 1 ? "" : "s");
  } else {
    line += Format(", checksum %s", ChecksumText(item.Checksum));
  }
}

}  // namespace

DumpSummary DumpVolume(VolumeFileIo& file, bool json,
                       const std::function<void(std::string_view)>& write) {
  DumpSummary summary;
  // One read gives the header, the extents followed and the first problem that stopped the walk.
  FreeChain chain = ReadFreeChain(file);
  summary.Chain = chain.Problem;
  // Every chain problem except these two still counts as a volume: page 0 gave a free header even
  // if the chain behind it is broken.
  summary.IsVolume = chain.Problem != ChainProblem::kHeaderUnreadable &&
                     chain.Problem != ChainProblem::kNotAVolume;
  const FreeHeader& fh = chain.Header;
  // The header is also shown for kNotAVolume: it was read, and only its signature did not match.
  const bool headerRead = chain.Problem != ChainProblem::kHeaderUnreadable;

  if (chain.Problem == ChainProblem::kHeaderUnreadable) {
    summary.Problems.push_back(Format("page 0 cannot be read (I/O result %d)", chain.IoResult));
  } else if (chain.Problem == ChainProblem::kNotAVolume) {
    summary.Problems.push_back(
        Format("page 0 holds no free header (signature 0x%04x): not a volume file",
               unsigned{fh.Signature}));
  } else if (chain.Problem != ChainProblem::kNone) {
    // A cut chain reports how many extents were followed before it stopped, e.g. "free chain cut
    // after 3 extents: ... (page 17)".
    std::string text =
        Format("free chain cut after %zu extents: %s (page %" PRId32 ")", chain.Extents.size(),
               ChainProblemText(chain.Problem), chain.ProblemPage);
    // Only a read error carries an I/O result worth showing.
    if (chain.Problem == ChainProblem::kReadError)
      text += Format(", I/O result %d", chain.IoResult);
    summary.Problems.push_back(text);
  }

  std::string out;
  // The header, the chain array and the opening of the pages array go out as one piece; the pages
  // array and the object stay open for the page loop.
  if (json) {
    out += "{\n  \"header\": ";
    if (headerRead) {
      out += Format("{\"dataPages\": %" PRId32 ", \"freePages\": %" PRId32
                    ", \"largestExtent\": %" PRId32 ", \"firstFreePage\": %" PRId32 "}",
                    fh.DataPages, fh.FreePages, fh.LargestExtent, fh.FirstFreePage);
    } else {
      out += "null";
    }
    out += ",\n  \"chain\": [";
    for (size_t i = 0; i < chain.Extents.size(); ++i) {
      // The separator comes before each element, so no trailing comma is ever written.
      out += i ? ",\n    " : "\n    ";
      out += Format("{\"page\": %" PRId32 ", \"length\": %" PRId32 "}", chain.Extents[i].Page,
                    chain.Extents[i].Length);
    }
    // An empty chain closes as "[]" on the same line; otherwise the bracket gets its own line.
    out += chain.Extents.empty() ? "],\n  \"pages\": [" : "\n  ],\n  \"pages\": [";
  } else {
    if (headerRead) {
      out += Format("free header: signature 0x%04x, data pages %" PRId32 ", free pages %" PRId32
                    ", largest extent %" PRId32 ", first free page %" PRId32 "\n",
                    unsigned{fh.Signature}, fh.DataPages, fh.FreePages, fh.LargestExtent,
                    fh.FirstFreePage);
    } else {
      out += "free header: unreadable\n";
    }
    out += Format("file: %" PRId32 " whole pages\n", chain.FilePages);
    out += Format("free chain: %zu extents, %" PRId32 " pages, largest %" PRId32 "\n",
                  chain.Extents.size(), chain.FreePages(), chain.LargestExtent());
    for (const ChainExtent& e : chain.Extents) {
      out += Format("  page %" PRId32 ", length %" PRId32 ", next %" PRId32 "\n", e.Page, e.Length,
                    e.Next);
    }
    // Problems.back() is the chain text pushed above. A non-kNone problem on a volume always
    // pushed exactly one line, and no page problems exist yet.
    if (summary.IsVolume && chain.Problem != ChainProblem::kNone) {
      out += "  cut: " + summary.Problems.back() + "\n";
    }
    out += "pages:\n";
  }
  // The header piece goes out before any page is read.
  write(out);

  // One ScannedPage is reused for every page the scanner reads.
  PageScanner scanner(file);
  ScannedPage item;
  // Tells the JSON form whether a comma must precede the page object, and picks the closing form
  // at the end.
  bool first = true;
  while (!scanner.AtEnd()) {
    scanner.ReadNextPage(item);
    out.clear();
    // An unreadable page is counted and reported here, and still gets its own entry below.
    if (item.IoResult != 0) {
      ++summary.UnreadablePages;
      summary.Problems.push_back(
          Format("page %" PRId32 " cannot be read (I/O result %d)", item.Page, item.IoResult));
    }
    // A bad checksum counts once as a damaged block whatever the cause; the line names the record
    // status when the record itself is damaged.
    if (item.Kind == PageKind::kBlock && item.Checksum == ChecksumState::kBad) {
      ++summary.DamagedBlocks;
      summary.Problems.push_back(
          item.Status == RecordStatus::kOk
              ? Format("page %" PRId32 ": block with a wrong checksum", item.Page)
              : Format("page %" PRId32 ": damaged block: %s", item.Page,
                       RecordStatusText(item.Status)));
    }
    // A path that is empty or ends in a backslash names no file. The part after the last backslash
    // is empty; with no backslash, npos + 1 wraps to 0 and the whole path is taken. Blocks already
    // counted for a bad checksum are skipped here, so a block is counted once.
    if (item.Kind == PageKind::kBlock && item.Checksum != ChecksumState::kBad &&
        item.Record.Path.substr(item.Record.Path.rfind('\\') + 1).empty()) {
      ++summary.DamagedBlocks;
      summary.Problems.push_back(Format("page %" PRId32 ": block that names no file", item.Page));
    }
    // Host-information records in a bad state count toward DamagedBlocks as well.
    if (item.Kind == PageKind::kAddition && item.AdditionState != AdditionStatus::kOk) {
      ++summary.DamagedBlocks;
      summary.Problems.push_back(Format("page %" PRId32 ": damaged host information: %s", item.Page,
                                        AdditionStatusText(item.AdditionState)));
    }
    if (json) {
      out += first ? "\n    " : ",\n    ";
      first = false;
      out += Format("{\"page\": %" PRId32 ", \"kind\": \"%s\"", item.Page, PageKindName(item.Kind));
      if (item.Kind == PageKind::kBlock) {
        AppendBlockJson(out, item);
      } else if (item.Kind == PageKind::kFree) {
        out += Format(", \"length\": %" PRId32 ", \"next\": %" PRId32, item.Extent.Length,
                      item.Extent.Next);
      } else if (item.Kind == PageKind::kAddition) {
        // The drive byte is the medium's: any byte, escaped (the settings record has 0).
        out += Format(", \"pageCount\": %u, \"generation\": %u, \"drive\": ",
                      unsigned{item.Addition.Header.PageCount},
                      unsigned{item.Addition.Header.Generation});
        AppendJsonString(out, DriveText(item.Addition.Header.DriveLetter));
        out += Format(", \"status\": \"%s\"", AdditionStatusText(item.AdditionState));
        out += ", \"path\": ";
        AppendJsonString(out, item.Addition.Path);
        // Here the payload is decoded whatever the addition status; a payload with a field problem
        // adds no "settings" member.
        if (item.Addition.Header.Kind == kAdditionSettings) {
          SettingsPayload settings;
          if (ReadSettingsPayload(item.Addition.Payload, &settings) == FieldProblem::kNone)
            out += Format(", \"settings\": {\"method\": \"%s\", \"level\": %u}",
                          MethodName(settings.method), unsigned{settings.level});
        }
      }
      out += "}";
    } else {
      out += Format("  page %" PRId32 ": ", item.Page);
      if (item.Kind == PageKind::kBlock) {
        AppendBlockText(out, item);
      } else if (item.Kind == PageKind::kFree) {
        out += Format("free extent, length %" PRId32 ", next %" PRId32, item.Extent.Length,
                      item.Extent.Next);
      } else if (item.Kind == PageKind::kAddition &&
                 item.Addition.Header.Kind == kAdditionSettings) {
        SettingsPayload settings;
        // The text form decodes settings only for an addition whose status is OK; otherwise it
        // shows the bare word "settings".
        if (item.AdditionState == AdditionStatus::kOk &&
            ReadSettingsPayload(item.Addition.Payload, &settings) == FieldProblem::kNone)
          out += Format("settings: compression %s level %u", MethodName(settings.method),
                        unsigned{settings.level});
        else
          out += "settings";
        out += Format(", %u pages, generation %u, %s", unsigned{item.Addition.Header.PageCount},
                      unsigned{item.Addition.Header.Generation},
                      AdditionStatusText(item.AdditionState));
      } else if (item.Kind == PageKind::kAddition) {
        // An empty path shows as the root, e.g. drive C with no path reads "C:\".
        out +=
            Format("host information %s",
                   JsonString(DriveText(item.Addition.Header.DriveLetter) + ":" +
                              (item.Addition.Path.empty() ? std::string("\\") : item.Addition.Path))
                       .c_str());
        out += Format(", %u pages, generation %u, %s", unsigned{item.Addition.Header.PageCount},
                      unsigned{item.Addition.Header.Generation},
                      AdditionStatusText(item.AdditionState));
      } else if (item.IoResult != 0) {
        // Pages of no known kind are told apart in this order: unreadable, then a free-extent head
        // whose length is out of range, then anything else by its signature.
        out += Format("unknown, cannot be read (I/O result %d)", item.IoResult);
      } else if (item.BadExtent) {
        out +=
            Format("unknown: free extent head with length %" PRId32 " out of range, next %" PRId32,
                   item.Extent.Length, item.Extent.Next);
      } else {
        out += Format("unknown (signature 0x%04x)", unsigned{item.Signature});
      }
      out += "\n";
    }
    // Each page is written as its own piece.
    write(out);
  }
  // Closes the pages array and the object; with no pages the array closes on the same line. The
  // text form needs no closing.
  if (json) write(first ? "]\n}\n" : "\n  ]\n}\n");
  return summary;
}

}  // namespace qv::volume
