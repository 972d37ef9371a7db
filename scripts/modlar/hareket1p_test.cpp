/*
 * Sweeps first-person emotes over the product of four lists, in the nesting body, place, emote,
 * moment, and logs for each step where the hands and head stand in camera space. The look is set
 * once per body, the player is put in place once per place, and each emote gets its own start time
 * against which its moments are waited for. A picture is taken here only when some list has more
 * than one item and a picture path was given. Everything runs in one coroutine, so the waits
 * between steps are part of the sequence: a look, a pose or a second body needs them to settle
 * before it is measured.
 */
#include "scripts/modlar/hareket1p_test.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <sstream>
#include <vector>

#include "common/catalog.h"
#include "engine/anim/skeleton.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/render/camera3d.h"
#include "scripts/avatar/model_body.h"
#include "scripts/core/main.h"
#include "scripts/player/hud.h"
#include "scripts/player/player.h"
#include "scripts/world/cell.h"

using harness::metin;
using harness::sayi;
using nlohmann::json;

namespace {

constexpr float DEG = eng::PI<float> / 180.0f;

// Splits a comma list and drops empty items, so "a,,b" gives two. A value made only of commas
// gives the fallback as one item; the result is never empty and the loops in run() go round at
// least once.
std::vector<std::string> liste(const harness::Args& a, const std::string& key, const std::string& fallback) {
  std::vector<std::string> out;
  std::stringstream s(metin(a, key, fallback));
  for (std::string item; std::getline(s, item, ',');)
    if (!item.empty()) out.push_back(item);
  if (out.empty()) out.push_back(fallback);
  return out;
}

// Adds the offset to cell 0's world position without applying the cell's rotation. With no such
// cell the offset itself serves as the world position.
eng::Vec3 local(const Main& m, const eng::Vec3& p) {
  const Cell* c = m.cell_at(0);
  return c ? c->get_global_position() + p : p;
}

}  // namespace

std::string Hareket1pTest::_parca(std::string_view s) {
  std::string out;
  for (char c : s) {
    // The cast is needed because isalnum is undefined for a negative char, which the bytes of a
    // non-ASCII letter can be.
    const bool keep = std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
    if (!keep) continue;
    // Compares with the last kept character, not the last one read, so "./." also shrinks to one
    // dot.
    if (c == '.' && !out.empty() && out.back() == '.') continue;  // never a ".."
    out.push_back(c);
  }
  // A lone dot would name a folder, so it counts as nothing and run() skips the picture.
  if (out == ".") return "";
  return out;
}

json Hareket1pTest::_gorunum(const std::string& name) {
  static const std::map<std::string, json> LOOKS = {
      {"erkek", {{"govde", "erkek"}, {"sac", "ayrik"}, {"sac_renk", 1}, {"sakal", "dolgun"}, {"sapka", "ters_kep"},
                 {"aksesuar", "gunes"}, {"kiyafet", "cizgili"}, {"ten", 2}}},
      {"kadin", {{"govde", "kadin"}, {"sac", "ikiz_orgu"}, {"sac_renk", 5}, {"sapka", "bere"}, {"aksesuar", "kupe"},
                 {"kiyafet", "turuncu"}, {"ten", 1}}},
      {"iri", {{"govde", "iri"}, {"sac", "kisa"}, {"sac_renk", 2}, {"sakal", "sakal"}, {"aksesuar", "saat"},
               {"kiyafet", "atlet"}, {"ten", 3}}},
  };
  auto it = LOOKS.find(name);
  return Catalog::sanitize(it != LOOKS.end() ? it->second : json{{"govde", name}});
}

// The fixed table is asked first and wins even where a clip exists. run() multiplies the result by
// the moment, so the fallback of 2.0 with moment 0.5 means one second in.
double Hareket1pTest::_length(const ModelBody* body, const std::string& id) {
  if (auto it = ModelBody::EMOTE_LEN.find(id); it != ModelBody::EMOTE_LEN.end()) return it->second;
  if (body && body->_player)
    if (auto clip = body->_player->get_animation("vl/" + id)) return clip->get_length();
  return 2.0;
}

// Writes up to two lines: the bones' depths, only when a skeleton is found, then a summary that is
// written in any case. Without a skeleton the nearest hand stays infinite and the head stays at
// zero.
void Hareket1pTest::_report(Player* pl, const std::string& id, const std::string& body, const std::string& place,
                            const std::string& moment) {
  float nearest = std::numeric_limits<float>::infinity();
  eng::Vec3 head(0.0f);
  eng::Skeleton3D* sk = pl && pl->body ? pl->body->find_child_of_type<eng::Skeleton3D>(true) : nullptr;
  // Takes world points into the camera's space, where forward is negative z. Without a camera it
  // is the identity and the figures are plain world positions.
  const eng::Transform3D cinv =
      pl && pl->camera ? pl->camera->get_global_transform().affine_inverse() : eng::Transform3D();
  if (sk) {
    // The bone's pose is relative to the skeleton, so it goes through the skeleton's transform to
    // the world and then into the camera. An unknown bone returns false and leaves the output as
    // it was.
    auto in_cam = [&](const std::string& bone, eng::Vec3& out) {
      const int b = sk->find_bone(bone);
      if (b < 0) return false;
      out = cinv.xform(sk->get_global_transform().xform(sk->get_bone_global_pose(b).origin));
      return true;
    };
    for (const char* side : {"Left", "Right"})
      for (const char* bone : {"ForeArm", "Hand", "HandMiddle1"}) {
        eng::Vec3 p;
        // Counts points in front of the camera or less than 0.04 behind it; arms further back
        // would otherwise win as nearest. p is read only after in_cam has filled it.
        if (in_cam(std::string("mixamorig_") + side + bone, p) && p.z < 0.04f) nearest = std::min(nearest, glm::length(p));
      }
    in_cam("mixamorig_Head", head);
    std::string z = "[1p]   z:";
    for (const auto& [bone, clear] : Player::EMOTE_CLEAR) {
      eng::Vec3 p(0.0f);
      in_cam(bone, p);
      char buf[96];
      // Cuts the ten characters of "mixamorig_" when the name starts with them. A bone the
      // skeleton lacks prints as 0.00.
      std::snprintf(buf, sizeof buf, " %s=%.2f", bone.substr(bone.rfind("mixamorig_", 0) == 0 ? 10 : 0).c_str(), p.z);
      z += buf;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, " geri=%.2f", pl->back_shift());
    eng::log_info("{}{}", z, buf);
  }
  const eng::Vec3 rot = pl && pl->camera ? pl->camera->get_rotation_degrees() : eng::Vec3(0.0f);
  char en[32];
  // Written by hand because the C library may print an infinite number as either "inf" or
  // "infinity".
  if (std::isinf(nearest)) std::snprintf(en, sizeof en, "inf");
  else std::snprintf(en, sizeof en, "%.2f", nearest);
  char buf[512];
  std::snprintf(buf, sizeof buf,
                "[1p] %s %s %s an=%s emote=%s gizli=%d kamera_y=%.3f donus=(%.1f,%.1f) en_yakin_el=%s bas=(%.2f,%.2f,%.2f)",
                place.c_str(), body.c_str(), id.c_str(), moment.c_str(), pl && pl->emote_active ? "true" : "false",
                pl && pl->body_hidden() ? 1 : 0, pl && pl->camera ? pl->camera->get_position().y : 0.0f, rot.x, rot.y,
                en, head.x, head.y, head.z);
  eng::log_info("{}", buf);
}

// The arguments are taken by value so that they live in the coroutine's frame; a reference could
// dangle after the first wait. "uzak", "yuru" and "t" act by being present, "yon" and "egim" are
// degrees.
eng::Task<void> Hareket1pTest::run(Main* m, harness::Args a) {
  m->solo_ring_wait = 100;
  if (m->hud) m->hud->set_visible(metin(a, "hud") == "1");
  const auto emotes = liste(a, "hareket", "alkis"), bodies = liste(a, "govde", "erkek"), places = liste(a, "yer", "hucre"),
             moments = liste(a, "an", "0.5");
  const bool single = emotes.size() == 1 && bodies.size() == 1 && places.size() == 1 && moments.size() == 1;
  const std::string shot = metin(a, "shot");
  const std::string folder = std::filesystem::path(shot).parent_path().string();
  Player* pl = m->player.get();
  if (!pl) co_return;
  const bool saving = !single && !shot.empty();
  const std::string prefix = folder.empty() ? std::string() : folder + "/";
  for (const std::string& body : bodies) {
    pl->set_look(_gorunum(body));
    co_await eng::seconds(0.6);
    for (const std::string& place : places) {
      eng::Vec3 at;
      float yaw = 0.0f;
      if (place == "koridor") {
        if (Cell* c = m->cell_at(0)) c->set_door(true, true);
        at = eng::Vec3(3.9f, 0.0f, (m->cell_at(0) ? m->cell_at(0)->get_global_position().z : 0.0f) + 3.0f);
      } else if (place == "duvar") {
        at = local(*m, {-1.1f, 0.0f, 0.6f});
        yaw = 90.0f;
      } else if (place == "ayna") {
        at = local(*m, {-0.6f, 0.0f, 1.05f});
        yaw = 90.0f;
      } else {
        at = local(*m, {0.0f, 0.0f, 0.6f});
      }
      pl->set_global_position(at);
      pl->set_rotation(eng::Vec3(0.0f, (yaw + static_cast<float>(sayi(a, "yon"))) * DEG, 0.0f));
      pl->set_pitch(static_cast<float>(sayi(a, "egim", -6)) * DEG);
      eng::Ref<ModelBody> other;
      // Puts a second body with the same look two units ahead of the player. Its yaw turns its +z
      // side back to the player: at yaw 0 it stands at z - 2, d is (0, 0, 2) and atan2 gives 0.
      if (a.count("uzak")) {
        auto b = std::make_unique<ModelBody>();
        b->look = _gorunum(body);
        ModelBody* ob = m->add_child(std::move(b));
        const eng::Vec3 fwd = pl->get_global_transform().basis * eng::Vec3(0, 0, -1);
        ob->set_global_position(at + glm::normalize(eng::Vec3(fwd.x, 0.0f, fwd.z)) * 2.0f);
        const eng::Vec3 d = at - ob->get_global_position();
        ob->set_rotation(eng::Vec3(0.0f, std::atan2(d.x, d.z), 0.0f));
        other = ob;
      }
      co_await eng::seconds(0.5);
      const std::string P = _parca(place), B = _parca(body);
      for (const std::string& id : emotes) {
        pl->stop_emote();
        co_await eng::seconds(0.7);
        m->_do_emote(id);
        if (other) other->play_emote(id);
        const double len = _length(pl->body.get(), id);
        // The moments of one emote share this start, and the time a picture takes counts too. A
        // moment already past is reported at once, so the list should rise.
        const std::uint64_t start = eng::ticks_usec();
        const std::string E = _parca(id);
        for (const std::string& mo : moments) {
          // "t" is in seconds and replaces every moment; otherwise the moment is a share of the
          // length, 0.25 of a 2 second emote being 0.5 s.
          const double when = a.count("t") ? sayi(a, "t") : len * harness::sayi({{"m", mo}}, "m");
          while (static_cast<double>(eng::ticks_usec() - start) / 1e6 < when) co_await eng::next_frame();
          _report(pl, id, body, place, mo);
          // A name part that came out empty skips the picture, not the report.
          if (saving && !P.empty() && !B.empty() && !E.empty() && !_parca(mo).empty()) {
            const std::string path = prefix + P + "_" + B + "_" + E + "_" + _parca(mo) + ".png";
            co_await m->_harness_shot(path);
          }
        }
        if (a.count("yuru")) {
          // The root scene hands the HUD's stick to the player every frame: push both.
          const eng::Vec2 ileri(0.0f, -1.0f);
          if (m->hud) m->hud->move = ileri;
          pl->move_input = ileri;
          // A quarter second of walking, counted in physics steps: a slow frame's wait may end
          // before any step has moved the player.
          for (int i = 0; i < 15; ++i) co_await eng::next_physics_frame();
          co_await eng::next_frame();
          eng::log_info("[1p] yuru: emote={} govde_anim={}", pl->emote_active ? "true" : "false",
                        pl->body ? pl->body->_current : std::string());
          if (saving && !P.empty() && !B.empty() && !E.empty()) {
            const std::string path = prefix + P + "_" + B + "_" + E + "_yuru.png";
            co_await m->_harness_shot(path);
          }
          // Both sticks go back to zero, or the player would walk on into the next emote.
          if (m->hud) m->hud->move = eng::Vec2(0.0f);
          pl->move_input = eng::Vec2(0.0f);
        }
      }
      if (other && other->get_parent()) other->get_parent()->remove_child(other.get());
    }
  }
}
