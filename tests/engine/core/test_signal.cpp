/*
 * Covers signal delivery and the lifetime rules around it. Handlers run in connection order, and a
 * connection ends by id, after one shot, or with the node that owns it. The harder cases change
 * the connection list, or destroy the signal itself, while emit is still running. The last test
 * checks that weak references and instance ids stop resolving once their object is freed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/signal.h"

using namespace eng;

TEST(Signal, HandlersRunInConnectionOrderWithArguments) {
  Signal<int, std::string> s;
  std::vector<std::string> seen;
  s.connect([&](int n, std::string t) { seen.push_back("a" + std::to_string(n) + t); });
  s.connect([&](int n, std::string t) { seen.push_back("b" + std::to_string(n) + t); });
  s.connect([&](int n, std::string t) { seen.push_back("c" + std::to_string(n) + t); });
  s.emit(7, "x");
  EXPECT_EQ(seen, (std::vector<std::string>{"a7x", "b7x", "c7x"}));
}

TEST(Signal, OwnedConnectionEndsWhenOwnerIsFreed) {
  Signal<> s;
  int calls = 0;
  auto owner = std::make_unique<Node>();
  // Passing the node ties the connection to its lifetime, so the second emit finds no handler to
  // call.
  s.connect(owner.get(), [&] { ++calls; });
  s.emit();
  owner.reset();
  s.emit();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(s.connection_count(), 0u);
}

TEST(Signal, OneShotAndDisconnect) {
  Signal<> s;
  int once = 0, always = 0;
  s.connect([&] { ++once; }, CONNECT_ONE_SHOT);
  ConnectionId id = s.connect([&] { ++always; });
  s.emit();
  s.emit();
  EXPECT_EQ(once, 1);
  EXPECT_EQ(always, 2);
  EXPECT_TRUE(s.disconnect(id));
  // An id works once; disconnecting it again reports false.
  EXPECT_FALSE(s.disconnect(id));
  s.emit();
  EXPECT_EQ(always, 2);
}

TEST(Signal, HandlerMayChangeConnectionsDuringEmission) {
  Signal<> s;
  std::vector<int> seen;
  // Captured by reference because the id exists only after the first handler has been connected.
  ConnectionId second = 0;
  s.connect([&] {
    seen.push_back(1);
    s.disconnect(second);                        // a later handler removed mid-emission never runs
    s.connect([&] { seen.push_back(9); });       // a handler added mid-emission waits for the next one
  });
  second = s.connect([&] { seen.push_back(2); });
  s.emit();
  EXPECT_EQ(seen, (std::vector<int>{1}));
  s.emit();
  // The second emit runs 1 and then the 9 added during the first. It also adds another 9, which
  // does not run yet.
  EXPECT_EQ(seen, (std::vector<int>{1, 1, 9}));
}

TEST(Signal, HandlerMayDestroyTheSignalsOwner) {
  struct Holder : Node {
    Signal<> fired;
  };
  auto holder = std::make_unique<Holder>();
  int after = 0;
  // Frees the signal while its own emit is on the stack, so emit must not touch its members after
  // this handler returns.
  holder->fired.connect([&] { holder.reset(); });
  holder->fired.connect([&] { ++after; });  // dies with the signal: must not run on freed memory
  holder->fired.emit();
  EXPECT_EQ(holder, nullptr);
  EXPECT_EQ(after, 0);
}

TEST(Ref, AnswersInvalidAfterFree) {
  auto n = std::make_unique<Node>("n");
  Ref<Node> r(n.get());
  ObjectId id = n->get_instance_id();
  EXPECT_TRUE(r.valid());
  EXPECT_EQ(Object::from_id(id), n.get());
  n.reset();
  EXPECT_FALSE(r.valid());
  EXPECT_EQ(r.get(), nullptr);
  EXPECT_EQ(Object::from_id(id), nullptr);
}
