/*
 * Shows the account screen as one card whose content is rebuilt for each mode: sign-up, sign-in,
 * lost password, reset, e-mail, verification and the account card. _git switches the mode and
 * _build draws the form, registering its fields by name so that typing, Enter and _submit can find
 * them again. A request runs through _submit or a link to _gonder, which waits for the connection
 * if needed, and then _gonder_simdi, which notes the awaited kind in _bekleyen. The account
 * client's signals bring the answer back, and they choose the next form or close the screen. The
 * counter _bekliyor ties timers to the request they were started for, so it must change whenever a
 * request ends or its form goes.
 */
#include "scripts/menus/giris.h"

#include <algorithm>
#include <cmath>

#include "engine/core/strings.h"
#include "engine/core/time.h"
#include "engine/core/tree.h"
#include "engine/core/user_args.h"
#include "engine/ui/font.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/button.h"
#include "engine/ui/containers.h"
#include "engine/ui/gui.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
#include "scripts/online/account.h"
#include "scripts/ui/dil.h"
#include "scripts/ui/ekran.h"
#include "scripts/core/profile.h"
#include "scripts/ui/ui_anim.h"

namespace {

using LE = eng::LineEdit;

// A translated format with its one "%s" (or "%d") filled in; the result is not translated again.
std::string doldur_fmt(const char* format, const std::string& v, const char* mark = "%s") {
  // Translation comes before filling, because the key is looked up with its mark still in it. Both
  // marks are two bytes long, which is why the tail starts at at + 2. A text without the mark is
  // returned whole and the value is dropped.
  const std::string f = Dil::t(format);
  const auto at = f.find(mark);
  return at == std::string::npos ? f : f.substr(0, at) + v + f.substr(at + 2);
}

// For text that is already translated or comes from the player or the server. Translation is
// switched off before the text is set, so a handle that happens to equal a translation key is
// shown as it is.
std::unique_ptr<eng::Label> duz(const std::string& shown, int size, const eng::Color& c) {
  auto l = UI::label("", size, c);
  l->set_auto_translate(false);
  l->set_text(shown);
  return l;
}

// A name counts as an e-mail address when it holds "@" and does not start with it.
bool adres_mi(const std::string& s) { return s.find('@') != std::string::npos && s[0] != '@'; }

// Exact comparison with each entry. An empty _bekleyen matches none of the lists used here, so
// callers need no separate test for "nothing pending".
bool biri(const std::string& s, std::initializer_list<const char*> list) {
  for (const char* x : list)
    if (s == x) return true;
  return false;
}

// _degisti compares this with what Account::handle_error returns, so the two texts must stay equal
// byte for byte. If they differed, a name still being typed would get the red error instead of the
// neutral "at least 3" hint.
constexpr const char* KISA_KURAL = "Kullanıcı adı en az 3 karakter olmalı.";
// _on_me recognises the opening status by comparing the shown text with this one's translation,
// then clears it. The text _gonder shows while waiting for a connection is spelled differently, so
// it is not cleared that way.
constexpr const char* BAGLANILIYOR = "Sunucuya bağlanılıyor…";

}  // namespace

Giris::Giris() : eng::CanvasLayer(KATMAN) { set_name("Giris"); }

// Milliseconds from `saat` when one is set, otherwise from the engine. The connection wait
// measures its limit with this, while the pauses between its looks are scene tree timers.
std::uint64_t Giris::_simdi() const { return saat ? saat() : eng::ticks_msec(); }

// Null when the current form has no such field. The pointer leads into _alanlar and ends with the
// next _build, so callbacks keep the field's name and look it up again.
Giris::Alan* Giris::alan(const std::string& ad) {
  auto it = _alanlar.find(ad);
  return it == _alanlar.end() ? nullptr : &it->second;
}

// With `zorunlu` set, closing needs an account that has an e-mail address. Whether the address is
// verified does not count, which is what lets the verification form be skipped.
bool Giris::_kapatabilir() const {
  if (!zorunlu) return true;
  const Account* a = account.get();
  return a && a->has_account && a->eposta_var;
}

// A height given on the command line wins over the real keyboard. The real one is in window pixels
// and is scaled to the units of the visible rectangle: 600 px in a window 1200 px high with a
// visible height of 720 gives 360. The lower bound of 1 avoids dividing by zero.
float Giris::klavye_yuksekligi() const {
  if (_klavye > 0) return _klavye;
  eng::Gui* g = eng::Gui::current();
  if (!g) return 0.0f;
  const int px = g->get_virtual_keyboard_height();
  if (px <= 0) return 0.0f;
  return px * g->get_visible_rect().size.y / std::max(1.0f, g->get_window_size().y);
}

// --- opening ---------------------------------------------------------------------------------

void Giris::_enter_tree() {
  // Entering the tree a second time must not build the screen or connect the signals again.
  if (_kok) return;
  const std::string ekran = eng::UserArgs::get("ekran");
  _demo_acik = eng::UserArgs::has("demo");
  _doldur_acik = eng::UserArgs::has("doldur");
  _hatali_acik = _doldur_acik && eng::UserArgs::has("hatali");
  // atof yields 0 for text that is no number, and a negative height is raised to 0, so both mean
  // "no pretended keyboard".
  _klavye = std::max(0.0f, static_cast<float>(std::atof(eng::UserArgs::get("klavye", "0").c_str())));
  _kabul_ekrani = ekran == "kabul";

  // Fills the account's own fields for the three modes that draw them. _on_me returns early in
  // demo mode, so a record from the server does not move the screen on. For "eposta" the address
  // counts as missing, which leaves the form without its cancel link.
  if (_demo_acik) {
    _kim = "kedi_34";
    if (Account* a = account.get(); a && biri(ekran, {"eposta", "dogrula", "hesap"})) {
      a->has_account = true;
      a->ben_geldi = true;
      a->handle = "kedi_34";
      a->eposta = "k***@ornek.com";
      a->eposta_ok = false;
      a->eposta_var = ekran != "eposta";
    }
  }

  auto kok = std::make_unique<eng::Control>();
  kok->set_name("GirisKok");
  kok->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  // Nothing of the screens below is touched through this one.
  kok->set_mouse_filter(eng::MouseFilter::STOP);
  _kok = add_child(std::move(kok));
  _kok->add_child(UI::background("bg_menu", 0.72f));
  _kok->add_child(Ekran::vignette());

  auto* alan_ = _kok->make_child<eng::Control>();
  alan_->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  alan_->set_mouse_filter(eng::MouseFilter::IGNORE);
  UI::guvenli(alan_, 16.0f);
  // A separate layer inside alan_, because _process rewrites its top and bottom offsets every
  // frame. Doing that on alan_ itself would overwrite the offsets it was given.
  _hareketli = alan_->make_child<eng::Control>();
  _hareketli->set_name("Hareketli");
  _hareketli->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  _hareketli->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* center = _hareketli->make_child<eng::CenterContainer>();
  center->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  center->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* row = center->make_child<eng::HBoxContainer>();
  row->set_separation(UI::B_XL);
  _pano = row->make_child<eng::VBoxContainer>();
  _pano->set_name("Pano");
  _pano_kur();
  if (const Account* a = account.get(); a && a->has_account) _plaka(a->handle);
  auto* kart = row->add_child(UI::panel(eng::Vec2(KART_W, 0), 22));
  kart->set_name("Kart");
  _kart = kart;
  _icerik = kart->make_child<eng::VBoxContainer>();
  _icerik->set_separation(UI::B_XS);

  if (_klavye > 0) {
    auto* bar = _kok->make_child<eng::ColorRect>(eng::Color(0.32f, 0.33f, 0.34f, 0.96f));
    bar->set_name("KlavyeTest");
    bar->set_mouse_filter(eng::MouseFilter::IGNORE);
    bar->set_anchors_and_offsets_preset(eng::LayoutPreset::BOTTOM_WIDE);
    bar->set_offset(eng::SIDE_TOP, -_klavye);
    bar->set_offset(eng::SIDE_BOTTOM, 0);
    auto* cap = bar->add_child(UI::label("KLAVYE (TEST)", UI::FS_KUCUK, eng::Color(1, 1, 1, 0.35f), true));
    cap->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
    cap->set_vertical_alignment(eng::VAlign::CENTER);
    _klavye_bar = bar;
  }

  // Callbacks hold a Ref and test it before use, since timers, animations and deferred calls can
  // fire after the screen has freed itself.
  eng::Ref<Giris> self(this);
  UI::geri_tusu(_kok, [self] {
    if (self) self->_geri();
  });
  if (Account* a = account.get()) {
    a->me_changed.connect(this, [self] {
      if (self) self->_on_me();
    });
    a->message.connect(this, [self](const std::string& t) {
      if (self) self->_on_message(t);
    });
    a->hesap_olay.connect(this, [self](const std::string& t, const Json& d) {
      if (self) self->_on_olay(t, d);
    });
  }

  // The first mode comes from ilk_ekran if set, else from the account: no account gives "kayit",
  // an account without an address "eposta", a complete one "hesap". A command line mode overrides
  // both, with "kabul" drawn as the sign-up form.
  std::string ilk = ilk_ekran;
  if (ilk.empty()) {
    const Account* a = account.get();
    ilk = a && a->has_account ? (a->eposta_var ? "hesap" : "eposta") : "kayit";
  }
  if (!ekran.empty()) ilk = _kabul_ekrani ? "kayit" : ekran;
  static const char* MODLAR[] = {"kayit", "giris", "unuttum", "sifirla", "eposta", "dogrula", "hesap"};
  // An unknown name must be caught here, because _build draws the account card for anything it
  // does not recognise.
  if (std::find_if(std::begin(MODLAR), std::end(MODLAR), [&](const char* m) { return ilk == m; }) == std::end(MODLAR))
    ilk = "kayit";
  _mod = ilk;
  _build();
  Ekran::intro(_kok);

  if (_kabul_ekrani)
    if (eng::SceneTree* tree = get_tree())
      tree->create_timer(0.8)->timeout.connect([self] {
        if (self) self->_damga("KABUL EDİLDİ", UI::YESIL);
      });
  if (_klavye > 0) {
    const std::string odak = eng::UserArgs::get("odak");
    // Deferred so that focus is taken after the tree entry is over. The field named by "odak" gets
    // it, and a missing or unknown name falls back to the form's last field. The account card has
    // no fields, so nothing is focused there.
    call_deferred([self, odak] {
      if (!self) return;
      Alan* a = odak.empty() ? nullptr : self->alan(odak);
      if (!a && !self->_sira.empty()) a = self->alan(self->_sira.back());
      if (a && a->edit) a->edit->grab_focus();
    });
  }
}

// --- modes and forms -------------------------------------------------------------------------

void Giris::_git(const std::string& mod) {
  // `mod` may refer to a string held by a callback of the form about to be removed, so it is
  // copied first and not read again after _build.
  _mod = mod;
  // Makes the running timers stale: each compares the number it was started with and gives up on a
  // difference. Together with the two clears below, an answer to a request from the old form is no
  // longer taken as that request's success.
  ++_bekliyor;
  _bekleyen.clear();
  _gec_kalan.clear();
  _build();
}

void Giris::_build() {
  if (!_icerik) return;
  // remove_child hands the child back and it is freed at once: nothing may touch it after.
  for (eng::Node* c : _icerik->get_children()) _icerik->remove_child(c);
  // These entries and pointers lead to controls that have just been freed. With _go null, _submit
  // does nothing until a form creates its main button, and with _durum_label null, _durum_yaz only
  // stores its values.
  _alanlar.clear();
  _sira.clear();
  _go = nullptr;
  _durum_label = nullptr;
  _donen = nullptr;
  _durum = Durum::BOS;
  _durum_metin.clear();
  _gonder_sirada = false;

  eng::Ref<Giris> self(this);
  if (_mod == "kayit" || _mod == "giris") {
    auto* tabs = _icerik->make_child<eng::HBoxContainer>();
    tabs->set_separation(UI::B_XS);
    for (const auto& [text, icon, mod] : {std::tuple{"KAYIT OL", "arkadas", "kayit"}, {"GİRİŞ YAP", "oyna", "giris"}}) {
      auto* t = tabs->add_child(UI::tab(text, _mod == mod, icon));
      t->set_h_size_flags(eng::SIZE_EXPAND_FILL);
      const std::string m = mod;
      t->pressed.connect(this, [self, m] {
        // Pressing the tab that is already open is ignored, since a rebuild would throw away what
        // the player has typed.
        if (self && self->_mod != m) self->_git(m);
      });
    }
  }
  if (_mod == "kayit") _kayit_formu();
  else if (_mod == "giris") _giris_formu();
  else if (_mod == "unuttum") _unuttum_formu();
  else if (_mod == "sifirla") _sifirla_formu();
  else if (_mod == "eposta") _eposta_formu();
  else if (_mod == "dogrula") _dogrula_formu();
  else _hesap_karti();

  // Needs the finished form, as it finds the fields by name and skips those that are absent.
  if (_doldur_acik) _doldur();
  // These two forms follow the name in _kim. An e-mail address is not a handle, so for one the
  // plate is left as it was.
  if ((_mod == "unuttum" || _mod == "sifirla") && !_kim.empty() && !adres_mi(_kim))
    _plaka(Account::clean_handle(_kim));
  Ekran::stagger(_icerik, 0.03f);
}

void Giris::_baslik(const std::string& baslik, const std::string& etiket) {
  auto* row = _icerik->make_child<eng::HBoxContainer>();
  row->set_separation(UI::B_S);
  auto* t = row->add_child(UI::title(baslik, 26, UI::AMBER));
  t->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  t->set_vertical_alignment(eng::VAlign::CENTER);
  auto tag = std::make_unique<eng::PanelContainer>();
  auto s = UI::flat(eng::Color(0, 0, 0, 0), UI::METIN_SOLUK, 4);
  s->set_border_width_all(1);
  s->shadow_size = 0;
  s->content_margin = {8, 2, 8, 2};
  tag->add_theme_stylebox_override("panel", s);
  tag->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  tag->add_child(UI::label(etiket, UI::FS_KUCUK - 2, UI::METIN_SOLUK));
  row->add_child(std::move(tag));
  auto* rule = _icerik->make_child<eng::ColorRect>(UI::AMBER);
  rule->set_custom_minimum_size(eng::Vec2(0, 2));
  rule->set_mouse_filter(eng::MouseFilter::IGNORE);
}

// Takes text that is already translated and filled in, whereas _not below takes the key. Mixing
// them up would show an untranslated key or look up a finished sentence as if it were one.
void Giris::_aciklama(const std::string& shown) {
  auto* l = _icerik->add_child(duz(shown, UI::FS_KUCUK + 1, UI::METIN));
  l->set_autowrap_mode(eng::AutowrapMode::WORD_SMART);
}

void Giris::_not(const std::string& text) {
  auto* l = _icerik->add_child(UI::label(text, UI::FS_KUCUK - 1, UI::METIN_SOLUK, true));
  l->set_autowrap_mode(eng::AutowrapMode::WORD_SMART);
}

// Adds a field and its hint row to the form and returns its record, valid until the next _build.
// `tur` sets length, placeholder and keyboard, while `ad` selects the checks in _degisti and
// _submit. `varsayilan` is an untranslated key. The order of the calls is the order in which Enter
// walks through the fields.
Giris::Alan& Giris::_alan_ekle(const std::string& ad, const std::string& baslik, const std::string& tur,
                               const std::string& varsayilan) {
  Alan& a = _alanlar[ad];
  a.ad = ad;
  a.tur = tur;
  a.varsayilan = varsayilan;
  _sira.push_back(ad);
  auto* col = _icerik->make_child<eng::VBoxContainer>();
  col->set_name("alan_" + ad);
  col->set_separation(3);
  col->add_child(UI::title(baslik, UI::FS_KUCUK, UI::AMBER));
  auto* row = col->make_child<eng::HBoxContainer>();
  row->set_separation(UI::B_XS);
  auto* e = row->make_child<eng::LineEdit>();
  e->set_name(ad);
  e->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  e->set_focus_mode(eng::FocusMode::ALL);
  UI::style_edit(e, 22);
  e->set_custom_minimum_size(eng::Vec2(0, 50));
  a.edit = e;
  if (tur == "handle") {
    // One more than the 16 characters named in the sign-up hint.
    e->set_max_length(17);
    e->set_placeholder("ör. kedi_34");
  } else if (tur == "email") {
    e->set_max_length(120);
    e->set_placeholder("ör. kedi@ornek.com");
    e->virtual_keyboard_type = LE::VirtualKeyboardType::EMAIL;
  } else if (tur == "kim") {
    // This field takes a handle or an address, so it has the limit and the keyboard of an address.
    e->set_max_length(120);
    e->set_placeholder("ör. kedi_34");
    e->virtual_keyboard_type = LE::VirtualKeyboardType::EMAIL;
  } else if (tur == "code") {
    // The limit counts typed characters of any kind. Non-digits are removed afterwards in
    // _degisti.
    e->set_max_length(6);
    e->set_auto_translate(false);
    e->set_placeholder("000000");
    e->set_alignment(eng::HAlign::CENTER);
    if (auto f = eng::Font::load(UI::TITLE_FONT)) e->add_theme_font_override("font", f);
    e->add_theme_font_size_override("font_size", 30);
    e->virtual_keyboard_type = LE::VirtualKeyboardType::NUMBER;
  } else if (tur == "password") {
    e->set_max_length(64);
    e->set_auto_translate(false);
    e->set_placeholder("••••••");
    e->set_secret(true);
    e->virtual_keyboard_type = LE::VirtualKeyboardType::PASSWORD;
    auto* g = row->add_child(UI::button("GÖSTER", "ikincil", 50, 18, "", 118));
    g->set_name(ad + "_goster");
    // The button must not take focus from the edit: _process lifts the card only while one of the
    // form's fields is focused, so a press here would otherwise let it sink.
    g->set_focus_mode(eng::FocusMode::NONE);
    a.goster = g;
    eng::Ref<eng::LineEdit> er(e);
    eng::Ref<eng::Button> gr(g);
    g->pressed.connect(this, [er, gr] {
      if (!er || !gr) return;
      er->set_secret(!er->is_secret());
      // The caption names what the next press does, so a hidden password shows "GÖSTER".
      UI::set_button_text(gr.get(), er->is_secret() ? "GÖSTER" : "GİZLE");
    });
  }
  auto* hint = col->make_child<eng::HBoxContainer>();
  hint->set_separation(6);
  hint->set_mouse_filter(eng::MouseFilter::IGNORE);
  a.ipucu_ikon = hint->add_child(UI::icon("onay", 16));
  a.ipucu_ikon->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  a.ipucu = hint->add_child(duz("", UI::FS_KUCUK - 1, UI::METIN_SOLUK));
  a.ipucu->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  a.ipucu->set_autowrap_mode(eng::AutowrapMode::WORD_SMART);
  a.ipucu_satir = hint;
  // Comes after the icon, label and row are stored, because _ipucu changes all three. An empty
  // default hides the row.
  _ipucu(a, Ipucu::NOTR, varsayilan.empty() ? "" : Dil::t(varsayilan));

  eng::Ref<Giris> self(this);
  // The lambdas carry the field's name rather than its record, which a rebuild would leave
  // dangling.
  e->text_changed.connect(this, [self, ad](const std::string&) {
    if (self) self->_degisti(ad);
  });
  e->text_submitted.connect(this, [self, ad](const std::string&) {
    if (self) self->_gonderildi(ad);
  });
  e->focus_exited.connect(this, [self, ad] {
    if (self) self->_odak_gitti(ad);
  });
  return a;
}

// Sets a field's hint from translated text and keeps state and text in the record as well. Good is
// green with a tick, bad is red, neutral is grey, and an empty text hides the row so that it takes
// no space.
void Giris::_ipucu(Alan& a, Ipucu d, const std::string& shown) {
  a.durum = d;
  a.metin = shown;
  if (a.ipucu) {
    a.ipucu->set_text(shown);
    a.ipucu->set_font_color(d == Ipucu::IYI ? UI::YESIL : d == Ipucu::KOTU ? UI::KIRMIZI : UI::METIN_SOLUK);
  }
  if (a.ipucu_ikon) a.ipucu_ikon->set_visible(d == Ipucu::IYI);
  if (a.ipucu_satir) a.ipucu_satir->set_visible(!shown.empty());
}

void Giris::_durum_satiri() {
  auto* row = _icerik->make_child<eng::HBoxContainer>();
  row->set_name("Durum");
  row->set_separation(UI::B_XS);
  row->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* sp = row->add_child(Ekran::spinner(22));
  sp->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  _donen = sp;
  _durum_label = row->add_child(duz("", UI::FS_KUCUK, UI::AMBER));
  _durum_label->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  _durum_label->set_autowrap_mode(eng::AutowrapMode::WORD_SMART);
  const Account* a = account.get();
  // Without a connection the form opens with the "connecting" status, which _on_me removes when
  // the account record arrives. In both cases _durum_yaz must run once, as it also sets whether
  // the spinner and the row are visible.
  if (!_demo_acik && (!a || !a->connected)) _durum_yaz(Durum::BEKLE, Dil::t(BAGLANILIYOR), false);
  else _durum_yaz(Durum::BOS, "", false);
}

// The state is stored even when the form has no status row. `shown` must already be translated. An
// empty text hides the whole row through the label's parent, spinner included, and the card shakes
// only for an error with `salla` set.
void Giris::_durum_yaz(Durum d, const std::string& shown, bool salla) {
  _durum = d;
  _durum_metin = shown;
  if (_durum_label) {
    _durum_label->set_text(shown);
    _durum_label->set_font_color(d == Durum::BILGI ? UI::YESIL : d == Durum::HATA ? UI::KIRMIZI : UI::AMBER);
    if (auto* row = dynamic_cast<eng::Control*>(_durum_label->get_parent())) row->set_visible(!shown.empty());
  }
  if (_donen) _donen->set_visible(d == Durum::BEKLE);
  if (d == Durum::HATA && salla) _salla();
}

// Creates _go, which _submit requires and which is disabled while a request is under way. The
// account card does not call this, so nothing can be submitted from it.
void Giris::_ana_dugme(const std::string& text, const std::string& icon) {
  _go = _icerik->add_child(UI::button(text, "ana", UI::BTN_H, 26, icon));
  _go->set_name("go");
  eng::Ref<Giris> self(this);
  _go->pressed.connect(this, [self] {
    if (self) self->_submit();
  });
}

eng::HBoxContainer* Giris::_linkler() {
  auto* row = _icerik->make_child<eng::HBoxContainer>();
  row->set_alignment(eng::BoxAlignment::CENTER);
  row->set_separation(UI::B_L);
  return row;
}

eng::Button* Giris::_link(eng::HBoxContainer* row, const std::string& text, std::function<void()> fn) {
  auto* b = row->make_child<eng::Button>();
  b->set_focus_mode(eng::FocusMode::NONE);
  auto bos = UI::flat(eng::Color(0, 0, 0, 0), eng::Color(0, 0, 0, 0), 0);
  bos->shadow_size = 0;
  for (const char* state : {"normal", "hover", "pressed", "focus", "disabled"}) b->add_theme_stylebox_override(state, bos);
  auto* col = b->make_child<eng::VBoxContainer>();
  col->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  col->set_alignment(eng::BoxAlignment::CENTER);
  col->set_separation(1);
  col->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* l = col->add_child(UI::label(text, UI::FS_KUCUK + 1, UI::AMBER, true));
  l->set_name("label");
  auto* line = col->make_child<eng::ColorRect>(UI::AMBER);
  line->set_custom_minimum_size(eng::Vec2(0, 2));
  line->set_mouse_filter(eng::MouseFilter::IGNORE);
  b->set_meta("label", eng::NodeRef(l));
  // The text sits in a child label, so the button's width is estimated from the translated text.
  // utf8_length counts characters, not bytes: the 8 characters of "Geri dön" give 12 + 8 × 8.8 =
  // 82.4.
  const float w = 12.0f + 8.8f * static_cast<float>(eng::str::utf8_length(Dil::t(text)));
  b->set_custom_minimum_size(eng::Vec2(w, 40));
  b->pressed.connect(this, [fn = std::move(fn)] {
    UI::tik();
    if (fn) fn();
  });
  return b;
}

void Giris::_kayit_formu() {
  _baslik("MAHKUM KAYIT FORMU", "FORM 27-B");
  _alan_ekle("kullanici", "KULLANICI ADI", "handle", "3-16 karakter: a-z, 0-9, _ ve . (Türkçe harf, boşluk yok)");
  _alan_ekle("eposta", "E-POSTA", "email", "Şifreni unutursan hesabını bununla kurtarırsın.");
  _alan_ekle("sifre", "ŞİFRE", "password", "En az 6 karakter.");
  _durum_satiri();
  _ana_dugme("KAYDI TAMAMLA", "onay");
  _not("Bu telefondaki eşyaların hesabına geçer.");
  // A handle can be known before there is an account, and it is then offered as the name. _degisti
  // is called by hand so that the hint and the plate match the filled-in text.
  if (const Account* a = account.get(); a && !a->handle.empty()) {
    alan("kullanici")->edit->set_text(a->handle);
    _degisti("kullanici");
  }
}

void Giris::_giris_formu() {
  _baslik("SİCİL SORGULAMA", "GİRİŞ");
  _alan_ekle("kim", "KULLANICI ADI YA DA E-POSTA", "kim", "");
  _alan_ekle("sifre", "ŞİFRE", "password", "");
  _durum_satiri();
  _ana_dugme("GİRİŞ YAP", "oyna");
  eng::Ref<Giris> self(this);
  auto* links = _linkler();
  _link(links, "Şifremi unuttum", [self] {
    if (!self) return;
    // The name must be read before _git, which frees the field. The next form starts with it.
    self->_kim = eng::str::trim(self->alan("kim")->edit->get_text());
    self->_git("unuttum");
  });
  _not("Hesapsız kazandıkların taşınmaz.");
  if (const Account* a = account.get(); a && !a->handle.empty()) alan("kim")->edit->set_text(a->handle);
}

void Giris::_unuttum_formu() {
  _baslik("KAYIP ANAHTAR BAŞVURUSU", "ŞİFRE");
  _aciklama(Dil::t("Kullanıcı adı ya da e-posta yaz. Kod göndereceğiz."));
  _alan_ekle("kim", "KULLANICI ADI YA DA E-POSTA", "kim", "").edit->set_text(_kim);
  _durum_satiri();
  _ana_dugme("KOD GÖNDER", "telefon");
  eng::Ref<Giris> self(this);
  auto* links = _linkler();
  _link(links, "Geri dön", [self] {
    if (self) self->_git("giris");
  });
  // Opens the reset form without requesting a new code. The name is still required, because the
  // reset form has no name field and sends _kim.
  _link(links, "Kodum var", [self] {
    if (!self) return;
    self->_kim = eng::str::trim(self->alan("kim")->edit->get_text());
    if (self->_kim.empty()) self->_alan_hata("kim", "Kullanıcı adını ya da e-postanı yaz.");
    else self->_git("sifirla");
  });
}

void Giris::_sifirla_formu() {
  _baslik("YENİ ANAHTAR", "ŞİFRE");
  // An address gets the first sentence and a handle the second. "@kedi_34" counts as a handle
  // because it starts with "@".
  _aciklama(adres_mi(_kim)
                ? doldur_fmt("%s adresine gelen kodu ve yeni şifreni yaz. Kod 15 dakika geçerli.", _kim)
                : doldur_fmt("@%s için e-postana gelen kodu ve yeni şifreni yaz. Kod 15 dakika geçerli.",
                             Account::clean_handle(_kim)));
  _alan_ekle("kod", "6 HANELİ KOD", "code", "");
  _alan_ekle("sifre", "YENİ ŞİFRE", "password", "En az 6 karakter.");
  _durum_satiri();
  _ana_dugme("ŞİFREYİ DEĞİŞTİR", "kilit");
  eng::Ref<Giris> self(this);
  auto* links = _linkler();
  _link(links, "Geri dön", [self] {
    if (self) self->_git("unuttum");
  });
  _link(links, "Kodu tekrar gönder", [self] {
    if (!self || self->_kim.empty()) return;
    const std::string kim = self->_kim;
    // Sent as "unuttum" although the mode is "sifirla". _on_olay therefore accepts the answer but
    // stays on this form, so a code or password already typed is kept.
    self->_gonder("unuttum", [self, kim] {
      if (self && self->account) self->account->sifre_unuttum(kim);
    });
  });
}

void Giris::_eposta_formu() {
  _baslik("SİCİL GÜNCELLEME", "E-POSTA");
  const Account* a = account.get();
  _aciklama(doldur_fmt(
      "@%s, hesabını korumak için e-posta adresini ekle. Şifreni unutursan hesabını bununla kurtarırsın.",
      a ? a->handle : ""));
  _alan_ekle("eposta", "E-POSTA", "email", "Kimse adresini görmez.");
  _durum_satiri();
  _ana_dugme("E-POSTAYI KAYDET", "onay");
  eng::Ref<Giris> self(this);
  auto* links = _linkler();
  // Going back is offered only when the account already has an address. The target depends on
  // whether that address is verified: the code form if not, the account card if so.
  if (a && a->eposta_var)
    _link(links, "Vazgeç", [self] {
      if (self) self->_git(self->account && !self->account->eposta_ok ? "dogrula" : "hesap");
    });
  _link(links, "Çıkış yap", [self] {
    if (self) self->_cikis();
  });
}

void Giris::_dogrula_formu() {
  _baslik("E-POSTA DOĞRULAMA", "KOD");
  const Account* a = account.get();
  _aciklama(doldur_fmt(
      "%s adresine 6 haneli bir kod gönderdik. Kodu yaz, hesabın güvende olsun. Doğrulamadan da oynayabilirsin.",
      a && !a->eposta.empty() ? a->eposta : "—"));
  _alan_ekle("kod", "6 HANELİ KOD", "code", "");
  _durum_satiri();
  _ana_dugme("DOĞRULA", "onay");
  eng::Ref<Giris> self(this);
  auto* links = _linkler();
  _link(links, "Kodu tekrar gönder", [self] {
    if (!self) return;
    // No event in _on_olay answers "tekrar". The request is ended by the next message in
    // _on_message, or by the timeout.
    self->_gonder("tekrar", [self] {
      if (self && self->account) self->account->dogrulama_tekrar();
    });
  });
  _link(links, "Adresi düzelt", [self] {
    if (self) self->_git("eposta");
  });
  auto* gec = _icerik->add_child(UI::button("ŞİMDİLİK GEÇ", "ikincil", UI::DOKUNMA, 22));
  gec->set_name("gec");
  gec->pressed.connect(this, [self] {
    // Can close even with `zorunlu` set, since an unverified address is enough for _kapatabilir.
    if (self) self->_kapat_izinliyse();
  });
}

void Giris::_hesap_karti() {
  _baslik("SİCİL KARTIN", "HESAP");
  const Account* a = account.get();
  const std::string h = a ? a->handle : "";
  auto* top = _icerik->make_child<eng::HBoxContainer>();
  top->set_separation(UI::B_M);
  top->add_child(Ekran::avatar(h.empty() ? "?" : h, h.empty() && a ? a->token : h, 84, "acik"))
      ->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  auto* names = top->make_child<eng::VBoxContainer>();
  names->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  auto* ad = names->add_child(UI::title("", UI::FS_BUYUK, UI::METIN));
  ad->set_auto_translate(false);
  ad->set_text("@" + h);
  names->add_child(UI::label("Oyundaki adın kullanıcı adındır.", UI::FS_KUCUK, UI::METIN_SOLUK));

  // Also false without an account, so the card then shows the amber box and the code button.
  const bool ok = a && a->eposta_ok;
  auto* box = _icerik->add_child(Ekran::row_box(ok ? UI::YESIL : UI::AMBER));
  auto* row = box->make_child<eng::HBoxContainer>();
  row->set_separation(UI::B_S);
  row->add_child(UI::icon(ok ? "onay" : "kilit", UI::IKON_ORTA))->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  auto* col = row->make_child<eng::VBoxContainer>();
  col->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  if (a && !a->eposta.empty()) col->add_child(duz(a->eposta, UI::FS_METIN, UI::METIN));
  else col->add_child(UI::label("E-posta yok", UI::FS_METIN, UI::METIN));
  col->add_child(UI::label(ok ? "E-posta doğrulandı" : "E-posta doğrulanmadı", UI::FS_KUCUK,
                           ok ? UI::YESIL : UI::AMBER));
  eng::Ref<Giris> self(this);
  if (!ok) {
    auto* kod = row->add_child(UI::button("KODU GİR", "ana", UI::BTN_H_KUCUK - 8, 20, "", 190));
    kod->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
    kod->pressed.connect(this, [self] {
      // Without an address there is nothing to verify, so the button asks for the address first.
      if (self) self->_git(self->account && self->account->eposta_var ? "dogrula" : "eposta");
    });
  }
  _durum_satiri();
  auto* tamam = _icerik->add_child(UI::button("TAMAM", "ana", UI::BTN_H, 26));
  tamam->set_name("tamam");
  tamam->pressed.connect(this, [self] {
    if (self) self->_kapat_izinliyse();
  });
  auto* cik = _icerik->add_child(UI::button("ÇIKIŞ YAP", "ikincil", UI::BTN_H_KUCUK, 22, "geri"));
  cik->set_name("cikis");
  cik->pressed.connect(this, [self] {
    if (self) self->_cikis();
  });
  // The picture switch must match whole: "cikis_onay=10" is not it.
  const auto raw = eng::UserArgs::raw_user_args();
  if (std::find(raw.begin(), raw.end(), "cikis_onay=1") != raw.end()) {
    eng::Ref<eng::Button> cr(cik);
    // Deferred so that the press happens after the card has been fully built.
    call_deferred([cr] {
      if (cr) cr->pressed.emit();
    });
  }
}

void Giris::_cikis() {
  eng::Ref<Giris> self(this);
  // The question is placed under _kok, or under the layer itself if _kok does not exist yet. Its
  // callback may come when the screen is already closing, and the form must not be rebuilt then.
  cikis_onayi(_kok ? static_cast<eng::Node*>(_kok) : this, account.get(), [self] {
    if (self && !self->_kapaniyor) self->_git("giris");
  });
}

void Giris::_doldur() {
  struct Ornek {
    const char* ad;
    const char* iyi;
    const char* kotu;
  };
  // Sample texts by field name, a good and a bad one. The code is 2 digits in both columns, so
  // filling it in cannot complete a code and set off a submit.
  static constexpr Ornek ORNEKLER[] = {
      {"kullanici", "kedi_34", "kedi şahin"}, {"kim", "kedi_34", "kedi şahin"},  {"eposta", ORNEK_EPOSTA, "kedi@ornek"},
      {"sifre", "kedi1234", "abc"},           {"kod", "12", "12"},
  };
  for (const Ornek& o : ORNEKLER)
    if (Alan* a = alan(o.ad)) {
      a->edit->set_text(_hatali_acik ? o.kotu : o.iyi);
      _degisti(o.ad);
    }
  if (!_hatali_acik) return;
  // Typing alone would not show these errors: _degisti checks the address leniently and treats a
  // short password as unfinished. The status below imitates a refusal from the server, without
  // shaking the card.
  if (Alan* a = alan("eposta")) _eposta_kontrol(*a, true);
  if (Alan* a = alan("sifre")) _ipucu(*a, Ipucu::KOTU, Dil::t("Şifre en az 6 karakter olmalı."));
  if (_durum_label) _durum_yaz(Durum::HATA, doldur_fmt("@%s alınmış, başka bir ad dene.", "kedi_34"), false);
}

// --- typing ------------------------------------------------------------------------------------

void Giris::_degisti(const std::string& ad) {
  // Runs after each change of a field's text, and is also called directly after a text is filled
  // in by code. It updates hints and the plate but sends nothing itself, apart from queuing a
  // submit for a complete code.
  Alan* a = alan(ad);
  if (!a || !a->edit) return;
  // Typing takes away an old error. Waiting and information texts stay, as they do not concern the
  // text being edited.
  if (_durum == Durum::HATA) _durum_yaz(Durum::BOS, "", false);
  const std::string text = a->edit->get_text();
  if (a->tur == "code") {
    std::string digits;
    for (char c : text)
      if (c >= '0' && c <= '9') digits += c;
    // The text is written back only if something was removed, so that the caret is otherwise left
    // alone. "12a4" becomes "124" with the caret at column 3.
    if (digits != text) {
      a->edit->set_text(digits);
      a->edit->set_caret_column(static_cast<int>(digits.size()));
    }
    // The sixth digit submits by itself, but only in a focused field, so filling by code does not
    // trigger it. The flag keeps a second change from queuing another submit, and deferring lets
    // the edit finish its own signal first. In the reset form, a password that is still too short
    // then gets the error and the focus.
    if (digits.size() == 6 && a->edit->has_focus() && !_gonder_sirada) {
      _gonder_sirada = true;
      eng::Ref<Giris> self(this);
      call_deferred([self] {
        if (!self) return;
        self->_gonder_sirada = false;
        self->_submit();
      });
    }
    return;
  }
  if (ad == "kullanici" && _mod == "kayit") {
    const std::string h = Account::clean_handle(text);
    _plaka(h);
    if (h.empty()) return _ipucu(*a, Ipucu::NOTR, Dil::t(a->varsayilan));
    const std::string err = Account::handle_error(h);
    if (err.empty()) return _ipucu(*a, Ipucu::IYI, doldur_fmt("Oyundaki adın: @%s", h));
    // Too short is not yet wrong while the player is typing, so it stays neutral. The same rule
    // turns red in _submit.
    if (err == KISA_KURAL) return _ipucu(*a, Ipucu::NOTR, Dil::t("En az 3 karakter."));
    return _ipucu(*a, Ipucu::KOTU, Dil::t(err));
  }
  if (ad == "eposta" && (_mod == "kayit" || _mod == "eposta")) return _eposta_kontrol(*a, false);
  if (ad == "sifre" && (_mod == "kayit" || _mod == "sifirla")) {
    // Characters are counted, not bytes: "şifre" takes 6 bytes but counts as 5, and the hint shows
    // 5/6.
    const auto n = eng::str::utf8_length(text);
    if (n == 0) return _ipucu(*a, Ipucu::NOTR, Dil::t(a->varsayilan));
    if (n < 6) return _ipucu(*a, Ipucu::NOTR, doldur_fmt("En az 6 karakter (%d/6).", std::to_string(n), "%d"));
    return _ipucu(*a, Ipucu::IYI, Dil::t("Şifre uygun."));
  }
  if (ad == "kim" && _mod == "giris") {
    const std::string t = eng::str::trim(text);
    // Passing an empty handle for an address keeps part of an e-mail address from appearing on the
    // plate.
    _plaka(adres_mi(t) ? "" : Account::clean_handle(t));
  }
}

// Checks the address at two levels. While typing (`siki` false) an incomplete address keeps the
// default hint, except that a space left after clean_email is marked at once, since typing on
// would not cure it. The strict level marks any error.
void Giris::_eposta_kontrol(Alan& a, bool siki) {
  const std::string e = Account::clean_email(a.edit->get_text());
  const std::string varsayilan = a.varsayilan.empty() ? "" : Dil::t(a.varsayilan);
  if (e.empty()) return _ipucu(a, Ipucu::NOTR, varsayilan);
  const std::string err = Account::eposta_hatasi(e);
  if (err.empty()) return _ipucu(a, Ipucu::IYI, Dil::t("E-posta adresi uygun."));
  if (siki || e.find(' ') != std::string::npos) return _ipucu(a, Ipucu::KOTU, Dil::t(err));
  _ipucu(a, Ipucu::NOTR, varsayilan);
}

void Giris::_odak_gitti(const std::string& ad) {
  // Leaving the address field in the sign-up form is the moment for the strict check. In the
  // "eposta" form that waits for _submit.
  if (ad != "eposta" || _mod != "kayit" || _kapaniyor) return;
  if (Alan* a = alan(ad)) _eposta_kontrol(*a, true);
}

void Giris::_gonderildi(const std::string& ad) {
  const auto it = std::find(_sira.begin(), _sira.end(), ad);
  if (it == _sira.end()) return;
  // Enter moves to the next field in _sira and submits from the last one: in the sign-up form from
  // "kullanici" to "eposta" to "sifre", then _submit.
  if (it + 1 != _sira.end()) {
    if (Alan* next = alan(*(it + 1))) next->edit->grab_focus();
    return;
  }
  _submit();
}

// --- sending -----------------------------------------------------------------------------------

void Giris::_alan_hata(const std::string& ad, const std::string& text) {
  // `text` is a key and is translated here. The error replaces the field's hint, and focus moves
  // there so the player can correct it at once.
  Alan* a = alan(ad);
  if (!a) return;
  _ipucu(*a, Ipucu::KOTU, Dil::t(text));
  if (a->edit) a->edit->grab_focus();
  _salla();
}

void Giris::_submit() {
  // The disabled button is also the lock against sending twice, because Enter and the sixth digit
  // of a code arrive here without a press.
  if (!_go || _go->is_disabled() || _kapaniyor) return;
  eng::Ref<Giris> self(this);
  // A field missing from the current form reads as empty.
  auto metin = [this](const char* ad) { return alan(ad) ? alan(ad)->edit->get_text() : std::string(); };
  if (_mod == "kayit") {
    const std::string h = Account::clean_handle(metin("kullanici"));
    const std::string e = Account::clean_email(metin("eposta"));
    const std::string s = metin("sifre");
    // Checks run from top to bottom and stop at the first error, so one field at a time gets the
    // focus. The lambda below holds copies of the values, because it may run only after the wait
    // for a connection.
    if (const auto err = Account::handle_error(h); !err.empty()) return _alan_hata("kullanici", err);
    if (const auto err = Account::eposta_hatasi(e); !err.empty()) return _alan_hata("eposta", err);
    if (eng::str::utf8_length(s) < 6) return _alan_hata("sifre", "Şifre en az 6 karakter olmalı.");
    _gonder("kayit", [self, h, e, s] {
      if (self && self->account) self->account->sign_up(h, e, s);
    });
  } else if (_mod == "giris") {
    const std::string kim = eng::str::trim(metin("kim"));
    const std::string s = metin("sifre");
    // Signing in tests only for empty input. The length and spelling rules of the sign-up form are
    // not applied here.
    if (kim.empty()) return _alan_hata("kim", "Kullanıcı adını ya da e-postanı yaz.");
    if (s.empty()) return _alan_hata("sifre", "Şifreni yaz.");
    _gonder("giris", [self, kim, s] {
      if (self && self->account) self->account->sign_in(kim, s);
    });
  } else if (_mod == "unuttum") {
    // Kept in the member because the reset form and its resend link need the name after this form
    // is gone.
    _kim = eng::str::trim(metin("kim"));
    if (_kim.empty()) return _alan_hata("kim", "Kullanıcı adını ya da e-postanı yaz.");
    const std::string kim = _kim;
    _gonder("unuttum", [self, kim] {
      if (self && self->account) self->account->sifre_unuttum(kim);
    });
  } else if (_mod == "sifirla") {
    const std::string kod = metin("kod");
    const std::string s = metin("sifre");
    // The size in bytes equals the number of digits here, since _degisti leaves nothing but digits
    // in this field.
    if (kod.size() != 6) return _alan_hata("kod", "Kod 6 haneli olmalı.");
    if (eng::str::utf8_length(s) < 6) return _alan_hata("sifre", "Şifre en az 6 karakter olmalı.");
    const std::string kim = _kim;
    _gonder("sifirla", [self, kim, kod, s] {
      if (self && self->account) self->account->sifre_sifirla(kim, kod, s);
    });
  } else if (_mod == "eposta") {
    const std::string e = Account::clean_email(metin("eposta"));
    if (const auto err = Account::eposta_hatasi(e); !err.empty()) return _alan_hata("eposta", err);
    _gonder("eposta", [self, e] {
      if (self && self->account) self->account->eposta_ekle(e);
    });
  } else if (_mod == "dogrula") {
    const std::string kod = metin("kod");
    if (kod.size() != 6) return _alan_hata("kod", "Kod 6 haneli olmalı.");
    _gonder("dogrula", [self, kod] {
      if (self && self->account) self->account->eposta_dogrula(kod);
    });
  }
}

// `tur` is the kind of answer to expect and `istek` makes the actual call. When connected it goes
// out at once. Otherwise the button is locked and the wait begins with the current _bekliyor,
// which is not raised, so any later request or mode change cancels the wait. A null account is
// treated as unconnected.
void Giris::_gonder(const std::string& tur, std::function<void()> istek) {
  const Account* a = account.get();
  if (a && a->connected) return _gonder_simdi(tur, istek);
  _durum_yaz(Durum::BEKLE, Dil::t("Sunucuya bağlanıyor…"), false);
  if (_go) _go->set_disabled(true);
  _baglanti_bekle(_bekliyor, _simdi(), tur, std::move(istek));
}

// Looks at the socket every quarter second until it is up or the wait is over. A mode change
// meanwhile drops the request with the form it came from.
void Giris::_baglanti_bekle(int nobet, std::uint64_t basla, std::string tur, std::function<void()> istek) {
  eng::SceneTree* tree = get_tree();
  // Outside the tree there is no timer to wait with, and the request is dropped.
  if (!tree) return;
  eng::Ref<Giris> self(this);
  tree->create_timer(BAGLANTI_ARALIK)->timeout.connect([self, nobet, basla, tur, istek] {
    Giris* g = self.get();
    if (!g || g->_kapaniyor || g->_bekliyor != nobet) return;
    const Account* a = g->account.get();
    const bool up = a && a->connected;
    // `basla` is passed on unchanged, so BAGLANTI_MS limits the whole wait and not a single round.
    // The connection is tested first: one that is up at the last look still sends the request
    // after the limit has passed.
    if (!up && g->_simdi() - basla < BAGLANTI_MS) return g->_baglanti_bekle(nobet, basla, tur, istek);
    // Unlocked for both outcomes. After a failure the player can try again, and on success
    // _gonder_simdi locks the button once more.
    if (g->_go) g->_go->set_disabled(false);
    if (!up) return g->_durum_yaz(Durum::HATA, Dil::t("Bağlantı yok. İnternetini kontrol et."));
    g->_gonder_simdi(tur, istek);
  });
}

void Giris::_gonder_simdi(const std::string& tur, const std::function<void()>& istek) {
  _durum_yaz(Durum::BEKLE, Dil::t("Bekle…"), false);
  if (_go) _go->set_disabled(true);
  // Kind and number are set before istek() runs at the end, so an answer delivered during the call
  // itself is already matched to its request.
  _bekleyen = tur;
  _gec_kalan.clear();
  const int n = ++_bekliyor;
  // Drops focus only if it lies within this screen. The card then sinks back, because _process
  // finds no focused field of its own.
  if (eng::Control* f = eng::get_focus_owner(); f && f->is_inside_tree() && is_ancestor_of(f)) f->release_focus();
  if (eng::SceneTree* tree = get_tree()) {
    eng::Ref<Giris> self(this);
    tree->create_timer(CEVAP_SURE)->timeout.connect([self, n] {
      Giris* g = self.get();
      // Does nothing if the answer came, the form changed or a newer request started, as each of
      // these changes _bekliyor.
      if (!g || g->_kapaniyor || g->_bekliyor != n || g->_bekleyen.empty()) return;
      // A sign-in, sign-up or reset may still succeed late; its success is then still shown.
      if (biri(g->_bekleyen, {"kayit", "giris", "sifirla"})) g->_gec_kalan = g->_bekleyen;
      g->_bekleyen.clear();
      ++g->_bekliyor;
      if (g->_go) g->_go->set_disabled(false);
      g->_durum_yaz(Durum::HATA, Dil::t("Cevap yok. Tekrar dene."));
    });
  }
  if (istek) istek();
}

// Ends the pending request: the new number makes its timeout stale and the button works again. The
// status text stays for the caller to replace. Callers that still need the kind must copy it
// first, because _bekleyen is emptied here.
void Giris::_cevap_bitti() {
  ++_bekliyor;
  _bekleyen.clear();
  if (_go) _go->set_disabled(false);
  if (_donen) _donen->hide();
}

// --- replies -----------------------------------------------------------------------------------

void Giris::_on_me() {
  Account* a = account.get();
  // Until `ben_geldi` is set, has_account says nothing reliable, so no form is chosen from it.
  if (_demo_acik || _kapaniyor || !a || !a->ben_geldi) return;
  if (_durum_metin == Dil::t(BAGLANILIYOR)) _durum_yaz(Durum::BOS, "", false);
  if (a->has_account) {
    _plaka(a->handle);
    // Sign-up, sign-in and reset have no success event of their own in _on_olay. Their success is
    // a record that has an account while one of them is pending.
    if (biri(_bekleyen, {"kayit", "giris", "sifirla"})) {
      const std::string k = _bekleyen;
      _cevap_bitti();
      return _basari(k);
    }
    // The answer to a request that had already timed out. The error text it left is cleared before
    // the success stamp appears.
    if (_bekleyen.empty() && !_gec_kalan.empty()) {
      const std::string k = _gec_kalan;
      _gec_kalan.clear();
      _durum_yaz(Durum::BOS, "", false);
      return _basari(k);
    }
    // An account appeared without a request from here, for example when the first record arrives
    // after the screen has opened. A compulsory screen closes if nothing is missing, and an
    // account without an address goes to the e-mail form. Otherwise the form stays.
    if (_bekleyen.empty() && biri(_mod, {"kayit", "giris", "unuttum", "sifirla"})) {
      if (zorunlu && a->eposta_var) return _kapat();
      if (!a->eposta_var) return _git("eposta");
    }
    return;
  }
  // These forms need an account, so without one they give way to the sign-in form.
  if (biri(_mod, {"eposta", "dogrula", "hesap"})) _git("giris");
}

// An answer counts only when its kind is the one being waited for, so a late or repeated event
// does not move the player to another form. The end of the session is the exception and applies at
// any time.
void Giris::_on_olay(const std::string& t, const Json& d) {
  if (_kapaniyor) return;
  eng::Ref<Giris> self(this);
  if (t == "sifirla_gitti" && _bekleyen == "unuttum") {
    _cevap_bitti();
    // The mode changes before the status is written, as _build resets the status.
    if (_mod == "unuttum") _git("sifirla");
    _durum_yaz(Durum::BILGI, Dil::sunucu(d));
  } else if (t == "eposta_tamam" && _bekleyen == "eposta") {
    _cevap_bitti();
    _damga("SİCİLE İŞLENDİ", UI::AMBER, [self] {
      if (self) self->_git("dogrula");
    });
  } else if (t == "dogrulandi" && _bekleyen == "dogrula") {
    _cevap_bitti();
    _damga("DOĞRULANDI", UI::YESIL, [self] {
      if (self) self->_kapat_izinliyse();
    });
  } else if (t == "oturum_kapandi") {
    _git("giris");
    _durum_yaz(Durum::HATA, Dil::sunucu(d), false);
  }
}

void Giris::_on_message(const std::string& text) {
  if (_kapaniyor) return;
  const Account* a = account.get();
  // `son_hata` separates errors from information, and without an account the text counts as an
  // error. Information leaves a pending request running, except for "tekrar", which it answers. An
  // error ends whichever request is pending.
  if (a && !a->son_hata) {
    if (_bekleyen == "tekrar") _cevap_bitti();
    return _durum_yaz(Durum::BILGI, text, false);
  }
  _cevap_bitti();
  _durum_yaz(Durum::HATA, text);
}

// The next step is chosen when the stamp calls back, from the account's state at that time. A
// missing address leads to the e-mail form, and a new account with an unverified address to the
// code form. Anything else closes, including a sign-in with an unverified address.
void Giris::_basari(const std::string& tur) {
  const char* text = tur == "kayit" ? "KABUL EDİLDİ" : tur == "sifirla" ? "ŞİFRE YENİLENDİ" : "GİRİŞ ONAYLANDI";
  eng::Ref<Giris> self(this);
  _damga(text, UI::YESIL, [self, tur] {
    Giris* g = self.get();
    if (!g) return;
    const Account* a = g->account.get();
    if (!a || !a->eposta_var) return g->_git("eposta");
    if (tur == "kayit" && !a->eposta_ok) return g->_git("dogrula");
    g->_kapat();
  });
}

// --- closing -----------------------------------------------------------------------------------

void Giris::_kapat_izinliyse() {
  if (_kapatabilir()) return _kapat();
  const Account* a = account.get();
  _git(a && a->has_account ? "eposta" : "kayit");
}

void Giris::_geri() {
  if (_kapaniyor) return;
  // The password forms lead back to signing in, even when the screen as a whole could be closed.
  if (_mod == "unuttum" || _mod == "sifirla") return _git("giris");
  if (!_kapatabilir()) return _durum_yaz(Durum::HATA, Dil::t("Oynamak için hesap aç ya da giriş yap."));
  _kapat();
}

void Giris::_kapat() {
  if (_kapaniyor) return;
  // Set before the closing animation starts. It turns later replies, submits and further calls
  // into no-ops while the screen is still visible.
  _kapaniyor = true;
  if (Profile* p = profile.get()) {
    // Indexing a JSON value such as a number or an array by a string key throws, so settings that
    // are no object are replaced by the defaults first.
    if (!p->settings.is_object()) p->settings = Profile::default_settings();
    p->settings["giris_soruldu"] = true;
    p->save();
  }
  eng::Ref<Giris> self(this);
  auto bitir = [self] {
    Giris* g = self.get();
    // A second flag, so that `closed` is emitted and the node queued for freeing once, even if
    // this is called twice. The signal goes out first, while the screen still exists for its
    // listeners.
    if (!g || g->_kapandi) return;
    g->_kapandi = true;
    g->closed.emit();
    g->queue_free();
  };
  // Without a root or outside the tree there is nothing to animate, so closing finishes at once.
  if (!_kok || !is_inside_tree()) return bitir();
  Ekran::outro(_kok, bitir);
}

void Giris::_salla() {
  if (!_kart) return;
  UI::tik();
  ++_sallama;
  // The resting position is taken only when no shake is running. With the card resting at 100 and
  // pushed to 110 in mid-shake, a second call would otherwise take 110 as its home and the card
  // would drift.
  if (!_sallaniyor) _kart_x = _kart->get_position().x;
  _sallaniyor = true;
  auto tw = _kart->create_tween();
  eng::Ref<Giris> self(this);
  for (float off : SALLA) {
    tw->tween_callback([self, off] {
      if (Giris* g = self.get(); g && g->_kart) {
        // y is read afresh at each step, so a vertical move by the layout during the shake is not
        // undone. The offset 0 brings the card home and marks the shake as over.
        eng::Vec2 p = g->_kart->get_position();
        g->_kart->set_position(eng::Vec2(g->_kart_x + off, p.y));
        if (off == 0.0f) g->_sallaniyor = false;
      }
    });
    tw->tween_interval(SALLA_ADIM);
  }
}

// --- keyboard lift -----------------------------------------------------------------------------

void Giris::_process(double delta) {
  if (!_hareketli) return;
  const float kb = klavye_yuksekligi();
  float hedef = 0.0f;
  eng::Gui* gui = eng::Gui::current();
  if (kb > 0 && gui) {
    eng::Control* f = eng::get_focus_owner();
    bool bizim = false;
    // Focus elsewhere, such as in a dialog on top, must not lift this card.
    for (auto& [ad, a] : _alanlar) bizim = bizim || (f && a.edit == f);
    if (bizim) {
      gui->update();  // the rectangles below are read before this frame is drawn
      // The rectangles include the present lift, so it is added back to get the unlifted
      // positions. Without that the target would depend on the lift itself and the card would
      // swing up and down.
      const float L = _kaydir;
      const eng::Rect2 r = f->get_global_rect();
      const float T = r.position.y + L;
      // The extra 26 leaves room below the field for its hint. A visible main button extends the
      // area to be kept above the keyboard.
      float B = r.position.y + r.size.y + L + 26.0f;
      if (_go && _go->is_visible_in_tree()) {
        const eng::Rect2 g = _go->get_global_rect();
        B = std::max(B, g.position.y + g.size.y + L);
      }
      const float vis = gui->get_visible_rect().size.y;
      // Lifts the lower edge to B_S above the keyboard: with a visible height of 720, a keyboard
      // of 300 and B at 560, the lift is 140 + B_S.
      hedef = std::max(0.0f, B - (vis - kb - static_cast<float>(UI::B_S)));
      // Applied last, so it wins when both cannot be met: the focused field stays at least 26 +
      // B_S below the top edge, even if the button remains covered.
      hedef = std::min(hedef, std::max(0.0f, T - 26.0f - static_cast<float>(UI::B_S)));
    }
  }
  // Each frame covers a share of the remaining distance, about 23% at 60 frames per second.
  // Capping the share at 1 keeps a long frame from overshooting, and within half a unit the lift
  // snaps to the target.
  if (std::fabs(_kaydir - hedef) > 0.5f) _kaydir += (hedef - _kaydir) * std::min(1.0f, 14.0f * static_cast<float>(delta));
  else _kaydir = hedef;
  // Both offsets move by the same amount, so the layer shifts without changing its height and the
  // centred card keeps its layout.
  _hareketli->set_offset(eng::SIDE_TOP, -_kaydir);
  _hareketli->set_offset(eng::SIDE_BOTTOM, -_kaydir);
}
