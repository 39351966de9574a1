// Dialog controls: buttons, static and parameter text, labels, input lines, check boxes
// and radio buttons. Each exchanges a data record of a fixed size: an input line of
// maximum length n takes n + 1 bytes (length first), a cluster 16 bits, a parameter text
// 8 bytes per parameter; buttons, labels and static text none.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/ui/validator.h"
#include "framework/ui/view.h"

namespace qv::ui {

// Button flags.
constexpr uint8_t bfNormal = 0x00, bfDefault = 0x01, bfLeftJust = 0x02, bfBroadcast = 0x04,
                  bfGrabFocus = 0x08;

class Button : public View {
 public:
  Button(const Rect& r, std::string title, uint16_t command, uint8_t flags);
  std::string title;
  uint16_t command;
  uint8_t flags;
  bool amDefault = false;

  void Draw() override;
  void HandleEvent(Event& e) override;
  Palette GetPalette() const override;
  void SetState(uint16_t flag, bool enable) override;
  // What a press does: the command (or a broadcast of it) goes out.
  virtual void Press();
  void MakeDefault(bool enable);
  void Store(stream::ObjectStream& s) const override;

 private:
  bool down_ = false;
};

// Text, word-wrapped; a line that starts with 03h is centred.
class StaticText : public View {
 public:
  StaticText(const Rect& r, std::string text);
  std::string text;
  void Draw() override;
  Palette GetPalette() const override;
  virtual std::string GetText() const { return text; }
  void Store(stream::ObjectStream& s) const override;
};

// Formats the specifiers %s (a C string), %d, %c, %x, with flags "-" and width ("%-13s",
// "%3d"), and %% from 8-byte parameters.
std::string FormatParams(std::string_view format, const int64_t* params, size_t count);

class ParamText : public StaticText {
 public:
  ParamText(const Rect& r, std::string format, size_t paramCount);
  size_t paramCount;
  std::vector<int64_t> params;
  std::string GetText() const override;
  size_t DataSize() override { return paramCount * 8; }
  void GetData(void* rec) override;
  void SetData(const void* rec) override;
  void Store(stream::ObjectStream& s) const override;
};

class Label : public StaticText {
 public:
  Label(const Rect& r, std::string text, View* link);
  View* link;
  bool light = false;
  void Draw() override;
  void HandleEvent(Event& e) override;
  Palette GetPalette() const override;
  void Store(stream::ObjectStream& s) const override;
  void ResolveLinks(const std::vector<View*>& siblings) override;
};

class InputLine : public View {
 public:
  // maxLen: bytes of text (1-255).
  InputLine(const Rect& r, int maxLen, std::unique_ptr<Validator> validator = nullptr);
  std::string data;
  int maxLen;
  int curPos = 0, firstPos = 0, selStart = 0, selEnd = 0;  // in characters
  std::unique_ptr<Validator> validator;

  void Draw() override;
  void HandleEvent(Event& e) override;
  Palette GetPalette() const override;
  void SetState(uint16_t flag, bool enable) override;
  bool Valid(uint16_t command) override;
  size_t DataSize() override;
  void GetData(void* rec) override;
  void SetData(const void* rec) override;
  void SelectAll(bool enable);
  void SetText(const std::string& text);
  int Length() const;  // characters
  void Store(stream::ObjectStream& s) const override;

 private:
  bool CanScroll(int delta) const;
  int FieldWidth() const;  // columns between the two arrow columns
  void KeepCursorInView();
  void AdjustSelect(int anchor, int pos);
  void DeleteSelect();
  bool CheckValid(bool noAutoFill);
  int MouseDelta(const Event& e);
  int MousePos(const Event& e);
  std::u32string Chars() const;
  void SetChars(const std::u32string& s);
  bool insert_ = true;
  std::string old_data_;
};

// Check boxes and radio buttons: items in columns, one value of 16 bits.
class Cluster : public View {
 public:
  Cluster(const Rect& r, std::vector<std::string> items);
  std::vector<std::string> items;
  uint32_t value = 0;
  int sel = 0;
  uint32_t enableMask = 0xFFFFFFFF;

  void Draw() override;
  void HandleEvent(Event& e) override;
  Palette GetPalette() const override;
  size_t DataSize() override { return 2; }
  void GetData(void* rec) override;
  void SetData(const void* rec) override;
  void SetButtonState(uint32_t mask, bool enable);
  bool ButtonState(int item) const;
  void Store(stream::ObjectStream& s) const override;

  virtual bool Mark(int item) const = 0;
  virtual void Press(int item) = 0;
  virtual void MovedTo(int /*item*/) {}
  virtual std::string Icon() const = 0;  // "[ ] " or "( ) "
  virtual char32_t Marker() const = 0;

 protected:
  int Column(int item) const;
  int FindSel(Point local) const;
  int Row(int item) const { return size.y > 0 ? item % size.y : 0; }
};

class CheckBoxes : public Cluster {
 public:
  using Cluster::Cluster;
  bool Mark(int item) const override { return (value >> item) & 1; }
  void Press(int item) override { value ^= (1u << item); }
  std::string Icon() const override { return " [ ] "; }
  char32_t Marker() const override { return U'X'; }
};

class RadioButtons : public Cluster {
 public:
  using Cluster::Cluster;
  bool Mark(int item) const override { return value == uint32_t(item); }
  void Press(int item) override { value = uint32_t(item); }
  void MovedTo(int item) override { value = uint32_t(item); }
  void SetData(const void* rec) override;
  std::string Icon() const override { return " ( ) "; }
  char32_t Marker() const override { return U'•'; }
};

}  // namespace qv::ui
