// SceneShaders: the GLSL ES 3.00 programs of the 3D passes and the per-instance data they read.
//
//   ScenePrograms p;
//   if (!p.Build(error)) ...;                   // after the context is current
//   const SceneProgram& lit = p.lit[int(ShadowQuality::Soft)];
//   glUseProgram(lit.program); glUniformMatrix4fv(lit.viewProj, ...);
//   p.Destroy();
//
// The look: flat low-poly shading. Lighting is worked out per vertex (every face of a primitive
// has its own vertices and normal, so that is exact for a directional light and costs the
// software rasterizer nothing per pixel); only the shadow lookup runs per fragment.
//   colour = base * (hemisphere ambient + light * max(N.L, 0) * shadow) + emission
// where base = instance colour * vertex colour. Unlit instances draw base + emission.
//
// Per-instance attributes (one InstanceData each, from a dynamic buffer): locations 3..6 the
// model matrix columns, 7 the colour, 8 the emission (rgb) with the flags in w.
#pragma once
#include <GLES3/gl3.h>

#include <string>

namespace ng {

// Flags packed into InstanceData::emission[3].
enum InstanceFlags : int {
  kInstanceUnlit = 1,           // the colour as is
  kInstanceReceivesShadow = 2,  // samples the shadow map
  kInstanceUnlitByLight = 4,    // outside the light's culling mask: ambient only
};

struct InstanceData {
  float model[16];  // column-major, Math.h's Matrix4x4 layout
  float color[4];
  float emission[4];  // rgb added on top; w: InstanceFlags
};
static_assert(sizeof(InstanceData) == 24 * sizeof(float));

enum class ShadowQuality { None = 0, Hard = 1, Soft = 2 };

struct SceneProgram {
  GLuint program = 0;
  GLint viewProj = -1;
  GLint lightDir = -1;    // the direction light travels (unit)
  GLint lightColor = -1;  // colour x intensity x the direct share
  GLint sky = -1;         // ambient from above
  GLint ground = -1;      // ambient from below
  GLint shadowViewProj = -1;
  GLint shadowMap = -1;
  GLint shadowStrength = -1;
  GLint normalOffset = -1;
};

struct DepthProgram {
  GLuint program = 0;
  GLint viewProj = -1;
};

// Compiling a program costs the driver several milliseconds, so only what the chosen quality
// needs is built at start: the plain program (the UI's 3D models use it too), and with shadows on
// the soft-shadow one (the game's light) and the depth pass. Hard shadows are built the first time
// they are drawn.
struct ScenePrograms {
  SceneProgram lit[3];  // by ShadowQuality; program 0 until built
  DepthProgram depth;

  bool Build(bool shadows, std::string& error);
  // The program of that quality, built now when it was not; null (logged) when it fails.
  const SceneProgram* Lit(ShadowQuality q);
  // How many lit programs are built (for tests and the launch measure).
  int builtPrograms() const;
  void Destroy();

 private:
  bool BuildLit(int quality, std::string& error);
};

// Points the per-instance attributes of the bound vertex array at `firstInstance` of the bound
// GL_ARRAY_BUFFER (GLES 3.0 has no base instance, so each draw re-points them).
void PointInstanceAttributes(int firstInstance);
// Enables locations 3..8 as per-instance arrays on the bound vertex array (once per array).
void EnableInstanceAttributes();

}  // namespace ng
