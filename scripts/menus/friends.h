#pragma once
// The friends screen: the own handle, friend requests by handle, the recently active players, the
// incoming and outgoing requests, the friends with their presence and room, and the blocked
// handles. From a friend's row the player invites the friend into the own room, joins or watches
// the friend's room, reports, blocks or unfriends. It keeps no copy of the lists: every row is drawn
// from the account client's current records, and after each request it waits for fresh ones.
// Closes and frees itself.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/node.h"
#include "engine/ui/canvas_layer.h"
#include "engine/core/color.h"

namespace eng {
class Button;
class Control;
class HBoxContainer;
class Label;
class LineEdit;
class VBoxContainer;
}  // namespace eng

class Account;
class Profile;
class Net;

class Friends : public eng::CanvasLayer {
 public:
  using Json = nlohmann::json;

  static constexpr int KATMAN = 16;
  static constexpr int AD_EN_COK = 17;  // one more than the longest handle
  static constexpr double DAVET_KILIT = 5.0;
  static constexpr float GOLGE = 0.62f;

  Friends() : eng::CanvasLayer(KATMAN) { set_name("Friends"); }

  // --- set by the opener before the screen enters the tree ----------------------------------
  eng::Ref<Account> account;
  eng::Ref<Profile> profile;
  eng::Ref<Net> net;

  // One drawn row as the driver and the tests read it: the kind ("aktif", "gelen", "giden",
  // "arkadas", "engelli"), the handle, the state text's key ("" without one) and the buttons in
  // shown order, each by its text's key or its icon's name.
  struct Dugme {
    std::string ad;
    eng::Ref<eng::Button> b;
  };
  struct Satir {
    std::string kind, handle, state;
    std::vector<Dugme> dugmeler;
  };

  // --- the rules the rows are drawn by ------------------------------------------------------
  // A friend's presence text; an offline friend's room is ignored.
  static std::string durum(const Json& f);
  static eng::Color durum_rengi(const std::string& durum);
  // The invite-or-join button of a friend's row: "DAVET", "KATIL", "İZLE" or "" (none). `odada` is
  // whether the player is in a room, `oda` that room's code.
  static std::string katil_dugmesi(bool odada, const std::string& oda, const Json& f);
  // The search text as matched: trimmed, one leading "@" dropped, lower-cased.
  static std::string sorgu(std::string_view arama);
  static bool eslesir(const std::string& sorgu, const Json& f);
  // The shown name of an entry: its name, else its handle, else "?".
  static std::string gorunen_ad(const Json& e);

  // --- actions ------------------------------------------------------------------------------
  void _refresh();
  void _doldur();
  void _istek_gonder();
  void _davet(const std::string& handle, eng::Button* b);
  void _katil(const std::string& code);
  void _menu_ac(const Json& f, eng::Button* hedef);
  void _hesap_ac();
  void _close();

  // --- what tests and the driver read -------------------------------------------------------
  // Every row in shown order: the left column's, then the right column's.
  std::vector<Satir> satirlar() const;
  bool kapaniyor() const { return _kapaniyor; }
  int yenileme() const { return _yenileme; }
  const std::string& arama() const { return _arama; }
  eng::LineEdit* ekle_kutusu() const { return _ekle.get(); }
  eng::LineEdit* arama_kutusu() const { return _ara.get(); }
  eng::Control* adsiz_panel() const { return _adsiz.get(); }
  eng::Control* kok() const { return _kok; }

 protected:
  void _enter_tree() override;

 private:
  void _toast(const std::string& text, float sure, const std::string& kind, bool cevir = true);
  void _sol_kur(eng::VBoxContainer* col);
  void _adsiz_kur();
  eng::VBoxContainer* _bolum(eng::VBoxContainer* col, const std::string& icon, const std::string& baslik,
                             int rozet);
  // A row under `col`; the returned box takes the row's buttons through _dugme.
  eng::HBoxContainer* _satir(eng::VBoxContainer* col, std::vector<Satir>& hedef, const std::string& kind,
                             const std::string& ad, const std::string& handle, const std::string& state,
                             bool cevrimici);
  eng::Button* _dugme(eng::HBoxContainer* row, std::vector<Satir>& hedef, std::unique_ptr<eng::Button> b,
                      const std::string& ad);

  std::string _arama;
  bool _kapaniyor = false;
  bool _ilk = true;
  int _yenileme = 0;
  std::vector<Satir> _sol, _sag;

  eng::Control* _kok = nullptr;
  eng::Control* _govde = nullptr;
  eng::HBoxContainer* _bar_sag = nullptr;
  eng::VBoxContainer* _liste = nullptr;
  eng::Ref<eng::LineEdit> _ekle;
  eng::Ref<eng::LineEdit> _ara;
  eng::Ref<eng::Control> _adsiz;
};
