#pragma once
// Nodes: the one programming model. A node owns its children; the scene tree drives their
// callbacks. Anything kept across frames that may be freed is held as a Ref<T>.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/input_event.h"
#include "engine/core/object.h"
#include "engine/core/signal.h"

namespace eng {

class SceneTree;
class Tween;
class TaskBase;
template <class T> class Task;

using Json = nlohmann::json;

class Node;
using NodeRef = Ref<Node>;
// Metadata holds any JSON value or a weak node handle.
using Meta = std::variant<Json, NodeRef>;

enum class ProcessMode { INHERIT, PAUSABLE, ALWAYS, DISABLED };

class Node : public Object {
 public:
  Node();
  // What a walk of the tree for drawing makes of this node, as bits: `HIDDEN_3D` (a hidden 3D
  // node, whose subtree is not drawn) and the renderer's own kinds above it
  // (engine/render/render_role.h). Answered by overrides, so that the walk needs no type tests.
  static constexpr unsigned HIDDEN_3D = 1u;
  virtual unsigned render_role() const { return 0; }
  explicit Node(std::string name);
  // True for every Node3D: transforms find their 3D parent by it, with no type test per ancestor.
  bool is_node3d() const { return node3d_; }
  ~Node() override;

  // --- identity and hierarchy -------------------------------------------------------------
  const std::string& get_name() const { return name_; }
  // Names are unique among siblings: a clash is resolved by appending a number.
  void set_name(const std::string& name);
  Node* get_parent() const { return parent_; }
  SceneTree* get_tree() const { return tree_; }
  bool is_inside_tree() const { return tree_ != nullptr; }
  bool is_ready() const { return ready_done_; }

  // Takes ownership. Returns the raw child for convenience (valid while it lives in the tree).
  template <class T>
  T* add_child(std::unique_ptr<T> child) {
    T* raw = child.get();
    add_child_node(std::unique_ptr<Node>(std::move(child)));
    return raw;
  }
  // Constructs a child in place.
  template <class T, class... A>
  T* make_child(A&&... args) {
    return add_child(std::make_unique<T>(std::forward<A>(args)...));
  }
  void add_child_node(std::unique_ptr<Node> child);
  // Detaches and hands back ownership (exit-tree callbacks run first).
  std::unique_ptr<Node> remove_child(Node* child);
  // Moves a child from its parent to `new_parent`, keeping it alive.
  void reparent(Node* new_parent);
  void move_child(Node* child, int to_index);
  int get_index() const;
  int get_child_count() const { return static_cast<int>(children_.size()); }
  Node* get_child(int index) const;  // negative counts from the end
  std::vector<Node*> get_children() const;
  bool is_ancestor_of(const Node* other) const;

  // Paths: "a/b/c" relative, "/root/a" absolute, ".." parent, "%Name" scene-unique.
  Node* get_node(const std::string& path) const;
  template <class T>
  T* get_node_as(const std::string& path) const {
    return dynamic_cast<T*>(get_node(path));
  }
  std::string get_path() const;
  // Depth-first search of descendants by name (optionally of a type).
  Node* find_child(const std::string& name, bool recursive = true) const;
  template <class T>
  T* find_child_of_type(bool recursive = true) const {
    for (auto& c : children_) {
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
      if (recursive)
        if (auto* t = c->find_child_of_type<T>(true)) return t;
    }
    return nullptr;
  }

  // Scene-unique names: a node flagged unique is found as "%Name" from any node that shares
  // its owner (the root of the scene it was built in).
  void set_unique_name_in_owner(bool on) { unique_name_ = on; }
  bool is_unique_name_in_owner() const { return unique_name_; }
  void set_owner(Node* owner) { owner_ = owner; }
  Node* get_owner() const { return owner_.get(); }

  // --- groups and metadata ----------------------------------------------------------------
  void add_to_group(const std::string& group);
  void remove_from_group(const std::string& group);
  bool is_in_group(const std::string& group) const;
  const std::vector<std::string>& get_groups() const { return groups_; }

  void set_meta(const std::string& key, Meta value);
  bool has_meta(const std::string& key) const;
  // The JSON value of a key, or `fallback` when missing or not JSON.
  Json get_meta(const std::string& key, const Json& fallback = Json()) const;
  // The node handle of a key, or null.
  Node* get_meta_node(const std::string& key) const;
  void remove_meta(const std::string& key);

  // --- processing ---------------------------------------------------------------------------
  void set_process(bool on) { process_on_ = on; }
  bool is_processing() const { return process_on_; }
  void set_physics_process(bool on) { physics_on_ = on; }
  bool is_physics_processing() const { return physics_on_; }
  void set_process_input(bool on) { input_on_ = on; }
  bool is_processing_input() const { return input_on_; }
  void set_process_unhandled_input(bool on) { unhandled_input_on_ = on; }
  bool is_processing_unhandled_input() const { return unhandled_input_on_; }
  void set_process_mode(ProcessMode m) { process_mode_ = m; }
  ProcessMode get_process_mode() const { return process_mode_; }
  // Whether this node's callbacks run now, given the tree's pause and the inherited mode.
  bool can_process() const;

  // --- freeing and deferred work ----------------------------------------------------------
  // Frees at the end of the current frame (immediately if not in a tree).
  void queue_free();
  bool is_queued_for_deletion() const { return queued_free_; }
  // Runs after this frame's processing, unless this node was freed before.
  void call_deferred(std::function<void()> fn);

  // --- coroutines and tweens --------------------------------------------------------------
  // Starts a coroutine owned by this node: it is destroyed (not resumed) when the node is freed.
  void start(Task<void> task);
  std::size_t running_task_count() const;
  // A tween bound to this node: it dies with the node and pauses as the node does.
  std::shared_ptr<Tween> create_tween();

  // --- signals ------------------------------------------------------------------------------
  Signal<> tree_entered;
  Signal<> ready;
  Signal<> tree_exiting;
  Signal<> tree_exited;
  Signal<Node*> child_entered_tree;
  Signal<Node*> child_exiting_tree;
  Signal<> renamed;

 protected:
  // Callbacks for subclasses. _ready runs once, after every child is ready.
  virtual void _enter_tree() {}
  virtual void _ready() {}
  virtual void _exit_tree() {}
  virtual void _process(double delta) {}
  virtual void _physics_process(double delta) {}
  virtual void _input(const InputEvent& event) {}
  virtual void _unhandled_input(const InputEvent& event) {}
  // Children were added, removed or reordered (containers relayout on it).
  virtual void _children_changed() {}

  bool node3d_ = false;  // set by Node3D's constructors

 private:
  friend class SceneTree;

  void propagate_enter(SceneTree* tree);
  void propagate_ready();
  void propagate_exit();
  std::string unique_sibling_name(const std::string& want, const Node* except) const;
  void collect_tasks();

  std::string name_;
  Node* parent_ = nullptr;
  SceneTree* tree_ = nullptr;
  std::vector<std::unique_ptr<Node>> children_;
  NodeRef owner_;
  bool unique_name_ = false;
  std::vector<std::string> groups_;
  std::map<std::string, Meta> meta_;
  bool process_on_ = true;
  bool physics_on_ = true;
  bool input_on_ = true;
  bool unhandled_input_on_ = true;
  ProcessMode process_mode_ = ProcessMode::INHERIT;
  bool ready_done_ = false;
  bool queued_free_ = false;
  std::vector<std::unique_ptr<TaskBase>> tasks_;
};

}  // namespace eng
