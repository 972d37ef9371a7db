/*
 * Keeps the ownership tree of nodes and carries each subtree into and out of a SceneTree. Adding a
 * child to a node already in a tree runs two passes over the new subtree: the enter pass goes
 * parent first, the ready pass children first. Removing one runs the exit pass, then hands
 * ownership back to the caller. Callbacks may change the tree while a pass runs, so passes walk
 * snapshots of weak handles and recheck each one. Groups, coroutines and metadata live on the
 * node, and groups are mirrored in the tree only while the node is inside it.
 */
#include "engine/core/node.h"

#include <algorithm>

#include "engine/core/task.h"
#include "engine/core/tree.h"
#include "engine/core/tween.h"

namespace eng {

Node::Node() : name_("Node") {}
Node::Node(std::string name) : name_(std::move(name)) {}

Node::~Node() {
  // Children go first, deepest first, so every destructor still sees a valid parent chain.
  tasks_.clear();
  // Each child leaves the list before it is destroyed, so the vector is in a consistent state
  // while that child's destructor runs.
  while (!children_.empty()) {
    std::unique_ptr<Node> c = std::move(children_.back());
    children_.pop_back();
    c->parent_ = nullptr;
    c.reset();
  }
}

// An empty name becomes "Node". The signal fires only when the final name differs: "A2" asking for
// "A" while a sibling holds "A" resolves to "A2" again and stays silent.
void Node::set_name(const std::string& name) {
  std::string n = name.empty() ? std::string("Node") : name;
  if (parent_) n = parent_->unique_sibling_name(n, this);
  if (n == name_) return;
  name_ = n;
  renamed.emit();
}

// Numbers start at 2 and are appended to the whole wanted name: a second "Enemy" becomes "Enemy2",
// and a clash on "Enemy2" gives "Enemy22". `except` keeps a node from clashing with its own
// current name.
std::string Node::unique_sibling_name(const std::string& want, const Node* except) const {
  auto taken = [&](const std::string& n) {
    for (auto& c : children_)
      if (c.get() != except && c->name_ == n) return true;
    return false;
  };
  if (!taken(want)) return want;
  for (int i = 2;; ++i) {
    std::string n = want + std::to_string(i);
    if (!taken(n)) return n;
  }
}

void Node::add_child_node(std::unique_ptr<Node> child) {
  if (!child || child->parent_) return;
  Node* c = child.get();
  // The name is settled before the child joins the list and without emitting `renamed`.
  c->name_ = unique_sibling_name(c->name_, c);
  c->parent_ = this;
  children_.push_back(std::move(child));
  _children_changed();
  // With no tree here, both passes wait until an ancestor enters one. Otherwise the entire subtree
  // enters before any of it gets _ready, so _ready can look up nodes throughout the new subtree.
  if (tree_) {
    c->propagate_enter(tree_);
    child_entered_tree.emit(c);
    c->propagate_ready();
  }
}

std::unique_ptr<Node> Node::remove_child(Node* child) {
  auto it = std::find_if(children_.begin(), children_.end(), [&](auto& p) { return p.get() == child; });
  if (it == children_.end()) return nullptr;
  // The signal and the exit pass run while the child is still attached, so handlers can still
  // reach its parent and the tree.
  if (tree_) {
    child_exiting_tree.emit(child);
    child->propagate_exit();
  }
  // The exit callbacks may have reordered children: find it again.
  it = std::find_if(children_.begin(), children_.end(), [&](auto& p) { return p.get() == child; });
  // A callback has already taken the child away, so there is no ownership left to return.
  if (it == children_.end()) return nullptr;
  std::unique_ptr<Node> out = std::move(*it);
  children_.erase(it);
  out->parent_ = nullptr;
  _children_changed();
  return out;
}

// Refuses moves that would make a cycle (onto itself or a descendant) or change nothing. The node
// goes through the usual exit and enter passes, and may be renamed to fit its new siblings, but
// _ready does not run a second time.
void Node::reparent(Node* new_parent) {
  if (!parent_ || !new_parent || new_parent == parent_ || is_ancestor_of(new_parent) || new_parent == this)
    return;
  std::unique_ptr<Node> self = parent_->remove_child(this);
  if (self) new_parent->add_child_node(std::move(self));
}

void Node::move_child(Node* child, int to_index) {
  auto it = std::find_if(children_.begin(), children_.end(), [&](auto& p) { return p.get() == child; });
  if (it == children_.end()) return;
  int n = static_cast<int>(children_.size());
  if (to_index < 0) to_index += n;
  // The index is the child's final position, counted after it has been taken out: moving A to 2 in
  // [A, B, C, D] gives [B, C, A, D]. Out-of-range values are clamped, and -1 becomes 3 here, the
  // end.
  to_index = std::clamp(to_index, 0, n - 1);
  std::unique_ptr<Node> c = std::move(*it);
  children_.erase(it);
  children_.insert(children_.begin() + to_index, std::move(c));
  if (tree_) tree_->order_changed();
  _children_changed();
}

int Node::get_index() const {
  if (!parent_) return -1;
  for (std::size_t i = 0; i < parent_->children_.size(); ++i)
    if (parent_->children_[i].get() == this) return static_cast<int>(i);
  return -1;
}

// Unlike move_child, an index out of range is not clamped but gives null.
Node* Node::get_child(int index) const {
  int n = static_cast<int>(children_.size());
  if (index < 0) index += n;
  if (index < 0 || index >= n) return nullptr;
  return children_[index].get();
}

// Returns a copy, so the caller may add or remove children while looping over it. The pointers are
// raw and do not notice a node being freed.
std::vector<Node*> Node::get_children() const {
  std::vector<Node*> out;
  out.reserve(children_.size());
  for (auto& c : children_) out.push_back(c.get());
  return out;
}

bool Node::is_ancestor_of(const Node* other) const {
  for (const Node* p = other ? other->parent_ : nullptr; p; p = p->parent_)
    if (p == this) return true;
  return false;
}

namespace {
// Depth-first, each node before its own subtree; the first match wins. A null `owner` turns the
// owner check off.
Node* find_unique(Node* n, const std::string& name, const Node* owner) {
  for (Node* c : n->get_children()) {
    if (c->is_unique_name_in_owner() && c->get_name() == name && (c->get_owner() == owner || !owner))
      return c;
    if (Node* f = find_unique(c, name, owner)) return f;
  }
  return nullptr;
}
}  // namespace

Node* Node::get_node(const std::string& path) const {
  if (path.empty()) return const_cast<Node*>(this);
  Node* cur = const_cast<Node*>(this);
  std::size_t pos = 0;
  if (path[0] == '/') {
    if (!tree_) return nullptr;
    cur = tree_->get_root();
    pos = 1;
    // "/root/..." names the root itself.
    std::string root_name = cur->get_name();
    // The root's name must match a whole path part. With a root named "root", "/root/a" starts at
    // position 6 with "a", while "/rooted" starts at 1 and is looked up among the root's children.
    if (path.compare(1, root_name.size(), root_name) == 0 &&
        (path.size() == 1 + root_name.size() || path[1 + root_name.size()] == '/'))
      pos = 1 + root_name.size() + (path.size() > 1 + root_name.size() ? 1 : 0);
  }
  // `pos` may equal the size, after a trailing slash or for the root's path alone; the part is
  // then empty and `cur` stays. A step that finds nothing, or ".." above the topmost node, makes
  // `cur` null and ends the walk.
  while (cur && pos <= path.size()) {
    std::size_t slash = path.find('/', pos);
    std::string part = path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
    if (part.empty() || part == ".") {
    } else if (part == "..") {
      cur = cur->parent_;
    } else if (part[0] == '%') {
      std::string want = part.substr(1);
      Node* owner = cur->get_owner();
      // A unique node is found from the scene it belongs to: from that scene's root (the nodes
      // `cur` owns come first, so a built model's root finds its own node even when the model
      // itself belongs to a larger scene holding other copies), and from any node of that scene.
      // Only then, for nodes built in code before their owner was known, by name alone: below
      // `cur` first, then below the owner.
      Node* found = find_unique(cur, want, cur);
      if (!found && owner) found = find_unique(owner, want, owner);
      if (!found) found = find_unique(cur, want, nullptr);
      if (!found && owner) found = find_unique(owner, want, nullptr);
      cur = found;
    } else {
      Node* next = nullptr;
      for (auto& c : cur->children_)
        if (c->name_ == part) { next = c.get(); break; }
      cur = next;
    }
    if (slash == std::string::npos) break;
    pos = slash + 1;
  }
  return cur;
}

// A leading slash appears only when the topmost node is in a tree: "/root/a" inside, "a/b" for a
// detached branch.
std::string Node::get_path() const {
  if (!parent_) return tree_ ? "/" + name_ : name_;
  std::string p = parent_->get_path();
  return p + "/" + name_;
}

// All direct children are checked before any subtree, so a near match beats one deeper in an
// earlier sibling.
Node* Node::find_child(const std::string& name, bool recursive) const {
  for (auto& c : children_)
    if (c->name_ == name) return c.get();
  if (recursive)
    for (auto& c : children_)
      if (Node* f = c->find_child(name, true)) return f;
  return nullptr;
}

// The node's own list is the lasting record: membership survives leaving a tree and is registered
// again on the next enter. Adding twice has no effect.
void Node::add_to_group(const std::string& group) {
  if (is_in_group(group)) return;
  groups_.push_back(group);
  if (tree_) tree_->register_group(this, group);
}

void Node::remove_from_group(const std::string& group) {
  auto it = std::find(groups_.begin(), groups_.end(), group);
  if (it == groups_.end()) return;
  groups_.erase(it);
  if (tree_) tree_->unregister_group(this, group);
}

bool Node::is_in_group(const std::string& group) const {
  return std::find(groups_.begin(), groups_.end(), group) != groups_.end();
}

void Node::set_meta(const std::string& key, Meta value) { meta_[key] = std::move(value); }
bool Node::has_meta(const std::string& key) const { return meta_.count(key) != 0; }

Json Node::get_meta(const std::string& key, const Json& fallback) const {
  auto it = meta_.find(key);
  if (it == meta_.end()) return fallback;
  if (const Json* j = std::get_if<Json>(&it->second)) return *j;
  return fallback;
}

Node* Node::get_meta_node(const std::string& key) const {
  auto it = meta_.find(key);
  if (it == meta_.end()) return nullptr;
  if (const NodeRef* r = std::get_if<NodeRef>(&it->second)) return r->get();
  return nullptr;
}

void Node::remove_meta(const std::string& key) { meta_.erase(key); }

// The nearest mode other than INHERIT, starting at this node, decides. An ALWAYS node under a
// DISABLED parent therefore still runs, and a chain of only INHERIT behaves as PAUSABLE.
bool Node::can_process() const {
  for (const Node* n = this; n; n = n->parent_) {
    switch (n->process_mode_) {
      case ProcessMode::DISABLED: return false;
      case ProcessMode::ALWAYS: return true;
      case ProcessMode::PAUSABLE: return !(tree_ && tree_->is_paused());
      case ProcessMode::INHERIT: break;
    }
  }
  return !(tree_ && tree_->is_paused());
}

void Node::queue_free() {
  if (queued_free_) return;
  queued_free_ = true;
  if (tree_) {
    tree_->queue_delete(this);
  } else if (!parent_) {
    // Not in a tree and not owned by a parent: nothing else will free it. Callers that own the
    // unique_ptr must drop it themselves; this only marks the node.
  }
}

// A node outside any tree uses the current one; with neither, the call is dropped. The weak handle
// is checked when the call runs, so `fn` may capture `this`.
void Node::call_deferred(std::function<void()> fn) {
  SceneTree* t = tree_ ? tree_ : SceneTree::current();
  if (!t) return;
  NodeRef self(this);
  t->call_deferred([self, fn = std::move(fn)] {
    if (self.valid()) fn();
  });
}

void Node::start(Task<void> task) {
  if (!task.valid()) return;
  collect_tasks();
  // The node owns the task before its body first runs. The body may itself call start() and make
  // the vector grow, but the heap-allocated TaskBase stays where it is.
  tasks_.push_back(std::make_unique<TaskBase>(std::move(task)));
  // Resuming may free finished tasks from this list: take the pointer first.
  TaskBase* tb = tasks_.back().get();
  tb->task.resume();
}

void Node::collect_tasks() {
  std::erase_if(tasks_, [](const std::unique_ptr<TaskBase>& t) { return t->task.done(); });
}

// Finished tasks stay in the list until the next start() sweeps them, so the list's size would
// count too many.
std::size_t Node::running_task_count() const {
  std::size_t n = 0;
  for (auto& t : tasks_)
    if (!t->task.done()) ++n;
  return n;
}

std::shared_ptr<Tween> Node::create_tween() {
  SceneTree* t = tree_ ? tree_ : SceneTree::current();
  auto tw = std::make_shared<Tween>();
  tw->bind_node(this);
  if (t) t->bind_tween(tw);
  return tw;
}

void Node::propagate_enter(SceneTree* tree) {
  tree_ = tree;
  tree_->order_changed();
  for (auto& g : groups_) tree_->register_group(this, g);
  // Runs before _enter_tree and needs the parent to have entered first. For root > S > A > B built
  // in code, S gets no owner, A gets S, and B copies S from A. An owner set earlier is kept.
  if (!owner_.valid() && parent_ && parent_ != tree->get_root()) {
    // Nodes built in code belong to the scene they were added to.
    owner_ = parent_->owner_.valid() ? parent_->owner_ : NodeRef(parent_);
  }
  _enter_tree();
  tree_entered.emit();
  tree_->node_added.emit(this);
  // Children may be added during the callbacks: iterate by index over a snapshot of handles.
  std::vector<NodeRef> kids;
  for (auto& c : children_) kids.emplace_back(c.get());
  // A child added by a callback was already entered by add_child_node because `tree_` was set by
  // then; the `tree_` test keeps any child from entering twice.
  for (auto& k : kids)
    if (k.valid() && k->parent_ == this && !k->tree_) k->propagate_enter(tree);
}

void Node::propagate_ready() {
  std::vector<NodeRef> kids;
  for (auto& c : children_) kids.emplace_back(c.get());
  for (auto& k : kids)
    if (k.valid() && k->parent_ == this && k->tree_) k->propagate_ready();
  // A child's _ready may have taken this node out of the tree. The flag is set before the callback
  // and not cleared on exit, so re-entering does not repeat _ready, though children new to the
  // tree still get theirs above.
  if (!tree_ || ready_done_) return;
  ready_done_ = true;
  _ready();
  ready.emit();
}

// Mirrors the enter pass: children leave in reverse order and before this node's _exit_tree.
// `tree_` is cleared only after node_removed, so get_tree() works in every exit callback except
// tree_exited handlers.
void Node::propagate_exit() {
  if (!tree_) return;
  tree_exiting.emit();
  std::vector<NodeRef> kids;
  for (auto& c : children_) kids.emplace_back(c.get());
  for (auto it = kids.rbegin(); it != kids.rend(); ++it)
    if (it->valid() && (*it)->parent_ == this) (*it)->propagate_exit();
  _exit_tree();
  SceneTree* t = tree_;
  t->order_changed();
  for (auto& g : groups_) t->unregister_group(this, g);
  t->node_removed.emit(this);
  tree_ = nullptr;
  tree_exited.emit();
}

}  // namespace eng
