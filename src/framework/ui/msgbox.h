// Message boxes and the input box.
#pragma once

#include <cstdint>
#include <string>

#include "framework/ui/geometry.h"

namespace qv::ui {

// Kinds (low byte) and buttons (high byte) of a message box.
constexpr uint16_t mfWarning = 0x0000, mfError = 0x0001, mfInformation = 0x0002,
                   mfConfirmation = 0x0003;
constexpr uint16_t mfYesButton = 0x0100, mfNoButton = 0x0200, mfOKButton = 0x0400,
                   mfCancelButton = 0x0800;
constexpr uint16_t mfYesNoCancel = mfYesButton | mfNoButton | mfCancelButton;
constexpr uint16_t mfOKCancel = mfOKButton | mfCancelButton;

// Shows text in a 40-column box titled by its kind ("Warning", "Error", "Information",
// "Confirm") with the buttons asked for, runs it modally and returns the command of the
// button pressed (cmOK, cmCancel, cmYes, cmNo; cmCancel on Esc). A line starting with the
// character 03h is centred. Without a program it returns cmCancel at once.
uint16_t MessageBox(const std::string& text, uint16_t options);
uint16_t MessageBoxRect(const Rect& r, const std::string& text, uint16_t options);
// The title of a kind.
const char* MessageBoxTitle(uint16_t options);

// A dialog with one labelled input line of at most `limit` bytes; `text` is shown and, on
// OK, replaced. Returns cmOK or cmCancel.
uint16_t InputBox(const std::string& title, const std::string& label, std::string& text,
                  uint8_t limit);

}  // namespace qv::ui
