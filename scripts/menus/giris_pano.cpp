// The account screen's file board and its stamps.
//
// Stand-in until the prison-file board is built: the board is a framed panel with the name plate
// and a lettered avatar, and a stamp is a tilted framed text over the card whose follow-up runs
// 1.69 s after it appears, as the finished stamp's does, so the flows keep their timing.
#include "engine/core/math_constants.h"
#include "engine/core/tree.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "scripts/online/account.h"
#include "scripts/ui/ekran.h"
#include "scripts/menus/giris.h"
#include "scripts/ui/ui_anim.h"

void Giris::_pano_kur() {
  if (!_pano) return;
  auto* board = _pano->add_child(UI::panel(eng::Vec2(400, 0), 24));
  auto* col = board->make_child<eng::VBoxContainer>();
  col->set_separation(UI::B_M);
  _avatar_yeri = col->make_child<eng::CenterContainer>();
  auto* plate = col->add_child(Ekran::row_box(eng::Color(0, 0, 0, 0), {16, 10, 16, 10}));
  auto* pcol = plate->make_child<eng::VBoxContainer>();
  pcol->set_separation(2);
  pcol->add_child(UI::title("VOLKARO CEZAEVİ", UI::FS_KUCUK, UI::METIN_SOLUK, true));
  _plaka_label = pcol->add_child(UI::title("", 34, eng::Color(1, 1, 1), true));
  _plaka_label->set_auto_translate(false);
  _plaka_label->set_text_overrun_behavior(eng::OverrunBehavior::TRIM_ELLIPSIS);
  _plaka_label->set_custom_minimum_size(eng::Vec2(340, 0));
  auto* hint = col->add_child(UI::label("Oyundaki adın kullanıcı adındır.", UI::FS_KUCUK, UI::METIN_SOLUK, true));
  hint->set_autowrap_mode(eng::AutowrapMode::WORD_SMART);
  _plaka("");
}

void Giris::_plaka(const std::string& handle) {
  const Account* a = account.get();
  std::string text = "@" + handle;
  if (handle.empty()) text = a && a->has_account && !a->handle.empty() ? "@" + a->handle : "@_ _ _ _ _";
  _plaka_metin = text;
  if (_plaka_label) _plaka_label->set_text(text);
  const std::string name = handle.empty() ? "?" : handle;
  if (!_avatar_yeri || (_av_var && name == _av_ad)) return;
  // remove_child hands the child back and it is freed at once: nothing may touch it after.
  for (eng::Node* c : _avatar_yeri->get_children()) _avatar_yeri->remove_child(c);
  _av_ad = name;
  _av_var = true;
  _avatar_yeri->add_child(Ekran::avatar(name, handle.empty() && a ? a->token : handle, 132));
}

void Giris::_damga(const std::string& text, const eng::Color& renk, std::function<void()> sonra) {
  if (!_kart) return;
  _damgalar.push_back(text);
  auto* kat = _kart->make_child<eng::CenterContainer>();
  kat->set_name("Damga");
  kat->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto box = std::make_unique<eng::PanelContainer>();
  box->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto s = UI::flat(eng::Color(0.05f, 0.05f, 0.04f, 0.82f), renk, 10);
  s->set_border_width_all(6);
  s->content_margin = {26, 12, 26, 12};
  box->add_theme_stylebox_override("panel", s);
  box->add_child(UI::title(text, UI::FS_DEV, renk, true));
  auto* b = kat->add_child(std::move(box));
  anim::pivot_centre(b);
  b->set_rotation(-11.0f * eng::PI<float> / 180.0f);
  if (_kabul_ekrani) return;  // the picture switch keeps every stamp and runs no follow-up
  eng::SceneTree* tree = get_tree();
  if (!tree) return;
  eng::Ref<Giris> self(this);
  eng::Ref<eng::Control> kr(kat);
  tree->create_timer(DAMGA_SURE)->timeout.connect([self, kr, sonra = std::move(sonra)] {
    if (kr) kr->queue_free();
    if (!self || self->_kapaniyor) return;
    if (sonra) sonra();
  });
}
