/*
 * Places an element's active RectTransform children in a grid, row by row from its top left
 * corner, in sibling order. Layout makes one pass over them, then can fit the element's own height
 * to the rows that pass filled.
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
      .Field("fitHeight", &GridLayout::fitHeight)
      .Op("Layout", &GridLayout::Layout);
}

// Offset from the parent's top left corner, y negative downwards. With 3 columns, cells 100x50,
// spacing 10 and padding 20, index 4 is column 1, row 1: (180, -105).
Vector2 GridLayout::CellCenter(int index) const {
  const int cols = std::max(columns, 1);
  const int col = index % cols, row = index / cols;
  return {padding.x + static_cast<float>(col) * (cellSize.x + spacing.x) + cellSize.x * 0.5f,
          -(padding.y + static_cast<float>(row) * (cellSize.y + spacing.y) + cellSize.y * 0.5f)};
}

float GridLayout::HeightOf(int cells) const {
  const int cols = std::max(columns, 1);
  // Rounds up: 7 cells in 3 columns take 3 rows. No cells give 0 rows, handled apart since rows -
  // 1 would subtract a spacing.
  const int rows = (cells + cols - 1) / cols;
  return rows == 0 ? padding.y
                   : padding.y + static_cast<float>(rows) * cellSize.y + static_cast<float>(rows - 1) * spacing.y;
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
    // The index advances only for placed children, so skipped ones leave no gap.
    Vector2 at = CellCenter(index++);
    if (rect->anchoredPosition() != at) rect->SetAnchoredPosition(at);
  }
  if (fitHeight)
    if (RectTransform* self = GetComponent<RectTransform>()) {
      // Only an element not stretched vertically has a height of its own to set.
      float h = HeightOf(index);
      if (self->anchorMin().y == self->anchorMax().y && self->sizeDelta().y != h)
        self->SetSizeDelta({self->sizeDelta().x, h});
    }
}

}  // namespace ng
