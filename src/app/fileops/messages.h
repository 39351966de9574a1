// The boxes of the file operations: the framework's error box with an OK button, its text
// a string-list entry filled with the values given.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "framework/stream/string_list.h"

namespace qv::app {

std::string Text(uint16_t number, std::initializer_list<FormatValue> values = {});
void ErrorBox(uint16_t number, std::initializer_list<FormatValue> values = {});
// A question with OK and Cancel; true for OK.
bool AskOk(uint16_t number, std::initializer_list<FormatValue> values = {});

}  // namespace qv::app
