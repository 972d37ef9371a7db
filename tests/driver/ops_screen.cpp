// The driver's picture command: {"op":"shot","name":"lobby"} draws one frame and saves it as
// <user folder>/shots/<name>.png, answering {"ev":"shot","name":...,"path":...,"ok":...}.
// A picture may take long (the first draw compiles the shaders): the room and account sockets are
// written out and pinged before, between and after its draws, and while a draw stands still each
// socket pings from its own thread, so the server never finds them silent.
#include "tests/driver/driver.h"

#include <filesystem>

#include "engine/core/paths.h"
#include "engine/core/tree.h"
#include "engine/render/renderer.h"
#include "scripts/core/main.h"
#include "scripts/online/account.h"
#include "scripts/online/net.h"

namespace driver {

namespace {

// A picture name becomes a file name of letters, digits, '-' and '_' only.
std::string shot_name(const std::string& raw) {
  std::string out;
  for (char c : raw)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_') out += c;
  return out.substr(0, 64);
}

void keep_alive(Main* m) {
  if (!m) return;
  if (m->net) m->net->keep_alive();
  if (m->account) m->account->keep_alive();
}

void take_shot(Context& ctx, Main* m, const json& c) {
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
    // Two frames: the first uploads what is new, the second shows it settled. Each is reported
    // as the game's loop reports its frames, so what waits for a drawn frame (an off-screen
    // photograph) goes on.
    keep_alive(m);
    ctx.renderer->render_frame(ctx.tree.get_root());
    ctx.renderer->frame_drawn.emit();
    keep_alive(m);
    ctx.renderer->render_frame(ctx.tree.get_root());
    ctx.renderer->frame_drawn.emit();
    keep_alive(m);
    ev["path"] = path;
    ev["ok"] = ctx.renderer->save_screenshot(path);
  }
  emit(ev);
}

}  // namespace

void register_screen_ops() {
  add_op("shot", [](Context& ctx, Main* m, const json& c) { take_shot(ctx, m, c); });
}

}  // namespace driver
