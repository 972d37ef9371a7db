#include "scripts/modlar/el_test.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "common/catalog.h"
#include "engine/anim/skeleton.h"
#include "engine/core/log.h"
#include "engine/render/camera3d.h"
#include "engine/render/label3d.h"
#include "engine/render/light3d.h"
#include "scripts/avatar/model_body.h"
#include "scripts/core/main.h"
#include "scripts/modlar/aim_mod.h"
#include "scripts/modlar/props.h"
#include "scripts/player/hud.h"
#include "scripts/player/player.h"
#include "scripts/world/cell.h"
#include "scripts/world/telefon.h"

using harness::metin;
using harness::sayi;

namespace {

constexpr float DEG = eng::PI<float> / 180.0f;

std::string v3(const eng::Vec3& v) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "(%.3f, %.3f, %.3f)", v.x, v.y, v.z);
  return buf;
}

// Adds the cell's position but not its rotation, so offsets run along the world axes. Without that
// cell the point comes back unchanged, as a world position.
eng::Vec3 local(const Main& m, const eng::Vec3& p, int cell = 0) {
  const Cell* c = m.cell_at(cell);
  return c ? c->get_global_position() + p : p;
}

// Measures from cell 0 and replaces the whole rotation. Yaw 0 looks along -z and -90 along +x. The
// pitch is overwritten too, level unless given, so a caller that wants another one must set it
// after this call.
void place(Main& m, const eng::Vec3& p, float yaw_deg, float pitch_deg = 0.0f) {
  Player* pl = m.player.get();
  if (!pl) return;
  pl->set_global_position(local(m, p));
  pl->set_rotation(eng::Vec3(0.0f, yaw_deg * DEG, 0.0f));
  pl->set_pitch(pitch_deg * DEG);
}

// The angle in degrees between two segments; 0 when either has no length.
float aci(const eng::Vec3& a, const eng::Vec3& b) {
  const float la = glm::length(a), lb = glm::length(b);
  if (la < 1e-6f || lb < 1e-6f) return 0.0f;
  // Rounding can push the quotient just past 1, where acos gives NaN, hence the clamp.
  // Perpendicular segments have dot 0, so acos gives 1.571 and the division by DEG makes it 90.
  return std::acos(std::clamp(glm::dot(a, b) / (la * lb), -1.0f, 1.0f)) / DEG;
}

// Null in gives null out, so callers can pass a body that may be missing and test only the result.
eng::Skeleton3D* iskelet(eng::Node* n) { return n ? n->find_child_of_type<eng::Skeleton3D>(true) : nullptr; }

}  // namespace

// The ids are the keys in the remotes map, and _ses_telefon() looks up 205 by number, so that row
// has to stay. With the listener at the cell's origin, 202 is sqrt(1.5² + 2²) = 2.5 m away.
const std::vector<ElTest::Konusan> ElTest::KONUSANLAR = {
    {201, "yanında sağda 1 m", 1.0f, 0.0f, 0},
    {202, "aynı hücre solda 2.5 m", -1.5f, -2.0f, 0},
    {203, "koridorda (kapı kapalı)", 3.9f, 0.5f, 0},
    {204, "komşu hücrede", 0.0f, 0.0f, 1},
    {205, "koridorda uzak 12 m", 3.9f, 12.0f, 0},
};

void ElTest::_ses_gir(Main& m) {
  // The listener looks along -z, so a positive x in the table is to the right and a negative z is
  // ahead.
  place(m, {0.0f, 0.0f, 0.0f}, 0.0f);
  for (const Konusan& k : KONUSANLAR) {
    auto* root = m.add_child(std::make_unique<eng::Node3D>("SesTest" + std::to_string(k.id)));
    root->set_global_position(local(m, {k.x, 0.0f, k.z}, k.cell));
    auto* label = root->make_child<eng::Label3D>("Etiket");
    label->auto_translate = false;
    label->set_position(eng::Vec3(0.0f, 2.05f, 0.0f));
    RemoteEntry r;
    r.root = root;
    r.name_label = label;
    // Read back after the root has been placed, so the target and the actual position agree from
    // the start.
    r.target = root->get_global_position();
    r.yaw = 0.0f;
    r.seated = false;
    m.remotes[k.id] = std::move(r);
  }
}

std::vector<std::string> ElTest::_ses_gecis(Main& m, const std::string& pass) {
  m._update_voice_space(0.016);
  std::vector<std::string> out;
  for (const Konusan& k : KONUSANLAR) {
    // A gain of -1.00 in the printed line means the speaker had no entry in the remotes.
    float g = -1.0f, p = 0.0f, mu = 0.0f;
    if (auto it = m.remotes.find(k.id); it != m.remotes.end()) {
      g = it->second.mix.gain;
      p = it->second.mix.pan;
      mu = it->second.mix.muffle;
    }
    char buf[256];
    std::snprintf(buf, sizeof buf, "[ses] %s | %s: kazanç=%.2f pan=%.2f boğukluk=%.2f", pass.c_str(), k.label, g, p, mu);
    out.emplace_back(buf);
  }
  return out;
}

// The call state and the peer must be set before the mixing step, which is what fills in the
// values read below. The call is left standing; _ses_cikar() ends it.
std::string ElTest::_ses_telefon(Main& m) {
  m.phone_state = Phone::CALL;
  m.phone_peer = 205;
  m._update_voice_space(0.016);
  float g = -1.0f;
  bool tel = false;
  if (auto it = m.remotes.find(205); it != m.remotes.end()) {
    g = it->second.mix.gain;
    tel = it->second.mix.phone;
  }
  char buf[160];
  std::snprintf(buf, sizeof buf, "[ses] telefonda 205 (12 m uzakta): kazanç=%.2f telefon=%s", g, tel ? "true" : "false");
  return buf;
}

void ElTest::_ses_cikar(Main& m) {
  for (const Konusan& k : KONUSANLAR) {
    auto it = m.remotes.find(k.id);
    if (it == m.remotes.end()) continue;
    // The pointer is taken out first because erasing destroys the entry that holds it.
    eng::Node3D* root = it->second.root.get();
    m.remotes.erase(it);
    if (root && root->get_parent()) root->get_parent()->remove_child(root);
  }
  m.phone_state = Phone::IDLE;
  m.phone_peer = 0;
}

eng::Task<void> ElTest::_ses_testi(Main* m) {
  _ses_gir(*m);
  co_await eng::next_frame();
  Cell* c0 = m->cell_at(0);
  const bool was_open = c0 && c0->door_open;
  // The pass name also picks the flag: it is compared with the same text below, so a renamed pass
  // has to change in both places.
  for (const char* pass : {"kapı kapalı", "kapı açık"}) {
    // The flag alone: the door itself does not move.
    if (c0) c0->door_open = std::string(pass) == "kapı açık";
    for (const std::string& l : _ses_gecis(*m, pass)) eng::log_info("{}", l);
  }
  // Put back before the phone line, which is therefore mixed with the door as it was found.
  if (c0) c0->door_open = was_open;
  eng::log_info("{}", _ses_telefon(*m));
  _ses_cikar(*m);
}

void ElTest::debug(Main* m) {
  Player* pl = m->player.get();
  if (!pl) return;
  const eng::Transform3D inv = pl->get_global_transform().affine_inverse();
  eng::Skeleton3D* sk = iskelet(pl->body.get());
  eng::Vec3 head(0.0f);
  if (sk) {
    const int b = sk->find_bone("mixamorig_Head");
    // The bone's pose is relative to the skeleton, so it goes to world space first and then into
    // the player's. If the bone is missing, the head prints as zeros.
    if (b >= 0) head = inv.xform(sk->get_global_transform().xform(sk->get_bone_global_pose(b).origin));
  }
  const eng::Vec3 cam = pl->camera ? inv.xform(pl->camera->get_global_transform().origin) : eng::Vec3(0.0f);
  const eng::Vec3 body = pl->body ? pl->body->get_position() : eng::Vec3(0.0f);
  eng::log_info("[el] kafa kemigi (oyuncuya gore)={} kamera={} govde={}", v3(head), v3(cam), v3(body));
  AimMod* mod = pl->hand_mod();
  if (!mod) {
    eng::log_info("[el] mod yok");
    return;
  }
  if (sk) {
    for (const char* f : {"Index", "Middle", "Ring", "Pinky", "Thumb"}) {
      const std::string base = std::string("mixamorig_RightHand") + f;
      const int h = sk->find_bone("mixamorig_RightHand"), j1 = sk->find_bone(base + "1"),
                j2 = sk->find_bone(base + "2"), j3 = sk->find_bone(base + "3");
      if (h < 0 || j1 < 0 || j2 < 0 || j3 < 0) continue;
      const eng::Vec3 ph = sk->get_bone_global_pose(h).origin, p1 = sk->get_bone_global_pose(j1).origin,
                      p2 = sk->get_bone_global_pose(j2).origin, p3 = sk->get_bone_global_pose(j3).origin;
      char buf[128];
      // Each angle is the bend between neighbouring segments: hand to first joint against first to
      // second, then second to third. A straight finger gives 0 for both.
      std::snprintf(buf, sizeof buf, "[el] parmak %s boğum1=%.1f boğum2=%.1f", f, aci(p1 - ph, p2 - p1), aci(p2 - p1, p3 - p2));
      eng::log_info("{}", buf);
    }
    for (eng::Node* c : sk->get_children()) eng::log_info("[el] iskelet cocugu: {} {} ", c->get_name(), typeid(*c).name());
  }
  // Hands are reported as the camera sees them; without a camera the identity leaves them in world
  // space.
  const eng::Transform3D cinv =
      pl->camera ? pl->camera->get_global_transform().affine_inverse() : eng::Transform3D();
  for (int s = 0; s < 2; ++s) {
    const eng::Transform3D hf = cinv * pl->hand_frame(s);
    eng::log_info("[el] taraf {} w={:.2f} hedef(cam)={} avuc(cam)={}", s, mod->weights[s], v3(cinv.xform(mod->targets[s])),
                  v3(hf.origin));
    eng::log_info("[el]   ileri hedef={} gercek={}", v3(mod->forwards[s]), v3(-(hf.basis * eng::Vec3(0, 0, 1))));
    eng::log_info("[el]   bas hedef={} gercek={}", v3(mod->ups[s]), v3(hf.basis * eng::Vec3(0, 1, 0)));
  }
}

eng::Task<void> ElTest::run(Main* m, harness::Args a) {
  m->solo_ring_wait = 100;
  const std::string kind = metin(a, "el", "silah");
  place(*m, {0.0f, 0.0f, 0.6f}, 0.0f);
  Player* pl = m->player.get();
  if (!pl) co_return;
  if (metin(a, "pose") == "el_govde") {
    pl->set_look(Catalog::sanitize({{"govde", metin(a, "govde", "iri")},
                                    {"kiyafet", metin(a, "kiyafet", "turuncu")},
                                    {"aksesuar", metin(a, "aksesuar", "yok")}}));
    co_await eng::next_frame();
  }
  if (a.count("otur")) {
    pl->seated = true;
    if (pl->body) pl->body->seated = true;
    if (pl->head) {
      // Only the height changes, so the head keeps its place over the body.
      eng::Vec3 h = pl->head->get_position();
      h.y = Player::EYE_SEAT;
      pl->head->set_position(h);
    }
  }
  co_await eng::seconds(0.3);
  ModelBody* bot = nullptr;
  if (a.count("bot")) {
    // A second body facing the player, holding the item with its own arm modifier.
    auto b = std::make_unique<ModelBody>();
    b->seated = a.count("otur") > 0;
    ModelBody* body = m->add_child(std::move(b));
    bot = body;
    // The player stands at yaw 0 here, so -1.3 in z is straight ahead, and the half turn below
    // makes the two face each other.
    body->set_global_position(pl->get_global_position() + eng::Vec3(static_cast<float>(sayi(a, "bx")), 0.0f, -1.3f));
    body->set_rotation(eng::Vec3(0.0f, (180.0f + static_cast<float>(sayi(a, "byaw"))) * DEG, 0.0f));
    co_await eng::next_frame();
    if (eng::Skeleton3D* sk = iskelet(body)) {
      auto* mod = sk->make_child<AimMod>();
      auto* item = m->add_child(std::make_unique<eng::Node3D>("ElTestEsya"));
      if (kind == "c4") {
        Props::c4(item);
        mod->mode = "c4";
        mod->aim_l() = 1.0f;
        mod->hold(0, item, AimMod::item_offset("c4", 0));
      } else if (kind == "ahize") {
        Telefon::handset(item);
        item->set_scale(eng::Vec3(1.15f));
        mod->mode = "ahize";
        mod->aim() = 1.0f;
        mod->hold(1, item, AimMod::item_offset("ahize", 1));
      } else {
        Props::revolver(item->make_child<eng::Node3D>("Silah"));
        // Every other kind falls back to the plain revolver pose, so "itme" with a second body
        // still shows the gun.
        mod->mode = kind == "sakak" ? "sakak" : kind == "hedef" ? "hedef" : "silah";
        if (pl->camera) mod->mode_target = pl->camera->get_global_transform().origin;
        mod->aim() = 1.0f;
        mod->hold(1, item, AimMod::item_offset("silah", 1));
      }
    }
  } else if (kind == "silah" || kind == "sakak" || kind == "hedef") {
    auto gun = std::make_unique<eng::Node3D>("ElTestSilah");
    Props::revolver(gun.get());
    pl->hold_item(1, std::move(gun), AimMod::item_offset("silah", 1));
    if (kind == "hedef") {
      Player::HandPose p;
      p.obj = "silah";
      const eng::Vec3 cam = pl->camera ? pl->camera->get_global_transform().origin : pl->get_global_position();
      const eng::Basis bs = pl->get_global_transform().basis;
      eng::Vec3 fwd = bs * eng::Vec3(0, 0, -1);
      fwd.y = 0.0f;
      // Guards the normalize: a forward vector with no horizontal part would divide by zero.
      fwd = glm::length(fwd) > 1e-4f ? glm::normalize(fwd) : eng::Vec3(0, 0, -1);
      const eng::Vec3 left = glm::normalize(glm::cross(eng::Vec3(0, 1, 0), fwd));
      // At yaw 0 forward is (0, 0, -1) and left is (-1, 0, 0), so the aim point lies at the camera
      // plus (-0.6, 0, -2), about 17 degrees to the left.
      p.aim_at = cam + fwd * 2.0f + left * 0.6f;
      p.u = eng::Vec3(0, 1, 0);
      p.e = eng::Vec3(0.5f, -1.0f, 0.0f);
      p.c = {0.6f, 0.45f, 1.0f, 1.0f, 1.0f};
      p.r = 8.0f;
      pl->set_hand_pose(1, p);
    } else {
      pl->set_hand_pose(1, kind);
    }
  } else if (kind == "ahize" || kind == "telefon" || kind == "kablo" || kind == "kapat") {
    place(*m, {1.0f, 0.0f, -1.8f}, -90.0f);
    pl->lift_handset(m->cell_at(0));
    // "telefon" stops after "t" seconds, so a chosen moment of the lift can be shown; the other
    // kinds wait 1.2 s.
    co_await eng::seconds(kind == "telefon" ? sayi(a, "t", 0.3) : 1.2);
    if (kind == "kablo") {
      place(*m, {static_cast<float>(sayi(a, "kx", -0.2)), 0.0f, static_cast<float>(sayi(a, "kz", -1.0))}, 0.0f, -15.0f);
      if (Cell* c = m->cell_at(0)) {
        const eng::Vec3 d = c->phone_world() - pl->get_global_position();
        // Forward at a given yaw is (-sin, -cos) in x and z, hence both signs. A phone straight
        // along +x gives atan2(-1, 0), which is -90 degrees. The offset is measured after the move
        // above, so the order matters.
        const float yaw = std::atan2(-d.x, -d.z) / DEG + static_cast<float>(sayi(a, "yaw"));
        pl->set_rotation(eng::Vec3(0.0f, yaw * DEG, 0.0f));
      }
    } else if (kind == "kapat") {
      pl->hang_up_handset(a.count("kay") > 0);
      co_await eng::seconds(sayi(a, "t", 0.2));
    }
  } else if (kind == "c4") {
    auto c4 = std::make_unique<eng::Node3D>("ElTestC4");
    Props::c4(c4.get());
    pl->hold_item(0, std::move(c4), AimMod::item_offset("c4", 0));
    pl->set_hand_pose(0, "c4");
  } else if (kind == "itme") {
    pl->set_hand_pose(1, "itme");
  } else if (kind == "yumruk") {
    Player::HandPose p;
    p.p = eng::Vec3(0.15f, -0.15f, -0.4f);
    p.f = eng::Vec3(0, 0, -1);
    p.u = eng::Vec3(0, 1, 0);
    p.c = {1, 1, 1, 1, 1};
    pl->set_hand_pose(1, p);
  } else if (kind == "ses") {
    co_await _ses_testi(m);
  }
  if (a.count("govdesiz") && pl->body) pl->body->set_visible(false);
  // Comes after the item branches because place() in the handset ones resets the pitch.
  if (a.count("pitch")) pl->set_pitch(static_cast<float>(sayi(a, "pitch")) * DEG);
  if (a.count("debug")) {
    co_await eng::seconds(1.0);
    debug(m);
  }
  if (a.count("dis")) {
    co_await eng::seconds(sayi(a, "bekle", 1.2));
    const int side = kind == "c4" ? 0 : 1;
    eng::Vec3 at = pl->get_global_position();
    at.y += pl->eye() - 0.25f;
    if (a.count("telbak")) {
      if (Cell* c = m->cell_at(0)) at = c->phone_world() - eng::Vec3(0.0f, 0.15f, 0.0f);
    } else if (a.count("yakin")) {
      at = pl->hand_frame(side).origin;
      auto* light = m->add_child(std::make_unique<eng::OmniLight3D>("ElTestIsik"));
      light->light_energy = 1.5f;
      light->set_global_position(at + eng::Vec3(0.3f, 0.5f, -0.4f));
    }
    auto* cam = m->add_child(std::make_unique<eng::Camera3D>("ElTestKamera"));
    if (a.count("zoom") && pl->camera) {
      cam->look_at_from_position(pl->camera->get_global_transform().origin, pl->hand_frame(side).origin);
      cam->fov = 28.0f;
    } else {
      // With a second body the default view stands to the side of the two, far enough to see
      // both and still inside the cell.
      const bool both = bot && !a.count("telbak") && !a.count("yakin");
      // Moves the view point halfway between the two bodies and keeps its height: with the player
      // at z 0.6 and the other at -0.7 it lands at -0.05.
      if (both) at = (at + eng::Vec3(bot->get_global_position().x, at.y, bot->get_global_position().z)) * 0.5f;
      const float ang = static_cast<float>(sayi(a, "aci", both ? 90 : 35)) * DEG;
      // Angle 0 puts the camera on the -z side and 90 on the +x side. The vector is not
      // normalized: at 90 and distance 1.5 the camera stands 1.5 m to the side and 0.375 m up.
      const eng::Vec3 dir(std::sin(ang), static_cast<float>(sayi(a, "yuk", 0.25)), -std::cos(ang));
      cam->look_at_from_position(at + dir * static_cast<float>(sayi(a, "uzak", both ? 1.5 : 1.1)), at);
      cam->fov = 50.0f;
    }
    cam->make_current();
    if (m->hud) m->hud->hide();
    eng::Vec3 yuz(0.0f);
    if (eng::Skeleton3D* sk = iskelet(pl->body.get())) yuz = sk->get_global_transform().basis * eng::Vec3(0, 0, 1);
    const eng::Vec3 ileri = -(cam->get_global_transform().basis * eng::Vec3(0, 0, 1));
    eng::log_info("[el] govde yuzu={} kamera ileri={} dis kamera={} avuc={}", v3(yuz), v3(ileri),
                  v3(cam->get_global_position() - pl->get_global_position()),
                  v3(pl->hand_frame(1).origin - pl->get_global_position()));
  }
}
