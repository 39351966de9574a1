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
  kCodeParamText = 20,
  kCodeMenuBar = 40,
  kCodeMenuBox = 41,
  kCodeStatusLine = 42,
  kCodeOutline = 50,
  kCodeValidator = 60,
  kCodeFilterValidator = 61,
  kCodeRangeValidator = 62,
  kCodePictureValidator = 63,
};

// Registers every framework view and validator class; true when all were new to the
// registry (a second call changes nothing and answers false).
bool RegisterViewTypes(stream::TypeRegistry& registry = stream::TypeRegistry::Global());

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
class StatusLine;
bool LoadStatusLineFields(stream::ObjectStream& s, StatusLine& line);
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
