#pragma once
// Where files live: the per-user data folder and the asset tree, and small file helpers.
//
// Virtual paths:
//   "user://x/y"               -> <user dir>/x/y
//   "res://x/y", "assets/x/y"  -> <asset dir>/x/y
// A virtual path with a ".." component, a leading "/" after the prefix, or a NUL byte is refused
// (resolve returns nothing), so data from outside cannot reach files beside these folders.
// The file helpers below take a virtual path or an ordinary file-system path (used as it stands).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace eng::paths {

// VOLKARO_USER_DIR if set, else $XDG_DATA_HOME/volkaro (XDG_DATA_HOME absolute), else
// ~/.local/share/volkaro. Created (owner-only, 0700) when missing; read each call, so a test may
// change the variables.
std::string user_dir();
// Files the program can make again (compiled shaders): VOLKARO_CACHE_DIR if set, else
// <user dir>/cache when VOLKARO_USER_DIR is set (a test's own folder), else $XDG_CACHE_HOME/volkaro
// (XDG_CACHE_HOME absolute), else ~/.cache/volkaro. Created (owner-only) when missing.
std::string cache_dir();
// VOLKARO_ASSETS if set, else the "assets" folder beside the running executable.
std::string assets_dir();
// The folder of the running executable.
std::string executable_dir();

bool is_user_path(std::string_view path);   // "user://..."
bool is_asset_path(std::string_view path);  // "res://..." or "assets/..."

// The real path of a virtual path (an ordinary path is returned unchanged); nothing when refused.
std::optional<std::string> resolve(std::string_view path);
// A path relative to one of the folders, checked the same way.
std::optional<std::string> user_path(std::string_view relative);
std::optional<std::string> asset_path(std::string_view relative);

bool file_exists(std::string_view path);  // a regular file (or a link to one)
bool dir_exists(std::string_view path);
std::optional<std::string> read_file(std::string_view path);
// Writes through a temporary file in the same folder, flushed, then renamed over the target, so a
// reader sees the old or the new content, never a part. `mode` sets the permission bits of the file
// (e.g. 0600 for a file holding a secret); without it a replaced file keeps its bits and a new one
// gets 0644. The folder must exist.
bool write_file_atomic(std::string_view path, std::string_view data, std::optional<unsigned> mode = {});
// Creates the folder and its missing parents; true when it exists afterwards.
bool make_dirs(std::string_view path);
bool remove_file(std::string_view path);
// Names of the entries of a folder (no "." or ".."), sorted; empty when it cannot be read.
std::vector<std::string> list_dir(std::string_view path);

}  // namespace eng::paths
