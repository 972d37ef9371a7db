/*
 * Assembles the full GLSL text of the vertex and fragment stages from a shader body and fixed
 * pieces held as strings. split_body() cuts vertex() and fragment() out of the body;
 * build_vertex() and build_fragment() then join header, defines, declarations, shared text, the
 * cut function and a fixed main(), in that order, since GLSL needs a name declared before its use.
 * The body's functions take no parameters, so main() exchanges values with them through global
 * variables. The stages meet in v_ variables that both sides declare alike. #line directives keep
 * the driver's error lines pointing into the body.
 */
#include "engine/render/gl/shader_source.h"

#include "engine/render/gl/skinning.h"

#include <algorithm>
#include <regex>
#include <cstdio>

#include "engine/core/math_constants.h"

namespace eng::gl {

namespace {

// Finds "void name()" followed by a braced body; removes it from `text` (keeping its newlines)
// and returns it with its first line number.
std::string take_function(std::string& text, const char* name, int& line_out) {
  // `name` goes into the pattern unescaped, so it has to be a plain identifier. Whitespace and
  // line breaks may stand between the parts, but the parentheses must be empty: "void
  // vertex(void)" is not found, and neither is "void vertex_wave()".
  std::regex re(std::string(R"(\bvoid\s+)") + name + R"(\s*\(\s*\)\s*\{)");
  std::smatch m;
  // When the function is absent, `text` and `line_out` stay as they were, and callers read the
  // empty result as "not defined".
  if (!std::regex_search(text, m, re)) return {};
  // The match points into `text`, so its position and length are read before the replace below
  // changes the string.
  std::size_t start = std::size_t(m.position());
  std::size_t i = start + std::size_t(m.length());
  // The pattern has already consumed the opening brace, so the scan starts one level deep and ends
  // just past the brace that brings the depth back to 0.
  int depth = 1;
  while (i < text.size() && depth > 0) {
    // Braces are counted as bare characters, those in comments included, so they have to balance
    // there as well. If the text runs out first, everything up to its end is taken.
    if (text[i] == '{') ++depth;
    else if (text[i] == '}') --depth;
    ++i;
  }
  std::string fn = text.substr(start, i - start);
  line_out = 1 + int(std::count(text.begin(), text.begin() + std::ptrdiff_t(start), '\n'));
  // A function spanning five lines holds four newlines and leaves four behind, so the code after
  // it keeps its line numbers.
  std::string blank(std::size_t(std::count(fn.begin(), fn.end(), '\n')), '\n');
  text.replace(start, i - start, blank);
  return fn;
}

// The material outputs a fragment() body writes. Both stages declare them, so helper functions a
// shader defines beside fragment() compile in the vertex stage too.
#define SURFACE_OUTPUTS \
  "vec3 ALBEDO;\n" \
  "float ALPHA;\n" \
  "float ALPHA_SCISSOR_THRESHOLD;\n" \
  "vec3 NORMAL_MAP;\n" \
  "float NORMAL_MAP_DEPTH;\n" \
  "float ROUGHNESS;\n" \
  "float METALLIC;\n" \
  "float SPECULAR;\n" \
  "vec3 EMISSION;\n" \
  "float AO;\n" \
  "float CLEARCOAT;\n" \
  "float CLEARCOAT_ROUGHNESS;\n"

// GLSL wants #version ahead of everything but comments and whitespace, so this piece stands apart
// and the defines are added after it.
const char* kHeader = R"(#version 330 core
precision highp float;
precision highp int;
)";

// Goes into both stages. A uniform that two stages declare must have the same type in each or the
// link fails, so these are written once. TIME, CAMERA_POSITION and VIEWPORT_SIZE are macros over
// uniforms: a body can read them, but assigning to one does not compile, unlike UV or COLOR, which
// are plain globals.
const char* kCommon = R"(
uniform mat4 u_model;
uniform mat4 u_view;
uniform mat4 u_proj;
uniform mat4 u_inv_view;
uniform float u_time;
uniform vec3 u_camera_pos;
uniform vec2 u_viewport_size;
#define TIME u_time
#define CAMERA_POSITION u_camera_pos
#define VIEWPORT_SIZE u_viewport_size
)";

// The layout numbers are a contract with the code that sets up the vertex arrays. Locations 0 to
// 15 are all spoken for, and 16 is as many as GL 3.3 guarantees, so a further input would have to
// share an existing one. The v_ outputs must match the inputs in kFragmentTop in name, type and
// `flat`; v_inst_lights is flat because integers cannot be interpolated. The globals below them
// are what vertex() and the helpers read and write in place of parameters.
const char* kVertexTop = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_tangent;
layout(location = 3) in vec4 a_color;
layout(location = 4) in vec2 a_uv;
layout(location = 5) in vec2 a_uv2;
layout(location = 6) in vec3 a_custom0;
layout(location = 7) in vec3 a_custom1;
#ifdef SKINNING
// The bone streams take these locations; an instanced skinned draw's copies find their model
// matrices in the bone texture (see skin_copy_model()).
#define a_inst0 skin_copy_model()[0]
#define a_inst1 skin_copy_model()[1]
#define a_inst2 skin_copy_model()[2]
#define a_inst3 skin_copy_model()[3]
#else
layout(location = 8) in vec4 a_inst0;
layout(location = 9) in vec4 a_inst1;
layout(location = 10) in vec4 a_inst2;
layout(location = 11) in vec4 a_inst3;
#endif
layout(location = 12) in vec4 a_inst_color;
layout(location = 13) in vec4 a_inst_custom;
layout(location = 14) in vec4 a_inst_extra;
// An instanced copy's own lights: indices plus one, a byte each, 0 past the last.
layout(location = 15) in uvec4 a_inst_lights;

out vec3 v_world;
out vec3 v_view;
out vec3 v_normal;
out vec4 v_tangent;
out vec4 v_color;
out vec2 v_uv;
out vec2 v_uv2;
out vec3 v_custom0;
out vec3 v_custom1;
out vec4 v_inst_custom;
out vec4 v_particle;
out vec3 v_particle_vel;
out vec3 v_obj_pos;
out vec3 v_obj_normal;
flat out uvec4 v_inst_lights;

vec3 VERTEX;
vec3 NORMAL;
vec3 TANGENT;
vec2 UV;
vec2 UV2;
vec4 COLOR;
vec3 CUSTOM0;
vec3 CUSTOM1;
vec4 INSTANCE_CUSTOM;
int INSTANCE_ID;
float POINT_SIZE;
mat4 MODEL_MATRIX;
mat4 VIEW_MATRIX;
mat4 PROJECTION_MATRIX;
mat4 INV_VIEW_MATRIX;
float PARTICLE_INDEX;
float PARTICLE_ANGLE;
float PARTICLE_AGE;
float PARTICLE_SCALE;
vec3 PARTICLE_VELOCITY;
// Fragment-stage names, declared here as well so that helper functions in a body that mention
// them still compile in this stage (they only mean something when fragment() calls them).
vec3 BINORMAL;
vec3 WORLD_POSITION;
vec3 VIEW;
vec2 SCREEN_UV;
vec4 FRAGCOORD;
bool FRONT_FACING;
)" SURFACE_OUTPUTS;

// main() fills the globals, then runs skin_vertex(), then vertex(), so vertex() sees what skinning
// left and has the last word. From there on it reads the globals rather than the a_ inputs, apart
// from the tangent's sign and the light indices, which a body cannot change here. Normals take the
// inverse transpose: under scale (2, 1, 1) the normal (1, 1, 0) becomes (0.5, 1, 0), still
// perpendicular to the stretched surface, where the plain matrix would tilt it. The 1e-9 keeps a
// zero tangent from being normalized to NaN.
const char* kVertexMain = R"(
void main() {
  mat4 inst = mat4(a_inst0, a_inst1, a_inst2, a_inst3);
  MODEL_MATRIX = u_model * inst;
  VIEW_MATRIX = u_view;
  PROJECTION_MATRIX = u_proj;
  INV_VIEW_MATRIX = u_inv_view;
  VERTEX = a_position;
  NORMAL = a_normal;
  TANGENT = a_tangent.xyz;
  UV = a_uv;
  UV2 = a_uv2;
  COLOR = a_color * a_inst_color;
  CUSTOM0 = a_custom0;
  CUSTOM1 = a_custom1;
  INSTANCE_CUSTOM = a_inst_custom;
  INSTANCE_ID = gl_InstanceID;
  POINT_SIZE = 1.0;
  PARTICLE_ANGLE = a_inst_custom.x;
  PARTICLE_AGE = a_inst_custom.y;
  PARTICLE_INDEX = a_inst_extra.w;
  PARTICLE_SCALE = a_inst_custom.w;
  PARTICLE_VELOCITY = a_inst_extra.xyz;
#ifdef SKINNING
  skin_vertex();
#endif
#ifdef HAS_VERTEX_FN
  vertex();
#endif
  v_obj_pos = VERTEX;
  v_obj_normal = NORMAL;
  mat4 mv = VIEW_MATRIX * MODEL_MATRIX;
#if defined(BILLBOARD_ENABLED) || defined(BILLBOARD_PARTICLES)
  // Facing the camera: keep the model's scale, drop its rotation.
  vec3 sc = vec3(length(MODEL_MATRIX[0].xyz), length(MODEL_MATRIX[1].xyz), length(MODEL_MATRIX[2].xyz));
  vec4 center = mv * vec4(0.0, 0.0, 0.0, 1.0);
  vec3 vp = VERTEX * sc;
#ifdef BILLBOARD_PARTICLES
  float ca = cos(PARTICLE_ANGLE), sa = sin(PARTICLE_ANGLE);
  vp.xy = mat2(ca, sa, -sa, ca) * vp.xy;
#endif
  vec4 view_pos = vec4(center.xyz + vp, 1.0);
  vec3 view_n = vec3(0.0, 0.0, 1.0);
  vec3 view_t = vec3(1.0, 0.0, 0.0);
#elif defined(BILLBOARD_FIXED_Y)
  vec3 wpos = MODEL_MATRIX[3].xyz;
  vec3 to_cam = u_camera_pos - wpos;
  to_cam.y = 0.0;
  vec3 fwd = length(to_cam) > 1e-5 ? normalize(to_cam) : vec3(0.0, 0.0, 1.0);
  vec3 right = normalize(cross(vec3(0.0, 1.0, 0.0), fwd));
  vec3 sc = vec3(length(MODEL_MATRIX[0].xyz), length(MODEL_MATRIX[1].xyz), length(MODEL_MATRIX[2].xyz));
  vec3 wp = wpos + right * VERTEX.x * sc.x + vec3(0.0, 1.0, 0.0) * VERTEX.y * sc.y + fwd * VERTEX.z * sc.z;
  vec4 view_pos = VIEW_MATRIX * vec4(wp, 1.0);
  vec3 view_n = mat3(VIEW_MATRIX) * fwd;
  vec3 view_t = mat3(VIEW_MATRIX) * right;
#else
  vec4 view_pos = mv * vec4(VERTEX, 1.0);
  mat3 nm = mat3(mv);
  vec3 view_n = nm * NORMAL;
  vec3 view_t = nm * TANGENT;
  // Non-uniform scale: normals need the inverse transpose.
  nm = transpose(inverse(nm));
  view_n = nm * NORMAL;
#endif
  v_view = view_pos.xyz;
  v_world = (u_inv_view * view_pos).xyz;
  v_normal = normalize(view_n);
  v_tangent = vec4(normalize(view_t + vec3(1e-9)), a_tangent.w);
  v_color = COLOR;
  v_uv = UV;
  v_uv2 = UV2;
  v_custom0 = CUSTOM0;
  v_custom1 = CUSTOM1;
  v_inst_custom = INSTANCE_CUSTOM;
  v_inst_lights = a_inst_lights;
  v_particle = vec4(PARTICLE_INDEX, PARTICLE_ANGLE, PARTICLE_AGE, PARTICLE_SCALE);
  v_particle_vel = PARTICLE_VELOCITY;
  gl_Position = PROJECTION_MATRIX * view_pos;
  gl_PointSize = POINT_SIZE;
}
)";

// The arrays are sized by macros from limit_defines(), so the defines must contain them. Light
// indices are packed four to an ivec4, which avoids the padding of an int array in a std140-like
// layout and is read as [i >> 2][i & 3]: light 6 of a draw is u_light_idx[1][2]. LIGHT_VEC4S sizes
// the light block, but kFragmentMain steps through it with a literal 5, so the two have to change
// together. A DEPTH_PASS program declares no colour output.
const char* kFragmentTop = R"(
in vec3 v_world;
in vec3 v_view;
in vec3 v_normal;
in vec4 v_tangent;
in vec4 v_color;
in vec2 v_uv;
in vec2 v_uv2;
in vec3 v_custom0;
in vec3 v_custom1;
in vec4 v_inst_custom;
in vec4 v_particle;
in vec3 v_particle_vel;
in vec3 v_obj_pos;
in vec3 v_obj_normal;
flat in uvec4 v_inst_lights;

#ifndef DEPTH_PASS
layout(location = 0) out vec4 frag_color;
#endif

// The view's lights, five vec4s each (see set_view_lights).
layout(std140) uniform ViewLights {
  vec4 u_lights[MAX_LIGHTS * LIGHT_VEC4S];
};
// The draw's lights as indices into the block, or, with u_inst_lights on, each copy's own.
uniform int u_light_count;
uniform ivec4 u_light_idx[MAX_DRAW_LIGHTS / 4];
uniform int u_inst_lights;
uniform int u_light_cap;  // lights that light one point at most
uniform sampler2DShadow u_shadow_atlas;
uniform sampler2DShadow u_dir_shadow;
uniform mat4 u_shadow_mats[MAX_SHADOW_VIEWS];
uniform vec4 u_shadow_rects[MAX_SHADOW_VIEWS];
uniform vec3 u_ambient;
uniform vec4 u_fog;        // enabled, density, sky affect, -
uniform vec3 u_fog_color;
uniform float u_inst_alpha;
uniform sampler2D u_depth_tex;
// The draw's reflection probe: x on, y intensity, z box projection, w the cube's last mip level.
uniform samplerCube u_probe_cube;
uniform vec4 u_probe_params;
uniform vec4 u_sky_params;  // on, sky curve, ground curve
uniform vec3 u_sky[4];      // top, horizon, ground bottom, ground horizon (linear)
uniform vec3 u_probe_pos;
uniform vec3 u_probe_min;
uniform vec3 u_probe_max;

vec3 VERTEX;
vec3 NORMAL;
vec3 TANGENT;
vec3 BINORMAL;
vec2 UV;
vec2 UV2;
vec4 COLOR;
vec3 CUSTOM0;
vec3 CUSTOM1;
vec4 INSTANCE_CUSTOM;
vec3 WORLD_POSITION;
vec3 VIEW;
vec2 SCREEN_UV;
vec4 FRAGCOORD;
bool FRONT_FACING;
mat4 MODEL_MATRIX;
mat4 VIEW_MATRIX;
mat4 INV_VIEW_MATRIX;
mat4 PROJECTION_MATRIX;
float PARTICLE_INDEX;
float PARTICLE_ANGLE;
float PARTICLE_AGE;
float PARTICLE_SCALE;
vec3 PARTICLE_VELOCITY;

)" SURFACE_OUTPUTS;

// Lights out of reach are dropped before the cap is applied, so they use up none of it.
// Directional lights get distance -1 and so sort first. Each pass of the cap loop finds the next
// smallest pair of distance and list place: with distances -1, 3, 3, 5 and a cap of 2 the cut is
// (3, place 1), and the second 3 is skipped. An instanced copy's indices are bytes stored plus
// one: candidate 6 is bits 16 to 23 of component 1, and a 0 there ends the list. Falloff (1 -
// (dist / range)^4)^2 reaches 0 exactly at the range, matching the earlier range test.
const char* kFragmentMain = R"(
float shadow_lookup(int view, vec3 world, vec3 n_world, float bias, float nbias) {
  vec4 p = u_shadow_mats[view] * vec4(world + n_world * nbias, 1.0);
  p.xyz /= p.w;
  if (p.x < -1.0 || p.x > 1.0 || p.y < -1.0 || p.y > 1.0 || p.z > 1.0) return 1.0;
  vec4 r = u_shadow_rects[view];
  vec2 uv = r.xy + (p.xy * 0.5 + 0.5) * r.zw;
  float z = p.z * 0.5 + 0.5 - bias;
  // 2x2 percentage-closer filtering, kept inside the tile.
  vec2 texel = vec2(1.0) / vec2(textureSize(u_shadow_atlas, 0));
  vec2 lo = r.xy + texel, hi = r.xy + r.zw - texel;
  float s = 0.0;
  s += texture(u_shadow_atlas, vec3(clamp(uv + vec2(-0.5, -0.5) * texel, lo, hi), z));
  s += texture(u_shadow_atlas, vec3(clamp(uv + vec2(0.5, -0.5) * texel, lo, hi), z));
  s += texture(u_shadow_atlas, vec3(clamp(uv + vec2(-0.5, 0.5) * texel, lo, hi), z));
  s += texture(u_shadow_atlas, vec3(clamp(uv + vec2(0.5, 0.5) * texel, lo, hi), z));
  return s * 0.25;
}

float dir_shadow_lookup(int view, vec3 world, vec3 n_world, float bias, float nbias) {
  vec4 p = u_shadow_mats[view] * vec4(world + n_world * nbias, 1.0);
  p.xyz /= p.w;
  if (p.x < -1.0 || p.x > 1.0 || p.y < -1.0 || p.y > 1.0 || p.z > 1.0) return 1.0;
  vec2 uv = p.xy * 0.5 + 0.5;
  float z = p.z * 0.5 + 0.5 - bias;
  vec2 texel = vec2(1.0) / vec2(textureSize(u_dir_shadow, 0));
  float s = 0.0;
  s += texture(u_dir_shadow, vec3(uv + vec2(-0.5, -0.5) * texel, z));
  s += texture(u_dir_shadow, vec3(uv + vec2(0.5, -0.5) * texel, z));
  s += texture(u_dir_shadow, vec3(uv + vec2(-0.5, 0.5) * texel, z));
  s += texture(u_dir_shadow, vec3(uv + vec2(0.5, 0.5) * texel, z));
  return s * 0.25;
}

// The procedural sky in world direction `d`, blurred towards its mean for rough surfaces.
vec3 sky_color(vec3 d, float rough) {
  d = normalize(d);
  float up = 1.0 - acos(clamp(abs(d.y), 0.0, 1.0)) / (ENG_PI * 0.5);  // 0 at the horizon, 1 straight up or down
  vec3 c = d.y >= 0.0
      ? mix(u_sky[1], u_sky[0], clamp(1.0 - pow(1.0 - up, 1.0 / max(u_sky_params.y, 1e-3)), 0.0, 1.0))
      : mix(u_sky[3], u_sky[2], clamp(1.0 - pow(1.0 - up, 1.0 / max(u_sky_params.z, 1e-3)), 0.0, 1.0));
  vec3 mean = (u_sky[0] + u_sky[1] + u_sky[2] + u_sky[3]) * 0.25;
  return mix(c, mean, rough * rough);
}

#if !defined(DEPTH_PASS) && !defined(UNSHADED)
// The decals that may cover this draw. Each projects down its box's -Y; its normal map is in the
// decal's own frame (x along the box's X, y along its -Z, z up its Y), its ORM texture holds
// occlusion, roughness and metal. The albedo's alpha masks both, as do the fades.
uniform int u_decal_count;
uniform mat4 u_decal_inv[MAX_DRAW_DECALS];     // world to the unit box
uniform vec4 u_decal_fade[MAX_DRAW_DECALS];    // upper, lower, normal fade; modulate alpha times distance fade
uniform vec4 u_decal_layers[MAX_DRAW_DECALS];  // layers of albedo, normal, ORM in u_decal_tex; -1 none
uniform highp sampler2DArray u_decal_tex;  // GLES 3.0 has no default precision for it

void apply_decals(inout vec3 n_view) {
  vec3 geo = normalize(cross(dFdx(v_world), dFdy(v_world)));
  for (int i = 0; i < u_decal_count; ++i) {
    mat4 inv = u_decal_inv[i];
    vec3 lp = (inv * vec4(v_world, 1.0)).xyz;
    if (any(greaterThan(abs(lp), vec3(0.5)))) continue;
    vec4 f = u_decal_fade[i];
    vec4 ly = u_decal_layers[i];
    vec2 duv = vec2(lp.x + 0.5, lp.z + 0.5);
    float fade = f.w;
    float y = lp.y + 0.5;
    if (f.x > 0.0) fade *= clamp((1.0 - y) / f.x, 0.0, 1.0);
    if (f.y > 0.0) fade *= clamp(y / f.y, 0.0, 1.0);
    // The rows of the inverse are the box's axes over its size.
    vec3 ax = normalize(vec3(inv[0][0], inv[1][0], inv[2][0]));
    vec3 ay = normalize(vec3(inv[0][1], inv[1][1], inv[2][1]));
    vec3 az = normalize(vec3(inv[0][2], inv[1][2], inv[2][2]));
    if (f.z > 0.0) fade *= clamp((abs(dot(geo, ay)) - f.z) / max(1.0 - f.z, 1e-3), 0.0, 1.0);
    if (ly.x >= 0.0) fade *= texture(u_decal_tex, vec3(duv, ly.x)).a;
    if (fade <= 0.0) continue;
    if (ly.y >= 0.0) {
      vec3 nm = texture(u_decal_tex, vec3(duv, ly.y)).rgb * 2.0 - 1.0;
      vec3 nw = normalize(ax * nm.x - az * nm.y + ay * max(nm.z, 1e-3));
      n_view = normalize(mix(n_view, mat3(u_view) * nw, fade));
    }
    if (ly.z >= 0.0) {
      vec3 orm = texture(u_decal_tex, vec3(duv, ly.z)).rgb;
      AO = mix(AO, orm.r, fade);
      ROUGHNESS = mix(ROUGHNESS, orm.g, fade);
      METALLIC = mix(METALLIC, orm.b, fade);
    }
  }
}
#endif

float ggx(float NdotH, float r) {
  float a = r * r;
  float a2 = a * a;
  float d = NdotH * NdotH * (a2 - 1.0) + 1.0;
  return a2 / (ENG_PI * d * d + 1e-6);
}

void main() {
  FRAGCOORD = gl_FragCoord;
  FRONT_FACING = gl_FrontFacing;
  SCREEN_UV = gl_FragCoord.xy / u_viewport_size;
  VERTEX = v_view;
  WORLD_POSITION = v_world;
  VIEW = normalize(-v_view);
  NORMAL = normalize(v_normal);
#ifdef DOUBLE_SIDED_NORMALS
  if (!gl_FrontFacing) NORMAL = -NORMAL;
#endif
  // The tangent made perpendicular to the normal (interpolation and skinning bend it away), so the
  // normal map's frame never folds flat.
  TANGENT = v_tangent.xyz - NORMAL * dot(NORMAL, v_tangent.xyz);
  TANGENT = dot(TANGENT, TANGENT) > 1e-12 ? normalize(TANGENT) : normalize(cross(NORMAL, abs(NORMAL.y) < 0.9 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0)));
  BINORMAL = cross(NORMAL, TANGENT) * (v_tangent.w < 0.0 ? -1.0 : 1.0);
  UV = v_uv;
  UV2 = v_uv2;
  COLOR = v_color;
  CUSTOM0 = v_custom0;
  CUSTOM1 = v_custom1;
  INSTANCE_CUSTOM = v_inst_custom;
  MODEL_MATRIX = u_model;
  VIEW_MATRIX = u_view;
  INV_VIEW_MATRIX = u_inv_view;
  PROJECTION_MATRIX = u_proj;
  PARTICLE_INDEX = v_particle.x;
  PARTICLE_ANGLE = v_particle.y;
  PARTICLE_AGE = v_particle.z;
  PARTICLE_SCALE = v_particle.w;
  PARTICLE_VELOCITY = v_particle_vel;
  ALBEDO = vec3(1.0);
  ALPHA = 1.0;
  ALPHA_SCISSOR_THRESHOLD = -1.0;
  NORMAL_MAP = vec3(0.5, 0.5, 1.0);
  NORMAL_MAP_DEPTH = 1.0;
  ROUGHNESS = 1.0;
  METALLIC = 0.0;
  SPECULAR = 0.5;
  EMISSION = vec3(0.0);
  AO = 1.0;
  CLEARCOAT = 0.0;
  CLEARCOAT_ROUGHNESS = 0.5;
#ifdef HAS_FRAGMENT_FN
  fragment();
#endif
  ALPHA *= u_inst_alpha;
#ifdef ALPHA_SCISSOR
  if (ALPHA_SCISSOR_THRESHOLD < 0.0) ALPHA_SCISSOR_THRESHOLD = 0.5;
#endif
  if (ALPHA_SCISSOR_THRESHOLD >= 0.0) {
#if defined(ALPHA_TO_COVERAGE) && !defined(DEPTH_PASS)
    // A one-pixel ramp around the threshold: with multisampling the edge covers some samples
    // instead of cutting hard.
    ALPHA = clamp((ALPHA - ALPHA_SCISSOR_THRESHOLD) / max(fwidth(ALPHA), 1e-4) + 0.5, 0.0, 1.0);
    if (ALPHA <= 0.0) discard;
#else
    if (ALPHA < ALPHA_SCISSOR_THRESHOLD) discard;
    ALPHA = 1.0;
#endif
  }
#ifdef PROXIMITY_FADE
  {
    float scene_z = texture(u_depth_tex, SCREEN_UV).r * 2.0 - 1.0;
    vec4 sp = inverse(u_proj) * vec4(SCREEN_UV * 2.0 - 1.0, scene_z, 1.0);
    float behind = -(sp.z / sp.w);
    ALPHA *= clamp((behind + v_view.z) / max(PROXIMITY_FADE, 1e-4), 0.0, 1.0);
  }
#endif
#ifdef DEPTH_PASS
  return;
#else
#ifdef USES_NORMAL_MAP
  {
    vec3 nm = NORMAL_MAP * 2.0 - 1.0;
    nm.xy *= NORMAL_MAP_DEPTH;
    NORMAL = normalize(TANGENT * nm.x + BINORMAL * nm.y + NORMAL * max(nm.z, 1e-3));
  }
#endif
  vec3 color;
#ifdef UNSHADED
  color = ALBEDO;
#else
  apply_decals(NORMAL);
  vec3 N = normalize(NORMAL);
  vec3 V = VIEW;
  vec3 n_world = normalize(mat3(u_inv_view) * N);
  vec3 diffuse_c = ALBEDO * (1.0 - METALLIC);
  vec3 f0 = mix(vec3(0.16 * SPECULAR * SPECULAR), ALBEDO, METALLIC);
  float r = clamp(ROUGHNESS, 0.04, 1.0);
  vec3 diffuse = u_ambient * diffuse_c * AO;
  vec3 spec = u_ambient * f0 * (1.0 - r) * 0.3 * AO;
  // Clear coat: a thin varnish over the surface, a second sharp lobe with a plastic's reflectance
  // that takes its share of the light from the layer below.
  float cc = clamp(CLEARCOAT, 0.0, 1.0);
  float cc_r = clamp(CLEARCOAT_ROUGHNESS, 0.04, 1.0);
  float cc_fv = cc * (0.04 + 0.96 * pow(1.0 - clamp(dot(N, V), 0.0, 1.0), 5.0));
  spec += u_ambient * cc_fv * (1.0 - cc_r) * 0.3 * AO;
  if (u_probe_params.x > 0.5) {
    vec3 eye_dir = normalize(mat3(u_inv_view) * -V);
    vec3 R = reflect(eye_dir, n_world);
    if (u_probe_params.z > 0.5) {
      // Where the reflected ray leaves the box, seen from the capture point.
      vec3 p = WORLD_POSITION;
      vec3 safe = vec3(abs(R.x) < 1e-5 ? 1e-5 : R.x, abs(R.y) < 1e-5 ? 1e-5 : R.y, abs(R.z) < 1e-5 ? 1e-5 : R.z);
      vec3 ta = (u_probe_max - p) / safe, tb = (u_probe_min - p) / safe;
      vec3 tf = max(ta, tb);
      float t = max(min(min(tf.x, tf.y), tf.z), 0.0);
      R = p + R * t - u_probe_pos;
    }
    vec3 seen = textureLod(u_probe_cube, R, r * u_probe_params.w).rgb * u_probe_params.y;
    vec3 fr = f0 + (max(vec3(1.0 - r), f0) - f0) * pow(1.0 - clamp(dot(N, V), 0.0, 1.0), 5.0);
    spec += seen * fr * AO;
    if (cc > 0.0) spec += textureLod(u_probe_cube, R, cc_r * u_probe_params.w).rgb * u_probe_params.y * cc_fv * AO;
  } else if (u_sky_params.x > 0.5) {
    vec3 R = reflect(normalize(mat3(u_inv_view) * -V), n_world);
    vec3 fr = f0 + (max(vec3(1.0 - r), f0) - f0) * pow(1.0 - clamp(dot(N, V), 0.0, 1.0), 5.0);
    spec += sky_color(R, r) * fr * AO;
    if (cc > 0.0) spec += sky_color(R, cc_r) * cc_fv * AO;
  }
  // The fragment's lights: of the draw's list (or the copy's own), those whose range and cone
  // reach this point, and of those the u_light_cap nearest, directional ones first. A point is
  // so lit the same whether its piece is drawn alone, merged with others or instanced.
  int lid[MAX_DRAW_LIGHTS];
  float ldist[MAX_DRAW_LIGHTS];
  int light_n = 0;
  int cand_n = u_inst_lights != 0 ? 16 : min(u_light_count, MAX_DRAW_LIGHTS);  // 16: the bytes of one uvec4
  for (int i = 0; i < cand_n; ++i) {
    int li;
    if (u_inst_lights != 0) {
      li = int((v_inst_lights[i >> 2] >> uint(8 * (i & 3))) & 255u) - 1;
      if (li < 0) break;
    } else {
      li = u_light_idx[i >> 2][i & 3];
    }
    vec4 p0 = u_lights[li * 5 + 0];
    vec4 p1 = u_lights[li * 5 + 1];
    int t = int(p0.w + 0.5);
    float dd = -1.0;
    if (t != 0) {
      dd = distance(p0.xyz, v_world);
      if (dd >= p1.w) continue;
      if (t == 2 && dd > 0.0 && dot((v_world - p0.xyz) / dd, normalize(p1.xyz)) < u_lights[li * 5 + 3].y) continue;
    }
    lid[light_n] = li;
    ldist[light_n] = dd;
    ++light_n;
  }
  // Past the cap: the cap-th nearest (distance, then list place) is the last one taken.
  float cut_d = 1e30;
  int cut_i = MAX_DRAW_LIGHTS;
  if (light_n > u_light_cap) {
    float last_d = -2.0;
    int last_i = -1;
    for (int k = 0; k < u_light_cap; ++k) {
      float bd = 1e30;
      int bi = MAX_DRAW_LIGHTS;
      for (int i = 0; i < light_n; ++i) {
        bool after = ldist[i] > last_d || (ldist[i] == last_d && i > last_i);
        bool before = ldist[i] < bd || (ldist[i] == bd && i < bi);
        if (after && before) {
          bd = ldist[i];
          bi = i;
        }
      }
      last_d = bd;
      last_i = bi;
    }
    cut_d = last_d;
    cut_i = last_i;
  }
  for (int j = 0; j < light_n; ++j) {
    if (ldist[j] > cut_d || (ldist[j] == cut_d && j > cut_i)) continue;
    int li = lid[j];
    vec4 l0 = u_lights[li * 5 + 0];
    vec4 l1 = u_lights[li * 5 + 1];
    int type = int(l0.w + 0.5);
    vec4 l2 = u_lights[li * 5 + 2];
    vec4 l3 = u_lights[li * 5 + 3];
    vec4 l4 = u_lights[li * 5 + 4];
    vec3 L;
    float att = 1.0;
    vec3 ldir_view = mat3(u_view) * l1.xyz;
    if (type == 0) {
      L = -normalize(ldir_view);
    } else {
      vec3 lp = (u_view * vec4(l0.xyz, 1.0)).xyz;
      vec3 d = lp - VERTEX;
      float dist = length(d);
      L = d / max(dist, 1e-5);
      float nd = dist / max(l1.w, 1e-4);
      nd = nd * nd;
      nd = nd * nd;
      nd = max(1.0 - nd, 0.0);
      att = nd * nd * pow(max(dist, 1e-4), -l3.x);
      if (type == 2) {
        float scos = max(dot(-L, normalize(ldir_view)), l3.y);
        float rim = max(1e-4, (1.0 - scos) / max(1.0 - l3.y, 1e-4));
        att *= 1.0 - pow(rim, max(l3.z, 1e-4));
      }
    }
    if (att <= 0.0) continue;
#ifndef NO_RECEIVE_SHADOWS
    int sidx = int(l3.w + 0.5) - 1;
    if (sidx >= 0) {
      float sh = 1.0;
      if (type == 0) {
        sh = dir_shadow_lookup(sidx, WORLD_POSITION, n_world, l4.x, l4.y);
      } else if (type == 2) {
        sh = shadow_lookup(sidx, WORLD_POSITION, n_world, l4.x, l4.y);
      } else {
        // Omni: one of six cube faces, chosen by the major axis from the light.
        vec3 dl = WORLD_POSITION - l0.xyz;
        vec3 a = abs(dl);
        int face = a.x >= a.y && a.x >= a.z ? (dl.x > 0.0 ? 0 : 1) : (a.y >= a.z ? (dl.y > 0.0 ? 2 : 3) : (dl.z > 0.0 ? 4 : 5));
        sh = shadow_lookup(sidx + face, WORLD_POSITION, n_world, l4.x, l4.y);
      }
      att *= mix(1.0, sh, l4.z);
    }
#endif
    float NdotL = max(dot(N, L), 0.0);
    vec3 H = normalize(L + V);
    float NdotH = max(dot(N, H), 0.0);
    vec3 lc = l2.rgb * att;
    diffuse += lc * diffuse_c * NdotL / ENG_PI * ENG_PI;
    // Clamped both ways: with the light on the view ray H equals V, and rounding can put their dot
    // just above one, where pow() of the negative base is undefined and paints the pixel black.
    float HdotV = clamp(dot(H, V), 0.0, 1.0);
    vec3 F = f0 + (1.0 - f0) * pow(1.0 - HdotV, 5.0);
    vec3 base_spec = lc * F * ggx(NdotH, r) * NdotL * l2.a * 0.25 * 2.0;
    if (cc > 0.0) {
      float fc = cc * (0.04 + 0.96 * pow(1.0 - HdotV, 5.0));
      // The base layer sees what the coat lets through.
      diffuse -= lc * diffuse_c * NdotL * fc;
      base_spec *= 1.0 - fc;
      spec += lc * fc * ggx(NdotH, cc_r) * NdotL * 0.5;
    }
    spec += base_spec;
  }
  color = diffuse + spec;
#endif
  color += EMISSION;
#ifndef FOG_DISABLED
  if (u_fog.x > 0.5) {
    float dist = length(v_view);
    float f = 1.0 - exp(-dist * u_fog.y);
    color = mix(color, u_fog_color, clamp(f, 0.0, 1.0));
  }
#endif
  frag_color = vec4(color, ALPHA);
#endif
}
)";

// A `varying` declaration in the shared text carries a value from vertex() to fragment(): it is an
// output of the vertex stage and an input of the fragment stage. Lines keep their count.
std::string stage_varyings(const std::string& shared, const char* qualifier) {
  // The alternative with \n is needed because ^ may match only at the start of the whole text.
  // Only the newline before a declaration is consumed, not the one after it, so declarations on
  // consecutive lines are each found. A `varying` that follows other code on its line is left
  // alone.
  static const std::regex re(R"((^|\n)([ \t]*)varying\b)");
  // $1 and $2 put the newline and the indentation back: "  varying vec2 w;" becomes "  out vec2
  // w;" in the vertex stage and "  in vec2 w;" in the fragment stage.
  return std::regex_replace(shared, re, std::string("$1$2") + qualifier);
}

}  // namespace

// Either function may be missing; its string is then empty, and the build functions leave out both
// its text and the call to it.
BodyParts split_body(const std::string& glsl) {
  BodyParts p;
  std::string text = glsl;
  // take_function() leaves the newlines of what it removes, so the line found for fragment() in
  // the next call is still its line in the original body, even when vertex() stood above it.
  p.vertex_fn = take_function(text, "vertex", p.vertex_line);
  p.fragment_fn = take_function(text, "fragment", p.fragment_line);
  // What remains is the uniforms, varyings and helper functions. It is compiled in both stages, so
  // a helper may use only names that both stages declare.
  p.shared = std::move(text);
  return p;
}

// Passes the C++ limits on to GLSL, so array sizes in the shaders cannot drift from the constants
// used on this side.
std::string limit_defines() {
  char pi[40];
  // Nine fixed decimals give 3.141592654, enough for a 32-bit float, and the decimal point makes
  // it a float literal. std::to_string() would stop at six.
  std::snprintf(pi, sizeof pi, "%.9f", eng::PI<double>);
  // The shader text puts conditions on these values. kMaxDrawLights must be a multiple of 4, since
  // the index array has MAX_DRAW_LIGHTS / 4 vectors, and at least 16, since an instanced copy can
  // put 16 entries into arrays of that size. An omni light uses six consecutive shadow views, one
  // per cube face, all of which must fit below kMaxShadowViews.
  return "#define MAX_LIGHTS " + std::to_string(kMaxViewLights) + "\n#define MAX_DRAW_LIGHTS " +
         std::to_string(kMaxDrawLights) + "\n#define LIGHT_VEC4S " + std::to_string(kLightVec4s) +
         "\n#define MAX_DRAW_DECALS " + std::to_string(kMaxDrawDecals) + "\n#define MAX_SHADOW_VIEWS " +
         std::to_string(kMaxShadowViews) + "\n#define ENG_PI " + pi + "\n";
}

// `b` should be the same parts that build_fragment() gets: the fragment stage reads each varying
// from the shared text as an input, and the link needs a matching output here.
std::string build_vertex(const BodyParts& b, const std::string& defines) {
  std::string s = kHeader;
  // After #version, which must come first, and before every piece whose #ifdef lines test these
  // names.
  s += defines;
  // main() calls vertex() only under this define; without it, a body that has no vertex() would
  // leave a call to an undeclared function.
  if (!b.vertex_fn.empty()) s += "#define HAS_VERTEX_FN\n";
  s += kCommon;
  s += kVertexTop;
  // Has to precede kVertexMain, which under SKINNING calls skin_vertex() and, through the a_inst0
  // to a_inst3 macros, skin_copy_model(). Those macros can be defined earlier, in kVertexTop,
  // because they expand only where they are used.
  s += skinning_vertex_glsl();
  s += "#line 1\n" + stage_varyings(b.shared, "out") + "\n";
  if (!b.vertex_fn.empty()) s += "#line " + std::to_string(b.vertex_line) + "\n" + b.vertex_fn + "\n";
  s += "#line 10000\n";
  s += kVertexMain;
  return s;
}

// Mirrors build_vertex(), without the skinning text. `defines` must include the output of
// limit_defines(), because the declarations in kFragmentTop use its names as array sizes. The
// switches tested in the text, such as DEPTH_PASS or UNSHADED, arrive the same way.
std::string build_fragment(const BodyParts& b, const std::string& defines) {
  std::string s = kHeader;
  s += defines;
  if (!b.fragment_fn.empty()) s += "#define HAS_FRAGMENT_FN\n";
  // A plain text search, so it also matches NORMAL_MAP_DEPTH, a comment or a branch that the
  // preprocessor drops; standard_body() therefore sets it even without NORMAL_TEXTURE. That does
  // not bend the normal: main() presets NORMAL_MAP to (0.5, 0.5, 1), which decodes to (0, 0, 1)
  // and gives NORMAL back. A helper in the shared text that writes NORMAL_MAP is not seen here,
  // since only the text of fragment() is searched.
  if (b.fragment_fn.find("NORMAL_MAP") != std::string::npos) s += "#define USES_NORMAL_MAP\n";
  s += kCommon;
  s += kFragmentTop;
  // The same shared text as in the vertex stage, with its varyings turned into inputs.
  s += "#line 1\n" + stage_varyings(b.shared, "in") + "\n";
  if (!b.fragment_fn.empty()) s += "#line " + std::to_string(b.fragment_line) + "\n" + b.fragment_fn + "\n";
  // A range of its own, so a line number alone tells this main() from the vertex one at 10000.
  s += "#line 20000\n";
  // main() presets every surface output before calling fragment(), so a body need only write those
  // it cares about. A negative ALPHA_SCISSOR_THRESHOLD means no cut-out. DEPTH_PASS returns after
  // the discards and before lighting, so cut-out holes appear in depth too, with a hard edge even
  // under ALPHA_TO_COVERAGE. The normal map is applied before the decals, which blend over its
  // result, and both come before the light loop reads N. Emission is added after lighting, so
  // UNSHADED surfaces get it as well, and fog comes last and covers it all.
  s += kFragmentMain;
  return s;
}

// Built on the first call and kept for the rest of the process, so the returned reference stays
// valid.
const std::string& standard_body() {
  // Goes through split_body() like any other body, so sample_uv1() is compiled in the vertex stage
  // too; that works because kVertexTop declares WORLD_POSITION and v_obj_pos as well. Triplanar
  // weights are divided by their sum: a normal of (0, 1, 0) samples p.xz alone. The channel
  // vectors pick a texture channel by dot product, (0, 1, 0, 0) being green. Colours are converted
  // from sRGB before they are multiplied or mixed, as lighting works on linear values. Distance
  // fade runs from x to y: with 10 and 20, a point 15 away keeps half its alpha.
  static const std::string body = R"(
uniform vec4 m_albedo;
uniform sampler2D m_albedo_tex;
uniform sampler2D m_normal_tex;
uniform float m_normal_scale;
uniform float m_roughness;
uniform sampler2D m_roughness_tex;
uniform vec4 m_roughness_channel;
uniform float m_metallic;
uniform sampler2D m_metallic_tex;
uniform vec4 m_metallic_channel;
uniform float m_specular;
uniform vec3 m_emission;
uniform sampler2D m_emission_tex;
uniform vec3 m_uv1_scale;
uniform vec3 m_uv1_offset;
uniform vec3 m_uv2_scale;
uniform vec3 m_uv2_offset;
uniform float m_triplanar_sharpness;
uniform sampler2D m_detail_albedo;
uniform sampler2D m_detail_mask;
uniform float m_alpha_scissor;
uniform vec2 m_distance_fade;
uniform vec2 m_clearcoat;  // amount, roughness

vec3 srgb_to_linear(vec3 c) {
  return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));
}

vec4 sample_uv1(sampler2D t, vec2 uv) {
#ifdef TRIPLANAR
  vec3 p = WORLD_POSITION;
  vec3 n = normalize(mat3(INV_VIEW_MATRIX) * NORMAL);
#ifndef WORLD_TRIPLANAR
  // Object space straight from the vertex stage: right for instanced copies too.
  p = v_obj_pos;
  n = normalize(v_obj_normal);
#endif
  p = p * m_uv1_scale + m_uv1_offset;
  vec3 w = pow(abs(n), vec3(m_triplanar_sharpness));
  w /= (w.x + w.y + w.z + 1e-6);
  return texture(t, p.zy) * w.x + texture(t, p.xz) * w.y + texture(t, p.xy) * w.z;
#else
  return texture(t, uv);
#endif
}

void fragment() {
  vec2 uv = UV * m_uv1_scale.xy + m_uv1_offset.xy;
  vec4 albedo = m_albedo;
  albedo.rgb = srgb_to_linear(albedo.rgb);
#ifdef ALBEDO_TEXTURE
  vec4 at = sample_uv1(m_albedo_tex, uv);
  albedo *= vec4(srgb_to_linear(at.rgb), at.a);
#endif
#ifdef VERTEX_COLOR_ALBEDO
#ifdef VERTEX_COLOR_SRGB
  albedo *= vec4(srgb_to_linear(COLOR.rgb), COLOR.a);
#else
  albedo *= COLOR;
#endif
#endif
#ifdef DETAIL
#ifdef UV2_TRIPLANAR
  vec3 p2 = v_obj_pos;
  vec3 n2 = normalize(v_obj_normal);
#ifdef UV2_WORLD_TRIPLANAR
  p2 = WORLD_POSITION;
  n2 = normalize(mat3(INV_VIEW_MATRIX) * NORMAL);
#endif
  p2 = p2 * m_uv2_scale + m_uv2_offset;
  vec3 w2 = abs(n2);
  w2 /= (w2.x + w2.y + w2.z + 1e-6);
  vec4 dt = texture(m_detail_albedo, p2.zy) * w2.x + texture(m_detail_albedo, p2.xz) * w2.y +
            texture(m_detail_albedo, p2.xy) * w2.z;
#else
  vec2 uv2 = UV2 * m_uv2_scale.xy + m_uv2_offset.xy;
  vec4 dt = texture(m_detail_albedo, uv2);
#endif
  float dm = texture(m_detail_mask, uv).r * dt.a;
  albedo.rgb = mix(albedo.rgb, srgb_to_linear(dt.rgb), dm);
#endif
  ALBEDO = albedo.rgb;
  ALPHA = albedo.a;
#ifdef ALPHA_SCISSOR
  ALPHA_SCISSOR_THRESHOLD = m_alpha_scissor;
#endif
  ROUGHNESS = m_roughness;
#ifdef ROUGHNESS_TEXTURE
  ROUGHNESS *= dot(sample_uv1(m_roughness_tex, uv), m_roughness_channel);
#endif
  METALLIC = m_metallic;
#ifdef METALLIC_TEXTURE
  METALLIC *= dot(sample_uv1(m_metallic_tex, uv), m_metallic_channel);
#endif
  SPECULAR = m_specular;
#ifdef NORMAL_TEXTURE
  NORMAL_MAP = sample_uv1(m_normal_tex, uv).rgb;
  NORMAL_MAP_DEPTH = m_normal_scale;
#endif
#ifdef EMISSION_ON
  vec3 e = m_emission;
#ifdef EMISSION_TEXTURE
  e *= srgb_to_linear(sample_uv1(m_emission_tex, uv).rgb);
#endif
  EMISSION = e;
#endif
#ifdef CLEARCOAT_ON
  CLEARCOAT = m_clearcoat.x;
  CLEARCOAT_ROUGHNESS = m_clearcoat.y;
#endif
#ifdef DISTANCE_FADE
  ALPHA *= clamp((length(VERTEX) - m_distance_fade.x) / max(m_distance_fade.y - m_distance_fade.x, 1e-4), 0.0, 1.0);
#endif
}
)";
  return body;
}

}  // namespace eng::gl
