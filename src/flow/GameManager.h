// GameManager: where the game's own logic begins, and the hub of level sequencing.
//
// At creation it sets the frame rate; before the first frame it builds the default pack table,
// loads (or creates) the player's progress and starts the first level. It owns the single
// PlayerState; every other part reads progress through it and changes it only through the
// state's operations. The tuning properties read the tunable variables anew at every read.
// The gallery opens from the HUD's gallery button, and by itself when a level ends with no owned
// level left to play.
#pragma once
#include <memory>
#include <vector>

#include "core/Singleton.h"
#include "flow/PlayerState.h"
#include "model/Model.h"

namespace ng {

class GameManager : public Singleton<GameManager> {
  NG_COMPONENT(GameManager, Singleton<GameManager>)
 public:
  GameManager();

  // The level list, in play order; a level's index everywhere is its place here.
  std::vector<Ref<Model>> levels;
  bool debug_show_gizmos = false;

  std::unique_ptr<PlayerState> playerState = std::make_unique<PlayerState>();
  PlayerState& State() { return *playerState; }
  // The progress of the running game, or null when there is no game manager (partial scenes).
  static PlayerState* Progress() {
    GameManager* gm = Instance();
    return gm ? gm->playerState.get() : nullptr;
  }

  // Raised once the analytics service's remote configuration is in (or its tries ran out).
  static inline bool RemoteConfigFlag = false;

  static std::vector<PackInfo> DefaultPackTable();

  // Tuning values, read from the tunable variables at every call. Conversions saturate: a
  // remote value past the 32-bit or float range reads as the nearest one, never wraps.
  static int MaxHitsNeeded();
  static float HammerSpeed();
  static float NailMaxHeight();
  static int WinningsMultiplier();

  void BeginNextLevel(bool increment, float withWinnings);
  void StartLevel(int level);
  void StartLevel_ContinueAfterInterstitial();
  void LevelFinished();
  void OnUserGalleryClick();
  void OnUserRestartClick();
  void SendEvent();

  static void Describe(TypeBuilder<GameManager>& t) {
    t.Field("levels", &GameManager::levels)
        .Field("debug_show_gizmos", &GameManager::debug_show_gizmos)
        .Op("OnUserGalleryClick", &GameManager::OnUserGalleryClick)
        .Op("OnUserRestartClick", &GameManager::OnUserRestartClick);
  }

 protected:
  void Awake() override;
  void Start() override;
};

}  // namespace ng
