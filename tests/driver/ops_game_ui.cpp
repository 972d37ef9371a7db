// The driver's commands for what the player reads and types on screen, and for the in-game UI:
//   {"op":"type","text":"..."}        text input into the focused control: {"ev":"input","ok":b}
//                                     (false when no control has the focus)
//   ("press" lives with the other pointer commands in ops_input.cpp.)
//   {"op":"texts"}                    {"ev":"texts","layers":[{"name","layer","texts":[...]}]}: the
//                                     shown text of every visible label, button and text field (an
//                                     empty field: its placeholder) per visible canvas layer, in
//                                     tree order
//   {"op":"untranslated"}             {"ev":"untranslated","texts":[...]}: the texts asked for
//                                     outside Turkish that the table lacks
//   {"op":"game_ui","do":"open_board"|"open_box"|"show_help"|"geri_kapat"}
//                                     {"ev":"game_ui","ok":b}
// and the "game_ui" record of "state" (with "box_state": {"adim","status","hak","plugged"}, the
// circuit task's progress of this player's box).
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/i18n.h"
#include "engine/core/strings.h"
#include "engine/core/tree.h"
#include "engine/input/input.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/control.h"
#include "engine/ui/gui.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
#include "scripts/round/game_ui.h"
#include "scripts/round/mac_sonu.h"
#include "scripts/core/main.h"
#include "scripts/ui/ui.h"
#include "tests/driver/driver.h"

namespace driver {

namespace {

using Vec2 = eng::Vec2;

bool shown(const eng::Node* n) {
  for (const eng::Node* k = n; k; k = k->get_parent()) {
    if (auto* c = dynamic_cast<const eng::CanvasItem*>(k); c && !c->is_visible()) return false;
    if (auto* l = dynamic_cast<const eng::CanvasLayer*>(k); l && !l->is_visible()) return false;
  }
  return true;
}

// The layer a node draws on: its nearest canvas layer (0 for the main canvas).
// A button's shown text: its own, or the label the toolkit puts inside it.
std::string shown_text(const eng::Node* n) {
  if (auto* e = dynamic_cast<const eng::LineEdit*>(n)) {
    if (e->get_text().empty()) return e->get_displayed_placeholder();
    // A password field reports what it shows, its mask, never what was typed.
    if (e->is_secret()) {
      std::string mask;
      for (std::size_t i = 0, k = eng::str::utf8_length(e->get_text()); i < k; ++i) mask += "\u2022";
      return mask;
    }
    return e->get_text();
  }
  if (auto* b = dynamic_cast<const eng::Button*>(n)) {
    return b->get_text();  // the toolkit's buttons leave it empty: their inner label reports itself
  }
  if (auto* l = dynamic_cast<const eng::Label*>(n)) return l->get_displayed_text();
  return "";
}

void collect_layers(eng::Node* n, std::vector<eng::Node*>& roots) {
  if (dynamic_cast<eng::CanvasLayer*>(n)) roots.push_back(n);
  for (eng::Node* c : n->get_children()) collect_layers(c, roots);
}

void collect_texts(eng::Node* n, const eng::Node* layer, json& out) {
  if (n != layer && dynamic_cast<eng::CanvasLayer*>(n)) return;  // its own entry
  if (auto* c = dynamic_cast<eng::CanvasItem*>(n); c && !c->is_visible()) return;
  const std::string t = shown_text(n);
  if (!t.empty()) out.push_back(t);
  for (eng::Node* c : n->get_children()) collect_texts(c, layer, out);
}

void texts(Context& ctx) {
  std::vector<eng::Node*> layers;
  collect_layers(ctx.tree.get_root(), layers);
  std::stable_sort(layers.begin(), layers.end(), [](eng::Node* a, eng::Node* b) {
    return static_cast<eng::CanvasLayer*>(a)->get_layer() < static_cast<eng::CanvasLayer*>(b)->get_layer();
  });
  json out = json::array();
  for (eng::Node* n : layers) {
    if (!shown(n)) continue;
    json list = json::array();
    collect_texts(n, n, list);
    if (list.empty()) continue;
    out.push_back({{"name", n->get_name()}, {"layer", static_cast<eng::CanvasLayer*>(n)->get_layer()},
                   {"texts", list}});
  }
  emit({{"ev", "texts"}, {"layers", out}});
}

void type(Context& ctx, const json& c) {
  if (!c.contains("text") || !c["text"].is_string()) {
    error("type", "type needs \"text\"");
    return;
  }
  eng::Gui* g = ctx.gui ? ctx.gui : eng::Gui::current();
  const bool focused = g && g->get_focus_owner();
  if (focused) eng::Input::singleton().inject_text(c["text"].get<std::string>());
  ctx.tree.add_poll([focused](double) {
    emit({{"ev", "input"}, {"ok", focused}});
    return true;
  });
}

void untranslated() {
  json list = json::array();
  for (const auto& [ctx, key] : eng::TranslationServer::get().missing_keys()) list.push_back(key);
  emit({{"ev", "untranslated"}, {"texts", list}});
}

void game_ui(Main* m, const json& c) {
  GameUI* g = m->game_ui.get();
  const std::string what = c.value("do", "");
  if (!g) {
    error("game_ui", "no in-game UI");
    return;
  }
  static const std::map<std::string, std::function<bool(GameUI&)>> calls = {
      {"open_board", [](GameUI& u) { u.open_board(); return true; }},
      {"open_box", [](GameUI& u) { u.open_box(); return true; }},
      {"show_help", [](GameUI& u) { u.show_help(); return true; }},
      {"geri_kapat", [](GameUI& u) { return u.geri_kapat(); }}};
  const auto it = calls.find(what);
  if (it == calls.end()) {
    error("game_ui", "unknown game_ui operation " + what);
    return;
  }
  emit({{"ev", "game_ui"}, {"ok", it->second(*g)}});
}

template <class T>
bool open(const eng::Ref<T>& r) {
  return r && !r->is_queued_for_deletion() && r->is_visible_in_tree();
}

json record(const GameUI& g) {
  json banner = json::array();
  if (g._banner && g._banner->is_visible() && g.is_visible())
    banner = {g._banner->tag->get_text(), g._banner->info->get_text()};
  std::string card;
  if (open(g._card))
    if (auto* t = dynamic_cast<eng::Label*>(g._card->find_child("baslik"))) card = t->get_text();
  std::string panel;
  if (open(g._panel)) panel = g._panel->get_name() == "tahta" ? "tahta" : "sema";
  std::string overlay;
  if (open(g._overlay)) {
    const std::string n = g._overlay->get_name();
    overlay = g._overlay.get() == static_cast<const eng::Node*>(g._mac_sonu.get()) ? "mac_sonu"
              : n == "tur_sonu" || n == "yardim"                                  ? n
                                                                                   : "";
  }
  return {{"visible", g.is_visible()},
          {"task", GameUI::_s(g.state, "task", GameUI::_s(g.secret, "task"))},
          {"phase", GameUI::_s(g.state, "phase")},
          {"banner", banner},
          {"card", card},
          {"cards_shown", g.shown_cards},
          {"panel", panel},
          {"box", open(g._box)},
          {"overlay", overlay},
          {"written", g.written},
          {"box_state", {{"adim", GameUI::_i(g._box_state, "adim", 0)},
                         {"status", GameUI::_s(g._box_state, "status", "acik")},
                         {"hak", GameUI::_i(g._box_state, "hak", 3)},
                         {"plugged", g._box_plugged ? *g._box_plugged : json::object()}}}};
}

}  // namespace

void register_game_ui_ops() {
  add_op("type", [](Context& ctx, Main*, const json& c) { type(ctx, c); }, false);
  add_op("texts", [](Context& ctx, Main*, const json&) { texts(ctx); }, false);
  add_op("untranslated", [](Context&, Main*, const json&) { untranslated(); }, false);
  add_op("game_ui", [](Context&, Main* m, const json& c) { game_ui(m, c); });
  add_state([](const Main& m, json& s) {
    if (m.game_ui) s["game_ui"].update(record(*m.game_ui));  // beside the match-end screen's own record
  });
}

}  // namespace driver
