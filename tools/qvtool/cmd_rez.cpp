// qvtool rez: describes a resource file (a QVPRO.REZ of its own or one appended to qvpro)
// without loading its views: the classes and data-record sizes come from the file's table
// of contents, which the resource builder writes from the views it stored.
//
// A file that cannot be opened or whose records contradict themselves ends with the same
// text as the program's start-up and exit code 2; nothing in it is trusted beyond the
// bounds the readers check.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command.h"
#include "framework/stream/resource_file.h"
#include "framework/stream/string_list.h"
#include "host/little_endian.h"
#include "host/national_case.h"
#include "util/json_text.h"

namespace qvtool {
namespace {

using qv::JsonString;

constexpr std::string_view kStringsKey = "Strings";

// One line on standard error: the start-up text, then what was found, and exit code 2.
void Damaged(std::string_view startup_text, const std::string& path, const std::string& why) {
  std::fprintf(stderr, "qvtool rez: %s: %.*s (%s)\n", path.c_str(),
               static_cast<int>(startup_text.size()), startup_text.data(), why.c_str());
}

bool OpenRez(const std::string& path, qv::ResourceFile& rez) {
  if (rez.Open(path)) return true;
  Damaged(qv::kUnableToOpenResourcesText, path, rez.status().message);
  return false;
}

// The string list of the file; an absent or damaged list is reported (exit 2).
std::optional<qv::StringList> FetchStrings(const qv::ResourceFile& rez, const std::string& path) {
  std::optional<std::span<const uint8_t>> record = rez.Get(kStringsKey);
  if (!record) {
    Damaged(qv::kUnableToReadResourcesText, path, "no \"Strings\" record");
    return std::nullopt;
  }
  std::string why;
  std::optional<qv::StringList> list = qv::StringList::Deserialize(*record, &why);
  if (!list) Damaged(qv::kUnableToReadResourcesText, path, "\"Strings\": " + why);
  return list;
}

// A type code as the program's two-character codes read ("!0") or as its number.
std::string TypeCodeText(uint16_t code) {
  char first = static_cast<char>(code & 0xFF), second = static_cast<char>(code >> 8);
  if ((first == '!' || first == '@') && second > 0x20 && second < 0x7F) {
    return std::string("type \"") + first + second + "\"";
  }
  return "type " + std::to_string(code);
}

struct Row {
  std::string key;
  std::string class_name;
  std::optional<uint16_t> type_code;  // none for a record that is no stored object
  std::optional<uint32_t> data_size;  // none: not a view, or not known
  bool size_known = true;             // false where the file has no contents entry
  std::optional<size_t> count;        // texts of the string list, entries of the contents
  const char* count_unit = "";
};

// The rows of every key, sorted by key (the container keeps its keys sorted). False after
// reporting a damaged file.
bool CollectRows(const qv::ResourceFile& rez, const std::string& path, std::vector<Row>& rows) {
  auto damaged = [&](const std::string& why) {
    Damaged(qv::kUnableToReadResourcesText, path, why);
    return false;
  };
  std::map<std::string, qv::ResourceContentsEntry, std::less<>> contents;
  std::optional<size_t> contents_count;
  if (std::optional<std::span<const uint8_t>> record = rez.Get(qv::kResourceContentsKey)) {
    std::string why;
    auto entries = qv::ParseResourceContents(*record, &why);
    if (!entries) return damaged(why);
    contents_count = entries->size();
    for (qv::ResourceContentsEntry& e : *entries) {
      if (!rez.Get(e.key)) {
        return damaged("the contents name \"" + e.key + "\", which the file does not hold");
      }
      std::string key = e.key;
      contents.emplace(std::move(key), std::move(e));
    }
  }

  for (const std::string& key : rez.Keys()) {
    std::span<const uint8_t> record = *rez.Get(key);
    Row row;
    row.key = key;
    auto entry = contents.find(key);
    if (key == qv::kResourceContentsKey && contents_count) {
      row.class_name = "ResourceContents";
      row.count = contents_count;
      row.count_unit = "entries";
    } else if (entry != contents.end()) {
      const qv::ResourceContentsEntry& e = entry->second;
      row.class_name = e.class_name;
      row.data_size = e.data_size;
      if (e.type_code != 0) {
        // The stored object begins with its type code; an entry that disagrees is not
        // this file's.
        uint16_t stored = record.size() >= 2 ? qv::LoadU16(record.data()) : 0;
        if (stored != e.type_code) {
          return damaged("\"" + key + "\" holds " + TypeCodeText(stored) + ", the contents say " +
                         TypeCodeText(e.type_code));
        }
        row.type_code = e.type_code;
      }
    } else if (std::string why; auto list = qv::StringList::Deserialize(record, &why)) {
      row.class_name = "StringList";
    } else if (record.size() >= 2) {
      // Without an entry only the stored type code is known.
      row.type_code = qv::LoadU16(record.data());
      row.class_name = TypeCodeText(*row.type_code);
      row.size_known = false;
    } else {
      row.class_name = "?";
      row.size_known = false;
    }
    if (row.class_name == "StringList") {
      std::optional<qv::StringList> list = qv::StringList::Deserialize(record, nullptr);
      if (!list) {
        return damaged("\"" + key + "\" is no string list");
      }
      row.count = list->size();
      row.count_unit = "texts";
    }
    rows.push_back(std::move(row));
  }
  return true;
}

std::string SizeText(const Row& row) {
  if (!row.size_known) return "?";
  return row.data_size ? std::to_string(*row.data_size) : "-";
}

void PrintText(const std::vector<Row>& rows) {
  size_t key_width = 3, class_width = 5;
  for (const Row& r : rows) {
    key_width = std::max(key_width, r.key.size());
    class_width = std::max(class_width, r.class_name.size());
  }
  std::printf("%-*s  %-*s  %s\n", int(key_width), "KEY", int(class_width), "CLASS", "DATA");
  for (const Row& r : rows) {
    std::string line = r.key;
    line.append(key_width + 2 - r.key.size(), ' ');
    line += r.class_name;
    line.append(class_width + 2 - r.class_name.size(), ' ');
    line += SizeText(r);
    if (r.count) line += "  " + std::to_string(*r.count) + " " + r.count_unit;
    std::printf("%s\n", line.c_str());
  }
}

void PrintJson(const std::vector<Row>& rows) {
  std::string out = "[";
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    out += i ? ",\n  {" : "\n  {";
    out += "\"key\": " + JsonString(r.key);
    out += ", \"class\": " + JsonString(r.class_name);
    out += ", \"type_code\": " + (r.type_code ? std::to_string(*r.type_code) : "null");
    out += ", \"data_size\": ";
    out += r.data_size ? std::to_string(*r.data_size) : "null";
    out += std::string(", \"data_size_known\": ") + (r.size_known ? "true" : "false");
    if (r.count) out += ", \"" + std::string(r.count_unit) + "\": " + std::to_string(*r.count);
    out += "}";
  }
  out += rows.empty() ? "]\n" : "\n]\n";
  std::fputs(out.c_str(), stdout);
}

int Usage() {
  std::fprintf(stderr, "usage: qvtool rez list FILE [--json] | qvtool rez string FILE N\n");
  return 2;
}

int RunList(const std::vector<std::string>& args) {
  std::string path;
  bool json = false;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--json") {
      json = true;
    } else if (path.empty() && !args[i].empty() && args[i][0] != '-') {
      path = args[i];
    } else {
      return Usage();
    }
  }
  if (path.empty()) return Usage();
  qv::ResourceFile rez;
  if (!OpenRez(path, rez)) return 2;
  std::vector<Row> rows;
  if (!CollectRows(rez, path, rows)) return 2;
  if (json) {
    PrintJson(rows);
  } else {
    PrintText(rows);
  }
  return 0;
}

int RunString(const std::vector<std::string>& args) {
  if (args.size() != 3) return Usage();
  const std::string& path = args[1];
  const std::string& number_text = args[2];
  uint32_t number = 0;
  bool valid = !number_text.empty() && number_text.size() <= 5;
  for (char c : number_text) {
    valid = valid && c >= '0' && c <= '9';
    if (valid) number = number * 10 + uint32_t(c - '0');
  }
  if (!valid || number > 0xFFFF) {
    std::fprintf(stderr, "qvtool rez: a text number is 0 to 65535, not '%s'\n",
                 number_text.c_str());
    return 2;
  }
  qv::ResourceFile rez;
  if (!OpenRez(path, rez)) return 2;
  std::optional<qv::StringList> list = FetchStrings(rez, path);
  if (!list) return 2;
  if (!list->Contains(uint16_t(number))) {
    std::fprintf(stderr, "qvtool rez: %s: the string list holds no text %" PRIu32 "\n",
                 path.c_str(), number);
    return 1;
  }
  const std::string& text = list->Get(uint16_t(number));
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  return 0;
}

int Run(const std::vector<std::string>& args) {
  if (args.empty()) return Usage();
  if (args[0] == "list") return RunList(args);
  if (args[0] == "string") return RunString(args);
  return Usage();
}

const CommandRegistrar kRegistrar({
    "rez",
    "list FILE [--json] | string FILE N",
    "A resource file (QVPRO.REZ, or qvpro with its resources appended).\n"
    "list: every key with its class and the size of its data record (- for a record that\n"
    "is no view: the string list shows its count of texts); string: text N of the string list.\n"
    "A damaged file gives one line and exit code 2; a text number the list lacks, exit 1.",
    Run,
});

}  // namespace
}  // namespace qvtool
