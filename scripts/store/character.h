#pragma once
// The store and wardrobe screen "MAĞAZA": a turning 3D preview of the player's character beside
// thirteen tabs (the showcase, the sets, the chests and the wardrobe categories), where items and
// colours are tried on, bought with gems, wished for, sent as gifts, and the look is saved.
// Every price, purchase and gift is the account server's decision; the screen asks, waits and
// shows its next economy record. Frees itself when closed.
//
// The class also carries the card kit every store-like screen reuses (item cards and their marks,
// price rows, the discount ribbon, the gem counter, the fading picture material, Turkish upper
// case) and the one wait for an account request that expects a named answer. The kit keeps no
// state: each call builds new controls and the caller owns them.
//
// Definitions by concern: character.cpp (the kit and the request wait), character_frame.cpp
// (frame, tabs, stage, camera), character_wardrobe.cpp (grids, selection, saving),
// character_vitrin.cpp (showcase and sets), character_buy.cpp (buying, wish list, gifts),
// character_kasa.cpp (the chest tab, the odds and the open request) and character_gosteri.cpp
// (the opening show: the drop, the reel and the prize reveal).
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/rng.h"
#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/containers.h"
#include "engine/ui/control.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/label.h"
#include "scripts/ui/ui.h"

namespace eng {
class Camera3D;
class Node3D;
class SubViewport;
class TextureRect;
}  // namespace eng
class Account;
class ModelBody;
class Profile;
class Thumbs;

class Character : public eng::CanvasLayer {
 public:
  using Json = nlohmann::json;
  using Color = eng::Color;
  using Vec2 = eng::Vec2;

  Character() : eng::CanvasLayer(20) { set_name("Character"); }

  eng::Ref<Profile> profile;
  eng::Ref<Account> account;

  // The screen closed; `saved` is true when the look was saved.
  eng::Signal<bool> closed;

  // --- the card kit -------------------------------------------------------------------------
  class Heart;
  // Store tab or item category -> toolkit icon; any other category shows "chest".
  static const std::map<std::string, std::string>& CAT_ICONS();
  static std::string cat_icon(const std::string& key);
  // The preview panel's width share beside a list column of share 1.
  static constexpr float STAGE_RATIO = 0.6f;
  // Rarity keys by the catalog's tier index.
  static inline const std::array<std::string, 4> NADIR_KEYS{"siradan", "nadir", "epik", "efsane"};

  // A flat card button with the attachments "sel", "foot", "thumb" and "pic" (UI::part).
  static std::unique_ptr<eng::Button> item_card(const std::string& cat, const std::string& id,
                                                const std::string& title, const std::string& rarity, Thumbs* thumbs,
                                                const Json& look, float h = 224);
  // The hidden selection frame of item and set cards.
  static std::unique_ptr<eng::PanelContainer> _selection_frame();
  static void set_card_selected(eng::Control* b, bool on);
  static void card_lock(eng::Control* b);
  static void card_heart(eng::Control* b);
  static void price_row(eng::Control* box, int price, bool enough = true, int size = 20);
  static std::unique_ptr<eng::Label> _old_price(int n, int size = UI::FS_KUCUK);
  static void _ribbon(eng::Control* parent, int off, int size = UI::FS_METIN);
  // A row with the gem counter; its number label hangs on it as "label".
  static std::unique_ptr<eng::HBoxContainer> gem_widget();
  static eng::CanvasMaterialPtr _fade_material();
  // The toolkit's radial glow, its picture made once per colour and strength: every card has one.
  static std::unique_ptr<eng::TextureRect> _glow(const Color& color, float alpha);
  static std::string tr_upper(std::string_view s);
  // A toast on a layer of its own (it outlives the screen); `hazir` marks a text already
  // translated and filled in.
  // Puts a text already translated and filled in on a label that no longer translates.
  static eng::Label* _fixed(eng::Label* l, const std::string& text);
  static eng::Control* _toast(const std::string& text, float sure, const std::string& kind, bool hazir = false);

  // The wait for an account request answered by `cevap`: [ok, reply]. Ends offline at once
  // ("Sunucuya bağlanılamadı", nothing sent), after 10 s or when `host` is gone ("Sunucu yanıt
  // vermedi"), or with the account client's result. One wait runs at a time: a second one waits
  // for the running one to return before it sends, so no wait takes another's answer.
  using Sonuc = std::pair<bool, Json>;
  static eng::Task<Sonuc> islem_bekle(eng::Node* host, Account* account, Json d, std::string cevap);
  static constexpr double BEKLEME_MS = 10000.0;
  static inline int _bekleyen = 0;  // waits that have sent and not yet returned

  // --- the frame ----------------------------------------------------------------------------
  static inline const std::vector<std::string> CATS{"vitrin", "setler",   "sandik",   "govde",  "ten",
                                                    "sac",    "sac_renk", "sakal",    "sapka",  "dovme",
                                                    "kiyafet", "aksesuar", "hareket"};
  static const std::map<std::string, std::string>& TAB_NAMES();
  static inline const std::vector<std::string> COLOR_CATS{"ten", "sac_renk", "goz"};
  static inline const std::vector<std::string> ITEM_SLOTS{"govde",    "sac",      "kas",  "sakal",
                                                          "kiyafet", "aksesuar", "sapka", "dovme"};
  // Columns of a grid in a list `list_w` wide (the scroller's width) with `cards` cards.
  static int grid_columns(float list_w, int min_w, int cards);
  // The gem counter's next shown value.
  static float gem_step(float shown, float target, double dt);
  static int daily_amount(int seri);
  static std::string sure_yaz(int left);

  Json _look;
  std::string _cat = "vitrin";
  std::array<std::string, 2> _pending{"", ""};
  std::string _preview_item;
  bool _close_up = true;
  bool _opening = false;
  bool _anim = true;
  float _gems_shown = -1.0f;
  bool _yenile_istendi = false;
  // The showcase's wish count at the last "vitrin_bakti" of this opening, -1 before one.
  int _vitrin_bakti_n = -1;
  // Items of the last successful purchases, owned until the next economy record says so.
  std::set<std::string> _yeni_alinan;

  void _refresh(bool anim = true);
  void _refresh_selection();
  void _select_cat(const std::string& c);
  eng::GridContainer* _new_grid(int min_w);
  void _layout_grid();
  void _place_camera();
  void _focus_tattoo(const std::string& id);
  void _play(const std::string& n, float vol = 0.0f, float pitch = 1.0f);
  void _on_economy();
  void _claim_daily();
  void _update_daily();

  // --- wardrobe -----------------------------------------------------------------------------
  // Deal rows [category, id, name, old price, discount, new price].
  Json _server_deals() const;
  int _price_now(const std::string& cat, const std::string& id) const;
  std::string _rarity_of(const std::string& cat, const std::string& id) const;
  bool _owns(const std::string& cat, const std::string& id) const;
  int _gems() const;
  Json _saved_look() const;
  Json _owned_look() const;
  bool _onizleme_geri_al(bool uygula = true);
  bool _dirty() const;
  void _pick(const std::string& id);
  void _apply();
  void _update_action();
  void _back();
  void _save();
  void _close(bool saved);

  // --- showcase and sets --------------------------------------------------------------------
  Json _sets() const;
  Json _set_by_key(const std::string& k) const;
  Json _haftanin_seti() const;
  static std::string set_rarity(const Json& s);
  static int _rarity_index(int price);
  // The sets in the tab's order: featured first, unowned before owned, then cheaper first.
  static Json sorted_sets(Json sets);
  void _pick_deal(const Json& d);
  void _pick_set(const Json& s);
  void _countdowns();

  // --- buying, wishes and gifts -------------------------------------------------------------
  void _on_buy_pressed();
  void _buy();
  void _buy_dialog(std::unique_ptr<UI::Modal> m, eng::BoxAlignment align, float ok_w,
                   std::function<void(eng::Ref<UI::Modal>, eng::Ref<eng::Button>)> on_ok);
  eng::Task<void> _do_buy(eng::Ref<UI::Modal> m, eng::Ref<eng::Button> ok, std::string cat, std::string id);
  void _buy_set(const Json& s);
  eng::Task<void> _do_buy_set(eng::Ref<UI::Modal> m, eng::Ref<eng::Button> ok, Json s);
  void _toggle_wish();
  void _gift_open();
  eng::Task<void> _gift_send(eng::Ref<UI::Modal> m, eng::Ref<eng::Button> b, std::string handle, std::string cat,
                             std::string id, int fiyat);
  Json _wishlist() const;
  bool _wished(const std::string& cat, const std::string& id) const;

  // --- chests --------------------------------------------------------------------------------
  // Chest rows [name, price, gold, weights of the four tiers, kind].
  static inline const Json CHESTS = Json::array({Json::array({"Tahta kasa", 100, false, {55, 35, 9, 1}, "tahta"}),
                                                 Json::array({"Altın kasa", 400, true, {0, 35, 45, 20}, "altin"})});
  static inline const Json HEDIYE_KASA = Json::array({"Hediye kasa", 0, true, {0, 70, 25, 5}, "nadir"});
  // Pictures [closed, open] by art index: 0 wooden, 1 gold.
  static inline const std::array<std::array<std::string, 2>, 2> CHEST_ART{
      {{"uretim/kasa_kapali", "uretim/kasa_acik"}, {"uretim/kasa_altin_kapali", "uretim/kasa_altin_acik"}}};
  class OddsBar;
  class Ring;
  class LootCard;
  class ReelPointer;
  static std::string chest_kind(const Json& ch);
  static bool chest_gold(const Json& ch);
  static int chest_price(const Json& ch);
  int _gift_chests() const;
  int _free_chests(const std::string& kind) const;
  // The guarantee counter of a kind; an empty record when the economy has none.
  Json _pity(const std::string& kind) const;
  Json _chest_weights(const Json& ch) const;
  Json _chest_list() const;
  static std::string yuzde(double p);
  // The guarantee bar's fill and text for a period `n`, `kalan` opens left and tier `min`.
  struct GuvenceCubugu {
    float fill = 0.0f;
    std::string text;
  };
  static GuvenceCubugu guvence_bar(const Json& pity);
  void _odds_modal();
  void _fill_chests();
  // The open buttons of the chest tab, each carrying its row under "ch".
  std::vector<eng::Ref<eng::Button>> _chest_btns;

  // The open request and the show.
  int _refund = -1;  // the last result's refund; -1 when it named none
  bool _last_garanti = false;
  bool _chest_waiting = false;
  // The row of a request whose wait failed; its late result still plays.
  Json _late_chest;
  void _open_chest(const Json& ch);
  eng::Task<void> _chest_wait(Json ch, std::string kind, bool hak);
  void _on_chest_result(const Json& ch, const Json& d);
  void _set_chest_busy(const Json& ch, bool busy);
  void _sahne_ciz(bool acik);
  int _refund_amount(const Json& ch) const;
  void spin(const Json& ch, const Json& won);
  bool _vibration_on() const;
  void _vibrate(int ms);

  // The show's moment as the driver reports it: "", "drop", "reel" or "reveal".
  std::string _show_stage;
  Json _show_prize = Json::array();
  Json _show_chest;  // the row of the show running or last run
  bool _show_footer = false;
  eng::Ref<eng::Control> _show_ov;
  eng::Ref<eng::Button> _footer_tamam, _footer_tekrar;
  eng::Ref<eng::Label> _footer_title;
  std::shared_ptr<bool> _show_ended;

  // The reel.
  static constexpr int REEL_N = 56, REEL_WIN = 48;
  static constexpr float REEL_CARD_W = 172, REEL_CARD_H = 212, REEL_GAP = 8, REEL_STEP = 180;
  static constexpr double REEL_TIME = 6.2;
  static inline eng::RandomNumberGenerator kasa_rng{};
  static int _roll_tier(const Json& weights, eng::RandomNumberGenerator& rng);
  static Json _pick_tier(const Json& pool, int tier, eng::RandomNumberGenerator& rng);
  // The tier row [bound, label, colour] of a reel item; the gem card's is [0, "ELMAS", "#3fd6f0"].
  static Json _tier_of(const Json& it);
  static int tier_index(const Json& it);
  // The 56 reel items: fillers by the row's built-in weights, the prize (or `gem_card`) at 48 and
  // the near miss beside it.
  static Json reel_items(const Json& ch, const Json& won, const Json& gem_card, eng::RandomNumberGenerator& rng);
  // The strip's resting x: card 48 then lies under the pointer at `cx`, `o` px into it.
  static float reel_stop(float cx, float o) { return cx + 49 * REEL_STEP - REEL_GAP - o; }
  // The card under the pointer at `cx` for the strip at `x`.
  static int reel_index(float x, float cx) { return static_cast<int>(std::floor((x - cx + REEL_GAP) / REEL_STEP)); }
  static std::unique_ptr<LootCard> loot_card(const Json& it, Thumbs* thumbs, const Json& look);
  std::vector<eng::Ref<LootCard>> _reel_cards;
  std::vector<double> _tick_ms;  // game-clock times of the last reel's ticks
  void _spin_reel(eng::Control* ov, Json ch, Json won);

  // The reveal.
  struct Guc {
    float ray_side, ray_alpha;
    int sparks;
    float spark_speed;
    int rings;
    float ring_r, ring_w, shake;
    bool flash, pillars;
    int vibrate_ms;
    bool slam;
  };
  static Guc reveal_strength(int tier, float screen_w);
  Guc _last_guc{};
  void _reveal(eng::Control* ov, eng::Control* band, eng::Control* pointer, Json ch, Json won,
               eng::Ref<eng::Node> riser);
  void _pillars(eng::Control* parent, Vec2 at, const Color& color);
  void _reveal_footer(eng::Control* ov, const Json& ch, const Json& won, const Color& col, float y);
  void _end_show(const Json& ch, const Json& won, bool repeat);
  void _chest_reward(const Json& ch, const Json& won);

  // Effect builders of the show.
  void _sparks(eng::Node* parent, Vec2 at, const Color& color, int amount, float speed, bool falling,
               float smin = 2.5f, float smax = 6.0f);
  static std::shared_ptr<eng::Texture> _dot();
  void _motes(eng::Node* parent, Vec2 at, const Color& color, double dur);
  void _flash(eng::Control* parent, const Color& color, double dur);
  void _shake(eng::Control* node, float strength, double dur);

  // --- controls the driver and tests reach ---------------------------------------------------
  eng::Control* _kok = nullptr;
  eng::Button* _back_btn = nullptr;
  eng::Button* _daily_btn = nullptr;
  eng::Label* _gem_label = nullptr;
  eng::HBoxContainer* _tab_row = nullptr;
  eng::ScrollContainer* _tab_scroll = nullptr;
  std::map<std::string, eng::Button*> _tabs;
  eng::ScrollContainer* _scroll = nullptr;
  eng::VBoxContainer* _list = nullptr;
  eng::GridContainer* _grid = nullptr;
  int _grid_min_w = 168;
  eng::Label* _sel_name = nullptr;
  eng::Label* _sel_sub = nullptr;
  eng::Control* _sel_box = nullptr;
  eng::Button* _wish_btn = nullptr;
  Heart* _wish_heart = nullptr;
  eng::Button* _gift_btn = nullptr;
  eng::Button* _buy_btn = nullptr;
  eng::Button* _save_btn = nullptr;
  eng::Button* _zoom_btn = nullptr;
  eng::Label* _gun_label = nullptr;
  eng::Label* _hafta_label = nullptr;
  eng::Ref<UI::Modal> _dialog;  // the open dialog, if any
  Thumbs* _thumbs = nullptr;
  ModelBody* _model = nullptr;
  eng::Node3D* _turntable = nullptr;
  eng::Camera3D* _camera = nullptr;
  eng::SubViewport* _vp = nullptr;
  int _daily_amount = 3;
  double _emote_t = 0.0;
  bool _closing = false;

 protected:
  void _enter_tree() override;
  void _process(double delta) override;

 private:
  void _build_stage(eng::Control* parent);
  void _build_action_bar(eng::Control* parent);
  void _rebuild_tabs();
  void _fill_color_grid(const std::string& key);
  void _fill_item_grid();
  void _fill_showcase();
  void _fill_sets();
  std::unique_ptr<eng::Button> _shop_card(const std::string& cat, const std::string& id, const std::string& title,
                                          bool selected, float h = 224);
  std::unique_ptr<eng::Button> _set_card(const Json& s, bool big, float h);
  std::unique_ptr<eng::Control> _part_pic(const std::string& cat, const std::string& id, bool owned, int price);
  void _model_look();
  bool _built = false;
  // The previous fill of the list, kept until the next frame: a card being pressed may be the
  // one that asked for the rebuild.
  std::vector<std::unique_ptr<eng::Node>> _eski;
};

// The drawn wish heart: filled with `color` when `on`, else an outline.
class Character::Heart : public eng::Control {
 public:
  Heart() { set_mouse_filter(eng::MouseFilter::IGNORE); }
  bool on = false;
  Color color = Color::html("#ff4d6d");
  // The forty outline points for a control of size `sz`.
  static std::vector<Vec2> points(Vec2 sz);

 protected:
  void _draw() override;
};
