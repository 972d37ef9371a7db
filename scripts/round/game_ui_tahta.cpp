// The chalkboard word task: one writer puts a secret word on the own board, the others learn it
// by phone and write it on theirs. The controller runs it itself, and any task that is neither a
// mode nor the circuit runs as this task.
#include <cstdlib>

#include "engine/core/strings.h"
#include "engine/core/tween.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/containers.h"
#include "engine/ui/font.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/style_box.h"
#include "scripts/ui/dil.h"
#include "scripts/round/game_ui.h"
#include "scripts/round/tur_sonu.h"
#include "scripts/ui/ui.h"
#include "scripts/ui/ui_anim.h"

using eng::Color;
using eng::Vec2;

namespace {

constexpr int MAX_HARF = 16;

// Sets the alpha outright rather than scaling it.
Color faded(const Color& c, float a) { return Color(c.r, c.g, c.b, a); }

// A label whose text is already as it is to be read (filled in and translated).
void as_shown(eng::Node* n, const std::string& text) {
  // Callers must not pass an empty text, which would match every blank label below n; _tahta_open
  // checks for that first.
  if (!n) return;
  if (auto* l = dynamic_cast<eng::Label*>(n); l && l->get_text() == text) l->set_auto_translate(false);
  for (eng::Node* c : n->get_children()) as_shown(c, text);
}

}  // namespace

bool GameUI::_yazan() const { return _b(secret, "yazan"); }

int GameUI::_hedef_sayi() const { return _i(secret, "hedef", 1); }

// "anons" wipes what the last round left: the word, the typed text and the acknowledgement, plus
// the board through an empty board_written. The other methods take an empty written to mean that
// nothing is on the board yet.
void GameUI::_tahta_phase(const std::string& phase) {
  if (phase == "anons") {
    written.clear();
    _typed.clear();
    _acked = false;
    board_written.emit("");
    GameUI::_clear(_panel.get());
    _panel = nullptr;
    GameUI::_clear(_overlay.get());
    _overlay = nullptr;
    _play("anons");
  } else if (phase == "telefon") {
    GameUI::_clear(_card.get());
    _card = nullptr;
    _play("sec", -6);
    // A writer who already wrote during "anons" is not asked again.
    if (_yazan() && written.empty()) open_board();
  }
}

void GameUI::_tahta_secret() {
  _update_banner();
  _tahta_card();
}

void GameUI::_tahta_card() {
  GameUI::_clear(_card.get());
  _card = nullptr;
  const std::string n = std::to_string(_hedef_sayi());
  if (_yazan()) {
    auto extra = std::make_unique<eng::HBoxContainer>();
    extra->set_alignment(eng::BoxAlignment::CENTER);
    extra->set_separation(UI::B_S);
    extra->set_mouse_filter(eng::MouseFilter::IGNORE);
    auto* ic = extra->add_child(UI::icon("arkadas", 56));
    ic->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
    auto* x = extra->add_child(UI::title("× " + n, 52, UI::AMBER));
    x->set_name("kac");
    x->set_auto_translate(false);
    _card = rol_karti("tahta", "SEN YAZIYORSUN", UI::AMBER, _fmt("Gizli kelime yaz. Tam %d kişi bilsin.", {n}),
                      std::move(extra));
  } else {
    _card = rol_karti("tahta", "KELİMEYİ BUL", UI::MAVI, Dil::t("Kelimeyi telefonda öğren, tahtana yaz."));
  }
}

void GameUI::_tahta_banner() {
  if (_write_btn) _write_btn->hide();
  if (!_banner) return;
  const std::string ph = _phase();
  if ((ph != "anons" && ph != "telefon") || secret.empty()) {
    _banner->hide();
    return;
  }
  if (_yazan())
    _bant(Dil::t("GİZLİ KELİMEN"), written.empty() ? Dil::t("Tahtana yaz")
                                                    : _fmt("%s · tam %d kişi bilsin",
                                                           {written, std::to_string(_hedef_sayi())}));
  else
    _bant(Dil::t("KELİMEYİ BUL"), written.empty() ? Dil::t("Telefonla öğren") : _fmt("Tahtanda: %s", {written}));
}

// Changes the info line and leaves the heading that _tahta_banner set. With a mod running, the
// banner is not this task's to write.
void GameUI::_ack_banner() {
  if (!_banner || mod) return;
  // Only the writer has a word to tell; a guesser's board now holds the guess, and that is what
  // the guesser's banner says.
  if (_yazan()) _banner->info->set_text(_fmt("%s · şimdi telefonla söyle", {written}));
  else _banner->info->set_text(_fmt("Tahtanda: %s", {written}));
}

void GameUI::on_written(const std::string& kind) {
  _play("sec");
  // The sound answers any kind; only a "kelime" outside a mod counts as the acknowledgement.
  // _acked remembers it for the closing callback in _tahta_submit, which redraws the banner later.
  if (kind != "kelime" || mod) return;
  _acked = true;
  _ack_banner();
}

// Picks what the player is pointed to next. Once something is written there is nothing more. The
// writer gets the board in both phases; a guesser gets nothing in "anons", then the phone until
// aradi is true, and the board after that.
std::optional<GameUI::Hedef> GameUI::_tahta_hedef(bool aradi) {
  const std::string ph = _phase();
  if ((ph != "anons" && ph != "telefon") || !written.empty()) return std::nullopt;
  const Hedef board{"tahta", "TAHTANA YAZ", "tahta", UI::AMBER, false};
  if (_yazan()) return board;
  if (ph != "telefon") return std::nullopt;
  if (!aradi) return Hedef{"telefon", "ARA", "telefon", UI::YESIL, false};
  return board;
}

// The same condition guards _tahta_open; keep the two in step, or a board is offered that won't
// open.
bool GameUI::_tahta_var() {
  const std::string ph = _phase();
  return ph == "telefon" || (ph == "anons" && _yazan());
}

void GameUI::_tahta_open() {
  const std::string ph = _phase();
  const bool writer = _yazan();
  if (!(ph == "telefon" || (writer && ph == "anons"))) return;
  if (!_root) return;
  GameUI::_clear(_panel.get());
  _panel = nullptr;
  const std::string sub = writer ? _fmt("Tam %d kişi bilsin", {std::to_string(_hedef_sayi())}) : "";
  OyunIci::Tahta t = OyunIci::chalk_board(_root.get(), writer ? "Gizli kelimen" : "Tahminin", sub, 1000);
  if (!t.overlay) return;
  if (!sub.empty()) as_shown(t.overlay, sub);
  eng::VBoxContainer* col = t.icerik;

  // This spacer and the one under the hint both expand, which keeps the field and the hint in the
  // middle and pushes the buttons to the bottom.
  auto* top = col->make_child<eng::Control>();
  top->set_v_size_flags(eng::SIZE_EXPAND_FILL);
  top->set_mouse_filter(eng::MouseFilter::IGNORE);

  auto* field = col->make_child<eng::LineEdit>();
  field->set_name("kelime");
  if (auto f = eng::Font::load(OyunIci::CHALK_FONT)) field->add_theme_font_override("font", f);
  field->add_theme_font_size_override("font_size", 100);
  field->add_theme_color_override("font_color", OyunIci::CHALK);
  field->add_theme_color_override("font_placeholder_color", faded(OyunIci::CHALK, 0.22f));
  field->add_theme_color_override("caret_color", OyunIci::CHALK);
  field->add_theme_color_override("selection_color", faded(OyunIci::CHALK, 0.25f));
  for (const char* s : {"normal", "focus", "read_only"})
    field->add_theme_stylebox_override(s, std::make_shared<eng::StyleBoxEmpty>());
  field->set_custom_minimum_size(Vec2(0, 124));
  field->set_alignment(eng::HAlign::CENTER);
  field->set_max_length(MAX_HARF);
  field->set_placeholder("kelime...");
  // Brings back the last submitted text as it was typed, so reopening the board lets it be
  // corrected. Text typed but not submitted is not saved when the window closes.
  field->set_text(_typed);
  _field = field;

  auto* line = col->add_child(OyunIci::chalk_draw("cizgi", Vec2(0, 10)));
  line->set_custom_minimum_size(Vec2(0, 10));

  auto hint_l = OyunIci::chalk_label("", 28, OyunIci::CHALK_YESIL);
  eng::Label* hint = col->add_child(std::move(hint_l));
  hint->set_name("ipucu");
  hint->set_auto_translate(false);
  hint->set_custom_minimum_size(Vec2(0, 40));
  hint->set_horizontal_alignment(eng::HAlign::CENTER);
  _hint = hint;

  auto* bottom = col->make_child<eng::Control>();
  bottom->set_v_size_flags(eng::SIZE_EXPAND_FILL);
  bottom->set_mouse_filter(eng::MouseFilter::IGNORE);

  auto* row = col->make_child<eng::HBoxContainer>();
  row->set_alignment(eng::BoxAlignment::CENTER);
  row->set_separation(UI::B_M);
  eng::Button* yaz = row->add_child(OyunIci::chalk_button("Yaz", "tebesir", true, 320, 80));
  yaz->set_name("yaz_tebesir");
  eng::Button* sil = row->add_child(OyunIci::chalk_button("", "silgi", false, 110, 80));
  sil->set_name("silgi");

  // Puts the hint back to the word now on the board, which also clears a red error as soon as
  // typing goes on. written is the last submitted word, not what is in the field.
  auto refresh = [this] {
    if (!_hint) return;
    _hint->add_theme_color_override("font_color", OyunIci::CHALK_YESIL);
    _hint->set_text(written.empty() ? "" : _fmt("Tahtanda: %s", {written}));
  };
  auto chalk = [this] {
    const float r = static_cast<float>(std::rand()) / static_cast<float>(RAND_MAX);
    // Picks one of three sounds and a pitch between 1/1.15 (about 0.87) and 1.15; r = 0.5 gives
    // about 1.01.
    _play("tebesir_" + std::to_string(1 + std::rand() % 3), -6, 1.0f / 1.15f + r * (1.15f - 1.0f / 1.15f));
  };
  refresh();
  field->text_changed.connect(field, [refresh, chalk](const std::string&) {
    chalk();
    refresh();
  });
  // Empties the field alone: written and the board keep the old word until a new one is submitted.
  sil->pressed.connect(sil, [field, refresh, chalk] {
    field->clear();
    chalk();
    refresh();
    field->grab_focus();
  });
  yaz->pressed.connect(yaz, [this] { _tahta_submit(); });
  field->text_submitted.connect(field, [this](const std::string&) { _tahta_submit(); });
  eng::Control* overlay = t.overlay;
  if (t.kapat)
    t.kapat->pressed.connect(overlay, [this, overlay] {
      // _panel may hold a newer window by now, so it is emptied only if it still points to this
      // overlay.
      if (_panel.get() == overlay) _panel = nullptr;
      GameUI::_clear(overlay);
    });
  _panel = overlay;
  field->grab_focus();
  // Places the caret behind the restored text, so typing carries on at its end.
  field->set_caret_column(field->get_length());
}

void GameUI::_tahta_submit() {
  if (!_field || !_hint) return;
  const std::string t = eng::str::trim(_field->get_text());
  // Counted in characters after trimming, not in bytes: a lone "ş" takes two bytes but counts as 1
  // and is refused. A refusal leaves written, _typed and the board as they were.
  if (eng::str::utf8_length(t) < 2) {
    _hint->add_theme_color_override("font_color", OyunIci::CHALK_KIRMIZI);
    _hint->set_text(Dil::t("En az 2 harf"));
    _play("hata", -10);
    return;
  }
  // The board and the banners get the Dil::buyuk form, while _typed and decided carry the trimmed
  // text itself.
  written = Dil::buyuk(t);
  _typed = t;
  // Has to come before decided is emitted: an acknowledgement that arrived during the emit would
  // otherwise be wiped.
  _acked = false;
  board_written.emit(written);
  decided.emit(Json(t));
  _hint->add_theme_color_override("font_color", OyunIci::CHALK_YESIL);
  _hint->set_text(Dil::t("Tahtaya yazıldı!"));
  _play("sec", -4);
  eng::LineEdit* f = _field.get();
  anim::pivot_centre(f);
  // The two steps last 0.1 + 0.18 = 0.28 s, so the pop is over before the window closes at 0.35 s.
  auto pop = f->create_tween();
  anim::scale(pop, f, Vec2(1.12f, 1.12f), 0.1);
  anim::out(anim::scale(pop, f, Vec2(1, 1), 0.18), eng::Trans::BACK);
  if (eng::Control* overlay = _panel.get()) {
    auto later = overlay->create_tween();
    later->tween_interval(0.35);
    later->tween_callback([this, overlay] {
      if (_panel.get() == overlay) _panel = nullptr;
      GameUI::_clear(overlay);
      // The acknowledgement usually comes before the window goes; the refresh must not hide it.
      const bool acked = _acked;
      _update_banner();
      if (acked) _ack_banner();
    });
  }
}

void GameUI::_tahta_result(const Json& d) {
  GameUI::_clear(_card.get());
  _card = nullptr;
  GameUI::_clear(_panel.get());
  _panel = nullptr;
  if (_write_btn) _write_btn->hide();
  if (_banner) _banner->hide();
  GameUI::_clear(_overlay.get());
  _overlay = nullptr;
  // The clearing above comes first, so the old windows go even when there is no root to hold the
  // result.
  if (!_root) return;
  // Without a word the heading says that the time ran out, and the line naming the writer is left
  // out too.
  const std::string word = _s(d, "word");
  std::vector<std::string> lines;
  if (!word.empty()) lines.push_back(_fmt("%s tahtaya yazmıştı", {_s(d, "writer_name", "?")}));
  const auto ben = d.find("ben");
  // The server sends an empty guess for a player who wrote nothing; that line would say nothing.
  if (ben != d.end() && ben->is_object()) {
    const std::string guess = _s(*ben, "guess");
    if (!guess.empty()) lines.push_back(_fmt("Senin tahminin: %s", {guess}));
  }
  auto s = std::make_unique<TurSonu>();
  s->setup(d, my_id, word.empty() ? "SÜRE BİTTİ" : word, word.empty() ? Color::html("#ffcf8a") : OyunIci::CHALK,
           lines);
  _overlay = _root->add_child(std::move(s));
}
