// The offers panel: prices by state and stars, the state and colour draws, the model on show,
// the sale's end with its profit or loss, and the one-time hint. The card's animation is a real
// controller whose "ShowNextOffer" state calls OnOfferPrepare, as the authored one does.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "core/Animator.h"
#include "core/AnimatorController.h"
#include "core/GameObject.h"
#include "core/Log.h"
#include "core/Particles.h"
#include "core/Prefab.h"
#include "core/Random.h"
#include "core/UIRect.h"
#include "core/UIWidgets.h"
#include "flow/Arena.h"
#include "flow/GameManager.h"
#include "model/Model.h"
#include "rewards/OffersDisplay.h"
#include "rewards/ScreenEnd.h"
#include "rewards/WinningsHolder.h"
#include "support/TestScene.h"

namespace ng {
namespace {

using testing_support::TestScene;

// The card: "ShowNextOffer" brings the new card in and calls OnOfferPrepare 0.2 s later.
constexpr const char* kCardController = R"({
  "parameters": {"ShowFirstOffer": "trigger", "ShowNextOffer": "trigger"},
  "clips": {
    "First": {"length": 0.3},
    "Next": {"length": 0.4, "events": [{"time": 0.5, "op": "OnOfferPrepare"}]}
  },
  "layers": [{
    "name": "Base", "default": "Idle",
    "states": {
      "Idle": {},
      "First": {"clip": "First", "transitions": [{"to": "Idle", "exit_time": 1}]},
      "Next": {"clip": "Next", "transitions": [{"to": "Idle", "exit_time": 1}]}
    },
    "any_state": [{"to": "First", "conditions": [{"param": "ShowFirstOffer"}]},
                  {"to": "Next", "conditions": [{"param": "ShowNextOffer"}]}]
  }]
})";
constexpr int kFirstCardFrames = 20;  // the first card's animation plays out

// Indexed by the numeric value of OfferState: red for Poor, yellow for Average, green for Amazing.
const Color kStatus[3] = {{1, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}};

// The factor ranges of each state and star count, at offsets -0.15 and 0.15.
struct Range {
  OfferState state;
  int stars;
  // Factors on the price paid. The middle is 0.5, 1.1 or 1.4 by state plus 0.2 for each star, and
  // the ends lie 0.15 to either side: Average with three stars gives 1.1 + 0.6 = 1.7, so 1.55 to
  // 1.85.
  float lo, hi;
};
const Range kRanges[] = {
    {OfferState::Poor, 1, 0.55f, 0.85f},    {OfferState::Poor, 2, 0.75f, 1.05f},
    {OfferState::Poor, 3, 0.95f, 1.25f},    {OfferState::Average, 1, 1.15f, 1.45f},
    {OfferState::Average, 2, 1.35f, 1.65f}, {OfferState::Average, 3, 1.55f, 1.85f},
    {OfferState::Amazing, 1, 1.45f, 1.75f}, {OfferState::Amazing, 2, 1.65f, 1.95f},
    {OfferState::Amazing, 3, 1.85f, 2.15f},
};
const Range& RangeOf(OfferState s, int stars) {
  for (const Range& r : kRanges)
    if (r.state == s && r.stars == stars) return r;
  // Reached only for a pair outside the table; it lists all nine pairs of state and one to three
  // stars.
  return kRanges[0];
}

// A scene with the game manager (its level list and the player's progress, no level running),
// the arena holding the finished model, and the offers panel with every control it drives.
struct OffersRig : ::testing::Test {
  TestScene ts;
  GameManager* gm = nullptr;
  Arena* arena = nullptr;
  ModelLevelCost* cost = nullptr;
  Model* model = nullptr;
  GameObject* panel = nullptr;
  OffersDisplay* offers = nullptr;
  GameObject *bubble = nullptr, *holder = nullptr, *reject = nullptr, *best = nullptr, *accept = nullptr;
  GameObject *sold = nullptr, *profit = nullptr;
  Text *number = nullptr, *boughtAt = nullptr, *status = nullptr, *money = nullptr;
  Text *profitLabel = nullptr, *profitMoney = nullptr;
  Image* card = nullptr;
  ParticleSystem* particles = nullptr;
  Animator* animator = nullptr;

  void SetUp() override {
    gm = GameObject::Create("Game")->AddComponent<GameManager>();
    gm->SetEnabled(false);  // the progress as created, and no level start
    arena = GameObject::Create("Arena")->AddComponent<Arena>();

    GameObject* level = GameObject::Create("LevelTemplate");
    level->SetActive(false);
    // The cost sits on the level template in the manager's list, not on the model in the arena, so
    // a test changes the price paid through this pointer.
    cost = level->AddComponent<ModelLevelCost>();
    cost->Cost = 100;
    gm->levels.emplace_back(level->AddComponent<Model>());
    // Needs the arena from above, since it hands the model over and then rates it there.
    NewModel();

    panel = GameObject::Create("Offers");
    // Inactive before any component is added, so the panel does not start a sale while its
    // references are still empty; Open does the first activation.
    panel->SetActive(false);  // the winnings holder's animation activates it
    auto child = [this](const char* name) { return GameObject::Create(name, &panel->transform()); };
    animator = panel->AddComponent<Animator>();
    std::string error;
    auto ctrl = AnimatorController::FromJson(Json::parse(kCardController), "card", error);
    ASSERT_TRUE(ctrl) << error;
    animator->SetController(ctrl);
    offers = panel->AddComponent<OffersDisplay>();
    // The chained assignments wire the panel's reference and keep a plain pointer for the checks
    // in one go.
    offers->tutorialBubble = bubble = child("Bubble");
    bubble->SetActive(false);
    offers->previewModelHolder = holder = child("Preview");
    offers->animator = animator;
    offers->offersNumberIndex = number = child("Number")->AddComponent<Text>();
    offers->boughtAtValue = boughtAt = child("BoughtAt")->AddComponent<Text>();
    offers->rejectButton = reject = child("Reject");
    offers->bestOfferButton = best = child("Best");
    offers->acceptButton = accept = child("Accept");
    particles = child("Particles")->AddComponent<ParticleSystem>();
    // Otherwise the particles could be playing before an offer is taken, and the later check on
    // them would prove nothing.
    particles->playOnAwake = false;
    offers->particles = particles;
    offers->offerBackground = card = child("Card")->AddComponent<Image>();
    offers->offerStatus = status = child("Status")->AddComponent<Text>();
    offers->statusColor = {kStatus[0], kStatus[1], kStatus[2]};
    offers->offerMoney = money = child("Money")->AddComponent<Text>();
    // Four colours that differ in red only, so a card's colour tells which index was drawn.
    offers->randomColors = {{0.1f, 0, 0, 1}, {0.2f, 0, 0, 1}, {0.3f, 0, 0, 1}, {0.4f, 0, 0, 1}};
    offers->soldBackground = sold = child("Sold");
    offers->profitHolder = profit = child("Profit");
    offers->profitLabel = profitLabel = child("ProfitLabel")->AddComponent<Text>();
    offers->profitMoney = profitMoney = child("ProfitMoney")->AddComponent<Text>();
  }

  // A finished model as the arena holds it: parts below it and a gallery pivot.
  Model* NewModel() {
    GameObject* go = GameObject::Create("ModelInstance");
    // Two levels deep, so that a layer change that stops at the direct children is noticed.
    GameObject* part = GameObject::Create("Part", &go->transform());
    GameObject::Create("Screw", &part->transform());
    GameObject* pivot = GameObject::Create("GalleryPivot", &go->transform());
    auto* rect = pivot->AddComponent<RectTransform>();
    // A different value on each axis, so a mixed-up or uniform scale cannot pass for this one.
    pivot->transform().SetLocalScale({0.25f, 0.5f, 0.75f});
    model = go->AddComponent<Model>();
    model->galleryPivot = rect;
    arena->CurrentModel = model;
    // Comes after the model is set in the arena, because the rating is read back from there.
    SetStars(3);
    return model;
  }

  // The judged nails that rate the current model with `stars`.
  void SetStars(int stars) {
    model->TotalNails = 4;
    // Out of four nails, one bad one gives a single star, three good ones give two, and neither
    // bad nor good ones give three.
    model->NailsProgressBad = stars == 1 ? 1 : 0;
    model->NailsProgressGood = stars == 2 ? 3 : 0;
    // A failed assertion leaves only this helper, not the test that called it.
    ASSERT_EQ(arena->GetCurrentLevelStatus(), stars);
  }

  // The panel comes in (a new sale), as at the end of a level, and its first card settles.
  void Open() {
    // Switching off first matters when the panel is already showing: activating an active object
    // changes nothing, so no new sale would start.
    panel->SetActive(false);
    panel->SetActive(true);
    ts.Step(kFirstCardFrames);
  }
  // Reject, then the card's animation brings the next offer.
  void Reject() {
    // The click adds no offer by itself, so the list's size before it tells when the animation
    // event has made the next one.
    const size_t made = offers->generatedOffers.size();
    offers->OnNextOfferClick();
    // The event sits halfway through a 0.4 s clip, about 12 frames in; 60 leaves room and still
    // ends the wait if no offer comes.
    ASSERT_TRUE(ts.StepUntil([&] { return offers->generatedOffers.size() > made; }, 60));
  }
  // Refers into the list itself, so a test that needs an offer after the next one is made has to
  // copy it.
  const Offer& Shown() const { return offers->generatedOffers.back(); }
};

TEST(OfferPrices, FactorRangesByStateAndStarsWithTheirWorkedExamples) {
  for (const Range& r : kRanges) {
    SCOPED_TRACE(std::to_string(static_cast<int>(r.state)) + " stars " + std::to_string(r.stars));
    // With 100 paid, Average and two stars run from 135 to 165.
    EXPECT_EQ(OffersDisplay::OfferPrice(100, r.state, r.stars, -0.15f), std::round(100 * r.lo));
    EXPECT_EQ(OffersDisplay::OfferPrice(100, r.state, r.stars, 0.15f), std::round(100 * r.hi));
    EXPECT_EQ(OffersDisplay::OfferPrice(1000, r.state, r.stars, 0), std::round(1000 * (r.lo + r.hi) / 2));
  }
  // 100 times 1.7, the middle of the range, since the offset is 0.
  EXPECT_EQ(OffersDisplay::OfferPrice(100, OfferState::Average, 3, 0), 170);
  // Cheaper and free models are priced on 10: Poor with one star lies between 5 and 8.
  for (float paid : {0.0f, 3.0f, 10.0f}) {
    SCOPED_TRACE(paid);
    EXPECT_EQ(OffersDisplay::OfferPrice(paid, OfferState::Poor, 1, -0.15f), 5);
    EXPECT_EQ(OffersDisplay::OfferPrice(paid, OfferState::Poor, 1, 0.15f), 8) << "8.5 goes to the even 8";
  }
  EXPECT_EQ(OffersDisplay::OfferPrice(10, OfferState::Poor, 2, 0.15f), 10) << "10.5 goes to 10";
  // 30 lies above the floor of 10, so it is used as it is: 30 times 1.6.
  EXPECT_EQ(OffersDisplay::OfferPrice(30, OfferState::Amazing, 1, 0.0f), 48);
}

TEST(OfferPrices, HalvesRoundToTheEvenNeighbour) {
  struct Case {
    float x, rounded;
  };
  // Ties go to the even side in both directions, 9.5 up to 10 and -2.5 to -2, while 8.49 and 8.51
  // round as usual. 16777216 is 2 to the 24th, where floats have no fraction left, and must come
  // back unchanged.
  for (const Case& c :
       {Case{8.5f, 8}, Case{9.5f, 10}, Case{0.5f, 0}, Case{1.5f, 2}, Case{2.5f, 2}, Case{-2.5f, -2}, Case{-3.5f, -4},
        Case{8.49f, 8}, Case{8.51f, 9}, Case{170, 170}, Case{-0.2f, 0}, Case{16777216.0f, 16777216.0f}}) {
    EXPECT_EQ(OffersDisplay::RoundHalfEven(c.x), c.rounded) << c.x;
  }
}

TEST_F(OffersRig, ShowModelPutsTheModelOnLayer9UnderTheHolderAtItsGalleryScale) {
  // The Ref turns false once its object is destroyed, which is how the test sees that the holder
  // was emptied.
  Ref<GameObject> leftover = GameObject::Create("PreviousModel", &holder->transform());
  GameObject::Create("PreviousPart", &leftover->transform());
  Transform& m = model->transform();
  m.SetLocalPosition({1, 2, 3});
  m.SetLocalEulerAngles({0, 30, 0});
  m.SetLocalScale({2, 2, 2});
  // The holder stands far from the model, so keeping the world placement when reparenting would
  // change the local values compared below.
  holder->transform().SetPosition({50, 60, 0});
  const Vector3 pos = m.localPosition();
  const Quaternion rot = m.localRotation();
  cost->Cost = 120;

  Open();
  EXPECT_FALSE(leftover) << "what the holder held is destroyed";
  ASSERT_EQ(holder->transform().childCount(), 1);
  EXPECT_EQ(m.parent(), &holder->transform());
  EXPECT_EQ(m.localPosition(), pos) << "local values kept, not the world placement";
  EXPECT_EQ(m.localRotation(), rot);
  EXPECT_EQ(m.localScale(), Vector3(2, 2, 2));
  EXPECT_EQ(holder->transform().localScale(), Vector3(0.25f, 0.5f, 0.75f));
  model->gameObject()->Walk(true, [](GameObject& go) {
    EXPECT_EQ(go.layer(), 9) << go.name();
    return true;
  });
  EXPECT_EQ(boughtAt->text, "Bought at: 120");
  EXPECT_EQ(offers->boughtPrice, 120);
  EXPECT_EQ(offers->levelStars, 3);
  EXPECT_EQ(offers->offerNumber, 1);

  // The panel coming in again in the same level keeps the model it shows.
  Ref<Model> kept = model;
  // Here the model is itself what the holder holds, so emptying the holder blindly would destroy
  // the model about to be shown.
  Open();
  EXPECT_TRUE(kept);
  EXPECT_EQ(m.parent(), &holder->transform());
  EXPECT_EQ(holder->transform().childCount(), 1);

  // The next level's model replaces it.
  Ref<Model> previous = model;
  // Points the rig's model at the new instance, hence the Ref to the old one taken just before;
  // the transform reference from the start of the test belongs to the old model and is not used
  // from here on.
  NewModel();
  Open();
  EXPECT_FALSE(previous);
  EXPECT_EQ(model->transform().parent(), &holder->transform());
}

TEST_F(OffersRig, SalesWalkThreeOffersWithinTheirRangesNoStateThriceAndFreshCardColours) {
  Random::InitState(2024);
  // 0 and 7 lie below the floor of 10, so both the floor and prices above it are walked.
  const int costs[] = {0, 7, 100, 250, 33};
  int lastCard = -1;
  int poorSeen = 0, amazingSeen = 0, twiceSeen = 0;
  // Stars repeat every 3 sales and costs every 5, so 150 sales meet each of the 15 pairs ten
  // times.
  for (int sale = 0; sale < 150; ++sale) {
    const int stars = 1 + sale % 3;
    cost->Cost = costs[sale % 5];
    SetStars(stars);
    Open();
    ASSERT_EQ(offers->generatedOffers.size(), 1u);
    // The colour index outlives a sale, so the rule against repeats also holds across two of them.
    // In the first sale lastCard is -1, which no drawn index equals.
    EXPECT_NE(offers->lastColorIndex, lastCard) << "the first card differs from the last of the sale before";
    for (int n = 1; n <= 3; ++n) {
      SCOPED_TRACE("sale " + std::to_string(sale) + " offer " + std::to_string(n));
      if (n > 1) {
        const int before = offers->lastColorIndex;
        const std::string shownBefore = money->text;
        offers->OnNextOfferClick();
        // The old card stays up until the animation has covered it; changing the text at the click
        // would show the new price too early.
        EXPECT_EQ(offers->generatedOffers.size(), static_cast<size_t>(n - 1)) << "the card waits for its animation";
        EXPECT_EQ(money->text, shownBefore);
        ASSERT_TRUE(ts.StepUntil([&] { return offers->generatedOffers.size() == static_cast<size_t>(n); }, 60));
        ASSERT_EQ(offers->generatedOffers.size(), static_cast<size_t>(n));
        EXPECT_NE(offers->lastColorIndex, before);
      }
      const Offer& o = Shown();
      const Range& r = RangeOf(o.State, stars);
      // The same floor that OfferPrice uses: what cost 0 or 7 is priced as if 10 had been paid.
      const float base = std::max(10.0f, static_cast<float>(cost->Cost));
      EXPECT_GE(o.Price, std::round(base * r.lo) - 0.5f);
      EXPECT_LE(o.Price, std::round(base * r.hi) + 0.5f);
      EXPECT_EQ(o.Price, std::round(o.Price));
      EXPECT_EQ(number->text, std::to_string(n) + "/3");
      EXPECT_EQ(status->text, EnumNames<OfferState>::values[static_cast<int>(o.State)].first);
      EXPECT_EQ(status->color, kStatus[static_cast<int>(o.State)]);
      EXPECT_EQ(money->text, std::to_string(static_cast<int>(o.Price)));
      ASSERT_GE(offers->lastColorIndex, 0);
      EXPECT_EQ(card->color, offers->randomColors[static_cast<size_t>(offers->lastColorIndex)]);
      EXPECT_TRUE(accept->activeSelf());
      // The third card is the last one, so there is nothing left to reject for; the best offer
      // button takes that button's place.
      EXPECT_EQ(reject->activeSelf(), n != 3);
      EXPECT_EQ(best->activeSelf(), n == 3);
      EXPECT_TRUE(card->gameObject()->activeSelf());
      EXPECT_FALSE(sold->activeSelf());
      EXPECT_FALSE(profit->activeSelf());
    }
    int counts[3] = {0, 0, 0};
    for (const Offer& o : offers->generatedOffers) ++counts[static_cast<int>(o.State)];
    for (int c : counts) {
      // Three offers from three states: two alike are fine, three alike are not.
      EXPECT_LE(c, 2) << "no state three times in one sale";
      if (c == 2) ++twiceSeen;
    }
    poorSeen += counts[0];
    amazingSeen += counts[2];
    lastCard = offers->lastColorIndex;
  }
  // A draw that forbids any repeat would pass the check above too, so at least one sale has to
  // show a state twice.
  EXPECT_GT(twiceSeen, 0) << "two equal states are allowed";
  EXPECT_GT(poorSeen, 0);
  EXPECT_GT(amazingSeen, 0);
}

TEST_F(OffersRig, OneSeedMakesTheSameOffers) {
  auto sales = [this](uint64_t seed) {
    Random::InitState(seed);
    // The last colour limits the next draw, so a value left by the previous run would make equal
    // seeds give different cards.
    offers->lastColorIndex = -1;
    std::vector<float> seen;
    for (int sale = 0; sale < 4; ++sale) {
      Open();
      Reject();
      Reject();
      // Price and state of each offer go in side by side, followed by the last colour, so a
      // difference in any of them shows.
      for (const Offer& o : offers->generatedOffers) seen.push_back(o.Price), seen.push_back(float(o.State));
      seen.push_back(static_cast<float>(offers->lastColorIndex));
    }
    return seen;
  };
  // The lambda opens its own sales each time, so the second run starts on a panel that has already
  // been used.
  EXPECT_EQ(sales(5), sales(5));
  EXPECT_NE(sales(5), sales(6));
}

TEST_F(OffersRig, CardColourDrawWithFewColoursNeverHangs) {
  struct Case {
    const char* what;
    std::vector<Color> colors;
    std::vector<int> expected;  // lastColorIndex after each of three offers
  };
  const Color authored{0.5f, 0.5f, 0.5f, 1};
  // With one colour no other index exists, so a draw repeated until it differs would never end;
  // the index simply stays 0. With none there is nothing to draw, and it stays at -1.
  const Case cases[] = {
      {"none: the card keeps its colour", {}, {-1, -1, -1}},
      {"one: always that one", {{0, 0, 1, 1}}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    offers->randomColors = c.colors;
    // Set anew for each case: in the first it must survive three offers, in the second it must
    // give way to the single colour.
    card->color = authored;
    Open();
    std::vector<int> seen = {offers->lastColorIndex};
    Reject();
    seen.push_back(offers->lastColorIndex);
    Reject();
    seen.push_back(offers->lastColorIndex);
    EXPECT_EQ(seen, c.expected);
    EXPECT_EQ(card->color, c.colors.empty() ? authored : c.colors[0]);
    EXPECT_EQ(offers->generatedOffers.size(), 3u);
  }
  // Two colours alternate, from one sale into the next.
  offers->randomColors = {{1, 0, 0, 1}, {0, 1, 0, 1}};
  Open();
  int previous = offers->lastColorIndex;
  // Together with the sale opened above, these are three sales of three offers: two rejects, a new
  // sale, and so on.
  for (int i = 0; i < 8; ++i) {
    if (i % 3 == 2) {
      Open();
    } else {
      Reject();
    }
    // With two colours, differing from the last one leaves a single choice, so index 0 is followed
    // by 1 and 1 by 0.
    EXPECT_EQ(offers->lastColorIndex, 1 - previous);
    previous = offers->lastColorIndex;
  }
}

TEST_F(OffersRig, TakingAnOfferShowsTheProfitOrLossAgainstThePricePaid) {
  struct Case {
    float price;
    const char* label;
    const char* amount;
  };
  // The amount is shown without a sign, which the label carries: 70 - 100 gives Loss and 30. A
  // price equal to the cost counts as a loss of 0; a profit starts at 1 above it.
  for (const Case& c : {Case{130, "Profit: +", "30"}, Case{100, "Loss: -", "0"}, Case{70, "Loss: -", "30"},
                        Case{101, "Profit: +", "1"}}) {
    SCOPED_TRACE(c.price);
    cost->Cost = 100;
    Open();
    // With two offers in the list, the test can tell that the current one is taken and not the
    // first.
    Reject();
    // Replaces the drawn price, so the difference to the 100 paid is known exactly.
    offers->generatedOffers.back().Price = c.price;
    // The case before left the particles started, so they are stopped here to make the check below
    // depend on this accept.
    particles->Stop();
    offers->OnAcceptOfferClick();
    EXPECT_EQ(offers->ChosenOffer.Price, c.price);
    EXPECT_EQ(profitLabel->text, c.label);
    EXPECT_EQ(profitMoney->text, c.amount);
    EXPECT_FALSE(card->gameObject()->activeSelf());
    EXPECT_TRUE(sold->activeSelf());
    EXPECT_TRUE(profit->activeSelf());
    EXPECT_FALSE(reject->activeSelf());
    EXPECT_FALSE(accept->activeSelf());
    EXPECT_FALSE(best->activeSelf());
    EXPECT_TRUE(particles->isPlaying());
  }
  // A new sale keeps the last sale's offer until one is taken, and shows the card again.
  Open();
  // 101 is the price of the last case above.
  EXPECT_EQ(offers->ChosenOffer.Price, 101);
  EXPECT_TRUE(card->gameObject()->activeSelf());
  EXPECT_TRUE(accept->activeSelf());
  EXPECT_FALSE(sold->activeSelf());
  EXPECT_FALSE(profit->activeSelf());
}

TEST_F(OffersRig, AcceptDuringTheCardChangeTakesTheOfferStillShown) {
  Open();
  const Offer first = Shown();
  // No frame runs between the two clicks, so the trigger is set but the list still ends with the
  // first offer.
  offers->OnNextOfferClick();
  offers->OnAcceptOfferClick();  // before the animation made the second one
  EXPECT_EQ(offers->ChosenOffer.Price, first.Price);
  EXPECT_EQ(offers->ChosenOffer.State, first.State);
  EXPECT_EQ(offers->generatedOffers.size(), 1u);
}

TEST_F(OffersRig, BestOfferTakesTheHighestAndTheEarlierOnATie) {
  struct Case {
    std::vector<float> prices;
    size_t taken;
  };
  for (const Case& c : {Case{{50, 80, 80}, 1}, Case{{90, 80, 70}, 0}, Case{{60, 60, 60}, 0}, Case{{10, 20, 30}, 2},
                        Case{{40, 90, 90}, 1}}) {
    SCOPED_TRACE(std::to_string(c.prices[0]) + " " + std::to_string(c.prices[1]) + " " + std::to_string(c.prices[2]));
    Open();
    Reject();
    Reject();
    ASSERT_EQ(offers->generatedOffers.size(), 3u);
    const OfferState states[] = {OfferState::Poor, OfferState::Average, OfferState::Amazing};
    // The drawn offers are overwritten; giving each a state of its own is what tells equal prices
    // apart, since on a tie only the state shows which one was taken.
    for (size_t i = 0; i < 3; ++i) offers->generatedOffers[i] = {c.prices[i], states[i]};
    offers->SubmitBestOffer();
    EXPECT_EQ(offers->ChosenOffer.Price, c.prices[c.taken]);
    EXPECT_EQ(offers->ChosenOffer.State, states[c.taken]);
    EXPECT_TRUE(sold->activeSelf());
  }
}

TEST_F(OffersRig, TheHintShowsAtTheFirstOfferEverOnlyAndGoesAtTheFirstChoice) {
  struct Case {
    const char* what;
    bool accept;  // else reject
  };
  for (const Case& c : {Case{"rejected", false}, Case{"accepted", true}}) {
    SCOPED_TRACE(c.what);
    // Whether the hint was shown belongs to the player's progress, so a fresh state brings it back
    // for the second case.
    gm->playerState = std::make_unique<PlayerState>();  // a new player
    bubble->SetActive(false);
    Open();
    EXPECT_TRUE(bubble->activeSelf());
    if (c.accept) {
      offers->OnAcceptOfferClick();
    } else {
      Reject();
    }
    EXPECT_FALSE(bubble->activeSelf());
    // Each Open starts a whole new sale, so the hint would return here if it were tied to the sale
    // and not to the player.
    for (int sale = 0; sale < 3; ++sale) {
      Open();
      EXPECT_FALSE(bubble->activeSelf()) << "never again for this player";
    }
  }
  // A hint that some other part put up stays at a later sale; the first choice takes it down.
  bubble->SetActive(true);
  // By now this player has had the hint, so opening neither shows it nor hides it.
  Open();
  EXPECT_TRUE(bubble->activeSelf());
  Reject();
  EXPECT_FALSE(bubble->activeSelf());
}

TEST_F(OffersRig, ATakenOfferHandsOverToTheMultiplierAndTheNoThanksRoutineOfThisPanel) {
  // The winnings panel's animator keeps the triggers it was given (nothing here consumes them).
  GameObject* winningsGo = GameObject::Create("Winnings");
  auto* anim = winningsGo->AddComponent<Animator>();
  std::string error;
  auto ctrl = AnimatorController::FromJson(
      Json::parse(R"({"parameters": {"ShowMultiplier": "trigger", "ShowNoThanks": "trigger"},
                      "layers": [{"name": "Base", "default": "Idle", "states": {"Idle": {}}}]})"),
      "winnings", error);
  ASSERT_TRUE(ctrl) << error;
  anim->SetController(ctrl);
  auto* winnings = winningsGo->AddComponent<WinningsHolder>();
  winnings->anim = anim;
  // The link back to this panel, whose being active decides below whether the delayed step still
  // happens.
  winnings->offersPanel = offers;
  GameObject::Create("EndScreen")->AddComponent<ScreenEnd>()->winningsHolder = winnings;

  struct Case {
    const char* what;
    bool best;
    bool panelLeaves;  // the next level hides the panel during the wait
  };
  for (const Case& c : {Case{"accepted", false, false}, Case{"best offer", true, false},
                        Case{"panel hidden during the wait", false, true}}) {
    SCOPED_TRACE(c.what);
    // Triggers from the case before would still be set and make the checks pass too early.
    anim->ResetTrigger("ShowMultiplier");
    anim->ResetTrigger("ShowNoThanks");
    Open();
    if (c.best) {
      Reject();
      Reject();
      offers->SubmitBestOffer();
    } else {
      offers->OnAcceptOfferClick();
    }
    // Set within the click itself, before any frame runs; only the second trigger waits.
    EXPECT_TRUE(anim->GetBool("ShowMultiplier"));
    // Stops half a second short of the delay; the further second below ends half a second past it,
    // so the trigger must fall between the two.
    ts.Advance(ScreenEnd::kNoThanksDelay - 0.5f);
    EXPECT_FALSE(anim->GetBool("ShowNoThanks"));
    // The wait runs on the panel, so hiding the panel ends it and the second trigger is never set.
    if (c.panelLeaves) panel->SetActive(false);
    ts.Advance(1);
    EXPECT_EQ(anim->GetBool("ShowNoThanks"), !c.panelLeaves);
  }
}

TEST_F(OffersRig, ThePanelIsDescribedForScenesAndCopies) {
  offers->randomColors = {{1, 0, 0, 1}, {0, 0, 1, 1}};
  // The copy is made from the inactive panel, so no sale has run and the values compared are the
  // authored ones.
  GameObject* copy = Instantiate(panel);
  auto* c = copy->GetComponent<OffersDisplay>();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->randomColors, offers->randomColors);
  EXPECT_EQ(c->statusColor.size(), 3u);
  // The reference has to point at the copy's own child; a button of the original here would let
  // one panel drive the controls of the other.
  EXPECT_EQ(c->acceptButton.get(), copy->transform().Find("Accept")->gameObject()) << "refs remapped into the copy";
  EXPECT_EQ(c->offerBackground.get(), copy->transform().Find("Card")->gameObject()->GetComponent<Image>());
  EXPECT_EQ(c->lastColorIndex, -1);
  // Animation events and buttons reach these methods by name, as the card controller does with
  // OnOfferPrepare, so a missing entry would only show at run time.
  for (const char* op : {"OnOfferPrepare", "OnAcceptOfferClick", "OnNextOfferClick", "SubmitBestOffer"})
    EXPECT_NE(OffersDisplay::StaticType().FindOp(op), nullptr) << op;
}

}  // namespace
}  // namespace ng
