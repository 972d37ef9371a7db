#pragma once
// Skinning in the vertex stage. A skinned draw (DrawItem::skin set on a surface with bones and
// weights) builds its program with SKINNING (and SKIN_8 for eight influences per vertex). The bone
// indices and weights live in a buffer of their own beside the surface's vertex buffer and are
// pointed at attribute locations 8..11 only for the skinned draw: those locations carry the
// per-instance matrix otherwise, which a skinned draw does not use. The matrices go up as a float
// texture, three texels (the rows of a 3x4 matrix) per bind. Copies of one skinned surface drawn
// as one instanced call keep those locations for the bones: each copy's model matrix then comes
// from the bone texture too, ahead of its binds.
#include <memory>
#include <string>

#include "engine/render/gl/gl.h"
#include "engine/render/render_gather.h"

namespace eng::gl {

// The texture unit the bone matrices use (below the material units, beside the shadow maps).
constexpr int kBoneTextureUnit = 3;

// True when `d` is drawn with GPU skinning.
bool skinning_active(const DrawItem& d);
// "#define SKINNING" (and SKIN_8) for a skinned draw, else empty.
std::string skinning_defines(const DrawItem& d);
// Vertex-stage declarations and skin_vertex(), inserted after the built-in inputs.
const char* skinning_vertex_glsl();

// Binds the draw's bone texture (uploaded when its pose changed) and sets its uniforms. An
// instanced skinned draw (copies of one skinned surface, `InstanceBuffer::skins` naming each
// copy's pose) takes every copy's model matrix and binds from one texture, per copy.
void set_skinning_uniforms(Program& p, const DrawItem& d);
// With the surface's vertex array bound: uploads the bone/weight streams into `streams` (kept with
// the surface's upload) when the surface changed and points locations 8..11 at them. False
// (nothing changed) for a draw that is not skinned.
bool begin_skinned_draw(const DrawItem& d, std::shared_ptr<void>& streams);
// Turns the locations off again so unskinned draws of the same surface see the instance defaults.
void end_skinned_draw(const DrawItem& d);

}  // namespace eng::gl
