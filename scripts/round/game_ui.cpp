// The in-game UI controller: the game messages, the shared frame and the host services.
#include "scripts/round/game_ui.h"

#include <algorithm>

#include "engine/audio/audio_player.h"
#include "engine/core/paths.h"
#include "engine/core/tree.h"
#include "engine/core/tween.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/containers.h"
#include "scripts/ui/dil.h"
#include "scripts/player/hud.h"
#include "scripts/core/main.h"
#include "scripts/modlar/c4_ui.h"
#include "scripts/modlar/kacis_ui.h"
#include "scripts/modlar/kimkim_ui.h"
#include "scripts/modlar/ortalama_ui.h"
#include "scripts/modlar/projektor_ui.h"
#include "scripts/modlar/rulet_ui.h"
#include "scripts/modlar/yalanci_ui.h"
#include "scripts/online/net.h"
#include "scripts/ui/ui.h"
#include "scripts/ui/ui_anim.h"

using eng::Vec2;

namespace {

// A node queued for deletion still exists for a while, so a non-null reference alone does not mean
// the window is open.
template <class T>
bool alive(const eng::Ref<T>& r) {
  return r && !r->is_queued_for_deletion();
}

// Empties the slot at once although the node is freed later, so the caller can put a new window
// there straight away. An empty slot is fine, as _clear accepts null.
template <class T>
void drop(eng::Ref<T>& r) {
  GameUI::_clear(r.get());
  r = nullptr;
}

template <class T>
std::function<std::unique_ptr<ModUI>()> maker() {
  return [] { return std::make_unique<T>(); };
}

// Moves a control's opacity toward `to` at 8 per second; a fading control lets the pointer through.
void fade(eng::Control* c, bool out, double dt) {
  const float to = out ? 0.0f : 1.0f;
  const float a = c->get_modulate().a;
  // A full fade takes 0.125 s. The min and max stop a long frame from overshooting: 0.95 plus a
  // step of 0.128 ends at 1, not 1.078.
  const float step = static_cast<float>(8.0 * dt);
  anim::set_alpha(c, a < to ? std::min(to, a + step) : std::max(to, a - step));
  c->set_mouse_filter(out ? eng::MouseFilter::IGNORE : eng::MouseFilter::STOP);
}

}  // namespace

// Built on the first call and handed out by reference, so entries added later are seen by
// _ensure_mod. A task without an entry gets no mode UI and falls to the built-in branches.
std::map<std::string, std::function<std::unique_ptr<ModUI>()>>& GameUI::MODS() {
  static std::map<std::string, std::function<std::unique_ptr<ModUI>()>> table = {
      {"kimkim", maker<KimkimUI>()},     {"yalanci", maker<YalanciUI>()},     {"rulet", maker<RuletUI>()},
      {"c4", maker<C4UI>()},             {"ortalama", maker<OrtalamaUI>()},   {"projektor", maker<ProjektorUI>()},
      {"kacis", maker<KacisUI>()}};
  return table;
}

// The layer stays hidden until on_state or show_help shows it.
GameUI::GameUI() : eng::CanvasLayer(LAYER) {
  set_name("GameUI");
  hide();
  _devre_reset();
}

// --- small readers ------------------------------------------------------------------------------

std::string GameUI::_s(const Json& d, const char* key, const std::string& def) {
  if (!d.is_object()) return def;
  const auto it = d.find(key);
  return it != d.end() && it->is_string() ? it->get<std::string>() : def;
}

// Read through double, so 3 and 3.0 both give 3 and 2.9 gives 2. Text holding digits is not a
// number and gives the default.
int GameUI::_i(const Json& d, const char* key, int def) {
  if (!d.is_object()) return def;
  const auto it = d.find(key);
  return it != d.end() && it->is_number() ? static_cast<int>(it->get<double>()) : def;
}

bool GameUI::_b(const Json& d, const char* key, bool def) {
  if (!d.is_object()) return def;
  const auto it = d.find(key);
  return it != d.end() && it->is_boolean() ? it->get<bool>() : def;
}

std::string GameUI::_task() const {
  const std::string t = _s(state, "task");
  return t.empty() ? _s(secret, "task") : t;
}

std::string GameUI::_phase() const { return _s(state, "phase"); }

// One pass over the translated text: "%%" gives a single %, an unknown pair such as "%x" and a %
// at the very end stay as written. A placeholder without an argument vanishes, and surplus
// arguments are ignored.
std::string GameUI::_fmt(const std::string& key, const std::vector<std::string>& args) {
  const std::string f = Dil::t(key);
  std::string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < f.size(); ++i) {
    if (f[i] == '%' && i + 1 < f.size()) {
      const char c = f[i + 1];
      if (c == 's' || c == 'd') {
        if (next < args.size()) out += args[next];
        ++next;
        ++i;
        continue;
      }
      if (c == '%') {
        out += '%';
        ++i;
        continue;
      }
    }
    out += f[i];
  }
  return out;
}

// --- building and the frame ---------------------------------------------------------------------

void GameUI::_enter_tree() {
  eng::CanvasLayer::_enter_tree();
  // Entering the tree a second time must not build a second set of controls.
  if (_built) return;
  _built = true;
  _build();
}

void GameUI::_build() {
  auto* root = make_child<eng::Control>();
  root->set_name("kok");
  root->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  // The root covers the screen, so it has to let the pointer through to what lies beneath it.
  root->set_mouse_filter(eng::MouseFilter::IGNORE);
  _root = root;
  const UI::Insets ins = UI::guvenli_pay();

  auto* pill = root->add_child(OyunIci::hap());
  // Right of the HUD's round settings button in the corner.
  _pill_home = Vec2(ins.left + 124, ins.top + 16);
  pill->set_position(_pill_home);
  pill->hide();
  _pill = pill;

  // The banner sits at the top centre under the HUD's game timer, clear of the timer's largest
  // pulse, so that both read whole; its box grows from the middle as its texts change.
  const float timer_bottom = Hud::SAYAC_OFS.y + Hud::SAYAC_PX.y * (0.5f + 0.5f * Hud::SAYAC_NABIZ);
  const float banner_top = std::max(ins.top + 14.0f, timer_bottom + 6.0f);
  auto* top = root->make_child<eng::CenterContainer>();
  top->set_name("ust");
  top->set_anchors_and_offsets_preset(eng::LayoutPreset::TOP_WIDE);
  top->set_offset(eng::SIDE_TOP, banner_top);
  top->set_offset(eng::SIDE_BOTTOM, banner_top + 60);
  top->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* b = top->add_child(OyunIci::bant());
  // The texts are translated before they are set, so the labels must not translate them again.
  b->tag->set_auto_translate(false);
  b->info->set_auto_translate(false);
  b->set_mouse_filter(eng::MouseFilter::STOP);
  b->gui_input.connect(this, [this](const eng::GuiEvent& e) {
    if (_pressed(e)) _show_card();
  });
  b->hide();
  _banner = b;

  auto btn = UI::button("TAHTAYA YAZ", "ana", UI::BTN_H, 28, "tahta", 340);
  eng::Button* w = root->add_child(std::move(btn));
  w->set_name("yaz");
  w->set_anchors_preset(eng::LayoutPreset::CENTER_BOTTOM);
  w->set_offset(eng::SIDE_LEFT, -170);
  w->set_offset(eng::SIDE_RIGHT, 170);
  w->set_offset(eng::SIDE_TOP, -24 - ins.bottom - UI::BTN_H);
  w->set_offset(eng::SIDE_BOTTOM, -24 - ins.bottom);
  w->pressed.connect(this, [this] { open_board(); });
  w->hide();
  _write_btn = w;
  hide();
}

// Fades the main button out while the player's target is the board, and the banner while the HUD
// shows a toast, then back in. Without a world or HUD both fade in. A hidden control is skipped
// and keeps its opacity.
void GameUI::_process(double delta) {
  if (!is_visible()) return;
  Main* m = world.get();
  if (_write_btn && _write_btn->is_visible()) fade(_write_btn.get(), m && m->current_target == "board", delta);
  if (_banner && _banner->is_visible()) {
    Hud* h = m ? m->hud.get() : nullptr;
    fade(_banner.get(), h && h->_toast, delta);
  }
}

// --- messages -----------------------------------------------------------------------------------

void GameUI::on_state(const Json& d) {
  show();
  if (_pill) _pill->show();
  const std::string ph = _s(d, "phase");
  // The result phase is not stored, so `state` keeps the phase of the game just played; the banner
  // announces the next game.
  if (ph == "sonuc") {
    if (mod) mod->state["phase"] = "sonuc";
    _result_seen = true;
    _next_banner(_s(d, "sonraki"));
    return;
  }
  const std::string task = _s(d, "task");
  const bool entered = _s(state, "phase") != ph || _s(state, "task") != task;
  // When the next game has the same task and phase, `entered` is false and `steps` still true. A
  // mode UI is given `entered`; the built-in tasks go by `steps`.
  const bool steps = entered || _result_seen;
  _result_seen = false;
  state = d.is_object() ? d : Json::object();
  if (_pill) OyunIci::hap_ayarla(_pill.get(), _s(d, "title"));
  // State and private record may come in either order: the first to name a new task clears up and
  // sets _board_task, and the second then finds it equal and leaves the new game alone.
  if (task != _board_task) {
    _board_task = task;
    board_written.emit("");
    _game_change();
  }
  _ensure_mod(task);
  if (mod) {
    if (entered) drop(_overlay);
    mod->on_state(d, entered);
    _update_banner();
    return;
  }
  if (_task() == "devre") {
    if (steps) _devre_phase(ph);
    _update_banner();
    return;
  }
  if (steps) _tahta_phase(ph);
  _update_banner();
}

void GameUI::on_secret(const Json& d) {
  const std::string task = _s(d, "task");
  // The same task and round means a refreshed record: the data is replaced without presenting it
  // again. The defaults -1 and -2 differ on purpose in effect: two records without a round do not
  // match and count as new.
  if (!secret.empty() && _s(secret, "task") == task && _i(secret, "round", -1) == _i(d, "round", -2)) {
    secret = d;
    if (mod) mod->secret = d;
    if (task == "devre" && _b(d, "yenilendi")) _devre_same_game();
    return;
  }
  secret = d.is_object() ? d : Json::object();
  if (!task.empty() && task != _board_task) {
    _board_task = task;
    board_written.emit("");
    _game_change();
  }
  _ensure_mod(task);
  if (mod) {
    mod->on_secret(d);
    _update_banner();
    return;
  }
  if (task == "devre") {
    _devre_secret();
    return;
  }
  _tahta_secret();
}

void GameUI::on_event(const Json& d) {
  // An event for another task, or one that comes without a mode UI, is dropped.
  if (mod && mod->task == _s(d, "task")) mod->on_event(d);
}

// Round 3 of 3 is the last. With both keys absent this compares 0 with 1, so the result counts as
// not the last.
bool GameUI::_last(const Json& d) const { return _i(d, "round", 0) >= _i(d, "rounds", 1); }

// After the last round no result screen is opened here, since on_over brings the match-end screen;
// a mode UI is just told to clean up and stays until _drop_mod. Earlier rounds go to the mode UI
// or to the built-in task.
void GameUI::on_result(const Json& d) {
  _result_seen = true;
  const std::string task = _s(d, "task");
  if (task == "devre") {
    drop(_box);
    devre_fx.emit("bitti");
  }
  if (mod && mod->task == task) {
    if (_last(d)) {
      mod->cleanup();
    } else {
      if (_banner) _banner->hide();
      mod->on_result(d);
    }
    return;
  }
  if (_last(d)) return;
  if (task == "devre") _devre_result(d);
  else _tahta_result(d);
}

// The mode UI and the open windows go first, so that the match-end screen does not share the layer
// with them.
void GameUI::on_over(const Json& d) {
  clear_flashes();
  _drop_mod();
  _close_windows();
  _mac_sonu_ac(d);
}

// --- games and mode UIs -------------------------------------------------------------------------

void GameUI::_close_windows() {
  drop(_card);
  drop(_panel);
  drop(_overlay);
  drop(_box);
  if (_write_btn) _write_btn->hide();
  if (_banner) _banner->hide();
}

// Clears what belonged to the previous game, including the mode UI's own card and panel. Unlike
// _close_windows it leaves the banner's visibility alone and resets its opacity, which a fade may
// have left part way.
void GameUI::_game_change() {
  clear_flashes();
  shown_cards.clear();
  drop(_card);
  drop(_panel);
  drop(_box);
  drop(_overlay);
  if (mod) {
    mod->close_card();
    mod->close_panel();
  }
  if (_write_btn) _write_btn->hide();
  if (_banner) anim::set_alpha(_banner.get(), 1.0f);
}

// An empty task keeps the present mode UI. A different one drops it even when the table has no
// entry, which leaves `mod` null and hands the game to the built-in branches.
void GameUI::_ensure_mod(const std::string& task) {
  if (task.empty()) return;
  if (mod && mod->task == task) return;
  _drop_mod();
  const auto& mods = MODS();
  const auto it = mods.find(task);
  if (it == mods.end()) return;
  std::unique_ptr<ModUI> m = it->second();
  // Filled in before add_child, so the mode UI has its links and task by the time it enters the
  // tree.
  m->g = this;
  m->w = world;
  m->task = task;
  mod = add_child(std::move(m));
}

// Cleanup runs while the object is still whole. The reference is emptied at once, so later `if
// (mod)` checks do not reach a node waiting to be freed.
void GameUI::_drop_mod() {
  if (!mod) return;
  mod->cleanup();
  mod->queue_free();
  mod = nullptr;
}

// --- the banner ---------------------------------------------------------------------------------

void GameUI::_bant(const std::string& tag, const std::string& info) {
  if (!_banner) return;
  _banner->tag->set_text(tag);
  _banner->info->set_text(info);
  _banner->show();
}

void GameUI::_update_banner() {
  if (!_banner) return;
  // The badge belongs to the next-game banner and would otherwise linger beside the texts of the
  // running game.
  _banner->icon->hide();
  const std::string ph = _phase();
  if (mod) {
    // A mode UI returns keys, translated here; empty ones are not looked up. With both empty, or
    // in a finished phase, the banner is hidden.
    const auto [tag, info] = mod->banner();
    _banner->tag->set_text(tag.empty() ? "" : Dil::t(tag));
    _banner->info->set_text(info.empty() ? "" : Dil::t(info));
    _banner->set_visible(ph != "sonuc" && ph != "bitti" && !(tag + info).empty());
    return;
  }
  if (_task() == "devre") _devre_banner();
  else _tahta_banner();
}

void GameUI::_next_banner(const std::string& sonraki) {
  if (_write_btn) _write_btn->hide();
  _bant(Dil::t("SIRADAKİ"), sonraki.empty() ? Dil::t("hazırlanıyor...") : Dil::t(sonraki));
  if (!_banner) return;
  auto* ic = dynamic_cast<eng::TextureRect*>(_banner->icon);
  // The badge is found from the title as sent, before translation. Without a texture the icon is
  // hidden, so an earlier badge does not stay.
  auto tex = OyunIci::rozet_tex(OyunIci::gorev_of(sonraki), 44);
  if (ic && tex) {
    ic->set_texture(tex);
    ic->show();
  } else {
    _banner->icon->hide();
  }
}

// --- what the root scene and the HUD ask --------------------------------------------------------

void GameUI::_show_card() {
  if (mod) {
    mod->show_card();
    return;
  }
  if (secret.empty()) return;
  if (_task() == "devre") _devre_card();
  else _tahta_card();
}

// The same order decides throughout: a mode UI if there is one, then the circuit task, else the
// chalkboard word task.
void GameUI::open_board() {
  if (mod) mod->open_board();
  else if (_task() == "devre") _devre_open();
  else _tahta_open();
}

// Also works before a game has begun: the layer is shown just for the help, without the pill. The
// closing handler looks at `state` at that moment, so a game that started meanwhile keeps the
// layer visible.
void GameUI::show_help() {
  show();
  if (_pill) _pill->set_visible(!state.empty());
  drop(_overlay);
  if (!_root) return;
  std::string task = "tahta", title = "KARA TAHTA";
  Rows rows;
  if (mod) {
    task = mod->task;
    title = _s(state, "title");
    rows = mod->help_rows();
  } else if (_task() == "devre") {
    task = "devre";
    title = "KISA DEVRE";
    rows = {{"sigorta", "Kutun bozuk: kabloları doğru tak"},
            {"tahta", "Tahtanda başkasının şeması var"},
            {"telefon", "Onu ara, şemasını oku"}};
  } else {
    rows = {{"tahta", "Biri gizli kelime yazar"},
            {"telefon", "Telefonla öğren, tahtana yaz"},
            {"onay", "Tam hedef kadar kişi bilsin"}};
  }
  UI::Modal* m = _root->add_child(OyunIci::yardim(task, title, rows));
  m->set_name("yardim");
  m->closed.connect(this, [this] {
    if (state.empty()) hide();
  });
  _overlay = m;
  _play("sec");
}

// Nothing to point at until both the state and the private record have arrived.
std::optional<GameUI::Hedef> GameUI::hedef(bool aradi) {
  if (!is_visible() || state.empty() || secret.empty()) return std::nullopt;
  if (mod) return mod->hedef(aradi);
  if (_task() == "devre") return _devre_hedef(aradi);
  return _tahta_hedef(aradi);
}

bool GameUI::tahta_var() {
  if (state.empty() || secret.empty()) return false;
  if (mod) return mod->tahta_var();
  if (_task() == "devre") return _phase() == "calisma";
  return _tahta_var();
}

std::string GameUI::tahta_yazisi() {
  if (mod) return mod->tahta_yazisi();
  return _task() == "devre" ? "Tahtayı oku" : "Tahtaya yaz";
}

// The host's own windows count when visible in the tree; those of the mode UI count as soon as
// they exist.
bool GameUI::pencere_acik() const {
  if (!is_visible()) return false;
  for (const eng::Ref<eng::Control>* w : {&_card, &_panel, &_box, &_overlay})
    if (alive(*w) && (*w)->is_visible_in_tree()) return true;
  return mod && (alive(mod->card) || alive(mod->panel));
}

// Closes one window per call and returns true if it did, so the caller can use the key otherwise
// on false. Panels and the box come before cards: with a panel and a card open, the first call
// takes the panel and the second the card.
bool GameUI::geri_kapat() {
  if (!is_visible()) return false;
  if (mod && alive(mod->panel)) {
    mod->close_panel();
    return true;
  }
  for (eng::Ref<eng::Control>* w : {&_panel, &_box}) {
    if (!alive(*w)) continue;
    eng::Control* c = w->get();
    *w = nullptr;
    // The slot is already empty here, so a `closed` handler that looks at it finds no window and
    // cannot free this one a second time through it.
    if (auto* k = dynamic_cast<Kapanir*>(c)) k->closed.emit();
    else _clear(c);
    if (w == &_panel) _update_banner();
    return true;
  }
  if (mod && alive(mod->card)) {
    mod->close_card();
    return true;
  }
  if (alive(_card)) {
    drop(_card);
    return true;
  }
  return false;
}

// Returns the layer to how it was before the first message. _board_task is emptied too, so the
// next match counts as a new game even when it starts with the same task.
void GameUI::reset_after_match() {
  clear_flashes();
  _drop_mod();
  drop(_card);
  drop(_panel);
  drop(_overlay);
  drop(_box);
  _mac_sonu_kapat();
  if (_root)
    for (eng::Node* c : _root->get_children())
      if (c != _pill.get() && c != _write_btn.get() && !(_banner && c == _banner->get_parent())) c->queue_free();
  state = Json::object();
  secret = Json::object();
  _board_task.clear();
  written.clear();
  _typed.clear();
  _acked = false;
  _devre_reset();
  _devre_counts = Json::object();
  _result_seen = false;
  if (_write_btn) _write_btn->hide();
  if (_banner) {
    _banner->hide();
    anim::set_alpha(_banner.get(), 1.0f);
  }
  if (_pill) _pill->hide();
  pill_below(0.0f);
  hide();
  if (world && world->hud) world->hud->hedef_sifirla();
}

// Just the height changes; the pill keeps its home x. Zero or a negative `top` sends it home.
void GameUI::pill_below(float top) {
  if (!_pill) return;
  _pill->set_position(top > 0.0f ? Vec2(_pill_home.x, top) : _pill_home);
}

// --- host services ------------------------------------------------------------------------------

std::shared_ptr<eng::AudioStream> GameUI::ses_akis(const std::string& n) {
  static std::map<std::string, std::shared_ptr<eng::AudioStream>> cache;
  const auto it = cache.find(n);
  if (it != cache.end()) return it->second;
  const auto path = eng::paths::resolve("assets/ses/" + n + ".ogg");
  if (!path || !eng::paths::file_exists(*path)) return nullptr;
  std::shared_ptr<eng::AudioStream> s = eng::AudioStreamOggVorbis::load_from_file(*path);
  // A failed load is not remembered, so the next call tries the file again.
  if (s) cache[n] = s;
  return s;
}

// A new player per call lets the same sound overlap itself. A host outside the tree, an empty name
// or an absent file makes no sound and raises no error.
void GameUI::cal(eng::Node* host, const std::string& n, float vol, float pitch) {
  if (!host || !host->is_inside_tree() || n.empty()) return;
  auto s = ses_akis(n);
  if (!s) return;
  auto* p = host->make_child<eng::AudioStreamPlayer>("ses_" + n);
  p->set_stream(s);
  p->set_volume_db(vol);
  p->set_pitch_scale(pitch);
  p->finished.connect(p, [p] { p->queue_free(); });
  p->play();
}

void GameUI::_play(const std::string& n, float vol, float pitch) { cal(this, n, vol, pitch); }

// Strips are recognised by their "flash" mark among the layer's direct children.
void GameUI::clear_flashes() {
  for (eng::Node* c : get_children())
    if (auto* k = dynamic_cast<eng::Control*>(c); k && k->has_extra("flash")) k->queue_free();
}

// Old strips and the mode UI's card make way first, so strips do not stack up.
void GameUI::_flash(const std::string& title, const std::string& sub, const Color& col, float t) {
  clear_flashes();
  if (mod) mod->close_card();
  OyunIci::flash(this, title, sub, col, t);
}

// Accepts null and skips a node already queued, so callers need not check.
void GameUI::_clear(eng::Node* n) {
  if (n && !n->is_queued_for_deletion()) n->queue_free();
}

eng::Control* GameUI::rol_karti(const std::string& task, const std::string& title, const Color& col,
                                const std::string& line, std::unique_ptr<eng::Control> extra, float sure) {
  if (!_root) return nullptr;
  eng::Control* c = OyunIci::rol_karti(_root.get(), task, title, col, line, std::move(extra), sure);
  // Recorded only when a card was made; _game_change empties the list. The card is returned and
  // not put into _card, so keeping track of it is up to the caller.
  if (c) shown_cards.push_back(title);
  // The line comes already translated and filled in.
  if (c)
    if (auto* l = dynamic_cast<eng::Label*>(c->find_child("satir"))) l->set_auto_translate(false);
  return c;
}

// Builds an empty window: a full-screen overlay that stops the pointer, a dimmed backdrop and a
// centred panel with a column for the content. Both pointers are null before the root exists. No
// slot is set here, so the caller must store the overlay for it to be closed later.
GameUI::Pencere GameUI::_clean_modal(float min_w) {
  Pencere p;
  if (!_root) return p;
  auto* overlay = _root->make_child<eng::Control>();
  overlay->set_name("pencere");
  overlay->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  overlay->set_mouse_filter(eng::MouseFilter::STOP);
  auto* dim = overlay->make_child<eng::ColorRect>(UI::PERDE);
  dim->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  dim->set_mouse_filter(eng::MouseFilter::IGNORE);
  anim::set_alpha(dim, 0);
  auto* center = overlay->make_child<eng::CenterContainer>();
  center->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  center->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* panel = center->add_child(UI::panel(Vec2(min_w, 0), UI::B_XL));
  auto* col = panel->make_child<eng::VBoxContainer>();
  col->set_separation(UI::B_M);
  // The pivot is set before the scale, so the panel grows from its middle and not from a corner.
  anim::pivot_centre(panel);
  panel->set_scale(Vec2(0.88f, 0.88f));
  auto tw = overlay->create_tween();
  // Fade and growth start together; without this the panel would wait 0.18 s for the backdrop.
  tw->set_parallel(true);
  anim::alpha(tw, dim, 1.0f, 0.18);
  anim::out(anim::scale(tw, panel, Vec2(1, 1), 0.26), eng::Trans::BACK);
  p.overlay = overlay;
  p.column = col;
  return p;
}

// True for the press of the left button or of a finger; a release is refused, so one tap acts
// once.
bool GameUI::_pressed(const eng::GuiEvent& e) {
  if (!e.pressed) return false;
  return (e.type == eng::GuiEvent::MOUSE_BUTTON && e.button == eng::MOUSE_BUTTON_LEFT) ||
         e.type == eng::GuiEvent::TOUCH;
}
