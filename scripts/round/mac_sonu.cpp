// The match-end screen's inputs, layout, table, tags and buttons.
#include "scripts/round/mac_sonu.h"

#include <algorithm>
#include <cmath>

#include "engine/core/i18n.h"
#include "engine/core/math_constants.h"
#include "engine/core/strings.h"
#include "engine/core/tree.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/font.h"
#include "scripts/ui/ekran.h"
#include "scripts/avatar/model_body.h"
#include "scripts/round/oyun_ici.h"
#include "scripts/ui/ui_anim.h"

namespace {

using Color = eng::Color;
using Vec2 = eng::Vec2;
using Json = nlohmann::json;

// Accepts any JSON number and cuts a fraction toward zero, so 2.9 reads as 2. Anything else,
// including the null that stands for an absent key, gives the fallback, which is why a missing id
// or score counts as 0 in the callers.
int whole(const Json& v, int fallback = 0) {
  if (v.is_number_integer()) return v.get<int>();
  if (v.is_number()) return static_cast<int>(v.get<double>());
  return fallback;
}

// Tests the type before converting, because nlohmann's `get` throws on a mismatch. A number under
// the key therefore gives the fallback, just as a missing key does.
std::string text_of(const Json& o, const char* key, const std::string& fallback) {
  if (!o.is_object()) return fallback;
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : fallback;
}

bool flag(const Json& o, const char* key) {
  if (!o.is_object()) return false;
  auto it = o.find(key);
  return it != o.end() && it->is_boolean() && it->get<bool>();
}

Color with_alpha(Color c, float a) {
  c.a = a;
  return c;
}

// Stretches a child over its parent and makes it ignore the mouse, so the full-size layers do not
// take the presses that `_gui_input` waits for.
eng::Control* fill_parent(eng::Control* c) {
  c->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  c->set_mouse_filter(eng::MouseFilter::IGNORE);
  return c;
}

// Lower case with "ı", "İ" and a dotted "i" all read as "i", so a game's name finds its task in
// either spelling the server or a translation gives it.
std::string name_key(const std::string& ad) {
  std::string s = eng::str::to_lower(ad);
  // Each spelling is replaced in its own pass over the UTF-8 bytes. Each one begins with the first
  // byte of a character, so comparing byte by byte cannot match from the middle of another letter.
  // "yalancı" becomes "yalanci".
  for (const char* from : {"i\xCC\x87", "\xC4\xB1", "\xC4\xB0"}) {
    std::string out;
    const std::string f = from;
    for (std::size_t p = 0; p < s.size();) {
      if (s.compare(p, f.size(), f) == 0) {
        out += 'i';
        p += f.size();
      } else {
        out += s[p++];
      }
    }
    s = out;
  }
  return s;
}

}  // namespace

const std::vector<MacSonu::Color>& MacSonu::KONFETI() {
  static const std::vector<Color> c = {Color::html("#ffc23a"), Color::html("#ffffff"), Color::html("#5be37d"),
                                       Color::html("#3fd6f0"), Color::html("#ff5a8a")};
  return c;
}

MacSonu::MacSonu() {
  set_name("MacSonu");
  set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  // The screen itself stops the mouse, so presses outside the buttons arrive at `_gui_input` and
  // speed up the show.
  set_mouse_filter(eng::MouseFilter::STOP);
}

// --- inputs --------------------------------------------------------------------------------------

void MacSonu::setup(const Json& d, int me, const Json& players) {
  // Has to run before `_enter_tree`, because the layout, the table and the countdown badge are
  // built once from what is stored here. A message that is not an object becomes an empty one,
  // which lets the later `find` and `value` calls work without another check.
  data = d.is_object() ? d : Json::object();
  my_id = me;
  looks.clear();
  bots.clear();
  if (players.is_array())
    for (const Json& p : players) {
      if (!p.is_object()) continue;
      const int id = whole(p.value("id", Json()));
      auto g = p.find("g");
      // A player without a look still gets an entry with an empty object. If an id appears twice,
      // the later entry replaces the earlier look.
      looks[id] = g != p.end() && g->is_object() ? *g : Json::object();
      if (flag(p, "bot")) bots.insert(id);
    }
  // Rows that are not objects are dropped, so every later `rows[i].value(...)` is valid; nlohmann
  // throws when `value` is called on another type.
  rows = Json::array();
  if (auto t = data.find("table"); t != data.end() && t->is_array())
    for (const Json& r : *t)
      if (r.is_object()) rows.push_back(r);
  // Unlike the rows, a malformed game is kept as an empty object. A row's points are matched to
  // games by position, so dropping an entry would shift all later columns against their scores.
  games = Json::array();
  if (auto g = data.find("oyunlar"); g != data.end() && g->is_array())
    for (const Json& o : *g) games.push_back(o.is_object() ? o : Json::object());
  // A negative value means no countdown was given, and `_build_buttons` then makes no badge. Zero
  // is a real countdown that has already ended.
  _donus = -1.0;
  if (auto it = data.find("donus"); it != data.end() && it->is_number()) _donus = it->get<double>();
}

int MacSonu::winner_id() const {
  const int w = whole(data.value("winner", Json()));
  if (w != 0) return w;
  return rows.empty() ? 0 : whole(rows[0].value("id", Json()));
}

// The first match wins if an id occurs twice in the table.
int MacSonu::row_of(int id) const {
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (whole(rows[i].value("id", Json())) == id) return static_cast<int>(i);
  return -1;
}

// Compares each score only with the row above, so it relies on the table already being in rank
// order. Scores 50, 50, 30 give 1, 1, 3: the second row copies the place before it, and the third
// takes its index plus one.
std::vector<int> MacSonu::_places(const Json& rows) {
  std::vector<int> out;
  if (!rows.is_array()) return out;
  int last = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int score = rows[i].is_object() ? whole(rows[i].value("score", Json())) : 0;
    out.push_back(i > 0 && score == last ? out.back() : static_cast<int>(i) + 1);
    last = score;
  }
  return out;
}

// Looking at the second row is enough: places never decrease and the first is 1, so a shared first
// place always includes row two.
bool MacSonu::berabere() const {
  const auto p = _places(rows);
  return p.size() >= 2 && p[1] == 1;
}

std::string MacSonu::plate_text() const {
  auto name_of = [this](std::size_t i) {
    return rows[i].contains("name") && rows[i]["name"].is_string() ? rows[i]["name"].get<std::string>() : "?";
  };
  // In a draw the names come from the places alone and `winner` is not consulted. The loop can
  // stop at the first place other than 1, because the rows sharing first place lie together at the
  // top.
  if (berabere()) {
    const auto p = _places(rows);
    std::string out;
    for (std::size_t i = 0; i < p.size() && p[i] == 1; ++i) out += (out.empty() ? "" : " · ") + name_of(i);
    return out;
  }
  // A winner id that has no row in the table shows as "?".
  const int wi = row_of(winner_id());
  return wi >= 0 ? name_of(static_cast<std::size_t>(wi)) : "?";
}

// --- layout --------------------------------------------------------------------------------------

MacSonu::Yerlesim MacSonu::_layout(Vec2 screen, const UI::Insets& in, int ng, int n) {
  // Pure arithmetic from the screen size, the insets, `ng` games and `n` rows. With 1280 x 720, no
  // insets and 4 games, the margins are 12, `stage_w` is 1256 * 0.31 = 389.4, `x_min` is 413.4,
  // `x_max` is 1246 and `tw` is 832.6.
  Yerlesim y;
  y.L = std::max(in.left, 12.0f);
  y.R = std::max(in.right, 12.0f);
  y.T = in.top;
  y.B = in.bottom;
  const float W = screen.x, H = screen.y;
  // More games need more columns, so the stage gives up part of its width as the count grows.
  const float k = ng < 6 ? 0.31f : (ng < 8 ? 0.27f : 0.24f);
  y.stage_w = std::clamp((W - y.L - y.R) * k, 290.0f, 440.0f);
  y.stage_h = H - y.B - y.T;
  y.x_min = y.L + y.stage_w + 12.0f;
  y.x_max = W - y.R - 22.0f;
  y.tw = std::min(y.x_max - y.x_min, TABLO_MAX);
  // What is left for the name and game columns after 14 of padding on each side, the rank, the
  // total and `ng + 2` gaps of 10. The x steps in `_build_table` and `_make_row` use the same
  // numbers, so a change here must be made there too.
  const float inner = y.tw - 28.0f - RANK_W - TOTAL_W - 10.0f * (ng + 2);
  // Without games there is no column to divide by. Otherwise the name column is first granted 190,
  // or 170 from eight games on, and the games share the rest: 586.6 inner and 4 games give (586.6
  // - 190) / 4 = 99.2.
  if (ng <= 0) y.col_w = 0;
  else if (ng < 8) y.col_w = std::clamp((inner - 190.0f) / ng, 60.0f, 118.0f);
  else y.col_w = std::clamp((inner - 170.0f) / ng, 44.0f, 118.0f);
  // The name takes whatever the clamped columns leave, so it grows beyond its grant when they stop
  // at 118 and shrinks when they are held at their minimum.
  y.name_w = inner - y.col_w * ng;
  const float band_top = y.T + 104.0f, band_bot = H - y.B - 112.0f;
  const float band_h = band_bot - band_top;
  // The rows share the band under the header, within 46 to 68. At 720 high without insets the band
  // is 504, so 8 rows get (504 - 74) / 8 = 53.75 each. `max(1, n)` avoids dividing by zero for an
  // empty table.
  y.row_h = std::clamp((band_h - BASLIK_H) / std::max(1, n), 46.0f, 68.0f);
  const float block = BASLIK_H + y.row_h * n;
  // Centres the block in the band. The `max` keeps a block taller than the band from starting
  // above it.
  y.block_top = std::max(band_top, band_top + (band_h - block) / 2.0f);
  y.x_start = (W - y.tw) / 2.0f;
  y.x_final = y.x_max - y.tw;
  const float bw = CIKIS_W + BTN_ARA + TEKRAR_W;
  // Centres the buttons under the table's final position rather than its starting one. The inner
  // `max` keeps the upper bound from falling below `L`, since `std::clamp` is undefined when its
  // bounds are reversed.
  const float bx = std::clamp(y.x_final + (y.tw - bw) / 2.0f, y.L, std::max(y.L, W - y.R - bw));
  y.btn_size = Vec2(bw, static_cast<float>(UI::BTN_H));
  y.btn_pos = Vec2(bx, H - y.B - 14.0f - UI::BTN_H);
  return y;
}

MacSonu::Adim MacSonu::_row_pace(int i, int n) {
  // The top three rows, and every row of a table of up to five, keep full pace. With 8 rows, row 6
  // gets `k` 0.5 and waits 0.2 * 0.5 = 0.1 s, row 3 waits 0.55 * 0.5 = 0.275 s and row 1 waits the
  // full 0.55 s.
  Adim a;
  a.k = (i <= 2 || n <= 5) ? 1.0f : 0.5f;
  a.after = (i > 3 ? 0.2f : 0.55f) * a.k;
  return a;
}

std::string MacSonu::_task_of(const std::string& task, const std::string& ad) {
  // A task sent with the game always wins; the name is searched only without one. The pieces are
  // fragments tried in order, so "Yalancı" folds to "yalanci", contains "yalanc" and gives
  // "yalanci". No match returns an empty string.
  if (!task.empty()) return task;
  static const std::vector<std::pair<std::string, std::string>> pieces = {
      {"kim", "kimkim"},   {"tahta", "tahta"},     {"devre", "devre"},      {"yalanc", "yalanci"},
      {"rulet", "rulet"},  {"c4", "c4"},           {"ortalama", "ortalama"}, {"projekt", "projektor"},
      {"ka\xC3\xA7", "kacis"}, {"escape", "kacis"}};
  const std::string key = name_key(ad);
  for (const auto& [piece, id] : pieces)
    if (key.find(piece) != std::string::npos) return id;
  return "";
}

int MacSonu::_fit(const std::vector<std::string>& names, float col_w) {
  // Steps down until every name fits, so one long name shrinks them all. A name may run 14 past
  // its column, which the wider header labels leave room for. At 11 the search ends whether or not
  // the names fit, and without a font the size stays 16.
  eng::FontPtr f = eng::Font::load(UI::TITLE_FONT);
  int size = 16;
  if (!f) return size;
  auto fits = [&](int s) {
    for (const std::string& n : names)
      if (f->get_string_size(n, s).x > col_w + 14.0f) return false;
    return true;
  };
  while (size > 11 && !fits(size)) --size;
  return size;
}

// --- tags ----------------------------------------------------------------------------------------

std::map<int, std::string> MacSonu::_tags_for(const Json& players, const Json& rows, int me,
                                              const std::set<int>& bots) {
  // Three outcomes meet here: an empty status means the player is listed but needs no tag, "lobi"
  // means listed with neither flag set, and an id absent from the map turns into "cikti" below. An
  // empty player list therefore marks every other human row as "cikti".
  std::map<int, std::string> status;
  if (players.is_array())
    for (const Json& p : players) {
      if (!p.is_object()) continue;
      const int id = whole(p.value("id", Json()));
      status[id] = flag(p, "ms") || flag(p, "kopuk") ? "" : "lobi";
    }
  std::map<int, std::string> out;
  if (!rows.is_array()) return out;
  for (const Json& r : rows) {
    const int id = whole(r.value("id", Json()));
    // This player's own row and the bots are never tagged, whatever the list says.
    if (id == me || bots.count(id)) continue;
    auto it = status.find(id);
    const std::string kind = it == status.end() ? "cikti" : it->second;
    if (!kind.empty()) out[id] = kind;
  }
  return out;
}

std::map<int, std::string> MacSonu::tags() const {
  std::map<int, std::string> out;
  for (const auto& r : _rows)
    if (r && !r->tag_kind.empty()) out[r->id] = r->tag_kind;
  return out;
}

void MacSonu::set_players(const Json& players) {
  // Before the rows exist, only the latest list is held, and `_enter_tree` applies it after
  // building. Earlier ones can be dropped because each list describes the whole room.
  if (!_built) {
    _pending_players = players;
    _has_pending = true;
    return;
  }
  const auto t = _tags_for(players, rows, my_id, bots);
  for (auto& ref : _rows) {
    Satir* r = ref.get();
    if (!r) continue;
    auto it = t.find(r->id);
    // A row missing from the result is given an empty kind, which removes a tag it had from an
    // earlier list.
    _set_tag(r, it == t.end() ? "" : it->second);
  }
}

void MacSonu::_set_tag(Satir* r, const std::string& kind) {
  // Lists may repeat the same state, so an unchanged kind returns early; otherwise the pill would
  // be rebuilt and pop again each time.
  if (r->tag_kind == kind) return;
  if (auto* old = r->tag.get()) old->queue_free();
  r->tag = nullptr;
  r->tag_kind = kind;
  if (kind.empty()) return;
  const bool lobi = kind == "lobi";
  auto pill = Ekran::pill(lobi ? "LOBİDE" : "ÇIKTI", lobi ? UI::YESIL : UI::KIRMIZI, 14);
  pill->set_name("etiket");
  pill->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* p = r->add_child(std::move(pill));
  p->set_anchors_preset(eng::LayoutPreset::TOP_RIGHT);
  p->set_h_grow_direction(eng::GrowDirection::BEGIN);
  // Left and right share one offset, so the pill starts with no width and grows leftward from 6
  // inside the row's right edge. The top offset of -12 lets it stick out above the row.
  p->set_offset(eng::SIDE_RIGHT, -6.0f);
  p->set_offset(eng::SIDE_LEFT, -6.0f);
  p->set_offset(eng::SIDE_TOP, -12.0f);
  p->set_offset(eng::SIDE_BOTTOM, -12.0f);
  r->tag = p;
  _pop(p, 0.6f, 0.2);
}

// --- building ------------------------------------------------------------------------------------

void MacSonu::_enter_tree() {
  eng::Control::_enter_tree();
  // Entering the tree again must neither build a second set of widgets nor restart the show.
  if (_built) return;
  _build();
  // Set before the held list is applied, as `set_players` would otherwise just store it again. The
  // show starts last, when all widgets and tags are in place.
  _built = true;
  if (_has_pending) {
    _has_pending = false;
    set_players(_pending_players);
  }
  start(_run());
}

void MacSonu::_build() {
  const Vec2 screen = eng::root_area_size();
  // Computed once from the screen size at entry; everything built below reads its positions from
  // `lay`.
  lay = _layout(screen, UI::guvenli_pay(), static_cast<int>(games.size()), static_cast<int>(rows.size()));

  // Background: the menu picture dimmed, an amber glow behind the stage and a dark vignette.
  auto* bg = fill_parent(add_child(UI::background("bg_menu", 0.8f)));
  bg->set_name("arka");
  auto* glow = bg->add_child(Ekran::glow(UI::AMBER, 0.35f));
  glow->set_mouse_filter(eng::MouseFilter::IGNORE);
  glow->set_position(Vec2(lay.L - lay.stage_w * 0.4f, lay.T + lay.stage_h * 0.1f));
  glow->set_size(Vec2(lay.stage_w * 1.8f, lay.stage_h * 0.8f));
  bg->add_child(Ekran::vignette());

  // Siblings added later draw over earlier ones, so the order of these steps is the stacking: the
  // veil can darken the table, the flash covers the veil, and the bands and buttons come on top.
  _build_table();

  auto* veil = fill_parent(make_child<eng::ColorRect>(Color(0, 0, 0, 1)));
  veil->set_name("perde");
  anim::set_alpha(veil, 0);
  _veil = veil;

  _build_stage();

  auto* flash = fill_parent(make_child<eng::ColorRect>(Color(1, 0.95f, 0.8f, 1)));
  flash->set_name("flas");
  anim::set_alpha(flash, 0);
  _flash = flash;

  for (bool top : {true, false}) {
    auto* band = make_child<eng::ColorRect>(Color(0, 0, 0, 0.92f));
    band->set_name(top ? "bant_ust" : "bant_alt");
    band->set_mouse_filter(eng::MouseFilter::IGNORE);
    band->set_size(Vec2(screen.x, BANT_H));
    // Both bands start just outside the screen, the upper one at -58 and the lower one at the
    // bottom edge.
    band->set_position(Vec2(0, top ? -BANT_H : screen.y));
    (top ? _band_top : _band_bot) = band;
  }

  _build_buttons();

  anim::set_alpha(this, 0);
  auto tw = create_tween();
  anim::alpha(tw, this, 1.0f, 0.35);

  // The back key leaves only once the buttons show.
  eng::Ref<MacSonu> self = this;
  UI::geri_tusu(this, [self] {
    MacSonu* m = self.get();
    if (!m || !m->_btns || !m->_btns->is_visible()) return;
    m->_choose(false);
  });
}

void MacSonu::_build_table() {
  const int ng = static_cast<int>(games.size());
  const int n = static_cast<int>(rows.size());
  auto* table = make_child<eng::Control>();
  table->set_name("tablo");
  table->set_mouse_filter(eng::MouseFilter::IGNORE);
  table->set_position(Vec2(lay.x_start, lay.block_top));
  table->set_size(Vec2(lay.tw, BASLIK_H + lay.row_h * n + 8.0f));
  _table = table;

  auto* panel = table->add_child(UI::panel(Vec2(0, 0), 16));
  panel->set_name("panel");
  panel->set_mouse_filter(eng::MouseFilter::IGNORE);
  panel->set_position(Vec2(-8, -8));
  panel->set_size(table->get_size() + Vec2(16, 16));
  anim::set_alpha(panel, 0);
  _panel = panel;

  auto* title = table->add_child(UI::header("MAÇ SONU", 30));
  title->set_name("baslik");
  title->set_mouse_filter(eng::MouseFilter::IGNORE);
  const float title_w = std::min(lay.tw, 420.0f);
  // Worked out in screen coordinates, then made relative to the table. With no top inset and the
  // block at 104, max(18, 16) = 18 gives -86, so the title stays at least 18 below the inset.
  const float title_y = std::max(lay.T + 18.0f, lay.block_top - 88.0f) - lay.block_top;
  title->set_position(Vec2((lay.tw - title_w) / 2.0f, title_y));
  title->set_size(Vec2(title_w, 60));
  anim::set_alpha(title, 0);
  _title = title;

  // The column headers: per game its picture over its name, then "TOPLAM".
  auto* head = table->make_child<eng::Control>();
  head->set_name("sutunlar");
  head->set_mouse_filter(eng::MouseFilter::IGNORE);
  head->set_size(Vec2(lay.tw, BASLIK_H));
  anim::set_alpha(head, 0);
  _head_row = head;
  std::vector<std::string> names;
  // The width is measured on the translated names, while the labels below receive the untranslated
  // ones and leave auto translation on.
  for (const Json& g : games) names.push_back(eng::tr(text_of(g, "ad", "?")));
  const int fs = _fit(names, lay.col_w);
  const float px = std::min(46.0f, lay.col_w - 8.0f);
  // The first game column starts after the padding, rank, name and their gaps. `_make_row` begins
  // its cells at the same x, which keeps the points under their game.
  float x = 14.0f + RANK_W + 10.0f + lay.name_w + 10.0f;
  for (int j = 0; j < ng; ++j) {
    const Json& g = games[j];
    const std::string ad = text_of(g, "ad", "?");
    auto* col = head->make_child<eng::Control>();
    col->set_name("oyun" + std::to_string(j));
    col->set_mouse_filter(eng::MouseFilter::IGNORE);
    col->set_position(Vec2(x, 0));
    col->set_size(Vec2(lay.col_w, BASLIK_H));
    const std::string task = _task_of(text_of(g, "task", ""), ad);
    std::unique_ptr<eng::Control> pic;
    // When there is no picture for the task, a general icon takes its place at 80 percent size,
    // centred in the same square: for 46 it is 36.8 wide and sits 4.6 lower.
    if (auto tex = OyunIci::rozet_tex(task, static_cast<int>(px))) {
      auto r = std::make_unique<eng::TextureRect>();
      r->set_texture(tex);
      r->set_expand_mode(eng::TextureRect::ExpandMode::IGNORE_SIZE);
      r->set_stretch_mode(eng::TextureRect::StretchMode::KEEP_ASPECT_CENTERED);
      r->set_mouse_filter(eng::MouseFilter::IGNORE);
      pic = std::move(r);
      pic->set_size(Vec2(px, px));
      pic->set_position(Vec2((lay.col_w - px) / 2.0f, 4));
    } else {
      pic = UI::icon("oyna", 0.8f * px);
      pic->set_size(Vec2(0.8f * px, 0.8f * px));
      pic->set_position(Vec2((lay.col_w - 0.8f * px) / 2.0f, 4 + 0.1f * px));
    }
    pic->set_name("resim");
    col->add_child(std::move(pic));
    auto* l = col->add_child(UI::title(ad, fs, Color::html("#ffcf8a"), true));
    l->set_name("ad");
    l->set_outline(3, Color(0.06f, 0.05f, 0.03f, 0.92f));
    // The label reaches 24 beyond the column on each side, so a name that `_fit` let run over the
    // column still has room.
    l->set_position(Vec2(-24, px + 6));
    l->set_size(Vec2(lay.col_w + 48, BASLIK_H - px - 6));
    l->set_vertical_alignment(eng::VAlign::TOP);
    anim::set_alpha(col, 0);
    _columns.emplace_back(col);
    x += lay.col_w + 10.0f;
  }
  auto* total = head->add_child(UI::title("TOPLAM", 18, UI::AMBER, true));
  total->set_name("toplam");
  total->set_vertical_alignment(eng::VAlign::BOTTOM);
  total->set_position(Vec2(x, 0));
  total->set_size(Vec2(TOTAL_W, BASLIK_H - 6));
  UI::sigdir(total, TOTAL_W);

  for (int i = 0; i < n; ++i) {
    // Rows are added in table order, so `_rows[i]` belongs to `rows[i]`.
    auto* r = table->add_child(_make_row(i));
    _rows.emplace_back(r);
  }
}

std::unique_ptr<MacSonu::Satir> MacSonu::_make_row(int i) {
  const Json& row = rows[i];
  auto r = std::make_unique<Satir>();
  r->set_name("satir" + std::to_string(i));
  r->index = i;
  r->id = whole(row.value("id", Json()));
  r->score = whole(row.value("score", Json()));
  const float h = lay.row_h - 8.0f;
  r->set_position(Vec2(0, BASLIK_H + 6.0f + lay.row_h * i));
  r->set_size(Vec2(lay.tw, h));
  const int place = _places(rows)[i];
  const bool first = place == 1;
  // An id of 0 is what a missing id reads as, so it must not mark a row as this player's own.
  const bool own = r->id == my_id && my_id != 0;
  // The size follows the row height: a 68 row leaves `h` 60 and gives 28, while a 46 row leaves
  // 38, works out at 18 and is raised to 20.
  const int fs = std::clamp(static_cast<int>(0.48f * h), 20, 30);

  auto* frame = fill_parent(r->make_child<eng::Panel>());
  frame->set_name("cerceve");
  std::shared_ptr<eng::StyleBoxFlat> s;
  // First place takes precedence over the own-row frame, so a winning player sees gold here. Every
  // row sharing first place gets it.
  if (first) {
    s = UI::flat(Color(0.22f, 0.16f, 0.04f, 0.95f), GOLD, UI::R_ORTA, with_alpha(GOLD, 0.45f));
    s->set_border_width_all(3);
  } else if (own) {
    s = UI::flat(with_alpha(UI::YUZEY_2, 0.92f), TEAL, UI::R_ORTA);
    s->set_border_width_all(3);
  } else {
    s = Ekran::row_style();
  }
  frame->add_theme_stylebox_override("panel", s);

  auto* clip = fill_parent(r->make_child<eng::Control>());
  clip->set_name("parlama");
  clip->set_clip_contents(true);
  r->clip = clip;

  // Rank badge: a disc with the place number.
  const float bs = std::min(54.0f, h - 10.0f);
  const bool medal = place <= 3;
  // The colour goes by place and not by row index: in a draw both leaders get gold, and the next
  // row, at place 3, gets bronze.
  const Color disc = place == 1 ? GOLD : place == 2 ? SILVER : place == 3 ? BRONZE : GREY;
  auto* badge = r->make_child<eng::Panel>();
  badge->set_name("rozet");
  badge->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto bstyle = UI::flat(disc, medal ? disc.lightened(0.45f) : disc.lightened(0.2f), bs / 2.0f,
                         medal ? with_alpha(disc, 0.5f) : Color(0, 0, 0, 0));
  bstyle->set_border_width_all(medal ? 3.0f : 2.0f);
  badge->add_theme_stylebox_override("panel", bstyle);
  badge->set_position(Vec2(14.0f + (RANK_W - bs) / 2.0f, (h - bs) / 2.0f));
  badge->set_size(Vec2(bs, bs));
  auto* num = badge->add_child(UI::title(std::to_string(place), static_cast<int>(0.9f * fs),
                                         medal ? UI::METIN_KOYU : Color(1, 1, 1), true));
  fill_parent(num);
  num->set_vertical_alignment(eng::VAlign::CENTER);
  num->set_auto_translate(false);
  if (medal) num->set_outline(0, Color(0, 0, 0, 0));
  r->badge = badge;

  // Name: a player's name is never a key of the translation tables.
  const Color name_col = first ? GOLD.lightened(0.3f) : own ? TEAL : UI::METIN;
  auto* name = r->add_child(UI::title(text_of(row, "name", "?"), fs, name_col));
  name->set_name("ad");
  name->set_auto_translate(false);
  name->set_vertical_alignment(eng::VAlign::CENTER);
  name->set_text_overrun_behavior(eng::OverrunBehavior::TRIM_ELLIPSIS);
  name->set_clip_contents(true);
  name->set_position(Vec2(14.0f + RANK_W + 10.0f, 0));
  name->set_size(Vec2(std::max(10.0f, lay.name_w), h));
  // A player marked as having left keeps the row, with the name at half strength.
  if (flag(row, "left")) anim::set_alpha(name, 0.5f);

  // One cell per game.
  const Json p = row.value("p", Json::array());
  float x = 14.0f + RANK_W + 10.0f + lay.name_w + 10.0f;
  for (std::size_t j = 0; j < games.size(); ++j) {
    // A missing, short or malformed points list reads as 0 for the games it does not cover, so
    // each row has a cell under each column.
    const int v = p.is_array() && j < p.size() ? whole(p[j]) : 0;
    // Only gains need a sign added, since `to_string` already writes the minus. Zero is drawn
    // smaller and grey.
    const std::string t = v > 0 ? "+" + std::to_string(v) : std::to_string(v);
    const Color c = v > 0 ? GREEN : v < 0 ? RED : GRAY;
    auto* cell = r->add_child(UI::title(t, v == 0 ? static_cast<int>(0.8f * fs) : fs, c, true));
    cell->set_name("hucre" + std::to_string(j));
    cell->set_auto_translate(false);
    cell->set_vertical_alignment(eng::VAlign::CENTER);
    cell->set_position(Vec2(x, 0));
    cell->set_size(Vec2(lay.col_w, h));
    anim::set_alpha(cell, 0);
    r->cells.emplace_back(cell);
    x += lay.col_w + 10.0f;
  }

  // Total, counting up during the show.
  auto* box = r->make_child<eng::Panel>();
  box->set_name("toplam");
  box->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto tstyle = UI::flat(Color(0.05f, 0.05f, 0.04f, 0.9f), UI::AMBER, 10);
  tstyle->set_border_width_all(2);
  box->add_theme_stylebox_override("panel", tstyle);
  // After the loop `x` is one gap past the last column, the same place where the header puts
  // "TOPLAM".
  box->set_position(Vec2(x, 5));
  box->set_size(Vec2(TOTAL_W, h - 10));
  // The label starts at "0"; the real total waits in `r->score`.
  auto* total = box->add_child(UI::title("0", static_cast<int>(1.15f * fs), first ? GOLD.lightened(0.4f) : Color(1, 1, 1), true));
  fill_parent(total);
  total->set_vertical_alignment(eng::VAlign::CENTER);
  total->set_auto_translate(false);
  anim::set_alpha(box, 0);
  r->total = total;

  anim::set_alpha(r.get(), 0);
  // The row is hidden as well as transparent, so the table opens without any rows until they are
  // revealed.
  r->hide();
  return r;
}

void MacSonu::_build_buttons() {
  // Placed by hand: the row is known before it first shows, so a press never finds a button
  // where a container has not yet put it.
  auto* btns = make_child<eng::Control>();
  btns->set_name("dugmeler");
  btns->set_mouse_filter(eng::MouseFilter::IGNORE);
  btns->set_position(lay.btn_pos);
  btns->set_size(lay.btn_size);
  auto* cikis = btns->add_child(UI::button("ÇIKIŞ", "ikincil", UI::BTN_H, 24, "geri", CIKIS_W));
  cikis->set_name("cikis");
  cikis->set_rect(eng::Rect2(Vec2(0, 0), Vec2(CIKIS_W, UI::BTN_H)));
  auto* tekrar = btns->add_child(UI::button("TEKRAR OYNA", "ana", UI::BTN_H, 28, "oyna", TEKRAR_W));
  tekrar->set_name("tekrar");
  tekrar->set_rect(eng::Rect2(Vec2(CIKIS_W + BTN_ARA, 0), Vec2(TEKRAR_W, UI::BTN_H)));
  eng::Ref<MacSonu> self = this;
  cikis->pressed.connect(this, [self] {
    if (MacSonu* m = self.get()) m->_choose(false);
  });
  tekrar->pressed.connect(this, [self] {
    if (MacSonu* m = self.get()) m->_choose(true);
  });
  _back_btn = cikis;
  _again_btn = tekrar;
  _btns = btns;
  btns->hide();
  anim::set_alpha(btns, 0);
  // Tests for zero or more, so a countdown that has already run out still gets its badge.
  if (_donus >= 0) {
    _badge = UI::badge_on(tekrar, 0, 34);
    _update_badge();
  }
}

void MacSonu::_choose(bool again_chosen) {
  // The two buttons and the back key all end here, and this latch lets only the first choice
  // through. It is set before the signal goes out, so a handler that leads back here cannot emit a
  // second one.
  if (_chosen) return;
  _chosen = true;
  if (_back_btn) _back_btn->set_disabled(true);
  if (_again_btn) _again_btn->set_disabled(true);
  // Emitting comes last, with no member touched afterwards, because the owner may react by freeing
  // the screen.
  if (again_chosen) again.emit();
  else back.emit();
}

void MacSonu::_update_badge() {
  if (!_badge) return;
  // Rounds up, so 4.2 s left shows 5 and 0.3 s shows 1; 0 appears only when the time is over. The
  // badge is written only when this number changes, and `_badge_shown` starts at -1 so that the
  // first call always writes.
  const int shown = _donus > 0 ? static_cast<int>(std::ceil(_donus)) : 0;
  if (shown == _badge_shown) return;
  _badge_shown = shown;
  UI::set_badge(_badge.get(), shown);
}

void MacSonu::_process(double delta) {
  if (_donus > 0) {
    // Stops at exactly 0, since a negative value would mean that there is no countdown. Reaching
    // zero only updates the badge; no choice is made here.
    _donus = std::max(0.0, _donus - delta);
    _update_badge();
  }
  if (_falling) {
    _drop_clock += delta;
    // Progress is a fraction from 0 to 1, so a press in mid-fall shortens the remaining part
    // without making the crown jump. The whole fall takes 0.85 s, or 0.2 s when fast.
    _fall_t = std::min(1.0, _fall_t + delta / (_fast ? 0.2 : 0.85));
    if (_crown && _model) {
      const float e = _bounce(static_cast<float>(_fall_t));
      // Read anew each frame, so the crown still meets the head if the model moves during the
      // fall.
      const Vec3 target = _crown_target();
      _crown->set_position(_drop_from + (target - _drop_from) * e);
      const float t = static_cast<float>(_fall_t);
      // Two full turns unwind to the model's own heading while the tilt eases from 0.6 to 0.12
      // radians. Halfway, one turn is left and the tilt is 0.36.
      const float yaw = _model->get_rotation().y + (1.0f - t) * 4.0f * eng::PI<float>;
      _crown->set_rotation(Vec3(0.0f, yaw, 0.6f * (1.0f - t) + 0.12f * t));
    }
    // Cleared after the crown is placed, so the frame that reaches 1 still sets its final
    // position.
    if (_fall_t >= 1.0) _falling = false;
  } else if (_crown && !_crown_landed && _crown->is_visible()) {
    // Once the fall is over the clock keeps running until the landing is recorded, so the measured
    // time includes any delay between the two.
    _drop_clock += delta;
  }
}

void MacSonu::_gui_input(const eng::GuiEvent& e) {
  const bool press = (e.type == eng::GuiEvent::MOUSE_BUTTON || e.type == eng::GuiEvent::TOUCH) && e.pressed;
  if (!press) return;
  // A press does not skip the show but speeds up what is left of it, and the flag stays set. Once
  // the show is done, presses are still accepted but change nothing.
  if (!_done) _fast = true;
  accept_event();
}
