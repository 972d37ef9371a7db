// A cell's world points: fixed points of the cell frame through the cell's current transform,
// worked out on every call (nothing is cached).
#include "scripts/world/cell.h"

eng::Vec3 Cell::spawn_world() const { return to_global(SPAWN_POS); }
eng::Vec3 Cell::chair_world() const { return to_global(CHAIR_POS); }
eng::Vec3 Cell::phone_world() const { return to_global(PHONE_POS); }
eng::Vec3 Cell::door_world() const { return to_global(DOOR_CENTER); }
eng::Vec3 Cell::board_world() const { return to_global(BOARD_POS); }
// Before the build the screen point is still the origin.
eng::Vec3 Cell::pc_world() const { return to_global(pc_screen_pos); }
eng::Vec3 Cell::fuse_world() const { return to_global(FUSE_POS); }
eng::Vec3 Cell::locker_world() const { return to_global(LOCKER_POS + eng::Vec3(0.35f, 1.2f, 0.0f)); }
// Where the toilet stands shut, wherever it has been moved.
eng::Vec3 Cell::klozet_world() const { return to_global(KLOZET_POS + eng::Vec3(0.0f, 0.3f, 0.2f)); }
eng::Vec3 Cell::klozet_vida_yeri(int i) const {
  if (i < 0 || i >= static_cast<int>(klozet_vidalar.size()) || !klozet_vidalar[i]) return klozet_world();
  return klozet_vidalar[i]->get_global_position();
}
eng::Vec3 Cell::kuyu_cikis_world() const { return to_global(KUYU_CIKIS); }
