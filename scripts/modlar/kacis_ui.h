#pragma once
// The great escape ("kacis"): at night every player searches the hidden spots of its cell for
// parts, makes tools in the escape notebook, takes the toilet off its screws, goes down and digs
// west under the foundation and the fence and up into the open, while the guard counts the cells
// now and then. The room server decides every find, dig, capture and escape; this side shows the
// world, times the player's work and sends the decisions.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/node3d.h"
#include "engine/core/task.h"
#include "scripts/modlar/mod_ui.h"

namespace eng {
class AudioStreamPlayer;
class Camera3D;
class Control;
class InputEvent;
class CanvasMaterial;
class ColorRect;
class HFlowContainer;
class Label;
class Material;
class Mesh;
class MeshInstance3D;
class Panel;
class PanelContainer;
class StandardMaterial3D;
class Tween;
}  // namespace eng

class Player;

class KacisUI : public ModUI {
 public:
  using Vec3 = eng::Vec3;
  using MatPtr = std::shared_ptr<eng::StandardMaterial3D>;
  using MatPtr3 = std::shared_ptr<eng::Material>;

  // --- the yard and the game's tables ---
  static constexpr float HUCRE_ARA = 6.6f;
  static constexpr float KLOZET_X = 1.5f, KLOZET_DZ = -2.54f;
  static constexpr int SINIR_X0 = -24, SINIR_X1 = 1, SINIR_Z0 = -27, SINIR_Z1 = 26;
  static constexpr int TEMEL_X = -9;
  static constexpr int CIT_X = -19;
  static constexpr int YUKARI = 3;
  static constexpr float TY = -2.35f;
  static constexpr float TH = 1.35f;
  static inline const Vec3 KAPI_CAMI{2.75f, 0.0f, 0.5f};
  static inline const Vec3 DEFTER{-1.3f, 0.612f, -1.2f};
  static inline const Vec3 KUKLA_YER{-1.5f, 0.7f, -1.7f};
  static inline const Vec3 ELDE{0.15f, -0.145f, -0.33f};

  struct Tarif {
    std::string urun;
    std::vector<std::string> parcalar;
  };
  struct Yer {
    std::string id;
    Vec3 p;
    std::string etiket;
  };
  static const std::map<std::string, double>& SURE();
  static const std::vector<Tarif>& TARIFLER();
  static const std::map<std::string, std::string>& AD();
  static const std::vector<Yer>& YERLER();

  KacisUI();

  // --- the mode's knowledge of the game (only grows where the server says so) ---
  Json _harita = Json::object();
  std::vector<int> _izgara, _tugla;
  std::set<std::string> _kaya, _kazilan, _acik_izgara;
  std::vector<std::string> _env;
  Json _ipucu;  // null until the server sends a clue
  int _vida = 0;
  bool _klozet_acik = false;
  double _ceza_bitis = 0.0;  // system-clock ms until which the player is held
  std::set<std::string> _aranan;  // "cell:spot"
  std::set<int> _kacanlar;
  int _kactim = 0;
  int _yukari_n = 0;
  bool _kuklam = false;
  bool _yer_alti = false;
  bool _demo = false;

  // --- timed work ---
  struct Is {
    std::string tur;
    double t = 0.0, sure = 0.0;
    Json veri = Json::object();
  };
  std::optional<Is> _is;
  double _yorgunluk = 1.0;
  double _kazma_ses_t = 0.0;

  // --- the per-frame step and the HUD ---
  double _oyun_saat = 0.0;
  double _banner_t = 0.0, _lamba_t = 0.0;
  std::optional<std::pair<float, float>> _gunduz;  // ambient energy and fog density before night
  double _sayim_bitis = 0.0;   // the running count's end on the mode clock (ms); 0 when none
  double _sayim_baslar = 0.0;  // when the guard reaches the first door (ms)
  eng::Ref<eng::HFlowContainer> _esya_bar;
  eng::Ref<eng::Panel> _ilerleme, _ilerleme_dolu;
  eng::Ref<eng::Label> _ilerleme_yazi;
  eng::Ref<eng::Panel> _yorgunluk_bar, _yorgunluk_dolu;
  eng::Ref<eng::ColorRect> _karanlik;
  std::shared_ptr<eng::CanvasMaterial> _karanlik_mat;
  float _karanlik_k = 0.0f;
  eng::Ref<eng::AudioStreamPlayer> _nefes;
  std::vector<eng::Ref<eng::Node3D>> _defterler;

  // --- the notice banner, the hand, dummies and headlamps ---
  eng::Ref<eng::PanelContainer> _bildirim;
  eng::Ref<eng::Label> _bildirim_bas, _bildirim_alt;
  std::shared_ptr<eng::Tween> _bildirim_tw;
  eng::Ref<eng::Node3D> _eldeki;
  bool _ucuyor = false;
  std::map<int, eng::Ref<eng::Node3D>> _kuklalar;
  std::set<int> _fenerliler;
  std::map<int, eng::Ref<eng::Node3D>> _kafa_lambalari;

  // --- hideouts ---
  std::vector<eng::Ref<eng::Node3D>> _gizliler;
  std::map<std::string, eng::Ref<eng::Node3D>> _acik_parca;
  bool _gizli_kuruldu = false;

  // --- hooks ---
  void on_state(const Json& d, bool entered) override;
  void on_secret(const Json& d) override;
  void on_event(const Json& d) override;
  void on_result(const Json& d) override;
  std::pair<std::string, std::string> banner() override;
  Rows help_rows() override;
  void show_card() override;
  std::vector<Target> targets(int cell) override;
  void do_action(const std::string& name) override;
  bool doors_open() override { return false; }
  void process(double delta) override;
  void cleanup() override;
  std::optional<bool> sadece_kendi() override { return _yer_alti || _kactim > 0; }

  // --- the grid ---
  static std::string anahtar(int x, int z);
  static float hucre_z(int k);
  static std::pair<int, int> klozet_kare(int cell);
  std::string kare(int x, int z) const;
  bool _kazili(int x, int z) const { return _kazilan.count(anahtar(x, z)) > 0; }
  int _hucrem() const;
  int _oyuncu_hucresi(int id) const;
  std::pair<int, int> _ben_kare() const;
  std::vector<int> _players() const;
  double _sistem_ms() const;

  // --- messages ---
  void _durum_al(const Json& d);
  void _olay(const Json& d, int depth);
  void net_karar(const Json& v);

  // --- targets and timed work ---
  std::pair<int, int> _yon() const;
  int _kuyu_hucresi(std::pair<int, int> k) const;
  std::string _kaz_yazisi(std::pair<int, int> k) const;
  double _kaz_suresi(const std::string& tur) const;
  bool _var(const std::string& esya) const;
  void _eylem(const std::string& tur, double sure, const Json& veri, const std::string& yazi);
  void _eylem_bitir();
  void _eylem_kare(double delta);

  // --- HUD and night ---
  void _arayuz_kur();
  void _esyalari_goster();
  void _ilerleme_goster(bool on, double oran = 0.0, const std::string& yazi = "");
  std::string _pusula_yazisi() const;
  static float karanlik(double yorgunluk);
  void _defterleri_koy();
  void _gece(bool on);
  void _ortam_ayarla();

  // --- banner, meshes, hand, dummy, lamps ---
  void _bildir(const std::string& baslik, const std::string& alt = "", const Color& renk = GOLD, float sure = 1.8f);
  static MatPtr _malzeme(const Color& renk, float metal = 0.0f, float puruz = 0.7f, float isik = 0.0f);
  static eng::MeshInstance3D* _parca(eng::Node* kok, std::shared_ptr<eng::Mesh> mesh, MatPtr m, const Vec3& pos,
                                     const Vec3& rot = Vec3(0.0f), const Vec3& olcek = Vec3(1.0f));
  static std::shared_ptr<eng::Mesh> _kutu(const Vec3& b);
  static std::shared_ptr<eng::Mesh> _silindir(float r, float h, float r2 = -1.0f);
  static std::shared_ptr<eng::Mesh> _halka(float ic, float dis);
  static eng::MeshInstance3D* _kutu_mi(eng::Node* kok, const Vec3& p, const Vec3& b, std::shared_ptr<eng::Material> m);
  static std::unique_ptr<eng::Node3D> _esya_mesh(const std::string& ad);
  void _al_animasyonu(const Vec3& yer, const std::string& esya, const Json& d);
  void _esya_parlat();
  void _ele_al(const std::string& ad);
  static void _onde_ciz(eng::Node* n);
  void _elden_birak();
  void _el_pozu(bool on);
  void _kukla_goster(int cell, bool on);
  void _fener_listesi(const Json& ids);
  void _kafa_lambalarini_guncelle();
  static void _kafa_lambasi(eng::Node3D* head);

  // --- hideouts and the notebook ---
  void _gizli_kur();
  void _yeni_yerler_kur(eng::Node3D* kok, int c, std::shared_ptr<eng::Material> demir,
                        std::shared_ptr<eng::Material> karanlik);
  void _acik_yer_al(int c, const std::string& yer);
  void _defter_ac();
  std::string _ipucu_yazisi() const;
  int _yakindaki() const;
  bool _yapilabilir(const Tarif& t) const;

  // --- sounds ---
  void _sesc(const std::string& name, float db = 0.0f);
  void _ses3d(const std::string& name, const Vec3& at, float db, float unit = 4.0f);
  void _gardiyan_sesi(const std::string& name);
  // The guard line's sound name: the English folder's for an English interface when it has the
  // line, else the Turkish one's; "" when neither has it. `exists` is asked about asset paths.
  static std::string _gardiyan_yolu(const std::string& name, bool english,
                                    const std::function<bool(const std::string&)>& exists);
  void _toast(const std::string& text);

  // --- what the next steps of the game add: going down and the tunnels, the count and the guard,
  // the escape scene and going home. They do nothing yet. ---
  // --- going down, the tunnels and the lamps ---
  // What one rebuild of the tunnels is made of: triangles per material kind (three points each),
  // the flat collision quads, the grate bar sets (face corner, width, inward normal), the timber
  // supports (floor centre, spanning along x) and the wells' bottoms.
  struct Izgara {
    Vec3 a, u, n;
  };
  struct TunelVeri {
    std::map<std::string, std::vector<Vec3>> ucgen;
    std::vector<Vec3> carpisma;
    std::vector<Izgara> izgaralar;
    std::vector<std::pair<Vec3, bool>> destekler;
    std::vector<Vec3> kuyular;
  };
  static const std::vector<std::string>& TUNEL_TURLERI();
  static float _gurultu(const Vec3& p);
  static void _yuzey(std::vector<Vec3>& st, const Vec3& a, const Vec3& u, const Vec3& v, const Vec3& n, float oyuk,
                     std::vector<Vec3>* carpisma);
  static void _kutu_yuz(std::vector<Vec3>& st, const Vec3& c, const Vec3& b);
  static void _destek(std::vector<Vec3>& st, const Vec3& c, bool yatay);
  static bool destekli(int x, int z) { return (x * 7 + z * 13) % 3 == 0; }
  // The tunnels as the known squares and the open toilets give them.
  TunelVeri _tunel_veri() const;
  void _tunel_hazirla();
  void _tunel_kur();
  void _tunel_yenile();
  void _izgara_cubuklari(const Izgara& iz);
  void _kuyu(const Vec3& alt);
  void _asagi_in(int cell);
  void _yukari_cik(int cell);
  void _karart(double t, std::function<void()> sonra);
  static void _comel(Player* p, bool on);
  void _yer_alti_ol(bool on, int cell = -1);
  void _fener_guncelle();
  int tunel_kurulum = 0;  // whole rebuilds done (the merge of requests is seen by it)
  eng::Ref<eng::Node3D> _tunel;
  eng::Ref<eng::Node3D> _tunel_govde;
  std::map<std::string, MatPtr3> _malz;
  eng::Ref<eng::Node3D> _cakmak, _fener;
  eng::Ref<eng::AudioStreamPlayer> _ortam;
  // --- the count and the guard ---
  struct Tur {
    double t0 = 0.0;  // mode-clock ms at which the guard stands at the first door
    std::vector<int> sira;
    double ara = 4000.0, bakis = 900.0;
    std::set<int> islenen;        // ids whose look result came in this count
    std::optional<double> dur;    // stand time at a door; by default from "ara"
    int no = 0;                   // which count this is (a later warning makes a new one)
    double durus() const { return dur ? *dur : std::min(1800.0, 0.45 * ara); }
  };
  // Where the guard is at `t` ms after reaching the first door.
  struct GardiyanYer {
    bool gorunur = false;
    Vec3 p{0.0f};
    bool yuruyor = false;
    int bakilan = -1;  // the cell it looks into, or -1
  };
  static const std::vector<int>& VARSAYILAN_SIRA();
  std::optional<Tur> _tur;
  int _tur_sayac = 0;
  eng::Ref<eng::Node3D> _gardiyan, _gardiyan_fener;
  Vec3 _gardiyan_son{0.0f};
  double _ms() const;
  Vec3 _kapi_onu(int c) const;
  GardiyanYer _gardiyan_yeri(double t) const;
  void _sayim_al(const Json& s, bool entered);
  void _sayim_uyari(const Json& e);
  void _sayim_uyari(double ms, std::vector<int> sira = VARSAYILAN_SIRA(), double ara = 4000.0, double bakis = 900.0);
  void _kontrol(const Json& d);
  void _sayim_bitti(const Json& e);
  void _sayim(const std::vector<int>& yakalanan);
  void _yakalandi_isle(int id, const std::string& neden);
  void _gardiyan_kur();
  void _gardiyan_kaldir();
  void _gardiyan_kare(double delta);
  // --- the escape scene, the spectator and going home ---
  struct Agac {
    Vec3 p;
    float h;
  };
  // The forest west of exit point `c`, drawn from the seeded generator (same seed, same forest).
  static std::vector<Agac> orman(const Vec3& c, std::uint64_t tohum = 77);
  eng::Ref<eng::Node3D> _dis;
  eng::Ref<eng::Camera3D> _kam;
  eng::Ref<eng::Node3D> _figur;
  int _izlenen = 0;
  eng::Vec2 _izle_bakis{0.0f};
  eng::Ref<eng::Control> _izle_bar;
  eng::Ref<eng::Label> _izle_ad;
  void _kacis_sahnesi(const Json& kare);
  void _dis_kur(const Vec3& c);
  void _izle_baslat();
  std::vector<int> _izlenebilir() const;
  void _izle_degistir(int yon);
  void _izle_kare();
  void _kontroller(bool on);
  void _input(const eng::InputEvent& ev) override;
  void _eve_don();
  // Stages one screen of the mode without a server, for pictures. Arguments read: "wait",
  // "koridor", "esya", "cik" ("1": the walk-through quits the program at its end) and, for the
  // tunnel screen, "izgara" (the tunnel's line also meets a grate in the foundation).
  bool test_ekran(const std::string& ek, const Json& args) override;
  // --- the captioned walk-through and the guard cinematic ---
  eng::Ref<eng::Label> _altyazi;
  void _adim(const std::string& yazi);
  eng::Task<void> _bekle(double t);
  eng::Task<void> _bak(Vec3 hedef, double t = 0.45);
  eng::Task<void> _yuru(Vec3 hedef, double t);
  eng::Task<void> _eylem_oyna(std::string tur, double sure, std::string yazi);
  eng::Task<void> _ara_oyna(std::string yer, std::string esya);
  eng::Task<void> _yap_oyna(std::string t);
  eng::Task<void> _kaz_oyna(std::pair<int, int> k, std::string ne = "");
  eng::Task<void> _sinema_gardiyan();
  eng::Task<void> _sinema_oyna();
  eng::Task<void> _gosterim_oyna(Json args);

 protected:
  void _ready() override;

 private:
  bool _tunel_kirli = false;
};
