#include "scripts/modlar/oyunici_test.h"

#include "engine/core/log.h"
#include "engine/ui/line_edit.h"
#include "protocol/modes.h"
#include "scripts/core/main.h"
#include "scripts/modlar/c4_ui.h"
#include "scripts/modlar/ortalama_ui.h"
#include "scripts/modlar/rulet_ui.h"
#include "scripts/modlar/yalanci_ui.h"
#include "scripts/online/net.h"
#include "scripts/player/hud.h"
#include "scripts/round/game_ui.h"
#include "scripts/round/oyun_ici.h"
#include "scripts/ui/dil.h"

using nlohmann::json;
using harness::metin;
using harness::tam;

namespace {

std::string title_of(const std::string& task) {
  const auto it = OyunIciTest::TITLES.find(task);
  return it == OyunIciTest::TITLES.end() ? std::string() : it->second;
}

// The mode UI of the controller when it is of type T and hosts `task`; null otherwise, so that a
// mode's screen asked for another game finds nothing to stage.
template <class T>
T* mode_of(GameUI& g, const std::string& task) {
  return g.mod && g.mod->task == task ? dynamic_cast<T*>(g.mod.get()) : nullptr;
}

// A step that changes the phase changes it for the controller and the mode alike.
void set_phase(GameUI& g, ModUI& m, const std::string& phase) {
  g.state["phase"] = phase;
  m.state["phase"] = phase;
}

// The roulette's status screens: the chip in phase "oyun" with a holder, a chance stage, the
// living and the dead, and the turn's time left.
bool roulette_screen(GameUI& g, RuletUI& r, const std::string& ekran) {
  set_phase(g, r, "oyun");
  const bool bar = ekran == "rulet_bar", olu = ekran == "rulet_olu";
  r.holder = bar ? OyunIciTest::BEN : 2;
  r.stage = 1;
  r.alive = olu ? std::vector<int>{2, 3, 4} : std::vector<int>{1, 2, 3, 4};
  r.dead = olu ? std::vector<int>{OyunIciTest::BEN} : std::vector<int>{};
  r.turn_left = bar ? 4.0 : 11.0;
  // The table and the seats follow a live phase (the state read carries no turn of its own, so
  // the fields above stay as set).
  r.on_state(r.state, false);
  if (r._hud) r._show_chip(true);
  r._refresh();
  if (ekran == "rulet_gerilim") r._suspense(true);
  return true;
}

}  // namespace

json OyunIciTest::oda() {
  json list = json::array();
  list.push_back({{"id", BEN}, {"name", Dil::t("Sen")}, {"cell", 0}});
  for (int i = 0; i < static_cast<int>(ADLAR.size()); ++i) list.push_back({{"id", i + 2}, {"name", ADLAR[i]}, {"cell", i + 1}});
  return list;
}

json OyunIciTest::durum(const harness::Args& a) {
  const std::string task = metin(a, "oyun", "tahta");
  return {{"t", "oyun"},
          {"task", task},
          {"phase", metin(a, "faz", "telefon")},
          {"title", title_of(task)},
          {"players", {1, 2, 3, 4}}};
}

json OyunIciTest::gizli(const harness::Args& a) {
  const std::string task = metin(a, "oyun", "tahta");
  json s = {{"t", "gizli"}, {"task", task}, {"round", 1}};
  if (task == "tahta") {
    s["yazan"] = metin(a, "yazan") == "1";
    s["hedef"] = 2;
  } else if (task == "kimkim") {
    json adaylar = json::array();
    for (int i = 0; i < static_cast<int>(ADLAR.size()); ++i) adaylar.push_back({{"id", i + 2}, {"ad", ADLAR[i]}});
    s["hat"] = 3;
    s["toplam"] = 4;
    s["adaylar"] = adaylar;
  } else if (task == "yalanci") {
    s["yalanci"] = metin(a, "yalanci") == "1";
    s["esya"] = "ponpon";
    s["esya_ad"] = "KIRMIZI PONPONLU BERE";
  }
  return s;
}

json OyunIciTest::ortalama_goster() {
  // (26 + 9 + 7 + 22) / 4 = 16, whose half 8 lies 1 from both 9 and 7.
  json sayilar = json::array({{{"id", BEN}, {"ad", "Sen"}, {"sayi", 26}}});
  const int others[3] = {9, 7, 22};
  for (int i = 0; i < 3; ++i) sayilar.push_back({{"id", i + 2}, {"ad", ADLAR[i]}, {"sayi", others[i]}});
  return {{"t", "olay"},  {"task", "ortalama"}, {"tur", "goster"}, {"sayilar", sayilar},
          {"ortalama", 16}, {"hedef", 8},          {"kazananlar", {2, 3}}};
}

bool OyunIciTest::sahnele(Main& m, const harness::Args& a, eng::Task<void>* bekle) {
  GameUI* gp = m.game_ui.get();
  if (!gp || !m.net) return false;
  GameUI& g = *gp;
  const std::string oyun = metin(a, "oyun", "tahta"), ekran = metin(a, "ekran", "kart");
  if (!m.playing) m._start_solo();
  // No solo call rings over a staged screen.
  m.solo_ring_wait = 1.0e9;

  // The fake room and the own ids; the in-game interface shown.
  m.net->players = oda();
  m.net->my_id = BEN;
  g.my_id = BEN;
  if (m.hud) m.hud->set_players(m.net->players, BEN);
  g.show();

  // The state and the secret as the room would send them: the controller makes the mode UI of
  // the task (none for its own games, tahta and devre) and hands both on to it.
  g.on_state(durum(a));
  g.on_secret(gizli(a));
  if (g._pill) {
    OyunIci::hap_ayarla(g._pill.get(), title_of(oyun));
    g._pill->show();
  }
  g._update_banner();

  // A mode with its own staging stages its screens itself, timers and all; the controller's own
  // screens stay the controller's.
  ModUI* mod = g.mod.get();
  if (mod && ekran != "yardim" && ekran != "flash" && ekran != "sonraki" && mod->test_ekran(ekran, json(a)))
    return true;

  const int bomba = tam(a, "bomba", 1);
  if (ekran == "kart") {
    // Pass-the-bomb and roulette have no call phase: their cards show only in their own live
    // phase, which the card takes when no phase was asked for.
    const bool own_phase = !a.count("faz");
    if (C4UI* c = mode_of<C4UI>(g, "c4")) {
      if (own_phase) set_phase(g, *c, "bomba");
      c->holder = bomba;
    }
    if (RuletUI* r = mode_of<RuletUI>(g, "rulet"); r && own_phase) set_phase(g, *r, "oyun");
    g._show_card();
    return true;
  }
  if (ekran == "yardim") {
    g.show_help();
    return true;
  }
  if (ekran == "flash") {
    const std::string alt = a.count("alt") ? a.at("alt") : GameUI::_fmt("%s verdi!", {ADLAR[0]});
    g._flash(metin(a, "yazi", "BOMBA SENDE!"), alt, eng::Color::html("#e0322a"), 3.0f);
    return true;
  }
  if (ekran == "tahta") {
    g.open_board();
    if (!mod && oyun == "tahta" && a.count("yazi") && g._field) g._field->set_text(a.at("yazi"));
    return true;
  }
  if (ekran == "sonraki") {
    g._next_banner("YALANCI");
    return true;
  }
  if (ekran == "yalanci_esya" || ekran == "yalanci_oy") {
    YalanciUI* y = mode_of<YalanciUI>(g, "yalanci");
    if (!y) return false;
    if (ekran == "yalanci_esya") {
      y->_item_card();
      return true;
    }
    set_phase(g, *y, "oylama");
    y->voted = tam(a, "oy", 0);
    y->open_board();
    g._update_banner();
    return true;
  }
  if (ekran == "ortalama" || ekran == "ortalama_sonuc") {
    OrtalamaUI* o = mode_of<OrtalamaUI>(g, "ortalama");
    if (!o) return false;
    if (ekran == "ortalama") {
      set_phase(g, *o, "yaz1");
      o->number = "26";
      o->saved = 26;
      o->open_board();
      g._update_banner();
      return true;
    }
    std::string why;
    const auto d = volkaro::protocol::read_mode_message("ortalama", ortalama_goster(), &why);
    if (!d) {
      eng::log_warning("[test] ortalama örneği okunamadı: {}", why);
      return false;
    }
    o->_reveal(*d);
    return true;
  }
  if (ekran == "rulet" || ekran == "rulet_bar" || ekran == "rulet_gerilim" || ekran == "rulet_olu") {
    RuletUI* r = mode_of<RuletUI>(g, "rulet");
    return r && roulette_screen(g, *r, ekran);
  }
  if (ekran == "rulet_hedef") {
    RuletUI* r = mode_of<RuletUI>(g, "rulet");
    if (!r) return false;
    eng::Task<void> aim = r->test_hedef(json(a));
    if (bekle) *bekle = std::move(aim);
    else r->start(std::move(aim));
    return true;
  }
  if (ekran == "c4") {
    C4UI* c = mode_of<C4UI>(g, "c4");
    if (!c) return false;
    set_phase(g, *c, "bomba");
    c->_set_holder(bomba);
    g._update_banner();
    return true;
  }
  return false;
}

eng::Task<void> OyunIciTest::run(Main* main, harness::Args args) {
  if (!main) co_return;
  eng::Task<void> bekle;
  if (!sahnele(*main, args, &bekle))
    eng::log_info("[test] oyunici: {} için {} ekranı yok", metin(args, "oyun", "tahta"), metin(args, "ekran", "kart"));
  if (bekle.valid()) co_await bekle;
}
