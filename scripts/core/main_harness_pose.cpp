// The harness's poses: one root-scene operation stages a screen or a scene from the argument
// record, with the demo records some poses need. Nothing here takes a picture or quits.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "common/catalog.h"
#include "engine/core/i18n.h"
#include "engine/core/log.h"
#include "engine/core/math_constants.h"
#include "engine/core/paths.h"
#include "engine/core/strings.h"
#include "engine/core/tree.h"
#include "engine/render/camera3d.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/label.h"
#include "engine/ui/button.h"
#include "engine/ui/line_edit.h"
#include "scripts/audio/voice.h"
#include "scripts/avatar/model_body.h"
#include "scripts/core/main.h"
#include "scripts/core/main_harness.h"
#include "scripts/core/profile.h"
#include "scripts/menus/liderlik.h"
#include "scripts/menus/menu.h"
#include "scripts/menus/settings.h"
#include "scripts/modlar/props.h"
#include "scripts/modlar/fragman_cek.h"
#include "scripts/modlar/el_test.h"
#include "scripts/modlar/hareket1p_test.h"
#include "scripts/modlar/kontrol_test.h"
#include "scripts/modlar/oyunici_test.h"
#include "scripts/modlar/yeni_icerik_test.h"
#include "scripts/online/account.h"
#include "scripts/player/hud.h"
#include "scripts/player/player.h"
#include "scripts/round/devre_box.h"
#include "scripts/round/game_ui.h"
#include "scripts/round/mac_sonu.h"
#include "scripts/store/character.h"
#include "scripts/store/envanter.h"
#include "scripts/ui/dil.h"
#include "scripts/ui/ui.h"
#include "scripts/world/cell.h"

using nlohmann::json;
using harness::metin;
using harness::sayi;
using harness::tam;

namespace {

constexpr float DEG = eng::PI<float> / 180.0f;

// Runs `f` after `s` seconds, without holding up the caller.
eng::Task<void> later(double s, std::function<void()> f) {
  // The function is kept by value for the length of the wait. What it points to may be gone by
  // then, which is why the callers capture a Ref and test it inside.
  co_await eng::seconds(s);
  f();
}

// A cell-local point of the first cell in world space (cells are not rotated).
eng::Vec3 local(const Main& m, const eng::Vec3& p) {
  // Solo poses use cell 0. Without that cell the numbers pass through as world coordinates.
  const Cell* c = m.cell_at(0);
  return c ? c->get_global_position() + p : p;
}

// Puts the player at a cell-local spot, with yaw and pitch in degrees. Pitch is set on every call,
// so leaving it out resets it to 0 and replaces a pitch given earlier.
void place(Main& m, const eng::Vec3& p, float yaw_deg, float pitch_deg = 0.0f) {
  Player* pl = m.player.get();
  if (!pl) return;
  pl->set_global_position(local(m, p));
  pl->set_rotation(eng::Vec3(0.0f, yaw_deg * DEG, 0.0f));
  pl->set_pitch(pitch_deg * DEG);
}

void hud_hidden(Main& m) {
  if (m.hud) m.hud->hide();
}

// The five sample players of the lobby.
json lobby_demo() {
  // The ids matter to lobby_pose, which shows the list as player 1, the host, or as player 2, who
  // is not ready. The cells run from 0 to 4 beside ids 1 to 5.
  return json::array({
      {{"id", 1}, {"name", "Deniz"}, {"cell", 0}, {"host", true}, {"r", true}},
      {{"id", 2}, {"name", "Kerem"}, {"cell", 1}, {"host", false}, {"r", false}, {"mk", true}},
      {{"id", 3}, {"name", "Ayşe"}, {"cell", 2}, {"host", false}, {"r", true}},
      {{"id", 4}, {"name", "Bot Selin"}, {"cell", 3}, {"host", false}, {"r", true}, {"bot", true}},
      {{"id", 5}, {"name", "Mert"}, {"cell", 4}, {"host", false}, {"r", false}},
  });
}

json devre_secret() {
  // A complete circuit record: four cables, four symbols and four steps. Each schematic row is a
  // colour, a kind and a target, where kind "S" has a symbol's name and kind "N" a number. The
  // "cagri" pose takes the schematic part out again.
  return {{"task", "devre"},
          {"kod", "K7"},
          {"kablolar", {"KIRMIZI", "MAVİ", "SARI", "YEŞİL"}},
          {"semboller", {"KARE", "YILDIZ", "DAİRE", "ÜÇGEN"}},
          {"adim_sayisi", 4},
          {"round", 2},
          {"yardim_ad", "Selim"},
          {"sema", json::array({json::array({"TURUNCU", "S", "YILDIZ"}), json::array({"MOR", "N", 3}),
                                json::array({"MAVİ", "S", "KARE"}), json::array({"SARI", "N", 1})})}};
}

// satirlar=colour:kind:target,... in place of the schematic rows; other items are skipped.
void schematic_rows(json& secret, const std::string& v, const std::string& ad) {
  // "MAVİ:S:KARE,SARI:N:1" becomes [["MAVİ","S","KARE"],["SARI","N",1]]. The target of an "N" row
  // is read with atoi, so text that is no number becomes 0. If no item fits, the schematic ends up
  // empty.
  json rows = json::array();
  for (const auto& item : eng::str::split(v, ",")) {
    const auto p = eng::str::split(item, ":");
    if (p.size() != 3) continue;
    if (p[1] == "N") rows.push_back(json::array({p[0], p[1], std::atoi(p[2].c_str())}));
    else rows.push_back(json::array({p[0], p[1], p[2]}));
  }
  secret["sema"] = rows;
  // Underscores stand for spaces in the argument: "Ali_Can" is shown as "Ali Can".
  secret["yardim_ad"] = ad.empty() ? std::string("Selim") : eng::str::replace_all(ad, "_", " ");
}

// Builds the record of a finished match for three players, won by player 1: three games in the
// short form, seven in the long one, which also gets a longer name to fit.
json mac_sonu_demo(bool tam_mi) {
  const char* names[3] = {"Deniz", tam_mi ? "Kerem Can" : "Kerem", "Ayşe"};
  json looks = json::array({
      {{"govde", "kadin"}, {"sac", "ikiz_orgu"}, {"sac_renk", 5}, {"aksesuar", "kalp"}, {"kiyafet", "pembe"}},
      {{"govde", "erkek"}, {"sac", "ayrik"}, {"sakal", "dolgun"}, {"sac_renk", 1}},
      {{"govde", "erkek"}, {"sac", "rasta"}, {"ten", 4}, {"kiyafet", "cizgili"}},
  });
  json table = json::array(), players = json::array();
  for (int i = 0; i < 3; ++i) {
    // In the short form the columns add up to the score: the second player's 7, 8 and 5 make the
    // 20 given below.
    json p = tam_mi ? json::array({2, -1, 3, 3, 0, -1, 2, 1, -2}) : json::array({10 - 3 * i, 12 - 4 * i, 8 - 3 * i});
    table.push_back({{"id", i + 1}, {"name", names[i]}, {"score", 30 - 10 * i}, {"p", p}, {"g", looks[i]}});
    // The look goes into both lists, because the end screen is given the players as a separate
    // argument beside the whole record.
    players.push_back({{"id", i + 1}, {"g", looks[i]}});
  }
  json games = json::array();
  if (tam_mi)
    for (const char* g : {"KİM KİM", "TAHTA", "DEVRE", "YALANCI", "RULET", "C4", "ORTALAMA"}) games.push_back({{"ad", g}});
  else
    for (const char* g : {"Kara Tahta", "Kısa Devre", "Rulet"}) games.push_back({{"ad", g}});
  return {{"table", table}, {"oyunlar", games}, {"winner", 1}, {"players", players}};
}

eng::CanvasLayer* layer_over(Main& m, int layer, const char* name) {
  // The layer becomes a child of Main, which owns it; the returned pointer is for adding content
  // right away.
  auto* l = m.make_child<eng::CanvasLayer>(layer);
  l->set_name(name);
  return l;
}

}  // namespace

// --- demo records ------------------------------------------------------------------------------

void Main::_demo_market() {
  // Lays sample friends and market values over the account's records in memory and then signals
  // the change, so open screens redraw from them. Without an account there is nothing to stage.
  if (!account) return;
  if (account->handle.empty()) account->handle = "demo";
  account->friends = json::array({
      {{"handle", "deniz"}, {"name", "Deniz"}, {"online", true}, {"room", ""}},
      {{"handle", "kerem"}, {"name", "Kerem"}, {"online", true}, {"room", ""}},
      {{"handle", "ayse"}, {"name", "Ayşe"}, {"online", false}, {"room", ""}},
  });
  // Starts from the economy record already there, so keys not named here keep their values. A
  // record that is not an object is replaced by an empty one.
  json eco = account->eco.is_object() ? account->eco : json::object();
  // The wish list is taken from the first two usable offers, so it names items that are really on
  // show. An offer may hold its category under "k" or "kat": {"k":"sac","id":"mohawk"} becomes
  // "sac:mohawk". Offers without both strings are passed over.
  json istek = json::array();
  if (auto it = eco.find("firsatlar"); it != eco.end() && it->is_array())
    for (const json& f : *it) {
      if (istek.size() >= 2) break;
      if (f.is_object() && f.contains("k") && f.contains("id") && f["k"].is_string() && f["id"].is_string())
        istek.push_back(f["k"].get<std::string>() + ":" + f["id"].get<std::string>());
      else if (f.is_object() && f.contains("kat") && f["kat"].is_string() && f.contains("id") && f["id"].is_string())
        istek.push_back(f["kat"].get<std::string>() + ":" + f["id"].get<std::string>());
    }
  json yol = eco.value("yol", json::array());
  if (yol.is_array())
    for (json& e : yol)
      if (e.is_object()) {
        const int s = e.value("s", 0);
        // Steps up to 8 are marked as claimed, except 5. If the path has one step for each level,
        // level 12 leaves 5, 9, 10, 11 and 12 unclaimed, which agrees with the 5 in "yol_hazir".
        e["alindi"] = s <= 8 && s != 5;
      }
  // merge_patch goes into nested objects and replaces single values, leaving their other keys
  // alone. The wish list and the path are arrays and are assigned whole afterwards.
  eco.merge_patch({{"seviye", 12},
                   {"xp_ic", 340},
                   {"xp_gerek", 650},
                   {"kasa_hak", {{"tahta", 2}, {"altin", 1}}},
                   {"istek_yeni", static_cast<int>(istek.size())},
                   {"yol_hazir", 5},
                   {"hediye", {{"kalan", 2}, {"sinir", 3}, {"min_seviye", 5}}}});
  eco["istek"] = istek;
  eco["yol"] = yol;
  account->eco = eco;
  // Sent once the record is in place, because a listener reads the account when the signal reaches
  // it. The second signal does the same for the friends list.
  account->economy_changed.emit();
  account->list_changed.emit();
}

// Fills the menu's lists: friends in each state, two incoming requests, the daily tasks and the
// achievements. Like the market records, this changes the account in memory and signals it.
void Main::_demo_menu() {
  if (!account) return;
  account->friends = json::array({
      {{"handle", "deniz"}, {"name", "Deniz"}, {"online", true}, {"room", "KAPI"}},
      {{"handle", "kerem"}, {"name", "Kerem"}, {"online", true}, {"room", ""}},
      {{"handle", "ayse"}, {"name", "Ayşe"}, {"online", true}, {"room", "M4CX"}, {"oyun", true}},
      {{"handle", "mert"}, {"name", "Mert"}, {"online", false}, {"room", ""}},
      {{"handle", "selin"}, {"name", "Selin"}, {"online", false}, {"room", ""}},
  });
  account->incoming = json::array({{{"handle", "can"}, {"name", "Can"}}, {{"handle", "ece"}, {"name", "Ece"}}});
  // Builds a task or an achievement. A null description leaves the key out altogether, which is
  // the case for the daily tasks.
  auto row = [](const char* k, const char* ad, const char* aciklama, int hedef, int odul, int ilerleme, bool alindi) {
    json r = {{"k", k}, {"ad", ad}, {"hedef", hedef}, {"odul", odul}, {"ilerleme", ilerleme}, {"alindi", alindi}};
    if (aciklama) r["aciklama"] = aciklama;
    return r;
  };
  json eco = account->eco.is_object() ? account->eco : json::object();
  eco.merge_patch({{"elmas", 10025}, {"seviye", 7}, {"xp_ic", 340}, {"xp_gerek", 700}, {"gunluk_hazir", true}, {"seri", 3}});
  // The three tasks cover the three states a row can show: finished but not claimed (3 of 3), not
  // finished (0 of 1) and already claimed (5 of 5).
  eco["gorevler"] = json::array({row("mac", "3 maç oyna", nullptr, 3, 40, 3, false),
                                 row("kazan", "1 maç kazan", nullptr, 1, 60, 0, false),
                                 row("ara", "Telefonla 5 kez ara", nullptr, 5, 30, 5, true)});
  eco["basarimlar"] = json::array({row("mac1", "İlk gün", "İlk maçını oyna", 1, 50, 1, true),
                                   row("mac10", "Koğuşun eskisi", "10 maç oyna", 10, 150, 10, false),
                                   row("mac50", "Müebbet", "50 maç oyna", 50, 500, 12, false),
                                   row("kazan10", "Koğuş ağası", "10 maç kazan", 10, 200, 4, false),
                                   row("sv10", "Kıdemli", "10. seviyeye ulaş", 10, 300, 7, false),
                                   row("arkadas", "Kankalar", "3 arkadaş edin", 3, 100, 1, false)});
  account->eco = eco;
  account->economy_changed.emit();
  account->list_changed.emit();
}

// --- the poses -----------------------------------------------------------------------------------

namespace {

// Poses that stay in the menu. _stage_pose starts solo play for every name not listed here, so a
// new menu screen has to be added. "ayarlar" is left out, and its settings open over solo play.
bool menu_pose(const std::string& p) {
  for (const char* m : {"menu", "oyna", "kit", "gorevler", "basarimlar", "liderlik", "menu_ayarlar", "yol", "arkadas",
                        "giris", "envanter", "karakter"})
    if (p == m) return true;
  return false;
}

void friends_demo(Main& m) {
  if (!m.account) return;
  Account& a = *m.account;
  // Stops the account's own per-frame work, so that it does not go on running behind the sample
  // lists.
  a.set_process(false);
  a.handle = "demo";
  a.friends = json::array({
      {{"handle", "deniz"}, {"name", "Deniz"}, {"online", true}, {"room", "K7QX"}},
      {{"handle", "kerem"}, {"name", "Kerem"}, {"online", true}, {"room", ""}},
      {{"handle", "ayse"}, {"name", "Ayşe"}, {"online", true}, {"room", "M4CX"}, {"oyun", true}},
      {{"handle", "mert"}, {"name", "Mert"}, {"online", false}, {"room", ""}},
  });
  a.incoming = json::array({{{"handle", "can"}, {"name", "Can"}}});
  a.outgoing = json::array({{{"handle", "ece"}, {"name", "Ece"}}});
  a.engeller = json::array({"kaba_biri"});
  a.list_changed.emit();
}

void leaderboard_demo(Main& m, const std::string& sekme) {
  if (!m.account) return;
  // Scores fall from left to right, which is what makes i + 1 the right rank for each row.
  const int puan[8] = {4820, 3975, 3410, 2900, 2410, 1980, 1500, 990};
  const int sv[8] = {31, 18, 16, 12, 9, 7, 5, 3};
  const char* ad[8] = {"Deniz", "Kerem", "Ayşe", "Mert", "Selin", "Can", "Ece", "Ali"};
  json liste = json::array();
  for (int i = 0; i < 8; ++i) {
    json r = {{"sira", i + 1}, {"ad", ad[i]}, {"handle", eng::str::to_lower_ascii(ad[i])}, {"puan", puan[i]}, {"seviye", sv[i]}};
    // Marks ranks 2 and 4, Kerem and Mert, as online. The other rows do not have the key at all.
    if (i == 1 || i == 3) r["cevrimici"] = true;
    liste.push_back(r);
  }
  json aktif = json::array({
      {{"handle", "kerem"}, {"ad", "Kerem"}, {"seviye", 18}, {"oyunda", true}},
      {{"handle", "mert"}, {"ad", "Mert"}, {"seviye", 12}, {"oyunda", true}},
      {{"handle", "ece"}, {"ad", "Ece"}, {"seviye", 5}, {"oyunda", false}},
      {{"handle", "ben"}, {"ad", "Sen"}, {"seviye", 6}, {"ben", true}, {"oyunda", false}},
      {{"handle", "ali"}, {"ad", "Ali"}, {"seviye", 1}, {"oyunda", false}},
  });
  // The player's own rank, 12, lies outside the eight rows listed, so it has to be shown apart
  // from them. The active count of 5 matches the entries above.
  m.account->lider = {{"liste", liste}, {"benim_sira", 12}, {"benim_puan", 640}, {"aktif_sayi", 5}, {"aktif", aktif}};
  // The tab is chosen before the record is signalled, so the record arrives with that tab already
  // open. This needs the leaderboard to be in the tree by now.
  if (sekme == "aktif")
    if (Liderlik* l = m.find_child_of_type<Liderlik>(true)) l->_sekme_sec("aktif");
  m.account->leaderboard.emit(m.account->lider);
}

// The circuit poses on the demo record.
eng::Task<void> circuit_pose(Main* m, harness::Args a, std::string pose) {
  // Stages the circuit from a demo record: the schematic as a panel or on the cell's wall, or the
  // box in one of several states. The state is written first and the box opened after it; timed
  // steps then play on as separate tasks.
  GameUI* g = m->game_ui.get();
  if (!g) co_return;
  json secret = devre_secret();
  // "satirlar" replaces the schematic rows and the helper's name together. "ad" without it changes
  // the name alone.
  if (a.count("satirlar")) schematic_rows(secret, a["satirlar"], metin(a, "ad"));
  else if (a.count("ad")) secret["yardim_ad"] = eng::str::replace_all(a["ad"], "_", " ");
  g->secret = secret;
  g->state = {{"task", "devre"}, {"phase", "calisma"}};
  g->show();
  if (pose == "sema") {
    if (a.count("duvar")) {
      if (Cell* c = m->cell_at(0)) c->set_board_text(GameUI::_devre_board_text(secret));
      place(*m, {0.35f, 0.0f, -1.0f}, 0.0f, 10.0f);
    } else {
      g->_devre_open();
    }
    co_return;
  }
  const std::string durum = metin(a, "durum");
  // Both states begin with all four cables plugged. "salter" matches no later branch and stays
  // that way with the lever untouched, while "guc" goes on to pull it.
  const bool dolu = durum == "salter" || durum == "guc";
  // The reset comes first and the demo's plugs and state are laid over it; in the other order it
  // could wipe them. Its argument is the same number as "hak" in the state set below.
  g->_devre_reset(dolu ? 2 : 3);
  if (dolu) {
    *g->_box_plugged = {{"KIRMIZI", "DAİRE"}, {"MAVİ", "KARE"}, {"SARI", "ÜÇGEN"}, {"YEŞİL", "YILDIZ"}};
    g->_box_state = {{"adim", 4}, {"status", "acik"}, {"hak", 2}};
  } else {
    *g->_box_plugged = {{"KIRMIZI", "DAİRE"}};
    g->_box_state = {{"adim", 1}, {"status", "acik"}, {"hak", 3}};
  }
  // Opened after the plugs and the state are set, so the panel is built from them.
  g->open_box();
  eng::Ref<GameUI> gr = g;
  // Finds the box anew for each timed step. It gives null when the game UI has gone or when
  // something other than a DevreBox is open, and the step is then skipped.
  auto box = [gr]() -> DevreBox* { return gr ? dynamic_cast<DevreBox*>(gr->_box.get()) : nullptr; };
  // Tested before "durum", so a wrong connection wins when both are given. In the one-plug state
  // it takes "hak" from 3 to 2 and leaves the step at 1.
  if (metin(a, "yanlis") == "1") {
    m->start(later(2.42, [box] {
      if (DevreBox* b = box()) b->set_result("yanlis", 1, "MAVİ", "KARE", 2);
    }));
  } else if (durum == "guc") {
    m->start(later(sayi(a, "t", 0.6), [box] {
      if (DevreBox* b = box()) {
        // The lever goes down before the repair result is set, with step 4 of 4 and the two
        // remaining tries of this state.
        b->pull_lever();
        b->set_result("tamir", 4, "", "", 2);
      }
    }));
  } else if (durum == "yandi") {
    m->start(later(1.0, [box] {
      if (DevreBox* b = box()) b->set_result("kilit", 1, "SARI", "KARE", 0);
    }));
  } else if (durum.empty()) {
    // The point where the finger holds the plug, 600 and 300 unless given. No release follows, so
    // the plug stays in hand for the picture.
    const eng::Vec2 at(static_cast<float>(sayi(a, "fx", 600)), static_cast<float>(sayi(a, "fy", 300)));
    if (DevreBox* b = box()) {
      // The yellow plug is taken at its rest and carried to the finger.
      b->press(eng::Vec2(DevreBox::REST_X, DevreBox::ROWS[2] + DevreBox::REST_DY));
      b->motion(at);
    }
    m->start(later(2.0, [box, at] {
      if (DevreBox* b = box()) b->motion(at);
    }));
  }
}

// The call-strip states of the telephone pose.
void call_state(Main& m, const std::string& durum, const std::string& oyun) {
  // Puts the HUD into one state of a call, using sample texts and the solo partner's name. A state
  // that is not named here, such as the default "konusma", falls to the last branch and shows a
  // running conversation.
  Hud* h = m.hud.get();
  if (!h) return;
  const std::string who = Main::SOLO_PARTNER;
  if (durum == "ariyor") {
    h->show_call(who, "Çalıyor…");
    m._set_call_bar("● " + who + " aranıyor…");
  } else if (durum == "baglaniyor") {
    h->show_call(who, "Bağlanıyor…");
  } else if (durum == "altyazi") {
    h->show_call(who, "Alo? Sen de mi buradasın? Tahtaya ne yazdılar, oku bana!");
    m._set_call_bar("● " + who + " aranıyor…");
  } else if (durum == "mesgul") {
    // Goes through Main's own dialling and busy handling instead of drawing the strip directly.
    // The remaining time is set last, so _on_busy cannot overwrite the 60 s.
    m._dial(2);
    m._on_busy();
    m._mesgul_kalan = 60.0;
  } else if (durum == "mesgul_sonra") {
    h->show_busy(who);
    eng::Ref<Hud> hr = h;
    // Both timers start now, so the busy strip is hidden at 0.6 s and a new call appears at 1.2 s,
    // with 0.6 s of empty strip between them.
    m.start(later(0.6, [hr] {
      if (hr) hr->hide_call();
    }));
    m.start(later(1.2, [hr, who] {
      if (hr) hr->show_call(who, "Çalıyor…");
    }));
  } else if (durum == "rehber") {
    json list = json::array();
    const char* names[4] = {"Murat", "Deniz", "Kerem", "Ayşe"};
    // Ids run from 2 to 5 beside cells 1 to 4. The busy marks for 3 and 5 therefore fall on Deniz
    // and Ayşe, and they are set after the list is shown.
    for (int i = 0; i < 4; ++i) list.push_back({{"id", i + 2}, {"name", names[i]}, {"cell", i + 1}});
    h->show_contacts(list);
    h->mark_busy({3, 5});
  } else if (durum == "caliyor") {
    if (h->ring_label) {
      // The text below is already translated and has a name in it, so the label must not try to
      // translate it again.
      h->ring_label->set_auto_translate(false);
      // In "kimkim" the caller is a secret, so stars take the place of the name.
      const std::string name = oyun == "kimkim" ? "****" : who;
      std::string t = Dil::t("Telefon çalıyor: %s");
      if (auto p = t.find("%s"); p != std::string::npos) t.replace(p, 2, name);
      h->ring_label->set_text(t);
      h->ring_label->show();
    }
    h->set_action("Cevapla", true);
  } else {
    h->show_call(who, "Konuşuyorsunuz  0:23");
    m._set_call_bar("● Hatta: " + who + "   0:23");
    if (h->ptt_btn) h->ptt_btn->show();
  }
}

// Shows the lobby with sample players and, for a complaint, the report window. With menu=1 the
// window is reached by pressing the same texts a player would; without it the window is opened
// directly.
eng::Task<void> lobby_pose(Main* m, harness::Args a, bool sikayet) {
  Hud* h = m->hud.get();
  if (!h) co_return;
  eng::Ref<Hud> hr = h;
  h->show_lobby(true);
  // "1" shows a countdown from 25 and "bekle" passes -1 for the waiting form. Any other value
  // leaves the countdown as it is.
  const std::string hizli = metin(a, "hizli");
  if (hizli == "1") h->set_public_countdown(25);
  else if (hizli == "bekle") h->set_public_countdown(-1);
  if (a.count("bildirim")) {
    const std::pair<const char*, const char*> notes[4] = {{"koptu", "{0} bağlantısı koptu, bekleniyor…"},
                                                          {"geri", "{0} geri bağlandı."},
                                                          {"katildi", "{0} odaya katıldı."},
                                                          {"sahip", "Oda sahibi artık {0}."}};
    // Translated first and filled afterwards: the lookup needs the text with its {0} still in it.
    for (const auto& [kind, text] : notes) h->bildirim(kind, eng::str::replace_all(Dil::t(text), "{0}", "Kerem"));
  }
  const bool host = metin(a, "host", "1") == "1";
  // The host sees the room as player 1, anyone else as player 2, so the own row and the host flag
  // agree with the sample list.
  h->update_lobby("K7QX", lobby_demo(), host ? 1 : 2, host);
  if (a.count("ayarlar")) m->open_settings();
  if (!sikayet) co_return;
  if (metin(a, "menu") != "1") {
    co_await eng::seconds(0.4);
    if (hr) hr->open_report("Kerem", "", "K7QX");
    co_return;
  }
  // The pauses give each window time to open before the next text is looked for. A text that is
  // not found is logged as false and the remaining steps still run. The final press comes only
  // with gonder=1.
  co_await eng::seconds(0.6);
  eng::log_info("[test] kart: {}", m->_press_text("Kerem") ? "true" : "false");
  co_await eng::seconds(0.4);
  eng::log_info("[test] menü: {}", m->_press_text("ŞİKAYET ET") ? "true" : "false");
  co_await eng::seconds(0.5);
  eng::log_info("[test] neden: {}", m->_press_text("KÜFÜR") ? "true" : "false");
  if (metin(a, "gonder") == "1") {
    co_await eng::seconds(0.3);
    eng::log_info("[test] gönder: {}", m->_press_text("GÖNDER") ? "true" : "false");
  }
}

// Lines up five sample characters in front of the player. Places are worked out from the player's
// transform, so the player has to be in position before this is called.
void kadro_pose(Main& m, const std::string& hareket) {
  hud_hidden(m);
  Player* pl = m.player.get();
  if (!pl) return;
  const json looks[5] = {
      {{"govde", "erkek"}, {"sac", "ayrik"}, {"sac_renk", 1}, {"sakal", "dolgun"}, {"aksesuar", "gunes"}, {"kiyafet", "turuncu"}},
      {{"govde", "kadin"}, {"sac", "ikiz_orgu"}, {"sac_renk", 5}, {"ten", 0}, {"aksesuar", "kupe"}, {"kiyafet", "pembe"}},
      {{"govde", "erkek"}, {"sac", "rasta"}, {"sakal", "keci"}, {"ten", 4}, {"aksesuar", "zincir"}, {"kiyafet", "cizgili"}},
      {{"govde", "kadin"}, {"sac", "uzun_duz"}, {"sac_renk", 3}, {"ten", 2}, {"aksesuar", "kalp"}, {"kiyafet", "leopar"}},
      {{"govde", "erkek"}, {"sac", "mohawk"}, {"sac_renk", 2}, {"sakal", "pala"}, {"ten", 1}, {"kiyafet", "kot"}, {"sapka", "yok"}},
  };
  std::vector<eng::Ref<ModelBody>> models;
  const eng::Transform3D frame = pl->get_global_transform();
  for (int i = 0; i < 5; ++i) {
    auto b = std::make_unique<ModelBody>();
    // The look is given before the body enters the tree, and goes through the catalog's check like
    // any other look.
    b->look = Catalog::sanitize(looks[i]);
    ModelBody* body = m.add_child(std::move(b));
    // Gives x of -1.7, -0.85, 0, 0.85 and 1.7, with z of -3.2 in the middle and -3.7 at the ends,
    // so the row bends away from the player.
    const float x = (i - 2) * 0.85f, z = -3.2f - std::abs(i - 2) * 0.25f;
    const eng::Vec3 at = frame.xform(eng::Vec3(x, 0.0f, z));
    body->set_global_position(eng::Vec3(at.x, pl->get_global_position().y, at.z));
    // Turned to face the player.
    const eng::Vec3 d = pl->get_global_position() - body->get_global_position();
    // A body looks along +Z at yaw 0. For the middle one the player lies straight along that axis
    // when the player's yaw is 0, so atan2(0, 3.2) gives 0.
    body->set_rotation(eng::Vec3(0.0f, std::atan2(d.x, d.z), 0.0f));
    models.push_back(body);
  }
  // The list and the name are passed as parameters and not captured: the lambda object is gone
  // after this statement, while its coroutine goes on and keeps its parameters. Refs let a body
  // that has been removed be skipped.
  if (!hareket.empty())
    m.start([](std::vector<eng::Ref<ModelBody>> ms, std::string e) -> eng::Task<void> {
      co_await eng::next_frame();
      co_await eng::next_frame();
      for (auto& b : ms)
        if (b) b->play_emote(e);
    }(models, hareket));
}

}  // namespace

// Prepares what all poses share, the quality setting and solo play, and then runs the one branch
// that matches the name. Some steps are left running as tasks after this returns, so a picture has
// to allow for their delays.
eng::Task<void> Main::_stage_pose(HarnessArgs a) {
  const std::string pose = metin(a, "pose", "cell");
  if (a.count("kalite") && profile) {
    profile->settings["kalite"] = tam(a, "kalite");
    apply_settings();
  }
  if (a.count("market_demo")) start(later(2.0, [this] { _demo_market(); }));

  if (!menu_pose(pose)) {
    _start_solo();
    // Applied before the pose, so a pose that places the player sets its own pitch over this one.
    if (a.count("pitch") && player) player->set_pitch(static_cast<float>(sayi(a, "pitch")) * DEG);
  }

  if (pose == "arkadas") {
    open_friends();
    // The sample lists come 2 s after the screen opens. The "•••" menu is pressed half a second
    // later, since its row exists only once the lists are there.
    if (a.count("demo")) {
      co_await eng::seconds(2.0);
      friends_demo(*this);
      if (a.count("menu")) {
        co_await eng::seconds(0.5);
        _press_text("•••");
      }
    }
  } else if (pose == "oyna" || pose == "menu") {
    // "oyna" is the menu with the code window open. The sample records and the invitation, which
    // needs "demo" as well, are the same for both names.
    if (pose == "oyna" && menu) menu->_kod_penceresi();
    if (a.count("demo")) {
      co_await eng::seconds(1.2);
      _demo_menu();
      if (a.count("davet") && account) account->invited.emit("deniz", "Deniz", "KAPI");
    }
  } else if (pose == "giris") {
    open_login(metin(a, "zorunlu") == "1", a.count("tab") ? "giris" : "");
  } else if (pose == "envanter") {
    if (a.count("demo") && profile) {
      _demo_sahne = true;
      // The path is changed before save(), so the sample items are written to a test file and not
      // to the player's own profile.
      profile->path = "profil_envanter_test.cfg";
      auto& owned = profile->owned;
      // Items are named category:id. One that is already owned is not added again, so repeated
      // runs do not make the list grow.
      for (const char* it : {"sac:mohawk", "sac:orgu", "sapka:tac", "sapka:ters_kep", "sapka:bere", "kiyafet:altin",
                             "kiyafet:kamuflaj", "aksesuar:gunes", "aksesuar:zincir", "dovme:ejderha", "sakal:sakal",
                             "hareket:dans"})
        if (std::find(owned.begin(), owned.end(), std::string(it)) == owned.end()) owned.push_back(it);
      profile->save();
    }
    open_inventory();
    co_await eng::next_frame();
  } else if (pose == "karakter") {
    if (a.count("demo")) _demo_sahne = true;
    Character* c = open_character();
    co_await eng::next_frame();
    // The screen may close during any of the waits below, so this reference is tested again after
    // each of them.
    eng::Ref<Character> cr = c;
    if (cr) {
      cr->_select_cat(metin(a, "cat", "sac"));
      if (a.count("item")) cr->_pick(a["item"]);
    }
    if (cr && a.count("asagi")) {
      co_await eng::seconds(0.5);
      if (cr && cr->_scroll) cr->_scroll->set_v_scroll(static_cast<float>(sayi(a, "asagi", 0.0)));
    }
    if (cr && a.count("ac")) {
      co_await eng::seconds(0.5);
      const double n = sayi(a, "ac", -1.0);
      // Accepts 0 or 1 and nothing else; a missing or other number leaves the chests closed, which
      // keeps the index into CHESTS valid.
      if (cr && (n == 0.0 || n == 1.0)) {
        const json& row = Character::CHESTS[static_cast<std::size_t>(n)];
        // With "kazan" the show runs with a chosen prize, and an id the shop does not have starts
        // no show. Without it the chest is opened through the screen's own operation.
        if (a.count("kazan")) {
          // Ids repeat across categories: the first shop item with that id is the prize, so
          // that no two shows start over each other.
          for (const Catalog::ShopItem& it : Catalog::shop_items())
            if (it.id == a["kazan"]) {
              cr->spin(row, json(it));
              break;
            }
        } else {
          cr->_open_chest(row);
        }
      }
    }
    if (cr && a.count("al")) {
      cr->_pick(a["al"]);
      cr->_buy();
    }
    // After 2 s the sample records go in first and the screen is refreshed from them. Then come
    // the set, the item, the purchase and the side windows, in that order, since a purchase or
    // wish applies to what was picked before it.
    if (cr && (a.count("demo") || a.count("set") || a.count("hediye") || a.count("istek") || a.count("olasilik"))) {
      co_await eng::seconds(2.0);
      if (cr && a.count("demo")) {
        _demo_market();
        co_await eng::next_frame();
        if (cr) cr->_refresh(false);
      }
      // A set's key may be a string or a number. dump() turns the number 3 into "3", so either
      // kind can be compared with the argument's text.
      if (cr && a.count("set"))
        for (const json& s : cr->_sets())
          if (s.is_object() && s.contains("k") && (s["k"].is_string() ? s["k"].get<std::string>() : s["k"].dump()) == a["set"])
            cr->_pick_set(s);
      // Picked a second time because the sample records and the refresh came after the first pick.
      // Following the set, it is also the pick that stands when both are given.
      if (cr && a.count("item") && a.count("demo")) cr->_pick(a["item"]);
      if (cr && a.count("set_al")) cr->_on_buy_pressed();
      if (cr && a.count("istek")) cr->_toggle_wish();
      if (cr && a.count("olasilik")) cr->_odds_modal();
      if (cr && a.count("hediye")) cr->_gift_open();
    }
  } else if (pose == "kit") {
    layer_over(*this, 110, "KitBoard")->add_child(UI::kit_board());
  } else if (pose == "gorevler" || pose == "basarimlar") {
    // The records are filled before the window opens, so it is built with them. "gorevler" opens
    // the first tab and "basarimlar" the second.
    if (a.count("demo")) {
      co_await eng::seconds(1.2);
      _demo_menu();
    }
    if (menu) menu->_open_gorevler(pose == "gorevler" ? 0 : 1);
  } else if (pose == "liderlik") {
    // Opened before the sample data, unlike the tasks: leaderboard_demo looks for the open screen
    // to choose its tab.
    if (menu) menu->_open_liderlik();
    if (a.count("demo")) {
      co_await eng::seconds(1.2);
      _demo_menu();
      leaderboard_demo(*this, metin(a, "sekme"));
    }
  } else if (pose == "menu_ayarlar") {
    Settings* s = open_settings();
    co_await eng::next_frame();
    if (s && a.count("sekme")) {
      // The place in this list is the number of the section, so "kontroller" opens 3. An unknown
      // name leaves the first choice of the screen standing.
      const char* tabs[5] = {"profil", "ses", "goruntu", "kontroller", "hesap"};
      for (int i = 0; i < 5; ++i)
        if (a["sekme"] == tabs[i]) s->_sec(i);
    }
    if (s && a.count("sil")) s->_confirm_delete();
  } else if (pose == "yol") {
    if (a.count("demo")) start(later(2.0, [this] { _demo_market(); }));
    if (menu) menu->_open_yol();
  } else if (pose == "ayarlar") {
    eng::Ref<Settings> s = open_settings();
    if (a.count("dil_sec")) {
      co_await eng::seconds(0.6);
      // The locale changes first, because the calls after it redraw from it: every control is
      // fitted again, then the settings and the menu rebuild their own texts.
      eng::TranslationServer::get().set_locale(a["dil_sec"]);
      UI::sigdir_hepsi(get_tree() ? get_tree()->get_root() : this);
      if (s) s->_dil_degisti();
      if (menu) menu->refresh_profile();
    }
  } else if (pose == "corridor" || pose == "kadro") {
    if (Cell* c = cell_at(0)) {
      c->set_door(true, true);
      // Stands outside the cell in world coordinates, at x 3.9 and 3 units along z from it.
      // "kadro" needs this done first, as its row is placed relative to the player.
      if (player) player->set_global_position(eng::Vec3(3.9f, 0.0f, c->get_global_position().z + 3.0f));
    }
    if (pose == "kadro") {
      if (player) player->set_pitch(-8.0f * DEG);
      kadro_pose(*this, metin(a, "hareket"));
    }
  } else if (pose == "dolap") {
    hud_hidden(*this);
    solo_ring_wait = 100;
    place(*this, {-0.35f, 0.0f, -0.2f}, 90.0f, -12.0f);
    if (Cell* c = cell_at(0)) {
      // The item goes in before the locker opens, so the open locker already shows it.
      c->set_locker_item(metin(a, "esya", "ponpon"));
      c->set_locker(true);
    }
  } else if (pose == "ayna") {
    hud_hidden(*this);
    const std::string govde = metin(a, "govde", "kadin");
    if (player)
      player->set_look(Catalog::sanitize({{"govde", govde}, {"sac", "uzun_duz"}, {"sac_renk", 3}, {"aksesuar", "kupe"}, {"kiyafet", "turuncu"}}));
    // The player looks along -X at yaw 90. The far view stands at x 0.9 and the near one at -0.85,
    // which is 1.75 further back, and both keep the mirror ahead.
    if (a.count("uzak")) place(*this, {0.9f, 0.0f, 1.25f}, 90.0f, 4.0f);
    else place(*this, {-0.85f, 0.0f, 1.05f}, 90.0f, 8.0f);
    if (a.count("yan")) {
      auto b = std::make_unique<ModelBody>();
      b->look = Catalog::sanitize({{"govde", govde}, {"sac", "uzun_duz"}, {"sac_renk", 3}});
      ModelBody* body = add_child(std::move(b));
      body->set_global_position(local(*this, {-1.75f, 0.0f, 0.45f}));
      // Turned -90 where the player is turned 90, yet facing the same way: a body looks along +Z
      // at yaw 0 and the player along -Z.
      body->set_rotation(eng::Vec3(0.0f, -90.0f * DEG, 0.0f));
    }
  } else if (pose == "macsonu") {
    json d = mac_sonu_demo(metin(a, "tam") == "1");
    auto* l = layer_over(*this, 100, "MacSonuPoz");
    // The screen builds itself from its record when it enters the tree.
    auto ms = std::make_unique<MacSonu>();
    ms->setup(d, 1, d["players"]);
    l->add_child(std::move(ms));
  } else if (pose == "icon") {
    hud_hidden(*this);
    solo_ring_wait = 0;
    place(*this, {0.75f, 0.0f, -2.25f}, -90.0f, -10.0f);
    if (player && player->camera) player->camera->fov = 42.0f;
  } else if (pose == "bilgisayar") {
    if (game_ui) {
      game_ui->show();
      game_ui->show_help();
    }
  } else if (pose == "panel" || pose == "sema") {
    solo_ring_wait = 100;
    co_await circuit_pose(this, a, pose);
  } else if (pose == "cagri") {
    solo_ring_wait = 100;
    _set_call_bar("● Hatta: " + std::string(SOLO_PARTNER) + "   0:23");
    if (game_ui) {
      json s = devre_secret();
      // Takes out what belongs to the helper's side, so the record keeps the cables, the symbols
      // and the step count. The panel is then pictured together with the call bar set above.
      for (const char* k : {"round", "yardim_ad", "sema"}) s.erase(k);
      game_ui->secret = s;
      game_ui->state = {{"task", "devre"}, {"phase", "calisma"}};
      game_ui->show();
      game_ui->open_box();
    }
  } else if (pose == "tahtapanel") {
    solo_ring_wait = 100;
    if (game_ui) {
      // yazan=1 shows the writer's side of the board and anything else the guesser's. Record and
      // state are both in place before the panel opens, since it is built from them.
      game_ui->secret = {{"task", "tahta"}, {"yazan", metin(a, "yazan") == "1"}, {"hedef", 2}, {"tahminci", 4}, {"round", 1}};
      game_ui->state = {{"task", "tahta"}, {"phase", "telefon"}, {"title", "KARA TAHTA"}};
      game_ui->show();
      game_ui->open_board();
      if (a.count("yazi") && game_ui->_field) game_ui->_field->set_text(a["yazi"]);
    }
  } else if (pose == "isik") {
    if (game_ui) {
      game_ui->state = {{"task", "devre"}, {"phase", "anons"}};
      game_ui->show();
      game_ui->_devre_phase("anons");
    }
  } else if (pose == "pano") {
    solo_ring_wait = 100;
    place(*this, {0.3f, 0.0f, 1.85f}, -90.0f, -3.0f);
    // Without "kutu" the box is broken: power off and the fuse set to "bozuk". The argument has to
    // say "normal" to leave the cell working.
    if (metin(a, "kutu") != "normal")
      if (Cell* c = cell_at(0)) {
        c->set_power(false);
        c->set_fuse("bozuk");
      }
  } else if (pose == "patlama") {
    solo_ring_wait = 100;
    place(*this, {0.0f, 0.0f, 2.2f}, 0.0f);
    // The blast is 3.2 units ahead of the player, who stands at z 2.2 and looks towards z -1. The
    // half second lets the scene be drawn before it.
    start(later(0.5, [this] { Props::explosion(this, local(*this, {0.0f, 1.0f, -1.0f}), 0.0f); }));
  } else if (pose == "pc3d") {
    solo_ring_wait = 100;
    place(*this, {0.7f, 0.0f, 1.3f}, 90.0f, -12.0f);
  } else if (pose == "emote") {
    co_await eng::seconds(0.3);
    if (hud && hud->emote_panel) hud->emote_panel->show();
    // Without "e" the pose ends with the panel open. With it, the panel is hidden again and the
    // player is moved to a free spot before the emote plays.
    if (a.count("e")) {
      if (hud && hud->emote_panel) hud->emote_panel->hide();
      place(*this, {0.6f, 0.0f, 1.2f}, 0.0f);
      _do_emote(a["e"]);
    }
  } else if (pose == "hareket1p") {
    co_await Hareket1pTest::run(this, a);
  } else if (pose == "kontrol") {
    co_await KontrolTest::run(this, a);
  } else if (pose == "el" || pose == "el_govde") {
    co_await ElTest::run(this, a);
  } else if (pose == "oyunici") {
    co_await OyunIciTest::run(this, a);
  } else if (pose == "dizi") {
    co_await YeniIcerikTest::run(this, a);
  } else if (pose == "fragman") {
    co_await FragmanCek::run(this, a);
  } else if (pose == "lobi" || pose == "sikayet") {
    solo_ring_wait = 100;
    co_await lobby_pose(this, a, pose == "sikayet");
  } else if (pose == "arama" || pose == "oyunhud" || pose == "contacts") {
    solo_ring_wait = 100;
    // All three poses stand in the same place. "contacts" depends on it, because it opens the list
    // through the player's ordinary action, which answers to where the player is.
    place(*this, {1.05f, 0.0f, -2.25f}, -90.0f);
    if (pose == "arama") {
      call_state(*this, metin(a, "durum", "konusma"), metin(a, "oyun"));
    } else if (pose == "oyunhud") {
      if (hud) {
        hud->set_game_timer(sayi(a, "sure", 12));
        hud->set_action(metin(a, "eylem", "Tahtaya yaz"), metin(a, "tel") == "1");
      }
    } else {
      // Delayed by half a second so that the new position has taken effect before the action is
      // tried.
      start(later(0.5, [this] { _do_action(); }));
    }
  }
  // cell, any other name: solo play as it starts.
}
