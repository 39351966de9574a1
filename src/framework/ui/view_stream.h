// The framework's view classes on object streams: their type codes and one registration
// call. A stored view carries its bounds, states, options and help context, then its own
// class's fields; a group carries its subviews back to front and the index of its current
// one; links between siblings (a label's control, a viewer's scroll bars) are indexes
// within the owner. Data records are not stored: a loaded control exchanges a record of
// the shape it was stored with (an input line of maximum length n, a parameter text of k
// parameters, ...).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/stream/object_stream.h"
#include "framework/ui/view.h"

namespace qv::ui {

// The framework's numeric type codes.
enum ViewTypeCode : uint16_t {
  kCodeView = 1,
  kCodeFrame = 2,
  kCodeScrollBar = 3,
  kCodeScroller = 4,
  kCodeGroup = 6,
  kCodeWindow = 7,
  kCodeDialog = 10,
  kCodeInputLine = 11,
  kCodeButton = 12,
  kCodeRadioButtons = 14,
  kCodeCheckBoxes = 15,
  kCodeListBox = 16,
  kCodeStaticText = 17,
  kCodeLabel = 18,
  kCodeHistory = 19,
  kCodeParamText = 20,
  kCodeColorSelector = 21,
  kCodeColorDisplay = 23,
  kCodeColorNameList = 24,
  kCodeColorDialog = 26,
  kCodeMenuBar = 40,
  kCodeMenuBox = 41,
  kCodeStatusLine = 42,
  kCodeOutline = 50,
  kCodeValidator = 60,
  kCodeFilterValidator = 61,
  kCodeRangeValidator = 62,
  kCodePictureValidator = 63,
  kCodeFileInputLine = 64,
  kCodeFileList = 65,
  kCodeFileInfoPane = 66,
  kCodeFileDialog = 67,
  kCodeDirListBox = 68,
  kCodeChDirDialog = 69,
};

// Registers every framework view and validator class, the standard dialogs' among them;
// true when all were new to the registry (a second call changes nothing and answers false).
bool RegisterViewTypes(stream::TypeRegistry& registry = stream::TypeRegistry::Global());
// The file, change-directory and colour dialogs with their own subviews and the history
// arrow (dialog_stream.cpp); RegisterViewTypes calls it.
bool RegisterStandardDialogTypes(stream::TypeRegistry& registry);

// Reading helpers for view classes outside the framework that derive from these (the
// program's own dialog classes): read the fields View::Store (or a group's, window's,
// dialog's Store) wrote into a freshly built object of the derived class. False when the
// stream failed.
bool LoadViewFields(stream::ObjectStream& s, View& view);
bool LoadGroupFields(stream::ObjectStream& s, Group& group);
class Window;
class Dialog;
bool LoadWindowFields(stream::ObjectStream& s, Window& window);
bool LoadDialogFields(stream::ObjectStream& s, Dialog& dialog);
class InputLine;
bool LoadInputLineFields(stream::ObjectStream& s, InputLine& line);
class ListViewer;
bool LoadListViewerFields(stream::ObjectStream& s, ListViewer& list);
class StatusLine;
bool LoadStatusLineFields(stream::ObjectStream& s, StatusLine& line);
// An outline viewer as Outline::Store wrote it, read back as an Outline (a program class
// stored in the outline's form comes back with its lines' texts, not its own data).
std::unique_ptr<stream::Streamable> LoadOutlineView(stream::ObjectStream& s);
// A link to a sibling as stored (its index within the owner, or none), and read back: the
// index, -1 for none, kept in View::linkIndex until ResolveLinks.
uint16_t StoredSiblingIndex(const View& view, const View* link);
int ReadSiblingIndex(stream::ObjectStream& s);
// Marks the stream as holding an object that makes no sense (a count past the bytes left,
// a dialog without its parts); false, so that loaders can `return FailFormat(s);`.
bool FailFormat(stream::ObjectStream& s);

// Builds a dialog of class T (derived from Dialog, constructible from bounds and title)
// from the fields Dialog::Store wrote: for program classes stored with the dialog's form.
template <class T>
std::unique_ptr<stream::Streamable> LoadAsDialog(stream::ObjectStream& s) {
  auto d = std::make_unique<T>(Rect(0, 0, 16, 6), std::string());
  if (!LoadDialogFields(s, *d)) return nullptr;
  return d;
}

// A view stored in bytes and loaded back (tests, the resource builder).
std::vector<uint8_t> StoreView(
    const View& view, const stream::TypeRegistry& registry = stream::TypeRegistry::Global());
std::unique_ptr<View> LoadView(
    std::span<const uint8_t> bytes, stream::StreamStatus* status = nullptr,
    const stream::TypeRegistry& registry = stream::TypeRegistry::Global());

}  // namespace qv::ui
