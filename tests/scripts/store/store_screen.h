#pragma once
// The store screen on a scripted account socket: an account client, a profile and the screen,
// with the server's messages written in and the client's read back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/catalog.h"
#include "scripts/core/profile.h"
#include "scripts/online/account.h"
#include "scripts/store/character.h"
#include "tests/scripts/account_link.h"
#include "tests/scripts/ui_fixture.h"

namespace volkaro::test {

using nlohmann::json;

inline json eco_record(json extra = json::object()) {
  json e = {{"t", "ekonomi"}, {"elmas", 0},   {"sahip", json::array()}, {"seviye", 1},
            {"gorevler", json::array()}, {"yol", json::array()}};
  for (auto& [k, v] : extra.items()) e[k] = v;
  return e;
}

struct StoreScreen : volkaro::test::UiFixture {
  std::vector<std::shared_ptr<Wire>> wires;
  std::uint64_t now = 1000;
  Account* acc = nullptr;
  Profile* profile = nullptr;
  Character* store = nullptr;
  std::vector<bool> closed;
  std::vector<std::string> messages;

  void SetUp() override {
    UiFixture::SetUp();
    Character::_bekleyen = 0;
    Account::link_factory = [this] {
      wires.push_back(std::make_shared<Wire>());
      return std::make_unique<FakeLink>(wires.back());
    };
    Account::saat = [this] { return now; };
    acc = tree.get_root()->add_child(std::make_unique<Account>());
    acc->message.connect([this](const std::string& m) { messages.push_back(m); });
    acc->start("ws://127.0.0.1:9", "0123456789abcdef0123456789abcdef");
    profile = tree.get_root()->add_child(std::make_unique<Profile>());
    profile->look = Catalog::DEFAULT_LOOK;
  }
  void TearDown() override {
    Account::link_factory = nullptr;
    Account::saat = nullptr;
    UiFixture::TearDown();
  }
  void online() {
    wires.back()->state = Account::Link::OPEN;
    step(1);
    ASSERT_TRUE(acc->connected);
  }
  void server(const json& m) {
    wires.back()->in.push_back(m.dump());
    step(1);
  }
  // The economy record as the root scene would pass it on: the profile follows gems and items.
  void economy(json extra = json::object()) {
    json e = eco_record(extra);
    profile->gems = e["elmas"];
    profile->owned = e["sahip"].get<std::vector<std::string>>();
    server(e);
  }
  void step(int n = 1, double dt = 1.0 / 60.0) {
    for (int i = 0; i < n; ++i) {
      now += static_cast<std::uint64_t>(dt * 1000);
      tree.iteration(dt);
    }
  }
  void open(const std::string& cat = "vitrin") {
    auto c = std::make_unique<Character>();
    c->profile = profile;
    c->account = acc;
    store = tree.get_root()->add_child(std::move(c));
    store->closed.connect([this](bool s) { closed.push_back(s); });
    step(2);
    if (cat != "vitrin") store->_select_cat(cat);
    step(1);
  }
  // The messages of type `t` written to the socket.
  std::vector<json> out(const std::string& t) const {
    std::vector<json> v;
    for (const auto& s : wires.back()->out) {
      json m = json::parse(s);
      if (m.value("t", "") == t) v.push_back(m);
    }
    return v;
  }
  // An unowned, priced hat and a deal that is not it.
  static std::string hat() {
    for (const auto& it : Catalog::category("sapka")->items)
      if (it.price > 0) return std::string(it.id);
    return "";
  }
};

}  // namespace volkaro::test
