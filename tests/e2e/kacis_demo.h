// The great escape's walk-through as its lines show it: the captions in the demo's order, and the
// captions read from its "ADIM <frame> <caption>" lines, each frame later than the one before.
#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace volkaro::test {

inline const std::vector<std::string>& kacis_demo_captions() {
  static const std::vector<std::string> order = {
      "NASIL KAÇILIR?", "1) Gizli yerleri ara", "2) Defterden KÜREK yap", "Aramaya devam",
      "Pil + Ampul + Tel = FENER", "Tel + Çatal = MAYMUNCUK", "3) Tuvalet kağıdı ve çarşaftan kukla",
      "Kağıt + Çarşaf = KUKLA", "4) Klozetin vidalarını sök", "Klozeti çek, aşağı in", "Klozeti alttan kapat",
      "5) Batıya kaz", "Kaya: yandan dolaş", "SAYIM: gardiyan kapı kapı bakar",
      "Kukla yatakta, klozet kapalı: gardiyan kanar", "5) Batıya kaz", "6) Izgarayı maymuncukla aç",
      "7) Örgünün ötesine kaz", "8) YUKARI kaz", "KAÇTIN!", "Sayımda hücrende ol ya da kuklayı yatır, klozeti kapat."};
  return order;
}

// The captions of the "ADIM" lines among `lines`; a malformed one or a frame that does not rise
// fails the test.
inline std::vector<std::string> kacis_demo_steps(const std::vector<std::string>& lines) {
  static const std::regex step("ADIM ([0-9]+) (.*)");
  std::vector<std::string> captions;
  long long last = -1;
  for (const auto& l : lines) {
    if (l.rfind("ADIM ", 0) != 0) continue;
    std::smatch m;
    EXPECT_TRUE(std::regex_match(l, m, step)) << l;
    if (m.empty()) continue;
    const long long frame = std::stoll(m[1]);
    EXPECT_GT(frame, last) << l;
    last = frame;
    captions.push_back(m[2]);
  }
  return captions;
}

}  // namespace volkaro::test
