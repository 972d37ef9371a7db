/*
 * Builds linked GL programs from GLSL text. compile_program() asks the program cache first; on a
 * miss it compiles both stages through compile_shader(), links them and hands the result to the
 * cache. A failed compile or link yields 0, with the driver's log written to the engine log and
 * appended to the caller's error_out when one is given.
 */
#include "engine/render/gl/gl.h"

#include <vector>

#include "engine/core/log.h"
#include "engine/os/window.h"
#include "engine/render/gl/program_cache.h"

namespace eng::gl {

long long g_video_memory = 0;

std::uint64_t context_serial() { return Window::current_context_serial(); }

GLuint compile_shader(GLenum kind, const std::string& src, const std::string& label, std::string* error_out) {
  GLuint s = glCreateShader(kind);
  const char* p = src.c_str();
  glShaderSource(s, 1, &p, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    GLint n = 0;
    glGetShaderiv(s, GL_INFO_LOG_LENGTH, &n);
    // One zeroed byte beyond the reported length, so a reported length of 0 still leaves a
    // terminated empty string.
    std::vector<char> log(std::size_t(n) + 1);
    glGetShaderInfoLog(s, n, nullptr, log.data());
    std::string msg = log.data();
    if (error_out) *error_out += msg;
    log_at("", 0, "", ErrorKind::Shader, 0,
           format("{} {} shader failed to compile:\n{}", label, kind == GL_VERTEX_SHADER ? "vertex" : "fragment", msg));
    glDeleteShader(s);
    return 0;
  }
  return s;
}

GLuint compile_program(const std::string& vs, const std::string& fs, const std::string& label, std::string* error_out) {
  ProgramCache& cache = ProgramCache::shared();
  if (GLuint kept = cache.load(vs, fs)) return kept;
  GLuint v = compile_shader(GL_VERTEX_SHADER, vs, label, error_out);
  if (!v) return 0;
  GLuint f = compile_shader(GL_FRAGMENT_SHADER, fs, label, error_out);
  if (!f) {
    glDeleteShader(v);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  // The hint takes effect at link time, so it has to come before glLinkProgram() for store() to
  // read the binary back.
  if (cache.enabled()) glProgramParameteri(p, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
  glLinkProgram(p);
  // GL only marks attached shaders for deletion, so they live until the program itself is deleted.
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    GLint n = 0;
    glGetProgramiv(p, GL_INFO_LOG_LENGTH, &n);
    std::vector<char> log(std::size_t(n) + 1);
    glGetProgramInfoLog(p, n, nullptr, log.data());
    if (error_out) *error_out += log.data();
    log_at("", 0, "", ErrorKind::Shader, 0, format("{} failed to link:\n{}", label, log.data()));
    glDeleteProgram(p);
    return 0;
  }
  // Called with the cache off too, because store() also counts the link.
  cache.store(p, vs, fs);
  return p;
}

}  // namespace eng::gl
