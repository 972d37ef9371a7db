// The interface kit's icons: small vector drawings on a 100-unit square, rendered through signed
// distances (so their edges are smooth at any size) to ui/kit/ikon_<stem>.png. Every shape gets a
// dark rim underneath, so an icon reads on a light button as on a dark panel. The kit scales the
// square picture to the sizes it asks.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tools/assetgen/assets.h"

namespace assetgen {

namespace {

// Draws icons in stages. Builder functions turn a shape into a closure that maps a point on the
// 100-unit square to a signed distance, negative inside. The table in icons() pairs each stem with
// a list of such shapes and their colours, ordered back to front. render() evaluates a list at
// each pixel centre, lays the rim first and blends the shapes over it in order. Badges reuse the
// same lists through scaled distances, and write_kit_icons turns all of it into PNG files.
struct P {
  float x, y;
};

P sub(P a, P b) { return {a.x - b.x, a.y - b.y}; }
float dot(P a, P b) { return a.x * b.x + a.y * b.y; }
float len(P a) { return std::sqrt(dot(a, a)); }

using Dist = std::function<float(P)>;

Dist disc(P c, float r) {
  return [=](P p) { return len(sub(p, c)) - r; };
}
// w is the full stroke width, half of it on each side of the radius: r 42 with w 6 covers radii 39
// to 45.
Dist ring(P c, float r, float w) {
  return [=](P p) { return std::fabs(len(sub(p, c)) - r) - w / 2; };
}
// half is measured to the outer edge, rounding included, so r must not exceed the smaller
// half-extent. With half 10 by 12 and r 2, a point 15 to the right of the centre has qx 7 and qy
// -10, which gives 7 + 0 - 2 = 5, its distance to the edge at 10.
float box_d(P p, P c, P half, float r) {
  const float qx = std::fabs(p.x - c.x) - (half.x - r), qy = std::fabs(p.y - c.y) - (half.y - r);
  const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}
Dist box(P c, P half, float r = 0) {
  return [=](P p) { return box_d(p, c, half, r); };
}
Dist box_ring(P c, P half, float r, float w) {
  return [=](P p) { return std::fabs(box_d(p, c, half, r)) - w / 2; };
}
// Clamping h to 0..1 picks the nearest point on the segment itself rather than on the endless
// line, which is what gives strokes their round ends. a and b must differ, because the squared
// length is the divisor.
float seg_d(P p, P a, P b) {
  const P pa = sub(p, a), ba = sub(b, a);
  const float h = std::clamp(dot(pa, ba) / dot(ba, ba), 0.0f, 1.0f);
  return len(P{pa.x - ba.x * h, pa.y - ba.y * h});
}
// The round ends reach w / 2 beyond a and b, so a stroke is longer than its two points suggest.
Dist seg(P a, P b, float w) {
  return [=](P p) { return seg_d(p, a, b) - w / 2; };
}
// An arc of radius r from angle a0 to a1 (degrees, clockwise on screen since y points down).
Dist arc(P c, float r, float w, float a0, float a1) {
  // a1 must not be below a0. Angles may be negative or run up to 360, as in -50 to 50 and 180 to
  // 360.
  const float r0 = deg(a0), r1 = deg(a1);
  const P e0{c.x + r * std::cos(r0), c.y + r * std::sin(r0)}, e1{c.x + r * std::cos(r1), c.y + r * std::sin(r1)};
  return [=](P p) {
    // atan2 answers within -pi..pi, so t is shifted by whole turns into the one turn that starts
    // at r0, and a single comparison with r1 then decides. For an arc from 180 to 360 degrees, the
    // point straight above the centre comes out as -90 and becomes 270, inside the sweep.
    float t = std::atan2(p.y - c.y, p.x - c.x);
    while (t < r0) t += 2 * kPi;
    while (t >= r0 + 2 * kPi) t -= 2 * kPi;
    if (t <= r1) return std::fabs(len(sub(p, c)) - r) - w / 2;
    // Outside the sweep the nearest part of the arc is one of its end points, so the stroke closes
    // with round caps of radius w / 2.
    return std::min(len(sub(p, e0)), len(sub(p, e1))) - w / 2;
  };
}
// Any simple polygon (the even-odd rule decides inside).
Dist poly(std::vector<P> v) {
  // The list must hold at least one point, since v[0] is read unconditionally, and neighbouring
  // points must differ because the edge length squared is a divisor. The closure owns its copy of
  // the points.
  return [v](P p) {
    // d stays a squared distance through the loop, so one root at the end is enough.
    float d = dot(sub(p, v[0]), sub(p, v[0]));
    float s = 1;
    // j trails i by one and starts at the last point, so the closing edge is handled like the
    // others.
    for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
      const P e = sub(v[j], v[i]), w = sub(p, v[i]);
      const float h = std::clamp(dot(w, e) / dot(e, e), 0.0f, 1.0f);
      const P b{w.x - e.x * h, w.y - e.y * h};
      d = std::min(d, dot(b, b));
      // Flips the sign for each edge that crosses the horizontal line through p on one side of p.
      // The mixed >= and < make the height test half-open, so a corner exactly level with p is not
      // counted twice when the outline passes through it.
      const bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y, c3 = e.x * w.y > e.y * w.x;
      if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
    }
    return s * std::sqrt(d);
  };
}
// Places 2 * points corners, outer and inner in turn, starting at -90 degrees, which is straight
// up because y points down. With five points the corners are 36 degrees apart: outer at -90, inner
// at -54, outer at -18.
Dist star(P c, float outer, float inner, int points = 5) {
  std::vector<P> v;
  for (int i = 0; i < 2 * points; ++i) {
    const float a = -kPi / 2 + kPi * i / points;
    const float r = i % 2 ? inner : outer;
    v.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  return poly(v);
}

// One layer of an icon. Its place in the list matters: a later layer covers earlier ones, and a
// cut only erases what was laid before it.
struct Op {
  Dist d;
  Color c;
  bool cut = false;  // erases what is under it instead of painting
};

const Color CREAM(0.96f, 0.92f, 0.84f, 1), AMBER(1.0f, 0.69f, 0.13f, 1), GOLD(1.0f, 0.79f, 0.26f, 1),
    CYAN(0.37f, 0.94f, 1.0f, 1), GREEN(0.36f, 0.89f, 0.49f, 1), RED(1.0f, 0.36f, 0.30f, 1),
    GREY(0.66f, 0.70f, 0.74f, 1), DARK(0.09f, 0.08f, 0.07f, 1), WOOD(0.62f, 0.40f, 0.21f, 1),
    BRONZE(0.85f, 0.54f, 0.29f, 1), BOARD(0.15f, 0.30f, 0.22f, 1), SCREEN(0.10f, 0.19f, 0.30f, 1);

// The colour given here is never read, because render() takes the cut branch before it blends
// colours.
Op cut(Dist d) { return {std::move(d), Color(0, 0, 0, 0), true}; }

// Every icon of the kit by its stem. English names that the kit maps onto a stem ("settings" ->
// "ayarlar") share that stem's picture; the names here are the ones that have no other.
const std::vector<std::pair<std::string, std::vector<Op>>>& icons() {
  // Built on the first call and kept until the program ends, which lets icon_of hand out
  // references into it. The order of the entries is also the order of kit_icon_stems and of the
  // files written.
  static const std::vector<std::pair<std::string, std::vector<Op>>> t = {
      {"oyna", {{poly({{32, 18}, {32, 82}, {84, 50}}), CREAM}}},
      {"magaza",
       {{arc({50, 38}, 15, 7, 180, 360), CREAM}, {box({50, 62}, {31, 25}, 6), AMBER}, {disc({38, 50}, 4), DARK},
        {disc({62, 50}, 4), DARK}}},
      {"envanter",
       {{arc({50, 30}, 11, 6, 180, 360), CREAM}, {box({50, 60}, {29, 30}, 11), AMBER},
        {box({50, 44}, {29, 7}, 6), WOOD}, {box({50, 70}, {15, 10}, 4), CREAM}}},
      {"arkadas",
       {{disc({65, 32}, 12), GREY}, {box({65, 68}, {19, 16}, 14), GREY}, {disc({40, 38}, 14), CREAM},
        {box({40, 77}, {24, 17}, 16), CREAM}}},
      {"ayarlar",
       {{seg({50, 12}, {50, 88}, 16), CREAM}, {seg({12, 50}, {88, 50}, 16), CREAM},
        {seg({23, 23}, {77, 77}, 16), CREAM}, {seg({77, 23}, {23, 77}, 16), CREAM},
        {disc({50, 50}, 29), CREAM}, {disc({50, 50}, 20), GREY}, cut(disc({50, 50}, 11))}},
      {"gorev",
       {{box({50, 54}, {29, 38}, 6), AMBER}, {box({50, 58}, {22, 29}, 3), CREAM}, {box({50, 17}, {13, 7}, 3), GREY},
        {seg({34, 44}, {40, 50}, 5), GREEN}, {seg({40, 50}, {49, 38}, 5), GREEN}, {seg({55, 45}, {66, 45}, 4), GREY},
        {seg({34, 64}, {40, 70}, 5), GREEN}, {seg({40, 70}, {49, 58}, 5), GREEN}, {seg({55, 65}, {66, 65}, 4), GREY}}},
      {"liderlik",
       {{box({22, 72}, {13, 18}, 2), GREY}, {box({78, 78}, {13, 12}, 2), BRONZE}, {box({50, 64}, {14, 26}, 2), GOLD},
        {star({50, 22}, 13, 6), GOLD}}},
      {"basarim",
       {{poly({{30, 8}, {46, 8}, {58, 40}, {42, 40}}), RED}, {poly({{70, 8}, {54, 8}, {42, 40}, {58, 40}}), CYAN},
        {disc({50, 63}, 27), GOLD}, {ring({50, 63}, 19, 4), AMBER}, {star({50, 64}, 13, 6), CREAM}}},
      {"elmas",
       {{poly({{26, 38}, {39, 20}, {61, 20}, {74, 38}, {50, 84}}), CYAN},
        {poly({{39, 20}, {61, 20}, {67, 38}, {33, 38}}), Color(0.75f, 0.98f, 1.0f, 1)},
        {seg({26, 38}, {74, 38}, 2.5f), Color(0.1f, 0.45f, 0.55f, 1)},
        {seg({40, 38}, {50, 84}, 2), Color(0.1f, 0.45f, 0.55f, 1)},
        {seg({60, 38}, {50, 84}, 2), Color(0.1f, 0.45f, 0.55f, 1)}}},
      {"xp", {{star({50, 53}, 42, 19), AMBER}, {star({50, 53}, 24, 11), GOLD}}},
      {"kilit",
       {{arc({50, 40}, 17, 9, 180, 360), GREY}, {seg({33, 40}, {33, 52}, 9), GREY}, {seg({67, 40}, {67, 52}, 9), GREY},
        {box({50, 66}, {29, 22}, 6), AMBER}, {disc({50, 61}, 6), DARK}, {seg({50, 62}, {50, 75}, 5), DARK}}},
      {"telefon",
       {{box({50, 64}, {28, 24}, 8), AMBER}, {arc({50, 50}, 30, 12, 205, 335), CREAM}, {disc({23, 37}, 9), CREAM},
        {disc({77, 37}, 9), CREAM}, {disc({40, 60}, 3.5f), DARK}, {disc({50, 60}, 3.5f), DARK},
        {disc({60, 60}, 3.5f), DARK}, {disc({40, 72}, 3.5f), DARK}, {disc({50, 72}, 3.5f), DARK},
        {disc({60, 72}, 3.5f), DARK}}},
      {"ahize",
       {{arc({50, 72}, 34, 14, 200, 340), CREAM}, {disc({19, 60}, 12), CREAM}, {disc({81, 60}, 12), CREAM}}},
      {"kapat", {{seg({28, 28}, {72, 72}, 15), CREAM}, {seg({72, 28}, {28, 72}, 15), CREAM}}},
      {"geri",
       {{seg({30, 50}, {78, 50}, 13), CREAM}, {seg({30, 50}, {51, 29}, 13), CREAM}, {seg({30, 50}, {51, 71}, 13), CREAM}}},
      {"tac",
       {{poly({{16, 72}, {16, 32}, {33, 50}, {50, 24}, {67, 50}, {84, 32}, {84, 72}}), GOLD},
        {box({50, 77}, {34, 7}, 3), AMBER}, {disc({50, 60}, 5), RED}, {disc({30, 62}, 4), CYAN}, {disc({70, 62}, 4), CYAN}}},
      {"davet",
       {{box({50, 52}, {35, 25}, 5), CREAM}, {seg({18, 32}, {50, 56}, 5), GREY}, {seg({82, 32}, {50, 56}, 5), GREY}}},
      {"ses",
       {{box({28, 50}, {10, 12}, 2), CREAM}, {poly({{34, 38}, {56, 20}, {56, 80}, {34, 62}}), CREAM},
        {arc({56, 50}, 15, 6, -50, 50), CREAM}, {arc({56, 50}, 28, 6, -50, 50), GREY}}},
      {"mikrofon",
       {{seg({50, 24}, {50, 48}, 25), CREAM}, {arc({50, 48}, 23, 7, 0, 180), GREY}, {seg({50, 71}, {50, 82}, 7), GREY},
        {seg({36, 84}, {64, 84}, 7), GREY}}},
      {"kasa",
       {{box({50, 63}, {35, 22}, 5), WOOD}, {box({50, 37}, {35, 12}, 9), Color(0.74f, 0.50f, 0.27f, 1)},
        {seg({16, 47}, {84, 47}, 5), GOLD}, {box({50, 49}, {7, 9}, 2), GOLD}, {disc({50, 50}, 2.5f), DARK}}},
      {"bot",
       {{seg({50, 30}, {50, 16}, 5), GREY}, {disc({50, 15}, 6), RED}, {box({50, 56}, {31, 25}, 9), GREY},
        {disc({38, 53}, 7), CYAN}, {disc({62, 53}, 7), CYAN}, {seg({40, 68}, {60, 68}, 5), DARK}}},
      {"onay", {{seg({22, 52}, {42, 72}, 14), GREEN}, {seg({42, 72}, {80, 30}, 14), GREEN}}},
      {"sikayet", {{seg({30, 16}, {30, 86}, 7), GREY}, {poly({{33, 18}, {80, 32}, {33, 50}}), RED}}},
      {"kopyala",
       {{box_ring({40, 40}, {21, 21}, 6, 6), GREY}, {box({60, 60}, {21, 21}, 6), CREAM},
        {seg({50, 55}, {70, 55}, 4), GREY}, {seg({50, 66}, {66, 66}, 4), GREY}}},
      {"kapi",
       {{box_ring({50, 52}, {29, 40}, 3, 5), GREY}, {box({50, 54}, {24, 36}, 3), WOOD},
        {box_ring({50, 40}, {15, 13}, 2, 3), Color(0.46f, 0.29f, 0.15f, 1)}, {disc({65, 58}, 4.5f), GOLD}}},
      {"el",
       {{seg({36, 48}, {36, 26}, 10), CREAM}, {seg({46, 46}, {46, 18}, 10), CREAM}, {seg({56, 46}, {56, 20}, 10), CREAM},
        {seg({66, 50}, {66, 30}, 10), CREAM}, {seg({34, 68}, {20, 50}, 11), CREAM}, {box({51, 64}, {20, 20}, 10), CREAM}}},
      {"egil",
       {{seg({30, 24}, {50, 44}, 11), CREAM}, {seg({70, 24}, {50, 44}, 11), CREAM}, {seg({30, 48}, {50, 68}, 11), CREAM},
        {seg({70, 48}, {50, 68}, 11), CREAM}, {seg({24, 86}, {76, 86}, 7), GREY}}},
      {"emote",
       {{disc({50, 50}, 37), AMBER}, {disc({38, 42}, 5.5f), DARK}, {disc({62, 42}, 5.5f), DARK},
        {arc({50, 50}, 21, 6, 25, 155), DARK}}},
      {"sigorta", {{poly({{58, 8}, {24, 56}, {46, 56}, {38, 92}, {78, 40}, {56, 40}, {66, 8}}), AMBER}}},
      {"tahta",
       {{seg({30, 74}, {22, 90}, 6), WOOD}, {seg({70, 74}, {78, 90}, 6), WOOD}, {box({50, 46}, {40, 30}, 4), WOOD},
        {box({50, 46}, {33, 23}, 2), BOARD}, {seg({28, 40}, {52, 36}, 4), CREAM}, {seg({32, 52}, {64, 50}, 4), CREAM},
        {seg({66, 62}, {74, 62}, 4), CREAM}}},
      {"bilgisayar",
       {{box({50, 42}, {37, 27}, 4), GREY}, {box({50, 42}, {31, 21}, 2), SCREEN}, {seg({50, 68}, {50, 80}, 9), GREY},
        {seg({32, 84}, {68, 84}, 7), GREY}, {seg({32, 36}, {48, 36}, 4), CYAN}, {seg({32, 46}, {60, 46}, 4), CYAN}}},
      {"sandalye",
       {{seg({34, 14}, {34, 56}, 9), WOOD}, {seg({34, 56}, {72, 56}, 9), AMBER}, {seg({34, 56}, {34, 88}, 8), WOOD},
        {seg({72, 56}, {72, 88}, 8), WOOD}, {seg({34, 26}, {34, 44}, 4), AMBER}}},
      {"engelle", {{ring({50, 50}, 32, 11), RED}, {seg({28, 72}, {72, 28}, 11), RED}}},
      {"profile", {{disc({50, 33}, 17), CREAM}, {box({50, 77}, {29, 19}, 17), CREAM}}},
      {"graphics",
       {{box({50, 50}, {37, 29}, 5), SCREEN}, {box_ring({50, 50}, {37, 29}, 5, 6), CREAM},
        {poly({{19, 75}, {40, 44}, {54, 62}, {64, 52}, {81, 75}}), GREEN}, {disc({66, 36}, 7), AMBER}}},
      {"gift",
       {{box({50, 63}, {30, 22}, 4), RED}, {box({50, 38}, {35, 9}, 3), Color(0.78f, 0.16f, 0.18f, 1)},
        {seg({50, 30}, {50, 85}, 9), GOLD}, {ring({39, 22}, 9, 5), GOLD}, {ring({61, 22}, 9, 5), GOLD}}},
      {"deal",
       {{poly({{16, 50}, {38, 20}, {84, 20}, {84, 80}, {38, 80}}), AMBER}, {disc({35, 50}, 6), DARK},
        {disc({56, 37}, 5.5f), DARK}, {disc({72, 63}, 5.5f), DARK}, {seg({74, 33}, {54, 67}, 5), DARK}}},
      {"controls",
       {{box({50, 55}, {39, 21}, 19), GREY}, {seg({26, 55}, {40, 55}, 6), DARK}, {seg({33, 48}, {33, 62}, 6), DARK},
        {disc({64, 50}, 5.5f), GREEN}, {disc({73, 59}, 5.5f), RED}}},
  };
  return t;
}

Image render(const std::vector<Op>& ops, int n) {
  Image img(n, n, Color(0, 0, 0, 0));
  // Turns unit distances into pixel distances; at n = 256 one unit is 2.56 pixels.
  const float k = n / 100.0f;  // pixels per unit
  constexpr float RIM = 3.5f;  // units of dark rim around every painted shape
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // Samples at the pixel's centre, hence the half.
      const P p{(x + 0.5f) / k, (y + 0.5f) / k};
      // The distance to the union of the painted shapes. Cuts are left out so that a hole does not
      // grow a rim of its own. A list with nothing painted keeps the huge start value and stays
      // transparent.
      float nearest = 1e9f;
      for (const Op& o : ops)
        if (!o.cut) nearest = std::min(nearest, o.d(p));
      // The rim is the union grown by RIM units, at most 0.88 opaque. It lies below all the
      // layers, so shapes that overlap show no rim between them.
      Color c(DARK.r, DARK.g, DARK.b, 0.88f * clampf(0.5f - (nearest - RIM) * k, 0.0f, 1.0f));
      for (const Op& o : ops) {
        // Coverage runs from 1 to 0 across one pixel centred on the edge, and a distance of 0
        // gives one half. Scaling by k keeps that ramp one pixel wide at every n.
        const float cover = clampf(0.5f - o.d(p) * k, 0.0f, 1.0f);
        if (cover <= 0) continue;
        if (o.cut) {
          // With straight alpha the colour is independent of the opacity, so erasing only scales
          // the alpha. The rim under the hole goes with it.
          c.a *= 1.0f - cover;
          continue;
        }
        // Source over, straight alpha.
        const float a = cover * o.c.a, out = a + c.a * (1 - a);
        // Guards the division below, for a layer whose own alpha is 0 over an empty pixel.
        if (out <= 0) continue;
        // Dividing by out returns the weighted sum to straight alpha. A half-covered edge over the
        // full rim has a = 0.5 and out = 0.5 + 0.88 * 0.5 = 0.94, so the shape's colour weighs
        // about 0.53 and the rim's 0.47.
        c = Color((o.c.r * a + c.r * c.a * (1 - a)) / out, (o.c.g * a + c.g * c.a * (1 - a)) / out,
                  (o.c.b * a + c.b * c.a * (1 - a)) / out, out);
      }
      put(img, x, y, c);
    }
  return img;
}

// A game's round badge: a dark disc in a coloured ring with the game's icon inside.
Image render_badge(const std::vector<Op>& icon, const Color& ring_col, int n) {
  // The disc goes in first, so the ring and the icon are painted over it. A cut in an icon would
  // go through this disc as well and leave a transparent hole.
  std::vector<Op> ops = {{disc({50, 50}, 46), Color(0.08f, 0.09f, 0.09f, 1)},
                         {ring({50, 50}, 42, 6), ring_col}};
  constexpr float INNER = 0.6f;  // the icon's share of the badge
  for (const Op& o : icon) {
    Dist d = o.d;
    // Maps the badge point back into the icon's own square, then scales the distance down again so
    // it is true in badge units; without the second step the edges would have the wrong softness.
    // Badge x 80 becomes icon x 100, so the icon's square spans 20 to 80.
    ops.push_back({[d](P p) { return d({(p.x - 50) / INNER + 50, (p.y - 50) / INNER + 50}) * INNER; }, o.c, o.cut});
  }
  return render(ops, n);
}

// An unknown stem yields an empty list instead of an error, and a badge made from it shows just
// the disc and the ring.
const std::vector<Op>& icon_of(const std::string& stem) {
  for (const auto& [s, ops] : icons())
    if (s == stem) return ops;
  static const std::vector<Op> none;
  return none;
}

}  // namespace

std::vector<std::string> kit_icon_stems() {
  std::vector<std::string> out;
  for (const auto& [stem, ops] : icons()) out.push_back(stem);
  return out;
}

bool write_kit_icons(Ctx& ctx) {
  bool ok = true;
  const int n = ctx.tex(256);
  // The write stands before && ok, so one failed icon does not keep the rest from being written.
  for (const auto& [stem, ops] : icons()) ok = write_png(ctx, "ui/kit/ikon_" + stem + ".png", render(ops, n)) && ok;
  // The badges of the two games the room server runs itself.
  const int b = ctx.tex(384);
  // These two stems must stay in the table under exactly these names, since a missing one is not
  // reported.
  ok = write_png(ctx, "ui/uretim/oyun_tahta.png", render_badge(icon_of("tahta"), AMBER, b)) && ok;
  ok = write_png(ctx, "ui/uretim/oyun_devre.png", render_badge(icon_of("sigorta"), CYAN, b)) && ok;
  return ok;
}

}  // namespace assetgen
