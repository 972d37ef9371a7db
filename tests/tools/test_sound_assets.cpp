// The generated stand-ins for the sound library's one-shots: every clip the library, the voice
// line and the circuit box play from ses/ exists after the build and decodes as a short mono clip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio/audio_stream.h"
#include "tests/support/test_env.h"

namespace volkaro::test {
namespace {

std::vector<std::string> clips() {
  std::vector<std::string> v = {"c4_patlama", "c4_uzak",     "cinlama",      "floresan_yan", "elektrik_kes",
                                "kumas_1",    "kumas_2",     "kumas_3",      "kumas",        "koltuk_otur",  "koltuk_kalk",
                                "hata",       "sec",         "anons",        "kilit",        "vizilti",
                                "guc_geldi",  "ciglik",      "kivilcim",     "simsek",       "devre/kapak",
                                "devre/tut",  "devre/klik",  "devre/bip",    "devre/vizilti", "devre/salter",
                                "devre/guc",  "devre/carpma", "devre/sigorta", "telefon/hat"};
  for (const char* set : {"adim_", "kos_", "adim_metal_", "adim_ahsap_", "kos_ahsap_"})
    for (int k = 0; k < 6; ++k) v.push_back(set + std::to_string(k));
  return v;
}

TEST(SoundAssets, EveryOneShotDecodesAsAShortMonoClip) {
  for (const auto& s : clips()) {
    auto ogg = eng::AudioStreamOggVorbis::load_from_file(assets_dir() + "/ses/" + s + ".ogg");
    ASSERT_TRUE(ogg) << s;
    EXPECT_EQ(ogg->get_channels(), 1) << s;
    EXPECT_EQ(ogg->get_sample_rate(), 22050) << s;
    EXPECT_GT(ogg->get_length(), 0.03) << s;
    EXPECT_LT(ogg->get_length(), 5.0) << s;
  }
}

}  // namespace
}  // namespace volkaro::test
