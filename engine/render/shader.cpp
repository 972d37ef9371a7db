/*
 * Parses custom shader text into a list of uniforms, a list of render modes and a body of plain
 * GLSL. set_code() does all the work in two passes, render modes first and uniforms second, each
 * copying the untouched text between matches into a new string. What is cut out leaves its
 * newlines behind, and the remaining methods just look up the stored results.
 */
#include "engine/render/shader.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <regex>

namespace eng {

namespace {
std::string keep_newlines(const std::string& s) {
  return std::string(std::size_t(std::count(s.begin(), s.end(), '\n')), '\n');
}
// The casts matter: std::isspace is undefined for negative values, which a plain char can hold for
// non-ASCII bytes.
std::string trim(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  return s.substr(i);
}
}  // namespace

void Shader::set_code(std::string code) {
  // Unique across all shaders, so a program cached for a freed shader is never taken for a new
  // one that happens to live at the same address.
  static std::atomic<std::uint64_t> next_version{1};
  code_ = std::move(code);
  // Numbering starts at 1, so 0 remains the version of a shader whose code was never set.
  version_ = next_version++;
  uniforms_.clear();
  render_modes_.clear();
  std::string text = code_;

  static const std::regex mode_re(R"(render_mode\s+([^;]*);)");
  std::string out;
  // The iterator points into `text`, so the result is built in `out` and replaces `text` only
  // after the loop.
  std::sregex_iterator it(text.begin(), text.end(), mode_re), end;
  std::size_t last = 0;
  for (; it != end; ++it) {
    const std::smatch& m = *it;
    out += text.substr(last, std::size_t(m.position()) - last);
    std::string list = m[1].str();
    std::size_t p = 0;
    // For "unshaded, cull_disabled" (23 characters) the commas split at 8 and 23, and `p` ends at
    // 24, past the size. Empty entries are dropped.
    while (p <= list.size()) {
      std::size_t q = list.find(',', p);
      if (q == std::string::npos) q = list.size();
      std::string w = trim(list.substr(p, q - p));
      if (!w.empty()) render_modes_.push_back(w);
      p = q + 1;
    }
    out += keep_newlines(m.str());
    last = std::size_t(m.position() + m.length());
  }
  out += text.substr(last);
  text = std::move(out);

  // Group 1 is the instance prefix, 2 the type, 3 the name, 5 the hints and 7 the default.
  // `instance uniform float fade = 1.0;` yields float, fade and {1.0}, and leaves `uniform float
  // fade;` in the body.
  static const std::regex uni_re(
      R"((instance\s+)?uniform\s+(\w+)\s+(\w+)(\s*:\s*([^=;]*))?(\s*=\s*([^;]*))?;)");
  out.clear();
  last = 0;
  for (std::sregex_iterator u(text.begin(), text.end(), uni_re); u != end; ++u) {
    const std::smatch& m = *u;
    out += text.substr(last, std::size_t(m.position()) - last);
    ShaderUniform su;
    su.instance = m[1].matched;
    su.type = m[2].str();
    su.name = m[3].str();
    std::string hints = m[5].str();
    su.source_color = hints.find("source_color") != std::string::npos;
    su.hint_normal = hints.find("hint_normal") != std::string::npos;
    su.default_black = hints.find("hint_default_black") != std::string::npos;
    su.repeat_disable = hints.find("repeat_disable") != std::string::npos;
    su.filter_nearest = hints.find("filter_nearest") != std::string::npos;
    if (m[7].matched) {
      // Numbers not glued to a name ("vec4" holds a 4 that is not a value).
      static const std::regex num_re(R"((^|[^\w.])([-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?))");
      std::string dv = m[7].str();
      for (std::sregex_iterator n(dv.begin(), dv.end(), num_re); n != end; ++n)
        su.default_value.push_back(std::strtof((*n)[2].str().c_str(), nullptr));
      // "vec4(1.0)" fills every component.
      int comps = su.type == "vec2" ? 2 : su.type == "vec3" ? 3 : su.type == "vec4" ? 4 : 1;
      // "vec3(0.5)" becomes {0.5, 0.5, 0.5}, while a default that lists several numbers is kept as
      // written.
      if (su.default_value.size() == 1 && comps > 1) su.default_value.assign(std::size_t(comps), su.default_value[0]);
      if (su.type == "bool") {
        su.default_value = {dv.find("true") != std::string::npos ? 1.0f : 0.0f};
      }
    }
    out += "uniform " + su.type + " " + su.name + ";" + keep_newlines(m.str());
    uniforms_.push_back(std::move(su));
    last = std::size_t(m.position() + m.length());
  }
  out += text.substr(last);
  body_ = std::move(out);

  static const std::regex vtx_re(R"(\bvoid\s+vertex\s*\(\s*\))");
  static const std::regex frag_re(R"(\bvoid\s+fragment\s*\(\s*\))");
  has_vertex_ = std::regex_search(body_, vtx_re);
  has_fragment_ = std::regex_search(body_, frag_re);
}

// The pointer leads into `uniforms_`, so the next set_code() invalidates it. Null means no uniform
// has that name.
const ShaderUniform* Shader::find_uniform(const std::string& name) const {
  for (auto& u : uniforms_)
    if (u.name == name) return &u;
  return nullptr;
}

bool Shader::has_render_mode(const std::string& mode) const {
  return std::find(render_modes_.begin(), render_modes_.end(), mode) != render_modes_.end();
}

}  // namespace eng
