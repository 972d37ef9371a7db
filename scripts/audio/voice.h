#pragma once
// Voice chat: the microphone captured, gated, levelled and limited, every 40 ms chunk sent as an
// Opus or 8-bit packet through `packet_ready`; the other players' packets decoded into per-speaker
// jitter buffers and mixed with their own gain, pan, muffle, echo and telephone band into one
// output stream on the "Ses" bus, with the line hum of a call and the robot voice on demand.
//
// Two packet forms travel on the room connection (the server adds the sender's id byte in front):
//   Opus: [199, 2, tick low, tick high, Opus packet of one chunk]
//   fallback: exactly 640 bytes, one chunk at 16 kHz, one companded byte per sample
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/node.h"
#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/core/transform.h"

namespace eng {
class AudioStreamPlayer;
class AudioEffectCapture;
class AudioEffectReverb;
class AudioStreamGeneratorPlayback;
class VeskOpusKodlayici;
class VeskOpusCozucu;
class VeskSes;
}  // namespace eng

class Voice : public eng::Node {
 public:
  using Bytes = std::vector<std::uint8_t>;
  using Chunk = std::vector<float>;

  static constexpr int RATE = 24000;
  static constexpr int CHUNK = 960;
  static constexpr int ESKI_RATE = 16000;
  static constexpr int ESKI_CHUNK = 640;
  static constexpr int OPUS_BIT = 32000;
  static constexpr std::uint8_t OPUS_BAS[2] = {199, 2};
  static constexpr float GATE_OPEN = 0.0035f;
  static constexpr float GATE_CLOSE = 0.002f;
  static constexpr int HANGOVER = 25;
  static constexpr float HEDEF_SES = 0.07f;
  static constexpr float KAZANC_MAX = 3.0f;
  static constexpr float DIZ = 0.6f;
  static constexpr float TAVAN = 0.88f;
  static constexpr float YANKI_ORAN = 0.5f;
  static constexpr float YANKI_KUYRUK = 0.6f;
  static constexpr double SESSIZ_SURE = 1.5;
  static constexpr float HAT_DB = -34.0f;
  static constexpr int T_MIN = 3;
  static constexpr int GIZLE_MAX = 4;
  static constexpr int BOSLUK_KAPAT = 2;
  static constexpr int SUSMA_DOLDUR = 2;
  static constexpr int RB_BOY = 2048;
  static constexpr float RB_ORAN = 0.85f;
  static constexpr float RB_PENCERE = 720.0f;

  Voice();
  ~Voice() override;

  eng::Signal<Bytes> packet_ready;
  eng::Signal<std::string> mik_sorun;

  // --- capture-side fields --------------------------------------------------------------------
  bool active = false;
  bool testing = false;
  float level = 0.0f;
  bool ptt_enabled = false;
  bool ptt_down = false;
  bool muted = false;
  bool kapali = false;
  bool eski_var = false;
  bool yerel_izin = true;
  float tepe = 0.0f;
  int sent_packets = 0;
  // This player's telephone rings or dials: turning it on saves the noise floor, and while it is
  // on neither the floor nor the gain adapts.
  bool zil = false;

  int _open_left = 0;
  float _gurultu = 0.002f;
  float _gurultu_kayit = 0.002f;
  float _kazanc = 1.6f;
  float _yanki_tepe = 0.0f;
  float _cikis_rms = 0.0f;
  float _yanki_oran = YANKI_ORAN;
  int _tik = 0;
  Chunk _pending;
  Chunk _prev_chunk;
  double _resample_pos = 0.0;
  float _son_ornek = 0.0f;
  double _sifir_t = 0.0;
  int _yeniden_sayi = 0;
  bool _izin_bekliyor = false;
  bool _sorun_bildirildi = false;
  std::shared_ptr<eng::VeskOpusKodlayici> _kod;
  std::shared_ptr<eng::VeskSes> _yerel;
  bool _yerel_cikis = false;
  eng::Ref<eng::AudioStreamPlayer> _mic_player;

  // --- playout-side fields --------------------------------------------------------------------
  struct Speaker {
    float g = 0, p = 0, m = 0, w = 0;
    float g0 = 0, p0 = 0, w0 = 0;
    float lp = 0;
    float tel[4] = {0, 0, 0, 0};
    bool phone = false;
    bool bilinen = false;
    bool hazir = false;
    int hedef = 4;
    int bosluk = 0;
    Chunk son;
    std::int64_t alt_ms = -1;  // -1: no underrun stop to answer
    int say = 0;
    double gec = 0;
    std::int64_t son_ms = 0;
    bool opus = false;
    std::int64_t tik_son = -1;
    std::deque<double> dly;
    std::int64_t beklenen = 0;
    std::int64_t gizle_tik = -1;
    int ek = 0;
    std::int64_t ek_ms = 0;
    int hedef_basla = 0;  // the target the current spurt started with (delay measurements)
  };
  std::map<int, Speaker> _space;
  std::map<int, std::deque<Chunk>> _queues;
  std::map<int, std::deque<std::pair<std::int64_t, Chunk>>> _q2;
  std::map<int, std::shared_ptr<eng::VeskOpusCozucu>> _cozucu;
  std::map<int, float> _talk;
  std::map<int, float> gains;
  int _cikis_pay = 160;
  bool _aclik = false;
  int _onceki_dolu = 0;
  std::int64_t _pay_ms = 0;
  bool robot = false;
  bool phone_line = false;
  int received_packets = 0;
  float volume = 1.0f;
  int _kapasite = 0;

  // The room's ids (handed by the root scene at every player-list change) and this player's own.
  // Frames from the own id, or from an id outside the list, are dropped; while `phone_line` is on
  // an id outside the list is a virtual line and plays as a telephone speaker.
  void set_room_ids(const std::vector<int>& ids, int own_id);
  std::set<int> _oda;
  int _ben = -1;

  // Test counters, kept only while `test_olay_ac` is on.
  bool test_olay_ac = false;
  std::map<int, int> test_alinan;
  std::map<int, std::vector<std::int64_t>> test_gelis;
  std::map<int, int> test_kesinti;
  nlohmann::json test_olaylar = nlohmann::json::array();
  int test_cikis_aclik = 0;
  std::vector<std::int64_t> test_aclik_kare;
  std::vector<std::int64_t> test_gidis;
  // Each tick-stamped chunk taken for the mix: sender, tick (16 bits), time ms, output frames
  // already buffered ahead of it.
  struct Calinan {
    int id, tick;
    std::int64_t ms;
    int onde;
  };
  std::vector<Calinan> test_calinan;
  // Counts of the forms sent and received (the harness's "sent_forms" and "received_forms").
  int sent_opus = 0, sent_eski = 0, recv_opus = 0, recv_eski = 0;

  // --- operations -------------------------------------------------------------------------------
  void start();
  void stop();
  void hat_acildi();
  void start_test();
  void stop_test();
  std::string yerel_durum() const;

  void receive(const Bytes& data);
  void set_spatial(int id, float gain, float pan, float muffle, bool phone = false, float yanki = 0.0f);
  float talk_level(int id) const;
  float talk_max() const;
  void forget(int id);
  void set_volume(float v);

  // --- the pieces, public for the tests and the benchmarks ---------------------------------------
  // The millisecond clock of the jitter buffers (tests step it).
  std::function<std::int64_t()> saat;
  // Everything one frame does, in order: echo tracking, capture, playout, hum and talk decay.
  void adim(double delta);
  // Its two halves: echo tracking, capture and sending; then playout, hum and talk decay.
  void adim_giris(double delta);
  void adim_cikis(double delta);
  // Sees every block of samples as it enters the send chain (the delay benchmark's mouth).
  std::function<void(const float*, int)> giris_izle;
  // The capture input of one frame: what the sources give, resampled, cut into chunks and sent.
  void _capture(double delta);
  // Feeds 24 kHz mono samples as if captured (the test source, the tone, tests).
  void _besle(const float* s, int n);
  void _send_chunk(const Chunk& c);
  void _emit_chunk(const Chunk& c, float k0, float k1, int tick);
  void _feed_output();
  // Mixes one output chunk of every playing speaker; false when no speaker produced anything.
  bool _mix_chunk();
  // Mixes one speaker's chunk into the three mix buffers.
  void _mix_speaker(int id, Speaker& s, const Chunk& c, bool fading);
  void _sesi_yolla();

  // Resampler state is carried across buffers; frames are stereo.
  void ornek_indir(const std::vector<eng::Vec2>& frames, float mix_rate, Chunk& out);
  static float _sinirla(float x);
  static Chunk _asagi_ornekle(const Chunk& p);
  static Chunk _yukari_ornekle(const Chunk& p);
  static std::uint8_t eski_kodla(float x);
  static float eski_coz(std::uint8_t b);
  static Bytes eski_paket(const Chunk& c);
  float _robotize(float x);
  static float _telephone_st(float* st, float x);
  float _telephone(float x) { return _telephone_st(_tel_ortak, x); }

  // The test source (`kaynak=`): accepted names are plain words; the WAV reader checks every chunk
  // against the file's size and keeps what a truncated file holds.
  static bool kaynak_adi_gecerli(const std::string& ad);
  static Chunk wav_oku(const std::vector<std::uint8_t>& bytes);
  void set_kaynak(Chunk samples) { _kaynak = std::move(samples); _kaynak_pos = 0; }
  void set_tone(bool on) { _ton = on; }
  bool tone_on() const { return _ton; }
  // Fixes the echo-guard ratio (the `yanki_oran=` argument); negative clears it.
  void set_yanki_orani(float x) { _yanki_sabit = x; }

  // The output buffers as the last mixed chunk left them (tests read them).
  std::vector<float> _mix_l, _mix_r, _mix_w;
  std::vector<eng::Vec2> _out, _echo, _sessiz;
  // Where a mixed chunk goes; the default pushes to the output and echo players. Tests and the
  // delay benchmark may catch it.
  std::function<void(const std::vector<eng::Vec2>&)> cikis_yaz;
  // Buffered and free output frames; the default reads the output player (or the bridge).
  std::function<int()> cikis_dolu, cikis_bos;

 protected:
  void _enter_tree() override;
  void _ready() override;
  void _process(double delta) override;

 private:
  void _kur();
  eng::Task<void> _giris_dongusu();
  void _mic_start();
  // True when recording may start; on Android without the permission it asks and marks it pending.
  bool _izin_var();
  void _mic_restart(bool say);
  void _watchdog(double delta);
  void _al_damgali(int id, Speaker& s, std::int64_t tick, Chunk c);
  void _titresim(Speaker& s, std::int64_t now);
  void _mix_untimed(int id, Speaker& s, bool& produced);
  void _cal_damgali(int id, Speaker& s, bool& produced);
  Speaker& _speaker(int id);
  void _olay(const char* ne, int id, int qlen, int hedef);
  int _buffered() const;
  int _free() const;

  bool _kurulu = false;
  bool _ton = false;
  double _ton_faz = 0.0;
  double _ton_t = 0.0;
  Chunk _kaynak;
  std::size_t _kaynak_pos = 0;
  float _yanki_sabit = -1.0f;
  std::shared_ptr<eng::AudioEffectCapture> _capture_fx;
  eng::Ref<eng::AudioStreamPlayer> _cikis;
  eng::Ref<eng::AudioStreamPlayer> _yanki_player;
  eng::Ref<eng::AudioStreamPlayer> _hat;
  std::shared_ptr<eng::AudioEffectReverb> _yanki_reverb;
  std::int64_t _son_yanki_ms = -1000000;
  bool _yanki_acik = false;
  std::vector<float> _rb;
  int _rb_yaz = 0;
  double _rb_faz = 0.0;
  double _rb_mod = 0.0;
  float _tel_ortak[4] = {0, 0, 0, 0};
  Chunk _gecici;  // scratch for the capture and mix, reused
  bool _zil_onceki = false;
  double _kare = 0.0;   // the last frame time, s
  double _kalan = 0.0;  // the fraction of a sample the capture carries to the next frame
  std::int64_t _ilk_bos_ms[256];  // first empty look at an untimed queue, per id (-1 none)
};
