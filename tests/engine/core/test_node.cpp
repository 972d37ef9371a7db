/*
 * Pins how nodes and the scene tree behave: the order of callbacks, path lookup, deletion,
 * pausing, input, physics steps and transforms. Small node types write their callbacks into a log
 * owned by the test, which is then compared with an exact order. Entering the tree runs the enter
 * and ready callbacks at once, while processing, deferred calls and queued deletion wait for
 * tree.iteration(), so tests call it between an action and its check. Ownership moves through
 * unique_ptr: add_child takes it and returns a raw pointer, remove_child gives it back.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/node3d.h"
#include "engine/core/tree.h"

using namespace eng;

namespace {
// Records its callbacks into a shared log.
struct Probe : Node {
  // Not owned; it must stay valid for as long as the node can still get a callback.
  std::vector<std::string>* log;
  Probe(std::string n, std::vector<std::string>* l) : Node(std::move(n)), log(l) {}
  void _enter_tree() override { log->push_back("enter " + get_name()); }
  void _ready() override { log->push_back("ready " + get_name()); }
  void _exit_tree() override { log->push_back("exit " + get_name()); }
  void _process(double) override { log->push_back("process " + get_name()); }
};
}  // namespace

TEST(Node, EnterTopDownReadyBottomUpExitBottomUp) {
  std::vector<std::string> log;  // outlives the tree: probes log their exit
  SceneTree tree;
  auto a = std::make_unique<Probe>("a", &log);
  // make_child returns the new child, so the chain builds a > b > c. The branch is not in a tree
  // yet, so nothing is logged until add_child below.
  a->make_child<Probe>("b", &log)->make_child<Probe>("c", &log);
  Node* raw = tree.get_root()->add_child(std::move(a));
  EXPECT_EQ(log, (std::vector<std::string>{"enter a", "enter b", "enter c", "ready c", "ready b", "ready a"}));
  log.clear();
  // The exit callbacks belong to leaving the tree, not to destruction: the branch is still alive
  // in "gone" when the log is checked.
  auto gone = tree.get_root()->remove_child(raw);
  EXPECT_EQ(log, (std::vector<std::string>{"exit c", "exit b", "exit a"}));
}

TEST(Node, NamesStayUniqueAmongSiblingsAndPathsResolve) {
  SceneTree tree;
  Node* scene = tree.get_root()->make_child<Node>("Main");
  Node* x1 = scene->make_child<Node>("X");
  Node* x2 = scene->make_child<Node>("X");
  EXPECT_EQ(x1->get_name(), "X");
  // The second "X" gets some other name; which one is left open, so no caller should count on its
  // form.
  EXPECT_NE(x2->get_name(), "X");
  Node* deep = x1->make_child<Node>("Deep");
  EXPECT_EQ(scene->get_node("X/Deep"), deep);
  EXPECT_EQ(deep->get_node(".."), x1);
  EXPECT_EQ(deep->get_node("/root/Main/X"), x1);
  EXPECT_EQ(deep->get_path(), "/root/Main/X/Deep");
  // A step that does not resolve gives null for the whole path.
  EXPECT_EQ(scene->get_node("Nope/Deep"), nullptr);
}

TEST(Node, SceneUniqueNameIsFoundFromItsOwnScene) {
  // Copies of one built scene, added straight under the root or inside another scene (where the
  // copies' roots come to belong to that scene): from its root or any node it owns, each copy
  // finds its own unique node, never the one of an earlier copy.
  for (bool nested : {false, true}) {
    SceneTree tree;
    Node* parent = nested ? tree.get_root()->make_child<Node>("Main") : tree.get_root();
    std::vector<Node*> skeletons, players, roots;
    for (int i = 0; i < 3; ++i) {
      auto model = std::make_unique<Node>("Model");
      Node* skel = model->make_child<Node>("Armature")->make_child<Node>("GeneralSkeleton");
      skel->set_unique_name_in_owner(true);
      Node* player = model->make_child<Node>("AnimationPlayer");
      // Ownership is set while the model is still loose. The "%" lookup depends on it: the owner
      // is what ties the skeleton to its own copy when three copies share the same names.
      skel->set_owner(model.get());
      player->set_owner(model.get());
      skel->get_parent()->set_owner(model.get());
      skeletons.push_back(skel);
      players.push_back(player);
      // The later copies sit deeper, as a character's model does under its holder nodes.
      Node* holder = i == 0 ? parent : parent->make_child<Node>("Holder")->make_child<Node>("Rig");
      roots.push_back(holder->add_child(std::move(model)));
    }
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(players[i]->get_node("%GeneralSkeleton"), skeletons[i]) << nested << " " << i;
      EXPECT_EQ(roots[i]->get_node("%GeneralSkeleton"), skeletons[i]) << nested << " " << i;
      // The player's parent is the model's root, so ".." moves there first and the unique name is
      // then looked up from that node.
      EXPECT_EQ(players[i]->get_node("../%GeneralSkeleton"), skeletons[i]) << nested << " " << i;
    }
  }
}

TEST(Node, QueueFreeHappensAtFrameEndAndGroupsForget) {
  std::vector<std::string> log;  // outlives the tree: probes log their exit
  SceneTree tree;
  Probe* p = tree.get_root()->make_child<Probe>("p", &log);
  p->add_to_group("cells");
  Ref<Node> ref(p);
  p->queue_free();
  // queue_free only marks the node. Pointers to it hold until the end of the next iteration, and
  // the weak Ref turns invalid after that.
  EXPECT_TRUE(ref.valid());
  EXPECT_TRUE(p->is_queued_for_deletion());
  tree.iteration(1.0 / 60.0);
  EXPECT_FALSE(ref.valid());
  EXPECT_TRUE(tree.get_nodes_in_group("cells").empty());
  // A node queued for deletion no longer processes.
  for (const auto& l : log) EXPECT_NE(l, "process p");
}

TEST(Node, FreeingANodeInsideASignalHandlerIsSafe) {
  SceneTree tree;
  struct Emitter : Node {
    Signal<> hit;
  };
  auto* e = tree.get_root()->make_child<Emitter>();
  Node* victim = tree.get_root()->make_child<Node>("victim");
  Ref<Node> vref(victim), eref(e);
  // Both handlers are tied to the victim, so it has to outlive the emission. queue_free allows
  // that, as the victim is deleted in the later iteration and not here.
  e->hit.connect(victim, [&] { victim->queue_free(); });
  e->hit.connect(victim, [&] {
    // The returned unique_ptr dies at the end of this lambda, so the signal is destroyed while its
    // own emit() is still on the stack. emit() must not touch the emitter after a handler returns
    // without allowing for this.
    auto freed = tree.get_root()->remove_child(e);  // frees the emitter mid-emission
  });
  e->hit.emit();
  EXPECT_FALSE(eref.valid());
  tree.iteration(0.016);
  EXPECT_FALSE(vref.valid());
}

TEST(Node, MetaHoldsJsonAndWeakNodes) {
  SceneTree tree;
  Node* n = tree.get_root()->make_child<Node>("n");
  auto other = std::make_unique<Node>("o");
  n->set_meta("v", Json{{"a", 1}});
  // Stored as a weak reference: after other.reset() the lookup gives null instead of a dangling
  // pointer.
  n->set_meta("who", NodeRef(other.get()));
  EXPECT_EQ(n->get_meta("v")["a"], 1);
  EXPECT_EQ(n->get_meta_node("who"), other.get());
  other.reset();
  EXPECT_EQ(n->get_meta_node("who"), nullptr);
  // The second argument is what comes back when the key is not set.
  EXPECT_EQ(n->get_meta("missing", 5), 5);
}

TEST(Node, PauseModesDecideWhoProcesses) {
  std::vector<std::string> log;  // outlives the tree: probes log their exit
  SceneTree tree;
  struct Case {
    ProcessMode parent, child;
    bool runs_paused, runs_unpaused;
  };
  // A child with INHERIT follows its parent, and a mode of its own wins over the parent's. Under
  // an ALWAYS parent an INHERIT child runs while paused, but a PAUSABLE one stops. At the top,
  // INHERIT acts like PAUSABLE.
  const Case cases[] = {
      {ProcessMode::INHERIT, ProcessMode::INHERIT, false, true},
      {ProcessMode::ALWAYS, ProcessMode::INHERIT, true, true},
      {ProcessMode::ALWAYS, ProcessMode::PAUSABLE, false, true},
      {ProcessMode::DISABLED, ProcessMode::INHERIT, false, false},
      {ProcessMode::INHERIT, ProcessMode::ALWAYS, true, true},
      {ProcessMode::PAUSABLE, ProcessMode::DISABLED, false, false},
  };
  for (const auto& c : cases) {
    Node* parent = tree.get_root()->make_child<Node>("parent");
    parent->set_process_mode(c.parent);
    Probe* child = parent->make_child<Probe>("child", &log);
    child->set_process_mode(c.child);
    for (bool paused : {true, false}) {
      tree.set_pause(paused);
      log.clear();
      tree.iteration(0.016);
      bool ran = std::find(log.begin(), log.end(), "process child") != log.end();
      EXPECT_EQ(ran, paused ? c.runs_paused : c.runs_unpaused)
          << "parent " << int(c.parent) << " child " << int(c.child) << " paused " << paused;
    }
    // Unpause and delete this pair, so that the next case starts with a running tree and a single
    // child writing to the log.
    tree.set_pause(false);
    parent->queue_free();
    tree.iteration(0.016);
  }
}

TEST(SceneTree, PhysicsRunsAtSixtyHertzCappedPerFrame) {
  SceneTree tree;
  struct Counter : Node {
    int steps = 0;
    void _physics_process(double) override { ++steps; }
  };
  auto* c = tree.get_root()->make_child<Counter>();
  // 0.5 s * 60 Hz = 30 steps. The cap keeps one long frame from causing an even longer one through
  // a pile of physics work.
  tree.iteration(0.5);  // 30 steps due, 8 allowed
  EXPECT_EQ(c->steps, SceneTree::MAX_PHYSICS_STEPS_PER_FRAME);
  c->steps = 0;
  // The 22 steps above the cap must have been dropped: were they still owed, these 60 frames would
  // run more than 60 steps. The extra 1e-9 keeps rounding from leaving a frame just short of a
  // full step; over 60 frames it adds far too little for another one.
  for (int i = 0; i < 60; ++i) tree.iteration(1.0 / 60.0 + 1e-9);
  EXPECT_EQ(c->steps, 60);
}

TEST(SceneTree, ReloadKeepsRootLevelNodesAndRebuildsTheScene) {
  SceneTree tree;
  int built = 0;
  // The tree keeps this function rather than just the node it makes: it runs once here and once
  // more for the reload, which gives built == 2.
  tree.set_current_scene([&] {
    ++built;
    return std::make_unique<Node>("Main");
  });
  // Sits beside the scene under the root, not inside it, and so survives the reload as the same
  // object.
  Node* keeper = tree.get_root()->make_child<Node>("Guncelleme");
  Ref<Node> first(tree.get_current_scene());
  tree.reload_current_scene();
  tree.iteration(0.016);
  EXPECT_EQ(built, 2);
  EXPECT_FALSE(first.valid());
  ASSERT_NE(tree.get_current_scene(), nullptr);
  EXPECT_EQ(tree.get_root()->get_node("Guncelleme"), keeper);
}

TEST(SceneTree, InputGoesReverseOrderAndCanBeConsumed) {
  SceneTree tree;
  std::vector<std::string> order;
  struct Listener : Node {
    std::vector<std::string>* order;
    bool consume;
    Listener(std::string n, std::vector<std::string>* o, bool c) : Node(std::move(n)), order(o), consume(c) {}
    void _input(const InputEvent&) override {
      order->push_back(get_name());
      if (consume) get_tree()->set_input_as_handled();
    }
    void _unhandled_input(const InputEvent&) override { order->push_back("u" + get_name()); }
  };
  tree.get_root()->make_child<Listener>("first", &order, false);
  tree.get_root()->make_child<Listener>("second", &order, false);
  InputEvent ev;
  tree.push_input(ev);
  // Two passes, each from the last node to the first: _input goes to every listener, and then
  // _unhandled_input follows if nobody consumed the event.
  EXPECT_EQ(order, (std::vector<std::string>{"second", "first", "usecond", "ufirst"}));
  order.clear();
  tree.get_root()->make_child<Listener>("third", &order, true);
  tree.push_input(ev);
  // "third" was added last and so is asked first. Handling the event there ends the _input pass
  // and skips the unhandled pass altogether.
  EXPECT_EQ(order, (std::vector<std::string>{"third"}));
}

TEST(SceneTree, NodeAddedHookFiresForEveryEnteringNode) {
  SceneTree tree;
  std::vector<std::string> added;
  tree.node_added.connect([&](Node* n) { added.push_back(n->get_name()); });
  auto a = std::make_unique<Node>("a");
  a->make_child<Node>("b");
  tree.get_root()->add_child(std::move(a));
  // The parent is reported before its child, even though the child was attached before the branch
  // entered the tree.
  EXPECT_EQ(added, (std::vector<std::string>{"a", "b"}));
}

TEST(SceneTree, DeferredCallsRunAfterProcessAndSkipFreedNodes) {
  std::vector<std::string> log;  // outlives the tree: probes log their exit
  SceneTree tree;
  Probe* p = tree.get_root()->make_child<Probe>("p", &log);
  // Drops the enter and ready entries, so that the final comparison holds only what the iteration
  // does.
  log.clear();
  p->call_deferred([&] { log.push_back("deferred"); });
  Node* gone = tree.get_root()->make_child<Node>("gone");
  // The call is tied to the node it was made on. That node is freed before the iteration, so the
  // call is dropped; its captures may be gone along with the node.
  gone->call_deferred([&] { log.push_back("must not run"); });
  auto freed = tree.get_root()->remove_child(gone);
  freed.reset();
  tree.iteration(0.016);
  EXPECT_EQ(log, (std::vector<std::string>{"process p", "deferred"}));
}

TEST(Node3D, GlobalTransformComposesAndLookAtFacesTarget) {
  SceneTree tree;
  auto* parent = tree.get_root()->make_child<Node3D>("p");
  parent->set_position({10, 0, 0});
  // A quarter turn about Y takes the child's local -Z to world -X, so the child ends at x = 10 - 1
  // = 9 and z = 0.
  parent->set_rotation({0, glm::radians(90.0f), 0});
  auto* child = parent->make_child<Node3D>("c");
  child->set_position({0, 0, -1});  // one metre "forward" of the parent
  Vec3 g = child->get_global_position();
  EXPECT_NEAR(g.x, 9.0f, 1e-5);
  EXPECT_NEAR(g.z, 0.0f, 1e-5);
  // The parent is moved and turned, so the setter has to convert the world position into the
  // parent's space before storing it.
  child->set_global_position({0, 2, 0});
  EXPECT_NEAR(glm::length(child->get_global_position() - Vec3(0, 2, 0)), 0.0f, 1e-5);
  child->look_at({0, 2, -5});
  // Forward is -Z, the negated third column of the basis.
  Vec3 fwd = -child->get_global_transform().basis[2];
  EXPECT_NEAR(fwd.z, -1.0f, 1e-5);
  // Each angle stays below a quarter turn (1.57), so the same three angles come back; beyond that,
  // another triple could describe the same rotation.
  Vec3 e(0.3f, -1.2f, 0.1f);
  child->set_rotation(e);
  Vec3 back = child->get_rotation();
  EXPECT_NEAR(glm::length(back - e), 0.0f, 1e-4);
}

// The tree keeps its order between frames; nodes that enter, leave or move while the nodes are
// processed must still be seen as they would by a walk taken when the pass began.
TEST(SceneTree, NodesChangedDuringAPassAreSeenAsAtItsStart) {
  // Runs a stored action once from inside a pass. std::exchange empties the member and moves the
  // action into a local, so the action survives even when it frees this very node. Nothing after
  // the call may use a member for the same reason.
  struct Actor : Node {
    std::vector<std::string>* log;
    std::function<void(Node* root)> on_process, on_physics;
    Actor(std::string n, std::vector<std::string>* l) : Node(std::move(n)), log(l) {}
    void _process(double) override {
      log->push_back(get_name());
      if (auto f = std::exchange(on_process, nullptr)) f(get_tree()->get_root());
    }
    void _physics_process(double) override {
      if (auto f = std::exchange(on_physics, nullptr)) f(get_tree()->get_root());
    }
  };
  using Act = std::function<void(Node* root)>;
  // One change made by A during a pass, with the names that process in that frame and in the one
  // after.
  struct Case {
    const char* what;
    bool in_physics;  // the change is made in the physics pass instead of the process pass
    Act act;          // run by A, the first of A, B, C under the root
    std::string first, second;  // who processed in the frame of the change, and in the next
  };
  std::vector<std::string> log;
  std::vector<std::unique_ptr<Node>> kept;  // nodes taken out and left alive
  auto add = [&log](Node* parent, const char* name) { return parent->add_child(std::make_unique<Actor>(name, &log)); };
  // A node that leaves the tree loses its turn at once, while one that is added or moved waits for
  // the next pass to find its new place. With C moved first, the current frame still reads A B C
  // and the next one C A B. Physics runs before processing in a frame, so a node added in the
  // physics step already processes in the same frame: A B C D.
  const Case cases[] = {
      {"a later node freed", false, [](Node* r) { r->remove_child(r->get_node("B")).reset(); }, "A C", "A C"},
      {"a later node taken out, alive", false, [&](Node* r) { kept.push_back(r->remove_child(r->get_node("B"))); },
       "A C", "A C"},
      {"the running node frees itself", false, [](Node* r) { r->remove_child(r->get_node("A")).reset(); }, "A B C",
       "B C"},
      {"a node added at the end", false, [&](Node* r) { add(r, "D"); }, "A B C", "A B C D"},
      {"a child added to a later node", false, [&](Node* r) { add(r->get_node("B"), "D"); }, "A B C", "A B D C"},
      {"a later node moved first", false, [](Node* r) { r->move_child(r->get_node("C"), 0); }, "A B C", "C A B"},
      {"a later node moved under the runner", false, [](Node* r) { r->get_node("C")->reparent(r->get_node("A")); },
       "A B C", "A C B"},
      {"a node freed in the physics step", true, [](Node* r) { r->remove_child(r->get_node("B")).reset(); }, "A C",
       "A C"},
      {"a node added in the physics step", true, [&](Node* r) { add(r, "D"); }, "A B C D", "A B C D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SceneTree tree;
    Node* root = tree.get_root();
    auto* a = static_cast<Actor*>(add(root, "A"));
    add(root, "B");
    add(root, "C");
    tree.iteration(1.0 / 60.0);  // a frame before the change: the order is kept from here on
    (c.in_physics ? a->on_physics : a->on_process) = c.act;
    auto frame = [&] {
      log.clear();
      tree.iteration(1.0 / 60.0);
      std::string names;
      for (const std::string& n : log) names += (names.empty() ? "" : " ") + n;
      return names;
    };
    EXPECT_EQ(frame(), c.first);
    EXPECT_EQ(frame(), c.second);
    // Frees the nodes taken out of this tree before the tree itself goes at the end of the loop
    // body.
    kept.clear();
  }
}
