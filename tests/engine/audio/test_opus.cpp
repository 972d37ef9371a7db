// The native voice codec classes, asked for by name.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/audio/class_registry.h"
#include "engine/audio/opus_codec.h"

using namespace eng;

namespace {

constexpr int kChunk = 960;

std::vector<float> tone_chunk(int index, double hz, float amp) {
  std::vector<float> s(kChunk);
  for (int i = 0; i < kChunk; ++i)
    s[i] = amp * static_cast<float>(std::sin(2 * 3.14159265358979 * hz * (index * kChunk + i) / 24000.0));
  return s;
}

TEST(ClassRegistry, HasTheOpusClassesButNotThePhoneBridge) {
  EXPECT_TRUE(ClassRegistry::has("VeskOpusKodlayici"));
  EXPECT_TRUE(ClassRegistry::has("VeskOpusCozucu"));
  EXPECT_FALSE(ClassRegistry::has("VeskSes"));
  EXPECT_EQ(ClassRegistry::create("VeskSes"), nullptr);
  auto enc = ClassRegistry::create_as<VeskOpusKodlayici>("VeskOpusKodlayici");
  ASSERT_TRUE(enc);
  EXPECT_EQ(enc->get_class(), "VeskOpusKodlayici");
  EXPECT_EQ(ClassRegistry::create_as<VeskOpusCozucu>("VeskOpusKodlayici"), nullptr);
}

TEST(Opus, RoundTripOfA440HzToneKeepsPitchAndLevel) {
  auto enc = ClassRegistry::create_as<VeskOpusKodlayici>("VeskOpusKodlayici");
  auto dec = ClassRegistry::create_as<VeskOpusCozucu>("VeskOpusCozucu");
  ASSERT_TRUE(enc->kur(24000, 32000));
  ASSERT_TRUE(dec->kur(24000));
  std::vector<float> in, out;
  for (int c = 0; c < 25; ++c) {
    auto chunk = tone_chunk(c, 440.0, 0.3f);
    auto packet = enc->kodla(chunk);
    ASSERT_FALSE(packet.empty()) << c;
    ASSERT_LT(packet.size(), 640u);
    auto pcm = dec->coz(packet);
    ASSERT_EQ(pcm.size(), static_cast<std::size_t>(kChunk)) << c;
    in.insert(in.end(), chunk.begin(), chunk.end());
    out.insert(out.end(), pcm.begin(), pcm.end());
  }
  // Past the codec's start-up: level within 1.5 dB, pitch by zero crossings within 2%.
  std::size_t from = 5 * kChunk;
  double ei = 0, eo = 0;
  int crossings = 0;
  for (std::size_t i = from; i < out.size(); ++i) {
    ei += double(in[i]) * in[i];
    eo += double(out[i]) * out[i];
    if (i > from && (out[i - 1] < 0) != (out[i] < 0)) ++crossings;
  }
  EXPECT_NEAR(10 * std::log10(eo / ei), 0.0, 1.5);
  double seconds = double(out.size() - from) / 24000.0;
  EXPECT_NEAR(crossings / 2.0 / seconds, 440.0, 440.0 * 0.02);
}

TEST(Opus, PacketsStayWellUnderTheEightBitFormsSize) {
  auto enc = std::make_shared<VeskOpusKodlayici>();
  ASSERT_TRUE(enc->kur(24000, 32000));
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (int c = 0; c < 50; ++c) {
    std::vector<float> noise(kChunk);
    for (float& s : noise) s = u(rng) * (c % 2 ? 1.0f : 4.0f);  // also out of range
    auto p = enc->kodla(noise);
    ASSERT_FALSE(p.empty());
    ASSERT_LE(p.size(), static_cast<std::size_t>(VeskOpusKodlayici::MAX_PACKET));
  }
  // NaN in, a packet out all the same.
  std::vector<float> bad(kChunk, std::nanf(""));
  EXPECT_FALSE(enc->kodla(bad).empty());
}

TEST(Opus, MisuseGivesEmptyOrFalse) {
  VeskOpusKodlayici enc;
  EXPECT_TRUE(enc.kodla(tone_chunk(0, 440, 0.3f)).empty());  // before kur
  EXPECT_FALSE(enc.kur(22050, 32000));
  EXPECT_FALSE(enc.kur(24000, 0));
  ASSERT_TRUE(enc.kur(24000, 32000));
  EXPECT_TRUE(enc.kodla(std::vector<float>(1000, 0.0f)).empty());  // not a frame size
  EXPECT_TRUE(enc.kodla(std::vector<float>{}).empty());
  VeskOpusCozucu dec;
  EXPECT_TRUE(dec.coz(std::vector<std::uint8_t>{1, 2, 3}).empty());  // before kur
  EXPECT_TRUE(dec.kayip(960).empty());
  ASSERT_TRUE(dec.kur(24000));
  EXPECT_EQ(dec.kayip(960).size(), 960u);
  EXPECT_TRUE(dec.kayip(7).empty());
  EXPECT_TRUE(dec.kayip(-960).empty());
}

TEST(Opus, GarbageToTheDecoderGivesEmpty) {
  VeskOpusCozucu dec;
  ASSERT_TRUE(dec.kur(24000));
  std::vector<std::vector<std::uint8_t>> garbage = {
      {},
      {0xFF},                            // code 3 without its frame count
      {0xFF, 0xFF, 0xFF, 0xFF},          // 63 frames: far too long
      std::vector<std::uint8_t>(100, 0xFF),
      {0x03, 0x00},                      // code 3 with zero frames
      {0x01, 0x10},                      // two equal frames from an odd payload
      {0x02, 0xFC, 0xFF},                // frame size past the end
      {199, 2, 0, 0},                    // the wire marker, not a payload
      {0xF8, 0x01, 0x02},                // a 20 ms CELT frame: not one 40 ms chunk
      std::vector<std::uint8_t>(5000, 0x10),  // larger than any packet
  };
  for (std::size_t i = 0; i < garbage.size(); ++i) EXPECT_TRUE(dec.coz(garbage[i]).empty()) << "case " << i;
  // Random bytes never crash; whatever decodes is one whole chunk.
  std::mt19937 rng(11);
  for (int i = 0; i < 3000; ++i) {
    std::vector<std::uint8_t> junk(1 + rng() % 300);
    for (auto& b : junk) b = static_cast<std::uint8_t>(rng());
    auto pcm = dec.coz(junk);
    ASSERT_TRUE(pcm.empty() || pcm.size() == static_cast<std::size_t>(kChunk));
  }
  // And the decoder still works afterwards.
  VeskOpusKodlayici enc;
  ASSERT_TRUE(enc.kur(24000, 32000));
  EXPECT_EQ(dec.coz(enc.kodla(tone_chunk(0, 440, 0.3f))).size(), static_cast<std::size_t>(kChunk));
}

}  // namespace
