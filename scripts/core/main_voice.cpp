// The voice space: how loud, how far left or right, how muffled and how echoing each remote speaker
// is for the local listener, from distance, the prison's zones, the cell doors and the telephone
// line; and the talk indicator over each speaking avatar.
#include <algorithm>
#include <cmath>

#include "engine/render/camera3d.h"
#include "engine/render/image.h"
#include "engine/render/sprite3d.h"
#include "engine/render/texture.h"
#include "scripts/world/cell.h"
#include "scripts/core/main.h"
#include "scripts/avatar/model_body.h"
#include "scripts/player/player.h"
#include "scripts/audio/voice.h"

using eng::Vec3;

namespace {
constexpr float MOUTH_Y = 1.55f;
}

// The texture is built on the first call and kept in a function-local static, so the speaking
// icons of all remotes share one picture.
std::shared_ptr<eng::ImageTexture> Main::_dalga_doku() {
  static std::shared_ptr<eng::ImageTexture> tex = [] {
    eng::Image img(64, 40, eng::Color(0, 0, 0, 0));
    // Five bars, each 8 pixels wide, are centred on row 20. The middle bar has height 36 and fills
    // rows 2 to 37 of 40; the last starts at column 52 and ends at 59 of 64, so no pixel falls
    // outside the image.
    const int xs[5] = {4, 16, 28, 40, 52}, hs[5] = {12, 24, 36, 24, 12};
    for (int i = 0; i < 5; ++i)
      for (int y = 20 - hs[i] / 2; y < 20 + hs[i] / 2; ++y)
        for (int x = xs[i]; x < xs[i] + 8; ++x) img.set_pixel(x, y, eng::Color(1, 1, 1, 1));
    return eng::ImageTexture::create(std::move(img));
  }();
  return tex;
}

// Gives the index of the first cell whose local box holds the point, or -1 when none does. In the
// lobby the answer is 0 for everybody, so speaker and listener never count as being in different
// zones there.
int Main::_zone_of(const Vec3& p) const {
  if (in_lobby) return 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (!cells[i]) continue;
    const Vec3 l = cells[i]->to_local(p);
    if (std::abs(l.x) < 2.0f && std::abs(l.z) < 3.05f) return static_cast<int>(i);
  }
  return -1;
}

void Main::_update_voice_space(double) {
  if (!voice) return;
  if (online && !voice->active && !voice->testing) voice->start();
  Vec3 c(0.0f), right(1.0f, 0.0f, 0.0f);
  if (player && player->camera) {
    const eng::Transform3D t = player->camera->get_global_transform();
    c = t.origin;
    right = glm::normalize(t.basis * Vec3(1.0f, 0.0f, 0.0f));
  }
  const int L = player ? _zone_of(player->get_global_position()) : -1;
  const bool on_phone = phone_state == Phone::CALL;
  auto door_shut = [this](int zone) {
    if (zone < 0 || in_lobby) return false;
    Cell* k = cell_at(zone);
    // A zone without a cell, such as the corridor's -1, has no door that could block sound.
    return k && !k->door_open;
  };
  for (auto& [id, r] : remotes) {
    if (!r.root) continue;
    const Vec3 at = r.root->get_global_position();
    RemoteEntry::Mix mx;
    // The telephone partner is heard at full gain and centred, wherever the avatar stands; zones
    // and doors are skipped.
    if (on_phone && id == phone_peer) {
      mx = {1.0f, 0.0f, 0.0f, true, 0.0f};
    } else {
      const int S = _zone_of(at);
      const Vec3 rel = at + Vec3(0.0f, MOUTH_Y, 0.0f) - c;
      const float d = glm::length(rel);
      // Full gain up to 1 unit, then a falling curve: at d = 5 the gain is 1 / (1 + 0.3 * 4^1.3),
      // about 0.35. Beyond 16 it is zero.
      float g = d > 16.0f ? 0.0f : 1.0f / (1.0f + 0.3f * std::pow(std::max(d - 1.0f, 0.0f), 1.3f));
      float m = std::clamp(d / 20.0f, 0.0f, 0.5f);
      float e = 0.0f;
      if (S == -1 && L == -1) {
        const float u = std::clamp(d / 30.0f, 0.0f, 1.0f);
        // The floor keeps corridor voices audible where the curve has already given zero. At d =
        // 20, if KORIDOR_SES_M reaches that far, u is 0.67 and the gain 0.06.
        if (d <= KORIDOR_SES_M) g = std::max(g, 0.09f + (0.045f - 0.09f) * u);
        m = m + (0.55f - m) * u;
        e = g > 0.0f ? 0.08f + 0.12f * u : 0.0f;
      } else if (in_lobby) {
        e = 0.03f + 0.07f * std::clamp(d / 16.0f, 0.0f, 1.0f);
      }
      if (S != L && !in_lobby) {
        // One shut door on either side silences the speaker. With open doors, cell to corridor
        // costs less than cell to cell, which passes two doorways.
        if (door_shut(L) || door_shut(S)) {
          g = 0.0f;
        } else if (S == -1 || L == -1) {
          g *= 0.6f;
          m += 0.35f;
        } else {
          g *= 0.3f;
          m += 0.6f;
        }
        m = std::min(m, 1.0f);
        e = g > 0.0f ? 0.05f : 0.0f;
      }
      // The distance test also prevents a division by zero when the speaker's mouth is at the
      // camera.
      const float pan = d <= 0.05f ? 0.0f : std::clamp(glm::dot(rel / d, right), -1.0f, 1.0f) * 0.85f;
      mx = {g, pan, m, false, e};
    }
    r.mix = mx;
    voice->set_spatial(id, mx.gain, mx.pan, mx.muffle, mx.phone, mx.echo);
    const float level = voice->talk_level(id);
    _talk_icon(r, level);
    if (r.model) r.model->talk = level;
  }
}

// The icon is created the first time a remote reaches level 0.05 and is only hidden and shown
// after that. It also stays hidden while the name label is. Its height scale runs from 0.5 to 1.3,
// for example 0.9 at level 0.5.
void Main::_talk_icon(RemoteEntry& r, float level) {
  auto* s = dynamic_cast<eng::Sprite3D*>(r.talk_icon.get());
  if (!s) {
    if (level < 0.05f || !r.root) return;
    s = r.root->make_child<eng::Sprite3D>("Konusma");
    s->texture = _dalga_doku();
    s->pixel_size = 0.0035f;
    s->modulate = eng::Color::html("#7CFF9A");
    s->billboard = eng::BillboardMode::ENABLED;
    s->no_depth_test = false;
    r.talk_icon = s;
  }
  s->set_position(Vec3(0.0f, _etiket_ust(r), 0.0f));
  s->set_visible(level > 0.05f && r.name_label && r.name_label->is_visible());
  s->set_scale(Vec3(1.0f, 0.5f + 0.8f * std::clamp(level, 0.0f, 1.0f), 1.0f));
}
