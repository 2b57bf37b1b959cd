// WinningsHolder: the end screen's winnings panel. It hosts the offers panel, brings in the
// multiplier, no-thanks and restart controls, and commits the earnings of the offer taken:
// coins fly from the panel into the HUD's money counter and, once the last one has landed, the
// game manager sells the level, adds the money and moves on.
//
//   holder->Reset();              // level start: label "X3", panels hidden
//   holder->Show();               // the offers ("ShowOffers" activates the offers panel)
//   holder->ShowMultiplier();     // an offer was taken
//   holder->CommitNoThanks();     // earnings = the offer's price
//   holder->CommitMultiplier();   // earnings = price x the current multiplier
//
// One commit per level end, once an offer was taken: the first one pays out and every later
// commit (a second press, a repeated reward) does nothing until an offer is taken after the
// next Reset.
// After a commit the multiplier and no-thanks controls are inert and ask for no video.
// The coins carry half the earnings between them; the whole is added as the last one lands.
#pragma once
#include <vector>

#include "core/GameObject.h"
#include "core/Object.h"
#include "core/Reflection.h"

namespace ng {

class Animator;
class Button;
class OffersDisplay;
class Text;

class WinningsHolder : public Component {
  NG_COMPONENT(WinningsHolder, Component)
 public:
  Ref<Animator> anim;                   // "Reset", "ShowOffers", "ShowMultiplier", "ShowNoThanks"
  Ref<OffersDisplay> offersPanel;       // its ChosenOffer is the sale; its object holds the coins
  Ref<GameObject> offersPreviewExtras;  // decoration shown with the offers
  Ref<GameObject> multiplierPanel;      // brought in by "ShowMultiplier"
  Ref<Text> MultiplyerLabel;            // "X{multiplier}", written at Reset
  Ref<GameObject> noThanksPanel;        // brought in by "ShowNoThanks"
  Ref<GameObject> restartPanel;         // the restart control

  bool committed = false;   // a commit has paid out since the last Reset
  bool offerTaken = false;  // an offer was taken since the last Reset (ShowMultiplier)

  static void Describe(TypeBuilder<WinningsHolder>& t);

  void Reset();
  void Show();
  void ShowRestart();
  void ShowMultiplier();
  void ShowNoThanks();
  void CommitNoThanks();
  void CommitMultiplier();
  // An offer was taken and nothing was committed yet. Only the offer taken in this level end
  // pays, and only once: a stray reward during the next level finds nothing to commit.
  bool CanCommit() const;

  // The earnings of a sale at `price`, times `multiplier`, in single precision, truncated.
  static int Earnings(float price, int multiplier);

 private:
  void ShowEarnings(int earnings);
  // The multiplier and no-thanks controls take presses (false once a commit paid out).
  void SetCommitControls(bool usable);
  std::vector<Button*> buttons_;  // SetCommitControls' search list, its room kept
};

}  // namespace ng
