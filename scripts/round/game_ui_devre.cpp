// The circuit task's steps in the controller: the blackout, the role card, the banner, the board
// text and schematic, the fuse box with this player's progress, the circuit events and status,
// the cell effects and the result.
#include <algorithm>
#include <cmath>

#include "engine/core/tree.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "scripts/round/devre_box.h"
#include "scripts/round/devre_sema.h"
#include "scripts/ui/dil.h"
#include "scripts/round/game_ui.h"
#include "scripts/round/glitch_title.h"
#include "scripts/round/tur_sonu.h"
#include "scripts/ui/ui.h"

using eng::Color;
using eng::Vec2;

namespace {

// A label whose text is already as it is to be read (filled in and translated).
void as_shown(eng::Node* n, const std::string& text) {
  // An empty text would match every blank label in the tree, so it is turned away before the walk
  // starts.
  if (!n || text.empty()) return;
  if (auto* l = dynamic_cast<eng::Label*>(n); l && l->get_text() == text) l->set_auto_translate(false);
  for (eng::Node* c : n->get_children()) as_shown(c, text);
}

// The blackout: a full-screen flash that turns into a dark veil, with its sounds, the cell's
// power cut and the title on cue. Lets every click through and frees itself.
class Karartma : public eng::ColorRect {
 public:
  explicit Karartma(GameUI* ui) : eng::ColorRect(Color(1, 1, 1, 0)), ui_(ui) {
    set_name("karartma");
    set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
    set_mouse_filter(eng::MouseFilter::IGNORE);
  }
  float t = 0;

  // The veil's colour at time t of the sequence.
  static Color at(float t) {
    auto lerp = [](float a, float b, float k) { return a + (b - a) * std::clamp(k, 0.0f, 1.0f); };
    if (t < 0.04f) return Color(1, 1, 1, lerp(0, 0.95f, t / 0.04f));
    if (t < 0.16f) return Color(1, 1, 1, lerp(0.95f, 0, (t - 0.04f) / 0.12f));
    if (t < 0.24f) return Color(1, 1, 1, 0);
    if (t < 0.27f) return Color(1, 1, 1, lerp(0, 0.8f, (t - 0.24f) / 0.03f));
    // The flash turns dark here: the colour runs from white to black while the alpha barely moves.
    // At t = 0.395, k is 0.5, which gives mid grey at alpha 0.825.
    if (t < 0.52f) {
      const float k = (t - 0.27f) / 0.25f;
      return Color(lerp(1, 0, k), lerp(1, 0, k), lerp(1, 0, k), lerp(0.8f, 0.85f, k));
    }
    if (t < 0.82f) return Color(0, 0, 0, 0.85f);
    if (t < 2.02f) return Color(0, 0, 0, lerp(0.85f, 0.45f, (t - 0.82f) / 1.2f));
    if (t < 3.62f) return Color(0, 0, 0, 0.45f);
    // The fade ends at 3.62 + 0.6 = 4.22 s, the moment _process frees the veil. Change one and the
    // other must follow, or the veil is cut off while still visible or lingers unseen.
    return Color(0, 0, 0, lerp(0.45f, 0, (t - 3.62f) / 0.6f));
  }

 protected:
  void _enter_tree() override {
    eng::ColorRect::_enter_tree();
    set_process(true);
    GameUI::cal(ui_, "simsek", 2);
  }
  void _process(double delta) override {
    const float before = t;
    t += static_cast<float>(delta);
    set_color(at(t));
    // True in the one frame that reaches or passes the mark, so a cue fires once however long the
    // frame is. A step from 0.25 to 0.31 sets off both the 0.27 and the 0.3 cue.
    auto crossed = [&](float mark) { return before < mark && t >= mark; };
    if (crossed(0.27f)) ui_->devre_fx.emit("kesinti");
    // The title goes on the root, not on the veil, and counts its own 3.4 s, so it is due to end
    // near 3.7 s, before the veil does. Its sub must be set before add_child, because the title
    // reads it on entering the tree.
    if (crossed(0.3f) && ui_->_root) {
      auto title = std::make_unique<GlitchTitle>();
      title->sub = "Sigorta kutunu onar.";
      title->life = 3.4f;
      ui_->_root->add_child(std::move(title));
    }
    if (crossed(0.82f)) GameUI::cal(ui_, "ciglik", -2);
    if (t >= 4.22f) queue_free();
  }

 private:
  GameUI* ui_;
};

}  // namespace

// --- what the private record says --------------------------------------------------------------

std::string GameUI::_devre_board_text(const Json& d) {
  // Builds the text from the rows [colour, kind, target] when "sema" holds any, and otherwise
  // hands back the ready "tahta" text untouched.
  const auto sema = d.find("sema");
  if (sema == d.end() || !sema->is_array() || sema->empty()) return _s(d, "tahta");
  std::vector<std::string> lines{_fmt("%s İÇİN", {Dil::buyuk(_s(d, "yardim_ad", "?"))})};
  for (const Json& r : *sema) {
    if (!r.is_array() || r.size() < 3) continue;
    const std::string renk = r[0].is_string() ? Dil::t(r[0].get<std::string>()) : "";
    const std::string kind = r[1].is_string() ? r[1].get<std::string>() : "";
    std::string target;
    if (kind == "N") target = _fmt("%d NOLU", {DevreSema::target_text(r[2])});
    else target = r[2].is_string() ? Dil::t(r[2].get<std::string>()) : DevreSema::target_text(r[2]);
    lines.push_back(renk + " >> " + target);
  }
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

// Gives the schematic its rows. Without a usable "sema" they are read back from the "tahta" text,
// in the shape _devre_board_text writes: a heading, then "colour >> target" lines.
GameUI::Json GameUI::_devre_rows(const Json& d) {
  const auto sema = d.find("sema");
  if (sema != d.end() && sema->is_array() && !sema->empty()) return *sema;
  Json rows = Json::array();
  const std::string text = _s(d, "tahta");
  std::size_t start = 0;
  bool first = true;
  // start may equal the size, so an empty last line is still handled; after the last line it
  // becomes size + 1 and the loop ends. For "A\nB >> C" (8 characters) start goes 0, 2, 9.
  while (start <= text.size()) {
    const std::size_t nl = text.find('\n', start);
    const std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    start = nl == std::string::npos ? text.size() + 1 : nl + 1;
    if (first) {
      first = false;
      continue;
    }
    const std::size_t at = line.find(" >> ");
    // Exactly one separator is needed: "B >> C" splits at 1 into "B" and, 4 characters on, "C". A
    // line with none or with two has no clear split and is dropped.
    if (at == std::string::npos || line.find(" >> ", at + 4) != std::string::npos) continue;
    rows.push_back(Json::array({line.substr(0, at), "S", line.substr(at + 4)}));
  }
  return rows;
}

// Progress is kept in the controller rather than in the fuse box window, so a box that is closed
// and opened again picks up where it was. A new secret starts it over.
void GameUI::_devre_reset(int hak) {
  // In place: an open fuse box shares the plug map.
  if (!_box_plugged) _box_plugged = std::make_shared<Json>(Json::object());
  *_box_plugged = Json::object();
  _box_state = {{"adim", 0}, {"status", "acik"}, {"hak", hak}};
}

// --- the steps the controller calls ------------------------------------------------------------

void GameUI::_devre_phase(const std::string& phase) {
  if (phase == "anons") {
    drop_panel_overlay_box();
    // With the counts empty, _devre_banner falls back to state until on_devre_status brings new
    // ones.
    _devre_counts = Json::object();
    if (_root) _root->add_child(std::make_unique<Karartma>(this));
  } else if (phase == "calisma") {
    GameUI::_clear(_card.get());
    _card = nullptr;
    _play("sec", -6);
  }
}

void GameUI::drop_panel_overlay_box() {
  for (eng::Ref<eng::Control>* w : {&_panel, &_overlay, &_box}) {
    GameUI::_clear(w->get());
    *w = nullptr;
  }
}

void GameUI::_devre_secret() {
  _devre_reset(_i(secret, "hak", 3));
  board_written.emit(_devre_board_text(secret));
  _update_banner();
  const int round = _i(secret, "round", 0);
  eng::SceneTree* tree = get_tree();
  if (!tree) return;
  // The timer can fire after the controller is gone, so the callback holds a Ref and tests it,
  // along with the round it was set for.
  eng::Ref<GameUI> self = this;
  tree->create_timer(KART_SONRA)->timeout.connect([self, round] {
    if (self) self->_devre_card_due(round);
  });
}

void GameUI::_devre_card_due(int round) {
  const std::string ph = _phase();
  // The delay may outlast the round. The card is dropped if the task, the round or the phase has
  // moved on; a secret emptied meanwhile reads as -1 and can't match a round of 0 or more.
  if (_task() != "devre" || _i(secret, "round", -1) != round || (ph != "anons" && ph != "calisma")) return;
  _devre_card();
}

// Board text and banner follow the changed secret, but _devre_reset is not called, so the plugs,
// steps and lives stay as they are.
void GameUI::_devre_same_game() {
  board_written.emit(_devre_board_text(secret));
  // Reopens the schematic with the new rows only if it is the panel on view; a different or
  // closing panel is left as it is.
  if (_panel && !_panel->is_queued_for_deletion() && dynamic_cast<DevreSema*>(_panel.get()) &&
      _phase() == "calisma")
    _devre_open();
  const std::string sub = _fmt("Şimdi %s için şema var", {_s(secret, "yardim_ad", "?")});
  _flash("TAHTAN DEĞİŞTİ", sub, UI::AMBER, 1.6f);
  as_shown(this, sub);
  _update_banner();
}

void GameUI::_devre_card() {
  GameUI::_clear(_card.get());
  _card = nullptr;
  auto extra = std::make_unique<eng::HBoxContainer>();
  extra->set_alignment(eng::BoxAlignment::CENTER);
  extra->set_separation(UI::B_S);
  extra->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* ic = extra->add_child(UI::icon("telefon", 60));
  ic->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  auto* col = extra->make_child<eng::VBoxContainer>();
  col->set_separation(-6);
  col->set_mouse_filter(eng::MouseFilter::IGNORE);
  col->add_child(UI::title("TAHTANDAKİ ŞEMA", 18, UI::MUTED));
  auto* who = col->add_child(UI::title(Dil::buyuk(_s(secret, "yardim_ad", "?")), 46, UI::AMBER));
  who->set_name("kimin");
  who->set_auto_translate(false);
  _card = rol_karti("devre", "KUTUNU ONAR", UI::YESIL, Dil::t("Onu ara, şemasını oku."), std::move(extra));
}

void GameUI::_devre_banner() {
  if (_write_btn) _write_btn->hide();
  if (!_banner) return;
  const std::string ph = _phase();
  if ((ph != "anons" && ph != "calisma") || secret.empty()) {
    _banner->hide();
    return;
  }
  // Counts from on_devre_status win over those in state. Two of five repaired reads "2/5
  // onarıldı".
  const Json& counts = _devre_counts.is_object() && !_devre_counts.empty() ? _devre_counts : state;
  const std::string tag = ph == "anons" ? "IŞIKLAR KESİLDİ" : "KUTUNU ONAR";
  _bant(Dil::t(tag), _fmt("Ara: %s · %d/%d onarıldı", {_s(secret, "yardim_ad", "?"),
                                                        std::to_string(_i(counts, "onarilan", 0)),
                                                        std::to_string(_i(counts, "toplam", 0))}));
}

std::optional<GameUI::Hedef> GameUI::_devre_hedef(bool) {
  // A missing status counts as "acik". Once on_devre has set "tamir" or "kilit" there is nothing
  // left to point at.
  if (_phase() != "calisma" || _s(_box_state, "status", "acik") != "acik") return std::nullopt;
  return Hedef{"kutu", "SİGORTA KUTUSU", "sigorta", UI::YESIL, false};
}

void GameUI::_devre_open() {
  if (secret.empty() || _phase() != "calisma" || !_root) return;
  GameUI::_clear(_panel.get());
  _panel = nullptr;
  auto s = std::make_unique<DevreSema>();
  s->kimin = _s(secret, "yardim_ad", "?");
  s->rows = _devre_rows(secret);
  DevreSema* sema = _root->add_child(std::move(s));
  eng::Ref<DevreSema> ref = sema;
  // The signal can come from a schematic that has already been replaced, so _panel is emptied only
  // if it still holds this one; the window itself is cleared either way.
  sema->closed.connect(sema, [this, ref] {
    if (!ref) return;
    if (_panel.get() == ref.get()) _panel = nullptr;
    GameUI::_clear(ref.get());
  });
  _panel = sema;
  _play("sec", -8);
}

void GameUI::open_box() {
  if (secret.empty() || _task() != "devre" || !_root) return;
  GameUI::_clear(_box.get());
  _box = nullptr;
  if (!_box_plugged) _devre_reset(_i(secret, "hak", 3));
  auto b = std::make_unique<DevreBox>();
  auto list = [](const Json& d, const char* key) {
    std::vector<std::string> out;
    const auto it = d.find(key);
    if (it != d.end() && it->is_array())
      for (const Json& v : *it)
        if (v.is_string()) out.push_back(v.get<std::string>());
    return out;
  };
  b->wires = list(secret, "kablolar");
  b->symbols = list(secret, "semboller");
  b->steps = _i(secret, "adim_sayisi", 4);
  // Shared, not copied: a plug that on_devre records is in the open box's map at once.
  b->connected = _box_plugged;
  b->done_steps = _i(_box_state, "adim", 0);
  b->status = _s(_box_state, "status", "acik");
  b->lives = _i(_box_state, "hak", 3);
  DevreBox* box = _root->add_child(std::move(b));
  eng::Ref<DevreBox> ref = box;
  box->action.connect(box, [this](const Json& v) { decided.emit(v); });
  box->closed.connect(box, [this, ref] {
    if (!ref) return;
    if (_box.get() == ref.get()) _box = nullptr;
    GameUI::_clear(ref.get());
  });
  _box = box;
}

void GameUI::on_devre(const Json& d) {
  const std::string olay = _s(d, "olay");
  // News about another player's box: this player's steps, lives and status are not touched.
  if (olay == "yardim") {
    const std::string sub = _fmt("%s kutusunu onardı", {_s(d, "kim", "?")});
    _flash("İŞE YARADI", sub, Color::html("#5be37d"), 1.6f);
    as_shown(this, sub);
    _play("odul");
    return;
  }
  // Absent fields keep their last value. This runs before the repeat check, so a repeated ending
  // still updates the steps and lives held here.
  if (d.contains("adim")) _box_state["adim"] = _i(d, "adim", 0);
  if (d.contains("hak")) _box_state["hak"] = _i(d, "hak", 3);
  // The box's end comes once: a repeat shows, sounds and tells nothing, not even to the box.
  const std::string status = _s(_box_state, "status", "acik");
  if ((olay == "tamir" && status == "tamir") || (olay == "kilit" && status == "kilit")) return;
  // An open box gets the outcome through set_result below, so the large flash and the sound that
  // goes with it are for a closed one.
  const bool open = _box && !_box->is_queued_for_deletion();
  if (olay == "adim") {
    if (!open) {
      _flash(_b(d, "hazir") ? "ŞALTERİ KALDIR" : "DOĞRU!", "", Color::html("#7dff9f"), 0.9f);
      _play("odul", -8);
    }
  } else if (olay == "tamir") {
    if (!open) {
      _flash("ONARDIN!", "", Color::html("#5be37d"), 1.6f);
      _play("guc_geldi");
    }
    _box_state["status"] = "tamir";
    _play("odul", -6);
    devre_fx.emit("tamir");
  } else if (olay == "yanlis") {
    if (!open) {
      _flash("KISA DEVRE!", "", Color::html("#ff3b3b"), 0.9f);
      _play("kivilcim");
    }
    devre_fx.emit("yanlis");
  } else if (olay == "kilit") {
    if (!open) {
      _flash("KUTU YANDI", "", Color::html("#ff3b3b"), 1.6f);
      _play("kivilcim");
      _play("vizilti", -6);
    }
    _box_state["status"] = "kilit";
    devre_fx.emit("kilit");
  }
  const std::string renk = _s(d, "renk"), sembol = _s(d, "sembol");
  // Keyed by colour, so a second plug of the same colour replaces the first. It is stored before
  // set_result, so the box finds it in the shared map when told.
  if (olay == "adim" && !renk.empty() && _box_plugged) (*_box_plugged)[renk] = sembol;
  if (open)
    if (auto* box = dynamic_cast<DevreBox*>(_box.get()))
      box->set_result(olay, _i(_box_state, "adim", 0), renk, sembol, _i(_box_state, "hak", 3));
}

void GameUI::on_devre_status(const Json& d) {
  _devre_counts = d;
  _update_banner();
}

void GameUI::_devre_result(const Json& d) {
  GameUI::_clear(_overlay.get());
  _overlay = nullptr;
  if (_banner) _banner->hide();
  if (!_root) return;
  std::vector<std::string> lines{
      _fmt("Onarılan kutu: %d / %d", {std::to_string(_i(d, "onarilan", 0)), std::to_string(_i(d, "toplam", 0))})};
  const std::string first = _s(d, "ilk_ad");
  if (!first.empty()) lines.push_back(_fmt("İlk onaran: %s", {first}));
  const bool all = _b(d, "hepsi");
  auto s = std::make_unique<TurSonu>();
  s->setup(d, my_id, all ? "IŞIKLAR GELDİ!" : "SÜRE BİTTİ", all ? Color::html("#5be37d") : Color::html("#ffcf8a"), lines,
           Json::array(), all ? 1 : 0);
  _overlay = _root->add_child(std::move(s));
}
