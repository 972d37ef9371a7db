/*
 * Turns a label's settings into a picture and presents it as the sprite's texture. The sprite side
 * asks current_texture, which calls texture; that builds a request and, only if it differs from
 * the last one, runs the rasteriser shared by all labels. Settings are plain fields, so comparing
 * requests is what notices a change.
 */
#include "engine/render/label3d.h"

#include "engine/core/i18n.h"
#include "engine/core/log.h"

namespace eng {

namespace {
LabelRasterizer& rasterizer() {
  // Built on first use, so registering a rasteriser during static initialisation works.
  static LabelRasterizer fn;
  return fn;
}
}  // namespace

Label3D::Label3D(std::string name) : SpriteBase3D(std::move(name)) {
  pixel_size = 0.005f;
  alpha_cut = AlphaCutMode::DISABLED;
}

void Label3D::set_text_rasterizer(LabelRasterizer fn) { rasterizer() = std::move(fn); }

bool Label3D::has_text_rasterizer() { return static_cast<bool>(rasterizer()); }

LabelRasterRequest Label3D::request() const {
  LabelRasterRequest r;
  // Shown in the current language: a text without an entry stays as it is (numbers, times).
  r.text = text.empty() || !auto_translate ? text : tr(text);
  r.font = font;
  r.font_size = font_size;
  r.outline_size = outline_size;
  // The text colour goes into the picture; `modulate` then tints the whole label as a sprite's.
  r.modulate = Color(1, 1, 1, 1);
  r.outline_modulate = outline_modulate;
  r.horizontal_alignment = horizontal_alignment;
  r.width = autowrap ? width : 0.0f;
  r.line_spacing = line_spacing;
  r.uppercase = uppercase;
  return r;
}

const std::shared_ptr<ImageTexture>& Label3D::texture() {
  // Built on each call so that a language change, which alters the translated text, also triggers
  // a new picture.
  LabelRasterRequest r = request();
  if (have_last_ && r == last_) return tex_;
  last_ = r;
  have_last_ = true;
  if (r.text.empty()) {
    tex_.reset();
    return tex_;
  }
  if (!rasterizer()) {
    static bool warned = false;
    if (!warned) ENG_WARN("render: a 3D label has no text rasteriser; labels stay empty");
    warned = true;
    tex_.reset();
    return tex_;
  }
  Image img = rasterizer()(r);
  if (img.empty()) {
    tex_.reset();
  } else if (tex_) {
    // Keeps the same texture object, so holders of the pointer see the new picture.
    tex_->set_image(std::move(img));
  } else {
    tex_ = ImageTexture::create(std::move(img));
  }
  return tex_;
}

std::shared_ptr<Texture> Label3D::current_texture(Vec2& texels) {
  const auto& t = texture();
  if (!t) return nullptr;
  texels = Vec2(float(t->get_width()), float(t->get_height()));
  return t;
}

Vec2 Label3D::anchor_offset(Vec2 texels) const {
  // Where the node's origin sits on the text's box.
  Vec2 o(0);
  // Shifts the box, not the origin: LEFT with a 100 texel picture gives +50, putting the origin on
  // its left edge.
  switch (horizontal_alignment) {
    case HorizontalAlignment::LEFT: o.x = texels.x * 0.5f; break;
    case HorizontalAlignment::RIGHT: o.x = -texels.x * 0.5f; break;
    default: break;
  }
  switch (vertical_alignment) {
    case VerticalAlignment::TOP: o.y = -texels.y * 0.5f; break;
    case VerticalAlignment::BOTTOM: o.y = texels.y * 0.5f; break;
    default: break;
  }
  return o;
}

}  // namespace eng
