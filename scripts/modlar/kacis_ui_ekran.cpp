// The great escape's staged screens: the mode's own handlers fed with records shaped like the
// server's, so that a screen can be pictured without a room.
#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/core/math_constants.h"
#include "engine/core/tree.h"
#include "scripts/core/main.h"
#include "scripts/modlar/kacis_ui.h"
#include "scripts/online/net.h"
#include "scripts/player/player.h"
#include "scripts/round/game_ui.h"
#include "scripts/ui/dil.h"
#include "scripts/world/cell.h"

using eng::Vec3;

// Puts the mode into one named screen by laying down a common base state and then branching on the
// name. Two names start a scripted play as a task and return at once. The rest share one path: a
// made-up room state goes to on_state, the player's own record to _durum_al, and then the branch
// places the player or calls a handler. Some steps run from timers, so the method can return
// before its screen is complete.
bool KacisUI::test_ekran(const std::string& ek, const Json& args) {
  if (!w || !g) return false;
  // A missing argument, or one that isn't text, gives the default: "wait" sent as the number 5
  // still reads as "2.5".
  auto arg = [&](const char* k, const std::string& def) {
    const auto it = args.find(k);
    return it != args.end() && it->is_string() ? it->get<std::string>() : def;
  };
  // Nobody else is offered for giving or watching; the per-frame step runs.
  if (g->net && g->net->players.is_array())
    for (auto& p : g->net->players)
      if (p.is_object() && p.value("id", 0) != me()) p["bot"] = true;
  w->game_on = true;
  _demo = true;
  if (ek == "gosterim") {
    start(_gosterim_oyna(args));
    return true;
  }
  if (ek == "sinema") {
    start(_sinema_oyna());
    return true;
  }
  const int own = _hucrem();
  const auto [tx, tz] = klozet_kare(own);
  const bool acik = ek == "klozet" || ek == "tunel" || ek == "kaz" || ek == "kacis" || ek == "kazi_el";
  Json kazilan = Json::array({anahtar(tx, tz)});
  // The toilet's row is dug west to x = -8, one square short of TEMEL_X (-9).
  for (int x = tx - 1; x >= -8; --x) kazilan.push_back(anahtar(x, tz));
  // A side branch at x = -5 covers rows tz + 1 to tz + 3. The two digging screens stand in its
  // last square and face the undug row tz + 4.
  for (int dz = 1; dz <= 3; ++dz) kazilan.push_back(anahtar(-5, tz + dz));
  // Works on a copy of the current state, so fields not set below keep what the mode already had.
  Json st = state;
  st["phase"] = "kacis";
  Json izgaralar = {static_cast<int>(std::floor(hucre_z(2))), static_cast<int>(std::floor(hucre_z(6)))};
  if (ek == "tunel" && args.contains("izgara")) izgaralar.push_back(tz);  // a grate at the tunnel's end
  st["harita"] = {{"izgara", izgaralar},
                  {"tugla", {static_cast<int>(std::floor(hucre_z(4)))}},
                  {"kaya", {"-4,-14", "-5,-14", "-6,-12", "-3,-9", "-12,-11", "-13,-11"}}};
  st["kazilan"] = kazilan;
  st["klozet"] = {{std::to_string(me()), acik}};
  on_state(st, true);
  const bool tunel = ek == "tunel";
  // Four screws out goes with an open toilet in this record; the other screens start with one
  // screw out.
  _durum_al({{"env", tunel ? Json::array({"caki", "kurek", "fener", "maymuncuk"}) : Json::array({"caki", "kasik", "tel", "catal"})},
             {"vida", (ek == "klozet" || tunel || ek == "kaz") ? 4 : 1},
             {"klozet", ek == "klozet" || tunel || ek == "kaz"},
             {"ipucu", {{"tur", "izgara"}, {"z", -10}}}});
  Cell* cell = w->cell_at(own);
  if (cell && (ek == "klozet" || tunel || ek == "kaz" || ek == "kazi_el")) cell->klozet_ac(true, false);
  Player* p = w->player.get();
  // The state has been fed by now, so a missing player still counts as a staged screen.
  if (!p) return true;
  // Takes a place in the cell's own coordinates and angles in degrees. With no cell, just the look
  // changes.
  auto koy = [&](const Vec3& yerel, float yaw_derece, float pitch_derece = 0.0f) {
    if (cell) p->set_global_position(cell->to_global(yerel));
    p->set_rotation(Vec3(0, yaw_derece * eng::PI<float> / 180.0f, 0));
    p->set_pitch(pitch_derece * eng::PI<float> / 180.0f);
  };
  eng::Ref<KacisUI> self = this;
  // Runs `f` `s` seconds from now, while the mode still lives.
  auto sonra = [&](double s, std::function<void(KacisUI&)> f) {
    // World and player are tested again when the timer fires, since either may be gone by then.
    // Without a tree the step is dropped.
    if (auto* t = get_tree()) t->create_timer(s)->timeout.connect(this, [self, f] {
        if (self && self->w && self->w->player) f(*self);
      });
  };
  // Down the own toilet, then 0.8 s later at a world point under the corridor.
  auto asagi = [&](const Vec3& at, float yaw, std::function<void(KacisUI&)> then = nullptr) {
    // `then` runs in the same callback after the move, so an action started there begins from the
    // new place and look.
    _asagi_in(own);
    sonra(0.8, [at, yaw, then](KacisUI& k) {
      k.w->player->set_global_position(at);
      k.w->player->set_rotation(Vec3(0, yaw, 0));
      if (then) then(k);
    });
  };
  const float z0 = static_cast<float>(tz);
  if (tunel) {
    asagi(Vec3(-6.5f, TY + 0.05f, z0 + 0.5f), eng::PI<float> * 0.5f);
  } else if (ek == "kaz") {
    asagi(Vec3(-4.5f, TY + 0.05f, z0 + 3.5f), eng::PI<float>, [](KacisUI& k) { k.do_action("kaz"); });
  } else if (ek == "kazi_el") {
    const int kz = tz + 4;
    asagi(Vec3(-4.5f, TY + 0.05f, z0 + 3.5f), eng::PI<float>, [kz](KacisUI& k) {
      // Starts the work directly with a fixed 5 s and its own caption, where the "kaz" screen
      // leaves both to do_action.
      k._eylem("kaz", 5.0, {{"kare", {-5, kz}}}, Dil::t("Kaşıkla kaz") + "...");
    });
  } else if (ek == "gardiyan") {
    const std::vector<int> sira = VARSAYILAN_SIRA();
    const auto it = std::find(sira.begin(), sira.end(), own);
    const double i = it == sira.end() ? 0.0 : static_cast<double>(it - sira.begin());
    const double bekle = std::atof(arg("wait", "2.5").c_str());
    // Times the count so that the guard is already at the own door when "wait" seconds have
    // passed. With i = 2 and 2.5 s: -8000 + 2500 - 700 = -6200 ms for the first door, so the third
    // is reached at 1800 ms, 700 ms before the mark.
    _sayim_uyari(-(i * 4000.0) + bekle * 1000.0 - 700.0, sira, 4000.0, 900.0);
    _kukla_goster(own, true);
    if (args.contains("koridor")) koy(Vec3(4.6f, 0.0f, 3.2f), 0.0f);
    else koy(Vec3(-0.4f, 0.0f, 0.5f), 0.0f);
    // Replaces the zero yaw given by koy. Yaw 0 looks along -z, hence the two minus signs in
    // atan2.
    if (cell) {
      const Vec3 d = cell->to_global(Vec3(2.1f, 0.0f, 0.5f)) - p->get_global_position();
      p->set_rotation(Vec3(0, std::atan2(-d.x, -d.z), 0));
    }
    // Has to follow koy, which sets the pitch back to 0.
    p->set_pitch(8.0f * eng::PI<float> / 180.0f);
  } else if (ek == "kacis") {
    _kactim = 1;
    _kacis_sahnesi(Json::array({-20, 0}));
  } else if (ek == "sayim") {
    _sayim_uyari(30000.0);
  } else if (ek == "hucre") {
    koy(Vec3(0.3f, 0.0f, 0.9f), 12.0f);
  } else if (ek == "yerler") {
    koy(Vec3(-0.2f, 0.0f, 0.6f), -20.0f, -22.0f);
  } else if (ek == "zemin") {
    koy(Vec3(0.2f, 0.0f, 0.6f), -150.0f, -45.0f);
  } else if (ek == "defter") {
    _defter_ac();
  } else if (ek == "klozet") {
    koy(Vec3(0.6f, 0.0f, -1.4f), -35.0f, -30.0f);
  } else if (ek == "vida") {
    if (cell) cell->klozet_ac(false, false);
    _durum_al({{"env", {"caki", "kasik"}}, {"vida", 1}, {"klozet", false}});
    koy(Vec3(0.95f, 0.0f, -1.75f), -38.0f, -48.0f);
    sonra(0.3, [](KacisUI& k) { k.do_action("vida"); });
  } else if (ek == "esya") {
    koy(Vec3(-0.6f, 0.0f, -1.6f), 10.0f, -25.0f);
    const std::string esya = arg("esya", "kasik");
    sonra(0.3, [own, esya](KacisUI& k) {
      // "env" carries the whole bag after the find, not just the new part.
      k.on_event({{"tur", "buldu"}, {"hucre", own}, {"yer", "tugla"}, {"esya", esya}, {"env", {"caki", esya}}});
    });
  } else if (ek == "kukla") {
    _kukla_goster(own, true);
    koy(Vec3(0.3f, 0.0f, 0.4f), 40.0f, -20.0f);
    // Stays up for 5 s instead of the default 1.8 s.
    _bildir("KUKLA YATAKTA", "Gardiyanı kandırır. Klozeti kapalı tut.", GREEN, 5.0f);
  }
  // A name that matches no branch also ends here, with the base state fed and the player left in
  // place.
  return true;
}
