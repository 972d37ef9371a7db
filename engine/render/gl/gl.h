#pragma once
// The GL back end's shared helpers. Only files under engine/render/gl/ include epoxy.
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace eng::gl {

// Compiles and links; on failure logs the info log (prefixed with `label`) and returns 0.
// `user_line_offset` is the first line of user text in the fragment/vertex source (for messages).
GLuint compile_program(const std::string& vs, const std::string& fs, const std::string& label,
                       std::string* error_out = nullptr);
GLuint compile_shader(GLenum kind, const std::string& src, const std::string& label, std::string* error_out);

// Program with a uniform location cache. Names are nearly always string literals, so a table
// keyed by the name's address (open addressing, grown to stay at most half full, so names never
// evict one another) answers lookups without hashing the text; the text is still compared, so a
// reused address of another name only costs a slower lookup.
class Program {
 public:
  Program() = default;
  explicit Program(GLuint id) : id_(id) {}
  GLuint id() const { return id_; }
  bool ok() const { return id_ != 0; }
  GLint loc(const char* name) {
    if (!slots_.empty()) {
      const std::size_t mask = slots_.size() - 1;
      for (std::size_t i = slot_of(name) & mask;; i = (i + 1) & mask) {
        Slot& s = slots_[i];
        if (!s.ptr) break;
        if (s.ptr != name) continue;
        if (s.name != name) {  // the address now holds another name
          s.name = name;
          s.loc = by_text(name);
        }
        return s.loc;
      }
    }
    const GLint l = by_text(name);
    // Names at ever new addresses (texts built per call) would fill the table: start it afresh.
    if (used_ >= kMaxSlots / 2) {
      slots_.clear();
      used_ = 0;
    }
    if ((used_ + 1) * 2 > slots_.size()) grow();
    put(name, std::string(name), l);
    return l;
  }

  // The locations of a custom shader's uniforms in the order of its list (anything with a
  // `name` string per entry), looked up once per shader object drawn with this program rather
  // than once per uniform per draw. A list of another length under the same owner is looked up
  // again. The owner is held weakly: a shader made where a freed one stood is another owner, and
  // a freed owner's entry is taken by the next new one.
  template <class Owner, class List>
  const std::vector<GLint>& locs_for(const std::shared_ptr<Owner>& owner, const List& list) {
    Owned* free_entry = nullptr;
    for (Owned& e : owned_) {
      if (e.owner.expired()) {
        if (!free_entry) free_entry = &e;
      } else if (!e.owner.owner_before(owner) && !owner.owner_before(e.owner) && e.locs.size() == list.size()) {
        return e.locs;
      }
    }
    std::vector<GLint> v;
    v.reserve(list.size());
    for (const auto& u : list) v.push_back(loc(u.name.c_str()));
    if (!free_entry) free_entry = &owned_.emplace_back();
    *free_entry = Owned{owner, std::move(v)};
    return free_entry->locs;
  }

 private:
  static constexpr std::size_t kMaxSlots = 8192;
  struct Slot {
    const char* ptr = nullptr;
    std::string name;
    GLint loc = -1;
  };
  static std::size_t slot_of(const char* p) {
    const auto v = reinterpret_cast<std::uintptr_t>(p);
    return static_cast<std::size_t>((v >> 3) * 0x9E3779B97F4A7C15ull >> 20);
  }
  GLint by_text(const char* name) {
    if (auto it = locs_.find(name); it != locs_.end()) return it->second;
    const GLint l = glGetUniformLocation(id_, name);
    locs_.emplace(name, l);
    return l;
  }
  void put(const char* ptr, std::string name, GLint l) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = slot_of(ptr) & mask;
    while (slots_[i].ptr) i = (i + 1) & mask;
    slots_[i] = Slot{ptr, std::move(name), l};
    ++used_;
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_ = std::vector<Slot>(std::max<std::size_t>(128, old.size() * 2));
    used_ = 0;
    for (Slot& s : old)
      if (s.ptr) put(s.ptr, std::move(s.name), s.loc);
  }
  GLuint id_ = 0;
  std::unordered_map<std::string, GLint> locs_;
  std::vector<Slot> slots_;  // a power of two long, or empty
  std::size_t used_ = 0;
  struct Owned {
    std::weak_ptr<const void> owner;
    std::vector<GLint> locs;
  };
  std::deque<Owned> owned_;  // a deque: entries stay where they are as others are added
};

// Bytes of GPU memory the back end has allocated (textures, buffers, targets); an estimate.
extern long long g_video_memory;

// The serial number of the current GL context (eng::Window::current_context_serial); 0 when none.
std::uint64_t context_serial();
// Whether GL names made under context `serial` may be used or deleted now: only while that very
// context is current. Names of a context that has gone died with it; the caller forgets them.
inline bool made_here(std::uint64_t serial) { return serial != 0 && serial == context_serial(); }

}  // namespace eng::gl
