// The driver's store commands and record:
//   {"op":"open_store","cat":<tab>}            the root scene's open_character, then that tab when
//                                               given: {"ev":"opened","ok":bool}
//   {"op":"store","do":<what>,...}             one control of the open store, clicked at its centre:
//       "tab" (cat)                              that tab
//       "pick" (cat, id) or (set)                that item card or set card of the list (the list
//                                                scrolls to it first)
//       "buy", "wish", "gift", "save", "back"    the action bar's buttons and the frame's back button
//       "chest" (kasa)                           that chest's open button on the chest tab ("nadir":
//                                                the gift chest's button)
//       "footer" (which: "tamam" | "tekrar")     a button of the opening show's footer
//       "spin" (kasa, kat, id)                   the show of that chest ending on that catalog item
//                                                (no id: a duplicate), without asking the server
//     answering {"ev":"store","ok":bool}: false when the control is absent, hidden or disabled
//   {"op":"acc_sent"}                           {"ev":"acc_sent","msgs":[...]}: the economy requests
//                                               handed to the account client, oldest first
// Events: {"ev":"store_closed","saved":bool} when a store screen closes.
// "state" gains "store" {open, cat, pending, opening, dirty, look, buy (the buy button's text, ""
// when hidden), wish (the heart), gems_shown, show {stage: "" | "drop" | "reel" | "reveal",
// prize: [kat, id] or [], refund (the shown refund), footer (bool)}}.
#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "common/catalog.h"
#include "engine/core/tree.h"
#include "engine/input/input.h"
#include "engine/os/os.h"
#include "engine/ui/containers.h"
#include "engine/ui/gui.h"
#include "scripts/core/main.h"
#include "scripts/online/account.h"
#include "scripts/store/character.h"
#include "scripts/ui/ui.h"
#include "tests/driver/driver.h"

namespace driver {

namespace {

using Vec2 = eng::Vec2;

Character* open_store(const Main& m) {
  for (eng::Node* c : m.get_children())
    if (auto* s = dynamic_cast<Character*>(c); s && !s->is_queued_for_deletion()) return s;
  return nullptr;
}

bool shown(const eng::Node* n) {
  for (const eng::Node* k = n; k; k = k->get_parent()) {
    if (auto* c = dynamic_cast<const eng::CanvasItem*>(k); c && !c->is_visible()) return false;
    if (auto* l = dynamic_cast<const eng::CanvasLayer*>(k); l && !l->is_visible()) return false;
  }
  return true;
}

Vec2 to_window(Vec2 p) {
  if (eng::Gui* g = eng::Gui::current()) return p * g->get_content_scale();
  return p;
}

void press_at(Vec2 p, bool down) {
  auto& in = eng::Input::singleton();
  if (eng::OS::singleton().is_mobile())
    in.inject_touch(0, to_window(p), down);
  else
    in.inject_mouse_button(to_window(p), eng::MOUSE_LEFT, down);
}

void answer(bool ok) { emit({{"ev", "store"}, {"ok", ok}}); }

// A left click at the centre of `b` (released the next frame), then the answer.
void click(Context& ctx, eng::Control* b) {
  eng::flush_layout();
  const eng::Rect2 r = b->get_global_rect();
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

// The card of the list carrying these extras.
eng::Button* find_card(eng::Node* n, const std::string& key, const std::string& value, const std::string& cat) {
  if (auto* b = dynamic_cast<eng::Button*>(n)) {
    const json v = b->get_extra(key);
    if (v.is_string() && v.get<std::string>() == value &&
        (cat.empty() || b->get_extra("kat", json("")).get<std::string>() == cat))
      return b;
  }
  for (eng::Node* k : n->get_children())
    if (eng::Button* f = find_card(k, key, value, cat)) return f;
  return nullptr;
}

std::string text(const json& c, const char* k) { return c.contains(k) && c[k].is_string() ? c[k].get<std::string>() : ""; }

// After a tab press the list is rebuilt; the scroll to a card waits for the layout of the frame.
void store_op(Context& ctx, Main* m, const json& c) {
  Character* s = open_store(*m);
  const std::string what = text(c, "do");
  if (!s) return answer(false);
  eng::Control* target = nullptr;
  if (what == "tab") {
    auto it = s->_tabs.find(text(c, "cat"));
    if (it != s->_tabs.end()) target = it->second;
    if (target && s->_tab_scroll) {
      eng::flush_layout();
      s->_tab_scroll->ensure_control_visible(target);
    }
  } else if (what == "pick") {
    if (c.contains("set"))
      target = find_card(s->_list, "set", text(c, "set"), "");
    else
      target = find_card(s->_list, "id", text(c, "id"), text(c, "cat"));
    if (target && s->_scroll) {
      eng::flush_layout();
      s->_scroll->ensure_control_visible(target);
    }
  } else if (what == "buy") {
    target = s->_buy_btn;
  } else if (what == "wish") {
    target = s->_wish_btn;
  } else if (what == "gift") {
    target = s->_gift_btn;
  } else if (what == "save") {
    target = s->_save_btn;
  } else if (what == "back") {
    target = s->_back_btn;
  } else if (what == "chest") {
    const std::string kind = text(c, "kasa");
    for (const auto& r : s->_chest_btns)
      if (r && Character::chest_kind(r->get_extra("ch")) == kind) target = r.get();
    if (target && s->_scroll) {
      eng::flush_layout();
      s->_scroll->ensure_control_visible(target);
    }
  } else if (what == "footer") {
    target = text(c, "which") == "tekrar" ? s->_footer_tekrar.get() : s->_footer_tamam.get();
  } else if (what == "spin") {
    const std::string kind = text(c, "kasa");
    json row = kind == "nadir" ? Character::HEDIYE_KASA : json();
    for (const json& ch : Character::CHESTS)
      if (Character::chest_kind(ch) == kind) row = ch;
    if (row.is_null()) return answer(false);
    json won = json::array();
    if (!text(c, "id").empty()) {
      const std::string kat = text(c, "kat"), id = text(c, "id");
      std::string name = Catalog::item_name(kat, id);
      won = {kat, id, name.empty() ? id : name, Catalog::price(kat, id)};
    }
    const bool was = s->_opening;
    s->spin(row, won);
    return answer(!was);
  } else {
    return error("store", "store needs \"do\": tab, pick, buy, wish, gift, save, back, chest, footer or spin");
  }
  auto* b = dynamic_cast<eng::Button*>(target);
  if (!target || !shown(target) || (b && b->is_disabled())) return answer(false);
  click(ctx, target);
}

json store_state(const Character& s) {
  std::string buy;
  if (s._buy_btn && s._buy_btn->is_visible())
    if (eng::Label* l = UI::label_of(s._buy_btn)) buy = l->get_text();
  return {{"open", true},
          {"cat", s._cat},
          {"pending", {s._pending[0], s._pending[1]}},
          {"opening", s._opening},
          {"dirty", s._dirty()},
          {"look", s._look},
          {"buy", buy},
          {"wish", s._wish_heart && s._wish_btn && s._wish_btn->is_visible() && s._wish_heart->on},
          {"gems_shown", s._gems_shown},
          {"show",
           {{"stage", s._show_stage},
            {"prize", s._show_stage.empty() && !s._show_ov ? json::array() : s._show_prize},
            {"refund", s._show_prize.empty() ? s._refund_amount(s._show_chest) : 0},
            {"footer", s._show_footer}}}};
}

// Every store screen, however it was opened, reports its closing once.
void watch_closing(Main& m) {
  eng::SceneTree* tree = m.get_tree();
  if (!tree) return;
  eng::Ref<Main> ref(&m);
  tree->add_poll([ref](double) {
    Main* mm = ref.get();
    if (!mm) return true;
    for (eng::Node* c : mm->get_children()) {
      auto* s = dynamic_cast<Character*>(c);
      // The mark lives on the screen itself: a new screen at a freed one's address is new.
      if (!s || s->get_meta("driver_watched", false).get<bool>()) continue;
      s->set_meta("driver_watched", json(true));
      s->closed.connect([](bool saved) { emit({{"ev", "store_closed"}, {"saved", saved}}); });
    }
    return false;
  });
}

const std::set<std::string>& economy_types() {
  static const std::set<std::string> t = {"satin_al", "set_al",  "hediye",   "istek_listesi", "vitrin_bakti", "ekonomi",
                                          "kasa_ac",  "gorev_al", "basarim_al", "yol_al",        "gunluk_al"};
  return t;
}

}  // namespace

void register_store_ops() {
  on_new_scene(watch_closing);
  add_state([](const Main& m, json& s) {
    if (const Character* c = open_store(m)) s["store"] = store_state(*c);
    else s["store"] = {{"open", false}};
  });
  add_op("open_store", [](Context&, Main* m, const json& c) {
    Character* s = m->open_character();
    if (s && c.contains("cat") && c["cat"].is_string()) s->_select_cat(c["cat"].get<std::string>());
    emit({{"ev", "opened"}, {"ok", s != nullptr}});
  });
  add_op("store", store_op);
  add_op("acc_sent", [](Context&, Main* m, const json&) {
    json msgs = json::array();
    if (const Account* a = m->account.get())
      for (const json& d : a->sent)
        if (d.is_object() && d.contains("t") && d["t"].is_string() && economy_types().count(d["t"].get<std::string>()))
          msgs.push_back(d);
    emit({{"ev", "acc_sent"}, {"msgs", msgs}});
  });
}

// This file registers itself, so the command table needs no line elsewhere.
namespace {
const bool registered = (register_store_ops(), true);
}  // namespace

}  // namespace driver
