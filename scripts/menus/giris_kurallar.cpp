// The community-rules consent, the gate that runs an action only after it, and the sign-out
// confirmation. Consent belongs to the device (the profile's settings), not to the account.
#include <memory>

#include "engine/core/time.h"
#include "engine/ui/button.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "scripts/online/account.h"
#include "scripts/ui/dil.h"
#include "scripts/menus/giris.h"
#include "scripts/core/profile.h"

namespace {

// One row of the consent modal: ikon names the picture for UI::icon, metin is the sentence beside
// it. Rows appear in the order of the array below.
struct Kural {
  const char* ikon;
  const char* metin;
};
constexpr Kural KURALLAR[] = {
    {"kapat", "Küfür, hakaret ve nefret söylemi yasak."},
    {"engelle", "Taciz ve tehdit yasak. Hesap kapatılabilir."},
    {"sikayet", "Rahatsız eden oyuncuyu oyuncu menüsünden şikayet et ya da engelle."},
};

}  // namespace

// Consent counts only as a JSON boolean true. A missing key, a 1 or the string "true" reads as not
// given, so the rules are asked again. The order of the tests matters: indexing a const object by
// a missing key is undefined, and get<bool>() throws on another type.
bool Giris::kurallar_kabul(const Profile& profile) {
  const auto& s = profile.settings;
  return s.is_object() && s.contains("kurallar") && s["kurallar"].is_boolean() && s["kurallar"].get<bool>();
}

std::string Giris::kabul_zamani() { return eng::iso_string(eng::datetime_now(true)); }

// With stored consent, sonra runs inside this call; otherwise it travels to the modal and waits
// for the accept button. A null profile has nothing to read, so it is asked each time.
void Giris::kurallar_sonra(eng::Node* host, Profile* profile, std::function<void()> sonra) {
  if (profile && kurallar_kabul(*profile)) {
    if (sonra) sonra();
    return;
  }
  kurallar_onayi(host, profile, std::move(sonra));
}

// Returns null without a host, and kabul then never runs. Answering "sonra" closes the modal
// without storing anything, so the next gated action asks again.
UI::Modal* Giris::kurallar_onayi(eng::Node* host, Profile* profile, std::function<void()> kabul) {
  if (!host) return nullptr;
  UI::Modal* m = host->add_child(UI::modal("TOPLULUK KURALLARI", 720.0f));
  m->set_name("KurallarOnayi");
  // Only a button answers: the rules are not waved away by a stray tap.
  m->perde_kapatir = false;
  if (m->close_button) m->close_button->hide();
  for (const Kural& k : KURALLAR) {
    auto* row = m->body->make_child<eng::HBoxContainer>();
    row->set_separation(UI::B_M);
    row->add_child(UI::icon(k.ikon, 48))->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
    auto* t = row->add_child(UI::label(k.metin, UI::FS_METIN, UI::METIN));
    t->set_h_size_flags(eng::SIZE_EXPAND_FILL);
    t->set_autowrap_mode(eng::AutowrapMode::WORD_SMART);
    t->set_vertical_alignment(eng::VAlign::CENTER);
  }
  auto* row = m->body->make_child<eng::HBoxContainer>();
  row->set_separation(UI::B_M);
  auto* later = row->add_child(UI::button("SONRA", "ikincil", UI::BTN_H_KUCUK, 22, "", 200.0f));
  later->set_name("sonra");
  auto* yes = row->add_child(UI::button("KABUL EDİYORUM", "ana", UI::BTN_H_KUCUK, 22, "onay"));
  yes->set_name("kabul");
  yes->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  eng::Ref<UI::Modal> mr(m);
  later->pressed.connect(m, [mr] {
    if (mr) mr->close();
  });
  eng::Ref<Profile> pr(profile);
  yes->pressed.connect(m, [mr, pr, kabul = std::move(kabul)] {
    // A press that lands while the modal is already closing is dropped, so it cannot run kabul a
    // second time.
    if (!mr || mr->kapaniyor()) return;
    if (Profile* p = pr.get()) {
      // Writing by string key throws on an array, a number or a string, so settings of the wrong
      // shape are replaced by the defaults first.
      if (!p->settings.is_object()) p->settings = Profile::default_settings();
      p->settings["kurallar"] = true;
      p->settings["kurallar_tarih"] = kabul_zamani();
      p->save();
    }
    // Consent is stored before kabul runs, so a follow-up that passes through kurallar_sonra again
    // finds it.
    mr->close();
    if (kabul) kabul();
  });
  return m;
}

// A null acc still gives a working dialog: the handle is left blank, and confirming closes it and
// runs bitti without a sign-out.
UI::Modal* Giris::cikis_onayi(eng::Node* host, Account* acc, std::function<void()> bitti) {
  if (!host) return nullptr;
  UI::Modal* m = host->add_child(UI::modal("ÇIKIŞ YAP", 600.0f));
  m->set_name("CikisOnayi");
  // The handle is the one signed in now; a later change of account does not rename it.
  const std::string f = Dil::t("@%s hesabından çıkılsın mı?");
  const auto at = f.find("%s");
  const std::string h = acc ? acc->handle : "";
  auto* soru = m->body->add_child(UI::label("", UI::FS_ORTA, UI::METIN, true));
  soru->set_auto_translate(false);
  // The handle is spliced in by position. For "ali", at is 1, so "@" + "ali" + the rest after the
  // two characters of "%s". A translation that lacks the placeholder is shown whole.
  soru->set_text(at == std::string::npos ? f : f.substr(0, at) + h + f.substr(at + 2));
  soru->set_autowrap_mode(eng::AutowrapMode::WORD_SMART);
  m->body->add_child(UI::label("Karakterin ve elmasların hesapta kalır.", UI::FS_METIN, UI::METIN_SOLUK, true))
      ->set_autowrap_mode(eng::AutowrapMode::WORD_SMART);
  auto* row = m->body->make_child<eng::HBoxContainer>();
  row->set_separation(UI::B_M);
  auto* no = row->add_child(UI::button("VAZGEÇ", "ikincil", UI::BTN_H_KUCUK, 22));
  no->set_name("vazgec");
  no->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  auto* yes = row->add_child(UI::button("ÇIKIŞ YAP", "tehlike", UI::BTN_H_KUCUK, 22, "geri"));
  yes->set_name("cikis_evet");
  yes->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  eng::Ref<UI::Modal> mr(m);
  no->pressed.connect(m, [mr] {
    if (mr) mr->close();
  });
  eng::Ref<Account> ar(acc);
  yes->pressed.connect(m, [mr, ar, bitti = std::move(bitti)] {
    if (!mr || mr->kapaniyor()) return;
    // Sign-out comes first and bitti last, so the follow-up starts after the account has been told
    // to sign out.
    if (Account* a = ar.get()) a->sign_out();
    mr->close();
    if (bitti) bitti();
  });
  return m;
}
