#pragma once
// The round-end screen: after every game of a match but the last it shows which game it was, a
// headline, up to two detail lines, up to eight table rows, this player's own result on a "SEN"
// card, the next game and a countdown to it. It only shows; it closes itself on its countdown,
// on "TAMAM" and on the back key, and the controller frees it when the next game begins.
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/color.h"
#include "engine/core/signal.h"
#include "engine/ui/button.h"
#include "engine/ui/containers.h"
#include "engine/ui/control.h"
#include "engine/ui/label.h"

class TurSonu : public eng::Control {
 public:
  using Json = nlohmann::json;
  using Color = eng::Color;

  static inline const Color GREEN = Color::html("#5be37d");
  static inline const Color RED = Color::html("#ff5a5a");
  static inline const Color TEAL = Color::html("#5ff0ff");
  static inline const Color GOLD = Color::html("#ffcf8a");
  static constexpr int MAX_SATIR = 8;
  static constexpr int MAX_DETAY = 2;

  TurSonu();

  // Called before the screen enters the tree. `detail` loses its empty lines, then keeps two;
  // `list` keeps its first eight rows.
  void setup(const Json& d, int me, const std::string& title, const Color& col,
             const std::vector<std::string>& detail, const Json& list = Json::array(), int feel = 0);

  Json data = Json::object();
  int my_id = 0;
  std::string head;
  Color head_col;
  std::vector<std::string> lines;
  Json items = Json::array();
  int mood = 0;

  eng::Signal<> closed;

  // The factor of every reveal wait: clamp(`sonuc_sure` / 6, 0.4, 1), 1 without a countdown.
  static float bekleme(const Json& d);
  // This player's message: `ben`'s "msg" as shown, without score mentions, trimmed.
  static std::string ben_mesaji(const Json& d);
  // A text without its score mentions ("+5 puan", "(−2)"); a sign right after a letter or a digit
  // is part of the text ("3-2", "Ali-99").
  static std::string puansiz(const std::string& s);
  // The title-font size at which `text` (translated) fits `width`: from `start` down by 2, not
  // below 18.
  static int sigan_boy(const std::string& text, int start, float width);
  // Row height and font size for `n` rows sharing `avail` pixels.
  static std::pair<float, int> satir_olcu(float avail, int n);

  // The countdown's seconds left, and the whole number shown (rounded up).
  double kalan = 0.0;
  int gosterilen = 0;
  // The numbers at which the countdown ticked, in order.
  std::vector<int> tikler;
  bool kapaniyor() const { return kapaniyor_; }
  void kapat();

  eng::Label* baslik = nullptr;
  eng::VBoxContainer* satirlar = nullptr;
  eng::Control* sen_kart = nullptr;
  eng::Label* sayac = nullptr;
  eng::Button* tamam = nullptr;

 protected:
  void _enter_tree() override;
  void _process(double delta) override;

 private:
  void _build();
  void _reveal();
  void _ses(const std::string& n, float vol, float pitch = 1.0f);
  std::unique_ptr<eng::Control> _row(const Json& r, float h, int fs);
  bool built_ = false;
  bool kapaniyor_ = false;
  std::vector<eng::Control*> row_ctrls_;
};
