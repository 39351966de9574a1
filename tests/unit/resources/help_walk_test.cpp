// Help on every screen: every help context the program uses - those its sources name, those
// its stored dialogs and windows carry, and every item of its menus - has its topic in the
// help file, and the bare desktop's F1 (no context) opens the help index.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/jobs/status_views.h"
#include "app/shell/program_dialogs.h"
#include "framework/stream/help_file.h"
#include "framework/stream/resource_file.h"
#include "framework/ui/hint_status_line.h"
#include "framework/ui/menu.h"
#include "framework/ui/view.h"
#include "framework/ui/view_stream.h"

namespace qv {
namespace {

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::set<uint16_t> Topics() {
  std::vector<HelpTopic> topics;
  HelpSyntaxError error;
  EXPECT_TRUE(
      CompileHelpSource(ReadAll(std::string(QV_SOURCE_DIR) + "/resources/help.txt"), topics, error))
      << "help.txt:" << error.line << ": " << error.message;
  std::set<uint16_t> have;
  for (const HelpTopic& t : topics) have.insert(t.context);
  return have;
}

// Every context a menu's items carry, by the item's name; an item without one counts as 0.
void MenuContexts(const ui::Menu& menu, const std::string& path,
                  std::map<std::string, uint16_t>* out) {
  for (const ui::MenuItem& item : menu.items) {
    if (item.IsLine()) continue;
    const std::string name = path + "/" + item.name;
    (*out)[name] = item.helpCtx;
    if (item.subMenu) MenuContexts(*item.subMenu, name, out);
  }
}

// Every context a view and the views inside it carry, by where it was met.
void ViewContexts(ui::View& view, const std::string& path, std::map<std::string, uint16_t>* out) {
  if (view.helpCtx != ui::hcNoContext) (*out)[path] = view.helpCtx;
  if (auto* bar = dynamic_cast<ui::MenuView*>(&view); bar && bar->menu)
    MenuContexts(*bar->menu, path, out);
  if (auto* group = dynamic_cast<ui::Group*>(&view)) {
    int i = 0;
    for (ui::View* child : group->Children())
      ViewContexts(*child, path + "[" + std::to_string(i++) + "]", out);
  }
}

// Each "NAME = NUMBER" in `text` where NAME is a help context constant (hc and a capital)
// or a view's helpCtx: the assignment as written, and the number.
std::vector<std::pair<std::string, int>> ContextAssignments(const std::string& text) {
  auto word = [](char c) { return std::isalnum(uint8_t(c)) || c == '_'; };
  std::vector<std::pair<std::string, int>> out;
  for (size_t i = 0; i + 3 < text.size(); ++i) {
    if (text[i] != 'h' || (i > 0 && word(text[i - 1]))) continue;
    const bool constant = text.compare(i, 2, "hc") == 0 && std::isupper(uint8_t(text[i + 2]));
    if (!constant && text.compare(i, 7, "helpCtx") != 0) continue;
    size_t j = i;
    while (j < text.size() && word(text[j])) ++j;
    if (!constant && j - i != 7) continue;
    size_t k = j;
    while (k < text.size() && text[k] == ' ') ++k;
    if (k >= text.size() || text[k] != '=' || (k + 1 < text.size() && text[k + 1] == '=')) continue;
    ++k;
    while (k < text.size() && text[k] == ' ') ++k;
    size_t digits = k;
    while (digits < text.size() && std::isdigit(uint8_t(text[digits]))) ++digits;
    if (digits == k || (digits < text.size() && word(text[digits]))) continue;
    out.emplace_back(text.substr(i, digits - i), std::stoi(text.substr(k, digits - k)));
  }
  return out;
}

TEST(HelpWalk, EveryContextTheSourcesNameHasATopic) {
  const std::set<uint16_t> topics = Topics();
  int found = 0;
  for (const char* root : {"src", "tools"}) {
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(std::string(QV_SOURCE_DIR) + "/" + root)) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".h" && ext != ".cpp") continue;
      for (const auto& [written, context] : ContextAssignments(ReadAll(entry.path()))) {
        // 0 is no context (the bare desktop: the index), 1 the framework's dragging.
        if (context <= 1) continue;
        ++found;
        EXPECT_TRUE(topics.count(uint16_t(context)))
            << entry.path().string() << ": " << written << " has no topic";
      }
    }
  }
  // The walk met the program's contexts (a broken scan would pass on nothing).
  EXPECT_GT(found, 40);
  // F1 where nothing names a topic opens the index.
  EXPECT_TRUE(topics.count(2017));
}

TEST(HelpWalk, TheScanFindsContextsAsTheyAreWritten) {
  const auto found = ContextAssignments(
      "constexpr uint16_t hcA = 2171, hcBb=5;\n helpCtx = 2021; x.helpCtx = hcA; hcC == 3; "
      "myhcD = 4; helpCtxs = 6; hcE = 7u;");
  const std::vector<std::pair<std::string, int>> want = {
      {"hcA = 2171", 2171}, {"hcBb=5", 5}, {"helpCtx = 2021", 2021}};
  EXPECT_EQ(found, want);
}

TEST(HelpWalk, EveryStoredViewAndEveryMenuItemLeadsToATopic) {
  ui::RegisterViewTypes();
  ui::RegisterHintStatusLine();
  app::RegisterProgramDialogs();
  app::RegisterStatusWindowClasses();
  const char* tmp = std::getenv("QV_TEST_TMP");
  ASSERT_NE(tmp, nullptr);
  ResourceFile rez;
  const std::string path = std::string(tmp) + "/../QVPRO.REZ";
  ASSERT_TRUE(rez.Open(path)) << path << ": " << rez.status().message;
  const std::set<uint16_t> topics = Topics();
  std::map<std::string, uint16_t> contexts;
  int menu_items = 0;
  for (const std::string& key : rez.Keys()) {
    ResourceFile::ReadFailure failure;
    std::unique_ptr<stream::Streamable> object =
        rez.GetObject(key, &failure, stream::TypeRegistry::Global());
    auto* view = dynamic_cast<ui::View*>(object.get());
    if (!view) continue;
    std::map<std::string, uint16_t> found;
    ViewContexts(*view, key, &found);
    if (auto* bar = dynamic_cast<ui::MenuView*>(view)) {
      // Every item of the menus has its own context.
      std::map<std::string, uint16_t> items;
      if (bar->menu) MenuContexts(*bar->menu, key, &items);
      for (const auto& [name, context] : items) {
        ++menu_items;
        EXPECT_NE(context, ui::hcNoContext) << name << " has no help context";
      }
    }
    contexts.insert(found.begin(), found.end());
  }
  EXPECT_GT(menu_items, 40);
  for (const auto& [where, context] : contexts) {
    if (context == ui::hcNoContext) continue;
    EXPECT_TRUE(topics.count(context)) << where << ": context " << context << " has no topic";
  }
}

}  // namespace
}  // namespace qv
