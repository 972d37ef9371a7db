// The driver's account commands and events: the account client's requests, and every signal of
// the account client as an event line {"ev": "acc_<signal>", ...}. No event or record carries the
// token, a password or a mail code.
//
//   {"op":"account","do":"sign_up","handle":"kedi","eposta":"kedi@ornek.com","sifre":"..."}
//   {"op":"account","do":"sign_in","user":"@KEDI","sifre":"..."}
//   {"op":"account","do":"eposta_dogrula","kod":"123456"}   {"op":"account","do":"sign_out"}
//   {"op":"account","do":"send","msg":{"t":"kabul","handle":"x"}}
//   {"op":"open_login","zorunlu":false,"ekran":"giris"}   the root scene's open_login: {"ev":"opened","ok":bool}
//   {"op":"kurallar_onayi"}                 the rules consent over the main menu: {"ev":"opened","ok":bool}
// "state" gains "giris" while an account screen is open: its form, awaited request, status line,
// stamps so far, plate and each field's hint (never a field's text).
#include "tests/driver/driver.h"

#include "engine/ui/line_edit.h"
#include "scripts/online/account.h"
#include "scripts/menus/giris.h"
#include "scripts/core/main.h"
#include "scripts/menus/menu.h"
#include "scripts/core/profile.h"

namespace driver {

namespace {

// Runs through on_new_account, before the scene is ready, so the first me_changed is caught. A
// reload builds a new root scene, and this runs again for its account client. Without a client it
// connects nothing.
void wire(Main& m) {
  Account* a = m.account.get();
  if (!a) return;
  // The handlers that capture the raw pointer read the very client whose signal is firing, so each
  // event shows that client's fields as they stand at that moment.
  auto on = [a](auto& sig, auto fn) { sig.connect(a, std::move(fn)); };
  on(a->me_changed, [a] {
    emit({{"ev", "acc_me_changed"}, {"handle", a->handle}, {"has_account", a->has_account},
          {"eposta_var", a->eposta_var}, {"eposta_ok", a->eposta_ok}});
  });
  // The parameter stays unnamed and unused: the event tells that the token changed, not what it
  // is.
  on(a->token_changed, [](const std::string&) { emit({{"ev", "acc_token_changed"}}); });
  on(a->list_changed, [a] {
    emit({{"ev", "acc_list_changed"}, {"friends", a->friends}, {"incoming", a->incoming}, {"outgoing", a->outgoing}});
  });
  on(a->invited, [](const std::string& h, const std::string& n, const std::string& code) {
    emit({{"ev", "acc_invited"}, {"handle", h}, {"name", n}, {"code", code}});
  });
  on(a->request_received, [](const std::string& h) { emit({{"ev", "acc_request_received"}, {"handle", h}}); });
  // value() throws on json that is not an object, hence the check before each read. Until eco is
  // an object the event carries null for "elmas" and an empty list for "sahip"; an object lacking
  // those keys gives the same.
  on(a->economy_changed, [a] {
    emit({{"ev", "acc_economy_changed"},
          {"elmas", a->eco.is_object() ? a->eco.value("elmas", json()) : json()},
          {"sahip", a->eco.is_object() ? a->eco.value("sahip", json::array()) : json::array()}});
  });
  on(a->reward, [](const json& d) { emit({{"ev", "acc_reward"}, {"d", d}}); });
  on(a->chest_result, [](const json& d) { emit({{"ev", "acc_chest_result"}, {"d", d}}); });
  on(a->purchase_result, [](bool ok, const std::string& msg) {
    emit({{"ev", "acc_purchase_result"}, {"ok", ok}, {"m", msg}});
  });
  on(a->islem_sonuc, [](bool ok, const json& d) { emit({{"ev", "acc_islem_sonuc"}, {"ok", ok}, {"d", d}}); });
  on(a->gift_received, [](const json& d) { emit({{"ev", "acc_gift_received"}, {"d", d}}); });
  on(a->leaderboard, [](const json& d) { emit({{"ev", "acc_leaderboard"}, {"d", d}}); });
  on(a->blocks_changed, [] { emit({{"ev", "acc_blocks_changed"}}); });
  on(a->account_deleted, [] { emit({{"ev", "acc_account_deleted"}}); });
  on(a->moderation, [](const std::string& kind, const std::string& text) {
    emit({{"ev", "acc_moderation"}, {"kind", kind}, {"m", text}});
  });
  on(a->name_reset, [](const std::string& ad) { emit({{"ev", "acc_name_reset"}, {"ad", ad}}); });
  // Only the kind goes out; the json that comes with it is dropped.
  on(a->hesap_olay, [](const std::string& t, const json&) { emit({{"ev", "acc_hesap_olay"}, {"t", t}}); });
  on(a->message, [a](const std::string& text) {
    emit({{"ev", "acc_message"}, {"m", text}, {"son_hata", a->son_hata}});
  });
}

// Without an account client the "account" key is left out of the state altogether, not set to
// null.
void account_state(const Main& m, json& s) {
  const Account* a = m.account.get();
  if (!a) return;
  // "yasak" is only true or false, by whether yasak_metni holds text; the text itself is not
  // given.
  s["account"] = {{"connected", a->connected}, {"ben_geldi", a->ben_geldi}, {"handle", a->handle},
                  {"has_account", a->has_account}, {"eposta_ok", a->eposta_ok}, {"room", a->room},
                  {"son_hata", a->son_hata}, {"yasak", !a->yasak_metni.empty()}};
}

json giris_state(const Giris& g) {
  // Both tables are indexed by the enum's numeric value, so their order must follow the enums, and
  // a new enumerator needs its word here or the lookup reads past the end.
  static const char* DURUM[] = {"bos", "bekle", "bilgi", "hata"};
  static const char* IPUCU[] = {"notr", "iyi", "kotu"};
  json hints = json::object();
  // A name for which alan() gives null is left out of "ipuclari". The const_cast is there only to
  // call alan(); nothing is changed through it.
  for (const char* ad : {"kullanici", "eposta", "sifre", "kim", "kod"})
    if (Giris::Alan* a = const_cast<Giris&>(g).alan(ad))
      hints[ad] = {{"durum", IPUCU[static_cast<int>(a->durum)]}, {"metin", a->metin}};
  // Stays "" when none of the fields has focus.
  std::string odak;
  for (const char* ad : {"kullanici", "eposta", "sifre", "kim", "kod"})
    if (Giris::Alan* a = const_cast<Giris&>(g).alan(ad); a && a->edit && a->edit->has_focus()) odak = ad;
  return {{"mod", g._mod},
          {"odak", odak},
          {"bekleyen", g._bekleyen},
          {"durum", DURUM[static_cast<int>(g.durum())]},
          {"durum_metni", g.durum_metni()},
          {"damgalar", g.damgalar()},
          {"plaka", g.plaka()},
          {"kaydir", g._kaydir},
          {"kapaniyor", g._kapaniyor},
          {"sallama", g.sallama_sayisi()},
          {"ipuclari", hints}};
}

}  // namespace

void register_account_ops() {
  on_new_account(wire);
  add_state(account_state);
  add_state([](const Main& m, json& s) {
    // Looks at direct children only and skips a screen already queued for deletion. With two open,
    // the later child overwrites the earlier one's record.
    for (eng::Node* c : m.get_children())
      if (auto* g = dynamic_cast<Giris*>(c); g && !g->is_queued_for_deletion()) s["giris"] = giris_state(*g);
  });
  add_op("open_login", [](Context&, Main* m, const json& c) {
    // get<bool>() throws on other types, so the type is checked first: "zorunlu":1 counts as
    // false, like a missing key.
    const bool zorunlu = c.contains("zorunlu") && c["zorunlu"].is_boolean() && c["zorunlu"].get<bool>();
    const std::string ekran = c.contains("ekran") && c["ekran"].is_string() ? c["ekran"].get<std::string>() : "";
    Giris* g = m->open_login(zorunlu, ekran);
    emit({{"ev", "opened"}, {"ok", g != nullptr}});
  });
  add_op("kurallar_onayi", [](Context&, Main* m, const json&) {
    // The cast gives both branches a common type: the menu hosts the consent when there is one,
    // the root scene otherwise.
    eng::Node* host = m->menu ? static_cast<eng::Node*>(m->menu.get()) : m;
    emit({{"ev", "opened"}, {"ok", Giris::kurallar_onayi(host, m->profile.get()) != nullptr}});
  });
  add_op("account", [](Context&, Main* m, const json& c) {
    Account* a = m->account.get();
    const std::string what = c.value("do", "");
    // A missing or non-text field becomes "" and is still passed on to the client, not answered as
    // an error here.
    auto str = [&c](const char* k) { return c.contains(k) && c[k].is_string() ? c[k].get<std::string>() : ""; };
    if (!a) return error("account", "no account client");
    if (what == "sign_up") {
      a->sign_up(str("handle"), str("eposta"), str("sifre"));
    } else if (what == "sign_in") {
      a->sign_in(str("user"), str("sifre"));
    } else if (what == "eposta_dogrula") {
      a->eposta_dogrula(str("kod"));
    } else if (what == "sign_out") {
      a->sign_out();
    } else if (what == "send") {
      if (!c.contains("msg") || !c["msg"].is_object()) return error("account", "send needs an object msg");
      a->send(c["msg"]);
    } else {
      return error("account", "unknown do: " + what);
    }
    // Reached only when a known request was handed to the client; it does not tell how the request
    // ended. That comes through the acc_ events, and one fired inside the call is printed before
    // this line.
    emit({{"ev", "account"}, {"ok", true}});
  });
}

// The login and rules records of the flow.
json account_flow_of(const Main& m) {
  json f;
  // Null when no login screen is found; the record below still has both keys then, each false.
  const Giris* g = m.find_child_of_type<Giris>(false);
  f["login"] = {{"open", g != nullptr}, {"zorunlu", g != nullptr && g->zorunlu}};
  f["rules_open"] = m.menu && m.menu->find_child("KurallarOnayi", true) != nullptr;
  // 0 also stands for no profile, so it does not prove an empty balance.
  f["gems"] = m.profile ? m.profile->gems : 0;
  return f;
}

}  // namespace driver
