/*
 * Checks JSON messages against their field descriptions, in both directions. For input, Book::read
 * looks the description up by the "t" string and protocol::read passes each described field
 * through check, building a normalised copy or refusing the message. For output, Book::write sets
 * "t" and checked runs the same check through fits, but only reports a misfit. check and read call
 * each other for arrays of described entries, so nested shapes follow the same rules. Reports go
 * through note to one sink shared by the whole process.
 */
#include "protocol/message.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>

namespace volkaro::protocol {

namespace {

std::atomic<MisfitSink> g_sink{nullptr};

// Loads the sink once, so the pointer tested is the pointer called even if set_misfit_sink runs in
// between. With no sink set, the line goes to stderr.
void note(const std::string& line) {
  if (MisfitSink sink = g_sink.load())
    sink(line);
  else
    std::fprintf(stderr, "%s\n", line.c_str());
}

Field make(std::string key, Kind kind) {
  Field f;
  f.key = std::move(key);
  f.kind = kind;
  return f;
}

const char* kind_name(Kind k) {
  switch (k) {
    case Kind::Int: return "an integer";
    case Kind::Number: return "a number";
    case Kind::Bool: return "true or false";
    case Kind::String: return "a string";
    case Kind::Object: return "an object";
    case Kind::Array: return "an array";
    case Kind::Any: return "a value";
  }
  return "a value";
}

// Both ends are inclusive, and a field without has_range takes any number.
bool in_range(const Field& f, double x) { return !f.has_range || (x >= f.lo && x <= f.hi); }

// Checks one present value against its field; writes the normalised value into `out`.
// Returns false with `why` set when the value is bad.
bool check(const Field& f, const json& v, json& out, std::string& why) {
  auto bad = [&](const std::string& what) {
    why = "\"" + f.key + "\" " + what;
    return false;
  };
  // Comes before the kind tests, which would refuse null for every kind but Any.
  if (f.nullable && v.is_null()) {
    out = nullptr;
    return true;
  }
  switch (f.kind) {
    case Kind::Int: {
      if (!v.is_number()) return bad(std::string("is not ") + kind_name(f.kind));
      double x;
      // Strict goes by how the number was parsed: 5 passes and 5.0 does not, though both pass the
      // other branch.
      if (f.strict) {
        if (!v.is_number_integer()) return bad("is not a JSON integer");
        x = static_cast<double>(v.get<int64_t>());
      } else {
        x = v.get<double>();
        if (!std::isfinite(x)) return bad("is not finite");
        if (f.whole && (x != std::floor(x) || std::fabs(x) > 1e9)) return bad("is not a whole number");
        // Runs before clamping, so clamped() cannot rescue a huge number: with range(0, 1e7), 2e7
        // becomes 1e7 but 3e9 is bad.
        if (x < double(INT_MIN) || x > double(INT_MAX)) return bad("is beyond an int");
        // Cuts toward zero before the range test: without whole_number(), 4.9 against range(0, 4)
        // becomes 4 and passes.
        x = std::trunc(x);  // the wire's readers drop a fraction
      }
      if (!in_range(f, x)) {
        if (!f.clamp) return bad("is out of range");
        x = std::clamp(x, f.lo, f.hi);
      }
      // The strict branch has had no int test yet, and casting a double beyond int is undefined
      // behaviour.
      if (x < double(INT_MIN) || x > double(INT_MAX)) return bad("is beyond an int");
      out = static_cast<int>(x);
      return true;
    }
    case Kind::Number: {
      if (!v.is_number()) return bad(std::string("is not ") + kind_name(f.kind));
      double x = v.get<double>();
      if (!std::isfinite(x)) return bad("is not finite");
      if (!in_range(f, x)) {
        if (!f.clamp) return bad("is out of range");
        out = std::clamp(x, f.lo, f.hi);
        return true;
      }
      // Copies the value as it came, so a JSON integer stays an integer in a Number field.
      out = v;
      return true;
    }
    case Kind::Bool:
      if (!v.is_boolean()) return bad(std::string("is not ") + kind_name(f.kind));
      out = v;
      return true;
    case Kind::String:
      if (!v.is_string()) return bad(std::string("is not ") + kind_name(f.kind));
      // Counts bytes, not characters, so "ş" in UTF-8 uses two; a string of exactly hi bytes
      // passes.
      if (f.has_range && double(v.get_ref<const std::string&>().size()) > f.hi) return bad("is too long");
      out = v;
      return true;
    case Kind::Object:
      if (!v.is_object()) return bad(std::string("is not ") + kind_name(f.kind));
      out = v;
      return true;
    case Kind::Array: {
      if (!v.is_array()) return bad(std::string("is not ") + kind_name(f.kind));
      // The range of an array limits its item count, taken before bad items are skipped.
      if (!in_range(f, double(v.size()))) return bad("has a wrong number of items");
      json list = json::array();
      // Items inherit only whole and strict. The array's range and clamp do not reach them, so
      // range(2, 2) asks for two items, not for items equal to 2.
      Field item = make(f.key, f.items);
      item.whole = f.whole;
      item.strict = f.strict;
      int skipped = 0;
      std::string first_why;
      for (const auto& e : v) {
        std::string item_why;
        json got;
        bool ok = false;
        if (f.entries) {
          // The entry's own description decides what a missing or bad field does; only a refused
          // entry counts as a bad item here.
          if (auto r = read(*f.entries, e, &item_why)) {
            got = std::move(*r);
            ok = true;
          }
        } else {
          ok = check(item, e, got, item_why);
        }
        if (ok) {
          list.push_back(std::move(got));
        } else if (f.skip_bad_items) {
          if (skipped++ == 0) first_why = item_why;
        } else {
          return bad("has a bad item: " + item_why);
        }
      }
      // One line however many were left out: a list of junk must not flood the log.
      if (skipped > 0)
        note(std::to_string(skipped) + " malformed entr" + (skipped == 1 ? "y" : "ies") + " of \"" + f.key +
             "\" dropped (" + first_why + ")");
      out = std::move(list);
      return true;
    }
    case Kind::Any:
      out = v;
      return true;
  }
  return bad("has an unknown kind");
}

// Whether a written value fits its field, for the writer's check.
bool fits(const Field& f, const json& v) {
  // The normalised copy is thrown away, so a value that reading would clamp, or a list whose bad
  // items it would skip, still fits.
  json out;
  std::string why;
  return check(f, v, out, why);
}

}  // namespace

Field integer(std::string key) { return make(std::move(key), Kind::Int); }
Field number(std::string key) { return make(std::move(key), Kind::Number); }
Field boolean(std::string key) { return make(std::move(key), Kind::Bool); }
Field text(std::string key) { return make(std::move(key), Kind::String); }
Field object(std::string key) { return make(std::move(key), Kind::Object); }
Field array(std::string key) { return make(std::move(key), Kind::Array); }
Field any(std::string key) { return make(std::move(key), Kind::Any); }

std::string text_of(const json& m, const char* key) {
  auto it = m.find(key);
  return it != m.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Takes only a stored integer, so 3.0 gives nothing unless read() has already turned it into 3
// through an Int field.
std::optional<int> int_of(const json& m, const char* key) {
  auto it = m.find(key);
  if (it == m.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<int>();
}

bool flag_of(const json& m, const char* key) {
  auto it = m.find(key);
  return it != m.end() && it->is_boolean() && it->get<bool>();
}

void set_misfit_sink(MisfitSink sink) { g_sink = sink; }

std::optional<json> read(const Message& m, const json& in, std::string* why) {
  if (!in.is_object()) {
    if (why) *why = "not an object";
    return std::nullopt;
  }
  // Starting from a copy is what lets fields without a description pass through.
  json out = in;
  for (const Field& f : m.fields) {
    auto it = in.find(f.key);
    Then then;
    std::string reason;
    if (it == in.end()) {
      then = f.if_missing;
      reason = "\"" + f.key + "\" is missing";
    } else {
      json got;
      if (check(f, *it, got, reason)) {
        out[f.key] = std::move(got);
        continue;
      }
      then = f.if_bad;
    }
    switch (then) {
      case Then::Drop:
        if (why) *why = reason;
        return std::nullopt;
      case Then::Value:
        out[f.key] = f.value;
        break;
      case Then::Omit:
        // Needed for a bad value, which the copy still holds; for a missing key it does nothing.
        out.erase(f.key);
        break;
    }
  }
  return out;
}

Book::Book(std::string name, std::initializer_list<Message> messages)
    : name_(std::move(name)), messages_(messages) {
  // Stores positions, not pointers, so a copied Book stays valid. If a type is listed twice,
  // emplace keeps the first.
  for (size_t i = 0; i < messages_.size(); ++i) index_.emplace(messages_[i].type, i);
}

// The pointer leads into messages_, so it must not outlive the book.
const Message* Book::find(std::string_view type) const {
  auto it = index_.find(std::string(type));
  return it == index_.end() ? nullptr : &messages_[it->second];
}

std::string Book::type_of(const json& in) {
  if (!in.is_object()) return {};
  auto t = in.find("t");
  if (t == in.end() || !t->is_string()) return {};
  return t->get<std::string>();
}

std::optional<json> Book::read(const json& in, std::string* why) const {
  // Clearing first lets the caller tell an unknown type, which leaves `why` empty, from a refusal,
  // which fills it.
  if (why) why->clear();
  if (!in.is_object()) {
    if (why) *why = "not an object";
    return std::nullopt;
  }
  const Message* m = find(type_of(in));
  if (!m) return std::nullopt;
  return protocol::read(*m, in, why);
}

json Book::write(std::string_view type, json body) const {
  // A body that is not an object is replaced by an empty one, losing its content; the type is set
  // afterwards and overrides any "t" in the body.
  if (!body.is_object()) body = json::object();
  body["t"] = std::string(type);
  checked(body);
  return body;
}

// Returns a reference to its argument, so the result of passing a temporary must not be kept.
const json& Book::checked(const json& msg) const {
  const std::string type = type_of(msg);
  const Message* m = find(type);
  if (!m) {
    note(name_ + ": wrote \"" + type + "\", which has no description");
    return msg;
  }
  for (const Field& f : m->fields) {
    auto it = msg.find(f.key);
    // A missing field is reported only if the reader would drop the message for it, but a bad
    // value is reported even where the reader has a fallback.
    if (it == msg.end() ? f.if_missing == Then::Drop : !fits(f, *it))
      note(name_ + ": wrote \"" + m->type + "\" with a field \"" + f.key + "\" its reader would not take");
  }
  return msg;
}

}  // namespace volkaro::protocol
