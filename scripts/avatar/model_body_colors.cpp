// Character materials: the skin, outfit and eye shaders and the parameters a look gives them.
//
// Colour maps are sampled decoded (linear). The skin tint and the average it divides by are
// therefore taken in linear terms too: a texel whose display colour equals the map's average
// display colour then shows exactly the catalog skin colour.
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include "engine/anim/imported_mesh_node.h"
#include "engine/core/paths.h"
#include "engine/render/image.h"
#include "engine/render/material.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"
#include "engine/render/visual_instance.h"
#include "common/catalog.h"
#include "scripts/avatar/hair.h"
#include "scripts/avatar/model_body.h"

namespace {

// Helpers every character shader shares.
#define CHAR_SHADER_HELPERS                                                                         \
  "float luma(vec3 c) { return dot(c, vec3(0.3, 0.59, 0.11)); }\n"                                \
  "float satur(vec3 c) {\n"                                                                       \
  "  float mx = max(c.r, max(c.g, c.b));\n"                                                       \
  "  return (mx - min(c.r, min(c.g, c.b))) / max(mx, 0.001);\n"                                   \
  "}\n"                                                                                           \
  "// Smooth step that also falls when a > b.\n"                                                  \
  "float sstep(float a, float b, float x) {\n"                                                    \
  "  float t = clamp((x - a) / (b - a), 0.0, 1.0);\n"                                             \
  "  return t * t * (3.0 - 2.0 * t);\n"                                                           \
  "}\n"

// Reads an integer field of the look record. The tests run in this order because a const json may
// only be indexed with a key it holds. A missing key, a non-object record or a number stored as
// 2.0 gives the fallback. The range is not checked here: table_colour clamps whatever comes
// through.
int look_int(const nlohmann::json& look, const char* key, int fallback) {
  if (look.is_object() && look.contains(key) && look[key].is_number_integer()) return look[key].get<int>();
  return fallback;
}

// The string counterpart of look_int: a missing key or a value of another type gives the fallback.
// An unfamiliar string is passed on as it stands, so the callers' comparisons need a branch for
// it.
std::string look_str(const nlohmann::json& look, const char* key, const char* fallback) {
  if (look.is_object() && look.contains(key) && look[key].is_string()) return look[key].get<std::string>();
  return fallback;
}

template <class Table>
eng::Color table_colour(const Table& table, int i) {
  const int n = static_cast<int>(table.size());
  // An index outside the table is pulled to its nearest end, so a look can't read past it: with 6
  // colours, 9 gives entry 5 and -2 gives entry 0. The table must have at least one entry, since
  // the clamp needs 0 <= n - 1.
  return eng::Color::html(std::string(table[static_cast<std::size_t>(std::clamp(i, 0, n - 1))]));
}

eng::Vec3 rgb(const eng::Color& c) { return {c.r, c.g, c.b}; }
// For uniforms declared as a plain vec3, which carry no source_color mark and so must be given
// linear values by hand. Alpha is dropped.
eng::Vec3 linear_rgb(const eng::Color& c) { return rgb(c.srgb_to_linear()); }

// Matches anywhere in the string and minds upper and lower case; _apply_colors sorts node and
// surface names with it.
bool has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

}  // namespace

// Inside face_box, g says how grey a texel is next to the map's average skin: 0 at the average
// saturation, 1 at 0.45 of it or less. With base_avg (0.7, 0.5, 0.4) the average saturation is
// 0.43, so a texel at 0.3 gets g of about 0.55. f runs from 0 to 1 along the box's v: s covers the
// scalp end (full up to 0.2, gone at 0.34), j the jaw end (from 0.56, full at 0.72). Grey found
// there first becomes skin, then takes the hair colour as far as scalp and stubble allow.
const std::string ModelBody::SKIN_SHADER = R"(uniform sampler2D tex : source_color;
uniform sampler2D nrm : hint_normal;
uniform sampler2D rgh;
uniform vec3 tint = vec3(1.0, 1.0, 1.0);
uniform vec3 base_avg = vec3(0.7, 0.5, 0.4);
uniform float stubble = 1.0;
uniform float scalp = 1.0;
uniform vec4 face_box = vec4(0.0, 0.0, 0.36, 0.38);
uniform vec3 hair_col = vec3(0.1, 0.1, 0.1);
)" CHAR_SHADER_HELPERS R"(
void fragment() {
	vec3 c = texture(tex, UV).rgb;
	vec3 o = c * tint;
	if (UV.x > face_box.x && UV.x < face_box.z && UV.y > face_box.y && UV.y < face_box.w) {
		// Grey hair shadow and stubble printed in the map turn into skin, then into the hair colour.
		float lt = luma(c);
		float sa = satur(base_avg);
		float g = clamp((sa - satur(c)) / (0.55 * sa), 0.0, 1.0);
		float f = (UV.y - face_box.y) / (face_box.w - face_box.y);
		float s = sstep(0.34, 0.2, f) * g;
		float j = sstep(0.56, 0.72, f) * g;
		vec3 clean = base_avg * tint * clamp(lt / max(luma(base_avg), 0.0001), 0.6, 1.15);
		vec3 painted = 0.3 * clean + 0.7 * hair_col * (0.35 + 0.8 * lt);
		o = mix(o, clean, min(s + j, 1.0));
		o = mix(o, painted, clamp(s * scalp + j * stubble, 0.0, 1.0));
	}
	ALBEDO = o;
	NORMAL_MAP = texture(nrm, UV).rgb;
	ROUGHNESS = 0.9 * texture(rgh, UV).r + 0.08;
	SPECULAR = 0.35;
}
)";

// Only the iris is recoloured: w is 1 up to 0.13 from the middle of the map and 0 from 0.17 on,
// and it also needs a texel with some colour (spread at least 0.18) that is not bright (luma at
// most 0.5). Grey, black and white texels therefore keep the map's own colour. The map's luma
// still shades the new iris: at 0.25 the factor is 0.35 + 0.4 = 0.75.
const std::string ModelBody::EYE_SHADER = R"(uniform sampler2D tex : source_color;
uniform vec4 iris : source_color = vec4(0.3, 0.2, 0.1, 1.0);
)" CHAR_SHADER_HELPERS R"(
void fragment() {
  vec3 c = texture(tex, UV).rgb;
  float l = luma(c);
  float spread = max(c.r, max(c.g, c.b)) - min(c.r, min(c.g, c.b));
  float w = sstep(0.17, 0.13, distance(UV, vec2(0.5))) * (spread >= 0.18 ? 1.0 : 0.0) * (l <= 0.5 ? 1.0 : 0.0);
  ALBEDO = mix(c, iris.rgb * (0.35 + 1.6 * l), w);
  ROUGHNESS = 0.08;
  SPECULAR = 0.7;
}
)";

// Pattern coordinates are the bind-pose position and normal stored in the custom channels, so
// patterns stay on the cloth while the body moves; the vertex colour's red is 0 on the hands.
const std::string ModelBody::CLOTH_SHADER = R"(uniform sampler2D tex : source_color;
uniform sampler2D nrm : hint_normal;
uniform sampler2D orm;
uniform sampler2D prints : source_color;
uniform vec4 color : source_color = vec4(0.7, 0.31, 0.1, 1.0);
uniform vec4 accent : source_color = vec4(0.92, 0.92, 0.9, 1.0);
uniform vec4 skin : source_color = vec4(0.8, 0.6, 0.45, 1.0);
uniform int pattern = 0;
uniform int part = 0;
// The legs' colour and pattern, for a mesh whose vertices carry their part (1 - COLOR.a) * 2.
uniform vec4 color_alt : source_color = vec4(0.7, 0.31, 0.1, 1.0);
uniform int pattern_alt = 0;
uniform int part_from_vertex = 0;
// The ranger hood's colour and pattern, for a mesh whose hood vertices carry COLOR.a 0.25: it is
// plain cloth, without the outfit's prints, grime or tears.
uniform vec4 hood_color : source_color = vec4(0.7, 0.31, 0.1, 1.0);
uniform int hood_pattern = 0;
uniform int mode = 0;
uniform float kir = 0.0;
uniform float yirtik = 0.0;
uniform int baski = 0;
uniform float back_y = 1.3;
uniform float chest_y = 1.36;
)" CHAR_SHADER_HELPERS R"(
float hash2(vec2 p) { return fract(43758.5453 * sin(dot(p, vec2(127.1, 311.7)))); }
float vnoise(vec2 p) {
  vec2 i = floor(p);
  vec2 f = fract(p);
  vec2 u = f * f * (3.0 - 2.0 * f);
  float a = hash2(i), b = hash2(i + vec2(1.0, 0.0)), c = hash2(i + vec2(0.0, 1.0)), d = hash2(i + vec2(1.0, 1.0));
  return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}
float fnoise(vec2 p) { return 0.6 * vnoise(p) + 0.3 * vnoise(2.3 * p) + 0.1 * vnoise(5.1 * p); }
vec4 print_at(vec4 region, vec2 q) {
  if (q.x < 0.0 || q.x > 1.0 || q.y < 0.0 || q.y > 1.0) return vec4(0.0);
  return texture(prints, mix(region.xy, region.zw, q));
}

vec3 leopard(vec3 col, float x, float y, float z) {
  vec2 q = 11.0 * vec2(x + 0.7 * z, y);
  vec2 base_cell = floor(q);
  float best = 8.0;
  vec2 cell = base_cell, off = vec2(0.0);
  for (int j = -1; j <= 1; j++)
    for (int i = -1; i <= 1; i++) {
      vec2 cl = base_cell + vec2(float(i), float(j));
      vec2 fp = cl + 0.18 + 0.64 * vec2(hash2(cl), hash2(cl + vec2(17.3, 5.1)));
      vec2 o = q - fp;
      float d2 = dot(o, o);
      if (d2 < best) { best = d2; cell = cl; off = o; }
    }
  float d = sqrt(best);
  float a = atan(off.y, off.x);
  float h = hash2(cell + vec2(3.7, 9.2));
  float r = 0.27 + 0.05 * sin(3.0 * a + 6.28 * h);
  vec3 c = mix(col, col * vec3(0.78, 0.66, 0.5), 0.9 * sstep(r, r - 0.06, d));
  float ring = sstep(0.075, 0.025, abs(d - r)) * (fract(0.477 * a + h) >= 0.22 ? 1.0 : 0.0);
  return mix(c, vec3(0.06, 0.045, 0.03), ring);
}

void fragment() {
  bool hood = part_from_vertex == 1 && abs(COLOR.a - 0.25) < 0.1;
  int pt = hood ? 0 : part_from_vertex == 1 ? int(2.0 - 2.0 * COLOR.a + 0.5) : part;
  vec3 colr = hood ? hood_color.rgb : pt == 1 && part_from_vertex == 1 ? color_alt.rgb : color.rgb;
  int pat = hood ? hood_pattern : pt == 1 && part_from_vertex == 1 ? pattern_alt : pattern;
  vec3 P = CUSTOM0;
  vec3 N = CUSTOM1;
  float glove = 1.0 - COLOR.r;
  float x = P.x, y = P.y, z = P.z;
  vec3 c = texture(tex, UV).rgb;
  vec4 m = texture(orm, UV);
  vec3 col;
  float rough;
  float metallic = 0.0;
  if (pat == 99) {
    col = c;
    rough = 0.85;
  } else {
    float l = luma(c);
    vec3 cb = textureLod(tex, UV, 5.0).rgb;
    float lb = max(luma(cb), 0.015);
    float shade = clamp(l / lb, 0.45, 1.6);
    float sb = satur(cb);
    // k: fabric to paint (1) against leather, metal and boots (0).
    float k = 0.0;
    float metal = 0.0;
    if (mode == 1) {
      k = sstep(0.0, 0.05, cb.g - max(cb.r, cb.b));
      metal = sstep(0.35, 0.5, l) * (1.0 - sstep(0.12, 0.25, satur(c))) * (1.0 - k);
      if (pt == 2) k = 0.0;
    } else if (pt == 0) {
      k = sstep(0.07, 0.13, lb) * (1.0 - sstep(0.65, 0.85, sb));
    } else if (pt == 1) {
      k = 1.0;
    }

    vec3 base = colr;
    float prough = 0.88;
    if (pat == 1) {
      base = fract(9.0 * y) >= 0.5 ? colr : vec3(0.07);
    } else if (pat == 2) {
      float n = vnoise(vec2(9.0 * x + 3.0 * z, 9.0 * y + 3.0 * z)) + 0.5 * vnoise(vec2(17.0 * z, 17.0 * y));
      vec3 cc = n > 0.95 ? vec3(0.17, 0.2, 0.13) : (n < 0.55 ? vec3(0.42, 0.36, 0.24) : vec3(0.31, 0.35, 0.23));
      base = pow(cc, vec3(2.2));
    } else if (pat == 3) {
      prough = 0.28;
      metallic = 0.9;
    } else if (pat == 4) {
      base = colr * (0.86 + 0.14 * sin(420.0 * (x + y + z)));
    } else if (pat == 5) {
      vec2 g = vec2(fract(7.0 * (x + z)), fract(7.0 * y));
      float bands = (g.x >= 0.7 ? 1.0 : 0.0) + (g.y >= 0.7 ? 1.0 : 0.0);
      base = mix(colr, 0.35 * colr, bands >= 2.0 ? 1.0 : 0.5 * bands);
      if (max(g.x, g.y) >= 0.93) base += vec3(0.06);
    } else if (pat == 6) {
      base = leopard(colr, x, y, z);
    } else if (pat == 7) {
      vec2 g = vec2(fract(16.0 * (x + z)) - 0.5, fract(16.0 * y) - 0.5);
      base = length(g) <= 0.18 ? vec3(0.95, 0.93, 0.88) : colr;
    } else if (pat == 8) {
      float s;
      if (pt == 1) s = x * N.x > 0.0 ? sstep(0.93, 0.965, abs(N.x)) : 0.0;
      else if (abs(x) > 0.24) s = sstep(0.94, 0.975, N.y);
      else s = sstep(0.93, 0.97, abs(N.x));
      base = mix(colr, accent.rgb, s);
      prough = 0.6;
    } else if (pat == 9) {
      base = colr * (0.8 + 0.2 * sstep(0.2, 0.8, abs(sin(260.0 * (x + 0.4 * z))))) * (0.94 + 0.06 * sin(520.0 * y));
      if (pt == 0 && N.z > 0.3 && abs(x) < 0.03) {
        float placket = 1.0 - sstep(0.012, 0.018, abs(x));
        base = mix(base, 0.55 * colr, placket);
        float button = 1.0 - sstep(0.12, 0.17, length(vec2(60.0 * x, fract(11.0 * y) - 0.5)));
        base = mix(base, vec3(0.86, 0.8, 0.66), button * placket);
      }
      prough = 0.97;
    } else if (pat == 10) {
      float w = 1.6 * vnoise(vec2(4.0 * (x + z), 4.0 * y)) + 2.2 * (x + z);
      float s = sin(52.0 * y + 4.0 * w);
      float th = 0.05 + 0.4 * vnoise(vec2(6.0 * y, 6.0 * (x + z)));
      base = mix(colr, vec3(0.05, 0.05, 0.055), sstep(th, th + 0.12, s));
    }

    if (!hood && pt == 0 && baski > 0) {
      vec4 pr = vec4(0.0);
      if (baski == 1 && N.z < -0.3)
        pr = print_at(vec4(0.24, 0.07, 0.76, 0.45), vec2(0.5 - x / 0.24, 0.5 + (back_y - y) / 0.085));
      if (N.z > 0.25) {
        vec4 s2;
        if (baski == 1) {
          vec2 q = vec2(0.5 + (x - 0.085) / 0.095, 0.5 + (chest_y - y) / 0.05);
          if (q.x >= 0.0 && q.x <= 1.0 && q.y >= -0.12 && q.y <= 1.12) {
            base = vec3(0.9, 0.88, 0.82);
            k = 1.0;
          }
          s2 = print_at(vec4(0.03, 0.62, 0.48, 0.88), q);
        } else {
          s2 = print_at(vec4(0.65, 0.53, 0.85, 0.99), vec2(0.5 + (x - 0.085) / 0.075, 0.5 + (chest_y - y) / 0.088));
        }
        if (s2.a > pr.a) pr = s2;
      }
      base = mix(base, accent.rgb * pr.rgb, pr.a);
      metallic = mix(metallic, baski == 2 ? 0.85 : 0.0, pr.a);
      if (baski == 2) prough = mix(prough, 0.3, pr.a);
      k = max(k, pr.a);
    }

    vec3 other = 0.68 * base;
    if (glove > 0.5 || pt == 2) other = vec3(0.02, 0.02, 0.023);
    if (mode == 1) other = vec3(0.035, 0.032, 0.03);
    col = mix(other * clamp(l / lb, 0.55, 1.5), base * shade, k);
    rough = mix(0.55, prough, k);
    metallic *= k;
    if (mode == 1 && metal > 0.0) {
      col = mix(col, c * vec3(0.95, 0.92, 0.85), metal);
      metallic = mix(metallic, 0.8, metal);
      rough = mix(rough, 0.35, metal);
    }
    if (!hood && kir > 0.0) {
      float n = 0.5 * (fnoise(vec2(5.0 * x + 3.1 * z, 4.3 * y)) + fnoise(vec2(4.7 * z - 2.3 * x, 5.1 * y + 7.0)));
      float stain = sstep(0.5, 0.66, n);
      float low = pt == 1 ? 1.0 - sstep(0.42, 0.8, y) : 0.0;
      float grime = min(1.0, 0.85 * stain + 0.6 * low) * kir;
      col = mix(col, col * vec3(0.42, 0.36, 0.27), grime);
      rough = mix(rough, 0.97, grime);
    }
    if (!hood && yirtik > 0.0 && k > 0.5 && glove < 0.5) {
      float n = fnoise(vec2(11.0 * x + 9.0 * z + 3.7, 9.0 * y + 1.3));
      float hole = sstep(0.735, 0.75, n) * yirtik;
      float edge = sstep(0.69, 0.725, n) * (1.0 - hole) * yirtik;
      col = mix(col, 0.45 * col, edge);
      col = mix(col, skin.rgb * (0.7 + 0.3 * shade), hole);
      rough = mix(rough, 0.6, hole);
    }
  }
  ALBEDO = col;
  NORMAL_MAP = texture(nrm, UV).rgb;
  ROUGHNESS = rough * m.g + 0.05;
  METALLIC = metallic;
  AO = m.r;
}
)";

void ModelBody::_shaders() {
  // The three shaders are made together, so testing one stands for all. They are shared by all
  // characters; what differs per look lives in the materials made from them. The functions here
  // that make a material from them call this first.
  if (_skin_shader) return;
  _skin_shader = eng::Shader::create(SKIN_SHADER);
  _cloth_shader = eng::Shader::create(CLOTH_SHADER);
  _eye_shader = eng::Shader::create(EYE_SHADER);
}

std::shared_ptr<eng::ImageTexture> ModelBody::_texture(const std::string& rel) {
  // Finding the key is what counts, not a non-null value: a picture that could not be loaded is
  // stored as null below, so it is tried once and later calls return the null straight away.
  if (auto it = _tex_cache.find(rel); it != _tex_cache.end()) return it->second;
  std::shared_ptr<eng::ImageTexture> tex;
  if (auto p = eng::paths::asset_path(rel))
    if (eng::paths::file_exists(*p))
      if (auto img = eng::Image::load(*p)) tex = eng::ImageTexture::create(std::move(*img));
  _tex_cache[rel] = tex;
  return tex;
}

eng::Color ModelBody::_avg_skin(const std::string& path) {
  if (auto it = _avg.find(path); it != _avg.end()) return it->second;
  // This colour stands when the picture is missing, empty or has no skin-like pixel. Like the
  // measured average it is in display terms; _skin_mat turns it linear before use.
  eng::Color out(0.7f, 0.5f, 0.4f);
  std::optional<eng::Image> img;
  if (auto p = eng::paths::asset_path(path))
    if (eng::paths::file_exists(*p)) img = eng::Image::load(*p);
  if (img && !img->empty()) {
    // Shrinking first bounds the work to 4096 pixels, however large the map is.
    const eng::Image small = img->resized(64, 64, eng::Image::Interpolation::BILINEAR);
    double r = 0, g = 0, b = 0;
    int n = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const eng::Color c = small.get_pixel(x, y);
        // Keeps reddish pixels that aren't too dark, so that hair shadow, grey print and black
        // filler don't pull the average away from skin. (0.7, 0.5, 0.4) passes, as 0.7 > 0.448; a
        // grey of 0.5 fails, as 0.5 < 0.56. The commas make one statement, so n counts exactly the
        // pixels that were summed.
        if (c.r > 1.12f * c.b && c.r > 0.25f) r += c.r, g += c.g, b += c.b, ++n;
      }
    // With no matching pixel the fallback stays, which also avoids dividing by zero.
    if (n > 0) out = eng::Color(static_cast<float>(r / n), static_cast<float>(g / n), static_cast<float>(b / n));
  }
  _avg[path] = out;
  return out;
}

// Makes a new material on each call, for the head and the collar's skin ring (face true) or for
// the hands (face false). Textures and averages come from the caches; the tint and hair values
// come from this character's look.
std::shared_ptr<eng::ShaderMaterial> ModelBody::_skin_mat(const std::string& tex, const std::string& nrm,
                                                          const std::string& rgh, bool face) const {
  _shaders();
  auto m = eng::ShaderMaterial::create(_skin_shader);
  m->set_shader_parameter("tex", std::shared_ptr<eng::Texture>(_texture(tex)));
  m->set_shader_parameter("nrm", std::shared_ptr<eng::Texture>(_texture(nrm)));
  if (!rgh.empty()) m->set_shader_parameter("rgh", std::shared_ptr<eng::Texture>(_texture(rgh)));
  // The average belongs to the very map being tinted. Face and hand maps differ in their own tone,
  // and dividing each by its own average brings both to the same catalog skin colour.
  const eng::Vec3 avg = linear_rgb(_avg_skin(tex));
  const eng::Vec3 skin = linear_rgb(table_colour(Catalog::SKIN, look_int(look, "ten", 1)));
  m->set_shader_parameter("base_avg", avg);
  // The shader multiplies the texel by this, so in linear terms an average of 0.5 and a wanted 0.4
  // give 0.8, and a texel of 0.5 comes out as 0.4. The floor keeps a channel whose average is 0
  // from dividing by zero.
  m->set_shader_parameter("tint", skin / glm::max(avg, eng::Vec3(0.0001f)));
  m->set_shader_parameter("hair_col", linear_rgb(table_colour(Catalog::HAIR_COLORS, look_int(look, "sac_renk", 0))));
  if (!face) {
    // With both bounds at -1 no UV can lie strictly between them, so the shader skips its hair and
    // stubble branch. That is why scalp and stubble need no values on this path.
    m->set_shader_parameter("face_box", eng::Vec4(-1, -1, -1, -1));
    return m;
  }
  const std::string sac = look_str(look, "sac", "kisa"), sakal = look_str(look, "sakal", "yok");
  // The share of hair colour painted where the map has scalp shadow. At 0 the shadow turns fully
  // into skin, at 1 into hair colour, and at 0.35 a full shadow ends as 35 percent hair colour
  // over skin.
  m->set_shader_parameter("scalp", sac == "kel" ? 0.0f : (sac == "asker" || sac == "kazi") ? 1.0f : 0.35f);
  const bool stubbly = sakal == "kirli" || sakal == "sakal" || sakal == "keci";
  // The beard style is tested first, so a stubbly one gets the full value on either base. Without
  // one, "kadin" gets 0 and the other base keeps a faint 0.25.
  m->set_shader_parameter("stubble", stubbly ? 1.0f : _taban == "kadin" ? 0.0f : 0.25f);
  return m;
}

// Sets what depends on the texture set and the body. Colour and pattern still hold the shader's
// defaults on return; _apply_colors has to fill them in, directly for a separate hood and through
// _cloth_mats for the rest.
std::shared_ptr<eng::ShaderMaterial> ModelBody::_cloth_mat(int part, bool ranger) const {
  _shaders();
  auto m = eng::ShaderMaterial::create(_cloth_shader);
  const std::string set = ranger ? "T_Ranger" : "T_Peasant";
  m->set_shader_parameter("tex", std::shared_ptr<eng::Texture>(_texture("govde/kiyafet/" + set + "_BaseColor.png")));
  m->set_shader_parameter("nrm", std::shared_ptr<eng::Texture>(_texture("govde/kiyafet/" + set + "_Normal.png")));
  m->set_shader_parameter("orm", std::shared_ptr<eng::Texture>(_texture("govde/kiyafet/" + set + "_ORM.png")));
  m->set_shader_parameter("prints", std::shared_ptr<eng::Texture>(_texture("govde/kiyafet/baski.png")));
  // Chooses how the shader tells fabric to paint from leather and metal. With 1 it paints where
  // the blurred map is greener than it is red or blue; with 0 it judges the body by brightness and
  // saturation and paints the legs whole. Feet count as leather in both.
  m->set_shader_parameter("mode", ranger ? 1 : 0);
  // Read by the shader only while part_from_vertex is 0; on a merged outfit the vertices decide
  // instead.
  m->set_shader_parameter("part", part);
  // The heights of the back and chest prints follow this body's spine, so _spine2_y must be set
  // before the materials are made. The starting value 1.31 gives 1.30 and 1.36.
  m->set_shader_parameter("back_y", _spine2_y - 0.01f);
  m->set_shader_parameter("chest_y", _spine2_y + 0.05f);
  // Given in display terms, unlike the skin shader's tint, because this uniform is marked
  // source_color. It is the colour that shows through torn cloth.
  m->set_shader_parameter("skin", table_colour(Catalog::SKIN, look_int(look, "ten", 1)));
  return m;
}

// Works in two passes. The first walks the skeleton's direct children, picks a material by node
// name and notes the outfit's materials in _cloth_mats; the second gives those the recipe's
// colours and patterns. Without a skeleton it does nothing. Each call replaces the materials with
// new ones.
void ModelBody::_apply_colors() {
  if (!_skel) return;
  _shaders();
  const BodyDef& row = body_def(_govde);
  const std::string g = "govde/";
  // Tones from 3 up use the second colour map. The raw number is enough here: one past the table
  // still picks the second map, and table_colour clamps it to the last tone.
  const std::string skin_map = g + row.ten[look_int(look, "ten", 1) >= 3 ? 1 : 0];
  const Catalog::Outfit& recipe = Catalog::outfit(look_str(look, "kiyafet", "turuncu"));
  const eng::Color skin = table_colour(Catalog::SKIN, look_int(look, "ten", 1));
  const eng::Color hair = table_colour(Catalog::HAIR_COLORS, look_int(look, "sac_renk", 0));
  // Drops the entries of an earlier call; otherwise the second pass would go on setting materials
  // that no mesh of this build wears.
  _cloth_mats.clear();
  for (eng::Node* n : _skel->get_children()) {
    auto* mi = dynamic_cast<eng::ImportedMeshInstance3D*>(n);
    if (!mi || !mi->get_mesh()) continue;
    const std::string name = mi->get_name();
    if (name == "Bas") {
      mi->material_override = _skin_mat(skin_map, g + row.ten_n, g + row.ten_r, true);
    } else if (name == "Goz") {
      auto m = eng::ShaderMaterial::create(_eye_shader);
      m->set_shader_parameter("tex", std::shared_ptr<eng::Texture>(_texture(g + "T_Eye_Brown.png")));
      m->set_shader_parameter("iris", table_colour(Catalog::EYE_COLORS, look_int(look, "goz", 0)));
      mi->material_override = m;
    } else if (name == "Yaka") {
      // Surface 0 is taken to be the skin ring and surface 1 the cloth band, the layout of a
      // collar whose ring has not been folded into the head. The ring gets the same maps and face
      // settings as the head, so the two match where they meet.
      mi->set_surface_override_material(0, _skin_mat(skin_map, g + row.ten_n, g + row.ten_r, true));
      auto band = eng::StandardMaterial3D::create();
      band->albedo_color = skin;
      band->vertex_color_use_as_albedo = true;
      band->roughness = 0.9f;
      band->metallic_specular = 0.1f;
      // Draws both faces, so the band's inner side shows as well.
      band->cull_mode = eng::CullMode::DISABLED;
      if (mi->get_mesh()->get_surface_count() > 1) mi->set_surface_override_material(1, band);
    } else if (name == "Kas") {
      mi->material_override = Hair::brow_material(g + row.kas, hair);
    } else if (name == "Kapuson" || has(name, "Hood")) {
      // A hood that is its own mesh wears the ranger textures whatever _ranger says. It stays out
      // of _cloth_mats, so the second pass does not reach it and grime, tears and prints keep
      // their default of 0.
      auto m = _cloth_mat(0, true);
      m->set_shader_parameter("color", eng::Color::html(HOOD_COLOR));
      // Pattern 99 makes the shader show the texture unpainted. The hood follows the outfit in
      // that one case and is otherwise plain cloth in its own colour.
      m->set_shader_parameter("pattern", recipe.ud == 99 ? 99 : 0);
      mi->material_override = m;
    } else {
      // These numbers are the shader's part values. A name with neither word counts as the body.
      const int part = has(name, "Legs") ? 1 : has(name, "Feet") ? 2 : 0;
      for (int s = 0; s < mi->get_mesh()->get_surface_count(); ++s) {
        // A surface named like this is bare skin on a clothing mesh. It gets the hand maps without
        // a roughness map and must not enter _cloth_mats, or the second pass would treat it as
        // cloth.
        if (has(mi->get_mesh()->surface(s).name, "Regular")) {
          mi->set_surface_override_material(s, _skin_mat(g + row.el, g + row.el_n, "", false));
          continue;
        }
        auto m = _cloth_mat(part, _ranger);
        mi->set_surface_override_material(s, m);
        if (mi->get_mesh()->surface(s).name == OUTFIT_SURFACE) {
          // The shader now reads the part from the vertex alpha as int(2 - 2a + 0.5): 1 gives 0,
          // 0.5 gives 1, 0 gives 2. A hood's 0.25 would also come out as 2, the feet, which is why
          // the shader tests for the hood first.
          m->set_shader_parameter("part_from_vertex", 1);
          // The -1 marks a merged outfit: one material that needs the body's, the legs' and the
          // hood's values together.
          _cloth_mats.emplace_back(m, -1);
          continue;
        }
        _cloth_mats.emplace_back(m, part);
      }
    }
  }
  for (auto& [mat, part] : _cloth_mats) {
    auto* m = dynamic_cast<eng::ShaderMaterial*>(mat.get());
    if (!m) continue;
    // Only separate legs take alt here. A merged outfit (-1) gets the body's colour in this slot
    // and the legs' in color_alt below. Feet get the body's values too, but the shader paints no
    // fabric on them, so of colour and pattern just 99 makes a difference there.
    m->set_shader_parameter("color", eng::Color::html(std::string(part == 1 ? recipe.alt : recipe.ust)));
    m->set_shader_parameter("pattern", part == 1 ? recipe.ad : recipe.ud);
    if (part < 0) {
      m->set_shader_parameter("color_alt", eng::Color::html(std::string(recipe.alt)));
      m->set_shader_parameter("pattern_alt", recipe.ad);
      m->set_shader_parameter("hood_color", eng::Color::html(HOOD_COLOR));
      m->set_shader_parameter("hood_pattern", recipe.ud == 99 ? 99 : 0);
    }
    m->set_shader_parameter("accent", eng::Color::html(std::string(recipe.vurgu)));
    m->set_shader_parameter("kir", static_cast<float>(recipe.kir));
    m->set_shader_parameter("yirtik", static_cast<float>(recipe.yirtik));
    // 0 prints nothing. 1 puts a print on the back and a light patch with its own print on the
    // chest; any other positive value prints on the chest alone, and 2 gives that print a metallic
    // look.
    m->set_shader_parameter("baski", recipe.baski);
  }
}

// The look's hair under the head node: the style's model, else its strand cards. The answer is the
// box, in the head node's space, of the first hair mesh added (all zeros when none was), which the
// hat widens and raises itself to.
eng::AABB ModelBody::_build_hair(eng::Node3D* head, const std::string& sac, const eng::Color& c) {
  // The head node may already have children. Counting them first lets the search below look only
  // at what the hair builders add.
  const std::size_t before = static_cast<std::size_t>(head->get_child_count());
  // The strand cards are tried only when the model could not be built and the style is listed for
  // them. For any other style the head is left without hair.
  if (!Hair::build_real(head, sac, c) && std::find(CARD_STYLES.begin(), CARD_STYLES.end(), sac) != CARD_STYLES.end())
    Hair::build_hair(head, sac, c);
  // Must be read after the builders have run, or the new nodes would be missing from the list.
  const auto kids = head->get_children();
  // Searches depth first, testing a node before its children. It is a std::function because the
  // lambda calls itself through the captured reference.
  std::function<const eng::MeshInstance3D*(eng::Node*)> first_mesh = [&](eng::Node* n) -> const eng::MeshInstance3D* {
    if (auto* mi = dynamic_cast<const eng::MeshInstance3D*>(n); mi && mi->get_mesh()) return mi;
    for (eng::Node* k : n->get_children())
      if (auto* m = first_mesh(k)) return m;
    return nullptr;
  };
  for (std::size_t i = before; i < kids.size(); ++i)
    if (const eng::MeshInstance3D* mi = first_mesh(kids[i])) {
      eng::Transform3D xf = mi->get_transform();
      // Climbs from the mesh to the head, putting each parent's transform in front: for head, A,
      // B, mesh the result is A * B * mesh. The head's own transform is left out, which keeps the
      // box in head space. Parents that are not a Node3D add nothing.
      for (eng::Node* p = mi->get_parent(); p && p != head; p = p->get_parent())
        if (auto* p3 = dynamic_cast<eng::Node3D*>(p)) xf = p3->get_transform() * xf;
      return mi->get_mesh()->get_aabb().transformed(xf);
    }
  return eng::AABB();
}
