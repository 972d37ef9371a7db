// The driver's friends-screen commands and record:
//   {"op":"open_friends"}                     the root scene's open_friends: {"ev":"opened","ok":bool}
//   {"op":"friends","do":"press","kind":k,"handle":h,"button":b}
//                                             a click at the centre of that row's button (its text's
//                                             Turkish key, or its icon's name: "onay", "kapat",
//                                             "•••") once it stands still: {"ev":"input","ok":bool},
//                                             false when the row or the button is absent or disabled
//   {"op":"friends","do":"hear","msg":{"t":"liste",...}}
//                                             the account client hears the message as if the account
//                                             server had sent it (recorded lists for pictures):
//                                             {"ev":"friends","ok":bool}
// "state" gains "friends" {"open", "rows": [{"kind", "handle", "state", "buttons"}]} for the topmost
// friends screen, rows in shown order; a disabled button is listed with a leading "-".
#include <string>

#include "engine/ui/button.h"
#include "engine/ui/container.h"
#include "engine/input/input_events.h"
#include "engine/ui/gui.h"
#include "scripts/core/main.h"
#include "scripts/menus/friends.h"
#include "scripts/online/account.h"
#include "tests/driver/driver.h"

namespace driver {

namespace {

// The friends screen on top: the last one in the tree that is not closing.
Friends* topmost(const Main& m) {
  Friends* top = nullptr;
  for (eng::Node* c : m.get_children())
    if (auto* f = dynamic_cast<Friends*>(c); f && !f->is_queued_for_deletion() && !f->kapaniyor()) top = f;
  return top;
}

json rows_of(const Friends& f) {
  json rows = json::array();
  for (const Friends::Satir& s : f.satirlar()) {
    json buttons = json::array();
    for (const Friends::Dugme& d : s.dugmeler) {
      const eng::Button* b = d.b.get();
      if (!b) continue;
      buttons.push_back((b->is_disabled() ? "-" : "") + d.ad);
    }
    rows.push_back({{"kind", s.kind}, {"handle", s.handle}, {"state", s.state}, {"buttons", buttons}});
  }
  return rows;
}

}  // namespace

void register_friends_ops() {
  add_op("open_friends", [](Context&, Main* m, const json&) {
    m->open_friends();
    emit({{"ev", "opened"}, {"ok", topmost(*m) != nullptr}});
  });
  add_op("friends", [](Context& ctx, Main* m, const json& c) {
    const std::string what = c.value("do", "");
    if (what == "hear") {
      if (!m->account) return error("friends", "no account client");
      if (!c.contains("msg") || !c["msg"].is_object()) return error("friends", "hear needs an object msg");
      m->account->handle_text(c["msg"].dump());
      return emit({{"ev", "friends"}, {"ok", true}});
    }
    if (what != "press") return error("friends", "unknown do: " + what);
    // The row's button, found again each frame: the screen may still be rising in, and a list
    // that changes rebuilds its rows.
    eng::NodeRef root(m);
    auto find = [root, kind = c.value("kind", ""), handle = c.value("handle", ""),
                 button = c.value("button", "")]() -> eng::Control* {
      Friends* f = root ? topmost(*static_cast<Main*>(root.get())) : nullptr;
      if (!f) return nullptr;
      for (const Friends::Satir& s : f->satirlar()) {
        if (s.kind != kind || s.handle != handle) continue;
        for (const Friends::Dugme& d : s.dugmeler)
          if (d.ad == button && d.b && !d.b->is_disabled() && d.b->is_visible_in_tree()) return d.b.get();
      }
      return nullptr;
    };
    press_when_still(ctx.tree, find, eng::MOUSE_LEFT, [](bool ok) { emit({{"ev", "input"}, {"ok", ok}}); });
  });
  add_state([](const Main& m, json& s) {
    const Friends* f = topmost(m);
    s["friends"] = {{"open", f != nullptr}, {"rows", f ? rows_of(*f) : json::array()}};
  });
}

}  // namespace driver
