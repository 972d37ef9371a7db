// Programs kept on disk: a good entry links without compiling, anything else is ignored.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/paths.h"
#include "engine/render/gl/gl.h"
#include "engine/render/gl/program_cache.h"
#include "tests/engine/render/render_fixture.h"
#include "tests/support/test_env.h"

namespace volkaro::test {
namespace {

const std::string kVs = "#version 330 core\nlayout(location = 0) in vec3 p;\nvoid main() { gl_Position = vec4(p, 1.0); }\n";
const std::string kFs = "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(0.2, 0.4, 0.6, 1.0); }\n";

// Linked from source, made retrievable, as the renderer links every program.
GLuint link(const std::string& vs, const std::string& fs) {
  GLuint v = eng::gl::compile_shader(GL_VERTEX_SHADER, vs, "test", nullptr);
  GLuint f = eng::gl::compile_shader(GL_FRAGMENT_SHADER, fs, "test", nullptr);
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glProgramParameteri(p, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
  glLinkProgram(p);
  glDeleteShader(v);
  glDeleteShader(f);
  return p;
}

std::string read(const std::string& path) { return eng::paths::read_file(path).value_or(""); }
void write(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

}  // namespace

TEST_F(RenderTest, ProgramCacheTakesGoodEntriesAndIgnoresEveryOther) {
  GLint formats = 0;
  glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
  if (formats <= 0) GTEST_SKIP() << "the driver offers no program binaries";
  const std::string dir = make_temp_dir("programs");
  const std::string driver = eng::gl::driver_identity();
  eng::gl::ProgramCache cache(dir, driver);
  ASSERT_TRUE(cache.enabled());
  const std::string path = cache.entry_path(kVs, kFs);

  // Nothing kept yet; then kept and taken back, linked and usable.
  EXPECT_EQ(cache.load(kVs, kFs), 0u);
  GLuint p = link(kVs, kFs);
  cache.store(p, kVs, kFs);
  glDeleteProgram(p);
  const std::string good = read(path);
  ASSERT_GT(good.size(), eng::gl::kProgramEntryHeader);
  const int loaded_before = eng::gl::program_counts().loaded;
  GLuint again = cache.load(kVs, kFs);
  ASSERT_NE(again, 0u);
  EXPECT_EQ(eng::gl::program_counts().loaded, loaded_before + 1);
  GLint ok = 0;
  glGetProgramiv(again, GL_LINK_STATUS, &ok);
  EXPECT_TRUE(ok);
  glDeleteProgram(again);

  // An entry as another driver would have written it, at this driver's name for these sources.
  std::string foreign;
  {
    const std::string other_dir = make_temp_dir("programs-other");
    eng::gl::ProgramCache other(other_dir, driver + " (another version)");
    GLuint q = link(kVs, kFs);
    other.store(q, kVs, kFs);
    glDeleteProgram(q);
    foreign = read(other.entry_path(kVs, kFs));
    ASSERT_FALSE(foreign.empty());
  }
  // A checksummed entry whose binary the driver cannot read: only the driver can refuse it.
  std::string refused = good;
  const std::size_t body = eng::gl::kProgramEntryHeader;
  for (std::size_t i = body; i < refused.size(); ++i) refused[i] = char(0x5a);
  {
    // The checksum is the header's last eight bytes; made again over the scrambled binary.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::size_t i = body; i < refused.size(); ++i) {
      h ^= static_cast<unsigned char>(refused[i]);
      h *= 0x100000001b3ull;
    }
    std::memcpy(refused.data() + 32, &h, sizeof h);
  }
  std::string flipped = good;
  flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x40);
  std::string other_source = good;
  other_source[24] = char(other_source[24] ^ 1);  // the source hash

  const struct {
    const char* what;
    std::string bytes;
  } bad[] = {
      {"empty", ""},
      {"shorter than its header", good.substr(0, 20)},
      {"cut short", good.substr(0, good.size() - 7)},
      {"a byte of the binary changed", flipped},
      {"not an entry at all", std::string(good.size(), 'x')},
      {"another driver's", foreign},
      {"for other sources", other_source},
      {"refused by the driver", refused},
  };
  for (const auto& c : bad) {
    write(path, c.bytes);
    EXPECT_EQ(cache.load(kVs, kFs), 0u) << c.what;
    // The next link replaces it, and it is taken again.
    GLuint r = link(kVs, kFs);
    cache.store(r, kVs, kFs);
    glDeleteProgram(r);
    GLuint back = cache.load(kVs, kFs);
    EXPECT_NE(back, 0u) << c.what;
    glDeleteProgram(back);
  }
}

namespace {

// A fragment stage using `n` float uniforms u0..u(n-1), so that each has a location.
std::string many_uniforms(int n) {
  std::string fs = "#version 330 core\nout vec4 c;\n";
  for (int i = 0; i < n; ++i) fs += "uniform float u" + std::to_string(i) + ";\n";
  fs += "void main() { float s = 0.0;\n";
  for (int i = 0; i < n; ++i) fs += "  s += u" + std::to_string(i) + ";\n";
  return fs + "  c = vec4(s);\n}\n";
}

}  // namespace

// Every name finds its own location however many names a program is asked for (past the point
// where the address table grows), names asked again at the same address included, and an address
// that now holds another name finds that name's location.
TEST_F(RenderTest, ProgramLocationsByNameAddress) {
  constexpr int kNames = 300;
  GLuint id = link(kVs, many_uniforms(kNames));
  ASSERT_NE(id, 0u);
  eng::gl::Program p(id);
  std::vector<std::string> names;
  for (int i = 0; i < kNames; ++i) names.push_back("u" + std::to_string(i));
  for (int round = 0; round < 2; ++round)
    for (const std::string& n : names) EXPECT_EQ(p.loc(n.c_str()), glGetUniformLocation(id, n.c_str())) << n;
  EXPECT_EQ(p.loc("not_there"), -1);
  char buf[16];
  for (const char* n : {"u7", "u123", "not_there", "u299"}) {
    std::strcpy(buf, n);  // one address, another name each time
    EXPECT_EQ(p.loc(buf), glGetUniformLocation(id, n)) << n;
  }
  glDeleteProgram(id);
}

// A shader's uniform locations are kept per shader object: a new shader standing at a freed one's
// address, with its names in another order, gets its own.
TEST_F(RenderTest, ProgramLocationsPerShaderFollowTheShaderNotItsAddress) {
  GLuint id = link(kVs, many_uniforms(3));
  ASSERT_NE(id, 0u);
  eng::gl::Program p(id);
  struct Uniform {
    std::string name;
  };
  const std::vector<Uniform> first_list = {{"u0"}, {"u1"}, {"u2"}}, second_list = {{"u2"}, {"u0"}, {"u1"}};
  auto expected = [&](const std::vector<Uniform>& list) {
    std::vector<GLint> v;
    for (const Uniform& u : list) v.push_back(glGetUniformLocation(id, u.name.c_str()));
    return v;
  };
  auto first = std::make_shared<int>(1);
  EXPECT_EQ(p.locs_for(first, first_list), expected(first_list));
  EXPECT_EQ(p.locs_for(first, first_list), expected(first_list));
  // Another object at the very same address (as a new shader can be once the old one is freed).
  std::shared_ptr<const void> second(std::make_shared<int>(2), first.get());
  first.reset();
  EXPECT_EQ(p.locs_for(second, second_list), expected(second_list));
  glDeleteProgram(id);
}

}  // namespace volkaro::test
