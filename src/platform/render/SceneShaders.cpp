/*
 * Compiles the GL programs for the 3D passes from GLSL text and tells a vertex array how to read
 * one InstanceData per instance. The lit shader bodies are written once; WithShadows puts a header
 * in front of them for a quality, and BuildLit compiles the pair into that quality's slot of lit.
 * Build fills the slots needed at start, Lit fills one on first request, and Destroy empties them,
 * with program 0 meaning not built throughout. Attribute locations 3 to 8 must match between the
 * shaders, the two attribute functions and InstanceData's field order.
 */
#include "platform/render/SceneShaders.h"

#include <cstdint>
#include <string_view>

#include "core/Log.h"
#include "platform/render/Gl.h"

namespace ng {

namespace {

// Has no version line because WithShadows supplies it. Flags travel as a float, so 0.5 is added
// before truncating: 6.0 gives 6, bits 2 and 4. For the normal, an axis scaled by 2 has s2 = 4,
// and 1/4 * 2 = 1/2, the inverse scale; the 1e-12 floor avoids dividing by zero on a flattened
// axis. The shadow position is passed without a divide by w or a 0..1 remap, so uShadowViewProj
// must be affine and already include that remap.
constexpr const char* kLitVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 iModel0;
layout(location = 4) in vec4 iModel1;
layout(location = 5) in vec4 iModel2;
layout(location = 6) in vec4 iModel3;
layout(location = 7) in vec4 iColor;
layout(location = 8) in vec4 iEmission;

uniform mat4 uViewProj;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uSky;
uniform vec3 uGround;
#if SHADOWS
uniform mat4 uShadowViewProj;
uniform float uNormalOffset;
out vec3 vShadowPos;
#endif

out vec3 vAmbient;
out vec3 vDirect;
out float vAlpha;

void main() {
  mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
  vec4 world = model * vec4(aPos, 1.0);
  gl_Position = uViewProj * world;
  vec4 base = iColor * aColor;
  vAlpha = base.a;
  int flags = int(iEmission.w + 0.5);
  vec3 n = vec3(0.0, 1.0, 0.0);
  if ((flags & 1) != 0) {
    vAmbient = base.rgb + iEmission.rgb;
    vDirect = vec3(0.0);
  } else {
    // The inverse transpose of a rotation-and-scale matrix, without inverting: divide by the
    // squared scale of each axis before turning.
    mat3 m = mat3(model);
    vec3 s2 = max(vec3(dot(m[0], m[0]), dot(m[1], m[1]), dot(m[2], m[2])), vec3(1e-12));
    n = normalize(m * (aNormal / s2));
    vAmbient = base.rgb * mix(uGround, uSky, n.y * 0.5 + 0.5) + iEmission.rgb;
    float ndl = (flags & 4) != 0 ? 0.0 : max(dot(n, -uLightDir), 0.0);
    vDirect = base.rgb * uLightColor * ndl;
  }
#if SHADOWS
  if ((flags & 2) != 0 && (flags & 1) == 0) {
    // Pushed out along the normal by about a texel: no acne on faces that meet the light at a slant.
    vec4 s = uShadowViewProj * vec4(world.xyz + n * uNormalOffset, 1.0);
    vShadowPos = s.xyz;
  } else {
    vShadowPos = vec3(0.5, 0.5, -1.0);  // in front of everything: fully lit
  }
#endif
}
)";

// GLSL ES 3.00 gives sampler2DShadow no default precision, so that statement is required. Strength
// 0.6 in full shadow gives lit = 0.4, applied to the direct part only.
constexpr const char* kLitFragment = R"(
precision highp float;
precision mediump sampler2DShadow;

in vec3 vAmbient;
in vec3 vDirect;
in float vAlpha;
#if SHADOWS
in vec3 vShadowPos;
uniform sampler2DShadow uShadowMap;
uniform float uShadowStrength;
#endif

out vec4 oColor;

void main() {
  float lit = 1.0;
#if SHADOWS
  // One lookup: the map's filter (linear for soft shadows: four texels compared and blended,
  // an edge about a texel wide; nearest for hard ones) does the rest. Every tap is paid on every
  // lit pixel by a software rasterizer (it runs both sides of a branch), so there is one.
  // Faces turned from the light and unlit ones have no direct part for it to darken.
  lit = mix(1.0, textureLod(uShadowMap, vShadowPos, 0.0), uShadowStrength);
#endif
  oColor = vec4(vAmbient + vDirect * lit, vAlpha);
}
)";

// Uses the lit shader's locations for position and matrix, so one vertex array layout serves both
// passes.
constexpr const char* kDepthVertex = R"(#version 300 es
layout(location = 0) in vec3 aPos;
layout(location = 3) in vec4 iModel0;
layout(location = 4) in vec4 iModel1;
layout(location = 5) in vec4 iModel2;
layout(location = 6) in vec4 iModel3;
uniform mat4 uViewProj;
void main() {
  gl_Position = uViewProj * (mat4(iModel0, iModel1, iModel2, iModel3) * vec4(aPos, 1.0));
}
)";

constexpr const char* kDepthFragment = R"(#version 300 es
precision mediump float;
void main() {}
)";

// The version directive must come first. SHADOWS is 1 for hard and 2 for soft, yet the bodies only
// test for non-zero, so both compile the same code. One digit is written, so quality must stay
// within 0..9.
std::string WithShadows(int quality, const char* body) {
  std::string s = "#version 300 es\n#define SHADOWS ";
  s += static_cast<char>('0' + quality);
  s += '\n';
  s += body;
  return s;
}

}  // namespace

// q indexes both arrays unchecked and must be 0..2. Uniforms absent from a variant get location
// -1, which glUniform calls ignore.
bool ScenePrograms::BuildLit(int q, std::string& error) {
  static constexpr const char* kLabels[3] = {"scene (no shadows)", "scene (hard shadows)", "scene (soft shadows)"};
  SceneProgram& p = lit[q];
  p.program = gl::BuildProgram(WithShadows(q, kLitVertex), WithShadows(q, kLitFragment), kLabels[q], error);
  if (!p.program) return false;
  p.viewProj = glGetUniformLocation(p.program, "uViewProj");
  p.lightDir = glGetUniformLocation(p.program, "uLightDir");
  p.lightColor = glGetUniformLocation(p.program, "uLightColor");
  p.sky = glGetUniformLocation(p.program, "uSky");
  p.ground = glGetUniformLocation(p.program, "uGround");
  p.shadowViewProj = glGetUniformLocation(p.program, "uShadowViewProj");
  p.shadowMap = glGetUniformLocation(p.program, "uShadowMap");
  p.shadowStrength = glGetUniformLocation(p.program, "uShadowStrength");
  p.normalOffset = glGetUniformLocation(p.program, "uNormalOffset");
  // A sampler's unit is stored in the program, so setting it once is enough, but the program must
  // be current. It stays bound afterwards.
  if (p.shadowMap >= 0) {
    glUseProgram(p.program);
    glUniform1i(p.shadowMap, 1);  // texture unit 1: unit 0 stays the UI's
  }
  return true;
}

bool ScenePrograms::Build(bool shadows, std::string& error) {
  // The plain program draws the UI's 3D models whatever the setting.
  if (!BuildLit(static_cast<int>(ShadowQuality::None), error) ||
      (shadows && !BuildLit(static_cast<int>(ShadowQuality::Soft), error))) {
    // Drops whatever was already built, so a failed Build leaves every slot at 0.
    Destroy();
    return false;
  }
  if (shadows) {
    depth.program = gl::BuildProgram(kDepthVertex, kDepthFragment, "shadow depth", error);
    if (!depth.program) {
      Destroy();
      return false;
    }
    depth.viewProj = glGetUniformLocation(depth.program, "uViewProj");
  }
  glUseProgram(0);
  return true;
}

// A failure is not remembered: the next call compiles and logs again. Building may change the
// current program, so bind after calling this.
const SceneProgram* ScenePrograms::Lit(ShadowQuality quality) {
  const int q = static_cast<int>(quality);
  if (lit[q].program) return &lit[q];
  std::string error;
  if (!BuildLit(q, error)) {
    Log::Error("Renderer: " + error);
    return nullptr;
  }
  return &lit[q];
}

int ScenePrograms::builtPrograms() const {
  int n = 0;
  for (const SceneProgram& p : lit) n += p.program ? 1 : 0;
  return n;
}

// Resetting each slot makes a second call harmless and lets Lit build again.
void ScenePrograms::Destroy() {
  for (SceneProgram& p : lit) {
    if (p.program) glDeleteProgram(p.program);
    p = SceneProgram{};
  }
  if (depth.program) glDeleteProgram(depth.program);
  depth = DepthProgram{};
}

// Divisor 1 advances these once per instance, while locations 0 to 2 keep advancing per vertex.
void EnableInstanceAttributes() {
  for (GLuint loc = 3; loc <= 8; ++loc) {
    glEnableVertexAttribArray(loc);
    glVertexAttribDivisor(loc, 1);
  }
}

// The pointer argument is a byte offset into the bound buffer. For firstInstance 10 the base is 10
// * 96 = 960, and the colour (i = 4, location 7) starts at 960 + 64 = 1024.
void PointInstanceAttributes(int firstInstance) {
  const auto base = static_cast<uintptr_t>(firstInstance) * sizeof(InstanceData);
  constexpr GLsizei stride = sizeof(InstanceData);
  for (GLuint i = 0; i < 6; ++i)
    glVertexAttribPointer(3 + i, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(base + i * 4 * sizeof(float)));
}

}  // namespace ng
