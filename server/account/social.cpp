// Friends, requests, invitations, blocks, reports, the active players and the leaderboard.
// Other players are named by handle only and every relation is checked here.
#include <algorithm>

#include "server/account/account_server.h"
#include "server/account/params.h"
#include "server/account/util.h"
#include "server/log.h"
#include "server/text.h"

namespace volkaro::server::account {

namespace {

// The handlers that read the "handle" field go through this, so every lookup among them uses the
// same cleaned form.
std::string handle_field(const json& m) { return clean_handle(protocol::text_of(m, "handle")); }

}  // namespace

// A friendship is one row per pair with the smaller id in a_id, so the pair is sorted before the
// lookup: friends(7, 3) and friends(3, 7) both look for (3, 7). Any code that reads or deletes a
// single pair must sort it the same way, or it will miss the row.
bool AccountServer::friends(int64_t a, int64_t b) {
  auto s = db_.q("SELECT 1 FROM friendship WHERE a_id=?1 AND b_id=?2");
  s.bind(1, std::min(a, b)).bind(2, std::max(a, b));
  return s.step();
}

// One-way: true only when owner blocked target. Callers that care about both directions have to
// ask twice with the arguments swapped.
bool AccountServer::blocks(int64_t owner, int64_t target) {
  auto s = db_.q("SELECT 1 FROM block WHERE owner_id=?1 AND target_id=?2");
  s.bind(1, owner).bind(2, target);
  return s.step();
}

// The player may stand on either side of the sorted pair, so both columns are matched; ?1 appears
// twice but is bound once.
int AccountServer::friend_count(int64_t id) {
  auto s = db_.q("SELECT COUNT(*) FROM friendship WHERE a_id=?1 OR b_id=?1");
  s.bind(1, id);
  return s.step() ? s.i32(0) : 0;
}

std::vector<int64_t> AccountServer::friend_ids(int64_t id) {
  std::vector<int64_t> out;
  // Each half covers one side of the sorted pair and returns the opposite column, so the player's
  // own id does not come back as a friend.
  auto s = db_.q("SELECT b_id FROM friendship WHERE a_id=?1 UNION SELECT a_id FROM friendship WHERE b_id=?1");
  s.bind(1, id);
  while (s.step()) out.push_back(s.i64(0));
  return out;
}

void AccountServer::push_liste_to_friends(int64_t id) {
  for (auto f : friend_ids(id))
    if (online(f)) push(f, liste(f));
}

// Returns a corrected copy and leaves the entry in presence_ as it was. A player without an entry
// gets a default Presence.
AccountServer::Presence AccountServer::presence_of(int64_t id) {
  Presence p;
  auto it = presence_.find(id);
  if (it != presence_.end()) p = it->second;
  // A room is shown only while the player really has a seat there.
  if (!p.room.empty()) {
    // Without a rooms_ object no seat can be confirmed, so the room is dropped just as when the
    // player has left it. When there is a seat, its value replaces the stored oyun flag.
    auto seat = rooms_ ? rooms_->seat_of(key_of(id), p.room) : std::nullopt;
    if (!seat) {
      p.room.clear();
      p.oyun = false;
    } else {
      p.oyun = *seat;
    }
  }
  return p;
}

// Builds the full friends message: friends by handle, then incoming and outgoing requests, oldest
// first. Handlers that change a relation send it whole instead of a difference, so a client can
// simply replace what it has.
json AccountServer::liste(int64_t id) {
  json fr = json::array(), in = json::array(), out = json::array();
  std::vector<std::pair<int64_t, std::string>> rows;
  {
    // The CASE picks the other end of the pair: for id 7, row (3, 7) gives 3 and row (7, 9) gives
    // 9.
    auto s = db_.q("SELECT i.id, i.handle FROM friendship f JOIN identity i ON i.id = "
                   "CASE WHEN f.a_id=?1 THEN f.b_id ELSE f.a_id END WHERE f.a_id=?1 OR f.b_id=?1 ORDER BY i.handle");
    s.bind(1, id);
    while (s.step()) rows.emplace_back(s.i64(0), s.text(1));
  }
  for (auto& [fid, h] : rows) {
    bool on = online(fid);
    // Presence is looked up only for friends who are online; the others are sent with an empty
    // room and oyun false, whatever presence_ still holds for them.
    Presence p = on ? presence_of(fid) : Presence{};
    fr.push_back({{"handle", h}, {"name", h}, {"online", on}, {"room", on ? p.room : ""}, {"oyun", on && p.oyun}});
  }
  {
    auto s = db_.q("SELECT i.handle FROM friend_request r JOIN identity i ON i.id=r.from_id WHERE r.to_id=?1 "
                   "ORDER BY r.created_at");
    s.bind(1, id);
    while (s.step()) in.push_back({{"handle", s.text(0)}, {"name", s.text(0)}});
  }
  {
    auto s = db_.q("SELECT i.handle FROM friend_request r JOIN identity i ON i.id=r.to_id WHERE r.from_id=?1 "
                   "ORDER BY r.created_at");
    s.bind(1, id);
    while (s.step()) out.push_back({{"handle", s.text(0)}, {"name", s.text(0)}});
  }
  return {{"t", "liste"}, {"friends", fr}, {"incoming", in}, {"outgoing", out}};
}

json AccountServer::engeller(int64_t id) {
  json liste = json::array(), misafir = json::array();
  // The LEFT JOIN keeps blocks whose target has no identity row. An inner join would hide them
  // from the owner, who could then not lift them.
  auto s = db_.q("SELECT b.k, b.target_name, i.handle FROM block b LEFT JOIN identity i ON i.id=b.target_id "
                 "WHERE b.owner_id=?1 ORDER BY b.k");
  s.bind(1, id);
  while (s.step()) {
    // Targets with a handle are listed by it. The rest go out with the stored name and the row key
    // k, which do_engel_kaldir accepts in place of a handle.
    if (!s.is_null(2) && !s.text(2).empty())
      liste.push_back(s.text(2));
    else
      misafir.push_back({{"ad", s.text(1)}, {"k", s.i64(0)}});
  }
  return {{"t", "engeller"}, {"liste", liste}, {"misafir", misafir}};
}

// The block, the end of the friendship and the removal of requests in both directions commit
// together, so nobody is left both blocked and befriended. Only the target is pushed a new list
// here; the caller has to update the owner.
void AccountServer::make_block(int64_t owner, int64_t target) {
  Db::Tx tx(db_);
  db_.q("INSERT OR IGNORE INTO block(owner_id, target_id, created_at) VALUES(?1, ?2, ?3)")
      .bind(1, owner)
      .bind(2, target)
      .bind(3, now_s())
      .run();
  db_.q("DELETE FROM friendship WHERE a_id=?1 AND b_id=?2").bind(1, std::min(owner, target)).bind(2, std::max(owner, target)).run();
  db_.q("DELETE FROM friend_request WHERE (from_id=?1 AND to_id=?2) OR (from_id=?2 AND to_id=?1)")
      .bind(1, owner)
      .bind(2, target)
      .run();
  tx.commit();
  // Pushed after the commit, so the list is built from the stored result.
  if (online(target)) push(target, liste(target));
}

// When either list has no room left, `c` is told whose it is.
bool AccountServer::lists_full(Client& c, int64_t other) {
  // The comparison is >=, so a player with 200 friends is refused and one with 199 can still take
  // the last place.
  if (friend_count(c.id) >= params::FRIEND_CAP) {
    hata(c, "Arkadaş listen dolu.");
    return true;
  }
  if (friend_count(other) >= params::FRIEND_CAP) {
    auto who = ident(other);
    hata(c, "@{0} kullanıcısının arkadaş listesi dolu.", {who ? who->handle : ""});
    return true;
  }
  return false;
}

// Every friendship is made here. Both counts are read in the transaction that writes it, so
// no other acceptance can take the last place between the check and the write.
bool AccountServer::befriend(Client& c, int64_t other) {
  Db::Tx tx(db_);
  if (lists_full(c, other)) return false;
  // Both directions are cleared, since each player may have asked the other; a leftover request
  // would still show up in their lists after they became friends.
  db_.q("DELETE FROM friend_request WHERE (from_id=?1 AND to_id=?2) OR (from_id=?2 AND to_id=?1)")
      .bind(1, c.id)
      .bind(2, other)
      .run();
  // Inserting an existing pair is ignored instead of failing, so accepting twice does no harm.
  db_.q("INSERT OR IGNORE INTO friendship(a_id, b_id, created_at) VALUES(?1, ?2, ?3)")
      .bind(1, std::min(c.id, other))
      .bind(2, std::max(c.id, other))
      .bind(3, now_s())
      .run();
  tx.commit();
  return true;
}

// Sends a friend request, or completes the friendship when the other player has already asked. The
// order of the checks matters: the cheap ones come first, and what is told about the target
// depends on the block check further down.
void AccountServer::do_istek(Client& c, const json& m) {
  std::string h = handle_field(m);
  if (h.empty()) return hata(c, "Önce arkadaşının kullanıcı adını yaz.");
  auto me = ident(c.id);
  if (h == me->handle) return hata(c, "Kendine istek gönderemezsin.");
  if (auto e = handle_error(h)) return hata(c, *e);
  // Empty, own and malformed handles are refused before this and do not use up the hourly
  // allowance. Lookups of unknown handles do.
  if (limited("istek:" + std::to_string(c.id), params::REQUESTS_PER_HOUR, 3600)) return hata(c, "Çok hızlı denedin, biraz bekle.");
  auto target = id_by_handle(h);
  if (!target) return hata(c, "Kullanıcı bulunamadı.");
  if (friends(c.id, *target)) return hata(c, "Zaten arkadaşsınız.");
  if (blocks(c.id, *target)) return hata(c, "Önce engeli kaldır.");
  {
    auto s = db_.q("SELECT 1 FROM friend_request WHERE from_id=?1 AND to_id=?2");
    s.bind(1, c.id).bind(2, *target);
    if (s.step()) return hata(c, "Zaten istek gönderdin.");
  }
  // The sender's own full list is reported before the target's block is looked at, so this answer
  // is the same with or without a block. The target's full list is only reported after the block
  // branch.
  if (friend_count(c.id) >= params::FRIEND_CAP) return hata(c, "Arkadaş listen dolu.");
  // A player who blocked the sender never hears of the request; the sender sees the usual answer.
  if (blocks(*target, c.id)) {
    bilgi(c, "İstek gönderildi.");
    return send(c, liste(c.id));
  }
  bool they_asked = false;
  {
    auto s = db_.q("SELECT 1 FROM friend_request WHERE from_id=?2 AND to_id=?1");
    s.bind(1, c.id).bind(2, *target);
    they_asked = s.step();
  }
  if (they_asked) {
    // Two crossing requests count as an acceptance. On false, befriend has already told the client
    // why, so nothing more is sent.
    if (!befriend(c, *target)) return;
    send(c, liste(c.id));
    push(*target, liste(*target));
    return;
  }
  // A full list takes no new requests: none could be accepted while it stays full.
  if (lists_full(c, *target)) return;
  // A plain INSERT is enough here: the checks above have ruled out a request in either direction.
  db_.q("INSERT INTO friend_request(from_id, to_id, created_at) VALUES(?1, ?2, ?3)")
      .bind(1, c.id)
      .bind(2, *target)
      .bind(3, now_s())
      .run();
  bilgi(c, "İstek gönderildi.");
  send(c, liste(c.id));
  push(*target, {{"t", "istek_geldi"}, {"handle", me->handle}});
  push(*target, liste(*target));
}

// Only a request from the named player to the caller counts. The caller's own outgoing request
// cannot be accepted from this side.
void AccountServer::do_kabul(Client& c, const json& m) {
  auto other = id_by_handle(handle_field(m));
  bool pending = false;
  if (other) {
    auto s = db_.q("SELECT 1 FROM friend_request WHERE from_id=?1 AND to_id=?2");
    s.bind(1, *other).bind(2, c.id);
    pending = s.step();
  }
  if (!pending) return hata(c, "Bekleyen bir istek yok.");
  // A refused acceptance leaves the request waiting, for when a place is free again.
  if (!befriend(c, *other)) return;
  send(c, liste(c.id));
  push(*other, liste(*other));
  push_economy(c.id);
}

// Deletes the request in either direction, so the same message refuses an incoming request and
// withdraws an outgoing one. An unknown handle changes nothing and the caller just gets the
// current list.
void AccountServer::do_reddet(Client& c, const json& m) {
  auto other = id_by_handle(handle_field(m));
  if (other)
    db_.q("DELETE FROM friend_request WHERE (from_id=?1 AND to_id=?2) OR (from_id=?2 AND to_id=?1)")
        .bind(1, c.id)
        .bind(2, *other)
        .run();
  send(c, liste(c.id));
  if (other) push(*other, liste(*other));
}

void AccountServer::do_sil(Client& c, const json& m) {
  auto other = id_by_handle(handle_field(m));
  if (other)
    db_.q("DELETE FROM friendship WHERE a_id=?1 AND b_id=?2").bind(1, std::min(c.id, *other)).bind(2, std::max(c.id, *other)).run();
  send(c, liste(c.id));
  if (other) push(*other, liste(*other));
}

// Every failed condition gets the same answer, so the sender cannot tell a block from a friend who
// is offline or a room that does not fit.
void AccountServer::do_davet(Client& c, const json& m) {
  auto other = id_by_handle(handle_field(m));
  std::string oda = protocol::text_of(m, "oda");
  bool ok = other && friends(c.id, *other) && online(*other) && !blocks(c.id, *other) && !blocks(*other, c.id) &&
            valid_room_code(oda);
  // The room must be the one the sender really sits in.
  if (ok) {
    auto seat = rooms_ ? rooms_->seat_of(key_of(c.id), oda) : std::nullopt;
    ok = seat.has_value();
  }
  // Counted per sender and receiver, one invitation in 5 seconds; friends can be invited one after
  // another without waiting. Since ok is tested first, a refused invitation does not start the
  // gap.
  if (ok && limited("davet:" + std::to_string(c.id) + ">" + std::to_string(*other), 1, params::INVITE_GAP_S))
    return hata(c, "Çok hızlı denedin, biraz bekle.");
  if (!ok) return hata(c, "Davet gönderilemedi.");
  auto me = ident(c.id);
  bilgi(c, "Davet gönderildi.");
  push(*other, {{"t", "davet_geldi"}, {"handle", me->handle}, {"name", me->handle}, {"oda", oda}});
}

void AccountServer::do_engelle(Client& c, const json& m) {
  auto other = id_by_handle(handle_field(m));
  if (!other) return hata(c, "Kullanıcı bulunamadı.");
  // Blocking oneself gets the same answer as an unknown handle.
  if (*other == c.id) return hata(c, "Kullanıcı bulunamadı.");
  make_block(c.id, *other);
  send(c, engeller(c.id));
  send(c, liste(c.id));
}

void AccountServer::do_engel_kaldir(Client& c, const json& m) {
  // A row key takes precedence over a handle. The owner_id condition is what limits the delete to
  // the caller's own blocks, because k comes from the client.
  if (auto k = protocol::int_of(m, "k")) {
    db_.q("DELETE FROM block WHERE k=?1 AND owner_id=?2").bind(1, int64_t{*k}).bind(2, c.id).run();
  } else if (auto other = id_by_handle(handle_field(m))) {
    db_.q("DELETE FROM block WHERE owner_id=?1 AND target_id=?2").bind(1, c.id).bind(2, *other).run();
  }
  send(c, engeller(c.id));
}

void AccountServer::do_sikayet(Client& c, const json& m) {
  static const std::set<std::string> reasons = {"kufur", "taciz", "hile", "uygunsuz_ad", "diger"};
  const std::string neden = protocol::text_of(m, "neden");
  // An unknown reason is dropped without an answer and before the limiter, so it does not count as
  // a report.
  if (!reasons.count(neden)) return;
  std::string hedef = clean_shown(protocol::text_of(m, "hedef"), 40);
  std::string oda = protocol::text_of(m, "oda");
  // A bad room code is blanked instead of rejecting the report.
  if (!valid_room_code(oda)) oda.clear();
  if (limited("sikayet:" + std::to_string(c.id), params::REPORTS_PER_HOUR, 3600)) return;
  auto target = id_by_handle(clean_handle(hedef));
  auto s = db_.q("INSERT INTO report(reporter_id, target_id, target_text, room, reason, channel, created_at) "
                 "VALUES(?1, ?2, ?3, ?4, ?5, 'hesap', ?6)");
  s.bind(1, c.id);
  // The reported text need not match a known handle. The report is then stored with a null
  // target_id, and the text in hedef is what remains to identify the player.
  if (target) s.bind(2, *target); else s.bind_null(2);
  s.bind(3, hedef).bind(4, oda).bind(5, neden).bind(6, now_s()).run();
}

// Suggests players the caller has no relation with yet. An unregistered caller gets an empty list,
// not an error.
void AccountServer::do_aktifler(Client& c) {
  json out = json::array();
  auto me = ident(c.id);
  if (me && me->registered) {
    int64_t t = now_s();
    std::vector<std::pair<int64_t, int64_t>> cand;  // last activity, id
    for (auto& [id, p] : presence_)
      if (id != c.id && (online(id) || t - p.last_active <= params::ACTIVE_RECENT_S)) cand.emplace_back(p.last_active, id);
    // Sorting through reverse iterators puts the latest activity first; equal times are ordered by
    // the higher id.
    std::sort(cand.rbegin(), cand.rend());
    for (auto& [when, id] : cand) {
      // The cap counts accepted entries, not candidates, so skipped friends or blocked players do
      // not shorten the list while others remain.
      if (static_cast<int>(out.size()) >= params::ACTIVE_LIST) break;
      auto who = ident(id);
      if (!who || !who->registered) continue;
      if (friends(c.id, id) || blocks(c.id, id) || blocks(id, c.id)) continue;
      auto s = db_.q("SELECT 1 FROM friend_request WHERE (from_id=?1 AND to_id=?2) OR (from_id=?2 AND to_id=?1)");
      s.bind(1, c.id).bind(2, id);
      if (s.step()) continue;
      bool oyunda = online(id) && !presence_of(id).room.empty();
      out.push_back({{"handle", who->handle}, {"name", who->handle}, {"oyunda", oyunda}});
    }
  }
  send(c, {{"t", "aktifler"}, {"liste", out}});
}

// When a week is over, its top players get a gift chest: once per week, also across restarts
// (the week is marked in the same transaction as the grants).
void AccountServer::reward_finished_week() {
  int64_t t = now_s();
  // Seven days back from now always falls in the week before the current one, whichever day this
  // runs.
  std::string week = week_of(t - 7 * 86400);
  std::vector<int64_t> winners;
  {
    Db::Tx tx(db_);
    {
      auto done = db_.q("SELECT 1 FROM weekly_reward WHERE week=?1");
      done.bind(1, week);
      if (done.step()) return;
    }
    {
      auto s = db_.q("SELECT w.identity_id FROM weekly_score w JOIN identity i ON i.id=w.identity_id WHERE "
                     "w.week=?1 AND i.registered=1 AND w.points>0 ORDER BY w.points DESC, w.reached_at ASC LIMIT ?2");
      s.bind(1, week).bind(2, params::WEEKLY_TOP_GIFT);
      while (s.step()) winners.push_back(s.i64(0));
    }
    for (int64_t id : winners)
      db_.q("UPDATE economy SET gift_chests=gift_chests+1 WHERE identity_id=?1").bind(1, id).run();
    // The week is marked even when nobody scored, so an empty week is not examined again.
    db_.q("INSERT INTO weekly_reward(week, granted_at) VALUES(?1, ?2)").bind(1, week).bind(2, t).run();
    tx.commit();
  }
  // Clients are told only after the commit, so they never see a chest that was not stored.
  for (int64_t id : winners)
    if (online(id)) push_economy(id);
}

void AccountServer::do_liderlik(Client& c) {
  std::string week = week_of(now_s());
  json liste = json::array();
  int my_rank = 0, my_points = 0;
  {
    auto s = db_.q("SELECT w.identity_id, w.points, i.handle, e.level FROM weekly_score w JOIN identity i ON "
                   "i.id=w.identity_id JOIN economy e ON e.identity_id=w.identity_id WHERE w.week=?1 AND "
                   "i.registered=1 AND w.points>0 ORDER BY w.points DESC, w.reached_at ASC");
    s.bind(1, week);
    // Equal points share a place ("1, 1, 3"); within a place the one who got there first is listed
    // first.
    int rank = 0, count = 0, last_points = -1;
    while (s.step()) {
      ++count;
      const int points = s.i32(1);
      // With points 30, 30, 20 the ranks are 1, 1, 3: rank takes the running count only when the
      // points change. Starting last_points at -1 makes the first row count as a change, since the
      // query returns only points above 0.
      if (points != last_points) rank = count;
      last_points = points;
      int64_t id = s.i64(0);
      if (id == c.id) {
        my_rank = rank;
        my_points = s.i32(1);
      }
      // Past the 50 listed rows the loop goes on only until the caller's own rank is known. A
      // caller without points this week keeps rank 0 and the whole result is read.
      if (count <= params::LEADERBOARD_SIZE)
        liste.push_back({{"sira", rank}, {"ad", s.text(2)}, {"handle", s.text(2)}, {"puan", s.i32(1)},
                         {"seviye", s.i32(3)}, {"cevrimici", online(id)}});
      else if (my_rank)
        break;
    }
  }
  json aktif = json::array();
  int aktif_sayi = 0;
  for (auto& [id, conns] : by_id_) {
    auto who = ident(id);
    if (!who || !who->registered) continue;
    // Counted before the size cap and the block check, so the number can exceed the list: with 60
    // registered players connected it says 60 while at most 50 are listed. That is also why a full
    // list continues the loop instead of ending it.
    ++aktif_sayi;
    if (static_cast<int>(aktif.size()) >= params::LEADERBOARD_SIZE) continue;
    if (id != c.id && (blocks(c.id, id) || blocks(id, c.id))) continue;
    // A player without an economy row is shown at level 1.
    int level = 1;
    {
      auto s = db_.q("SELECT level FROM economy WHERE identity_id=?1");
      s.bind(1, id);
      if (s.step()) level = s.i32(0);
    }
    aktif.push_back({{"handle", who->handle}, {"ad", who->handle}, {"seviye", level},
                     {"oyunda", !presence_of(id).room.empty()}, {"ben", id == c.id}});
  }
  send(c, {{"t", "liderlik"}, {"liste", liste}, {"benim_sira", my_rank}, {"benim_puan", my_points},
           {"aktif_sayi", aktif_sayi}, {"aktif", aktif}});
}

}  // namespace volkaro::server::account
