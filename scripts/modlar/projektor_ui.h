#pragma once
// The searchlight yard ("projektor"): the players are led out of their cells into a walled yard
// at night; four tower searchlights sweep it along paths computed from the server's seed and the
// hunt's elapsed time (the same arithmetic the server judges with, common/projektor_isik); the
// players hide behind eighteen covers while the guard's dog searches the covers the server
// picks; whoever is caught watches the rest through their eyes. The game sends no decision.
//
// This unit holds the messages, the status line and the danger vignette, the yard's build over
// fourteen frames, the guard and the dog with the mode's sounds, the game's flow, the intro
// cut-scene and the spectator view.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/projektor_isik.h"
#include "engine/core/node3d.h"
#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/core/transform.h"
#include "scripts/modlar/mod_ui.h"

namespace eng {
class AnimationPlayer;
class AudioStreamPlayer;
class Camera3D;
class CanvasMaterial;
class ColorRect;
class CylinderMesh;
class Decal;
class DirectionalLight3D;
class Label3D;
class Material;
class Mesh;
class MeshInstance3D;
class OmniLight3D;
class SpotLight3D;
class Texture;
class Tween;
}  // namespace eng

class ModelBody;

class ProjektorUI : public ModUI {
 public:
  using Nokta = volkaro::projektor::Nokta;
  using Parametre = volkaro::projektor::Parametre;
  using MaterialPtr = std::shared_ptr<eng::Material>;

  // --- the yard's constants -----------------------------------------------------------------------
  static constexpr double X0 = volkaro::projektor::X0, X1 = volkaro::projektor::X1;
  static constexpr double Z0 = volkaro::projektor::Z0, Z1 = volkaro::projektor::Z1;
  static constexpr double SIPER_R = volkaro::projektor::SIPER_R;
  static constexpr double ISIK_R = volkaro::projektor::ISIK_R;
  static constexpr double UYARI_R = ISIK_R + 3.4;
  static constexpr int KULELER = volkaro::projektor::KULELER;
  static constexpr double SURE_ANONS = 28.0;
  static constexpr float DUVAR_H = 5.4f;
  static constexpr float KULE_H = 7.4f;
  static constexpr float KORIDOR_X = 4.4f;
  static constexpr float HIZA_X = 3.15f;
  static inline const Nokta GIRIS{25.2, 0.0};
  static inline const std::array<Nokta, 4> KULE_YER = {{{24.4, -11.6}, {55.6, -11.6}, {55.6, 11.6}, {24.4, 11.6}}};
  static inline const eng::Vec3 NOBET{27.6f, 0.0f, -6.4f};
  static inline const std::map<std::string, std::string> KOPEK_ANIM = {
      {"kos", "Gallop"}, {"yuru", "Walk"}, {"dur", "Idle"}, {"kokla", "Idle_2_HeadLow"}, {"isir", "Attack"}};
  // Hard pace, shared by the class so that the static path functions read it.
  static inline bool ZOR = false;

  ProjektorUI();
  ~ProjektorUI() override;

  // --- light paths and cover test (the server computes the same) ----------------------------------
  static std::array<Parametre, 4> isiklar(std::int64_t tohum);
  static double tau(double gecen_ms);
  static Nokta isik_merkez(const Parametre& p, double gecen_ms);
  static int aktif_isik(double gecen_ms, int n);
  static int siperde(Nokta p);

  // --- messages and the status line ---------------------------------------------------------------
  std::array<Parametre, 4> _parametre{};
  double _gecen_ms = 0.0;
  std::uint64_t _gecen_yerel = 0;
  int _aktif_n = 0;
  bool _isikta = false;
  double _onceki_d = std::numeric_limits<double>::infinity();
  double _uyari_t = 0.0;
  std::set<int> _yakalanan;
  bool _ben_yakalandim = false;
  eng::Ref<eng::Label> _durum;
  eng::Color _durum_renk{0, 0, 0, 0};
  eng::Ref<eng::ColorRect> _vinyet;
  std::shared_ptr<eng::CanvasMaterial> _vinyet_mat;
  eng::Ref<eng::Label> _sayac;
  // The local millisecond clock; a test may stand in for it.
  std::function<std::uint64_t()> saat;

  double _gecen() const;
  void _durum_guncelle(double delta, const std::string& ph);
  std::pair<std::string, std::string> _yon_oku(Nokta c) const;
  void _yazi(const std::string& text, const eng::Color& col);
  void _isik_uyari(bool on);

  // --- the yard -----------------------------------------------------------------------------------
  struct Isik {
    eng::Ref<eng::SpotLight3D> spot;
    eng::Ref<eng::Decal> havuz;
    eng::Ref<eng::MeshInstance3D> huzme;
    eng::Ref<eng::Node3D> lamba;
    eng::Vec3 yer{0.0f};
  };
  eng::Ref<eng::Node3D> _avlu;
  bool _avlu_kuruluyor = false;
  eng::Signal<> _avlu_bitti;
  std::map<MaterialPtr, std::vector<eng::Transform3D>> _borular;
  std::vector<Isik> _isik;
  std::array<eng::Ref<eng::Node3D>, 2> _kapi_kanat;
  eng::Ref<eng::DirectionalLight3D> _ay;
  // Background, ambient colour and energy, fog light colour and density, while the night is on.
  std::optional<std::array<float, 11>> _env_eski;
  eng::Ref<eng::AudioStreamPlayer> _ortam;
  int _adim = 0;  // the build's last finished step, for tests and the benchmark

  static std::shared_ptr<eng::Texture> _isik_doku();
  static std::shared_ptr<eng::CylinderMesh> _birim_silindir();
  int _kalite() const;
  eng::Task<void> _avlu_kur();
  // One numbered step of the build (1..14); false when there is no world to build in.
  bool _avlu_adim(int step);
  void _isik_yerlestir(int i, Nokta hedef, bool on);
  eng::Vec3 _kule_lamba(int i) const;
  eng::MeshInstance3D* _kutu(eng::Node3D* parent, const eng::Vec3& size, const eng::Vec3& pos, MaterialPtr mat,
                             bool kati = false);
  void _boru(eng::Node3D* parent, const eng::Vec3& a, const eng::Vec3& b, float r, MaterialPtr mat);
  void _borulari_kur();
  void _ortam_gece(bool on);
  void _ortam_geri();
  void _avluyu_kaldir();

  // --- guard, dog and sounds ----------------------------------------------------------------------
  std::optional<eng::Vec3> _gardiyan_hedef;
  eng::Ref<eng::SpotLight3D> _fener;
  eng::Ref<eng::Node3D> _kopek;
  eng::Ref<eng::AnimationPlayer> _kopek_ap;
  std::optional<eng::Vec3> _kopek_hedef;
  std::string _kopek_is;
  double _kopek_is_t = 0.0, _kopek_hav_t = 0.0;
  std::string _kopek_anim;
  std::optional<std::uint64_t> _son_konusma;
  std::vector<eng::Ref<eng::Node>> _seslerim;

  static nlohmann::json gardiyan_gorunum();
  std::unique_ptr<ModelBody> _gardiyan_govde() const;
  void _gardiyan_avluda();
  ModelBody* _avlu_gardiyani() const;
  static float _yuz_yaw(const eng::Vec3& from, const eng::Vec3& to);
  void _gardiyan_kare(double delta);
  void _kopek_kur();
  void _kopek_git(std::optional<eng::Vec3> hedef, const std::string& is_ = "");
  void _kopek_oynat(const std::string& ad, double hiz = 1.0);
  void _kopek_kare(double delta);
  std::string _gardiyan_yol(const std::string& ad) const;
  void _ses_gardiyan(const std::string& ad, float db, eng::Node3D* on = nullptr, bool onemli = true);
  void _ses_dosya(const std::string& name, float db, eng::Node3D* on = nullptr, std::optional<eng::Vec3> at = {});
  void _ses3d(const std::string& ad, const eng::Vec3& pos, float db, float unit = 4.0f);

  // --- flow ---------------------------------------------------------------------------------------
  struct Kosu {
    eng::Vec3 a{0.0f}, b{0.0f};
    std::uint64_t s = 0;
    double d = 1000.0;
  };
  std::map<int, Kosu> _bot_yol;
  struct Arama {
    eng::Ref<eng::OmniLight3D> isik;
    eng::Ref<eng::Label3D> yazi;
    std::uint64_t bitis = 0;
  };
  std::map<int, Arama> _aramalar;
  eng::Ref<eng::SpotLight3D> _kilit_spot;
  double _kilit_t = 0.0;
  double _sayim_t = -1.0;
  int _sayim_son = -1;
  bool _adlar_acik = true;
  // Events that came while the yard was being built, handled in order once it is.
  std::deque<nlohmann::json> _bekleyen;
  bool _bekleyen_isleniyor = false;

  void on_state(const Json& d, bool entered) override;
  void on_event(const Json& d) override;
  void on_result(const Json& d) override;
  std::pair<std::string, std::string> banner() override;
  Rows help_rows() override;
  void show_card() override;
  bool doors_open() override;
  void process(double delta) override;
  void on_remote_added(int id) override;
  void cleanup() override;
  // The harness's staged screens: giris (the intro), sayim (the count with the bots running to
  // their covers) and the hunt at t seconds [20] for any other screen, with arama (a search
  // warning), yakalandi (another player caught), izle (the player caught, then watching) and kopek
  // (by the guard post); yer=i puts the player at cover i, ust=1 looks from above, tohum [4242]
  // seeds the lights. Always staged (true).
  bool test_ekran(const std::string& ek, const Json& args) override;
  // The part of a staged screen that follows the phase's entry once the yard is built.
  eng::Task<void> _test_sahne(std::string ek, Json args);
  // The cover index of a bot in a staged screen (bots 2, 3 and 4 take covers 10, 15 and 2).
  static int test_siper(int id) { return (id * 5) % volkaro::projektor::SIPER_SAYISI; }

  static bool flag_of_zor(const Json& s);
  std::vector<int> _players() const;
  int _index_of(int id) const;
  eng::Task<void> _faz_gir(std::string ph, Json d);
  eng::Task<void> _olaylari_isle();
  void _olay(const Json& d);
  void _avluya_cik();
  eng::Vec3 _giris_yeri(int id) const;
  void _sayim_baslat();
  void _sayim_kare(double delta);
  void _av_baslat();
  void _bot_kos(int id, Nokta b, int gecikme, int d);
  void _botlari_yerlestir(const Json& botlar);
  void _botlar_kare();
  void _arama_uyar(const std::vector<int>& siperler, int ms);
  void _arama_say(int cover, std::uint64_t end);
  void _arama(const std::vector<int>& siperler, const std::vector<int>& yakalanan);
  void _yakalandi(int id, const std::string& neden);
  void _kilit(const eng::Vec3& pos);
  void _beni_yakaladilar(bool effects);
  void _eve_don();
  void _adlar(bool on);
  void _sonra(double s, std::function<void(ProjektorUI&)> fn);

  // --- intro and spectator ------------------------------------------------------------------------
  bool _intro_on = false;
  double _intro_kalan = 0.0;
  std::set<std::string> _vurulan;
  eng::Ref<ModelBody> _gardiyan;
  eng::Ref<eng::Node3D> _jop;
  double _vur_t = 0.0;
  std::vector<eng::Ref<eng::Node3D>> _hizalar;
  std::vector<eng::Ref<ModelBody>> _gecici;
  eng::Ref<eng::Camera3D> _sine_kam;
  std::vector<eng::Ref<eng::Node>> _gizlenen;
  std::shared_ptr<eng::Tween> _supur;
  eng::Ref<eng::ColorRect> _perde;  // the intro's fade
  static constexpr float _gardiyan_hiz = 4.4f;

  eng::Ref<eng::Camera3D> _izle_kam;
  eng::Ref<eng::Control> _izle_bar;
  eng::Ref<eng::Label> _izle_ad;
  int _izlenen = 0;
  eng::Vec2 _izle_bakis{0.0f};

  eng::Vec3 _hiza_yeri(int cell) const;
  void _giris_sahnesi();
  void _giris_kare(double delta);
  void _jop_ver();
  void _kapiya_vur(int cell);
  void _hiza_ciz();
  void _botlar_hizaya();
  void _hiza_denetle();
  void _sinematik();
  void _giris_bitir();
  std::vector<int> _izlenebilir() const;
  void _izle_baslat();
  void _izle_degistir(int yon);
  void _izle_kare();
  void _izle_surukle(eng::Vec2 motion, float viewport_h);
  void _kontroller(bool on);
  void _izlemeyi_kapat();

 protected:
  void _enter_tree() override;
  void _input(const eng::InputEvent& event) override;
};
