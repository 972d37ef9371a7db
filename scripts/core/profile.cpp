/*
 * Keeps the player's record in memory and mirrors it to one config file. Loading starts from the
 * default settings and lays the stored values over them; a missing or unreadable file gives a new
 * record, which is written at once. save() rebuilds the whole file from the fields and then emits
 * changed, so a change to a field reaches the disk through the next save(). Data from the back end
 * comes in through from_cloud() and apply_economy(), which convert each value leniently and save
 * the result.
 */
#include "scripts/core/profile.h"

#include <cmath>
#include <regex>

#include "engine/core/config_file.h"
#include "engine/core/hash.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/rng.h"
#include "engine/core/user_args.h"
#include "engine/os/os.h"
#include "common/catalog.h"

using Json = nlohmann::json;

namespace {
// A value taken as an integer whatever numeric form it was stored in.
int as_int(const Json& v, int fallback) {
  // Floats are cut toward zero (3.9 gives 3), and text is read up to its first non-digit, so
  // "12abc" gives 12. Text with no leading number, or one too large for int, makes stoi throw and
  // gives the fallback.
  if (v.is_number_integer()) return static_cast<int>(v.get<std::int64_t>());
  if (v.is_number_float()) {
    double d = v.get<double>();
    return std::isfinite(d) ? static_cast<int>(d) : fallback;
  }
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_string()) {
    try {
      return std::stoi(v.get<std::string>());
    } catch (...) {
      return fallback;
    }
  }
  return fallback;
}

std::string as_text(const Json& v, const std::string& fallback = "") {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return fallback;
  // Numbers, booleans, arrays and objects become their JSON text, so a stored 5 reads as "5".
  return v.dump();
}

std::vector<std::string> as_text_list(const Json& v) {
  std::vector<std::string> out;
  // Anything but an array gives an empty list, and elements that are not text are skipped without
  // failing the rest.
  if (!v.is_array()) return out;
  for (const auto& e : v)
    if (e.is_string()) out.push_back(e.get<std::string>());
  return out;
}

// A profile name from `profil=x` becomes part of a file name: only a plain word is accepted.
bool plain_word(const std::string& s) {
  // Dots and slashes are refused, so the name cannot lead out of the per-user folder. The loop
  // variable is unsigned because isalnum is undefined for negative char values.
  if (s.empty() || s.size() > 64) return false;
  for (unsigned char c : s)
    if (!(std::isalnum(c) || c == '_' || c == '-')) return false;
  return true;
}
}  // namespace

int Profile::varsayilan_kalite_for(bool mobile, std::optional<std::uint64_t> mem) {
  // The limit is 4831838208 bytes: a phone reporting 4 GiB gets 0, while one reporting 6 GiB, or
  // exactly the limit, gets 1.
  const double limit = 4.5 * 1073741824.0;
  if (mobile && mem && static_cast<double>(*mem) < limit) return 0;
  return 1;
}

int Profile::varsayilan_kalite() {
  const eng::OS& os = eng::OS::singleton();
  const std::int64_t mem = os.get_physical_memory();
  // A negative size means unknown; it is passed as no value and so leads to tier 1.
  return varsayilan_kalite_for(os.is_mobile(),
                               mem >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(mem)) : std::nullopt);
}

Json Profile::default_settings() {
  // The JSON type of each default matters as much as its value: load_profile() compares stored
  // values with it. Writing 1 instead of 1.0 for a float setting would make stored fractions be
  // cut to whole numbers.
  return Json{{"hassasiyet", 1.0}, {"oyun_ses", 0.8},   {"konusma_ses", 1.0}, {"kalite", varsayilan_kalite()},
              {"kalite_oto", true}, {"yuzen_joy", true}, {"fov", 72.0},        {"bob", true},
              {"titresim", true},   {"fps", false},      {"zil", 0},           {"bas_konus", false},
              {"dil", ""},          {"kurallar", false}, {"kurallar_tarih", ""}};
}

std::string Profile::new_token() { return eng::secure_random_hex(16); }

std::string Profile::file_path() const {
  if (!path.empty() && path[0] == '/') return path;
  return eng::paths::user_dir() + "/" + path;
}

void Profile::_enter_tree() {
  // A node that leaves the tree and enters it again keeps its fields in memory instead of reading
  // the file over them.
  if (!loaded_) load_profile();
}

void Profile::load_profile() {
  loaded_ = true;
  settings["kalite"] = varsayilan_kalite();

  // profil=x picks profil<x>.cfg beside the default file (several test profiles on one machine).
  if (eng::UserArgs::has("profil")) {
    std::string x = eng::UserArgs::get("profil");
    if (plain_word(x)) path = std::string("profil") + x + ".cfg";
    else ENG_WARN("profil= takes a plain word (letters, digits, _ and -); using {}", PATH);
  }

  eng::ConfigFile cfg;
  std::string file = file_path();
  if (!cfg.load(file)) {
    // First run. An unreadable file may still hold the only copy of an account's token: keep it.
    if (eng::paths::file_exists(file)) {
      // The copy has to be made before save() below replaces the file. It holds the token too,
      // hence the owner-only mode.
      if (auto bytes = eng::paths::read_file(file)) {
        eng::paths::write_file_atomic(file + ".bad", *bytes, 0600);
        ENG_WARN("the profile file could not be read; a copy is kept as {}.bad", path);
      }
    }
    token = new_token();
    eng::ConfigFile old;
    std::string old_file = eng::paths::user_dir() + "/ayar.cfg";
    // Just the typed name is taken over from ayar.cfg; the other fields keep their initial values.
    if (old.load(old_file)) typed_name_ = old.get_string(SECTION, "ad", "");
    eng::RandomNumberGenerator rng;
    look = Catalog::random_look([&rng] { return rng.randi(); });
    save();
    return;
  }

  typed_name_ = as_text(cfg.get_value(SECTION, "ad"), "");
  hesap_adi = as_text(cfg.get_value(SECTION, "hesap"), "");
  Json g = cfg.get_value(SECTION, "gorunum");
  look = Catalog::sanitize(g.is_object() ? g : Json::object());
  // A value that is absent or cannot be converted becomes START_GEMS.
  gems = as_int(cfg.get_value(SECTION, "elmas"), START_GEMS);
  owned = as_text_list(cfg.get_value(SECTION, "sahip"));
  last_daily = as_text(cfg.get_value(SECTION, "gunluk"), "");
  token = as_text(cfg.get_value(SECTION, "anahtar"), "");
  bool resave = false;
  // The new token is saved at the end of this load; otherwise the next start would find none again
  // and make a different one.
  if (token.empty()) {
    token = new_token();
    resave = true;
  }

  Json stored = cfg.get_value(SECTION, "ayarlar");
  if (!stored.is_object()) stored = Json::object();
  for (auto it = stored.begin(); it != stored.end(); ++it) {
    // A stored value of the wrong type for a known numeric or boolean key is converted or dropped.
    const Json& def = settings.contains(it.key()) ? settings[it.key()] : Json();
    const Json& v = it.value();
    // With the defaults above, a stored fov of 80 becomes 80.0, a kalite of 1.9 becomes 1, and an
    // fps of 1 is dropped because its default is a boolean.
    if (def.is_number_float() && v.is_number()) settings[it.key()] = v.get<double>();
    else if (def.is_number_integer() && v.is_number()) settings[it.key()] = as_int(v, def.get<int>());
    else if (def.is_boolean() && !v.is_boolean()) continue;
    else if (def.is_string() && !v.is_string()) continue;
    else if (def.is_number() && !v.is_number()) continue;
    else settings[it.key()] = v;
  }
  // A record without this key derives it from the tier: 0 or 1 turns automatic quality on, 2 or
  // more turns it off.
  if (!stored.contains("kalite_oto")) settings["kalite_oto"] = as_int(settings["kalite"], 1) <= 1;
  if (resave) save();
}

void Profile::save() {
  // Starts from an empty config, so a key that is not set here disappears from the file. A new
  // persistent field needs a line both here and in load_profile().
  eng::ConfigFile cfg;
  cfg.set_value(SECTION, "ad", typed_name_);
  cfg.set_value(SECTION, "hesap", hesap_adi);
  cfg.set_value(SECTION, "gorunum", look.is_object() ? look : Catalog::DEFAULT_LOOK);
  cfg.set_value(SECTION, "elmas", gems);
  cfg.set_value(SECTION, "sahip", owned);
  cfg.set_value(SECTION, "gunluk", last_daily);
  cfg.set_value(SECTION, "ayarlar", settings.is_object() ? settings : default_settings());
  cfg.set_value(SECTION, "anahtar", token);
  // The file holds the account token: owner-only, replaced atomically so a crash keeps the old one.
  if (!cfg.save(file_path(), 0600)) ENG_WARN("the profile could not be saved to {}", path);
  // Emitted even when the write failed, since the fields in memory have changed either way.
  changed.emit();
}

Json Profile::to_cloud() const {
  // The token and the settings stay out of this record, and the name is the account handle when
  // there is one.
  return Json{{"ad", player_name()}, {"gorunum", look}, {"elmas", gems}, {"sahip", owned}, {"gunluk", last_daily}};
}

void Profile::from_cloud(const Json& d) {
  if (!d.is_object()) return;
  // Absent keys leave their fields alone. The name that to_cloud() sends is not read back here. A
  // sahip that is present but not an array empties the owned list.
  if (d.contains("gorunum")) look = Catalog::sanitize(d["gorunum"]);
  if (d.contains("elmas")) gems = as_int(d["elmas"], gems);
  if (d.contains("sahip")) owned = as_text_list(d["sahip"]);
  if (d.contains("gunluk")) last_daily = as_text(d["gunluk"], last_daily);
  save();
}

void Profile::apply_economy(const Json& d) {
  if (!d.is_object()) return;
  if (d.contains("elmas")) gems = as_int(d["elmas"], gems);
  if (d.contains("sahip")) owned = as_text_list(d["sahip"]);
  // Unlike the fields above, a missing or non-boolean flag counts as false. It is set before
  // save(), so listeners to changed find the new state.
  daily_ready = d.contains("gunluk_hazir") && d["gunluk_hazir"].is_boolean() && d["gunluk_hazir"].get<bool>();
  save();
  changed.emit();
}

bool Profile::owns(const std::string& category, const std::string& id) const {
  return Catalog::owns(category, id, std::span<const std::string>(owned));
}

bool Profile::claim_daily() {
  if (!daily_ready) return false;
  // Cleared before the signal goes out, so a second call returns false until apply_economy() sets
  // the flag again. Gems are not touched here.
  daily_ready = false;
  daily_requested.emit();
  return true;
}
