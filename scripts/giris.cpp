/*
 * Announces its closing before queuing its own deletion, and lets an action run straight away only
 * if the profile already holds the consent.
 */
#include "scripts/giris.h"

#include "scripts/profile.h"

void Giris::close() {
  closed.emit();
  queue_free();
}

bool Giris::kurallar_kabul(const Profile& profile) {
  const auto& s = profile.settings;
  // The order matters: indexing a const json object by a missing key is undefined, and get<bool>
  // throws on another type.
  return s.is_object() && s.contains("kurallar") && s["kurallar"].is_boolean() && s["kurallar"].get<bool>();
}

eng::Node* Giris::kurallar_onayi(eng::Node* host, Profile*) {
  if (!host) return nullptr;
  return host->make_child<eng::Node>("KurallarOnayi");
}

void Giris::kurallar_sonra(eng::Node* host, Profile* profile, std::function<void()> action) {
  if (profile && kurallar_kabul(*profile)) {
    if (action) action();
    return;
  }
  kurallar_onayi(host, profile);
}
