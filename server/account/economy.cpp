// The economy: the "ekonomi" record and every request that changes it. Prices come from the
// game's catalog and today's deals; what the client says an item costs is only compared.
#include <sodium.h>

#include <algorithm>
#include <cmath>

#include "common/catalog.h"
#include "server/account/account_server.h"
#include "server/account/params.h"
#include "server/account/texts.h"
#include "server/account/util.h"
#include "server/log.h"

namespace volkaro::server::account {

namespace {

// One reward on the level road. `tur` decides which fields count: `n` for elmas, `kasa` for a
// chest, `kat` and `id` for an item; the others keep their defaults.
struct RoadStep {
  int level;
  std::string tur;  // elmas, kasa, esya
  int n = 0;
  std::string kasa, kat, id;
};

// Built at the first call and then shared by all players. The item steps are computed from the
// catalog, so changing prices or the order of shop items can change what a level gives, also for
// players who haven't claimed it yet.
const std::vector<RoadStep>& road() {
  static const std::vector<RoadStep> steps = [] {
    std::vector<RoadStep> out;
    auto shop = Catalog::shop_items();
    std::set<std::string> used;
    for (int l = 1; l <= params::ROAD_LEVELS; ++l) {
      RoadStep s;
      s.level = l;
      // The order of the tests settles levels that fit several rules: 30 divides by 10, 5 and 3
      // and gives the altin chest, 15 gives an item and not a tahta chest.
      if (l % 10 == 0) {
        s.tur = "kasa";
        s.kasa = "altin";
      } else if (l % 5 == 0) {
        s.tur = "esya";
        // Picks the unused item whose price is nearest to 25 times the level, about 125 at level 5
        // and 375 at level 15. The strict comparison keeps the earlier catalog item on a tie, and
        // `used` stops an item from appearing on two steps.
        const Catalog::ShopItem* best = nullptr;
        for (auto& it : shop) {
          std::string key = Catalog::owned_key(it.kat, it.id);
          if (used.count(key)) continue;
          if (!best || std::abs(it.price - 25 * l) < std::abs(best->price - 25 * l)) best = &it;
        }
        s.kat = best->kat;
        s.id = best->id;
        used.insert(Catalog::owned_key(best->kat, best->id));
      } else if (l % 3 == 0) {
        s.tur = "kasa";
        s.kasa = "tahta";
      } else {
        s.tur = "elmas";
        // Level 1 gives 15 and level 7 gives 45.
        s.n = 10 + 5 * l;
      }
      out.push_back(s);
    }
    return out;
  }();
  return steps;
}

const params::Chest* chest(const std::string& kind) {
  for (auto& c : params::CHESTS)
    if (c.kind == kind) return &c;
  return nullptr;
}

// Rounds to the nearest multiple of 5, halves away from zero: 92 becomes 90, 92.5 and 93 become
// 95.
int round5(double v) { return static_cast<int>(std::lround(v / 5.0)) * 5; }

// Today's deal price of an item, or -1 when it is not on deal.
int deal_price(const std::string& day, std::string_view kat, std::string_view id) {
  // The caller must test for a result of 0 or more, since -1 stands for no deal and must not reach
  // a charge.
  for (auto& d : Catalog::daily_deals(day))
    if (d.kat == kat && d.id == id) return d.new_price;
  return -1;
}

// The set index depends on time alone, so all players see the same featured set, and the sets take
// turns in table order. Day 0 gives week 0; day 4, the first Monday, gives (4 + 3) / 7 = 1. The
// offset is added before dividing so that the change falls on the shifted midnight.
size_t weekly_set(int64_t t) {
  int64_t days = (t + params::DAY_OFFSET_S) / 86400;
  // 1970-01-01 was a Thursday: shift so weeks start on Monday.
  int64_t week = (days + 3) / 7;
  return static_cast<size_t>(week % static_cast<int64_t>(params::SETS.size()));
}

}  // namespace

// The "kat:item" strings are looked up with Catalog::owned_key throughout these methods, so the
// two formats must stay the same.
std::set<std::string> AccountServer::owned(int64_t id) {
  std::set<std::string> out;
  auto s = db_.q("SELECT kat, item FROM owned_item WHERE identity_id=?1");
  s.bind(1, id);
  while (s.step()) out.insert(s.text(0) + ":" + s.text(1));
  return out;
}

// The balance test sits in the UPDATE itself: with 30 gems, a delta of -50 matches no row, and the
// result is false with nothing written. An identity without an economy row also gives false. No
// transaction is opened here; callers hold one, so that the balance, its ledger line and what was
// paid for are stored together.
bool AccountServer::change_gems(int64_t id, int delta, const char* reason, const std::string& ref) {
  db_.q("UPDATE economy SET gems=gems+?2 WHERE identity_id=?1 AND gems+?2>=0").bind(1, id).bind(2, delta).run();
  // changes() speaks of the latest write, so it must be read before the ledger insert below.
  if (db_.changes() == 0) return false;
  int64_t balance = 0;
  {
    auto s = db_.q("SELECT gems FROM economy WHERE identity_id=?1");
    s.bind(1, id);
    if (s.step()) balance = s.i64(0);
  }
  db_.q("INSERT INTO ledger(identity_id, delta, balance_after, reason, ref, at) VALUES(?1, ?2, ?3, ?4, ?5, ?6)")
      .bind(1, id)
      .bind(2, delta)
      .bind(3, balance)
      .bind(4, reason)
      .bind(5, ref)
      .bind(6, now_s())
      .run();
  return true;
}

// An item already owned keeps its first source and date. The wish is removed in either case, so
// the wish list doesn't keep an item the player has. Callers hold the transaction.
void AccountServer::grant_item(int64_t id, const std::string& kat, const std::string& item, const char* source) {
  db_.q("INSERT OR IGNORE INTO owned_item(identity_id, kat, item, source, acquired_at) VALUES(?1, ?2, ?3, ?4, ?5)")
      .bind(1, id)
      .bind(2, kat)
      .bind(3, item)
      .bind(4, source)
      .bind(5, now_s())
      .run();
  db_.q("DELETE FROM wish WHERE identity_id=?1 AND kat=?2 AND item=?3").bind(1, id).bind(2, kat).bind(3, item).run();
}

// The choice isn't stored: the day and the identity seed a shuffle, so each call on the same day
// gives the same quests in the same order. quest_progress() and do_gorev_al() depend on that.
// Changing the seed text, the shuffle or the order of QUESTS would swap players' quests in the
// middle of a day.
std::vector<std::string> AccountServer::todays_quests(int64_t id, const std::string& day) {
  std::vector<std::string> keys;
  for (auto& q : params::QUESTS) keys.emplace_back(q.key);
  auto rng = Catalog::pcg32(Catalog::string_hash("gorev" + day + ":" + std::to_string(id)));
  // Walks from the last place down and swaps each with a random place at or before it. The table
  // needs at least QUESTS_PER_DAY entries, or the resize below would fill up with empty keys.
  for (size_t i = keys.size() - 1; i > 0; --i) std::swap(keys[i], keys[rng() % (i + 1)]);
  keys.resize(params::QUESTS_PER_DAY);
  return keys;
}

// Events for quests the player doesn't have today are dropped. The day is part of the row's key,
// so progress starts from nothing each day without any reset.
void AccountServer::quest_progress(int64_t id, const std::string& qkey, int n) {
  std::string day = day_of(now_s());
  auto today = todays_quests(id, day);
  if (std::find(today.begin(), today.end(), qkey) == today.end()) return;
  // The first event creates the row and later ones add to it. The count may run past the goal; it
  // is capped for display, and claiming asks for at least the goal.
  db_.q("INSERT INTO daily_quest(identity_id, day, qkey, progress) VALUES(?1, ?2, ?3, ?4) "
        "ON CONFLICT(identity_id, day, qkey) DO UPDATE SET progress=progress+?4")
      .bind(1, id)
      .bind(2, day)
      .bind(3, qkey)
      .bind(4, n)
      .run();
}

// Prices the parts still missing, at catalog price and without daily deals. With 200 and 130
// missing and a discount of 20, `total` is 330 and the result is 264 rounded to 265. When all
// parts are owned both are 0, so buyers must check `all_owned`. The shop record and do_set_al()
// both use this, which keeps the shown and the charged price alike.
int AccountServer::set_price(int64_t id, size_t index, int* total, bool* all_owned) {
  auto own = owned(id);
  const auto& set = params::SETS[index];
  int sum = 0;
  bool all = true;
  for (auto& p : set.parts) {
    if (own.count(Catalog::owned_key(p.kat, p.id))) continue;
    all = false;
    sum += Catalog::price(p.kat, p.id);
  }
  int discount = index == weekly_set(now_s()) ? params::WEEKLY_SET_DISCOUNT : params::SET_DISCOUNT;
  if (total) *total = sum;
  if (all_owned) *all_owned = all;
  return round5(sum * (100 - discount) / 100.0);
}

// The array order matters: do_gorev_al() takes a position in this same list.
json AccountServer::quests_json(int64_t id, const std::string& day) {
  json gorevler = json::array();
  for (auto& key : todays_quests(id, day)) {
    const params::Quest* q = nullptr;
    for (auto& x : params::QUESTS)
      if (x.key == key) q = &x;
    int progress = 0;
    bool claimed = false;
    // A quest without a row simply has no progress yet. The statement ends with each turn of the
    // loop, which lets the next turn take the same cached one.
    auto s = db_.q("SELECT progress, claimed FROM daily_quest WHERE identity_id=?1 AND day=?2 AND qkey=?3");
    s.bind(1, id).bind(2, day).bind(3, key);
    if (s.step()) {
      progress = s.i32(0);
      claimed = s.i32(1) != 0;
    }
    gorevler.push_back({{"k", q->key}, {"ad", q->name}, {"hedef", q->goal}, {"odul", q->reward},
                        {"ilerleme", std::min(progress, q->goal)}, {"alindi", claimed}});
  }
  return gorevler;
}

// Progress is worked out from the key and the current statistics; the table holds just the claims.
// Keys beginning with "mac" count matches, "kazan10" wins, "sv10" the level, and any other key
// counts friends. do_basarim_al() repeats this mapping, so a new kind of achievement must be added
// in both places.
json AccountServer::achievements_json(int64_t id, int matches, int wins, int level) {
  int nfriends = friend_count(id);
  json basarimlar = json::array();
  for (auto& a : params::ACHIEVEMENTS) {
    std::string k(a.key);
    int progress = k.rfind("mac", 0) == 0 ? matches : k == "kazan10" ? wins : k == "sv10" ? level : nfriends;
    bool claimed = false;
    auto s = db_.q("SELECT claimed FROM achievement WHERE identity_id=?1 AND akey=?2");
    s.bind(1, id).bind(2, k);
    if (s.step()) claimed = s.i32(0) != 0;
    basarimlar.push_back({{"k", a.key}, {"ad", a.name}, {"aciklama", a.about}, {"hedef", a.goal},
                          {"odul", a.reward}, {"ilerleme", std::min(progress, a.goal)}, {"alindi", claimed}});
  }
  return basarimlar;
}

// The level road, and in `ready` how many reached steps wait to be claimed.
json AccountServer::road_json(int64_t id, int level, int& yol_hazir) {
  // All claims are read in one query, so the loop below needs no lookup for each step.
  std::set<int> claimed_levels;
  {
    auto s = db_.q("SELECT level FROM road_claim WHERE identity_id=?1");
    s.bind(1, id);
    while (s.step()) claimed_levels.insert(s.i32(0));
  }
  json yol = json::array();
  for (auto& st : road()) {
    bool got = claimed_levels.count(st.level) > 0;
    // This adds to the caller's counter, which therefore has to start at 0.
    if (!got && st.level <= level) ++yol_hazir;
    json j = {{"s", st.level}, {"alindi", got}, {"tur", st.tur}};
    if (st.tur == "elmas") j["n"] = st.n;
    if (st.tur == "kasa") j["kasa"] = st.kasa;
    if (st.tur == "esya") {
      j["kat"] = st.kat;
      j["id"] = st.id;
    }
    yol.push_back(j);
  }
  return yol;
}

// Each chest's odds over the items the player does not own yet, and its guarantee counter.
void AccountServer::chest_odds(int64_t id, const std::set<std::string>& own, json& pity, json& olasilik) {
  // Counts the missing shop items by tier, with the same ownership test and tier_of() that
  // do_kasa_ac() uses to draw, so the pools shown match the pools drawn from.
  std::array<int, 4> pool{};
  for (auto& it : Catalog::shop_items())
    if (!own.count(Catalog::owned_key(it.kat, it.id))) ++pool[params::tier_of(it.price)];
  for (auto& c : params::CHESTS) {
    json o = {{"yuzde", c.percent}, {"havuz", pool}};
    // A chest with no pity count has no guarantee and appears in `olasilik` alone. For the others
    // a missing row means the full count is still ahead.
    if (c.pity_n > 0) {
      int left = c.pity_n;
      auto s = db_.q("SELECT left_n FROM pity WHERE identity_id=?1 AND kind=?2");
      s.bind(1, id).bind(2, c.kind);
      if (s.step()) left = s.i32(0);
      pity[std::string(c.kind)] = {{"n", c.pity_n}, {"kalan", left}, {"min", c.pity_min}};
      o["guvence"] = {{"n", c.pity_n}, {"min", c.pity_min}};
    }
    olasilik[std::string(c.kind)] = o;
  }
}

// Rebuilds the whole record from the database and writes nothing. Handlers call it after their
// transaction has committed, so it shows the stored result. Without an economy row the defaults
// below stand: level 1 and zeros.
json AccountServer::economy(int64_t id) {
  int64_t t = now_s();
  std::string day = day_of(t);
  json e = {{"t", "ekonomi"}};
  int gems = 0, level = 1, xp = 0, streak = 0, gifts_sent = 0, gift_chests = 0, free_tahta = 0, free_altin = 0;
  int matches = 0, wins = 0, chests = 0;
  std::string last_daily, gift_day, wish_seen;
  {
    // The column numbers below follow the order of this SELECT, so a column added in the middle
    // shifts those after it.
    auto s = db_.q("SELECT gems, level, xp_in, streak, last_daily, gift_day, gifts_sent, gift_chests, free_tahta, "
                   "free_altin, stat_matches, stat_wins, stat_chests, wish_seen_day FROM economy WHERE identity_id=?1");
    s.bind(1, id);
    if (s.step()) {
      gems = s.i32(0);
      level = s.i32(1);
      xp = s.i32(2);
      streak = s.i32(3);
      last_daily = s.text(4);
      gift_day = s.text(5);
      gifts_sent = s.i32(6);
      gift_chests = s.i32(7);
      free_tahta = s.i32(8);
      free_altin = s.i32(9);
      matches = s.i32(10);
      wins = s.i32(11);
      chests = s.i32(12);
      wish_seen = s.text(13);
    }
  }
  auto own = owned(id);
  json sahip = json::array();
  for (auto& o : own) sahip.push_back(o);
  // The stored streak isn't reset when a day is missed, so the reset is shown here and written at
  // the next claim. A streak of 4 shows as 4 if the last claim was today or yesterday, and as 0 if
  // it was earlier.
  bool ready = last_daily != day;
  int shown_streak = streak;
  if (ready && last_daily != yesterday_of(t)) shown_streak = 0;
  e["elmas"] = gems;
  e["sahip"] = sahip;
  e["gunluk_hazir"] = ready;
  e["seri"] = shown_streak;
  e["seviye"] = level;
  e["xp_ic"] = xp;
  e["xp_gerek"] = params::xp_needed(level);

  // Quests of today, in their fixed order.
  e["gorevler"] = quests_json(id, day);

  e["basarimlar"] = achievements_json(id, matches, wins, level);

  int yol_hazir = 0;
  e["yol"] = road_json(id, level, yol_hazir);
  e["yol_hazir"] = yol_hazir;

  auto deals = Catalog::daily_deals(day);
  size_t wset = weekly_set(t);
  json istek = json::array();
  int istek_yeni = 0;
  {
    auto s = db_.q("SELECT kat, item FROM wish WHERE identity_id=?1 ORDER BY added_at, kat, item");
    s.bind(1, id);
    while (s.step()) {
      std::string kat = s.text(0), item = s.text(1);
      istek.push_back(kat + ":" + item);
      // A wish is news when it is on deal today or belongs to this week's set. It counts once even
      // if both hold, and not at all after the player has looked at the shop today.
      bool news = std::any_of(deals.begin(), deals.end(), [&](auto& d) { return d.kat == kat && d.id == item; });
      for (auto& p : params::SETS[wset].parts)
        if (p.kat == kat && p.id == item) news = true;
      if (news && wish_seen != day) ++istek_yeni;
    }
  }
  e["istek"] = istek;
  e["istek_yeni"] = istek_yeni;
  json firsatlar = json::array();
  // Deals go out as plain arrays, as do the set parts below, so the position of each value is part
  // of the format.
  for (auto& d : deals) firsatlar.push_back({d.kat, d.id, d.old_price, d.discount, d.new_price});
  e["firsatlar"] = firsatlar;

  json setler = json::array();
  for (size_t i = 0; i < params::SETS.size(); ++i) {
    const auto& set = params::SETS[i];
    json parts = json::array();
    for (auto& p : set.parts)
      parts.push_back({p.kat, p.id, Catalog::price(p.kat, p.id), own.count(Catalog::owned_key(p.kat, p.id)) > 0});
    int total = 0;
    bool all = false;
    int price = set_price(id, i, &total, &all);
    setler.push_back({{"k", set.key}, {"ad", set.name}, {"parcalar", parts}, {"fiyat", price}, {"toplam", total},
                      {"indirim", i == wset ? params::WEEKLY_SET_DISCOUNT : params::SET_DISCOUNT},
                      {"one_cikan", i == wset}, {"hepsi_sende", all}});
  }
  e["setler"] = setler;
  e["vitrin"] = {{"haftanin_seti", params::SETS[wset].key},
                 {"gun_kalan", seconds_to_next_day(t)},
                 {"hafta_kalan", seconds_to_next_week(t)}};
  e["hediye_kasa"] = gift_chests;
  e["kasa_hak"] = {{"tahta", free_tahta}, {"altin", free_altin}};

  json pity = json::object(), olasilik = json::object();
  chest_odds(id, own, pity, olasilik);
  e["pity"] = pity;
  e["olasilik"] = olasilik;
  // The stored count belongs to `gift_day`. On any other day the full allowance is shown, although
  // the old number is still in the row.
  e["hediye"] = {{"kalan", gift_day == day ? std::max(0, params::GIFTS_PER_DAY - gifts_sent) : params::GIFTS_PER_DAY},
                 {"sinir", params::GIFTS_PER_DAY},
                 {"min_seviye", params::GIFT_MIN_LEVEL}};
  e["istatistik"] = {{"mac", matches}, {"galibiyet", wins}, {"kasa", chests}};
  return e;
}

void AccountServer::push_economy(int64_t id) { push(id, economy(id)); }

// The check and the payment share one transaction. Each early return leaves it uncommitted, so it
// is rolled back.
void AccountServer::do_gunluk_al(Client& c) {
  int64_t t = now_s();
  std::string day = day_of(t);
  int pay = 0;
  {
    Db::Tx tx(db_);
    int streak = 0;
    std::string last;
    {
      auto s = db_.q("SELECT streak, last_daily FROM economy WHERE identity_id=?1");
      s.bind(1, c.id);
      if (!s.step()) return;
      streak = s.i32(0);
      last = s.text(1);
    }
    if (last == day) return hata(c, "Günlük ödülü bugün aldın.");
    // A gap restarts the row of days. The gift is then worked out from the days before today:
    // after six days in a row it pays daily_gift(6), stores 7 and adds the chest; after a missed
    // day it pays daily_gift(0) and stores 1.
    if (last != yesterday_of(t)) streak = 0;
    pay = params::daily_gift(streak);
    int new_streak = streak + 1;
    db_.q("UPDATE economy SET streak=?2, last_daily=?3 WHERE identity_id=?1")
        .bind(1, c.id)
        .bind(2, new_streak)
        .bind(3, day)
        .run();
    change_gems(c.id, pay, "gunluk", day);
    // Every seventh day in a row also brings a gift chest.
    if (new_streak % 7 == 0) db_.q("UPDATE economy SET gift_chests=gift_chests+1 WHERE identity_id=?1").bind(1, c.id).run();
    tx.commit();
  }
  // Sent after the commit, so the player isn't told of a reward that could still be undone.
  send(c, {{"t", "odul"}, {"elmas", pay}, {"neden", in_lang("Günlük ödül", ident(c.id)->lang)},
           {"neden_k", json::array({"Günlük ödül"})}});
  push_economy(c.id);
}

// Stamping today's date turns the count of new wishes to 0 in the record pushed next; tomorrow's
// date will differ and the count can rise again.
void AccountServer::do_vitrin_bakti(Client& c) {
  db_.q("UPDATE economy SET wish_seen_day=?2 WHERE identity_id=?1").bind(1, c.id).bind(2, day_of(now_s())).run();
  push_economy(c.id);
}

void AccountServer::do_istek_listesi(Client& c, const json& m) {
  std::string kat = protocol::text_of(m, "kat"), id = protocol::text_of(m, "id");
  const bool ekle = m["ekle"];
  // Unknown or free items can't be wished for. The answer is the current record and not an error,
  // so the client gets the stored list back.
  if (!Catalog::has(kat, id) || Catalog::price(kat, id) <= 0) return send(c, economy(c.id));
  if (ekle) {
    if (owned(c.id).count(Catalog::owned_key(kat, id))) return send(c, economy(c.id));
    auto s = db_.q("SELECT COUNT(*) FROM wish WHERE identity_id=?1");
    s.bind(1, c.id);
    int n = s.step() ? s.i32(0) : 0;
    // A full list drops the new wish without an error; the record pushed below shows that it isn't
    // there. Repeating a wish changes nothing and keeps its first date.
    if (n < params::WISH_MAX)
      db_.q("INSERT OR IGNORE INTO wish(identity_id, kat, item, added_at) VALUES(?1, ?2, ?3, ?4)")
          .bind(1, c.id)
          .bind(2, kat)
          .bind(3, id)
          .bind(4, now_s())
          .run();
  } else {
    db_.q("DELETE FROM wish WHERE identity_id=?1 AND kat=?2 AND item=?3").bind(1, c.id).bind(2, kat).bind(3, id).run();
  }
  push_economy(c.id);
}

void AccountServer::do_satin_al(Client& c, const json& m) {
  std::string kat = protocol::text_of(m, "kat"), id = protocol::text_of(m, "id");
  // The catalog counts unknown ids as owned; here an unknown id is simply not for sale.
  if (!Catalog::has(kat, id)) return hata(c, "Böyle bir eşya yok.");
  int list_price = Catalog::price(kat, id);
  // A price of 0 or less marks an item that isn't sold, which is why the answer is the same as for
  // an owned one.
  if (list_price <= 0) return hata(c, "Bu eşya zaten sende.");
  if (owned(c.id).count(Catalog::owned_key(kat, id))) return hata(c, "Bu eşya zaten sende.");
  int deal = deal_price(day_of(now_s()), kat, id);
  int price = deal >= 0 ? deal : list_price;
  // The client's price is optional here, but if sent it must equal today's. A player who still
  // sees yesterday's deal of 120 on an item that costs 150 again gets an error instead of a higher
  // charge.
  if (m.contains("fiyat")) {
    auto shown = protocol::int_of(m, "fiyat");
    if (!shown || *shown != price) return hata(c, "Fiyat değişti, mağazayı yenile.");
  }
  {
    // Payment, item and quest progress commit together. The payment goes first because it alone
    // can refuse; returning then leaves nothing behind.
    Db::Tx tx(db_);
    if (!change_gems(c.id, -price, "satin_al", Catalog::owned_key(kat, id))) return hata(c, "Elmas yetmiyor.");
    grant_item(c.id, kat, id, "satin_al");
    quest_progress(c.id, "satin", 1);
    tx.commit();
  }
  send(c, {{"t", "satin_alindi"}});
  push_economy(c.id);
}

void AccountServer::do_set_al(Client& c, const json& m) {
  std::string k = protocol::text_of(m, "k");
  // The table size stands for "not found", as it is no valid index.
  size_t index = params::SETS.size();
  for (size_t i = 0; i < params::SETS.size(); ++i)
    if (params::SETS[i].key == k) index = i;
  if (index == params::SETS.size()) return hata(c, "Böyle bir eşya yok.");
  bool all = false;
  int price = set_price(c.id, index, nullptr, &all);
  if (all) return hata(c, "Bu setin hepsi sende.");
  // Unlike a single purchase, a set needs the price in the request. The price changes with the
  // week and with each part the player gains, so an old shop page is refused here.
  auto shown = protocol::int_of(m, "fiyat");
  if (!shown || *shown != price) return hata(c, "Fiyat değişti, mağazayı yenile.");
  {
    Db::Tx tx(db_);
    if (!change_gems(c.id, -price, "set_al", k)) return hata(c, "Elmas yetmiyor.");
    auto own = owned(c.id);
    // The price covered just the missing parts, and the same parts are granted; those already
    // owned keep their source and date.
    for (auto& p : params::SETS[index].parts)
      if (!own.count(Catalog::owned_key(p.kat, p.id))) grant_item(c.id, std::string(p.kat), std::string(p.id), "set_al");
    tx.commit();
  }
  send(c, {{"t", "set_alindi"}});
  push_economy(c.id);
}

// The checks come before the transaction. Requests are handled on the network thread and this one
// doesn't pause, so no other request can change the answers before the payment.
void AccountServer::do_hediye(Client& c, const json& m) {
  std::string handle = clean_handle(protocol::text_of(m, "handle"));
  std::string kat = protocol::text_of(m, "kat"), id = protocol::text_of(m, "id");
  int64_t t = now_s();
  std::string day = day_of(t);
  int level = 1, sent = 0;
  std::string gift_day;
  {
    auto s = db_.q("SELECT level, gifts_sent, gift_day FROM economy WHERE identity_id=?1");
    s.bind(1, c.id);
    if (s.step()) {
      level = s.i32(0);
      sent = s.i32(1);
      gift_day = s.text(2);
    }
  }
  // A count from an earlier day no longer matters; this also makes the stored value start again at
  // 1 for the first gift today.
  if (gift_day != day) sent = 0;
  if (level < params::GIFT_MIN_LEVEL)
    return hata(c, "Hediye için en az {0}. seviye olmalısın.", {std::to_string(params::GIFT_MIN_LEVEL)});
  if (sent >= params::GIFTS_PER_DAY) return hata(c, "Bugünkü hediye hakkın bitti.");
  auto target = id_by_handle(handle);
  // An unknown handle, the player's own, a stranger and a block in either direction all get the
  // same message, so the sender can't learn that someone has blocked them.
  if (!target || *target == c.id || !friends(c.id, *target) || blocks(c.id, *target) || blocks(*target, c.id))
    return hata(c, "Sadece arkadaşlarına hediye gönderebilirsin.");
  if (!Catalog::has(kat, id) || Catalog::price(kat, id) <= 0) return hata(c, "Böyle bir eşya yok.");
  if (owned(*target).count(Catalog::owned_key(kat, id))) return hata(c, "@{0} bu eşyaya zaten sahip.", {handle});
  int deal = deal_price(day, kat, id);
  int price = deal >= 0 ? deal : Catalog::price(kat, id);
  auto shown = protocol::int_of(m, "fiyat");
  if (!shown || *shown != price) return hata(c, "Fiyat değişti, mağazayı yenile.");
  auto me = ident(c.id);
  {
    Db::Tx tx(db_);
    // The sender pays while the item goes to the target. Both rows change in one transaction, so a
    // gift can't be paid for without arriving.
    if (!change_gems(c.id, -price, "hediye", handle + " " + Catalog::owned_key(kat, id))) return hata(c, "Elmas yetmiyor.");
    grant_item(*target, kat, id, "hediye");
    db_.q("UPDATE economy SET gifts_sent=?2, gift_day=?3 WHERE identity_id=?1").bind(1, c.id).bind(2, sent + 1).bind(3, day).run();
    json note = {{"t", "hediye_geldi"}, {"kat", kat}, {"id", id}, {"ad", me->handle}, {"handle", me->handle}};
    // A target who is offline gets the message as a stored notice, inside the transaction, so it
    // exists exactly when the gift does.
    if (!online(*target))
      db_.q("INSERT INTO notice(identity_id, payload, created_at) VALUES(?1, ?2, ?3)")
          .bind(1, *target)
          .bind(2, note.dump())
          .bind(3, t)
          .run();
    tx.commit();
    // Pushed after the commit: a message can't be taken back if the commit fails.
    if (online(*target)) {
      push(*target, note);
      push_economy(*target);
    }
  }
  send(c, {{"t", "hediye_gitti"}});
  push_economy(c.id);
}

// Payment, draw, guarantee counter, item and statistics form one transaction, so a failure on the
// way gives the payment back and leaves the counter as it was.
void AccountServer::do_kasa_ac(Client& c, const json& m) {
  std::string kind = protocol::text_of(m, "kasa");
  const params::Chest* ch = chest(kind);
  if (!ch) return hata(c, "Böyle bir eşya yok.");
  bool hak = m["hak"].get<bool>();
  json result;
  {
    Db::Tx tx(db_);
    // This kind is paid for with gift chests alone, whatever `hak` says, and so can't be bought
    // with gems. The condition in the UPDATE keeps the count from going below 0; no changed row
    // means there was none to use.
    if (kind == "nadir") {
      db_.q("UPDATE economy SET gift_chests=gift_chests-1 WHERE identity_id=?1 AND gift_chests>0").bind(1, c.id).run();
      if (db_.changes() == 0) return hata(c, "Hediye kasan yok.");
    } else if (hak) {
      // Free openings are counted in two columns, and any kind other than tahta that gets here
      // uses free_altin.
      if (kind == "tahta")
        db_.q("UPDATE economy SET free_tahta=free_tahta-1 WHERE identity_id=?1 AND free_tahta>0").bind(1, c.id).run();
      else
        db_.q("UPDATE economy SET free_altin=free_altin-1 WHERE identity_id=?1 AND free_altin>0").bind(1, c.id).run();
      if (db_.changes() == 0) return hata(c, "Ücretsiz kasa hakkın yok.");
    } else if (!change_gems(c.id, -ch->price, "kasa", kind)) {
      return hata(c, "Elmas yetmiyor.");
    }
    // The tier is drawn with exactly the published odds.
    int roll = static_cast<int>(randombytes_uniform(100));
    int tier = 0;
    // Adds up the percentages until they pass the roll. If they were 60, 25, 10 and 5, rolls 0 to
    // 59 would give tier 0, 60 to 84 tier 1, 85 to 94 tier 2 and 95 to 99 tier 3.
    for (int acc = 0; tier < 4; ++tier) {
      acc += ch->percent[tier];
      if (roll < acc) break;
    }
    // If the percentages added up to less than 100, the loop could end at 4, so the tier is held
    // to the last one.
    tier = std::min(tier, 3);
    bool garanti = false, due = false;
    int left = ch->pity_n;
    if (ch->pity_n > 0) {
      auto s = db_.q("SELECT left_n FROM pity WHERE identity_id=?1 AND kind=?2");
      s.bind(1, c.id).bind(2, kind);
      if (s.step()) left = s.i32(0);
      // The opening made with 1 left is the guaranteed one. With a count of 10 and nothing good
      // drawn, nine openings bring it down to 1 and the tenth is due.
      due = left <= 1;
      // A due opening that already drew a high enough tier is left alone, so `garanti` is true
      // just when the guarantee raised the result.
      if (due && tier < ch->pity_min) {
        tier = ch->pity_min;
        garanti = true;
      }
    }
    // Missing items come first: the drawn tier, then the nearest tiers that still have some. A due
    // guarantee never goes below its tier: with everything there and above owned, it pays the
    // chest's refund as any duplicate does.
    auto own = owned(c.id);
    std::array<std::vector<Catalog::ShopItem>, 4> by_tier;
    for (auto& it : Catalog::shop_items())
      if (!own.count(Catalog::owned_key(it.kat, it.id))) by_tier[params::tier_of(it.price)].push_back(it);
    const int lowest = due ? ch->pity_min : 0;
    int pick_tier = -1;
    // Tries the drawn tier, then one up, one down, and so on; the steps reach all four tiers from
    // any start. With tier 2 empty it looks at 3, then 1, then 0. The range test comes before
    // by_tier[x], as x can fall outside the array.
    for (int d : {0, 1, -1, 2, -2, 3, -3}) {
      int x = tier + d;
      if (x >= lowest && x < 4 && !by_tier[x].empty()) {
        pick_tier = x;
        break;
      }
    }
    if (ch->pity_n > 0) {
      // The count starts again only once the guaranteed tier was really given (or its refund);
      // a drawn high tier that had to fall back to a lower item leaves it running.
      bool met = pick_tier < 0 ? tier >= ch->pity_min : pick_tier >= ch->pity_min;
      // With 4 left, an opening that misses the guaranteed tier stores 3, and one that reaches it
      // stores the full count again, even though the guarantee wasn't due.
      db_.q("INSERT INTO pity(identity_id, kind, left_n) VALUES(?1, ?2, ?3) "
            "ON CONFLICT(identity_id, kind) DO UPDATE SET left_n=?3")
          .bind(1, c.id)
          .bind(2, kind)
          .bind(3, met ? ch->pity_n : std::max(1, left - 1))
          .run();
    }
    // No tier that may be given has a missing item, so the chest pays its refund and tells the
    // client it was a duplicate.
    if (pick_tier < 0) {
      change_gems(c.id, ch->refund, "kasa_iade", kind);
      result = {{"t", "kasa_sonuc"}, {"kopya", true}, {"iade", ch->refund}, {"garanti", garanti}};
    } else {
      auto& list = by_tier[pick_tier];
      // The list can't be empty, because pick_tier is set just for tiers that hold items. Each
      // missing item of the tier is equally likely.
      auto& item = list[randombytes_uniform(static_cast<uint32_t>(list.size()))];
      grant_item(c.id, std::string(item.kat), std::string(item.id), "kasa");
      result = {{"t", "kasa_sonuc"}, {"kat", item.kat}, {"id", item.id}, {"kopya", false}, {"iade", 0},
                {"garanti", garanti}};
    }
    db_.q("UPDATE economy SET stat_chests=stat_chests+1 WHERE identity_id=?1").bind(1, c.id).run();
    quest_progress(c.id, "kasa", 1);
    tx.commit();
  }
  send(c, result);
  push_economy(c.id);
}

void AccountServer::do_yol_al(Client& c, const json& m) {
  auto s_level = protocol::int_of(m, "s");
  // A missing or unknown level leaves this null and gets the same answer as a level not reached
  // yet.
  const RoadStep* step = nullptr;
  for (auto& st : road())
    if (s_level && st.level == *s_level) step = &st;
  if (!step) return hata(c, "Bu seviyeye henüz ulaşmadın.");
  int level = 1;
  {
    auto s = db_.q("SELECT level FROM economy WHERE identity_id=?1");
    s.bind(1, c.id);
    if (s.step()) level = s.i32(0);
  }
  if (step->level > level) return hata(c, "Bu seviyeye henüz ulaşmadın.");
  json odul = {{"tur", step->tur}, {"n", 0}, {"kopya", false}};
  {
    Db::Tx tx(db_);
    // The claim is written before the reward. Its key is the identity and the level, so a second
    // claim inserts nothing and ends here, and a failed reward takes the claim back with it.
    db_.q("INSERT OR IGNORE INTO road_claim(identity_id, level, claimed_at) VALUES(?1, ?2, ?3)")
        .bind(1, c.id)
        .bind(2, step->level)
        .bind(3, now_s())
        .run();
    if (db_.changes() == 0) return hata(c, "Bu ödülü zaten aldın.");
    std::string ref = "yol " + std::to_string(step->level);
    if (step->tur == "elmas") {
      change_gems(c.id, step->n, "yol", ref);
      odul["n"] = step->n;
    } else if (step->tur == "kasa") {
      // The road gives the right to open a chest, not its content; do_kasa_ac() uses it up when
      // asked with `hak`.
      if (step->kasa == "altin")
        db_.q("UPDATE economy SET free_altin=free_altin+1 WHERE identity_id=?1").bind(1, c.id).run();
      else
        db_.q("UPDATE economy SET free_tahta=free_tahta+1 WHERE identity_id=?1").bind(1, c.id).run();
      odul["kasa"] = step->kasa;
      odul["n"] = 1;
    } else {
      odul["kat"] = step->kat;
      odul["id"] = step->id;
      if (owned(c.id).count(Catalog::owned_key(step->kat, step->id))) {
        // The step's item is the same for everyone, so the player may have got it elsewhere. Half
        // the catalog price is paid instead, rounded down: 375 gives 187.
        int back = Catalog::price(step->kat, step->id) / 2;
        change_gems(c.id, back, "yol_kopya", ref);
        odul["kopya"] = true;
        odul["n"] = back;
      } else {
        grant_item(c.id, step->kat, step->id, "yol");
      }
    }
    tx.commit();
  }
  send(c, {{"t", "yol_alindi"}, {"odul", odul}});
  push_economy(c.id);
}

void AccountServer::do_gorev_al(Client& c, const json& m) {
  auto i = protocol::int_of(m, "i");
  std::string day = day_of(now_s());
  auto today = todays_quests(c.id, day);
  // `i` is a position in today's list, so it is checked against the list's size before it is used.
  if (!i || *i < 0 || *i >= static_cast<int>(today.size())) return hata(c, "Bu görev henüz bitmedi.");
  // The list the player tapped may be yesterday's, or ordered otherwise: with its key, a claim
  // never pays another quest than the one shown.
  std::string k = protocol::text_of(m, "k");
  // A request without a key is taken by position alone. When the keys differ, the player also gets
  // the fresh record, so the next tap is on today's list.
  if (!k.empty() && k != today[*i]) {
    hata(c, "Görev listesi yenilendi.");
    return push_economy(c.id);
  }
  const params::Quest* q = nullptr;
  for (auto& x : params::QUESTS)
    if (x.key == today[*i]) q = &x;
  {
    Db::Tx tx(db_);
    // One statement tests and marks the claim, so a quest can't be paid twice. The goal comes from
    // the table of quests, not from the client.
    db_.q("UPDATE daily_quest SET claimed=1 WHERE identity_id=?1 AND day=?2 AND qkey=?3 AND claimed=0 AND progress>=?4")
        .bind(1, c.id)
        .bind(2, day)
        .bind(3, q->key)
        .bind(4, q->goal)
        .run();
    // Nothing changed means no progress row, too little progress or an earlier claim. The second
    // query just chooses the message.
    if (db_.changes() == 0) {
      auto s = db_.q("SELECT claimed FROM daily_quest WHERE identity_id=?1 AND day=?2 AND qkey=?3");
      s.bind(1, c.id).bind(2, day).bind(3, q->key);
      bool claimed = s.step() && s.i32(0) != 0;
      return hata(c, claimed ? "Bu ödülü zaten aldın." : "Bu görev henüz bitmedi.");
    }
    change_gems(c.id, q->reward, "gorev", std::string(q->key));
    tx.commit();
  }
  // `neden` is the finished text; `neden_k` carries the same sentence as a pattern with its
  // arguments kept apart.
  send(c, {{"t", "odul"}, {"elmas", q->reward}, {"neden", "Görev: " + std::string(q->name)},
           {"neden_k", json::array({json::array({"Görev: {0}", json::array({q->name})})})}});
  push_economy(c.id);
}

void AccountServer::do_basarim_al(Client& c, const json& m) {
  std::string k = protocol::text_of(m, "k");
  const params::Achievement* a = nullptr;
  for (auto& x : params::ACHIEVEMENTS)
    if (x.key == k) a = &x;
  if (!a) return hata(c, "Bu görev henüz bitmedi.");
  int matches = 0, wins = 0, level = 1;
  {
    auto s = db_.q("SELECT stat_matches, stat_wins, level FROM economy WHERE identity_id=?1");
    s.bind(1, c.id);
    if (s.step()) {
      matches = s.i32(0);
      wins = s.i32(1);
      level = s.i32(2);
    }
  }
  // This must stay the same as the mapping in achievements_json(), or the player could see a full
  // bar and still be refused.
  int progress = k.rfind("mac", 0) == 0 ? matches : k == "kazan10" ? wins : k == "sv10" ? level : friend_count(c.id);
  if (progress < a->goal) return hata(c, "Bu görev henüz bitmedi.");
  {
    Db::Tx tx(db_);
    // A first claim inserts the row. If it exists and is already claimed, the WHERE stops the
    // update, changes() gives 0 and no gems are paid.
    db_.q("INSERT INTO achievement(identity_id, akey, claimed) VALUES(?1, ?2, 1) "
          "ON CONFLICT(identity_id, akey) DO UPDATE SET claimed=1 WHERE claimed=0")
        .bind(1, c.id)
        .bind(2, k)
        .run();
    if (db_.changes() == 0) return hata(c, "Bu ödülü zaten aldın.");
    change_gems(c.id, a->reward, "basarim", k);
    tx.commit();
  }
  send(c, {{"t", "odul"}, {"elmas", a->reward}, {"neden", "Başarım: " + std::string(a->name)},
           {"neden_k", json::array({json::array({"Başarım: {0}", json::array({a->name})})})}});
  push_economy(c.id);
}

// ---- from the rooms -----------------------------------------------------------------------------

void AccountServer::match_over(const std::vector<MatchOutcome>& players, int humans) {
  int64_t t = now_s();
  std::string week = week_of(t);
  // With too few humans a match still brings XP, statistics and quest progress, but no gems and no
  // weekly points.
  bool paid = humans >= params::REWARD_MIN_HUMANS;
  for (auto& p : players) {
    // Players whose key leads to no registered account are passed over, and the rest are still
    // rewarded.
    auto id = id_of_key(p.account_key);
    if (!id) continue;
    auto who = ident(*id);
    if (!who || !who->registered) continue;
    int xp_gain = params::MATCH_XP + (p.won ? params::MATCH_WIN_XP : 0);
    int gems = paid ? params::MATCH_GEMS + (p.won ? params::MATCH_WIN_GEMS : 0) : 0;
    // A negative score counts as 0, so it can't eat into the points for playing and winning.
    int points = paid ? params::MATCH_POINTS + (p.won ? params::MATCH_WIN_POINTS : 0) + std::max(0, p.score) : 0;
    int new_level = 0;
    // Each player has a transaction and a try block of their own, so one failure is logged and the
    // others still get their rewards.
    try {
      Db::Tx tx(db_);
      int level = 1, xp = 0;
      {
        auto s = db_.q("SELECT level, xp_in FROM economy WHERE identity_id=?1");
        s.bind(1, *id);
        if (s.step()) {
          level = s.i32(0);
          xp = s.i32(1);
        }
      }
      xp += xp_gain;
      int before = level;
      // One match can bring several levels, and the rest carries over. If levels 3 and 4 needed
      // 100 and 120, 250 XP at level 3 would give level 5 with 30 left. xp_needed() must stay
      // above 0, or the loop wouldn't end.
      while (xp >= params::xp_needed(level)) {
        xp -= params::xp_needed(level);
        ++level;
      }
      // The note carries the level reached at the end, or 0 when the level didn't change.
      if (level != before) new_level = level;
      db_.q("UPDATE economy SET level=?2, xp_in=?3, stat_matches=stat_matches+1, stat_wins=stat_wins+?4 "
            "WHERE identity_id=?1")
          .bind(1, *id)
          .bind(2, level)
          .bind(3, xp)
          .bind(4, p.won ? 1 : 0)
          .run();
      if (gems > 0) change_gems(*id, gems, "mac", week);
      // reached_at moves with each gain, so it holds the time at which the present total was
      // reached.
      if (points > 0)
        db_.q("INSERT INTO weekly_score(week, identity_id, points, reached_at) VALUES(?1, ?2, ?3, ?4) "
              "ON CONFLICT(week, identity_id) DO UPDATE SET points=points+?3, reached_at=?4")
            .bind(1, week)
            .bind(2, *id)
            .bind(3, points)
            .bind(4, t)
            .run();
      quest_progress(*id, "mac", 1);
      if (p.won) quest_progress(*id, "kazan", 1);
      json note = {{"t", "mac_odul"}, {"xp", xp_gain}, {"elmas", gems}, {"seviye_atladi", new_level}};
      // As with gifts, the note is stored for a player who is offline and pushed after the commit
      // to one who is online.
      if (!online(*id))
        db_.q("INSERT INTO notice(identity_id, payload, created_at) VALUES(?1, ?2, ?3)")
            .bind(1, *id)
            .bind(2, note.dump())
            .bind(3, t)
            .run();
      tx.commit();
      if (online(*id)) {
        push(*id, note);
        push_economy(*id);
      }
    } catch (const std::exception& e) {
      log_line(std::string("match reward failed: ") + e.what());
    }
  }
}

void AccountServer::call_made(const std::string& caller_key) {
  auto id = id_of_key(caller_key);
  // The identity must exist because the progress row refers to it and the insert would otherwise
  // fail. Being registered isn't asked for, so a guest's calls count as well.
  if (!id || !ident(*id)) return;
  quest_progress(*id, "ara", 1);
}

}  // namespace volkaro::server::account
