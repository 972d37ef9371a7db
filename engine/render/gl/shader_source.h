#pragma once
// GLSL text of the forward renderer: the wrapper around material bodies (standard or custom),
// the shadow/depth variant, and the post-processing passes.
#include <string>

namespace eng::gl {

// The array limits of the material shaders, declared here only: the GLSL sees them through
// limit_defines(), which is part of every material's defines.
// Every light of a view sits once in one uniform block (in the view's light order, the first
// kMaxViewLights); a draw names the ones that reach it by index, up to kMaxDrawLights, and an
// instanced copy names its own, up to kInstanceLights (a byte each, one uvec4 per copy). The
// fragment stage tests each named light's range itself, so how draws are grouped changes no light.
constexpr int kMaxViewLights = 128;
constexpr int kMaxDrawLights = 32;
constexpr int kInstanceLights = 16;
constexpr int kLightVec4s = 5;  // vec4s one light takes in the view's block
// The binding point of the view's light block.
constexpr unsigned kLightBlockBinding = 0;
// Decals a draw projects into its own lighting (normal and ORM textures).
constexpr int kMaxDrawDecals = 8;
// The positional shadow atlas is a square of tiles; the directional light has a map of its own.
constexpr int kShadowAtlasSide = 4;
constexpr int kMaxShadowViews = kShadowAtlasSide * kShadowAtlasSide + 1;

// "#define MAX_LIGHTS 128" and the like for the limits above, and ENG_PI (a name no material body takes).
std::string limit_defines();

// The parts of a material body: shared declarations (uniforms, helpers) and the two functions,
// each with the line it started on in the original text.
struct BodyParts {
  std::string shared;
  std::string vertex_fn;    // "void vertex() {...}" or empty
  std::string fragment_fn;  // "void fragment() {...}" or empty
  int vertex_line = 1, fragment_line = 1;
};
BodyParts split_body(const std::string& glsl);

// `defines` is a block of "#define X" lines.
std::string build_vertex(const BodyParts& body, const std::string& defines);
std::string build_fragment(const BodyParts& body, const std::string& defines);

// The standard material written as a body against the same built-ins.
const std::string& standard_body();

// Full-screen passes.
const char* fullscreen_vs();
const char* post_fs();      // tone mapping, glow composite, adjustments, sRGB out
const char* bright_fs();    // glow: threshold
const char* blur_fs();      // glow: separable gaussian
const char* decal_vs();
const char* decal_fs();

}  // namespace eng::gl
