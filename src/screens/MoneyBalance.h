// MoneyBalance: a label that always shows the player's coins as they stand (the gallery's
// balance while buying), unlike the HUD's counter, which counts up as the flying coins land.
//
//   {"type": "MoneyBalance", "label": {"ref": "Gallery/Holder/Header/Balance/Label"}}
//
// The label is written in LateUpdate, only when the amount differs from what it shows.
#pragma once
#include "core/Component.h"
#include "core/Object.h"
#include "core/Reflection.h"
#include "core/UIWidgets.h"

namespace ng {

class MoneyBalance final : public Component {
  NG_COMPONENT(MoneyBalance, Component)
 public:
  Ref<Text> label;

  static void Describe(TypeBuilder<MoneyBalance>& t) {
    t.Field("label", &MoneyBalance::label).Op("Refresh", &MoneyBalance::Refresh);
  }

  // Writes the current amount into the label now.
  void Refresh();

 protected:
  void LateUpdate() override { Refresh(); }

 private:
  float shown_ = -1;
  bool written_ = false;
};

}  // namespace ng
