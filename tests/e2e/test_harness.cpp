// The developer harness through the game program as a developer starts it (build/volkaro -- ...):
// staged poses and their pictures, the rating check, the picture-path and failure rules, the
// scripted match runs with bots, and the scripted call runs between two and three programs.
// Each run ends by itself; the checks read what it printed, its exit status and its pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "engine/render/image.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/kacis_demo.h"
#include "tests/support/game_run.h"
#include "tests/support/server_fixture.h"
#include "tests/support/test_env.h"
#include "tests/support/time_limits.h"

namespace fs = std::filesystem;
using volkaro::test::GameRun;
using volkaro::test::keep_copy;
using volkaro::test::make_temp_dir;
using volkaro::test::ServerProcess;
namespace limit = volkaro::test::limit;

namespace {

// A staged picture or a short run: start-up, the staging and the picture.
constexpr double RUN_S = 240.0;
// A whole scripted match with its end pictures (the CTest limit is a little above it).
constexpr double MATCH_S = 280.0;

// Why a picture is not a whole window picture with something on it ("" when it is).
std::string picture_fault(const std::string& path) {
  const auto img = eng::Image::load(path);
  if (!img) return "not a readable PNG: " + path;
  if (img->width() != 1280 || img->height() != 720)
    return path + " is " + std::to_string(img->width()) + " x " + std::to_string(img->height());
  std::set<unsigned> colours;
  for (int y = 8; y < img->height(); y += 37)
    for (int x = 8; x < img->width(); x += 41) {
      const eng::Color c = img->get_pixel(x, y);
      colours.insert((unsigned(c.r * 255) << 16) | (unsigned(c.g * 255) << 8) | unsigned(c.b * 255));
    }
  if (colours.size() < 4) return path + " is (nearly) one flat colour";
  return "";
}

std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += x + "\n";
  return s;
}

// --- staged poses ----------------------------------------------------------------------------------

struct Pose {
  const char* name;  // the test's name
  std::vector<std::string> args;
};

std::ostream& operator<<(std::ostream& o, const Pose& p) { return o << p.name; }

class PoseSmoke : public ::testing::TestWithParam<Pose> {};

TEST_P(PoseSmoke, ExitsCleanlyWithAWholeWindowPicture) {
  const Pose& p = GetParam();
  const std::string dir = make_temp_dir(std::string("poz_") + p.name);
  const std::string shot = dir + "/x.png";
  std::vector<std::string> args = p.args;
  args.push_back("shot=" + shot);
  args.push_back("dil=tr");
  // Nothing listens on port 1: a pose plays offline, as staged pictures do.
  args.push_back("server=ws://127.0.0.1:1");
  GameRun g;
  ASSERT_TRUE(g.start(dir, args, "run"));
  EXPECT_EQ(g.wait_exit(RUN_S), 0) << g.output() << g.errors();
  ASSERT_TRUE(fs::exists(shot)) << g.output();
  EXPECT_EQ(picture_fault(shot), "");
  keep_copy(shot, std::string("poz_") + p.name);
}

INSTANTIATE_TEST_SUITE_P(
    Harness, PoseSmoke,
    ::testing::Values(
        Pose{"cell", {"pose=cell"}}, Pose{"cell_hizli", {"pose=cell", "hizli=1"}}, Pose{"kit", {"pose=kit"}},
        Pose{"karakter_sac", {"pose=karakter", "cat=sac"}},
        Pose{"karakter_sandik", {"pose=karakter", "cat=sandik", "olasilik=1"}},
        Pose{"karakter_kazan", {"pose=karakter", "ac=0", "kazan=mohawk"}},
        Pose{"envanter", {"pose=envanter", "demo=1"}}, Pose{"gorevler", {"pose=gorevler", "demo=1"}},
        Pose{"basarimlar", {"pose=basarimlar", "demo=1"}}, Pose{"yol", {"pose=yol", "demo=1"}},
        Pose{"liderlik", {"pose=liderlik", "demo=1"}}, Pose{"menu_ayarlar", {"pose=menu_ayarlar"}},
        Pose{"macsonu", {"pose=macsonu", "tam=1"}}, Pose{"lobi", {"pose=lobi", "bildirim=1"}},
        Pose{"sikayet", {"pose=sikayet", "menu=1", "gonder=1"}},
        Pose{"arama_ariyor", {"pose=arama", "durum=ariyor"}},
        Pose{"arama_baglaniyor", {"pose=arama", "durum=baglaniyor"}},
        Pose{"arama_altyazi", {"pose=arama", "durum=altyazi"}},
        Pose{"arama_mesgul", {"pose=arama", "durum=mesgul"}},
        Pose{"arama_mesgul_sonra", {"pose=arama", "durum=mesgul_sonra"}},
        Pose{"arama_rehber", {"pose=arama", "durum=rehber"}},
        Pose{"arama_caliyor", {"pose=arama", "durum=caliyor", "oyun=kimkim"}},
        Pose{"arama_konusma", {"pose=arama", "durum=konusma"}},
        Pose{"arama_bilinmeyen", {"pose=arama", "durum=yok_boyle"}}, Pose{"oyunhud", {"pose=oyunhud", "tel=1"}},
        Pose{"contacts", {"pose=contacts"}}, Pose{"dolap", {"pose=dolap"}},
        Pose{"ayna", {"pose=ayna", "yan=1"}}, Pose{"icon", {"pose=icon"}},
        Pose{"panel", {"pose=panel"}}, Pose{"panel_guc", {"pose=panel", "durum=guc"}},
        Pose{"sema", {"pose=sema"}}, Pose{"sema_duvar", {"pose=sema", "duvar=1", "satirlar=MOR:N:3,SARI:S:KARE"}},
        Pose{"patlama", {"pose=patlama"}}, Pose{"corridor", {"pose=corridor"}},
        Pose{"kadro", {"pose=kadro", "hareket=selam"}}, Pose{"dizi", {"pose=dizi"}},
        // A short trailer walk: every frame of it is drawn, and the smoke test wants its end picture.
        Pose{"fragman", {"pose=fragman", "kare=12"}}, Pose{"bilinmeyen", {"pose=boyle_poz_yok"}},
        Pose{"oyna", {"pose=oyna", "demo=1", "davet=1"}}, Pose{"giris", {"pose=giris", "tab=giris"}},
        Pose{"arkadas", {"pose=arkadas", "demo=1", "menu=1"}},
        Pose{"tahtapanel", {"pose=tahtapanel", "yazan=1", "yazi=ELMA"}}, Pose{"cagri", {"pose=cagri"}},
        Pose{"pano", {"pose=pano"}}, Pose{"emote", {"pose=emote", "e=selam"}},
        Pose{"ayarlar_dil", {"pose=ayarlar", "dil_sec=en"}}, Pose{"geri_iki", {"pose=menu_ayarlar", "geri=2"}}),
    [](const ::testing::TestParamInfo<Pose>& i) { return std::string(i.param.name); });

// The in-game screen harness: one screen of one game over a fake room of four, each as a pose of
// its own (a mode's screen asked for another game stages nothing of it and still ends cleanly).
// The searchlight yard is built over several drawn frames before its screens stage, which on a
// software renderer takes longer than the pose's default wait.
Pose oyunici(const char* name, const char* oyun, const char* ekran, std::vector<std::string> more = {}) {
  Pose p{name, {"pose=oyunici", std::string("oyun=") + oyun, std::string("ekran=") + ekran}};
  p.args.insert(p.args.end(), more.begin(), more.end());
  return p;
}

INSTANTIATE_TEST_SUITE_P(
    Oyunici, PoseSmoke,
    ::testing::Values(
        Pose{"varsayilan", {"pose=oyunici"}}, oyunici("kart_tahta", "tahta", "kart"),
        oyunici("kart_devre", "devre", "kart"), oyunici("kart_kimkim", "kimkim", "kart"),
        oyunici("kart_yalanci", "yalanci", "kart", {"yalanci=1"}), oyunici("kart_rulet", "rulet", "kart"),
        oyunici("kart_c4", "c4", "kart", {"bomba=2"}), oyunici("kart_ortalama", "ortalama", "kart"),
        oyunici("kart_projektor", "projektor", "kart", {"wait=8"}), oyunici("kart_kacis", "kacis", "kart"),
        oyunici("yardim", "kimkim", "yardim"), oyunici("flash", "c4", "flash"),
        oyunici("tahta", "tahta", "tahta", {"yazan=1", "yazi=ELMA"}), oyunici("sonraki", "projektor", "sonraki"),
        oyunici("yalanci_esya", "yalanci", "yalanci_esya"), oyunici("yalanci_oy", "yalanci", "yalanci_oy", {"oy=3"}),
        oyunici("ortalama", "ortalama", "ortalama"), oyunici("ortalama_sonuc", "ortalama", "ortalama_sonuc", {"wait=3.5"}),
        oyunici("rulet", "rulet", "rulet"), oyunici("rulet_bar", "rulet", "rulet_bar"),
        oyunici("rulet_gerilim", "rulet", "rulet_gerilim"), oyunici("rulet_olu", "rulet", "rulet_olu"),
        oyunici("rulet_hedef", "rulet", "rulet_hedef"), oyunici("c4_bomba1", "c4", "c4", {"bomba=1"}),
        oyunici("c4_bomba2", "c4", "c4", {"bomba=2"}), oyunici("kimkim", "kimkim", "kimkim"),
        oyunici("kimkim_secici", "kimkim", "secici"), oyunici("kimkim_ipucu", "kimkim", "ipucu"),
        oyunici("projektor_giris", "projektor", "giris", {"wait=8"}), oyunici("projektor_sayim", "projektor", "sayim", {"wait=8"}),
        oyunici("projektor_arama", "projektor", "arama", {"wait=8"}), oyunici("projektor_yakalandi", "projektor", "yakalandi", {"wait=8"}),
        oyunici("projektor_izle", "projektor", "izle", {"wait=10"}), oyunici("projektor_kopek", "projektor", "kopek", {"wait=8"}),
        oyunici("projektor_ust", "projektor", "av", {"ust=1", "yer=9", "wait=8"}), oyunici("kacis_hucre", "kacis", "hucre"),
        oyunici("kacis_defter", "kacis", "defter"), oyunici("kacis_tunel", "kacis", "tunel"),
        oyunici("kacis_kaz", "kacis", "kaz"), oyunici("kacis_gardiyan", "kacis", "gardiyan"),
        oyunici("kacis_kacis", "kacis", "kacis"), oyunici("baska_oyunun_ekrani", "tahta", "rulet_olu")),
    [](const ::testing::TestParamInfo<Pose>& i) { return std::string(i.param.name); });

// The great escape's captioned demo plays to its end and quits the program itself: its captions
// come in the demo's order, each printed with the frames run so far. The run reads captions, not
// pictures: on the fast fixed-step clock (hizli=1) it plays the same frames undrawn, as fast as
// the machine runs them.
TEST(ScreenHarness, TheEscapeDemoCaptionsEveryStepInOrderAndQuitsByItself) {
  const std::string dir = make_temp_dir("oyunici_gosterim");
  GameRun g;
  // The pose's own wait is far longer than the demo: only the demo's own quitting ends the run.
  ASSERT_TRUE(g.start(dir,
                      {"pose=oyunici", "oyun=kacis", "ekran=gosterim", "cik=1", "wait=900", "dil=tr", "hizli=1",
                       "server=ws://127.0.0.1:1", "shot=" + dir + "/x.png"},
                      "run"));
  ASSERT_EQ(g.wait_exit(MATCH_S), 0) << g.output() << g.errors();
  EXPECT_EQ(volkaro::test::kacis_demo_steps(g.lines_starting("ADIM ")), volkaro::test::kacis_demo_captions())
      << g.output();
}

TEST(Harness, ReportPoseMenuPressesEveryButtonByItsText) {
  const std::string dir = make_temp_dir("sikayet_satir");
  GameRun g;
  ASSERT_TRUE(g.start(dir, {"pose=sikayet", "menu=1", "gonder=1", "shot=s.png", "dil=tr", "server=ws://127.0.0.1:1"}, "run"));
  ASSERT_EQ(g.wait_exit(RUN_S), 0) << g.output();
  // The relative picture lands in the per-user folder.
  EXPECT_TRUE(fs::exists(dir + "/s.png"));
  const auto lines = g.lines_starting("[test] ");
  for (const char* what : {"kart", "menü", "neden", "gönder"}) {
    const std::string want = std::string("[test] ") + what + ": true";
    EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end()) << want << "\n" << joined(lines);
  }
}

// --- the hand harness --------------------------------------------------------------------------------

// The gain of a "[ses]" line of `pass` for `label` (-2 when there is none).
float ses_gain(const GameRun& g, const std::string& pass, const std::string& label) {
  for (const auto& l : g.lines_starting("[ses] " + pass + " | " + label + ": kazanç=")) {
    float v = -2.0f;
    if (std::sscanf(l.c_str() + l.find("kazanç=") + std::string("kazanç=").size(), "%f", &v) == 1) return v;
  }
  return -2.0f;
}

TEST(HandHarness, VoiceSpaceTableByDistanceDoorAndPhone) {
  const std::string dir = make_temp_dir("el_ses");
  GameRun g;
  ASSERT_TRUE(g.start(dir, {"pose=el", "el=ses", "dil=tr", "server=ws://127.0.0.1:1", "shot=" + dir + "/x.png"}, "run"));
  ASSERT_EQ(g.wait_exit(RUN_S), 0) << g.output() << g.errors();
  struct Row {
    const char* label;
    bool shut, open;  // heard with the door shut, with it open
  } rows[] = {
      {"koridorda (kapı kapalı)", false, true},
      {"koridorda uzak 12 m", false, true},
      {"komşu hücrede", false, false},  // behind its own shut door in both passes
      {"yanında sağda 1 m", true, true},
      {"aynı hücre solda 2.5 m", true, true},
  };
  for (const Row& r : rows) {
    const float s = ses_gain(g, "kapı kapalı", r.label), o = ses_gain(g, "kapı açık", r.label);
    ASSERT_GE(s, 0.0f) << r.label << "\n" << g.output();
    ASSERT_GE(o, 0.0f) << r.label;
    EXPECT_EQ(s > 0.0f, r.shut) << r.label << " " << s;
    EXPECT_EQ(o > 0.0f, r.open) << r.label << " " << o;
  }
  EXPECT_GT(ses_gain(g, "kapı kapalı", "yanında sağda 1 m"), ses_gain(g, "kapı kapalı", "aynı hücre solda 2.5 m"));
  EXPECT_EQ(g.lines_starting("[ses] telefonda 205 (12 m uzakta): kazanç=1.00 telefon=true").size(), 1u) << g.output();
}

struct HandCase {
  const char* name;
  std::vector<std::string> args;
};
std::ostream& operator<<(std::ostream& o, const HandCase& c) { return o << c.name; }

class HandPoses : public ::testing::TestWithParam<HandCase> {};

TEST_P(HandPoses, PictureFromOutsideAndTheHandReport) {
  const HandCase& c = GetParam();
  const std::string dir = make_temp_dir(std::string("el_") + c.name);
  const std::string shot = dir + "/x.png";
  std::vector<std::string> args = {"pose=el", "dis=1", "debug=1", "dil=tr", "server=ws://127.0.0.1:1", "shot=" + shot};
  args.insert(args.end(), c.args.begin(), c.args.end());
  GameRun g;
  ASSERT_TRUE(g.start(dir, args, "run"));
  ASSERT_EQ(g.wait_exit(RUN_S), 0) << g.output() << g.errors();
  ASSERT_TRUE(fs::exists(shot)) << g.output();
  EXPECT_EQ(picture_fault(shot), "");
  keep_copy(shot, std::string("el_") + c.name);
  EXPECT_EQ(g.lines_starting("[el] kafa kemigi (oyuncuya gore)=").size(), 1u) << g.output();
  EXPECT_EQ(g.lines_starting("[el] govde yuzu=").size(), 1u) << g.output();
  // The first-person body has its arm modifier, so the report goes on to the fingers and both sides.
  EXPECT_FALSE(g.lines_starting("[el] parmak Index boğum1=").empty()) << g.output();
  EXPECT_EQ(g.lines_starting("[el] taraf ").size(), 2u) << g.output();
}

INSTANTIATE_TEST_SUITE_P(
    Harness, HandPoses,
    ::testing::Values(HandCase{"silah", {"el=silah"}}, HandCase{"silah_bot", {"el=silah", "bot=1"}},
                      HandCase{"hedef", {"el=hedef"}}, HandCase{"hedef_bot", {"el=hedef", "bot=1"}},
                      HandCase{"c4", {"el=c4", "yakin=1"}}, HandCase{"c4_bot", {"el=c4", "bot=1"}},
                      HandCase{"ahize", {"el=ahize", "telbak=1"}}, HandCase{"ahize_bot", {"el=ahize", "bot=1"}}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(HandHarness, FirstPersonSweepSavesOnePicturePerPlaceBodyEmoteAndMoment) {
  const std::string dir = make_temp_dir("hareket1p");
  const std::string out = dir + "/resimler";
  fs::create_directories(out);
  GameRun g;
  ASSERT_TRUE(g.start(dir,
                      {"pose=hareket1p", "hareket=alkis,dans", "govde=erkek,kadin", "yer=hucre,ayna", "an=0.3,0.7",
                       "dil=tr", "server=ws://127.0.0.1:1", "shot=" + out + "/x.png"},
                      "run"));
  ASSERT_EQ(g.wait_exit(RUN_S), 0) << g.output() << g.errors();
  for (const char* yer : {"hucre", "ayna"})
    for (const char* govde : {"erkek", "kadin"})
      for (const char* hareket : {"alkis", "dans"})
        for (const char* an : {"0.3", "0.7"}) {
          const std::string name = std::string(yer) + "_" + govde + "_" + hareket + "_" + an + ".png";
          EXPECT_TRUE(fs::exists(out + "/" + name)) << name;
          EXPECT_EQ(g.lines_starting(std::string("[1p] ") + yer + " " + govde + " " + hareket + " an=" + an + " ").size(), 1u)
              << name;
        }
  EXPECT_EQ(picture_fault(out + "/ayna_erkek_alkis_0.7.png"), "");
  EXPECT_TRUE(fs::exists(out + "/x.png"));
}

TEST(HandHarness, ASingleSweepSavesOnlyThePosePictureAndNamesStayInTheFolder) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::size_t pictures;  // in the picture folder, the pose's own included
  } cases[] = {
      {"tek", {"hareket=alkis"}, 1},
      {"kacak", {"hareket=../x,alkis"}, 3},  // "../x" becomes ".x" inside the folder
  };
  for (const Case& c : cases) {
    const std::string dir = make_temp_dir(std::string("hareket1p_") + c.name);
    const std::string out = dir + "/a/b";
    fs::create_directories(out);
    std::vector<std::string> args = {"pose=hareket1p", "dil=tr", "server=ws://127.0.0.1:1", "shot=" + out + "/x.png"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    GameRun g;
    ASSERT_TRUE(g.start(dir, args, "run")) << c.name;
    ASSERT_EQ(g.wait_exit(RUN_S), 0) << c.name << g.output() << g.errors();
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(out)) n += e.path().extension() == ".png";
    EXPECT_EQ(n, c.pictures) << c.name;
    for (const auto& e : fs::directory_iterator(dir + "/a")) EXPECT_TRUE(e.is_directory()) << e.path();
    EXPECT_FALSE(g.lines_starting("[1p] hucre erkek alkis an=0.5 ").empty()) << c.name << g.output();
  }
}

// --- the picture and failure rules ------------------------------------------------------------------

TEST(Harness, PicturesAndFailuresEndWithTheirExitStatus) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // {dir} stands for the run's folder
    int status;
    const char* printed;  // a line the run must print ("" for none)
    const char* picture;  // the picture that must exist ("" for none)
  } cases[] = {
      {"rating", {"puan_test=1", "puan_shot={dir}/p.png"}, 0, "", "p.png"},
      {"not_png", {"shot={dir}/x.txt"}, 1, "[test] uyarı: görüntü yazılamadı: {dir}/x.txt", ""},
      {"climbs_out", {"shot=../kacak.png"}, 1, "[test] uyarı: görüntü yazılamadı: ../kacak.png", ""},
      {"no_folder", {"shot={dir}/yok/x.png"}, 1, "[test] uyarı: görüntü yazılamadı: {dir}/yok/x.png", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = make_temp_dir(std::string("kural_") + c.name);
    auto fill = [&dir](std::string s) {
      for (auto p = s.find("{dir}"); p != std::string::npos; p = s.find("{dir}")) s.replace(p, 5, dir);
      return s;
    };
    std::vector<std::string> args;
    for (const auto& a : c.args) args.push_back(fill(a));
    args.push_back("server=ws://127.0.0.1:1");
    GameRun g;
    ASSERT_TRUE(g.start(dir, args, "run"));
    EXPECT_EQ(g.wait_exit(RUN_S), c.status) << g.output();
    if (*c.printed) {
      const auto lines = g.output_lines();
      EXPECT_NE(std::find(lines.begin(), lines.end(), fill(c.printed)), lines.end()) << g.output();
    }
    if (*c.picture) {
      EXPECT_EQ(picture_fault(dir + "/" + c.picture), "");
    }
    // The harness writes nothing but its pictures: no stray file, no folder made.
    EXPECT_FALSE(fs::exists(dir + "/x.txt"));
    EXPECT_FALSE(fs::exists(dir + "/yok"));
    EXPECT_FALSE(fs::exists(fs::path(dir).parent_path() / "kacak.png"));
  }
}

TEST(Harness, AMatchRunWithNoServerTimesOutOrFailsWithStatusOne) {
  const std::string dir = make_temp_dir("oyun_sunucusuz");
  GameRun g;
  ASSERT_TRUE(g.start(dir, {"auto=oyun", "botlar=1", "n=2", "klasor=" + dir, "server=ws://127.0.0.1:1"}, "run"));
  EXPECT_EQ(g.wait_exit(RUN_S), 1) << g.output();
  const std::string out = g.output();
  EXPECT_TRUE(out.find("[test] hata: zaman aşımı:") != std::string::npos || out.find("[test] hata: ") != std::string::npos)
      << out;
}

// --- the scripted match runs --------------------------------------------------------------------------

struct MatchRun : volkaro::test::WithServer {
  std::string dir;
  std::vector<std::string> pictures;  // file names in counter order
  GameRun g;

  void play(const std::string& tag, std::vector<std::string> args) {
    dir = make_temp_dir(tag);
    args.push_back("klasor=" + dir);
    args.push_back("dil=tr");
    // Only the pictures are drawn: the room's phases keep wall time, and a machine too busy to draw
    // every frame in software would fall behind them.
    args.push_back("ciz=0");
    ASSERT_TRUE(g.start(dir, server, args, "run"));
    ASSERT_EQ(g.wait_exit(MATCH_S), 0) << g.output() << g.errors();
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".png") pictures.push_back(e.path().filename().string());
    std::sort(pictures.begin(), pictures.end());
  }
  // The picture named `name` (its counter stripped), or "".
  std::string find(const std::string& name) const {
    for (const auto& p : pictures)
      if (p.size() > 3 && p.substr(3) == name + ".png") return p;
    return "";
  }
  void numbered_without_gap_and_whole() {
    int n = 0;
    static const std::regex form("([0-9]{2,})_([a-z0-9_.]+)\\.png");
    for (const auto& p : pictures) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(p, m, form)) << p;
      EXPECT_EQ(std::stoi(m[1]), ++n) << p;
      EXPECT_EQ(picture_fault(dir + "/" + p), "");
      keep_copy(dir + "/" + p, "oyun_" + p.substr(0, p.size() - 4));
    }
    const auto last = g.lines_starting("[test] oyun bitti, goruntu: ");
    ASSERT_EQ(last.size(), 1u) << g.output();
    EXPECT_EQ(last[0], "[test] oyun bitti, goruntu: " + std::to_string(n));
    const auto lines = g.output_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), last[0]) << "the count is the run's last line";
  }
};

// The microphone verdicts of a match run: one line per game and phase seen, each a verdict (the
// lines are findings for whoever reads them: a covered button is named with what covers it); the
// keys that must be among them; how many say the tap reached the button.
int microphone_verdicts(const GameRun& g, const std::vector<std::string>& keys) {
  const auto mik = g.lines_starting("[mik] ");
  std::map<std::string, std::string> by_key;
  int reached = 0;
  static const std::regex verdict("\\[mik\\] ([a-z0-9]+/[a-z0-9_]*) (TAMAM|ULASMADI) ?(.*)|\\[mik\\] ([a-z0-9]+/[a-z0-9_]*) gizli \\(ses açık: (true|false)\\)");
  for (const auto& l : mik) {
    std::smatch m;
    EXPECT_TRUE(std::regex_match(l, m, verdict)) << l;
    const std::string key = m[1].matched ? m[1].str() : m[4].str();
    EXPECT_TRUE(by_key.emplace(key, l).second) << "twice: " << l;
    EXPECT_NE(m[2], "ULASMADI") << l;
    reached += m[2] == "TAMAM";
  }
  for (const auto& key : keys) EXPECT_TRUE(by_key.count(key)) << key << "\n" << joined(mik);
  return reached;
}

// The nine games are played in four runs of two or three games each, so that one run stays well inside
// its time-out on a busy machine too (the room's phases run on wall time, the harness's reactions
// and pictures take longer there); together they picture every game the room server plays.
TEST_F(MatchRun, ThreeGamesWithTheMicrophoneCheck) {
  ASSERT_NO_FATAL_FAILURE(play("oyun_uc", {"auto=oyun", "botlar=3", "n=4", "hiz=0.2", "oyunlar=ortalama,yalanci,kimkim", "mik_denet=1"}));
  ASSERT_NO_FATAL_FAILURE(numbered_without_gap_and_whole());
  std::vector<std::string> want = {"kart_ortalama", "kart_yalanci", "kart_kimkim", "ortalama_tuslar", "yalanci_esya", "kimkim_rehber"};
  for (const char* t : {"ortalama", "yalanci", "kimkim"}) want.push_back(std::string("sonuc_") + t);
  for (const char* t : {"01.2", "03.5", "06.0", "07.2", "08.2", "09.2", "10.4", "13.0"}) want.push_back(std::string("bitti_") + t);
  for (const auto& w : want) EXPECT_NE(find(w), "") << w;
  // Wherever the button shows, a tap on it reaches it (a missed tap fails inside the verdicts).
  EXPECT_GT(microphone_verdicts(g, {"ortalama/yaz1", "yalanci/telefon", "kimkim/telefon"}), 0) << g.output();
}

TEST_F(MatchRun, TwoGamesWithTheMicrophoneCheck) {
  ASSERT_NO_FATAL_FAILURE(play("oyun_iki", {"auto=oyun", "botlar=3", "n=4", "hiz=0.2", "oyunlar=c4,tahta", "mik_denet=1"}));
  ASSERT_NO_FATAL_FAILURE(numbered_without_gap_and_whole());
  for (const char* w : {"kart_c4", "c4_alarm", "tahta_3d", "sonuc_c4", "sonuc_tahta", "bitti_01.2", "bitti_10.4"})
    EXPECT_NE(find(w), "") << w;
  EXPECT_TRUE(find("kart_yazan") != "" || find("kart_tahminci") != "");
  microphone_verdicts(g, {"c4/bomba", "tahta/telefon"});
}

TEST_F(MatchRun, RuletAndProjektorArePlayedAndPictured) {
  ASSERT_NO_FATAL_FAILURE(play("oyun_rulet", {"auto=oyun", "botlar=3", "n=4", "hiz=0.2", "oyunlar=rulet,projektor"}));
  ASSERT_NO_FATAL_FAILURE(numbered_without_gap_and_whole());
  for (const char* w : {"rulet_basla", "bitti_01.2", "bitti_10.4"}) EXPECT_NE(find(w), "") << w;
}

TEST_F(MatchRun, KacisAndDevreArePlayedAndPictured) {
  ASSERT_NO_FATAL_FAILURE(play("oyun_kacis", {"auto=oyun", "botlar=3", "n=4", "hiz=0.2", "oyunlar=kacis,devre"}));
  ASSERT_NO_FATAL_FAILURE(numbered_without_gap_and_whole());
  for (const char* w : {"devre_simsek", "devre_panel", "sonuc_devre", "bitti_01.2", "bitti_10.4"})
    EXPECT_NE(find(w), "") << w;
}

// Play-again over one short game: the second match starts from a clean hall and ends.
TEST_F(MatchRun, PlayAgainLeavesNothingBehindAndASecondMatchEnds) {
  ASSERT_NO_FATAL_FAILURE(play("oyun_tekrar", {"auto=oyun", "botlar=3", "n=4", "hiz=0.2", "oyunlar=devre", "tekrar=1"}));
  ASSERT_NO_FATAL_FAILURE(numbered_without_gap_and_whole());
  for (const char* w : {"devre_simsek", "devre_panel", "sonuc_devre", "bitti_03.5", "bitti_07.2", "bitti_10.4",
                        "bitti_dugmeler", "lobi_donus", "lobi_hepsi", "mac2_basla", "mac2_bitti"})
    EXPECT_NE(find(w), "") << w;
  // With play-again the first match has only three timed end pictures.
  EXPECT_EQ(find("bitti_01.2"), "");
  const auto back = g.lines_starting("[test] salona dönüş: ");
  ASSERT_EQ(back.size(), 1u) << g.output();
  EXPECT_EQ(back[0].rfind("[test] salona dönüş: kalıntı [],", 0), 0u) << back[0];
  EXPECT_EQ(g.lines_starting("[test] 2. maç bitti").size(), 1u);
}

// --- the scripted call runs ----------------------------------------------------------------------------

// The "gelen" count of a "[test] ses:" line (-1 without one).
int received_in(const GameRun& g) {
  for (const auto& l : g.lines_starting("[test] ses: ")) {
    int sent = 0, got = 0, b = 0, e = 0;
    if (std::sscanf(l.c_str(), "[test] ses: yollanan %d, gelen %d paket, konuşma başlangıcı %d, tampon boşalması %d",
                    &sent, &got, &b, &e) == 4)
      return got;
  }
  return -1;
}

struct CallRun : volkaro::test::WithServer {};

TEST_F(CallRun, HostAndJoinPhoneEachOtherAndHearTheCall) {
  const std::string dh = make_temp_dir("arama_kurucu"), dj = make_temp_dir("arama_katilan");
  GameRun host, join;
  ASSERT_TRUE(host.start(dh, server, {"auto=host", "kaynak=ali", "code=ARAM", "arama_sn=2", "oyunlar=tahta", "dil=tr"}, "run"));
  // The joining side joins what the host made: it starts once the room is there.
  ASSERT_TRUE(host.wait_for_output("[test] oda kuruldu", limit::flow)) << host.output();
  ASSERT_TRUE(join.start(dj, server, {"auto=join", "kaynak=ayse", "code=ARAM", "arama_sn=2", "dil=en"}, "run"));
  EXPECT_EQ(join.wait_exit(RUN_S), 0) << join.output();
  EXPECT_EQ(host.wait_exit(RUN_S), 0) << host.output() << "\n-- the server:\n" << server.log();
  for (GameRun* g : {&host, &join}) {
    EXPECT_EQ(g->lines_starting("[test] arama bağlandı").size(), 1u) << g->output();
    EXPECT_GT(received_in(*g), 0) << g->output();
  }
  EXPECT_EQ(host.lines_starting("[test] karşı taraf kapattı").size(), 1u) << host.output();
}

TEST_F(CallRun, ThreeClientsMeasureEveryOtherSpeaker) {
  const char* names[3] = {"ali", "can", "ece"};
  GameRun runs[3];
  for (int i = 0; i < 3; ++i) {
    const std::string d = make_temp_dir(std::string("coklu_") + names[i]);
    ASSERT_TRUE(runs[i].start(d, server,
                              {"auto=coklu", "n=3", "sure=4", "code=CKLU", std::string("kaynak=") + names[i],
                               std::string("kurucu=") + (i == 0 ? "1" : "0"), "dil=tr"},
                              "run"));
    // The others join what the maker made: it makes the room once its test account is there.
    if (i == 0) {
      ASSERT_TRUE(runs[0].wait_for_output("[test] test hesabı: ", limit::flow)) << runs[0].output();
    }
  }
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(names[i]);
    ASSERT_EQ(runs[i].wait_exit(RUN_S), 0) << runs[i].output();
    const auto room = runs[i].lines_starting(std::string("[coklu] ") + names[i] + ": odada 3 kisi");
    EXPECT_EQ(room.size(), 1u) << runs[i].output();
    const auto listener = runs[i].lines_starting(std::string("[coklu] DINLEYEN ") + names[i]);
    ASSERT_EQ(listener.size(), 1u) << runs[i].output();
    // One summary per other speaker (named as the room lists them: signed-in players by their
    // handle), each with the packets that came from it.
    static const std::regex summary(": paket ([0-9]+), SEKME [0-9]+ \\(tampon bosalmasi [0-9]+\\), tampon [0-9]+ ms");
    int speakers = 0;
    for (auto it = std::sregex_iterator(listener[0].begin(), listener[0].end(), summary); it != std::sregex_iterator(); ++it) {
      ++speakers;
      EXPECT_GT(std::stoi((*it)[1]), 0) << listener[0];
    }
    EXPECT_EQ(speakers, 2) << listener[0];
    EXPECT_EQ(runs[i].lines_starting(std::string("[coklu] ARALIK ") + names[i] + " yollama: <25:").size(), 1u);
  }
}

}  // namespace
