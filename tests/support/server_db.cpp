/*
 * Opens the server's SQLite file anew for each call, runs one prepared statement with ?1 bound,
 * and closes it again. The account setters build their SQL and hand it to sql(); query_int does
 * its own stepping because it needs a row. No connection outlives a call, so the server can go on
 * using the file in between.
 */
#include "tests/support/server_db.h"

#include <algorithm>

#include <sqlite3.h>

namespace volkaro::test {

namespace {

// An open connection that waits for the server's own writes.
struct Db {
  sqlite3* db = nullptr;
  explicit Db(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
      // SQLite usually hands back a handle even when opening fails, and it has to be closed too.
      // Null then tells the callers that there is no database.
      sqlite3_close(db);
      db = nullptr;
      return;
    }
    // A locked database is retried for up to 5000 ms before the statement fails as busy.
    sqlite3_busy_timeout(db, 5000);
  }
  ~Db() {
    if (db) sqlite3_close(db);
  }
};

}  // namespace

std::string account_db_path(const ServerProcess& server) { return server.data_dir() + "/hesaplar.db"; }

bool sql(const ServerProcess& server, const std::string& statement, const std::string& text_param,
         std::string* error) {
  Db d(account_db_path(server));
  if (!d.db) {
    if (error) *error = "cannot open " + account_db_path(server);
    return false;
  }
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(d.db, statement.c_str(), -1, &s, nullptr) != SQLITE_OK) {
    if (error) *error = sqlite3_errmsg(d.db);
    return false;
  }
  sqlite3_bind_text(s, 1, text_param.c_str(), -1, SQLITE_TRANSIENT);
  // Only SQLITE_DONE counts, so a statement that yields a row is reported as failed.
  const bool ok = sqlite3_step(s) == SQLITE_DONE;
  if (!ok && error) *error = sqlite3_errmsg(d.db);
  sqlite3_finalize(s);
  return ok;
}

// Replaces the amount, it does not add to it. An unknown handle matches no row and still returns
// true, since an UPDATE that changes nothing also ends in SQLITE_DONE.
bool give_gems(const ServerProcess& server, const std::string& handle, int gems) {
  return sql(server,
             "UPDATE economy SET gems=" + std::to_string(gems) +
                 " WHERE identity_id=(SELECT id FROM identity WHERE handle=?1)",
             handle);
}

bool set_level(const ServerProcess& server, const std::string& handle, int level) {
  return sql(server,
             "UPDATE economy SET level=" + std::to_string(level) +
                 " WHERE identity_id=(SELECT id FROM identity WHERE handle=?1)",
             handle);
}

namespace {
// Keys and ids spliced into a statement: plain words only (the one parameter is the handle).
bool plain(const std::string& w) {
  // "win_3" passes; an empty word, "Win" and "a'b" are refused, so no quote can end the SQL
  // literal early.
  return !w.empty() && std::all_of(w.begin(), w.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}
}  // namespace

bool set_quest_progress(const ServerProcess& server, const std::string& handle, const std::string& qkey,
                        int progress) {
  if (!plain(qkey)) return false;
  const std::string n = std::to_string(progress);
  // The shift sets the day: 21:30 UTC becomes 00:30 of the next day. A row already there for that
  // day and key has its progress overwritten.
  return sql(server,
             "INSERT INTO daily_quest(identity_id, day, qkey, progress) VALUES((SELECT id FROM identity WHERE "
             "handle=?1), date('now', '+3 hours'), '" + qkey + "', " + n +
                 ") ON CONFLICT(identity_id, day, qkey) DO UPDATE SET progress=" + n,
             handle);
}

bool give_item(const ServerProcess& server, const std::string& handle, const std::string& kat,
               const std::string& id) {
  if (!plain(kat) || !plain(id)) return false;
  // Selecting from `identity` inserts nothing for an unknown handle, and OR IGNORE passes over a
  // row that breaks a uniqueness constraint; both still return true.
  return sql(server,
             "INSERT OR IGNORE INTO owned_item(identity_id, kat, item, source, acquired_at) SELECT id, '" + kat +
                 "', '" + id + "', 'test', 0 FROM identity WHERE handle=?1",
             handle);
}

std::int64_t query_int(const ServerProcess& server, const std::string& statement, const std::string& text_param) {
  Db d(account_db_path(server));
  // Stays -1 when opening, preparing or stepping gives no row, so a stored -1 looks the same to
  // the caller.
  std::int64_t v = -1;
  if (!d.db) return v;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(d.db, statement.c_str(), -1, &s, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(s, 1, text_param.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(s) == SQLITE_ROW) v = sqlite3_column_int64(s, 0);
  }
  sqlite3_finalize(s);
  return v;
}

}  // namespace volkaro::test
