// The GL side of the canvas: one streamed vertex/index buffer per frame, one draw call per batch.
#include <SDL2/SDL.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "engine/render/gl/gl.h"
#include "engine/render/renderer.h"
#include "engine/ui/canvas_renderer.h"
#include "engine/ui/gui.h"

namespace eng {
namespace {

// Attribute locations 0 to 2 must match the pointers set in Gpu::init. Positions arrive in list
// pixels: with u_target 800 x 600, (0, 0) maps to (-1, 1) and (800, 600) to (1, -1).
const char* kVertex = R"(#version 330 core
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform vec2 u_target;
out vec2 v_uv;
out vec4 v_color;
void main() {
  v_uv = a_uv;
  v_color = a_color;
  // Canvas y runs down; the target's rows are read back top first.
  gl_Position = vec4(a_pos.x / u_target.x * 2.0 - 1.0, 1.0 - a_pos.y / u_target.y * 2.0, 0.0, 1.0);
}
)";

// The fragment stage around a material's body (or an empty body for plain drawing).
std::string fragment_source(const CanvasMaterial* m) {
  std::string s =
      "#version 330 core\n"
      "in vec2 v_uv;\nin vec4 v_color;\nout vec4 o_color;\n"
      "uniform sampler2D TEXTURE;\nuniform float TIME;\nuniform vec2 u_target;\nuniform vec2 u_scale;\n";
  // Only parameter names enter the text, so changing a value keeps the program while adding or
  // renaming a parameter makes a new source and a rebuild in program_for.
  if (m)
    for (auto& [name, v] : m->params) s += "uniform vec4 " + name + ";\n";
  // A negative u marks a vertex colour that skips the texture. The body gets a block of its own,
  // so its locals may reuse UV or COLOR, and it hands back its result by writing COLOR.
  s +=
      "void main() {\n"
      "  vec2 UV = v_uv;\n"
      "  vec4 COLOR = v_color;\n"
      "  if (v_uv.x >= 0.0) COLOR *= texture(TEXTURE, v_uv);\n"
      "  vec2 FRAGCOORD = vec2(gl_FragCoord.x, u_target.y - gl_FragCoord.y) / u_scale;\n"
      "  vec2 SCREEN_UV = vec2(gl_FragCoord.x, u_target.y - gl_FragCoord.y) / u_target;\n"
      "  {\n";
  if (m) s += m->fragment;
  s +=
      "\n  }\n"
      "  o_color = COLOR;\n"
      "}\n";
  return s;
}

// Every case sets both equation and factors, since the state left by the previous batch persists.
// ADD, SUB and MUL use zero and one for alpha, which keeps the target's alpha as it was.
void set_blend(CanvasBlend b) {
  switch (b) {
    case CanvasBlend::MIX:
      glBlendEquation(GL_FUNC_ADD);
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      break;
    case CanvasBlend::PREMULT_ALPHA:
      glBlendEquation(GL_FUNC_ADD);
      glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      break;
    case CanvasBlend::ADD:
      glBlendEquation(GL_FUNC_ADD);
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
      break;
    case CanvasBlend::SUB:
      // Reverse subtract gives target minus source times its alpha, for colour only; alpha stays
      // on the add equation so the zero/one factors still preserve it.
      glBlendEquationSeparate(GL_FUNC_REVERSE_SUBTRACT, GL_FUNC_ADD);
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
      break;
    case CanvasBlend::MUL:
      glBlendEquation(GL_FUNC_ADD);
      // Source times target, plus target times one minus source alpha: an opaque 0.5 over 0.8
      // gives 0.4, and a fully transparent black leaves 0.8.
      glBlendFuncSeparate(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
      break;
  }
}

}  // namespace

struct CanvasRenderer::Gpu {
  GLuint vao = 0, vbo = 0, ebo = 0, white = 0;
  gl::Program plain;
  struct MaterialProgram {
    std::string source;
    gl::Program program;
    bool failed = false;
  };
  std::unordered_map<std::uint64_t, MaterialProgram> materials;
  bool ready = false;
  // Set when the plain program fails to compile, so later frames give up at once instead of
  // compiling it again.
  bool broken = false;

  ~Gpu() {
    // GL deletes need a current context; without one the ids are dropped unreleased. Before ready
    // is set, no GL object is held.
    if (!ready || !SDL_GL_GetCurrentContext()) return;
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(1, &vbo);
    glDeleteBuffers(1, &ebo);
    glDeleteTextures(1, &white);
    if (plain.ok()) glDeleteProgram(plain.id());
    for (auto& [id, mp] : materials)
      if (mp.program.ok()) glDeleteProgram(mp.program.id());
  }

  bool init() {
    if (ready) return true;
    if (broken) return false;
    GLuint p = gl::compile_program(kVertex, fragment_source(nullptr), "canvas");
    if (!p) {
      broken = true;
      return false;
    }
    plain = gl::Program(p);
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glGenBuffers(1, &ebo);
    // The vertex array records the element buffer binding and, for each attribute, the array
    // buffer bound at the time of the pointer call, so all of these are bound before the pointers
    // are set.
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(CanvasVertex), (void*)offsetof(CanvasVertex, pos));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(CanvasVertex), (void*)offsetof(CanvasVertex, uv));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(CanvasVertex), (void*)offsetof(CanvasVertex, color));
    glBindVertexArray(0);
    // Stands in for a missing texture: sampling white multiplies the colour by one, so untextured
    // batches can share the same shader.
    const std::uint8_t px[4] = {255, 255, 255, 255};
    glGenTextures(1, &white);
    glBindTexture(GL_TEXTURE_2D, white);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    ready = true;
    return true;
  }

  // The program for a material (built on first use, rebuilt when its text changes); the plain
  // program when it has no body or its body does not compile.
  gl::Program& program_for(const CanvasMaterial* m, int& errors) {
    if (!m || m->fragment.empty()) return plain;
    std::string src = fragment_source(m);
    MaterialProgram& mp = materials[m->id()];
    // A new entry has an empty source, so first use and edited text take the same path. The source
    // is stored even if compiling fails, so a bad body is tried and counted once per text, not
    // once per frame.
    if (mp.source != src) {
      if (mp.program.ok()) glDeleteProgram(mp.program.id());
      mp.source = src;
      mp.program = gl::Program(gl::compile_program(kVertex, src, "canvas material"));
      mp.failed = !mp.program.ok();
      if (mp.failed) errors++;
    }
    return mp.failed ? plain : mp.program;
  }
};

CanvasRenderer::CanvasRenderer() : gpu_(std::make_unique<Gpu>()) {}

CanvasRenderer::~CanvasRenderer() { detach(); }

void CanvasRenderer::attach(Renderer& renderer, Gui& gui) {
  // Dropping an earlier attachment first keeps a single overlay pass registered. The callback
  // captures this, which is why the destructor detaches too.
  detach();
  renderer_ = &renderer;
  gui_ = &gui;
  overlay_id_ = renderer.add_overlay_pass([this](int w, int h) {
    if (!gui_) return;
    gui_->build_draw_list(frame_);
    draw(frame_, w, h, renderer_ ? float(renderer_->time()) : 0.0f);
  });
}

void CanvasRenderer::detach() {
  if (renderer_ && overlay_id_) renderer_->remove_overlay_pass(overlay_id_);
  renderer_ = nullptr;
  gui_ = nullptr;
  overlay_id_ = 0;
}

// Needs a current GL context; GL objects are made on the first call that has something to draw.
void CanvasRenderer::draw(const DrawList& list, int w, int h, float time) {
  last_draw_calls_ = 0;
  if (w <= 0 || h <= 0 || list.batches.empty() || !SDL_GL_GetCurrentContext()) return;
  if (!gpu_->init()) return;
  Vec2 target = list.target_size.x > 0 && list.target_size.y > 0 ? list.target_size : Vec2(float(w), float(h));
  // A 1280-wide list on a 2560-wide framebuffer gives k.x = 2.
  Vec2 k(float(w) / target.x, float(h) / target.y);  // list pixels to framebuffer pixels

  glViewport(0, 0, w, h);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBindVertexArray(gpu_->vao);
  glBindBuffer(GL_ARRAY_BUFFER, gpu_->vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(list.vertices.size() * sizeof(CanvasVertex)), list.vertices.data(),
               GL_STREAM_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu_->ebo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(list.indices.size() * sizeof(std::uint32_t)), list.indices.data(),
               GL_STREAM_DRAW);
  glActiveTexture(GL_TEXTURE0);

  GLuint current_program = 0;
  for (const DrawBatch& b : list.batches) {
    if (b.index_count == 0) continue;
    gl::Program& p = gpu_->program_for(b.material.get(), material_errors_);
    // Uniform values stay with their program, so these are set only on a switch. Starting from 0
    // makes the first drawn batch bind its program.
    if (p.id() != current_program) {
      glUseProgram(p.id());
      current_program = p.id();
      glUniform1i(p.loc("TEXTURE"), 0);
      glUniform2f(p.loc("u_target"), target.x, target.y);
      glUniform2f(p.loc("u_scale"), k.x, k.y);
    }
    glUniform1f(p.loc("TIME"), time);
    // Two batches may share a program, so values are uploaded per batch; the plain fallback
    // declares none of these uniforms.
    if (b.material && &p != &gpu_->plain)
      for (auto& [name, v] : b.material->params) glUniform4f(p.loc(name.c_str()), v.x, v.y, v.z, v.w);
    GLuint tex = b.texture ? b.texture->gl_texture() : 0;
    glBindTexture(GL_TEXTURE_2D, tex ? tex : gpu_->white);
    set_blend(b.blend);
    if (b.clip) {
      // Edges are rounded rather than sizes, so clips that touch still touch after scaling: at k.x
      // = 1.5, 3 to 11 becomes 5 to 17.
      int x0 = int(std::floor(b.clip_rect.position.x * k.x + 0.5f));
      int y0 = int(std::floor(b.clip_rect.position.y * k.y + 0.5f));
      int x1 = int(std::floor(b.clip_rect.end().x * k.x + 0.5f));
      int y1 = int(std::floor(b.clip_rect.end().y * k.y + 0.5f));
      // A clip that rounds to nothing draws nothing, and glScissor rejects negative sizes.
      if (x1 <= x0 || y1 <= y0) continue;
      glEnable(GL_SCISSOR_TEST);
      // GL counts scissor rows from the bottom: with h = 600, rows 100 to 250 start at 350 and are
      // 150 high.
      glScissor(x0, h - y1, x1 - x0, y1 - y0);
    } else {
      glDisable(GL_SCISSOR_TEST);
    }
    // The offset is in bytes: first_index 6 starts at byte 24.
    glDrawElements(GL_TRIANGLES, GLsizei(b.index_count), GL_UNSIGNED_INT,
                   (void*)(std::uintptr_t(b.first_index) * sizeof(std::uint32_t)));
    last_draw_calls_++;
  }
  // Fixed values, not the caller's earlier state. Depth writes must come back on, as a later depth
  // clear would otherwise have no effect.
  glDisable(GL_SCISSOR_TEST);
  glBlendEquation(GL_FUNC_ADD);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glBindVertexArray(0);
  glUseProgram(0);
}

}  // namespace eng
