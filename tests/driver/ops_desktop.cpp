// The driver's desktop and thumbnail commands, and the desktop part of the flow record:
//   {"op":"thumb","look":{...},"cat":"sapka","id":"kep","first":false}
//       asks a thumbnail service node the driver keeps in the tree; answers
//       {"ev":"thumb","ok":bool,"from":"paket"|"bellek"|"disk"|"cizim","key":<render key>,
//        "file":<the disk file's path, "" when none>} once the picture is set (ok false after 30 s).
// The flow record gains "pc" {"captured","panel","hint","actions"}, "marker" {"shown","edge",
// "at":[x,y],"label"} and "tip" (the open tip's id, "" when none).
#include <memory>
#include <string>

#include "engine/core/paths.h"
#include "engine/core/tree.h"
#include "engine/render/renderer.h"
#include "engine/ui/basic_controls.h"
#include "scripts/player/hud.h"
#include "scripts/core/main.h"
#include "scripts/player/pc_kontrol.h"
#include "scripts/avatar/thumbs.h"
#include "tests/driver/driver.h"

namespace driver {

namespace {

eng::Ref<Thumbs> service;
eng::Ref<eng::Control> holder;

Thumbs* service_of(Context& ctx) {
  if (!service) {
    auto* root = ctx.tree.get_root();
    service = root->add_child(std::make_unique<Thumbs>());
    auto h = std::make_unique<eng::Control>();
    h->set_name("ThumbHolder");
    h->hide();
    holder = root->add_child(std::move(h));
  }
  return service.get();
}

void thumb(Context& ctx, const json& c) {
  if (!c.contains("cat") || !c["cat"].is_string() || !c.contains("id") || !c["id"].is_string()) {
    error("thumb", "thumb needs \"cat\" and \"id\" as texts");
    return;
  }
  const json look = c.value("look", json::object());
  const std::string cat = c["cat"].get<std::string>(), id = c["id"].get<std::string>();
  Thumbs* t = service_of(ctx);
  eng::TextureRect* target = holder->add_child(std::make_unique<eng::TextureRect>());
  eng::Ref<eng::TextureRect> ref(target);
  t->request(look, cat, id, target, c.value("first", false));
  const std::string from = t->son_kaynak;
  const std::string paket = Thumbs::paket_yolu(look, cat, id);
  const std::string key = Thumbs::key(Thumbs::cekim_gorunusu(look, cat, id), cat, id);
  auto left = std::make_shared<double>(30.0);
  eng::Renderer* r = ctx.renderer;
  eng::SceneTree* tree = &ctx.tree;
  ctx.tree.add_poll([=](double dt) {
    *left -= dt;
    const bool set = ref && ref->get_texture();
    if (!set && *left > 0) {
      // The driver draws frames only for pictures: a thumbnail being photographed is one.
      if (r && service && service->_busy) r->draw_and_present(tree->get_root(), dt);
      return false;
    }
    std::string file;
    if (from != "paket" && !(from == "bellek" && !paket.empty() && Thumbs::_bellekte(paket))) {
      const std::string d = Thumbs::_disk_yolu(key);
      if (eng::paths::file_exists(d)) file = d;
    }
    emit({{"ev", "thumb"}, {"ok", set}, {"from", from}, {"key", key}, {"file", file}});
    if (ref) ref->queue_free();
    return true;
  });
}

}  // namespace

json desktop_flow_of(const Main& m) {
  json f = json::object();
  json pc = {{"captured", false}, {"panel", false}, {"hint", false}, {"actions", 0}};
  for (const eng::Node* n : m.get_children())
    if (auto* k = dynamic_cast<const PcKontrol*>(n)) {
      pc = {{"captured", k->_kilit}, {"panel", k->panel_shown()}, {"hint", k->hint_shown()}, {"actions", k->actions}};
      break;
    }
  f["pc"] = pc;
  json marker = {{"shown", false}, {"edge", false}, {"at", {0, 0}}, {"label", ""}};
  std::string tip;
  if (const Hud* h = m.hud.get()) {
    const eng::Vec2 at = h->marker_at();
    marker = {{"shown", h->marker_shown()}, {"edge", h->marker_edge()}, {"at", {at.x, at.y}}, {"label", h->marker_label()}};
    tip = h->tip_open();
  }
  f["marker"] = marker;
  f["tip"] = tip;
  return f;
}

void register_desktop_ops() {
  add_op("thumb", [](Context& ctx, Main*, const json& c) { thumb(ctx, c); });
}

}  // namespace driver
