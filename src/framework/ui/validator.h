// Input validators for input lines: a filter of allowed characters, a numeric range, and
// picture masks. IsValidInput checks (and may complete) text while it is typed; IsValid
// checks the whole text when the focus leaves the line and when the dialog is confirmed.
#pragma once

#include <cstdint>
#include <string>

#include "framework/stream/object_stream.h"

namespace qv::ui {

constexpr uint16_t voFill = 0x0001, voTransfer = 0x0002, voOnAppend = 0x0004;

class Validator : public stream::Streamable {
 public:
  virtual ~Validator() = default;
  uint16_t options = 0;
  // Text while typed; may rewrite it (fill literals) unless suppressFill.
  virtual bool IsValidInput(std::string& /*text*/, bool /*suppressFill*/) { return true; }
  virtual bool IsValid(const std::string& text) {
    return IsValidInput(*const_cast<std::string*>(&text), true);
  }
  // Shows what is wrong (a message box).
  virtual void Error() {}
  // Checks text and reports; true when valid.
  bool Validate(const std::string& text);
  // The base stores its options (view_stream.cpp); a plain validator accepts everything.
  void Store(stream::ObjectStream& s) const override;
};

class FilterValidator : public Validator {
 public:
  explicit FilterValidator(std::u32string allowed) : allowed_(std::move(allowed)) {}
  bool IsValidInput(std::string& text, bool suppressFill) override;
  bool IsValid(const std::string& text) override;
  void Error() override;
  void Store(stream::ObjectStream& s) const override;
  const std::u32string& allowed() const { return allowed_; }

 protected:
  std::u32string allowed_;
};

class RangeValidator : public FilterValidator {
 public:
  RangeValidator(long min, long max);
  bool IsValid(const std::string& text) override;
  void Error() override;
  void Store(stream::ObjectStream& s) const override;
  long min, max;
};

enum class PictureResult { kComplete, kIncomplete, kEmpty, kError, kSyntax, kAmbiguous };

// Picture masks: # digit, ? letter, & letter (upper-cased), ! any character (upper-cased),
// @ any character, ; takes the next character literally, *n repeats (n times, or any
// number), [ ] optional, { } group, "," separates alternatives; other characters are
// literals, filled in automatically while typing.
class PictureValidator : public Validator {
 public:
  PictureValidator(std::string picture, bool autoFill);
  bool IsValidInput(std::string& text, bool suppressFill) override;
  bool IsValid(const std::string& text) override;
  void Error() override;
  PictureResult Picture(std::string& text, bool autoFill) const;
  bool SyntaxOk() const;
  void Store(stream::ObjectStream& s) const override;
  std::string picture;
};

}  // namespace qv::ui
