/*
 * Places a grid's children by writing anchors, pivot, size and position into their RectTransforms.
 * Layout counts through the children in order and gets each position from CellCenter.
 */
#include "core/UIGrid.h"

#include <algorithm>

#include "core/GameObject.h"
#include "core/Transform.h"
#include "core/UIRect.h"

namespace ng {

void GridLayout::Describe(TypeBuilder<GridLayout>& t) {
  t.Field("cellSize", &GridLayout::cellSize)
      .Field("spacing", &GridLayout::spacing)
      .Field("padding", &GridLayout::padding)
      .Field("columns", &GridLayout::columns)
      .Op("Layout", &GridLayout::Layout);
}

Vector2 GridLayout::CellCenter(int index) const {
  // A column count below 1 is taken as 1, which also rules out dividing by zero.
  const int cols = std::max(columns, 1);
  const int col = index % cols, row = index / cols;
  // With the default 100 by 100 cells in 3 columns, index 4 is column 1, row 1, centred at (150,
  // -150).
  return {padding.x + static_cast<float>(col) * (cellSize.x + spacing.x) + cellSize.x * 0.5f,
          -(padding.y + static_cast<float>(row) * (cellSize.y + spacing.y) + cellSize.y * 0.5f)};
}

void GridLayout::Layout() {
  int index = 0;
  const Vector2 topLeft{0, 1}, centre{0.5f, 0.5f};
  for (Transform* child : transform().children()) {
    GameObject* go = child->gameObject();
    if (!child->IsAlive() || !go->activeSelf()) continue;
    RectTransform* rect = go->GetComponent<RectTransform>();
    if (!rect) continue;
    // Setters mark the layout dirty: write only what differs.
    if (rect->anchorMin() != topLeft || rect->anchorMax() != topLeft) rect->SetAnchors(topLeft, topLeft);
    if (rect->pivot() != centre) rect->SetPivot(centre);
    if (rect->sizeDelta() != cellSize) rect->SetSizeDelta(cellSize);
    // The index moves on only here, so skipped children leave no gap.
    Vector2 at = CellCenter(index++);
    if (rect->anchoredPosition() != at) rect->SetAnchoredPosition(at);
  }
}

}  // namespace ng
