// TempFolder: a fresh folder under the test temp dir, removed with everything in it when the
// object goes (write permission is given back first, so a test may lock it).
//   TempFolder dir("prefstore");
//   auto store = SqlitePrefStore::Open(dir.Str());
//   dir.Write("remote-config.json", "{}");
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ng::testing_support {

class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix = "test") {
    std::string pattern = (std::filesystem::path(testing::TempDir()) / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed for " << pattern;
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string Str() const { return path_.string(); }
  std::string Sub(const std::string& name) const { return (path_ / name).string(); }
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream out(Sub(name), std::ios::binary);
    out << text;
  }

 private:
  std::filesystem::path path_;
};

// The lines of a text file (none when it cannot be read), as the JSON-lines logs are checked.
inline std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

}  // namespace ng::testing_support
