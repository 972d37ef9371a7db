#pragma once
// The player's local profile: typed name and cached account handle, look, gems and owned items as
// last received, the daily-gift state, the device's account token and the settings record. One
// file in the per-user data folder, loaded when the node enters the tree, saved whole on every
// change.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/node.h"

class Profile : public eng::Node {
 public:
  using Json = nlohmann::json;

  static constexpr const char* PATH = "profil.cfg";
  static constexpr int START_GEMS = 0;
  static constexpr const char* SECTION = "oyuncu";

  Profile() : eng::Node("Profile") {}

  // --- fields -------------------------------------------------------------------------------
  std::string hesap_adi;
  Json look;
  int gems = START_GEMS;
  std::vector<std::string> owned;
  Json settings = default_settings();
  std::string last_daily;
  bool daily_ready = false;
  std::string token;
  // The file in use (an absolute path, or a name in the per-user folder).
  std::string path = PATH;

  // The handle when signed in, else the typed name.
  std::string player_name() const { return hesap_adi.empty() ? typed_name_ : hesap_adi; }
  void set_player_name(const std::string& name) { typed_name_ = name; }
  const std::string& typed_name() const { return typed_name_; }

  // --- operations ---------------------------------------------------------------------------
  // The default quality tier: 0 on a phone whose memory is known and below 4.5 GiB, else 1.
  static int varsayilan_kalite();
  static int varsayilan_kalite_for(bool mobile, std::optional<std::uint64_t> physical_memory);
  static Json default_settings();
  // A fresh token: 16 secure random bytes as 32 lower-case hex characters.
  static std::string new_token();

  void load_profile();
  void save();
  Json to_cloud() const;
  void from_cloud(const Json& d);
  void apply_economy(const Json& d);
  bool owns(const std::string& category, const std::string& id) const;
  bool daily_available() const { return daily_ready; }
  bool claim_daily();

  // The real file the profile reads and writes (the per-user folder joined with `path`).
  std::string file_path() const;

  eng::Signal<> changed;
  eng::Signal<> daily_requested;

 protected:
  void _enter_tree() override;

 private:
  std::string typed_name_;
  bool loaded_ = false;
};
