/*
 * Implements three validators that work on UTF-8 text. The filter accepts text only when every
 * code point is in its allowed set. The range validator adds a strtol bounds check on top of that
 * filter. Picture first checks that brackets balance, decodes picture and text to code points, and
 * runs a recursive Matcher (Alternatives, then Sequence, then Term). The Matcher may rewrite the
 * input by upper-casing letters, normalising literal case or inserting fill literals, and the
 * rewritten input goes back to the caller only on a complete or incomplete match. IsValidInput
 * lets a partial match through while typing; IsValid demands a complete one.
 */
#include "framework/ui/validator.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/ui/msgbox.h"
#include "host/national_case.h"

namespace qv::ui {

// Error, which shows a message box in the derived validators, runs only when the text fails.
bool Validator::Validate(const std::string& text) {
  if (IsValid(text)) return true;
  Error();
  return false;
}

// The suppressFill flag is ignored because filtering never rewrites text; empty text passes
// because the loop never runs.
bool FilterValidator::IsValidInput(std::string& text, bool) {
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t c = DecodeUtf8(text, pos);
    if (allowed_.find(c) == std::u32string::npos) return false;
  }
  return true;
}

bool FilterValidator::IsValid(const std::string& text) {
  // The qualified call skips virtual dispatch, and the copy lets the non-const IsValidInput take a
  // const argument.
  std::string t = text;
  return FilterValidator::IsValidInput(t, true);
}

void FilterValidator::Error() { MessageBox("Invalid character in input", mfError | mfOKButton); }

// The minus sign is allowed only when the range reaches below zero, so RangeValidator(-5, 5) lets
// "-3" be typed and RangeValidator(0, 9) does not.
RangeValidator::RangeValidator(long mn, long mx)
    : FilterValidator(mn < 0 ? U"-0123456789" : U"0123456789"), min(mn), max(mx) {}

bool RangeValidator::IsValid(const std::string& text) {
  // The filter, emptiness and an 18-character cap come first. strtol then converts, and any
  // leftover character fails: "5-" stops at '-', and "-" alone converts nothing, so both leave
  // *end nonzero.
  if (!FilterValidator::IsValid(text) || text.empty() || text.size() > 18) return false;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (*end) return false;
  return v >= min && v <= max;
}

void RangeValidator::Error() {
  MessageBox("Value not in the range " + std::to_string(min) + " to " + std::to_string(max),
             mfError | mfOKButton);
}

// voFill is what IsValidInput later reads to decide whether literals are typed in.
PictureValidator::PictureValidator(std::string p, bool autoFill) : picture(std::move(p)) {
  if (autoFill) options |= voFill;
}

void PictureValidator::Error() {
  MessageBox("Input does not conform to the picture:\n" + picture, mfError | mfOKButton);
}

namespace {

// A matcher over code points. Returns how the input fits the picture range [p, pe).
struct Matcher {
  // pic and in refer to the decoded picture and input. in is edited in place as terms match, and
  // every backtracking point saves a copy and restores it.
  const std::u32string& pic;
  std::u32string& in;
  // When set, literals missing from the input are inserted into in.
  bool fill;

  // These characters have a meaning in the picture; any other character is a literal that fill may
  // type in.
  static bool IsSpecial(char32_t c) {
    return c == '#' || c == '?' || c == '&' || c == '!' || c == '@' || c == '*' || c == '{' ||
           c == '}' || c == '[' || c == ']' || c == ',' || c == ';';
  }

  // End of the group that starts at p (p at '{' or '['), index after its closing bracket.
  size_t GroupEnd(size_t p, size_t pe) const {
    // Counts braces and brackets together and skips the character after ';'. For "{a[b]c}" from
    // index 0, depth returns to 0 at the '}' at index 6, so the result is 7; an unclosed group
    // runs to pe.
    int depth = 0;
    for (size_t i = p; i < pe; ++i) {
      char32_t c = pic[i];
      if (c == ';') {
        ++i;
        continue;
      }
      if (c == '{' || c == '[') ++depth;
      if (c == '}' || c == ']') {
        if (--depth == 0) return i + 1;
      }
    }
    return pe;
  }
  // End of one term (a character, an escaped literal, a group, or a repetition).
  size_t TermEnd(size_t p, size_t pe) const {
    char32_t c = pic[p];
    // ';' and the character it escapes form one two-character term, clipped at pe.
    if (c == ';') return std::min(p + 2, pe);
    if (c == '{' || c == '[') return GroupEnd(p, pe);
    // A repetition spans its digits plus the one term after them; a '*' followed only by digits
    // runs to pe.
    if (c == '*') {
      size_t q = p + 1;
      while (q < pe && pic[q] >= '0' && pic[q] <= '9') ++q;
      return q < pe ? TermEnd(q, pe) : pe;
    }
    return p + 1;
  }

  // Matches the alternatives of [p, pe) at input position i; on success sets i past the
  // input consumed. Result: kComplete (picture used up), kIncomplete (input ran out).
  PictureResult Alternatives(size_t p, size_t pe, size_t& i) {
    // Split at top-level commas.
    std::vector<std::pair<size_t, size_t>> alts;
    // Commas inside a group or right after ';' do not split, so "a,{b,c}" gives the alternatives
    // "a" and "{b,c}".
    size_t start = p;
    int depth = 0;
    for (size_t k = p; k < pe; ++k) {
      char32_t c = pic[k];
      if (c == ';') {
        ++k;
        continue;
      }
      if (c == '{' || c == '[') ++depth;
      if (c == '}' || c == ']') --depth;
      if (c == ',' && depth == 0) {
        alts.push_back({start, k});
        start = k + 1;
      }
    }
    alts.push_back({start, pe});
    // The first alternative that takes the whole input wins; else the first that the
    // input is a beginning of.
    bool haveIncomplete = false;
    size_t incompleteAt = i;
    std::u32string incompleteIn;
    // Each alternative starts from the saved input, since an earlier try may have filled in or
    // upper-cased characters.
    std::u32string save = in;
    for (auto [a, b] : alts) {
      size_t j = i;
      in = save;
      PictureResult r = Sequence(a, b, j);
      if (r == PictureResult::kComplete) {
        i = j;
        return r;
      }
      // Only the first incomplete alternative is kept, with its input and position, so an earlier
      // alternative wins over a later one.
      if (r == PictureResult::kIncomplete && !haveIncomplete) {
        haveIncomplete = true;
        incompleteAt = j;
        incompleteIn = in;
      }
    }
    if (haveIncomplete) {
      in = incompleteIn;
      i = incompleteAt;
      return PictureResult::kIncomplete;
    }
    in = save;
    // Errors and syntax results from the alternatives both end here as kError, with the input
    // restored.
    return PictureResult::kError;
  }

  PictureResult Sequence(size_t p, size_t pe, size_t& i) {
    while (p < pe) {
      char32_t c = pic[p];
      if (c == '*') {
        size_t q = p + 1;
        size_t n = 0;
        bool counted = false;
        // The digits after '*' give the count, so "*3#" needs three digits.
        while (q < pe && pic[q] >= '0' && pic[q] <= '9') {
          n = n * 10 + (pic[q] - '0');
          counted = true;
          ++q;
        }
        // A '*' with no term after it is a syntax error.
        if (q >= pe) return PictureResult::kSyntax;
        size_t te = TermEnd(q, pe);
        if (counted) {
          // A counted repetition stops at the first term that is not complete and passes that
          // result on.
          for (size_t k = 0; k < n; ++k) {
            PictureResult r = Term(q, te, i);
            if (r != PictureResult::kComplete) return r;
          }
        } else {
          // As many as the input gives.
          for (;;) {
            // An uncounted repetition stops at the end of input, and a match that consumed nothing
            // ends it too, so the loop cannot spin.
            if (i >= in.size()) break;
            size_t j = i;
            std::u32string save = in;
            PictureResult r = Term(q, te, j);
            if (r == PictureResult::kComplete && j > i) {
              i = j;
              continue;
            }
            in = save;
            if (r == PictureResult::kIncomplete) {
              i = j;
              return PictureResult::kIncomplete;
            }
            // An error only ends the repetition, and the sequence goes on from the position before
            // the failed try.
            break;
          }
        }
        p = te;
        continue;
      }
      size_t te = TermEnd(p, pe);
      PictureResult r = Term(p, te, i);
      if (r != PictureResult::kComplete) return r;
      p = te;
    }
    return PictureResult::kComplete;
  }

  PictureResult Term(size_t p, size_t te, size_t& i) {
    char32_t c = pic[p];
    // A group drops its braces, since te - 1 is the closing one, and matches its alternatives.
    if (c == '{') return Alternatives(p + 1, te - 1, i);
    if (c == '[') {
      // For an optional part, nothing typed counts as matched. If its alternatives fail, the input
      // is restored and the part is skipped as matched.
      if (i >= in.size()) return PictureResult::kComplete;  // optional and nothing typed
      size_t j = i;
      std::u32string save = in;
      PictureResult r = Alternatives(p + 1, te - 1, j);
      if (r == PictureResult::kComplete || r == PictureResult::kIncomplete) {
        i = j;
        return r;
      }
      in = save;
      return PictureResult::kComplete;
    }
    // At the end of input with fill on, a literal or escaped character is appended and counts as
    // matched; any other term gives kIncomplete. For example, "##/##" with "12" becomes "12/" and
    // ends kIncomplete at the next '#'.
    if (i >= in.size()) {
      // A literal that comes next is typed for the user.
      if (fill && (!IsSpecial(c) || c == ';')) {
        in.push_back(c == ';' ? (p + 1 < te ? pic[p + 1] : U';') : c);
        ++i;
        return PictureResult::kComplete;
      }
      return PictureResult::kIncomplete;
    }
    char32_t ch = in[i];
    switch (c) {
      case '#':
        if (ch < '0' || ch > '9') return PictureResult::kError;
        break;
      case '?':
      case '&': {
        // A letter is an ASCII letter or any code point from U+00C0 up.
        bool letter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch >= 0xC0;
        if (!letter) return PictureResult::kError;
        if (c == '&') in[i] = NationalUpCase(ch);
        break;
      }
      case '!':
        // '!' accepts any character and upper-cases it.
        in[i] = NationalUpCase(ch);
        break;
      case '@':
        break;
      case ';':
        c = p + 1 < te ? pic[p + 1] : U';';
        [[fallthrough]];
      default:
        // A literal: matches itself (any case); typed input gets it inserted.
        if (NationalUpCase(ch) != NationalUpCase(c)) {
          if (fill) {
            in.insert(in.begin() + long(i), c);
          } else {
            return PictureResult::kError;
          }
        } else {
          in[i] = c;
        }
    }
    // Every term that matched a typed character moves past it here.
    ++i;
    return PictureResult::kComplete;
  }
};

// Decode and Encode convert between UTF-8 and code points; DecodeUtf8 advances pos past each
// character it reads.
std::u32string Decode(const std::string& s) {
  std::u32string out;
  size_t pos = 0;
  while (pos < s.size()) out.push_back(DecodeUtf8(s, pos));
  return out;
}

std::string Encode(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) AppendUtf8(out, c);
  return out;
}

}  // namespace

// Counts braces and brackets separately and skips the character after ';'. Either kind closing
// before it opens, or staying open at the end, fails.
bool PictureValidator::SyntaxOk() const {
  int brace = 0, bracket = 0;
  for (size_t i = 0; i < picture.size(); ++i) {
    char c = picture[i];
    if (c == ';') {
      ++i;
      continue;
    }
    if (c == '{') ++brace;
    if (c == '}' && --brace < 0) return false;
    if (c == '[') ++bracket;
    if (c == ']' && --bracket < 0) return false;
  }
  return brace == 0 && bracket == 0;
}

PictureResult PictureValidator::Picture(std::string& text, bool autoFill) const {
  if (!SyntaxOk()) return PictureResult::kSyntax;
  // Empty text gives kEmpty before any matching, and IsValid accepts kEmpty.
  if (text.empty()) return PictureResult::kEmpty;
  std::u32string pic = Decode(picture);
  std::u32string in = Decode(text);
  Matcher m{pic, in, autoFill};
  size_t i = 0;
  PictureResult r = m.Alternatives(0, pic.size(), i);
  // A complete match that leaves input over is an error, as with "##" against "123".
  if (r == PictureResult::kComplete && i < in.size()) return PictureResult::kError;
  // Only these two results write the possibly filled or upper-cased input back.
  if (r == PictureResult::kComplete || r == PictureResult::kIncomplete) {
    text = Encode(in);
  }
  return r;
}

// Works on a copy so that text changes only when accepted; kIncomplete and kEmpty pass, so a
// partly typed value is allowed.
bool PictureValidator::IsValidInput(std::string& text, bool suppressFill) {
  std::string t = text;
  PictureResult r = Picture(t, (options & voFill) && !suppressFill);
  if (r == PictureResult::kError || r == PictureResult::kSyntax) return false;
  text = t;
  return true;
}

bool PictureValidator::IsValid(const std::string& text) {
  std::string t = text;
  // Fill is off here, so the text must already match the picture as written.
  PictureResult r = Picture(t, false);
  return r == PictureResult::kComplete || r == PictureResult::kEmpty;
}

}  // namespace qv::ui
