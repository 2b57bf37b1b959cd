/*
 * Runs one sale at a time on three pieces of shared state: offerNumber, generatedOffers and sold_.
 * Enabling the panel resets all three and makes the first offer at once. A reject only raises
 * offerNumber and fires an animator trigger, so the number runs one ahead of the list until
 * OnOfferPrepare appends an offer and fills the card. Accept and best offer both write ChosenOffer
 * before SubmitOffer, which sets sold_ and so shuts out further offers and sales until the next
 * enable.
 */
#include "rewards/OffersDisplay.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/Log.h"
#include "core/Random.h"
#include "core/Routine.h"
#include "core/Transform.h"
#include "core/UIRect.h"
#include "flow/Arena.h"
#include "flow/GameManager.h"
#include "model/Model.h"
#include "rewards/Extensions.h"
#include "rewards/ScreenEnd.h"
#include "rewards/WinningsHolder.h"
#include "screens/GameSounds.h"
#include "screens/ScreenGame.h"

namespace ng {

namespace {

void Show(const Ref<GameObject>& go, bool on) {
  if (go) go->SetActive(on);
}

std::string_view StateName(OfferState s) {
  for (auto& [name, value] : EnumNames<OfferState>::values)
    if (value == static_cast<int>(s)) return name;
  // A value missing from the name table gives an empty view, so the status label would be set to
  // empty text.
  return {};
}

}  // namespace

void OffersDisplay::Describe(TypeBuilder<OffersDisplay>& t) {
  t.Field("tutorialBubble", &OffersDisplay::tutorialBubble)
      .Field("animator", &OffersDisplay::animator)
      .Field("previewModelHolder", &OffersDisplay::previewModelHolder)
      .Field("offersNumberIndex", &OffersDisplay::offersNumberIndex)
      .Field("boughtAtValue", &OffersDisplay::boughtAtValue)
      .Field("rejectButton", &OffersDisplay::rejectButton)
      .Field("bestOfferButton", &OffersDisplay::bestOfferButton)
      .Field("acceptButton", &OffersDisplay::acceptButton)
      .Field("particles", &OffersDisplay::particles)
      .Field("offerBackground", &OffersDisplay::offerBackground)
      .Field("offerStatus", &OffersDisplay::offerStatus)
      .Field("statusColor", &OffersDisplay::statusColor)
      .Field("offerMoney", &OffersDisplay::offerMoney)
      .Field("randomColors", &OffersDisplay::randomColors)
      .Field("soldBackground", &OffersDisplay::soldBackground)
      .Field("profitHolder", &OffersDisplay::profitHolder)
      .Field("profitLabel", &OffersDisplay::profitLabel)
      .Field("profitMoney", &OffersDisplay::profitMoney)
      .Field("soldAtLabel", &OffersDisplay::soldAtLabel)
      .Op("OnOfferPrepare", &OffersDisplay::OnOfferPrepare)
      .Op("OnAcceptOfferClick", &OffersDisplay::OnAcceptOfferClick)
      .Op("OnNextOfferClick", &OffersDisplay::OnNextOfferClick)
      .Op("SubmitBestOffer", &OffersDisplay::SubmitBestOffer);
}

// Each activation starts over: switching the panel off and on in mid-sale drops the offers made so
// far.
void OffersDisplay::OnEnable() { ShowNextOffer(true); }

float OffersDisplay::RoundHalfEven(float x) {
  // Explicit, so a changed floating-point rounding mode cannot move a price.
  const float down = std::floor(x);
  const float diff = x - down;
  // An exact half goes to whichever neighbour is even: 12.5 has down = 12 and stays 12, while 13.5
  // has down = 13 and becomes 14.
  if (diff < 0.5f) return down;
  if (diff > 0.5f) return down + 1;
  return std::fmod(down, 2.0f) == 0 ? down : down + 1;
}

// Example: bought at 100, Average, 3 stars, offset 0.05 gives 0.05 + 0.3 + 0.4 = 0.75, so the
// price is 100 * 1.75 = 175. One star adds nothing, and zero stars takes 0.2 off the factor.
float OffersDisplay::OfferPrice(float boughtPrice, OfferState state, int32_t stars, float offset) {
  const float stateTerm = state == OfferState::Poor ? -0.3f : 0.3f * static_cast<float>(state);
  const float starTerm = static_cast<float>(stars - 1) * 0.2f;
  // Only the offer uses this floor. SubmitOffer still measures the profit against the real
  // boughtPrice, so a free model offered at 12 shows a profit of 12.
  const float base = boughtPrice > kMinBase ? boughtPrice : kMinBase;
  // Single precision, in this order, so one seed gives one price everywhere.
  float sum = offset + stateTerm;
  sum = sum + starTerm;
  const float factor = 1.0f + sum;
  const float price = base * factor;
  return RoundHalfEven(price);
}

void OffersDisplay::ShowNextOffer(bool first) {
  if (!first) {
    Show(tutorialBubble, false);
    offerNumber += 1;
    if (animator) animator->SetTrigger("ShowNextOffer");
    return;
  }
  // Must be cleared before OnOfferPrepare runs below, which refuses to make an offer while a sale
  // is marked as done.
  sold_ = false;
  Show(acceptButton, true);
  if (offerBackground) offerBackground->gameObject()->SetActive(true);
  Show(soldBackground, false);
  Show(profitHolder, false);
  generatedOffers.clear();
  Arena* arena = Arena::Instance();
  if (arena) levelStars = arena->GetCurrentLevelStatus();
  GameManager* gm = GameManager::Instance();
  if (gm) boughtPrice = static_cast<float>(gm->State().GetLevelModelCost(gm->State().CurrentLevel));
  // With the list just emptied, 1 > 0 makes CardChanging() true, and that lets the OnOfferPrepare
  // call below make the first offer. boughtPrice and levelStars have to be set by then, since
  // ShowModel prints the first and GenerateOffer prices with both.
  offerNumber = 1;
  ShowModel();
  if (animator) animator->SetTrigger("ShowFirstOffer");
  OnOfferPrepare();
  if (gm && gm->State().CheckAndUpdateFirstOfferEver()) Show(tutorialBubble, true);
}

void OffersDisplay::ShowModel() {
  Arena* arena = Arena::Instance();
  Model* model = arena ? arena->CurrentModel.get() : nullptr;
  if (previewModelHolder) {
    // What a previous sale left there goes; the model on sale stays if it is already there.
    Transform& holder = previewModelHolder->transform();
    // Going from the last child down keeps the indexes still to be visited valid, whether or not
    // Destroy detaches a child at once. With no current model every child goes.
    for (int i = holder.childCount() - 1; i >= 0; --i) {
      GameObject* child = holder.GetChild(i)->gameObject();
      if (!model || child != model->gameObject()) Destroy(child);
    }
  }
  if (model) {
    Extensions::SetLayer(&model->transform(), kPreviewLayer);
    if (previewModelHolder) {
      model->transform().SetParent(&previewModelHolder->transform(), false);
      // The scale is put on the holder, not on the model. A model without a galleryPivot leaves
      // the holder at the scale it already had.
      if (model->galleryPivot)
        previewModelHolder->transform().SetLocalScale(model->galleryPivot->transform().localScale());
    }
  }
  if (boughtAtValue) {
    char buf[32];
    boughtAtValue->SetText("Bought at: " + std::string(ScreenGame::FormatMoney(boughtPrice, buf)));
  }
}

void OffersDisplay::PickCardColor() {
  const int count = static_cast<int>(randomColors.size());
  if (count == 0) return;  // nothing authored: the card keeps its colour
  int index = 0;
  // The redraw loop needs at least two colours to end; with one, index 0 would equal
  // lastColorIndex for ever from the second card on. The initial lastColorIndex of -1 matches no
  // index, so the very first draw stands.
  if (count > 1) {
    do {
      index = Random::Range(0, count);
    } while (index == lastColorIndex);
  }
  lastColorIndex = index;
  if (offerBackground) offerBackground->color = randomColors[static_cast<size_t>(index)];
}

// Draws a state again until it finds one used fewer than twice in this sale. After Poor, Poor the
// counts are {2, 0, 0}, so a 0 is thrown away until a 1 or 2 comes. The state is drawn before the
// price offset; swapping the two draws would change the prices a given seed produces.
Offer OffersDisplay::GenerateOffer() {
  constexpr int kStates = 3;
  int counts[kStates] = {0, 0, 0};
  for (const Offer& o : generatedOffers) {
    const int s = static_cast<int>(o.State);
    if (s >= 0 && s < kStates) ++counts[s];
  }
  // Past three offers (never from the controls) every state may be full; then any draw stands.
  const bool anyOpen = counts[0] < 2 || counts[1] < 2 || counts[2] < 2;
  int state = 0;
  do {
    state = Random::Range(0, kStates);
  } while (anyOpen && counts[state] >= 2);
  Offer offer;
  offer.State = static_cast<OfferState>(state);
  const float offset = Random::Range(-0.15f, 0.15f);
  offer.Price = OfferPrice(boughtPrice, offer.State, levelStars, offset);
  return offer;
}

void OffersDisplay::OnOfferPrepare() {
  // No card is due: the sale is over (an accept during the card change), or this card exists.
  if (sold_ || !CardChanging()) return;
  // Brings the list level with offerNumber, so CardChanging() turns false and a repeated call for
  // the same card stops at the check above. After the first reject, for example, offerNumber is 2
  // and the list grows from 1 to 2.
  generatedOffers.push_back(GenerateOffer());
  const Offer& offer = generatedOffers.back();
  const auto stateIndex = static_cast<size_t>(offer.State);
  // A palette with fewer entries than states leaves the label's colour from the previous card.
  if (offerStatus && stateIndex < statusColor.size()) offerStatus->color = statusColor[stateIndex];
  PickCardColor();
  if (offersNumberIndex) offersNumberIndex->SetText(std::to_string(offerNumber) + "/3");
  if (offerStatus) offerStatus->SetText(StateName(offer.State));
  if (offerMoney) {
    char buf[32];
    offerMoney->SetText(ScreenGame::FormatMoney(offer.Price, buf));
  }
  Show(rejectButton, offerNumber != kMaxOffers);
  Show(bestOfferButton, offerNumber == kMaxOffers);
}

// Expects ChosenOffer to be written already and sold_ to have been checked by the caller.
void OffersDisplay::SubmitOffer() {
  sold_ = true;
  if (offerBackground) offerBackground->gameObject()->SetActive(false);
  Show(soldBackground, true);
  Show(profitHolder, true);
  Show(rejectButton, false);
  Show(acceptButton, false);
  Show(bestOfferButton, false);
  // The sign lives in this label and the money text gets the absolute difference: bought at 100
  // and sold at 80 reads "Loss: -" with 20 beside it.
  if (profitLabel) profitLabel->SetText(ChosenOffer.Price > boughtPrice ? "Profit: +" : "Loss: -");
  if (profitMoney) {
    char buf[32];
    profitMoney->SetText(ScreenGame::FormatMoney(std::fabs(ChosenOffer.Price - boughtPrice), buf));
  }
  if (particles) particles->Play();
  GameSounds::Play(GameSound::OfferTaken);
  if (ScreenEnd* end = ScreenEnd::Instance()) {
    if (end->winningsHolder) end->winningsHolder->ShowMultiplier();
    StartRoutine(this, end->ShowNoThanksLater());
  }
}

void OffersDisplay::OnAcceptOfferClick() {
  Show(tutorialBubble, false);
  if (sold_) return;
  if (generatedOffers.empty()) {
    Log::Warning("OffersDisplay: accept with no offer made");
    return;
  }
  // While a card change is pending the new offer is not in the list yet, so this takes the one
  // just rejected. sold_ then keeps the late OnOfferPrepare from adding another.
  ChosenOffer = generatedOffers.back();
  SubmitOffer();
}

void OffersDisplay::OnNextOfferClick() {
  // Quick taps while the new card is coming would count offers past three.
  if (sold_ || CardChanging() || offerNumber >= kMaxOffers) return;
  ShowNextOffer(false);
}

void OffersDisplay::SubmitBestOffer() {
  if (sold_) return;  // a second reward for the same video takes nothing more
  if (generatedOffers.empty()) {
    Log::Warning("OffersDisplay: best offer with no offer made");
    return;
  }
  ChosenOffer = generatedOffers.front();
  // The strict comparison is what keeps the earlier offer on a tie: of 120, 175, 175 the second is
  // taken.
  for (const Offer& o : generatedOffers)
    if (o.Price > ChosenOffer.Price) ChosenOffer = o;
  SubmitOffer();
}

}  // namespace ng
