#pragma once
// The OpenGL forward renderer behind Renderer.
#include <array>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/camera3d.h"
#include "engine/render/gl/gl.h"
#include "engine/render/gl/shader_source.h"
#include "engine/render/render_gather.h"
#include "engine/render/renderer.h"

namespace eng {

class Viewport;
class StandardMaterial3D;
class ShaderMaterial;
class Environment;
class ReflectionProbe;
class Shader;
struct DrawEntry;
struct DrawRun;

struct Renderer::Backend {
  struct Target {
    std::uint64_t ctx = 0;   // the context its names belong to (0: none made yet)
    int w = 0, h = 0;        // output size
    int w3 = 0, h3 = 0;      // 3D size (render scale)
    int msaa = 0;
    GLuint hdr_fbo = 0, hdr_color = 0, hdr_depth = 0;           // resolved (sampled) 3D target
    GLuint ms_fbo = 0, ms_color = 0, ms_depth = 0;              // multisampled, when msaa > 0
    GLuint depth_copy_fbo = 0, depth_copy = 0;                  // sampled by decals and soft particles
    GLuint glow_fbo[2] = {0, 0}, glow_tex[2] = {0, 0};
    int gw = 0, gh = 0;
    GLuint out_fbo = 0, out_color = 0, out_depth = 0;           // final RGBA8 picture
    // Rows stored top first (sub-viewports: sampled like image textures); the main target keeps
    // GL's bottom-up order for the window.
    bool top_down = false;
    long long bytes = 0;
    bool drawn = false;
    ~Target();
    void release();
  };

  struct ProgramEntry {
    gl::Program prog;
    bool failed = false;
    // A custom shader's program lives as long as the shader (derived shaders come and go).
    bool custom = false;
    std::weak_ptr<const Shader> shader;
  };
  // Frees the programs of custom shaders that no longer exist (every so many frames).
  void prune_programs();
  int frames_since_prune = 0;

  bool init();
  void begin_frame(FrameStats& stats, double time);
  // Renders one viewport; the picture ends in the target's out_fbo.
  void render_viewport(Viewport& vp, RenderGather& g, const RenderSettings& settings, FrameStats& stats);
  Target& target_for(Viewport& vp, int w, int h);
  void blit_to_screen(Viewport& vp, int w, int h);

  // --- internals ---
  gl::Program* program_for(const Material* m, const DrawItem& d, bool depth_pass, const Material** used);
  // What picks a program without its text: the material's kind, its defining state as bits (a
  // custom shader's text version), the pass and the skinning variant.
  struct FastProgramKey {
    std::uint8_t kind = 0;  // 0 none, 1 standard, 2 custom shader
    bool depth = false;
    std::uint8_t skin = 0;
    std::uint64_t bits = 0;
    bool operator==(const FastProgramKey&) const = default;
  };
  struct FastProgramKeyHash {
    std::size_t operator()(const FastProgramKey& k) const;
  };
  struct FastProgram {
    ProgramEntry* entry = nullptr;
    bool failed = false;
  };
  gl::Program* program_for_slow(const Material* m, const DrawItem& d, bool depth_pass, const Material** used,
                                const FastProgramKey& fk);
  void setup_material(gl::Program& p, const Material* m, const DrawItem& d, bool depth_pass);
  void set_draw_uniforms(gl::Program& p, const DrawItem& d, const RenderGather& g, bool depth_pass);
  // Fills the view's light block from `g.lights` (their shadow slots already chosen) and binds it.
  void set_view_lights(const RenderGather& g);
  struct LightBlock {
    std::uint64_t ctx = gl::context_serial();
    GLuint id = 0;
    LightBlock() = default;
    LightBlock(const LightBlock&) = delete;
    LightBlock& operator=(const LightBlock&) = delete;
    LightBlock& operator=(LightBlock&& o) noexcept {
      std::swap(ctx, o.ctx);
      std::swap(id, o.id);
      return *this;
    }
    ~LightBlock() {
      if (id && gl::made_here(ctx)) glDeleteBuffers(1, &id);
    }
  };
  LightBlock light_ubo;
  std::vector<glm::vec4> view_light_data;
  void draw_surface(const DrawItem& d, FrameStats& stats);
  struct GpuMesh* upload(const Surface& s);
  GLuint upload_instances(const InstanceBuffer& b);
  // `has_mipmaps` and `srgb_used` describe the copy returned (when given).
  GLuint texture_id(const std::shared_ptr<Texture>& t, bool srgb_hint, GLuint fallback, bool* has_mipmaps = nullptr,
                    bool* srgb_used = nullptr);
  // Sets the bound texture's filter, mipmap and repeat parameters for the material about to
  // sample it, when they differ from what is set (a texture two materials share may be sampled
  // two ways). `mipmaps` only where the texture has a chain.
  void apply_sampling(Texture* t, bool srgb_copy, bool filter, bool mipmaps, bool repeat);
  // The viewport pass, step by step (backend_viewport.cpp).
  void begin_view(const RenderGather& g, Camera3D* cam, const Target& t, float aspect, const Color& background);
  void build_draw_lists(RenderGather& g, std::vector<DrawEntry>& opaque, std::vector<DrawEntry>& transparent,
                        FrameStats& stats);
  void bind_view_globals(gl::Program& p);
  // The end of the run of list[i]: the draws from i that go out as one, with the lights and
  // decals they share in `run`.
  std::size_t collect_run(const std::vector<DrawEntry>& list, std::size_t i, bool opaque_pass, DrawRun& run) const;
  void draw_list(std::vector<DrawEntry>& list, RenderGather& g, bool opaque_pass, bool write_decal_stencil,
                 FrameStats& stats);
  void render_shadows(RenderGather& g, const RenderSettings& settings, FrameStats& stats, Camera3D* cam);
  void bind_shadow_view(bool directional, const glm::vec4& rect, bool& cleared_dir, bool& cleared_atlas);
  void draw_shadow_casters(RenderGather& g, const LightItem& l, const std::array<Plane, 6>& planes, FrameStats& stats);
  void draw_decals(RenderGather& g, Target& t, const glm::mat4& view, const glm::mat4& proj, FrameStats& stats);
  void post(Target& t, Environment* env, bool transparent, FrameStats& stats);
  void ensure_shadow_maps(const RenderSettings& s);
  // Renders the probe's six faces from its capture point into its cube texture (HDR, mipmapped).
  void capture_probe(ReflectionProbe& probe, Node* world, const RenderSettings& settings, FrameStats& stats);
  // Binds the draw's probe (or none) and returns the ambient light the draw sees.
  Vec3 bind_probe(gl::Program& p, const DrawItem& d, const RenderGather& g);
  Viewport* probe_face_vp = nullptr;  // a scratch viewport for probe faces
  std::unique_ptr<Viewport> probe_face_owner;

  std::unordered_map<std::string, ProgramEntry> programs;
  // Points into `programs` (whose nodes never move); emptied whenever an entry goes.
  std::unordered_map<FastProgramKey, FastProgram, FastProgramKeyHash> fast_programs;
  gl::Program post_prog, bright_prog, blur_prog, decal_prog;
  GLuint empty_vao = 0;
  GLuint white_tex = 0, black_tex = 0, normal_tex = 0, black_cube = 0;
  GLuint shadow_fbo = 0, shadow_atlas = 0;
  int shadow_atlas_size = 0;
  GLuint dir_fbo = 0, dir_shadow = 0;
  int dir_size = 0;
  // Shadow views of this frame.
  std::vector<glm::mat4> shadow_mats;
  std::vector<glm::vec4> shadow_rects;
  std::shared_ptr<class BoxMesh> decal_box;
  GLuint decal_vbo = 0;  // per-decal instance data of the current group
  std::shared_ptr<StandardMaterial3D> default_material;
  double time = 0;
  glm::mat4 view{1.0f}, proj{1.0f}, inv_view{1.0f};
  Vec3 cam_pos{0};
  glm::vec2 vp_size{1, 1};
  Vec3 ambient{0};
  // The view's sky reflections: enabled, sky curve, ground curve; colours linear (top, horizon,
  // ground bottom, ground horizon) times the sky's energy.
  glm::vec4 sky_params{0};
  glm::vec3 sky_colors[4] = {};
  glm::vec4 fog{0};
  Vec3 fog_color{0};
  GLuint depth_tex_for_pass = 0;
  bool inst_attribs_on_ = false;
  // Automatic instancing: runs of plain draws that share surface, material and lights become one
  // instanced draw. Buffers are reused from frame to frame.
  std::vector<std::unique_ptr<InstanceBuffer>> batch_pool;
  std::size_t batch_used = 0;
  InstanceBuffer& next_batch_buffer();
  bool batching = true;  // RenderSettings::auto_instancing of the viewport being drawn
  int light_cap = 8;     // RenderSettings::max_lights_per_object of the viewport being drawn
  // The distinct decal cull masks of the view being drawn; mask k owns stencil bit k, which
  // opaque draws on a layer of that mask write and the decal tests. Decals that stain every layer
  // (and any past the eighth mask) need no bit.
  std::vector<std::uint32_t> decal_masks;
  void collect_decal_masks(const RenderGather& g);
  int decal_stencil_bits(std::uint32_t layers) const;

  // Decals with a normal or ORM texture also change how the opaque draws they touch are lit: each
  // such draw gets up to gl::kMaxDrawDecals of them (as it gets its lights), and its fragment stage
  // projects itself into their boxes before lighting. Their textures are copied each frame into
  // the layers of one array texture, so a draw needs only one more texture unit.
  struct ForwardDecal {
    glm::mat4 inv_model{1.0f};  // world to the unit box
    glm::vec4 fade{0};          // upper, lower, normal fade; modulate alpha times distance fade
    glm::vec4 layers{-1};       // array layers of albedo (its alpha masks), normal, ORM; -1 none
    AABB box;
    std::uint32_t cull_mask = 0;
  };
  std::vector<ForwardDecal> fwd_decals;
  GLuint decal_array = 0, decal_copy_fbo[2] = {0, 0};
  int decal_array_layers = 0;
  long long decal_array_bytes = 0;
  void prepare_forward_decals(const RenderGather& g, const glm::mat4& view_proj);
  // Adds the forward decals that reach `d` to `ids`/`n`; false (and nothing added) when they do not fit.
  bool merge_draw_decals(const DrawItem& d, int* ids, int& n) const;
  void set_decal_uniforms(gl::Program& p, const int* ids, int n);
  // Renderer::draw_log while a viewport is drawn, and the pass being drawn.
  std::vector<DrawRecord>* draw_log = nullptr;
  const char* pass_name = "opaque";
  // The first texture unit the bound material left free (setup_material sets it).
  int next_unit = 5;
};

}  // namespace eng
