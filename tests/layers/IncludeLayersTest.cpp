// The layers of src/, read from the includes themselves: the engine (core) includes only itself;
// the publisher SDK (tuning) only the engine and itself; the game (flow, hitting, model, rewards,
// screens, ads, autoplay, and core/GameTypes.h, whose types are the game's) never platform code;
// platform code never the game. Only platform code includes the outside world's libraries
// (SDL, GL, SQLite, curl, OpenSSL, emscripten).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace {

enum class Layer { Engine, Sdk, Game, Platform, Unknown };

const char* Name(Layer l) {
  switch (l) {
    case Layer::Engine: return "engine";
    case Layer::Sdk: return "SDK";
    case Layer::Game: return "game";
    case Layer::Platform: return "platform";
    case Layer::Unknown: break;
  }
  return "unknown";
}

// `path` as written from src/ ("core/Scene.h").
Layer LayerOf(std::string_view path) {
  if (path == "core/GameTypes.h") return Layer::Game;
  const std::string_view top = path.substr(0, path.find('/'));
  if (top.size() == path.size()) return Layer::Unknown;
  if (top == "core") return Layer::Engine;
  if (top == "tuning") return Layer::Sdk;
  if (top == "platform") return Layer::Platform;
  for (std::string_view game : {"flow", "hitting", "model", "rewards", "screens", "ads", "autoplay"})
    if (top == game) return Layer::Game;
  return Layer::Unknown;
}

bool MayInclude(Layer from, Layer to) {
  switch (from) {
    case Layer::Engine: return to == Layer::Engine;
    case Layer::Sdk: return to == Layer::Engine || to == Layer::Sdk;
    case Layer::Game: return to != Layer::Platform;
    case Layer::Platform: return to != Layer::Game;
    case Layer::Unknown: break;
  }
  return false;
}

// What is wrong with `file` (from src/) including `target` (as written between the quotes or
// angle brackets), or "" when nothing is.
std::string Breach(std::string_view file, std::string_view target, bool angled) {
  const Layer from = LayerOf(file);
  if (angled) {
    static const std::regex outside("^(SDL2?/|SDL[._]|GLES|EGL/|GL/|sqlite3|curl/|openssl/|emscripten)");
    if (from != Layer::Platform && std::regex_search(std::string(target), outside))
      return std::string(Name(from)) + " code includes an outside library's header";
    return "";
  }
  const Layer to = LayerOf(target);
  // A path from src/ is the only way to say which layer a header is in ("../flow/X.h" is not).
  if (to == Layer::Unknown) return "an include that is not written from src/";
  if (!MayInclude(from, to)) return std::string(Name(from)) + " code includes " + Name(to) + " code";
  return "";
}

TEST(IncludeLayers, EachLayerIncludesOnlyWhatItMay) {
  struct Case {
    const char* file;
    const char* target;
    bool angled;
    bool allowed;
  };
  const Case cases[] = {
      {"core/Scene.cpp", "core/GameObject.h", false, true},
      {"core/Scene.cpp", "core/GameTypes.h", false, false},  // the game's types
      {"core/Scene.cpp", "flow/Arena.h", false, false},
      {"core/Scene.cpp", "tuning/DVR.h", false, false},
      {"core/Scene.cpp", "platform/DataDir.h", false, false},
      {"core/Scene.cpp", "../flow/Arena.h", false, false},
      {"core/Scene.cpp", "Scene.h", false, false},
      {"core/Audio.cpp", "SDL2/SDL.h", true, false},
      {"core/Reflection.h", "nlohmann/json_fwd.hpp", true, true},
      {"tuning/DVR.cpp", "core/PrefStore.h", false, true},
      {"tuning/DVR.cpp", "model/Model.h", false, false},
      {"tuning/Fetcher.cpp", "platform/CurlWebRequests.h", false, false},
      {"flow/Arena.cpp", "core/GameTypes.h", false, true},
      {"flow/Arena.cpp", "screens/ScreenGame.h", false, true},
      {"flow/Arena.cpp", "tuning/DVR.h", false, true},
      {"flow/Arena.cpp", "platform/LocalAnalytics.h", false, false},
      {"screens/GameSounds.cpp", "GLES3/gl3.h", true, false},
      {"core/GameTypes.h", "platform/DataDir.h", false, false},
      {"platform/LocalSocial.cpp", "core/Services.h", false, true},
      {"platform/PublisherLaunch.cpp", "tuning/Config.h", false, true},
      {"platform/LocalAdNetwork.cpp", "ads/AdsManager.h", false, false},
      {"platform/render/Renderer.cpp", "core/GameTypes.h", false, false},
      {"platform/render/Renderer.cpp", "GLES3/gl3.h", true, true},
      {"platform/SqlitePrefStore.cpp", "sqlite3.h", true, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Breach(c.file, c.target, c.angled).empty(), c.allowed) << c.file << " -> " << c.target;
}

TEST(IncludeLayers, TheSourcesKeepToTheirLayers) {
  namespace fs = std::filesystem;
  const fs::path src = NG_SOURCE_DIR;
  static const std::regex include(R"(^\s*#\s*include\s*([<"])([^">]+)[">])");
  std::vector<std::string> breaches;
  bool sawEngine = false;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    const std::string file = entry.path().lexically_relative(src).generic_string();
    sawEngine |= file == "core/Component.h";
    std::ifstream in(entry.path());
    int lineNo = 0;
    for (std::string line; std::getline(in, line);) {
      ++lineNo;
      std::smatch m;
      if (!std::regex_search(line, m, include)) continue;
      const std::string why = Breach(file, m[2].str(), m[1].str() == "<");
      if (!why.empty()) breaches.push_back(file + ":" + std::to_string(lineNo) + ": " + m[2].str() + ": " + why);
    }
  }
  ASSERT_TRUE(sawEngine) << "no sources under " << src;
  std::string all;
  for (const std::string& b : breaches) all += b + "\n";
  EXPECT_TRUE(breaches.empty()) << all;
}

}  // namespace
