#pragma once
// Every tunable number and every piece of server-side content of the account side, in one place:
// limits, code lifetimes, the economy's rates, chests, sets, quests, achievements, the road.
// Item names and prices are not here: they come from the game's own catalog.
#include <array>
#include <string_view>

#include "protocol/account.h"

namespace volkaro::server::account::params {

// ---- time -------------------------------------------------------------------------------------
inline constexpr long DAY_OFFSET_S = 3 * 3600;            // days and weeks turn at midnight UTC+3
inline constexpr long SESSION_IDLE_S = 90L * 24 * 3600;   // a login session expires after this idle
inline constexpr double SOCKET_IDLE_S = 60.0;             // the client pings every 20 s

// ---- identity ---------------------------------------------------------------------------------
inline constexpr int PASSWORD_MIN = 6;
inline constexpr int PASSWORD_MAX_CHARS = 64;
inline constexpr size_t PASSWORD_MAX_BYTES = volkaro::protocol::PASSWORD_MAX_BYTES;
inline constexpr long VERIFY_CODE_S = 30 * 60;
inline constexpr long RESET_CODE_S = 15 * 60;
inline constexpr int CODE_ATTEMPTS = 5;
inline constexpr long CODE_RESEND_GAP_S = 60;
inline constexpr int VERIFY_CODES_PER_HOUR = 5;
inline constexpr int RESET_CODES_PER_DAY = 5;
inline constexpr long HANDLE_CHANGE_S = 7L * 24 * 3600;
inline constexpr long HANDLE_RESERVED_S = 7L * 24 * 3600;
inline constexpr int LOGIN_FAILS = 5;                      // per account in LOGIN_WINDOW_S, then locked
inline constexpr long LOGIN_WINDOW_S = 15 * 60;
inline constexpr long LOGIN_LOCK_S = 15 * 60;
inline constexpr int LOGIN_FAILS_PER_IP = 20;              // per LOGIN_WINDOW_S
inline constexpr int SIGNUPS_PER_IP_HOUR = 5;
inline constexpr int GUESTS_PER_IP_HOUR = 20;
inline constexpr std::array<std::string_view, 12> RESERVED_HANDLES = {
    "admin", "administrator", "moderator", "mod", "sistem", "system", "destek", "support",
    "volkaro", "root", "yonetici", "gardiyanbaba"};
inline constexpr std::array<std::string_view, 12> COMMON_PASSWORDS = {
    "123456", "1234567", "12345678", "123456789", "1234567890", "111111", "000000", "qwerty",
    "password", "sifre123", "abc123", "654321"};

// ---- connection -------------------------------------------------------------------------------
inline constexpr size_t MAX_FRAME = 16 * 1024;
inline constexpr int MSGS_PER_S = 20;
inline constexpr int ECONOMY_PER_S = 5;
inline constexpr size_t PROFILE_MAX = 4 * 1024;

// ---- social -----------------------------------------------------------------------------------
inline constexpr int FRIEND_CAP = 200;
inline constexpr int REQUESTS_PER_HOUR = 30;
inline constexpr double INVITE_GAP_S = 5.0;
inline constexpr int REPORTS_PER_HOUR = 10;
inline constexpr int NAME_CHECKS_PER_MIN = 30;
inline constexpr long ACTIVE_RECENT_S = 10 * 60;
inline constexpr int ACTIVE_LIST = 20;
inline constexpr int LEADERBOARD_SIZE = 50;

// ---- economy ----------------------------------------------------------------------------------
inline constexpr int START_GEMS = 0;
inline constexpr int WISH_MAX = 50;
inline constexpr int GIFTS_PER_DAY = 3;
inline constexpr int GIFT_MIN_LEVEL = 5;
inline constexpr int MATCH_XP = 40, MATCH_WIN_XP = 20;
inline constexpr int MATCH_GEMS = 5, MATCH_WIN_GEMS = 10;
inline constexpr int MATCH_POINTS = 10, MATCH_WIN_POINTS = 20;
inline constexpr int REWARD_MIN_HUMANS = 2;   // fewer humans: XP only, no gems or points
inline constexpr int ROAD_LEVELS = 50;
inline constexpr int WEEKLY_TOP_GIFT = 10;    // the week's top ten get a gift chest
constexpr int xp_needed(int level) { return 100 + 50 * (level - 1); }
constexpr int daily_gift(int streak) { return 2 + (streak + 1 < 7 ? streak + 1 : 7); }
// Rarity tier of a price: SIRADAN, NADİR, EPİK, EFSANE.
constexpr int tier_of(int price) { return price <= 60 ? 0 : price <= 120 ? 1 : price <= 250 ? 2 : 3; }

// ---- chests -----------------------------------------------------------------------------------
struct Chest {
  std::string_view kind;
  int price;                    // gems; 0 = opened only with a gift chest
  std::array<int, 4> percent;   // odds per tier, the very numbers published to the client
  int pity_n;                   // 0 = no guarantee
  int pity_min;
  int refund;                   // gems back when every item is owned
};
inline constexpr std::array<Chest, 3> CHESTS = {{
    {"tahta", 100, {55, 35, 9, 1}, 10, 2, 50},
    {"altin", 400, {0, 35, 45, 20}, 10, 3, 200},
    {"nadir", 0, {0, 70, 25, 5}, 0, 0, 50},
}};

// ---- sets -------------------------------------------------------------------------------------
struct SetPart {
  std::string_view kat, id;
};
struct Set {
  std::string_view key, name;
  std::array<SetPart, 3> parts;
};
inline constexpr int SET_DISCOUNT = 25;
inline constexpr int WEEKLY_SET_DISCOUNT = 35;
inline constexpr std::array<Set, 6> SETS = {{
    {"kral", "Kral seti", {{{"sapka", "tac"}, {"aksesuar", "zincir"}, {"kiyafet", "altin"}}}},
    {"firari", "Firari seti", {{{"kiyafet", "firari"}, {"aksesuar", "kelepce"}, {"sapka", "bere"}}}},
    {"gardiyan", "Gardiyan seti", {{{"kiyafet", "gardiyan"}, {"sapka", "kep"}, {"aksesuar", "gunes"}}}},
    {"korsan", "Korsan seti", {{{"sapka", "korsan"}, {"aksesuar", "goz_bandi"}, {"kiyafet", "cizgili"}}}},
    {"kovboy", "Kovboy seti", {{{"sapka", "kovboy"}, {"kiyafet", "kot"}, {"aksesuar", "gitar"}}}},
    {"revir", "Revir seti", {{{"kiyafet", "revir"}, {"aksesuar", "maske"}, {"sapka", "asci"}}}},
}};

// ---- quests and achievements ------------------------------------------------------------------
struct Quest {
  std::string_view key, name;
  int goal, reward;
};
inline constexpr int QUESTS_PER_DAY = 3;
inline constexpr std::array<Quest, 5> QUESTS = {{
    {"mac", "3 maç oyna", 3, 40},
    {"kazan", "1 maç kazan", 1, 60},
    {"ara", "Telefonla 5 kez ara", 5, 30},
    {"kasa", "2 kasa aç", 2, 30},
    {"satin", "1 eşya satın al", 1, 20},
}};
struct Achievement {
  std::string_view key, name, about;
  int goal, reward;
};
inline constexpr std::array<Achievement, 6> ACHIEVEMENTS = {{
    {"mac1", "İlk gün", "İlk maçını oyna", 1, 50},
    {"mac10", "Koğuşun eskisi", "10 maç oyna", 10, 150},
    {"mac50", "Müebbet", "50 maç oyna", 50, 500},
    {"kazan10", "Koğuş ağası", "10 maç kazan", 10, 200},
    {"sv10", "Kıdemli", "10. seviyeye ulaş", 10, 300},
    {"arkadas", "Kankalar", "3 arkadaş edin", 3, 100},
}};

}  // namespace volkaro::server::account::params
