// The driver's picture command: {"op":"shot","name":"lobby"} draws one frame and saves it as
// <user folder>/shots/<name>.png, answering {"ev":"shot","name":...,"path":...,"ok":...}.
#include "tests/driver/driver.h"

#include <filesystem>

#include "engine/core/paths.h"
#include "engine/core/tree.h"
#include "engine/render/renderer.h"

namespace driver {

namespace {

// A picture name becomes a file name of letters, digits, '-' and '_' only.
std::string shot_name(const std::string& raw) {
  std::string out;
  for (char c : raw)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_') out += c;
  return out.substr(0, 64);
}

void take_shot(Context& ctx, const json& c) {
  const std::string name = shot_name(c.value("name", ""));
  json ev = {{"ev", "shot"}, {"name", name}, {"ok", false}};
  if (name.empty()) {
    ev["m"] = "a picture needs a name of letters, digits, - or _";
  } else if (!ctx.renderer || !ctx.renderer->has_gpu()) {
    ev["m"] = "no renderer";
  } else {
    const std::filesystem::path dir = std::filesystem::path(eng::paths::user_dir()) / "shots";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::string path = (dir / (name + ".png")).string();
    // Two frames: the first uploads what is new, the second shows it settled.
    ctx.renderer->render_frame(ctx.tree.get_root());
    ctx.renderer->render_frame(ctx.tree.get_root());
    ev["path"] = path;
    ev["ok"] = ctx.renderer->save_screenshot(path);
  }
  emit(ev);
}

}  // namespace

void register_screen_ops() {
  add_op("shot", [](Context& ctx, Main*, const json& c) { take_shot(ctx, c); });
}

}  // namespace driver
