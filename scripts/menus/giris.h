#pragma once
// The account screens: sign-up, sign-in, password recovery and reset, adding and verifying the
// e-mail address, and the account card, one full-screen layer dressed as a prison intake office.
// The screen never talks to the server: it checks input with the account client's rules, makes one
// request at a time and learns the outcome from the client's signals.
//
// Also the two dialogs any screen may open without this one: the community-rules consent (stored
// per device in the profile's settings) with the gate that runs an action only after it, and the
// sign-out confirmation.
//
// Definitions: giris.cpp (opening, forms, checks, requests, replies, closing, keyboard lift),
// giris_kurallar.cpp (the two dialogs), giris_pano.cpp (the file board and the stamps).
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/node.h"
#include "engine/core/signal.h"
#include "engine/ui/canvas_layer.h"
#include "scripts/ui/ui.h"

namespace eng {
class Button;
class Control;
class HBoxContainer;
class Label;
class LineEdit;
class PanelContainer;
class VBoxContainer;
}  // namespace eng

class Account;
class Profile;

class Giris : public eng::CanvasLayer {
 public:
  using Json = nlohmann::json;

  static constexpr int KATMAN = 18;
  static constexpr double CEVAP_SURE = 9.0;          // seconds a request may go unanswered
  static constexpr std::uint64_t BAGLANTI_MS = 15000;  // how long a request waits for the socket
  static constexpr double BAGLANTI_ARALIK = 0.25;
  static constexpr double DAMGA_SURE = 1.69;          // from the slam to the stamp's follow-up
  static constexpr float KART_W = 560.0f;
  static inline const float SALLA[5] = {12, -9, 6, -3, 0};
  static constexpr double SALLA_ADIM = 0.045;
  static constexpr const char* ORNEK_EPOSTA = "kedi@ornek.com";

  Giris();

  // --- set by the opener before the screen enters the tree ----------------------------------
  eng::Ref<Account> account;
  eng::Ref<Profile> profile;
  bool zorunlu = false;   // a required step: closes only with an account that has an address
  std::string ilk_ekran;  // the first form ("" lets the account state choose)

  // Once, after the closing fade, right before the screen frees itself.
  eng::Signal<> closed;

  // Closes the screen (the same close as "TAMAM" once it is allowed).
  void close() { _kapat(); }

  // --- rules consent and sign-out --------------------------------------------------------------
  // The profile's settings key `kurallar` is true.
  static bool kurallar_kabul(const Profile& profile);
  // Runs `sonra` at once when the rules were accepted here, else only once the player accepts.
  static void kurallar_sonra(eng::Node* host, Profile* profile, std::function<void()> sonra);
  // The consent dialog, named "KurallarOnayi", under `host`; `kabul` runs after acceptance.
  static UI::Modal* kurallar_onayi(eng::Node* host, Profile* profile, std::function<void()> kabul = nullptr);
  // The sign-out confirmation, named "CikisOnayi"; `bitti` runs after the sign-out.
  static UI::Modal* cikis_onayi(eng::Node* host, Account* acc, std::function<void()> bitti = nullptr);
  // The UTC time as written into `kurallar_tarih`: "YYYY-MM-DDTHH:MM:SS".
  static std::string kabul_zamani();

  // The monotonic milliseconds the connection wait reads; tests put their own in.
  static inline std::function<std::uint64_t()> saat;

  // --- the screen's state (read by tests and the driver) ----------------------------------------
  enum class Ipucu { NOTR, IYI, KOTU };
  struct Alan {
    std::string ad;    // kullanici, eposta, sifre, kim, kod
    std::string tur;   // handle, email, kim, code, password
    std::string varsayilan;
    eng::LineEdit* edit = nullptr;
    eng::Control* ipucu_satir = nullptr;
    eng::Control* ipucu_ikon = nullptr;
    eng::Label* ipucu = nullptr;
    eng::Button* goster = nullptr;
    Ipucu durum = Ipucu::NOTR;
    std::string metin;  // the hint text as shown
  };
  enum class Durum { BOS, BEKLE, BILGI, HATA };

  std::string _mod;
  std::string _kim;
  std::string _bekleyen;
  int _bekliyor = 0;
  bool _kapaniyor = false;
  float _kaydir = 0.0f;
  // The kind of a sign-in, sign-up or reset that timed out: its late success still counts.
  std::string _gec_kalan;

  Alan* alan(const std::string& ad);
  eng::Button* ana_dugme() const { return _go; }
  const std::string& durum_metni() const { return _durum_metin; }
  Durum durum() const { return _durum; }
  const std::string& plaka() const { return _plaka_metin; }
  // The texts of the stamps slammed so far, oldest first.
  const std::vector<std::string>& damgalar() const { return _damgalar; }
  eng::Control* kart() const { return _kart; }
  int sallama_sayisi() const { return _sallama; }
  float klavye_yuksekligi() const;

  void _build();
  void _git(const std::string& mod);
  void _submit();
  void _gonder(const std::string& tur, std::function<void()> istek);
  void _cevap_bitti();
  void _on_me();
  void _on_olay(const std::string& t, const Json& d);
  void _on_message(const std::string& text);
  void _basari(const std::string& tur);
  void _kapat_izinliyse();
  void _geri();
  void _kapat();
  void _salla();
  void _alan_hata(const std::string& ad, const std::string& text);
  void _durum_yaz(Durum d, const std::string& shown, bool salla = true);
  void _plaka(const std::string& handle);
  void _damga(const std::string& text, const eng::Color& renk, std::function<void()> sonra = nullptr);
  // Rebuilds the board's avatar for a handle, unless it already shows that name.
  void _avatar(const std::string& handle);
  // The file number on the plate for a token: always five digits, between 10000 and 99998.
  static int sicil_no_of(const std::string& token);
  int sicil_no() const { return _sicil_no; }
  const std::string& sicil_metni() const { return _sicil_metin; }
  // How many avatars the board has built.
  int avatar_kurulum() const { return _avatar_kurulum; }
  void _cikis();

 protected:
  void _enter_tree() override;
  void _process(double delta) override;

 private:
  bool _kapatabilir() const;
  bool _demo() const { return _demo_acik; }
  void _baslik(const std::string& baslik, const std::string& etiket);
  void _aciklama(const std::string& shown);
  Alan& _alan_ekle(const std::string& ad, const std::string& baslik, const std::string& tur,
                   const std::string& varsayilan);
  void _ipucu(Alan& a, Ipucu d, const std::string& shown);
  void _degisti(const std::string& ad);
  void _gonderildi(const std::string& ad);
  void _odak_gitti(const std::string& ad);
  void _eposta_kontrol(Alan& a, bool siki);
  void _durum_satiri();
  void _ana_dugme(const std::string& text, const std::string& icon);
  eng::HBoxContainer* _linkler();
  eng::Button* _link(eng::HBoxContainer* row, const std::string& text, std::function<void()> fn);
  void _not(const std::string& text);
  void _kayit_formu();
  void _giris_formu();
  void _unuttum_formu();
  void _sifirla_formu();
  void _eposta_formu();
  void _dogrula_formu();
  void _hesap_karti();
  void _doldur();
  void _pano_kur();
  void _sars();  // the card's jolt under a stamp
  void _baglanti_bekle(int nobet, std::uint64_t basla, std::string tur, std::function<void()> istek);
  void _gonder_simdi(const std::string& tur, const std::function<void()>& istek);
  std::uint64_t _simdi() const;

  eng::Control* _kok = nullptr;        // fades in and out
  eng::Control* _hareketli = nullptr;  // everything the keyboard lift moves
  eng::Control* _kart = nullptr;
  eng::VBoxContainer* _icerik = nullptr;
  eng::Control* _pano = nullptr;
  eng::Label* _plaka_label = nullptr;
  eng::Control* _avatar_yeri = nullptr;
  std::string _av_ad;
  bool _av_var = false;
  int _avatar_kurulum = 0;
  int _sicil_no = 0;  // computed once, when the screen opens
  std::string _sicil_metin;
  eng::Control* _klavye_bar = nullptr;
  std::map<std::string, Alan> _alanlar;
  std::vector<std::string> _sira;
  eng::Button* _go = nullptr;
  eng::Label* _durum_label = nullptr;
  eng::Control* _donen = nullptr;
  std::string _durum_metin;
  Durum _durum = Durum::BOS;
  std::string _plaka_metin;
  std::vector<std::string> _damgalar;
  float _kart_x = 0.0f;  // the card's resting offset while it shakes
  bool _sallaniyor = false;
  int _sallama = 0;
  bool _kapandi = false;
  bool _demo_acik = false;
  bool _doldur_acik = false;
  bool _hatali_acik = false;
  bool _kabul_ekrani = false;
  float _klavye = 0.0f;
  bool _gonder_sirada = false;  // an auto-submit is deferred to the frame's end
};
