// The store screen's frame: construction, the top bar, the tab bar, the list rebuild, the grid
// columns, the 3D stage with its camera rules, the per-frame counters and the economy reaction.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/catalog.h"
#include "engine/core/math_constants.h"
#include "engine/core/tree.h"
#include "engine/core/tween.h"
#include "engine/render/camera3d.h"
#include "engine/render/environment.h"
#include "engine/render/light3d.h"
#include "engine/render/material.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/viewport.h"
#include "engine/render/visual_instance.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/line_edit.h"
#include "scripts/audio/sfx.h"
#include "scripts/avatar/model_body.h"
#include "scripts/avatar/thumbs.h"
#include "scripts/core/profile.h"
#include "scripts/core/telemetri.h"
#include "scripts/online/account.h"
#include "scripts/online/account_records.h"
#include "scripts/store/character.h"
#include "scripts/ui/dil.h"
#include "scripts/ui/ekran.h"
#include "scripts/ui/ui_anim.h"

namespace {

using Color = eng::Color;
using Vec2 = eng::Vec2;
using Vec3 = eng::Vec3;

// Degrees to radians for the light rotations below: 180 gives pi.
float deg(float d) { return d * eng::PI<float> / 180.0f; }

void ignore(eng::Control* c) { c->set_mouse_filter(eng::MouseFilter::IGNORE); }
void full(eng::Control* c) { c->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT); }

// The picture of the preview: a horizontal drag (mouse with the left button, or a finger) turns
// the turntable.
class StageView : public eng::TextureRect {
 public:
  // Both Refs are filled in by _build_stage after the view is made, the turntable last. Until then
  // a drag or a resize finds null and does nothing.
  eng::Ref<eng::Node3D> turntable;
  eng::Ref<eng::SubViewport> vp;

 protected:
  void _gui_input(const eng::GuiEvent& e) override {
    // Bit 1 of the button mask is the left button, so moving the mouse without holding it does not
    // turn the model.
    const bool drag = (e.type == eng::GuiEvent::MOUSE_MOTION && (e.button_mask & 1)) || e.type == eng::GuiEvent::DRAG;
    if (drag)
      if (auto* t = turntable.get()) {
        Vec3 r = t->get_rotation();
        // Each pixel turns the table by 0.012 radians, so a drag of 100 pixels gives 1.2 radians,
        // about 69 degrees. There is no limit, and the model can be spun right round.
        r.y += e.relative.x * 0.012f;
        t->set_rotation(r);
        accept_event();
      }
  }
  void _resized() override {
    // The render size follows the control's size, so the picture is not stretched. The floor of 16
    // keeps a collapsed layout from asking for a viewport with no area.
    if (auto* v = vp.get())
      v->set_size(std::max(16, static_cast<int>(get_size().x)), std::max(16, static_cast<int>(get_size().y)));
  }
};

}  // namespace

// The table is built on the first call and shared afterwards. _rebuild_tabs looks names up with
// at(), which throws on a missing key, so a category added to CATS needs an entry here too.
const std::map<std::string, std::string>& Character::TAB_NAMES() {
  static const std::map<std::string, std::string> t = {
      {"vitrin", "VİTRİN"},     {"setler", "SETLER"},    {"sandik", "KASA"},      {"govde", "KARAKTER"},
      {"ten", "TEN"},           {"sac", "SAÇ"},          {"sac_renk", "SAÇ RENGİ"}, {"sakal", "SAKAL"},
      {"sapka", "ŞAPKA"},       {"dovme", "DÖVME"},      {"kiyafet", "KIYAFET"}, {"aksesuar", "AKSESUAR"},
      {"hareket", "HAREKET"}};
  return t;
}

// Finds how many columns of at least min_w fit with gaps of 12. The last column has no gap after
// it, hence the 12 added back. For a list 600 wide and min_w 150, 600 / 162 gives 3 columns. The
// count stays between 2 and 8 and does not exceed the number of cards, except that 2 remains the
// minimum.
int Character::grid_columns(float list_w, int min_w, int cards) {
  const float w = list_w - 12.0f;
  int cols = std::clamp(static_cast<int>((w + 12.0f) / static_cast<float>(min_w + 12)), 2, 8);
  return std::min(cols, std::max(2, cards));
}

// Moves the shown gem count towards the real one by four times the gap per second, but by at least
// 60 gems per second so that the end does not crawl; the floor takes over below a gap of 15. With
// a gap of 1000 and dt of 0.016 the step is 64. A step that would overshoot lands exactly on the
// target.
float Character::gem_step(float shown, float target, double dt) {
  const float diff = target - shown;
  if (std::fabs(diff) <= 0.5f) return shown;
  const float step = std::max(std::fabs(diff) * static_cast<float>(dt) * 4.0f, 60.0f * static_cast<float>(dt));
  if (step >= std::fabs(diff)) return target;
  return shown + (diff > 0 ? step : -step);
}

// The gift grows with the streak and then levels off: streak 0 gives 3, streak 5 gives 8, and from
// 6 on it stays at 9. A negative streak counts as 0.
int Character::daily_amount(int seri) { return 2 + std::min(7, std::max(0, seri) + 1); }

// Formats seconds left. From one day up it shows days and hours, so 90000 gives "1G 01S" before
// translation; below that it shows a clock, so 3661 gives "01:01:01". A negative value gives an
// empty string.
std::string Character::sure_yaz(int left) {
  if (left < 0) return "";
  char buf[48];
  if (left >= 86400) {
    std::snprintf(buf, sizeof buf, Dil::t("%dG %02dS").c_str(), left / 86400, (left / 3600) % 24);
  } else {
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", left / 3600, (left / 60) % 60, left % 60);
  }
  return buf;
}

// --- construction ----------------------------------------------------------------------------------

void Character::_enter_tree() {
  eng::CanvasLayer::_enter_tree();
  // A node can enter the tree more than once. The flag keeps a second entry from building the
  // screen and connecting the signals again.
  if (_built) return;
  _built = true;
  Telemetri::ekran("magaza");
  _thumbs = make_child<Thumbs>();
  // Must be set before _build_stage, which dresses the model from _look.
  _look = _saved_look();

  Ekran::Kayit k = Ekran::screen_in(this, [this] { _back(); }, "MAĞAZA", "magaza", "bg_store", 0.6f);
  _kok = k.kok;
  _back_btn = k.geri;

  auto daily = UI::button("+3", "yesil", UI::DOKUNMA, UI::FS_ORTA, "gift", 150);
  _daily_btn = k.bar_sag->add_child(std::move(daily));
  _daily_btn->set_name("gunluk");
  _daily_btn->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  _daily_btn->pressed.connect(this, [this] { _claim_daily(); });
  if (auto* l = UI::label_of(_daily_btn)) l->set_auto_translate(false);
  Ekran::pulse(_daily_btn, 1.05f, 0.6f);
  auto* gw = k.bar_sag->add_child(gem_widget());
  _gem_label = dynamic_cast<eng::Label*>(gw->get_meta_node("label"));
  // Replaces the placeholder on the daily button with the amount for the current streak.
  _update_daily();

  auto* margin = k.govde->make_child<eng::MarginContainer>();
  full(margin);
  margin->set_margins(16, 8, 16, 16);
  auto* body = margin->make_child<eng::HBoxContainer>();
  body->set_separation(16);

  auto* stage = body->add_child(UI::panel(Vec2(0, 0), 10));
  stage->set_name("sahne");
  stage->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  stage->set_stretch_ratio(STAGE_RATIO);
  _build_stage(stage);

  auto* right = body->make_child<eng::VBoxContainer>();
  right->set_name("sag");
  right->set_separation(12);
  right->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  right->set_stretch_ratio(1.0f);

  _tab_scroll = right->make_child<eng::ScrollContainer>();
  _tab_scroll->set_name("sekmeler");
  // The tab row scrolls sideways with its bar hidden; _rebuild_tabs moves it so that the selected
  // tab is in view.
  _tab_scroll->vertical_scroll_mode = eng::ScrollMode::DISABLED;
  _tab_scroll->horizontal_scroll_mode = eng::ScrollMode::SHOW_NEVER;
  _tab_scroll->set_custom_minimum_size(Vec2(0, UI::DOKUNMA + 4));
  _tab_row = _tab_scroll->make_child<eng::HBoxContainer>();
  _tab_row->set_separation(4);

  _scroll = right->make_child<eng::ScrollContainer>();
  _scroll->set_name("liste");
  _scroll->horizontal_scroll_mode = eng::ScrollMode::DISABLED;
  _scroll->set_v_size_flags(eng::SIZE_EXPAND_FILL);
  UI::touch_scroll(_scroll);
  auto* lm = _scroll->make_child<eng::MarginContainer>();
  lm->set_margins(6, 6, 6, 6);
  lm->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  _list = lm->make_child<eng::VBoxContainer>();
  _list->set_separation(12);
  _list->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  // The list has no usable width while it is being built, so the column count is worked out again
  // whenever the scroll area changes size.
  _scroll->resized.connect(this, [this] { _layout_grid(); });

  _build_action_bar(right);

  if (auto* a = account.get()) {
    a->economy_changed.connect(this, [this] { _on_economy(); });
    // A chest result after its wait gave up still plays, while no other show or wait runs.
    a->chest_result.connect(this, [this](Json d) {
      if (_chest_waiting || _opening || _late_chest.is_null()) return;
      const Json ch = _late_chest;
      // Cleared before the call, with a copy kept in ch, so that one late chest is not played
      // twice.
      _late_chest = nullptr;
      _on_chest_result(ch, d);
    });
  }
  // Comes after the list, the action bar and the stage have been built, because the refresh fills
  // or updates them.
  _refresh();
  Ekran::intro(_kok, k.govde);
}

void Character::_build_stage(eng::Control* parent) {
  auto* area = parent->make_child<eng::Control>();
  area->set_name("alan");
  area->set_clip_contents(true);
  auto* glow = area->add_child(Ekran::glow(UI::AMBER, 0.22f));
  ignore(glow);
  full(glow);
  glow->set_offset(eng::SIDE_TOP, 40);
  glow->set_offset(eng::SIDE_BOTTOM, 60);

  auto* vp = area->make_child<eng::SubViewport>("Onizleme");
  vp->own_world_3d = true;
  vp->transparent_bg = true;
  // The quality setting defaults to 1 when there is no profile or no numeric value. From 1 up the
  // preview uses 4x antialiasing, below that 2x.
  int kalite = 1;
  if (auto* p = profile.get()) {
    auto it = p->settings.find("kalite");
    if (it != p->settings.end() && it->is_number()) kalite = it->get<int>();
  }
  vp->msaa_3d = kalite >= 1 ? eng::Viewport::Msaa::X4 : eng::Viewport::Msaa::X2;
  // A starting size; the view's _resized replaces it once the layout gives the view its real size.
  vp->set_size(480, 640);
  _vp = vp;

  auto* view = area->make_child<StageView>();
  view->set_name("gorunum");
  view->vp = vp;
  view->set_texture(vp->get_texture());
  view->set_expand_mode(eng::TextureRect::ExpandMode::IGNORE_SIZE);
  view->set_stretch_mode(eng::TextureRect::StretchMode::SCALE);
  full(view);

  auto env = eng::Environment::create();
  env->background_mode = eng::Environment::Background::CLEAR_COLOR;
  env->ambient_light_source = eng::Environment::AmbientSource::COLOR;
  env->ambient_light_color = Color(0.6f, 0.62f, 0.7f);
  env->ambient_light_energy = 0.5f;
  env->tonemap_mode = eng::Environment::ToneMapper::ACES;
  auto* we = vp->make_child<eng::WorldEnvironment>("Ortam");
  we->environment = env;

  auto* key = vp->make_child<eng::DirectionalLight3D>();
  key->set_name("Anahtar");
  key->set_rotation(Vec3(deg(-35.0f), deg(200.0f), 0.0f));
  key->light_color = Color::html("#ffe2c0");
  key->light_energy = 1.3f;
  auto* rim = vp->make_child<eng::OmniLight3D>();
  rim->set_name("Kenar");
  rim->set_position(Vec3(1.2f, 2.0f, 1.5f));
  rim->light_color = Color::html("#ffb34a");
  rim->light_energy = 1.4f;
  rim->omni_range = 5.0f;

  auto disc_mat = eng::StandardMaterial3D::create();
  disc_mat->albedo_color = Color::html("#22262a");
  disc_mat->metallic = 0.5f;
  disc_mat->roughness = 0.45f;
  auto* disc = vp->make_child<eng::MeshInstance3D>();
  disc->set_name("Disk");
  disc->set_mesh(eng::cylinder_mesh(0.54f, 0.5f, 0.06f, 48, 1));
  disc->material_override = disc_mat;
  // The disc is 0.06 high and centred on its position, so at -0.03 its top lies at height 0, where
  // the model stands. The ring below sits 0.005 higher so that it does not flicker against the
  // disc.
  disc->set_position(Vec3(0, -0.03f, 0));
  auto ring_mat = eng::StandardMaterial3D::create();
  ring_mat->unshaded = true;
  ring_mat->transparency = eng::Transparency::ALPHA;
  Color amber = UI::AMBER;
  amber.a = 0.85f;
  ring_mat->albedo_color = amber;
  auto* ring = vp->make_child<eng::MeshInstance3D>();
  ring->set_name("Halka");
  ring->set_mesh(eng::torus_mesh(0.495f, 0.515f, 48));
  ring->material_override = ring_mat;
  ring->set_position(Vec3(0, 0.005f, 0));

  _turntable = vp->make_child<eng::Node3D>("Donen");
  _turntable->set_rotation(Vec3(0, 0.35f, 0));
  auto model = std::make_unique<ModelBody>();
  // The model gets a sanitized copy, and _look itself is left as it is. _model_look follows the
  // same rule for later changes.
  model->look = Catalog::sanitize(_look);
  _model = _turntable->add_child(std::move(model));
  view->turntable = _turntable;

  _camera = vp->make_child<eng::Camera3D>("Kamera");
  _camera->fov = 40.0f;
  _camera->make_current();

  auto zoom = UI::button("BOY", "ikincil", UI::DOKUNMA, UI::FS_KUCUK + 2, "", 132);
  _zoom_btn = area->add_child(std::move(zoom));
  _zoom_btn->set_name("yakin");
  _zoom_btn->set_position(Vec2(12, 12));
  _zoom_btn->set_size(Vec2(132, UI::DOKUNMA));
  _zoom_btn->pressed.connect(this, [this] {
    _close_up = !_close_up;
    _place_camera();
  });

  auto* plate = area->make_child<eng::LineEdit>();
  plate->set_name("ad");
  plate->set_editable(false);
  plate->set_focus_mode(eng::FocusMode::NONE);
  // The name plate lies over the lower part of the preview. Ignoring the mouse lets a drag that
  // starts on it reach the view beneath, and with editing and focus off the text field acts as a
  // plain sign.
  ignore(plate);
  UI::style_edit(plate, UI::FS_ORTA);
  plate->set_alignment(eng::HAlign::CENTER);
  std::string name = profile ? profile->player_name() : std::string();
  // At most 16 characters (code points).
  std::size_t cut = 0;
  // Each round takes one lead byte and then the continuation bytes, whose top two bits are 10, so
  // a letter is not cut in half. For "Şule" the first round moves cut to 2, because Ş takes two
  // bytes in UTF-8.
  for (int n = 0; cut < name.size() && n < 16; ++n) {
    ++cut;
    while (cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) ++cut;
  }
  plate->set_text(name.substr(0, cut));
  plate->set_anchors_preset(eng::LayoutPreset::BOTTOM_WIDE);
  plate->set_offset(eng::SIDE_LEFT, 12);
  plate->set_offset(eng::SIDE_RIGHT, -12);
  plate->set_offset(eng::SIDE_TOP, -12 - UI::DOKUNMA);
  plate->set_offset(eng::SIDE_BOTTOM, -12);
  // Needs the camera and the zoom button to exist, and also gives the button its proper text.
  _place_camera();
}

void Character::_play(const std::string& n, float vol, float pitch) { Sfx::tek(this, n, vol, pitch); }

// --- per frame ---------------------------------------------------------------------------------------

void Character::_process(double delta) {
  // Frees the list rows that _refresh set aside. Waiting until here means that a press handler
  // which caused the rebuild has finished before its own button is destroyed.
  _eski.clear();
  const float target = static_cast<float>(_gems());
  // A negative value means that nothing has been shown yet, so the first frame jumps straight to
  // the real count instead of rolling up from zero.
  if (_gems_shown < 0) {
    _gems_shown = target;
    if (_gem_label) _gem_label->set_text(Ekran::sayi(static_cast<std::int64_t>(std::lround(_gems_shown))));
  } else if (std::fabs(target - _gems_shown) > 0.5f) {
    _gems_shown = gem_step(_gems_shown, target, delta);
    if (_gem_label) _gem_label->set_text(Ekran::sayi(static_cast<std::int64_t>(std::lround(_gems_shown))));
  }
  _countdowns();
  // Repeats the previewed emote. The timer runs while the model is idle, so 0.9 seconds pass
  // between the end of one play and the next start. Playing, opening a chest or having no preview
  // sets it back to 0.
  if (!_preview_item.empty() && _model && _model->emote.empty() && !_opening) {
    _emote_t += delta;
    if (_emote_t > 0.9) {
      _emote_t = 0.0;
      _model->play_emote(_preview_item);
    }
  } else {
    _emote_t = 0.0;
  }
  if (_daily_btn) _daily_btn->set_visible(profile && profile->daily_available());
}

// --- daily gift and economy --------------------------------------------------------------------------

void Character::_update_daily() {
  // Without an account the streak counts as 0, so the button shows +3.
  int seri = 0;
  if (auto* a = account.get()) seri = kayit::Eco{a->eco}.seri();
  _daily_amount = daily_amount(seri);
  if (_daily_btn) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "+%d", _daily_amount);
    UI::set_button_text(_daily_btn, buf);
  }
}

void Character::_claim_daily() {
  if (!profile) return;
  // The sound plays when the claim reports success. The new amount on the button comes later,
  // through _on_economy.
  if (profile->claim_daily()) _play("kasa/elmas", -3.0f);
}

void Character::_on_economy() {
  // The record now says what is owned; the store's own memory of fresh purchases is done.
  _yeni_alinan.clear();
  _update_daily();
  // While a chest is being opened the list is left alone. The daily amount and the memory of fresh
  // purchases have been updated by this point.
  if (_opening) return;
  _refresh_selection();
}

// --- tabs and the list --------------------------------------------------------------------------------

void Character::_rebuild_tabs() {
  if (!_tab_row) return;
  // The old tabs are freed later, not at once, because this can run from the press handler of one
  // of them.
  for (eng::Node* c : _tab_row->get_children()) c->queue_free();
  _tabs.clear();
  for (const std::string& key : CATS) {
    auto* t = _tab_row->add_child(UI::tab(TAB_NAMES().at(key), key == _cat, cat_icon(key)));
    t->set_name("sekme_" + key);
    t->set_mouse_filter(eng::MouseFilter::PASS);
    t->pressed.connect(this, [this, key] { _select_cat(key); });
    _tabs[key] = t;
  }
  // Bring the selected tab into view two frames later, when the row has been laid out.
  eng::Ref<eng::Button> sel(_tabs[_cat]);
  eng::Ref<eng::ScrollContainer> bar(_tab_scroll);
  // The Refs are passed as parameters and not captured, because the temporary lambda is gone after
  // this statement while parameters live on in the coroutine. After the two frames the tab may
  // have been replaced by another rebuild, hence the checks.
  start([](eng::Ref<eng::Button> sel, eng::Ref<eng::ScrollContainer> bar) -> eng::Task<void> {
    co_await eng::next_frame();
    co_await eng::next_frame();
    auto* t = sel.get();
    auto* b = bar.get();
    if (!t || !b || !t->is_inside_tree() || t->is_queued_for_deletion()) co_return;
    eng::flush_layout();
    const float x = t->get_position().x, w = b->get_size().x, tw = t->get_size().x;
    const float left = b->get_h_scroll();
    // Scrolls when the tab sticks out on either side, and then centres it. With a bar 400 wide at
    // scroll 0 and a tab 100 wide at 500, the new scroll is 500 - 150 = 350. The lower limit of 0
    // covers tabs near the left end.
    if (x < left || x + tw > left + w) b->set_h_scroll(std::max(0.0f, x - (w - tw) / 2.0f));
  }(sel, bar));
}

void Character::_select_cat(const std::string& c) {
  if (c == _cat) return;
  // Runs while _cat and _pending still describe the tab being left; both are changed right after
  // it.
  _onizleme_geri_al(true);
  _cat = c;
  _pending = {"", ""};
  _refresh();
  if (_scroll) {
    _scroll->set_v_scroll(0);
    anim::set_alpha(_scroll, 0);
    auto tw = _scroll->create_tween();
    anim::alpha(tw, _scroll, 1.0f, 0.18);
  }
}

void Character::_refresh(bool anim) {
  if (!_list) return;
  _anim = anim;
  _rebuild_tabs();
  // The removed rows move into _eski and stay alive until the next _process, as the press that led
  // here may come from one of them.
  for (eng::Node* c : _list->get_children()) _eski.push_back(_list->remove_child(c));
  // These pointers referred to controls in the rows just removed. They are cleared before the fill
  // functions run, so a tab without a grid or countdown labels leaves them null and not dangling.
  _grid = nullptr;
  _chest_btns.clear();
  _gun_label = nullptr;
  _hafta_label = nullptr;
  if (_cat == "vitrin") {
    _fill_showcase();
  } else if (_cat == "setler") {
    _fill_sets();
  } else if (_cat == "sandik") {
    _fill_chests();
  } else if (std::find(COLOR_CATS.begin(), COLOR_CATS.end(), _cat) != COLOR_CATS.end()) {
    _fill_color_grid(_cat);
  } else {
    _fill_item_grid();
  }
  // Has to follow the fill, because the number of cards limits the number of columns.
  _layout_grid();
  _update_action();
}

void Character::_refresh_selection() {
  // The scroll position is read before the rebuild empties the list and is put back a frame later,
  // when the new rows have been laid out. Setting it at once could clamp it to the height of an
  // unfinished list.
  const float v = _scroll ? _scroll->get_v_scroll() : 0.0f;
  _refresh(false);
  eng::Ref<eng::ScrollContainer> sc(_scroll);
  start([](eng::Ref<eng::ScrollContainer> sc, float v) -> eng::Task<void> {
    co_await eng::next_frame();
    if (auto* s = sc.get()) s->set_v_scroll(v);
  }(sc, v));
}

eng::GridContainer* Character::_new_grid(int min_w) {
  auto* g = _list->make_child<eng::GridContainer>();
  g->set_name("izgara");
  g->add_theme_constant_override("h_separation", 12);
  g->add_theme_constant_override("v_separation", 12);
  g->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  // _layout_grid works on one grid, the latest made here. The gaps of 12 set above must match the
  // 12 used in grid_columns.
  _grid = g;
  _grid_min_w = min_w;
  return g;
}

void Character::_layout_grid() {
  if (!_grid || !_scroll) return;
  const float w = _scroll->get_size().x - 12.0f;
  // Before the first layout the width is 0 and there is nothing to work out; the resized signal
  // calls this again. The 12 taken off is the list's left and right margin of 6 each.
  if (w <= 0) return;
  _grid->set_columns(grid_columns(_scroll->get_size().x, _grid_min_w, _grid->get_child_count()));
}

// --- camera -------------------------------------------------------------------------------------------

void Character::_place_camera() {
  if (_camera) {
    // Both views look from the negative z side towards the model: the close one from 1.75 away at
    // head height, the other from 3.5 with the whole body in the picture.
    if (_close_up)
      _camera->look_at_from_position(Vec3(0, 1.56f, -1.75f), Vec3(0, 1.48f, 0));
    else
      _camera->look_at_from_position(Vec3(0, 1.08f, -3.5f), Vec3(0, 0.9f, 0));
  }
  // The button names the view that the next press switches to, not the current one.
  if (_zoom_btn) UI::set_button_text(_zoom_btn, _close_up ? "BOY" : "YÜZ");
}

void Character::_focus_tattoo(const std::string& id) {
  // A tattoo that is missing from TATTOO_PLACE is treated as one on the face.
  std::string place = "yuz";
  if (auto it = ModelBody::TATTOO_PLACE.find(id); it != ModelBody::TATTOO_PLACE.end()) place = it->second.region;
  // The "el" region has its own camera position, and the early return keeps _place_camera from
  // overwriting it. Pressing the zoom button later brings the usual view back.
  if (place == "el") {
    if (_turntable) _turntable->set_rotation(Vec3(0, 0.9f, 0));
    if (_camera) _camera->look_at_from_position(Vec3(-0.35f, 1.25f, -1.6f), Vec3(-0.15f, 0.95f, 0));
    return;
  }
  // The other regions differ in how far the model is turned: 1.15 radians for "kafa" and 0.2 for
  // the rest. The camera then follows the current close-up setting.
  if (_turntable) _turntable->set_rotation(Vec3(0, place == "kafa" ? 1.15f : 0.2f, 0));
  _place_camera();
}

void Character::_model_look() {
  // Changes what the preview wears. Nothing here is saved or sent to the server.
  if (_model) _model->set_look(Catalog::sanitize(_look));
}
