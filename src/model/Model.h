// Model: the object the player completes in one level, and the price of its template.
//
// A level is a model template in the game manager's level list; the arena clones it at the
// level start. ModelLevelCost sits on the template and says what the level costs in the gallery.
#pragma once
#include <cstdint>

#include "core/Component.h"
#include "core/GameTypes.h"

namespace ng {

class Model : public Component {
  NG_COMPONENT(Model, Component)
 public:
  ModelGroup Group = ModelGroup::Decorations;  // the gallery category

  static void Describe(TypeBuilder<Model>& t) { t.Field("Group", &Model::Group); }
};

class ModelLevelCost : public Component {
  NG_COMPONENT(ModelLevelCost, Component)
 public:
  int32_t Cost = 0;

  static void Describe(TypeBuilder<ModelLevelCost>& t) { t.Field("Cost", &ModelLevelCost::Cost); }
};

}  // namespace ng
