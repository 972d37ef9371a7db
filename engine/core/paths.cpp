/*
 * Turns virtual paths into real ones and does small file operations on the result. resolve() picks
 * the base folder from the prefix, and join_checked() appends the rest one component at a time or
 * refuses it. The file helpers call resolve() first and report a refusal as their ordinary failure
 * value. No state is kept between calls: the folders are worked out afresh each time, and
 * user_dir() and cache_dir() also create theirs on the way.
 */
#include "engine/core/paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "engine/core/log.h"

namespace eng::paths {
namespace fs = std::filesystem;

namespace {

// A variable set to the empty string counts as unset, so callers need only test empty().
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return (v && *v) ? std::string(v) : std::string();
}

std::string home_dir() {
  std::string h = env("HOME");
  if (!h.empty()) return h;
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* out = nullptr;
  // pw_dir points into buf, so it must be copied into the returned string before buf goes out of
  // scope.
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &out) == 0 && out && out->pw_dir) return out->pw_dir;
  return "/tmp";
}

// Joins a checked relative path onto a base folder; nothing when the relative part could escape.
std::optional<std::string> join_checked(const std::string& base, std::string_view rel) {
  if (rel.find('\0') != std::string_view::npos) return std::nullopt;
  if (!rel.empty() && rel.front() == '/') return std::nullopt;
  std::string out = base;
  std::size_t pos = 0;
  // The test is <= so that an empty rel still makes one pass, which adds nothing and yields the
  // base itself. Empty and "." parts are dropped: "a//./b" becomes base + "/a/b". Only a part that
  // is exactly ".." is refused, so "a..b" passes.
  while (pos <= rel.size()) {
    std::size_t end = rel.find('/', pos);
    if (end == std::string_view::npos) end = rel.size();
    std::string_view part = rel.substr(pos, end - pos);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") {
      out += '/';
      out += part;
    }
    pos = end + 1;
  }
  return out;
}

constexpr std::string_view kUser = "user://";
constexpr std::string_view kRes = "res://";
// This prefix has no scheme, so an ordinary relative path that begins with "assets/" also goes to
// the asset tree; "./assets/x" does not.
constexpr std::string_view kAssets = "assets/";

}  // namespace

std::string user_dir() {
  std::string dir = env("VOLKARO_USER_DIR");
  if (dir.empty()) {
    std::string xdg = env("XDG_DATA_HOME");
    dir = (!xdg.empty() && xdg.front() == '/') ? xdg + "/volkaro" : home_dir() + "/.local/share/volkaro";
  }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    // The parents get the default permissions; only the last folder is made by mkdir with 0700.
    // EEXIST is accepted because another process may create it between the check and the call. A
    // failure is logged and the path is still returned.
    fs::create_directories(fs::path(dir).parent_path(), ec);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
      ENG_ERROR("cannot create the user data folder {}", dir);
    }
  }
  return dir;
}

std::string cache_dir() {
  std::string dir = env("VOLKARO_CACHE_DIR");
  // Calling user_dir() also creates the user folder when it is missing.
  if (dir.empty() && !env("VOLKARO_USER_DIR").empty()) dir = user_dir() + "/cache";
  if (dir.empty()) {
    std::string xdg = env("XDG_CACHE_HOME");
    dir = (!xdg.empty() && xdg.front() == '/') ? xdg + "/volkaro" : home_dir() + "/.cache/volkaro";
  }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    fs::create_directories(fs::path(dir).parent_path(), ec);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) ENG_ERROR("cannot create the cache folder {}", dir);
  }
  return dir;
}

std::string executable_dir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return ".";
  return exe.parent_path().string();
}

std::string assets_dir() {
  std::string dir = env("VOLKARO_ASSETS");
  if (dir.empty()) dir = executable_dir() + "/assets";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

bool is_user_path(std::string_view path) { return path.starts_with(kUser); }
bool is_asset_path(std::string_view path) { return path.starts_with(kRes) || path.starts_with(kAssets); }

std::optional<std::string> user_path(std::string_view relative) { return join_checked(user_dir(), relative); }
std::optional<std::string> asset_path(std::string_view relative) {
  return join_checked(assets_dir(), relative);
}

std::optional<std::string> resolve(std::string_view path) {
  if (path.starts_with(kUser)) return user_path(path.substr(kUser.size()));
  if (path.starts_with(kRes)) return asset_path(path.substr(kRes.size()));
  if (path.starts_with(kAssets)) return asset_path(path.substr(kAssets.size()));
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  return std::string(path);
}

bool file_exists(std::string_view path) {
  auto p = resolve(path);
  std::error_code ec;
  return p && fs::is_regular_file(*p, ec);
}

bool dir_exists(std::string_view path) {
  auto p = resolve(path);
  std::error_code ec;
  return p && fs::is_directory(*p, ec);
}

std::optional<std::string> read_file(std::string_view path) {
  auto p = resolve(path);
  if (!p) return std::nullopt;
  std::error_code ec;
  if (fs::is_directory(*p, ec)) return std::nullopt;
  std::ifstream in(*p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  // The stream tested is `in`, not `ss`: inserting an empty buffer sets failbit on `ss`, and an
  // empty file must give "" rather than nothing.
  if (in.bad()) return std::nullopt;
  return std::move(ss).str();
}

bool write_file_atomic(std::string_view path, std::string_view data, std::optional<unsigned> mode) {
  auto p = resolve(path);
  if (!p || p->empty() || p->back() == '/') return false;
  std::string tmpl = *p + ".tmp.XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // Without an explicit mode a replaced file keeps its own, so a secret's 0600 is never widened.
  unsigned bits = 0644;
  struct stat old {};
  if (mode) {
    bits = *mode;
  } else if (::stat(p->c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    bits = old.st_mode;
  }
  // mkostemp creates the file as 0600, and fchmod, unlike open, ignores the umask. The mask drops
  // the file-type bits that st_mode carries.
  bool ok = ::fchmod(fd, static_cast<mode_t>(bits & 07777)) == 0;
  std::size_t done = 0;
  while (ok && done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure too, otherwise the loop could spin without progress.
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // The data must reach the disk before the rename, or a crash could leave the new name on
  // incomplete content.
  if (ok) ok = ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (ok) ok = ::rename(name.data(), p->c_str()) == 0;
  if (!ok) {
    ::unlink(name.data());
    return false;
  }
  // Make the rename itself durable.
  std::string dir = fs::path(*p).parent_path().string();
  // An empty parent means a bare file name, hence ".". Errors from here on are ignored because the
  // new content is already in place.
  int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

bool make_dirs(std::string_view path) {
  auto p = resolve(path);
  if (!p) return false;
  std::error_code ec;
  fs::create_directories(*p, ec);
  // create_directories returns false for a folder that already existed, so the answer comes from
  // this check instead.
  return fs::is_directory(*p, ec);
}

bool remove_file(std::string_view path) {
  auto p = resolve(path);
  if (!p) return false;
  std::error_code ec;
  // fs::remove would also delete an empty folder, so folders are turned away first.
  if (fs::is_directory(*p, ec)) return false;
  return fs::remove(*p, ec);
}

std::vector<std::string> list_dir(std::string_view path) {
  std::vector<std::string> out;
  auto p = resolve(path);
  if (!p) return out;
  std::error_code ec;
  for (fs::directory_iterator it(*p, ec), end; !ec && it != end; it.increment(ec)) {
    out.push_back(it->path().filename().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace eng::paths
