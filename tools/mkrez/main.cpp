// mkrez: builds the resource file and the help file from their plain-text sources.
//   mkrez --strings strings.txt --help help.txt --rez QVPRO.REZ --hlp QVPRO.HLP
// Errors name the source file and line; nothing is left half written.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/stream/help_file.h"
#include "framework/stream/resource_file.h"
#include "framework/stream/string_list.h"
#include "framework/ui/view.h"
#include "tools/mkrez/program_resources.h"
#include "tools/mkrez/status_resources.h"

namespace {

// Prints the reason and returns false if the temporary file cannot be written or renamed.
bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
  // Written beside the target and renamed over it, so a failed build never leaves a
  // truncated file for the program to find.
  std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing before the check makes a failure to flush the last bytes count as a write error.
    out.close();
    if (!out) {
      std::fprintf(stderr, "mkrez: cannot write %s\n", temporary.c_str());
      return false;
    }
  }
  std::error_code ec;
  // std::filesystem::rename replaces an existing target.
  std::filesystem::rename(temporary, path, ec);
  if (ec) {
    std::fprintf(stderr, "mkrez: cannot rename %s to %s: %s\n", temporary.c_str(), path.c_str(),
                 ec.message().c_str());
    return false;
  }
  return true;
}

// Adds the table of contents: every record is loaded back from the finished bytes, so each
// entry says what the program really gets for that key.
bool AddContents(qv::ResourceWriter& writer, std::string* error) {
  // Finish yields the records added so far; main adds the contents record after this and calls
  // Finish again for the bytes it writes.
  std::vector<uint8_t> bytes = writer.Finish();
  qv::ResourceFile built;
  if (!built.OpenBytes(bytes)) {
    *error = built.status().message;
    return false;
  }
  const qv::stream::TypeRegistry& registry = qv::stream::TypeRegistry::Global();
  std::vector<qv::ResourceContentsEntry> entries;
  // Each key is tried first as a stored object, then as a string list; any other record stops the
  // build.
  for (const std::string& key : built.Keys()) {
    qv::ResourceContentsEntry entry;
    entry.key = key;
    if (auto object = built.GetObject(key, nullptr, registry)) {
      const auto& loaded = *object;
      // typeid of the dereferenced object gives its dynamic class, so the entry names the class
      // actually loaded.
      const qv::stream::TypeEntry* type = registry.FindType(typeid(loaded));
      if (type == nullptr) {
        *error = "record \"" + key + "\" loads as an unregistered class";
        return false;
      }
      entry.class_name = type->name;
      entry.type_code = type->code;
      // Only views have a DataSize; for other objects data_size is not set here.
      if (auto* view = dynamic_cast<qv::ui::View*>(object.get())) {
        entry.data_size = static_cast<uint32_t>(view->DataSize());
      }
    } else if (std::string why; qv::StringList::Deserialize(*built.Get(key), &why)) {
      entry.class_name = "StringList";
    } else {
      *error = "record \"" + key + "\" is neither a stored object nor a string list";
      return false;
    }
    entries.push_back(std::move(entry));
  }
  std::optional<std::vector<uint8_t>> contents = qv::SerializeResourceContents(entries, error);
  // The contents record is added last, so it lists every other record but not itself.
  return contents && writer.Add(qv::kResourceContentsKey, *contents, error);
}

int Usage() {
  std::fprintf(stderr,
               "usage: mkrez --strings STRINGS.TXT --help HELP.TXT --rez OUT.REZ --hlp OUT.HLP\n");
  // Exit code 2 is for bad arguments; build errors return 1.
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string strings_path, help_path, rez_path, hlp_path;
  // Arguments come as flag-value pairs in any order, and a repeated flag keeps its last value.
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // A flag with nothing after it ends with the usage message.
    if (i + 1 >= argc) return Usage();
    std::string value = argv[++i];
    if (arg == "--strings")
      strings_path = value;
    else if (arg == "--help")
      help_path = value;
    else if (arg == "--rez")
      rez_path = value;
    else if (arg == "--hlp")
      hlp_path = value;
    else
      return Usage();
  }
  // All four paths are required.
  if (strings_path.empty() || rez_path.empty() || help_path.empty() || hlp_path.empty()) {
    return Usage();
  }

  qv::StringList strings;
  qv::StringListSyntaxError string_error;
  if (!qv::ReadStringListFile(strings_path, strings, string_error)) {
    std::fprintf(stderr, "%s:%d: %s\n", strings_path.c_str(), string_error.line,
                 string_error.message.c_str());
    return 1;
  }

  std::ifstream help_in(help_path, std::ios::binary);
  if (!help_in) {
    std::fprintf(stderr, "mkrez: cannot open %s\n", help_path.c_str());
    return 1;
  }
  // Read whole and in binary mode, so line endings reach the help compiler unchanged.
  std::string help_source((std::istreambuf_iterator<char>(help_in)), {});
  std::vector<qv::HelpTopic> topics;
  qv::HelpSyntaxError help_error;
  if (!qv::CompileHelpSource(help_source, topics, help_error)) {
    std::fprintf(stderr, "%s:%d: %s\n", help_path.c_str(), help_error.line,
                 help_error.message.c_str());
    return 1;
  }

  qv::ResourceWriter writer;
  std::string error;
  // The string list is stored first, under the key Strings.
  if (!writer.Add("Strings", strings.Serialize(), &error)) {
    std::fprintf(stderr, "mkrez: %s\n", error.c_str());
    return 1;
  }
  // || stops at the first failure, leaving that failure's message in error.
  if (!qv::mkrez::AddProgramViews(writer, &error) ||
      !qv::mkrez::AddStandardDialogs(writer, &error)) {
    std::fprintf(stderr, "mkrez: %s\n", error.c_str());
    return 1;
  }
  if (!qv::mkrez::AddStatusWindows(writer, &error)) {
    std::fprintf(stderr, "mkrez: %s\n", error.c_str());
    return 1;
  }
  // Runs after every other Add so the contents can list them all.
  if (!AddContents(writer, &error)) {
    std::fprintf(stderr, "mkrez: %s\n", error.c_str());
    return 1;
  }
  // The resource file is replaced before the help file, each through its own temporary file.
  if (!WriteWhole(rez_path, writer.Finish())) return 1;
  if (!WriteWhole(hlp_path, qv::SerializeHelp(topics))) return 1;
  std::printf("mkrez: %zu texts, %zu help topics\n", strings.size(), topics.size());
  return 0;
}
