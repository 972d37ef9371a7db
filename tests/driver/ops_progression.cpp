// The driver's commands and record for the inventory, the quests screen and the level road:
//   {"op":"open_inventory"}                    the root scene's open_inventory: {"ev":"opened","ok":bool}
//   {"op":"open_quests","tab":0|1}             the menu's quests screen on that tab: {"ev":"opened","ok":bool}
//   {"op":"open_road"}                         the menu's level road: {"ev":"opened","ok":bool}
//   {"op":"inv","do":...}                      one control of the open inventory, clicked at its centre:
//       "tab" (cat), "pick" (cat, id; the list scrolls to the card first), "store" (the store button,
//       or "KASA AÇ" of an empty tab), "back"
//   {"op":"quests","do":...}                   "tab" (i), "claim" (i for a quest, k for an achievement),
//                                              "daily" (the streak row's button)
//   {"op":"road","do":...}                     "claim" (s, the node's level), "kasa" (the chest button)
//     each answering {"ev":"input","ok":bool}: false when the control is absent, hidden or disabled
//   {"op":"acc_eco"}                          {"ev":"acc_eco","eco":{...}}: the economy record the account client keeps
//   {"op":"acc_inject","msg":{...}}            hands the message to the account client as if the server had
//                                              sent it (an older record, say): {"ev":"acc_inject","ok":bool}
// Events: {"ev":"inventory_closed","changed":bool} and {"ev":"open_store"} from an inventory.
// "state" gains "inventory" {open, cat, counts {tab: n}, collection [have, total], changed, owned (the
// profile's owned items, also while closed)},
// "quests" {open, tab, rows [{k, i, ilerleme, hedef, alindi, button}], daily} (button: "none",
// "enabled" or "disabled") and "road" {open, level, centre (the level of the node the road was
// centred on, -1 before), waiting, builds}.
#include <memory>
#include <string>

#include "engine/core/tree.h"
#include "engine/input/input.h"
#include "engine/os/os.h"
#include "engine/ui/button.h"
#include "engine/ui/containers.h"
#include "engine/ui/gui.h"
#include "scripts/core/main.h"
#include "scripts/core/profile.h"
#include "scripts/menus/menu.h"
#include "scripts/online/account.h"
#include "scripts/online/account_records.h"
#include "scripts/store/envanter.h"
#include "scripts/store/gorevler.h"
#include "scripts/store/seviye_yolu.h"
#include "tests/driver/driver.h"

namespace driver {

namespace {

using Vec2 = eng::Vec2;

// The newest screen of that kind: one that is fading out may still be in the tree beside it.
template <class T>
T* child_of(const Main& m) {
  T* found = nullptr;
  for (eng::Node* c : m.get_children())
    if (auto* s = dynamic_cast<T*>(c); s && !s->is_queued_for_deletion()) found = s;
  return found;
}

bool shown(const eng::Node* n) {
  for (const eng::Node* k = n; k; k = k->get_parent()) {
    if (auto* c = dynamic_cast<const eng::CanvasItem*>(k); c && !c->is_visible()) return false;
    if (auto* l = dynamic_cast<const eng::CanvasLayer*>(k); l && !l->is_visible()) return false;
  }
  return true;
}

void press_at(Vec2 p, bool down) {
  if (eng::Gui* g = eng::Gui::current()) p = p * g->get_content_scale();
  auto& in = eng::Input::singleton();
  if (eng::OS::singleton().is_mobile())
    in.inject_touch(0, p, down);
  else
    in.inject_mouse_button(p, eng::MOUSE_LEFT, down);
}

void answer(bool ok) { emit({{"ev", "input"}, {"ok", ok}}); }

// A left click at the centre of `target` (released the next frame), then the answer; false at
// once when it is absent, hidden or a disabled button.
void click(Context& ctx, eng::Control* target) {
  auto* b = dynamic_cast<eng::Button*>(target);
  if (!target || !shown(target) || (b && b->is_disabled())) return answer(false);
  eng::flush_layout();
  const eng::Rect2 r = target->get_global_rect();
  const Vec2 p = r.position + r.size * 0.5f;
  press_at(p, true);
  auto frames = std::make_shared<int>(0);
  ctx.tree.add_poll([p, frames](double) {
    if ((*frames)++ == 0) {
      press_at(p, false);
      return false;
    }
    answer(true);
    return true;
  });
}

std::string text(const json& c, const char* k) { return c.contains(k) && c[k].is_string() ? c[k].get<std::string>() : ""; }
int number(const json& c, const char* k, int fallback) {
  return c.contains(k) && c[k].is_number_integer() ? c[k].get<int>() : fallback;
}

std::string button_state(const eng::Button* b) {
  if (!b) return "none";
  return b->is_disabled() ? "disabled" : "enabled";
}

void inv_op(Context& ctx, Main* m, const json& c) {
  Envanter* e = child_of<Envanter>(*m);
  if (!e) return answer(false);
  const std::string what = text(c, "do");
  eng::Control* target = nullptr;
  if (what == "tab") {
    auto it = e->_tabs.find(text(c, "cat"));
    if (it != e->_tabs.end()) target = it->second;
    if (target && e->_tab_scroll) {
      eng::flush_layout();
      e->_tab_scroll->ensure_control_visible(target);
    }
  } else if (what == "pick") {
    const std::string cat = c.contains("cat") ? text(c, "cat") : e->_cat;
    for (const Envanter::Card& k : e->_cards)
      if (k.id == text(c, "id") && (cat == e->_cat || k.cat == cat)) target = k.button;
    if (target && e->_scroll) {
      eng::flush_layout();
      e->_scroll->ensure_control_visible(target);
    }
  } else if (what == "store") {
    target = e->_empty_btn && c.value("bos", false) ? e->_empty_btn : e->_store_btn;
  } else if (what == "back") {
    target = e->_back_btn;
  } else {
    return error("inv", "inv needs \"do\": tab, pick, store or back");
  }
  click(ctx, target);
}

void quests_op(Context& ctx, Main* m, const json& c) {
  Gorevler* g = child_of<Gorevler>(*m);
  if (!g) return answer(false);
  const std::string what = text(c, "do");
  eng::Control* target = nullptr;
  if (what == "tab") {
    const int i = number(c, "i", -1);
    if (i == 0 || i == 1) target = g->_sekmeler[static_cast<std::size_t>(i)];
  } else if (what == "claim") {
    for (const Gorevler::Satir& s : g->_satirlar)
      if ((c.contains("k") ? s.k == text(c, "k") : s.i == number(c, "i", -1))) target = s.button;
  } else if (what == "daily") {
    target = g->_gunluk_btn;
  } else {
    return error("quests", "quests needs \"do\": tab, claim or daily");
  }
  click(ctx, target);
}

void road_op(Context& ctx, Main* m, const json& c) {
  SeviyeYolu* y = child_of<SeviyeYolu>(*m);
  if (!y) return answer(false);
  const std::string what = text(c, "do");
  eng::Control* target = nullptr;
  if (what == "claim") {
    target = y->claim_button(number(c, "s", -1));
    if (target && y->_scroll) {
      eng::flush_layout();
      y->_scroll->ensure_control_visible(target);
    }
  } else if (what == "kasa") {
    target = y->_kasa_btn;
  } else {
    return error("road", "road needs \"do\": claim or kasa");
  }
  click(ctx, target);
}

json inventory_state(const Envanter& e) {
  json counts = json::object();
  for (const auto& [k, n] : e._counts) counts[k] = n;
  return {{"open", !e._closing}, {"cat", e._cat}, {"counts", counts}, {"collection", {e._have, e._total}},
          {"changed", e._changed}};
}

json quests_state(const Gorevler& g) {
  json rows = json::array();
  for (const Gorevler::Satir& s : g._satirlar)
    rows.push_back({{"k", s.k},
                    {"i", s.i},
                    {"ilerleme", s.ilerleme},
                    {"hedef", s.hedef},
                    {"alindi", s.alindi},
                    {"button", button_state(s.button)}});
  return {{"open", true}, {"tab", g.tab}, {"rows", rows}, {"daily", button_state(g._gunluk_btn)}, {"builds", g.builds}};
}

json road_state(const SeviyeYolu& y) {
  int centre = -1;
  if (y.account && y._merkez >= 0) {
    const json yol = kayit::Eco{y.account->eco}.yol();
    if (y._merkez < static_cast<int>(yol.size())) centre = kayit::tam(yol[static_cast<std::size_t>(y._merkez)], "s");
  }
  return {{"open", true}, {"level", y._seviye}, {"centre", centre}, {"waiting", y._bekle}, {"builds", y.builds}};
}

// Every inventory, however it was opened, reports its closing and its store request once.
void watch(Main& m) {
  eng::SceneTree* tree = m.get_tree();
  if (!tree) return;
  eng::Ref<Main> ref(&m);
  tree->add_poll([ref](double) {
    Main* mm = ref.get();
    if (!mm) return true;
    for (eng::Node* c : mm->get_children()) {
      auto* e = dynamic_cast<Envanter*>(c);
      if (!e || e->get_meta("driver_watched", false).get<bool>()) continue;
      e->set_meta("driver_watched", json(true));
      e->closed.connect([](bool changed) { emit({{"ev", "inventory_closed"}, {"changed", changed}}); });
      e->open_store.connect([] { emit({{"ev", "open_store"}}); });
    }
    return false;
  });
}

}  // namespace

void register_progression_ops() {
  on_new_scene(watch);
  add_state([](const Main& m, json& s) {
    if (const Envanter* e = child_of<Envanter>(m)) s["inventory"] = inventory_state(*e);
    else s["inventory"] = {{"open", false}};
    s["inventory"]["owned"] = m.profile ? static_cast<int>(m.profile->owned.size()) : 0;
    if (const Gorevler* g = child_of<Gorevler>(m)) s["quests"] = quests_state(*g);
    else s["quests"] = {{"open", false}};
    if (const SeviyeYolu* y = child_of<SeviyeYolu>(m)) s["road"] = road_state(*y);
    else s["road"] = {{"open", false}};
  });
  add_op("open_inventory", [](Context&, Main* m, const json&) {
    emit({{"ev", "opened"}, {"ok", m->open_inventory() != nullptr}});
  });
  add_op("open_quests", [](Context&, Main* m, const json& c) {
    Menu* menu = m->menu.get();
    if (menu) menu->_open_gorevler(number(c, "tab", 0) == 1 ? 1 : 0);
    emit({{"ev", "opened"}, {"ok", menu && child_of<Gorevler>(*m) != nullptr}});
  });
  add_op("open_road", [](Context&, Main* m, const json&) {
    Menu* menu = m->menu.get();
    emit({{"ev", "opened"}, {"ok", menu && menu->_open_yol() != nullptr}});
  });
  add_op("acc_eco", [](Context&, Main* m, const json&) {
    emit({{"ev", "acc_eco"}, {"eco", m->account ? m->account->eco : json::object()}});
  });
  add_op("acc_inject", [](Context&, Main* m, const json& c) {
    const bool ok = m->account && c.contains("msg") && c["msg"].is_object();
    if (ok) m->account->handle_text(c["msg"].dump());
    emit({{"ev", "acc_inject"}, {"ok", ok}});
  });
  add_op("inv", inv_op);
  add_op("quests", quests_op);
  add_op("road", road_op);
}

// This file registers itself, so the command table needs no line elsewhere.
namespace {
const bool registered = (register_progression_ops(), true);
}  // namespace

}  // namespace driver
