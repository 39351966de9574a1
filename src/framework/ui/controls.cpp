/*
 * Implements the dialog controls: push buttons, static and parameterised text, labels, a
 * single-line input field and clusters of marked items. Each control maps its colours through a
 * short local palette table, draws itself row by row into a DrawBuffer and reacts to mouse, key
 * and broadcast events; buttons, labels and clusters share HotKeyMatches for their Alt and
 * plain-letter shortcuts. Values move to and from a dialog's record through GetData and SetData:
 * ParamText copies 8-byte parameters, InputLine a length byte followed by maxLen text bytes, and
 * Cluster a 16-bit value. InputLine keeps its text as UTF-8 while the cursor, selection and scroll
 * positions count characters.
 */
#include "framework/ui/controls.h"

#include <algorithm>
#include <cstring>

#include "framework/ui/program.h"
#include "host/little_endian.h"
#include "host/national_case.h"

namespace qv::ui {
namespace {
// Normal, default, selected, disabled text; normal, default, selected shortcut; shadow.
constexpr char kButtonPalette[] = "\x0A\x0B\x0C\x0D\x0E\x0E\x0E\x0F";
constexpr char kStaticPalette[] = "\x06";
// Normal, selected, shortcut, shortcut selected.
constexpr char kLabelPalette[] = "\x07\x08\x09\x09";
// Passive, active, selected, arrows.
constexpr char kInputPalette[] = "\x13\x13\x14\x15";
// Normal, selected, shortcut, shortcut selected, disabled.
constexpr char kClusterPalette[] = "\x10\x11\x12\x12\x1F";

// Alt+letter always; the plain letter when plainToo (post-processing, or the view focused).
bool HotKeyMatches(const Event& e, std::string_view text, bool plainToo) {
  // HotKeyOf yields 0 when the text has no shortcut, and then nothing matches.
  char32_t c = HotKeyOf(text);
  if (!c) return false;
  if (AltKeyOf(c) && e.keyDown.keyCode == AltKeyOf(c)) return true;
  // The plain letter counts only without Ctrl or Alt held, and the typed character is upper-cased
  // with NationalUpCase before it is compared with the hot key.
  return plainToo && e.keyDown.ch && !(e.keyDown.shift & (kbCtrlShift | kbAltShift)) &&
         NationalUpCase(e.keyDown.ch) == c;
}

// Splits the text into paragraphs at every "\n" or "\r", so a CR LF pair yields an extra empty
// line. A paragraph that starts with byte 0x03 loses that byte and is flagged as centred. Each
// paragraph is then wrapped to width characters, and an empty text or paragraph still gives one
// empty line.
std::vector<std::string> WrapLines(const std::string& text, int width, std::vector<bool>* centred) {
  std::vector<std::string> out;
  if (width <= 0) return out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find_first_of("\n\r", start);
    std::string para = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    bool centre = !para.empty() && para[0] == '\x03';
    if (centre) para.erase(0, 1);
    // Word wrap by columns.
    std::u32string chars;
    size_t pos = 0;
    while (pos < para.size()) chars.push_back(DecodeUtf8(para, pos));
    size_t i = 0;
    do {
      // Example: with width 10, "hello big world" first takes end 10 ('w'), steps back to the
      // space at 9 and emits "hello big"; the space is skipped and "world" follows. A word with no
      // space inside the window is cut hard at the width.
      size_t end = std::min(chars.size(), i + size_t(width));
      if (end < chars.size()) {
        size_t sp = end;
        while (sp > i && chars[sp] != U' ') --sp;
        if (sp > i) end = sp;
      }
      std::string line;
      for (size_t k = i; k < end; ++k) AppendUtf8(line, chars[k]);
      out.push_back(line);
      // The centred flag is pushed once per emitted line, so it stays index-aligned with out.
      if (centred) centred->push_back(centre);
      i = end;
      while (i < chars.size() && chars[i] == U' ') ++i;
    } while (i < chars.size());
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

}  // namespace

// ---- Button ----

Button::Button(const Rect& r, std::string t, uint16_t cmd, uint8_t f)
    : View(r), title(std::move(t)), command(cmd), flags(f) {
  options |= ofSelectable | ofFirstClick | ofPreProcess | ofPostProcess;
  eventMask |= evBroadcast;
  amDefault = (flags & bfDefault) != 0;
  // A button whose command is disabled when it is built starts out disabled; cmCommandSetChanged
  // keeps this state current afterwards.
  if (!CommandEnabled(cmd)) state |= sfDisabled;
}

Palette Button::GetPalette() const { return Palette(kButtonPalette, 8); }

void Button::Draw() {
  // Each GetColor pair holds the text entry in its low byte and the shortcut entry in its high
  // byte, so 0x0501 gives normal text (1) with its shortcut colour (5).
  uint16_t c;
  if (state & sfDisabled)
    c = GetColor(0x0404);
  else if (state & sfSelected && state & sfFocused)
    c = GetColor(0x0703);
  else if (amDefault)
    c = GetColor(0x0602);
  else
    c = GetColor(0x0501);
  uint8_t shadow = MapColor(8);
  // The last column is left for the right-hand shadow, so the face is s columns wide.
  int s = size.x - 1;
  // The title sits on the middle face row: row 0 for heights 1 to 3 and row 1 for height 4.
  int titleRow = size.y / 2 - 1;
  if (titleRow < 0) titleRow = 0;
  // Every row except the last is face; a one-row button draws its single row here and returns,
  // with no bottom shadow row.
  for (int y = 0; y <= size.y - 2 || (size.y == 1 && y == 0); ++y) {
    DrawBuffer b(size.x);
    // A pressed button shifts its face one column right and hides the shadow, so it looks pushed
    // in.
    int x0 = down_ ? 1 : 0;
    b.MoveChar(0, U' ', shadow, size.x);
    b.MoveChar(x0, U' ', uint8_t(c), s);
    if (!down_) b.MoveChar(s, y == 0 ? U'▄' : U'█', shadow, 1);
    if (y == titleRow) {
      int w = CStrLen(title);
      int x = (flags & bfLeftJust) ? 1 : std::max(0, (s - w) / 2);
      b.MoveCStr(x0 + x, title, c);
      // Outside the colour palette the default button cannot be told apart by colour, so it is
      // marked with » and « at its edges.
      if (amDefault && !(state & sfDisabled) && Program::application &&
          Program::application->PaletteKind() != AppPalette::kColor) {
        b.PutChar(x0, U'»');
        b.PutChar(x0 + s - 1, U'«');
      }
    }
    WriteLine(0, y, size.x, 1, b);
    if (size.y == 1) return;
  }
  DrawBuffer b(size.x);
  b.MoveChar(0, U' ', shadow, size.x);
  if (!down_) b.MoveChar(1, U'▀', shadow, s);
  WriteLine(0, size.y - 1, size.x, 1, b);
}

void Button::Press() {
  // cmRecordHistory is broadcast before the command, so that the owner's views see it before the
  // command is acted on.
  Message(Owner(), evBroadcast, cmRecordHistory, nullptr);
  // bfBroadcast buttons tell the owner directly, with the button as info; others queue a command
  // event.
  if (flags & bfBroadcast)
    Message(Owner(), evBroadcast, command, this);
  else
    PutEvent(Event::Command(command, this));
}

void Button::MakeDefault(bool enable) {
  // A bfDefault button never announces itself. Other buttons broadcast a grab or release so that
  // the bfDefault button drops or regains its default marking.
  if (flags & bfDefault) return;
  Message(Owner(), evBroadcast, enable ? cmGrabDefault : cmReleaseDefault, this);
  amDefault = enable;
  DrawView();
}

void Button::SetState(uint16_t flag, bool enable) {
  View::SetState(flag, enable);
  if (flag & (sfSelected | sfActive)) DrawView();
  // Gaining focus makes this button the default and losing it hands the role back.
  if (flag & sfFocused) MakeDefault(enable);
}

void Button::HandleEvent(Event& e) {
  // Mouse presses on a disabled button are consumed before the base class handles them.
  if (e.what == evMouseDown && (state & sfDisabled)) {
    ClearEvent(e);
    return;
  }
  View::HandleEvent(e);
  switch (e.what) {
    case evMouseDown: {
      // The hit area leaves out the shadow column and the shadow row, yet keeps at least one row
      // for a one-row button.
      Rect click(0, 0, size.x - 1, std::max(1, size.y - 1));
      bool inside;
      // While the mouse is held, the pressed look follows the pointer, with a redraw only when it
      // crosses the edge.
      do {
        inside = click.Contains(MakeLocal(e.mouse.where));
        if (inside != down_) {
          down_ = inside;
          DrawView();
        }
      } while (MouseEvent(e, evMouseMove | evMouseAuto));
      inside = click.Contains(MakeLocal(e.mouse.where));
      down_ = false;
      DrawView();
      // The button fires only when released inside its face.
      if (inside && !(state & sfDisabled)) Press();
      ClearEvent(e);
      break;
    }
    case evKeyDown:
      if (state & sfDisabled) break;
      // The plain letter works only in the owner's post-process phase; Space works only when the
      // button is focused.
      if (HotKeyMatches(e, title, Owner() && Owner()->phase == Phase::kPostProcess) ||
          ((state & sfFocused) && (e.keyDown.keyCode == kbSpace || e.keyDown.ch == U' '))) {
        Press();
        ClearEvent(e);
      }
      break;
    case evBroadcast:
      switch (e.message.command) {
        case cmDefault:
          if (amDefault && !(state & sfDisabled)) {
            Press();
            ClearEvent(e);
          }
          break;
        case cmGrabDefault:
        case cmReleaseDefault:
          if (flags & bfDefault) {
            // The bfDefault button gives up the default when another grabs it and takes it back on
            // release.
            amDefault = e.message.command == cmReleaseDefault;
            DrawView();
          }
          break;
        case cmCommandSetChanged:
          if (bool off = !CommandEnabled(command); off != bool(state & sfDisabled)) {
            SetState(sfDisabled, off);
            DrawView();
          }
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
}

// ---- StaticText, ParamText ----

StaticText::StaticText(const Rect& r, std::string t) : View(r), text(std::move(t)) {
  growMode |= gfGrowHiX;
}

Palette StaticText::GetPalette() const { return Palette(kStaticPalette, 1); }

void StaticText::Draw() {
  // Every row is cleared first, so rows past the last wrapped line stay blank, and lines beyond
  // the height are not drawn.
  uint8_t c = MapColor(1);
  std::vector<bool> centred;
  std::vector<std::string> lines = WrapLines(GetText(), size.x, &centred);
  for (int y = 0; y < size.y; ++y) {
    DrawBuffer b(size.x);
    b.MoveChar(0, U' ', c, size.x);
    if (size_t(y) < lines.size()) {
      int w = TextWidth(lines[size_t(y)]);
      int x = centred[size_t(y)] ? std::max(0, (size.x - w) / 2) : 0;
      b.MoveStr(x, lines[size_t(y)], c, size.x - x);
    }
    WriteLine(0, y, size.x, 1, b);
  }
}

// Expands specs of the form %[-][width]conv with conv one of s, d, x or c, and %% yields a literal
// percent. Each expanded spec takes the next parameter, and a missing one reads as 0. An unknown
// conversion, or a spec cut off by the end of the format, is copied unchanged and takes no
// parameter. Example: "%-5d|" with 42 gives "42   |".
std::string FormatParams(std::string_view f, const int64_t* params, size_t count) {
  std::string out;
  size_t k = 0;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != '%') {
      out += f[i];
      continue;
    }
    if (i + 1 < f.size() && f[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    size_t j = i + 1;
    bool left = false;
    if (j < f.size() && f[j] == '-') {
      left = true;
      ++j;
    }
    int width = 0;
    // Digits stop being read once the width has reached 1000.
    while (j < f.size() && f[j] >= '0' && f[j] <= '9' && width < 1000)
      width = width * 10 + (f[j++] - '0');
    if (j >= f.size()) {
      out.append(f.substr(i));
      break;
    }
    char conv = f[j];
    int64_t v = k < count ? params[k] : 0;
    std::string piece;
    switch (conv) {
      case 's': {
        // For %s the parameter holds the address of a NUL-terminated text, and 0 gives an empty
        // piece.
        const char* s = reinterpret_cast<const char*>(static_cast<intptr_t>(v));
        piece = s ? s : "";
        break;
      }
      case 'd':
        piece = std::to_string(v);
        break;
      case 'x': {
        char buf[24];
        // The value is printed as unsigned 64-bit lowercase hex, so -1 gives ffffffffffffffff.
        std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(v));
        piece = buf;
        break;
      }
      case 'c':
        // Values outside 1 to 0x10FFFF are shown as '?'.
        AppendUtf8(piece, v > 0 && v <= 0x10FFFF ? char32_t(v) : U'?');
        break;
      default:
        out.append(f.substr(i, j - i + 1));
        i = j;
        continue;
    }
    ++k;
    // Padding is measured in display columns with TextWidth, not in bytes.
    int pad = width - TextWidth(piece);
    if (pad > 0 && !left) out.append(size_t(pad), ' ');
    out += piece;
    if (pad > 0 && left) out.append(size_t(pad), ' ');
    i = j;
  }
  return out;
}

ParamText::ParamText(const Rect& r, std::string format, size_t n)
    : StaticText(r, std::move(format)), paramCount(n), params(n, 0) {}

std::string ParamText::GetText() const { return FormatParams(text, params.data(), params.size()); }

// A text without parameters has no record: its pointers may be null.
void ParamText::GetData(void* rec) {
  // The record holds paramCount 64-bit values, 8 bytes each, in the order the format uses them.
  if (paramCount) std::memcpy(rec, params.data(), paramCount * 8);
}

void ParamText::SetData(const void* rec) {
  if (paramCount) std::memcpy(params.data(), rec, paramCount * 8);
  DrawView();
}

// ---- Label ----

Label::Label(const Rect& r, std::string t, View* l) : StaticText(r, std::move(t)), link(l) {
  // The label listens in both phases so that its hot key works whether or not the focused view
  // consumed the key first.
  options |= ofPreProcess | ofPostProcess;
  eventMask |= evBroadcast;
}

Palette Label::GetPalette() const { return Palette(kLabelPalette, 4); }

void Label::Draw() {
  // light is true while the linked view has focus, and it switches to the selected colours.
  uint16_t c = light ? GetColor(0x0402) : GetColor(0x0301);
  DrawBuffer b(size.x);
  b.MoveChar(0, U' ', uint8_t(c), size.x);
  b.MoveCStr(1, text, c);
  WriteLine(0, 0, size.x, 1, b);
}

void Label::HandleEvent(Event& e) {
  StaticText::HandleEvent(e);
  if (e.what == evMouseDown) {
    // A click always ends at the label, but focus moves only to a linked view that is selectable
    // and enabled.
    if (link && (link->options & ofSelectable) && !(link->state & sfDisabled)) link->Focus();
    ClearEvent(e);
  } else if (e.what == evKeyDown) {
    if (HotKeyMatches(e, text, Owner() && Owner()->phase == Phase::kPostProcess)) {
      if (link && (link->options & ofSelectable) && !(link->state & sfDisabled)) link->Focus();
      ClearEvent(e);
    }
  } else if (e.what == evBroadcast && link &&
             (e.message.command == cmReceivedFocus || e.message.command == cmReleasedFocus)) {
    // Focus broadcasts keep the highlight in step with the linked view's focus.
    bool l = (link->state & sfFocused) != 0;
    if (l != light) {
      light = l;
      DrawView();
    }
  }
}

// ---- InputLine ----

InputLine::InputLine(const Rect& r, int n, std::unique_ptr<Validator> v)
    : View(r), maxLen(std::clamp(n, 1, 255)), validator(std::move(v)) {
  state |= sfCursorVis;
  options |= ofSelectable | ofFirstClick;
  if (validator) options |= ofValidate;
}

Palette InputLine::GetPalette() const { return Palette(kInputPalette, 4); }

std::u32string InputLine::Chars() const {
  std::u32string out;
  size_t pos = 0;
  while (pos < data.size()) out.push_back(DecodeUtf8(data, pos));
  return out;
}

void InputLine::SetChars(const std::u32string& s) {
  std::string d;
  for (char32_t c : s) AppendUtf8(d, c);
  data = d;
}

// Length is the text's display width, against which cursor and scroll positions are clamped.
int InputLine::Length() const { return TextWidth(data); }

bool InputLine::CanScroll(int delta) const {
  if (delta < 0) return firstPos > 0;
  // Scrolling right is possible while text remains beyond the visible field.
  return Length() - firstPos > FieldWidth();
}

// Columns 0 and size.x - 1 are kept for the scroll arrows.
int InputLine::FieldWidth() const { return std::max(0, size.x - 2); }

void InputLine::KeepCursorInView() {
  // A value that fits is always shown from its first character: the cursor after its last
  // character then stands on the right arrow's column, which is blank while nothing is hidden.
  if (Length() <= FieldWidth()) {
    firstPos = 0;
    return;
  }
  // Example: with a 10-column field the span is 9, so curPos 25 with firstPos 0 moves firstPos to
  // 16 and the cursor shows at column 10.
  if (firstPos > curPos) firstPos = curPos;
  int span = std::max(0, FieldWidth() - 1);
  if (curPos - firstPos > span) firstPos = curPos - span;
  firstPos = std::clamp(firstPos, 0, Length());
}

void InputLine::Draw() {
  // The bounds may have changed since the last key (a resize, a dialog laid out again).
  if (Length() <= FieldWidth()) firstPos = 0;
  uint8_t c = MapColor((state & sfFocused) ? 2 : 1);
  DrawBuffer b(size.x);
  b.MoveChar(0, U' ', c, size.x);
  std::u32string chars = Chars();
  // Characters are drawn from column 1, after the left arrow column.
  for (int x = 0; x + firstPos < int(chars.size()) && x < size.x - 2; ++x)
    b.PutChar(x + 1, screen::VisibleChar(chars[size_t(x + firstPos)]));
  if (CanScroll(1)) b.MoveChar(size.x - 1, U'►', MapColor(4), 1);
  if (state & sfFocused) {
    if (CanScroll(-1)) b.MoveChar(0, U'◄', MapColor(4), 1);
    // The selection is clipped to the visible part of the text before it is painted with entry 3.
    int l = std::max(0, selStart - firstPos), r = std::min(size.x - 2, selEnd - firstPos);
    if (l < r) b.MoveChar(l + 1, 0, MapColor(3), r - l);
  }
  WriteLine(0, 0, size.x, size.y, b);
  // The +1 accounts for the left arrow column.
  SetCursor(curPos - firstPos + 1, 0);
}

void InputLine::SelectAll(bool enable) {
  selStart = 0;
  selEnd = enable ? Length() : 0;
  // A value wider than the line shows from its first character, the cursor at its start;
  // one that fits has the cursor after its end, ready to append.
  curPos = selEnd <= FieldWidth() ? selEnd : 0;
  firstPos = 0;
  KeepCursorInView();
  DrawView();
}

void InputLine::SetText(const std::string& text) {
  std::string t = text;
  // The text is cut to maxLen bytes without splitting a character. Example: maxLen 4 with "abcé"
  // (5 bytes) keeps "abc", since é would end at byte 5.
  if (int(t.size()) > maxLen) {
    // Cut on a character boundary.
    size_t pos = 0, keep = 0;
    while (pos < t.size()) {
      DecodeUtf8(t, pos);
      if (int(pos) > maxLen) break;
      keep = pos;
    }
    t.resize(keep);
  }
  data = t;
  SelectAll(true);
}

// One length byte followed by maxLen text bytes.
size_t InputLine::DataSize() { return size_t(maxLen) + 1; }

void InputLine::GetData(void* rec) {
  auto* p = static_cast<uint8_t*>(rec);
  if (validator && (validator->options & voTransfer)) {
    // Transfer validators would convert here; ours keep the text.
  }
  size_t n = std::min(data.size(), size_t(maxLen));
  // The whole record is zeroed first, so the bytes after the text are always 0.
  std::memset(p, 0, size_t(maxLen) + 1);
  p[0] = uint8_t(n);
  std::memcpy(p + 1, data.data(), n);
}

void InputLine::SetData(const void* rec) {
  auto* p = static_cast<const uint8_t*>(rec);
  // A length byte larger than maxLen is clamped, so at most maxLen bytes are read.
  size_t n = std::min<size_t>(p[0], size_t(maxLen));
  SetText(std::string(reinterpret_cast<const char*>(p + 1), n));
}

void InputLine::SetState(uint16_t flag, bool enable) {
  View::SetState(flag, enable);
  // Selecting the field, or activating it while it is selected, selects all text; the reverse
  // clears the selection.
  if (flag == sfSelected || (flag == sfActive && (state & sfSelected))) SelectAll(enable);
  if (flag == sfFocused) DrawView();
}

bool InputLine::Valid(uint16_t command) {
  if (!validator) return true;
  // cmValid always passes and cmCancel skips the check. Any other command fails on invalid text
  // and reselects the field.
  if (command == cmValid) return true;
  if (command != cmCancel && !validator->Validate(data)) {
    Select();
    return false;
  }
  return true;
}

int InputLine::MousePos(const Event& e) {
  Point p = MakeLocal(e.mouse.where);
  // Column 0 is the left arrow, so screen column 1 maps to character firstPos.
  int pos = p.x + firstPos - 1;
  return std::clamp(pos, 0, Length());
}

int InputLine::MouseDelta(const Event& e) {
  Point p = MakeLocal(e.mouse.where);
  // Clicks on the arrow columns scroll instead of placing the cursor.
  if (p.x <= 0) return -1;
  if (p.x >= size.x - 1) return 1;
  return 0;
}

void InputLine::AdjustSelect(int anchor, int pos) {
  selStart = std::min(anchor, pos);
  selEnd = std::max(anchor, pos);
}

void InputLine::DeleteSelect() {
  if (selStart >= selEnd) return;
  std::u32string c = Chars();
  c.erase(size_t(selStart), size_t(selEnd - selStart));
  SetChars(c);
  curPos = selStart;
  selEnd = selStart;
}

// IsValidInput may rewrite the candidate (autofill unless noAutoFill). A rejection restores the
// text saved before the key; an accepted rewrite is adopted only while it fits maxLen, and the
// cursor moves by the change in length.
bool InputLine::CheckValid(bool noAutoFill) {
  if (!validator) return true;
  std::string t = data;
  if (!validator->IsValidInput(t, noAutoFill)) {
    data = old_data_;
    if (curPos > Length()) curPos = Length();
    return false;
  }
  if (int(t.size()) <= maxLen) {
    int before = Length();
    data = t;
    curPos += Length() - before;
    curPos = std::clamp(curPos, 0, Length());
  }
  return true;
}

void InputLine::HandleEvent(Event& e) {
  View::HandleEvent(e);
  if (!(state & sfSelected)) return;
  if (e.what == evMouseDown) {
    if (int d = MouseDelta(e); d != 0 && CanScroll(d)) {
      do {
        if (CanScroll(d)) {
          firstPos += d;
          DrawView();
        }
      } while (MouseEvent(e, evMouseAuto));
    } else if (e.mouse.doubleClick) {
      SelectAll(true);
    } else {
      // Dragging selects from the press point; auto-repeat events scroll when the mouse is held
      // over an arrow.
      int anchor = MousePos(e);
      do {
        if (e.what == evMouseAuto) {
          int dd = MouseDelta(e);
          if (CanScroll(dd)) firstPos += dd;
        }
        curPos = MousePos(e);
        AdjustSelect(anchor, curPos);
        DrawView();
      } while (MouseEvent(e, evMouseMove | evMouseAuto));
    }
    ClearEvent(e);
    return;
  }
  if (e.what != evKeyDown) return;
  // The text before the key is saved so that CheckValid and the overlength check can roll back to
  // it.
  old_data_ = data;
  int oldCur = curPos, oldSel0 = selStart, oldSel1 = selEnd;
  uint16_t k = e.keyDown.keyCode;
  bool shift = (e.keyDown.shift & kbShift) != 0;
  bool moving = k == kbLeft || k == kbRight || k == kbHome || k == kbEnd || k == kbCtrlLeft ||
                k == kbCtrlRight;
  int anchor = curPos;
  // Shift with a movement key extends an existing selection from the end opposite the cursor;
  // otherwise it starts at the cursor.
  if (shift && moving)
    anchor = (selStart < selEnd && curPos == selStart) ? selEnd
                                                       : (selStart < selEnd ? selStart : curPos);
  std::u32string c = Chars();
  // Skips spaces, then a word: in "ab cd", position 5 moves to 3.
  auto wordLeft = [&](int p) {
    while (p > 0 && c[size_t(p - 1)] == U' ') --p;
    while (p > 0 && c[size_t(p - 1)] != U' ') --p;
    return p;
  };
  auto wordRight = [&](int p) {
    int n = int(c.size());
    while (p < n && c[size_t(p)] != U' ') ++p;
    while (p < n && c[size_t(p)] == U' ') ++p;
    return p;
  };
  bool handled = true;
  switch (k) {
    case kbLeft:
      if (curPos > 0) --curPos;
      break;
    case kbRight:
      if (curPos < int(c.size())) ++curPos;
      break;
    case kbCtrlLeft:
      curPos = wordLeft(curPos);
      break;
    case kbCtrlRight:
      curPos = wordRight(curPos);
      break;
    case kbHome:
      curPos = 0;
      break;
    case kbEnd:
      curPos = int(c.size());
      break;
    case kbBack:
      if (selStart < selEnd) {
        DeleteSelect();
      } else if (curPos > 0) {
        c.erase(size_t(curPos - 1), 1);
        SetChars(c);
        --curPos;
      }
      CheckValid(true);
      break;
    case kbDel:
      if (selStart < selEnd) {
        DeleteSelect();
      } else if (curPos < int(c.size())) {
        c.erase(size_t(curPos), 1);
        SetChars(c);
      }
      CheckValid(true);
      break;
    case kbIns:
      insert_ = !insert_;
      // sfCursorIns is set in overwrite mode, when insert_ is false.
      SetState(sfCursorIns, !insert_);
      break;
    case kbCtrlY:
      data.clear();
      curPos = 0;
      break;
    default:
      handled = false;
  }
  // A key inserts a character when it is printable and not DEL, unless it is a Ctrl or Alt chord
  // on an ASCII character whose key code has a zero low byte.
  if (!handled && e.keyDown.ch >= 0x20 && e.keyDown.ch != 0x7F &&
      !(e.keyDown.shift & (kbCtrlShift | kbAltShift) && e.keyDown.ch < 0x80 &&
        (e.keyDown.keyCode & 0xFF) == 0)) {
    char32_t ch = e.keyDown.ch;
    if (selStart < selEnd) {
      DeleteSelect();
      c = Chars();
    }
    // In overwrite mode the character under the cursor is replaced.
    if (!insert_ && curPos < int(c.size())) c.erase(size_t(curPos), 1);
    std::u32string n = c;
    n.insert(size_t(curPos), 1, ch);
    std::string bytes;
    for (char32_t x : n) AppendUtf8(bytes, x);
    // An insertion that would pass maxLen bytes is dropped and the old text kept.
    if (int(bytes.size()) <= maxLen) {
      data = bytes;
      ++curPos;
      // CheckValid has already restored the text on rejection, and here the cursor and selection
      // are restored as well.
      if (!CheckValid(false)) {
        curPos = oldCur;
        selStart = oldSel0;
        selEnd = oldSel1;
      }
    } else {
      data = old_data_;
    }
    handled = true;
  }
  if (!handled) return;
  // Shift-movement extends the selection; any other movement or edit collapses it to the cursor.
  // Toggling Ins leaves it as it is.
  if (moving && shift) {
    AdjustSelect(anchor, curPos);
  } else if (moving || k == kbBack || k == kbDel || k == kbCtrlY || e.keyDown.ch >= 0x20) {
    selStart = selEnd = curPos;
  }
  // The cursor is clamped after every handled key, whatever the branch did.
  curPos = std::clamp(curPos, 0, Length());
  KeepCursorInView();
  DrawView();
  ClearEvent(e);
}

// ---- Cluster ----

Cluster::Cluster(const Rect& r, std::vector<std::string> i) : View(r), items(std::move(i)) {
  options |= ofSelectable | ofFirstClick | ofPreProcess | ofPostProcess;
  state |= sfCursorVis;
  eventMask |= evBroadcast;
}

Palette Cluster::GetPalette() const { return Palette(kClusterPalette, 5); }

// Items run down columns of size.y rows, and each column is as wide as its longest label plus 6.
// Example: height 2 with labels "Aa", "Bbbb", "C" puts item 2 at x 10.
int Cluster::Column(int item) const {
  if (size.y <= 0) return 0;
  int col = item / size.y;
  int x = 0;
  for (int c = 0; c < col; ++c) {
    int w = 0;
    for (int i = c * size.y; i < (c + 1) * size.y && i < int(items.size()); ++i)
      w = std::max(w, CStrLen(items[size_t(i)]));
    x += w + 6;
  }
  return x;
}

int Cluster::FindSel(Point p) const {
  if (!GetExtent().Contains(p)) return -1;
  for (int i = 0; i < int(items.size()); ++i) {
    int x0 = Column(i);
    // An item's hit area runs until the next column starts, and the last column reaches the right
    // edge.
    int x1 = (i + size.y < int(items.size())) ? Column(i + size.y) : size.x;
    if (Row(i) == p.y && p.x >= x0 && p.x < x1) return i;
  }
  return -1;
}

bool Cluster::ButtonState(int item) const {
  // enableMask has 32 bits, so items from index 32 on always count as disabled.
  if (item < 0 || item >= 32) return false;
  return (enableMask >> item) & 1;
}

void Cluster::SetButtonState(uint32_t mask, bool enable) {
  if (enable)
    enableMask |= mask;
  else
    enableMask &= ~mask;
  DrawView();
}

void Cluster::Draw() {
  uint16_t normal = GetColor(0x0301), selected = GetColor(0x0402);
  uint8_t disabled = MapColor(5);
  for (int y = 0; y < size.y; ++y) {
    DrawBuffer b(size.x);
    b.MoveChar(0, U' ', uint8_t(normal), size.x);
    for (int i = y; i < int(items.size()); i += std::max(1, size.y)) {
      int x = Column(i);
      uint16_t c = (i == sel && (state & sfFocused)) ? selected : normal;
      // A disabled item uses entry 5 for both text and shortcut.
      if (!ButtonState(i)) c = uint16_t(disabled | disabled << 8);
      // Each item shows its icon, its mark at column 2 and its label from column 5.
      std::string icon = Icon();
      b.MoveStr(x, icon, uint8_t(c));
      if (Mark(i)) b.PutChar(x + 2, Marker());
      b.MoveCStr(x + 5, items[size_t(i)], c);
      if (size.y <= 0) break;
    }
    WriteLine(0, y, size.x, 1, b);
  }
  // The cursor sits on the chosen item's mark column.
  SetCursor(Column(sel) + 2, Row(sel));
}

void Cluster::GetData(void* rec) {
  auto* p = static_cast<uint8_t*>(rec);
  // The record is 2 bytes, so bits of value above 16 are not kept.
  StoreU16(p, uint16_t(value));
}

void Cluster::SetData(const void* rec) {
  auto* p = static_cast<const uint8_t*>(rec);
  value = LoadU16(p);
  DrawView();
}

void RadioButtons::SetData(const void* rec) {
  Cluster::SetData(rec);
  // The highlighted radio button follows the loaded value when that value names an item.
  if (value < items.size()) sel = int(value);
  DrawView();
}

void Cluster::HandleEvent(Event& e) {
  View::HandleEvent(e);
  if (!(options & ofSelectable)) return;
  int n = int(items.size());
  if (n == 0) return;
  if (e.what == evMouseDown) {
    int at = FindSel(MakeLocal(e.mouse.where));
    // A click presses only when it is released on the enabled item where it started; meanwhile the
    // highlight follows the drag over enabled items.
    int start = at;
    do {
      at = FindSel(MakeLocal(e.mouse.where));
      if (at >= 0 && ButtonState(at)) sel = at;
      DrawView();
    } while (MouseEvent(e, evMouseMove));
    at = FindSel(MakeLocal(e.mouse.where));
    if (at >= 0 && at == start && ButtonState(at)) {
      Press(at);
      sel = at;
      DrawView();
    }
    ClearEvent(e);
    return;
  }
  if (e.what != evKeyDown) return;
  auto moveTo = [&](int to) {
    if (to < 0 || to >= n) return;
    // Disabled targets are skipped forward with wrap-around, giving up after n steps.
    for (int step = 0; step < n && !ButtonState(to); ++step) to = (to + 1) % n;
    sel = to;
    MovedTo(sel);
    DrawView();
    ClearEvent(e);
  };
  if (state & sfFocused) {
    switch (e.keyDown.keyCode) {
      case kbUp:
        // Up and Down wrap around the whole list.
        moveTo((sel - 1 + n) % n);
        return;
      case kbDown:
        moveTo((sel + 1) % n);
        return;
      case kbLeft:
        // Left and Right jump a column when one exists there and otherwise step by one with
        // wrap-around.
        if (size.y > 0 && sel - size.y >= 0)
          moveTo(sel - size.y);
        else
          moveTo((sel - 1 + n) % n);
        return;
      case kbRight:
        if (size.y > 0 && sel + size.y < n)
          moveTo(sel + size.y);
        else
          moveTo((sel + 1) % n);
        return;
      default:
        if (e.keyDown.keyCode == kbSpace || e.keyDown.ch == U' ') {
          if (ButtonState(sel)) Press(sel);
          DrawView();
          ClearEvent(e);
          return;
        }
    }
  }
  for (int i = 0; i < n; ++i) {
    // Plain letters count when the cluster is focused or in the owner's post-process phase; only
    // enabled items match, and the item is pressed only if the cluster takes focus.
    bool plain = (state & sfFocused) || (Owner() && Owner()->phase == Phase::kPostProcess);
    if (ButtonState(i) && HotKeyMatches(e, items[size_t(i)], plain)) {
      if (Focus()) {
        sel = i;
        Press(i);
        DrawView();
      }
      ClearEvent(e);
      return;
    }
  }
}

}  // namespace qv::ui
