// Finding files: the walk lists exactly the files whose names match (case ignored), in
// every directory (names with a dot, hidden ones), files of a directory before its
// subdirectories; it advances between events; Stop keeps the list and turns into Close.
#include "app/tools/file_search.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "app_shell/shell_fixture.h"
#include "base/commands.h"

namespace qv::app {
namespace {

using namespace qv::ui;

class FileSearchTest : public ShellTest {
 protected:
  FileSearchWindow* SearchWindow() {
    for (View* v : app_->desktop->Children())
      if (auto* w = dynamic_cast<FileSearchWindow*>(v)) return w;
    return nullptr;
  }
  // The files below c/ whose names end in ".txt", case ignored, as DOS paths.
  std::set<std::string> TxtFiles() {
    std::set<std::string> out;
    for (const auto& f : std::filesystem::recursive_directory_iterator(dir_ + "/c")) {
      if (!f.is_regular_file()) continue;
      std::string name = f.path().filename().string();
      std::string low = name;
      std::transform(low.begin(), low.end(), low.begin(), ::tolower);
      if (low.size() < 4 || low.substr(low.size() - 4) != ".txt") continue;
      std::string rel = std::filesystem::relative(f.path(), dir_ + "/c").string();
      std::replace(rel.begin(), rel.end(), '/', '\\');
      out.insert("C:\\" + rel);
    }
    return out;
  }
};

TEST_F(FileSearchTest, ListsEveryMatchingFileOfTheTree) {
  WriteFile("c/top.TXT", "");
  WriteFile("c/top.dat", "");
  WriteFile("c/docs.2024/letter.txt", "");
  WriteFile("c/docs.2024/inner/deep.Txt", "");
  WriteFile("c/.hidden/secret.txt", "");
  WriteFile("c/plain/README", "");
  WriteFile("c/plain/notes.txt.bak", "");
  WriteFile("c/Übung/straße.txt", "");
  Start();
  // The dialog's answers, then the command: the mask typed over the proposed "*.*".
  Type("*.TXT");
  Keys({kbEnter});
  Command(cm::kSearch);
  EXPECT_TRUE(Saw("Files named"));
  FileSearchWindow* w = SearchWindow();
  ASSERT_NE(w, nullptr) << Screen();
  while (w->Searching()) Pump();
  const std::vector<std::string>& found = w->Results();
  EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), TxtFiles());
  EXPECT_EQ(found.size(), TxtFiles().size()) << "a file listed twice";
  // The files of a directory before those of its subdirectories.
  EXPECT_EQ(found.front(), "C:\\top.TXT");
  auto at = [&](const std::string& s) { return std::find(found.begin(), found.end(), s); };
  EXPECT_LT(at("C:\\docs.2024\\letter.txt"), at("C:\\docs.2024\\inner\\deep.Txt"));
  EXPECT_EQ(w->FilesFound(), int32_t(found.size()));
  EXPECT_EQ(w->DirsSearched(), 6);  // the root, docs.2024, inner, .hidden, plain, Übung
  EXPECT_TRUE(OnScreen(std::to_string(found.size()) + " found in 6 directories")) << Screen();
  EXPECT_TRUE(OnScreen("Close")) << Screen();
  // The window says that the walk has ended, and its help context (its hint) too.
  EXPECT_TRUE(OnScreen("The search for *.TXT in C: has ended.")) << Screen();
  EXPECT_FALSE(OnScreen("Searching for")) << Screen();
  EXPECT_EQ(w->helpCtx, hcFileSearchEnded);
  // Close closes the window.
  Keys({kbEnter});
  Pump();
  EXPECT_EQ(SearchWindow(), nullptr) << Screen();
}

TEST_F(FileSearchTest, TheWalkAdvancesBetweenEventsAndStopKeepsTheList) {
  for (int d = 0; d < 20; ++d)
    for (int f = 0; f < 20; ++f)
      WriteFile("c/d" + std::to_string(d) + "/f" + std::to_string(f) + ".txt", "");
  Start();
  auto window = std::make_unique<FileSearchWindow>("*.TXT", "C:\\");
  FileSearchWindow* w = window.get();
  static_cast<ui::Program*>(app_.get())->InsertWindow(std::move(window));
  // A batch with no time to spend still takes a step (a directory read); a few such
  // batches find files, and the list shows them.
  for (int i = 0; i < 4 && w->Results().empty(); ++i) w->RunBatch(std::chrono::microseconds(0));
  ASSERT_TRUE(w->Searching());
  const size_t first = w->Results().size();
  EXPECT_GT(first, 0u);
  EXPECT_LT(first, 400u);
  app_->Flush();
  EXPECT_TRUE(OnScreen(w->Results().back())) << Screen();
  EXPECT_TRUE(OnScreen("Searching for *.TXT in C:")) << Screen();
  EXPECT_EQ(w->helpCtx, hcFileSearch);
  // A key between two batches is answered: the menu opens and closes.
  Keys({kbF10});
  screen_->PushKey(kbEsc);
  ui::Event e;
  app_->GetEvent(e);
  app_->HandleEvent(e);
  EXPECT_TRUE(w->Searching());
  // Stop: the list stays as it was and the button reads Close.
  ui::Event stop = ui::Event::Command(cm::kStopSearch);
  w->HandleEvent(stop);
  Pump();
  EXPECT_FALSE(w->Searching());
  const size_t stopped = w->Results().size();
  Pump();
  EXPECT_EQ(w->Results().size(), stopped);
  EXPECT_TRUE(OnScreen("Close")) << Screen();
  EXPECT_FALSE(OnScreen("Stop")) << Screen();
  // Esc closes a finished search.
  Keys({kbEsc});
  Pump();
  EXPECT_EQ(SearchWindow(), nullptr) << Screen();
}

}  // namespace
}  // namespace qv::app
