// UILayout: the layout maths shared by the rect queries, the layout pass and the hit tests
// (engine-internal; game code uses RectTransform and the UI system).
//
// A UIFrame is one element resolved against its parents: its rect size and pivot, and the
// matrix from its own space (origin at the pivot, canvas units) to screen pixels (y up).
#pragma once
#include "core/Math.h"
#include "core/UIRect.h"

namespace ng {

class Transform;

struct UIFrame {
  Vector2 size{};
  Vector2 pivot{};
  Matrix4x4 toScreen{};
  Vector2 screen{};       // the screen size of the canvas it is in
  bool inCanvas = false;  // below (or on) a root canvas
};

struct UILayout {
  // The frame of a root canvas: the whole screen in canvas units, centred.
  static UIFrame RootFrame(const Canvas& c);
  // The frame of `t`, resolved up the chain (root canvas or scene root).
  static UIFrame Resolve(const Transform& t);
  // The frame of `t` inside `parent` (the frame of t's parent). pivotPos, when given, receives
  // the pivot's position in the parent's space for a RectTransform.
  static UIFrame Child(const UIFrame& parent, const Transform& t, Vector2* pivotPos = nullptr);
  // The same with t's RectTransform (or null) already looked up.
  static UIFrame Child(const UIFrame& parent, const Transform& t, const RectTransform* rt, Vector2* pivotPos);
  // The frame of `t` with `parentFrame`, or the root frame when t carries a root canvas.
  static UIFrame Enter(const UIFrame& parentFrame, const Transform& t, Vector2* pivotPos = nullptr);
  // Does the frame's rect contain a point given in pointer pixels (y down)?
  static bool Contains(const UIFrame& f, Vector2 pointer);
  // Writes the layout of a root canvas's tree into the Transforms.
  static void Apply(Canvas& root);

 private:
  static void ApplyTree(Transform& t, const UIFrame& parent);
};

// The enabled Canvas on this object, if any.
Canvas* EnabledCanvasOn(const Transform& t);

}  // namespace ng
