// The leaderboard: the reset clock, the podium and rows, the own place, the request timers and the
// offline state.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/i18n.h"
#include "engine/core/time.h"
#include "engine/core/tree.h"
#include "engine/core/user_args.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "scripts/online/account.h"
#include "scripts/menus/liderlik.h"
#include "scripts/core/profile.h"

namespace {

using Json = nlohmann::json;

// Drives a real Liderlik screen inside a scene tree, feeds it hand-built server records and reads
// the result back from its nodes. The fixture owns the tree and puts an Account and a Profile in
// it; a test calls open() to add the screen, then passes kayit() records to _doldur or lets frames
// run for the timers. Helpers walk the node tree for label texts, podium names and sent requests.
// They skip nodes queued for deletion, since one screen is redrawn several times within a test.
template <class T>
void collect(eng::Node* n, std::vector<T*>& out) {
  if (auto* t = dynamic_cast<T*>(n)) out.push_back(t);
  for (eng::Node* c : n->get_children()) collect(c, out);
}

// A label queued for deletion may still hang in the tree after a redraw, so it is left out;
// otherwise text from the previous record would count as shown.
std::vector<std::string> texts(eng::Node* n) {
  std::vector<eng::Label*> ls;
  collect(n, ls);
  std::vector<std::string> out;
  for (auto* l : ls)
    if (!l->is_queued_for_deletion()) out.push_back(l->get_text());
  return out;
}

bool shows(eng::Node* n, const std::string& t) {
  for (const auto& s : texts(n))
    if (s == t) return true;
  return false;
}

// Unix time of a wall-clock moment at UTC+3.
std::int64_t at(int y, int mo, int d, int h, int mi, int s = 0) {
  eng::DateTime dt;
  dt.year = y;
  dt.month = mo;
  dt.day = d;
  dt.hour = h;
  dt.minute = mi;
  dt.second = s;
  // The fields are read as UTC and then moved back three hours: Monday 00:00 at UTC+3 becomes
  // Sunday 21:00 UTC.
  return eng::unix_from_utc_datetime(dt) - 3 * 3600;
}

TEST(LiderlikSaat, CountsDownToMondayAtUtcPlusThree) {
  eng::TranslationServer::get().set_locale("tr");
  // The next reset is Monday 4 January 2027, 00:00. Thursday noon is 3 days 12 hours before it,
  // and Sunday 22:30 is 1:30 before it, shown as a clock because less than a day remains. At the
  // reset itself a full week is shown, not zero.
  struct Case {
    std::int64_t t;
    const char* shown;
  } cases[] = {
      {at(2026, 12, 31, 12, 0), "3g 12s"},   // Thursday 12:00
      {at(2027, 1, 3, 22, 30), "01:30"},     // Sunday 22:30
      {at(2027, 1, 4, 0, 0, 0), "7g 00s"},   // Monday 00:00:00
  };
  for (const auto& c : cases) EXPECT_EQ(Liderlik::_kalan(c.t), c.shown);
}

// Points fall with the place: for n = 3 they are 3000, 2000 and 1000. A benim of 0 means the
// player has no place.
Json kayit(int n, int benim) {
  Json liste = Json::array();
  for (int i = 1; i <= n; ++i)
    liste.push_back({{"sira", i}, {"ad", "Oyuncu" + std::to_string(i)}, {"handle", "o" + std::to_string(i)},
                     {"puan", 1000 * (n - i + 1)}, {"seviye", 3}});
  return {{"t", "liderlik"}, {"liste", liste}, {"benim_sira", benim}, {"benim_puan", 40}, {"aktif_sayi", 0}};
}

struct LiderlikTest : ::testing::Test {
  eng::SceneTree tree;
  Account* a = nullptr;
  Profile* p = nullptr;
  Liderlik* l = nullptr;

  void SetUp() override {
    eng::UserArgs::set_user_args({});
    eng::TranslationServer::get().set_locale("tr");
    a = tree.get_root()->add_child(std::make_unique<Account>());
    p = tree.get_root()->add_child(std::make_unique<Profile>());
  }
  // The account and profile pointers are set before add_child, so the screen has them when it
  // enters the tree. The tree owns the screen; l only borrows it.
  void open() {
    auto s = std::make_unique<Liderlik>();
    s->account = a;
    s->profile = p;
    l = tree.get_root()->add_child(std::move(s));
    tree.iteration(0.01);
  }
  // Steps of 0.05 s, the count cut to a whole number: 8.1 s is 162 frames, and less than 0.05 s
  // runs none.
  void run(double s) {
    for (int i = 0; i < static_cast<int>(s * 20); ++i) tree.iteration(0.05);
  }
  // The sent list keeps growing during a test, so callers take a count first and compare against
  // it.
  int requests() const {
    int n = 0;
    for (const Json& d : a->sent)
      if (d.value("t", "") == "liderlik") ++n;
    return n;
  }
  std::vector<std::string> podium_names() const {
    std::vector<std::string> out;
    for (eng::Node* c : l->kursu()->get_children()) {
      if (c->is_queued_for_deletion()) continue;
      for (eng::Node* ch : c->get_children())
        if (auto* lb = dynamic_cast<eng::Label*>(ch); lb && lb->get_name() == "ad") out.push_back(lb->get_text());
    }
    return out;
  }
};

// The cases run on one screen, each drawn over the last. With ten records three go to the podium
// and places 4 to 10 make the seven rows; missing podium places show a dash.
TEST_F(LiderlikTest, PodiumRowsAndOwnPlace) {
  open();
  struct Case {
    int n, benim;
    std::vector<std::string> podium;  // second, first, third
    int rows;
    const char* block;
    const char* own;
    const char* own_line;
  } cases[] = {
      {0, 0, {"—", "—", "—"}, 0, "İLK SIRA BOŞ!", "—", "Sıralama için maç oyna"},
      {2, 0, {"Oyuncu2", "Oyuncu1", "—"}, 0, "SIRALAMA YENİ BAŞLIYOR", "—", "Sıralama için maç oyna"},
      {10, 12, {"Oyuncu2", "Oyuncu1", "Oyuncu3"}, 7, "", "12", "Haftanın 12. oyuncususun"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    l->_doldur(kayit(c.n, c.benim));
    EXPECT_EQ(podium_names(), c.podium);
    int rows = 0;
    for (eng::Node* ch : l->liste()->get_children())
      if (!ch->is_queued_for_deletion() && ch->get_name().rfind("satir", 0) == 0) ++rows;
    EXPECT_EQ(rows, c.rows);
    // An empty block text means there is no notice to look for.
    if (*c.block) {
      EXPECT_TRUE(shows(l->liste(), c.block));
    }
    EXPECT_TRUE(shows(l->ben(), c.own));
    EXPECT_TRUE(shows(l->ben(), c.own_line));
  }
  EXPECT_TRUE(shows(l->liste(), "4"));
  EXPECT_TRUE(shows(l->liste(), "10"));
  // Steps of the podium in screen order: 180, 240, 140.
  std::vector<float> steps;
  for (eng::Node* c : l->kursu()->get_children()) {
    if (c->is_queued_for_deletion()) continue;
    for (eng::Node* ch : c->get_children())
      if (ch->get_name() == "basamak") steps.push_back(dynamic_cast<eng::Control*>(ch)->get_custom_minimum_size().y);
  }
  EXPECT_EQ(steps, (std::vector<float>{180, 240, 140}));
  // Only the first record drawn comes in staggered.
  EXPECT_EQ(l->stagger_sayisi(), 1);
}

TEST_F(LiderlikTest, PodiumStepsShowTheServersPlacesSoEqualPointsShareOne) {
  open();
  // Places as the server ranks them; a step without a place falls back to its podium place.
  const std::pair<std::vector<int>, std::vector<std::string>> cases[] = {
      {{1, 2, 3}, {"2", "1", "3"}},
      {{1, 1, 3}, {"1", "1", "3"}},
      {{1, 2, 2}, {"2", "1", "2"}},
      {{0, 0, 0}, {"2", "1", "3"}},
  };
  // Places are given in list order but read in screen order, second, first, third: {1, 2, 2}
  // therefore reads "2", "1", "2".
  for (const auto& [places, shown] : cases) {
    Json d = kayit(3, 0);
    for (std::size_t i = 0; i < places.size(); ++i) d["liste"][i]["sira"] = places[i];
    l->_doldur(d);
    std::vector<std::string> steps;
    for (eng::Node* c : l->kursu()->get_children()) {
      if (c->is_queued_for_deletion()) continue;
      if (eng::Node* b = c->find_child("basamak"))
        if (auto* num = dynamic_cast<eng::Label*>(b->find_child("yer"))) steps.push_back(num->get_text());
    }
    EXPECT_EQ(steps, shown) << testing::PrintToString(places);
  }
}

TEST_F(LiderlikTest, OfflineAfterEightSecondsThenRequestsEveryThreeWhileConnected) {
  open();
  EXPECT_EQ(l->durum(), "yukleniyor");
  EXPECT_TRUE(shows(l, "Sıralama yükleniyor…"));
  run(8.1);
  EXPECT_EQ(l->durum(), "cevrimdisi");
  EXPECT_TRUE(shows(l, "İnternet bağlantısı yok"));
  a->connected = true;
  // Counted after connecting, so whatever was asked during the offline wait stays out of the
  // comparison.
  const int before = requests();
  EXPECT_EQ(l->bekle(), 8);
  run(3.0);
  EXPECT_EQ(l->bekle(), 11);
  EXPECT_EQ(requests(), before + 1);
  l->_doldur(kayit(4, 0));
  EXPECT_EQ(l->durum(), "siralama");
  // The periodic refresh was due long ago: it goes out on the first frame, then every 8 s.
  const int drawn = requests();
  run(0.05);
  EXPECT_EQ(requests(), drawn + 1);
  // 7.5 s after the refresh is still short of the 8 s period; the further second takes it to 8.5 s
  // and lets exactly one more out.
  run(7.5);
  EXPECT_EQ(requests(), drawn + 1);
  run(1.0);
  EXPECT_EQ(requests(), drawn + 2);
}

TEST_F(LiderlikTest, ActiveTabHidesTheFooterAndAsksAgain) {
  open();
  Json d = kayit(3, 0);
  // The count differs from the one-entry list on purpose: the tab caption must show 5, taken from
  // this field and not from the list's length.
  d["aktif_sayi"] = 5;
  d["aktif"] = Json::array({{{"ad", "Ece"}, {"handle", "ece"}, {"oyunda", true}}});
  l->_doldur(d);
  const int before = requests();
  // No frame runs between the tab change and the count, so the request has to go out within this
  // call.
  l->_sekme_sec("aktif");
  EXPECT_EQ(requests(), before + 1);
  EXPECT_FALSE(l->ben()->is_visible());
  EXPECT_TRUE(shows(l, "OYUNDA"));
  EXPECT_TRUE(shows(l, "AKTİF  5"));
  EXPECT_EQ(podium_names(), (std::vector<std::string>{"Oyuncu2", "Oyuncu1", "Oyuncu3"}));
}

}  // namespace
