// The design board: every widget of the toolkit side by side, with fixed sample texts, for the
// developer harness and for looking at the toolkit's pictures and fallbacks.
#include "engine/ui/basic_controls.h"
#include "scripts/ui/ui.h"

using eng::Color;
using eng::Vec2;

namespace {

// Adds a small muted heading to the column and returns it; the parent owns the label, so callers
// may ignore the pointer.
eng::Label* section(eng::Node* parent, const std::string& text) {
  auto* l = parent->add_child(UI::title(text, 17, UI::METIN_SOLUK));
  l->set_outline(3, Color(0, 0, 0, 0.8f));
  return l;
}

// A button showing its pressed look for good: the pressed box and the row pushed down.
void hold_pressed(eng::Button* b) {
  // Overriding both normal and hover keeps the pressed box in place when the pointer passes over.
  // A button without a pressed box keeps its usual look.
  if (auto s = b->get_theme_stylebox("pressed")) {
    b->add_theme_stylebox_override("normal", s);
    b->add_theme_stylebox_override("hover", s);
  }
  // Four percent of the button's minimum height, but at least 2: a height of 48 gives 1.92 and so
  // 2, a height of 100 gives 4.
  const float d = std::max(2.0f, b->get_combined_minimum_size().y * 0.04f);
  if (auto* r = UI::row_of(b)) {
    // Top and bottom move by the same amount, so the row shifts down without changing its height.
    r->set_offset(eng::SIDE_TOP, d);
    r->set_offset(eng::SIDE_BOTTOM, d);
  }
}

// Lays out one grid row per button kind: normal with an icon, held pressed, and disabled. The
// three children added in each pass must match the column count, or the kinds stop lining up.
void buttons(eng::Node* parent) {
  auto* col = parent->make_child<eng::VBoxContainer>();
  col->set_separation(6);
  section(col, "DÜĞMELER");
  auto* grid = col->make_child<eng::GridContainer>();
  grid->set_columns(3);
  grid->add_theme_constant_override("h_separation", 10);
  grid->add_theme_constant_override("v_separation", 8);
  struct Row {
    const char* kind;
    const char* text;
    const char* icon;
  };
  for (const Row& r : {Row{"ana", "Oyna", "oyna"}, Row{"ikincil", "Ayarlar", "ayarlar"}, Row{"tehlike", "Çık", "kapat"},
                       Row{"yesil", "Hazır", "onay"}}) {
    // The widths add up to 172 + 10 + 114 + 10 + 114 = 420, the same as the wide progress bar in
    // the next column of the board.
    grid->add_child(UI::button(r.text, r.kind, 48, 22, r.icon, 172));
    auto* pressed = grid->add_child(UI::button("Basılı", r.kind, 48, 22, "", 114));
    hold_pressed(pressed);
    grid->add_child(UI::button("Kapalı", r.kind, 48, 22, "", 114))->set_disabled(true);
  }
}

void tabs_bars_badges(eng::Node* parent) {
  auto* col = parent->make_child<eng::VBoxContainer>();
  col->set_separation(4);
  section(col, "SEKMELER");
  auto* tabs = col->make_child<eng::HBoxContainer>();
  tabs->set_separation(6);
  tabs->add_child(UI::tab("Mağaza", true, "magaza"));
  // The badge needs a control to sit on, so it goes on the pointer that add_child returns for the
  // tab.
  UI::badge_on(tabs->add_child(UI::tab("Envanter", false)), 3);
  tabs->add_child(UI::tab("Görev", false));

  section(col, "İLERLEME");
  auto* bars = col->make_child<eng::VBoxContainer>();
  bars->set_separation(8);
  bars->add_child(UI::progress(0.72f, 420, 34, "Seviye 7"));
  auto* low = bars->make_child<eng::HBoxContainer>();
  low->set_separation(12);
  // A nearly empty bar: one percent of 204 is about 2, which shows how the fill looks at its
  // smallest. The pair fills 204 + 12 + 204 = 420, level with the bar above.
  low->add_child(UI::progress(0.01f, 204, 26));
  low->add_child(UI::progress(0.45f, 204, 26));

  section(col, "ROZETLER");
  auto* badges = col->make_child<eng::HBoxContainer>();
  badges->set_separation(22);
  // One, two and three digits, to show how the badge copes with growing numbers.
  const std::pair<const char*, int> shown[] = {{"arkadas", 1}, {"kasa", 12}, {"gorev", 150}};
  for (const auto& [name, n] : shown) {
    auto* b = badges->add_child(UI::icon_button(name, "ikincil", 52));
    UI::badge_on(b, n);
  }
}

void type_scale(eng::Node* parent) {
  auto* col = parent->make_child<eng::VBoxContainer>();
  col->set_separation(2);
  section(col, "YAZI ÖLÇEĞİ");
  col->add_child(UI::title("Dev başlık", UI::FS_DEV, UI::CREAM));
  col->add_child(UI::title("Büyük başlık", UI::FS_BUYUK, UI::CREAM));
  col->add_child(UI::title("Orta başlık", UI::FS_ORTA, UI::AMBER));
  // The sample carries the Turkish letters in both cases, so a font lacking one of them shows it
  // here.
  col->add_child(UI::label("Gövde metni: ğüşıöç İĞÜŞÖÇ", UI::FS_METIN, UI::METIN));
  col->add_child(UI::label("Dipnot yazısı", UI::FS_KUCUK, UI::METIN_SOLUK));
}

void cards(eng::Node* parent) {
  auto* col = parent->make_child<eng::VBoxContainer>();
  col->set_separation(6);
  section(col, "KARTLAR");
  auto* row = col->make_child<eng::HBoxContainer>();
  row->set_separation(10);
  // The first string goes to both card_frame and rarity_color, so frame and caption follow the
  // same rarity; the empty one gives the card without a rarity.
  const std::pair<const char*, const char*> shown[] = {
      {"", "Nötr"}, {"siradan", "Sıradan"}, {"nadir", "Nadir"}, {"epik", "Epik"}, {"efsane", "Efsane"}};
  for (const auto& [rarity, text] : shown) {
    auto* card = row->add_child(UI::card_frame(rarity, Vec2(104, 150)));
    auto* inner = card->make_child<eng::VBoxContainer>();
    inner->set_alignment(eng::BoxAlignment::CENTER);
    inner->set_separation(6);
    auto* ic = inner->add_child(UI::gem(40));
    // Keeps the gem at its own width in the middle of the card instead of stretching across it.
    ic->set_h_size_flags(eng::SIZE_SHRINK_CENTER);
    inner->add_child(UI::title(text, 18, UI::rarity_color(rarity), true));
  }
}

void kit_icons(eng::Node* parent) {
  auto* col = parent->make_child<eng::VBoxContainer>();
  col->set_separation(6);
  section(col, "KİT SİMGELERİ");
  auto* grid = col->make_child<eng::GridContainer>();
  // Ten columns put the 19 kit icons in two rows, ten and then nine.
  grid->set_columns(10);
  grid->add_theme_constant_override("h_separation", 10);
  grid->add_theme_constant_override("v_separation", 8);
  for (const auto& name : UI::KIT_IKONLAR()) grid->add_child(UI::icon(name, 48));
}

// A clipped area that hosts a sample, so its curtain or toast stays inside it.
eng::Control* stage(eng::Node* parent, Vec2 min_size) {
  auto* c = parent->make_child<eng::Control>();
  c->set_custom_minimum_size(min_size);
  // Expanding makes the stage take the width its row has left over; min_size is only the lower
  // bound.
  c->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  c->set_clip_contents(true);
  c->set_mouse_filter(eng::MouseFilter::IGNORE);
  return c;
}

}  // namespace

// Builds the whole board and hands it to the caller, who owns it. The raw pointers used along the
// way belong to controls already inside the tree, and stay valid while the board lives.
std::unique_ptr<eng::Control> UI::kit_board() {
  auto board = std::make_unique<eng::Control>();
  board->set_name("kit_board");
  board->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  board->add_child(background("uretim/acilis", 0.82f));

  auto* bar = board->add_child(top_bar());
  // Content goes into the bar's inner row, not into the panel itself.
  auto* brow = row_of(bar);
  brow->add_child(title("TASARIM TAKIMI", 30, METIN))->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  auto* spacer = brow->make_child<eng::Control>();
  // The empty control swallows the spare width, which pushes the counters and the gear to the
  // right edge.
  spacer->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  spacer->set_mouse_filter(eng::MouseFilter::IGNORE);
  brow->add_child(counter("elmas", "1250"))->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  brow->add_child(counter("xp", "12"))->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  auto* gear = brow->add_child(icon_button("ayarlar", "ikincil", 52));
  gear->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  badge_on(gear, 2, 24);

  auto* body = board->make_child<eng::MarginContainer>();
  body->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  // The top margin is 72 + 8 = 80, so the rows start 8 below a top bar of the standard height.
  body->set_margins(24, UST_BAR_H + 8, 24, 6);
  body->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* rows = body->make_child<eng::VBoxContainer>();
  rows->set_separation(8);

  // The first row's spare width goes to the toast's stage, the second's to the dialog's, so a
  // wider canvas spreads the board instead of leaving a margin.
  auto* row1 = rows->make_child<eng::HBoxContainer>();
  row1->set_separation(24);
  buttons(row1);
  tabs_bars_badges(row1);
  auto* toast_area = stage(row1, Vec2(200, 120));
  // Given a parent, the toast stays in the stage instead of getting a layer of its own, and 30
  // seconds replace the usual 2.2 so there is time to look at it.
  toast("Kaydedildi!", toast_area, 30.0f, "basari", 40.0f);

  auto* row2 = rows->make_child<eng::HBoxContainer>();
  row2->set_separation(24);
  type_scale(row2);
  cards(row2);
  auto* dialog_area = stage(row2, Vec2(300, 214));
  auto m = modal("Pencere", 290);
  // Keeps a press on the curtain from closing the sample dialog.
  m->perde_kapatir = false;
  m->body->add_child(label("Perde bunu kapatmaz.", FS_KUCUK + 2, METIN));
  auto* actions = m->body->make_child<eng::HBoxContainer>();
  actions->set_separation(B_S);
  actions->add_child(button("Vazgeç", "ikincil", 44, 20, "", 110))->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  actions->add_child(button("Tamam", "ana", 44, 20, "", 110))->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  // The dialog is filled before this move, because m is null afterwards; the stage then owns the
  // dialog.
  dialog_area->add_child(std::move(m));

  kit_icons(rows);
  return board;
}
