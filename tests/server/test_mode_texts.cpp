// The texts the servers show to players come as translation pieces as well as plain Turkish, and
// every piece's key has its English in the game's table.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/i18n.h"
#include "server/account/texts.h"
#include "server/modes/mode.h"
#include "tests/support/test_env.h"

namespace volkaro::server {
namespace {

// A room of humans whose clock the test moves; what the game sends is kept.
class ScriptedHost : public ModeHost {
 public:
  double t = 0;
  std::mt19937_64 gen{7};
  std::vector<json> sent;
  std::set<int> bots;
  double now() const override { return t; }
  double scale() const override { return 1.0; }
  std::mt19937_64& rng() override { return gen; }
  void send(int, const json& m) override { sent.push_back(m); }
  void broadcast(const json& m) override { sent.push_back(m); }
  void state_changed() override {}
  void resend_secret(int) override {}
  std::string name_of(int id) const override { return "Oyuncu" + std::to_string(id); }
  bool is_bot(int id) const override { return bots.count(id) > 0; }
  bool is_seated(int) const override { return true; }
  int score_of(int) const override { return 0; }
  std::optional<std::pair<int, double>> call_of(int) const override { return std::nullopt; }
  std::optional<Position> position_of(int) const override { return std::nullopt; }
};

const eng::Translation& english() {
  static const eng::Translation table = [] {
    std::string error;
    auto t = eng::load_po(test::source_dir() + "/assets/ceviri/en.po", &error);
    EXPECT_TRUE(t.has_value()) << error;
    return t ? *t : eng::Translation{};
  }();
  return table;
}

// The Turkish text the pieces stand for, as the client builds it: pieces joined by one space,
// "{n}" filled with the piece's arguments.
std::string turkish_of(const json& pieces) {
  std::string out;
  for (const json& p : pieces) {
    std::string text;
    if (p.is_string()) {
      text = p.get<std::string>();
    } else {
      text = p[0].get<std::string>();
      for (std::size_t i = 0; i < p[1].size(); ++i) {
        const std::string mark = "{" + std::to_string(i) + "}";
        const json& a = p[1][i];
        text.replace(text.find(mark), mark.size(), a.is_string() ? a.get<std::string>() : a.dump());
      }
    }
    out += (out.empty() ? "" : " ") + text;
  }
  return out;
}

// Each piece's key is in the English table, and the pieces say what the plain text says.
void expect_pieces_match(const json& ben, const std::string& what) {
  ASSERT_TRUE(ben.contains("msg_k")) << what << ": " << ben.dump();
  ASSERT_TRUE(ben["msg_k"].is_array() && !ben["msg_k"].empty()) << what;
  for (const json& p : ben["msg_k"]) {
    const std::string key = p.is_string() ? p.get<std::string>() : p[0].get<std::string>();
    EXPECT_NE(english().get_message(key), nullptr) << what << ": no English for \"" << key << "\"";
  }
  EXPECT_EQ(turkish_of(ben["msg_k"]), ben["msg"].get<std::string>()) << what;
}

// A chalkboard game of three humans (1 writes) played to its end with the given word and guesses.
struct TahtaCase {
  const char* name;
  std::string word;
  std::map<int, std::string> guesses;
};

TEST(ModeTexts, ChalkboardResultsCarryPiecesWithEnglish) {
  const TahtaCase cases[] = {
      {"no word", "", {}},
      {"target met", "ELMA", {{2, "elma"}, {3, "KAPI"}}},
      {"target missed", "ELMA", {{2, "ARMUT"}, {3, "KAPI"}}},
      {"both knew", "ELMA", {{2, "ELMA"}, {3, "ELMA"}}},
  };
  for (const auto& c : cases) {
    ScriptedHost h;
    auto mode = make_tahta();
    mode->begin(h, {1, 2, 3});
    h.t = 7;
    mode->tick(h);  // into the telephone phase
    // The writer is one of the three at random: everyone else guesses.
    int writer = 0;
    for (int id : {1, 2, 3})
      if (mode->secret(id)["yazan"] == true) writer = id;
    ASSERT_NE(writer, 0);
    if (!c.word.empty()) mode->decide(h, writer, c.word);
    int g = 2;
    for (int id : {1, 2, 3}) {
      if (id == writer) continue;
      auto it = c.guesses.find(g++);
      if (it != c.guesses.end()) mode->decide(h, id, it->second);
    }
    for (int id : {1, 2, 3}) expect_pieces_match(mode->result_for(id), std::string(c.name) + ", player " + std::to_string(id));
  }
}

TEST(ModeTexts, CircuitResultsCarryPiecesWithEnglish) {
  // Player 1 repairs, player 2 burns the box out, player 3 does nothing.
  ScriptedHost h;
  auto mode = make_devre();
  mode->begin(h, {1, 2, 3});
  h.t = 7;
  mode->tick(h);
  auto wiring = [&](int id) {
    // The schematic of `id` hangs on some reader's board.
    for (int r : {1, 2, 3}) {
      const json s = mode->secret(r);
      if (s["yardim_ad"] == h.name_of(id)) return s["sema"];
    }
    return json::array();
  };
  const json sema1 = wiring(1);
  const json box1 = mode->secret(1);
  ASSERT_EQ(sema1.size(), 4u);
  for (const json& row : sema1) {
    std::string sembol = row[1] == "S" ? row[2].get<std::string>()
                                       : box1["semboller"][row[2].get<int>() - 1].get<std::string>();
    mode->decide(h, 1, {{"islem", "bagla"}, {"renk", row[0]}, {"sembol", sembol}});
  }
  mode->decide(h, 1, {{"islem", "salter"}});
  // Three wrong plugs burn box 2: the first cable into every socket but its own.
  const json sema2 = wiring(2);
  const json box2 = mode->secret(2);
  const std::string cable = sema2[0][0].get<std::string>();
  const std::string right = sema2[0][1] == "S" ? sema2[0][2].get<std::string>()
                                               : box2["semboller"][sema2[0][2].get<int>() - 1].get<std::string>();
  for (const json& s : box2["semboller"])
    if (s != right) mode->decide(h, 2, {{"islem", "bagla"}, {"renk", cable}, {"sembol", s}});
  for (int id : {1, 2, 3}) expect_pieces_match(mode->result_for(id), "player " + std::to_string(id));
  EXPECT_NE(mode->result_for(1)["msg"].get<std::string>().find("ilk sen"), std::string::npos);
  // Player 2's box burnt, though reading player 1's schematic earned points.
  EXPECT_EQ(mode->result_for(2)["msg"].get<std::string>().rfind("Sigortan yandı.", 0), 0u);
  EXPECT_EQ(mode->result_for(3)["msg"], "Sigortanı tamir edemedin.");
}

TEST(ModeTexts, EscapeRefusalsAndResultsCarryPiecesWithEnglish) {
  ScriptedHost h;
  auto mode = make_kacis();
  mode->begin(h, {1, 2});
  h.t = 9;
  mode->tick(h);  // into the play phase
  ASSERT_EQ(mode->phase(), "kacis");
  // Nobody stands anywhere yet and holds nothing: every decision is refused with a text.
  for (const json& v : {json{{"ara", "yatak"}}, json{{"ara", "tavan"}}, json{{"vida", true}}, json{{"klozet", true}},
                        json{{"kaz", {0, 0}}}, json{{"yukari", {-20, 0}}}, json{{"yap", "kurek"}},
                        json{{"kukla", true}}, json{{"kukla", false}},
                        json{{"ver", {{"kime", 2}, {"esya", "caki"}}}}, json{{"zipla", true}}}) {
    h.sent.clear();
    mode->decide(h, 1, v);
    ASSERT_EQ(h.sent.size(), 1u) << v.dump();
    const json& red = h.sent[0];
    EXPECT_EQ(red["tur"], "red") << v.dump();
    ASSERT_TRUE(red["m_k"].is_array() && red["m_k"].size() == 1u) << red.dump();
    EXPECT_EQ(red["m_k"][0], red["m"]);
    EXPECT_NE(english().get_message(red["m"].get<std::string>()), nullptr) << red.dump();
  }
  for (int id : {1, 2}) expect_pieces_match(mode->result_for(id), "player " + std::to_string(id));
}

TEST(ModeTexts, EveryAccountTextHasItsEnglishInTheGamesTable) {
  for (std::string_view key : account::text_keys()) {
    EXPECT_NE(english().get_message(key), nullptr) << "no English for \"" << key << "\"";
  }
}

}  // namespace
}  // namespace volkaro::server
