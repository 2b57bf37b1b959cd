// The content as the web page packs it: every JSON file written again without its layout
// (indentation and spaces between tokens), by the reader the game itself uses, so each value
// and each member's order read back exactly as from the authored file. Half the bytes to
// download and to read at start. Other files are copied as they are.
//
//   node nailgame-pack-content.js FROM_DIR TO_DIR FILE...    (FILE relative to FROM_DIR)
#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

namespace {

bool Read(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool Write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: nailgame-pack-content FROM_DIR TO_DIR FILE...\n");
    return 2;
  }
  const std::string from = argv[1], to = argv[2];
  for (int i = 3; i < argc; ++i) {
    const std::string name = argv[i];
    std::string bytes;
    if (!Read(from + "/" + name, bytes)) {
      std::fprintf(stderr, "%s: cannot read\n", name.c_str());
      return 1;
    }
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0) {
      try {
        bytes = nlohmann::ordered_json::parse(bytes).dump();
      } catch (const nlohmann::ordered_json::exception& e) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
        return 1;
      }
    }
    if (!Write(to + "/" + name, bytes)) {
      std::fprintf(stderr, "%s: cannot write to %s\n", name.c_str(), to.c_str());
      return 1;
    }
  }
  return 0;
}
