// The developer harness's entry: the command line takes exactly one road, tested in this order:
// a scripted online run (auto=), the rating-prompt check (puan_test=), a staged picture (shot=),
// or nothing at all. The poses live in main_harness_pose.cpp, the online runs in
// main_harness_auto.cpp and main_harness_oyun.cpp.
//
// hizli=1 plays any road on the fixed-step clock as fast as the machine runs the frames: every
// frame is 1/60 s of game time, no frame-rate cap paces them and nothing is drawn until a picture
// is asked for. A run that checks what the game prints (a captioned demo) then plays the same
// frames whatever the machine's load, in a fraction of their game time. Not for a run against a
// room server: its phases keep wall time, and the position stream, sent on the game's clock,
// would come faster than the server takes.
//
// ciz=0 keeps the real clock and draws only the frames a picture is taken of: a scripted run
// against a room server, whose phases keep wall time, then does not fall behind them on a machine
// too busy to draw every frame in software.
#include "scripts/core/main_harness.h"

#include <functional>

#include "engine/core/log.h"
#include "engine/core/main_loop.h"
#include "engine/core/paths.h"
#include "engine/core/tree.h"
#include "engine/core/user_args.h"
#include "engine/input/input.h"
#include "engine/input/input_map.h"
#include "engine/render/renderer.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "scripts/core/isi.h"
#include "scripts/core/main.h"
#include "scripts/core/puan.h"
#include "scripts/player/hud.h"
#include "scripts/ui/dil.h"

namespace {

// Whether hizli=1 or ciz=0 turned drawing off: a picture draws its own frame.
bool g_undrawn = false;

void draw_pictures_only();

void fast_clock(Main* m) {
  eng::MainLoop* loop = eng::MainLoop::instance();
  if (!loop) return;
  loop->set_fixed_step(true);
  if (Isi* g = m->isi.get()) g->serbest_birak();
  else loop->set_max_fps(0);
  draw_pictures_only();
}

void draw_pictures_only() {
  if (eng::Renderer* r = eng::Renderer::instance(); r && r->render_loop_enabled) {
    r->render_loop_enabled = false;
    g_undrawn = true;
  }
}

eng::Task<void> rating_check(Main* m, harness::Args a) {
  co_await eng::seconds(3.0);
  Puan::dene(m->profile.get(), m->hud.get());
  if (!a.count("puan_shot")) co_return;
  co_await eng::seconds(1.2);
  co_await m->_harness_shot(a["puan_shot"]);
  m->_harness_quit(0);
}

// Back presses, the wait, the picture and the end of the program.
eng::Task<void> staged_picture(Main* m, harness::Args a) {
  co_await m->_stage_pose(a);
  eng::Input& in = eng::Input::singleton();
  for (int i = harness::tam(a, "geri"); i > 0; --i) {
    co_await eng::seconds(1.5);
    in.inject_action(eng::InputMap::UI_CANCEL, true);
    co_await eng::next_frame();
    in.inject_action(eng::InputMap::UI_CANCEL, false);
    co_await eng::next_frame();
  }
  // The emote sweep has already waited for its last moment: its picture is taken at once.
  const double w = harness::metin(a, "pose") == "hareket1p" ? 0.0 : harness::sayi(a, "wait", 2.5);
  if (w > 0.0) co_await eng::seconds(w);
  co_await m->_harness_shot(a["shot"]);
  m->_harness_quit(0);
}

// Every button below `n`, depth first.
void buttons_below(eng::Node* n, std::vector<eng::Button*>& out) {
  for (int i = 0; i < n->get_child_count(); ++i) {
    eng::Node* c = n->get_child(i);
    if (auto* b = dynamic_cast<eng::Button*>(c)) out.push_back(b);
    buttons_below(c, out);
  }
}

// The button shows `text`: as its kept "label" metadata, its own text or any label inside it.
bool shows(eng::Node* n, const std::string& text) {
  if (n->has_meta("label") && n->get_meta("label").is_string() && n->get_meta("label").get<std::string>() == text)
    return true;
  if (auto* b = dynamic_cast<eng::Button*>(n); b && b->get_text() == text) return true;
  if (auto* l = dynamic_cast<eng::Label*>(n); l && l->get_text() == text) return true;
  for (int i = 0; i < n->get_child_count(); ++i)
    if (shows(n->get_child(i), text)) return true;
  return false;
}

}  // namespace

eng::Task<void> Main::_handle_cmdline() {
  harness::Args a = eng::UserArgs::all();
  if (harness::metin(a, "hizli") == "1") fast_clock(this);
  else if (harness::metin(a, "ciz") == "0") draw_pictures_only();
  if (a.count("auto")) co_await _run_auto(a);
  else if (a.count("puan_test")) co_await rating_check(this, a);
  else if (a.count("shot")) co_await staged_picture(this, a);
}

eng::Task<bool> Main::_harness_shot(std::string path) {
  const auto target = harness::resim_yolu(path, eng::paths::user_dir());
  eng::Renderer* r = eng::Renderer::instance();
  co_await _harness_drawn_frame();
  const bool ok = target && r && r->save_screenshot(*target);
  if (!ok) {
    eng::log_info("[test] uyarı: görüntü yazılamadı: {}", path);
    _harness_failed = true;
  }
  co_return ok;
}

eng::Task<void> Main::_harness_drawn_frame() {
  eng::Renderer* r = eng::Renderer::instance();
  if (r && g_undrawn) r->render_loop_enabled = true;
  if (r && r->has_gpu() && r->render_loop_enabled) co_await eng::wait(r->frame_drawn);
  else co_await eng::next_frame();
  // The picture is read back before the next frame; the frames after it go undrawn again.
  if (r && g_undrawn) r->render_loop_enabled = false;
}

void Main::_harness_quit(int code) {
  if (eng::SceneTree* t = get_tree()) t->quit(_harness_failed ? 1 : code);
}

void Main::_harness_timeout(const std::string& what) {
  eng::log_info("[test] hata: zaman aşımı: {}", what);
  _harness_failed = true;
  _harness_quit(1);
}

bool Main::_press_text(const std::string& text) {
  if (!hud) return false;
  std::vector<eng::Button*> all;
  buttons_below(hud.get(), all);
  // The text as given (a Turkish key) or as the interface shows it.
  const std::string shown = Dil::t(text);
  for (eng::Button* b : all)
    if (b->is_visible_in_tree() && (shows(b, text) || shows(b, shown))) {
      b->pressed.emit();
      return true;
    }
  return false;
}
