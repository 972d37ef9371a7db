#pragma once
// A recorded drawing command. The self-drawn toolkit controls (the chalk pictures, the reward
// effects) compose their pictures as a list of these and then draw the list, so the same list can
// be read back where a picture has to be checked without a screen.
#include <functional>
#include <memory>
#include <string>

#include "engine/core/color.h"
#include "engine/render/texture.h"
#include "engine/ui/canvas_item.h"

struct Cizim {
  enum Tur { CIZGI, DIKDORTGEN, DAIRE, UCGEN, RESIM };
  Tur tur = CIZGI;
  // CIZGI: a → b; DIKDORTGEN/RESIM: the rectangle at a of size b; DAIRE: centre a, radius r;
  // UCGEN: a, b, c.
  eng::Vec2 a{0, 0}, b{0, 0}, c{0, 0};
  float r = 0;
  eng::Color renk{1, 1, 1, 1};
  float kalinlik = 1;
  // The drawing transform in force: a turn by `donme` about `merkez` (rectangles only).
  eng::Vec2 merkez{0, 0};
  float donme = 0;
  std::shared_ptr<eng::Texture> resim;
  std::string ad;  // RESIM: the picture's name
};
using Kalem = std::function<void(const Cizim&)>;

// Draws one command on `item` (valid inside its drawing callback).
inline void ciz(eng::CanvasItem& item, const Cizim& k) {
  switch (k.tur) {
    case Cizim::CIZGI:
      item.draw_line(k.a, k.b, k.renk, k.kalinlik, true);
      break;
    case Cizim::DIKDORTGEN:
      if (k.donme != 0) {
        item.draw_set_transform(k.merkez, k.donme);
        item.draw_rect(eng::Rect2(k.a - k.merkez, k.b), k.renk);
        item.draw_set_transform(eng::Vec2(0, 0));
      } else {
        item.draw_rect(eng::Rect2(k.a, k.b), k.renk);
      }
      break;
    case Cizim::DAIRE:
      item.draw_circle(k.a, k.r, k.renk, true, -1, true);
      break;
    case Cizim::UCGEN:
      item.draw_colored_polygon({k.a, k.b, k.c}, k.renk);
      break;
    case Cizim::RESIM:
      if (k.resim) item.draw_texture_rect(k.resim, eng::Rect2(k.a, k.b), false, k.renk);
      break;
  }
}
