#include "protocol/modes.h"

namespace volkaro::protocol {

const Message* ModeBook::olay(std::string_view tur) const {
  for (const auto& m : olaylar)
    if (m.type == tur) return &m;
  return nullptr;
}

const ModeBook* mode_book(std::string_view task) {
  // One line per game that has a book (each defined in its own protocol/mode_<task>.cpp).
  static const std::vector<const ModeBook*> books = {
      &c4_book(),
  };
  for (const ModeBook* b : books)
    if (b->task == task) return b;
  return nullptr;
}

}  // namespace volkaro::protocol
