// The driver's widget samples:
//   {"op":"ui_demo","name":n}   builds one sample on its own full-screen layer over the game (above
//                               the loading curtain), replacing the one shown; "" removes it. The
//                               sample's animations run to its named moment and are then held, so
//                               a "shot" right after shows that moment: {"ev":"ui_demo","ok":true}
// Samples: "ekran", "oyun_ici", "yardim", "tebesir", "sikayet", "odul", "devre_sema5" (a five-row
// circuit schematic), "devre_baslik" (the blackout title over the dark veil).
#include <functional>
#include <map>
#include <memory>

#include "engine/core/tree.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/containers.h"
#include "engine/ui/slider.h"
#include "scripts/round/devre_sema.h"
#include "scripts/ui/ekran.h"
#include "scripts/round/glitch_title.h"
#include "scripts/round/oyun_ici.h"
#include "scripts/ui/oyuncu_ui.h"
#include "scripts/ui/store_fx.h"
#include "scripts/ui/ui.h"
#include "tests/driver/driver.h"

namespace driver {

namespace {

using eng::Color;
using eng::Vec2;

// One above the design board's layer (130), so a sample covers the board when both are shown.
constexpr int DEMO_LAYER = 131;

// Refers to the layer of the sample on show, and is null when there is none. It is the one thing
// kept between commands, and the next "ui_demo" uses it to remove the old sample.
eng::Ref<eng::CanvasLayer> g_demo;

// Gives a sample builder a full-screen parent to anchor and centre against. The root itself
// ignores the mouse, so covering the whole screen does not make it take pointer input.
eng::Control* root_of(eng::CanvasLayer* layer) {
  auto* root = layer->make_child<eng::Control>();
  root->set_name("UiDemo");
  root->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  root->set_mouse_filter(eng::MouseFilter::IGNORE);
  return root;
}

// The row belongs to `parent`, and the returned pointer is only borrowed for filling it.
eng::HBoxContainer* row_in(eng::Node* parent, int sep = UI::B_M) {
  auto* r = parent->make_child<eng::HBoxContainer>();
  r->set_separation(sep);
  r->set_alignment(eng::BoxAlignment::CENTER);
  return r;
}

void sample_ekran(eng::Control* root) {
  Ekran::Kayit k = Ekran::screen("AYARLAR", "ayarlar", "bg_settings", 0.66f);
  // Only the owning pointer leaves `k` here. Its plain pointers bar_sag, govde and kok are still
  // used below, so the screen has to stay under `root`.
  root->add_child(std::move(k.sahip));
  k.bar_sag->add_child(UI::counter("elmas", Ekran::sayi(12500)));
  k.bar_sag->add_child(Ekran::pill("00:12:45", UI::AMBER, 18));

  auto* col = k.govde->make_child<eng::VBoxContainer>();
  col->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  col->set_offset(eng::SIDE_TOP, 8);
  col->set_separation(UI::B_M);

  auto* tiles = row_in(col);
  tiles->add_child(Ekran::tile("OYNA", "oyna"));
  tiles->add_child(Ekran::tile("MAĞAZA", "magaza"));
  tiles->add_child(Ekran::tile("ARKADAŞLAR", "arkadas"));
  auto* hidden = tiles->add_child(Ekran::tile("GİZLİ", "kilit"));
  hidden->hide();
  tiles->add_child(Ekran::tile("AYARLAR", "ayarlar"));
  // Runs once the hidden tile is in the row, so the stagger has to cope with an invisible child
  // between visible ones. The level shield is added afterwards and is not among the children it is
  // given.
  Ekran::stagger(tiles, 0.04f);
  auto* shield = tiles->add_child(Ekran::level_shield(17, 72));
  shield->set_v_size_flags(eng::SIZE_SHRINK_CENTER);

  auto* people = row_in(col);
  // Each entry is a name, a key and a state. Only "acik" colours the row box: "mavi kedi" gets the
  // green, while "şahin" with "oda" and "İpek" with "kapali" get a fully transparent colour.
  for (const auto& [name, key, durum] : std::vector<std::array<std::string, 3>>{
           {"mavi kedi", "mavikedi", "acik"}, {"şahin", "sahin", "oda"}, {"İpek", "ipek", "kapali"}}) {
    auto* row = people->add_child(Ekran::row_box(durum == "acik" ? UI::YESIL : Color(0, 0, 0, 0)));
    auto* h = row->make_child<eng::HBoxContainer>();
    h->set_separation(UI::B_S);
    h->add_child(Ekran::avatar(name, key, 56, durum));
    auto* l = h->add_child(UI::title(name, 22, UI::METIN));
    // A player's name is data and not interface text, so it must not be looked up as a translation
    // key.
    l->set_auto_translate(false);
    l->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  }

  auto* bits = row_in(col, UI::B_L);
  bits->add_child(Ekran::pill("EFSANE", UI::rarity_color("efsane"), 18));
  bits->add_child(Ekran::pill("YENİ", UI::YESIL, 18));
  bits->add_child(Ekran::reward(250, 34));
  auto* on = bits->add_child(Ekran::switch_(true, nullptr));
  on->set_name("acik");
  auto* off = bits->add_child(Ekran::switch_(false, nullptr));
  off->set_name("kapali");
  auto* s = bits->make_child<eng::HSlider>();
  s->set_custom_minimum_size(Vec2(260, 0));
  s->set_value(65);
  Ekran::style_slider(s);
  bits->add_child(Ekran::spinner(56));

  auto* status = row_in(col);
  status->set_v_size_flags(eng::SIZE_EXPAND_FILL);
  // The same status helper is shown in two forms: waiting, with no button text, and failed, with a
  // retry button. Neither has an action attached.
  auto* loading = status->add_child(Ekran::durum("arkadas", "Odalar yükleniyor…", "", true, "", nullptr, 72));
  loading->set_custom_minimum_size(Vec2(360, 0));
  auto* failed = status->add_child(Ekran::durum("telefon", "Sunucuya ulaşılamadı", "Bağlantını kontrol et.", false,
                                                "TEKRAR DENE", nullptr, 72));
  failed->set_custom_minimum_size(Vec2(360, 0));
  // Child 0 is the "OYNA" tile, the first one added, so changing the tile order moves the halo.
  Ekran::halo(tiles->get_child_count() > 0 ? dynamic_cast<eng::Control*>(tiles->get_child(0)) : nullptr, UI::AMBER);
  Ekran::intro(k.kok, k.govde);
}

void sample_oyun_ici(eng::Control* root) {
  auto* pill = root->add_child(OyunIci::hap());
  pill->set_position(Vec2(24, 20));
  OyunIci::hap_ayarla(pill, "KISA DEVRE");
  auto* top = root->make_child<eng::CenterContainer>();
  top->set_anchors_and_offsets_preset(eng::LayoutPreset::TOP_WIDE);
  top->set_offset(eng::SIDE_TOP, 20);
  // TOP_WIDE anchors both the upper and lower edge to the top of the parent, so offsets 20 and 80
  // make a strip 60 high in which the band is centred.
  top->set_offset(eng::SIDE_BOTTOM, 80);
  top->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* bant = top->add_child(OyunIci::bant());
  bant->tag->set_text("KISA DEVRE");
  bant->info->set_text("Tur 2 / 5");
  OyunIci::rol_karti(root, "devre", "KISA DEVRE", UI::AMBER, "Kabloları doğru renge bağla, süre dolmadan!");
  OyunIci::flash(root, "SÜRE DOLDU!", "Sonraki tur başlıyor", UI::KIRMIZI, 10.0f);
}

void sample_yardim(eng::Control* root) {
  // The text of the fourth entry says that this card is not seen, so a picture that shows it
  // contradicts the sample.
  root->add_child(OyunIci::yardim("devre", "KISA DEVRE",
                                  {{"telefon", "Telefondan gelen renkleri dinle."},
                                   {"arkadas", "Takımınla konuşup kabloları seç."},
                                   {"tac", "Doğru bağlayan puanı alır."},
                                   {"elmas", "Bu kart görünmez."}}));
}

void sample_tebesir(eng::Control* root) {
  OyunIci::Tahta t = OyunIci::chalk_board(root, "KARA TAHTA", "Bir kelime yaz, herkes tahmin etsin.");
  auto* buttons = row_in(t.icerik, UI::B_M);
  buttons->add_child(OyunIci::chalk_button("YAZ", "", false, 170));
  buttons->add_child(OyunIci::chalk_button("GÖNDER", "onay", true, 230));
  auto* pressed = buttons->add_child(OyunIci::chalk_button("SİL", "carpi", false, 170));
  pressed->set_name("basili");
  auto* off = buttons->add_child(OyunIci::chalk_button("PAS", "ok", false, 170, 76, OyunIci::CHALK_SARI));
  off->set_disabled(true);
  eng::Ref<eng::Button> p(pressed);
  // Emits the signal directly to get the pressed look with no pointer involved. The call runs
  // after this builder has returned, so it holds a Ref and checks it: a raw pointer could dangle
  // if the sample were removed first.
  root->call_deferred([p] {
    if (auto* b = p.get()) b->button_down.emit();
  });
  auto* grid = t.icerik->make_child<eng::GridContainer>();
  // The 13 drawings below fill one row of seven and one of six.
  grid->set_columns(7);
  grid->add_theme_constant_override("h_separation", 18);
  grid->add_theme_constant_override("v_separation", 10);
  grid->set_h_size_flags(eng::SIZE_SHRINK_CENTER);
  const std::vector<std::pair<std::string, Color>> kinds = {
      {"cizgi", OyunIci::CHALK},         {"alti", OyunIci::CHALK},         {"tebesir", OyunIci::CHALK},
      {"silgi", OyunIci::CHALK},         {"carpi", OyunIci::CHALK_KIRMIZI}, {"kutu", OyunIci::CHALK},
      {"kisi", OyunIci::CHALK},          {"onay", OyunIci::CHALK_YESIL},   {"daire", OyunIci::CHALK},
      {"yildiz", OyunIci::CHALK_SARI},   {"ok", OyunIci::CHALK},           {"ahize", OyunIci::CHALK},
      {"tac", OyunIci::CHALK_SARI}};
  for (const auto& [kind, col] : kinds) grid->add_child(OyunIci::chalk_draw(kind, Vec2(92, 70), col));
}

void sample_sikayet(eng::Control* root) {
  UI::Modal* m = OyuncuUI::sikayet(root, nullptr, "Mavi Kedi", "mavikedi", "AB12");
  if (!m) return;
  // Emitting `pressed` runs the button's handlers as a click would, so the picture shows the
  // dialog with that choice made. If no such button is found, the dialog stays as it opened.
  if (auto* b = dynamic_cast<eng::Button*>(m->find_child("hile"))) b->pressed.emit();
}

void sample_odul(eng::Control* root) {
  auto chest = std::make_unique<StoreFx::Chest>();
  // The chest's fields must be set before the popup call, which moves the pointer away and leaves
  // `chest` null.
  chest->gold = true;
  chest->lid = 0.55f;
  chest->glow = 0.9f;
  StoreFx::reward_popup(root, "SATIN ALINDI!", "Altın Sandık", "EFSANE", UI::rarity_color("efsane"),
                        std::move(chest));
}

void sample_devre_sema5(eng::Control* root) {
  auto s = std::make_unique<DevreSema>();
  s->kimin = "Can";
  // The third value of a row comes in several JSON types: 3.0 is stored as a floating-point
  // number, 1 as an integer, and the others are strings. The drawing has to accept them all.
  s->rows = nlohmann::json::array({nlohmann::json::array({"KIRMIZI", "N", 3.0}),
                                   nlohmann::json::array({"MAVİ", "S", "YILDIZ"}),
                                   nlohmann::json::array({"SARI", "N", 1}),
                                   nlohmann::json::array({"MOR", "S", "ÜÇGEN"}),
                                   nlohmann::json::array({"TURUNCU", "S", "KARE"})});
  root->add_child(std::move(s));
}

void sample_devre_baslik(eng::Control* root) {
  // Added before the title, since later siblings draw on top. At 0.85 alpha the game still shows
  // faintly through.
  auto* veil = root->make_child<eng::ColorRect>(Color(0, 0, 0, 0.85f));
  veil->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  auto t = std::make_unique<GlitchTitle>();
  t->sub = "Sigorta kutunu onar.";
  t->life = 3.4f;
  root->add_child(std::move(t));
}

struct Sample {
  std::function<void(eng::Control*)> build;
  double moment;  // seconds of animation before it is held
};

// Returns a reference to one map built on first use. ui_demo calls this twice and compares the
// iterators, then keeps one, which would be invalid if each call returned a copy.
const std::map<std::string, Sample>& samples() {
  static const std::map<std::string, Sample> s = {
      {"ekran", {sample_ekran, 0.8}},     {"oyun_ici", {sample_oyun_ici, 1.6}}, {"yardim", {sample_yardim, 0.8}},
      {"tebesir", {sample_tebesir, 0.7}}, {"sikayet", {sample_sikayet, 0.6}},   {"odul", {sample_odul, 0.5}},
      {"devre_sema5", {sample_devre_sema5, 0.3}}, {"devre_baslik", {sample_devre_baslik, 1.3}}};
  return s;
}

void ui_demo(Context& ctx, const json& c) {
  if (!c.contains("name") || !c["name"].is_string()) {
    error("ui_demo", "ui_demo needs a name");
    return;
  }
  const std::string name = c["name"].get<std::string>();
  auto it = samples().find(name);
  // An unknown name is refused before anything is removed, so the sample on show survives a
  // mistyped command. The empty name passes although `it` is then end(), so the return for it
  // below must stay ahead of any use of `it`.
  if (!name.empty() && it == samples().end()) {
    error("ui_demo", "no sample named " + name);
    return;
  }
  if (auto* old = g_demo.get()) old->queue_free();
  g_demo = nullptr;
  if (name.empty()) {
    emit({{"ev", "ui_demo"}, {"ok", true}});
    return;
  }
  auto* layer = ctx.tree.get_root()->make_child<eng::CanvasLayer>(DEMO_LAYER);
  layer->set_name("UiDemo_" + name);
  g_demo = layer;
  it->second.build(root_of(layer));
  // Shared because the poll's lambda is not mutable: it can change the number behind the pointer,
  // but not a captured copy.
  auto left = std::make_shared<double>(it->second.moment);
  // The poll keeps its own reference instead of reading g_demo, which may name a newer sample by
  // the time this one is due. It would then freeze the wrong layer.
  eng::Ref<eng::CanvasLayer> ref(layer);
  ctx.tree.add_poll([left, ref](double dt) {
    *left -= dt;
    // Holds at the first frame that reaches or passes the moment. For "odul" (0.5) with steps of
    // 0.25, the first call leaves 0.25 and waits, and the second leaves 0 and goes on.
    if (*left > 0) return false;
    // Held at this moment: its tweens, timers and particles stop with the layer.
    if (auto* l = ref.get()) l->set_process_mode(eng::ProcessMode::DISABLED);
    // Sent only after the layer is held, so a "shot" that waits for this answer cannot catch a
    // later moment. It is also sent when the layer has gone meanwhile, so the command still gets
    // its answer.
    emit({{"ev", "ui_demo"}, {"ok", true}});
    return true;
  });
}

}  // namespace

void register_ui_demo_ops() {
  // The Main pointer is left unused, because the samples are built from fixed values and need only
  // the scene tree.
  add_op("ui_demo", [](Context& ctx, Main*, const json& c) { ui_demo(ctx, c); });
}

}  // namespace driver
