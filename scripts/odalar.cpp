/*
 * Builds a button that carries its own data: the last player list and host flag are stored in its
 * extras, and the Hud as a node reference in its meta. A room settings change brings no players
 * with it, so the signal handler redraws from the stored values through the same update function
 * that takes new ones.
 */
#include "scripts/odalar.h"

#include <string>

#include "engine/core/node.h"
#include "scripts/dil.h"
#include "scripts/hud.h"
#include "scripts/net.h"
#include "scripts/ui.h"

std::unique_ptr<eng::Button> Odalar::lobi_bilgi(Hud* hud) {
  auto b = UI::button("", "ikincil", UI::BTN_H_KUCUK, UI::FS_METIN, "", 330);
  b->set_name("LobiOda");
  b->hide();
  b->set_meta("hud", eng::NodeRef(hud));
  b->set_extra("oyuncular", Json::array());
  b->set_extra("host", false);
  if (Net* n = hud ? hud->_ana().net : nullptr) {
    eng::Button* raw = b.get();
    n->room_settings_changed.connect(raw, [raw] {
      lobi_bilgi_guncelle(raw, raw->get_extra("oyuncular"), raw->get_extra("host", false).get<bool>());
    });
  }
  return b;
}

void Odalar::lobi_bilgi_guncelle(eng::Button* b, const Json& players, bool host) {
  if (!b) return;
  // Stored before the early exit below, so settings that arrive later still find the current
  // players.
  b->set_extra("oyuncular", players.is_array() ? players : Json::array());
  b->set_extra("host", host);
  Hud* hud = dynamic_cast<Hud*>(b->get_meta_node("hud"));
  Net* n = hud ? hud->_ana().net : nullptr;
  const Json ayar = n ? n->oda_ayar : Json::object();
  if (!ayar.is_object() || ayar.empty()) {
    b->hide();
    return;
  }
  std::string ad = ayar.contains("ad") && ayar["ad"].is_string() ? ayar["ad"].get<std::string>() : "";
  if (ad.empty()) ad = Dil::t("ODA");
  const int max = ayar.contains("max") && ayar["max"].is_number_integer() ? ayar["max"].get<int>() : 0;
  std::string text = ad + "  " + std::to_string(players.is_array() ? players.size() : 0);
  // With ad "Salon", three players and max 8 the text is "Salon  3/8"; a missing, non-integer or
  // zero max leaves "Salon  3".
  if (max > 0) text += "/" + std::to_string(max);
  UI::set_button_text(b, text);
  if (eng::Label* l = UI::label_of(b)) {
    l->set_auto_translate(false);
    l->show();
  }
  b->show();
}
