/*
 * Turns SQLite's C calls into statement and transaction objects that report failed preparations,
 * steps and fixed SQL as exceptions. Opening sets up the one connection and then runs the schema
 * steps the database still lacks, each in a transaction of its own. After that, callers take a
 * statement from the cache, bind it, step through it and let it go, which resets it for the next
 * caller. Statements belong to the connection object and are finalized with it; a statement handle
 * only borrows one. Changes that must stand or fall together go inside a transaction object, which
 * undoes them unless it is committed.
 */
#include "server/account/db.h"

#include <stdexcept>
#include <vector>

namespace volkaro::server::account {

namespace {

// Each step moves the schema one version on; a database is brought up to the last one at open.
// Steps are never edited once shipped: a change is a new step.
const std::vector<const char*> MIGRATIONS = {
    R"(
CREATE TABLE identity(
  id INTEGER PRIMARY KEY,
  registered INTEGER NOT NULL DEFAULT 0,
  handle TEXT UNIQUE CHECK(handle IS NULL OR length(handle) BETWEEN 3 AND 16),
  email TEXT UNIQUE,
  email_verified INTEGER NOT NULL DEFAULT 0,
  email_pending TEXT,
  pass_hash TEXT,
  lang TEXT NOT NULL DEFAULT 'tr',
  look_json TEXT,
  handle_changed_at INTEGER,
  created_at INTEGER NOT NULL,
  last_seen INTEGER NOT NULL,
  banned_until INTEGER,
  ban_text TEXT);
CREATE TABLE session(
  token_hash BLOB PRIMARY KEY,
  identity_id INTEGER REFERENCES identity(id) ON DELETE SET NULL,
  kind TEXT NOT NULL CHECK(kind IN ('guest','login')),
  created_at INTEGER NOT NULL,
  last_seen INTEGER NOT NULL,
  revoked_at INTEGER,
  revoke_reason TEXT);
CREATE INDEX session_identity ON session(identity_id);
CREATE TABLE email_code(
  id INTEGER PRIMARY KEY,
  identity_id INTEGER NOT NULL REFERENCES identity(id) ON DELETE CASCADE,
  purpose TEXT NOT NULL CHECK(purpose IN ('verify','reset')),
  email TEXT NOT NULL,
  code_hash BLOB NOT NULL,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  used_at INTEGER);
CREATE TABLE friend_request(
  from_id INTEGER NOT NULL REFERENCES identity(id) ON DELETE CASCADE,
  to_id INTEGER NOT NULL REFERENCES identity(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  PRIMARY KEY(from_id, to_id));
CREATE TABLE friendship(
  a_id INTEGER NOT NULL REFERENCES identity(id) ON DELETE CASCADE,
  b_id INTEGER NOT NULL REFERENCES identity(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  PRIMARY KEY(a_id, b_id), CHECK(a_id < b_id));
CREATE TABLE block(
  k INTEGER PRIMARY KEY,
  owner_id INTEGER NOT NULL REFERENCES identity(id) ON DELETE CASCADE,
  target_id INTEGER REFERENCES identity(id) ON DELETE CASCADE,
  target_name TEXT,
  target_key TEXT,
  created_at INTEGER NOT NULL,
  UNIQUE(owner_id, target_id));
CREATE TABLE report(
  id INTEGER PRIMARY KEY,
  reporter_id INTEGER REFERENCES identity(id) ON DELETE SET NULL,
  target_id INTEGER REFERENCES identity(id) ON DELETE SET NULL,
  target_text TEXT,
  room TEXT,
  reason TEXT CHECK(reason IN ('kufur','taciz','hile','uygunsuz_ad','diger')),
  channel TEXT,
  created_at INTEGER NOT NULL);
CREATE TABLE economy(
  identity_id INTEGER PRIMARY KEY REFERENCES identity(id) ON DELETE CASCADE,
  gems INTEGER NOT NULL DEFAULT 0 CHECK(gems >= 0),
  level INTEGER NOT NULL DEFAULT 1,
  xp_in INTEGER NOT NULL DEFAULT 0,
  streak INTEGER NOT NULL DEFAULT 0,
  last_daily TEXT,
  gift_day TEXT,
  gifts_sent INTEGER NOT NULL DEFAULT 0,
  gift_chests INTEGER NOT NULL DEFAULT 0,
  free_tahta INTEGER NOT NULL DEFAULT 0,
  free_altin INTEGER NOT NULL DEFAULT 0,
  stat_matches INTEGER NOT NULL DEFAULT 0,
  stat_wins INTEGER NOT NULL DEFAULT 0,
  stat_chests INTEGER NOT NULL DEFAULT 0,
  wish_seen_day TEXT);
CREATE TABLE owned_item(
  identity_id INTEGER NOT NULL REFERENCES identity(id) ON DELETE CASCADE,
  kat TEXT NOT NULL, item TEXT NOT NULL, source TEXT, acquired_at INTEGER,
  PRIMARY KEY(identity_id, kat, item));
CREATE TABLE wish(
  identity_id INTEGER NOT NULL REFERENCES identity(id) ON DELETE CASCADE,
  kat TEXT NOT NULL, item TEXT NOT NULL, added_at INTEGER,
  PRIMARY KEY(identity_id, kat, item));
CREATE TABLE pity(
  identity_id INTEGER NOT NULL REFERENCES identity(id) ON DELETE CASCADE,
  kind TEXT NOT NULL, left_n INTEGER NOT NULL,
  PRIMARY KEY(identity_id, kind));
CREATE TABLE daily_quest(
  identity_id INTEGER NOT NULL REFERENCES identity(id) ON DELETE CASCADE,
  day TEXT NOT NULL, qkey TEXT NOT NULL,
  progress INTEGER NOT NULL DEFAULT 0, claimed INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(identity_id, day, qkey));
CREATE TABLE achievement(
  identity_id INTEGER NOT NULL REFERENCES identity(id) ON DELETE CASCADE,
  akey TEXT NOT NULL, claimed INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(identity_id, akey));
CREATE TABLE road_claim(
  identity_id INTEGER NOT NULL REFERENCES identity(id) ON DELETE CASCADE,
  level INTEGER NOT NULL, claimed_at INTEGER,
  PRIMARY KEY(identity_id, level));
CREATE TABLE weekly_score(
  week TEXT NOT NULL,
  identity_id INTEGER NOT NULL REFERENCES identity(id) ON DELETE CASCADE,
  points INTEGER NOT NULL DEFAULT 0,
  reached_at INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(week, identity_id));
CREATE TABLE ledger(
  id INTEGER PRIMARY KEY,
  identity_id INTEGER,
  delta INTEGER NOT NULL,
  balance_after INTEGER NOT NULL,
  reason TEXT NOT NULL,
  ref TEXT,
  at INTEGER NOT NULL);
CREATE TABLE moderation(
  id INTEGER PRIMARY KEY,
  identity_id INTEGER REFERENCES identity(id) ON DELETE CASCADE,
  kind TEXT CHECK(kind IN ('yasak','uyari','ad')),
  text TEXT, created_at INTEGER, until INTEGER, delivered_at INTEGER);
CREATE TABLE notice(
  id INTEGER PRIMARY KEY,
  identity_id INTEGER NOT NULL REFERENCES identity(id) ON DELETE CASCADE,
  payload TEXT NOT NULL,
  created_at INTEGER NOT NULL);
CREATE TABLE handle_history(
  old_handle TEXT PRIMARY KEY,
  identity_id INTEGER,
  changed_at INTEGER,
  reserved_until INTEGER);
CREATE TABLE outbox(
  id INTEGER PRIMARY KEY, to_addr TEXT NOT NULL, subject TEXT NOT NULL, file TEXT NOT NULL,
  created_at INTEGER NOT NULL);
)",
    // The weeks whose leaderboard prizes were handed out (each exactly once).
    R"(
CREATE TABLE weekly_reward(
  week TEXT PRIMARY KEY,
  granted_at INTEGER NOT NULL);
)",
};

// Rows and completion count as success beside SQLITE_OK, so a step's result could be passed here
// too. The message must be read before another call on the connection replaces it.
void check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

}  // namespace

Stmt& Stmt::bind(int i, int64_t v) {
  sqlite3_bind_int64(s_, i, v);
  return *this;
}
// The length is passed along, so the view need not end in a null byte. SQLITE_TRANSIENT makes
// SQLite take its own copy, which is why a temporary string may be bound and be gone before the
// statement runs.
Stmt& Stmt::bind(int i, std::string_view v) {
  sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  return *this;
}
Stmt& Stmt::bind_blob(int i, std::string_view v) {
  sqlite3_bind_blob(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  return *this;
}
Stmt& Stmt::bind_null(int i) {
  sqlite3_bind_null(s_, i);
  return *this;
}
// A false return means the statement ran to its end, not that it failed; an UPDATE that matched
// nothing also ends this way, and callers ask changes() for the difference.
bool Stmt::step() {
  int rc = sqlite3_step(s_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw std::runtime_error(std::string("sql: ") + sqlite3_errmsg(sqlite3_db_handle(s_)));
}
void Stmt::run() {
  while (step()) {
  }
}
// NULL comes back as an empty string, so a caller that must tell the two apart needs is_null().
// The text is fetched before its byte count because fetching may convert the value and change its
// length.
std::string Stmt::text(int col) const {
  auto* p = sqlite3_column_text(s_, col);
  if (!p) return {};
  return std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(s_, col));
}

// Statements go first: sqlite3_close refuses to close a connection that still has unfinalized
// ones.
Db::~Db() {
  for (auto& [sql, s] : cache_) sqlite3_finalize(s);
  if (db_) sqlite3_close(db_);
}

// NOMUTEX leaves out SQLite's own locking, so the connection must not be used from two threads at
// once. After a failed open there is usually still a handle, which supplies the message and is
// closed by the destructor.
bool Db::open(const std::string& path, std::string& error) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    error = db_ ? sqlite3_errmsg(db_) : "cannot open the database";
    return false;
  }
  try {
    sqlite3_busy_timeout(db_, 5000);
    exec("PRAGMA journal_mode=WAL");
    // Every acknowledged change is on disk before the answer leaves.
    exec("PRAGMA synchronous=FULL");
    // SQLite sets this per connection, and ignores it inside a transaction, so it is done here
    // before migrate(). Without it the ON DELETE rules in the schema would do nothing.
    exec("PRAGMA foreign_keys=ON");
    exec("PRAGMA secure_delete=ON");
    migrate();
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  return true;
}

// The stored version is the index of the next step to run. A new database reads 0 and runs steps 0
// and 1, ending at 2; one at 1 runs just the second step; one already at 2 skips the loop.
void Db::migrate() {
  int version = 0;
  {
    Stmt s = q("PRAGMA user_version");
    if (s.step()) version = s.i32(0);
  }
  for (size_t v = static_cast<size_t>(version); v < MIGRATIONS.size(); ++v) {
    // The schema change and its version number commit together. If a step fails, both are rolled
    // back, open() reports the error, and the next start tries the same step again.
    Tx tx(*this);
    exec(MIGRATIONS[v]);
    // The version number is ours, never input; PRAGMA takes no bound parameter.
    std::string set = "PRAGMA user_version=" + std::to_string(v + 1);
    exec(set.c_str());
    tx.commit();
  }
}

// The cache compares pointers, not text, so callers must pass string literals or other text that
// keeps its address and content. A reused buffer holding new SQL would get the old statement back.
Stmt Db::q(const char* sql) {
  auto it = cache_.find(sql);
  if (it == cache_.end()) {
    sqlite3_stmt* s = nullptr;
    check(sqlite3_prepare_v2(db_, sql, -1, &s, nullptr), db_, "prepare");
    it = cache_.emplace(sql, s).first;
  }
  // A reset alone keeps the old bindings, so they are cleared as well; a parameter the caller
  // leaves out is then NULL instead of the last caller's value.
  sqlite3_reset(it->second);
  sqlite3_clear_bindings(it->second);
  return Stmt(it->second);
}

void Db::exec(const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string m = err ? err : "exec failed";
    sqlite3_free(err);
    throw std::runtime_error(m);
  }
}

// IMMEDIATE takes the write lock at the start, so waiting for another writer happens here and not
// halfway through the changes. Transactions don't nest: a second one opened inside the first
// throws.
Db::Tx::Tx(Db& db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }
// This may run while an exception is already passing through, so a failing ROLLBACK is swallowed;
// throwing from here would end the program.
Db::Tx::~Tx() {
  if (!done_) {
    try {
      db_.exec("ROLLBACK");
    } catch (...) {
    }
  }
}
// The flag is set after COMMIT has succeeded. If COMMIT throws, the destructor still rolls back.
void Db::Tx::commit() {
  db_.exec("COMMIT");
  done_ = true;
}

}  // namespace volkaro::server::account
