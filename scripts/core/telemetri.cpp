/*
 * Collects usage events and logged errors, posts them in batches and keeps a flag file that lets
 * the next start recognise a run that ended without a clean stop. Log entries arrive on any thread
 * through the hook and wait in a locked list; _process() drains them on the main thread, cleans
 * and deduplicates them, and puts them in the same queue as the events. The flag file is read at
 * start before it is marked as running, refreshed at intervals, and marked as stopped on pause,
 * close and exit.
 */
#include "scripts/core/telemetri.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/core/config_file.h"
#include "engine/core/main_loop.h"
#include "engine/core/paths.h"
#include "engine/core/regex.h"
#include "engine/core/strings.h"
#include "engine/core/time.h"
#include "engine/net/http_request.h"
#include "engine/os/os.h"
#include "scripts/core/main.h"
#include "scripts/avatar/model_body.h"
#include "scripts/core/profile.h"
#include "scripts/avatar/thumbs.h"
#include "scripts/ui/ui.h"

namespace {

constexpr double MIB = 1048576.0;

double tenth(double v) { return std::round(v * 10.0) / 10.0; }

// At most `n` code points of the text.
std::string cut(const std::string& s, std::size_t n) { return eng::str::utf8_substr(s, 0, n); }

// The section of the flag file under which its keys are stored.
const char* S = "o";

}  // namespace

std::string Telemetri::SURUM() {
  const std::string v = eng::OS::singleton().get_version();
  return v.empty() ? "?" : v;
}

Telemetri::~Telemetri() {
  // Applies when the hook is still installed; _exit_tree() sets the id to 0, so it is not removed
  // twice.
  if (_hook) eng::remove_error_hook(_hook);
  if (_canli == this) _canli = nullptr;
}

std::string Telemetri::cihaz() { return eng::OS::singleton().get_model_name(); }

std::pair<double, double> Telemetri::bellek() {
  const eng::OS& os = eng::OS::singleton();
  return {tenth(static_cast<double>(os.get_static_memory_usage()) / MIB),
          tenth(static_cast<double>(os.get_video_memory_usage()) / MIB)};
}

void Telemetri::bellek_bosalt() {
  UI::_tex.clear();
  ModelBody::_mask_cache.clear();
  ModelBody::_merge_cache.clear();
  ModelBody::_head_collar_cache.clear();
  ModelBody::_ink.clear();
  Thumbs::bosalt();
}

std::string Telemetri::adres(const std::string& url) {
  std::string base = url;
  // An address with another scheme is left as it is and just gets the path added.
  if (base.rfind("wss://", 0) == 0)
    base = "https://" + base.substr(6);
  else if (base.rfind("ws://", 0) == 0)
    base = "http://" + base.substr(5);
  return base + "/telemetri";
}

std::string Telemetri::temizle(const std::string& text, const std::string& token) {
  std::string out = text;
  if (!token.empty()) {
    // The search goes on behind the three inserted asterisks, so the replacement is not scanned
    // again and the loop ends even for a token made of asterisks.
    for (std::size_t at = out.find(token); at != std::string::npos; at = out.find(token, at + 3))
      out.replace(at, token.size(), "***");
  }
  // Keeps the key and masks its value up to the next &, space or quote: "token=abc&x=1" becomes
  // "token=***&x=1".
  static const eng::RegEx query("((?:token|hesap)=)[^&\\s\"']+");
  // Catches tokens of the form Profile::new_token() makes even when the current token is not known
  // here.
  static const eng::RegEx hex("[0-9a-fA-F]{32,}");
  out = query.sub(out, "$1***", true);
  return hex.sub(out, "***", true);
}

std::string Telemetri::hata_metni(const eng::ErrorEntry& e) {
  // The folders are dropped, so the text carries just the file's own name.
  const std::string file = e.file.empty() ? "" : std::filesystem::path(e.file).filename().string();
  return eng::format("{}:{} {} {} {}", file, e.line, e.function, e.code, e.message);
}

std::string Telemetri::_flag_path() const { return eng::paths::user_dir() + "/" + OTURUM; }

std::string Telemetri::_token() const {
  // Needs a Main as the direct parent; under another parent the token is empty and temizle()
  // relies on its patterns alone.
  if (auto* m = dynamic_cast<Main*>(get_parent()); m && m->profile) return m->profile->token;
  return "";
}

void Telemetri::_enter_tree() {
  set_process_mode(eng::ProcessMode::ALWAYS);
  set_process(true);
  _bas_ms = static_cast<double>(eng::ticks_msec());
  // The request node is made once and kept when this node enters the tree again. Its completion
  // handler ignores the result and merely permits the next batch.
  if (!_http) {
    auto http = std::make_unique<eng::HttpRequest>();
    http->set_timeout(10.0);
    http->request_completed.connect(this, [this](int, int, std::vector<std::string>, std::string) { _busy = false; });
    _http = add_child(std::move(http));
  }
  // The hook only hands the text over; everything else happens here on the main thread.
  _yakalayici = std::make_shared<Yakalayici>();
  // The lambda owns a share of the list and does not capture this, so an entry logged on another
  // thread while the node is being destroyed still has a valid place to go.
  _hook = eng::add_error_hook([y = _yakalayici](const eng::ErrorEntry& e) {
    std::lock_guard<std::mutex> lock(y->mu);
    y->bekleyen.emplace_back(hata_metni(e), static_cast<int>(e.kind));
  });
  _canli = this;

  // Must run before the flag file is written below: _bayrak(true) would replace the last run's
  // state with this run's. It also puts a crash report ahead of the session event in the queue.
  _previous_run();
  event("oturum", {{"platform", eng::OS::singleton().get_name()},
                   {"model", cihaz()},
                   {"dil", eng::OS::singleton().get_locale_language()},
                   {"ram", static_cast<std::int64_t>(eng::OS::singleton().get_physical_memory() / 1048576)}});
  {
    eng::ConfigFile f;
    f.load(_flag_path());
    // The warning count of the last run has been reported by now, so this run starts at 0.
    f.set_value(S, "uyari", 0);
    f.save(_flag_path());
  }
  _bayrak(true);

  eng::OS& os = eng::OS::singleton();
  // A paused game may be ended by the system without notice. With the flag down, that is not
  // reported as a crash.
  os.application_paused.connect(this, [this] { _bayrak(false); });
  os.application_resumed.connect(this, [this] { _bayrak(true); });
  os.low_memory.connect(this, [this] { _low_memory(); });
  if (eng::MainLoop* loop = eng::MainLoop::instance()) loop->close_requested.connect(this, [this] { _bayrak(false); });
}

void Telemetri::_exit_tree() {
  // Drained first, so that the last errors still reach the queue and the flag file.
  _drain();
  _bayrak(false);
  if (_hook) eng::remove_error_hook(_hook);
  _hook = 0;
  if (_canli == this) _canli = nullptr;
  eng::OS& os = eng::OS::singleton();
  os.application_paused.disconnect_owner(this);
  os.application_resumed.disconnect_owner(this);
  os.low_memory.disconnect_owner(this);
  if (eng::MainLoop* loop = eng::MainLoop::instance()) loop->close_requested.disconnect_owner(this);
}

void Telemetri::_previous_run() {
  eng::ConfigFile f;
  if (!eng::paths::file_exists(_flag_path()) || !f.load(_flag_path())) return;
  auto val = [&](const char* k, Json def) {
    Json v = f.get_value(S, k, def);
    // A value of the wrong type is replaced by the default, which keeps get<bool>() below from
    // throwing. Integers and floats are interchangeable, so a stored 312.4 passes against the
    // default 0.
    return v.type() == def.type() || (v.is_number() && def.is_number()) ? v : def;
  };
  if (val("acik", false).get<bool>()) {
    event("onceki_cokme", {{"surum", val("surum", "")},
                           {"sure_sn", val("sure_sn", 0)},
                           {"son_olay", val("son_olay", "")},
                           {"son_ekran", val("son_ekran", "")},
                           {"bellek", val("bellek", 0)},
                           {"vram", val("vram", 0)},
                           {"tepe_bellek", val("tepe_bellek", 0)},
                           {"tepe_vram", val("tepe_vram", 0)},
                           {"uyari", val("uyari", 0)},
                           {"son_hatalar", val("son_hatalar", Json::array())}});
  }
  // Emptied after a clean run too; otherwise old errors would be blamed on the next crash.
  f.set_value(S, "son_hatalar", Json::array());
  f.save(_flag_path());
}

void Telemetri::_bayrak(bool running) {
  eng::ConfigFile f;
  // Loading first preserves uyari and son_hatalar, which are written elsewhere and not set here.
  if (eng::paths::file_exists(_flag_path())) f.load(_flag_path());
  const auto [mem, vram] = bellek();
  // Peaks come from the samples taken in this method, so a short rise between two calls is missed.
  _tepe.first = std::max(_tepe.first, mem);
  _tepe.second = std::max(_tepe.second, vram);
  f.set_value(S, "acik", running);
  f.set_value(S, "surum", SURUM());
  // Whole seconds since the node entered the tree: from 2000 ms to 17500 ms gives 15.
  f.set_value(S, "sure_sn", static_cast<std::int64_t>((static_cast<double>(eng::ticks_msec()) - _bas_ms) / 1000.0));
  f.set_value(S, "son_olay", _son_olay);
  f.set_value(S, "son_ekran", son_ekran);
  f.set_value(S, "bellek", mem);
  f.set_value(S, "vram", vram);
  f.set_value(S, "tepe_bellek", _tepe.first);
  f.set_value(S, "tepe_vram", _tepe.second);
  f.save(_flag_path());
}

void Telemetri::ekran(const std::string& ad) {
  son_ekran = ad;
  // The name is kept even when no node is live; the next flag write picks it up.
  if (_canli && _canli->is_inside_tree()) _canli->_bayrak(true);
}

void Telemetri::event(const std::string& name, const Json& data) {
  // Remembered before the queue test, so the flag file can name the last event even when that
  // event was dropped.
  _son_olay = cut(name, 32);
  if (static_cast<int>(kuyruk.size()) > KUYRUK_SINIR) return;
  Json d = data.is_object() ? data : Json::object();
  const auto [mem, vram] = bellek();
  // Replaces a key named mb in the caller's data.
  d["mb"] = Json::array({mem, vram});
  kuyruk.push_back({{"k", _son_olay}, {"d", d}, {"s", SURUM()}, {"p", eng::OS::singleton().get_name()}});
}

void Telemetri::_add_error(const std::string& raw, int kind) {
  // An error text may carry the account token (a failed connect logs its address): it never
  // leaves the device with it.
  const std::string text = temizle(raw, _token());
  // Errors that agree in their first 160 code points count as one. After MAX_HATA different ones,
  // further errors are ignored for the life of this node.
  const std::string key = cut(text, 160);
  if (_seen.count(key) || static_cast<int>(_errors.size()) >= MAX_HATA) return;
  _seen.insert(key);
  _errors.push_back(key);
  kuyruk.push_back({{"k", "hata"}, {"m", cut(text, 400)}, {"tur", kind}, {"s", SURUM()},
                    {"p", eng::OS::singleton().get_name()}});
  // The last three errors are written to the file at once, so a crash right after them can still
  // be explained at the next start.
  _son_hatalar.push_back(key);
  if (_son_hatalar.size() > 3) _son_hatalar.erase(_son_hatalar.begin());
  eng::ConfigFile f;
  if (eng::paths::file_exists(_flag_path())) f.load(_flag_path());
  f.set_value(S, "son_hatalar", _son_hatalar);
  f.save(_flag_path());
}

void Telemetri::_drain() {
  if (!_yakalayici) return;
  std::vector<std::pair<std::string, int>> got;
  {
    // The lock covers just the swap. The hook takes the same mutex, so an error logged while
    // _add_error() runs would deadlock if it were still held.
    std::lock_guard<std::mutex> lock(_yakalayici->mu);
    got.swap(_yakalayici->bekleyen);
  }
  for (auto& [text, kind] : got) _add_error(text, kind);
}

void Telemetri::_low_memory() {
  // Measured before the caches are emptied. event() measures again afterwards, so the report holds
  // both: once for before and mb for after.
  const auto [mem, vram] = bellek();
  bellek_bosalt();
  event("bellek_uyarisi", {{"once", Json::array({mem, vram})}});
  eng::ConfigFile f;
  if (eng::paths::file_exists(_flag_path()) && f.load(_flag_path())) {
    Json n = f.get_value(S, "uyari", 0);
    f.set_value(S, "uyari", (n.is_number_integer() ? n.get<int>() : 0) + 1);
    f.save(_flag_path());
  }
}

void Telemetri::_send() {
  // The timer keeps running while there is nothing to send, so after a quiet spell a new event
  // goes out on the next frame. With 95 entries waiting, batches of 40, 40 and 15 leave at least
  // 10 seconds apart.
  if (_t < GONDERIM_ARALIK || _busy || kuyruk.empty() || server_url.empty() || !_http) return;
  _t = 0.0;
  Json batch = Json::array();
  while (!kuyruk.empty() && static_cast<int>(batch.size()) < PAKET) {
    batch.push_back(std::move(kuyruk.front()));
    kuyruk.pop_front();
  }
  _busy = true;
  // The answer is not read, and a lost batch is not sent again.
  const eng::NetError err = _http->request(adres(server_url), {"Content-Type: application/json"},
                                           eng::HttpMethod::POST, Json{{"olaylar", batch}}.dump());
  // A request that could not be started may bring no completion, and a flag left set would stop
  // all later sending.
  if (err != eng::NetError::OK) _busy = false;
}

void Telemetri::_process(double delta) {
  // Drained before _send(), so errors logged since the last frame can join this frame's batch.
  _drain();
  _t += delta;
  _olcum_t += delta;
  if (_olcum_t >= OLCUM_ARALIK) {
    _olcum_t = 0.0;
    // After a crash, the stored duration and memory are thus normally at most about 15 seconds
    // old.
    _bayrak(true);
  }
  _send();
}
