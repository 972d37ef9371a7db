// The game program: the engine's main loop around the scene tree, the window with its renderer and
// 2D canvas when a display (or the offscreen driver) is there, and the boot scene as the first
// scene of the process.
#include <memory>

#include "engine/audio/audio_server.h"
#include "engine/core/i18n.h"
#include "engine/core/log.h"
#include "engine/core/main_loop.h"
#include "engine/core/paths.h"
#include "engine/core/tree.h"
#include "engine/input/event_pump.h"
#include "engine/os/os.h"
#include "engine/os/window.h"
#include "engine/render/camera3d.h"
#include "engine/render/renderer.h"
#include "engine/render/viewport.h"
#include "engine/ui/canvas_renderer.h"
#include "engine/ui/font.h"
#include "engine/ui/gui.h"
#include "engine/ui/label3d_text.h"
#include "scripts/core/yukleyici.h"

int main(int argc, char** argv) {
  eng::MainLoop loop(argc, argv);
  // A phone build on a desktop when a test asks for one through the environment.
  eng::OS::singleton().apply_test_os_env();
  loop.set_max_fps(60);
  // From here a close request (SIGTERM, SIGINT) ends the game through its own quit path; whoever
  // started it can wait for this line before sending one.
  eng::dev_print("main", "sinyaller kuruldu");

  eng::Window window;
  eng::Renderer renderer;
  eng::Gui gui(&loop.tree());
  eng::CanvasRenderer canvas;
  eng::EventPump pump(&window);
  if (window.create("Volkaro", 1280, 720) && renderer.init(&window)) {
    renderer.attach(loop);
    gui.attach_window(&window);
    canvas.attach(renderer, gui);
    pump.install(loop);
  }
  eng::install_label3d_text();
  // The speakers (the dummy driver when headless), and positional sound heard from the current camera.
  eng::AudioServer& audio = eng::AudioServer::get();
  audio.open_device();
  audio.set_listener_source([](eng::Transform3D& out) {
    eng::Camera3D* cam = eng::Viewport::main().get_camera_3d();
    if (!cam) return false;
    out = cam->get_camera_transform();
    return true;
  });

  if (auto folder = eng::paths::asset_path("ceviri")) eng::TranslationServer::get().load_folder(*folder);
  if (auto map = eng::paths::asset_path("fonts/font_map.json"); map && eng::paths::file_exists(*map))
    eng::Font::load_font_map(*map);

  loop.tree().get_root()->add_child(std::make_unique<Yukleyici>());
  const int code = loop.run();
  // Free the scene while the renderer and its context still live.
  eng::Node* root = loop.tree().get_root();
  while (root->get_child_count() > 0) root->remove_child(root->get_child(0));
  canvas.detach();
  audio.close_device();
  return code;
}
