// The great escape's staged screens: the mode's own handlers fed with records shaped like the
// server's, so that a screen can be pictured without a room.
#include <cmath>

#include "engine/core/math_constants.h"
#include "engine/core/tree.h"
#include "scripts/core/main.h"
#include "scripts/modlar/kacis_ui.h"
#include "scripts/online/net.h"
#include "scripts/player/player.h"
#include "scripts/round/game_ui.h"
#include "scripts/world/cell.h"

using eng::Vec3;

bool KacisUI::test_ekran(const std::string& ek, const Json& args) {
  if (!w || !g) return false;
  if (ek == "gosterim" || ek == "sinema") return false;  // the scripted plays are not staged here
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
  const int own = _hucrem();
  const auto [tx, tz] = klozet_kare(own);
  const bool acik = ek == "klozet" || ek == "tunel" || ek == "kaz" || ek == "kacis" || ek == "kazi_el";
  Json kazilan = Json::array({anahtar(tx, tz)});
  for (int x = tx - 1; x >= -8; --x) kazilan.push_back(anahtar(x, tz));
  for (int dz = 1; dz <= 3; ++dz) kazilan.push_back(anahtar(-5, tz + dz));
  Json st = state;
  st["phase"] = "kacis";
  st["harita"] = {{"izgara", {static_cast<int>(std::floor(hucre_z(2))), static_cast<int>(std::floor(hucre_z(6)))}},
                  {"tugla", {static_cast<int>(std::floor(hucre_z(4)))}},
                  {"kaya", {"-4,-14", "-5,-14", "-6,-12", "-3,-9", "-12,-11", "-13,-11"}}};
  st["kazilan"] = kazilan;
  st["klozet"] = {{std::to_string(me()), acik}};
  on_state(st, true);
  const bool tunel = ek == "tunel";
  _durum_al({{"env", tunel ? Json::array({"caki", "kurek", "fener", "maymuncuk"}) : Json::array({"caki", "kasik", "tel", "catal"})},
             {"vida", (ek == "klozet" || tunel || ek == "kaz") ? 4 : 1},
             {"klozet", ek == "klozet" || tunel || ek == "kaz"},
             {"ipucu", {{"tur", "izgara"}, {"z", -10}}}});
  Cell* cell = w->cell_at(own);
  if (cell && (ek == "klozet" || tunel || ek == "kaz" || ek == "kazi_el")) cell->klozet_ac(true, false);
  Player* p = w->player.get();
  if (!p) return true;
  auto koy = [&](const Vec3& yerel, float yaw_derece) {
    if (cell) p->set_global_position(cell->to_global(yerel));
    p->set_rotation(Vec3(0, yaw_derece * eng::PI<float> / 180.0f, 0));
  };
  eng::Ref<KacisUI> self = this;
  if (tunel) {
    _asagi_in(own);
    const float z = static_cast<float>(tz) + 0.5f;
    if (auto* t = get_tree()) t->create_timer(0.8)->timeout.connect(this, [self, z] {
        if (!self || !self->w || !self->w->player) return;
        self->w->player->set_global_position(Vec3(-6.5f, TY + 0.05f, z));
        self->w->player->set_rotation(Vec3(0, eng::PI<float> * 0.5f, 0));
      });
  } else if (ek == "gardiyan") {
    const std::vector<int> sira = VARSAYILAN_SIRA();
    const auto it = std::find(sira.begin(), sira.end(), own);
    const double i = it == sira.end() ? 0.0 : static_cast<double>(it - sira.begin());
    const double bekle = std::atof(arg("wait", "2.5").c_str());
    _sayim_uyari(-(i * 4000.0) + bekle * 1000.0 - 700.0, sira, 4000.0, 900.0);
    _kukla_goster(own, true);
    if (args.contains("koridor")) koy(Vec3(4.6f, 0.0f, 3.2f), 0.0f);
    else koy(Vec3(-0.4f, 0.0f, 0.5f), 0.0f);
    if (cell) {
      const Vec3 d = cell->to_global(Vec3(2.1f, 0.0f, 0.5f)) - p->get_global_position();
      p->set_rotation(Vec3(0, std::atan2(-d.x, -d.z), 0));
    }
  } else if (ek == "kacis") {
    _kactim = 1;
    _kacis_sahnesi(Json::array({-20, 0}));
  } else if (ek == "sayim") {
    _sayim_uyari(30000.0);
  } else if (ek == "hucre") {
    koy(Vec3(0.3f, 0.0f, 0.9f), 12.0f);
  }
  return true;
}
