// GridLayout: lays the active children of a UI element out in rows of cells, left to right and
// top to bottom from the element's top-left corner (a gallery page's tiles, a row of stars).
//
//   {"type": "GridLayout", "cellSize": [330, 430], "spacing": [5, 0], "columns": 3, "padding": [0, 0]}
//
// Each active child with a RectTransform is anchored at the parent's top-left, centred on its
// cell and given the cell's size. With fitHeight the element itself is made as tall as its rows
// (padding, cells and the spacing between rows), so a scroll view knows how far it reaches. The layout is written
// before the UI pass of every frame (in LateUpdate) and only where a value changed, so children added or switched on
// this frame are in place before the frame is drawn or hit-tested. Inactive children take no cell.
#pragma once
#include "core/Component.h"
#include "core/Math.h"
#include "core/Reflection.h"

namespace ng {

class GridLayout final : public Component {
  NG_COMPONENT(GridLayout, Component)
 public:
  Vector2 cellSize{100, 100};  // canvas units
  Vector2 spacing{0, 0};       // between cells
  Vector2 padding{0, 0};       // from the left and top edges
  int columns = 3;             // cells per row (at least 1)
  bool fitHeight = false;      // the element's height follows its rows

  static void Describe(TypeBuilder<GridLayout>& t);

  // Places the children now (LateUpdate does it every frame).
  void Layout();
  // The centre of cell `index` relative to the parent's top-left corner (y up, so rows go down).
  Vector2 CellCenter(int index) const;
  // The height of `cells` cells laid out in rows.
  float HeightOf(int cells) const;

 protected:
  void LateUpdate() override { Layout(); }
};

}  // namespace ng
