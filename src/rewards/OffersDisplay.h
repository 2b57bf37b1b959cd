// OffersDisplay: the panel that sells the finished model. Activating the panel starts a sale:
// the model moves under previewModelHolder (render layer 9), the price paid is shown and the
// first of up to three offers is made. Reject asks for the next one (the card's "ShowNextOffer"
// animation calls OnOfferPrepare when the new card comes in); accept takes the offer on the card;
// on the third offer the end screen's best-offer video ends in SubmitBestOffer, which takes the
// highest (the earlier on a tie). Taking an offer shows the profit or loss, plays the particles,
// and hands over to the winnings holder's multiplier and the end screen's no-thanks routine.
//
//   {"type": "OffersDisplay", "animator": {"ref": "Card"}, "previewModelHolder": {"ref": "Preview"},
//    "statusColor": ["#FF5050", "#FFD040", "#50FF70"], "randomColors": ["#3366CC", "#CC6633"], ...}
//   // controls: {"ref": "Offers", "op": "OnAcceptOfferClick"} / "OnNextOfferClick"
//
// Prices: base = max(price paid, 10); price = base * (1 + (offset + state term + star term)) in
// floats, summed in that order, rounded half to even; offset from [-0.15, 0.15], state term
// -0.3 / 0.3 / 0.6 for Poor / Average / Amazing, star term (stars - 1) * 0.2. No state is drawn a
// third time within one sale. The card colour never repeats the previous card (across sales
// too); with a single colour it takes that one, with none the card keeps its colour.
#pragma once
#include <cstdint>
#include <vector>

#include "core/Animator.h"
#include "core/Component.h"
#include "core/GameObject.h"
#include "core/Math.h"
#include "core/Object.h"
#include "core/Particles.h"
#include "core/Reflection.h"
#include "core/UIWidgets.h"

namespace ng {

enum class OfferState : int32_t { Poor = 0, Average = 1, Amazing = 2 };

}  // namespace ng

NG_ENUM_NAMES(ng::OfferState, {"Poor", 0}, {"Average", 1}, {"Amazing", 2})

namespace ng {

// One offer; its state's name is the word the player sees.
struct Offer {
  float Price = 0;  // always a whole number
  OfferState State = OfferState::Poor;

  static void DescribeStruct(FieldListBuilder<Offer>& b) {
    b.Field("Price", &Offer::Price).Field("State", &Offer::State);
  }
};

class OffersDisplay : public Component {
  NG_COMPONENT(OffersDisplay, Component)
 public:
  static constexpr int kPreviewLayer = 9;  // the layer the preview camera renders
  static constexpr int kMaxOffers = 3;
  static constexpr float kMinBase = 10;  // cheaper (and free) models are priced on this

  Ref<GameObject> tutorialBubble;      // hint shown at the player's first offer ever
  Ref<Animator> animator;              // "ShowFirstOffer", "ShowNextOffer"
  Ref<GameObject> previewModelHolder;  // parent of the model while it is on sale
  Ref<Text> offersNumberIndex;         // "{n}/3"
  Ref<Text> boughtAtValue;             // "Bought at: {price}"
  Ref<GameObject> rejectButton;        // offers 1 and 2
  Ref<GameObject> bestOfferButton;     // offer 3; bound to the end screen's OnChooseBestOfferPress
  Ref<GameObject> acceptButton;
  Ref<ParticleSystem> particles;    // played when an offer is taken
  Ref<Image> offerBackground;       // the card, recoloured for every offer
  Ref<Text> offerStatus;            // the state word
  std::vector<Color> statusColor;   // per OfferState
  Ref<Text> offerMoney;             // the offered price
  std::vector<Color> randomColors;  // card colours to draw from
  Ref<GameObject> soldBackground;   // shown once sold
  Ref<GameObject> profitHolder;
  Ref<Text> profitLabel;  // "Profit: +" or "Loss: -"
  Ref<Text> profitMoney;  // size of the profit or loss
  Ref<Text> soldAtLabel;  // authored only

  Offer ChosenOffer;                   // the offer taken (kept from the last sale until a new one is taken)
  std::vector<Offer> generatedOffers;  // this sale's offers, in the order made
  int32_t offerNumber = 0;             // the offer being shown, 1 to 3
  float boughtPrice = 0;               // the price paid for the model
  int32_t levelStars = 0;              // stars of the level just finished, 1 to 3
  int32_t lastColorIndex = -1;         // randomColors entry of the last card; kept across sales

  static void Describe(TypeBuilder<OffersDisplay>& t);

  // first: starts a sale (the panel's activation does this); otherwise moves to the next offer.
  void ShowNextOffer(bool first);
  // Makes the next offer and puts it on the card. Only when a card is due (the sale's first, or
  // the one a reject asked for) and nothing is sold yet: a late or repeated call adds nothing.
  void OnOfferPrepare();
  // A reject asked for a card that has not come in yet.
  bool CardChanging() const { return offerNumber > static_cast<int32_t>(generatedOffers.size()); }
  // An offer was taken in this sale.
  bool Sold() const { return sold_; }
  // Takes the offer on the card (the last one made).
  void OnAcceptOfferClick();
  // Rejects the offer on the card; ignored while a card change is pending, on the last offer
  // and once sold, so no more than three offers are ever made.
  void OnNextOfferClick();
  // Takes the highest offer of the sale (the earlier one on a tie); nothing once sold.
  void SubmitBestOffer();

  // The price of an offer of `state` for a model bought at `boughtPrice` in a level with `stars`,
  // with the random `offset` already drawn (see the banner).
  static float OfferPrice(float boughtPrice, OfferState state, int32_t stars, float offset);
  // x rounded to the nearest whole number, exact halves to the even one.
  static float RoundHalfEven(float x);

 protected:
  void OnEnable() override;

 private:
  Offer GenerateOffer();
  void ShowModel();
  void SubmitOffer();
  void PickCardColor();

  bool sold_ = false;
};

}  // namespace ng
