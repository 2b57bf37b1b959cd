// ng-bake-ui-atlas FONT OUT: bakes the UI atlas (sprites and FONT's glyphs) into OUT, keyed by
// the font's bytes and the baking code's version (platform/render/UiBake.h). The build runs it;
// the game and the web build read OUT at start-up.
#include <cstdio>
#include <string>

#include "platform/render/UiBake.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ng-bake-ui-atlas FONT OUT\n");
    return 2;
  }
  const std::string font = argv[1], out = argv[2];
  ng::UiAtlasContents contents;
  std::string fontError, error;
  uint64_t hash = 0;
  if (!ng::HashFontFile(font, hash) || !ng::BakeUiAtlas(font, contents, fontError, error) || !contents.font.ready()) {
    std::fprintf(stderr, "ng-bake-ui-atlas: %s\n", (error.empty() ? fontError : error).c_str());
    return 1;
  }
  const std::string bytes = ng::SerializeUiAtlas(contents, hash);
  // Written beside and renamed, so a build stopped half-way never leaves a torn file.
  const std::string tmp = out + ".tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (f) ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(tmp.c_str(), out.c_str()) != 0) {
    std::remove(tmp.c_str());
    std::fprintf(stderr, "ng-bake-ui-atlas: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}
