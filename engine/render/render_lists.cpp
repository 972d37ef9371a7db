#include "engine/render/render_lists.h"

#include <algorithm>

#include "engine/core/node3d.h"
#include "engine/core/tree.h"
#include "engine/render/portal_room.h"
#include "engine/render/render_role.h"
#include "engine/render/viewport.h"

namespace eng {

namespace {

// What makes a node an entry: a kind the frame gathers. Rooms are read from the entries' parents.
constexpr unsigned kListed = render_role::VISUAL | render_role::LIGHT | render_role::DECAL | render_role::PROBE |
                             render_role::NOTIFIER | render_role::ENVIRONMENT | render_role::SUBVIEWPORT;

}  // namespace

struct RenderLists::State {
  bool structure = true;             // entries came or went: everything is read again
  std::vector<Node3D*> toggled;      // shown or hidden since: what lies below them is read again
};

RenderLists::RenderLists(SceneTree& tree) : tree_(&tree), state_(std::make_shared<State>()) {
  Node* root = tree.get_root();
  std::weak_ptr<State> st = state_;
  // Connected with the root as owner: they end with the tree's nodes.
  tree.node_added.connect(root, [this, st](Node* n) {
    if (!st.expired()) add(n);
  });
  tree.node_removed.connect(root, [this, st](Node* n) {
    if (!st.expired()) remove(n);
  });
  std::vector<Node*> stack{root};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    add(n);
    const auto& kids = n->get_children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
}

RenderLists::~RenderLists() {
  for (auto& [n, id] : watched_) static_cast<Node3D*>(n)->visibility_changed.disconnect(id);
}

RenderLists& RenderLists::of(SceneTree& tree) {
  struct Kept {
    std::weak_ptr<void> root_alive;
    Node* root = nullptr;
    std::unique_ptr<RenderLists> lists;
  };
  static std::unordered_map<SceneTree*, Kept> kept;
  // Lists of trees since freed hold nothing (their nodes left first); they go.
  std::erase_if(kept, [&](const auto& kv) { return kv.first != &tree && kv.second.root_alive.expired(); });
  Kept& k = kept[&tree];
  Node* root = tree.get_root();
  // A tree freed and another made at its address starts afresh.
  if (!k.lists || k.root != root || k.root_alive.expired()) {
    k.lists = std::make_unique<RenderLists>(tree);
    k.root = root;
    k.root_alive = root->alive_token();
  }
  return *k.lists;
}

void RenderLists::add(Node* n) {
  if (auto* n3 = dynamic_cast<Node3D*>(n); n3 && !watched_.count(n)) {
    std::weak_ptr<State> st = state_;
    watched_[n] = n3->visibility_changed.connect([st, n3] {
      if (auto s = st.lock()) s->toggled.push_back(n3);
    });
  }
  const unsigned kinds = n->render_role() & kListed;
  if (!kinds || index_.count(n)) return;
  index_[n] = entries_.size();
  Entry e;
  e.node = n;
  e.kinds = kinds;
  entries_.push_back(std::move(e));
  state_->structure = true;
}

void RenderLists::remove(Node* n) {
  if (auto it = watched_.find(n); it != watched_.end()) {
    auto* n3 = static_cast<Node3D*>(n);
    n3->visibility_changed.disconnect(it->second);
    watched_.erase(it);
    std::erase(state_->toggled, n3);  // it may be freed before the next frame
  }
  auto it = index_.find(n);
  if (it == index_.end()) return;
  entries_[it->second].node = nullptr;
  index_.erase(it);
  state_->structure = true;
}

namespace {

// The entry's world, hiding, rooms and depth, read up its parents.
void read_up(RenderLists::Entry& e) {
  const unsigned own = e.node->render_role();
  e.hidden = e.hidden_in_tree = (own & Node::HIDDEN_3D) != 0;
  e.rooms.clear();
  e.world = nullptr;
  e.depth = 0;
  Node* last = e.node;
  for (Node* p = e.node->get_parent(); p; p = p->get_parent()) {
    last = p;
    ++e.depth;
    const unsigned role = p->render_role();
    if (role & Node::HIDDEN_3D) {
      e.hidden_in_tree = true;
      if (!e.world) e.hidden = true;
    }
    if (e.world) continue;
    if (role & render_role::OWN_WORLD)
      e.world = p;
    else if (role & render_role::ROOM)
      e.rooms.push_back(static_cast<PortalRoom*>(p));
  }
  if (!e.world) e.world = last;
}

}  // namespace

void RenderLists::refresh() {
  State& st = *state_;
  // A sub-viewport switched to or from a world of its own moves what is under it.
  if (!st.structure)
    for (std::size_t i = 0; i < viewports_.size(); ++i)
      if (viewports_[i]->own_world_3d != own_worlds_[i]) st.structure = true;
  if (st.structure) {
    std::erase_if(entries_, [](const Entry& e) { return !e.node; });
    index_.clear();
    viewports_.clear();
    own_worlds_.clear();
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      Entry& e = entries_[i];
      index_[e.node] = i;
      read_up(e);
      if (e.kinds & render_role::SUBVIEWPORT) {
        auto* sv = static_cast<SubViewport*>(e.node);
        viewports_.push_back(sv);
        own_worlds_.push_back(sv->own_world_3d);
      }
    }
    st.structure = false;
    st.toggled.clear();
    ++refreshes_;
    return;
  }
  if (st.toggled.empty()) return;
  // Only what lies under a node shown or hidden changes.
  std::vector<Node3D*> toggled;
  toggled.swap(st.toggled);
  std::sort(toggled.begin(), toggled.end());
  toggled.erase(std::unique(toggled.begin(), toggled.end()), toggled.end());
  std::vector<Node*> stack;
  for (Node3D* t : toggled) {
    stack.assign(1, t);
    while (!stack.empty()) {
      Node* n = stack.back();
      stack.pop_back();
      if (auto it = index_.find(n); it != index_.end()) read_up(entries_[it->second]);
      for (Node* c : n->get_children()) stack.push_back(c);
    }
  }
  ++refreshes_;
}

const std::vector<RenderLists::Entry>& RenderLists::entries() {
  refresh();
  return entries_;
}

}  // namespace eng
