// JsonLinesFile: a file of one JSON value per line in a data folder, appended to a line at a time
// (opened per line: lines are rare, and each is on disk before Append returns). A failure is
// logged once per run of failures, as "<who>: cannot record events (<why>); ...", and lines are
// lost until the file can be written again. The file only ever holds whole lines: a line a full
// disk cut short is taken back, and an unfinished one found at the end is dropped (with a
// warning) before the next is written. Only a regular file is written to (never blocking on a
// FIFO in its place).
//
//   JsonLinesFile events(dataDir, "analytics.jsonl", "local analytics");
//   events.Append(j.dump());
#pragma once
#include <string>

namespace ng {

class JsonLinesFile {
 public:
  JsonLinesFile(std::string dataDir, const std::string& fileName, std::string who);
  const std::string& Path() const { return path_; }
  // False when the line could not be written (the folder made or the file appended to).
  bool Append(const std::string& line);

 private:
  bool Write(const std::string& line, std::string* problem);

  std::string dataDir_;
  std::string path_;
  std::string who_;
  bool warned_ = false;
};

}  // namespace ng
