#pragma once
// One description of each message the game and the back end exchange: its type string and, for
// each field, the JSON kind, the range or length limit, and what a missing or bad value does.
// Both sides read every incoming message through its description once, where it enters, and
// write through it too, so the two ends cannot drift apart. Plain C++ and JSON: the stand-in
// server links this without the engine.
//
// Adding a message is one entry in its book (protocol/room.cpp, protocol/account.cpp), e.g.
//   {"kapi", {integer("cell").whole_number().range(0, LAST_CELL).required(), boolean("open").required()}},
// and one entry in the receiving side's handler table (Net::handlers, Room::handlers,
// AccountServer::requests), which gets the message as its description read it.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace volkaro::protocol {

using json = nlohmann::json;

// The prison block has eight cells; a cell number on the wire is 0..LAST_CELL.
inline constexpr int CELL_COUNT = 8;
inline constexpr int LAST_CELL = CELL_COUNT - 1;

enum class Kind { Int, Number, Bool, String, Object, Array, Any };

// What a field reads as when it is missing, or present but of the wrong kind or out of range.
enum class Then {
  Drop,   // the whole message is refused
  Value,  // the field reads as the description's value
  Omit,   // the field is left out of what was read
};

struct Message;

struct Field {
  std::string key;
  Kind kind = Kind::Any;
  Then if_missing = Then::Omit;
  Then if_bad = Then::Drop;
  json value;               // the value of Then::Value
  double lo = -1e300;       // numbers: the range; strings: bytes and arrays: items, as lengths
  double hi = 1e300;
  bool clamp = false;       // an out-of-range number is brought into range instead of being bad
  bool has_range = false;
  bool whole = false;       // Int: a whole number of magnitude up to 1e9 (any JSON number kind)
  bool strict = false;      // Int: a JSON integer only
  Kind items = Kind::Any;   // Array: the kind of each item (Int items are made integers)
  const Message* entries = nullptr;  // Array: each item is an object of this shape
  bool skip_bad_items = false;       // Array: a bad item is left out (one log line) instead of spoiling the field
  bool nullable = false;             // null is a good value and reads as null

  // --- building a description ---
  Field& required() { if_missing = Then::Drop; if_bad = Then::Drop; return *this; }
  // Missing reads as v; a bad value refuses the message.
  Field& or_(json v) { if_missing = Then::Value; if_bad = Then::Drop; value = std::move(v); return *this; }
  // Missing or bad reads as v.
  Field& fallback(json v) { if_missing = Then::Value; if_bad = Then::Value; value = std::move(v); return *this; }
  // Missing or bad leaves the field out.
  Field& ignore_bad() { if_missing = Then::Omit; if_bad = Then::Omit; return *this; }
  // Missing leaves the field out; a bad value reads as v.
  Field& bad_reads(json v) { if_bad = Then::Value; value = std::move(v); return *this; }
  Field& range(double a, double b) { lo = a; hi = b; has_range = true; return *this; }
  Field& max_bytes(double n) { return range(0, n); }
  Field& clamped() { clamp = true; return *this; }
  Field& whole_number() { whole = true; return *this; }
  Field& integer_only() { strict = true; return *this; }
  Field& of(Kind k) { items = k; return *this; }
  Field& of(const Message& m) { items = Kind::Object; entries = &m; return *this; }
  Field& skipping_bad_items() { skip_bad_items = true; return *this; }
  Field& or_null() { nullable = true; return *this; }
};

Field integer(std::string key);
Field number(std::string key);
Field boolean(std::string key);
Field text(std::string key);
Field object(std::string key);
Field array(std::string key);
Field any(std::string key);

struct Message {
  std::string type;
  std::vector<Field> fields;
};

// What was read: the message as it came, every described field checked and normalised
// (integers made integers, clamped values clamped, fallbacks filled in); fields the description
// does not name pass through untouched. Nothing when the message is refused; `why` then says
// which field failed.
std::optional<json> read(const Message& m, const json& in, std::string* why = nullptr);

// What read() returned, fetched (the checks are done): a string field, "" when left out; an
// integer field, nothing when left out; a flag, false when left out.
std::string text_of(const json& m, const char* key);
std::optional<int> int_of(const json& m, const char* key);
bool flag_of(const json& m, const char* key);

// One book of messages for one direction of one socket, looked up by type string.
class Book {
 public:
  Book(std::string name, std::initializer_list<Message> messages);
  const std::string& name() const { return name_; }
  const Message* find(std::string_view type) const;
  const std::vector<Message>& messages() const { return messages_; }

  // The type string of a message; empty when it has none.
  static std::string type_of(const json& in);
  // Reads an incoming message of this book. Nothing when it is not an object, has no or an
  // unknown type, or its description refuses it; `why` then says why (empty for an unknown
  // type, which callers ignore silently).
  std::optional<json> read(const json& in, std::string* why = nullptr) const;
  // A message of this book: the body with its type set. The body is checked against the
  // description; a message that does not fit is still returned as asked (the wire does not
  // change) but is logged through `on_misfit`, so a writer's slip shows in the tests.
  json write(std::string_view type, json body = json::object()) const;
  // The same check for a message made elsewhere: returns it unchanged.
  const json& checked(const json& msg) const;

 private:
  std::string name_;
  std::vector<Message> messages_;
  std::unordered_map<std::string, size_t> index_;
};

// Where a writer's slip is reported (the game and the server each route it to their log).
using MisfitSink = void (*)(const std::string& line);
void set_misfit_sink(MisfitSink sink);

}  // namespace volkaro::protocol
