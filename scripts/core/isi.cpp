/*
 * Keeps the device cool by limiting the frame rate and, if frames still come too slowly, the 3D
 * load. Four times a second _process compares the wanted rate with the last one and looks for
 * changed quality settings. While measuring is allowed, ornekle counts frames in windows, and
 * enough slow ones in a row make asagi go down a step. That sets a target scale, which
 * _olcegi_yumusat approaches gradually through the values shared in Dunya.
 */
#include "scripts/core/isi.h"

#include <cmath>
#include <cstdio>

#include "engine/core/main_loop.h"
#include "engine/core/log.h"
#include "engine/core/user_args.h"
#include "engine/input/input.h"
#include "engine/input/input_events.h"
#include "engine/os/display.h"
#include "engine/os/os.h"
#include "engine/render/renderer.h"
#include "engine/render/viewport.h"
#include "scripts/world/dunya.h"
#include "scripts/player/hud.h"
#include "scripts/core/main.h"
#include "scripts/core/profile.h"

namespace {

// Strings are returned as they are and other values as JSON text; a missing key gives an empty
// string.
std::string setting_text(const nlohmann::json& s, const char* key) {
  if (!s.is_object() || !s.contains(key)) return "";
  const auto& v = s[key];
  return v.is_string() ? v.get<std::string>() : v.dump();
}

}  // namespace

// Tries the refresh rate divided by 1 to 8 and takes the result nearest to the wanted rate by
// ratio, so frames fall evenly on screen refreshes. At 90 Hz with 60 wanted, 90 is off by a factor
// of 1.5 and 45 by 1.33, so 45 wins. An unknown refresh rate counts as 60.
int Isi::sinir_sec(int istenen, int yenileme) {
  const double r = yenileme <= 0 ? 60.0 : yenileme;
  const double want = istenen > 0 ? istenen : FPS_AKTIF;
  double best = r;
  for (int n = 1; n <= 8; ++n) {
    const double f = r / n;
    if (std::abs(std::log(f / want)) < std::abs(std::log(best / want))) best = f;
  }
  return static_cast<int>(std::lround(best));
}

// The background comes first, then recent or held input, including movement reported by the HUD.
// Idling lowers the rate only outside play, in the lobby or during a call; during other play the
// full rate stays without input.
int Isi::istenen_fps() const {
  if (arka) return FPS_ARKA;
  const eng::Input& in = eng::Input::singleton();
  bool active = _saat - _son_giris < SAKIN_BEKLEME || in.is_anything_pressed();
  Main* m = main.get();
  if (!active && m && m->hud && (m->hud->move.x != 0.0f || m->hud->move.y != 0.0f)) active = true;
  if (active) return FPS_AKTIF;
  if (!m || !m->playing || m->in_lobby || m->phone_state == Phone::CALL) return FPS_SAKIN;
  return FPS_AKTIF;
}

void Isi::serbest_birak() {
  devre_disi = true;
  set_process(false);
  set_process_input(false);
  if (eng::MainLoop* loop = eng::MainLoop::instance()) loop->set_max_fps(0);
}

void Isi::_uygula_sinir(bool zorla) {
  const int want = istenen_fps();
  // Compares the wanted rate, not the resulting cap, so a changed refresh rate alone takes effect
  // only at the next forced call.
  if (want == _istenen && !zorla) return;
  _istenen = want;
  eng::Display::singleton().set_max_fps(sinir_sec(want, eng::Display::singleton().get_refresh_rate()));
}

void Isi::_enter_tree() {
  devre_disi = eng::UserArgs::get("isi") == "0";
  log_ac = eng::UserArgs::get("isi_log") == "1";
  // Returns before any limit is set or signal connected, so a disabled node leaves the frame rate
  // alone.
  if (devre_disi) {
    set_process(false);
    set_process_input(false);
    return;
  }
  set_process_mode(eng::ProcessMode::ALWAYS);
  set_process(true);
  set_process_input(true);
  _uygula_sinir(true);
  // The background handling is for phones: a desktop losing its window focus keeps its cap.
  eng::OS& os = eng::OS::singleton();
  if (os.is_mobile()) {
    os.application_paused.connect(this, [this] { arka_plan(true); });
    os.application_resumed.connect(this, [this] { arka_plan(false); });
    os.focus_out.connect(this, [this] { arka_plan(true); });
    os.focus_in.connect(this, [this] { arka_plan(false); });
  }
}

void Isi::_exit_tree() {
  eng::OS& os = eng::OS::singleton();
  os.application_paused.disconnect_owner(this);
  os.application_resumed.disconnect_owner(this);
  os.focus_out.disconnect_owner(this);
  os.focus_in.disconnect_owner(this);
}

void Isi::_input(const eng::InputEvent& event) {
  if (devre_disi) return;
  bool counts = dynamic_cast<const eng::InputEventKey*>(&event) ||
                dynamic_cast<const eng::InputEventMouseButton*>(&event) ||
                dynamic_cast<const eng::InputEventScreenTouch*>(&event) ||
                dynamic_cast<const eng::InputEventScreenDrag*>(&event);
  // Mouse movement counts only with a button held, so a drifting pointer does not end idling.
  if (auto* mm = dynamic_cast<const eng::InputEventMouseMotion*>(&event)) counts = mm->button_mask != 0;
  if (!counts) return;
  _son_giris = _saat;
  // The first touch after idling restores the full rate at once, not at the next check.
  if (_istenen < FPS_AKTIF) _uygula_sinir(true);
}

void Isi::arka_plan(bool b) {
  // Pausing and losing focus can both report the same change; only the first one acts.
  if (b == arka) return;
  arka = b;
  if (eng::Renderer* r = eng::Renderer::instance()) r->render_loop_enabled = !b;
  eng::Viewport::main().render_target_update_mode =
      b ? eng::Viewport::UpdateMode::DISABLED : eng::Viewport::UpdateMode::ALWAYS;
  // Must follow the change of arka, which istenen_fps reads.
  _uygula_sinir(true);
  if (!b) {
    // Drops the half-filled window and waits a while, so the first frames after the return are not
    // judged.
    _bekle = KARENCE;
    _pencere_t = 0.0;
    _pencere_n = 0;
  }
}

bool Isi::asagi() {
  if (kademe >= 5) return false;
  ++kademe;
  // Only the target is set here; the scale itself moves in small steps later.
  _carpan_hedef = OLCEK_KADEMELERI[kademe];
  if (kademe >= GOLGE_KADEMESI && !Dunya::golge_kapali) {
    Dunya::golge_kapali = true;
    Dunya::golge_kes(main.get());
  }
  _bekle = KARENCE;
  if (log_ac)
    eng::log_info("[isi] kademe {}: olcek carpani {:.2f} golge_kapali={}", kademe,
                                        _carpan_hedef, Dunya::golge_kapali ? "true" : "false");
  return true;
}

void Isi::ornekle(double delta) {
  if (_bekle > 0.0) {
    _bekle -= delta;
    return;
  }
  // A single frame over half a second is a hitch, not a rate, and is left out.
  if (delta > 0.5) return;
  _pencere_t += delta;
  ++_pencere_n;
  if (_pencere_t < PENCERE) return;
  const double olculen = _pencere_n / _pencere_t;
  const int cap = eng::Display::singleton().get_max_fps();
  // Measured against the cap in force, so a steady 45 under a cap of 45 is not taken for slowness.
  const double hedef = cap > 0 ? cap : 60.0;
  _pencere_t = 0.0;
  _pencere_n = 0;
  if (olculen < TOLERANS * hedef)
    ++_kotu;
  else
    _kotu = 0;
  if (log_ac)
    eng::log_info("[isi] olculen {:.1f} hedef {:.0f} kotu={} kademe={}", olculen, hedef, _kotu, kademe);
  if (_kotu >= KOTU_PENCERE_SAYISI) {
    _kotu = 0;
    asagi();
  }
}

// Rates are judged only in play at the full wanted rate, since a lower cap would look like a slow
// device. Automatic quality must be switched on; a missing quality value counts as 1.
bool Isi::_olcuyor() const {
  Main* m = main.get();
  if (arka || !m || !m->playing || _istenen < FPS_AKTIF || !m->profile) return false;
  const auto& s = m->profile->settings;
  const bool oto = s.is_object() && s.contains("kalite_oto") && s["kalite_oto"].is_boolean() &&
                   s["kalite_oto"].get<bool>();
  const int kalite = s.is_object() && s.contains("kalite") && s["kalite"].is_number() ? s["kalite"].get<int>() : 1;
  return oto && kalite <= 1;
}

void Isi::_ayarlari_izle() {
  Main* m = main.get();
  if (!m || !m->profile) return;
  const auto& s = m->profile->settings;
  const std::string imza = setting_text(s, "kalite") + "/" + setting_text(s, "kalite_oto");
  if (imza == _ayar_imza) return;
  // The signature contains a slash even when both settings are missing, so an empty one can only
  // mean the first look, which just records it.
  const bool first = _ayar_imza.empty();
  _ayar_imza = imza;
  if (first) return;
  // With nothing lowered there is nothing to undo. Otherwise a changed setting starts again from
  // full scale with shadows.
  if (kademe == 0 && Dunya::oto_carpan >= 0.999 && !Dunya::golge_kapali) return;
  kademe = 0;
  _carpan_hedef = 1.0;
  Dunya::oto_carpan = 1.0;
  Dunya::golge_kapali = false;
  _kotu = 0;
  _bekle = KARENCE;
  if (m->player && m->hazir_mi) m->apply_settings();
}

void Isi::_olcegi_yumusat(double delta) {
  if (std::abs(Dunya::oto_carpan - _carpan_hedef) < 1e-9) {
    _olcek_t = 0.0;
    return;
  }
  _olcek_t += delta;
  if (_olcek_t < 0.25) return;
  _olcek_t = 0.0;
  const double d = _carpan_hedef - Dunya::oto_carpan;
  // Moves by 0.05 every quarter second and lands exactly on the target at the end: from 1.0 to
  // 0.88 it passes 0.95 and 0.90.
  Dunya::oto_carpan = std::abs(d) <= 0.05 ? _carpan_hedef : Dunya::oto_carpan + (d > 0 ? 0.05 : -0.05);
  eng::Viewport::main().scaling_3d_scale = static_cast<float>(Dunya::olcek(Dunya::olcek_taban));
}

void Isi::_process(double delta) {
  _saat += delta;
  _kontrol_t += delta;
  if (_kontrol_t >= 0.25) {
    _kontrol_t = 0.0;
    _uygula_sinir(false);
    _ayarlari_izle();
  }
  _olcegi_yumusat(delta);
  if (!_olcuyor()) {
    // Frames from before an interruption must not be mixed into a later window.
    _pencere_t = 0.0;
    _pencere_n = 0;
    return;
  }
  ornekle(delta);
}
