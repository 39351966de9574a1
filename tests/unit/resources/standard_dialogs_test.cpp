// The standard dialogs: the keys of the built QVPRO.REZ come back as the classes their
// callers expect, with the data records they exchange and a hot key for every control;
// the file, change-directory and colour dialogs survive a trip through an object stream
// and work afterwards; a stored dialog without its parts is refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <typeinfo>

#include "app/media/disk_prompt_dialog.h"
#include "app/settings/mouse_dialog.h"
#include "app/shell/program_dialogs.h"
#include "framework/stream/resource_file.h"
#include "framework/ui/chdir_dialog.h"
#include "framework/ui/color_dialog.h"
#include "framework/ui/file_dialog.h"
#include "framework/ui/hint_status_line.h"
#include "framework/ui/view_stream.h"
#include "framework_ui/stddlg_fixture.h"

namespace qv::ui {
namespace {

// Called at the start of each test and in the fixture's SetUp so that loading can build the views,
// the hint status line and the program dialogs.
void RegisterAll() {
  RegisterViewTypes();
  RegisterHintStatusLine();
  app::RegisterProgramDialogs();
}

// One key of QVPRO.REZ with the exact class it must load as, its data size and its help context.
struct KeyCase {
  const char* key;
  const std::type_info& type;
  size_t dataSize;
  uint16_t helpCtx;
};

const KeyCase kKeys[] = {
    {"FileOpenDialog", typeid(FileDialog), 256, 2006},
    {"SaveAsDialog", typeid(FileDialog), 256, 2006},
    {"ColorSelectDialog", typeid(ColorDialog), 256, 2167},
    // The reverse switch, a check box's 16 bits: the first field of MouseSettings.
    {"MouseDialog", typeid(app::MouseDialog), 2, 2166},
    // Run without a data record.
    {"PromptForDisk", typeid(app::DiskPromptDialog), 0, 2150},
};

// Every control the user can focus is reached by a hot key: its own (a button, a
// cluster's items) or that of a label linked to it. Cancel is Esc.
std::string UnreachableControls(const Group& d) {
  // The result lists every control that cannot be reached, so an empty string means all of them
  // can.
  std::string out;
  for (View* v : d.Children()) {
    // Hidden views and views that cannot take focus need no hot key.
    if (!(v->options & ofSelectable) || !(v->state & sfVisible)) continue;
    if (auto* b = dynamic_cast<Button*>(v)) {
      // A button counts as reached through its own hot key, or when it is Cancel, which Esc
      // triggers.
      if (HotKeyOf(b->title) || b->command == cmCancel) continue;
      out += " button:" + b->title;
      continue;
    }
    bool labelled = false;
    for (View* w : d.Children())
      if (auto* l = dynamic_cast<Label*>(w); l && l->link == v && HotKeyOf(l->text))
        labelled = true;
    // Any other control needs a linked label with a hot key; otherwise its type name is added to
    // the result.
    if (!labelled) out += std::string(" ") + typeid(*v).name();
  }
  return out;
}

TEST(StandardDialogKeys, LoadAsTheirClassesWithTheirRecords) {
  RegisterAll();
  const char* tmp = std::getenv("QV_TEST_TMP");
  ASSERT_NE(tmp, nullptr);
  ResourceFile rez;
  std::string path = std::string(tmp) + "/../QVPRO.REZ";
  ASSERT_TRUE(rez.Open(path)) << path << ": " << rez.status().message;
  for (const KeyCase& c : kKeys) {
    SCOPED_TRACE(c.key);
    ResourceFile::ReadFailure failure;
    std::unique_ptr<Dialog> d = rez.Get<Dialog>(c.key, &failure);
    ASSERT_TRUE(d) << "stream status " << int(failure.status);
    const Dialog& dialog = *d;
    // typeid compares the exact dynamic class, so a subclass of the expected class would fail.
    EXPECT_EQ(typeid(dialog), c.type);
    EXPECT_EQ(d->DataSize(), c.dataSize);
    EXPECT_EQ(d->helpCtx, c.helpCtx);
    // Each dialog must fit within 80 columns and 23 rows.
    EXPECT_LE(d->size.x, 80);
    EXPECT_LE(d->size.y, 23);
    EXPECT_EQ(UnreachableControls(*d), "");
  }
}

// The first two bytes of a stored object are its type code, low byte first.
TEST(StandardDialogKeys, StoredUnderTheirTypeCodes) {
  RegisterAll();
  struct Case {
    std::unique_ptr<View> view;
    uint8_t lo, hi;
  };
  // ColorDialog and History have codes below 256, so their high byte is 0.
  Case cases[] = {
      {std::make_unique<app::DiskPromptDialog>(Rect(0, 0, 60, 10), "P"), 0x21, 0x65},  // "!e"
      {std::make_unique<app::MouseDialog>(Rect(0, 0, 40, 10), "M"), 0x21, 0x37},       // "!7"
      {std::make_unique<app::ClickTester>(Rect(0, 0, 10, 2), "x"), 0x21, 0x38},        // "!8"
      {std::make_unique<ColorDialog>(std::string(), DefaultColorGroups()), 26, 0},
      {std::make_unique<History>(Rect(0, 0, 3, 1), nullptr, 1), 19, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = StoreView(*c.view);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], c.lo);
    EXPECT_EQ(bytes[1], c.hi);
  }
}

// The fixture comes from StdDlgTest, which provides the Write, MakeDir, SetRecord, RecordText and
// Message helpers used below.
class StandardDialogStream : public StdDlgTest {
 protected:
  void SetUp() override {
    StdDlgTest::SetUp();
    RegisterAll();
  }
  template <class T>
  std::unique_ptr<T> RoundTrip(const View& v) {
    std::vector<uint8_t> bytes = StoreView(v);
    EXPECT_FALSE(bytes.empty());
    stream::StreamStatus status;
    std::unique_ptr<View> loaded = LoadView(bytes, &status);
    EXPECT_EQ(status, stream::StreamStatus::kOk);
    auto* typed = dynamic_cast<T*>(loaded.get());
    EXPECT_NE(typed, nullptr);
    if (!typed) return nullptr;
    // Ownership leaves the View pointer before it is wrapped as T, so the object is deleted only
    // once.
    loaded.release();
    EXPECT_EQ(typed->Children().size(), static_cast<const T&>(v).Children().size());
    return std::unique_ptr<T>(typed);
  }
};

TEST_F(StandardDialogStream, FileDialogListsTheCurrentDirectoryAndTakesItsRecord) {
  Write("c/ONE.BDF");
  Write("c/TWO.BDF");
  Write("c/NOTES.TXT");
  MakeDir("c/SUB");
  FileDialog original("*.BDF", "Open", "~N~ame", fdOpenButton | fdHelpButton | fdNoLoadDir, 7);
  original.helpCtx = 2006;
  auto d = RoundTrip<FileDialog>(original);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->title, "Open");
  EXPECT_EQ(d->helpCtx, 2006);
  EXPECT_EQ(d->Wildcard(), "*.BDF");
  EXPECT_EQ(d->Directory(), "C:\\");
  std::vector<std::string> names;
  for (const FileEntry& f : d->fileList->entries) names.push_back(f.name);
  // The files matching *.BDF come first (NOTES.TXT is left out), then the subdirectory, then the
  // drives.
  EXPECT_EQ(names, (std::vector<std::string>{"ONE.BDF", "TWO.BDF", "SUB", "C:", "D:", "E:"}));
  History* history = nullptr;
  for (View* v : d->Children())
    if (auto* h = dynamic_cast<History*>(v)) history = h;
  ASSERT_NE(history, nullptr);
  EXPECT_EQ(history->link, d->fileName);
  EXPECT_EQ(history->historyId, 7);

  uint8_t rec[256] = {};
  SetRecord(rec, "TWO.BDF");
  d->SetData(rec);
  std::memset(rec, 0xEE, sizeof rec);
  d->GetData(rec);
  // GetData returns the name joined to the current directory, not the bare name that SetData was
  // given.
  EXPECT_EQ(RecordText(rec), "C:\\TWO.BDF");
  // The name line follows a directory chosen in the list with the loaded wildcard.
  d->fileList->Select();
  // Focusing the SUB entry turns the name line into that directory plus the wildcard the dialog
  // was loaded with.
  Message(d.get(), evBroadcast, cmFileFocused, &d->fileList->entries[2]);
  EXPECT_EQ(d->fileName->data, "SUB\\*.BDF");
}

TEST_F(StandardDialogStream, ChDirDialogShowsTheCurrentDirectory) {
  MakeDir("c/WORK/DEEP");
  // The directory is changed before the dialog is built, so the loaded dialog starts in C:\WORK.
  ASSERT_EQ(CurrentHost().ChangeDir("C:\\WORK"), IoResult::kOk);
  ChDirDialog original(cdHelpButton | cdClearButton | cdNoLoadDir, 3);
  auto d = RoundTrip<ChDirDialog>(original);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->Shown(), "C:\\WORK");
  EXPECT_EQ(d->dirInput->data, "C:\\WORK");
  std::vector<std::string> dirs;
  for (const DirListBox::Entry& e : d->dirList->entries)
    if (!e.drive) dirs.push_back(e.dir);
  // Drive entries are skipped; the tree shows the root, the current directory and its
  // subdirectory.
  EXPECT_EQ(dirs, (std::vector<std::string>{"C:\\", "C:\\WORK", "C:\\WORK\\DEEP"}));
  EXPECT_TRUE(d->ShowDirectory("DEEP"));
  EXPECT_EQ(d->Shown(), "C:\\WORK\\DEEP");
}

TEST_F(StandardDialogStream, ColorDialogKeepsItsGroupsAndEditsThePalette) {
  std::vector<ColorGroup> groups = {{"Desktop", {{"Color", 1}}},
                                    {"Menus", {{"Normal", 2}, {"Selected", 3}}}};
  ColorDialog original(std::string(), groups);
  auto d = RoundTrip<ColorDialog>(original);
  ASSERT_TRUE(d);
  ASSERT_EQ(d->groups.size(), 2u);
  EXPECT_EQ(d->groups[1].items[1].name, "Selected");
  EXPECT_EQ(d->groups[1].items[1].index, 3);
  EXPECT_EQ(d->groupList->names, (std::vector<std::string>{"Desktop", "Menus"}));

  uint8_t rec[256] = {3, 0x17, 0x20, 0x4F};
  d->SetData(rec);
  d->groupList->FocusItem(1);
  d->itemList->FocusItem(1);
  // Item 1 of group 1 is "Selected" with palette index 3, whose byte 0x4F splits into foreground
  // 0x0F in the low nibble and background 0x04 in the high nibble.
  EXPECT_EQ(d->CurrentEntry(), 3);
  EXPECT_EQ(d->foreground->color, 0x0F);
  EXPECT_EQ(d->background->color, 0x04);
  // Foreground one to the right (wraps to black), background one down in its grid.
  Event right = Event::Key(kbRight);
  d->foreground->HandleEvent(right);
  uint8_t out[256] = {};
  d->GetData(out);
  EXPECT_EQ(out[0], 3);
  // The foreground goes from 15 to 0, so entry 3 becomes 0x40 while its background nibble 4 stays
  // the same.
  EXPECT_EQ(out[3], 0x40);
  // Entries not being edited come back unchanged.
  EXPECT_EQ(out[1], 0x17);
}

TEST_F(StandardDialogStream, DialogsWithoutTheirPartsAreRefused) {
  struct Case {
    const char* name;
    std::unique_ptr<Dialog> dialog;
    std::function<View*(Dialog&)> part;
  };
  std::vector<Case> cases;
  cases.push_back({"file list", std::make_unique<FileDialog>("*.*", "F", "~N~ame", fdNoLoadDir, 1),
                   [](Dialog& d) { return static_cast<FileDialog&>(d).fileList; }});
  cases.push_back({"name line", std::make_unique<FileDialog>("*.*", "F", "~N~ame", fdNoLoadDir, 1),
                   [](Dialog& d) { return static_cast<FileDialog&>(d).fileName; }});
  cases.push_back({"directory tree", std::make_unique<ChDirDialog>(cdNoLoadDir, 1),
                   [](Dialog& d) { return static_cast<ChDirDialog&>(d).dirList; }});
  cases.push_back({"colour sample", std::make_unique<ColorDialog>("", DefaultColorGroups()),
                   [](Dialog& d) { return static_cast<ColorDialog&>(d).display; }});
  cases.push_back({"delay bar", std::make_unique<app::MouseDialog>(Rect(0, 0, 40, 10), "M"),
                   [](Dialog&) { return nullptr; }});
  // Each dialog has one required child removed (MouseDialog is stored as built), and loading it
  // must give nothing with kFormatError.
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<View> removed;  // kept until the dialog is stored: labels point at it
    if (View* part = c.part(*c.dialog)) {
      // Remove hands the child back, so it stays alive in removed while the dialog is stored.
      removed = c.dialog->Remove(part);
      ASSERT_TRUE(removed);
    }
    std::vector<uint8_t> bytes = StoreView(*c.dialog);
    ASSERT_FALSE(bytes.empty());
    stream::StreamStatus status;
    EXPECT_EQ(LoadView(bytes, &status), nullptr);
    EXPECT_EQ(status, stream::StreamStatus::kFormatError);
  }
}

}  // namespace
}  // namespace qv::ui
