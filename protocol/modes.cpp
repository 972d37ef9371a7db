/*
 * Turns a task key and a raw message into a checked one. The key picks a book from a fixed table,
 * the message's type (for "olay" also its "tur") picks one description in that book, and the
 * shared reader does the checking. A task missing from the table skips those field checks, but its
 * message must still be a JSON object.
 */
#include "protocol/modes.h"

namespace volkaro::protocol {

// The books of the games, each in its protocol/mode_<task>.cpp.
const ModeBook& ortalama_book();
const ModeBook& yalanci_book();
const ModeBook& kimkim_book();
const ModeBook& projektor_book();
const ModeBook& rulet_book();

const Message* ModeBook::olay(std::string_view tur) const {
  for (const auto& m : olaylar)
    if (m.type == tur) return &m;
  return nullptr;
}

const ModeBook* mode_book(std::string_view task) {
  // One line per game that has a book (each defined in its own protocol/mode_<task>.cpp).
  static const std::vector<const ModeBook*> books = {
      &c4_book(),
      &ortalama_book(),
      &yalanci_book(),
      &kimkim_book(),
      &kacis_book(),
      &projektor_book(),
      &rulet_book(),
  };
  for (const ModeBook* b : books)
    if (b->task == task) return b;
  return nullptr;
}

std::optional<json> read_mode_message(std::string_view task, const json& msg, std::string* why) {
  const ModeBook* book = mode_book(task);
  if (!book) {
    if (!msg.is_object()) {
      if (why) *why = "not an object";
      return std::nullopt;
    }
    return msg;
  }
  const std::string t = Book::type_of(msg);
  const Message* m = nullptr;
  // A "karar" has no branch here, so it is refused like an unknown type. An unknown "tur" is
  // reported under "olay".
  if (t == "oyun") m = &book->oyun;
  else if (t == "gizli") m = &book->gizli;
  else if (t == "sonuc") m = &book->sonuc;
  else if (t == "olay") m = book->olay(text_of(msg, "tur"));
  if (!m) {
    if (why) *why = "\"" + t + "\" is not a message of " + std::string(task);
    return std::nullopt;
  }
  return read(*m, msg, why);
}

}  // namespace volkaro::protocol
