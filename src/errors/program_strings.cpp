/*
 * Holds program-wide state in function-local statics: the installed string list pointer, which
 * falls back to an empty list, the abort flag and the status text.
 */
#include "errors/program_strings.h"

namespace qv {

namespace {
const StringList& EmptyList() {
  static const StringList empty;
  return empty;
}
const StringList* g_strings = nullptr;
}  // namespace

const StringList& ProgramStrings() { return g_strings != nullptr ? *g_strings : EmptyList(); }
void SetProgramStrings(const StringList* list) { g_strings = list; }

bool& AbortFlag() {
  static bool flag = false;
  return flag;
}

std::string& StatusText() {
  static std::string text;
  return text;
}

}  // namespace qv
