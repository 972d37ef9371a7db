// The root scene's account glue on a started root scene with a scripted account socket: the login
// gate and the rules prompt, the cloud sync, moderation notices, reward toasts, the debounced
// profile upload, the circuit game's cell effects, the match music cues and the settings.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/audio/audio_player.h"
#include "engine/core/i18n.h"
#include "engine/render/camera3d.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/canvas_layer.h"
#include "scripts/menus/giris.h"
#include "scripts/audio/sfx.h"
#include "scripts/ui/ui.h"
#include "tests/scripts/account_link.h"
#include "tests/scripts/main_fixture.h"

using nlohmann::json;

namespace volkaro::test {
namespace {

struct AccountGlue : StartedMain {
  std::vector<std::shared_ptr<Wire>> wires;
  void SetUp() override {
    Account::link_factory = [this] {
      wires.push_back(std::make_shared<Wire>());
      return std::make_unique<FakeLink>(wires.back());
    };
    StartedMain::SetUp();
    eng::TranslationServer::get().set_locale("tr");
    args({});
  }
  void TearDown() override {
    StartedMain::TearDown();
    Account::link_factory = nullptr;
  }
  void args(const std::vector<std::string>& a) { eng::UserArgs::set_user_args(a); }
  // The identity arrives; the traced handler stands in for the root scene's, so the real one runs here.
  void ben(json d) {
    d["t"] = "ben";
    main->account->handle_text(d.dump());
    main->Main::_on_account();
  }
  Giris* login() const { return main->find_child_of_type<Giris>(false); }
  bool rules_open() const { return main->menu->find_child("KurallarOnayi", true) != nullptr; }
  int uploads() const {
    int n = 0;
    for (const auto& m : main->account->sent) n += m.value("t", "") == "profil_kaydet";
    return n;
  }
  void seconds(double s) { frames(static_cast<int>(s * 60.0 + 0.5)); }
};

TEST_F(AccountGlue, LoginGateWaitsForTheIdentityOrTwoAndAHalfSeconds) {
  // No stored handle; the identity comes after 1 s without an account: the required login opens then.
  main->start(main->Main::_hesap_kapisi_ilk());
  seconds(1.0);
  EXPECT_FALSE(login());
  ben({{"hesap", false}});
  ASSERT_TRUE(login());
  EXPECT_TRUE(login()->zorunlu);
  frames(2);  // the first gate sees the identity and finds the screen open
  EXPECT_FALSE(rules_open());  // not while the login is open
  // Closing it runs the rules prompt, once.
  login()->close();
  seconds(0.3);  // the closing fade
  EXPECT_TRUE(rules_open());
  EXPECT_FALSE(main->_giris_ekrani);

  // No identity at all: the gate opens after 2.5 s.
  main->account->ben_geldi = false;
  main->start(main->Main::_hesap_kapisi_ilk());
  seconds(2.3);
  EXPECT_FALSE(login());
  seconds(0.3);
  EXPECT_TRUE(login());
}

TEST_F(AccountGlue, StoredHandleFreesTheMenuUntilTheIdentitySaysNoEmail) {
  main->profile->hesap_adi = "kedi";
  main->start(main->Main::_hesap_kapisi_ilk());
  frames(2);
  EXPECT_FALSE(login());
  ben({{"handle", "kedi"}, {"hesap", true}, {"eposta_var", true}});
  EXPECT_FALSE(login());
  ben({{"handle", "kedi"}, {"hesap", true}, {"eposta_var", false}});
  EXPECT_TRUE(login());
  EXPECT_EQ(main->profile->hesap_adi, "kedi");
}

TEST_F(AccountGlue, AnyUserArgumentTurnsTheGateAndTheRulesPromptOff) {
  struct Case {
    std::vector<std::string> args;
    bool gate;
  } cases[] = {
      {{"server=ws://127.0.0.1:1"}, false},
      {{"server=ws://127.0.0.1:1", "giris_kapisi=1"}, true},
  };
  for (const auto& c : cases) {
    args(c.args);
    ben({{"hesap", false}});
    EXPECT_EQ(login() != nullptr, c.gate) << c.args.size();
    if (Giris* g = login()) g->close();
    seconds(0.3);
    EXPECT_FALSE(rules_open()) << c.args.size();
  }
  // Without arguments and with an account the rules prompt opens, once per life of the root scene.
  args({});
  ben({{"handle", "kedi"}, {"hesap", true}, {"eposta_var", true}});
  EXPECT_TRUE(rules_open());
  main->menu->find_child("KurallarOnayi", true)->queue_free();
  frames(1);
  ben({{"handle", "kedi"}, {"hesap", true}, {"eposta_var", true}});
  EXPECT_FALSE(rules_open());
}

TEST_F(AccountGlue, FirstSignInTakesTheCloudProfileOnceAndKeepsTheHandle) {
  Account* a = main->account.get();
  a->token = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
  json look = main->profile->look;
  look["sapka"] = "kovboy";
  ben({{"handle", "kedi"}, {"hesap", true}, {"eposta_var", true},
       {"profil", {{"gorunum", look}, {"elmas", 77}, {"sahip", {"sapka:kovboy"}}, {"gunluk", "2026-12-30"}}}});
  EXPECT_EQ(main->profile->gems, 77);
  EXPECT_EQ(main->profile->hesap_adi, "kedi");
  EXPECT_EQ(main->profile->look["sapka"], "kovboy");
  EXPECT_TRUE(main->traced("_send_profile"));
  EXPECT_EQ(main->_cloud_token, a->token);
  // The same token again: nothing is taken or sent.
  main->profile->gems = 5;
  ben({{"handle", "kedi"}, {"hesap", true}, {"eposta_var", true}, {"profil", {{"elmas", 99}}}});
  EXPECT_EQ(main->profile->gems, 5);

  // Another signed-in token whose account has no cloud profile: ours goes up.
  a->token = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
  a->sent.clear();
  ben({{"handle", "tekir"}, {"hesap", true}, {"eposta_var", true}, {"profil", nullptr}});
  EXPECT_EQ(uploads(), 1);
  EXPECT_EQ(main->profile->hesap_adi, "tekir");
  // Signed out: the handle leaves the profile.
  ben({{"hesap", false}});
  EXPECT_EQ(main->profile->hesap_adi, "");
}

TEST_F(AccountGlue, ProfileChangesUploadOnce1500MsAfterTheLast) {
  main->account->has_account = true;
  main->account->sent.clear();
  for (int i = 0; i < 3; ++i) {
    main->Main::_on_profile_changed();
    seconds(0.4);
  }
  seconds(1.0);  // 1.4 s after the last change
  EXPECT_EQ(uploads(), 0);
  seconds(0.2);
  EXPECT_EQ(uploads(), 1);
  seconds(3.0);
  EXPECT_EQ(uploads(), 1);
  // Without an account the countdown is not armed.
  main->account->has_account = false;
  main->Main::_on_profile_changed();
  EXPECT_LE(main->_push_t, 0.0);
}

TEST_F(AccountGlue, RewardToastsAndTheirSounds) {
  struct Case {
    json d;
    const char* text;
    float db;  // the interface sound's level: "seviye" -2, "odul" -4
  } cases[] = {
      {{{"t", "mac_odul"}, {"xp", 40}, {"elmas", 5}, {"seviye_atladi", 7}}, "SEVİYE 7!   +40 XP   +5 elmas", -2.0f},
      {{{"t", "mac_odul"}, {"xp", 40}, {"elmas", 5}, {"seviye_atladi", 0}}, "+40 XP   +5 elmas", -4.0f},
      {{{"t", "mac_odul"}, {"xp", 25}}, "+25 XP   +0 elmas", -4.0f},
      {{{"t", "odul"}, {"elmas", 3}, {"neden", "Günlük hediye"}}, "+3 elmas · Günlük hediye", 0.0f},
  };
  for (const auto& c : cases) {
    main->Main::_on_reward(c.d);
    ASSERT_FALSE(main->hud->toasts.empty());
    EXPECT_EQ(main->hud->toasts.back().text, c.text);
    seconds(0.2);
    if (c.db != 0.0f) {
      auto* p = dynamic_cast<eng::AudioStreamPlayer*>(tree->get_root()->find_child("Arayuz", false));
      ASSERT_TRUE(p);
      EXPECT_FLOAT_EQ(p->get_volume_db(), c.db) << c.text;
    }
  }
}

TEST_F(AccountGlue, ModerationNoticeIsAModalOnItsOwnLayerWithTheServersText) {
  main->Main::_on_moderation("yasak", "Hile yaptığın için 3 gün askıdasın.");
  auto* layer = dynamic_cast<eng::CanvasLayer*>(main->find_child("Moderasyon", false));
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->get_layer(), 115);
  auto* m = layer->find_child_of_type<UI::Modal>(true);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->title_label->get_text(), "HESAP ASKIDA");
  bool found = false;
  for (eng::Node* n : m->body->get_children())
    if (auto* l = dynamic_cast<eng::Label*>(n); l && l->get_text() == "Hile yaptığın için 3 gün askıdasın.") {
      found = true;
      EXPECT_FALSE(l->is_auto_translating());
    }
  EXPECT_TRUE(found);
  m->close();
  seconds(1.0);
  EXPECT_FALSE(main->find_child("Moderasyon", false));
}

TEST_F(AccountGlue, CircuitEffectsOnTheOwnCell) {
  main->my_cell = 2;
  Cell* c = main->cells[2].get();
  main->Main::_on_devre_fx("kesinti");
  EXPECT_FALSE(c->power);
  EXPECT_EQ(c->fuse_state, "bozuk");
  main->Main::_on_devre_fx("kilit");
  EXPECT_EQ(c->fuse_state, "kilit");
  main->Main::_on_devre_fx("yanlis");
  EXPECT_EQ(c->fuse_state, "kilit");
  // The round ends with the box broken: it burns out, then returns to normal 3.5 s later.
  c->set_fuse("bozuk");
  main->Main::_on_devre_fx("bitti");
  EXPECT_TRUE(c->power);
  EXPECT_EQ(c->fuse_state, "kilit");
  seconds(3.3);
  EXPECT_EQ(c->fuse_state, "kilit");
  seconds(0.4);
  EXPECT_EQ(c->fuse_state, "normal");
  // A box broken again before the follow-up stays broken.
  main->Main::_on_devre_fx("bitti");
  c->set_fuse("bozuk");
  seconds(4.0);
  EXPECT_EQ(c->fuse_state, "bozuk");
}

TEST_F(AccountGlue, MatchMusicPlaysOnlyKnownTasksAndTheAnnouncerFollows) {
  Muzik* mz = main->muzik.get();
  main->Main::_on_game_music({{"task", "tahta"}, {"phase", "anons"}});
  EXPECT_EQ(mz->track, "ortam");
  EXPECT_TRUE(mz->announced.empty());
  seconds(0.7);
  EXPECT_EQ(mz->announced, std::vector<std::string>{"tahta"});
  for (const char* task : {"bilinmeyen", "../x"}) {
    main->Main::_on_game_music({{"task", task}, {"phase", "anons"}});
    seconds(0.7);
    EXPECT_EQ(mz->track, "ortam") << task;
  }
  EXPECT_EQ(mz->announced.size(), 1u);
  // "Next game" once per break, though the server repeats the state on every "durum".
  for (int i = 0; i < 3; ++i) main->Main::_on_game_music({{"task", "tahta"}, {"phase", "sonuc"}, {"sonraki", "RULET"}});
  EXPECT_EQ(mz->announced.back(), "siradaki");
  EXPECT_EQ(std::count(mz->announced.begin(), mz->announced.end(), "siradaki"), 1);
  main->Main::_on_game_music({{"task", "rulet"}, {"phase", "anons"}});
  main->Main::_on_game_music({{"task", "rulet"}, {"phase", "sonuc"}, {"sonraki", "TAHTA"}});
  EXPECT_EQ(std::count(mz->announced.begin(), mz->announced.end(), "siradaki"), 2);
}

TEST_F(AccountGlue, SettingsReachEveryUnitWithTheirFallbacks) {
  json& s = main->profile->settings;
  s.erase("muzik_ses");
  s.erase("fov");
  s["oyun_ses"] = 0.4;
  s["hassasiyet"] = 1.6;
  s["zil"] = 2;
  s["bas_konus"] = true;
  s["fps"] = true;
  s["bob"] = false;
  main->Main::apply_settings();
  EXPECT_FLOAT_EQ(main->muzik->volume, 0.7f);
  EXPECT_FLOAT_EQ(main->muzik->efekt, 0.4f);
  EXPECT_FLOAT_EQ(main->player->camera->fov, 72.0f);
  EXPECT_FLOAT_EQ(main->player->sensitivity, 1.6f);
  EXPECT_FALSE(main->player->head_bob);
  EXPECT_TRUE(main->voice->ptt_enabled);
  EXPECT_EQ(main->ring_stream, std::static_pointer_cast<eng::AudioStream>(Sfx::ring(2)));
  for (const auto& c : main->cells) EXPECT_EQ(c->ring_player->get_stream(), main->ring_stream);
  // Without music the music lines are skipped; the rest still applies.
  s["fov"] = 90.0;
  auto kept = main->muzik;
  main->muzik = nullptr;
  main->Main::apply_settings();
  main->muzik = kept;
  EXPECT_FLOAT_EQ(main->player->camera->fov, 90.0f);
}

}  // namespace
}  // namespace volkaro::test
