#pragma once
// The account screens: sign-up, sign-in, e-mail verification and password reset, and the
// community-rules consent.
//
// Stand-in until the account screens are built: the screen only records how it was opened and
// closes when asked; the consent dialog is a bare node named "KurallarOnayi" under its host.
#include <functional>
#include <string>

#include "engine/core/node.h"
#include "engine/core/signal.h"

class Account;
class Profile;

class Giris : public eng::Node {
 public:
  Giris() : eng::Node("Giris") {}

  eng::Ref<Account> account;
  eng::Ref<Profile> profile;
  bool zorunlu = false;     // a required step: the player cannot leave it without an account
  std::string ilk_ekran;    // the first view ("" for the default one)

  eng::Signal<> closed;

  void close();

  // The profile's settings key `kurallar` is true.
  static bool kurallar_kabul(const Profile& profile);
  // The community-rules consent dialog under `host`.
  static eng::Node* kurallar_onayi(eng::Node* host, Profile* profile);
  // Runs `action` once the rules are accepted on this device; until then asks on `host`.
  static void kurallar_sonra(eng::Node* host, Profile* profile, std::function<void()> action);
};
