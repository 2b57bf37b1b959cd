#include "flow/Arena.h"

#include <algorithm>

#include "ads/AnalyticsHandler.h"
#include "core/Animator.h"
#include "core/GameObject.h"
#include "core/Log.h"
#include "core/Particles.h"
#include "core/PrefStore.h"
#include "core/Prefab.h"
#include "core/Transform.h"
#include "core/UITweens.h"
#include "core/UIWidgets.h"
#include "flow/GameManager.h"
#include "hitting/Obstacle.h"
#include "hitting/Tool.h"
#include "model/CameraHandler.h"
#include "model/Model.h"
#include "rewards/ScreenEnd.h"
#include "screens/AnchorHider.h"
#include "screens/LevelProgress.h"
#include "screens/NailFeedbackDisplay.h"
#include "screens/ScreenGallery.h"
#include "screens/ScreenGame.h"
#include "screens/Vibrator.h"

namespace ng {
namespace {
// Level play.
constexpr float kJudgeDelay = 0.15f;          // tool back up -> the nail is judged, next mark
constexpr float kObstacleLead = 0.2f;         // the obstacle appears this much before a part lands
constexpr float kSameToolReady = 0.5f;        // same tool: height set and input open
constexpr float kOldToolAway = 0.3f;          // the old tool leaves before the new one spawns
constexpr float kNewToolReady = 0.1f + 0.5f;  // after the spawn: height set and input open
constexpr float kHintDelay = 2.0f;            // the hint fades in when no impact came this long
constexpr float kHintFadeIn = 0.5f;
constexpr float kHintFadeOut = 0.3f;
constexpr int kHintExtraTaps = 2;         // a hint left visible goes at the third such impact
constexpr int64_t kFailedVibration = 70;  // milliseconds
constexpr int64_t kNoMoneyVibration = 80;
// Level end, seconds from ModelFinished.
constexpr float kPresentAt = 0.08f;
constexpr float kClearAt = 1.02f;
constexpr float kStarsAt = 2.5f;    // the end screen's stars, at least one earned
constexpr float kNoStarsAt = 3.5f;  // ... and with none, once the parts have fallen
constexpr float kAfterStarsAt = 4.0f;

GameManager* Manager() { return GameManager::Instance(); }
}  // namespace

void Arena::Describe(TypeBuilder<Arena>& t) {
  t.Field("toolHolder", &Arena::toolHolder)
      .Field("tools", &Arena::tools)
      .Field("levelProgress", &Arena::levelProgress)
      .Field("modelHolder", &Arena::modelHolder)
      .Field("tutorialCanvas", &Arena::tutorialCanvas)
      .Field("confetti", &Arena::confetti)
      .Field("moneyHolder", &Arena::moneyHolder)
      .Field("moneyAnimator", &Arena::moneyAnimator)
      .Field("fallSimulatorParticleSystem", &Arena::fallSimulatorParticleSystem)
      .Op("Reset", &Arena::Reset)
      .Op("OnUserFingerDown", &Arena::OnUserFingerDown)
      .Op("OnUserFingerUp", &Arena::OnUserFingerUp)
      .Op("ToolIsDown", &Arena::ToolIsDown)
      .Op("ToolIsUp", &Arena::ToolIsUp)
      .Op("ToolIsIdle", &Arena::ToolIsIdle)
      .Op("OnNailHeadBreak", &Arena::OnNailHeadBreak)
      .Op("ObstacleSucceded", &Arena::ObstacleSucceded)
      .Op("ObstacleFailed", &Arena::ObstacleFailed)
      .Op("ModelFinished", &Arena::ModelFinished)
      .Op("NoteShowEndScreen", &Arena::NoteShowEndScreen)
      .Op("NoteShowGallery", &Arena::NoteShowGallery)
      .Op("ShowNoMoney", &Arena::ShowNoMoney);
}

// ---- level start -------------------------------------------------------------------------

void Arena::Reset() {
  if (modelHolder) DestroyChildren(*modelHolder);
  if (levelProgress) {
    int level = Manager() ? Manager()->State().CurrentLevel : 0;
    levelProgress->Set(0, level + 1, level + 2);
  }
  toolTaps = 0;
  tutorialActive = TutorialState::Waiting;
  if (ScreenGame* hud = ScreenGame::Instance()) hud->Reset();
  if (ScreenEnd* end = ScreenEnd::Instance()) end->Reset();
}

Routine Arena::StartGame(Ref<Model> model) {
  // This routine belongs to the game manager, so the arena may go while it waits.
  Ref<Arena> self = this;
  // A newer level start (two quick picks) takes over: this one stops at its next step.
  const uint32_t start = ++levelStarts_;
  Reset();
  // A press of a level left halfway (the gallery picked another) never reports back: the new
  // level starts with the tool at rest and no press under way, or a broken press would lock it.
  if (Tool* tool = CurrentTool.get()) tool->StopMoving();
  toolIsMoving = toolBroke = fingerIsDown = false;
  if (ScreenGallery* gallery = ScreenGallery::Instance()) gallery->Hide();
  if (!model || !modelHolder) {
    Log::Error("Arena: a level needs a model template and a model holder");
    co_return;
  }
  CurrentModel = Instantiate(model.get(), modelHolder.get(), modelHolder->position(), modelHolder->rotation());
  if (!CurrentModel) co_return;
  if (moneyHolder) moneyHolder->Hide();
  CurrentModel->Reset();
  if (CameraHandler* cam = CameraHandler::Instance()) cam->Reset();
  if (NailFeedbackDisplay* verdict = NailFeedbackDisplay::Instance()) verdict->Reset();

  co_await StartRoutine(this, PrepareNextAndGo(false));
  if (!self || levelStarts_ != start) co_return;

  const LevelInfoBuySell* first = nullptr;
  if (Manager() && Manager()->State().GetLevelFinishedInfo(0, first))
    if (ScreenGame* hud = ScreenGame::Instance()) hud->ShowButtons();
  haltedInteraction = true;

  co_await WaitUntil([] { return GameManager::RemoteConfigFlag; });
  if (!self || levelStarts_ != start) co_return;
  CheckToolAndShow(false);

  if (tutorialActive == TutorialState::Waiting) {
    tutorialSeq.Kill();
    // The fade is a tween of its own: killing tutorialSeq once it has begun does not stop it.
    Sequence* hint = Tweens::NewSequence();
    hint->SetLink(this)->InsertCallback(kHintDelay, [this] {
      if (CanvasGroup* panel = tutorialCanvas.get()) Tweens::Fade(*panel, 1, kHintFadeIn);
    });
    tutorialSeq = hint;
  }
}

// ---- marks ---------------------------------------------------------------------------------

Routine Arena::PrepareNextAndGo(bool increment) {
  if (Model* m = CurrentModel.get()) {
    // Judged once: a second pass for the same obstacle counts nothing.
    if (Obstacle* done = m->CurrentObstacle.get(); done && !done->Judged()) {
      NailFeedback feedback = NailFeedback::Broken;
      done->FinishedHit(feedback);
      m->LogNail(feedback);
    }
  }
  // Held by reference and by start, never by address: a model started during the wait can
  // take the judged one's pooled memory.
  const Ref<Model> judgedIn = CurrentModel;
  const uint32_t start = levelStarts_;
  if (increment) co_await WaitForSeconds(kJudgeDelay);

  Model* model = CurrentModel.get();
  // The level was cleared, or another one started, while we waited: its marks are not ours.
  if (!model || !judgedIn || judgedIn.get() != model || levelStarts_ != start) co_return;
  bool finished = false;
  float delay = model->PrepareTargetPosition(increment, finished);
  if (finished) {
    haltedInteraction = true;
    if (levelProgress) levelProgress->Set(1, -1, -1);
    ModelFinished();
    co_return;
  }
  if (CameraHandler* cam = CameraHandler::Instance()) cam->GoToMark(model->CurrentMark);
  if (levelProgress) {
    float done = model->TotalNails > 0
                     ? static_cast<float>(model->CurrentObstacleIndex) / static_cast<float>(model->TotalNails)
                     : 0.0f;
    levelProgress->Set(done, -1, -1);
  }

  seq.Kill();
  Sequence* next = Tweens::NewSequence();
  next->SetLink(this)->InsertCallback(std::max(0.0f, delay - kObstacleLead), [this, increment] {
    if (Model* m = CurrentModel.get()) m->AddObstacle();
    if (!increment) return;  // the level start opens input after its own tool check
    CheckToolAndShow(true);
    // The same tool stays: input opens now that the obstacle is there (a tool change keeps
    // it halted until the new tool is ready).
    if (Tool* tool = CurrentTool.get(); tool && CurrentModel && tool->ToolType == CurrentModel->CurrentMark.Type)
      OpenInput();
  });
  seq = next;
  // Input stays halted until the obstacle exists: a press now would drive the judged one.
}

void Arena::OpenInput() {
  Model* m = CurrentModel.get();
  Obstacle* o = m ? m->CurrentObstacle.get() : nullptr;
  // Never while the current obstacle is the judged one; its successor's arrival opens it.
  if (!o || o->Judged() || !CurrentTool) return;
  haltedInteraction = false;
}

void Arena::CheckToolAndShow(bool increment) {
  toolsSeq.Kill();
  Sequence* change = Tweens::NewSequence();
  change->SetLink(this);
  toolsSeq = change;

  MarkType needed = CurrentModel ? CurrentModel->CurrentMark.Type : MarkType::None;
  auto ready = [this] {
    if (Tool* tool = CurrentTool.get()) tool->UpdateHeightAnimated(true);
    OpenInput();
  };

  if (Tool* tool = CurrentTool.get(); tool && tool->ToolType == needed) {
    if (!increment) tool->Show();
    change->InsertCallback(kSameToolReady, ready);
    return;
  }

  haltedInteraction = true;
  float spawnAt = 0;
  if (CurrentTool) {
    change->InsertCallback(0, [this] {
      if (Tool* old = CurrentTool.get()) old->GoAway();
    });
    spawnAt = kOldToolAway;
  }
  change->InsertCallback(spawnAt, [this] {
    if (!toolHolder) return;
    DestroyChildren(*toolHolder);
    CurrentTool = nullptr;
    int index = CurrentModel ? static_cast<int>(CurrentModel->CurrentMark.Type) : -1;
    Tool* templ =
        index >= 0 && index < static_cast<int>(tools.size()) ? tools[static_cast<size_t>(index)].get() : nullptr;
    if (!templ) {
      Log::Error("Arena: no tool template for mark type " + std::to_string(index));
      return;
    }
    CurrentTool = Instantiate(templ, toolHolder.get(), toolHolder->position(), toolHolder->rotation());
    if (Tool* fresh = CurrentTool.get()) fresh->Show();
  });
  change->InsertCallback(spawnAt + kNewToolReady, ready);
}

// ---- input and the tool's notifications ----------------------------------------------------

void Arena::OnUserFingerDown() {
  if (toolIsMoving || haltedInteraction) return;
  if (ScreenGame* hud = ScreenGame::Instance()) hud->HideButtons();
  if (toolBroke) return;
  if (Tool* tool = CurrentTool.get(); tool && tool->UserStartPress()) {
    toolIsMoving = true;
    fingerIsDown = true;
  }
}

void Arena::OnUserFingerUp() {
  if (haltedInteraction) return;
  Tool* tool = CurrentTool.get();
  if (!tool) return;
  tool->UserEndPress();
  fingerIsDown = false;
}

void Arena::ToolIsDown() {
  bool endHint = false;
  if (tutorialActive == TutorialState::Waiting) {
    endHint = true;
  } else if (CanvasGroup* panel = tutorialCanvas.get(); panel && panel->alpha > 0) {
    // A hint left visible by its overlapping fades is taken away at the third such impact.
    endHint = toolTaps >= kHintExtraTaps;
    ++toolTaps;
  }
  if (endHint) {
    Prefs::Get().SetInt("tutorial", 0);
    tutorialSeq.Kill();
    if (CanvasGroup* panel = tutorialCanvas.get()) Tweens::Fade(*panel, 0, kHintFadeOut);
    tutorialActive = TutorialState::Ended;
    AnalyticsHandler::SendDesignEvent("tutorial_done");
  }

  if (toolBroke) return;
  Model* model = CurrentModel.get();
  // A stray impact with nothing to drive, or on an obstacle that has its verdict.
  if (!model || !model->CurrentObstacle || model->CurrentObstacle->Judged()) return;
  if (model->OnCurrentObstacleHit()) {
    toolIsMoving = true;
  } else {
    toolIsMoving = false;
    CheckObstacle();
  }
}

void Arena::ToolIsUp() {
  // A tool-up with nothing to end (the obstacle has its verdict, or is not out yet) moves no
  // mark on: a second one for the same press would skip the next mark unjudged.
  Obstacle* current = CurrentModel ? CurrentModel->CurrentObstacle.get() : nullptr;
  if (!current || current->Judged()) {
    toolIsMoving = false;
    toolBroke = false;
    return;
  }
  if (toolIsMoving) CheckObstacle();
  // Every tool-up ends the obstacle: input waits for the next one (a broken press included,
  // whose tool was no longer moving).
  haltedInteraction = true;
  toolIsMoving = false;
  if (CurrentModel) {
    Obstacle* obstacle = CurrentModel->CurrentObstacle.get();
    if (obstacle && obstacle->RemainingHits() == 0)
      if (Tool* tool = CurrentTool.get()) tool->NotePerfectNail();
  }
  StartRoutine(this, PrepareNextAndGo(true));
  toolBroke = false;
}

void Arena::ToolIsIdle() { toolIsMoving = false; }

bool Arena::OnNailHeadBreak() {
  if (!fingerIsDown) return false;
  toolIsMoving = true;
  toolBroke = true;
  if (Tool* tool = CurrentTool.get()) tool->GoMistake();
  return true;
}

void Arena::CheckObstacle() {
  if (!fingerIsDown || !CurrentModel) return;
  Obstacle* obstacle = CurrentModel->CurrentObstacle.get();
  if (obstacle && obstacle->RemainingHits() < 0) ObstacleFailed();
}

void Arena::ObstacleSucceded() {
  if (Tool* tool = CurrentTool.get()) tool->NotePerfectNail();
}

void Arena::ObstacleFailed() {
  if (CameraHandler* cam = CameraHandler::Instance()) cam->Shake();
  Vibrator::Vibrate(kFailedVibration);
}

// ---- level end -----------------------------------------------------------------------------

int Arena::StarsFor(int totalNails, int good, int bad) {
  if (bad > 3) return 0;
  if (bad >= 1) return 1;
  return good <= totalNails / 2 ? 3 : 2;
}

int Arena::GetCurrentLevelStatus() const {
  const Model* m = CurrentModel.get();
  if (!m) return 0;
  return StarsFor(m->TotalNails, m->NailsProgressGood, m->NailsProgressBad);
}

bool Arena::CanGoToNextLevel() const { return GetCurrentLevelStatus() > 0; }

void Arena::ModelFinished() {
  if (levelProgress) levelProgress->Hide();
  seq.Kill();
  Sequence* end = Tweens::NewSequence();
  end->SetLink(this);
  seq = end;

  end->InsertCallback(0, [] {
    if (GameManager* gm = Manager()) gm->LevelFinished();
  });
  end->InsertCallback(0, [] {
    if (CameraHandler* cam = CameraHandler::Instance()) cam->GoToPresentation();
  });
  end->InsertCallback(kPresentAt, [this] {
    if (Model* m = CurrentModel.get()) m->PresentFinished();
  });

  int stars = GetCurrentLevelStatus();
  if (stars >= 1) {
    end->InsertCallback(kClearAt, [this] {
      if (ParticleSystem* fx = confetti.get()) fx->Play();
    });
    end->InsertCallback(kClearAt, [this] {
      if (Model* m = CurrentModel.get()) m->RemoveNails();
    });
    end->InsertCallback(kStarsAt, [] {
      if (ScreenEnd* screen = ScreenEnd::Instance()) screen->ShowStars();
    });
  } else {
    end->InsertCallback(kClearAt, [this] {
      if (Model* m = CurrentModel.get()) m->LetComponentsFall();
    });
    end->InsertCallback(kClearAt, [this] {
      if (Model* m = CurrentModel.get()) m->RemoveNails();
    });
    end->InsertCallback(kNoStarsAt, [] {
      if (ScreenEnd* screen = ScreenEnd::Instance()) screen->ShowStars();
    });
  }

  stars = GetCurrentLevelStatus();
  if (stars >= 1) {
    // Cleared now; LevelFinished (at 0, after this call) saves it.
    bool firstEver = Manager() && Manager()->State().CheckAndUpdateFirstLevelEver();
    if (firstEver) {
      end->InsertCallback(kAfterStarsAt, [] {
        if (ScreenGame* hud = ScreenGame::Instance()) hud->ShowGalleryTutorial();
      });
    } else {
      end->InsertCallback(kAfterStarsAt, [] {
        if (ScreenEnd* screen = ScreenEnd::Instance()) screen->ShowOffers();
      });
    }
  } else {
    end->InsertCallback(kAfterStarsAt, [] {
      if (ScreenEnd* screen = ScreenEnd::Instance()) screen->ShowRestart();
    });
  }
}

void Arena::ShowMoneyPanel() {
  if (HorizontalAnchorHider* panel = moneyHolder.get()) panel->Show();
}

void Arena::NoteShowEndScreen() { ShowMoneyPanel(); }

void Arena::NoteShowGallery() { ShowMoneyPanel(); }

void Arena::ShowNoMoney() {
  Vibrator::Vibrate(kNoMoneyVibration);
  if (Animator* anim = moneyAnimator.get()) anim->SetTrigger("NoMoney");
}

}  // namespace ng
