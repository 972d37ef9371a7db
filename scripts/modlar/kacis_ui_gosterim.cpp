// The great escape's captioned walk-through and its guard cinematic: scripted plays that feed the
// mode's own handlers with records shaped like the server's, on the mode's play clock, with the
// demo flag keeping every decision at home. Each caption is also printed with the frame it came
// at, so that a recording can be cut at the captions.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "engine/core/math_constants.h"
#include "engine/core/task.h"
#include "engine/core/tree.h"
#include "engine/core/tween.h"
#include "engine/render/camera3d.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "scripts/core/main.h"
#include "scripts/modlar/kacis_ui.h"
#include "scripts/player/hud.h"
#include "scripts/player/player.h"
#include "scripts/round/game_ui.h"
#include "scripts/ui/dil.h"
#include "scripts/ui/ui.h"
#include "scripts/world/cell.h"

using eng::Vec3;

namespace {
// Plays the whole escape as a chain of awaited steps. Small tasks look, walk, wait or run one
// timed action; larger ones build a search, a craft or a dig from them and then feed the resulting
// record to _olay, so each step starts from the bag and position the previous one left. The player
// is kept busy between steps, because the end of an action releases it. The guard scene fits in
// the middle of the digging and can also be played alone. World, player and cell can vanish during
// a wait, so most steps look them up again.
int zar(int a, int b) {
  // Seeded once per run and used just to pick sounds. Both bounds are included: zar(1, 3) gives 1,
  // 2 or 3.
  static std::mt19937 r{std::random_device{}()};
  return std::uniform_int_distribution<int>(a, b)(r);
}
// Eases in and out: 0 gives 0, 0.25 gives about 0.15, 0.5 gives 0.5 and 1 gives 1. Values outside
// 0 to 1 are clamped, so a tween can't overshoot its end.
float sinus_gecis(float a) { return 0.5f - 0.5f * std::cos(eng::PI<float> * std::clamp(a, 0.0f, 1.0f)); }
}  // namespace

// Builds the caption label on first use and reuses it afterwards. Without a root the call ends
// early, and the caption isn't printed either.
void KacisUI::_adim(const std::string& yazi) {
  if (!_altyazi) {
    eng::Control* r = root();
    if (!r) return;
    auto l = UI::title("", UI::FS_ORTA + 2, Color(1, 1, 1, 1), true);
    l->set_name("KacisAltyazi");
    l->set_auto_translate(false);  // the caller hands the shown text
    l->set_anchors_preset(eng::LayoutPreset::CENTER_BOTTOM);
    // Around the bottom centre these offsets make a box 900 wide and 80 high that ends 70 above
    // the screen's edge.
    l->set_offset(eng::SIDE_LEFT, -450.0f);
    l->set_offset(eng::SIDE_RIGHT, 450.0f);
    l->set_offset(eng::SIDE_TOP, -150.0f);
    l->set_offset(eng::SIDE_BOTTOM, -70.0f);
    l->set_autowrap_mode(eng::AutowrapMode::WORD);
    l->set_vertical_alignment(eng::VAlign::CENTER);
    auto sb = UI::flat(Color(0, 0, 0, 0.72f), GOLD, 12);
    sb->set_content_margin(eng::SIDE_LEFT, 18);
    sb->set_content_margin(eng::SIDE_RIGHT, 18);
    sb->set_content_margin(eng::SIDE_TOP, 8);
    sb->set_content_margin(eng::SIDE_BOTTOM, 8);
    l->add_theme_stylebox_override("normal", sb);
    l->set_mouse_filter(eng::MouseFilter::IGNORE);
    _altyazi = r->add_child(std::move(l));
  }
  _altyazi->set_text(yazi);
  _altyazi->show();
  // The caption box spans the bottom of the screen, where the one-time tips point at the action
  // button: while a caption is up the tips layer stays hidden, so neither covers the other.
  if (w && w->hud && w->hud->_ipucu_kat) w->hud->_ipucu_kat->hide();
  if (!_demo) return;
  const eng::SceneTree* t = get_tree();
  const unsigned long long kare = t ? static_cast<unsigned long long>(t->get_frame()) : 0ULL;
  std::printf("ADIM %llu %s\n", kare, yazi.c_str());
  // Flushed at once, so the line isn't held in the output buffer while the play goes on.
  std::fflush(stdout);
}

eng::Task<void> KacisUI::_bekle(double t) { co_await eng::seconds(t); }

// Turns the player until the camera points at the world point `hedef`. The arguments are taken by
// value because the task outlives the caller's temporaries.
eng::Task<void> KacisUI::_bak(Vec3 hedef, double t) {
  if (!w || !w->player) co_return;
  Player* p = w->player.get();
  const Vec3 goz = p->camera ? p->camera->get_global_position() : p->get_global_position();
  const Vec3 d = hedef - goz;
  const float yatay = std::sqrt(d.x * d.x + d.z * d.z);
  const float yaw0 = p->get_rotation().y, pitch0 = p->pitch();
  // Yaw 0 looks along -z, so a target straight west, d = (-1, 0, 0), gives atan2(1, 0), a quarter
  // turn.
  float fark = std::atan2(-d.x, -d.z) - yaw0;
  // From 170 degrees to -170 the plain difference is -340; the remainder makes it +20, so the view
  // doesn't swing the long way round.
  fark = std::remainder(fark, 2.0f * eng::PI<float>);  // the nearest equivalent of the aim
  // Limits the look to about 69 degrees down and 57 up. A target straight overhead would give 90
  // and ends at the upper limit.
  const float pitch1 = std::clamp(std::atan2(d.y, yatay), -1.2f, 1.0f);
  // The tween may outlast the player, so its callback holds a Ref and tests it on each step.
  eng::Ref<Player> pr = p;
  auto tw = create_tween();
  tw->tween_method<float>([pr, yaw0, fark, pitch0, pitch1](const float& a) {
    if (!pr) return;
    const float s = sinus_gecis(a);
    Vec3 r = pr->get_rotation();
    r.y = yaw0 + fark * s;
    pr->set_rotation(r);
    pr->set_pitch(pitch0 + (pitch1 - pitch0) * s);
  }, 0.0f, 1.0f, std::max(t, 1e-3));
  co_await eng::wait(tw->finished);
}

// Moves the player by writing positions along a straight line, height included. Nothing here looks
// for walls, so the caller has to pick a target with a clear way to it.
eng::Task<void> KacisUI::_yuru(Vec3 hedef, double t) {
  if (!w || !w->player) co_return;
  eng::Ref<Player> pr = w->player.get();
  const Vec3 bas = pr->get_global_position();
  auto tw = create_tween();
  tw->tween_method<float>([pr, bas, hedef](const float& a) {
    if (!pr) return;
    pr->set_global_position(bas + (hedef - bas) * sinus_gecis(a));
    // Cleared on each step so that no earlier speed adds to the scripted motion.
    pr->velocity = Vec3(0.0f);
  }, 0.0f, 1.0f, std::max(t, 1e-3));
  co_await eng::wait(tw->finished);
}

// Runs one timed action and returns when _is is empty or holds another kind of work. If _eylem
// starts nothing, the loop ends at once.
eng::Task<void> KacisUI::_eylem_oyna(std::string tur, double sure, std::string yazi) {
  _eylem(tur, sure, Json::object(), yazi);
  while (_is && _is->tur == tur) co_await eng::next_frame();
  if (w && w->player) w->player->busy = true;  // the end of an action lets the player go
}

// Plays one search: look at the spot, work for 0.7 s, then report the find. An id that isn't in
// YERLER() skips the look and leaves the caption as "...", but the part is still handed over.
eng::Task<void> KacisUI::_ara_oyna(std::string yer, std::string esya) {
  const Yer* y = nullptr;
  for (const auto& x : YERLER())
    if (x.id == yer) y = &x;
  Cell* cell = w ? w->cell_at(_hucrem()) : nullptr;
  if (y && cell) co_await _bak(cell->to_global(y->p), 0.45);
  if (zar(0, 1) == 0) play("dolap", -6.0f);
  else play("kumas_" + std::to_string(zar(1, 3)), -6.0f);
  // Kept out of the awaited call: a conditional's temporary there is freed twice by the compiler.
  std::string yazi = y ? Dil::t(y->etiket) : std::string();
  yazi += "...";
  co_await _eylem_oyna("ara", 0.7, yazi);
  // The record replaces the bag as a whole, so the new part is added to a copy of the present one.
  // With "caki" held, finding "kasik" sends both.
  Json env = _env;
  env.push_back(esya);
  _olay({{"tur", "buldu"}, {"hucre", _hucrem()}, {"yer", yer}, {"esya", esya}, {"env", env}}, 0);
  co_await _bekle(1.75);
}

// Shows the notebook for 1.8 s, then works out the bag after the craft and sends it as a state
// record. Nothing checks that the parts are there: a missing one is skipped and the product is
// still added, so the searches before it must have found them.
eng::Task<void> KacisUI::_yap_oyna(std::string t) {
  if (Cell* cell = w ? w->cell_at(_hucrem()) : nullptr) co_await _bak(cell->to_global(DEFTER), 0.35);
  _defter_ac();
  co_await _bekle(1.8);
  close_panel();
  std::vector<std::string> env = _env;
  for (const auto& tarif : TARIFLER())
    if (tarif.urun == t)
      for (const auto& parca : tarif.parcalar) {
        auto it = std::find(env.begin(), env.end(), parca);
        // Removes one copy per listed part, so a spare of the same part stays in the bag.
        if (it != env.end()) env.erase(it);
      }
  env.push_back(t);
  _olay({{"tur", "durum"}, {"env", env}, {"yapildi", t}}, 0);
  co_await _bekle(1.1);
}

// Digs one square and steps into it. `k` has to be next to the square the player stands in, as
// both the aim and the straight walk count on that.
eng::Task<void> KacisUI::_kaz_oyna(std::pair<int, int> k, std::string ne) {
  const auto s = _ben_kare();
  const int dx = k.first - s.first, dz = k.second - s.second;
  // Aims 1.5 squares from the centre of the present one, at the far face of the next. From x = -3
  // to x = -4: -3 + 0.5 - 1.5 = -4.0.
  co_await _bak(Vec3(s.first + 0.5f + 1.5f * dx, TY + 1.0f, s.second + 0.5f + 1.5f * dz), 0.3);
  // Rock gives just the "hard" notice: no timed work, no dug square and no step, so the next
  // target is still counted from the same place.
  if (ne == "kaya") {
    _olay({{"tur", "sert"}, {"ne", "kaya"}}, 0);
    co_await _bekle(1.8);
    co_return;
  }
  const bool izgara = ne == "izgara";
  const std::string yazi = Dil::t(izgara ? "Izgarayı aç" : "Kürekle kaz") + "...";
  co_await _eylem_oyna("kaz", izgara ? 1.5 : 0.75, yazi);
  // The square is reported dug before the player walks into it.
  _olay({{"tur", "kazildi"}, {"id", me()}, {"kare", {k.first, k.second}}, {"ne", ne}}, 0);
  co_await _yuru(Vec3(k.first + 0.5f, TY + 0.05f, k.second + 0.5f), 0.45);
}

// Shows the guard passing the neighbour's door and looking into the own cell, where the dummy
// fools him. The waits below are tied to the count's timing, so changing one side means changing
// the other.
eng::Task<void> KacisUI::_sinema_gardiyan() {
  if (!w) co_return;
  const int own = _hucrem();
  const int n = std::max(1, static_cast<int>(w->cells.size()));
  // Takes the next cell, or the previous one for the last cell: with 8 cells, cell 7 gets 6.
  const int komsu = own + 1 < n ? own + 1 : own - 1;
  _adim(Dil::t("SAYIM: gardiyan kapı kapı bakar"));
  if (w->hud) w->hud->set_visible(false);
  if (_esya_bar) _esya_bar->hide();
  // The guard is two thirds of the way in when the count is 2 s ahead, stands at the neighbour's
  // door until 6.2 s, walks to the own door by 8.5 s and looks in until 12.7 s.
  _sayim_uyari(2000.0, {komsu, own}, 6500.0, 900.0);
  // Set after the warning, which makes the count. By default durus() would give min(1800, 0.45 *
  // 6500) = 1800 ms, and he would leave the first door at 3.8 s instead of 6.2 s.
  if (_tur) _tur->dur = 4200.0;
  const Vec3 kapi = _kapi_onu(own);
  // The sign of the neighbour's side along z. It mirrors the camera, which stands beyond the own
  // door and looks toward the neighbour, so the guard comes toward it in either layout.
  const float yan = _kapi_onu(komsu).z - kapi.z >= 0.0f ? 1.0f : -1.0f;
  auto* kam = w->make_child<eng::Camera3D>("KacisSinema");
  eng::Ref<eng::Camera3D> kr = kam;
  kam->fov = 50.0f;
  const Vec3 bas = kapi + Vec3(1.6f, 1.6f, -2.4f * yan), bak = kapi + Vec3(-0.3f, 1.3f, 2.2f * yan);
  const Vec3 kayma(-0.25f, -0.05f, 0.9f * yan);
  kam->look_at_from_position(bas, bak);
  kam->make_current();
  // The drift takes 9.4 s and the wait below 9.6 s, so it is over before the cut into the cell;
  // otherwise it would pull the camera back to the corridor.
  auto tw = kam->create_tween();
  tw->tween_method<float>([kr, bas, bak, kayma](const float& a) {
    if (kr) kr->look_at_from_position(bas + kayma * sinus_gecis(a), bak);
  }, 0.0f, 1.0f, 9.4);
  // By now the guard has stood at the own door for 1.1 s. The view of the door lasts until 11.1 s
  // and the view of the bed until 11.7 s, so the result arrives while he still looks in, before
  // 12.7 s.
  co_await _bekle(9.6);
  Cell* cell = w ? w->cell_at(own) : nullptr;
  auto yerel = [&](const Vec3& v) { return cell ? cell->to_global(v) : v; };
  if (kr) kr->look_at_from_position(yerel(Vec3(0.2f, 1.55f, 0.5f)), yerel(Vec3(2.1f, 1.6f, 0.5f)));
  co_await _bekle(1.5);
  if (kr) kr->look_at_from_position(yerel(Vec3(0.4f, 1.45f, 0.1f)), yerel(Vec3(-1.5f, 0.62f, -1.8f)));
  co_await _bekle(0.6);
  _olay({{"tur", "kontrol"}, {"hucre", own}, {"id", me()}, {"sonuc", "kukla"}}, 0);
  _olay({{"tur", "kandirdi"}}, 0);
  _adim(Dil::t("Kukla yatakta, klozet kapalı: gardiyan kanar"));
  co_await _bekle(2.2);
  // The empty list ends the count with nobody caught.
  _olay({{"tur", "sayim"}, {"yakalanan", Json::array()}}, 0);
  // The player's camera takes over before the scene's camera is freed, so the view isn't left
  // without one.
  if (w && w->player && w->player->camera) w->player->camera->make_current();
  if (kr) kr->queue_free();
  if (w && w->hud) w->hud->set_visible(true);
  if (_esya_bar) _esya_bar->show();
  co_await _bekle(0.4);
}

// Plays the full walk-through from an empty bag to the escape. It sets up its own map first, so
// that the fixed route further down fits whichever cell the player has.
eng::Task<void> KacisUI::_gosterim_oyna(Json args) {
  if (!w) co_return;
  _demo = true;
  w->solo_ring_wait = 1e9;  // no solo call rings during the walk-through
  const int own = _hucrem();
  const auto [tx, tz] = klozet_kare(own);
  const int L = tz + 1;  // the main tunnel's line
  Json st = state;
  st["phase"] = "kacis";
  // A grate lies on row L, where the route meets the foundation. One rock blocks the toilet's row
  // at x = -4 to force the detour; the other three lie beside row L and leave it free.
  st["harita"] = {{"izgara", {L, L + 33}},
                  {"tugla", {L + 13}},
                  {"kaya", {anahtar(-4, tz), anahtar(-6, L + 1), anahtar(-12, L - 1), anahtar(-14, L + 1)}}};
  // Starts with nothing dug; squares are added by the "kazildi" records as the digging goes on.
  st["kazilan"] = Json::array();
  st["klozet"] = Json::object();
  on_state(st, true);
  _durum_al({{"env", Json::array()}, {"vida", 0}, {"klozet", false}, {"ipucu", {{"tur", "izgara"}, {"z", L}}}});
  Cell* cell = w->cell_at(own);
  Player* p = w->player.get();
  if (p) p->busy = true;
  if (w->hud) {
    w->hud->izleyici = true;
    if (w->hud->joy) w->hud->joy->hide();
  }
  if (p && cell) {
    p->set_global_position(cell->to_global(Vec3(0.0f, 0.0f, 0.6f)));
    p->set_rotation(Vec3(0.0f));
  }
  co_await _bekle(1.0);

  _adim(Dil::t("NASIL KAÇILIR?"));
  co_await _bekle(2.2);
  _adim(Dil::t("1) Gizli yerleri ara"));
  co_await _ara_oyna("yatak", "caki");
  co_await _ara_oyna("tugla", "kasik");
  co_await _ara_oyna("havalandirma", "tahta");
  co_await _ara_oyna("poster", "bant");
  _adim(Dil::t("2) Defterden KÜREK yap"));
  co_await _yap_oyna("kurek");
  _adim(Dil::t("Aramaya devam"));
  co_await _ara_oyna("dolap", "pil");
  co_await _ara_oyna("bilgisayar", "ampul");
  co_await _ara_oyna("kitaplik", "tel");
  _adim(Dil::t("Pil + Ampul + Tel = FENER"));
  co_await _yap_oyna("fener");
  // The lamp used up the first "tel", so a second one has to be found for the lock pick.
  co_await _ara_oyna("koltuk", "tel");
  co_await _ara_oyna("yastik", "catal");
  _adim(Dil::t("Tel + Çatal = MAYMUNCUK"));
  co_await _yap_oyna("maymuncuk");
  _adim(Dil::t("3) Tuvalet kağıdı ve çarşaftan kukla"));
  co_await _ara_oyna("tuvalet", "kagit");
  co_await _ara_oyna("carsaf", "carsaf");
  _adim(Dil::t("Kağıt + Çarşaf = KUKLA"));
  co_await _yap_oyna("kukla");

  cell = w ? w->cell_at(own) : nullptr;
  if (cell) co_await _bak(cell->to_global(KUKLA_YER), 0.4);
  play("kumas_" + std::to_string(zar(1, 3)), -4.0f);
  co_await _eylem_oyna("kukla", 1.4, "Kukla yatırılıyor...");
  {
    std::vector<std::string> env = _env;
    // Takes the dummy out of the bag before the next record lays it on the bed, so it isn't shown
    // in both places.
    env.erase(std::remove(env.begin(), env.end(), "kukla"), env.end());
    _durum_al({{"env", env}});
  }
  _olay({{"tur", "kukla"}, {"id", me()}, {"hucre", own}, {"on", true}}, 0);
  co_await _bekle(2.4);

  _adim(Dil::t("4) Klozetin vidalarını sök"));
  cell = w ? w->cell_at(own) : nullptr;
  if (cell) {
    co_await _bak(cell->klozet_world(), 0.4);
    co_await _yuru(cell->to_global(Vec3(0.95f, 0.0f, -1.7f)), 1.0);
  }
  for (int i = 0; i < 4; ++i) {
    cell = w ? w->cell_at(own) : nullptr;
    if (cell) co_await _bak(cell->klozet_vida_yeri(i) + Vec3(0.0f, 0.02f, 0.0f), 0.35);
    _sesc("vida", -2.0f);
    // The screw's motion is given the same 0.7 s as the timed action, so both end together. The
    // count sent afterwards is i + 1, reaching 4 with the last screw.
    if (cell) cell->klozet_vida_sok(i, 0.7);
    co_await _eylem_oyna("vida", 0.7, "Vida sökülüyor...");
    _durum_al({{"vida", i + 1}});
    _olay({{"tur", "vida"}, {"id", me()}, {"n", i + 1}}, 0);
    co_await _bekle(0.35);
  }

  _adim(Dil::t("Klozeti çek, aşağı in"));
  _klozet_acik = true;
  _olay({{"tur", "klozet"}, {"id", me()}, {"hucre", own}, {"acik", true}, {"kare", {tx, tz}}}, 0);
  co_await _bekle(1.2);
  cell = w ? w->cell_at(own) : nullptr;
  if (cell) {
    const Vec3 delik = cell->klozet_delik ? cell->klozet_delik->get_global_position() : cell->klozet_world();
    co_await _bak(delik, 0.4);
  }
  co_await _bekle(0.6);
  _asagi_in(own);
  co_await _bekle(1.0);
  // Holds the player again after the descent, whatever state that left it in.
  if (w && w->player) w->player->busy = true;

  _adim(Dil::t("Klozeti alttan kapat"));
  // The target is straight above the camera, so _bak tilts the view to its upper limit.
  if (w && w->player && w->player->camera)
    co_await _bak(w->player->camera->get_global_position() + Vec3(0.0f, 2.0f, 0.0f), 0.4);
  // Closed again before the digging, since the guard scene on the way tells of a closed toilet.
  _klozet_acik = false;
  _olay({{"tur", "klozet"}, {"id", me()}, {"hucre", own}, {"acik", false}, {"kare", {tx, tz}}}, 0);
  co_await _bekle(1.8);

  _adim(Dil::t("5) Batıya kaz"));
  struct Kare {
    int x, z;
    const char* ne;
  };
  // Each entry must border the square the player stands in when its turn comes. The rock at (-4,
  // tz) doesn't move the player, so the detour goes on from (-3, tz) to (-3, L) and then west.
  std::vector<Kare> yol;
  for (int x = tx - 1; x >= -3; --x) yol.push_back({x, tz, ""});
  yol.push_back({-4, tz, "kaya"});
  yol.push_back({-3, L, ""});
  for (int x = -4; x >= -8; --x) yol.push_back({x, L, ""});
  // x = -9 is TEMEL_X, the foundation, and the row continues to -20, one square past the fence at
  // CIT_X (-19).
  yol.push_back({-9, L, "izgara"});
  for (int x = -10; x >= -20; --x) yol.push_back({x, L, ""});
  for (const Kare& k : yol) {
    if (std::string(k.ne) == "kaya") _adim(Dil::t("Kaya: yandan dolaş"));
    // The row is tested too, because the rock shares x = -4. Just one entry matches, so the guard
    // scene plays once; it leaves its own caption, and the digging one is put back afterwards.
    if (k.z == L && k.x == -4) {
      co_await _sinema_gardiyan();
      _adim(Dil::t("5) Batıya kaz"));
    }
    if (k.z == L && k.x == -8) _adim(Dil::t("6) Izgarayı maymuncukla aç"));
    if (k.z == L && k.x == -10) _adim(Dil::t("7) Örgünün ötesine kaz"));
    co_await _kaz_oyna({k.x, k.z}, k.ne);
  }

  _adim(Dil::t("8) YUKARI kaz"));
  // The exit square, kept for the escape record at the end.
  const auto s = _ben_kare();
  // Aims 0.1 off the square's centre, so that the steep look up still has a direction to turn to.
  co_await _bak(Vec3(s.first + 0.5f, TY + 3.0f, s.second + 0.4f), 0.4);
  // Two upward digs report progress. The third, which makes up YUKARI (3), is followed by the
  // escape record instead.
  for (int n = 1; n <= 2; ++n) {
    co_await _eylem_oyna("yukari", 1.0, "Yukarı kazıyorsun...");
    _olay({{"tur", "yukari"}, {"n", n}}, 0);
    co_await _bekle(1.0);
  }
  co_await _eylem_oyna("yukari", 1.0, "Yukarı kazıyorsun...");
  _adim(Dil::t("KAÇTIN!"));
  _olay({{"tur", "kacti"}, {"id", me()}, {"sira", 1}, {"kare", {s.first, s.second}}}, 0);
  co_await _bekle(5.5);
  _adim(Dil::t("Sayımda hücrende ol ya da kuklayı yatır, klozeti kapat."));
  co_await _bekle(3.5);
  const auto it = args.find("cik");
  // Quits just for the text "1"; a number 1 or a missing argument leaves the program running.
  if (it != args.end() && it->is_string() && it->get<std::string>() == "1")
    if (auto* t = get_tree()) t->quit(0);
}

// Plays the guard scene alone. Night and the dummy on the bed are set here because no earlier
// steps have prepared them.
eng::Task<void> KacisUI::_sinema_oyna() {
  _demo = true;
  Json st = state;
  st["phase"] = "kacis";
  on_state(st, true);
  _gece(true);
  _kukla_goster(_hucrem(), true);
  co_await _bekle(1.0);
  co_await _sinema_gardiyan();
}
