#pragma once
// Local reminder notifications on phones: two a day for three days, planned when the game goes to
// the background or closes and withdrawn when it comes back. Lives under the tree root and
// outlives the root scene.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/node.h"
#include "engine/os/notification_scheduler.h"

class Profile;

class Bildirim : public eng::Node {
 public:
  static constexpr const char* KANAL = "hatirlatma";
  static constexpr int ID_BAS = 700;
  static constexpr int GUN = 3;
  // Local times of day, in seconds after midnight: 13:00 and 20:30.
  static constexpr std::array<int, 2> SAATLER = {13 * 3600, 20 * 3600 + 30 * 60};
  static const std::array<std::pair<const char*, const char*>, 8> METINLER;
  static constexpr const char* IKON = "ic_stat_notification";
  // Reminders nearer than this are not planned.
  static constexpr int EN_AZ_SN = 7200;

  Bildirim() : eng::Node("Bildirim") {}

  // The phone's notification scheduler finished its initialisation (never on a desktop system).
  bool ready = false;
  eng::NotificationScheduler* zamanlayici = nullptr;

  // Asks for the permission to post notifications, once in the player's history.
  void izin_iste(Profile* profile);

  // The reminders for leaving at Unix time `now` (UTC seconds) with the local offset `bias_dk`
  // minutes east of UTC: between four and six, ids from 700, texts in the day's rotation.
  static std::vector<eng::NotificationRecord> plan(std::int64_t now, int bias_dk);
  void planla();
  void geri_cek();

  void _enter_tree() override;
  void _exit_tree() override;
};
