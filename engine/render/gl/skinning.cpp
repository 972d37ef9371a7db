/*
 * Deforms meshes in the vertex stage: bone matrices go into a float texture, bone indices and
 * weights into vertex attributes, and the GLSL here blends them. skinning_active() decides for the
 * defines, the uniforms and the streams alike, so the program and the data bound for a draw agree.
 * The GPU objects sit in untyped slots handed in from outside, are uploaded again when a version
 * or size differs, and are replaced when the GL context has changed. begin_skinned_draw() comes
 * before the draw call and end_skinned_draw() after it.
 */
#include "engine/render/gl/skinning.h"


#include <algorithm>
#include <cstring>
#include <vector>

#include <glm/gtc/type_ptr.hpp>

#include "engine/render/skin_pose.h"

namespace eng::gl {

namespace {

// Binds per texture row; three texels each (skin_bone() in the GLSL below divides by the same).
constexpr int kBindsPerRow = 256;

// Both remember their context as the mesh uploads do (backend_parts.h).
struct GpuSkinStreams {
  std::uint64_t ctx = context_serial();
  GLuint vbo = 0;
  std::uint64_t version = 0;
  int influences = 4;
  std::size_t weights_offset = 0;
  long long bytes = 0;
  ~GpuSkinStreams() {
    // GL names belong to the context that made them; in another one the same number could name an
    // unrelated buffer.
    if (vbo && made_here(ctx)) glDeleteBuffers(1, &vbo);
    // Runs even when the delete is skipped, so the counter gives back exactly what this object
    // added.
    g_video_memory -= bytes;
  }
};

struct GpuBones {
  std::uint64_t ctx = context_serial();
  GLuint tex = 0;
  // No real upload is 0 x 0, so a new texture always takes the allocating path in upload_texels(),
  // whatever the versions say.
  int w = 0, h = 0;
  long long bytes = 0;
  ~GpuBones() {
    if (tex && made_here(ctx)) glDeleteTextures(1, &tex);
    g_video_memory -= bytes;
  }
};

// The bone texture kept in `slot`, bound to the bone unit: made anew (its `version` reset, so
// that it is filled) when there is none or the one there belongs to another GL context.
std::shared_ptr<GpuBones> bind_bone_texture(std::shared_ptr<void>& slot, std::uint64_t& version) {
  auto g = slot ? std::static_pointer_cast<GpuBones>(slot) : nullptr;
  // Drops only the local reference; the old object is released when the slot is overwritten below.
  if (g && !made_here(g->ctx)) g.reset();
  if (!g) {
    g = std::make_shared<GpuBones>();
    glGenTextures(1, &g->tex);
    slot = g;
    version = 0;
  }
  // The bone unit stays active with this texture bound on return, and upload_texels() relies on
  // that binding.
  glActiveTexture(GLenum(GL_TEXTURE0 + kBoneTextureUnit));
  glBindTexture(GL_TEXTURE_2D, g->tex);
  return g;
}

// The texels hold matrix rows while mat4() takes columns, hence the transpose. Slot 300 starts at
// texel x = 44 * 3 = 132 of row 1. With 10 bones, copy 2 starts at slot 22, which holds its model
// matrix, and its bone 3 is slot 26. Dividing by the total makes up for skipped influences: if
// only weights 0.5 and 0.25 count, the sum is divided by 0.75. A vertex with no usable weight
// keeps its original position.
const char* kSkinningGlsl = R"(
#ifdef SKINNING
layout(location = 8) in uvec4 a_bones;
layout(location = 9) in vec4 a_weights;
#ifdef SKIN_8
layout(location = 10) in uvec4 a_bones2;
layout(location = 11) in vec4 a_weights2;
#endif
// highp: the default sampler precision of a GLES vertex stage would round the matrices.
uniform highp sampler2D u_bones;
uniform int u_bone_count;
// 1 when the draw is instanced: each copy's block in u_bones holds its model matrix, then its
// binds (u_bone_count + 1 matrices a copy).
uniform int u_skin_copies;

mat4 skin_matrix(int i) {
  ivec2 at = ivec2((i % 256) * 3, i / 256);
  vec4 r0 = texelFetch(u_bones, at, 0);
  vec4 r1 = texelFetch(u_bones, at + ivec2(1, 0), 0);
  vec4 r2 = texelFetch(u_bones, at + ivec2(2, 0), 0);
  return transpose(mat4(r0, r1, r2, vec4(0.0, 0.0, 0.0, 1.0)));
}

int skin_copy_base() { return u_skin_copies != 0 ? gl_InstanceID * (u_bone_count + 1) : 0; }

mat4 skin_copy_model() { return u_skin_copies != 0 ? skin_matrix(skin_copy_base()) : mat4(1.0); }

mat4 skin_bone(uint b) { return skin_matrix(skin_copy_base() + (u_skin_copies != 0 ? 1 : 0) + int(b)); }

void skin_add(inout mat4 m, inout float total, uvec4 b, vec4 w) {
  for (int k = 0; k < 4; ++k) {
    // Binds the skeleton lacks and zero weights do not pull; the rest are normalised below.
    if (w[k] > 0.0 && int(b[k]) < u_bone_count) {
      m += skin_bone(b[k]) * w[k];
      total += w[k];
    }
  }
}

void skin_vertex() {
  mat4 m = mat4(0.0);
  float total = 0.0;
  skin_add(m, total, a_bones, a_weights);
#ifdef SKIN_8
  skin_add(m, total, a_bones2, a_weights2);
#endif
  if (total <= 0.0) return;
  m /= total;
  VERTEX = (m * vec4(VERTEX, 1.0)).xyz;
  NORMAL = mat3(m) * NORMAL;
  TANGENT = mat3(m) * TANGENT;
}
#endif
)";

// Writes `t` as the three texels of matrix slot `i` of a texture `w` texels wide.
void put_matrix(std::vector<float>& texels, int w, int i, const Transform3D& t) {
  // Four floats per texel: slot 257 in a texture 768 wide starts at (1 * 768 + 1 * 3) * 4 = 3084.
  float* row = &texels[(std::size_t(i / kBindsPerRow) * std::size_t(w) + std::size_t(i % kBindsPerRow) * 3) * 4];
  for (int r = 0; r < 3; ++r) {
    // glm is column-major: basis[c][r] is row r, column c.
    row[r * 4 + 0] = t.basis[0][r];
    row[r * 4 + 1] = t.basis[1][r];
    row[r * 4 + 2] = t.basis[2][r];
    row[r * 4 + 3] = t.origin[r];
  }
}

// Sizes `g`'s texture to w x h when it differs and uploads `texels`.
void upload_texels(GpuBones& g, int w, int h, const std::vector<float>& texels) {
  if (g.w != w || g.h != h) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, w, h, 0, GL_RGBA, GL_FLOAT, texels.data());
    // The default minifying filter expects mipmaps, and without them the texture would be
    // incomplete. These settings stay with the texture object, so they are made only when it is
    // allocated.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    g_video_memory -= g.bytes;
    // An RGBA32F texel takes 16 bytes: 768 x 2 texels count as 24576.
    g.bytes = (long long)w * h * 16;
    g_video_memory += g.bytes;
    g.w = w, g.h = h;
  } else {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_FLOAT, texels.data());
  }
}

// An instanced skinned draw's copies: every copy's pose there, all with as many binds as the first.
bool copies_fit(const DrawItem& d) {
  const auto& skins = d.instances->skins;
  // The shader steps from copy to copy by one fixed stride, so a single pose of another size would
  // shift every copy after it.
  if (int(skins.size()) != d.instances->count || d.instances->count < 1) return false;
  for (const SkinPose* s : skins)
    if (!s || s->matrices.size() != d.skin->matrices.size()) return false;
  return true;
}

// The bone texture of the copies of `b`, `n` binds each: every copy's model matrix, then its binds.
void set_copies_uniforms(Program& p, const InstanceBuffer& b, int n) {
  // The copies' blocks go up into a texture kept with the instance buffer, each time the buffer
  // is refilled (a batch's buffer is refilled every frame).
  const int slots = b.count * (n + 1);
  // One short row while the slots fit, full rows after that: 3 copies of 100 binds need 303 slots,
  // so 768 x 2 texels.
  int w = std::min(slots, kBindsPerRow) * 3, h = (slots + kBindsPerRow - 1) / kBindsPerRow;
  const auto g = bind_bone_texture(b.skin_gpu, b.skin_gpu_version);
  // The poses' own versions are not looked at, so the buffer's version has to change whenever a
  // copy's pose does.
  if (b.skin_gpu_version != b.version || g->w != w || g->h != h) {
    // Zero-filled because the last row may be only partly used, yet the whole rectangle is
    // uploaded.
    std::vector<float> texels(std::size_t(w) * std::size_t(h) * 4, 0.0f);
    for (int c = 0; c < b.count; ++c) {
      const int base = c * (n + 1);
      // A copy's record begins with the 16 floats of its model matrix; the stride skips whatever
      // follows them.
      const float* m = &b.data[std::size_t(c) * InstanceBuffer::kFloats];
      glm::mat4 model;
      std::memcpy(glm::value_ptr(model), m, 16 * sizeof(float));
      put_matrix(texels, w, base, Transform3D::from_mat4(model));
      const SkinPose& pose = *b.skins[std::size_t(c)];
      for (int i = 0; i < n; ++i) put_matrix(texels, w, base + 1 + i, pose.matrices[std::size_t(i)]);
    }
    upload_texels(*g, w, h, texels);
    b.skin_gpu_version = b.version;
  }
  // Set even when nothing was uploaded: uniform values belong to the program, and the same texture
  // may be drawn with another one.
  glUniform1i(p.loc("u_bones"), kBoneTextureUnit);
  glUniform1i(p.loc("u_bone_count"), n);
  glUniform1i(p.loc("u_skin_copies"), 1);
}

bool has_streams(const SurfaceArrays& a) {
  std::size_t n = a.positions.size();
  int k = a.bone_influences;
  // The shader reads influences in groups of four, one group or two. The exact array sizes
  // required below keep attribute fetches inside the buffer.
  if (k != 4 && k != 8) return false;
  return n > 0 && a.bones.size() == n * std::size_t(k) && a.weights.size() == n * std::size_t(k);
}

}  // namespace

bool skinning_active(const DrawItem& d) {
  // The pointer tests come first because has_streams() and copies_fit() read through them.
  return d.skin && d.surface && !d.skin->matrices.empty() && has_streams(d.surface->arrays) &&
         (!d.instances || copies_fit(d));
}

std::string skinning_defines(const DrawItem& d) {
  if (!skinning_active(d)) return {};
  std::string s = "#define SKINNING\n";
  if (d.surface->arrays.bone_influences == 8) s += "#define SKIN_8\n";
  return s;
}

const char* skinning_vertex_glsl() { return kSkinningGlsl; }

// The program must be current, since glUniform1i writes to the program in use.
void set_skinning_uniforms(Program& p, const DrawItem& d) {
  if (!skinning_active(d)) return;
  const SkinPose& pose = *d.skin;
  int n = int(pose.matrices.size());
  if (d.instances) {
    set_copies_uniforms(p, *d.instances, n);
    return;
  }
  int w = std::min(n, kBindsPerRow) * 3, h = (n + kBindsPerRow - 1) / kBindsPerRow;
  const auto g = bind_bone_texture(pose.gpu, pose.gpu_version);
  if (pose.gpu_version != pose.version || g->w != w || g->h != h) {
    std::vector<float> texels(std::size_t(w) * std::size_t(h) * 4, 0.0f);
    for (int i = 0; i < n; ++i) put_matrix(texels, w, i, pose.matrices[std::size_t(i)]);
    upload_texels(*g, w, h, texels);
    pose.gpu_version = pose.version;
  }
  glUniform1i(p.loc("u_bones"), kBoneTextureUnit);
  glUniform1i(p.loc("u_bone_count"), n);
  // Clears the 1 that an earlier instanced draw may have left in this program.
  glUniform1i(p.loc("u_skin_copies"), 0);
}

bool begin_skinned_draw(const DrawItem& d, std::shared_ptr<void>& streams) {
  if (!skinning_active(d)) return false;
  const Surface& s = *d.surface;
  const SurfaceArrays& a = s.arrays;
  auto g = streams ? std::static_pointer_cast<GpuSkinStreams>(streams) : nullptr;
  if (g && !made_here(g->ctx)) g.reset();
  if (!g) {
    g = std::make_shared<GpuSkinStreams>();
    glGenBuffers(1, &g->vbo);
    streams = g;
  }
  glBindBuffer(GL_ARRAY_BUFFER, g->vbo);
  // Version 0 marks a buffer not filled yet, which covers a surface whose own version is 0.
  if (g->version != s.version || g->version == 0) {
    std::size_t bone_bytes = a.bones.size() * sizeof(std::uint16_t);
    std::size_t weight_bytes = a.weights.size() * sizeof(float);
    // Keep the weights 4-byte aligned after the 16-bit indices.
    std::size_t woff = (bone_bytes + 3) & ~std::size_t(3);
    // Reserves room for both streams in one buffer: all indices first, then all weights.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(woff + weight_bytes), nullptr, GL_DYNAMIC_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bone_bytes), a.bones.data());
    glBufferSubData(GL_ARRAY_BUFFER, GLintptr(woff), GLsizeiptr(weight_bytes), a.weights.data());
    g_video_memory -= g->bytes;
    g->bytes = (long long)(woff + weight_bytes);
    g_video_memory += g->bytes;
    g->weights_offset = woff;
    g->influences = a.bone_influences;
    g->version = s.version;
  }
  const int k = g->influences;
  // Bytes per vertex: 8 and 16 for four influences, 16 and 32 for eight. The second group then
  // starts 8 bytes into the indices and 16 into the weights, at locations 10 and 11.
  const GLsizei bstride = GLsizei(k * 2), wstride = GLsizei(k * 4);
  for (int half = 0; half < k / 4; ++half) {
    GLuint bl = GLuint(8 + half * 2), wl = GLuint(9 + half * 2);
    glEnableVertexAttribArray(bl);
    // The integer form is needed because the shader declares uvec4; glVertexAttribPointer would
    // convert the indices to floats.
    glVertexAttribIPointer(bl, 4, GL_UNSIGNED_SHORT, bstride, reinterpret_cast<const void*>(std::size_t(half) * 8));
    // These locations otherwise advance per instance, so the divisor must go back to per vertex.
    glVertexAttribDivisor(bl, 0);
    glEnableVertexAttribArray(wl);
    glVertexAttribPointer(wl, 4, GL_FLOAT, GL_FALSE, wstride,
                          reinterpret_cast<const void*>(g->weights_offset + std::size_t(half) * 16));
    glVertexAttribDivisor(wl, 0);
  }
  return true;
}

void end_skinned_draw(const DrawItem& d) {
  (void)d;
  // The flags live in the bound vertex array, so the surface's must still be bound. All four go
  // off, even when only two were on. The divisors stay 0, so per-instance use has to set its own.
  for (GLuint l = 8; l < 12; ++l) glDisableVertexAttribArray(l);
}

}  // namespace eng::gl
