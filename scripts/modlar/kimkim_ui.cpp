// Who's who's interface: the phone book of lines, the robot voice, the matching board with its
// chooser and the result per line.
#include "scripts/modlar/kimkim_ui.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/tree.h"
#include "engine/core/tween.h"
#include "engine/ui/basic_controls.h"
#include "protocol/modes.h"
#include "scripts/audio/voice.h"
#include "scripts/core/main.h"
#include "scripts/online/net.h"
#include "scripts/player/hud.h"
#include "scripts/round/game_ui.h"
#include "scripts/round/oyun_ici.h"
#include "scripts/round/tur_sonu.h"
#include "scripts/ui/dil.h"
#include "scripts/ui/ui.h"
#include "scripts/ui/ui_anim.h"

using eng::Vec2;

namespace {

// Gate for the mode messages below: a message that fails the protocol check is logged and gives
// nullopt, and the handler then leaves its stored data as it was.
std::optional<nlohmann::json> read(const nlohmann::json& d) {
  std::string why;
  auto r = volkaro::protocol::read_mode_message("kimkim", d, &why);
  if (!r) eng::log_warning("kimkim: message dropped: {}", why);
  return r;
}

// Seven names are enough for the largest test board, which has eight lines and so seven
// candidates.
const char* const SAMPLE_NAMES[] = {"Kedi", "Kurt", "Aslan", "Baykuş", "Tilki", "Ayı", "Şahin"};

}  // namespace

int KimkimUI::my_line() const { return GameUI::_i(secret, "hat"); }

// The player's secret wins when it holds a positive count; otherwise the shared state supplies it.
int KimkimUI::total() const {
  const int s = GameUI::_i(secret, "toplam");
  return s > 0 ? s : GameUI::_i(state, "toplam");
}

void KimkimUI::refresh_banner() {
  if (g) g->_update_banner();
}

// The robot flag lives on the world's voice object and outlasts this UI, which is why both
// on_result and cleanup switch it off.
void KimkimUI::set_robot(bool on) {
  if (w && w->voice) w->voice->robot = on;
}

// Looks the id up among the secret's candidates and falls back to the general player name. A
// candidate without "ad" gives an empty string, and each entry needs an integer "id" because it is
// read without a check.
std::string KimkimUI::candidate_name(int id) const {
  if (const auto it = secret.find("adaylar"); it != secret.end() && it->is_array())
    for (const auto& c : *it)
      if (c["id"].get<int>() == id) return c.value("ad", "");
  return pname(id);
}

// Call signals come from the network object, so without one nothing is connected and calls leave
// no trace on the board.
void KimkimUI::_enter_tree() {
  ModUI::_enter_tree();
  if (!w || !w->net) return;
  eng::Ref<KimkimUI> self = this;
  w->net->call_connected.connect(this, [self](int with_id) {
    if (self) self->_on_call_connected(with_id);
  });
  w->net->call_ended.connect(this, [self] {
    if (self) self->_on_call_ended();
  });
}

// --- hooks ------------------------------------------------------------------------------------------

void KimkimUI::on_state(const Json& d, bool entered) {
  // The stored state is replaced as a whole by each accepted message, so the count that on_event
  // patched in lasts until the next one.
  auto r = read(d);
  if (!r) return;
  state = *r;
  set_robot(playing());
  // Everything below happens once per phase entry. Repeating it on each state update would wipe
  // the picks and replay the sounds.
  if (!entered) return;
  const std::string ph = phase();
  if (ph == "anons") {
    // A new round starts here, so guesses, the saved mark and the lines already called must not
    // carry over.
    picks.clear();
    saved = false;
    called.clear();
    play("anons", 0.0f);
  } else if (ph == "telefon") {
    close_card();
    play("sec", -6.0f);
  }
  show_main_button("EŞLEŞTİR", playing());
}

void KimkimUI::on_secret(const Json& d) {
  auto r = read(d);
  if (!r) return;
  secret = *r;
  set_robot(true);
  show_card();
}

// Handles just the notice that somebody saved. It copies the new count into state, where banner()
// reads it, and redraws the banner without waiting for a full state message.
void KimkimUI::on_event(const Json& d) {
  if (GameUI::_s(d, "tur") != "kaydetti") return;
  auto r = read(d);
  if (!r) return;
  state["kaydeden"] = (*r)["kaydeden"];
  refresh_banner();
}

// Compares the player's guesses with the revealed lines, one row per line. The robot voice goes
// off first, even when the message is rejected. In that case the modal still opens, with no rows
// and a score of 0 / 0.
void KimkimUI::on_result(const Json& d) {
  set_robot(false);
  auto r = read(d);
  const Json res = r ? *r : Json::object();
  Json tahmin = Json::object();
  // The guesses map a line number written as text to a player id. A missing or oddly shaped part
  // leaves the map empty, so the other players' lines show as blank.
  if (const auto b = res.find("ben"); b != res.end() && b->is_object())
    if (const auto t = b->find("tahmin"); t != b->end() && t->is_object()) tahmin = *t;
  Json rows = Json::array();
  int right = 0, others = 0;
  for (const auto& e : res.contains("hatlar") ? res["hatlar"] : Json::array()) {
    const int line = e["hat"].get<int>();
    const int id = e["id"].get<int>();
    Json row = {{"a", GameUI::_fmt("HAT %d", {std::to_string(line)})}, {"b", e.value("ad", "")}};
    // The player's own line is shown but not scored: with four lines, two right and one left
    // blank, the title reads 2 / 3.
    if (line == my_line() || id == me()) {
      row["c"] = "SEN";
      row["col"] = "#5ff0ff";
      row["me"] = true;
    } else {
      ++others;
      const auto m = tahmin.find(std::to_string(line));
      // An absent guess and a non-integer one both count as blank. It still adds to the total, so
      // leaving a line empty costs the same as a wrong answer.
      if (m == tahmin.end() || !m->is_number_integer()) {
        row["c"] = "BOŞ";
        row["col"] = "#ff5a5a";
      } else if (m->get<int>() == id) {
        row["c"] = "DOĞRU";
        row["col"] = "#5be37d";
        ++right;
      } else {
        row["c"] = "YANLIŞ";
        row["col"] = "#ff5a5a";
      }
    }
    rows.push_back(row);
  }
  result_modal(GameUI::_fmt("%d / %d HAT BİLDİN", {std::to_string(right), std::to_string(others)}),
               right > 0 ? GREEN : RED, {Dil::t("Hatlar açıldı")}, d, rows, right > 0 ? 1 : -1);
}

bool KimkimUI::tahta_var() { return has_secret() && playing(); }
std::string KimkimUI::tahta_yazisi() { return "Eşleştir"; }

// Text exists for the announcement and phone phases; any other phase gives an empty pair. The
// title depends on saved, so code that changes it must call refresh_banner for the change to show.
std::pair<std::string, std::string> KimkimUI::banner() {
  const std::string ph = phase();
  if (ph == "anons") return {"HATLAR DAĞITILDI", GameUI::_fmt("Hattın: %d", {std::to_string(my_line())})};
  if (ph == "telefon")
    return {saved ? "KAYDEDİLDİ" : "ARA VE EŞLEŞTİR",
            GameUI::_fmt("Hattın: %d · %d/%d kaydetti", {std::to_string(my_line()),
                                                         std::to_string(GameUI::_i(state, "kaydeden")),
                                                         std::to_string(total())})};
  return {"", ""};
}

ModUI::Rows KimkimUI::help_rows() {
  return {{"telefon", "İsim yok: Hat 1, Hat 2..."},
          {"mikrofon", "Sesler robot, yalan serbest"},
          {"tahta", "Hangi hat kim: tahtada eşleştir"}};
}

void KimkimUI::show_card() {
  if (!has_secret()) return;
  role_card("KİM KİM?", UI::MAVI, "İsimler gizli, sesler robot. Kim kim, bul.", "",
            big_value("SENİN HATTIN", std::to_string(my_line()), UI::AMBER, "telefon"));
}

// Offers the phone as the thing to use until aradi is true, and just for a player who has a secret
// during play.
std::optional<ModUI::Hedef> KimkimUI::hedef(bool aradi) {
  if (!has_secret() || !playing() || aradi) return std::nullopt;
  return Hedef{"telefon", "ARA", "telefon", UI::YESIL};
}

ModUI::Json KimkimUI::contacts() {
  Json out = Json::array();
  const int n = std::min(total(), 99);
  for (int line = 1; line <= n; ++line)
    if (line != my_line())
      out.push_back({{"id", LINE_BASE + line}, {"name", GameUI::_fmt("Hat %d", {std::to_string(line)})}});
  return out;
}

std::string KimkimUI::contact_name(int id) {
  // Tested before the line range, so a hidden caller shows as asterisks and not as a line number.
  if (id == GIZLI) return "****";
  if (id > LINE_BASE) return GameUI::_fmt("Hat %d", {std::to_string(id - LINE_BASE)});
  return "";
}

// Undoes what the mode left outside itself: the robot voice, the open panels, the main button and
// the mark that _on_call_ended puts on that button.
void KimkimUI::cleanup() {
  set_robot(false);
  if (_kimim) _kimim->stop();
  close_panel();
  close_card();
  show_main_button("", false);
  if (g && g->_write_btn) g->_write_btn->remove_meta("pencere_ustu");
}

// --- calls ------------------------------------------------------------------------------------------

void KimkimUI::_on_call_connected(int with_id) {
  if (!playing()) return;
  if (with_id > LINE_BASE) {
    called.insert(with_id - LINE_BASE);
    _son_hat = with_id - LINE_BASE;
  } else if (with_id == GIZLI) {
    // A hidden caller's line is unknown to the player, so zero is stored and no matching hint
    // follows. This branch is reached only if GIZLI is not above LINE_BASE.
    _son_hat = 0;
    const std::string name = Dil::tr_mi() ? "kimkim_kimim" : "kimkim_kimim_en";
    auto s = GameUI::ses_akis(name);
    if (!s) return;  // the spoken line is optional
    if (!_kimim) {
      auto* p = make_child<eng::AudioStreamPlayer>("kimim");
      p->set_bus("Efekt");
      _kimim = p;
    }
    // The one player node is reused for each hidden call, so a clip still running is stopped
    // before the stream is set and started from the beginning.
    _kimim->stop();
    _kimim->set_stream(s);
    _kimim->play();
  }
}

// Nudges the player towards the board after a call with a line that has no guess yet. The hint
// needs the phone phase and a visible main button.
void KimkimUI::_on_call_ended() {
  const int line = _son_hat;
  // Cleared before any check, so a second end signal for the same call finds zero and does
  // nothing.
  _son_hat = 0;
  if (line == 0 || picks.count(line) || phase() != "telefon" || !g || !g->_write_btn ||
      !g->_write_btn->is_visible())
    return;
  eng::Button* b = g->_write_btn.get();
  b->set_meta("pencere_ustu", true);
  if (!w || !w->hud) return;
  // The hint call can decline, and then the button does not pulse either.
  if (!w->hud->ipucu("kimkim_eslestir", "Duyduğun sesi eşleştir", "tahta", b, "ust", false)) return;
  anim::pivot_centre(b);
  auto tw = b->create_tween();
  // Three pulses of 0.18 s up and 0.22 s down, 1.2 s in all.
  for (int i = 0; i < 3; ++i) {
    anim::scale(tw, b, Vec2(1.08f, 1.08f), 0.18);
    anim::scale(tw, b, Vec2(1, 1), 0.22);
  }
}

// --- the board ----------------------------------------------------------------------------------------

KimkimUI::Layout KimkimUI::board_layout(int n) {
  const bool two = n > 4;
  return {two ? 2 : 1, n > 6 ? 4 : 10, two ? 240.0f : 320.0f, n > 6 ? 66.0f : 72.0f, !two};
}

// Redraws one answer button from picks. With the board closed or the button gone it does nothing,
// so _choose can call it freely.
void KimkimUI::refresh_row(int line) {
  const auto it = _rows.find(line);
  if (it == _rows.end() || !it->second) return;
  eng::Button* b = it->second.get();
  const auto p = picks.find(line);
  OyunIci::chalk_set_text(b, p == picks.end() ? "?" : candidate_name(p->second));
  OyunIci::chalk_set_filled(b, p != picks.end());
}

// Builds the board from picks, called and saved, which live outside it, so closing and reopening
// keeps the guesses. Each row holds an icon, the line label and an answer button, which opens the
// chooser for that line.
void KimkimUI::open_board() {
  if (!has_secret() || !playing()) return;
  Pano p = chalk_modal("Hangi hat kim?", "", 1040.0f);
  if (!p.column) return;
  const int n = total();
  const Layout lay = board_layout(n);
  auto* center = p.column->make_child<eng::CenterContainer>();
  center->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* grid = center->make_child<eng::GridContainer>();
  grid->set_name("hatlar");
  grid->set_columns(lay.columns);
  grid->add_theme_constant_override("h_separation", 30);
  grid->add_theme_constant_override("v_separation", lay.v_sep);
  _grid = grid;
  // Buttons from an earlier board must go first, or refresh_row could address a line that is no
  // longer shown.
  _rows.clear();
  std::map<int, eng::Button*> rows;
  eng::Ref<KimkimUI> self = this;
  for (int line = 1; line <= std::min(n, 99); ++line) {
    const bool own = line == my_line();
    auto* row = grid->make_child<eng::HBoxContainer>();
    row->set_name("hat_" + std::to_string(line));
    row->set_separation(lay.columns == 2 ? 8 : 10);
    row->set_mouse_filter(eng::MouseFilter::IGNORE);
    // The tick marks lines the player has spoken with; the player's own line keeps the handset
    // icon, in yellow.
    const bool talked = !own && called.count(line);
    const Color ic_col = talked ? OyunIci::CHALK_YESIL : (own ? OyunIci::CHALK_SARI : CHALK);
    auto* ic = row->add_child(chalk_draw(talked ? "onay" : "ahize", Vec2(40, 34), ic_col));
    ic->set_name(talked ? "konusuldu" : "ahize");
    ic->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
    auto* label = row->add_child(chalk(GameUI::_fmt("Hat %d", {std::to_string(line)}), lay.columns == 2 ? 34 : 36,
                                       own ? OyunIci::CHALK_SARI : CHALK));
    label->set_auto_translate(false);
    label->set_custom_minimum_size(Vec2(lay.columns == 2 ? 100 : 112, 0));
    if (lay.arrows) {
      auto* arrow = row->add_child(chalk_draw("ok", Vec2(44, 30)));
      anim::set_alpha(arrow, 0.6f);
      arrow->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
    }
    const auto pk = picks.find(line);
    std::unique_ptr<eng::Button> b;
    if (own) {
      b = chalk_button("SEN", "", false, lay.button_w, lay.button_h, OyunIci::CHALK_SARI);
      // The own line is known, so its button shows SEN, is disabled and gets no press handler.
      b->set_disabled(true);
    } else {
      b = chalk_button(pk == picks.end() ? "?" : candidate_name(pk->second), "", pk != picks.end(), lay.button_w,
                       lay.button_h);
      b->pressed.connect(b.get(), [self, line] {
        if (!self) return;
        std::map<int, eng::Button*> r;
        for (auto& [l, ref] : self->_rows)
          if (ref) r[l] = ref.get();
        self->_open_chooser(line, r);
      });
    }
    b->set_name("sec_" + std::to_string(line));
    eng::Button* bp = row->add_child(std::move(b));
    // From here on refresh_row can find the button by its line number.
    _rows[line] = bp;
    rows[line] = bp;
  }
  auto* foot_c = p.column->make_child<eng::CenterContainer>();
  foot_c->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* foot = foot_c->make_child<eng::HBoxContainer>();
  foot->set_separation(16);
  foot->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* save = foot->add_child(chalk_button("Kaydet", "tebesir", true, 300, 80));
  save->set_name("kaydet");
  auto* tick = foot->add_child(chalk_draw("onay", Vec2(56, 56), OyunIci::CHALK_YESIL));
  tick->set_name("kaydedildi");
  // A board reopened after saving, with no change since, shows the tick straight away.
  tick->set_visible(saved);
  tick->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  save->pressed.connect(save, [self, tick] {
    if (!self) return;
    self->_save();
    tick->show();
    anim::pivot_centre(tick);
    tick->set_scale(Vec2(1.6f, 1.6f));
    auto tw = tick->create_tween();
    anim::out(anim::scale(tw, tick, Vec2(1, 1), 0.25), eng::Trans::BACK);
  });
}

// Sends all guesses in one decision, with line numbers as text because JSON object keys are
// strings: picks 1 to 2 and 3 to 4 become {"1": 2, "3": 4}. Lines without a guess are simply
// absent. The player may save again, and each save sends the complete set.
void KimkimUI::_save() {
  Json m = Json::object();
  for (const auto& [line, id] : picks)
    if (line != my_line()) m[std::to_string(line)] = id;
  if (g) g->decided.emit(Json{{"eslesme", m}});
  // Set before refresh_banner, because banner() picks its title from this flag.
  saved = true;
  chalk_sfx();
  play("sec", -4.0f);
  refresh_banner();
}

void KimkimUI::_choose(int line, int id) {
  for (auto it = picks.begin(); it != picks.end();) {
    if (it->second == id && it->first != line) {
      // The line number is copied before erase destroys the entry. The row is refreshed after the
      // erase, so it falls back to a question mark.
      const int other = it->first;
      it = picks.erase(it);
      refresh_row(other);
    } else {
      ++it;
    }
  }
  if (id == 0)
    picks.erase(line);
  else
    picks[line] = id;
  refresh_row(line);
  // Any choice, even the same one again, makes the board count as unsaved until _save runs.
  saved = false;
}

// Opens the candidate list for one line on top of the board. A chooser still open is removed
// first, so there is one at a time.
void KimkimUI::_open_chooser(int line, const std::map<int, eng::Button*>&) {
  GameUI::_clear(_chooser.get());
  _chooser = nullptr;
  // Placed inside the panel when there is one, so it covers the board and belongs to it; otherwise
  // the UI root holds it.
  eng::Control* host = panel ? panel.get() : root();
  if (!host) return;
  auto* over = host->make_child<eng::Control>();
  over->set_name("secici");
  over->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  over->set_mouse_filter(eng::MouseFilter::STOP);
  _chooser = over;
  eng::Ref<KimkimUI> self = this;
  auto* curtain = over->make_child<eng::ColorRect>(Color(0, 0, 0, 0.5f));
  curtain->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  // A press on the dark area outside the box closes the chooser and leaves the guess unchanged.
  curtain->gui_input.connect(curtain, [self](const eng::GuiEvent& e) {
    if (self && GameUI::_pressed(e)) {
      GameUI::_clear(self->_chooser.get());
      self->_chooser = nullptr;
    }
  });
  auto* center = over->make_child<eng::CenterContainer>();
  center->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  // The centring container covers the whole screen above the curtain, so it has to ignore the
  // mouse or presses outside the box would not reach the curtain.
  center->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* pnl = center->make_child<eng::PanelContainer>();
  auto st = UI::flat(Color::html("#25402e"), Color::html("#7a5230"), 8);
  st->set_border_width_all(14);
  st->shadow_size = 30;
  st->content_margin = {28, 24, 28, 24};
  pnl->add_theme_stylebox_override("panel", st);
  auto* col = pnl->make_child<eng::VBoxContainer>();
  col->set_separation(16);
  auto* head = col->make_child<eng::HBoxContainer>();
  head->set_alignment(eng::BoxAlignment::CENTER);
  head->set_separation(12);
  head->add_child(chalk_draw("ahize", Vec2(48, 40)));
  auto* hl = head->add_child(chalk(GameUI::_fmt("Hat %d kim?", {std::to_string(line)}), 44));
  hl->set_auto_translate(false);
  auto* grid = col->make_child<eng::GridContainer>();
  grid->set_name("adaylar");
  grid->set_columns(2);
  grid->add_theme_constant_override("h_separation", 12);
  grid->add_theme_constant_override("v_separation", 12);
  const auto cur = picks.find(line);
  if (const auto it = secret.find("adaylar"); it != secret.end() && it->is_array())
    for (const auto& c : *it) {
      const int id = c["id"].get<int>();
      const bool mine = cur != picks.end() && cur->second == id;
      // A person already given to another line is dimmed but can still be pressed, because _choose
      // moves them over.
      bool elsewhere = false;
      for (const auto& [l, pid] : picks)
        if (pid == id && l != line) elsewhere = true;
      auto* b = grid->add_child(chalk_button(c.value("ad", ""), "kisi", mine, 290, 76));
      b->set_name("aday_" + std::to_string(id));
      if (elsewhere) anim::set_alpha(b, 0.5f);
      b->pressed.connect(b, [self, line, id] {
        if (!self) return;
        self->_choose(line, id);
        self->chalk_sfx();
        GameUI::_clear(self->_chooser.get());
        self->_chooser = nullptr;
      });
    }
  auto* empty_c = col->make_child<eng::CenterContainer>();
  auto* empty = empty_c->add_child(chalk_button("Boş", "silgi", false, 220, 70));
  empty->set_name("bos");
  anim::set_alpha(empty, 0.85f);
  empty->pressed.connect(empty, [self, line] {
    if (!self) return;
    // Zero stands for no person, so this removes the line's guess.
    self->_choose(line, 0);
    GameUI::_clear(self->_chooser.get());
    self->_chooser = nullptr;
  });
  anim::pivot_centre(pnl);
  pnl->set_scale(Vec2(0.85f, 0.85f));
  auto tw = pnl->create_tween();
  anim::out(anim::scale(tw, pnl, Vec2(1, 1), 0.22), eng::Trans::BACK);
  chalk_sfx();
}

// --- the harness's screens -----------------------------------------------------------------------------

bool KimkimUI::test_ekran(const std::string& ek, const Json& args) {
  auto arg = [&](const char* k, const std::string& def) {
    const auto it = args.find(k);
    return it != args.end() && it->is_string() ? it->get<std::string>() : def;
  };
  const std::string top = arg("toplam", "4");
  int n = 4;
  // Checking for one or two digits first means stoi cannot throw. "9" is clamped to 8, "1" is
  // raised to 2, and "abc" keeps the default 4.
  if (!top.empty() && top.size() <= 2 && std::all_of(top.begin(), top.end(), [](char c) { return c >= '0' && c <= '9'; }))
    n = std::clamp(std::stoi(top), 2, 8);
  // At four lines the secret already present is left alone. Other counts get n - 1 sample
  // candidates with ids from 2 up, so six lines give ids 2 to 6.
  if (n != 4) {
    secret["toplam"] = n;
    Json c = Json::array();
    for (int i = 0; i < n - 1; ++i) c.push_back({{"id", 2 + i}, {"ad", SAMPLE_NAMES[i % 7]}});
    secret["adaylar"] = c;
  }
  if (arg("aradi", "") == "1") called = {1, 4};
  if (ek == "kart") {
    show_card();
  } else if (ek == "kimkim") {
    // Two lines are filled in advance so the board shows both answered and open rows.
    picks = {{1, 2}, {2, 4}};
    open_board();
  } else if (ek == "secici") {
    picks = {{1, 2}};
    open_board();
    if (eng::SceneTree* tree = get_tree()) {
      eng::Ref<KimkimUI> self = this;
      tree->create_timer(0.0)->timeout.connect([self] {  // the next frame, once the board is laid out
        if (self) self->_open_chooser(2, {});
      });
    }
  } else if (ek == "ipucu") {
    show_main_button("EŞLEŞTİR", true);
    if (eng::SceneTree* tree = get_tree()) {
      eng::Ref<KimkimUI> self = this;
      tree->create_timer(0.5)->timeout.connect([self] {
        if (!self) return;
        self->_son_hat = 2;
        self->_on_call_ended();
      });
    }
  } else {
    return false;
  }
  return true;
}
