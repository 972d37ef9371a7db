/*
 * Advances a node tree one frame at a time. iteration() turns elapsed time into fixed physics
 * steps, then runs one process pass, deferred calls, a pending scene change and queued frees, in
 * that order. Callbacks may add, free or defer work while a list is being walked, so each queue is
 * swapped out or copied before it is run. The awaitables at the end find their tree through
 * current() and park a handle in one of its lists, which a later pass resumes.
 */
#include "engine/core/tree.h"

#include <algorithm>
#include <cmath>

#include "engine/core/time.h"
#include "engine/core/tween.h"

namespace eng {

namespace {
SceneTree*& current_tree() {
  static SceneTree* t = nullptr;
  return t;
}

// The root node: always processes unless paused, never freed by queue_free.
class RootNode : public Node {
 public:
  RootNode() : Node("root") {}
};
}  // namespace

SceneTree::SceneTree() : root_(std::make_unique<RootNode>()) {
  previous_current_ = current_tree();
  // Set before the root enters, so code run by the enter and ready calls already finds this tree
  // through current().
  current_tree() = this;
  root_->set_process_mode(ProcessMode::PAUSABLE);
  root_->propagate_enter(this);
  root_->propagate_ready();
}

SceneTree::~SceneTree() {
  root_->propagate_exit();
  // Free nodes (and the tasks they own) while the tree is still current for their destructors.
  root_.reset();
  tweens_.clear();
  timers_.clear();
  if (current_tree() == this) current_tree() = previous_current_;
}

SceneTree* SceneTree::current() { return current_tree(); }

Node* SceneTree::set_current_scene(SceneFactory factory) {
  scene_factory_ = std::move(factory);
  if (Node* old = current_scene_.get()) {
    // The old scene is destroyed before the factory runs; if the factory then yields nothing, the
    // tree is left without a scene.
    std::unique_ptr<Node> gone = old->get_parent()->remove_child(old);
    gone.reset();
  }
  std::unique_ptr<Node> scene = scene_factory_ ? scene_factory_() : nullptr;
  if (!scene) return nullptr;
  Node* raw = scene.get();
  // Recorded before the node is added, so enter and ready callbacks can already ask for the
  // current scene.
  current_scene_ = raw;
  root_->add_child_node(std::move(scene));
  return raw;
}

void SceneTree::reload_current_scene() { scene_change_pending_ = true; }

void SceneTree::change_scene(SceneFactory factory) {
  scene_factory_ = std::move(factory);
  scene_change_pending_ = true;
}

void SceneTree::do_change_scene() {
  // Cleared first, so a change requested while the new scene is being set up stays pending for the
  // next frame.
  scene_change_pending_ = false;
  set_current_scene(scene_factory_);
}

double SceneTree::get_physics_interpolation_fraction() const {
  // Leftover time as a share of one step: 0.005 s times 60 gives 0.3.
  return physics_accum_ * PHYSICS_TICKS_PER_SECOND;
}

void SceneTree::collect(Node* n, Order& out) const {
  out.emplace_back(n);
  for (auto& c : n->children_) collect(c.get(), out);
}

std::shared_ptr<const SceneTree::Order> SceneTree::tree_order() {
  if (order_stale_ || !order_) {
    auto fresh = std::make_shared<Order>();
    fresh->reserve(order_ ? order_->size() : 64);
    collect(root_.get(), *fresh);
    order_ = std::move(fresh);
    order_stale_ = false;
  }
  return order_;
}

void SceneTree::run_physics_step(double dt) {
  ++physics_frame_;
  std::vector<WakeHandle> waiters;
  // Swapped out first: a coroutine that waits again as it resumes lands in the emptied member list
  // and wakes in the next step, not in this loop.
  waiters.swap(next_physics_waiters_);
  for (auto& w : waiters) w.resume();
  if (physics_server_step) physics_server_step(dt);
  const std::shared_ptr<const Order> nodes = tree_order();
  for (auto& r : *nodes) {
    Node* n = r.get();
    // Tested at each visit, because a callback earlier in the same pass may have freed, detached
    // or queued this node.
    if (!n || n->tree_ != this || !n->physics_on_ || n->queued_free_) continue;
    if (!n->can_process()) continue;
    n->_physics_process(dt);
  }
  physics_frame.emit(dt);
}

void SceneTree::run_process(double dt) {
  std::vector<WakeHandle> waiters;
  waiters.swap(next_frame_waiters_);
  for (auto& w : waiters) w.resume();

  const std::shared_ptr<const Order> order = tree_order();
  for (auto& r : *order) {
    Node* n = r.get();
    if (!n || n->tree_ != this || !n->process_on_ || n->queued_free_) continue;
    if (!n->can_process()) continue;
    n->_process(dt);
  }

  // Timers: a snapshot, since a timeout handler may create new ones.
  std::vector<std::shared_ptr<SceneTreeTimer>> timers = timers_;
  // A timer created by a node's _process this frame is already in the snapshot, so it loses this
  // frame's dt at once.
  for (auto& t : timers) {
    if (paused_ && !t->process_always) continue;
    t->time_left -= dt;
    if (t->time_left <= TIME_ROUNDING) {
      // Erased before the signal goes out; the snapshot's pointer keeps the timer alive while its
      // handlers run.
      std::erase(timers_, t);
      t->timeout.emit();
    }
  }

  std::vector<std::shared_ptr<Tween>> tweens = tweens_;
  for (auto& tw : tweens) {
    if (!tw->can_step(paused_)) {
      if (!tw->is_valid()) std::erase(tweens_, tw);
      continue;
    }
    if (!tw->step(dt)) std::erase(tweens_, tw);
  }

  std::vector<std::function<bool(double)>> polls;
  polls.swap(polls_);
  std::vector<std::function<bool(double)>> keep;
  for (auto& p : polls)
    if (!p(dt)) keep.push_back(std::move(p));
  // Polls added while polling were appended to polls_.
  for (auto& p : polls_) keep.push_back(std::move(p));
  polls_.swap(keep);

  process_frame.emit(dt);
}

void SceneTree::iteration(double delta) {
  if (delta < 0) delta = 0;
  physics_accum_ += delta;
  const double step = 1.0 / PHYSICS_TICKS_PER_SECOND;
  // Frames of exactly one step (the fixed-step clock) make exactly one physics step each: a sum of
  // frames that falls short of a whole step by rounding alone counts as whole.
  int steps = 0;
  // From an empty accumulator, a delta of 1/30 s runs two steps, while 0.01 s runs none and is
  // carried over.
  while (physics_accum_ + TIME_ROUNDING >= step && steps < MAX_PHYSICS_STEPS_PER_FRAME) {
    physics_accum_ -= step;
    ++steps;
    run_physics_step(step);
  }
  // The rounding allowance can take the sum slightly below zero.
  if (physics_accum_ < 0) physics_accum_ = 0;
  // Beyond the cap the simulation slows down rather than spiralling.
  if (physics_accum_ >= step) physics_accum_ = std::fmod(physics_accum_, step);

  run_process(delta);
  // Deferred calls still see the old scene, and nodes queued by them or by the scene change are
  // freed in this same frame.
  flush_deferred();
  if (scene_change_pending_) do_change_scene();
  free_queued();
  ++frame_;
}

void SceneTree::flush_deferred() {
  // Deferred calls may defer more; bound the rounds so a call that always re-defers cannot hang.
  for (int round = 0; round < 64 && !deferred_.empty(); ++round) {
    std::vector<std::function<void()>> calls;
    calls.swap(deferred_);
    for (auto& c : calls) c();
  }
  // Taken once: a frame-end call that registers another, or defers a call, has it run next frame.
  std::vector<std::function<void()>> ends;
  ends.swap(frame_end_);
  for (auto& c : ends) c();
}

void SceneTree::free_queued() {
  for (int round = 0; round < 16 && !delete_queue_.empty(); ++round) {
    std::vector<NodeRef> q;
    q.swap(delete_queue_);
    for (auto& r : q) {
      Node* n = r.get();
      if (!n) continue;
      if (n == root_.get()) continue;
      if (Node* p = n->get_parent()) {
        std::unique_ptr<Node> gone = p->remove_child(n);
        gone.reset();
      }
    }
  }
}

void SceneTree::push_input(const InputEvent& event) {
  input_handled_ = false;
  input_event_seen.emit(event);
  // Both node passes share this one list, so a node added by an _input handler does not get the
  // same event in _unhandled_input.
  const std::shared_ptr<const Order> order = tree_order();
  const Order& nodes = *order;
  for (auto it = nodes.rbegin(); it != nodes.rend() && !input_handled_; ++it) {
    Node* n = it->get();
    if (!n || n->tree_ != this || !n->input_on_ || n->queued_free_ || !n->can_process()) continue;
    n->_input(event);
  }
  if (!input_handled_ && gui_input && gui_input(event)) input_handled_ = true;
  for (auto it = nodes.rbegin(); it != nodes.rend() && !input_handled_; ++it) {
    Node* n = it->get();
    if (!n || n->tree_ != this || !n->unhandled_input_on_ || n->queued_free_ || !n->can_process()) continue;
    n->_unhandled_input(event);
  }
}

// Groups keep raw pointers in order of registration, without duplicates, so a node must be
// unregistered before it is destroyed.
void SceneTree::register_group(Node* n, const std::string& g) {
  auto& v = groups_[g];
  if (std::find(v.begin(), v.end(), n) == v.end()) v.push_back(n);
}

void SceneTree::unregister_group(Node* n, const std::string& g) {
  auto it = groups_.find(g);
  if (it == groups_.end()) return;
  std::erase(it->second, n);
  if (it->second.empty()) groups_.erase(it);
}

std::vector<Node*> SceneTree::get_nodes_in_group(const std::string& group) const {
  auto it = groups_.find(group);
  if (it == groups_.end()) return {};
  return it->second;
}

Node* SceneTree::get_first_node_in_group(const std::string& group) const {
  auto it = groups_.find(group);
  return (it == groups_.end() || it->second.empty()) ? nullptr : it->second.front();
}

void SceneTree::for_group(const std::string& group, const std::function<void(Node*)>& fn) {
  std::vector<NodeRef> refs;
  for (Node* n : get_nodes_in_group(group)) refs.emplace_back(n);
  for (auto& r : refs)
    if (Node* n = r.get()) fn(n);
}

std::shared_ptr<SceneTreeTimer> SceneTree::create_timer(double seconds, bool process_always) {
  auto t = std::make_shared<SceneTreeTimer>();
  t->time_left = seconds;
  t->process_always = process_always;
  timers_.push_back(t);
  return t;
}

std::shared_ptr<Tween> SceneTree::create_tween() {
  auto t = std::make_shared<Tween>();
  tweens_.push_back(t);
  return t;
}

void SceneTree::bind_tween(std::shared_ptr<Tween> t) { tweens_.push_back(std::move(t)); }

void SceneTree::call_deferred(std::function<void()> fn) { deferred_.push_back(std::move(fn)); }
void SceneTree::at_frame_end(std::function<void()> fn) { frame_end_.push_back(std::move(fn)); }
void SceneTree::queue_delete(Node* node) { delete_queue_.emplace_back(node); }

// Only records the request; iteration() works on as before, so its caller has to check
// is_quitting().
void SceneTree::quit(int exit_code) {
  quit_requested_ = true;
  exit_code_ = exit_code;
}

// --- awaitables ---------------------------------------------------------------------------

void NextFrame::schedule(WakeHandle w) {
  if (SceneTree* t = SceneTree::current()) t->wake_next_frame(std::move(w));
}

void NextPhysicsFrame::schedule(WakeHandle w) {
  if (SceneTree* t = SceneTree::current()) t->wake_next_physics(std::move(w));
}

void Seconds::schedule(WakeHandle w) const {
  SceneTree* t = SceneTree::current();
  if (!t) return;
  auto timer = t->create_timer(duration, process_always);
  timer->timeout.connect([w] { w.resume(); }, CONNECT_ONE_SHOT);
}

void WaitUntil::schedule(WakeHandle w) {
  SceneTree* t = SceneTree::current();
  if (!t) return;
  auto* self = this;
  double left = timeout;
  t->add_poll([self, w, left](double dt) mutable {
    // self is a bare pointer to the awaitable, so a dead waiter is ruled out before it is touched.
    if (!w.alive()) return true;
    // The predicate is tested before the countdown, so a condition that comes true in the last
    // frame beats the timeout.
    if (self->pred()) {
      self->result = true;
      w.resume();
      return true;
    }
    left -= dt;
    if (left <= TIME_ROUNDING) {
      self->result = false;
      w.resume();
      return true;
    }
    return false;
  });
}

}  // namespace eng
