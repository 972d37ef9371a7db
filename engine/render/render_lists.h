#pragma once
// The renderer's lists of what a scene tree can draw: meshes, lights, decals, probes, notifiers,
// environments and sub-viewports, kept as nodes enter and leave the tree and as any 3D node's
// visibility changes, so that a frame goes through those alone instead of walking the whole
// tree. What each one draws (its mesh, its material, its place) is read from it when the frame
// is gathered, so a change of material needs no news.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/signal.h"

namespace eng {

class Node;
class PortalRoom;
class SceneTree;
class SubViewport;

class RenderLists {
 public:
  struct Entry {
    Node* node = nullptr;
    unsigned kinds = 0;          // its render kinds (render_role.h), without the hidden bit
    Node* world = nullptr;       // the root of the world it is drawn in
    bool hidden = false;         // hidden itself or under a hidden node, within that world
    bool hidden_in_tree = false; // the same up to the tree's root (what hides a sub-viewport)
    int depth = 0;               // below the tree's root
    // The rooms it lies in, innermost first, within its world.
    std::vector<PortalRoom*> rooms;
  };

  explicit RenderLists(SceneTree& tree);
  ~RenderLists();
  RenderLists(const RenderLists&) = delete;
  RenderLists& operator=(const RenderLists&) = delete;

  // The lists of `tree`, made (from one walk of it) on first use and kept while its root lives.
  static RenderLists& of(SceneTree& tree);

  // Every entry in the order the nodes entered the tree (which is the tree's order for what was
  // built in one go), their world, hiding and rooms brought up to date first.
  const std::vector<Entry>& entries();
  // Entries made, dropped and refreshed since the lists were made (tests read them).
  std::uint64_t refreshes() const { return refreshes_; }

 private:
  struct State;
  void add(Node* n);
  void remove(Node* n);
  void refresh();

  SceneTree* tree_;
  std::shared_ptr<State> state_;
  std::vector<Entry> entries_;
  std::unordered_map<Node*, std::size_t> index_;
  std::unordered_map<Node*, ConnectionId> watched_;  // 3D nodes whose visibility is watched
  std::vector<SubViewport*> viewports_;              // the sub-viewports among the entries
  std::vector<bool> own_worlds_;                     // their own-world switch at the last refresh
  std::uint64_t refreshes_ = 0;
};

}  // namespace eng
