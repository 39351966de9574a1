// The lines a text viewer shows, reached by position: a position is where a line starts (a
// byte offset in a file, an index among lines held in memory). A viewer never asks for more
// than the lines it shows and those next to them.
//
// A line ends at a line feed (a carriage return before it is not shown) or at the end of
// the source; a line feed at the very end starts no further line, so an empty file has no
// lines at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/viewer/file_data.h"

namespace qv::app {

class LineSource {
 public:
  virtual ~LineSource() = default;
  // The position after the last line.
  virtual uint64_t End() = 0;
  // The text of the line at `pos`, at most `max_bytes` of it; *complete tells whether that
  // was the whole line.
  virtual std::string Text(uint64_t pos, size_t max_bytes, bool* complete) = 0;
  // Where the line after the one at `pos` starts (End() after the last line).
  virtual uint64_t Next(uint64_t pos) = 0;
  // Where the line before the one at `pos` starts (0 stays 0; End() gives the last line).
  virtual uint64_t Prev(uint64_t pos) = 0;
  // Where the line that holds `pos` starts.
  virtual uint64_t LineStart(uint64_t pos) = 0;
  // True when positions are line numbers (and End() the number of lines).
  virtual bool Numbered() const = 0;
};

// Lines held in memory (the log window). The viewer's lines are appended as they come.
class MemoryLines : public LineSource {
 public:
  std::vector<std::string> lines;
  uint64_t End() override { return lines.size(); }
  std::string Text(uint64_t pos, size_t max_bytes, bool* complete) override;
  uint64_t Next(uint64_t pos) override { return pos < lines.size() ? pos + 1 : lines.size(); }
  uint64_t Prev(uint64_t pos) override {
    return pos > 0 ? std::min<uint64_t>(pos, lines.size()) - 1 : 0;
  }
  uint64_t LineStart(uint64_t pos) override { return pos; }
  bool Numbered() const override { return true; }
};

// The lines of a file, read page by page. The starts of the lines met are remembered (a
// bounded cache), so moving back and forth over the same lines reads nothing again.
class FileLines : public LineSource {
 public:
  static constexpr size_t kCachedStarts = 8192;

  explicit FileLines(FileData data) : data_(std::move(data)) {}
  FileData& Data() { return data_; }
  uint64_t End() override { return data_.Size(); }
  std::string Text(uint64_t pos, size_t max_bytes, bool* complete) override;
  uint64_t Next(uint64_t pos) override;
  uint64_t Prev(uint64_t pos) override;
  uint64_t LineStart(uint64_t pos) override;
  bool Numbered() const override { return false; }

 private:
  void Remember(uint64_t start, uint64_t next);
  FileData data_;
  std::map<uint64_t, uint64_t> next_of_;  // line start -> start of the following line
  std::map<uint64_t, uint64_t> prev_of_;  // line start -> start of the preceding line
};

}  // namespace qv::app
