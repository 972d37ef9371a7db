// The settings screen's account tab: signing in and out, the handle, the blocked players, the legal
// pages and the account's deletion.
#include <memory>
#include <string>

#include "common/catalog.h"
#include "engine/core/rng.h"
#include "engine/core/tree.h"
#include "engine/core/user_args.h"
#include "engine/os/os.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/button.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
#include "scripts/core/guncelleme.h"
#include "scripts/core/main.h"
#include "scripts/core/profile.h"
#include "scripts/menus/giris.h"
#include "scripts/menus/settings.h"
#include "scripts/online/account.h"
#include "scripts/ui/dil.h"
#include "scripts/ui/ekran.h"
#include "scripts/ui/ui.h"

#ifndef VOLKARO_VERSION
// With no version set by the build this stays empty, and the footer in _build_hesap shows "?" in
// its place.
#define VOLKARO_VERSION ""
#endif

namespace {

using Json = nlohmann::json;

// For text that must appear exactly as given: handles, addresses, guest names, or strings already
// passed through Dil::t. The label is created empty and gets its text only once auto translation
// is off, so the text never serves as a translation key.
std::unique_ptr<eng::Label> duz(const std::string& text, int size, const eng::Color& c) {
  auto l = UI::label("", size, c);
  l->set_auto_translate(false);
  l->set_text(text);
  return l;
}

// Translates the format before filling it, so a translation may place the value anywhere in its
// sentence. "sürüm %s" with "1.2" gives "sürüm 1.2"; at + 2 skips the mark itself. A translation
// without "%s" comes back unchanged and the value is dropped.
std::string doldur(const std::string& format, const std::string& v) {
  const std::string f = Dil::t(format);
  const auto at = f.find("%s");
  return at == std::string::npos ? f : f.substr(0, at) + v + f.substr(at + 2);
}

const eng::Color ACIK_KIRMIZI(1.0f, 0.55f, 0.5f);
constexpr float DUGME_W = 250.0f;  // the row buttons, wide enough for their English
constexpr float KISA_W = 170.0f;

}  // namespace

// Appends the tab's rows to _rows and does not clear them itself. Which account rows appear
// depends on the sign-in state at this moment, so signing out and changing the handle both end in
// _build to draw them anew.
void Settings::_build_hesap() {
  Account* a = account.get();
  // A null account counts as signed out. cik and dg are set exactly when this is true, which the
  // developer switches at the end rely on.
  const bool hesap = a && a->has_account;
  eng::Ref<Settings> self(this);
  _baslik("HESAP");

  eng::Button* cik = nullptr;
  eng::Button* dg = nullptr;
  if (hesap) {
    auto b = UI::button("ÇIKIŞ YAP", "ikincil", UI::BTN_H_KUCUK, 20, "geri", DUGME_W);
    b->set_name("cikis_yap");
    // The raw pointer has to be taken here: the row takes ownership below and b is empty
    // afterwards.
    cik = b.get();
    _row("@" + a->handle, "", std::move(b), false, false);
    // The address is shown as it stands, never looked up in the translation tables.
    if (auto* left = dynamic_cast<eng::VBoxContainer*>(cik->get_parent()->get_child(0)))
      left->add_child(a->eposta.empty() ? UI::label("E-posta yok", UI::FS_KUCUK, UI::METIN_SOLUK)
                                        : duz(a->eposta, UI::FS_KUCUK, UI::METIN_SOLUK));
    cik->pressed.connect(this, [self] {
      if (!self) return;
      // The toast and the rebuild sit in the callback because the player may still cancel; nothing
      // on this tab changes until the sign-out is reported.
      Giris::cikis_onayi(self.get(), self->account.get(), [self] {
        if (!self) return;
        UI::toast("Çıkış yapıldı", nullptr, 2.0f, "bilgi");
        self->_build();
      });
    });
    auto d = UI::button("DEĞİŞTİR", "ikincil", UI::BTN_H_KUCUK, 20, "", DUGME_W);
    d->set_name("ad_degistir");
    dg = d.get();
    _row("Kullanıcı adı", "7 günde bir değiştirebilirsin.", std::move(d), false);
    dg->pressed.connect(this, [self] {
      if (self) self->_ad_degistir_ac();
    });
  } else {
    auto b = UI::button("GİRİŞ / KAYIT", "ana", UI::BTN_H_KUCUK, 20, "arkadas", DUGME_W);
    eng::Button* gir = b.get();
    _row("Giriş yapılmadı", "Oynamak için hesap aç ya da giriş yap.", std::move(b), false);
    gir->pressed.connect(this, [self] {
      if (self) self->_open_login("");
    });
  }

  _baslik("ENGELLENENLER");
  auto* liste = _rows->make_child<eng::VBoxContainer>();
  liste->set_name("engel_listesi");
  liste->set_separation(UI::B_XS);
  // Kept as a member so that _fill_blocks can redraw this list alone, without rebuilding the tab.
  _engel_liste = liste;
  // Draws what the account already holds, so the section is not blank while the request below is
  // under way.
  _fill_blocks();
  // Nothing here waits for the reply; a newer list becomes visible when _fill_blocks runs again.
  if (a) a->send({{"t", "engeller"}});

  _baslik("YASAL");
  _row("Gizlilik politikası", "", _link_btn("/gizlilik"), false);
  _row("Kullanım koşulları", "", _link_btn("/kosullar"), false);
  _row("Hesap silme sayfası", "", _link_btn("/hesap-sil"), false);

  auto sil = UI::button("HESABI SİL", "tehlike", UI::BTN_H_KUCUK, 20, "kapat", DUGME_W);
  sil->set_name("hesabi_sil");
  eng::Button* sb = sil.get();
  _row("Hesabı sil", "Geri alınamaz", std::move(sil), false);
  sb->pressed.connect(this, [self] {
    if (self) self->_confirm_delete();
  });

  const std::string v = VOLKARO_VERSION;
  // Both halves are translated separately before they are joined, since the joined text is no key
  // of its own. That is why it goes into a label that does not translate.
  auto* alt = _rows->add_child(duz(doldur("Volkaro  ·  sürüm %s", v.empty() ? "?" : v) + "\n" +
                                       Dil::t(KUNYE),
                                   UI::FS_KUCUK, UI::METIN_SOLUK));
  alt->set_name("kunye");
  alt->set_horizontal_alignment(eng::HAlign::CENTER);
  alt->set_autowrap_mode(eng::AutowrapMode::WORD_SMART);

  // The developer switches press a button of the tab once, right after its first build.
  if (hesap && !_hesap_arg_bitti) {
    // Set before the press is emitted, because a handler can lead to _build and back here;
    // otherwise the switch would fire again on every rebuild.
    _hesap_arg_bitti = true;
    if (eng::UserArgs::get("cikis_onay") == "1") cik->pressed.emit();
    else if (eng::UserArgs::get("ad_dgs") == "1") dg->pressed.emit();
  }
}

// Turns the two block lists, handles and guests, into one kind of row that carries its own
// ready-made unblock message, so the drawing loop needs no cases. Safe to call repeatedly: the old
// rows are removed first.
void Settings::_fill_blocks() {
  eng::VBoxContainer* liste = _engel_liste.get();
  // A list left behind by a rebuild is already out of the tree.
  if (!liste || !liste->is_inside_tree()) return;
  // remove_child hands the child back and it is freed at once: nothing may touch it after.
  for (eng::Node* c : liste->get_children()) liste->remove_child(c);
  const Account* a = account.get();
  struct Giris_ {
    std::string ad, anahtar;
    Json kaldir;
  };
  std::vector<Giris_> satirlar;
  if (a) {
    for (const auto& h : a->engeller)
      if (h.is_string()) {
        const std::string handle = h.get<std::string>();
        satirlar.push_back({"@" + handle, handle, {{"t", "engel_kaldir"}, {"handle", handle}}});
      }
    for (const auto& g : a->engeller_misafir) {
      if (!g.is_object()) continue;
      std::string ad = g.contains("ad") && g["ad"].is_string() ? g["ad"].get<std::string>() : "";
      // A guest without a usable name still gets a row and can be unblocked, as the message
      // carries k and not the name.
      if (ad.empty()) ad = "?";
      long long k = 0;
      // Accepts both JSON number forms: 12 and 12.0 both end as 12. Integers are read directly
      // because a double is exact only up to 2^53.
      if (g.contains("k") && g["k"].is_number()) k = g["k"].is_number_integer() ? g["k"].get<long long>()
                                                                              : static_cast<long long>(g["k"].get<double>());
      satirlar.push_back({ad, ad, {{"t", "engel_kaldir"}, {"k", k}}});
    }
  }
  // Covers a null account as well as two empty lists.
  if (satirlar.empty()) {
    auto* box = liste->add_child(Ekran::row_box());
    box->add_child(UI::label("Kimseyi engellemedin.", UI::FS_METIN, UI::METIN_SOLUK));
    return;
  }
  eng::Ref<Settings> self(this);
  for (const auto& s : satirlar) {
    auto* box = liste->add_child(Ekran::row_box());
    box->set_name("engelli");
    auto* h = box->make_child<eng::HBoxContainer>();
    h->set_separation(UI::B_M);
    h->add_child(Ekran::avatar(s.anahtar, s.anahtar, 46))->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
    auto* ad = h->add_child(duz(s.ad, UI::FS_ORTA, UI::CREAM));
    ad->set_name("ad");
    // The name takes the spare width and is cut with an ellipsis, so a long one does not push the
    // button out of the row.
    ad->set_h_size_flags(eng::SIZE_EXPAND_FILL);
    ad->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
    ad->set_text_overrun_behavior(eng::OverrunBehavior::TRIM_ELLIPSIS);
    auto* b = h->add_child(UI::button("KALDIR", "ikincil", UI::BTN_H_KUCUK, 20, "", KISA_W));
    b->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
    eng::Ref<eng::Button> br(b);
    // The message is captured by value: s refers into satirlar, which is gone when this function
    // returns. Disabling the button first keeps a second press from sending it again.
    b->pressed.connect(b, [self, br, msg = s.kaldir] {
      if (br) br->set_disabled(true);
      if (self && self->account) self->account->send(msg);
    });
  }
}

// Adds no slash between site and path, so the path must begin with one, as in "/gizlilik". The
// language suffix comes last.
std::string Settings::yasal_adres(const std::string& path) { return std::string(Guncelleme::SITE) + path + Dil::yasal_ek(); }

std::unique_ptr<eng::Control> Settings::_link_btn(const std::string& path) {
  auto b = UI::button("AÇ", "ikincil", UI::BTN_H_KUCUK, 20, "", KISA_W);
  b->set_name("ac" + path);
  // The address is put together at the press, so it follows the language in use then.
  b->pressed.connect(b.get(), [path] { eng::OS::singleton().shell_open(yasal_adres(path)); });
  return b;
}

// Opens the rename dialog. Sending the request decides nothing: success arrives through me_changed
// with a different handle, refusal through message with son_hata set.
void Settings::_ad_degistir_ac() {
  Account* a = account.get();
  if (!a) return;
  auto dlg = UI::modal("KULLANICI ADI", 640.0f);
  UI::Modal* d = _kok ? _kok->add_child(std::move(dlg)) : add_child(std::move(dlg));
  d->set_name("ad_degistir_dlg");
  // A copy, not a reference: the handlers detect success by comparing it with the account's handle
  // after that has changed.
  const std::string eski = a->handle;
  auto* edit = d->body->make_child<eng::LineEdit>();
  edit->set_name("yeni_ad");
  UI::style_edit(edit, 24);
  edit->set_max_length(16);
  edit->set_auto_translate(false);
  edit->set_text(eski);
  auto* not_ = d->body->add_child(UI::label("3-16 karakter: a-z, 0-9, _ ve .", UI::FS_KUCUK, UI::METIN_SOLUK));
  not_->set_autowrap_mode(eng::AutowrapMode::WORD_SMART);
  auto* hata = d->body->add_child(duz("", UI::FS_KUCUK, ACIK_KIRMIZI));
  hata->set_name("hata");
  hata->set_autowrap_mode(eng::AutowrapMode::WORD_SMART);
  auto* row = d->body->make_child<eng::HBoxContainer>();
  row->set_separation(UI::B_M);
  auto* no = row->add_child(UI::button("VAZGEÇ", "ikincil", UI::BTN_H_KUCUK, 22));
  no->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  auto* kaydet = row->add_child(UI::button("KAYDET", "ana", UI::BTN_H_KUCUK, 22));
  kaydet->set_name("kaydet");
  kaydet->set_h_size_flags(eng::SIZE_EXPAND_FILL);

  eng::Ref<Settings> self(this);
  eng::Ref<UI::Modal> dr(d);
  eng::Ref<eng::Label> hr(hata);
  eng::Ref<eng::Button> kr(kaydet);
  eng::Ref<eng::LineEdit> er(edit);
  no->pressed.connect(d, [dr] {
    if (dr) dr->close();
  });
  a->me_changed.connect(d, [self, dr, eski] {
    // The signal alone does not prove a rename, so the handle must differ from eski. The kapaniyor
    // test keeps a further signal during closing from repeating the toast and the rebuild.
    if (!self || !dr || dr->kapaniyor() || !self->account || self->account->handle == eski) return;
    dr->close();
    UI::toast("Kullanıcı adın değişti", nullptr, 2.2f, "basari");
    self->_build();
  });
  a->message.connect(d, [self, hr, kr](const std::string& text) {
    // Messages that are not errors are ignored. After an error KAYDET is enabled again so another
    // name can be tried.
    if (!self || !self->account || !self->account->son_hata) return;
    if (hr) hr->set_text(Dil::t(text));
    if (kr) kr->set_disabled(false);
  });
  kaydet->pressed.connect(d, [self, dr, hr, kr, er, eski] {
    if (!self || !dr || !er || !hr) return;
    Account* a = self->account.get();
    if (!a) return;
    // The cleaned form is what gets checked, compared and sent, never the raw input.
    const std::string yeni = Account::clean_handle(er->get_text());
    if (const std::string e = Account::handle_error(yeni); !e.empty()) {
      hr->set_text(Dil::t(e));
      return;
    }
    // Must close here without sending: with the handle still equal to eski, the me_changed handler
    // would never close the dialog.
    if (yeni == eski) {
      dr->close();
      return;
    }
    // Tested before the button is disabled, so the player can press again once connected.
    if (!a->connected) {
      hr->set_text(Dil::t(CEVRIMDISI));
      return;
    }
    hr->set_text("");
    if (kr) kr->set_disabled(true);
    a->send({{"t", "ad_degistir"}, {"handle", yeni}});
  });
}

// Asks for confirmation, then waits for one of three outcomes: account_deleted wipes the device,
// an error message or SILME_SURE seconds of silence restores the dialog through geri_al.
void Settings::_confirm_delete() {
  auto dlg = UI::modal("HESABI SİL", 640.0f);
  UI::Modal* d = _kok ? _kok->add_child(std::move(dlg)) : add_child(std::move(dlg));
  d->set_name("hesap_sil_dlg");
  d->body->add_child(UI::icon("kapat", 72))->set_h_size_flags(eng::SIZE_SHRINK_CENTER);
  auto* t = d->body->add_child(UI::label(
      "Kullanıcı adın, şifren, karakterin, elmasların, eşyaların, ilerlemen ve arkadaşlıkların kalıcı olarak silinir.",
      UI::FS_METIN, UI::CREAM));
  t->set_horizontal_alignment(eng::HAlign::CENTER);
  t->set_autowrap_mode(eng::AutowrapMode::WORD_SMART);
  auto* uyari = d->body->add_child(UI::title("Bu işlem geri alınamaz.", UI::FS_ORTA, ACIK_KIRMIZI));
  uyari->set_horizontal_alignment(eng::HAlign::CENTER);
  auto* row = d->body->make_child<eng::HBoxContainer>();
  row->set_separation(UI::B_M);
  auto* no = row->add_child(UI::button("VAZGEÇ", "ikincil", UI::BTN_H_KUCUK, 22));
  no->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  auto* sil = row->add_child(UI::button("SİL", "tehlike", UI::BTN_H_KUCUK, 22, "kapat"));
  sil->set_name("sil_evet");
  sil->set_h_size_flags(eng::SIZE_EXPAND_FILL);

  eng::Ref<Settings> self(this);
  eng::Ref<UI::Modal> dr(d);
  eng::Ref<eng::Button> nr(no), sr(sil);
  no->pressed.connect(d, [dr] {
    if (dr) dr->close();
  });
  // Back to the dialog as it was, the account and the device untouched.
  auto geri_al = [dr, nr, sr](const std::string& text) {
    UI::toast(text, nullptr, 2.4f, "hata");
    if (nr) nr->set_disabled(false);
    if (sr) {
      sr->set_disabled(false);
      UI::set_button_text(sr.get(), "SİL");
    }
    if (dr) dr->perde_kapatir = true;
  };
  sil->pressed.connect(d, [self, dr, nr, sr, geri_al] {
    if (!self || !dr) return;
    Account* a = self->account.get();
    if (!a || !a->connected) {
      UI::toast(CEVRIMDISI, nullptr, 2.4f, "hata");
      return;
    }
    if (nr) nr->set_disabled(true);
    if (sr) {
      sr->set_disabled(true);
      UI::set_button_text(sr.get(), "SİLİNİYOR…");
    }
    dr->perde_kapatir = false;
    // Numbers the attempt. The first gets 1; a time-out moves the counter to 2, so a late error
    // for attempt 1 no longer matches. The next try gets 3, and handlers left from the first stay
    // quiet.
    const int nobet = ++self->_silme_nobeti;
    // Only the server's word deletes: the device keeps its token until the account is gone.
    a->account_deleted.connect(dr.get(), [self] {
      // Does not compare nobet, unlike the handlers below: a confirmation arriving after the
      // time-out still means the account is gone, so the wipe must run.
      if (self) self->_after_delete();
    }, eng::CONNECT_ONE_SHOT);
    a->message.connect(dr.get(), [self, nobet, geri_al](const std::string& text) {
      if (!self || self->_silindi || nobet != self->_silme_nobeti || !self->account || !self->account->son_hata) return;
      // Ends the attempt, so the timer still running finds a different number and shows no second
      // toast.
      ++self->_silme_nobeti;
      geri_al(text);
    });
    // Sent only after both handlers are connected, so no answer can slip past them.
    a->send({{"t", "hesap_sil"}});
    if (eng::SceneTree* tree = self->get_tree())
      tree->create_timer(SILME_SURE)->timeout.connect(dr.get(), [self, nobet, geri_al] {
        if (!self || self->_silindi || nobet != self->_silme_nobeti) return;
        ++self->_silme_nobeti;
        geri_al("Cevap yok. Tekrar dene.");
      });
  });
}

void Settings::_after_delete() {
  // Repeated attempts can leave more than one handler waiting for the same signal; the wipe and
  // reload run once. The flag also silences the error and time-out handlers.
  if (_silindi) return;
  _silindi = true;
  if (Profile* p = profile.get()) {
    // Resets only the fields named here; of the settings record just giris_soruldu changes, so
    // choices such as sound and display stay.
    p->token = Profile::new_token();
    p->set_player_name("");
    p->hesap_adi.clear();
    p->owned.clear();
    p->last_daily.clear();
    eng::RandomNumberGenerator rng;
    p->look = Catalog::random_look([&rng] { return rng.randi(); });
    p->settings["giris_soruldu"] = false;
    // Stored before the reload below replaces the scene.
    p->save();
  }
  // The toast lives on its own layer, so it outlasts the reload below.
  UI::toast("Hesabın silindi", nullptr, 2.0f, "basari");
  // Without a Main the tree reloads the current scene instead, so the screen is rebuilt from the
  // wiped profile either way.
  if (Main* m = _root()) m->_reload();
  else if (eng::SceneTree* t = get_tree()) t->reload_current_scene();
}
