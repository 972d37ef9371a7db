// GLSL text of the full-screen and decal passes: post-processing (tone mapping, glow composite,
// adjustments, sRGB out), the glow's threshold and blur, and the deferred decal boxes.
#include "engine/render/gl/shader_source.h"

namespace eng::gl {

// One triangle covers the whole viewport with no vertex data: ids 0, 1 and 2 give p = (0,0), (2,0)
// and (0,2), so the corners land at (-1,-1), (3,-1) and (-1,3). The part inside the viewport has
// v_uv from 0 to 1.
const char* fullscreen_vs() {
  return R"(#version 330 core
out vec2 v_uv;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  v_uv = p;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";
}

// The order of the steps matters. Glow joins while the colour is linear and before exposure, so
// exposure scales both; the adjustments and the ramp work on sRGB-encoded values. The screen blend
// is floored at zero because colours above 1 can turn it negative: c = 3 and g = 2 give 3 + 2 - 6
// = -1. The Reinhard and filmic curves are scaled so that u_white comes out as 1: Reinhard with
// u_white = 4 maps 4 to 4/5 * (1 + 4/16) = 1. The ramp is read only when the adjustments are
// enabled.
const char* post_fs() {
  return R"(#version 330 core
precision highp float;
in vec2 v_uv;
out vec4 frag_color;
uniform sampler2D u_scene;
uniform sampler2D u_glow;
uniform sampler2D u_ramp;
uniform int u_tonemap;       // 0 linear, 1 reinhard, 2 filmic, 3 aces
uniform float u_exposure;
uniform float u_white;
uniform vec4 u_glow_params;  // enabled, intensity, blend mode, mix
uniform vec4 u_adjust;       // enabled, brightness, contrast, saturation
uniform int u_use_ramp;
uniform int u_transparent;

vec3 aces(vec3 x) {
  // Narkowicz's fit of the ACES film curve.
  const float a = 2.51, b = 0.03, c = 2.43, d = 0.59, e = 0.14;
  return clamp((x * (a * x + b)) / (x * (c * x + d) + e), 0.0, 1.0);
}
vec3 filmic(vec3 x) {
  const float A = 0.15, B = 0.50, C = 0.10, D = 0.20, E = 0.02, F = 0.30;
  return ((x * (A * x + C * B) + D * E) / (x * (A * x + B) + D * F)) - E / F;
}
vec3 linear_to_srgb(vec3 c) {
  c = clamp(c, 0.0, 1.0);
  return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}

// Off-screen targets are written top row first, the way image textures are stored, so every
// texture samples upright with the same UVs.
uniform int u_flip_y;

void main() {
  vec2 uv = u_flip_y == 1 ? vec2(v_uv.x, 1.0 - v_uv.y) : v_uv;
  vec4 s = texture(u_scene, uv);
  vec3 c = s.rgb;
  if (u_glow_params.x > 0.5) {
    vec3 g = texture(u_glow, uv).rgb * u_glow_params.y;
    int mode = int(u_glow_params.z + 0.5);
    if (mode == 0) c += g;
    else if (mode == 1) c = max(c + g - c * g, vec3(0.0));
    else if (mode == 2) {
      vec3 cl = clamp(c, 0.0, 1.0);
      g = clamp(g, 0.0, 1.0);
      c = mix(cl - (1.0 - 2.0 * g) * cl * (1.0 - cl), cl + (2.0 * g - 1.0) * (sqrt(cl) - cl), step(0.5, g));
    } else if (mode == 3) c = g;
    else c = mix(c, g, u_glow_params.w);
  }
  c *= u_exposure;
  if (u_tonemap == 1) c = (c / (1.0 + c)) * (1.0 + c / (u_white * u_white));
  else if (u_tonemap == 2) c = filmic(c) / filmic(vec3(max(u_white, 1e-3)));
  else if (u_tonemap == 3) c = aces(c) / aces(vec3(max(u_white, 1.0)));
  else c = c / max(u_white, 1e-3) * u_white;
  c = linear_to_srgb(c);
  if (u_adjust.x > 0.5) {
    c *= u_adjust.y;
    c = mix(vec3(0.5), c, u_adjust.z);
    float l = dot(c, vec3(0.299, 0.587, 0.114));
    c = mix(vec3(l), c, u_adjust.w);
    c = clamp(c, 0.0, 1.0);
    if (u_use_ramp == 1) {
      // Texel centres of the top level: value 0 reads the first entry, 1 the last.
      float n = float(textureSize(u_ramp, 0).x);
      vec3 u = (c * (n - 1.0) + 0.5) / n;
      c = vec3(textureLod(u_ramp, vec2(u.r, 0.5), 0.0).r, textureLod(u_ramp, vec2(u.g, 0.5), 0.0).g,
               textureLod(u_ramp, vec2(u.b, 0.5), 0.0).b);
    }
  }
  frag_color = vec4(c, u_transparent == 1 ? s.a : 1.0);
}
)";
}

// The threshold works per channel: with threshold 1, scale 2, bloom 0.1 and strength 1, a channel
// at 1.5 gives 0.5 * 2 + 0.15 = 1.15, while one at 0.5 gives only its bloom share, 0.05. The NaN
// test comes before the clamp because GLSL does not define clamp for NaN.
const char* bright_fs() {
  return R"(#version 330 core
precision highp float;
in vec2 v_uv;
out vec4 frag_color;
uniform sampler2D u_src;
uniform vec4 u_params;  // threshold, hdr scale, bloom, strength
void main() {
  vec3 c = texture(u_src, v_uv).rgb;
  // One bad pixel (NaN or infinite from a degenerate highlight) would spread over a whole block
  // through the blur chain; it adds nothing instead.
  if (any(isnan(c)) || any(isinf(c))) c = vec3(0.0);
  c = clamp(c, vec3(0.0), vec3(64000.0));
  vec3 over = max(c - vec3(u_params.x), vec3(0.0)) * u_params.y;
  frag_color = vec4((over + c * u_params.z) * u_params.w, 1.0);
}
)";
}

const char* blur_fs() {
  return R"(#version 330 core
precision highp float;
in vec2 v_uv;
out vec4 frag_color;
uniform sampler2D u_src;
uniform vec2 u_dir;
void main() {
  vec2 t = u_dir / vec2(textureSize(u_src, 0));
  vec3 c = texture(u_src, v_uv).rgb * 0.2270270270;
  c += texture(u_src, v_uv + t * 1.3846153846).rgb * 0.3162162162;
  c += texture(u_src, v_uv - t * 1.3846153846).rgb * 0.3162162162;
  c += texture(u_src, v_uv + t * 3.2307692308).rgb * 0.0702702703;
  c += texture(u_src, v_uv - t * 3.2307692308).rgb * 0.0702702703;
  frag_color = vec4(c, 1.0);
}
)";
}

// The fragment stage takes world positions back into the box with the inverse, so the model matrix
// must be invertible: an axis scaled to zero has no inverse. The outputs are flat because they are
// the same for all vertices of an instance.
const char* decal_vs() {
  return R"(#version 330 core
layout(location = 0) in vec3 a_position;
// One decal per instance: its box's model matrix (unit cube scaled to the decal) and settings.
layout(location = 8) in vec4 i_m0;
layout(location = 9) in vec4 i_m1;
layout(location = 10) in vec4 i_m2;
layout(location = 11) in vec4 i_m3;
layout(location = 12) in vec4 i_modulate;
layout(location = 13) in vec4 i_params;
layout(location = 14) in vec4 i_params2;
layout(location = 15) in vec4 i_down;
uniform mat4 u_view_proj;
flat out mat4 v_inv_model;
flat out vec4 v_modulate;
flat out vec4 v_params;
flat out vec4 v_params2;
flat out vec3 v_down;
void main() {
  mat4 model = mat4(i_m0, i_m1, i_m2, i_m3);
  v_inv_model = inverse(model);
  v_modulate = i_modulate;
  v_params = i_params;
  v_params2 = i_params2;
  v_down = i_down.xyz;
  gl_Position = u_view_proj * model * vec4(a_position, 1.0);
}
)";
}

// Rebuilds the world position under a pixel from the depth buffer and drops it when it lies
// outside the box; depth 1 is background with no surface to paint. The texture is projected along
// local y: lp = (0.25, 0.4, -0.5) reads duv (0.75, 0) with y = 0.9, and an upper fade of 0.2 gives
// 0.1 / 0.2 = 0.5. In the colour pass alpha 0 leaves the surface as it was, and a colour of 0.5 at
// alpha 0.5 scales it by 0.25 + 0.5 = 0.75.
const char* decal_fs() {
  return R"(#version 330 core
precision highp float;
out vec4 frag_color;
uniform sampler2D u_depth;
uniform sampler2D u_albedo;
uniform sampler2D u_emission;
uniform int u_has_albedo;
uniform int u_has_emission;
uniform mat4 u_inv_view_proj;
uniform vec2 u_size;
flat in mat4 v_inv_model;
flat in vec4 v_modulate;
flat in vec4 v_params;   // albedo mix, upper fade, lower fade, normal fade
flat in vec4 v_params2;  // emission energy, distance fade factor
flat in vec3 v_down;     // the projection direction in world space
uniform vec3 u_emission_color;
uniform int u_emission_pass;
vec3 srgb_to_linear(vec3 c) {
  return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));
}
void main() {
  vec2 uv = gl_FragCoord.xy / u_size;
  float d = texture(u_depth, uv).r;
  if (d >= 1.0) discard;
  vec4 w = u_inv_view_proj * vec4(uv * 2.0 - 1.0, d * 2.0 - 1.0, 1.0);
  vec3 world = w.xyz / w.w;
  vec3 lp = (v_inv_model * vec4(world, 1.0)).xyz;
  if (any(greaterThan(abs(lp), vec3(0.5)))) discard;
  vec2 duv = vec2(lp.x + 0.5, lp.z + 0.5);
  float fade = 1.0;
  // Fades towards the top and bottom of the box.
  float y = lp.y + 0.5;
  if (v_params.y > 0.0) fade *= clamp((1.0 - y) / v_params.y, 0.0, 1.0);
  if (v_params.z > 0.0) fade *= clamp(y / v_params.z, 0.0, 1.0);
  if (v_params.w > 0.0) {
    vec3 n = normalize(cross(dFdx(world), dFdy(world)));
    float facing = abs(dot(n, -v_down));
    fade *= clamp((facing - v_params.w) / max(1.0 - v_params.w, 1e-3), 0.0, 1.0);
  }
  fade *= v_params2.y;
  if (u_emission_pass == 1) {
    vec3 e = u_has_emission == 1 ? srgb_to_linear(texture(u_emission, duv).rgb) : vec3(0.0);
    float a = u_has_albedo == 1 ? texture(u_albedo, duv).a : 1.0;
    frag_color = vec4(e * u_emission_color * v_params2.x * fade * a, 1.0);
    return;
  }
  vec4 a = u_has_albedo == 1 ? texture(u_albedo, duv) : vec4(1.0);
  a.rgb = srgb_to_linear(a.rgb) * srgb_to_linear(v_modulate.rgb);
  float alpha = a.a * v_modulate.a * v_params.x * fade;
  // Multiplies the lit surface by the decal colour (blend: dst * src + dst * (1 - a)).
  frag_color = vec4(a.rgb * alpha, alpha);
}
)";
}

}  // namespace eng::gl
