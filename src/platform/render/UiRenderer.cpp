/*
 * Draws the UI's canvases over the framebuffer with a single shader and a single atlas texture.
 * UiRenderer::Prepare walks the scene and flattens it into lists held in Impl: vertices, mesh
 * renderers, clip rects and a list of commands that name ranges in the others. Submit replays
 * those commands in order, uploading the quads first and handing the runs of 3D meshes to the
 * Renderer. Sign hashes the same lists, so it belongs after Prepare and before Submit, which ends
 * the prepared state. Init has to succeed in building the atlas, program and buffers before there
 * is anything to prepare.
 */
#include "platform/render/UiRenderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/GameObject.h"
#include "core/Log.h"
#include "core/Rendering.h"
#include "core/UI.h"
#include "core/UILayout.h"
#include "platform/render/Font.h"
#include "platform/render/FrameSignature.h"
#include "platform/render/Gl.h"
#include "platform/render/Renderer.h"
#include "platform/render/Sprites.h"
#include "platform/render/UiBake.h"

namespace ng {

namespace {

using Clock = std::chrono::steady_clock;
double MillisecondsSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// One shader for everything: each atlas channel is a distance field (UiAtlas.h), turned into
// coverage with a one-pixel ramp measured from the field's own screen-space slope, so edges stay
// sharp whatever the scale.
constexpr const char* kVertexShader = R"(#version 300 es
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
layout(location = 3) in float a_edge;
uniform vec2 u_screen;
out vec2 v_uv;
out vec4 v_color;
out float v_edge;
void main() {
  v_uv = a_uv;
  v_color = a_color;
  v_edge = a_edge;
  gl_Position = vec4(a_position / u_screen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Red darkens the colour by up to a fifth, green mixes it up to halfway to white, alpha is the
// shape's own field and blue multiplies the result directly. A field value equal to the edge gives
// coverage 0.5, and half a pixel either side of it reaches 0 or 1. The lower limit on w avoids a
// division by zero where the field is flat. The output is premultiplied, which the blend function
// in SetState relies on.
constexpr const char* kFragmentShader = R"(#version 300 es
precision highp float;
uniform sampler2D u_atlas;
in vec2 v_uv;
in vec4 v_color;
in float v_edge;
out vec4 o_color;
float coverage(float d, float edge) {
  float w = max(length(vec2(dFdx(d), dFdy(d))), 1.0 / 4096.0);
  return clamp((d - edge) / w + 0.5, 0.0, 1.0);
}
void main() {
  vec4 t = texture(u_atlas, v_uv);
  vec3 rgb = v_color.rgb * mix(1.0, 0.8, coverage(t.r, 128.0 / 255.0));
  rgb = mix(rgb, vec3(1.0), 0.5 * coverage(t.g, 128.0 / 255.0));
  // The shape's edge is where its field crosses v_edge: the middle value, or further out for a
  // text's rim (the glyphs grown by the outline's width).
  float a = v_color.a * coverage(t.a, v_edge) * t.b;
  o_color = vec4(rgb * a, a);
}
)";

// The layout is fixed by three places: the attribute pointers in Build, the shader's input
// locations, and Sign, which hashes the raw bytes and so needs 24 bytes without padding. A new
// field has to be added to all of them.
struct UiVertex {
  float x, y, u, v;
  uint8_t r, g, b, a;
  float edge;  // the field value (0..1) of the shape's edge
};

// The fragment shader spells out the same 128/255 for the red and green fields, so the two must
// change together.
constexpr float kFieldEdge = 128.0f / 255.0f;

struct Rgba {
  uint8_t r, g, b, a;
};

// Clamping comes first because a value outside 0..1 would not fit a byte; 0.5 becomes 127.5 and
// rounds to 128. The colour stays unpremultiplied here, as the shader multiplies by alpha itself.
Rgba ToRgba(Color c) {
  auto q = [](float v) { return static_cast<uint8_t>(std::lround(Mathf::Clamp01(v) * 255.0f)); };
  return {q(c.r), q(c.g), q(c.b), q(c.a)};
}

// An element's own space (origin at its pivot, canvas units, y up) to framebuffer pixels.
struct Affine {
  // (ox, oy) is where the pivot lands, (xx, xy) where one unit along x leads and (yx, yy) where
  // one unit along y leads, so rotation and uneven scale both fit.
  float ox = 0, oy = 0, xx = 1, xy = 0, yx = 0, yy = 1;
  void Apply(float x, float y, float& outX, float& outY) const {
    outX = ox + xx * x + yx * y;
    outY = oy + xy * x + yy * y;
  }
};

struct ClipRect {
  int x = 0, y = 0, width = 0, height = 0;  // framebuffer pixels from the bottom-left
};

// A run of neighbouring items that share a kind and a clip. The list order is the paint order,
// since quads are drawn without a depth test; commands must not be regrouped by kind.
struct Command {
  enum Kind : uint8_t { Quads, Meshes };
  Kind kind = Quads;
  int first = 0;  // first quad, or first renderer in the mesh list
  int count = 0;
  int clip = -1;  // index into the clip rects; -1: the whole screen
};

// A rectangle in an element's own space, with the atlas texels it shows (v grows downwards).
struct QuadSpec {
  // u0 and v0 belong to the corner (x0, y0), the lower left one. As texel rows grow downwards,
  // callers showing a cell pass its bottom row as v0 and its top row as v1.
  float x0, y0, x1, y1;
  float u0, v0, u1, v1;
};

}  // namespace

// Nothing here frees the GL objects on destruction: Release has to be called before an Impl is
// dropped, while the context is still current.
struct UiRenderer::Impl {
  // GL
  GLuint program = 0, vao = 0, vbo = 0, ibo = 0, texture = 0;
  GLint screenLoc = -1, atlasLoc = -1;
  // Capacities of the two buffers, counted in quads and not in bytes.
  size_t vboQuads = 0, iboQuads = 0;
  float atlasW = 1, atlasH = 1;

  UiAtlasContents baked;  // the atlas image is dropped once uploaded
  // These refer into this object's own `baked`. Assigning to `baked` keeps them valid, but a
  // copied or moved Impl would still point at the old one, so an Impl stays where it was
  // allocated.
  Font& font = baked.font;
  UiSprites& sprites = baked.sprites;
  std::vector<std::string> warned;  // unknown sprite names already reported

  // Per frame, reused.
  std::vector<UiVertex> vertices;
  std::vector<Command> commands;
  std::vector<ClipRect> clips;
  std::vector<MeshRenderer*> meshList;
  std::vector<Canvas*> canvases;
  std::vector<uint32_t> indexScratch;
  // The clip in force at this point of the walk, as an index into `clips`. QuadCommand and
  // EmitMeshes stamp it on the commands they open, and VisitContent restores it on its way out.
  int clip = -1;
  // Framebuffer pixels per unit of the current canvas's screen. Prepare sets them before each
  // canvas is walked, so they have no lasting meaning between canvases.
  float toFbX = 1, toFbY = 1;
  int fbWidth = 0, fbHeight = 0;

  // On false, some GL objects may already exist and the caller must call Release. A missing font
  // is no failure here: it returns true with the font not ready and a message in fontError.
  bool Build(std::string& glError, std::string& fontError, const std::string& fontFile, const std::string& bakedFile,
             UiAtlasRead* read);
  void Release();

  // ---- the walk --------------------------------------------------------------------------
  void FindCanvases(GameObject& go);
  void VisitChild(GameObject& child, const UIFrame& parent, float parentAlpha);
  void VisitContent(GameObject& go, UIFrame f, float alpha);
  void EmitMeshes(GameObject& go);
  Affine ToFramebuffer(const UIFrame& f) const;
  ClipRect BoundsOf(const UIFrame& f) const;

  // ---- 2D output ---------------------------------------------------------------------------
  Command& QuadCommand();
  void Quad(const Affine& a, const QuadSpec& q, Rgba c, float clipMin, float clipMax, float edge = kFieldEdge);
  void Solid(const Affine& a, const RectF& r, Rgba c);
  void Sprite(const Affine& a, const UiSprite& s, const RectF& r, Rgba c, float clipMin, float clipMax);
  void NineSlice(const Affine& a, const UiSprite& s, const RectF& r, float radius, Rgba c, float clipMin,
                 float clipMax);
  void DrawImage(const Image& img, const Affine& a, const RectF& local, float alpha);
  void DrawText(const Text& t, const Affine& a, float alpha);
  void DrawBar(const ProgressBar& bar, const Affine& a, const RectF& local, float alpha);

  void Execute(Renderer& meshes, int& drawCalls, int& meshBatches, double& submitMs);
  void SetState();
  // The static index buffer: quad q is vertices 4q..4q+3 (two triangles).
  void GrowIndices(size_t quads);
};

// ---- set-up ---------------------------------------------------------------------------------

bool UiRenderer::Impl::Build(std::string& glError, std::string& fontError, const std::string& fontFile,
                             const std::string& bakedFile, UiAtlasRead* read) {
  // The build bakes the atlas once; baking here (about 50 ms) is the fallback for a missing or
  // stale file.
  std::string why;
  bool loaded = false;
  if (read) {
    loaded = read->loaded;
    // The contents are moved out, image included, so one UiAtlasRead serves one Build.
    if (loaded) baked = std::move(read->contents);
    why = read->why;
  } else {
    loaded = LoadUiAtlas(bakedFile, fontFile, baked, why);
  }
  if (!loaded) {
    if (!bakedFile.empty()) Log::Info("ui: baking the atlas at start-up (" + why + ")");
    if (!BakeUiAtlas(fontFile, baked, fontError, glError)) return false;
  } else if (!font.ready()) {
    fontError = "font: the baked atlas has no glyphs";
  }
  // This reference dies with baked.image, which is reset further down once the texels are
  // uploaded. The size is copied into atlasW and atlasH because Quad needs it in later frames.
  const UiAtlasImage& atlas = *baked.image;

  program = gl::BuildProgram(kVertexShader, kFragmentShader, "ui", glError);
  if (!program) return false;
  screenLoc = glGetUniformLocation(program, "u_screen");
  atlasLoc = glGetUniformLocation(program, "u_atlas");

  // Only the rows in use are kept (UiBake).
  const int height = atlas.height();
  atlasW = static_cast<float>(atlas.width());
  atlasH = static_cast<float>(height);
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, atlas.width(), height, 0, GL_RGBA, GL_UNSIGNED_BYTE, atlas.texels().data());
  // The default minifying filter expects mipmaps. With just level 0 uploaded the texture would be
  // incomplete and could not be sampled properly.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

  glGenVertexArrays(1, &vao);
  glGenBuffers(1, &vbo);
  glGenBuffers(1, &ibo);
  glBindVertexArray(vao);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  // The index buffer's binding is stored in the vertex array. GrowIndices and the draws therefore
  // bind the vertex array alone, and this must happen before the first GrowIndices call.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
  glEnableVertexAttribArray(0);
  // Each attribute pointer records the buffer bound to GL_ARRAY_BUFFER at the time of the call, so
  // vbo has to be bound first. Reallocating its storage later keeps the name, and the pointers
  // stay valid.
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(offsetof(UiVertex, x)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(offsetof(UiVertex, u)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(UiVertex),
                        reinterpret_cast<void*>(offsetof(UiVertex, r)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(offsetof(UiVertex, edge)));
  glBindVertexArray(0);

  // Room for a busy screen from the start, so the buffers only grow for an unusually big UI.
  constexpr size_t kInitialQuads = 4096;
  vertices.reserve(kInitialQuads * 4);
  GrowIndices(kInitialQuads);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  vboQuads = kInitialQuads;
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vboQuads * 4 * sizeof(UiVertex)), nullptr, GL_STREAM_DRAW);
  baked.image.reset();
  commands.reserve(64);
  clips.reserve(16);
  meshList.reserve(1024);
  canvases.reserve(16);
  std::string err = gl::TakeError();
  if (!err.empty()) {
    glError = "ui: GL error while setting up: " + err;
    return false;
  }
  return true;
}

// Works on a half-built Impl, since names still at zero are skipped. Resetting everything to zero
// makes a second call harmless.
void UiRenderer::Impl::Release() {
  if (program) glDeleteProgram(program);
  if (texture) glDeleteTextures(1, &texture);
  if (vbo) glDeleteBuffers(1, &vbo);
  if (ibo) glDeleteBuffers(1, &ibo);
  if (vao) glDeleteVertexArrays(1, &vao);
  program = texture = vbo = ibo = vao = 0;
  vboQuads = iboQuads = 0;
}

UiRenderer::UiRenderer() = default;
UiRenderer::~UiRenderer() { Shutdown(); }

bool UiRenderer::Init(const std::string& fontFile, std::string& error) { return Init(fontFile, {}, error); }

bool UiRenderer::Init(const std::string& fontFile, const std::string& bakedAtlas, std::string& error) {
  return Init(fontFile, bakedAtlas, nullptr, error);
}

// False has two meanings, told apart by ready(). If Build fails, nothing is kept and ready() is
// false. If just the font is missing, the renderer is kept, ready() is true and hasFont() false,
// and sprites are drawn without text.
bool UiRenderer::Init(const std::string& fontFile, const std::string& bakedAtlas,
                      const std::shared_ptr<UiAtlasRead>& read, std::string& error) {
  Shutdown();
  auto impl = std::make_unique<Impl>();
  std::string glError, fontError;
  if (!impl->Build(glError, fontError, fontFile, bakedAtlas, read.get())) {
    impl->Release();
    error = glError;
    return false;
  }
  impl_ = std::move(impl);
  if (!impl_->font.ready()) {
    error = fontError;
    return false;
  }
  return true;
}

// Init calls this first, so initialising again releases the previous GL objects instead of leaking
// them.
void UiRenderer::Shutdown() {
  if (impl_) impl_->Release();
  impl_.reset();
  drawCalls_ = quads_ = meshBatches_ = 0;
}

bool UiRenderer::ready() const { return impl_ != nullptr; }
bool UiRenderer::hasFont() const { return impl_ && impl_->font.ready(); }
// The pointer leads into the Impl, so it is good until the next Init or Shutdown.
const UiSprites* UiRenderer::sprites() const { return impl_ ? &impl_->sprites : nullptr; }

float UiRenderer::MeasureText(std::string_view line, float fontSize) const {
  return hasFont() ? impl_->font.Measure(line, fontSize) : 0.0f;
}

// ---- the walk -------------------------------------------------------------------------------

void UiRenderer::Impl::FindCanvases(GameObject& go) {
  // An inactive object hides its whole subtree, including canvases that are themselves active.
  if (!go.IsAlive() || !go.activeSelf()) return;
  if (Canvas* c = EnabledCanvasOn(go.transform())) {
    canvases.push_back(c);  // canvases below it are drawn as part of it
    return;
  }
  const auto& kids = go.transform().children();
  const size_t n = kids.size();
  for (size_t i = 0; i < n; ++i) FindCanvases(*kids[i]->gameObject());
}

// The origin is transformed as a point and the axes as vectors, which leaves the translation out
// of them. x and y are scaled separately, since the framebuffer may stretch the canvas's screen
// unevenly.
Affine UiRenderer::Impl::ToFramebuffer(const UIFrame& f) const {
  Vector3 o = f.toScreen.MultiplyPoint3x4({0, 0, 0});
  Vector3 ax = f.toScreen.MultiplyVector({1, 0, 0});
  Vector3 ay = f.toScreen.MultiplyVector({0, 1, 0});
  return {o.x * toFbX, o.y * toFbY, ax.x * toFbX, ax.y * toFbY, ay.x * toFbX, ay.y * toFbY};
}

ClipRect UiRenderer::Impl::BoundsOf(const UIFrame& f) const {
  Affine a = ToFramebuffer(f);
  const float x0 = -f.pivot.x * f.size.x, y0 = -f.pivot.y * f.size.y;
  const float xs[2] = {x0, x0 + f.size.x}, ys[2] = {y0, y0 + f.size.y};
  float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
  for (float x : xs)
    for (float y : ys) {
      float px, py;
      a.Apply(x, y, px, py);
      minX = std::min(minX, px);
      maxX = std::max(maxX, px);
      minY = std::min(minY, py);
      maxY = std::max(maxY, py);
    }
  ClipRect r;
  r.x = static_cast<int>(std::floor(minX));
  r.y = static_cast<int>(std::floor(minY));
  r.width = std::max(0, static_cast<int>(std::ceil(maxX)) - r.x);
  r.height = std::max(0, static_cast<int>(std::ceil(maxY)) - r.y);
  return r;
}

namespace {
// The alpha below `go`: its enabled groups on top of what came from above (EffectiveAlpha's rule).
float GroupAlpha(const GameObject& go, float parentAlpha) {
  // Under a parent alpha of 0.5, a group of 0.8 gives 0.4. With ignoreParentGroups it gives 0.8,
  // and the loop stops there, so groups later on the same object are not multiplied in.
  float own = 1;
  bool restart = false;
  for (auto& c : go.components()) {
    if (!c->IsAlive() || !c->enabled()) continue;
    if (auto* g = ComponentCast<const CanvasGroup>(c.get())) {
      own *= Mathf::Clamp01(g->alpha);
      if (g->ignoreParentGroups) {
        restart = true;
        break;
      }
    }
  }
  return restart ? own : parentAlpha * own;
}

// A renderer whose mesh is still null counts too, because EmitMeshes gives it the chance to build
// one in WillRender.
bool HasDrawableMesh(const GameObject& go) {
  for (auto& c : go.components())
    if (c->IsAlive() && c->enabled())
      if (ComponentCast<const MeshRenderer>(c.get())) return true;
  return false;
}
}  // namespace

// The child's own groups are folded in here, so the alpha that VisitContent receives is already
// complete for the object it visits. Prepare does the same for a canvas through EffectiveAlpha.
void UiRenderer::Impl::VisitChild(GameObject& child, const UIFrame& parent, float parentAlpha) {
  if (!child.IsAlive() || !child.activeSelf()) return;
  VisitContent(child, UILayout::Child(parent, child.transform()), GroupAlpha(child, parentAlpha));
}

// An object with an enabled MeshRenderer takes its whole subtree into the 3D pass, and no 2D
// element on or below it is visited. The frame is taken by value because a button's feedback scale
// changes it for this object and its children, not for its siblings.
void UiRenderer::Impl::VisitContent(GameObject& go, UIFrame f, float alpha) {
  if (HasDrawableMesh(go)) {
    // Alpha works as a switch for meshes: it is not passed on, so a panel at 0.5 still submits
    // them like one at 1.
    if (alpha > 0) EmitMeshes(go);  // a faded-out panel hides its 3D too
    return;
  }
  // A separate pass before drawing: the button's scale must be in `f` before `a` is computed,
  // whatever the order of the components on the object.
  const ScrollView* clipper = nullptr;
  for (auto& c : go.components()) {
    if (!c->IsAlive() || !c->enabled()) continue;
    if (auto* b = ComponentCast<const Button>(c.get())) {
      // Scales about the pivot: the origin of the element's own space.
      if (float s = b->FeedbackScale(); s != 1)
        f.toScreen = f.toScreen * Matrix4x4::TRS({}, Quaternion::identity(), {s, s, s});
    } else if (auto* sv = ComponentCast<const ScrollView>(c.get())) {
      if (sv->ClipsContent()) clipper = sv;
    }
  }
  // At zero alpha just the object's own drawing is skipped. The children are still walked, since a
  // group below with ignoreParentGroups may be visible again.
  if (alpha > 0) {
    const Affine a = ToFramebuffer(f);
    const RectF local{-f.pivot.x * f.size.x, -f.pivot.y * f.size.y, f.size.x, f.size.y};
    for (auto& c : go.components()) {
      if (!c->IsAlive() || !c->enabled()) continue;
      Component* p = c.get();
      if (auto* img = ComponentCast<const Image>(p))
        DrawImage(*img, a, local, alpha);
      else if (auto* txt = ComponentCast<const Text>(p))
        DrawText(*txt, a, alpha);
      else if (auto* bar = ComponentCast<const ProgressBar>(p))
        DrawBar(*bar, a, local, alpha);
    }
  }
  // The object's own image and text were drawn above under the outer clip; the new clip applies to
  // its children alone.
  const int outerClip = clip;
  if (clipper) {
    ClipRect r = BoundsOf(f);
    if (clip >= 0) {
      const ClipRect& o = clips[static_cast<size_t>(clip)];
      // Nested clips intersect. A rect from 0 to 100 inside one from 60 to 160 becomes x 60, width
      // 40. The far edges are taken before r.x and r.y move, and disjoint rects end at size 0, as
      // glScissor rejects negative sizes.
      int x1 = std::min(r.x + r.width, o.x + o.width), y1 = std::min(r.y + r.height, o.y + o.height);
      r.x = std::max(r.x, o.x);
      r.y = std::max(r.y, o.y);
      r.width = std::max(0, x1 - r.x);
      r.height = std::max(0, y1 - r.y);
    }
    clips.push_back(r);
    clip = static_cast<int>(clips.size()) - 1;
  }
  // Children added while drawing (none should be) wait for the next frame.
  const auto& kids = go.transform().children();
  const size_t n = kids.size();
  for (size_t i = 0; i < n; ++i) VisitChild(*kids[i]->gameObject(), f, alpha);
  clip = outerClip;
}

void UiRenderer::Impl::EmitMeshes(GameObject& go) {
  // Filtering starts at `first`, so the ranges that earlier commands hold in the list are not
  // disturbed.
  const size_t first = meshList.size();
  go.GetComponentsInChildren<MeshRenderer>(meshList);
  // A mesh built on demand is built now, before it is signed and drawn.
  auto keep =
      std::remove_if(meshList.begin() + static_cast<std::ptrdiff_t>(first), meshList.end(), [](MeshRenderer* r) {
        if (!r->enabled()) return true;
        r->WillRender();
        return !r->mesh;
      });
  meshList.erase(keep, meshList.end());
  const int added = static_cast<int>(meshList.size() - first);
  if (added == 0) return;
  // Merging just adds to the count. That is right because entries join meshList in command order,
  // so when the last command is a mesh run it ends exactly where the new entries begin.
  if (!commands.empty() && commands.back().kind == Command::Meshes && commands.back().clip == clip) {
    commands.back().count += added;
    return;
  }
  commands.push_back({Command::Meshes, static_cast<int>(first), added, clip});
}

// ---- 2D output -----------------------------------------------------------------------------

Command& UiRenderer::Impl::QuadCommand() {
  // Extends the last command while kind and clip match, which keeps draw calls few without
  // changing the paint order. A new command takes its first quad from the vertices pushed so far.
  if (commands.empty() || commands.back().kind != Command::Quads || commands.back().clip != clip)
    commands.push_back({Command::Quads, static_cast<int>(vertices.size() / 4), 0, clip});
  return commands.back();
}

// Appends four vertices, or none if the quad is empty or wholly outside clipMin..clipMax. Those
// bounds are in the element's own units, and callers pass -1e30 and 1e30 for no cut.
void UiRenderer::Impl::Quad(const Affine& a, const QuadSpec& in, Rgba c, float clipMin, float clipMax, float edge) {
  QuadSpec q = in;
  if (q.x1 <= q.x0 || q.y1 <= q.y0) return;
  // A horizontal fill cuts the quad, and its texels with it.
  if (q.x0 < clipMin || q.x1 > clipMax) {
    const float nx0 = std::max(q.x0, clipMin), nx1 = std::min(q.x1, clipMax);
    if (nx1 <= nx0) return;
    // Texels per unit, taken before the corners move. A quad from 0 to 100 showing u 0 to 50 and
    // cut at 40 has du 0.5, so u1 drops by 60 * 0.5 to 20 and the picture is cropped, not
    // squeezed.
    const float du = (q.u1 - q.u0) / (q.x1 - q.x0);
    q.u0 += (nx0 - q.x0) * du;
    q.u1 -= (q.x1 - nx1) * du;
    q.x0 = nx0;
    q.x1 = nx1;
  }
  // Must come before the vertices are pushed, or a newly opened command would start one quad too
  // late.
  QuadCommand().count++;
  const float iu = 1.0f / atlasW, iv = 1.0f / atlasH;
  // Corners run lower left, upper left, upper right, lower right. GrowIndices joins 0-1-2 and
  // 0-2-3, so another order here would fold the quad.
  const float xs[4] = {q.x0, q.x0, q.x1, q.x1}, ys[4] = {q.y0, q.y1, q.y1, q.y0};
  const float us[4] = {q.u0, q.u0, q.u1, q.u1}, vs[4] = {q.v0, q.v1, q.v1, q.v0};
  for (int k = 0; k < 4; ++k) {
    UiVertex v;
    a.Apply(xs[k], ys[k], v.x, v.y);
    v.u = us[k] * iu;
    v.v = vs[k] * iv;
    v.r = c.r;
    v.g = c.g;
    v.b = c.b;
    v.a = c.a;
    v.edge = edge;
    vertices.push_back(v);
  }
}

void UiRenderer::Impl::Solid(const Affine& a, const RectF& r, Rgba c) {
  const UiAtlasRect& s = sprites.solid();
  // All four corners use the middle of the solid cell, so the field is constant over the
  // rectangle. Its edges come from the geometry and get no ramp from the shader.
  const float u = static_cast<float>(s.x) + s.width * 0.5f, v = static_cast<float>(s.y) + s.height * 0.5f;
  Quad(a, {r.xMin(), r.yMin(), r.xMax(), r.yMax(), u, v, u, v}, c, -1e30f, 1e30f);
}

void UiRenderer::Impl::Sprite(const Affine& a, const UiSprite& s, const RectF& r, Rgba c, float clipMin,
                              float clipMax) {
  if (r.width <= 0 || r.height <= 0) return;
  // The cell's padding is drawn around the rect, at the rect's scale.
  const float box = static_cast<float>(s.cell.width - 2 * s.pad);
  // For a cell 72 texels wide with pad 4, the inner box is 64. On a rect 128 wide the padding
  // becomes 4 * 128 / 64 = 8 units a side, and the inner 64 texels land exactly on the rect. The
  // box is measured from the width for both axes, so the cell is taken as square.
  const float ex = static_cast<float>(s.pad) * r.width / box, ey = static_cast<float>(s.pad) * r.height / box;
  const UiAtlasRect& cell = s.cell;
  Quad(a,
       {r.xMin() - ex, r.yMin() - ey, r.xMax() + ex, r.yMax() + ey, static_cast<float>(cell.x),
        static_cast<float>(cell.y + cell.height), static_cast<float>(cell.x + cell.width), static_cast<float>(cell.y)},
       c, clipMin, clipMax);
}

void UiRenderer::Impl::NineSlice(const Affine& a, const UiSprite& s, const RectF& r, float radius, Rgba c,
                                 float clipMin, float clipMax) {
  if (r.width <= 0 || r.height <= 0) return;
  // Keeps opposite corners from overlapping: radius 16 on a 20 by 100 rect becomes 10. The middle
  // column is then empty, and Quad drops its pieces.
  radius = std::min({radius, r.width * 0.5f, r.height * 0.5f});
  if (radius <= 0) return;
  const float k = radius / static_cast<float>(s.corner);  // element units per texel in the corners
  const float pad = static_cast<float>(s.pad) * k;
  // The texel border takes in the padding and the corner, while `radius` in element units covers
  // the corner alone; the padding lies outside the rect. With corner 40, pad 8 and radius 10, k is
  // 0.25, the padding is 2 units wide and the cut lies 48 texels into the cell.
  const float edge = static_cast<float>(s.pad + s.corner);
  const UiAtlasRect& cell = s.cell;
  const float xs[4] = {r.xMin() - pad, r.xMin() + radius, r.xMax() - radius, r.xMax() + pad};
  const float ys[4] = {r.yMin() - pad, r.yMin() + radius, r.yMax() - radius, r.yMax() + pad};
  const float cx = static_cast<float>(cell.x), cy = static_cast<float>(cell.y);
  const float cw = static_cast<float>(cell.width), ch = static_cast<float>(cell.height);
  const float us[4] = {cx, cx + edge, cx + cw - edge, cx + cw};
  const float vs[4] = {cy + ch, cy + ch - edge, cy + edge, cy};  // texel rows grow downwards
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col)
      Quad(a, {xs[col], ys[row], xs[col + 1], ys[row + 1], us[col], vs[row], us[col + 1], vs[row + 1]}, c, clipMin,
           clipMax);
}

void UiRenderer::Impl::DrawImage(const Image& img, const Affine& a, const RectF& local, float alpha) {
  Color color = img.color;
  color.a *= alpha;
  if (color.a <= 0) return;
  const Rgba c = ToRgba(color);
  // The filled part, in the same space as `local` (what Image::FilledRect answers).
  float clipMin = -1e30f, clipMax = 1e30f;
  // Plain rectangles are drawn at the reduced `shown` size. Sprites keep the full `local` rect and
  // are cut by clipMin and clipMax, so their corners and artwork do not shrink as the fill
  // changes.
  RectF shown = local;
  if (img.fillMethod == ImageFill::Horizontal) {
    // With local from -100 to 100 and a fraction of 0.25, w is 50: filling from the right shows
    // 50..100, from the left -100..-50.
    const float w = local.width * img.ShownFraction();
    if (img.fillOrigin == FillOrigin::Right) {
      shown.x = local.xMax() - w;
      clipMin = shown.x;
    } else {
      clipMax = local.xMin() + w;
    }
    shown.width = w;
    if (w <= 0) return;
  }
  if (img.sprite.empty()) {
    Solid(a, shown, c);
    return;
  }
  const UiSprite* s = sprites.Find(img.sprite);
  if (!s) {
    // Images are drawn anew each frame, so without this list one misspelt name would fill the log.
    // A name is reported once per successful Init.
    if (std::find(warned.begin(), warned.end(), img.sprite) == warned.end()) {
      warned.push_back(img.sprite);
      Log::Warning("ui: unknown sprite \"" + img.sprite + "\" (drawn as a plain rectangle)");
    }
    Solid(a, shown, c);
    return;
  }
  if (s->nineSlice)
    NineSlice(a, *s, local, UiRenderer::kRoundedRadius, c, clipMin, clipMax);
  else
    Sprite(a, *s, local, c, clipMin, clipMax);
}

void UiRenderer::Impl::DrawBar(const ProgressBar& bar, const Affine& a, const RectF& local, float alpha) {
  const UiSprite* s = sprites.Find("rounded");
  if (!s) return;
  Color bg = bar.backgroundColor, fill = bar.fillColor;
  bg.a *= alpha;
  fill.a *= alpha;
  if (bg.a > 0) NineSlice(a, *s, local, UiRenderer::kRoundedRadius, ToRgba(bg), -1e30f, 1e30f);
  // The fill runs in a track inset from the background, so the background rims it.
  const float inset = std::min(8.0f, local.height * 0.12f);
  // A 200 by 40 bar has an inset of 4.8 and a track of 190.4 by 30.4, so a value of 0.5 fills 95.2
  // units. From about 67 units of height the inset stays at 8.
  RectF track{local.x + inset, local.y + inset, local.width - 2 * inset, local.height - 2 * inset};
  const float w = track.width * Mathf::Clamp01(bar.value);
  if (fill.a <= 0 || w <= 0 || track.height <= 0) return;
  // The fill is a whole rounded shape of width w, not a cut one, so both its ends are round.
  // NineSlice reduces the radius when w gets small.
  NineSlice(a, *s, {track.x, track.y, w, track.height}, UiRenderer::kRoundedRadius, ToRgba(fill), -1e30f, 1e30f);
}

void UiRenderer::Impl::DrawText(const Text& t, const Affine& a, float alpha) {
  if (!font.ready() || t.text.empty() || t.fontSize <= 0) return;
  Color color = t.color;
  color.a *= alpha;
  // The face's colour decides for the whole text: if it is fully transparent, the outline is not
  // drawn either.
  if (color.a <= 0) return;
  const float scale = Font::Scale(t.fontSize);
  const float lineHeight = t.LineHeight();
  // For a line height of 60 and capitals 35 high, the baseline sits 12.5 + 35 = 47.5 below the
  // line's top, leaving 12.5 under it.
  const float cap = Font::kBakedCapHeight * scale;
  const int lines = t.LineCount();
  // Lays out the whole text once in one colour, moved by (dx, dy) and with the given field value
  // as its edge. Each rim copy and the face go through it, so they line up glyph for glyph.
  auto glyphs = [&](Rgba c, float dx, float dy, float edge) {
    for (int i = 0; i < lines; ++i) {
      std::string_view line = t.Line(i);
      if (line.empty()) continue;
      const Vector2 topLeft = t.LineTopLeft(i, font.Measure(line, t.fontSize));
      // Capitals centred in the line box.
      const float baseline = topLeft.y - (lineHeight - cap) * 0.5f - cap + dy;
      float pen = topLeft.x + dx;
      uint32_t prev = 0;
      for (size_t k = 0; k < line.size();) {
        // NextCodepoint moves k forward, which is why the loop has no step of its own.
        const uint32_t cp = Font::NextCodepoint(line, k);
        const FontGlyph* g = font.Find(cp);
        // A character without a glyph takes no room and leaves `prev` alone, so kerning is looked
        // up between its neighbours.
        if (!g) continue;
        pen += font.Kerning(prev, cp) * scale;
        prev = cp;
        // Glyphs with nothing to draw skip the quad but still advance the pen below.
        if (g->visible) {
          const float x0 = pen + g->xoff * scale, y1 = baseline - g->yoff * scale;
          const float x1 = x0 + static_cast<float>(g->cell.width) * scale;
          const float y0 = y1 - static_cast<float>(g->cell.height) * scale;
          Quad(a,
               {x0, y0, x1, y1, static_cast<float>(g->cell.x), static_cast<float>(g->cell.y + g->cell.height),
                static_cast<float>(g->cell.x + g->cell.width), static_cast<float>(g->cell.y)},
               c, -1e30f, 1e30f, edge);
        }
        pen += g->advance * scale;
      }
    }
  };
  if (t.outlineWidth > 0 && t.outlineColor.a > 0) {
    // The rim, under the text: the glyphs in the outline's colour, grown by its width.
    Color rim = t.outlineColor;
    rim.a *= alpha;
    const Rgba rc = ToRgba(rim);
    // The width in baked texels: 2 units at scale 0.5 are 4 texels. The field falls by 127 /
    // kGlyphSpread per texel outwards, so were the spread 8, the edge would be (128 - 63.5) / 255,
    // about 0.253 instead of 0.502.
    const float texels = t.outlineWidth / scale;
    if (texels <= Font::kGlyphSpread - 1) {
      // Within the glyphs' distance field (a texel kept for the edge's ramp): one copy whose
      // edge sits that far out. Every rim copy is drawn before any fill, so a glyph's rim never
      // covers its neighbour's face.
      glyphs(rc, 0, 0, (128.0f - texels * 127.0f / Font::kGlyphSpread) / 255.0f);
    } else {
      // Wider than the field reaches: copies shifted round a circle.
      constexpr int kSteps = 12;
      // The copies stand 30 degrees apart and all use the normal edge. Such a text costs 13 quads
      // per visible glyph, face included, against 2 for the field rim.
      for (int s = 0; s < kSteps; ++s) {
        const float angle = 6.2831853f * static_cast<float>(s) / kSteps;
        glyphs(rc, std::cos(angle) * t.outlineWidth, std::sin(angle) * t.outlineWidth, kFieldEdge);
      }
    }
  }
  glyphs(ToRgba(color), 0, 0, kFieldEdge);
}

// ---- drawing ---------------------------------------------------------------------------------

void UiRenderer::Impl::SetState() {
  glViewport(0, 0, fbWidth, fbHeight);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  // A negative scale mirrors a quad and reverses its winding, and culling would make it vanish.
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  // The source factor is GL_ONE because the shader has already multiplied the colour by alpha;
  // GL_SRC_ALPHA would apply it twice and darken soft edges.
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(program);
  glUniform2f(screenLoc, static_cast<float>(fbWidth), static_cast<float>(fbHeight));
  glUniform1i(atlasLoc, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glBindVertexArray(vao);
}

// Rebuilds the whole buffer for the new capacity. Quad 2 starts at vertex 8 and gets 8, 9, 10, 8,
// 10, 11. It leaves no vertex array bound, so a caller that draws next must bind `vao` again, as
// SetState does.
void UiRenderer::Impl::GrowIndices(size_t quadCount) {
  iboQuads = quadCount;
  indexScratch.resize(iboQuads * 6);
  for (size_t q = 0; q < iboQuads; ++q) {
    const uint32_t b = static_cast<uint32_t>(q * 4);
    const uint32_t idx[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
    std::copy(idx, idx + 6, indexScratch.begin() + static_cast<std::ptrdiff_t>(q * 6));
  }
  glBindVertexArray(vao);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexScratch.size() * sizeof(uint32_t)),
               indexScratch.data(), GL_STATIC_DRAW);
  glBindVertexArray(0);
}

void UiRenderer::Impl::Execute(Renderer& meshes, int& drawCalls, int& meshBatches, double& submitMs) {
  auto start = Clock::now();
  const size_t quadCount = vertices.size() / 4;
  if (quadCount > 0) {
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    // At least doubling keeps a slowly growing UI from reallocating often: from 4096, a need of
    // 5000 gives 8192 and a need of 10000 gives 10000.
    if (quadCount > vboQuads) vboQuads = std::max(quadCount, vboQuads * 2);
    // Orphaned each frame, so the driver need not wait for last frame's draws.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vboQuads * 4 * sizeof(UiVertex)), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vertices.size() * sizeof(UiVertex)), vertices.data());
    if (quadCount > iboQuads) GrowIndices(std::max(quadCount, iboQuads * 2));
  }
  bool stateSet = false;
  int scissor = -2;  // what the GL scissor state holds: -1 off, >= 0 a clip rect
  for (const Command& cmd : commands) {
    if (cmd.count == 0) continue;
    if (cmd.kind == Command::Quads && !stateSet) {
      SetState();
      stateSet = true;
    }
    // Set before either kind is drawn, as DrawScreenSpaceMeshes is given no clip and the meshes
    // depend on the GL scissor state.
    if (cmd.clip != scissor) {
      if (cmd.clip < 0) {
        glDisable(GL_SCISSOR_TEST);
      } else {
        const ClipRect& r = clips[static_cast<size_t>(cmd.clip)];
        glEnable(GL_SCISSOR_TEST);
        glScissor(r.x, r.y, r.width, r.height);
      }
      scissor = cmd.clip;
    }
    if (cmd.kind == Command::Quads) {
      // The offset is in bytes: six 32-bit indices per quad, so a command with first 10 and count
      // 3 starts at byte 240 and draws 18 indices.
      glDrawElements(GL_TRIANGLES, cmd.count * 6, GL_UNSIGNED_INT,
                     reinterpret_cast<void*>(static_cast<uintptr_t>(cmd.first) * 6 * sizeof(uint32_t)));
      ++drawCalls;
    } else {
      // The clock stops around the mesh pass, so submitMs holds the UI's own time and not the 3D
      // renderer's.
      submitMs += MillisecondsSince(start);
      meshes.DrawScreenSpaceMeshes(meshList.data() + cmd.first, cmd.count, fbWidth, fbHeight);
      start = Clock::now();
      ++meshBatches;
      stateSet = false;  // the 3D pass has its own program, buffers and depth state
      // -2 matches no clip, so the next command sets the scissor afresh whatever the mesh pass
      // left behind.
      scissor = -2;
    }
  }
  // These would leak into the next frame's drawing: a scissor limits glClear too, and with the
  // depth mask off the depth buffer would not be cleared.
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glBindVertexArray(0);
  submitMs += MillisecondsSince(start);
}

void UiRenderer::Render(Scene& scene, int width, int height, Renderer& meshes) {
  Prepare(scene, width, height);
  Submit(meshes);
}

// Collects the frame without GL calls of its own. With no Impl or an empty framebuffer it returns
// with prepared_ false, and Submit then does nothing. Clearing the lists keeps their memory for
// the next frame.
void UiRenderer::Prepare(Scene& scene, int width, int height) {
  drawCalls_ = quads_ = meshBatches_ = 0;
  prepareMs_ = submitMs_ = 0;
  prepared_ = false;
  if (!impl_ || width <= 0 || height <= 0) return;
  const auto start = Clock::now();
  Impl& m = *impl_;
  m.vertices.clear();
  m.commands.clear();
  m.clips.clear();
  m.meshList.clear();
  m.canvases.clear();
  m.clip = -1;
  m.fbWidth = width;
  m.fbHeight = height;

  // The layout is normally current after the frame; a change made since then is laid out now.
  if (UISystem* ui = scene.FindSystem<UISystem>(); ui && ui->layoutDirty()) UI::SystemOf(scene).UpdateLayout();

  const auto& roots = scene.Roots();
  const size_t n = roots.size();
  for (size_t i = 0; i < n; ++i) m.FindCanvases(*roots[i]->gameObject());
  // Stable insertion sort by sort order (a handful of canvases; std::stable_sort may allocate).
  for (size_t i = 1; i < m.canvases.size(); ++i) {
    Canvas* c = m.canvases[i];
    size_t j = i;
    for (; j > 0 && m.canvases[j - 1]->sortOrder > c->sortOrder; --j) m.canvases[j] = m.canvases[j - 1];
    m.canvases[j] = c;
  }
  for (Canvas* c : m.canvases) {
    const UIFrame root = UILayout::RootFrame(*c);
    // A canvas laid out for a screen 1920 wide, drawn into 3840 pixels, gets a factor of 2. An
    // empty screen size falls back to 1 to avoid dividing by zero.
    m.toFbX = root.screen.x > 0 ? static_cast<float>(width) / root.screen.x : 1.0f;
    m.toFbY = root.screen.y > 0 ? static_cast<float>(height) / root.screen.y : 1.0f;
    GameObject& go = *c->gameObject();
    // Groups on the canvas's object and above it count too.
    m.VisitContent(go, root, EffectiveAlpha(go));
  }
  quads_ = static_cast<int>(m.vertices.size() / 4);
  prepareMs_ = MillisecondsSince(start);
  prepared_ = true;
}

// Adds what Submit would draw, in a fixed order. An unprepared frame adds a single zero byte.
void UiRenderer::Sign(FrameSignature& sig, Renderer& meshes) const {
  if (!prepared_) {
    sig.Add(uint8_t{0});
    return;
  }
  const Impl& m = *impl_;
  sig.Add(m.fbWidth);
  sig.Add(m.fbHeight);
  static_assert(sizeof(UiVertex) == 6 * sizeof(float), "a vertex without padding");
  sig.AddArray(m.vertices.data(), m.vertices.size());
  sig.Add(static_cast<uint64_t>(m.commands.size()));
  // Added field by field because Command has padding after its one-byte kind. Those bytes have no
  // defined value and could make equal frames sign differently.
  for (const Command& c : m.commands) {
    sig.Add(c.kind);
    sig.Add(c.first);
    sig.Add(c.count);
    sig.Add(c.clip);
  }
  static_assert(sizeof(ClipRect) == 4 * sizeof(int));
  sig.AddArray(m.clips.data(), m.clips.size());
  meshes.SignScreenSpaceMeshes(m.meshList.data(), static_cast<int>(m.meshList.size()), sig);
}

// Clearing prepared_ makes a second call draw nothing until the next Prepare, so the counters are
// not added to twice.
void UiRenderer::Submit(Renderer& meshes) {
  if (!prepared_) return;
  prepared_ = false;
  impl_->Execute(meshes, drawCalls_, meshBatches_, submitMs_);
}

}  // namespace ng
