// The scripted online runs: a host and a joining side that phone each other and measure the call,
// and several clients that measure the voice flow between all of them. The match run (auto=oyun)
// is in main_harness_oyun.cpp. Every wait on the room server has a time-out: a run never hangs.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/tree.h"
#include "scripts/audio/voice.h"
#include "scripts/core/main.h"
#include "scripts/core/main_harness.h"
#include "scripts/online/net.h"

using nlohmann::json;
using harness::metin;
using harness::sayi;
using harness::tam;

namespace {

// What the room client has said so far, counted, so that a wait never misses a signal that came
// before it started.
struct Olaylar {
  int welcomed = 0, started = 0, ringing = 0, connected = 0, ended = 0;
};

// Must run before joining, or early signals go uncounted. Each handler holds its own share of the
// counters, so they outlive the coroutine that asked for them. Without a room client the counters
// stay at zero.
std::shared_ptr<Olaylar> count_signals(Main* m) {
  auto o = std::make_shared<Olaylar>();
  Net* n = m->net.get();
  if (!n) return o;
  n->welcomed.connect(m, [o] { ++o->welcomed; });
  n->started.connect(m, [o] { ++o->started; });
  n->ringing.connect(m, [o](int) { ++o->ringing; });
  n->call_connected.connect(m, [o](int) { ++o->connected; });
  n->call_ended.connect(m, [o] { ++o->ended; });
  return o;
}

// Waits until `*count` passes `before`; on expiry the time-out line and the end of the program.
eng::Task<bool> bekle(Main* m, const int* count, int before, double seconds, std::string what) {
  // The counter is read through a plain pointer, so the caller must keep its shared counters alive
  // during the wait. On false the program has already been told to quit, and the caller should
  // just return.
  const bool ok = co_await eng::wait_until([count, before] { return *count > before; }, seconds);
  if (!ok) m->_harness_timeout(what);
  co_return ok;
}

// {3, 5} gives "[3, 5]" and an empty list gives "[]".
std::string sayilar(const std::vector<int>& v) {
  std::string s = "[";
  for (std::size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + std::to_string(v[i]);
  return s + "]";
}

// The call's measurement, from its connection on.
eng::Task<void> arama_olcumu(Main* m, harness::Args a) {
  eng::log_info("[test] arama bağlandı");
  Voice* v = m->voice.get();
  if (!v) co_return;
  v->test_olay_ac = true;
  v->test_olaylar = json::array();
  const std::uint64_t t0 = eng::ticks_msec();
  // The voice counters are already running, so the measurement works with differences from these
  // values.
  const int s0 = v->sent_packets, r0 = v->received_packets;
  // A printed first time of -1 means that no packet arrived during the three seconds.
  int first = -1, last_r = r0;
  std::uint64_t next_slice = 500;
  std::vector<int> slices;
  for (;;) {
    co_await eng::next_frame();
    // v is a plain pointer, so the owner is checked after each wait before v is used again.
    if (!m->voice) co_return;
    const std::uint64_t el = eng::ticks_msec() - t0;
    if (first < 0 && v->received_packets > r0) first = static_cast<int>(el);
    // Closes a slice at 500, 1000 and so on up to 3000 ms, at most one per frame. After a frame of
    // 1200 ms the first slice therefore holds everything received so far, and the second closes a
    // frame later with little in it.
    if (el >= next_slice && next_slice <= 3000) {
      slices.push_back(v->received_packets - last_r);
      last_r = v->received_packets;
      next_slice += 500;
    }
    if (el >= 3000) break;
  }
  eng::log_info("[test] ilk ses {} ms sonra geldi; 0,5 sn dilimlerde gelen paket {}; yollanan {}", first,
                sayilar(slices), v->sent_packets - s0);
  // Recording goes on during this wait, so the events counted below cover the first three seconds
  // as well.
  co_await eng::seconds(sayi(a, "arama_sn", 4.0));
  if (!m->voice) co_return;
  int basla = 0, bos = 0;
  for (const json& e : v->test_olaylar)
    if (e.is_array() && e.size() > 1 && e[1].is_string()) {
      // The comparison adds 1 or 0, so each event raises at most one of the two counts.
      basla += e[1] == "basla";
      bos += e[1] == "bos";
    }
  // These are the counters' full values, without s0 and r0 taken off, unlike the line printed
  // after the slices.
  eng::log_info("[test] ses: yollanan {}, gelen {} paket, konuşma başlangıcı {}, tampon boşalması {}", v->sent_packets,
                v->received_packets, basla, bos);
  if (a.count("shot")) co_await m->_harness_shot(a["shot"]);
}

// Relies on _run_auto having checked that net exists. Each counter is noted before the step that
// may raise it, so a quick reply is not missed.
eng::Task<void> host_side(Main* m, harness::Args a, std::string code, std::shared_ptr<Olaylar> o) {
  Net* n = m->net.get();
  n->join(code, "Kurucu", true);
  if (!co_await bekle(m, &o->welcomed, 0, 20.0, "karşılama")) co_return;
  eng::log_info("[test] oda kuruldu, kod {} hücre {}", n->room_code, n->my_cell);
  // Waits for a second player and for everyone but the host to be ready. The result is not used:
  // after 15 s the match is started with whoever is there.
  co_await eng::wait_until(
      [n] {
        if (n->players.size() < 2) return false;
        for (const json& p : n->players)
          if (!p.value("host", false) && !p.value("r", false)) return false;
        return true;
      },
      15.0);
  eng::log_info("[test] oyuncular: {}", n->players.dump());
  if (a.count("lobishot")) {
    co_await eng::seconds(2.5);
    co_await m->_harness_shot(a["lobishot"]);
  }
  const int ring0 = o->ringing, conn0 = o->connected;
  // A call run needs a game whose telephones ring by player (in who's-who they ring by line, and
  // other games move the players away from theirs): `oyunlar=` names the games, as in the lobby.
  n->send({{"t", "basla"}, {"oyunlar", Main::_oyunlar_arg()}});
  if (!co_await bekle(m, &o->ringing, ring0, 40.0, "telefon")) co_return;
  eng::log_info("[test] telefon çalıyor, arayan {}", n->player_name(m->phone_peer));
  co_await eng::seconds(1.0);
  // Taken before answering, so if the other side hangs up while the call is still being measured,
  // the wait further down passes at once.
  const int end0 = o->ended;
  m->_answer();
  if (!co_await bekle(m, &o->connected, conn0, 30.0, "arama bağlantısı")) co_return;
  co_await arama_olcumu(m, a);
  if (!co_await bekle(m, &o->ended, end0, 60.0, "karşı tarafın kapatması")) co_return;
  eng::log_info("[test] karşı taraf kapattı");
  co_await eng::seconds(0.5);
  m->_harness_quit(0);
}

eng::Task<void> join_side(Main* m, harness::Args a, std::string code, std::shared_ptr<Olaylar> o) {
  Net* n = m->net.get();
  // Gives the host time to set up the room under this code first.
  co_await eng::seconds(2.0);
  n->join(code, "Arkadaş", false);
  if (!co_await bekle(m, &o->welcomed, 0, 20.0, "karşılama")) co_return;
  eng::log_info("[test] odaya katıldı, hücre {}", n->my_cell);
  // Noted before the ready flag goes out, because that flag is what host_side waits for before
  // starting the match.
  const int st0 = o->started;
  n->send({{"t", "hazir"}, {"on", true}});
  if (!co_await bekle(m, &o->started, st0, 30.0, "maç başlangıcı")) co_return;
  co_await eng::seconds(1.5);
  std::vector<int> ids;
  for (const auto& [id, r] : m->remotes) ids.push_back(id);
  eng::log_info("[test] uzaktaki oyuncular: {}", sayilar(ids));
  m->_do_emote("selam");
  co_await eng::seconds(3.0);
  const json entry = m->_player_entry(m->_other_id());
  // An entry without "g", or no entry at all, prints as {}.
  eng::log_info("[test] karşıdakinin görünüşü: {}",
                entry.is_object() && entry.contains("g") ? entry["g"].dump() : json::object().dump());
  // Both counts are taken before dialling, so a call that connects or ends quickly still counts.
  const int conn0 = o->connected, end0 = o->ended;
  m->_dial(m->_other_id());
  if (!co_await bekle(m, &o->connected, conn0, 30.0, "arama bağlantısı")) co_return;
  co_await arama_olcumu(m, a);
  // With auto=join this side ends the call, which is the signal host_side waits for. Any other
  // name that lands here waits up to 60 s for the call to be ended elsewhere.
  if (metin(a, "auto") == "join") {
    m->_hang_up();
  } else {
    if (!co_await bekle(m, &o->ended, end0, 60.0, "karşı tarafın kapatması")) co_return;
    eng::log_info("[test] karşı taraf kapattı");
  }
  co_await eng::seconds(0.5);
  m->_harness_quit(0);
}

}  // namespace

// The first listed player who is not this one, or 0 when there is none. In a room of more than
// two, the list's order decides who is phoned.
int Main::_other_id() const {
  if (!net) return 0;
  for (const json& p : net->players)
    if (p.is_object() && p.value("id", 0) != net->my_id) return p.value("id", 0);
  return 0;
}

eng::Task<void> Main::_run_auto(HarnessArgs a) {
  _auto = a["auto"];
  const std::string code = metin(a, "code", "TEST");
  eng::log_info("[test] {} başlıyor", _auto);
  if (!net) co_return;
  // Connected before any road joins the room, so even the first welcome is counted.
  auto o = count_signals(this);
  co_await _test_hesabi();
  // A room failure ends the run with exit code 1, unless the "test_bitti" mark is set; then it is
  // only logged.
  net->failed.connect(this, [this](const std::string& msg) {
    eng::log_info("[test] hata: {}", msg);
    if (!has_meta("test_bitti")) {
      _harness_failed = true;
      _harness_quit(1);
    }
  });
  // Any name other than these three takes the joining road.
  if (_auto == "coklu") co_await _auto_coklu(a, code);
  else if (_auto == "oyun") co_await _auto_oyun(a, code);
  else if (_auto == "host") co_await host_side(this, a, code, o);
  else co_await join_side(this, a, code, o);
}

eng::Task<void> Main::_auto_coklu(HarnessArgs a, std::string code) {
  Net* n = net.get();
  Voice* v = voice.get();
  if (!n || !v) co_return;
  const int want = tam(a, "n", 4);
  const bool kurucu = metin(a, "kurucu", "0") == "1";
  const std::string kaynak = metin(a, "kaynak");
  const std::string ad = kaynak.empty() ? "?" : kaynak;
  auto o = std::make_shared<int>(0);
  n->welcomed.connect(this, [o] { ++*o; });
  // The founder joins at once and the others later, so that the room exists when they arrive.
  if (!kurucu) co_await eng::seconds(2.5);
  n->join(code, kaynak.empty() ? "oyuncu" : kaynak, kurucu);
  if (!co_await bekle(this, o.get(), 0, 20.0, "karşılama")) co_return;
  // Looks every quarter second for up to 40 s, then measures with however many players have come.
  for (double t = 0.0; t < 40.0 && static_cast<int>(n->players.size()) < want; t += 0.25) co_await eng::seconds(0.25);
  eng::log_info("[coklu] {}: odada {} kisi, opus={}, yol={}", ad, n->players.size(), v->_kod ? "true" : "false",
                v->yerel_durum());
  co_await eng::seconds(2.0);
  // Emptied only after the two-second pause, so packets from the settling time stay out of the
  // results. Recording is switched on last, once every record is empty.
  v->test_olaylar = json::array();
  v->test_alinan.clear();
  v->test_kesinti.clear();
  v->test_aclik_kare.clear();
  v->test_gelis.clear();
  v->test_gidis.clear();
  v->test_cikis_aclik = 0;
  v->test_olay_ac = true;
  const int s0 = v->sent_packets;
  std::vector<std::int64_t> kareler;
  const double sure = sayi(a, "sure", 20.0);
  const std::uint64_t t0 = eng::ticks_msec();
  std::uint64_t prev = t0;
  // The window lasts `sure` seconds and then until every other player has been heard: on a busy
  // machine the others' first packets come late, and a window of fixed length would miss them.
  auto heard_everyone = [n, v] {
    for (const json& p : n->players) {
      const int id = p.value("id", -1);
      // Bots and this player are skipped; for the rest a single received packet is enough.
      if (id == n->my_id || p.value("bot", false)) continue;
      const auto it = v->test_alinan.find(id);
      if (it == v->test_alinan.end() || it->second <= 0) return false;
    }
    return true;
  };
  // With sure=20 and the last player first heard at 27 s, the window ends at about 27 s; if
  // someone is never heard, it ends at 60 s. A sure above 60 is still kept in full.
  while (static_cast<double>(eng::ticks_msec() - t0) < sure * 1000.0 ||
         (!heard_everyone() && static_cast<double>(eng::ticks_msec() - t0) < 60000.0)) {
    co_await eng::next_frame();
    if (!voice) co_return;
    const std::uint64_t now = eng::ticks_msec();
    // The time between neighbouring frames, so that a gap in the sound can be set against a stall
    // of this machine.
    kareler.push_back(static_cast<std::int64_t>(now - prev));
    prev = now;
  }
  if (!voice) co_return;
  v->test_olay_ac = false;
  std::vector<std::string> ozet;
  for (const auto& [id, alinan] : v->test_alinan) {
    int bos = 0;
    for (const json& e : v->test_olaylar)
      if (e.is_array() && e.size() > 2 && e[1] == "bos" && e[2] == id) ++bos;
    std::string isim = "?";
    for (const json& p : n->players)
      if (p.value("id", -1) == id) isim = p.value("name", "?");
    const auto sp = v->_space.find(id);
    // The target is counted in steps of 40 ms: 3 prints as 120 ms. A player with no entry prints
    // 0.
    const int hedef = sp != v->_space.end() ? sp->second.hedef : 0;
    const auto k = v->test_kesinti.find(id);
    char buf[256];
    // A very long name cannot overrun the buffer; text past 255 characters is cut off.
    std::snprintf(buf, sizeof buf, "%s: paket %d, SEKME %d (tampon bosalmasi %d), tampon %d ms", isim.c_str(), alinan,
                  k != v->test_kesinti.end() ? k->second : 0, bos, hedef * 40);
    ozet.push_back(buf);
  }
  std::sort(kareler.begin(), kareler.end());
  // The list is sorted upwards, so its tail holds the five longest frames, the longest last. The
  // min keeps the start inside the list when fewer frames were recorded.
  std::vector<std::int64_t> en(kareler.end() - std::min<std::size_t>(5, kareler.size()), kareler.end());
  auto liste = [](const std::vector<std::int64_t>& xs) {
    std::string s = "[";
    for (std::size_t i = 0; i < xs.size(); ++i) s += (i ? ", " : "") + std::to_string(xs[i]);
    return s + "]";
  };
  std::string birlesik;
  for (std::size_t i = 0; i < ozet.size(); ++i) birlesik += (i ? " | " : "") + ozet[i];
  eng::log_info("[coklu] KARE {}: en uzun {} ms, aclik anlarinda kare {}", ad, liste(en), liste(v->test_aclik_kare));
  eng::log_info("[coklu] DINLEYEN {} (yollanan {}, hoparlor acligi {}): {}", ad, v->sent_packets - s0, v->test_cikis_aclik,
                birlesik);
  eng::log_info("[coklu] ARALIK {} yollama: {}", ad, harness::aralik(v->test_gidis));
  for (const auto& [id, gelis] : v->test_gelis) eng::log_info("[coklu] ARALIK {} <- {}: {}", ad, id, harness::aralik(gelis));
  // Stay in the room, still speaking, until every player has measured (each says so by the ready
  // flag, which the room keeps): whoever finishes first must not leave the others a silent window.
  n->send({{"t", "hazir"}, {"on", true}});
  // This player's own entry is tested too, so the wait also needs the room to have passed back the
  // flag just sent. After 60 s the run ends regardless.
  co_await eng::wait_until(
      [n] {
        for (const json& p : n->players)
          if (!p.value("bot", false) && !p.value("r", false)) return false;
        return true;
      },
      60.0);
  co_await eng::seconds(0.5);
  _harness_quit(0);
}
