// The driver's input commands, all through the engine's input path as real events would go:
//   {"op":"key","key":"W","down":true}          one physical key event (without "down": press and
//                                               release)
//   {"op":"click","at":[x,y]}                   a left click at a point, or
//   {"op":"click","node":"<name>"}              at the centre of the visible control of that name,
//                                               once it stands still (a panel sliding in)
//                                               ("button":"right" for the right button)
//   {"op":"drag","from":[x,y],"to":[x,y],"steps":n}  left button (a finger on phones): press, n
//                                               motions over n frames, release
//   drag, click and touch with "space":"kutu" or "space":"sema": the points are design units of the
//                                               open fuse box or schematic, mapped through its
//                                               current transform
//   {"op":"touch","index":i,"at":[x,y],"down":b}     a finger goes down or up; without "down" it
//                                               moves there (a drag step)
// each answering {"ev":"input","ok":bool} once the events have been delivered;
//   {"op":"press","text":"<text>"}             a click at the centre of the topmost visible, enabled
//                                               button or text field whose shown text, Turkish key
//                                               or placeholder is the text: {"ev":"pressed","ok":bool}
//   {"op":"wait","s":0.5}                       {"ev":"waited"} after that much game time: on the
//                                               fixed-step clock s * 60 frames (rounded up, at
//                                               least the command's own), whatever the wall time;
//   {"op":"hud","call":"<operation>","args":[...]}   one HUD operation from the table below:
//                                               {"ev":"hud","ok":bool}; "ring" takes the
//                                               ringing text and whether it shows.
// Positions are interface pixels.
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/core/tree.h"
#include "engine/input/input.h"
#include "engine/input/keys.h"
#include "engine/os/os.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/control.h"
#include "engine/ui/gui.h"
#include "engine/ui/line_edit.h"
#include "engine/core/i18n.h"
#include "engine/ui/label.h"
#include "scripts/round/devre_box.h"
#include "scripts/round/devre_sema.h"
#include "scripts/round/game_ui.h"
#include "scripts/player/hud.h"
#include "scripts/core/main.h"
#include "scripts/ui/ui.h"
#include "tests/driver/driver.h"

namespace driver {

namespace {

using Vec2 = eng::Vec2;

void answer(bool ok) { emit({{"ev", "input"}, {"ok", ok}}); }

bool read_point(const json& v, Vec2& out) {
  if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) return false;
  out = Vec2(v[0].get<float>(), v[1].get<float>());
  return true;
}

// Interface pixels to the window pixels that input events carry.
Vec2 to_window(Vec2 p) {
  if (eng::Gui* g = eng::Gui::current()) return p * g->get_content_scale();
  return p;
}

bool phone() { return eng::OS::singleton().is_mobile(); }

bool visible_in_tree(const eng::Node* n) {
  for (const eng::Node* k = n; k; k = k->get_parent()) {
    if (auto* c = dynamic_cast<const eng::CanvasItem*>(k); c && !c->is_visible()) return false;
    if (auto* l = dynamic_cast<const eng::CanvasLayer*>(k); l && !l->is_visible()) return false;
  }
  return true;
}

eng::Control* find_visible(eng::Node* n, const std::string& name) {
  if (!n) return nullptr;
  if (auto* c = dynamic_cast<eng::Control*>(n); c && c->get_name() == name && visible_in_tree(c)) return c;
  for (eng::Node* k : n->get_children())
    if (eng::Control* f = find_visible(k, name)) return f;
  return nullptr;
}

// A point in design units of the open fuse box or schematic, as interface pixels. False (with an
// error sent) when that window is not open.
bool from_space(Main* m, const json& c, Vec2& p) {
  const std::string space = c.value("space", "");
  if (space.empty()) return true;
  GameUI* g = m ? m->game_ui.get() : nullptr;
  eng::Control* w = nullptr;
  // Frames that draw nothing leave the layout to the next pick: settle it before reading it.
  eng::flush_layout();
  if (g && space == "kutu") w = g->_box.get();
  if (g && space == "sema") w = g->_panel.get();
  if (auto* b = dynamic_cast<DevreBox*>(w)) {
    p = b->get_global_rect().position + b->to_screen(p);
    return true;
  }
  if (auto* s = dynamic_cast<DevreSema*>(w)) {
    p = s->get_global_rect().position + s->origin() + p * s->scale();
    return true;
  }
  error(c.value("op", "input"), "no open " + space);
  return false;
}

// Runs `steps` one per frame, then answers.
void over_frames(eng::SceneTree& tree, std::vector<std::function<void()>> steps, std::function<void()> done) {
  auto list = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
  auto at = std::make_shared<std::size_t>(0);
  tree.add_poll([list, at, done](double) {
    if (*at < list->size()) {
      (*list)[(*at)++]();
      return false;
    }
    done();
    return true;
  });
}

void key(const json& c) {
  const std::string name = c.value("key", "");
  const eng::Key k = eng::key_from_name(name);
  if (name.empty() || k == eng::KEY_NONE) {
    error("key", "unknown key " + name);
    return;
  }
  auto& in = eng::Input::singleton();
  if (c.contains("down")) {
    in.inject_key(k, c.value("down", false));
  } else {
    in.inject_key(k, true);
    in.inject_key(k, false);
  }
  answer(true);
}

void press_at(Vec2 p, int button, bool down) {
  auto& in = eng::Input::singleton();
  if (phone() && button == eng::MOUSE_LEFT) in.inject_touch(0, to_window(p), down);
  else in.inject_mouse_button(to_window(p), button, down);
}

// A player taps a button once it stands where it is: one that is still sliding in (a panel's
// opening move) would have moved away from under a press by its release, however few frames a busy
// machine gave it. Waits until `find`'s control has the same place in two frames running (at most
// kMaxSettleFrames, then presses where it is), then presses at its centre, releases there in the
// next frame and answers in the one after; `done` gets false when the control is gone meanwhile.
constexpr int kMaxSettleFrames = 120;

}  // namespace

void press_when_still(eng::SceneTree& tree, std::function<eng::Control*()> find, int button,
                      std::function<void(bool)> done) {
  struct Watch {
    bool have = false;
    eng::Rect2 last;
    int frames = 0;
    bool pressed = false;
    bool released = false;
    Vec2 at;
  };
  auto w = std::make_shared<Watch>();
  auto step = [w, find, button, done]() -> bool {
    // The answer comes a frame after the release, once the release has been handled.
    if (w->released) {
      done(true);
      return true;
    }
    if (w->pressed) {
      press_at(w->at, button, false);
      w->released = true;
      return false;
    }
    eng::Control* target = find();
    if (!target) {
      done(false);
      return true;
    }
    // Frames that draw nothing leave the layout to the next pick: settle it before reading it.
    eng::flush_layout();
    const eng::Rect2 r = target->get_global_rect();
    const bool still = w->have && r.position == w->last.position && r.size == w->last.size;
    w->have = true;
    w->last = r;
    if (!still && ++w->frames < kMaxSettleFrames) return false;
    w->at = r.position + r.size * 0.5f;
    w->pressed = true;
    press_at(w->at, button, true);
    return false;
  };
  if (step()) return;
  tree.add_poll([step](double) { return step(); });
}

namespace {

void click(Context& ctx, Main* m, const json& c) {
  Vec2 p;
  const int button = c.value("button", "left") == "right" ? eng::MOUSE_RIGHT : eng::MOUSE_LEFT;
  if (c.contains("node")) {
    const std::string name = c.value("node", "");
    if (!find_visible(m, name)) {
      error("click", "no visible control named " + name);
      return;
    }
    eng::NodeRef root(m);
    press_when_still(
        ctx.tree, [root, name]() -> eng::Control* { return root ? find_visible(root.get(), name) : nullptr; },
        button, [name](bool ok) {
          if (ok) answer(true);
          else error("click", "the control named " + name + " went away before the click");
        });
    return;
  } else if (!read_point(c.value("at", json()), p)) {
    error("click", "click needs \"at\":[x,y] or \"node\"");
    return;
  } else if (!from_space(m, c, p)) {
    return;
  }
  press_at(p, button, true);
  over_frames(ctx.tree, {[p, button] { press_at(p, button, false); }}, [] { answer(true); });
}

// Whether a button or field answers to `text` by what it shows or by its Turkish key. Only
// interface words are looked up, and only where the table has them, so that a search leaves no
// trace in the record of untranslated texts; what a field holds is the player's data (a
// password, an address) and is compared as it stands, never looked up.
bool answers_to(eng::Control* c, const std::string& text) {
  auto same = [&text](const std::string& key) {
    if (key.empty()) return false;
    if (key == text) return true;
    const auto& ts = eng::TranslationServer::get();
    return ts.has_translation(key) && ts.translate(key) == text;
  };
  if (auto* b = dynamic_cast<eng::Button*>(c)) {
    if (b->is_disabled()) return false;
    if (same(b->get_text())) return true;
    if (eng::Label* l = UI::label_of(b)) return same(l->get_text()) || l->get_displayed_text() == text;
    return false;
  }
  if (auto* e = dynamic_cast<eng::LineEdit*>(c))
    return e->is_editable() && (same(e->get_placeholder()) || (!e->get_text().empty() && e->get_text() == text));
  return false;
}

// The topmost match: the highest canvas layer, then the last drawn in tree order.
void find_pressable(eng::Node* n, const std::string& text, int layer, eng::Control*& best, int& best_layer) {
  if (auto* cl = dynamic_cast<eng::CanvasLayer*>(n)) {
    if (!cl->is_visible()) return;
    layer = cl->get_layer();
  }
  if (auto* ci = dynamic_cast<eng::CanvasItem*>(n); ci && !ci->is_visible()) return;
  if (auto* c = dynamic_cast<eng::Control*>(n); c && answers_to(c, text) && layer >= best_layer) {
    best = c;
    best_layer = layer;
  }
  for (eng::Node* k : n->get_children()) find_pressable(k, text, layer, best, best_layer);
}

void press(Context& ctx, const json& c) {
  const std::string text = c.value("text", "");
  eng::Control* target = nullptr;
  int layer = -1000000;
  if (!text.empty()) find_pressable(ctx.tree.get_root(), text, 0, target, layer);
  if (!target) {
    emit({{"ev", "pressed"}, {"ok", false}});
    return;
  }
  // As for a click by name: pressed once it stands still. The same control is followed, found
  // again each frame by its text so that one freed meanwhile is never touched.
  eng::NodeRef root(ctx.tree.get_root());
  press_when_still(
      ctx.tree,
      [root, text]() -> eng::Control* {
        eng::Control* t = nullptr;
        int l = -1000000;
        if (root) find_pressable(root.get(), text, 0, t, l);
        return t;
      },
      eng::MOUSE_LEFT, [](bool ok) { emit({{"ev", "pressed"}, {"ok", ok}}); });
}

void drag(Context& ctx, Main* m, const json& c) {
  Vec2 from, to;
  if (!read_point(c.value("from", json()), from) || !read_point(c.value("to", json()), to)) {
    error("drag", "drag needs \"from\" and \"to\" as [x,y]");
    return;
  }
  if (!from_space(m, c, from) || !from_space(m, c, to)) return;
  const int n = std::max(1, c.value("steps", 1));
  press_at(from, eng::MOUSE_LEFT, true);
  std::vector<std::function<void()>> steps;
  for (int i = 1; i <= n; ++i) {
    const Vec2 prev = from + (to - from) * (static_cast<float>(i - 1) / n);
    const Vec2 at = from + (to - from) * (static_cast<float>(i) / n);
    steps.push_back([prev, at] {
      auto& in = eng::Input::singleton();
      if (phone()) in.inject_drag(0, to_window(at), to_window(at) - to_window(prev));
      else in.inject_mouse_motion(to_window(at), to_window(at) - to_window(prev));
    });
  }
  steps.push_back([to] { press_at(to, eng::MOUSE_LEFT, false); });
  over_frames(ctx.tree, std::move(steps), [] { answer(true); });
}

std::map<int, Vec2>& fingers() {
  static std::map<int, Vec2> f;
  return f;
}

void touch(Main* m, const json& c) {
  Vec2 p;
  if (!read_point(c.value("at", json()), p)) {
    error("touch", "touch needs \"at\":[x,y]");
    return;
  }
  if (!from_space(m, c, p)) return;
  const int i = c.value("index", 0);
  auto& in = eng::Input::singleton();
  if (c.contains("down")) {
    const bool down = c.value("down", false);
    in.inject_touch(i, to_window(p), down);
    if (down) fingers()[i] = p;
    else fingers().erase(i);
  } else {
    auto it = fingers().find(i);
    if (it == fingers().end()) {
      error("touch", "no finger " + std::to_string(i) + " is down");
      return;
    }
    in.inject_drag(i, to_window(p), to_window(p) - to_window(it->second));
    it->second = p;
  }
  answer(true);
}

void wait(Context& ctx, const json& c) {
  if (!c.contains("s") || !c["s"].is_number() || c["s"].get<double>() < 0) {
    error("wait", "wait needs \"s\" as a number of seconds");
    return;
  }
  auto left = std::make_shared<double>(c["s"].get<double>());
  ctx.tree.add_poll([left](double dt) {
    *left -= dt;
    if (*left > 1e-9) return false;
    emit({{"ev", "waited"}});
    return true;
  });
}

// The HUD operations the driver may call, by name.
using HudCall = std::function<bool(Hud&, const json& args)>;
const std::map<std::string, HudCall>& hud_calls() {
  static const std::map<std::string, HudCall> table = {
      {"set_action",
       [](Hud& h, const json& a) {
         if (a.empty() || !a[0].is_string()) return false;
         h.set_action(a[0].get<std::string>(), a.size() > 1 && a[1].is_boolean() && a[1].get<bool>());
         return true;
       }},
      {"set_game_timer",
       [](Hud& h, const json& a) {
         if (a.empty() || !a[0].is_number()) return false;
         h.set_game_timer(a[0].get<double>());
         return true;
       }},
      {"mik_kapat",
       [](Hud& h, const json& a) {
         if (a.empty() || !a[0].is_boolean()) return false;
         h.mik_kapat(a[0].get<bool>());
         return true;
       }},
      {"set_emotes",
       [](Hud& h, const json& a) {
         if (a.empty() || !a[0].is_array()) return false;
         std::vector<std::string> ids;
         for (const auto& v : a[0])
           if (v.is_string()) ids.push_back(v.get<std::string>());
         h.set_emotes(ids);
         return true;
       }},
      {"show_contacts",
       [](Hud& h, const json& a) {
         if (a.empty() || !a[0].is_array() || a[0].empty()) return false;
         h.show_contacts(a[0]);
         return true;
       }},
      {"mark_busy",
       [](Hud& h, const json& a) {
         if (a.empty() || !a[0].is_array()) return false;
         std::vector<int> ids;
         for (const auto& v : a[0])
           if (v.is_number_integer()) ids.push_back(v.get<int>());
         h.mark_busy(ids);
         return true;
       }},
      {"show_call",
       [](Hud& h, const json& a) {
         if (a.size() < 2 || !a[0].is_string() || !a[1].is_string()) return false;
         h.show_call(a[0].get<std::string>(), a[1].get<std::string>());
         return true;
       }},
      {"set_call_bar",
       [](Hud& h, const json& a) {
         if (a.empty() || !a[0].is_string()) return false;
         h.set_call_bar(a[0].get<std::string>());
         return true;
       }},
      {"show_busy",
       [](Hud& h, const json& a) {
         if (a.empty() || !a[0].is_string()) return false;
         h.show_busy(a[0].get<std::string>());
         return true;
       }},
      {"hide_call",
       [](Hud& h, const json&) {
         h.hide_call();
         return true;
       }},
      // The ringing text and its visibility, written as the root scene writes them.
      {"ring",
       [](Hud& h, const json& a) {
         if (a.size() < 2 || !a[0].is_string() || !a[1].is_boolean() || !h.ring_label) return false;
         h.ring_label->set_text(a[0].get<std::string>());
         h.ring_label->set_visible(a[1].get<bool>());
         return true;
       }},
      {"show_toast",
       [](Hud& h, const json& a) {
         if (a.empty() || !a[0].is_string()) return false;
         h.show_toast(a[0].get<std::string>());
         return true;
       }},
      {"bildirim",
       [](Hud& h, const json& a) {
         if (a.size() < 2 || !a[0].is_string() || !a[1].is_string()) return false;
         h.bildirim(a[0].get<std::string>(), a[1].get<std::string>());
         return true;
       }},
      {"geri_sayim",
       [](Hud& h, const json& a) {
         if (!a.empty() && !a[0].is_number_integer()) return false;
         h.geri_sayim(a.empty() ? 3 : a[0].get<int>());
         return true;
       }},
      {"set_public_countdown",
       [](Hud& h, const json& a) {
         if (a.empty() || !a[0].is_number_integer()) return false;
         h.set_public_countdown(a[0].get<int>());
         return true;
       }},
  };
  return table;
}

void hud(Main* m, const json& c) {
  const std::string call = c.value("call", "");
  auto it = hud_calls().find(call);
  if (it == hud_calls().end()) {
    error("hud", "no HUD operation " + call);
    return;
  }
  if (!m->hud) {
    error("hud", "no HUD");
    return;
  }
  const json args = c.contains("args") && c["args"].is_array() ? c["args"] : json::array();
  emit({{"ev", "hud"}, {"ok", it->second(*m->hud, args)}});
}

}  // namespace

void register_input_ops() {
  add_op("key", [](Context&, Main*, const json& c) { key(c); });
  add_op("click", [](Context& ctx, Main* m, const json& c) { click(ctx, m, c); });
  add_op("drag", [](Context& ctx, Main* m, const json& c) { drag(ctx, m, c); });
  add_op("press", [](Context& ctx, Main*, const json& c) { press(ctx, c); });
  add_op("touch", [](Context&, Main* m, const json& c) { touch(m, c); });
  add_op("wait", [](Context& ctx, Main*, const json& c) { wait(ctx, c); }, false);
  add_op("hud", [](Context&, Main* m, const json& c) { hud(m, c); });
}

}  // namespace driver
