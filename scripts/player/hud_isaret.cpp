// The objective marker (a badge over the next thing to go to, or on the border of the safe
// rectangle with an arrow toward it) and the one-time tips (speech bubbles pointing at a control
// the first time it matters, remembered in the seen-tips file).
#include <algorithm>
#include <cmath>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/math_constants.h"
#include "engine/core/config_file.h"
#include "engine/core/paths.h"
#include "engine/core/tween.h"
#include "engine/core/user_args.h"
#include "engine/render/camera3d.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/font.h"
#include "engine/ui/label.h"
#include "engine/ui/style_box.h"
#include "scripts/world/cell.h"
#include "scripts/ui/dil.h"
#include "scripts/round/game_ui.h"
#include "scripts/player/hud.h"
#include "scripts/core/main.h"
#include "scripts/player/player.h"
#include "scripts/ui/ui.h"
#include "scripts/ui/ui_anim.h"

using Vec2 = eng::Vec2;
using Vec3 = eng::Vec3;
using Color = eng::Color;

namespace {

// Radius of the round badge. The icon inside is 1.25 times this, 33.75 across, both where _draw
// paints a texture and where adim sizes the fallback control, so the two places have to change
// together.
constexpr float ROZET_R = 27.0f;
// Distance at which a goal counts as reached. _hedef_sec compares its square, 2.25, with the
// squared distance on the ground plane.
constexpr float ULASMA_M = 1.5f;
constexpr const char* IPUCU_DOSYASI = "ipuclari.cfg";

// Multiplies the alpha of its own copy instead of replacing it, so a colour that is already
// translucent keeps its share while the marker fades.
Color alfa(Color c, float k) {
  c.a *= k;
  return c;
}

// A filled triangle with its tip at `uc`, pointing along `d` (unit), `w` wide and `boy` deep.
std::vector<Vec2> ucgen(Vec2 uc, Vec2 d, float w, float boy) {
  // The normal is `d` turned a quarter, so the base lies square to the pointing direction. With uc
  // (100, 50), d (0, 1), w 22 and boy 12 the base centre is (100, 38) and the corners are (89, 38)
  // and (111, 38).
  const Vec2 n(-d.y, d.x);
  const Vec2 taban = uc - d * boy;
  return {uc, taban + n * (w * 0.5f), taban - n * (w * 0.5f)};
}

}  // namespace

// --- the marker ----------------------------------------------------------------------------------

class Hud::Isaret : public eng::Control {
 public:
  // Set anew by _isaret_adim on each step. While it is false the other fields keep their last
  // values, so the badge fades out with its old text, colour and place.
  bool hedef_var = false;
  bool kenar = false;
  // Where the badge should be on the screen. _p follows it smoothly, and drawing uses _p.
  Vec2 nokta{0.0f};
  // Unit vector in screen space, where y grows downward. It is used only while `kenar` is true.
  Vec2 yon{0.0f, 1.0f};
  std::string metin;
  Color renk = UI::AMBER;
  // Name the current icon was built from. _isaret_adim compares it with the new goal's icon, so
  // textures are looked up only when the name changes.
  std::string ikon_adi;
  UI::TexturePtr ikon;
  // The toolkit's drawn icon, while the icon has no picture.
  eng::Ref<eng::Control> yedek;
  float opaklik = 0.0f;
  double saat = 0.0;
  // The smoothed position. Exactly zero stands for "not placed yet" and makes adim jump straight
  // to `nokta`.
  Vec2 _p{0.0f};

  Isaret() {
    set_name("Isaret");
    set_mouse_filter(eng::MouseFilter::IGNORE);
    set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
    hide();
  }

  // Moves opacity at 5 per second, so a full fade takes 0.2 s. The min and max stop it exactly at
  // 0 or 1, which the visibility test below depends on.
  void adim(double dt) {
    saat += dt;
    const float hedef = hedef_var ? 1.0f : 0.0f;
    const float adim = 5.0f * static_cast<float>(dt);
    opaklik = opaklik < hedef ? std::min(hedef, opaklik + adim) : std::max(hedef, opaklik - adim);
    // Without a goal `nokta` is out of date, so the badge holds its place while fading. The
    // exponential factor makes the follow speed independent of the frame rate: a step of 1/60 s
    // covers about 26% of the remaining way.
    if (hedef_var) {
      if (opaklik < 0.05f || _p == Vec2(0.0f)) _p = nokta;
      else _p += (nokta - _p) * (1.0f - std::exp(-18.0f * static_cast<float>(dt)));
    }
    // Hidden only once the fade has run out, not at the moment the goal is lost.
    set_visible(opaklik > 0.0f);
    // The fallback icon is a child control that _draw does not paint, so its place, size and
    // opacity are carried over by hand on every step.
    if (eng::Control* y = yedek.get()) {
      const float s = 1.25f * ROZET_R;
      y->set_position(merkez() - Vec2(s * 0.5f));
      y->set_size(Vec2(s));
      y->set_modulate(Color(1, 1, 1, opaklik));
    }
    // The bobbing, the arrow and the ring all depend on `saat`, so a visible marker needs a fresh
    // drawing each step even when its goal stands still.
    if (is_visible()) queue_redraw();
  }

  // On the border the badge sits on the point itself. In view it hovers 48 to 58 above it, bobbing
  // around 53, which leaves room for the triangle that points down at the goal.
  Vec2 merkez() const {
    if (kenar) return _p;
    return _p + Vec2(0, -53.0f + 5.0f * std::sin(4.0f * static_cast<float>(saat)));
  }

  // A name with the prefix "rozet:" picks a picture, so "rozet:x" loads "uretim/oyun_x"; other
  // names go through the icon textures. Only those other names get a drawn fallback, so a "rozet:"
  // name without a picture leaves the badge empty.
  void ikon_kur(const std::string& ad) {
    ikon_adi = ad;
    if (ad.rfind("rozet:", 0) == 0) ikon = UI::texture("uretim/oyun_" + ad.substr(6), 128);
    else ikon = UI::icon_texture(ad, 64);
    // The old fallback is dropped before a new one can be made, otherwise two icons would lie over
    // each other.
    if (yedek) yedek->queue_free();
    yedek = nullptr;
    if (!ikon && !ad.empty() && ad.rfind("rozet:", 0) != 0) {
      auto y = UI::icon(ad, 1.25f * ROZET_R);
      y->set_mouse_filter(eng::MouseFilter::IGNORE);
      yedek = add_child(std::move(y));
    }
  }

  // Paints from back to front: shadow and pointer, then the badge, then its icon and label. Every
  // colour is scaled by `opaklik`, so the whole marker fades as one.
  void _draw() override {
    const float k = opaklik;
    const float t = static_cast<float>(saat);
    const Vec2 c = merkez();
    const Color golge(0, 0, 0, 0.45f * k);
    if (!kenar) {
      // The base starts 16.2 below the centre and is covered by the badge drawn later. The tip is
      // 45 below the centre, and with the centre about 53 above the goal it stays 3 to 13 short of
      // it.
      const std::vector<Vec2> tri = {c + Vec2(-12, 0.6f * ROZET_R), c + Vec2(12, 0.6f * ROZET_R), c + Vec2(0, 45)};
      std::vector<Vec2> sh = tri;
      for (Vec2& p : sh) p += Vec2(0, 2);
      draw_colored_polygon(sh, golge);
      draw_colored_polygon(tri, alfa(renk, k));
    } else {
      // Swings between 6 and 12, so the tip is 43 to 49 from the centre. The triangle is 16 deep,
      // so its base is never closer than 27, the badge's own radius.
      const float ek = 6.0f + 6.0f * (0.5f + 0.5f * std::sin(6.0f * t));
      const Vec2 uc = c + yon * (37.0f + ek);
      std::vector<Vec2> tri = ucgen(uc, yon, 26.0f, 16.0f);
      std::vector<Vec2> sh = tri;
      for (Vec2& p : sh) p += Vec2(0, 2);
      draw_colored_polygon(sh, golge);
      draw_colored_polygon(tri, alfa(renk, k));
    }
    // The badge.
    draw_circle(c + Vec2(0, 3), ROZET_R + 2, golge);
    draw_circle(c, ROZET_R, Color(0.04f, 0.05f, 0.05f, 0.92f * k));
    draw_arc(c, ROZET_R, 0, 2 * eng::PI<float>, 48, alfa(renk, k), 3.5f, true);
    // One value drives both size and fade of the ring: it grows from radius 31 to 39 while its
    // opacity falls from half to nothing.
    const float n = 0.5f + 0.5f * std::sin(5.0f * t);
    draw_arc(c, ROZET_R + 4 + 8 * n, 0, 2 * eng::PI<float>, 48, alfa(renk, k * 0.5f * (1 - n)), 2.0f, true);
    if (ikon) {
      const float s = 1.25f * ROZET_R;
      draw_texture_rect(ikon, eng::Rect2(c - Vec2(s * 0.5f), Vec2(s)), false, Color(1, 1, 1, k));
    }
    // The label, above the badge in view and over a downward edge arrow, else below.
    if (metin.empty()) return;
    // Translated while drawing, so `metin` keeps the untranslated text.
    const std::string yazi = Dil::t(metin);
    auto font = eng::Font::load(UI::TITLE_FONT);
    if (!font) return;
    const int fs = 19;
    const float w = font->get_string_size(yazi, fs).x;
    // Keeps the label clear of the pointer. An edge arrow counts as downward once its y is above
    // 0.35, roughly 20 degrees below the horizontal.
    const bool alta = kenar && yon.y <= 0.35f;
    const float taban = alta ? c.y + 51.0f : c.y - 39.0f;
    const float ekran_w = get_size().x;
    float x = c.x;
    // Keeps the box, which is 10 wider than the text on each side, 8 away from the screen's sides:
    // a 100 wide text on a 1280 wide screen gets x between 68 and 1212. The inner max keeps the
    // upper limit from falling below the lower one, which std::clamp does not allow, when the text
    // is wider than the screen.
    x = std::clamp(x, 8.0f + w * 0.5f + 10.0f, std::max(8.0f + w * 0.5f + 10.0f, ekran_w - 8.0f - w * 0.5f - 10.0f));
    eng::StyleBoxFlat kutu;
    kutu.bg_color = Color(0.03f, 0.035f, 0.035f, 0.85f * k);
    kutu.border_color = alfa(renk, k);
    kutu.border_width = {0, 0, 0, 2};
    kutu.set_corner_radius_all(8);
    draw_style_box(kutu, eng::Rect2(Vec2(x - w * 0.5f - 10.0f, taban - 21.0f), Vec2(w + 20.0f, 28.0f)));
    draw_string_outline(font, Vec2(x - w * 0.5f, taban), yazi, eng::HAlign::LEFT, -1, fs, 4,
                        Color(0.02f, 0.02f, 0.02f, 0.9f * k));
    draw_string(font, Vec2(x - w * 0.5f, taban), yazi, eng::HAlign::LEFT, -1, fs, alfa(UI::METIN, k));
  }
};

// A tip's full-screen root; it draws the pointer triangle beside the target.
class Hud::IpucuKok : public eng::Control {
 public:
  std::string anahtar;
  // Corners of the pointer in this control's coordinates. The control fills its parent, and until
  // ipucu has filled in three points nothing is drawn.
  std::vector<Vec2> ok;
  // Set once by _ipucu_kapat, so that a second request to close does not start another fade.
  bool kapaniyor = false;
  eng::Ref<eng::Control> balon;

  IpucuKok() {
    set_mouse_filter(eng::MouseFilter::IGNORE);
    set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  }
  void _draw() override {
    if (ok.size() == 3) draw_colored_polygon(ok, UI::AMBER);
  }
};

Hud::~Hud() = default;

// Index 0 places the marker behind the other children of the root, so panels and buttons draw over
// it.
void Hud::_isaret_kur() {
  if (!_root) return;
  _isaret = _root->add_child(std::make_unique<Isaret>());
  _root->move_child(_isaret.get(), 0);
  // A goal named on the command line replaces the game's own choice in _hedef_sec. Its last field
  // marks it continuous, so reaching it never retires it.
  if (eng::UserArgs::has("hedef")) {
    const std::string ad = eng::UserArgs::get("hedef");
    if (!ad.empty()) _hedef_test = Hedef{ad, Dil::buyuk(ad), "el", UI::AMBER, true};
  }
  // "hep" shows each tip again and again and is tested before _ipucu_yok in ipucu, so it wins when
  // both are set.
  _ipucu_hep = eng::UserArgs::get("ipucu") == "hep";
  _ipucu_yok = eng::UserArgs::has("shot") || eng::UserArgs::has("auto");
}

// Forgets which goals were reached and for which round the phone was used, so the same keys can
// bring up a marker again.
void Hud::hedef_sifirla() {
  _ulasilan.clear();
  _aradi.clear();
}

// Finds a fixture in the player's own cell. It is empty when the HUD's parent is not Main, when
// there is no such cell, or when the name is not one of the four; callers then show no marker.
std::optional<Vec3> Hud::_hucre_noktasi(const std::string& ad) const {
  auto* m = dynamic_cast<Main*>(get_parent());
  if (!m) return std::nullopt;
  Cell* c = m->cell_at(m->my_cell);
  if (!c) return std::nullopt;
  if (ad == "telefon") return c->phone_world();
  if (ad == "tahta") return c->board_world();
  if (ad == "kutu") return c->fuse_world();
  if (ad == "dolap") return c->locker_world();
  return std::nullopt;
}

// The offset lifts the point above the remote player's root, so the marker does not sit at the
// feet.
std::optional<Vec3> Hud::_oyuncu_noktasi(int id) const {
  auto* m = dynamic_cast<Main*>(get_parent());
  if (!m) return std::nullopt;
  auto it = m->remotes.find(id);
  if (it == m->remotes.end() || !it->second.root) return std::nullopt;
  return it->second.root->get_global_position() + Vec3(0, 2.05f, 0);
}

// Returns the one goal to mark now, or nothing. The order matters: covered screens and the lobby
// rule everything out, a ringing phone beats the game's goal, and only a goal with a known
// position is tested for being reached.
std::optional<Hud::Secim> Hud::_hedef_sec() {
  // 1.
  if (!is_visible() || (contacts && contacts->is_visible()) || (_ust && _ust->get_child_count() > 0))
    return std::nullopt;
  // 2.
  const Ana a = _ana();
  if (!player || !a.playing || a.in_lobby || !a.hucre_var) return std::nullopt;
  // 3. a ringing telephone comes first, with or without a game.
  if (ring_label && ring_label->is_visible() && a.phone_state == 1) {
    if (a.current_target == "phone") return std::nullopt;
    auto p = _hucre_noktasi("telefon");
    if (!p) return std::nullopt;
    return Secim{*p, "CEVAPLA", "telefon", UI::YESIL};
  }
  // 4.
  if (!a.game_on && !_hedef_test) return std::nullopt;
  // 5.
  std::string oyun;
  std::optional<Hedef> h;
  if (_hedef_test) {
    oyun = "test";
    h = _hedef_test;
  } else {
    GameUI* g = a.game_ui;
    if (!g) return std::nullopt;
    // Task and round together name the round, such as "abc:2". A missing or non-numeric round
    // reads as 0.
    int tur = 0;
    if (g->secret.is_object() && g->secret.contains("round") && g->secret["round"].is_number())
      tur = g->secret["round"].get<int>();
    oyun = g->_board_task + ":" + std::to_string(tur);
    // Remembers that the phone reached state 3 in this round. The comparison below stays true
    // after the state changes, until a round with another key begins.
    if (a.phone_state == 3) _aradi = oyun;
    if (auto o = g->hedef(_aradi == oyun)) h = Hedef{o->name, o->label, o->icon, o->col, o->continuous};
  }
  if (!h) return std::nullopt;
  // 6.
  std::optional<Vec3> p;
  std::string ulasma;
  if (h->name == "telefon") {
    // From state 2 on the phone needs no marker, even if the game still names it as the goal.
    if (a.phone_state >= 2) return std::nullopt;
    p = _hucre_noktasi("telefon");
    ulasma = "phone";
  } else if (h->name == "tahta") {
    p = _hucre_noktasi("tahta");
    ulasma = "board";
  } else if (h->name == "kutu") {
    p = _hucre_noktasi("kutu");
    ulasma = "kutu";
  } else if (h->name == "dolap") {
    p = _hucre_noktasi("dolap");
    ulasma = "m:dolap";
  } else if (h->name.rfind("oyuncu:", 0) == 0) {
    // Cuts off the seven characters of "oyuncu:". std::stoi throws on text without a leading
    // number or on one too large, and the catch turns that into no marker.
    const std::string id = h->name.substr(7);
    try {
      p = _oyuncu_noktasi(std::stoi(id));
    } catch (...) {
      p.reset();
    }
    ulasma = "m:ver:" + id;
  }
  if (!p) return std::nullopt;
  // 7.
  const std::string anahtar = oyun + ":" + h->name;
  // A goal that is not continuous is shown once per round: "abc:2:tahta" stays retired, while
  // "abc:3:tahta" is a new key.
  if (!h->continuous && _ulasilan.count(anahtar)) return std::nullopt;
  // 8.
  const Vec3 ben = player->get_global_position();
  // Height is left out, so a point over a player's head or high on a wall can still be reached.
  // Offsets of 1.2 and 0.8 give 2.08, which is under 2.25 and counts.
  const float dx = ben.x - p->x, dz = ben.z - p->z;
  if (a.current_target == ulasma || dx * dx + dz * dz < ULASMA_M * ULASMA_M) {
    if (!h->continuous) _ulasilan.insert(anahtar);
    return std::nullopt;
  }
  // 9.
  return Secim{*p, h->label, h->icon, h->col};
}

// Turns a world point into a place on the screen, or into a border point with a direction. With a
// 1280 by 720 view and no insets the rectangle runs from (90, 150) to (1190, 490), with its centre
// at (640, 320).
Hud::Yer Hud::_yerlestir(const glm::mat4& view, const glm::mat4& proj, const Vec3& p, Vec2 boyut,
                         const UI::Insets& pay) {
  // 1. the safe rectangle.
  const float x0 = 70.0f + std::max(pay.left, 20.0f), y0 = 150.0f;
  const float x1 = boyut.x - 70.0f - std::max(pay.right, 20.0f), y1 = boyut.y - 230.0f;
  // 2.
  const glm::vec4 q = view * glm::vec4(p, 1.0f);
  // The camera looks along negative z in view space, so points behind it, or almost level with it,
  // are sorted out here; their projection would be mirrored or unstable.
  const bool arkada = q.z > -0.05f;
  const glm::vec4 clip = proj * q;
  Vec2 ekran(0.0f);
  if (std::fabs(clip.w) > 1e-6f)
    ekran = Vec2((clip.x / clip.w * 0.5f + 0.5f) * boyut.x, (0.5f - clip.y / clip.w * 0.5f) * boyut.y);
  // 3.
  Yer y;
  // The extra 30 on each side moves the marker to the border a little before the goal reaches it.
  if (!arkada && ekran.x >= x0 + 30 && ekran.x <= x1 - 30 && ekran.y >= y0 + 30 && ekran.y <= y1 - 30) {
    y.nokta = ekran;
    return y;
  }
  // 4.
  Vec2 d(q.x, -q.y);
  // Behind the camera the arrow mainly tells which way to turn, so the sideways part is a full 1
  // and the vertical part at most 0.3. A view position of x -2, y 1 gives (-1, -0.2).
  if (arkada) d = Vec2(q.x >= 0 ? 1.0f : -1.0f, std::clamp(-0.2f * q.y, -0.3f, 0.3f));
  // A zero vector cannot be normalised, so a goal without a sideways offset gets a downward arrow.
  if (glm::length(d) < 0.001f) d = Vec2(0, 1);
  d = glm::normalize(d);
  const Vec2 c((x0 + x1) * 0.5f, (y0 + y1) * 0.5f);
  float t = 1e9f;
  // Finds where the ray from the centre first meets a side by taking the smaller distance. In the
  // rectangle above, d (0.6, 0.8) gives 916.7 for the right side and 212.5 for the bottom, so the
  // point is (767.5, 490).
  if (std::fabs(d.x) > 0.001f) t = std::min(t, ((d.x > 0 ? x1 : x0) - c.x) / d.x);
  if (std::fabs(d.y) > 0.001f) t = std::min(t, ((d.y > 0 ? y1 : y0) - c.y) / d.y);
  y.kenar = true;
  y.nokta = c + t * d;
  y.yon = d;
  return y;
}

// Chooses, places and animates the marker once per step. adim runs even without a goal, because
// the fade-out happens there.
void Hud::_isaret_adim(double delta) {
  Isaret* m = _isaret.get();
  if (!m) return;
  std::optional<Secim> s = _hedef_sec();
  eng::Camera3D* cam = player ? player->camera.get() : nullptr;
  m->hedef_var = false;
  if (s && cam && cam->is_inside_tree()) {
    const Vec2 boyut = _view_size();
    const float aspect = boyut.y > 0 ? boyut.x / boyut.y : 1.0f;
    const Yer y = _yerlestir(cam->get_view_matrix(), cam->get_projection_matrix(aspect), s->nokta, boyut,
                             UI::guvenli_pay());
    m->hedef_var = true;
    m->kenar = y.kenar;
    m->nokta = y.nokta;
    m->yon = y.yon;
    m->metin = s->metin;
    if (s->ikon != m->ikon_adi) m->ikon_kur(s->ikon);
    m->renk = s->renk;
  }
  m->adim(delta);
}

bool Hud::marker_shown() const { return _isaret && _isaret->is_visible() && _isaret->opaklik > 0.0f; }
bool Hud::marker_edge() const { return _isaret && _isaret->kenar; }
// Gives the smoothed point without the bobbing offset that merkez adds.
Vec2 Hud::marker_at() const { return _isaret ? _isaret->_p : Vec2(0.0f); }
std::string Hud::marker_label() const { return _isaret ? _isaret->metin : ""; }
std::string Hud::tip_open() const { return _ipucu_acik ? _ipucu_acik->anahtar : ""; }
eng::Control* Hud::tip_bubble() const { return _ipucu_acik ? _ipucu_acik->balon.get() : nullptr; }

// --- tips ------------------------------------------------------------------------------------------

std::string Hud::_ipucu_yolu() { return eng::paths::user_dir() + "/" + IPUCU_DOSYASI; }

// Loads the seen-tips file at the first question and keeps it in memory, so later checks do not
// read the disk.
eng::ConfigFile& Hud::_ipucu_dosyasi() {
  if (!_ipucu_cfg) {
    _ipucu_cfg = std::make_unique<eng::ConfigFile>();
    // A missing or unreadable file reads as no tip seen.
    if (!_ipucu_cfg->load(_ipucu_yolu())) *_ipucu_cfg = eng::ConfigFile();
  }
  return *_ipucu_cfg;
}

// Returns true only if the bubble was really opened. A refusal records nothing, so a caller may
// ask again later and the tip is not lost.
bool Hud::ipucu(const std::string& anahtar, const std::string& metin, const std::string& ikon, eng::Control* hedef,
                const std::string& yan, bool el) {
  // 1.
  if (!is_visible() || !hedef || !hedef->is_visible_in_tree()) return false;
  // 2.
  if (_ipucu_acik) return false;
  bool goruldu = false;
  if (_ipucu_hep) goruldu = false;
  else if (_ipucu_yok) goruldu = true;
  else goruldu = _ipucu_dosyasi().get_bool("gorulen", anahtar, false);
  if (goruldu) return false;
  // 3.
  if (GameUI* g = _ana().game_ui; g && g->pencere_acik() && !hedef->get_meta("pencere_ustu", false).get<bool>())
    return false;
  // 4.
  if ((contacts && contacts->is_visible()) || (_ust && _ust->get_child_count() > 0)) return false;
  if (!_ipucu_kat) return false;
  // A bubble that would cover the in-game banner's texts waits: it is asked again later and
  // shows once the banner has gone (between games), rather than hiding what the banner says.
  // Its box is estimated from the text, so that nothing is built while it waits.
  if (GameUI* g = _ana().game_ui; g && g->is_visible() && g->_banner && g->_banner->is_visible()) {
    if (eng::FontPtr f = eng::Font::load(UI::TITLE_FONT)) {
      const eng::Rect2 t = hedef->get_global_rect();
      // Left margin, icon, gap, text, right margin and two borders of 2: a 200 wide text gives 280
      // by 56. These numbers mirror the bubble built below and have to follow any change there.
      const Vec2 bs(12 + 40 + 8 + f->get_string_size(Dil::t(metin), UI::FS_METIN).x + 16 + 4, 56);
      const Vec2 c = t.position + t.size * 0.5f;
      Vec2 pos = yan == "ust"   ? Vec2(c.x - bs.x * 0.5f, t.position.y - 18.0f - bs.y)
                 : yan == "sag" ? Vec2(t.position.x + t.size.x + 18.0f, c.y - bs.y * 0.5f)
                                : Vec2(t.position.x - 18.0f - bs.x, c.y - bs.y * 0.5f);
      if (eng::Rect2(pos, bs).intersects(g->_banner->get_global_rect())) return false;
    }
  }

  // 2.
  auto kok = std::make_unique<IpucuKok>();
  kok->set_name("Ipucu");
  kok->anahtar = anahtar;
  IpucuKok* k = _ipucu_kat->add_child(std::move(kok));
  // Set before the bubble is filled; from here on further calls are refused while this tip exists.
  _ipucu_acik = k;
  const eng::Rect2 r = hedef->get_global_rect();
  // 3. the bubble.
  auto balon = std::make_unique<eng::PanelContainer>();
  balon->set_name("Balon");
  balon->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto st = UI::flat(Color(0.04f, 0.05f, 0.05f, 0.95f), UI::AMBER, UI::R_BUYUK, UI::AMBER.with_alpha(0.25f));
  st->set_border_width_all(2);
  st->set_content_margin(eng::SIDE_LEFT, 12);
  st->set_content_margin(eng::SIDE_RIGHT, 16);
  st->set_content_margin(eng::SIDE_TOP, 6);
  st->set_content_margin(eng::SIDE_BOTTOM, 6);
  balon->add_theme_stylebox_override("panel", st);
  auto sira = std::make_unique<eng::HBoxContainer>();
  sira->add_theme_constant_override("separation", 8);
  sira->set_mouse_filter(eng::MouseFilter::IGNORE);
  sira->add_child(UI::icon(ikon, 40));
  auto yazi = UI::title(metin, UI::FS_METIN, UI::METIN);
  yazi->set_vertical_alignment(eng::VAlign::CENTER);
  sira->add_child(std::move(yazi));
  balon->add_child(std::move(sira));
  eng::PanelContainer* b = k->add_child(std::move(balon));
  k->balon = b;
  // The size is needed at once to place the bubble, so it is taken from the minimum size instead
  // of waiting for a layout pass.
  const Vec2 bs = b->get_combined_minimum_size();
  b->set_size(bs);
  // 4. side and pointer.
  const Vec2 rc = r.position + r.size * 0.5f;
  Vec2 pos;
  // `yan` is the side of the target the bubble stands on: "ust" above, "sag" right, anything else
  // left. The pointer's tip is 6 from the target and it is 12 deep, so its base meets the bubble
  // at 18.
  if (yan == "ust") {
    pos = Vec2(rc.x - bs.x * 0.5f, r.position.y - 18.0f - bs.y);
    k->ok = ucgen(Vec2(rc.x, r.position.y - 6.0f), Vec2(0, 1), 22, 12);
  } else if (yan == "sag") {
    pos = Vec2(r.position.x + r.size.x + 18.0f, rc.y - bs.y * 0.5f);
    k->ok = ucgen(Vec2(r.position.x + r.size.x + 6.0f, rc.y), Vec2(-1, 0), 22, 12);
  } else {
    // Beside a tall target the bubble stays near the top. For a target at y 100 that is 400 high
    // and a bubble of 56, the middle would be 300 but the limit is 132.
    const float y = std::min(rc.y, r.position.y + bs.y * 0.5f + 4.0f);
    pos = Vec2(r.position.x - 18.0f - bs.x, y - bs.y * 0.5f);
    k->ok = ucgen(Vec2(r.position.x - 6.0f, y), Vec2(1, 0), 22, 12);
  }
  const Vec2 ekran = _view_size();
  // Only the bubble is pushed back into the screen; the pointer keeps aiming at the target. The
  // inner max keeps the limits in order when the bubble is larger than the view.
  pos.x = std::clamp(pos.x, 12.0f, std::max(12.0f, ekran.x - 12.0f - bs.x));
  pos.y = std::clamp(pos.y, 12.0f, std::max(12.0f, ekran.y - 12.0f - bs.y));
  // 1. seen from now on (once it is sure to show).
  if (!_ipucu_hep) {
    eng::ConfigFile& cfg = _ipucu_dosyasi();
    cfg.set_value("gorulen", anahtar, true);
    cfg.save(_ipucu_yolu());  // a failed save only lets the tip show again after a restart
  }
  b->set_position(pos);
  b->set_pivot_offset(bs * 0.5f);
  b->set_scale(Vec2(0.8f));
  // 5. the tapping hand.
  if (el) {
    auto h = UI::icon("el", 64);
    h->set_name("El");
    h->set_mouse_filter(eng::MouseFilter::IGNORE);
    eng::Control* hp = k->add_child(std::move(h));
    hp->set_position(rc + Vec2(-8, -4));
    hp->set_size(Vec2(64));
    hp->set_pivot_offset(Vec2(20, 8));
    hp->set_rotation(-0.35f);
    auto tw = hp->create_tween();
    // Five taps of 0.75 s each take 3.75 s, so the hand finishes before the tip closes at 4.5 s.
    for (int i = 0; i < 5; ++i) {
      anim::scale(tw, hp, Vec2(0.82f), 0.18);
      anim::scale(tw, hp, Vec2(1.0f), 0.32)->set_trans(eng::Trans::SINE);
      tw->tween_interval(0.25);
    }
  }
  // 6.
  anim::set_alpha(k, 0.0f);
  auto tw = k->create_tween();
  tw->set_parallel(true);
  anim::alpha(tw, k, 1.0f, 0.18);
  anim::out(anim::scale(tw, b, Vec2(1.0f), 0.28), eng::Trans::BACK);
  k->queue_redraw();
  // 7. closing.
  eng::Ref<IpucuKok> ref(k);
  auto sure = k->create_tween();
  sure->tween_interval(4.5);
  sure->tween_callback([this, ref] {
    if (ref) _ipucu_kapat(ref.get());
  });
  // Pressing the control the tip points at closes it early. The shared flag lets only the first
  // press act, and `ref` covers a tip that is already gone.
  if (auto* btn = dynamic_cast<eng::Button*>(hedef)) {
    auto bag = std::make_shared<bool>(false);
    btn->pressed.connect(k, [this, ref, bag] {
      if (*bag) return;
      *bag = true;
      if (ref) _ipucu_kapat(ref.get());
    });
  }
  return true;
}

// The timer and a button press can both arrive here; the flag lets the first one through. The node
// is deleted only after the 0.2 s fade, and until then ipucu still sees an open tip.
void Hud::_ipucu_kapat(IpucuKok* k) {
  if (!k || k->kapaniyor) return;
  k->kapaniyor = true;
  auto tw = k->create_tween();
  anim::alpha(tw, k, 0.0f, 0.2);
  tw->tween_callback([k] { k->queue_free(); });
}
