/*
 * Turns desktop keys and mouse events into calls and signals on the player, the HUD and the root
 * scene. _input tests events in a fixed order, from shortcuts that also work in the menu to keys
 * that need a running game, and marks as handled the ones nothing else should see. The _kilit flag
 * decides what the mouse means: while it is set, motion turns the view and the left click is the
 * action. _kilitle and _birak change that flag together with the pointer mode and the touch
 * emulation. _process watches for states in which the capture has to end, and shows the key hint.
 */
#include "scripts/player/pc_kontrol.h"

#include <memory>

#include "engine/core/paths.h"
#include "engine/core/tree.h"
#include "engine/core/user_args.h"
#include "engine/input/input.h"
#include "engine/input/input_events.h"
#include "engine/os/window.h"
#include "engine/render/image.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/containers.h"
#include "engine/ui/font.h"
#include "engine/ui/gui.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/style_box.h"
#include "scripts/player/hud.h"
#include "scripts/core/main.h"
#include "scripts/player/player.h"
#include "scripts/menus/settings.h"
#include "scripts/ui/ui.h"

// Display text only: the bindings themselves are in _input and in the input actions, so a changed
// key has to be changed here as well. The row count must match the size declared in the header.
const PcKontrol::Tus PcKontrol::TUSLAR[15] = {
    {"W A S D", "Yürü"},
    {"Shift", "Koş"},
    {"E", "Etkileşim (telefon, kapı, eşya)"},
    {"C", "Eğil"},
    {"G", "Hareket (emote) menüsü"},
    {"M", "Mikrofonu aç / kapat"},
    {"V", "Bas-konuş (ayarlarda açıksa)"},
    {"Q", "Telefonu kapat"},
    {"Tab", "Ayarları aç / kapat"},
    {"F11", "Tam ekran"},
    {"Sağ tık", "Fareyle bakışı aç / kapat"},
    {"Sol tık", "Eylem (bakış açıkken)"},
    {"Sol tık + sürükle", "Etrafa bak"},
    {"Esc", "İmleci bırak"},
    {"I", "Bu paneli aç / kapat"},
};

// The image is decoded and scaled to 256 by 256 before the window is touched, so a failure on the
// way leaves the current icon alone.
bool PcKontrol::ikon_kur(const std::string& path) {
  eng::Window* w = eng::Window::main_window();
  auto file = eng::paths::resolve(path);
  if (!file || !eng::paths::file_exists(*file)) return false;
  std::optional<eng::Image> img = eng::Image::load(*file);
  if (!img || img->empty()) return false;
  // Decoded pictures are plain RGBA8 already; only the size is left to fit.
  img->resize(256, 256, eng::Image::Interpolation::LANCZOS);
  // With no window the result is still true, because it reports that the picture loaded.
  if (w) w->set_icon(img->data(), img->width(), img->height());
  return true;
}

void PcKontrol::_enter_tree() {
  _ipucu = false;
  if (eng::Window* w = eng::Window::main_window()) w->set_title(BASLIK);
  ikon_kur(IKON);
}

void PcKontrol::_exit_tree() {
  // The pointer and the mouse's touch stand-in go back to how everything else expects them.
  if (_kilit) _birak();
  // Also done when nothing was captured, so leaving the tree ends with the emulation on in either
  // case.
  eng::Input::singleton().set_emulate_touch_from_mouse(true);
}

bool PcKontrol::panel_shown() const { return _panel && _panel->is_visible(); }

// Polls instead of waiting for signals: each frame it releases the pointer if play has ended, the
// phone is dialing or the window has lost focus.
void PcKontrol::_process(double) {
  Main* m = main.get();
  if (!m) return;
  const bool playing = m->playing;
  const int tel = static_cast<int>(m->phone_state);
  const eng::Window* w = eng::Window::main_window();
  // Without a window this counts as focused; otherwise the capture would be dropped on the next
  // frame.
  const bool focus = !w || w->has_focus();
  if (_kilit && (!playing || tel == static_cast<int>(Phone::DIALING) || !focus)) _birak();
  if (playing && !_ipucu) {
    // Set before the argument test, so a suppressed hint is not tried again every frame.
    _ipucu = true;
    if (eng::UserArgs::get("pose") != "fragman") {
      _ipucu_toast = UI::toast("I: tuş bilgisi", nullptr, 4.0f, "bilgi", 146.0f);
      if (eng::UserArgs::get("tuslar") == "1" && !panel_shown()) _panel_ac_kapa();
    }
  }
  // Hidden, not destroyed; the next toggle reuses the same panel.
  if (!playing && panel_shown()) _panel->hide();
}

void PcKontrol::_tuket() {
  if (eng::SceneTree* t = get_tree()) t->set_input_as_handled();
}

// Each stage either consumes the event, ends the handling, or lets it fall to the next stage. An
// event that returns without _tuket stays available to the rest of the tree.
void PcKontrol::_input(const eng::InputEvent& e) {
  Main* m = main.get();
  if (!m) return;
  const auto* key = dynamic_cast<const eng::InputEventKey*>(&e);
  // 1. full screen and settings, also in the menu.
  if (key && key->pressed && !key->echo) {
    if (key->physical_keycode == eng::KEY_F11) {
      _tam_ekran();
      _tuket();
      return;
    }
    if (key->physical_keycode == eng::KEY_TAB && m->hazir_mi) {
      eng::Gui* g = eng::Gui::current();
      // While a text field has the focus, Tab is left alone so that it keeps its usual meaning
      // there.
      const bool yazi = g && dynamic_cast<eng::LineEdit*>(g->get_focus_owner());
      if (!yazi) {
        _ayarlar_ac_kapa();
        _tuket();
        return;
      }
    }
  }
  // 2. the rest only while playing.
  if (!m->playing) return;
  Hud* hud = m->hud.get();
  // 3. buttons.
  if (auto* b = dynamic_cast<const eng::InputEventMouseButton*>(&e)) {
    // Button releases are neither used nor consumed here.
    if (!b->pressed) return;
    if (b->button_index == eng::MOUSE_RIGHT) {
      if (_kilit) _birak();
      else _kilitle();
      _tuket();
    } else if (b->button_index == eng::MOUSE_LEFT && _kilit && hud) {
      ++actions;
      hud->action_pressed.emit();
      _tuket();
    }
    return;
  }
  // 4. mouse look.
  if (auto* mm = dynamic_cast<const eng::InputEventMouseMotion*>(&e); mm && _kilit) {
    if (Player* p = m->player.get()) p->look(mm->relative * HASSAS);
    _tuket();
    return;
  }
  // 5.
  if (!key || key->echo || !hud) return;
  const eng::Key k = key->physical_keycode;
  // 6. push to talk, left for the others to see as well.
  if (k == eng::KEY_V) {
    // Sent on press and on release, true and then false, which is why it stands before the test
    // that drops releases. Key repeats were filtered out above.
    hud->ptt_changed.emit(key->pressed);
    return;
  }
  if (!key->pressed) return;
  // 7.
  switch (k) {
    case eng::KEY_I:
      _panel_ac_kapa();
      _tuket();
      break;
    case eng::KEY_ESCAPE:
      // Esc is consumed when it frees the pointer; otherwise it passes on for others to use.
      if (_kilit) {
        _birak();
        _tuket();
      }
      break;
    case eng::KEY_M:
      hud->mik_kapat(!hud->mik_kapali);
      break;
    case eng::KEY_G:
      hud->emote_tusu();
      break;
    case eng::KEY_Q:
      if (m->phone_state != Phone::IDLE) m->_hang_up();
      break;
    default:
      break;
  }
}

void PcKontrol::_tam_ekran() {
  eng::Window* w = eng::Window::main_window();
  if (!w) return;
  w->set_fullscreen(!w->is_fullscreen());
}

// Looks through the root scene's direct children. A settings screen already queued for deletion is
// skipped, so Tab pressed right after closing opens a new one.
Settings* PcKontrol::_acik_ayarlar() const {
  if (!main) return nullptr;
  for (eng::Node* c : main->get_children())
    if (auto* s = dynamic_cast<Settings*>(c); s && !s->is_queued_for_deletion()) return s;
  return nullptr;
}

void PcKontrol::_ayarlar_ac_kapa() {
  if (Settings* s = _acik_ayarlar()) {
    s->_close();
    return;
  }
  // The pointer is released first, as the settings screen needs a visible cursor.
  _birak();
  Main* m = main.get();
  if (!m) return;
  // During play the request goes out through the HUD's signal, in the menu straight to the root
  // scene.
  if (m->playing && m->hud) m->hud->settings_pressed.emit();
  else m->open_settings();
}

void PcKontrol::_kilitle() {
  _kilit = true;
  eng::Input& in = eng::Input::singleton();
  in.set_mouse_mode(eng::Input::MouseMode::CAPTURED);
  // While captured the click is the action and the motion the look; the mouse must not also pose
  // as a finger, or the HUD's drag look would turn the view a second time.
  in.set_emulate_touch_from_mouse(false);
}

// The counterpart of _kilitle: whatever that switches has to be switched back here. Calling it
// without a capture sets the same normal state again, and _ayarlar_ac_kapa relies on that.
void PcKontrol::_birak() {
  _kilit = false;
  eng::Input& in = eng::Input::singleton();
  in.set_mouse_mode(eng::Input::MouseMode::VISIBLE);
  in.set_emulate_touch_from_mouse(true);
}

// Builds the panel once, on first use. Ownership runs from this node to the layer to the panel;
// the two members are references to nodes in the tree.
void PcKontrol::_panel_kur() {
  auto kat = std::make_unique<eng::CanvasLayer>(PANEL_KATMAN);
  kat->set_name("TuslarKat");
  auto p = std::make_unique<eng::PanelContainer>();
  p->set_name("Tuslar");
  auto st = UI::flat(UI::YUZEY.with_alpha(0.92f), UI::AMBER.with_alpha(0.6f), UI::R_ORTA);
  st->set_border_width_all(2);
  st->set_content_margin(eng::SIDE_LEFT, 16);
  st->set_content_margin(eng::SIDE_RIGHT, 16);
  st->set_content_margin(eng::SIDE_TOP, 12);
  st->set_content_margin(eng::SIDE_BOTTOM, 12);
  p->add_theme_stylebox_override("panel", st);
  p->set_position(eng::Vec2(24, 100));
  p->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto col = std::make_unique<eng::VBoxContainer>();
  col->add_theme_constant_override("separation", 4);
  col->set_mouse_filter(eng::MouseFilter::IGNORE);
  col->add_child(UI::title("TUŞLAR", UI::FS_ORTA, UI::AMBER));
  auto grid = std::make_unique<eng::GridContainer>();
  grid->set_columns(2);
  grid->add_theme_constant_override("h_separation", 16);
  grid->add_theme_constant_override("v_separation", 4);
  grid->set_mouse_filter(eng::MouseFilter::IGNORE);
  for (const Tus& t : TUSLAR) {
    auto k = UI::label(t.tus, UI::FS_KUCUK + 2, UI::AMBER);
    k->set_auto_translate(false);
    grid->add_child(std::move(k));
    grid->add_child(UI::label(t.eylem, UI::FS_KUCUK + 2, UI::METIN));
  }
  col->add_child(std::move(grid));
  p->add_child(std::move(col));
  // Starts hidden because _panel_ac_kapa flips the visibility right after building, so the first
  // press shows it.
  p->hide();
  _panel = kat->add_child(std::move(p));
  _panel_kat = add_child(std::move(kat));
}

void PcKontrol::_panel_ac_kapa() {
  if (!_panel) _panel_kur();
  if (_panel) _panel->set_visible(!_panel->is_visible());
}
