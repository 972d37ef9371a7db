#pragma once
// A mode UI hosted by a real in-game UI controller in a bare scene tree, fed with room messages
// as the server writes them; the decisions and the own board's texts are recorded.
#include <algorithm>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/i18n.h"
#include "scripts/round/game_ui.h"
#include "scripts/round/tur_sonu.h"
#include "tests/scripts/ui_fixture.h"

namespace volkaro::test {

struct ModeFixture : UiFixture {
  using json = nlohmann::json;
  GameUI* g = nullptr;
  std::vector<json> decisions;
  std::vector<std::string> board;
  std::string task;

  void host(const std::string& t, int me = 1) {
    task = t;
    g = tree.get_root()->add_child(std::make_unique<GameUI>());
    g->my_id = me;
    g->decided.connect(g, [this](const json& v) { decisions.push_back(v); });
    g->board_written.connect(g, [this](const std::string& s) { board.push_back(s); });
  }
  void TearDown() override {
    eng::TranslationServer::get().clear_translations();
    eng::TranslationServer::get().clear_missing_keys();
    eng::TranslationServer::get().set_locale("tr");
    UiFixture::TearDown();
  }
  // The game's English, from the source tree's translation table.
  void english() {
    auto& ts = eng::TranslationServer::get();
    ts.clear_translations();
    ASSERT_GT(ts.load_folder(std::string(VOLKARO_SOURCE_DIR) + "/assets/ceviri"), 0);
    ts.set_locale("en");
    ts.clear_missing_keys();
  }
  // The texts asked for in English that the table lacks. A text translated (and perhaps filled in
  // with numbers or names) before it was shown is looked up once more by its label or the
  // round-end screen; that look-up finds an English text of the table, which is no loss. The
  // fixture's title and the sample names have no English either.
  static std::string missing(const std::vector<std::string>& names = {}) {
    static const std::vector<std::regex> filled = [] {
      std::vector<std::regex> out;
      auto t = eng::load_po(std::string(VOLKARO_SOURCE_DIR) + "/assets/ceviri/en.po");
      if (!t) return out;
      for (const auto& [ctx, key] : t->keys()) {
        const std::string* text = t->get_message(key, ctx);
        if (!text) continue;
        std::string re;
        for (size_t i = 0; i < text->size(); ++i) {
          const char c = (*text)[i];
          if (c == '%' && i + 1 < text->size() && ((*text)[i + 1] == 's' || (*text)[i + 1] == 'd')) {
            re += ".*";
            ++i;
          } else if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) {
            re += std::string("\\") + c;
          } else {
            re += c;
          }
        }
        out.emplace_back(re);
      }
      return out;
    }();
    std::string out;
    for (const auto& [ctx, key] : eng::TranslationServer::get().missing_keys()) {
      if (key == "DENEME" || std::find(names.begin(), names.end(), key) != names.end()) continue;
      if (std::any_of(filled.begin(), filled.end(), [&](const std::regex& r) { return std::regex_match(key, r); }))
        continue;
      out += "\"" + key + "\" ";
    }
    return out;
  }
  void state(const std::string& phase, json extra = json::object()) {
    json d = {{"t", "oyun"}, {"task", task}, {"phase", phase}, {"title", "DENEME"}, {"round", 1}};
    d.update(extra);
    g->on_state(d);
  }
  void secret(json extra = json::object(), int round = 1) {
    json d = {{"t", "gizli"}, {"task", task}, {"round", round}, {"puan", 0}};
    d.update(extra);
    g->on_secret(d);
  }
  void event(const std::string& tur, json extra = json::object()) {
    json d = {{"t", "olay"}, {"task", task}, {"tur", tur}};
    d.update(extra);
    g->on_event(d);
  }
  void result(json extra = json::object()) {
    json d = {{"t", "sonuc"}, {"task", task}, {"round", 1}, {"rounds", 3}, {"title", "DENEME"}};
    d.update(extra);
    g->on_result(d);
  }
  TurSonu* round_end() const { return dynamic_cast<TurSonu*>(g->_overlay.get()); }
  template <class T>
  static bool open(const eng::Ref<T>& r) {
    return r && !r->is_queued_for_deletion();
  }
  // The first descendant of `n` with this name.
  static eng::Node* named(eng::Node* n, const std::string& name) {
    if (!n) return nullptr;
    if (n->get_name() == name) return n;
    for (int i = 0; i < n->get_child_count(); ++i)
      if (eng::Node* f = named(n->get_child(i), name)) return f;
    return nullptr;
  }
};

}  // namespace volkaro::test
