#pragma once
// A thin SQLite layer: one connection, cached prepared statements, bound parameters only.
// No statement text is ever built from outside input; callers pass fixed SQL and bind values.
#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace volkaro::server::account {

class Db;

// A prepared statement handed out reset and with its bindings cleared. Parameters are 1-based.
class Stmt {
 public:
  explicit Stmt(sqlite3_stmt* s) : s_(s) {}
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  // Resetting on the way out ends any read the statement still holds open.
  ~Stmt() { sqlite3_reset(s_); }
  Stmt& bind(int i, int64_t v);
  Stmt& bind(int i, int v) { return bind(i, static_cast<int64_t>(v)); }
  Stmt& bind(int i, std::string_view v);
  Stmt& bind(int i, const char* v) { return bind(i, std::string_view(v)); }
  Stmt& bind(int i, const std::string& v) { return bind(i, std::string_view(v)); }
  Stmt& bind_blob(int i, std::string_view v);
  Stmt& bind_null(int i);
  // One step: true while a row is there. Throws on an error.
  bool step();
  // Runs to the end (for statements without rows).
  void run();
  int64_t i64(int col) const { return sqlite3_column_int64(s_, col); }
  int i32(int col) const { return sqlite3_column_int(s_, col); }
  std::string text(int col) const;
  bool is_null(int col) const { return sqlite3_column_type(s_, col) == SQLITE_NULL; }

 private:
  sqlite3_stmt* s_;
};

class Db {
 public:
  Db() = default;
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  // Opens (creating) the file, sets WAL, foreign keys and a busy timeout, applies migrations.
  bool open(const std::string& path, std::string& error);
  // The cached statement for `sql`, ready to bind. The same text must not be in use twice at once.
  Stmt q(const char* sql);
  // Fixed SQL without parameters (schema, pragmas).
  void exec(const char* sql);
  int64_t last_id() const { return sqlite3_last_insert_rowid(db_); }
  int changes() const { return sqlite3_changes(db_); }
  sqlite3* raw() { return db_; }

  // One IMMEDIATE transaction; rolled back unless committed.
  class Tx {
   public:
    explicit Tx(Db& db);
    ~Tx();
    void commit();

   private:
    Db& db_;
    bool done_ = false;
  };

 private:
  void migrate();
  sqlite3* db_ = nullptr;
  std::map<const char*, sqlite3_stmt*> cache_;
};

}  // namespace volkaro::server::account
