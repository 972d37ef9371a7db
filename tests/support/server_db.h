#pragma once
// Direct access to a running stand-in server's account database, as a moderator's tool would have
// it (tests only): there is no message that gives gems or levels, so tests write them here.
// Statements take one text parameter, bound as ?1 (a handle, say), never spliced into the text.
#include <cstdint>
#include <string>

#include "tests/support/server_fixture.h"

namespace volkaro::test {

// The database file of the server's data folder.
std::string account_db_path(const ServerProcess& server);
// Runs one statement that returns no rows; false (with `error` set when given) when it failed.
bool sql(const ServerProcess& server, const std::string& statement, const std::string& text_param,
         std::string* error = nullptr);
// Sets the gems of the account with that handle.
bool give_gems(const ServerProcess& server, const std::string& handle, int gems);
// Sets the level of the account with that handle.
bool set_level(const ServerProcess& server, const std::string& handle, int level);
// Sets today's progress of one daily quest of the account with that handle (days turn at
// midnight UTC+3, as on the server). `qkey` is a quest key of the server's table (letters only).
bool set_quest_progress(const ServerProcess& server, const std::string& handle, const std::string& qkey,
                        int progress);
// Gives the account with that handle one catalog item.
bool give_item(const ServerProcess& server, const std::string& handle, const std::string& kat,
               const std::string& id);
// The first column of the first row as a whole number; -1 when there is none.
std::int64_t query_int(const ServerProcess& server, const std::string& statement, const std::string& text_param);

}  // namespace volkaro::test
