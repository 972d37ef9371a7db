// Voice as the root scene drives it: whom it hears and which forms it sends follow the room's
// player list, and a silent microphone is reported once, in this system's own words.
#include <gtest/gtest.h>

#include "scripts/player/hud.h"
#include "scripts/online/net.h"
#include "scripts/audio/voice.h"
#include "tests/scripts/main_fixture.h"

namespace {

using volkaro::test::StartedMain;
using Json = nlohmann::json;

struct VoiceRoom : StartedMain {};

TEST_F(VoiceRoom, PlayerListSetsTheOldClientRuleAndTheIdsVoiceHears) {
  Voice* v = main->voice.get();
  ASSERT_TRUE(v && main->net);
  main->net->my_id = 2;
  struct Case {
    Json players;
    bool eski;
  } cases[] = {
      {Json::array({{{"id", 1}, {"sv", 5}}, {{"id", 2}, {"sv", 5}}}), false},
      {Json::array({{{"id", 1}, {"sv", 4}}, {{"id", 2}, {"sv", 5}}}), true},
      {Json::array({{{"id", 1}}, {{"id", 2}, {"sv", 5}}}), true},  // no version counts as 1
      {Json::array({{{"id", 1}, {"sv", 1}, {"bot", true}}, {{"id", 2}, {"sv", 5}}}), false},
  };
  for (const auto& c : cases) {
    main->net->players = c.players;
    main->Main::_on_players_changed();
    EXPECT_EQ(v->eski_var, c.eski) << c.players.dump();
  }
  EXPECT_EQ(v->_ben, 2);
  EXPECT_EQ(v->_oda, (std::set<int>{1, 2}));
  // A frame from the room's other player counts; one from a stranger does not.
  v->start();
  Voice::Bytes f(641, 100);
  f[0] = 1;
  v->receive(f);
  f[0] = 7;
  v->receive(f);
  EXPECT_EQ(v->received_packets, 1);
}

TEST_F(VoiceRoom, ASilentMicrophoneIsReportedOnceWithTheDesktopText) {
  Voice* v = main->voice.get();
  ASSERT_TRUE(v);
  int reports = 0;
  std::string tur;
  v->mik_sorun.connect([&](const std::string& t) {
    ++reports;
    tur = t;
  });
  v->start();
  // No frames at all: a restart every 1.5 s, the report at the third, once.
  for (int i = 0; i < 150; ++i) v->adim_giris(0.1);
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(tur, "sessiz");
  EXPECT_GE(v->_yeniden_sayi, 6);
  ASSERT_TRUE(main->hud);
  ASSERT_FALSE(main->hud->toasts.empty());
  const auto& last = main->hud->toasts.back();
  EXPECT_NE(last.text.find("Ses ayarlarında giriş aygıtını"), std::string::npos) << last.text;
  EXPECT_EQ(last.text.find("Windows"), std::string::npos);
  // Frames of zeros from a desktop microphone keep it quiet: only missing frames count.
  v->_sifir_t = 0;
  v->_send_chunk(Voice::Chunk(Voice::CHUNK, 0.0f));
  EXPECT_EQ(v->_sifir_t, 0.0);
}

TEST_F(VoiceRoom, ResamplerCarriesItsPositionAcrossBuffers) {
  Voice* v = main->voice.get();
  // 48 kHz frames of a ramp, cut into uneven buffers: the output is the ramp at half the rate
  // with no step at the joins.
  std::vector<eng::Vec2> all;
  for (int i = 0; i < 4800; ++i) all.push_back(eng::Vec2(static_cast<float>(i), static_cast<float>(i)));
  Voice::Chunk out;
  std::size_t at = 0;
  for (std::size_t n : {7u, 1000u, 333u, 1u, 2459u, 1000u}) {
    std::vector<eng::Vec2> part(all.begin() + static_cast<std::ptrdiff_t>(at), all.begin() + static_cast<std::ptrdiff_t>(at + n));
    v->ornek_indir(part, 48000.0f, out);
    at += n;
  }
  ASSERT_GE(out.size(), 2390u);
  for (std::size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], 2.0f * i, 1e-3) << i;
}

}  // namespace
