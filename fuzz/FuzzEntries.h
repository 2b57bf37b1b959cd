// FuzzEntries: one entry per reader of outside text, each feeding the bytes to the very
// function the game uses and checking what must hold afterwards (a readable save writes back
// readable, a tunable always stays in its range). The libFuzzer targets (fuzz/*.cpp, clang
// only) and the corpus replay of the test suite (tests/fuzz) call the same entries, so an
// input that once crashed a target is replayed by every test run.
//
//   ng::fuzz::Setup();                          // once per process
//   ng::fuzz::SaveDocument(data, size);         // ... or any entry of kEntries by name
// (the store entry writes its input as a file in a temporary folder of its own)
//
// An entry that finds a broken invariant aborts (so both libFuzzer and the test see it).
#pragma once
#include <unistd.h>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "core/AnimatorController.h"
#include "core/Content.h"
#include "core/Log.h"
#include "core/PrefStore.h"
#include "core/Prefab.h"
#include "core/Rendering.h"
#include "core/Scene.h"
#include "flow/GameTypes.h"
#include "flow/PlayerState.h"
#include "model/ContentCheck.h"
#include "model/Model.h"
#include "platform/SqlitePrefStore.h"
#include "platform/render/UiBake.h"
#include "tuning/DVR.h"
#include "tuning/JSONUtils.h"
#include "tuning/Settings.h"

#ifndef NG_CONTENT_DIR
#error "NG_CONTENT_DIR names the content folder the prefab entry resolves references in"
#endif

namespace ng::fuzz {

inline void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
  std::abort();
}

inline std::string Text(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// Every tunable holds a value its range accepts.
inline void RequireTunablesInRange() {
  for (auto* v : DynamicVariable<int64_t>::dynamicVariables())
    Require(v->Accepts(v->value), "integer tunable in range");
  for (auto* v : DynamicVariable<double>::dynamicVariables()) Require(v->Accepts(v->value), "double tunable in range");
}

// The save document: what reads, writes back to a document that reads to the same text.
inline int SaveDocument(const uint8_t* data, size_t size) {
  PlayerState state;
  std::string error;
  if (!PlayerState::FromJson(Text(data, size), state, error)) return 0;
  const std::string written = state.ToJson();
  PlayerState again;
  Require(PlayerState::FromJson(written, again, error), "a save the loader read writes back readable");
  Require(again.ToJson() == written, "a save reads back equal");
  return 0;
}

// The tunables at their defaults over an empty memory store.
inline void FreshTunables() {
  Prefs::Reset();
  DVR::Setup();
  for (auto* v : DynamicVariable<int64_t>::dynamicVariables()) v->value = v->defaultValue();
  for (auto* v : DynamicVariable<double>::dynamicVariables()) v->value = v->defaultValue();
  for (auto* v : DynamicVariable<bool>::dynamicVariables()) v->value = v->defaultValue();
  for (auto* v : DynamicVariable<std::string>::dynamicVariables()) v->value = v->defaultValue();
}

// A stored tunable text, restored into every variable of every type.
inline int TunableValue(const uint8_t* data, size_t size) {
  FreshTunables();
  const std::string text = Text(data, size);
  for (auto* v : DynamicVariable<int64_t>::dynamicVariables()) Prefs::Get().SetString(v->SaveKey(v->name()), text);
  for (auto* v : DynamicVariable<double>::dynamicVariables()) Prefs::Get().SetString(v->SaveKey(v->name()), text);
  for (auto* v : DynamicVariable<bool>::dynamicVariables()) Prefs::Get().SetString(v->SaveKey(v->name()), text);
  DynamicVariable<bool>::RestoreAll();
  DynamicVariable<int64_t>::RestoreAll();
  DynamicVariable<double>::RestoreAll();
  RequireTunablesInRange();
  return 0;
}

// A configuration server's reply.
inline int ConfigReply(const uint8_t* data, size_t size) {
  FreshTunables();
  JSONUtils::ExtractIDAndUpdateDynamicVariables(Text(data, size));
  RequireTunablesInRange();
  return 0;
}

inline int SettingsFile(const uint8_t* data, size_t size) {
  Settings::FromText(Text(data, size), "Settings.json");
  return 0;
}

inline int AnimatorControllerFile(const uint8_t* data, size_t size) {
  Json j;
  std::string error;
  if (!ParseJsonText(Text(data, size), j, error)) return 0;
  auto c = AnimatorController::FromJson(j, "fuzz.json", error);
  if (c) {
    for (const AnimationClip& clip : c->clips) Require(clip.length >= kMinClipLength, "clip length bound");
    for (const AnimatorLayer& l : c->layers)
      for (const AnimatorState& s : l.states) Require(std::fabs(s.speed) <= kMaxStateSpeed, "state speed bound");
  }
  return 0;
}

// A prefab or level file: loaded as the game loads it, with references into the game's own
// content; a level that loads is checked as check-content checks it.
inline int PrefabFile(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    std::string p =
        (std::filesystem::temp_directory_path() / ("ng-fuzz-prefab-" + std::to_string(getpid()) + ".json")).string();
    return p;
  }();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  Scene scene;
  Scene::SetActive(&scene);
  LoadResult r = Assets::LoadPrefab(path);
  if (r && r.root->GetComponent<Model>() && r.root->GetComponent<ModelLevelCost>()) {
    std::vector<ContentProblem> problems;
    CheckLevel(*r.root, path, problems);
  }
  Assets::Clear();
  scene.Clear();
  Scene::SetActive(nullptr);
  return 0;
}

// The baked UI atlas: the bytes are the file's body after its key, so the corpus stays valid
// whichever version of the baking code reads it. What loads keeps every cell inside its image
// with room for its padding, and writes back a file that loads to the same texels.
inline int BakedUiAtlas(const uint8_t* data, size_t size) {
  constexpr uint64_t kFont = 0x5eedf0u;
  UiAtlasContents c;
  std::string why;
  if (!ParseUiAtlas(UiAtlasKey(kFont) + Text(data, size), kFont, c, why)) return 0;
  const int64_t w = c.image->width(), h = c.image->height();
  auto inside = [&](const UiAtlasRect& r) {
    return r.x >= 0 && r.y >= 0 && r.width >= 0 && r.height >= 0 && r.x + int64_t{r.width} <= w &&
           r.y + int64_t{r.height} <= h;
  };
  Require(inside(c.sprites.solid()), "the solid block inside the atlas");
  for (const UiSprite& s : c.sprites.all()) {
    Require(inside(s.cell) && int64_t{s.pad} * 2 < s.cell.width, "a sprite's cell inside the atlas");
    Require(!s.nineSlice || s.corner > 0, "a nine-slice has corners");
  }
  for (uint32_t cp = 0; cp < 256; ++cp)
    if (const FontGlyph* g = c.font.Find(cp))
      Require(inside(g->cell) && std::isfinite(g->advance + g->xoff + g->yoff), "a glyph inside the atlas");
  UiAtlasContents again;
  Require(ParseUiAtlas(SerializeUiAtlas(c, kFont), kFont, again, why), "a loaded atlas writes back loadable");
  Require(again.image->texels().size() == c.image->texels().size() &&
              std::memcmp(again.image->texels().data(), c.image->texels().data(),
                          c.image->texels().size() * sizeof(UiTexel)) == 0,
          "a loaded atlas writes back its texels");
  return 0;
}

// A store file (prefs.db) of the input's bytes, opened as a launch opens it: it opens at once
// (kept aside when damaged), and a save it takes reads back, also at the next launch.
inline int StoreFile(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  // In memory where there is a tmpfs for it: the store's syncs then cost nothing.
  static const fs::path dir = (fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path()) /
                              ("ng-fuzz-store-" + std::to_string(getpid()));
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir, ec);
  {
    std::ofstream out(dir / SqlitePrefStore::kFileName, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  bool saved = false;
  {
    auto store = SqlitePrefStore::Open(dir.string());
    for (const auto& [key, value] : store->All()) Require(store->HasKey(key), "every value read is there");
    store->SetString("save", "{}");
    saved = store->Persistent();
    Require(!saved || store->ReadsBack("save", "{}"), "a save the store took reads back");
    store->Flush();
  }
  if (saved) {
    auto again = SqlitePrefStore::Open(dir.string());
    Require(again->GetString("save") == "{}", "a save the store took is there at the next launch");
  }
  fs::remove_all(dir, ec);
  return 0;
}

// Before the entries (again after a process reset): the game's types, its materials and the
// content root the prefab entry resolves references in.
inline void Setup() {
  RegisterGameTypes();
  Content::SetRoot(NG_CONTENT_DIR);
  std::string error;
  Materials::LoadFile("materials.json", error);
}

using Entry = int (*)(const uint8_t*, size_t);
struct NamedEntry {
  const char* name;  // the target's name and its corpus folder
  Entry entry;
};
inline constexpr NamedEntry kEntries[] = {
    {"save", SaveDocument},
    {"tunable", TunableValue},
    {"reply", ConfigReply},
    {"settings", SettingsFile},
    {"animator", AnimatorControllerFile},
    {"prefab", PrefabFile},
    {"atlas", BakedUiAtlas},
    {"store", StoreFile},
};

}  // namespace ng::fuzz
