// ScreenEnd and WinningsHolder: the end screen's routing, the stars panel's move, the rewarded
// video's dispatch, the no-thanks control three seconds after an offer, and the winnings with
// their coins and the one payout per level end.
//
// The scene is built in code: the game manager (one level, so a sale is recorded), the HUD's
// money label, the coin pool, the end screen with its stars panel, winnings panel and offers
// panel, and the advert policy on a scripted ad service. The panels' animators carry the
// triggers the code fires and no transitions, so a test can read which ones were fired.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

#include "ads/AdsManager.h"
#include "core/Animator.h"
#include "core/AnimatorController.h"
#include "core/GameObject.h"
#include "core/Pool.h"
#include "core/Prefab.h"
#include "core/ProcessState.h"
#include "core/Rendering.h"
#include "core/Routine.h"
#include "core/Time.h"
#include "core/UI.h"
#include "flow/Arena.h"
#include "flow/GameManager.h"
#include "model/Model.h"
#include "rewards/Extensions.h"
#include "rewards/OffersDisplay.h"
#include "rewards/ScreenEnd.h"
#include "rewards/StarsDisplay.h"
#include "rewards/WinningsHolder.h"
#include "screens/AnchorHider.h"
#include "screens/PoolsHelper.h"
#include "screens/ScreenGame.h"
#include "support/RecordingVibration.h"
#include "support/ScriptedAdService.h"
#include "support/TestScene.h"
#include "tuning/DVR.h"
#include "tuning/DynamicVariable.h"

using namespace ng;

namespace {

std::shared_ptr<const AnimatorController> TriggersOnly(const char* triggersJson) {
  std::string json = std::string(R"({"parameters": )") + triggersJson +
                     R"(, "clips": {"Idle": {"length": 1}},
      "layers": [{"name": "Base", "default": "Idle", "states": {"Idle": {"clip": "Idle"}}}]})";
  std::string error;
  auto c = AnimatorController::FromJson(Json::parse(json), "end-screen-test", error);
  EXPECT_NE(c, nullptr) << error;
  return c;
}

std::vector<int> Shares(int amount) {
  std::vector<int> shares;
  Extensions::SplitAmount(amount, shares);
  return shares;
}

void SetMultiplier(int64_t m) { DynamicVariable<int64_t>::Update("I_REWARDED_LEVEL_END_MULTIPLIER", m); }

// Each case of a table starts from a fresh process, as each test does.
struct FreshProcess {
  FreshProcess() { ResetProcessState(); }
};

struct EndScreenRig : FreshProcess {
  testing_support::TestScene ts;
  RecordingVibration* vibration = RecordingVibration::Install();
  testing_support::ScriptedAdService* adService = testing_support::ScriptedAdService::Install();
  GameManager* gm = nullptr;
  AdsManager* ads = nullptr;
  ScreenGame* hud = nullptr;
  Text* moneyLabel = nullptr;
  ObjectPool* coins = nullptr;
  ScreenEnd* end = nullptr;
  StarsDisplay* stars = nullptr;
  RectTransform* starsRect = nullptr;
  WinningsHolder* holder = nullptr;
  OffersDisplay* offers = nullptr;
  GameObject* extras = nullptr;
  GameObject* multiplierPanel = nullptr;
  GameObject* noThanksPanel = nullptr;
  GameObject* restartPanel = nullptr;
  Text* multiplierLabel = nullptr;

  EndScreenRig() {
    DVR::Setup();
    std::string error;
    EXPECT_TRUE(Materials::LoadFile("materials.json", error)) << error;
    LoadResult level = Assets::LoadPrefab(std::string(NG_TEST_DATA_DIR) + "/flow/nails_then_screw.json");
    EXPECT_TRUE(level) << level.error;

    GameObject* root = GameObject::Create("Game");
    root->SetActive(false);  // every reference in place before any hook runs
    gm = root->AddComponent<GameManager>();
    if (level) gm->levels.emplace_back(level.root->GetComponent<Model>());
    ads = GameObject::Create("Ads", &root->transform())->AddComponent<AdsManager>();

    GameObject* coinTemplate = GameObject::Create("Coin", &root->transform());
    coinTemplate->SetActive(false);
    GameObject* poolGo = GameObject::Create("CoinPool", &root->transform());
    coins = poolGo->AddComponent<ObjectPool>();
    coins->prefab = coinTemplate;
    poolGo->AddComponent<PoolsHelper>()->coins = coins;

    GameObject* canvas = GameObject::Create("UI", &root->transform());
    canvas->AddComponent<Canvas>();
    auto ui = [](const char* name, GameObject* parent) {
      GameObject* g = GameObject::Create(name, &parent->transform());
      g->AddComponent<RectTransform>();
      return g;
    };
    hud = ui("ScreenGame", canvas)->AddComponent<ScreenGame>();
    moneyLabel = ui("Money", canvas)->AddComponent<Text>();
    hud->moneyLabel = moneyLabel;

    GameObject* endGo = ui("End", canvas);
    end = endGo->AddComponent<ScreenEnd>();

    GameObject* starsGo = ui("Stars", endGo);
    starsRect = starsGo->GetComponent<RectTransform>();
    stars = starsGo->AddComponent<StarsDisplay>();
    stars->bannerGraphic = ui("Banner", starsGo);
    stars->label = ui("Title", starsGo)->AddComponent<Text>();
    for (int i = 0; i < 3; ++i) stars->stars.emplace_back(ui("Star", starsGo)->AddComponent<StarReward>());
    end->starsDiplay = stars;

    GameObject* winningsGo = ui("Winnings", endGo);
    holder = winningsGo->AddComponent<WinningsHolder>();
    holder->anim = winningsGo->AddComponent<Animator>();
    holder->anim->SetController(TriggersOnly(
        R"({"Reset": "trigger", "ShowOffers": "trigger", "ShowMultiplier": "trigger", "ShowNoThanks": "trigger"})"));
    GameObject* offersGo = ui("Offers", winningsGo);
    offers = offersGo->AddComponent<OffersDisplay>();
    holder->offersPanel = offers;
    extras = ui("Extras", winningsGo);
    holder->offersPreviewExtras = extras;
    multiplierPanel = ui("Multiplier", winningsGo);
    holder->multiplierPanel = multiplierPanel;
    multiplierLabel = ui("MultiplierLabel", multiplierPanel)->AddComponent<Text>();
    holder->MultiplyerLabel = multiplierLabel;
    noThanksPanel = ui("NoThanks", winningsGo);
    holder->noThanksPanel = noThanksPanel;
    restartPanel = ui("Restart", winningsGo);
    holder->restartPanel = restartPanel;
    end->winningsHolder = holder;

    root->SetActive(true);
    ts.Step();  // the game manager's Start: progress loaded, the money label written
  }

  float Money() const { return gm->State().Money; }

  // The end screen of a starred level up to an offer taken at `price`: what the arena, the
  // winnings panel's "ShowOffers" animation and the offers panel do before a commit.
  // A level end with the offers open and `price` as the offer in hand, not yet taken.
  void OpenOffers(float price) {
    hud->moneyLabel = moneyLabel;  // Follow detaches it
    hud->RefreshVisuals();
    end->Reset();
    end->ShowOffers();
    offers->gameObject()->SetActive(true);  // the "ShowOffers" animation's part
    offers->ChosenOffer = Offer{price, OfferState::Average};
  }
  void TakeOffer(float price) {
    OpenOffers(price);
    holder->ShowMultiplier();  // what taking the offer does
  }

  // Plays out every flight and bump, frame by frame, and tells on which frame the last coin went
  // back to the pool and on which the money first changed (-1: never).
  struct Payout {
    int coinsOut = 0;  // coins in the air right after the commit
    int lastLanded = -1;
    int paid = -1;
    int commitFrame = 0;
  };
  Payout Follow(const std::function<void()>& commit, float seconds = 4) {
    Payout p;
    float before = Money();
    p.commitFrame = Time::frameCount();
    commit();
    p.coinsOut = coins->activeCount();
    bool out = p.coinsOut > 0;
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
      ts.Step();
      if (out && coins->activeCount() == 0) {
        out = false;
        p.lastLanded = Time::frameCount();
      }
      if (p.paid < 0 && Money() != before) p.paid = Time::frameCount();
    }
    return p;
  }
};

}  // namespace

// ---- routing -------------------------------------------------------------------------------

TEST(ScreenEnd, ResetHidesEveryPanelAndShowOffersOrRestartBringOneIn) {
  EndScreenRig rig;
  SetMultiplier(3);
  rig.end->Reset();
  EXPECT_EQ(rig.multiplierLabel->text, "X3");
  EXPECT_FALSE(rig.holder->anim->enabled());
  EXPECT_TRUE(rig.holder->anim->GetBool("Reset"));
  for (GameObject* go : {rig.extras, rig.multiplierPanel, rig.noThanksPanel, rig.restartPanel, rig.offers->gameObject(),
                         rig.stars->bannerGraphic.get()})
    EXPECT_FALSE(go->activeSelf()) << go->name();
  for (const Ref<StarReward>& s : rig.stars->stars) EXPECT_FALSE(s->gameObject()->activeSelf());

  rig.end->ShowRestart();
  EXPECT_TRUE(rig.restartPanel->activeSelf());
  EXPECT_FALSE(rig.extras->activeSelf());
  EXPECT_FALSE(rig.holder->anim->GetBool("ShowOffers"));

  rig.end->Reset();
  rig.end->ShowOffers();
  EXPECT_FALSE(rig.restartPanel->activeSelf());
  EXPECT_TRUE(rig.holder->anim->enabled());
  EXPECT_TRUE(rig.extras->activeSelf());
  EXPECT_TRUE(rig.holder->anim->GetBool("ShowOffers"));
  EXPECT_FALSE(rig.holder->anim->GetBool("ShowMultiplier"));
  rig.end->ShowMultiplier();
  EXPECT_TRUE(rig.holder->anim->GetBool("ShowMultiplier"));
}

TEST(ScreenEnd, ShowStarsMovesThePanelByTheStarCount) {
  struct Case {
    int total, good, bad;
    int stars;
    float y;
    const char* title;
  } cases[] = {{2, 0, 0, 3, 0, "Perfect!"}, {4, 0, 3, 1, 0, "Nice"}, {5, 0, 4, 0, -400, "Try Again?"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    EndScreenRig rig;
    auto* arena = GameObject::Create("Arena")->AddComponent<Arena>();
    auto* model = GameObject::Create("Model")->AddComponent<Model>();
    arena->CurrentModel = model;
    model->TotalNails = c.total;
    model->NailsProgressGood = c.good;
    model->NailsProgressBad = c.bad;
    ASSERT_EQ(arena->GetCurrentLevelStatus(), c.stars);
    GameObject* moneyGo = GameObject::Create("MoneyPanel", rig.moneyLabel->transform().parent());
    auto* moneyRect = moneyGo->AddComponent<RectTransform>();
    arena->moneyHolder = moneyGo->AddComponent<HorizontalAnchorHider>();
    rig.ts.Step();  // the money panel parks itself off screen
    ASSERT_NE(moneyRect->anchoredPosition().x, 0);

    rig.starsRect->SetAnchoredPosition({0, -1500});
    rig.end->Reset();
    rig.end->ShowStars();
    EXPECT_EQ(rig.stars->label->text, c.title);
    rig.ts.Step(12);  // 0.2 s of the 0.4 s move: under way, not there
    float y = rig.starsRect->anchoredPosition().y;
    EXPECT_GT(y, -1500);
    EXPECT_NE(y, c.y);
    rig.ts.Step(13);
    EXPECT_FLOAT_EQ(rig.starsRect->anchoredPosition().y, c.y);
    EXPECT_FLOAT_EQ(moneyRect->anchoredPosition().x, 0) << "the money panel came in";
    rig.ts.Advance(1.2f);
    int lit = 0;
    for (const Ref<StarReward>& s : rig.stars->stars) lit += s->gameObject()->activeSelf();
    EXPECT_EQ(lit, 3) << "all three stars show, earned or not";
    EXPECT_EQ(static_cast<int>(rig.vibration->Requests().size()), c.stars);
  }
}

TEST(ScreenEnd, RewardedVideoEndedDispatchesOnTheLastRequestAndKeepsIt) {
  struct Case {
    const char* name;
    std::function<void(ScreenEnd&)> press;  // what asked for the video (nothing: None)
    RewardedVideoCases rewardedVideo;
    float paid;    // money added once the coins landed
    float chosen;  // the offer taken afterwards
  } cases[] = {
      {"no request", [](ScreenEnd&) {}, RewardedVideoCases::None, 0, 100},
      {"multiplier",
       [](ScreenEnd& e) {
         e.winningsHolder->ShowMultiplier();  // the offer in hand was taken
         e.OnMultyplyerPress();
       },
       RewardedVideoCases::Multiplier, 300, 100},
      {"best offer", [](ScreenEnd& e) { e.OnChooseBestOfferPress(); }, RewardedVideoCases::BestOffer, 0, 140},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EndScreenRig rig;
    SetMultiplier(3);
    rig.adService->rewardedAvailable = true;
    rig.OpenOffers(100);
    rig.offers->generatedOffers = {{120, OfferState::Average}, {140, OfferState::Amazing}, {90, OfferState::Poor}};
    rig.offers->offerNumber = 3;
    float before = rig.Money();
    size_t videos = rig.adService->rewardedShows.size();
    c.press(*rig.end);
    EXPECT_EQ(rig.end->rewardedVideo, c.rewardedVideo);
    EXPECT_EQ(rig.adService->rewardedShows.size() - videos, c.rewardedVideo == RewardedVideoCases::None ? 0u : 1u);
    // The ad network handler's call when the video paid out.
    rig.ads->RewardedVideoAdRewardedEvent();
    EXPECT_EQ(rig.end->rewardedVideo, c.rewardedVideo) << "never set back";
    rig.ts.Advance(4);
    EXPECT_FLOAT_EQ(rig.Money() - before, c.paid);
    EXPECT_FLOAT_EQ(rig.offers->ChosenOffer.Price, c.chosen);
    EXPECT_EQ(rig.holder->anim->GetBool("ShowMultiplier"), c.rewardedVideo != RewardedVideoCases::None)
        << "an offer taken (the best one after its video) brings in the multiplier";
  }
}

TEST(ScreenEnd, NoThanksComesThreeSecondsAfterTheOfferUnlessTheOffersPanelGoes) {
  for (bool panelGoes : {false, true}) {
    SCOPED_TRACE(panelGoes ? "offers panel deactivated at 2 s" : "offers panel stays");
    EndScreenRig rig;
    rig.TakeOffer(100);
    StartRoutine(rig.offers, rig.end->ShowNoThanksLater());
    if (panelGoes) {
      rig.ts.Advance(2);
      rig.offers->gameObject()->SetActive(false);
      rig.ts.Advance(5);
      EXPECT_FALSE(rig.holder->anim->GetBool("ShowNoThanks"));
      continue;
    }
    rig.ts.Step(179);
    EXPECT_FALSE(rig.holder->anim->GetBool("ShowNoThanks"));
    rig.ts.Step();  // 3 s
    EXPECT_TRUE(rig.holder->anim->GetBool("ShowNoThanks"));
  }
}

// ---- winnings ------------------------------------------------------------------------------

TEST(WinningsHolder, EarningsAreCountedInWhenTheLastCoinLands) {
  struct Case {
    float price;
    bool multiplied;  // the multiplier (3) after a paid-out video, else no thanks
    int earnings;
    int coinShares;  // what the coins carry (the counter counts the whole earnings in)
  } cases[] = {{130, false, 130, 65}, {130, true, 390, 195}, {45, false, 45, 22}, {1, false, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.earnings));
    EndScreenRig rig;
    SetMultiplier(3);
    rig.TakeOffer(c.price);
    float before = rig.Money();
    ASSERT_EQ(rig.moneyLabel->text, std::to_string(static_cast<int>(before)));
    EndScreenRig::Payout p = rig.Follow([&] {
      if (c.multiplied) {
        rig.end->OnMultyplyerPress();
        rig.ads->RewardedVideoAdRewardedEvent();
      } else {
        rig.end->OnNoThanksPress();
      }
    });
    EXPECT_FLOAT_EQ(rig.Money(), before + static_cast<float>(c.earnings));
    const LevelInfoBuySell* sold = rig.gm->State().levelsInfo[0] ? &*rig.gm->State().levelsInfo[0] : nullptr;
    ASSERT_NE(sold, nullptr);
    EXPECT_FLOAT_EQ(sold->SoldPrice, static_cast<float>(c.earnings));
    EXPECT_FALSE(sold->Own);
    EXPECT_EQ(rig.moneyLabel->text, std::to_string(static_cast<int>(before) + c.earnings));
    if (c.coinShares > 0) {
      EXPECT_EQ(p.coinsOut, static_cast<int>(Shares(c.coinShares).size()));
      EXPECT_GT(p.coinsOut, 0);
      EXPECT_EQ(p.paid, p.lastLanded) << "paid on the frame the last coin lands";
    } else {
      EXPECT_EQ(p.coinsOut, 0);
      EXPECT_EQ(p.paid, p.commitFrame + 1) << "no coin: paid when the empty popup completes";
    }
  }
}

TEST(WinningsHolder, LabelShowsTheMultiplierOfTheLastResetCommitReadsItAnew) {
  EndScreenRig rig;
  SetMultiplier(3);
  rig.TakeOffer(130);
  EXPECT_EQ(rig.multiplierLabel->text, "X3");
  SetMultiplier(5);  // a tuning change during the level
  EXPECT_EQ(rig.multiplierLabel->text, "X3");
  float before = rig.Money();
  rig.Follow([&] { rig.holder->CommitMultiplier(); });
  EXPECT_FLOAT_EQ(rig.Money(), before + 650);
  rig.end->Reset();
  EXPECT_EQ(rig.multiplierLabel->text, "X5");
}

TEST(WinningsHolder, OneLevelEndPaysOutOnce) {
  struct Case {
    const char* name;
    std::function<void(EndScreenRig&)> first, second;
    bool secondAfterPayout;  // the second comes after the coins landed, else at once
    float paid;
  };
  auto noThanks = [](EndScreenRig& r) { r.end->OnNoThanksPress(); };
  auto multiplier = [](EndScreenRig& r) {
    r.end->OnMultyplyerPress();
    r.ads->RewardedVideoAdRewardedEvent();
  };
  auto repeatedReward = [](EndScreenRig& r) { r.ads->RewardedVideoAdRewardedEvent(); };
  Case cases[] = {
      {"no thanks pressed twice", noThanks, noThanks, false, 100},
      {"no thanks, then a video", noThanks, multiplier, false, 100},
      {"a video, then no thanks", multiplier, noThanks, false, 200},
      {"a repeated reward", multiplier, repeatedReward, false, 200},
      {"a reward after the payout", multiplier, repeatedReward, true, 200},
      {"no thanks after the payout", noThanks, noThanks, true, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EndScreenRig rig;
    SetMultiplier(2);
    rig.adService->rewardedAvailable = true;
    rig.TakeOffer(100);
    float before = rig.Money();
    EndScreenRig::Payout p = rig.Follow([&] {
      c.first(rig);
      if (!c.secondAfterPayout) c.second(rig);
    });
    EXPECT_GT(p.coinsOut, 0);
    if (c.secondAfterPayout) {
      int idle = rig.coins->idleCount();
      c.second(rig);
      EXPECT_EQ(rig.coins->activeCount(), 0) << "no second popup";
      EXPECT_EQ(rig.coins->idleCount(), idle);
      rig.ts.Advance(4);
    }
    EXPECT_FLOAT_EQ(rig.Money() - before, c.paid);
    EXPECT_EQ(rig.moneyLabel->text, std::to_string(static_cast<int>(before + c.paid))) << "one popup's count";
  }
}

TEST(WinningsHolder, ResetOpensTheNextLevelEndToAPayout) {
  EndScreenRig rig;
  rig.TakeOffer(100);
  float before = rig.Money();
  rig.Follow([&] { rig.end->OnNoThanksPress(); });
  ASSERT_FLOAT_EQ(rig.Money(), before + 100);
  // The next level starts; a stray reward before its offer is taken pays nothing.
  rig.end->Reset();
  rig.end->OnMultyplyerPress();
  rig.ads->RewardedVideoAdRewardedEvent();
  rig.ts.Advance(4);
  EXPECT_EQ(rig.coins->activeCount(), 0);
  EXPECT_FLOAT_EQ(rig.Money(), before + 100);
  rig.TakeOffer(60);  // the next level end, after its Reset
  rig.Follow([&] { rig.end->OnNoThanksPress(); });
  EXPECT_FLOAT_EQ(rig.Money(), before + 160);
}
