// The HUD's face of the telephone: the contacts dialog, busy marking, the call strip with its
// states and timer, hang-up and report, and the subtitle panel of scripted calls.
//
// The root scene decides every call state and tells the strip in fixed Turkish texts, which are
// parsed here; the HUD sends no call message itself.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "engine/core/strings.h"
#include "engine/core/tween.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/label.h"
#include "engine/ui/style_box.h"
#include "engine/ui/text_case.h"
#include "scripts/ui/dil.h"
#include "scripts/player/hud.h"
#include "scripts/online/net.h"
#include "scripts/ui/ui.h"
#include "scripts/ui/ui_anim.h"

namespace {

using eng::Color;
using eng::Vec2;

std::string lower(const std::string& s) { return eng::text_to_lower(s); }

// Swaps only the first "%s" and returns a text without one unchanged. The value is inserted as it
// is, so a percent sign in a player's name is never read as a format.
std::string fill_s(std::string text, const std::string& value) {
  const auto at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

// Decorations inside a button or panel let the pointer through to it.
void ignore_all(eng::Control* c) {
  // The null test also ends the recursion at a child that is not a Control, since the cast then
  // gives null; anything below such a child keeps its own filter.
  if (!c) return;
  c->set_mouse_filter(eng::MouseFilter::IGNORE);
  for (eng::Node* k : c->get_children()) ignore_all(dynamic_cast<eng::Control*>(k));
}

std::shared_ptr<eng::StyleBoxFlat> disc(const Color& fill, const Color& ring, float border) {
  // A new box is made per call, so recolouring one badge never touches another.
  auto s = std::make_shared<eng::StyleBoxFlat>();
  s->bg_color = fill;
  s->border_color = ring;
  s->set_border_width_all(border);
  s->set_corner_radius_all(999);
  s->anti_aliased = true;
  return s;
}

void remove_avatars(eng::Control* box) {
  if (!box) return;
  for (eng::Node* c : box->get_children())
    if (c->get_name() == "Avatar") {
      // queue_free only marks the node, which stays a child until the deletion runs. The new name
      // keeps has_avatar from finding it in the meantime, and hiding it keeps it from showing
      // under its successor.
      c->set_name("AvatarEski");
      static_cast<eng::Control*>(c)->hide();
      c->queue_free();
    }
}

bool has_avatar(const eng::Control* box) {
  for (const eng::Node* c : box->get_children())
    if (c->get_name() == "Avatar") return true;
  return false;
}

// Adds without looking for an older picture, so callers run remove_avatars first.
void put_avatar(eng::Control* box, const std::string& who, float px) {
  auto a = OyuncuUI::avatar(who, px);
  a->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  box->add_child(std::move(a));
}

constexpr const char* RE_HUCRE = "hucre";
constexpr const char* RE_SURE = "sure";
constexpr const char* RE_HAT = "hat";
// Splits "Ali (hücre 3)" into "Ali" and "3". The lazy first group leaves the blanks before the
// bracket out of the name, and the end anchor ignores a cell mentioned mid-name.
constexpr const char* PAT_HUCRE = R"(^([\s\S]*?)\s*\(hücre (\d+)\)\s*$)";
// Finds a time anywhere in the text: "1:05" matches, while "1:055" does not because of the digit
// after it.
constexpr const char* PAT_SURE = R"((\d+:\d\d)(?!\d))";
// Needs the time at the very end: "Ali 2:07" gives "Ali" and "2:07", and a bare name does not
// match at all.
constexpr const char* PAT_HAT = R"(^([\s\S]*?)\s+(\d+:\d\d)$)";

}  // namespace

// Compiles a pattern on the first request for its name and keeps it for the life of the program.
// The name alone is the key, so a second pattern under a used name would be ignored. The returned
// reference stays valid as the table grows.
const eng::RegEx& Hud::_re(const std::string& name, const std::string& pattern) {
  static std::map<std::string, std::unique_ptr<eng::RegEx>> table;
  auto& slot = table[name];
  if (!slot) slot = std::make_unique<eng::RegEx>(pattern);
  return *slot;
}

// =============================================================================================
// Contacts
// =============================================================================================

void Hud::_build_contacts() {
  // The dialog is built hidden; show_contacts fills and reveals it. The dimmer goes in before the
  // panel, so the panel lies above it and a press on a card does not count as a press outside.
  auto c = std::make_unique<eng::Control>();
  c->set_name("Contacts");
  c->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  c->set_mouse_filter(eng::MouseFilter::STOP);
  c->hide();
  contacts = _root->add_child(std::move(c));
  eng::Control* d = contacts.get();

  // 1. the dimmer closes the dialog on a press.
  auto* dim = d->make_child<eng::ColorRect>(UI::PERDE);
  dim->set_name("Perde");
  dim->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  dim->gui_input.connect(dim, [this](const eng::GuiEvent& e) {
    if ((e.type == eng::GuiEvent::MOUSE_BUTTON || e.type == eng::GuiEvent::TOUCH) && e.pressed) _contacts_kapat();
  });

  // 2. the centred panel with its header and close button.
  auto* centre = d->make_child<eng::CenterContainer>();
  centre->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  // This container covers the whole dimmer. If it took the pointer, presses beside the panel would
  // never reach the dimmer and would not close the dialog.
  centre->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto box = UI::panel(Vec2(900, 0));
  box->set_name("KisilerKutu");
  _contacts_box = centre->add_child(std::move(box));
  anim::pivot_centre(_contacts_box.get());
  auto* col = _contacts_box->make_child<eng::VBoxContainer>();
  col->set_separation(UI::B_M);
  auto* head = col->make_child<eng::HBoxContainer>();
  head->set_separation(UI::B_S);
  auto* title = head->add_child(UI::header("KİMİ ARAYACAKSIN?", UI::FS_ORTA + 2));
  title->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  auto* close = head->add_child(UI::icon_button("kapat", "ikincil", 64));
  close->set_name("KisilerKapat");
  close->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  close->pressed.connect(close, [this] { _contacts_kapat(); });

  // 3. the handset picture and the scrolled grid.
  auto* row = col->make_child<eng::HBoxContainer>();
  row->set_separation(UI::B_M);
  auto* pic = row->make_child<eng::Control>();
  pic->set_custom_minimum_size(Vec2(220, 320));
  pic->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* glow = pic->make_child<eng::Panel>();
  glow->add_theme_stylebox_override("panel", disc(UI::AMBER.with_alpha(0.16f), UI::AMBER.with_alpha(0.0f), 0));
  glow->set_position(Vec2(10, 60));
  glow->set_size(Vec2(200, 200));
  glow->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* ahize = pic->add_child(UI::icon("ahize", 210));
  ahize->set_position(Vec2(5, 55));
  ahize->set_size(Vec2(210, 210));
  // The pivot sits low in the 210 pixel picture, so the turns in show_contacts swing the handset
  // from its lower part and not about its middle.
  ahize->set_pivot_offset(Vec2(105, 170));
  _ahize = ahize;
  auto sc = std::make_unique<eng::ScrollContainer>();
  sc->horizontal_scroll_mode = eng::ScrollMode::DISABLED;
  // Two cards of at least 290 and the 12 gap take 592, which leaves 18 of the 610 to spare.
  sc->set_custom_minimum_size(Vec2(610, 336));
  auto grid = std::make_unique<eng::GridContainer>();
  grid->set_name("KisiListesi");
  grid->set_columns(2);
  grid->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  grid->add_theme_constant_override("h_separation", 12);
  grid->add_theme_constant_override("v_separation", 12);
  contact_list = sc->add_child(std::move(grid));
  auto* scroll = row->add_child(std::move(sc));
  UI::touch_scroll(scroll);
}

// Replaces the old cards, then starts the opening animation. It may be called while the dialog is
// open or still closing. Anything but a JSON array counts as an empty list and opens the dialog
// without cards.
void Hud::show_contacts(const Json& list) {
  _emote_ac(false);
  if (!contact_list || !contacts) return;
  for (eng::Node* c : contact_list->get_children()) {
    // Old cards remain children until their deferred deletion, so they give up their "Kisi_" names
    // to the new ones and are hidden at once.
    c->set_name("KisiEski");
    static_cast<eng::Control*>(c)->hide();
    c->queue_free();
  }
  const std::size_t n = list.is_array() ? list.size() : 0;
  // A lone contact gets a single column, so its card can spread over the full width.
  contact_list->set_columns(n <= 1 ? 1 : 2);
  for (std::size_t i = 0; i < n; ++i) {
    auto card = _contact_card(list[i]);
    // Copied out because the card is moved into the list below, and the handler keeps the number
    // by value.
    const int id = card->id;
    card->set_name("Kisi_" + std::to_string(id));
    card->pressed.connect(card.get(), [this, id] {
      // One press, one call: a second press while the dialog closes does nothing.
      if (_contacts_kapaniyor || !contacts || !contacts->is_visible()) return;
      // Closing comes before the signal, so _contacts_kapaniyor is already set when listeners run,
      // and a listener that opens the list again is not closed by this press afterwards.
      _contacts_kapat();
      contact_chosen.emit(id);
    });
    Kisi* k = contact_list->add_child(std::move(card));
    anim::set_alpha(k, 0.0f);
    auto tw = k->create_tween();
    // Cards appear one after the other: the first waits 0.08, the fourth 0.08 + 3 * 0.05 = 0.23.
    anim::alpha(tw, k, 1.0f, 0.18)->set_delay(0.08 + 0.05 * static_cast<double>(i));
  }
  // A closing animation still running must be stopped here, or its callback would hide the dialog
  // just opened. As that callback is also what clears _contacts_kapaniyor, the flag is reset by
  // hand below.
  if (_contacts_tw) _contacts_tw->kill();
  eng::Control* d = contacts.get();
  d->show();
  _contacts_kapaniyor = false;
  anim::set_alpha(d, 0.0f);
  eng::PanelContainer* box = _contacts_box.get();
  auto tw = d->create_tween();
  tw->set_parallel(true);
  anim::alpha(tw, d, 1.0f, 0.16);
  if (box) {
    box->set_scale(Vec2(0.86f));
    anim::out(anim::scale(tw, box, Vec2(1.0f), 0.26), eng::Trans::BACK);
  }
  _contacts_tw = tw;
  if (eng::Control* a = _ahize.get()) {
    a->set_rotation(0);
    auto w = a->create_tween();
    // The swings run in sequence and shrink; the last one is zero, so the handset ends upright.
    for (float r : {0.07f, -0.06f, 0.04f, -0.02f, 0.0f}) anim::turn(w, a, r, 0.07);
  }
}

// Shared by the dimmer, the close button and the cards. It does nothing on a hidden or already
// closing dialog. The flag stays set until the fade has ended, which is what blocks a second press
// on a card.
void Hud::_contacts_kapat() {
  eng::Control* d = contacts.get();
  if (!d || !d->is_visible() || _contacts_kapaniyor) return;
  _contacts_kapaniyor = true;
  if (_contacts_tw) _contacts_tw->kill();
  auto tw = d->create_tween();
  tw->set_parallel(true);
  anim::alpha(tw, d, 0.0f, 0.16);
  if (eng::PanelContainer* box = _contacts_box.get()) {
    auto* s = anim::scale(tw, box, Vec2(0.9f), 0.16);
    s->set_trans(eng::Trans::BACK);
    s->set_ease(eng::Ease::IN);
  }
  // The tween runs its steps in parallel; without this the callback would fire alongside the fade
  // and hide the dialog at once.
  tw->chain();
  tw->tween_callback([this] {
    if (contacts) contacts->hide();
    _contacts_kapaniyor = false;
  });
  _contacts_tw = tw;
}

// Separates the cell from the name so the card can show it on its own line: "Ali (hücre 4)" gives
// "Ali" and the translated "HÜCRE 4". Any other text comes back whole with an empty cell.
Hud::KisiAd Hud::_kisi_ad(const std::string& s) {
  if (auto m = _re(RE_HUCRE, PAT_HUCRE).search(s)) return {m->get_string(1), fill_s(Dil::t("HÜCRE %s"), m->get_string(2))};
  return {s, ""};
}

// Builds one card from a list entry. Each field is checked for its type before it is read: a bad
// id leaves the default of Kisi, a bad name becomes empty, and a bad "mesgul" means not busy.
std::unique_ptr<Hud::Kisi> Hud::_contact_card(const Json& c) {
  auto b = std::make_unique<Kisi>();
  b->set_focus_mode(eng::FocusMode::NONE);
  b->set_custom_minimum_size(Vec2(290, 100));
  b->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  if (c.is_object() && c.contains("id") && c["id"].is_number_integer()) b->id = c["id"].get<int>();
  const std::string name = c.is_object() && c.contains("name") && c["name"].is_string() ? c["name"].get<std::string>() : "";
  const bool busy = c.is_object() && c.contains("mesgul") && c["mesgul"].is_boolean() && c["mesgul"].get<bool>();
  const KisiAd parts = _kisi_ad(name);

  auto look = [](const Color& fill, const Color& border, float w, float bottom) {
    auto s = UI::flat(fill, border, UI::R_ORTA);
    s->set_border_width_all(w);
    // The thicker lower edge makes the card look like a raised key.
    s->border_width[eng::SIDE_BOTTOM] = bottom;
    return s;
  };
  // The three looks are kept on the card because _kart_mesgul swaps between them later without
  // building them again.
  b->normal = look(UI::YUZEY, UI::CIZGI, 2, 5);
  b->normal->shadow_color = Color(0, 0, 0, 0.35f);
  b->normal->shadow_size = 4;
  b->basili = look(UI::YUZEY.lightened(0.07f), UI::YESIL, 2, 5);
  b->mesgul_st = look(Color(0.22f, 0.05f, 0.04f, 0.95f), UI::KIRMIZI, 3, 5);
  b->mesgul_st->shadow_color = UI::KIRMIZI.with_alpha(0.35f);
  b->mesgul_st->shadow_size = 10;
  for (const char* s : {"normal", "hover", "focus", "disabled"}) b->add_theme_stylebox_override(s, b->normal);
  for (const char* s : {"pressed", "hover_pressed"}) b->add_theme_stylebox_override(s, b->basili);

  auto* row = b->make_child<eng::HBoxContainer>();
  row->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  row->set_offset(eng::SIDE_LEFT, 16);
  row->set_offset(eng::SIDE_RIGHT, -16);
  row->set_separation(UI::B_M);
  auto* av = row->add_child(OyuncuUI::avatar(parts.ad, 64));
  av->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  auto* col = row->make_child<eng::VBoxContainer>();
  col->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  col->set_alignment(eng::BoxAlignment::CENTER);
  col->set_separation(2);
  auto* ad = col->add_child(UI::title(parts.ad, UI::FS_ORTA + 2, UI::METIN));
  ad->set_name("Ad");
  // A name is data, not interface text, so it must not be looked up in the translation table.
  ad->set_auto_translate(false);
  ad->set_text_overrun_behavior(eng::OverrunBehavior::TRIM_ELLIPSIS);
  ad->set_clip_contents(true);
  ad->set_custom_minimum_size(Vec2(60, 0));
  b->ad = ad;
  // The cell line exists only for names that carry one, so b->hucre is left untouched on other
  // cards.
  if (!parts.hucre.empty()) {
    auto* h = col->add_child(UI::label(parts.hucre, UI::FS_KUCUK, UI::METIN_SOLUK));
    h->set_name("Hucre");
    h->set_auto_translate(false);
    b->hucre = h;
  }
  auto* mes = col->add_child(UI::title("MEŞGUL", UI::FS_ORTA + 2, Color::html("#ff5a4e")));
  mes->set_name("Mesgul");
  mes->hide();
  b->mesgul_yazi = mes;
  auto* badge = row->make_child<eng::Panel>();
  badge->set_name("AraRozet");
  badge->set_custom_minimum_size(Vec2(66, 66));
  badge->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  badge->add_theme_stylebox_override("panel", disc(UI::YESIL, UI::YESIL.lightened(0.35f), 3));
  auto* ic = badge->add_child(UI::icon("telefon", 42));
  ic->set_position(Vec2(12, 12));
  ic->set_size(Vec2(42, 42));
  b->rozet = badge;
  // Must come after the last child is added, or a later one could catch the press instead of the
  // button.
  ignore_all(row);

  Kisi* raw = b.get();
  raw->button_down.connect(raw, [raw] {
    // Set at the press and not at building, because the grid decides the card's final size only
    // after it is laid out.
    raw->set_pivot_offset(raw->get_size() * 0.5f);
    auto tw = raw->create_tween();
    anim::scale(tw, raw, Vec2(0.96f), 0.05);
    UI::tik();
  });
  raw->button_up.connect(raw, [raw] {
    auto tw = raw->create_tween();
    anim::scale(tw, raw, Vec2(1.0f), 0.12);
  });
  // Called last, since it changes the label and badge made above. If the flag already matches, it
  // returns early and the free look set above stays.
  _kart_mesgul(raw, busy);
  return b;
}

// The list is the complete set of busy ids: a card not named in it becomes free again, so an empty
// list frees them all. Cards awaiting deletion after show_contacts are skipped.
void Hud::mark_busy(const std::vector<int>& ids) {
  if (!contact_list) return;
  for (eng::Node* n : contact_list->get_children()) {
    auto* k = dynamic_cast<Kisi*>(n);
    if (!k || k->is_queued_for_deletion()) continue;
    _kart_mesgul(k, std::find(ids.begin(), ids.end(), k->id) != ids.end());
  }
}

void Hud::_kart_mesgul(Kisi* b, bool on) {
  // Callers may repeat the same state freely; an unchanged card is not restyled.
  if (!b || b->mesgul == on) return;
  b->mesgul = on;
  if (on) {
    // The busy look has to cover "disabled" too, since the button is disabled below and is drawn
    // in that state.
    for (const char* s : {"normal", "hover", "focus", "disabled", "pressed", "hover_pressed"})
      b->add_theme_stylebox_override(s, b->mesgul_st);
  } else {
    for (const char* s : {"normal", "hover", "focus", "disabled"}) b->add_theme_stylebox_override(s, b->normal);
    for (const char* s : {"pressed", "hover_pressed"}) b->add_theme_stylebox_override(s, b->basili);
  }
  // A disabled button sends no press, so a busy contact cannot be chosen.
  b->set_disabled(on);
  if (b->mesgul_yazi) b->mesgul_yazi->set_visible(on);
  if (eng::Control* r = b->rozet.get()) {
    const Color grey(0.32f, 0.33f, 0.34f);
    r->add_theme_stylebox_override("panel", on ? disc(grey, grey.lightened(0.3f), 3)
                                               : disc(UI::YESIL, UI::YESIL.lightened(0.35f), 3));
    r->set_modulate(on ? Color(0.75f, 0.75f, 0.75f, 0.7f) : Color(1, 1, 1, 1));
  }
  b->queue_redraw();
}

// =============================================================================================
// The call strip
// =============================================================================================

void Hud::_build_phone_strip() {
  // The ringing text's holder is never shown, so the label itself is never drawn.
  auto* holder = _root->make_child<eng::Control>();
  holder->set_name("RingKutu");
  holder->hide();
  auto* ring = holder->make_child<eng::Label>();
  ring->set_name("RingLabel");
  ring->hide();
  // The label serves as a message slot: its text and its own visible flag are what _update_ring
  // reads. The flag must be the label's own, because the holder above it stays hidden.
  ring_label = ring;

  // A layer of its own lets the strip's drawing order be set by TEL_KATMAN, apart from the rest of
  // the HUD.
  auto tel = std::make_unique<eng::CanvasLayer>(TEL_KATMAN);
  tel->set_name("Telefon");
  _tel = add_child(std::move(tel));
  auto* kok = _tel->make_child<eng::Control>();
  kok->set_name("TelKok");
  kok->set_anchors_and_offsets_preset(eng::LayoutPreset::FULL_RECT);
  // This root spans the screen, so it has to let presses fall through to whatever lies beneath the
  // strip.
  kok->set_mouse_filter(eng::MouseFilter::IGNORE);
  _tel_kok = kok;

  auto* pill = kok->make_child<eng::PanelContainer>();
  pill->set_name("Serit");
  auto st = std::make_shared<eng::StyleBoxFlat>();
  st->bg_color = Color(0.035f, 0.045f, 0.045f, 0.96f);
  st->border_color = UI::AMBER;
  st->set_border_width_all(3);
  st->set_corner_radius_all(36);
  st->shadow_color = UI::AMBER.with_alpha(0.3f);
  st->shadow_size = 12;
  st->anti_aliased = true;
  st->set_content_margin(eng::SIDE_LEFT, 6);
  st->set_content_margin(eng::SIDE_TOP, 6);
  st->set_content_margin(eng::SIDE_RIGHT, 4);
  st->set_content_margin(eng::SIDE_BOTTOM, 4);
  // _pill_kur and _strip_step fetch this box again and change it in place, so it must not be
  // shared with another panel.
  pill->add_theme_stylebox_override("panel", st);
  anim::pivot_centre(pill);
  _pill = pill;
  auto* row = pill->make_child<eng::HBoxContainer>();
  row->set_separation(12);
  row->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* av = row->make_child<eng::Control>();
  av->set_name("AvatarKutu");
  av->set_custom_minimum_size(Vec2(PILL_AV, PILL_AV));
  av->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  av->set_mouse_filter(eng::MouseFilter::IGNORE);
  _pill_av = av;
  // Added while the avatar box is still empty; put_avatar appends later, so the picture is drawn
  // over the wave.
  auto* wave = av->make_child<Dalga>();
  // Centres the 120 square on the smaller avatar: an avatar of 60 would shift it by (120 - 60) / 2
  // = 30 up and to the left.
  const float pad = (120.0f - PILL_AV) / 2;
  wave->set_position(Vec2(-pad, -pad));
  wave->set_size(Vec2(120, 120));
  wave->taban = 0.47f * PILL_AV;
  wave->renk = UI::AMBER;
  _pill_dalga = wave;
  auto* col = row->make_child<eng::VBoxContainer>();
  col->set_alignment(eng::BoxAlignment::CENTER);
  col->set_mouse_filter(eng::MouseFilter::IGNORE);
  auto* ad = col->add_child(UI::title("", 26, UI::METIN));
  ad->set_name("TelAd");
  ad->set_auto_translate(false);
  ad->set_text_overrun_behavior(eng::OverrunBehavior::TRIM_ELLIPSIS);
  ad->set_custom_minimum_size(Vec2(160, 0));
  _pill_ad = ad;
  auto* durum = col->add_child(UI::title("", 20, UI::AMBER));
  durum->set_name("TelDurum");
  durum->set_auto_translate(false);
  _pill_durum = durum;
  auto* rep = row->add_child(UI::icon_button("sikayet", "ikincil", 64));
  rep->set_name("TelSikayet");
  rep->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  rep->pressed.connect(rep, [this] {
    // Read at the press, so the report carries the room and peer of that moment and not those
    // known when the strip was built.
    const Ana a = _ana();
    open_report(_call_who, "", a.net ? a.net->room_code : "", _tel_kok.get(), a.phone_peer);
  });
  _pill_sikayet = rep;
  auto* hang = row->add_child(UI::icon_button("telefon", "tehlike", 72));
  hang->set_name("TelKapat");
  hang->set_v_size_flags(eng::SIZE_SHRINK_CENTER);
  hang->pressed.connect(hang, [this] { _kapat_basildi(); });
  _pill_kapat = hang;
  _place_kenar(pill, eng::LayoutPreset::TOP_RIGHT, Vec2(-14, 6), Vec2(0, 0));
  // The strip widens to the left as its text grows, keeping its right edge in place.
  pill->set_h_grow_direction(eng::GrowDirection::BEGIN);
  pill->hide();
}

// Decides whether the report button may show. It takes an online game and a positive peer id that
// is found in the room's player list; an id missing from the list gives false.
bool Hud::_rapor_olur() const {
  const Ana a = _ana();
  if (!a.online || !a.net || a.phone_peer <= 0) return false;
  // A mode's numbered line may share its number with some player: only a human of the room
  // other than this one is reported.
  if (a.phone_peer == a.net->my_id) return false;
  for (const auto& p : a.net->players) {
    // Malformed entries are passed over. The first entry with the peer's id decides, and one
    // without a boolean "bot" field counts as human.
    if (!p.is_object() || !p.contains("id") || !p["id"].is_number_integer()) continue;
    if (p["id"].get<int>() != a.phone_peer) continue;
    return !(p.contains("bot") && p["bot"].is_boolean() && p["bot"].get<bool>());
  }
  return false;
}

// The one place that puts the strip into a state. The states are "caliyor" (being called),
// "ariyor" (calling), "baglaniyor", "hatta" (line open) and "mesgul"; an empty _call_state means
// no call.
void Hud::_pill_kur(const std::string& state, const std::string& who) {
  eng::PanelContainer* pill = _pill.get();
  if (!pill) return;
  // Compared before _call_state and _call_who are overwritten below; the avatar and timer tests
  // rely on the old values as well.
  const bool changed = state != _call_state || who != _call_who;
  // The picture is rebuilt for a new name, and also for the same name after _pill_gizle has
  // removed it.
  if (who != _call_who || !has_avatar(_pill_av.get())) {
    remove_avatars(_pill_av.get());
    put_avatar(_pill_av.get(), who, PILL_AV);
  }
  // The timer restarts only on entering the open line, so a corrected name during a call keeps the
  // elapsed time.
  if (state == "hatta" && _call_state != "hatta") _call_t = 0.0;
  _call_state = state;
  _call_who = who;
  _pill_ad->set_text(who);

  const bool mesgul = state == "mesgul";
  const Color c = state == "hatta" ? UI::YESIL : mesgul ? UI::KIRMIZI : UI::AMBER;
  auto st = std::dynamic_pointer_cast<eng::StyleBoxFlat>(pill->get_theme_stylebox("panel"));
  if (st) {
    st->border_color = c;
    st->shadow_color = c.with_alpha(0.32f);
    st->shadow_size = mesgul ? 18 : 12;
    // When busy both buttons are hidden and the text becomes the last item, so it needs a wider
    // margin at the rounded end.
    st->set_content_margin(eng::SIDE_RIGHT, mesgul ? 22 : 4);
  }
  // The style box was changed in place, so the redraw and the new measurement are asked for
  // explicitly.
  pill->queue_redraw();
  pill->update_minimum_size();
  _pill_dalga->renk = c;
  _pill_dalga->acik = state != "hatta" && !mesgul;
  _pill_dalga->queue_redraw();
  _pill_durum->set_font_color(c);
  _pill_durum->set_font_size(mesgul ? 36 : 20);
  // There is nothing to hang up while someone else is calling or the other side is busy; the
  // button shows for the remaining states.
  _pill_kapat->set_visible(state != "caliyor" && !mesgul);
  _pill_sikayet->set_visible(state == "hatta" && _ana_bool("online") && _rapor_olur());
  // Only these two texts are fixed. _strip_step writes the others, as they change with time.
  if (state == "caliyor") _pill_durum->set_text(Dil::t("SENİ ARIYOR"));
  else if (mesgul) _pill_durum->set_text(Dil::t("MEŞGUL"));

  // Also catches a strip that is fading out: the flag is cleared and the old tween killed, so its
  // callback cannot hide the new call.
  if (!pill->is_visible() || _pill_soluyor) {
    _pill_soluyor = false;
    if (_pill_tw) _pill_tw->kill();
    pill->show();
    anim::set_alpha(pill, 0.0f);
    auto tw = pill->create_tween();
    tw->set_parallel(true);
    anim::alpha(tw, pill, 1.0f, 0.18);
    anim::out(tw->tween_method<float>(
                  [pill](const float& v) {
                    // Both edges move together, so the strip slides without stretching. It comes
                    // to rest at 6, the height given to _place_kenar when it was built.
                    pill->set_offset(eng::SIDE_TOP, v);
                    pill->set_offset(eng::SIDE_BOTTOM, v);
                  },
                  -50.0f, 6.0f, 0.32),
              eng::Trans::BACK);
    _pill_tw = tw;
  } else if (changed) {
    auto tw = pill->create_tween();
    anim::scale(tw, pill, Vec2(1.06f), 0.08);
    anim::scale(tw, pill, Vec2(1.0f), 0.18);
  }
}

// Clears the call at once and only then fades the strip, so a call arriving during the fade is
// treated as new. The clearing also happens when the strip is already hidden.
void Hud::_pill_gizle() {
  _call_state.clear();
  _call_who.clear();
  _call_time_text.clear();
  if (_pill_dalga) {
    _pill_dalga->acik = false;
    _pill_dalga->queue_redraw();
  }
  remove_avatars(_pill_av.get());
  eng::PanelContainer* pill = _pill.get();
  if (!pill || !pill->is_visible() || _pill_soluyor) return;
  _pill_soluyor = true;
  if (_pill_tw) _pill_tw->kill();
  auto tw = pill->create_tween();
  anim::alpha(tw, pill, 0.0f, 0.18);
  tw->tween_callback([this, pill] {
    // _pill_kur clears this flag when it brings the strip back, and the strip must then stay
    // visible.
    if (!_pill_soluyor) return;
    _pill_soluyor = false;
    pill->hide();
    // Collapsed, it measures itself afresh the next time it shows.
    pill->set_offset(eng::SIDE_LEFT, pill->get_offset(eng::SIDE_RIGHT));
  });
  _pill_tw = tw;
}

// Turns the ring label into the "caliyor" state. A ringing label takes the strip only if no other
// call holds it, and its end hides the strip only if it is still ringing, so an answered call
// stays on screen.
void Hud::_update_ring() {
  if (!ring_label || !_pill) return;
  const bool ringing = ring_label->is_visible();
  if (ringing && (_call_state.empty() || _call_state == "caliyor")) {
    std::string name = ring_label->get_text();
    // The name stands between the first two ": " marks: "x: Ali: y" gives "Ali". With one mark the
    // rest is the name, and with none the whole text is.
    if (auto at = name.find(": "); at != std::string::npos) {
      name = name.substr(at + 2);
      if (auto end = name.find(": "); end != std::string::npos) name = name.substr(0, end);
    }
    // Rebuilds only on a change, so a steady ring does not redo the strip at each update.
    if (_call_state != "caliyor" || name != _call_who) _pill_kur("caliyor", name);
  } else if (!ringing && _call_state == "caliyor") {
    _pill_gizle();
  }
}

void Hud::_strip_step(double delta) {
  if (!_pill_durum) return;
  // Leaves the label alone when the text is the same, as it is for most steps.
  auto set = [this](const std::string& t) {
    if (_pill_durum->get_text() != t) _pill_durum->set_text(t);
  };
  if (_call_state == "hatta") {
    // The local clock runs only while the root scene has sent no time of its own; a received time
    // stays as show_call or set_call_bar wrote it.
    if (_call_time_text.empty()) {
      _call_t += delta;
      // 125.4 seconds becomes 125, then 125 / 60 = 2 and 125 % 60 = 5, shown as "2:05".
      const int s = static_cast<int>(_call_t);
      char buf[32];
      std::snprintf(buf, sizeof buf, "%d:%02d", s / 60, s % 60);
      set(fill_s(Dil::t("● HATTA  %s"), buf));
    }
    // The partner may leave the room during the call.
    if (_pill_sikayet) _pill_sikayet->set_visible(_ana_bool("online") && _rapor_olur());
  } else if (_call_state == "ariyor" || _call_state == "baglaniyor") {
    // Cycles through zero to three dots, one step per 0.4 of _t: at 1.0 it is floor(2.5) = 2 dots,
    // and at 1.6 it is back to none.
    const int n = static_cast<int>(std::floor(2.5 * _t)) % 4;
    set(Dil::t(_call_state == "ariyor" ? "ARANIYOR" : "BAĞLANIYOR") + std::string(static_cast<std::size_t>(n), '.'));
  } else if (_call_state == "caliyor" && _pill) {
    if (auto st = std::dynamic_pointer_cast<eng::StyleBoxFlat>(_pill->get_theme_stylebox("panel"))) {
      // The sine is mapped to 0..1, so the glow swells between 10 and 20 in whole steps.
      st->shadow_size = static_cast<float>(static_cast<int>(10 + 10 * (0.5 + 0.5 * std::sin(9 * _t))));
      _pill->queue_redraw();
    }
  }
}

// Reads the state from the start of the text, ignoring case. A text that fits neither waiting
// state means the line is open, and unless it is a talk timer it is shown as a spoken line.
void Hud::show_call(const std::string& who, const std::string& text) {
  const std::string k = lower(text);
  if (eng::str::starts_with(k, "çalıyor")) {
    // "çalıyor" here means the other side's phone is ringing, so the strip shows an outgoing call.
    // The strip's own "caliyor" is the opposite, an incoming one.
    _pill_kur("ariyor", who);
    _subtitle(who, "");
  } else if (eng::str::starts_with(k, "bağlanıyor")) {
    _pill_kur("baglaniyor", who);
    _subtitle(who, "");
  } else {
    // Skipped when nothing changed, so a repeated text neither restyles the strip nor disturbs its
    // timer.
    if (_call_state != "hatta" || who != _call_who) _pill_kur("hatta", who);
    auto m = _re(RE_SURE, PAT_SURE).search(text);
    // "Konuşuyor 1:23" puts "1:23" on the strip and closes the subtitle, as there are no words to
    // show.
    if (eng::str::starts_with(k, "konuşuyor") && m) {
      _call_time_text = m->get_string(1);
      _pill_durum->set_text(fill_s(Dil::t("● HATTA  %s"), _call_time_text));
      _subtitle(who, "");
    } else {
      // Without a received time, _strip_step counts for itself again.
      _call_time_text.clear();
      _subtitle(who, text);
    }
  }
}

// The second way in, for calls described by one line of text. An empty line ends the call, and a
// line of unknown form changes nothing.
void Hud::set_call_bar(const std::string& text) {
  if (text.empty()) {
    hide_call();
    return;
  }
  std::string s = eng::str::trim(text);
  // The dot takes several bytes in UTF-8, so its length is measured and not assumed to be one.
  if (eng::str::starts_with(s, "●")) s = eng::str::trim(s.substr(std::string("●").size()));
  if (eng::str::starts_with(s, "Hatta:")) {
    const std::string rest = eng::str::trim(s.substr(6));
    // "● Hatta: Ali 2:07" arrives here as "Ali 2:07" and gives the name "Ali" and the time "2:07".
    if (auto m = _re(RE_HAT, PAT_HAT).search(rest)) {
      const std::string name = m->get_string(1);
      if (_call_state != "hatta" || name != _call_who) _pill_kur("hatta", name);
      _call_time_text = m->get_string(2);
      _pill_durum->set_text(fill_s(Dil::t("● HATTA  %s"), _call_time_text));
    } else if (_call_state != "hatta") {
      // With no time the whole rest is the name. It is used only to open the line, so an open call
      // keeps its name and clock.
      _pill_kur("hatta", rest);
    }
  } else if (eng::str::ends_with(s, "aranıyor…") && _call_state.empty()) {
    // "Ali aranıyor…" becomes "Ali". The guard above lets this text start a strip but never
    // replace a call already shown.
    _pill_kur("ariyor", eng::str::trim(s.substr(0, s.size() - std::string("aranıyor…").size())));
  }
}

// Shows the busy state and shakes the strip, with a last turn to zero that leaves it straight. No
// timer here ends the state: it lasts until hide_call or another call state replaces it.
void Hud::show_busy(const std::string& who) {
  _subtitle(who, "");
  _pill_kur("mesgul", who);
  eng::PanelContainer* pill = _pill.get();
  if (!pill) return;
  auto tw = pill->create_tween();
  for (float r : {-0.035f, 0.03f, -0.022f, 0.014f, -0.006f, 0.0f}) anim::turn(tw, pill, r, 0.05);
}

void Hud::hide_call() {
  _subtitle("", "");
  _pill_gizle();
}

// Listeners of hangup_pressed come first. Only when there are none is _ana_kapat tried, and the
// signal is still sent if that reports false.
void Hud::_kapat_basildi() {
  if (hangup_pressed.connection_count() == 0 && _ana_kapat()) return;
  hangup_pressed.emit();
}

// =============================================================================================
// Subtitles
// =============================================================================================

void Hud::_build_subtitle() {
  auto p = std::make_unique<eng::PanelContainer>();
  p->set_name("Altyazi");
  auto st = UI::flat(Color(0.04f, 0.05f, 0.05f, 0.92f), UI::AMBER.with_alpha(0.6f), UI::R_ORTA);
  st->set_border_width_all(1);
  st->border_width[eng::SIDE_LEFT] = 6;
  st->set_content_margin(eng::SIDE_LEFT, 18);
  st->set_content_margin(eng::SIDE_RIGHT, 18);
  st->set_content_margin(eng::SIDE_TOP, 12);
  st->set_content_margin(eng::SIDE_BOTTOM, 12);
  p->add_theme_stylebox_override("panel", st);
  auto* row = p->make_child<eng::HBoxContainer>();
  row->set_separation(UI::B_M);
  auto* av = row->make_child<eng::Control>();
  av->set_custom_minimum_size(Vec2(52, 52));
  av->set_v_size_flags(eng::SIZE_SHRINK_BEGIN);
  _sub_av = av;
  auto* col = row->make_child<eng::VBoxContainer>();
  col->set_h_size_flags(eng::SIZE_EXPAND_FILL);
  auto* t = col->add_child(UI::title("", UI::FS_KUCUK, UI::AMBER));
  t->set_name("AltyaziAd");
  t->set_auto_translate(false);
  call_title = t;
  auto* x = col->add_child(UI::label("", 22, UI::METIN));
  x->set_name("AltyaziYazi");
  x->set_autowrap_mode(eng::AutowrapMode::WORD);
  x->set_custom_minimum_size(Vec2(540, 0));
  call_text = x;
  // The panel is only read, so the pointer passes through it to the game. It runs after the last
  // child is added, so that none is missed.
  ignore_all(p.get());
  p->set_anchors_preset(eng::LayoutPreset::CENTER_BOTTOM);
  p->set_offset(eng::SIDE_LEFT, -330);
  p->set_offset(eng::SIDE_RIGHT, 330);
  // Top and bottom start at the same offset, so the panel has no height of its own. It grows
  // upwards with its text while its lower edge stays 150 above the bottom; the sides make it 2 *
  // 330 = 660 wide.
  p->set_offset(eng::SIDE_TOP, -150);
  p->set_offset(eng::SIDE_BOTTOM, -150);
  p->set_v_grow_direction(eng::GrowDirection::BEGIN);
  p->hide();
  call_panel = _root->add_child(std::move(p));
}

void Hud::_subtitle(const std::string& who, const std::string& text) {
  eng::PanelContainer* p = call_panel.get();
  if (!p) return;
  const std::string t = eng::str::trim(text);
  // A blank text or a lone "…" means nobody is speaking, which is how show_call and hide_call
  // close the panel.
  if (t.empty() || t == "…") {
    p->hide();
    return;
  }
  // The root scene repeats the same line every frame.
  if (p->is_visible() && call_text->get_text() == text) return;
  call_title->set_text(Dil::buyuk(who));
  call_text->set_text(text);
  // The flag is needed besides the name: before the first picture _sub_av_ad may equal an empty
  // speaker, and the name test alone would then leave the box without one.
  if (!_sub_av_var || _sub_av_ad != who) {
    remove_avatars(_sub_av.get());
    put_avatar(_sub_av.get(), who, 52);
    _sub_av_ad = who;
    _sub_av_var = true;
  }
  p->show();
  anim::set_alpha(p, 0.0f);
  auto tw = p->create_tween();
  anim::alpha(tw, p, 1.0f, 0.2);
}

// =============================================================================================
// Report and block
// =============================================================================================

Account* Hud::_account() const { return _ana().account; }

// Returns a sender that stamps the player's id on a copy of each message before it goes out.
// Without a connection or a positive id it returns null, which open_report passes on.
OyuncuUI::OdaGonder Hud::_oda_gonder(int oyuncu_id) {
  if (oyuncu_id <= 0 || !_ana().net) return nullptr;
  return OyuncuUI::OdaGonder(this, [this, oyuncu_id](const Json& m) {
    Json d = m;
    d["id"] = oyuncu_id;
    _gonder(d);
  });
}

// The dialog is attached to the given host, or to _ust when there is none; with neither, nothing
// opens. The call strip passes its own root, so the dialog appears in the telephone's layer.
void Hud::open_report(const std::string& ad, const std::string& handle, const std::string& oda, eng::Node* host,
                      int oyuncu_id) {
  eng::Node* h = host ? host : _ust.get();
  if (!h) return;
  OyuncuUI::sikayet(h, _account(), ad, handle, oda, _oda_gonder(oyuncu_id));
}
