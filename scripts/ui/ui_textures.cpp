// The picture pipeline: interface pictures under assets/ui become cropped, scaled textures cached
// by "name@height" (and "#gri" for the grey variant), or come pre-rendered from assets/ui/hazir.
#include <algorithm>
#include <cmath>
#include <fstream>

#include "engine/core/paths.h"
#include "engine/core/user_args.h"
#include "scripts/ui/ui.h"

// Shared by the normal, grey and pre-rendered paths, which the key keeps apart. Failed lookups are
// not stored, so a missing picture is searched for again at each request.
std::map<std::string, UI::TexturePtr> UI::_tex;

namespace {

struct Switches {
  bool read = false;
  bool kayit = false;  // log every key that still lacks a pre-rendered picture
  bool hazir = true;   // use pre-rendered pictures
};

// Reads the arguments on first use and again after _anahtarlari_yeniden_oku() clears `read`.
// Logging needs exactly "1", while pre-rendered pictures stay on for anything but "0", an absent
// argument included. Rereading doesn't empty the cache, so textures already loaded stay in use.
Switches& switches() {
  static Switches s;
  if (!s.read) {
    s.read = true;
    s.kayit = eng::UserArgs::get("ui_kayit") == "1";
    s.hazir = eng::UserArgs::get("ui_hazir") != "0";
  }
  return s;
}

std::optional<std::string> picture_path(const std::string& name) {
  if (name.empty()) return std::nullopt;
  auto p = eng::paths::resolve(std::string(UI::DIR) + name + ".png");
  if (!p || !eng::paths::file_exists(*p)) return std::nullopt;
  return p;
}

// Heights of zero or less share one key ending in "@0", which stands for the picture's own height.
// Grey keys add a suffix, as in "btn@64#gri".
std::string key_of(const std::string& name, int h, bool gri) {
  return name + "@" + std::to_string(std::max(0, h)) + (gri ? "#gri" : "");
}

void log_key(const std::string& key) {
  auto path = eng::paths::user_path(UI::ANAHTAR_DOSYASI);
  if (!path) return;
  std::ofstream f(*path, std::ios::app);
  if (!f) return;  // a log that cannot be opened is skipped
  f << key << '\n';
}

// Cache, then the pre-rendered picture, then the key log and processing.
UI::TexturePtr lookup(const std::string& key, const std::function<std::optional<eng::Image>()>& make) {
  auto it = UI::_tex.find(key);
  if (it != UI::_tex.end()) return it->second;
  // _hazir stores its result under the same key, so the next request ends at the cache check
  // above.
  if (auto t = UI::_hazir(key)) return t;
  // Logged before processing, so a key whose source picture is missing is written too, once per
  // request.
  if (switches().kayit) log_key(key);
  auto img = make();
  if (!img || img->empty()) return nullptr;
  auto tex = eng::ImageTexture::create(std::move(*img));
  UI::_tex[key] = tex;
  return tex;
}

}  // namespace

void UI::_anahtarlari_yeniden_oku() { switches().read = false; }

bool UI::has(const std::string& name) { return picture_path(name).has_value(); }

std::string UI::hazir_yolu(const std::string& key) {
  std::string out;
  for (char c : key) {
    if (c == '/')
      out += "__";
    else if (c == '#')
      out += '_';
    else
      out += c;
  }
  return std::string(HAZIR) + out + ".png";
}

// The file is taken at its own size, with no crop or rescale, so it must already have the height
// named in the key. An unreadable file returns null and lookup goes on to process the source
// picture.
UI::TexturePtr UI::_hazir(const std::string& key) {
  if (!switches().hazir) return nullptr;
  auto p = eng::paths::resolve(hazir_yolu(key));
  if (!p || !eng::paths::file_exists(*p)) return nullptr;
  auto img = eng::Image::load(*p);
  if (!img || img->empty()) return nullptr;
  auto tex = eng::ImageTexture::create(std::move(*img));
  _tex[key] = tex;
  return tex;
}

std::optional<eng::Image> UI::isle(const std::string& name, int h) {
  auto p = picture_path(name);
  if (!p) return std::nullopt;
  // Decoding gives 8-bit RGBA whatever the file's own form.
  auto img = eng::Image::load(*p);
  if (!img || img->empty()) return std::nullopt;
  // Transparent borders are cut away, unless what is left would be a sliver.
  const eng::Rect2i used = img->get_used_rect();
  if (used.w > 4 && used.h > 4 && (used.w != img->width() || used.h != img->height())) img->crop(used);
  if (h > 0 && img->height() != h) {
    // The width follows the cropped shape, so cropping has to come first. A 380 by 190 remainder
    // at h = 64 becomes 128 wide. Very narrow pictures keep at least one pixel.
    const int w = std::max(1, static_cast<int>(static_cast<double>(img->width()) * h / img->height()));
    img->resize(w, h, eng::Image::Interpolation::LANCZOS);
  }
  return img;
}

std::optional<eng::Image> UI::gri_isle(const std::string& name, int h) {
  auto img = isle(name, h);
  if (!img) return std::nullopt;
  std::uint8_t* px = img->data();
  const std::size_t n = static_cast<std::size_t>(img->width()) * img->height();
  for (std::size_t i = 0; i < n; ++i) {
    // Relies on the four bytes per pixel that isle() delivers. The fourth, alpha, is left alone so
    // the outline of the picture survives.
    std::uint8_t* p = px + i * 4;
    // Weighted brightness, darkened to 62 percent, with blue raised slightly for a cool tint.
    // White becomes 158, 158, 164.
    const float l = (0.3f * p[0] + 0.59f * p[1] + 0.11f * p[2]) * 0.62f;
    const auto to8 = [](float v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
    p[0] = to8(l);
    p[1] = to8(l);
    p[2] = to8(l * 1.04f);
  }
  return img;
}

UI::TexturePtr UI::texture(const std::string& name, int h) {
  return lookup(key_of(name, h, false), [&] { return isle(name, h); });
}

UI::TexturePtr UI::_gri(const std::string& name, int h) {
  return lookup(key_of(name, h, true), [&] { return gri_isle(name, h); });
}

// Wraps the texture in a new nine-slice box; the texture is shared through the cache but the box
// is not, so callers may edit its margins. Cuts are rounded to whole pixels: "panel_baslik" at
// height 56 gives 0.3 * 56 = 17 at the top. An unknown cut name means zero margins, so the whole
// picture stretches. Null tells the caller to try its next choice.
std::shared_ptr<eng::StyleBoxTexture> UI::kit_sbox(const std::string& name, int nominal_h, const std::string& kesim,
                                                    Pad pad, bool gri) {
  auto tex = gri ? _gri(name, nominal_h) : texture(name, nominal_h);
  if (!tex) return nullptr;
  const auto cut = KESIM().count(kesim) ? KESIM().at(kesim) : Kesim{0, 0, 0, 0};
  auto s = std::make_shared<eng::StyleBoxTexture>();
  s->texture = tex;
  const float w = static_cast<float>(tex->get_width()), hh = static_cast<float>(tex->get_height());
  s->texture_margin = {std::round(w * cut.left), std::round(hh * cut.top), std::round(w * cut.right),
                       std::round(hh * cut.bottom)};
  s->content_margin = pad;
  return s;
}

std::shared_ptr<eng::StyleBoxTexture> UI::sbox(const std::string& name, int nominal_h, float frac, Pad pad) {
  auto tex = texture(name, nominal_h);
  if (!tex) return nullptr;
  auto s = std::make_shared<eng::StyleBoxTexture>();
  s->texture = tex;
  const float tb = static_cast<float>(tex->get_height()) * frac;
  // The sides are 1.4 times the top margin but at most 30 percent of the width, so a middle part
  // always remains to stretch. Height 300 with frac 0.16 gives 48 and 67.2; a 200-wide picture
  // lowers the sides to 60.
  const float side = std::min(static_cast<float>(tex->get_width()) * 0.3f, tb * 1.4f);
  s->texture_margin = {side, tb, side, tb};
  s->content_margin = pad;
  return s;
}
