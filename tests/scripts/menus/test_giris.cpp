// The account screens over a scripted account socket: the consent gate and the sign-out
// confirmation, the first form by account state, the live checks, what the requests send, the
// code field, single sending, the two time-outs, forgotten and replaced answers, the late success
// and the required screen.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "engine/core/tree.h"
#include "engine/core/user_args.h"
#include "engine/ui/button.h"
#include "engine/ui/line_edit.h"
#include "scripts/online/account.h"
#include "scripts/menus/giris.h"
#include "scripts/core/main.h"
#include "scripts/core/profile.h"
#include "scripts/ui/ui.h"
#include "tests/scripts/account_link.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using volkaro::test::FakeLink;
using volkaro::test::Wire;
using Ipucu = Giris::Ipucu;

// With both steps emptied, the root scene adds nothing by itself, and the fixture decides which
// nodes exist.
class BareMain : public Main {
 protected:
  void _enter_tree() override {}
  void _process(double) override {}
};

template <class T>
void collect(eng::Node* n, std::vector<T*>& out) {
  if (auto* t = dynamic_cast<T*>(n)) out.push_back(t);
  for (eng::Node* c : n->get_children()) collect(c, out);
}

// The three account states the screen tells apart: an account with a confirmed address, one
// without an address, and no account at all.
const json BEN_ADRESLI = {{"t", "ben"},       {"handle", "kedi_34"}, {"hesap", true},
                          {"eposta_var", true}, {"eposta_ok", true},    {"eposta", "k***@ornek.com"}};
const json BEN_ADRESSIZ = {{"t", "ben"}, {"handle", "kedi_34"}, {"hesap", true}, {"eposta_var", false}};
const json BEN_YOK = {{"t", "ben"}, {"hesap", false}};

// Runs the account screens on a scripted socket and a simulated clock, so time-outs of many
// seconds pass without real waiting. SetUp makes only the scene and the profile; connect adds the
// account, and open adds the screen, which needs the account already there.
struct GirisTest : ::testing::Test {
  std::unique_ptr<eng::SceneTree> tree;
  BareMain* m = nullptr;
  Profile* profile = nullptr;
  Account* acc = nullptr;
  std::vector<std::shared_ptr<Wire>> wires;
  // Simulated seconds since the test began. run advances it with the frames, and the screen reads
  // it through Giris::saat.
  double t = 0.0;
  fs::path dir;

  void SetUp() override {
    dir = volkaro::test::make_temp_dir("giris");
    fs::create_directories(dir);
    setenv("VOLKARO_USER_DIR", dir.c_str(), 1);
    eng::UserArgs::set_user_args({});
    // Reads online each time a link is made. A link left at CONNECTING stands for a server that
    // does not answer.
    Account::link_factory = [this] {
      wires.push_back(std::make_shared<Wire>());
      wires.back()->state = online ? Account::Link::OPEN : Account::Link::CONNECTING;
      return std::make_unique<FakeLink>(wires.back());
    };
    // Gives the screen milliseconds derived from t: 9.1 s reads as about 9100. It must be set
    // before a screen starts waiting, or its time-outs would not follow the simulated frames.
    Giris::saat = [this] { return static_cast<std::uint64_t>(t * 1000.0); };
    tree = std::make_unique<eng::SceneTree>();
    m = tree->get_root()->add_child(std::make_unique<BareMain>());
    profile = m->add_child(std::make_unique<Profile>());
    m->profile = profile;
  }
  void TearDown() override {
    // The screen goes before its clock and link factory are removed. Both lambdas capture this
    // fixture, so neither may stay set after it.
    tree.reset();
    Account::link_factory = nullptr;
    Giris::saat = nullptr;
    eng::UserArgs::set_user_args({});
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // Must be changed before connect(), which makes the link; changing it later leaves an existing
  // wire as it is.
  bool online = true;
  // The account client on its scripted socket, connected unless `online` is false.
  void connect() {
    // Until this runs acc is null, which is enough for the consent test. The token of 32 letters
    // "a" is also what the board's file number is checked against.
    acc = m->add_child(std::make_unique<Account>());
    acc->start("ws://127.0.0.1:1", std::string(32, 'a'));
    run(0.05);
  }
  void feed(const json& d) { acc->handle_text(d.dump()); }
  // An empty ilk leaves the choice of the first form to the screen. No frame is run here, so tests
  // see the state right after the screen entered the tree.
  Giris* open(bool zorunlu = false, const std::string& ilk = "") {
    auto g = std::make_unique<Giris>();
    g->account = acc;
    g->profile = profile;
    g->zorunlu = zorunlu;
    g->ilk_ekran = ilk;
    return m->add_child(std::move(g));
  }
  // The clock moves before the frame, so the screen already sees the new time in the frame that
  // belongs to it.
  void run(double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) {
      t += 1.0 / 60.0;
      tree->iteration(1.0 / 60.0);
    }
  }
  static eng::Button* button(eng::Node* n, const std::string& text) {
    std::vector<eng::Button*> all;
    collect(n, all);
    for (auto* b : all)
      if (UI::label_of(b) && UI::label_of(b)->get_text() == text && !b->is_queued_for_deletion()) return b;
    return nullptr;
  }
  // A failed assertion leaves only this helper, not the test that called it, so the checks after
  // the call still run.
  static void press(eng::Node* n, const std::string& text) {
    eng::Button* b = button(n, text);
    ASSERT_TRUE(b) << text;
    b->pressed.emit();
  }
  // Types into a field as a player would: focused, at the caret, within its longest input.
  static void type(Giris* g, const std::string& ad, const std::string& text) {
    // Inserts at the caret and keeps what is there, so typing "abc" and then "def" leaves
    // "abcdef". Tests that need a fresh value clear the field first.
    Giris::Alan* a = g->alan(ad);
    ASSERT_TRUE(a) << ad;
    a->edit->grab_focus();
    a->edit->insert_text_at_caret(text);
  }
  // Counts over the whole log, so a test that wants a count for one step clears acc->sent before
  // it.
  int sent(const std::string& t) const {
    int n = 0;
    for (const auto& d : acc->sent) n += d.value("t", "") == t;
    return n;
  }
  // Searches from the newest message back. If there is none, the null result makes a following
  // value() throw, so a missing request fails the test.
  json last(const std::string& t) const {
    for (auto it = acc->sent.rbegin(); it != acc->sent.rend(); ++it)
      if (it->value("t", "") == t) return *it;
    return json();
  }
  // Reads the saved file, so a setting changed only in memory does not pass for a stored one.
  std::string profile_text() const {
    std::ifstream in(profile->file_path());
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
};

// --- consent and sign-out ------------------------------------------------------------------------

TEST_F(GirisTest, ConsentGateRunsTheActionOnlyAfterAcceptanceAndStoresItOnce) {
  enum class Yanit { SONRA, GERI, PERDE, KABUL };
  struct Case {
    const char* ad;
    Yanit yanit;
    bool runs, stored, stays_open;
  } cases[] = {
      {"later", Yanit::SONRA, false, false, false},
      {"back key", Yanit::GERI, false, false, false},
      {"dimmer tap", Yanit::PERDE, false, false, true},
      {"accept", Yanit::KABUL, true, true, false},
  };
  for (const Case& c : cases) {
    // Writes the defaults back to disk, so an acceptance stored by one case cannot open the gate
    // for the next.
    profile->settings = Profile::default_settings();
    profile->save();
    int ran = 0;
    bool closing_when_run = false;
    UI::Modal* d = nullptr;
    // d is captured by reference, since it is filled in only after this call returns. An action
    // run too early would find it null and leave closing_when_run false.
    Giris::kurallar_sonra(m, profile, [&] {
      ++ran;
      closing_when_run = d && d->kapaniyor();
    });
    d = dynamic_cast<UI::Modal*>(m->find_child("KurallarOnayi", false));
    ASSERT_TRUE(d) << c.ad;
    // The rules dialog offers no close button, so closing it goes through its own buttons or the
    // back key.
    EXPECT_FALSE(d->close_button->is_visible()) << c.ad;
    run(0.3);
    switch (c.yanit) {
      case Yanit::SONRA: press(d, "SONRA"); break;
      case Yanit::GERI: UI::GeriTusu::geri_istendi(); break;
      case Yanit::PERDE: {
        // A hand-made press on the dimmer. It must change nothing: the player may neither accept
        // nor dismiss the rules by a stray tap.
        eng::GuiEvent e;
        e.type = eng::GuiEvent::MOUSE_BUTTON;
        e.pressed = true;
        d->perde()->gui_input.emit(e);
        break;
      }
      case Yanit::KABUL: press(d, "KABUL EDİYORUM"); break;
    }
    EXPECT_EQ(ran, c.runs ? 1 : 0) << c.ad;
    if (c.runs) {
      EXPECT_TRUE(closing_when_run) << "the action runs after the closing begins";
    }
    // Leaves time for the dialog to fade and be freed before its absence is checked.
    run(0.5);
    EXPECT_EQ(m->find_child("KurallarOnayi", false) != nullptr, c.stays_open) << c.ad;
    EXPECT_EQ(Giris::kurallar_kabul(*profile), c.stored) << c.ad;
    const std::string file = profile_text();
    EXPECT_EQ(file.find("\"kurallar\":true") != std::string::npos, c.stored) << c.ad << file;
    if (c.stored) {
      static const std::regex at(R"re("kurallar_tarih":"\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}")re");
      EXPECT_TRUE(std::regex_search(file, at)) << file;
    }
    // The dimmer case leaves its dialog open; without removing it, find_child in the next case
    // could return the old one.
    if (auto* left = m->find_child("KurallarOnayi", false)) {
      m->remove_child(left);  // freed at once
    }
  }
  // Accepted: the action runs at once and no dialog opens.
  int ran = 0;
  Giris::kurallar_sonra(m, profile, [&] { ++ran; });
  EXPECT_EQ(ran, 1);
  EXPECT_FALSE(m->find_child("KurallarOnayi", false));
}

TEST_F(GirisTest, SignOutConfirmationCancelsFourWaysAndSignsOutOnlyByItsButton) {
  connect();
  feed(BEN_ADRESLI);
  struct Case {
    const char* ad;
    int how;  // 0 VAZGEÇ, 1 dimmer, 2 close button, 3 back key, 4 ÇIKIŞ YAP
  } cases[] = {{"cancel", 0}, {"dimmer", 1}, {"close button", 2}, {"back key", 3}, {"sign out", 4}};
  for (const Case& c : cases) {
    int done = 0;
    UI::Modal* d = Giris::cikis_onayi(m, acc, [&] { ++done; });
    ASSERT_TRUE(d);
    // Another identity arrives while the question is open. The text must go on naming kedi_34, the
    // account the player was asked about.
    feed({{"t", "ben"}, {"handle", "tekir"}, {"hesap", true}, {"eposta_var", true}});
    std::vector<eng::Label*> labels;
    collect(d, labels);
    bool named = false;
    for (auto* l : labels) named = named || l->get_text() == "@kedi_34 hesabından çıkılsın mı?";
    EXPECT_TRUE(named) << "the handle signed in when it opened";
    run(0.3);
    eng::GuiEvent e;
    e.type = eng::GuiEvent::MOUSE_BUTTON;
    e.pressed = true;
    // Each case uses one way out, and the checks below are the same for all: four keep the account
    // and never call done, the fifth drops the account and calls it once.
    switch (c.how) {
      case 0: press(d, "VAZGEÇ"); break;
      case 1: d->perde()->gui_input.emit(e); break;
      case 2: d->close_button->pressed.emit(); break;
      case 3: UI::GeriTusu::geri_istendi(); break;
      case 4: press(d, "ÇIKIŞ YAP"); break;
    }
    run(0.4);
    EXPECT_FALSE(m->find_child("CikisOnayi", false)) << c.ad;
    EXPECT_EQ(acc->has_account, c.how != 4) << c.ad;
    EXPECT_EQ(done, c.how == 4 ? 1 : 0) << c.ad;
    // Puts the first account back, after a sign-out as well as after the change to tekir, so the
    // next dialog names kedi_34 again.
    feed(BEN_ADRESLI);
  }
}

// --- the screen ----------------------------------------------------------------------------------

TEST_F(GirisTest, FirstFormFollowsTheAccountUnlessAFormIsAskedFor) {
  connect();
  struct Case {
    json ben;
    std::string ilk, mod;
  } cases[] = {
      {BEN_YOK, "", "kayit"},
      {BEN_ADRESSIZ, "", "eposta"},
      {BEN_ADRESLI, "", "hesap"},
      {BEN_ADRESLI, "dogrula", "dogrula"},
  };
  for (const auto& c : cases) {
    // The identity is fed before opening, because the first form is chosen from it. In the last
    // case the asked form wins over the account's.
    feed(c.ben);
    Giris* g = open(false, c.ilk);
    EXPECT_EQ(g->_mod, c.mod) << c.ben.dump();
    m->remove_child(g);  // freed at once
    run(0.02);
  }
}

TEST_F(GirisTest, LiveChecksOfTheSignUpForm) {
  connect();
  feed(BEN_YOK);
  Giris* g = open();
  ASSERT_EQ(g->_mod, "kayit");
  struct Case {
    std::string text;
    Ipucu durum;
    std::string metin;
  } handles[] = {
      {"ab", Ipucu::NOTR, "En az 3 karakter."},
      {"___", Ipucu::KOTU, "Kullanıcı adında en az bir harf ya da rakam olmalı."},
      {"İkra", Ipucu::KOTU, "Kullanıcı adında Türkçe harf olamaz (ç, ğ, ı, ö, ş, ü)."},
      {"abcdefghijklmnopq", Ipucu::KOTU, "Kullanıcı adı en fazla 16 karakter olabilir."},
      {"@abcdefghijklmnop", Ipucu::IYI, "Oyundaki adın: @abcdefghijklmnop"},
      {"", Ipucu::NOTR, "3-16 karakter: a-z, 0-9, _ ve . (Türkçe harf, boşluk yok)"},
  };
  Giris::Alan* h = g->alan("kullanici");
  for (const auto& c : handles) {
    h->edit->clear();
    type(g, "kullanici", c.text);
    EXPECT_EQ(h->durum, c.durum) << c.text;
    EXPECT_EQ(h->metin, c.metin) << c.text;
  }
  // An 18th character is refused.
  h->edit->clear();
  // The field takes 17 characters, room for an @ and 16 letters. So a name of 17 letters can be
  // typed and is marked wrong, but the 18th never enters.
  type(g, "kullanici", "abcdefghijklmnopqr");
  EXPECT_EQ(h->edit->get_length(), 17);
  EXPECT_EQ(g->plaka(), "@abcdefghijklmnopq");

  // The password hint counts up to six.
  Giris::Alan* s = g->alan("sifre");
  // The field is not cleared between rounds, so its length equals n: the fifth x gives "(5/6)" and
  // the sixth turns the hint good.
  for (int n = 1; n <= 7; ++n) {
    type(g, "sifre", "x");
    EXPECT_EQ(s->metin, n < 6 ? "En az 6 karakter (" + std::to_string(n) + "/6)." : "Şifre uygun.") << n;
    EXPECT_EQ(s->durum, n < 6 ? Ipucu::NOTR : Ipucu::IYI) << n;
  }

  // A partial address is only judged when the field loses the focus; a space at once.
  Giris::Alan* e = g->alan("eposta");
  type(g, "eposta", "kedi");
  EXPECT_EQ(e->durum, Ipucu::NOTR);
  // Moving the focus to another field is what triggers the judgement; "kedi" was neutral until
  // then because an address is still incomplete while being typed.
  g->alan("sifre")->edit->grab_focus();
  EXPECT_EQ(e->durum, Ipucu::KOTU);
  EXPECT_EQ(e->metin, "E-posta adresinde @ olmalı (ör. ornek@mail.com)");
  e->edit->clear();
  type(g, "eposta", "ke di");
  EXPECT_EQ(e->durum, Ipucu::KOTU);
  e->edit->clear();
  type(g, "eposta", "Kedi@Ornek.com");
  EXPECT_EQ(e->durum, Ipucu::IYI);
}

TEST_F(GirisTest, RequestsSendCleanedNamesAndOneRequestPerWait) {
  connect();
  feed(BEN_YOK);
  Giris* g = open(false, "giris");
  struct Case {
    std::string kim, handle;
  } cases[] = {{"@Kedi_34", "kedi_34"}, {"  Kedi@X.Com ", "kedi@x.com"}};
  for (const auto& c : cases) {
    // Opening the form anew gives empty fields and ends the wait of the round before; otherwise
    // the second name would be added to the first.
    g->_git("giris");
    type(g, "kim", c.kim);
    type(g, "sifre", "gizli123");
    g->_submit();
    // The repeated call and the Enter both fall into the wait for an answer, and neither may send
    // a second request.
    g->_submit();
    g->alan("sifre")->edit->text_submitted.emit("gizli123");  // Enter in the last field during the wait
    EXPECT_EQ(sent("giris"), 1) << c.kim;
    EXPECT_EQ(last("giris").value("handle", ""), c.handle);
    EXPECT_TRUE(g->ana_dugme()->is_disabled());
    EXPECT_EQ(g->_bekleyen, "giris");
    acc->sent.clear();
  }
  // The sign-up form sends the cleaned handle and address.
  g->_git("kayit");
  type(g, "kullanici", " @Tekir ");
  type(g, "eposta", "Tekir@Ornek.Com");
  type(g, "sifre", "gizli123");
  g->_submit();
  EXPECT_EQ(last("uye_ol").value("handle", ""), "tekir");
  EXPECT_EQ(last("uye_ol").value("eposta", ""), "tekir@ornek.com");
}

TEST_F(GirisTest, CodeFieldKeepsDigitsAndSubmitsItselfAtTheSixth) {
  connect();
  feed(BEN_YOK);
  Giris* g = open(false, "unuttum");
  // This name is carried over to the reset form, which has to send it along with the code at the
  // end.
  type(g, "kim", "kedi_34");
  press(g, "Kodum var");
  ASSERT_EQ(g->_mod, "sifirla");
  Giris::Alan* kod = g->alan("kod");
  type(g, "kod", "12ab3");
  // The letters are dropped and the caret follows the digits kept: "12ab3" leaves three, so the
  // caret stands at 3 and not at 5.
  EXPECT_EQ(kod->edit->get_text(), "123");
  EXPECT_EQ(kod->edit->get_caret_column(), 3);
  // The sixth digit submits while the new password is still short: it stops at the password.
  type(g, "sifre", "abc");
  kod->edit->grab_focus();
  // Typing the password moved the focus away. The caret is set behind the three digits, so that
  // "456" completes "123456" instead of landing elsewhere.
  kod->edit->set_caret_column(3);
  kod->edit->insert_text_at_caret("456");
  EXPECT_EQ(sent("sifre_sifirla"), 0) << "deferred to the end of the frame";
  run(0.02);
  EXPECT_EQ(sent("sifre_sifirla"), 0);
  // The attempt ends at the short password: the focus jumps there and the field says why, and no
  // request leaves.
  EXPECT_TRUE(g->alan("sifre")->edit->has_focus());
  EXPECT_EQ(g->alan("sifre")->durum, Ipucu::KOTU);
  EXPECT_EQ(g->alan("sifre")->metin, "Şifre en az 6 karakter olmalı.");
  // With a good password the code goes out with the remembered name.
  type(g, "sifre", "def");
  // The code is typed afresh, because it is reaching the sixth digit that submits; the old full
  // code would not do so again.
  kod->edit->clear();
  type(g, "kod", "654321");
  run(0.02);
  ASSERT_EQ(sent("sifre_sifirla"), 1);
  EXPECT_EQ(last("sifre_sifirla").value("kim", ""), "kedi_34");
  EXPECT_EQ(last("sifre_sifirla").value("kod", ""), "654321");
}

TEST_F(GirisTest, NoAnswerAndNoConnectionGiveUpWithTheirTexts) {
  struct Case {
    bool online;
    double wait;
    std::string text;
  } cases[] = {
      {true, 9.1, "Cevap yok. Tekrar dene."},
      {false, 15.2, "Bağlantı yok. İnternetini kontrol et."},  // the poll at 15 s gives up
  };
  for (const auto& c : cases) {
    // Set before connect(), as the wire takes its state when the link is made.
    online = c.online;
    connect();
    Giris* g = open(false, "unuttum");
    type(g, "kim", "kedi_34");
    g->_submit();
    EXPECT_EQ(g->durum_metni(), c.online ? "Bekle…" : "Sunucuya bağlanıyor…");
    // Checks both sides of the limit: 8.8 s and then 9.2 s with a connection, 14.9 s and then 15.3
    // s without one.
    run(c.wait - 0.3);
    EXPECT_NE(g->durum_metni(), c.text);
    EXPECT_TRUE(g->ana_dugme()->is_disabled());
    run(0.4);
    EXPECT_EQ(g->durum_metni(), c.text);
    EXPECT_EQ(g->durum(), Giris::Durum::HATA);
    EXPECT_FALSE(g->ana_dugme()->is_disabled());
    // Without a connection the request is held back and never reaches the log, so giving up leaves
    // nothing sent.
    EXPECT_EQ(sent("sifre_unuttum"), c.online ? 1 : 0);
    EXPECT_EQ(g->_mod, "unuttum");
    // The screen is removed before the account, to which it holds a plain pointer.
    m->remove_child(g);  // freed at once
    m->remove_child(acc);  // freed at once
    run(0.02);
  }
}

TEST_F(GirisTest, ForgottenAndReplacedWaitsIgnoreTheirLateAnswers) {
  connect();
  feed(BEN_YOK);
  // "Geri dön" right after "KOD GÖNDER": the later code notice does nothing.
  Giris* g = open(false, "unuttum");
  type(g, "kim", "kedi_34");
  press(g, "KOD GÖNDER");
  // Leaving the form forgets the wait, so the notice fed next finds nobody waiting and must not
  // open the code form.
  press(g, "Geri dön");
  feed({{"t", "sifirla_gitti"}, {"m", "Kod gönderildi."}});
  EXPECT_EQ(g->_mod, "giris");
  EXPECT_NE(g->durum_metni(), "Kod gönderildi.");

  // Resending the verification code replaces the awaited check: the later "dogrulandi" is ignored.
  feed({{"t", "ben"}, {"handle", "kedi_34"}, {"hesap", true}, {"eposta_var", true}, {"eposta", "k***@x.com"}});
  g->_git("dogrula");
  type(g, "kod", "123456");
  // The sixth digit submits at the end of the frame, so one frame is needed before the wait can be
  // seen.
  run(0.02);
  EXPECT_EQ(g->_bekleyen, "dogrula");
  press(g, "Kodu tekrar gönder");
  // Only one answer is awaited at a time; the new request takes the place of the check.
  EXPECT_EQ(g->_bekleyen, "tekrar");
  feed({{"t", "dogrulandi"}});
  // Long enough for a wrongly accepted answer to show its stamp and move on to another form.
  run(2.0);
  EXPECT_TRUE(g->damgalar().empty());
  EXPECT_EQ(g->_mod, "dogrula");
  feed({{"t", "bilgi"}, {"m", "Yeni kod gönderildi."}});
  EXPECT_EQ(g->_bekleyen, "");
  EXPECT_EQ(g->durum_metni(), "Yeni kod gönderildi.");
}

TEST_F(GirisTest, ASignInAnsweredAfterTheTimeOutStillSucceeds) {
  connect();
  feed(BEN_YOK);
  Giris* g = open(false, "giris");
  int closed = 0;
  g->closed.connect(m, [&] { ++closed; });
  type(g, "kim", "kedi_34");
  type(g, "sifre", "gizli123");
  g->_submit();
  // Just past the nine-second limit, so the wait has already been given up when the answer comes.
  run(9.2);
  ASSERT_EQ(g->durum_metni(), "Cevap yok. Tekrar dene.");
  // The server's token switch and the new identity arrive late.
  feed({{"t", "giris_ok"}, {"token", std::string(32, 'b')}});
  // These frames let the account act on the new token before the identity arrives, as a server
  // would send it in that order.
  run(0.05);
  feed(BEN_ADRESLI);
  ASSERT_EQ(g->damgalar().size(), 1u);
  EXPECT_EQ(g->damgalar()[0], "GİRİŞ ONAYLANDI");
  EXPECT_NE(g->durum_metni(), "Cevap yok. Tekrar dene.");
  run(2.0);
  // The stamp plays first and the screen closes by itself afterwards, exactly once.
  EXPECT_EQ(closed, 1);
}

TEST_F(GirisTest, ARequiredScreenStaysUntilAnAccountWithAnAddressComes) {
  connect();
  Giris* g = open(true);
  int closed = 0;
  g->closed.connect(m, [&] { ++closed; });
  ASSERT_EQ(g->_mod, "kayit");
  // The back key, which would close an optional screen, here shows a message and changes nothing
  // else.
  UI::GeriTusu::geri_istendi();
  EXPECT_EQ(g->durum_metni(), "Oynamak için hesap aç ya da giriş yap.");
  run(0.5);
  EXPECT_EQ(closed, 0);
  // The recovery forms go back to the sign-in form, required or not.
  g->_git("unuttum");
  UI::GeriTusu::geri_istendi();
  EXPECT_EQ(g->_mod, "giris");
  run(0.05);
  // An account without an address leads to the e-mail form; "ŞİMDİLİK GEÇ" without one does too.
  feed(BEN_ADRESSIZ);
  EXPECT_EQ(g->_mod, "eposta");
  g->_git("giris");
  feed(BEN_ADRESLI);
  // The account came without a request from this form, so there is nothing to confirm with a
  // stamp.
  EXPECT_TRUE(g->damgalar().empty()) << "closes by itself, without a stamp";
  run(0.3);
  EXPECT_EQ(closed, 1);
  // Closing also marks in the settings that the sign-in question has been asked.
  EXPECT_TRUE(profile->settings.value("giris_soruldu", false));
}

}  // namespace

// --- the file board and the stamps ---------------------------------------------------------------

TEST(GirisPano, FileNumberIsStableFiveDigitsAndNeverOverflows) {
  // The tokens were chosen for their hashes: 0, 89998 (the largest remainder), 2^31 (the lowest
  // value once read as signed) and one above 2^31.
  const struct {
    // The number is 10000 plus the remainder, so a remainder of 0 gives 10000 and the largest,
    // 89998, gives 99998: five digits at both ends. A negative remainder from a signed reading
    // would fall below 10000.
    const char* token;
    int no;
  } cases[] = {{"0;2N?1@", 10000}, {"0;2POFG", 99998}, {"1POH;FB", 27509}, {"09>3;4?", 10005}, {"", 15381}};
  for (const auto& c : cases) {
    EXPECT_EQ(Giris::sicil_no_of(c.token), c.no) << c.token;
    EXPECT_EQ(Giris::sicil_no_of(c.token), Giris::sicil_no_of(std::string(c.token)));
  }
}

TEST_F(GirisTest, BoardPlateKeepsItsFileNumberAndRebuildsTheAvatarOnlyForANewName) {
  connect();
  feed(BEN_YOK);
  Giris* g = open();
  ASSERT_EQ(g->_mod, "kayit");
  const int no = g->sicil_no();
  EXPECT_EQ(no, Giris::sicil_no_of(std::string(32, 'a')));
  EXPECT_TRUE(std::regex_match(g->sicil_metni(), std::regex(R"(SİCİL NO \d{5}  ·  \d\d\.\d\d\.\d{4})")))
      << g->sicil_metni();
  EXPECT_EQ(g->plaka(), "@_ _ _ _ _");
  // Taken as a base, since opening the form may already have built the avatar; the checks below
  // count from here.
  const int built = g->avatar_kurulum();
  type(g, "kullanici", "name");
  EXPECT_EQ(g->plaka(), "@name");
  EXPECT_EQ(g->avatar_kurulum(), built + 1);
  Giris::Alan* h = g->alan("kullanici");
  // Puts an @ before and a space after the name. The cleaned name is still "name", so the text
  // changes twice without a new avatar.
  h->edit->set_caret_column(0);
  type(g, "kullanici", "@");
  h->edit->set_caret_column(h->edit->get_length());
  type(g, "kullanici", " ");
  ASSERT_EQ(h->edit->get_text(), "@name ");
  EXPECT_EQ(g->plaka(), "@name");
  EXPECT_EQ(g->avatar_kurulum(), built + 1) << "the same name keeps its avatar";
  h->edit->clear();
  EXPECT_EQ(g->plaka(), "@_ _ _ _ _");
  // Clearing the field goes back to the nameless plate, which counts as a change of name and
  // builds once more.
  EXPECT_EQ(g->avatar_kurulum(), built + 2);

  // A sign-in switching the token leaves the number of this opening as it was.
  feed({{"t", "giris_ok"}, {"token", std::string(32, 'b')}});
  run(0.05);
  // The number is worked out from the token at opening and then kept, so the plate does not change
  // under the player's eyes.
  EXPECT_EQ(g->sicil_no(), no);
}

TEST_F(GirisTest, AStampsFollowUpRunsAfterItsFadeAndNeverOnceTheScreenCloses) {
  for (bool close_first : {false, true}) {
    SCOPED_TRACE(close_first ? "closed first" : "left open");
    connect();
    feed(BEN_YOK);
    Giris* g = open();
    run(0.3);
    int ran = 0;
    g->_damga("KABUL EDİLDİ", UI::YESIL, [&] { ++ran; });
    run(0.5);
    // Closes in the middle of the stamp. Its follow-up must then be dropped, as it would act on a
    // screen that is going away.
    if (close_first) g->close();
    // Together with the 0.5 s before, 1.6 s have passed, just under 1.69 s; the next 0.3 s brings
    // it to 1.9 s.
    run(1.1);
    EXPECT_EQ(ran, 0) << "not before 1.69 s";
    run(0.3);
    EXPECT_EQ(ran, close_first ? 0 : 1);
    if (!close_first) {
      ASSERT_TRUE(g->kart());
      EXPECT_EQ(g->damgalar().back(), "KABUL EDİLDİ");
      g->close();
    }
    run(0.5);
    // Freed after the screen has had half a second to close, since the next round's connect()
    // makes a new account and overwrites acc.
    acc->queue_free();
    run(0.05);
  }
}

TEST_F(GirisTest, ThePictureSwitchKeepsItsStampOverTheCard) {
  // Given before the screen opens, so that it starts with the stamp; TearDown clears the argument
  // again.
  eng::UserArgs::set_user_args({"ekran=kabul"});
  connect();
  feed(BEN_YOK);
  Giris* g = open();
  run(1.2);
  ASSERT_EQ(g->damgalar(), (std::vector<std::string>{"KABUL EDİLDİ"}));
  // Well beyond the 1.69 s after which an ordinary stamp has faded, so one still there is being
  // held.
  run(3.0);
  std::vector<eng::Control*> all;
  collect(g, all);
  int stamps = 0;
  for (auto* c : all)
    if (c->get_name() == "Damga" && !c->is_queued_for_deletion()) {
      ++stamps;
      // Full opacity and natural size mean that the stamp has landed and is not caught halfway
      // through its animation.
      EXPECT_NEAR(c->get_modulate().a, 1.0f, 1e-3f);
      EXPECT_NEAR(c->get_scale().x, 1.0f, 1e-3f);
    }
  EXPECT_EQ(stamps, 1) << "it stays for good";
}
