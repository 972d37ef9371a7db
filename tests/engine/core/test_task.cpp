/*
 * Tests coroutines that are started on a node and resumed by tree iterations or signal emissions.
 * A task runs at once up to its first wait, then continues when the awaited frame, time, signal,
 * predicate or child coroutine is ready. The node that started a task owns it, so freeing the node
 * destroys the suspended task. The tests step the tree by hand with a fixed delta, which makes
 * elapsed time a matter of counting frames.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/task.h"
#include "engine/core/tree.h"

using namespace eng;

namespace {
constexpr double DT = 1.0 / 60.0;

void run_frames(SceneTree& tree, int n, double dt = DT) {
  for (int i = 0; i < n; ++i) tree.iteration(dt);
}

// Node that both owns the tasks under test and carries the signals they await. The log records how
// far each one got.
struct Recorder : Node {
  std::vector<std::string> log;
  Signal<int, std::string> answer;
  Signal<> ping;
};

Task<void> wait_frames(Recorder* r) {
  r->log.push_back("start");
  co_await next_frame();
  r->log.push_back("frame1");
  co_await next_physics_frame();
  r->log.push_back("physics");
  co_await seconds(0.5);
  r->log.push_back("half-second");
}

Task<int> child_value() {
  co_await next_frame();
  co_return 42;
}

Task<void> awaits_child(Recorder* r) {
  int v = co_await child_value();
  r->log.push_back("child " + std::to_string(v));
}

Task<void> awaits_signal(Recorder* r) {
  // The awaited signal's arguments come back as a tuple-like value, unpacked here in their
  // declared order.
  auto [code, text] = co_await wait(r->answer);
  r->log.push_back(std::to_string(code) + text);
  co_await wait(r->ping);
  r->log.push_back("pinged");
}

Task<void> polls(Recorder* r, bool* flag, double timeout) {
  // The lambda copies the pointer, not the bool, so each poll sees the current value. The flag
  // must therefore outlive the task.
  bool ok = co_await wait_until([flag] { return *flag; }, timeout);
  r->log.push_back(ok ? "became true" : "timed out");
}

// Writes to a variable outside the node: shows whether it resumed after the node was freed.
Task<void> touches_after_wait(int* counter) {
  co_await seconds(0.1);
  ++*counter;
}
}  // namespace

TEST(Task, AwaitsFramesPhysicsAndSeconds) {
  SceneTree tree;
  auto* r = tree.get_root()->make_child<Recorder>();
  r->start(wait_frames(r));
  // No frame has run yet: the first entry was written inside start itself.
  EXPECT_EQ(r->log, (std::vector<std::string>{"start"}));
  run_frames(tree, 1);
  EXPECT_EQ(r->log.back(), "frame1");
  run_frames(tree, 2);
  EXPECT_EQ(r->log.back(), "physics");
  // 20 frames are 0.33 s, short of the 0.5 s wait; 15 more bring it to about 0.58 s.
  run_frames(tree, 20);  // ~0.33 s
  EXPECT_EQ(r->log.back(), "physics");
  run_frames(tree, 15);
  EXPECT_EQ(r->log.back(), "half-second");
  EXPECT_EQ(r->running_task_count(), 0u);
}

TEST(Task, AwaitsAnotherCoroutineAndItsValue) {
  SceneTree tree;
  auto* r = tree.get_root()->make_child<Recorder>();
  r->start(awaits_child(r));
  // The parent stays suspended for as long as the child waits for its frame.
  EXPECT_TRUE(r->log.empty());
  run_frames(tree, 1);
  EXPECT_EQ(r->log, (std::vector<std::string>{"child 42"}));
}

TEST(Task, AwaitsSignalsAndYieldsTheirArguments) {
  SceneTree tree;
  auto* r = tree.get_root()->make_child<Recorder>();
  r->start(awaits_signal(r));
  r->answer.emit(7, "ok");
  // No iteration took place, so emit itself resumed the waiting task before returning.
  EXPECT_EQ(r->log, (std::vector<std::string>{"7ok"}));
  r->answer.emit(8, "again");  // no longer awaited
  r->ping.emit();
  EXPECT_EQ(r->log, (std::vector<std::string>{"7ok", "pinged"}));
}

TEST(Task, WaitUntilReportsSuccessOrTimeout) {
  SceneTree tree;
  auto* r = tree.get_root()->make_child<Recorder>();
  bool flag = false;
  r->start(polls(r, &flag, 1.0));
  run_frames(tree, 10);
  EXPECT_TRUE(r->log.empty());
  flag = true;
  run_frames(tree, 1);
  EXPECT_EQ(r->log, (std::vector<std::string>{"became true"}));

  bool never = false;
  r->start(polls(r, &never, 0.5));
  // 25 frames are 0.42 s, inside the 0.5 s limit, so the log still holds only the entry from the
  // first part. Ten more frames pass the limit.
  run_frames(tree, 25);
  EXPECT_EQ(r->log.size(), 1u);
  run_frames(tree, 10);
  EXPECT_EQ(r->log.back(), "timed out");
}

TEST(Task, WaitUntilOnAPredicateThatAlreadyHoldsIsASuccessAtOnce) {
  SceneTree tree;
  auto* r = tree.get_root()->make_child<Recorder>();
  bool flag = true;
  r->start(polls(r, &flag, 1.0));
  EXPECT_EQ(r->log, (std::vector<std::string>{"became true"}));
}

TEST(Task, DestroyedWithItsOwnerAndNeverResumed) {
  SceneTree tree;
  int counter = 0;
  auto* r = tree.get_root()->make_child<Recorder>();
  r->start(touches_after_wait(&counter));
  Recorder* r2 = tree.get_root()->make_child<Recorder>();
  bool flag = false;
  // Two tasks on one node, one polling and one waiting on a signal, so that freeing it has to drop
  // both kinds of wait.
  r2->start(polls(r2, &flag, 5.0));
  r2->start(awaits_signal(r2));
  Recorder* emitter = tree.get_root()->make_child<Recorder>();
  r->queue_free();
  r2->queue_free();
  // Half a second, well past the 0.1 s after which the counter would have risen.
  run_frames(tree, 30);
  flag = true;
  emitter->answer.emit(1, "x");  // nothing waits on it any more
  run_frames(tree, 5);
  EXPECT_EQ(counter, 0);
}

TEST(Task, PausedTreeHoldsTimersUnlessProcessAlways) {
  SceneTree tree;
  auto* r = tree.get_root()->make_child<Recorder>();
  // The node itself keeps processing during the pause, so the only difference between the two
  // tasks is the second argument of seconds.
  r->set_process_mode(ProcessMode::ALWAYS);
  // The node is passed as a parameter because parameters are copied into the coroutine frame,
  // while captures stay in the lambda object.
  auto paused_wait = [](Recorder* rec) -> Task<void> {
    co_await seconds(0.2);
    rec->log.push_back("pausable");
  };
  auto always_wait = [](Recorder* rec) -> Task<void> {
    co_await seconds(0.2, true);
    rec->log.push_back("always");
  };
  r->start(paused_wait(r));
  r->start(always_wait(r));
  tree.set_pause(true);
  run_frames(tree, 30);
  EXPECT_EQ(r->log, (std::vector<std::string>{"always"}));
  tree.set_pause(false);
  // The pausable wait kept its remaining time through the pause and finishes within this half
  // second.
  run_frames(tree, 30);
  EXPECT_EQ(r->log, (std::vector<std::string>{"always", "pausable"}));
}
