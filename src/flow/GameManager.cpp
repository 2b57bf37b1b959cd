/*
 * Chooses which level to play and hands it to the arena, keeping the player's progress in step.
 * Start loads the saved state, then BeginNextLevel banks winnings, finds an owned level and passes
 * it to StartLevel, which may wait for an interstitial before the arena's routine starts. The
 * level number travels through playerState->CurrentLevel, so it has to be stored before that wait.
 * At the level's end, LevelFinished writes the stars under the same number.
 */
#include "flow/GameManager.h"

#include "ads/AdsManager.h"
#include "ads/AnalyticsHandler.h"
#include "core/Log.h"
#include "core/ProcessState.h"
#include "core/Routine.h"
#include "core/Time.h"
#include "flow/Arena.h"
#include "model/Model.h"
#include "screens/ScreenGallery.h"
#include "screens/ScreenGame.h"
#include "tuning/DVR.h"

namespace ng {
namespace {
ResetHook resetFlag([] { GameManager::RemoteConfigFlag = false; });
}  // namespace

GameManager::GameManager() = default;

std::vector<PackInfo> GameManager::DefaultPackTable() {
  // A pack's position is its category index. Stored saves only gain entries they lack: one holding
  // three packs gets entries 3 and 4, and keeps its own prices for 0 to 2.
  return {
      PackInfo{0, -1},    // Decorations
      PackInfo{100, 1},   // Furniture, with the screwdriver
      PackInfo{100, -1},  // Office
      PackInfo{150, -1},  // Nature
      PackInfo{200, -1},  // Coming_Soon
  };
}

int GameManager::MaxHitsNeeded() { return LowBits32(DVR::NAILS_MAX_HITS_NEEDED()); }
float GameManager::HammerSpeed() { return SaturateToFloat(DVR::HAMMER_SPEED(), DVR::HAMMER_SPEED().defaultValue()); }
float GameManager::NailMaxHeight() {
  return SaturateToFloat(DVR::NAILS_MAX_HEIGHT(), DVR::NAILS_MAX_HEIGHT().defaultValue());
}
int GameManager::WinningsMultiplier() { return LowBits32(DVR::REWARDED_LEVEL_END_MULTIPLIER()); }

void GameManager::Awake() { Application::SetTargetFrameRate(60); }

void GameManager::Start() {
  std::vector<PackInfo> table = DefaultPackTable();
  // Replaces the state object, so a reference taken from State() earlier dangles.
  playerState = PlayerState::LoadGame(table);
  if (ScreenGallery* gallery = ScreenGallery::Instance()) gallery->InitCost();
  BeginNextLevel(false, 0);
  if (ScreenGame* hud = ScreenGame::Instance()) hud->RefreshVisuals();
}

void GameManager::BeginNextLevel(bool increment, float withWinnings) {
  // Must precede the search: it records the sale on CurrentLevel and clears Own, so that level is
  // no longer picked as owned.
  if (withWinnings > 0) playerState->StoreCurrentLevelWinnings(withWinnings);
  int next = playerState->GetNextLevel(increment);
  // Without increment the search falls back to 0, so only an incrementing call reaches the
  // gallery.
  if (next >= 0) {
    StartLevel(next);
    return;
  }
  // No owned level after this one: the level is cleared and the gallery opens.
  if (Arena* arena = Arena::Instance()) arena->Reset();
  if (ScreenGallery* gallery = ScreenGallery::Instance()) gallery->Show();
}

void GameManager::StartLevel(int level) {
  playerState->SetCurrentLevel(level);
  // An interstitial holds the start; the ads policy calls back when it is done.
  if (AdsManager* ads = AdsManager::Instance(); ads && ads->OnLevelBegin()) return;
  StartLevel_ContinueAfterInterstitial();
}

void GameManager::StartLevel_ContinueAfterInterstitial() {
  Arena* arena = Arena::Instance();
  int level = playerState->CurrentLevel;
  // With an empty level list, the fallback level 0 stops here.
  if (!arena || level < 0 || level >= static_cast<int>(levels.size())) return;
  // The level start is the game manager's own routine (the arena's inner steps are its own).
  StartRoutine(this, arena->StartGame(levels[static_cast<size_t>(level)]));
}

void GameManager::LevelFinished() {
  // Zero stars still marks the level finished; only a negative count means unplayed.
  if (Arena* arena = Arena::Instance()) playerState->StoreCurrentLevelProgress(arena->GetCurrentLevelStatus());
  AnalyticsHandler::SendLevelComplete(playerState->CurrentLevel);
  if (AdsManager* ads = AdsManager::Instance()) ads->OnLevelFinished();
  SendEvent();
}

void GameManager::OnUserGalleryClick() {
  if (ScreenGallery* gallery = ScreenGallery::Instance()) gallery->Show();
}

void GameManager::OnUserRestartClick() { BeginNextLevel(false, 0); }

void GameManager::SendEvent() { Log::Info("on test event sent"); }

}  // namespace ng
