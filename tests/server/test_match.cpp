// Whole matches played by scripted clients: the chalkboard, the circuit repair, bot fill,
// drops and rejoins, and the telephone.
#include "tests/server/helpers.h"

namespace volkaro::test {
namespace {

class Match : public RoomServerTest {
 protected:
  // Host and guest in a fresh room, the guest ready.
  void two_players(const std::string& extra = "") {
    code_ = fresh_code();
    a_ = join(code_, "Ayse", true, extra);
    b_ = join(code_, "Burak", false);
    ASSERT_TRUE(a_.c && b_.c);
    b_->send({{"t", "hazir"}, {"on", true}});
    ASSERT_TRUE(wait_entry(*a_.c, b_.welcome["id"].get<int>(), "r", true));
  }
  int id(Joined& j) { return j.welcome["id"].get<int>(); }

  std::string code_;
  Joined a_, b_;
};

TEST_F(Match, ChalkboardGameReachesResultAndMatchEnd) {
  two_players();
  a_->send({{"t", "basla"}, {"oyunlar", {"tahta"}}, {"hiz", 0.05}});
  ASSERT_TRUE(a_->expect("basladi"));
  ASSERT_TRUE(b_->expect("basladi"));
  auto ga = a_->expect("gizli", 6.0);
  auto gb = b_->expect("gizli", 6.0);
  ASSERT_TRUE(ga && gb);
  EXPECT_EQ((*ga)["task"], "tahta");
  EXPECT_EQ((*ga)["round"], 1);
  EXPECT_EQ((*ga)["hedef"], 1);
  EXPECT_NE((*ga)["yazan"].get<bool>(), (*gb)["yazan"].get<bool>());  // exactly one writer
  Joined& writer = (*ga)["yazan"].get<bool>() ? a_ : b_;
  Joined& guesser = (*ga)["yazan"].get<bool>() ? b_ : a_;
  auto st = writer->expect("oyun");
  ASSERT_TRUE(st);
  EXPECT_EQ((*st)["phase"], "anons");
  EXPECT_EQ((*st)["title"], "KARA TAHTA");
  EXPECT_EQ((*st)["writer"], id(writer));
  EXPECT_EQ((*st)["players"].size(), 2u);
  EXPECT_TRUE(st->contains("kalan") && st->contains("kalan_ms"));

  // The guesser may not write during the announcement; the writer may.
  guesser->send({{"t", "karar"}, {"v", "erken"}});
  writer->send({{"t", "karar"}, {"v", " Kilit "}});
  auto ack = writer->expect("karar_alindi");
  ASSERT_TRUE(ack);
  EXPECT_EQ((*ack)["ne"], "kelime");
  guesser->pump(0.1);
  EXPECT_FALSE(guesser->take("karar_alindi"));
  // Too short and too long words are refused.
  writer->send({{"t", "karar"}, {"v", "K"}});
  writer->send({{"t", "karar"}, {"v", "KELIMEKELIMEKELIME"}});
  writer->pump(0.1);
  EXPECT_FALSE(writer->take("karar_alindi"));

  ASSERT_TRUE(wait_phase(*guesser.c, "telefon"));
  guesser->send({{"t", "karar"}, {"v", "kilit"}});  // Turkish upper case: KİLİT == KİLİT
  ASSERT_TRUE(guesser->expect("karar_alindi"));

  auto sw = writer->expect("sonuc", 6.0);
  auto sg = guesser->expect("sonuc", 6.0);
  ASSERT_TRUE(sw && sg);
  EXPECT_EQ((*sg)["task"], "tahta");
  EXPECT_EQ((*sg)["round"], 1);
  EXPECT_EQ((*sg)["rounds"], 1);
  EXPECT_EQ((*sg)["word"], "Kilit");
  EXPECT_EQ((*sg)["writer_name"], &writer == &a_ ? "Ayse" : "Burak");
  EXPECT_EQ((*sg)["ben"]["guess"], "kilit");
  EXPECT_NE((*sg)["ben"]["msg"].get<std::string>().find("+2"), std::string::npos);
  EXPECT_NE((*sw)["ben"]["msg"].get<std::string>().find("+3"), std::string::npos);

  auto bitti = guesser->expect("bitti", 3.0);
  ASSERT_TRUE(bitti);
  EXPECT_EQ((*bitti)["winner"], id(writer));
  EXPECT_EQ((*bitti)["rounds"], 1);
  ASSERT_EQ((*bitti)["oyunlar"].size(), 1u);
  EXPECT_EQ((*bitti)["oyunlar"][0]["task"], "tahta");
  EXPECT_EQ((*bitti)["oyunlar"][0]["ad"], "KARA TAHTA");
  ASSERT_EQ((*bitti)["table"].size(), 2u);
  EXPECT_EQ((*bitti)["table"][0]["score"], 3);
  EXPECT_EQ((*bitti)["table"][1]["score"], 2);
  EXPECT_EQ((*bitti)["table"][1]["p"], json::array({2}));
  EXPECT_FALSE((*bitti)["table"][0]["left"].get<bool>());
  // Back in the lobby, both on the match-end screen until they play again.
  EXPECT_TRUE(wait_entry(*guesser.c, id(writer), "ms", true));
  EXPECT_TRUE(wait_entry(*writer.c, id(guesser), "ms", true));
  guesser->send({{"t", "tekrar"}});
  EXPECT_TRUE(wait_entry(*writer.c, id(guesser), "ms", false));
}

// The board of a player shows someone else's box: plug by what the other player's board says.
std::vector<std::pair<std::string, std::string>> plugs(const json& reader_secret, const json& owner_secret) {
  std::vector<std::pair<std::string, std::string>> out;
  for (auto& row : reader_secret["sema"]) {
    std::string colour = row[0];
    std::string sembol = row[1] == "N" ? owner_secret["semboller"][row[2].get<int>() - 1].get<std::string>()
                                       : row[2].get<std::string>();
    out.emplace_back(colour, sembol);
  }
  return out;
}

TEST_F(Match, CircuitGameIsRepairedThroughEachOthersBoards) {
  two_players();
  a_->send({{"t", "basla"}, {"oyunlar", {"devre"}}, {"hiz", 0.2}});
  auto ga = a_->expect("gizli", 6.0);
  auto gb = b_->expect("gizli", 6.0);
  ASSERT_TRUE(ga && gb);
  EXPECT_EQ((*ga)["task"], "devre");
  EXPECT_EQ((*ga)["hak"], 3);
  EXPECT_EQ((*ga)["adim_sayisi"], 4);
  EXPECT_EQ((*ga)["kablolar"].size(), 4u);
  EXPECT_EQ((*ga)["semboller"].size(), 4u);
  EXPECT_EQ((*ga)["yardim_ad"], "Burak");  // Ayşe reads Burak's box and the other way round
  EXPECT_EQ((*gb)["yardim_ad"], "Ayse");
  EXPECT_EQ((*ga)["sema"].size(), 4u);
  EXPECT_EQ((*ga)["tahta"].get<std::string>().rfind("ŞEMA: Burak", 0), 0u);
  auto st = a_->expect("oyun", 3.0);
  ASSERT_TRUE(st);
  EXPECT_EQ((*st)["toplam"], 2);
  // Wait for the work phase.
  ASSERT_TRUE(wait_phase(*b_.c, "calisma"));

  // Burak plugs his cables by Ayşe's board; the lever before all steps is ignored.
  b_->send({{"t", "karar"}, {"v", {{"islem", "salter"}}}});
  auto moves = plugs(*ga, *gb);
  for (size_t i = 0; i < moves.size(); ++i) {
    b_->send({{"t", "karar"}, {"v", {{"islem", "bagla"}, {"renk", moves[i].first}, {"sembol", moves[i].second}}}});
    auto ev = b_->expect("devre");
    ASSERT_TRUE(ev);
    EXPECT_EQ((*ev)["olay"], "adim");
    EXPECT_EQ((*ev)["adim"], static_cast<int>(i) + 1);
    EXPECT_EQ((*ev)["hazir"].get<bool>(), i == 3);
  }
  b_->send({{"t", "karar"}, {"v", {{"islem", "salter"}}}});
  auto tamir = b_->expect("devre");
  ASSERT_TRUE(tamir);
  EXPECT_EQ((*tamir)["olay"], "tamir");
  auto yardim = a_->expect("devre");
  ASSERT_TRUE(yardim);
  EXPECT_EQ((*yardim)["olay"], "yardim");
  EXPECT_EQ((*yardim)["kim"], "Burak");
  auto durum = a_->expect("devre_durum");
  ASSERT_TRUE(durum);
  EXPECT_EQ((*durum)["onarilan"], 1);
  EXPECT_EQ((*durum)["toplam"], 2);

  // Ayşe makes one wrong plug first, then the right ones.
  auto mine = plugs(*gb, *ga);
  std::string wrong_socket;
  for (auto& s : (*ga)["semboller"])
    if (s != mine[0].second) wrong_socket = s;
  a_->send({{"t", "karar"}, {"v", {{"islem", "bagla"}, {"renk", mine[0].first}, {"sembol", wrong_socket}}}});
  auto yanlis = a_->expect("devre");
  ASSERT_TRUE(yanlis);
  EXPECT_EQ((*yanlis)["olay"], "yanlis");
  EXPECT_EQ((*yanlis)["hak"], 2);
  for (auto& m : mine)
    a_->send({{"t", "karar"}, {"v", {{"islem", "bagla"}, {"renk", m.first}, {"sembol", m.second}}}});
  a_->send({{"t", "karar"}, {"v", {{"islem", "salter"}}}});
  auto sa = a_->expect("sonuc", 4.0);
  ASSERT_TRUE(sa);
  EXPECT_TRUE((*sa)["hepsi"].get<bool>());
  EXPECT_EQ((*sa)["onarilan"], 2);
  EXPECT_EQ((*sa)["toplam"], 2);
  EXPECT_EQ((*sa)["ilk_ad"], "Burak");
  auto bitti = a_->expect("bitti", 3.0);
  ASSERT_TRUE(bitti);
  EXPECT_EQ((*bitti)["winner"], id(b_));
  EXPECT_EQ((*bitti)["table"][0]["score"], 6);  // 3 + 1 for the first, + 2 for Ayşe's box read
  EXPECT_EQ((*bitti)["table"][1]["score"], 5);
}

TEST_F(Match, BotFillCompletesTheRoomAndBotsTakePart) {
  std::string code = fresh_code();
  auto a = join(code, "Solo", true, "gor=arkadas&max=4&botla=1");
  ASSERT_TRUE(a.c);
  a->send({{"t", "basla"}, {"oyunlar", {"devre", "bilinmeyen"}}, {"hiz", 0.05}});
  ASSERT_TRUE(a->expect("basladi"));
  auto list = a->expect("oyuncular");
  ASSERT_TRUE(list);
  ASSERT_EQ((*list)["players"].size(), 4u);
  std::set<int> cells;
  int bots = 0;
  for (auto& e : (*list)["players"]) {
    cells.insert(e["cell"].get<int>());
    if (e["bot"].get<bool>()) {
      ++bots;
      EXPECT_TRUE(e["r"].get<bool>());
      EXPECT_EQ(e["name"].get<std::string>().rfind("Bot ", 0), 0u);
    }
  }
  EXPECT_EQ(bots, 3);
  EXPECT_EQ(cells.size(), 4u);
  auto g = a->expect("gizli", 6.0);
  ASSERT_TRUE(g);
  EXPECT_EQ((*g)["yardim_ad"], "Solo");  // a lone human reads their own box
  // The bots' boxes repair themselves; nothing else ends the game until the timer.
  auto s = a->expect("sonuc", 10.0);
  ASSERT_TRUE(s);
  EXPECT_EQ((*s)["onarilan"], 3);
  EXPECT_EQ((*s)["toplam"], 4);
  auto bitti = a->expect("bitti", 3.0);
  ASSERT_TRUE(bitti);
  EXPECT_EQ((*bitti)["table"].size(), 4u);
  EXPECT_EQ((*bitti)["oyunlar"].size(), 1u);  // the unknown game was dropped
  // The fill bots leave with the match.
  auto after = a->expect("oyuncular");
  ASSERT_TRUE(after);
  EXPECT_EQ((*after)["players"].size(), 1u);
}

TEST_F(Match, DropAndRejoinWithinTheWindowRestoresTheSeat) {
  two_players();
  a_->send({{"t", "basla"}, {"oyunlar", {"tahta"}}, {"hiz", 2.0}});
  ASSERT_TRUE(b_->expect("basladi"));
  std::string token = b_.welcome["tekrar"];
  int bid = id(b_);
  int bcell = b_.welcome["cell"];
  b_->cut();
  a_->clear();
  auto info = a_->expect("bilgi", 3.0);
  ASSERT_TRUE(info);
  EXPECT_EQ((*info)["bag"], "koptu");
  EXPECT_TRUE(wait_entry(*a_.c, bid, "kopuk", true));

  auto back = join(code_, "Burak", false, "tekrar=" + token, 5, b_.hesap);
  ASSERT_TRUE(back.c && !back.welcome.is_null());
  EXPECT_TRUE(back.welcome["geri"].get<bool>());
  EXPECT_TRUE(back.welcome["started"].get<bool>());
  EXPECT_EQ(back.welcome["id"], bid);
  EXPECT_EQ(back.welcome["cell"], bcell);
  EXPECT_NE(back.welcome["tekrar"], token);
  auto geri = a_->expect("bilgi");
  ASSERT_TRUE(geri);
  EXPECT_EQ((*geri)["bag"], "geri");
  // After the first game starts, "durum" answers with the state and the secret.
  ASSERT_TRUE(back->expect("gizli", 6.0));
  back->clear();
  back->send({{"t", "durum"}});
  EXPECT_TRUE(back->expect("oyun"));
  EXPECT_TRUE(back->expect("gizli"));
  // An old token no longer works: a stranger with it just joins as a late spectator.
  auto stranger = join(code_, "Sahte", false, "tekrar=" + token);
  ASSERT_TRUE(stranger.c && !stranger.welcome.is_null());
  EXPECT_NE(stranger.welcome["id"], bid);
  EXPECT_FALSE(stranger.welcome.contains("geri"));
}

TEST_F(Match, LobbyDropRemovesThePlayerAtOnce) {
  two_players();
  b_->cut();
  auto left = a_->expect("ayrildi");
  ASSERT_TRUE(left);
  EXPECT_EQ((*left)["id"], id(b_));
}

TEST_F(Match, TelephoneRingsConnectsAndHangsUp) {
  two_players();
  // No phones in the lobby.
  a_->send({{"t", "ara"}, {"to", id(b_)}});
  ASSERT_TRUE(a_->expect("kapandi"));
  a_->send({{"t", "basla"}, {"oyunlar", {"tahta"}}, {"hiz", 2.0}});
  ASSERT_TRUE(a_->expect("gizli", 6.0));
  ASSERT_TRUE(b_->expect("gizli", 6.0));
  a_->clear();
  b_->clear();
  a_->send({{"t", "ara"}, {"to", 55}});
  ASSERT_TRUE(a_->expect("kapandi"));  // nobody has that id
  a_->send({{"t", "ara"}, {"to", id(b_)}});
  auto ring = b_->expect("caliyor");
  ASSERT_TRUE(ring);
  EXPECT_EQ((*ring)["from"], id(a_));
  auto zil = a_->expect("zil");
  ASSERT_TRUE(zil);
  EXPECT_EQ((*zil)["cell"], b_.welcome["cell"]);
  EXPECT_TRUE((*zil)["on"].get<bool>());
  // A third party cannot answer for the callee.
  a_->send({{"t", "cevap"}});
  a_->pump(0.1);
  EXPECT_FALSE(a_->take("baglandi"));
  b_->send({{"t", "cevap"}});
  auto ca = a_->expect("baglandi");
  auto cb = b_->expect("baglandi");
  ASSERT_TRUE(ca && cb);
  EXPECT_EQ((*ca)["with"], id(b_));
  EXPECT_EQ((*cb)["with"], id(a_));
  a_->clear();
  a_->send({{"t", "hatlar"}});
  auto lines = a_->expect("hatlar");
  ASSERT_TRUE(lines);
  EXPECT_EQ((*lines)["ids"].size(), 2u);
  a_->send({{"t", "kapat"}});
  EXPECT_TRUE(b_->expect("kapandi"));
}

}  // namespace
}  // namespace volkaro::test
