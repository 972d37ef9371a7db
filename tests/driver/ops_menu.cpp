// The driver's record of the main menu and the screens it opens, and one command that plays a
// leaderboard record to the account client as if the account server had sent it.
//
//   {"op":"menu","do":"liderlik","kayit":{...}}   {"ev":"menu"}: the account client hears the record
//   {"op":"menu","do":"kurallar"}                 {"ev":"menu"}: the rules count as accepted here
//   {"op":"menu","do":"hesap","kayit":{"t":...}}  {"ev":"menu"}: the account client hears the record
//                                                 ("liste", "davet_geldi", "hediye_geldi" or "odul")
//                                                 as if the account server had sent it
//   {"op":"menu","do":"kod"}                      {"ev":"menu"}: the menu's code dialog opens
//   state.menu   {"durum", "hata", "mesgul", "kod_modal", "cikis_modal", "oda_ayar" (the saved room
//                 settings), "odalar" (the rooms list's state, "" when closed), "liderlik" (the
//                 leaderboard's content state, "" when closed)}
//   state.menu_social  {"rows": [{"handle", "sub" (the sub-line's text key), "button" ("KATIL", "İZLE"
//                       or "")}] in shown order, "requests" (the request badge's number, 0 when
//                       hidden), "invite" (the shown invitation card's code or ""), "gifts" (open
//                       gift layers), "gift_pictures" (those whose item picture has arrived)}
//   state.menu_layout  {"kenar", "yer", "sol", "sag", "logo", "ust"}: what the layout last gave, and
//                      "lift": how far the code dialog stands raised above the keyboard
//   state.world_3d     whether the main view draws its 3D world
#include <string>

#include "engine/render/viewport.h"
#include "engine/ui/gui.h"
#include "scripts/online/account.h"
#include "scripts/menus/liderlik.h"
#include "scripts/core/main.h"
#include "scripts/menus/menu.h"
#include "scripts/menus/odalar.h"
#include "scripts/core/profile.h"
#include "tests/driver/driver.h"

namespace driver {

void register_menu_ops() {
  add_op("menu", [](Context& ctx, Main* m, const json& c) {
    const std::string what = c.value("do", "");
    if (what == "kurallar") {
      if (!m->profile) return error("menu", "no profile");
      m->profile->settings["kurallar"] = true;
      m->profile->save();
      return emit({{"ev", "menu"}, {"ok", true}});
    }
    if (what == "pick") {
      if (!ctx.gui) return error("menu", "no interface");
      const json at = c.value("at", json::array({0, 0}));
      eng::Control* hit = ctx.gui->pick(eng::Vec2(at[0].get<float>(), at[1].get<float>()));
      std::string path;
      for (eng::Node* n = hit; n; n = n->get_parent()) path = n->get_name() + "/" + path;
      return emit({{"ev", "menu"}, {"ok", true}, {"pick", path}});
    }
    if (what == "kod") {
      if (!m->menu) return error("menu", "no menu");
      m->menu->_kod_penceresi();
      return emit({{"ev", "menu"}, {"ok", true}});
    }
    if (what == "hesap") {
      if (!m->account) return error("menu", "no account client");
      if (!c.contains("kayit") || !c["kayit"].is_object()) return error("menu", "hesap needs an object kayit");
      const std::string t = c["kayit"].value("t", "");
      if (t != "liste" && t != "davet_geldi" && t != "hediye_geldi" && t != "odul")
        return error("menu", "hesap plays liste, davet_geldi, hediye_geldi or odul");
      m->account->handle_text(c["kayit"].dump());
      return emit({{"ev", "menu"}, {"ok", true}});
    }
    if (what != "liderlik") return error("menu", "unknown do: " + what);
    if (!m->account) return error("menu", "no account client");
    if (!c.contains("kayit") || !c["kayit"].is_object()) return error("menu", "liderlik needs an object kayit");
    json d = c["kayit"];
    d["t"] = "liderlik";
    m->account->handle_text(d.dump());
    emit({{"ev", "menu"}, {"ok", true}});
  });
  add_state([](const Main& m, json& s) {
    json r = json::object();
    if (const Menu* mn = m.menu.get()) {
      r["durum"] = mn->durum_metni();
      r["hata"] = mn->durum_hata();
      r["mesgul"] = mn->mesgul() > 0;
      r["kod_modal"] = mn->kod_modal() != nullptr;
      r["cikis_modal"] = mn->cikis_modal() != nullptr;
      r["odalar"] = mn->odalar() ? mn->odalar()->durum() : "";
    }
    const Profile* p = m.profile.get();
    r["oda_ayar"] = p && p->settings.is_object() && p->settings.contains("oda_ayar") ? p->settings["oda_ayar"] : json();
    const Liderlik* l = m.find_child_of_type<Liderlik>(false);
    r["liderlik"] = l ? l->durum() : "";
    s["menu"] = r;
    json social = json::object();
    json layout = json::object();
    if (const Menu* mn = m.menu.get()) {
      json rows = json::array();
      for (const Menu::SosyalSatir& row : mn->sosyal_satirlar())
        rows.push_back({{"handle", row.handle}, {"sub", row.alt}, {"button", row.dugme}});
      social = {{"rows", rows},
                {"requests", mn->istek_sayisi()},
                {"invite", mn->davet_kodu()},
                {"gifts", mn->hediye_katmani()},
                {"gift_pictures", mn->hediye_resimli()}};
      const Menu::Yerlesim& y = mn->yerlesim();
      layout = {{"kenar", y.kenar}, {"yer", y.yer},   {"sol", y.sol},
                {"sag", y.sag},     {"logo", y.logo}, {"ust", y.ust}, {"lift", mn->kaldirma()}};
    }
    s["menu_social"] = social;
    s["menu_layout"] = layout;
    s["world_3d"] = !eng::Viewport::main().disable_3d;
  });
}

}  // namespace driver
