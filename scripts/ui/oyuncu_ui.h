#pragma once
// Widgets about another player: a round avatar coloured and lettered from the name, a long-press
// detector, a small pop-up menu anchored to a control, and the report and block dialogs, which
// send over the room connection when one is given and to the account server otherwise.
//
// Never instantiated. Dialogs and menus hold the account client, their host and every action
// weakly: an action given together with its owner does nothing once that owner is gone, so a
// press after a scene reload reaches no freed object.
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/node.h"
#include "engine/ui/basic_controls.h"
#include "engine/ui/button.h"
#include "engine/ui/containers.h"
#include "engine/ui/control.h"
#include "scripts/ui/ui.h"

class Account;

// An action that may belong to a node: once its owner has been freed it is invalid and calling it
// does nothing. An empty action is invalid too.
template <class... A>
class Eylem {
 public:
  Eylem() = default;
  Eylem(std::nullptr_t) {}  // NOLINT: "no action" reads best as nullptr
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Eylem> &&
                                              std::is_invocable_v<F&, A...>>>
  Eylem(F f) : fn_(std::move(f)) {}  // NOLINT: a plain callable converts
  template <class F>
  Eylem(eng::Node* sahip, F f) : fn_(std::move(f)), sahip_(sahip), bagli_(true) {}

  bool gecerli() const { return fn_ && (!bagli_ || sahip_.valid()); }
  explicit operator bool() const { return gecerli(); }
  void operator()(A... a) const {
    if (gecerli()) fn_(a...);
  }

 private:
  std::function<void(A...)> fn_;
  eng::NodeRef sahip_;
  bool bagli_ = false;
};

class OyuncuUI {
 public:
  OyuncuUI() = delete;
  using Color = eng::Color;
  using Json = nlohmann::json;
  using OdaGonder = Eylem<const Json&>;

  static const std::vector<Color>& AVATAR_RENK();
  struct Neden {
    std::string key, label;
  };
  static const std::vector<Neden>& NEDENLER();

  // text, icon name, button kind, and the action run after the menu has begun to close.
  struct MenuItem {
    std::string text, icon, kind;
    Eylem<> action;
  };

  static Color renk(const std::string& ad);
  static int _renk_hash(const std::string& ad);
  static std::string bas_harf(const std::string& ad);
  static std::unique_ptr<eng::Panel> avatar(const std::string& ad, float px = 64.0f,
                                            const Color& halka = Color(0, 0, 0, 0));
  static void avatar_halka(eng::Control* p, const Color& c);
  static void uzun_bas(eng::Button* b, Eylem<> cb);
  // Whether the press that just ended was a long press (the tap handler then does nothing).
  static bool uzun_mu(const eng::Control* b);
  static eng::Control* menu(eng::Node* host, eng::Control* hedef, std::vector<MenuItem> items, float w = 280.0f);
  static std::unique_ptr<eng::HBoxContainer> _kisi_satiri(const std::string& ad, const std::string& handle);
  static UI::Modal* sikayet(eng::Node* host, Account* account, const std::string& hedef,
                            const std::string& handle = "", const std::string& oda = "",
                            OdaGonder oda_gonder = nullptr);
  static UI::Modal* engelle(eng::Node* host, Account* account, const std::string& ad, const std::string& handle,
                            Eylem<> bitti = nullptr, OdaGonder oda_gonder = nullptr);

  static constexpr const char* BAGLI_DEGIL = "Sunucuya bağlı değilsin, sonra tekrar dene.";
  static constexpr const char* ILETILDI = "Şikayetin iletildi. Teşekkürler.";
  static constexpr const char* ENGELLENDI = "@%s engellendi.";
};
