#pragma once
// The scene tree: owns the root node, drives process / physics / input callbacks, pause, groups,
// timers, tweens, deferred calls and end-of-frame frees, and wakes waiting coroutines.
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/task.h"

namespace eng {

class Tween;

// A one-shot timer owned by the tree (create_timer); emits `timeout` once.
class SceneTreeTimer {
 public:
  double time_left = 0.0;
  bool process_always = false;
  Signal<> timeout;
};

class SceneTree {
 public:
  static constexpr double PHYSICS_TICKS_PER_SECOND = 60.0;
  static constexpr int MAX_PHYSICS_STEPS_PER_FRAME = 8;

  SceneTree();
  ~SceneTree();
  SceneTree(const SceneTree&) = delete;
  SceneTree& operator=(const SceneTree&) = delete;

  // The tree awaitables and engine services use (the most recently constructed live tree).
  static SceneTree* current();

  Node* get_root() const { return root_.get(); }

  // --- the current scene --------------------------------------------------------------------
  // The current scene is one child of the root; other root children (update check, reminders)
  // outlive a reload.
  Node* get_current_scene() const { return current_scene_.get(); }
  using SceneFactory = std::function<std::unique_ptr<Node>()>;
  // Adds the scene now and remembers the factory for reloads.
  Node* set_current_scene(SceneFactory factory);
  // At the end of this frame: frees the current scene and builds a new one with the factory.
  void reload_current_scene();
  void change_scene(SceneFactory factory);

  // --- frames -----------------------------------------------------------------------------
  // Runs one frame: physics steps due, process, timers, tweens, deferred calls, frees.
  void iteration(double delta);
  std::uint64_t get_frame() const { return frame_; }
  std::uint64_t get_physics_frame() const { return physics_frame_; }
  double get_physics_interpolation_fraction() const;
  // Engine services (physics world, audio listener, renderer) hook into every physics step / frame.
  std::function<void(double)> physics_server_step;
  Signal<double> process_frame;   // after nodes' _process
  Signal<double> physics_frame;   // after nodes' _physics_process

  // --- pause --------------------------------------------------------------------------------
  void set_pause(bool paused) { paused_ = paused; }
  bool is_paused() const { return paused_; }

  // --- input --------------------------------------------------------------------------------
  // Propagates an event: _input in reverse tree order, then the GUI, then _unhandled_input.
  void push_input(const InputEvent& event);
  void set_input_as_handled() { input_handled_ = true; }
  bool is_input_handled() const { return input_handled_; }
  // The UI layer installs this; it returns true when a control consumed the event.
  std::function<bool(const InputEvent&)> gui_input;
  // Sees every event first without consuming it (input injection, the HUD's touch listener).
  Signal<const InputEvent&> input_event_seen;

  // --- groups -------------------------------------------------------------------------------
  std::vector<Node*> get_nodes_in_group(const std::string& group) const;
  Node* get_first_node_in_group(const std::string& group) const;
  // Calls fn on every node of a group (a snapshot: safe if fn frees nodes).
  void for_group(const std::string& group, const std::function<void(Node*)>& fn);

  // --- timers, tweens, deferred work ----------------------------------------------------------
  std::shared_ptr<SceneTreeTimer> create_timer(double seconds, bool process_always = false);
  std::shared_ptr<Tween> create_tween();
  void call_deferred(std::function<void()> fn);
  // Runs after deferred calls, just before queued nodes are freed.
  void at_frame_end(std::function<void()> fn);
  void queue_delete(Node* node);

  // --- quitting -----------------------------------------------------------------------------
  void quit(int exit_code = 0);
  bool is_quitting() const { return quit_requested_; }
  int exit_code() const { return exit_code_; }

  // Fires for every node that enters the tree (the game routes audio players to their buses).
  Signal<Node*> node_added;
  Signal<Node*> node_removed;

  // Internals used by awaitables and nodes.
  void wake_next_frame(WakeHandle w) { next_frame_waiters_.push_back(std::move(w)); }
  void wake_next_physics(WakeHandle w) { next_physics_waiters_.push_back(std::move(w)); }
  void add_poll(std::function<bool(double)> poll) { polls_.push_back(std::move(poll)); }
  void register_group(Node* n, const std::string& g);
  void unregister_group(Node* n, const std::string& g);
  void bind_tween(std::shared_ptr<Tween> t);
  // A node entered, left or moved among its siblings: the kept tree order is rebuilt before the
  // next pass over the nodes.
  void order_changed() { order_stale_ = true; }

 private:
  using Order = std::vector<NodeRef>;
  void collect(Node* n, Order& out) const;
  // Every node in tree order as it stands now. A pass holds its own pointer to the list, so nodes
  // that enter during the pass are first seen by the next one, and a list being walked is never
  // changed under it; nodes that leave or are freed during a pass are skipped by its checks.
  std::shared_ptr<const Order> tree_order();
  void run_physics_step(double dt);
  void run_process(double dt);
  void flush_deferred();
  void free_queued();
  void do_change_scene();

  std::unique_ptr<Node> root_;
  NodeRef current_scene_;
  SceneFactory scene_factory_;
  bool scene_change_pending_ = false;
  std::uint64_t frame_ = 0;
  std::uint64_t physics_frame_ = 0;
  double physics_accum_ = 0.0;
  bool paused_ = false;
  bool input_handled_ = false;
  bool quit_requested_ = false;
  int exit_code_ = 0;

  std::unordered_map<std::string, std::vector<Node*>> groups_;
  std::vector<std::shared_ptr<SceneTreeTimer>> timers_;
  std::vector<std::shared_ptr<Tween>> tweens_;
  std::vector<std::function<void()>> deferred_;
  std::vector<std::function<void()>> frame_end_;
  std::vector<NodeRef> delete_queue_;
  std::vector<WakeHandle> next_frame_waiters_;
  std::vector<WakeHandle> next_physics_waiters_;
  std::vector<std::function<bool(double)>> polls_;  // return true when finished
  SceneTree* previous_current_ = nullptr;
  std::shared_ptr<const Order> order_;
  bool order_stale_ = true;
};

}  // namespace eng
