#include "server/modes/mode.h"

#include <algorithm>

namespace volkaro::server {

bool Mode::takes_part(int id) const {
  return std::find(participants_.begin(), participants_.end(), id) != participants_.end();
}

void Mode::enter(ModeHost& host, std::string phase, double seconds, bool scaled, bool announce) {
  phase_ = std::move(phase);
  phase_end_ = host.now() + seconds * (scaled ? host.scale() : 1.0);
  if (announce) host.state_changed();
}

const std::vector<ModeInfo>& mode_table() {
  static const std::vector<ModeInfo> table = {
      {"tahta", "KARA TAHTA", 2, true},        {"devre", "KISA DEVRE", 2, true},
      {"kimkim", "KİM KİM?", 2, false},        {"yalanci", "YALANCI", 2, false},
      {"rulet", "RUS RULETİ", 1, false},       {"c4", "C4", 1, true},
      {"ortalama", "ORTALAMA SAYI", 1, false}, {"projektor", "PROJEKTÖR AVI", 1, false},
      {"kacis", "BÜYÜK KAÇIŞ", 1, false},
  };
  return table;
}

const ModeInfo* mode_info(std::string_view task) {
  for (const auto& m : mode_table())
    if (m.task == task) return &m;
  return nullptr;
}

std::unique_ptr<Mode> make_mode(std::string_view task) {
  if (task == "tahta") return make_tahta();
  if (task == "devre") return make_devre();
  if (task == "c4") return make_c4();
  return nullptr;
}

}  // namespace volkaro::server
