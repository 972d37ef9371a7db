// The quests and achievements screen: frame, tabs, the streak row, the countdown, the goal rows and
// the claims.
#include "scripts/store/gorevler.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/time.h"
#include "engine/core/tween.h"
#include "engine/ui/button.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "scripts/core/profile.h"
#include "scripts/online/account.h"
#include "scripts/online/account_records.h"
#include "scripts/ui/dil.h"
#include "scripts/ui/ekran.h"
#include "scripts/ui/ui.h"
#include "scripts/ui/ui_anim.h"

namespace {

using Color = eng::Color;
using Vec2 = eng::Vec2;
using Json = nlohmann::json;

// Takes the colour by value, so shared constants such as UI::YESIL stay unchanged.
Color with_alpha(Color c, float a) {
  c.a = a;
  return c;
}

// A label showing a text already translated and filled in (or the server's own).
std::unique_ptr<eng::Label> fixed(const std::string& text, int size, const Color& c, bool title = false) {
  auto l = title ? UI::title("", size, c) : UI::label("", size, c);
  l->set_auto_translate(false);
  l->set_text(text);
  return l;
}

// The key is translated first and the result becomes the format string, so each translation must
// keep a single %d. Text beyond 159 bytes is cut off.
std::string fmt(const char* f, int a) {
  char buf[160];
  std::snprintf(buf, sizeof buf, Dil::t(f).c_str(), a);
  return buf;
}
// As fmt, but translations must keep two %d in the same order, since the arguments are matched by
// position.
std::string fmt2(const char* f, int a, int b) {
  char buf[160];
  std::snprintf(buf, sizeof buf, Dil::t(f).c_str(), a, b);
  return buf;
}

// The sort key for achievements: claimable ones get 2, claimed ones -1, and the rest their share
// of the target, so 3 of 4 gives 0.75. Negative progress counts as 0 and a target below 1 as 1,
// which also rules out dividing by zero.
float rank_of(const kayit::Gorev& g) {
  if (g.alindi) return -1.0f;
  if (g.alinabilir()) return 2.0f;
  return static_cast<float>(std::max(0, g.ilerleme)) / static_cast<float>(std::max(1, g.hedef));
}

}  // namespace

// --- pure rules ----------------------------------------------------------------------------------

std::array<Gorevler::Gun, 7> Gorevler::gunler(int seri, bool ready) {
  seri = std::max(0, seri);
  // With a streak of 3 and a reward waiting, today is day 4: days 1 to 3 are done and 5 to 7 are
  // to come. Once claimed, the last done day equals the streak itself. A longer streak with a
  // reward waiting stays on day 7, and a streak of 0 with nothing waiting leaves all seven to
  // come.
  const int today = ready ? std::min(7, seri + 1) : seri;
  std::array<Gun, 7> out{};
  for (int d = 1; d <= 7; ++d) {
    if (d < today || (d == today && !ready)) out[d - 1] = Gun::DONE;
    else if (d == today && ready) out[d - 1] = Gun::TODAY;
    else out[d - 1] = Gun::COMING;
  }
  return out;
}

// Gives the time left until midnight at UTC+3 as hours, minutes and seconds. For unix_s = 0 the
// local time is 03:00, so 86400 - 10800 = 75600 seconds remain and the text is "21:00:00". Exactly
// at midnight it reads "24:00:00".
std::string Gorevler::kalan_yaz(std::int64_t unix_s) {
  std::int64_t s = (unix_s + 3 * 3600) % 86400;
  // The remainder of a negative number is negative in C++, so times before 1970 are shifted back
  // into the day.
  if (s < 0) s += 86400;
  const std::int64_t left = 86400 - s;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", static_cast<int>(left / 3600), static_cast<int>(left / 60 % 60),
                static_cast<int>(left % 60));
  return buf;
}

// Works on a copy, so the positions in the caller's list stay as they were. Entries of equal rank,
// such as all the claimed ones, keep the order of the record. Anything other than an array gives
// an empty list.
Json Gorevler::sirali(const Json& basarimlar) {
  Json out = basarimlar.is_array() ? basarimlar : Json::array();
  std::stable_sort(out.begin(), out.end(), [](const Json& a, const Json& b) {
    return rank_of(kayit::Gorev::oku(a)) > rank_of(kayit::Gorev::oku(b));
  });
  return out;
}

int Gorevler::alinabilir_sayisi(const Json& liste) {
  int n = 0;
  if (liste.is_array())
    for (const Json& d : liste) n += kayit::Gorev::oku(d).alinabilir() ? 1 : 0;
  return n;
}

// Account::saat, when set, counts in milliseconds and takes precedence over the system clock; the
// division brings both to seconds.
std::int64_t Gorevler::_now() const {
  if (Account::saat) return static_cast<std::int64_t>(Account::saat() / 1000);
  return static_cast<std::int64_t>(eng::unix_time());
}

// --- frame ---------------------------------------------------------------------------------------

void Gorevler::_enter_tree() {
  eng::CanvasLayer::_enter_tree();
  // _kok doubles as the mark that the screen is built, so entering the tree again adds nothing.
  if (_kok) return;
  Ekran::Kayit k = Ekran::screen_in(this, [this] { _close(); }, tab == 1 ? "BAŞARIMLAR" : "GÖREVLER", "gorev");
  _kok = k.kok;
  _baslik = k.baslik;
  _back_btn = k.geri;
  eng::Ref<Gorevler> self(this);
  UI::geri_tusu(_kok, [self] {
    if (self) self->_close();
  });
  auto* gem = k.bar_sag->add_child(UI::counter("elmas", "0", 40));
  gem->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  _gem_label = dynamic_cast<eng::Label*>(gem->get_meta_node("label"));
  if (_gem_label) {
    _gem_label->set_auto_translate(false);
    _gem_label->add_theme_color_override("font_color", UI::ELMAS);
  }

  auto* col = k.govde->make_child<eng::VBoxContainer>();
  col->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  col->set_separation(UI::B_M);
  auto* tabs_c = col->make_child<eng::HBoxContainer>();
  tabs_c->set_alignment(eng::BoxAlignment::CENTER);
  _sekme_satiri = tabs_c->make_child<eng::HBoxContainer>();
  _sekme_satiri->set_name("sekmeler");
  _sekme_satiri->set_separation(UI::B_S);
  _sekme_satiri->set_custom_minimum_size(Vec2(600, UI::DOKUNMA));

  auto* row = col->make_child<eng::HBoxContainer>();
  row->set_alignment(eng::BoxAlignment::CENTER);
  row->set_v_size_flags(eng::SIZE_EXPAND_FILL);
  _panel = row->add_child(UI::panel(Vec2(0, 0), 16));
  _panel->set_name("pano");
  eng::Control* govde = k.govde;
  auto size_panel = [this, govde] {
    // The panel follows the body's width less 32, up to 1100: a body of 900 gives 868 and one of
    // 1400 gives 1100. The inner maximum keeps the width from going negative before the first
    // layout.
    if (_panel) _panel->set_custom_minimum_size(Vec2(std::min(1100.0f, std::max(0.0f, govde->get_size().x - 32)), 0));
  };
  govde->resized.connect(this, size_panel);
  // The signal reports later changes, so the first width is set by hand.
  size_panel();
  _scroll = _panel->make_child<eng::ScrollContainer>();
  _scroll->horizontal_scroll_mode = eng::ScrollMode::DISABLED;
  UI::touch_scroll(_scroll);
  _liste = _scroll->make_child<eng::VBoxContainer>();
  _liste->set_name("liste");
  _liste->set_separation(12);
  _liste->set_h_size_flags(eng::SIZE_EXPAND_FILL);

  if (auto* a = account.get())
    a->economy_changed.connect(this, [self] {
      // A new account record rebuilds the whole list without the entrance animation, so updates
      // arriving while the player reads do not replay it.
      if (self) self->_build(false);
    });
  _build(true);
  Ekran::intro(_kok, k.govde);
}

void Gorevler::_process(double) {
  // Frees the controls detached by the last rebuild. They are not freed inside _build, because the
  // handler of one of those buttons may be what called it.
  _eski.clear();
  // The countdown label exists only on the quests tab; _build sets the pointer to null for the
  // other one.
  if (!_sayac) return;
  std::string t = kalan_yaz(_now());
  // The text changes once a second, so on the frames between the label is left alone.
  if (t != _sayac_metni) {
    _sayac_metni = t;
    _sayac->set_text(t);
  }
}

void Gorevler::_select_tab(int t) {
  if (t == tab || _closing) return;
  tab = t;
  _build(true, 0.05f);
}

void Gorevler::_close() {
  // Covers a second request during the closing animation as well as a node that is already being
  // deleted from elsewhere.
  if (!_kok || _closing || is_queued_for_deletion()) return;
  _closing = true;
  eng::Ref<Gorevler> self(this);
  Ekran::outro(_kok, [self] {
    // The closed signal goes out after the animation, just before the node is queued for deletion,
    // so listeners hear of it once the screen has left.
    if (!self) return;
    self->closed.emit();
    self->queue_free();
  });
}

// --- build ---------------------------------------------------------------------------------------

void Gorevler::_build(bool anim, float adim) {
  if (!_liste) return;
  ++builds;
  // Without an account the record is an empty object, and the tabs show their loading state.
  const Json eco = account ? account->eco : Json::object();
  kayit::Eco e{eco};
  if (_baslik) {
    // The title changes with the tab, so it is written already translated and must not be
    // translated again.
    _baslik->set_auto_translate(false);
    _baslik->set_text(Dil::t(tab == 1 ? "BAŞARIMLAR" : "GÖREVLER"));
  }
  if (_gem_label) _gem_label->set_text(Ekran::sayi(e.elmas(profile ? profile->gems : 0)));

  // The tabs, with their claimable counts.
  for (eng::Node* c : _sekme_satiri->get_children()) _eski.push_back(_sekme_satiri->remove_child(c));
  // Both lists are counted whichever tab is open, so the badge on the other tab stays current.
  const int counts[2] = {alinabilir_sayisi(e.gorevler()), alinabilir_sayisi(e.basarimlar())};
  const char* names[2] = {"GÖREVLER", "BAŞARIMLAR"};
  const char* icons[2] = {"gorev", "basarim"};
  for (int t = 0; t < 2; ++t) {
    auto* b = _sekme_satiri->add_child(UI::tab(names[t], t == tab, icons[t]));
    b->set_name(t == 0 ? "sekme_gorev" : "sekme_basarim");
    b->set_custom_minimum_size(Vec2(280, UI::DOKUNMA));
    b->set_h_size_flags(eng::SIZE_EXPAND_FILL);
    if (counts[t] > 0) UI::badge_on(b, counts[t]);
    eng::Ref<Gorevler> self(this);
    b->pressed.connect(this, [self, t] {
      if (self) self->_select_tab(t);
    });
    _sekmeler[t] = b;
  }

  for (eng::Node* c : _liste->get_children()) _eski.push_back(_liste->remove_child(c));
  _satirlar.clear();
  // These pointers belong to the rows just detached. They have to be cleared because _process
  // frees those rows on the next frame and would then write to a dead label.
  _gunluk_btn = nullptr;
  _sayac = nullptr;
  _sayac_metni.clear();
  if (tab == 0) {
    _streak_row();
    _quests_tab();
  } else {
    _achievements_tab();
  }
  if (anim) Ekran::stagger(_liste, adim);
}

void Gorevler::_streak_row() {
  // Whether the reward is waiting comes from the profile, while the length of the streak comes
  // from the account record. Either source may be absent: no profile means nothing to claim, no
  // account means a streak of 0.
  const bool ready = profile && profile->daily_available();
  const int seri = account ? kayit::Eco{account->eco}.seri() : 0;
  auto* box = _liste->add_child(Ekran::row_box(ready ? UI::YESIL : Color(0, 0, 0, 0), {16, 12, 16, 12}));
  box->set_name("seri");
  auto* row = box->make_child<eng::HBoxContainer>();
  row->set_separation(UI::B_M);
  row->add_child(UI::icon("gift", 76))->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  auto* txt = row->make_child<eng::VBoxContainer>();
  txt->set_custom_minimum_size(Vec2(170, 0));
  txt->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  txt->add_child(UI::title("GÜNLÜK ÖDÜL", 22, UI::METIN));
  if (seri > 0) txt->add_child(fixed(fmt("Seri: %d gün", seri), UI::FS_KUCUK, UI::METIN_SOLUK));
  else txt->add_child(UI::label("Her gün gir, ödül büyüsün", UI::FS_KUCUK, UI::METIN_SOLUK));

  // Kept in a member, and read below to choose each day's colours and content.
  _gun_durum = gunler(seri, ready);
  auto* days = row->make_child<eng::HBoxContainer>();
  days->set_name("gunler");
  days->set_separation(6);
  days->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  days->set_alignment(eng::BoxAlignment::CENTER);
  for (int d = 1; d <= 7; ++d) {
    const Gun g = _gun_durum[d - 1];
    auto* p = days->make_child<eng::PanelContainer>();
    p->set_name("gun_" + std::to_string(d));
    p->set_custom_minimum_size(Vec2(70, 76));
    p->set_mouse_filter(eng::MouseFilter::IGNORE);
    Color label_c = UI::METIN_SOLUK;
    std::shared_ptr<eng::StyleBoxFlat> s;
    if (g == Gun::DONE) {
      s = UI::flat(with_alpha(UI::YESIL, 0.16f), with_alpha(UI::YESIL, 0.6f), 12);
      label_c = UI::YESIL;
    } else if (g == Gun::TODAY) {
      s = UI::flat(with_alpha(UI::AMBER, 0.22f), UI::AMBER, 12, with_alpha(UI::AMBER, 0.5f));
      s->shadow_size = 8;
      label_c = UI::AMBER;
    } else {
      s = UI::flat(Color(0, 0, 0, 0.4f), UI::CIZGI, 12);
    }
    s->set_border_width_all(2);
    s->content_margin = {2, 4, 2, 4};
    p->add_theme_stylebox_override("panel", s);
    auto* c = p->make_child<eng::VBoxContainer>();
    c->set_alignment(eng::BoxAlignment::CENTER);
    c->set_separation(2);
    c->set_mouse_filter(eng::MouseFilter::IGNORE);
    auto* dl = c->add_child(fixed(fmt("%d. GÜN", d), UI::FS_KUCUK - 2, label_c, true));
    dl->set_horizontal_alignment(eng::HAlign::CENTER);
    // A finished day shows a tick in place of its reward; today and the days to come show what
    // gun_odulu gives for them.
    if (g == Gun::DONE) {
      auto* ok = c->add_child(fixed("✓", 30, UI::YESIL, true));
      ok->set_horizontal_alignment(eng::HAlign::CENTER);
    } else {
      auto* r = c->add_child(Ekran::reward(gun_odulu(d), 24));
      r->set_alignment(eng::BoxAlignment::CENTER);
    }
    if (g == Gun::TODAY) Ekran::pulse(p, 1.06f, 0.6f);
  }
  if (ready) {
    auto* b = row->add_child(UI::button("AL", "yesil", UI::DOKUNMA, UI::FS_ORTA, "", 120));
    b->set_name("gunluk_al");
    b->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
    _gunluk_btn = b;
    eng::Ref<Gorevler> self(this);
    eng::Ref<eng::Button> br(b);
    b->pressed.connect(this, [self, br] {
      if (!self || !br) return;
      // Disabled before the claim so that a second tap cannot claim again. It is not enabled again
      // here; a fresh button appears when a rebuild still finds the reward available.
      br->set_disabled(true);
      if (self->profile) self->profile->claim_daily();
    });
  }
}

void Gorevler::_quests_tab() {
  auto* head = _liste->make_child<eng::HBoxContainer>();
  head->set_name("baslik");
  head->set_separation(UI::B_S);
  auto* t = head->add_child(UI::title("GÜNLÜK GÖREVLER", UI::FS_ORTA, UI::AMBER));
  t->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  auto* y = head->add_child(UI::label("Yenilenmesine", UI::FS_KUCUK, UI::METIN_SOLUK));
  y->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  _sayac = head->add_child(fixed("", UI::FS_ORTA, UI::METIN, true));
  _sayac->set_name("sayac");
  // Filled in at once so the label is not blank until the next frame, and remembered so that
  // _process can tell when the text has changed.
  _sayac_metni = kalan_yaz(_now());
  _sayac->set_text(_sayac_metni);

  const Json list = account ? kayit::Eco{account->eco}.gorevler() : Json::array();
  // An empty list shows the loading notice, with a hint about going online if there is no account
  // or no connection. The next economy_changed rebuilds the tab with whatever has arrived.
  if (list.empty()) {
    const bool online = account && account->connected;
    auto* d = _liste->add_child(Ekran::durum("gorev", "Görevler yükleniyor…",
                                             online ? "" : "İnternete bağlanınca bugünün görevleri gelir.", true));
    d->set_custom_minimum_size(Vec2(0, 300));
    return;
  }
  // The index is the quest's place in the record, and _claim sends it along with the key, so this
  // list must not be reordered before the rows are made.
  for (std::size_t i = 0; i < list.size(); ++i) _liste->add_child(_goal_row(list[i], static_cast<int>(i), false, false));
}

void Gorevler::_achievements_tab() {
  const Json list = account ? kayit::Eco{account->eco}.basarimlar() : Json::array();
  if (list.empty()) {
    const bool online = account && account->connected;
    auto* d = _liste->add_child(
        Ekran::durum("basarim", "Başarımlar yükleniyor…", online ? "" : "İnternete bağlanınca başarımların gelir.", true));
    d->set_custom_minimum_size(Vec2(0, 300));
    return;
  }
  int claimed = 0;
  // The bar counts claimed achievements, not reached ones: with 12 in the list and 3 claimed it
  // stands at a quarter, even if others are ready to claim.
  for (const Json& d : list) claimed += kayit::Gorev::oku(d).alindi ? 1 : 0;
  const int total = static_cast<int>(list.size());
  auto* head = _liste->make_child<eng::HBoxContainer>();
  head->set_name("baslik");
  head->set_separation(UI::B_S);
  head->add_child(UI::icon("basarim", 44))->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  auto* bar = head->add_child(UI::progress(static_cast<float>(claimed) / std::max(1, total), 300, 34,
                                           fmt2("%d / %d ALINDI", claimed, total)));
  bar->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  bar->set_name("toplam");
  if (bar->caption()) bar->caption()->set_auto_translate(false);

  auto* grid = _liste->make_child<eng::GridContainer>();
  grid->set_name("izgara");
  grid->set_columns(2);
  grid->add_theme_constant_override("h_separation", 12);
  grid->add_theme_constant_override("v_separation", 12);
  grid->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  const Json sorted = sirali(list);
  // sirali has changed the order, so each entry's place in the original record is found again by
  // comparing the whole value. If two entries are identical, the later place is used.
  for (const Json& d : sorted) {
    int i = 0;
    for (std::size_t j = 0; j < list.size(); ++j)
      if (list[j] == d) i = static_cast<int>(j);
    auto* r = grid->add_child(_goal_row(d, i, true, true));
    r->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  }
}

std::unique_ptr<eng::PanelContainer> Gorevler::_goal_row(const Json& d, int i, bool narrow, bool achievement) {
  const kayit::Gorev g = kayit::Gorev::oku(d);
  // The floor of 1 protects the division for the bar, while the text shows the target as received.
  // Progress is capped for display, so 12 of 10 reads "10 / 10" with a full bar.
  const int hedef = std::max(1, g.hedef);
  const int shown = std::min(std::max(0, g.ilerleme), g.hedef);
  const bool claimable = g.alinabilir();
  auto box = Ekran::row_box(claimable ? UI::YESIL : Color(0, 0, 0, 0), {14, 10, 14, 10});
  box->set_name("satir_" + std::to_string(i));
  box->set_custom_minimum_size(Vec2(0, 96));
  auto* row = box->make_child<eng::HBoxContainer>();
  row->set_separation(UI::B_M);

  auto* ib = row->make_child<eng::PanelContainer>();
  ib->set_custom_minimum_size(Vec2(72, 72));
  ib->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  ib->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto is = UI::flat(Color(0, 0, 0, 0.45f), g.alindi ? UI::CIZGI : with_alpha(UI::AMBER, 0.5f), 14);
  is->set_border_width_all(2);
  ib->add_theme_stylebox_override("panel", is);
  auto* ic = ib->add_child(UI::icon(achievement ? "basarim" : "gorev", 56));
  ic->set_h_size_flags(eng::SIZE_SHRINK_CENTER);
  ic->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  // The icon stays dim until the target is reached; a reached achievement keeps its full colours
  // after it is claimed.
  if (achievement && g.ilerleme < g.hedef) ic->set_modulate(Color(0.55f, 0.55f, 0.55f, 1));

  auto* mid = row->make_child<eng::VBoxContainer>();
  mid->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  mid->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  mid->set_separation(4);
  auto* name = mid->add_child(fixed(g.ad, 22, g.alindi ? UI::METIN_SOLUK : UI::METIN, true));
  name->set_text_overrun_behavior(eng::OverrunBehavior::TRIM_ELLIPSIS);
  if (!g.aciklama.empty()) {
    auto* a = mid->add_child(fixed(g.aciklama, UI::FS_KUCUK, UI::METIN_SOLUK));
    a->set_text_overrun_behavior(eng::OverrunBehavior::TRIM_ELLIPSIS);
  }
  auto* bar = mid->add_child(UI::progress(static_cast<float>(shown) / hedef, narrow ? 150.0f : 300.0f, 30,
                                          std::to_string(shown) + " / " + std::to_string(g.hedef)));
  bar->set_name("ilerleme");
  bar->set_h_size_flags(eng::SIZE_SHRINK_BEGIN);

  const float cell_w = narrow ? 150.0f : 176.0f;
  auto* cell = row->make_child<eng::CenterContainer>();
  cell->set_custom_minimum_size(Vec2(cell_w, UI::DOKUNMA));
  cell->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  // The raw panel pointer stays valid after the panel is handed to the list, up to the next
  // _build, which clears these records. The button stays null unless the row can be claimed.
  Satir s{g.k, i, g.ilerleme, g.hedef, g.alindi, nullptr, box.get()};
  if (g.alindi) {
    auto* c = cell->make_child<eng::HBoxContainer>();
    c->set_separation(6);
    c->add_child(fixed("✓", 30, UI::YESIL, true));
    c->add_child(UI::label("ALINDI", UI::FS_KUCUK, UI::METIN_SOLUK))->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
    box->set_modulate(Color(1, 1, 1, 0.75f));
  } else if (claimable) {
    // In the narrow achievement cells, languages other than Turkish get the amount alone, so a
    // reward of 50 reads "+50" instead of "AL  +50" in translation.
    std::string text = (narrow && !Dil::tr_mi()) ? "+" + std::to_string(g.odul) : fmt("AL  +%d", g.odul);
    auto* b = cell->add_child(UI::button("AL  +%d", "yesil", UI::DOKUNMA, narrow ? 20 : 22, "elmas", cell_w));
    b->set_name("al");
    // Automatic translation is switched off before the final text is set, because that text is
    // already translated and has its number filled in.
    if (auto* l = UI::label_of(b)) l->set_auto_translate(false);
    UI::set_button_text(b, text);
    Ekran::pulse(b, 1.05f, 0.55f);
    s.button = b;
    eng::Ref<Gorevler> self(this);
    eng::Ref<eng::Button> br(b);
    // Copied for the handler, since g ends with this function while the button lives on.
    const std::string k = g.k;
    b->pressed.connect(this, [self, br, i, k, achievement] {
      if (self && br) self->_claim(br.get(), i, k, achievement);
    });
  } else {
    // Not yet claimable: the reward is shown without a button, so there is nothing to press.
    auto* pill = cell->make_child<eng::PanelContainer>();
    auto ps = UI::flat(Color(0, 0, 0, 0.5f), UI::CIZGI, 40);
    ps->content_margin = {12, 4, 14, 4};
    pill->add_theme_stylebox_override("panel", ps);
    pill->set_mouse_filter(eng::MouseFilter::IGNORE);
    pill->add_child(Ekran::reward(g.odul, 32));
  }
  // Rows are recorded in the order shown. On the achievements tab that differs from the index
  // stored in each, which is the place in the account record.
  _satirlar.push_back(s);
  return box;
}

// Claims are not awaited: the pressed button stays disabled until the next record rebuilds the list.
void Gorevler::_claim(eng::Button* b, int i, const std::string& k, bool achievement) {
  // A disabled button means a claim has already been made from this row, so a repeated call sends
  // nothing.
  if (!b || b->is_disabled()) return;
  b->set_disabled(true);
  Account* a = account.get();
  // Without an account nothing is sent, and the button stays disabled until the list is rebuilt.
  if (!a) return;
  // An achievement is named by its key alone, while a quest needs both its place in the day's list
  // and its key.
  if (achievement) a->send({{"t", "basarim_al"}, {"k", k}});
  else a->send({{"t", "gorev_al"}, {"i", i}, {"k", k}});
}
