#pragma once
// The GL back end's shared helpers. Only files under engine/render/gl/ include epoxy.
#include <epoxy/gl.h>

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

namespace eng::gl {

// Compiles and links; on failure logs the info log (prefixed with `label`) and returns 0.
// `user_line_offset` is the first line of user text in the fragment/vertex source (for messages).
GLuint compile_program(const std::string& vs, const std::string& fs, const std::string& label,
                       std::string* error_out = nullptr);
GLuint compile_shader(GLenum kind, const std::string& src, const std::string& label, std::string* error_out);

// Program with a uniform location cache. Names are nearly always string literals, so a small
// table keyed by the name's address answers most lookups without hashing the text; the text is
// still compared, so a reused address of another name only costs a slower lookup.
class Program {
 public:
  Program() = default;
  explicit Program(GLuint id) : id_(id) {}
  GLuint id() const { return id_; }
  bool ok() const { return id_ != 0; }
  GLint loc(const char* name) {
    Slot& s = slots_[(reinterpret_cast<std::uintptr_t>(name) >> 3) % kSlots];
    if (s.ptr == name && s.name == name) return s.loc;
    GLint l;
    if (auto it = locs_.find(name); it != locs_.end()) {
      l = it->second;
    } else {
      l = glGetUniformLocation(id_, name);
      locs_.emplace(name, l);
    }
    s.ptr = name;
    s.name = name;
    s.loc = l;
    return l;
  }

  // The locations of a custom shader's uniforms in the order of its list (anything with a
  // `name` string per entry), looked up once per shader object drawn with this program rather
  // than once per uniform per draw. A list of another length under the same owner is looked up
  // again.
  template <class List>
  const std::vector<GLint>& locs_for(const void* owner, const List& list) {
    for (const auto& [o, v] : owned_)
      if (o == owner && v.size() == list.size()) return v;
    std::vector<GLint> v;
    v.reserve(list.size());
    for (const auto& u : list) v.push_back(loc(u.name.c_str()));
    owned_.emplace_back(owner, std::move(v));
    return owned_.back().second;
  }

 private:
  static constexpr std::size_t kSlots = 61;
  struct Slot {
    const char* ptr = nullptr;
    std::string name;
    GLint loc = -1;
  };
  GLuint id_ = 0;
  std::unordered_map<std::string, GLint> locs_;
  std::vector<Slot> slots_ = std::vector<Slot>(kSlots);
  std::deque<std::pair<const void*, std::vector<GLint>>> owned_;
};

// Bytes of GPU memory the back end has allocated (textures, buffers, targets); an estimate.
extern long long g_video_memory;

// The serial number of the current GL context (eng::Window::current_context_serial); 0 when none.
std::uint64_t context_serial();
// Whether GL names made under context `serial` may be used or deleted now: only while that very
// context is current. Names of a context that has gone died with it; the caller forgets them.
inline bool made_here(std::uint64_t serial) { return serial != 0 && serial == context_serial(); }

}  // namespace eng::gl
