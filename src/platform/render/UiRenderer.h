// UiRenderer: draws the UI model (core/UI.h: canvases, images with their sprites, text, progress
// bars, buttons with pressed feedback, canvas-group opacity, 3D objects inside the UI) over the
// 3D view. The Renderer calls it after the cameras; the meshes inside a canvas are drawn through
// Renderer::DrawScreenSpaceMeshes in hierarchy order.
//
//   UiRenderer ui;
//   if (!ui.Init("/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf", error)) Log::Error(error);
//   ui.Render(scene, drawableWidth, drawableHeight, renderer);   // once a frame, after the 3D
//   ui.Shutdown();                                               // while the context is current
//
// What it draws. Every enabled root Canvas of the scene, lowest sortOrder first (ties in
// hierarchy order), and in each the active elements in hierarchy order: a parent before its
// children, later siblings on top. Positions come from the same layout maths as
// RectTransform::GetWorldCorners, so rotated, scaled and tweened elements draw where they are;
// a held Button is scaled by FeedbackScale() about its pivot, with its children. Colours carry
// the CanvasGroup chain's alpha (as Graphic::EffectiveColor does).
//   - Image: its sprite (Sprites.h) filling the rect; "" is a plain rectangle; an unknown name
//     logs one warning per name and draws a plain rectangle. "rounded" keeps corners of
//     kRoundedRadius canvas units (less on a rect too small for them: a pill). A Horizontal
//     fill draws FilledRect with the matching part of the sprite.
//   - Text: each line measured with the font and placed by Text::LineTopLeft; capitals fill
//     70% of fontSize, centred in the line box; the font's own weight (Text::bold adds none).
//     A character the font lacks draws nothing. No font: no text.
//   - ProgressBar: a rounded background over its rect and a rounded fill inset in it.
//   - A scroll view (paged or vertical) with clipContent: its subtree is scissored to the view's screen rect.
//   - An object with an enabled MeshRenderer: the enabled MeshRenderers of its active subtree go
//     to Renderer::DrawScreenSpaceMeshes at that point of the order (scissor still set, so a
//     gallery page's miniatures clip with it), and the walk goes on with its next sibling.
//     Consecutive 3D objects with nothing 2D between them go in one call.
//
// Batching: one atlas texture (sprites and glyphs, signed distance fields) and one shader, so
// all 2D between two 3D objects or clip changes is one draw call. The frame's quads go into one
// reused vertex array, uploaded once. Nothing is allocated per frame once the vectors have
// grown to the UI's size.
#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace ng {

class Scene;
class Renderer;
class Font;
class UiSprites;
class FrameSignature;
struct UiAtlasRead;

class UiRenderer {
 public:
  // Corner radius of the "rounded" sprite and of progress bars, canvas units.
  static constexpr float kRoundedRadius = 36;

  UiRenderer();
  ~UiRenderer();
  UiRenderer(const UiRenderer&) = delete;
  UiRenderer& operator=(const UiRenderer&) = delete;

  // Builds the atlas (sprites and the font's glyphs), the shader and the buffers; needs a
  // current GLES 3.0 context. `fontFile`: a TrueType file. False with `error` when the font
  // cannot be used (missing, unreadable, not a font): everything else still draws, text does
  // not. False with the GL error when the shader or the texture cannot be made: nothing draws.
  bool Init(const std::string& fontFile, std::string& error);
  // The same, reading the atlas from `bakedAtlas` (UiBake.h) when that file was baked from this
  // font by this code; otherwise it is baked here as above.
  bool Init(const std::string& fontFile, const std::string& bakedAtlas, std::string& error);
  // The same with the baked file already read (ReadUiAtlas; null: read it here). Its contents
  // move into the renderer.
  bool Init(const std::string& fontFile, const std::string& bakedAtlas, const std::shared_ptr<UiAtlasRead>& read,
            std::string& error);
  void Shutdown();
  bool ready() const;    // Init made the GL objects
  bool hasFont() const;  // text will draw

  // Draws every root canvas of `scene`, lowest sort order first, into the current framebuffer
  // of width x height pixels (the UI's screen, Canvas::ScreenSize, is stretched over it).
  // Prepare then Submit.
  void Render(Scene& scene, int width, int height, Renderer& meshes);
  // The walk alone (no GL): the frame's quads, draw commands, clips and 3D views.
  void Prepare(Scene& scene, int width, int height);
  // What the prepared frame draws, for the comparison with the last frame (Renderer.h).
  void Sign(FrameSignature& sig, Renderer& meshes) const;
  // Draws what Prepare found; nothing without a Prepare since the last Submit.
  void Submit(Renderer& meshes);

  // The last Render's 2D draw calls (DrawScreenSpaceMeshes calls not included), its quads and
  // its DrawScreenSpaceMeshes calls.
  int drawCalls() const { return drawCalls_; }
  int quads() const { return quads_; }
  int meshBatches() const { return meshBatches_; }
  // The last Render's CPU time in our own code: the walk that builds the quads (no GL), and the
  // upload and draw submission (DrawScreenSpaceMeshes excluded; no wait for the GPU).
  double prepareMilliseconds() const { return prepareMs_; }
  double submitMilliseconds() const { return submitMs_; }

  // The width of one line of text in canvas units at that font size (0 without a font).
  float MeasureText(std::string_view line, float fontSize) const;
  const UiSprites* sprites() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int drawCalls_ = 0;
  int quads_ = 0;
  int meshBatches_ = 0;
  double prepareMs_ = 0;
  double submitMs_ = 0;
  bool prepared_ = false;
};

}  // namespace ng
