// The voice engine: the 8-bit codec, the packet forms and the tick, the gate, the limiter, the
// receive sorting, the jitter targets, tick gaps, the robot voice, the telephone band, the muffle
// and the frames the network may hand it (any length, unknown or own ids, test sources).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/audio/audio_server.h"
#include "engine/audio/opus_codec.h"
#include "engine/core/tree.h"
#include "scripts/audio/voice.h"

namespace {

using Bytes = Voice::Bytes;
using Chunk = Voice::Chunk;
constexpr double PI = 3.14159265358979323846;

Chunk flat(float v) { return Chunk(Voice::CHUNK, v); }
Chunk sine(double hz, float amp, int n = Voice::CHUNK, int rate = Voice::RATE) {
  Chunk c(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) c[i] = amp * static_cast<float>(std::sin(2 * PI * hz * i / rate));
  return c;
}
float rms(const std::vector<float>& v) {
  double e = 0;
  for (float x : v) e += static_cast<double>(x) * x;
  return v.empty() ? 0.0f : static_cast<float>(std::sqrt(e / v.size()));
}
Bytes opus_packet(eng::VeskOpusKodlayici& enc, const Chunk& c) { return enc.kodla(c); }
Bytes ticked(int id, int tick, const Bytes& opus) {
  Bytes b{static_cast<std::uint8_t>(id), 199, 2, static_cast<std::uint8_t>(tick & 0xff),
          static_cast<std::uint8_t>((tick >> 8) & 0xff)};
  b.insert(b.end(), opus.begin(), opus.end());
  return b;
}

// A voice node in a bare tree, on a stepped clock, with its output caught (a device that the test
// drains by hand) unless `real_output`.
struct VoiceTest : ::testing::Test {
  eng::SceneTree tree;
  Voice* v = nullptr;
  std::int64_t now = 10000;
  std::vector<Bytes> sent;
  std::vector<std::vector<eng::Vec2>> out;
  int buffered = 0;
  bool real_output = false;

  void SetUp() override {
    auto& a = eng::AudioServer::get();
    a.reset(48000.0f);
    for (const char* b : {"Muzik", "Efekt", "Ortam", "Ses"}) a.add_bus_named(b);
    v = tree.get_root()->make_child<Voice>();
    v->saat = [this] { return now; };
    v->packet_ready.connect([this](const Bytes& b) { sent.push_back(b); });
    if (!real_output) {
      v->cikis_dolu = [this] { return buffered; };
      v->cikis_bos = [this] { return 14400 - buffered; };
      v->cikis_yaz = [this](const std::vector<eng::Vec2>& f) {
        out.push_back(f);
        buffered += Voice::CHUNK;
      };
    }
    v->start();
    v->set_room_ids({1, 2, 3, 4, 9}, 9);
  }
  // Settles the adaptive noise floor near zero with silent chunks (the gate stays closed).
  void quiet(int n = 40) {
    for (int i = 0; i < n; ++i) v->_send_chunk(flat(0.0f));
  }
};

TEST_F(VoiceTest, EightBitCodecMatchesTheLaw) {
  struct Enc {
    float x;
    int byte;
  } enc[] = {{0.001f, 5}, {0.01f, 29}, {0.1f, 75}, {0.5f, 111}, {-0.5f, 239}, {1.0f, 127}, {-0.00001f, 128},
             {0.0f, 0},   {2.0f, 127}, {-3.0f, 255}};
  for (const auto& e : enc) EXPECT_EQ(Voice::eski_kodla(e.x), e.byte) << e.x;
  EXPECT_NEAR(Voice::eski_coz(111), 0.4953f, 0.0001f);
  EXPECT_FLOAT_EQ(Voice::eski_coz(0), 0.0f);
  EXPECT_FLOAT_EQ(Voice::eski_coz(128), 0.0f);
  EXPECT_FLOAT_EQ(Voice::eski_coz(127), 1.0f);
  EXPECT_NEAR(Voice::eski_coz(1), 0.000175f, 0.000002f);
  EXPECT_NEAR(Voice::eski_coz(239), -0.4953f, 0.0001f);
}

TEST_F(VoiceTest, SoftLimiterBendsAboveTheKneeAndStaysUnderTheCeiling) {
  struct Case {
    float in, want, tol;
  } cases[] = {{0.3f, 0.3f, 0}, {0.6f, 0.6f, 0}, {-0.6f, -0.6f, 0}, {1.0f, 0.850f, 0.001f}, {-1.0f, -0.850f, 0.001f}};
  for (const auto& c : cases) EXPECT_NEAR(Voice::_sinirla(c.in), c.want, c.tol + 1e-7) << c.in;
  for (float x = 0.6f; x < 50.0f; x *= 1.3f) {
    EXPECT_LT(Voice::_sinirla(x), Voice::TAVAN);
    EXPECT_GE(Voice::_sinirla(x), 0.6f);
  }
  // Slope 1 at the knee.
  EXPECT_NEAR((Voice::_sinirla(0.601f) - Voice::_sinirla(0.6f)) / 0.001f, 1.0f, 0.01f);
}

TEST_F(VoiceTest, OpusPacketLayoutAndAPreRollBeforeTickZeroCarries65535) {
  ASSERT_TRUE(v->_kod);
  v->_tik = 65534;
  v->_send_chunk(flat(0.0f));  // tick 65535, not sent: the pre-roll candidate
  EXPECT_TRUE(sent.empty());
  v->_send_chunk(sine(300, 0.2f));  // tick 0 opens the gate
  ASSERT_EQ(sent.size(), 2u);
  for (const auto& p : sent) {
    ASSERT_GT(p.size(), 4u);
    EXPECT_EQ(p[0], 199);
    EXPECT_EQ(p[1], 2);
    EXPECT_NE(p.size(), 640u);
  }
  EXPECT_EQ(sent[0][2], 0xff);
  EXPECT_EQ(sent[0][3], 0xff);
  EXPECT_EQ(sent[1][2], 0);
  EXPECT_EQ(sent[1][3], 0);
  EXPECT_EQ(v->sent_packets, 2);
}

TEST_F(VoiceTest, BothFormsGoOutForEveryChunkWithOldListenersButCountOnce) {
  v->eski_var = true;
  v->_send_chunk(sine(300, 0.2f));  // the first chunk since start: no pre-roll
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0][0], 199);
  EXPECT_EQ(sent[1].size(), 640u);
  EXPECT_EQ(v->sent_packets, 1);
  // Without the encoder every packet is the fallback.
  v->_kod.reset();
  sent.clear();
  v->_send_chunk(sine(300, 0.2f));
  v->eski_var = false;
  v->_send_chunk(sine(300, 0.2f));
  ASSERT_EQ(sent.size(), 2u);
  for (const auto& p : sent) EXPECT_EQ(p.size(), 640u);
}

TEST_F(VoiceTest, GateOpensAtItsThresholdHoldsAtTheCloseOneAndHangsOver24Chunks) {
  quiet();
  v->_send_chunk(flat(0.00345f));  // just below the open threshold
  EXPECT_TRUE(sent.empty());
  v->_send_chunk(flat(0.00352f));
  EXPECT_EQ(sent.size(), 2u);  // the pre-roll and the chunk
  EXPECT_EQ(v->_open_left, Voice::HANGOVER);
  for (int i = 0; i < 10; ++i) v->_send_chunk(flat(0.00202f));  // at the close threshold: held open
  EXPECT_EQ(v->_open_left, Voice::HANGOVER);
  const std::size_t before = sent.size();
  for (int i = 0; i < 30; ++i) v->_send_chunk(flat(0.0019f));
  EXPECT_EQ(sent.size() - before, 24u);
  EXPECT_EQ(v->_open_left, 0);
}

TEST_F(VoiceTest, WhileSwitchedOffOnlyTheTickTheLevelAndThePeakMove) {
  quiet(5);
  const float floor = v->_gurultu, gain = v->_kazanc;
  const int tick = v->_tik;
  for (bool* flag : {&v->kapali, &v->muted}) {
    *flag = true;
    v->_send_chunk(flat(0.2f));
    *flag = false;
  }
  v->ptt_enabled = true;
  v->_send_chunk(flat(0.3f));
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(v->_tik, tick + 3);
  EXPECT_NEAR(v->level, 1.0f, 1e-6);
  EXPECT_NEAR(v->tepe, 0.3f, 1e-6);
  EXPECT_FLOAT_EQ(v->_gurultu, floor);
  EXPECT_FLOAT_EQ(v->_kazanc, gain);
  // Holding the key: the chunk captured before it is the pre-roll.
  v->ptt_down = true;
  v->_send_chunk(flat(0.3f));
  EXPECT_EQ(sent.size(), 2u);
}

TEST_F(VoiceTest, NoPreRollAfterTheLineConnects) {
  quiet(3);
  v->hat_acildi();
  v->_send_chunk(flat(0.0f));  // quiet, yet sent: the line just connected
  EXPECT_EQ(sent.size(), 1u);
  v->_send_chunk(flat(0.2f));
  EXPECT_EQ(sent.size(), 2u);
}

TEST_F(VoiceTest, ReceiveSortsFramesByTheirLength) {
  eng::VeskOpusKodlayici enc;
  ASSERT_TRUE(enc.kur(24000, 32000));
  const Bytes op = opus_packet(enc, sine(300, 0.2f));
  ASSERT_FALSE(op.empty());
  // Only the id byte: ignored.
  v->receive({1});
  EXPECT_EQ(v->received_packets, 0);
  // 641 bytes beginning with the Opus marker: still the fallback form.
  Bytes f(641, 10);
  f[0] = 1;
  f[1] = 199;
  f[2] = 2;
  v->receive(f);
  EXPECT_EQ(v->recv_eski, 1);
  ASSERT_EQ(v->_queues[1].size(), 1u);
  EXPECT_EQ(v->_queues[1].front().size(), 960u);
  EXPECT_TRUE(v->_q2[1].empty());
  // Opus without a tick (marker 1), payload from byte 3.
  Bytes plain{2, 199, 1};
  plain.insert(plain.end(), op.begin(), op.end());
  v->receive(plain);
  EXPECT_EQ(v->recv_opus, 1);
  EXPECT_EQ(v->_queues[2].size(), 1u);
  // A tick form too short for its tick (n = 3): Opus without tick from byte 3; a one-byte Opus
  // packet of 40 ms decodes to one concealed chunk.
  v->receive({4, 199, 2, 80});
  EXPECT_EQ(v->_queues[4].size(), 1u);
  EXPECT_TRUE(v->_space[4].opus);
  // n = 4: still no tick; the two bytes from byte 3 go to the decoder as they are (a packet of
  // a code-3 TOC with no frames is malformed: the decoder refuses it and the frame is dropped,
  // where reading a tick from it would have queued a chunk).
  v->receive({4, 199, 2, 83, 0});
  EXPECT_EQ(v->_queues[4].size(), 1u);
  EXPECT_TRUE(v->_q2[4].empty());
  EXPECT_EQ(v->_space[4].tik_son, -1);
  // The tick form: the first tick is stored 65536 up.
  v->receive(ticked(3, 5, op));
  ASSERT_EQ(v->_q2[3].size(), 1u);
  EXPECT_EQ(v->_q2[3].front().first, 65541);
  EXPECT_EQ(v->_space[3].tik_son, 65541);
  // Tick 65535 followed by 0 continues as the next tick.
  v->receive(ticked(3, 65535, op));
  v->receive(ticked(3, 0, op));
  EXPECT_EQ(v->_space[3].tik_son, 65541);
  EXPECT_EQ(v->_q2[3].back().first, 65536);
  EXPECT_EQ(v->received_packets, 7);  // every frame of two bytes or more counts, dropped or not
}

TEST_F(VoiceTest, FallbackFramesOfAnyLengthBecomeOneChunkEach) {
  for (std::size_t n : {1u, 2u, 100u, 640u, 5000u}) {
    Bytes f(n + 1, 111);
    f[0] = 2;
    v->_queues.clear();
    v->receive(f);
    ASSERT_EQ(v->_queues[2].size(), 1u) << n;
    const Chunk& c = v->_queues[2].front();
    ASSERT_EQ(c.size(), 960u) << n;
    EXPECT_NEAR(c[0], 0.4953f, 1e-3);
    // A short payload is padded with silence.
    if (n < 600) {
      EXPECT_FLOAT_EQ(c[959], 0.0f) << n;
    }
  }
  // And they mix as whole chunks, nothing written past a buffer.
  v->_queues.clear();
  v->_space.clear();
  for (std::size_t n : {2u, 100u, 5000u, 2u, 100u, 5000u}) {
    Bytes f(n + 1, 100);
    f[0] = 2;
    v->receive(f);
  }
  v->_feed_output();
  ASSERT_FALSE(out.empty());
  for (const auto& o : out) EXPECT_EQ(o.size(), 960u);
  EXPECT_EQ(v->_mix_l.size(), 960u);
}

TEST_F(VoiceTest, OnlyTheRoomsOtherPlayersAreHeardAndOnACallAnUnknownIdIsTheLine) {
  Bytes f(641, 100);
  f[0] = 9;  // the own id
  v->receive(f);
  f[0] = 42;  // not in the room
  v->receive(f);
  EXPECT_EQ(v->received_packets, 0);
  EXPECT_EQ(v->_space.count(42), 0u);
  EXPECT_EQ(v->_space.count(9), 0u);
  // On a call the unknown id plays through the telephone band: a low hum is cut.
  v->phone_line = true;
  v->_space.clear();
  Chunk low = sine(50, 0.5f);
  v->_mix_speaker(42, v->_space[42], low, false);
  const float tel = rms(v->_mix_l);
  v->phone_line = false;
  std::fill(v->_mix_l.begin(), v->_mix_l.end(), 0.0f);
  v->_space.clear();
  v->_mix_speaker(1, v->_space[1], low, false);
  const float plain = rms(v->_mix_l);
  EXPECT_GT(plain, 0.3f);
  EXPECT_LT(tel, 0.35f * plain);
  v->phone_line = true;
  v->receive(f);
  EXPECT_EQ(v->received_packets, 1);
  EXPECT_TRUE(v->_space[42].phone);
}

TEST_F(VoiceTest, TickTargetIsAtLeastSixChunksUntil25DelaySamplesThenThree) {
  eng::VeskOpusKodlayici enc;
  ASSERT_TRUE(enc.kur(24000, 32000));
  const Bytes op = opus_packet(enc, sine(300, 0.2f));
  for (int t = 0; t < 30; ++t) {
    v->receive(ticked(1, 100 + t, op));
    const int samples = t + 1;
    EXPECT_EQ(v->_space[1].hedef, samples < 25 ? 6 : 3) << samples;
    now += 40;
  }
}

TEST_F(VoiceTest, TickGapsOfOneOrTwoPlaySilenceAndThreeReprimes) {
  eng::VeskOpusKodlayici enc;
  ASSERT_TRUE(enc.kur(24000, 32000));
  struct Case {
    int gap;
    bool keeps_playing;
  } cases[] = {{1, true}, {2, true}, {3, false}};
  for (const auto& c : cases) {
    v->forget(1);
    out.clear();
    int t = 1000;
    // Sent on time: the delay samples agree, so the target stays at its least, 6.
    auto send = [&] {
      v->receive(ticked(1, t++, opus_packet(enc, sine(300, 0.3f))));
      now += 40;
    };
    for (int i = 0; i < 6; ++i) send();
    t += c.gap;
    now += 40 * c.gap;
    for (int i = 0; i < 6; ++i) send();
    EXPECT_EQ(v->_space[1].hedef, 6);
    bool stopped = false;
    int silent = 0;
    for (int k = 0; k < 12; ++k) {
      buffered = 0;
      const std::size_t before = out.size();
      v->_feed_output();
      for (std::size_t i = before; i < out.size(); ++i) {
        float e = 0;
        for (const auto& fr : out[i]) e += std::abs(fr.x);
        if (e == 0) ++silent;
      }
      if (!v->_space[1].hazir) stopped = true;
    }
    (void)stopped;
    if (c.keeps_playing) EXPECT_EQ(silent, c.gap) << c.gap;
    else EXPECT_EQ(silent, 0) << c.gap;
    // Every chunk was played: 12 with the gap's silences, or 12 after priming again.
    EXPECT_GE(out.size(), 12u) << c.gap;
  }
}

TEST_F(VoiceTest, RobotVoiceIsMonoAndSendsNoEcho) {
  auto& a = eng::AudioServer::get();
  const int yb = a.get_bus_index("SesYanki");
  ASSERT_GE(yb, 0);
  v->set_spatial(1, 1.0f, -1.0f, 0.0f, false, 0.5f);
  v->robot = true;
  for (int i = 0; i < 6; ++i) {
    Bytes f(641, 100);
    f[0] = 1;
    for (int k = 1; k < 641; k += 2) f[k] = 228;  // a buzz, so the robot has something to chew
    v->receive(f);
  }
  v->_feed_output();
  ASSERT_FALSE(out.empty());
  float e = 0;
  for (const auto& o : out)
    for (const auto& fr : o) {
      EXPECT_FLOAT_EQ(fr.x, fr.y);
      e += std::abs(fr.x);
    }
  EXPECT_GT(e, 0.0f);
  EXPECT_FALSE(a.is_bus_effect_enabled(yb, 0));
  // Without the robot a left-panned speaker with an echo send is left-heavy and switches the echo on.
  v->robot = false;
  out.clear();
  for (int i = 0; i < 6; ++i) {
    Bytes f(641, 100);
    f[0] = 1;
    v->receive(f);
  }
  buffered = 0;
  v->_feed_output();
  ASSERT_FALSE(out.empty());
  float l = 0, r = 0;
  for (const auto& fr : out.back()) {
    l += std::abs(fr.x);
    r += std::abs(fr.y);
  }
  EXPECT_GT(l, 10 * r);
  EXPECT_TRUE(a.is_bus_effect_enabled(yb, 0));
}

TEST_F(VoiceTest, TestSourceNamesArePlainWordsAndTruncatedWavsKeepWhatTheyHold) {
  struct Name {
    const char* s;
    bool ok;
  } names[] = {{"ses1", true}, {"a_b-c", true}, {"../x", false}, {"a/b", false}, {"", false}, {"x.wav", false}};
  for (const auto& n : names) EXPECT_EQ(Voice::kaynak_adi_gecerli(n.s), n.ok) << n.s;
  auto wav = [](std::uint32_t data_len, int samples) {
    Bytes b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    auto u32 = [&](std::uint32_t v) {
      for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    b.insert(b.end(), {'f', 'm', 't', ' '});
    u32(3);  // an odd chunk, followed by its pad byte
    b.insert(b.end(), {1, 2, 3, 0});
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    u32(data_len);
    for (int i = 0; i < samples; ++i) {
      b.push_back(0x00);
      b.push_back(0x40);  // 16384 / 32768 = 0.5
    }
    return b;
  };
  EXPECT_EQ(Voice::wav_oku(wav(8, 4)).size(), 4u);
  const Chunk cut = Voice::wav_oku(wav(0x7fffffff, 3));  // claims far more than it holds
  ASSERT_EQ(cut.size(), 3u);
  EXPECT_FLOAT_EQ(cut[0], 0.5f);
  EXPECT_TRUE(Voice::wav_oku({'R', 'I', 'F', 'F'}).empty());
}

TEST_F(VoiceTest, SpatialVolumeAndForget) {
  v->set_volume(0.0f);
  v->set_volume(1.0f);
  v->set_spatial(3, 0.5f, 2.0f, -1.0f);
  EXPECT_FLOAT_EQ(v->_space[3].p, 1.0f);
  EXPECT_FLOAT_EQ(v->_space[3].m, 0.0f);
  EXPECT_FLOAT_EQ(v->_space[3].g0, 0.5f);  // the first call sets the start values too
  v->_talk[3] = 0.8f;
  EXPECT_FLOAT_EQ(v->talk_max(), 0.4f);
  v->forget(3);
  EXPECT_EQ(v->_space.count(3), 0u);
  EXPECT_FLOAT_EQ(v->talk_level(3), 0.0f);
  Bytes f(641, 100);
  f[0] = 3;
  v->receive(f);
  EXPECT_EQ(v->_space[3].hedef, 4);
}

// The real output player, rendered offline.
struct VoiceRender : VoiceTest {
  void SetUp() override {
    real_output = true;
    VoiceTest::SetUp();
  }
  float heard(float muffle) {
    v->forget(1);
    v->set_spatial(1, 1.0f, 0.0f, muffle);
    const Chunk s = sine(6000, 0.4f, Voice::ESKI_CHUNK, Voice::ESKI_RATE);
    for (int i = 0; i < 8; ++i) {
      Bytes f{1};
      for (float x : s) f.push_back(Voice::eski_kodla(x));
      v->receive(f);
      now += 40;
    }
    v->adim(0.04);
    auto pcm = eng::AudioServer::get().render_offline(9600);
    return rms(pcm);
  }
};

TEST_F(VoiceRender, AMuffledSpeakerLosesItsHighFrequencies) {
  const float clear = heard(0.0f);
  eng::AudioServer::get().render_offline(48000);  // drain what is left
  const float muffled = heard(1.0f);
  EXPECT_GT(clear, 0.05f);
  EXPECT_LT(muffled, 0.25f * clear);
}

}  // namespace
