#include "protocol/modes.h"

namespace volkaro::protocol {

// The books of the games, each in its protocol/mode_<task>.cpp.
const ModeBook& ortalama_book();
const ModeBook& yalanci_book();
const ModeBook& kimkim_book();

const Message* ModeBook::olay(std::string_view tur) const {
  for (const auto& m : olaylar)
    if (m.type == tur) return &m;
  return nullptr;
}

const ModeBook* mode_book(std::string_view task) {
  // One line per game that has a book (each defined in its own protocol/mode_<task>.cpp).
  static const std::vector<const ModeBook*> books = {
      &ortalama_book(),
      &yalanci_book(),
      &kimkim_book(),
  };
  for (const ModeBook* b : books)
    if (b->task == task) return b;
  return nullptr;
}

}  // namespace volkaro::protocol
