/*
 * Keeps a Bullet world in step with the collision nodes of one scene tree and answers spatial
 * queries against it. Each node's ObjectState owns its Bullet object; the world holds plain node
 * pointers and compares version counters to find what changed. A step runs flush, simulation,
 * write-back to rigid bodies and then area events, each stage reading what the one before it
 * wrote. Queries flush first, then search through Bullet callbacks that share one Filter. Signals
 * are gathered and emitted after the loops over the object list, since a handler may add or remove
 * objects.
 */
#include "engine/physics/physics_world.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include "engine/core/log.h"
#include "engine/core/tree.h"
#include "engine/physics/area.h"
#include "engine/physics/detail/bullet_util.h"
#include "engine/physics/detail/object_state.h"
#include "engine/physics/physics_body.h"
#include "engine/physics/physics_settings.h"

namespace eng {

using namespace physics_detail;

namespace {

// The user pointer is set in reconfigure when the Bullet object is made. Temporary query objects
// get none and so map to null.
CollisionObject3D* owner_of(const btCollisionObject* o) {
  return o ? static_cast<CollisionObject3D*>(o->getUserPointer()) : nullptr;
}

// Null for areas, which are plain collision objects, so callers use the result to tell bodies from
// areas. `s.object` must already exist, because upcast reads it.
btRigidBody* rigid_of(ObjectState& s) { return btRigidBody::upcast(s.object.get()); }

// Which objects a query or a body's motion may meet.
struct Filter {
  std::uint32_t mask = 0xFFFFFFFFu;
  // Borrowed from the caller's query, so the query has to outlive the filter.
  const std::vector<ObjectId>* exclude = nullptr;
  ObjectId self = 0;
  bool bodies = true;
  bool areas = false;

  // A one-way rule: the other object's layer must share a bit with the querying mask, and the
  // other's own mask is not asked. With mask 0b01 an object on layer 0b10 is passed over, even if
  // its mask would accept the querier.
  bool accept(const btCollisionObject* o) const {
    CollisionObject3D* c = owner_of(o);
    if (!c) return false;
    ObjectId id = c->get_instance_id();
    if (id == self) return false;
    if (c->is_area() ? !areas : !bodies) return false;
    if ((c->get_collision_layer() & mask) == 0) return false;
    if (exclude && std::find(exclude->begin(), exclude->end(), id) != exclude->end()) return false;
    return true;
  }
};

// Solver contacts: only between a simulated body and something it may touch, and with the
// either-way layer rule; areas never enter the solver.
struct PairFilter : btOverlapFilterCallback {
  // Bullet calls this in place of its own group and mask test. One direction is enough: layer 0b01
  // with mask 0 still collides with layer 0b10 whose mask is 0b01.
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    auto* o0 = static_cast<btCollisionObject*>(p0->m_clientObject);
    auto* o1 = static_cast<btCollisionObject*>(p1->m_clientObject);
    CollisionObject3D* a = owner_of(o0);
    CollisionObject3D* b = owner_of(o1);
    if (!a || !b || a->is_area() || b->is_area()) return false;
    if (o0->isStaticOrKinematicObject() && o1->isStaticOrKinematicObject()) return false;
    return (a->get_collision_layer() & b->get_collision_mask()) || (b->get_collision_layer() & a->get_collision_mask());
  }
};

struct Contact {
  Vec3 normal;  // towards the querying shape
  float depth;  // > 0 when overlapping
  Vec3 point;
  CollisionObject3D* other;
};

// Gathers each overlapping point, so one object can appear several times and callers that want
// objects must remove duplicates. `me` tells which side of a manifold is the querying shape, as
// the pair can arrive in either order.
struct ContactCollector : btCollisionWorld::ContactResultCallback {
  ContactCollector(const btCollisionObject* me, const Filter& f) : me(me), filter(f) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return filter.accept(static_cast<const btCollisionObject*>(proxy->m_clientObject));
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                           const btCollisionObjectWrapper* w1, int, int) override {
    float d = cp.getDistance();
    // Bullet also reports points that are near but not overlapping. Dropping them makes an empty
    // list mean "no overlap", which Impl::overlaps depends on.
    if (d >= 0.0f) return 0;
    // The manifold's normal lies on B and points towards A.
    bool mine0 = w0->getCollisionObject() == me;
    const btCollisionObject* other = mine0 ? w1->getCollisionObject() : w0->getCollisionObject();
    // Flipped when needed so that moving along the normal separates the querying shape from the
    // other; the recovery in body_test_motion pushes along it.
    btVector3 n = mine0 ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
    btVector3 p = mine0 ? cp.getPositionWorldOnB() : cp.getPositionWorldOnA();
    contacts.push_back({from_bt(n), -d, from_bt(p), owner_of(other)});
    return 0;
  }
  const btCollisionObject* me;
  Filter filter;
  std::vector<Contact> contacts;
};

// Finds the first surface that faces the motion. Moving along (1, 0, 0) over a floor with normal
// (0, 1, 0) gives a dot product of 0 and is ignored, while falling straight onto it gives -1 and
// stops. The two end points must differ, because `dir` is normalised from them; both callers
// return early on tiny motions.
struct SweepCallback : btCollisionWorld::ClosestConvexResultCallback {
  SweepCallback(const btVector3& a, const btVector3& b, const Filter& f)
      : ClosestConvexResultCallback(a, b), filter(f), dir((b - a).normalized()) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return filter.accept(static_cast<const btCollisionObject*>(proxy->m_clientObject));
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normal_in_world) override {
    btVector3 n = normal_in_world ? r.m_hitNormalLocal
                                  : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    // Surfaces the motion leaves or runs along do not stop it (touching contacts at the start).
    if (n.dot(dir) > -1e-4f) return m_closestHitFraction;
    return ClosestConvexResultCallback::addSingleResult(r, true);
  }
  Filter filter;
  btVector3 dir;
};

struct RayCallback : btCollisionWorld::ClosestRayResultCallback {
  RayCallback(const btVector3& a, const btVector3& b, const Filter& f) : ClosestRayResultCallback(a, b), filter(f) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return filter.accept(static_cast<const btCollisionObject*>(proxy->m_clientObject));
  }
  Filter filter;
};

// A box or cylinder with its half extents and margin grown by `m`.
template <class S>
std::unique_ptr<S> grown_extents(const btCollisionShape* shape, float m) {
  // Extents and margin grow together, so the core inside the margin keeps its size. A half extent
  // of 0.5 with margin 0.04, grown by 0.01, becomes 0.51 with margin 0.05; the core is 0.46 in
  // both.
  auto* s = static_cast<const S*>(shape);
  auto out = std::make_unique<S>(s->getHalfExtentsWithMargin() + btVector3(m, m, m));
  out->setMargin(s->getMargin() + m);
  return out;
}

// The shape grown by `m` all round (a Minkowski sum with a sphere), for margin tests.
ShapeInstance inflate(const btCollisionShape* shape, float m) {
  // For the handled types the result owns a new shape. For others it only lends the original,
  // ungrown, so it must not outlive `shape` and a margin has no effect on it.
  ShapeInstance out;
  switch (shape->getShapeType()) {
    case SPHERE_SHAPE_PROXYTYPE:
      out.owned = std::make_unique<btSphereShape>(static_cast<const btSphereShape*>(shape)->getRadius() + m);
      break;
    case CAPSULE_SHAPE_PROXYTYPE: {
      // Only the radius grows: the second argument is the length of the straight middle part, and
      // the larger caps already extend the ends by `m`.
      auto* c = static_cast<const btCapsuleShape*>(shape);
      out.owned = std::make_unique<btCapsuleShape>(c->getRadius() + m, 2.0f * c->getHalfHeight());
      break;
    }
    case BOX_SHAPE_PROXYTYPE: out.owned = grown_extents<btBoxShape>(shape, m); break;
    case CYLINDER_SHAPE_PROXYTYPE: out.owned = grown_extents<btCylinderShape>(shape, m); break;
    case CONVEX_HULL_SHAPE_PROXYTYPE: {
      auto* h = static_cast<const btConvexHullShape*>(shape);
      // The constructor copies the unscaled points, so the local scaling has to be applied again.
      // The growth comes from the collision margin, not from moving the points.
      auto hull = std::make_unique<btConvexHullShape>(reinterpret_cast<const btScalar*>(h->getUnscaledPoints()),
                                                      h->getNumPoints(), sizeof(btVector3));
      hull->setLocalScaling(h->getLocalScaling());
      hull->setMargin(h->getMargin() + m);
      out.owned = std::move(hull);
      break;
    }
    default:
      out.shape = const_cast<btCollisionShape*>(shape);
      return out;
  }
  out.shape = out.owned.get();
  return out;
}

// Weak pointers, so the registry does not keep a world alive. An entry whose tree is gone fails to
// lock, and shared_of then replaces it.
std::unordered_map<SceneTree*, std::weak_ptr<PhysicsWorld>>& registry() {
  static std::unordered_map<SceneTree*, std::weak_ptr<PhysicsWorld>> r;
  return r;
}

bool is_dynamic_rigid(CollisionObject3D* obj) {
  auto* r = dynamic_cast<RigidBody3D*>(obj);
  return r && r->is_dynamic();
}

}  // namespace

// The declaration order matters: the world keeps pointers to the members above it, which must be
// built before it and destroyed after it.
struct PhysicsWorld::Impl {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  PairFilter pair_filter;

  // Whether `shape` at `xf` overlaps anything the filter accepts.
  bool overlaps(btCollisionShape* shape, const btTransform& xf, const Filter& f) {
    // The probe object is never added to the world, so a test leaves no trace in it.
    btCollisionObject tmp;
    tmp.setCollisionShape(shape);
    tmp.setWorldTransform(xf);
    ContactCollector cc(&tmp, f);
    world.contactTest(&tmp, cc);
    return !cc.contacts.empty();
  }

  // Takes an object out of the Bullet world; a dynamic body's node keeps the velocities it had.
  void leave(CollisionObject3D* obj, ObjectState& s) {
    if (auto* rb = rigid_of(s)) {
      if (auto* r = dynamic_cast<RigidBody3D*>(obj); r && r->is_dynamic()) {
        r->linear_velocity_ = from_bt(rb->getLinearVelocity());
        r->angular_velocity_ = from_bt(rb->getAngularVelocity());
      }
      world.removeRigidBody(rb);
    } else {
      world.removeCollisionObject(s.object.get());
    }
    s.in_world = false;
  }
};

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {
  // Installed before any object joins, since Bullet consults the callback as it forms pairs.
  impl_->world.getPairCache()->setOverlapFilterCallback(&impl_->pair_filter);
  set_gravity(PhysicsSettings::gravity_vector() * PhysicsSettings::gravity());
}

PhysicsWorld::~PhysicsWorld() {
  // The Bullet objects belong to the nodes' states, not to this world, so they are detached before
  // `impl_` goes. The dynamics world's removeCollisionObject also handles rigid bodies.
  for (CollisionObject3D* obj : objects_) {
    ObjectState& s = obj->physics_state();
    if (s.in_world) impl_->world.removeCollisionObject(s.object.get());
    s.in_world = false;
  }
}

std::shared_ptr<PhysicsWorld> PhysicsWorld::shared_of(SceneTree* tree) {
  if (!tree) return nullptr;
  auto& reg = registry();
  auto it = reg.find(tree);
  if (it != reg.end())
    if (auto live = it->second.lock()) return live;
  std::shared_ptr<PhysicsWorld> w(new PhysicsWorld());
  reg[tree] = w;
  // The tree's hook owns the world, so it lives exactly as long as the tree. Another service's
  // hook installed before stays chained after ours.
  auto previous = std::move(tree->physics_server_step);
  // The lambda holds the strong reference that keeps the world alive; the registry alone would let
  // it die when the caller drops the returned pointer. Replacing the hook without chaining it
  // would destroy the world.
  tree->physics_server_step = [w, previous = std::move(previous)](double dt) {
    w->step(dt);
    if (previous) previous(dt);
  };
  return w;
}

PhysicsWorld* PhysicsWorld::of(SceneTree* tree) { return shared_of(tree).get(); }
PhysicsWorld* PhysicsWorld::of(const Node* node) { return node ? of(node->get_tree()) : nullptr; }

void PhysicsWorld::set_gravity(const Vec3& g) {
  gravity_ = g;
  impl_->world.setGravity(to_bt(g));
  // Each dynamic body carries its own gravity, scaled per body, so the world's value does not
  // reach it. The dirty flag makes the next flush run reconfigure, which computes it again.
  for (CollisionObject3D* obj : objects_)
    if (is_dynamic_rigid(obj)) obj->physics_state().config_dirty = true;
}

std::size_t PhysicsWorld::object_count() const { return objects_.size(); }

void PhysicsWorld::add_object(CollisionObject3D* obj) {
  // Adding an object twice is harmless; a second entry would make the loops handle it twice.
  if (std::find(objects_.begin(), objects_.end(), obj) != objects_.end()) return;
  objects_.push_back(obj);
  ObjectState& s = obj->physics_state();
  // No Bullet object is made here. The flags make the next flush build the shapes and place the
  // object, so a node may join before its children are ready.
  s.parts_list_dirty = true;
  s.config_dirty = true;
  s.synced_version = 0;
}

void PhysicsWorld::remove_object(CollisionObject3D* obj) {
  auto it = std::find(objects_.begin(), objects_.end(), obj);
  if (it == objects_.end()) return;
  objects_.erase(it);
  ObjectState& s = obj->physics_state();
  if (s.in_world) impl_->leave(obj, s);
  // An area that leaves forgets its overlaps without emitting body_exited.
  if (obj->is_area()) {
    s.overlaps.clear();
    return;
  }
  // A body leaving the tree leaves every area now, while it is still alive to be reported.
  std::vector<Ref<Area3D>> left;
  for (CollisionObject3D* o : objects_) {
    if (!o->is_area()) continue;
    auto& ov = o->physics_state().overlaps;
    auto f = std::find_if(ov.begin(), ov.end(), [&](const Ref<CollisionObject3D>& r) { return r.get() == obj; });
    if (f != ov.end()) {
      ov.erase(f);
      left.emplace_back(static_cast<Area3D*>(o));
    }
  }
  // Emitted once the loop over `objects_` is done, because a handler may change that list. The
  // references show whether an earlier handler destroyed an area.
  for (auto& a : left)
    if (a) a->body_exited.emit(obj);
}

// Builds a fresh compound from the direct CollisionShape3D children and records the versions that
// flush compares later. Shapes that are disabled or missing are still recorded, without an
// instance, so that enabling or assigning them is noticed.
void PhysicsWorld::rebuild_shapes(CollisionObject3D* obj) {
  ObjectState& s = obj->physics_state();
  std::vector<ShapePart> parts;
  auto compound = std::make_unique<btCompoundShape>(true, 1);
  const std::uint64_t body_version = obj->transform_version();
  for (Node* child : obj->get_children()) {
    auto* cs = dynamic_cast<CollisionShape3D*>(child);
    if (!cs || !cs->is_inside_tree()) continue;
    ShapePart p;
    p.node = cs;
    p.shape = cs->get_shape();
    p.shape_version = p.shape ? p.shape->version() : 0;
    p.node_config = cs->config_version();
    // Stored relative to the body, so moving the body or its ancestors does not look like a shape
    // change. With the body at 7 and the child at 10 this holds 3; after a body move, 8 and 11
    // still give 3, but moving the child alone gives 4 and a rebuild.
    p.local_version = cs->transform_version() - body_version;
    if (p.shape && !cs->is_disabled()) {
      // Bullet transforms carry no scale, so the body's scale is combined with the child's
      // transform and split again: the rigid part places the child and the scale goes into its
      // geometry.
      Transform3D full = Transform3D(basis_from_scale(s.scale), Vec3(0.0f)) * cs->get_transform();
      RigidAndScale rs = split_scale(full);
      p.local = rs.rigid;
      p.inst = p.shape->make_instance(rs.scale);
      if (p.inst) compound->addChildShape(to_bt(p.local), p.inst.shape);
    }
    parts.push_back(std::move(p));
  }
  // Out of the world before the old geometry goes.
  bool was_in = s.in_world;
  if (was_in) impl_->leave(obj, s);
  // The object must point at the new compound before the assignment below frees the old one.
  if (s.object) s.object->setCollisionShape(compound.get());
  s.compound = std::move(compound);
  s.parts = std::move(parts);
  s.parts_list_dirty = false;
  reconfigure(obj);
}

// Applies the node's kind, mass, layers, velocities and sleep state to its Bullet object, creating
// it if needed. The object is taken out and put back, so Bullet forms its pairs again under the
// new flags and layers.
void PhysicsWorld::reconfigure(CollisionObject3D* obj) {
  ObjectState& s = obj->physics_state();
  btDiscreteDynamicsWorld& W = impl_->world;
  auto* rigid = dynamic_cast<RigidBody3D*>(obj);
  if (s.in_world) {
    if (auto* rb = rigid_of(s)) {
      // The node may have just become dynamic while the Bullet body is still static or kinematic.
      // Such a body has no velocity worth keeping, and copying it would wipe the one set on the
      // node.
      if (rigid && rigid->is_dynamic() && !rb->isStaticOrKinematicObject()) {
        rigid->linear_velocity_ = from_bt(rb->getLinearVelocity());
        rigid->angular_velocity_ = from_bt(rb->getAngularVelocity());
      }
      W.removeRigidBody(rb);
    } else {
      W.removeCollisionObject(s.object.get());
    }
    s.in_world = false;
  }
  s.config_dirty = false;
  if (!s.compound) s.compound = std::make_unique<btCompoundShape>(true, 1);
  if (!s.object) {
    if (obj->is_area()) {
      s.object = std::make_unique<btCollisionObject>();
    } else {
      btRigidBody::btRigidBodyConstructionInfo ci(0.0f, nullptr, s.compound.get());
      s.object = std::make_unique<btRigidBody>(ci);
    }
    s.object->setUserPointer(obj);
  }
  s.object->setCollisionShape(s.compound.get());

  using CO = btCollisionObject;
  // Clears the mode bits of the previous configuration, so a body that changes from static to
  // dynamic does not keep the static flag.
  int flags = s.object->getCollisionFlags() &
              ~(CO::CF_STATIC_OBJECT | CO::CF_KINEMATIC_OBJECT | CO::CF_NO_CONTACT_RESPONSE);
  bool dynamic = false, kinematic = false;
  switch (obj->kind()) {
    case CollisionObject3D::Kind::AREA: flags |= CO::CF_NO_CONTACT_RESPONSE | CO::CF_STATIC_OBJECT; break;
    case CollisionObject3D::Kind::STATIC: flags |= CO::CF_STATIC_OBJECT; break;
    case CollisionObject3D::Kind::KINEMATIC: kinematic = true; break;
    case CollisionObject3D::Kind::RIGID:
      if (rigid->is_dynamic())
        dynamic = true;
      else if (rigid->get_freeze_mode() == RigidBody3D::FreezeMode::KINEMATIC)
        kinematic = true;
      else
        flags |= CO::CF_STATIC_OBJECT;
      break;
  }
  if (kinematic) flags |= CO::CF_KINEMATIC_OBJECT;
  s.object->setCollisionFlags(flags);

  btTransform xf = to_bt(s.rigid);
  if (auto* rb = rigid_of(s)) {
    btVector3 inertia(0, 0, 0);
    float mass = 0.0f;
    if (dynamic) {
      // Bullet treats a mass of zero as static, so a dynamic body gets at least 0.001. An empty
      // compound has no bounds to derive inertia from and leaves it at zero.
      mass = std::max(rigid->get_mass(), 1e-3f);
      if (s.compound->getNumChildShapes() > 0) s.compound->calculateLocalInertia(mass, inertia);
    }
    rb->setMassProps(mass, inertia);
    rb->updateInertiaTensor();
    if (kinematic) {
      if (!s.motion) s.motion = std::make_unique<btDefaultMotionState>();
      // Set before it is attached, because setMotionState copies the state's transform into the
      // body at once.
      s.motion->setWorldTransform(xf);
      rb->setMotionState(s.motion.get());
    } else {
      rb->setMotionState(nullptr);
    }
    rb->setCenterOfMassTransform(xf);
    if (dynamic) {
      // Must come before addRigidBody, which otherwise replaces the body's gravity with the
      // world's and loses the gravity scale.
      rb->setFlags(rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);
      rb->setGravity(to_bt(gravity_ * rigid->get_gravity_scale()));
      rb->setDamping(rigid->get_linear_damp(), rigid->get_angular_damp());
      rb->setFriction(rigid->get_friction());
      rb->setRestitution(rigid->get_bounce());
      // Restores the velocity saved on the node, so a body that was taken out for new shapes or
      // settings carries on moving.
      rb->setLinearVelocity(to_bt(rigid->linear_velocity_));
      rb->setAngularVelocity(to_bt(rigid->angular_velocity_));
    } else {
      rb->setLinearVelocity(btVector3(0, 0, 0));
      rb->setAngularVelocity(btVector3(0, 0, 0));
    }
  } else {
    s.object->setWorldTransform(xf);
  }

  // `in_world` stays false here, and the later stages skip the object until a rebuild gives it a
  // shape.
  if (s.compound->getNumChildShapes() == 0) return;  // nothing to collide with yet
  int group = static_cast<int>(obj->get_collision_layer());
  int mask = static_cast<int>(obj->get_collision_mask());
  if (auto* rb = rigid_of(s))
    W.addRigidBody(rb, group, mask);
  else
    W.addCollisionObject(s.object.get(), group, mask);
  s.in_world = true;
  if (kinematic) {
    // A kinematic body must stay awake, or Bullet stops working out its velocity and it no longer
    // carries what rests on it.
    s.object->forceActivationState(DISABLE_DEACTIVATION);
  } else if (dynamic) {
    // The forced call is needed because the ordinary setter does not leave DISABLE_DEACTIVATION,
    // so a body that may sleep again would stay awake. It runs after adding, which can itself
    // change the state.
    if (!rigid->is_able_to_sleep())
      s.object->forceActivationState(DISABLE_DEACTIVATION);
    else if (rigid->want_sleep_)
      s.object->forceActivationState(ISLAND_SLEEPING);
    else
      s.object->forceActivationState(ACTIVE_TAG);
  }
}

// Pushes `s.rigid` to Bullet; flush must have refreshed it from the node first.
void PhysicsWorld::apply_transform(CollisionObject3D* obj, bool teleport) {
  ObjectState& s = obj->physics_state();
  s.synced_version = obj->transform_version();
  if (!s.object) return;
  btTransform xf = to_bt(s.rigid);
  s.object->setWorldTransform(xf);
  if (auto* rb = rigid_of(s)) {
    if (s.motion && rb->isKinematicObject()) {
      // Bullet derives the platform's velocity from the last step's transform to this one.
      s.motion->setWorldTransform(xf);
      // With both ends of the interval equal, a jump made outside a step yields no velocity and
      // does not fling bodies that touch it.
      if (teleport) rb->setInterpolationWorldTransform(xf);
    } else {
      rb->setCenterOfMassTransform(xf);
      // A sleeping body moved by code would otherwise hang at its new place.
      if (!rb->isStaticOrKinematicObject()) rb->activate(true);
    }
  }
  // Queries search the broadphase boxes, so a stale box would hide the object at its new position
  // until the next step.
  if (s.in_world) impl_->world.updateSingleAabb(s.object.get());
}

// Works by comparing versions, so an unchanged object costs only the checks. The order for each
// object is fixed: refresh scale and rigid transform, rebuild or reconfigure with them, then move
// the Bullet object.
void PhysicsWorld::flush(bool physics_step) {
  for (CollisionObject3D* obj : objects_) {
    ObjectState& s = obj->physics_state();
    // The loop below looks only at parts already recorded, so a newly added child is caught
    // through this flag alone.
    bool rebuild = s.parts_list_dirty;
    // Reading a global transform version walks the node's ancestors: read the body's once.
    const std::uint64_t version = obj->transform_version();
    if (!rebuild) {
      const std::uint64_t body_version = version;
      for (const ShapePart& p : s.parts) {
        CollisionShape3D* cs = p.node.get();
        if (!cs || cs->get_parent() != obj || cs->get_shape() != p.shape || cs->config_version() != p.node_config ||
            (p.shape && p.shape->version() != p.shape_version) ||
            cs->transform_version() - body_version != p.local_version) {
          rebuild = true;
          break;
        }
      }
    }
    bool moved = version != s.synced_version;
    if (moved && !physics_step && s.in_world) {
      // A platform synced to physics moves with the step, not when a query looks.
      if (auto* a = dynamic_cast<AnimatableBody3D*>(obj); a && a->is_sync_to_physics()) moved = false;
    }
    if (moved) {
      RigidAndScale rs = split_scale(obj->get_global_transform());
      // The scale is baked into the geometry, so a change of more than 0.00001 on any axis needs
      // new shapes. Plain movement and rotation do not.
      if (glm::any(glm::greaterThan(glm::abs(rs.scale - s.scale), Vec3(1e-5f)))) rebuild = true;
      s.scale = rs.scale;
      s.rigid = rs.rigid;
    }
    // rebuild_shapes ends with reconfigure, so a dirty configuration is covered by either branch.
    if (rebuild)
      rebuild_shapes(obj);
    else if (s.config_dirty)
      reconfigure(obj);
    if (moved) apply_transform(obj, !physics_step);
  }
}

// Copies the simulated transforms back to the nodes. Frozen bodies are skipped, as their nodes
// drive Bullet and not the other way round.
void PhysicsWorld::sync_rigid_bodies() {
  std::vector<std::pair<Ref<RigidBody3D>, bool>> sleep_changes;
  for (CollisionObject3D* obj : objects_) {
    auto* r = dynamic_cast<RigidBody3D*>(obj);
    if (!r || !r->is_dynamic()) continue;
    ObjectState& s = obj->physics_state();
    btRigidBody* rb = rigid_of(s);
    if (!rb || !s.in_world) continue;
    bool sleeping = rb->getActivationState() == ISLAND_SLEEPING;
    if (sleeping != r->was_sleeping_) {
      r->was_sleeping_ = sleeping;
      // Kept in line with the real state, so a later reconfigure puts a sleeping body back to
      // sleep.
      r->want_sleep_ = sleeping;
      sleep_changes.emplace_back(r, sleeping);
    }
    if (sleeping) continue;
    s.rigid = from_bt(rb->getWorldTransform());
    Transform3D t = s.rigid;
    // Bullet returns rotation and position only; without this the node would lose its scale.
    t.basis = t.basis * basis_from_scale(s.scale);
    obj->set_global_transform(t);
    // Marks the write as already known. Otherwise the next flush would take it for a move by code
    // and activate the body, which resets its sleep timer on every step.
    s.synced_version = obj->transform_version();
  }
  for (auto& [r, sleeping] : sleep_changes)
    if (r) r->sleeping_state_changed.emit(sleeping);
}

// Compares each area's present overlaps with those of the last step and reports the difference.
// Only the area's mask is matched against the body's layer, and areas do not detect one another.
void PhysicsWorld::update_areas() {
  struct Event {
    Ref<Area3D> area;
    Ref<CollisionObject3D> body;
    bool entered;
  };
  std::vector<Event> events;
  for (CollisionObject3D* obj : objects_) {
    if (!obj->is_area()) continue;
    auto* area = static_cast<Area3D*>(obj);
    ObjectState& s = obj->physics_state();
    std::vector<Ref<CollisionObject3D>> now;
    // With monitoring off or no shapes the list stays empty, so everything that was inside is
    // reported as having left.
    if (area->is_monitoring() && s.in_world) {
      Filter f;
      f.mask = obj->get_collision_mask();
      f.self = obj->get_instance_id();
      ContactCollector cc(s.object.get(), f);
      impl_->world.contactTest(s.object.get(), cc);
      for (const Contact& c : cc.contacts)
        if (c.other && std::find(now.begin(), now.end(), Ref<CollisionObject3D>(c.other)) == now.end())
          now.emplace_back(c.other);
    }
    for (auto& r : now)
      if (std::find(s.overlaps.begin(), s.overlaps.end(), r) == s.overlaps.end()) events.push_back({area, r, true});
    // Bodies destroyed since the last step are dropped without an event, as there is nothing left
    // to pass to the handler.
    for (auto& r : s.overlaps)
      if (r.valid() && std::find(now.begin(), now.end(), r) == now.end()) events.push_back({area, r, false});
    s.overlaps = std::move(now);
  }
  for (auto& e : events) {
    // A handler run earlier in this loop may have destroyed either side.
    if (!e.area || !e.body) continue;
    (e.entered ? e.area->body_entered : e.area->body_exited).emit(e.body.get());
  }
}

void PhysicsWorld::step(double dt) {
  flush(true);
  // Zero substeps makes Bullet advance by exactly `dt` in a single step, with no accumulator of
  // its own; the tree already supplies fixed steps.
  impl_->world.stepSimulation(static_cast<btScalar>(dt), 0);
  sync_rigid_bodies();
  update_areas();
}

// --- queries ---------------------------------------------------------------------------------

std::optional<RayResult> PhysicsWorld::intersect_ray(const RayQuery& q) {
  flush();
  Filter f;
  f.mask = q.collision_mask;
  f.exclude = &q.exclude;
  f.bodies = q.collide_with_bodies;
  f.areas = q.collide_with_areas;
  btVector3 a = to_bt(q.from), b = to_bt(q.to);
  // Shorter than one millionth of a unit, the ray has no usable direction.
  if ((b - a).length2() < 1e-12f) return std::nullopt;
  RayCallback cb(a, b, f);
  // Affects triangle shapes only; convex shapes have no back faces to filter.
  if (!q.hit_back_faces) cb.m_flags |= btTriangleRaycastCallback::kF_FilterBackfaces;
  impl_->world.rayTest(a, b, cb);
  if (!cb.hasHit()) return std::nullopt;
  RayResult r;
  r.position = from_bt(cb.m_hitPointWorld);
  r.normal = glm::normalize(from_bt(cb.m_hitNormalWorld));
  r.collider = owner_of(cb.m_collisionObject);
  r.collider_id = r.collider ? r.collider->get_instance_id() : 0;
  return r;
}

namespace {
Filter query_filter(const ShapeQuery& q) {
  Filter f;
  f.mask = q.collision_mask;
  f.exclude = &q.exclude;
  f.bodies = q.collide_with_bodies;
  f.areas = q.collide_with_areas;
  return f;
}

// Keeps the order of first contact and turns many contact points into one entry per object.
void add_unique(std::vector<ShapeResult>& out, CollisionObject3D* c) {
  if (!c) return;
  for (auto& r : out)
    if (r.collider == c) return;
  out.push_back({c, c->get_instance_id()});
}
}  // namespace

std::vector<ShapeResult> PhysicsWorld::intersect_shape(const ShapeQuery& q, int max_results) {
  std::vector<ShapeResult> out;
  if (!q.shape || max_results <= 0) return out;
  flush();
  RigidAndScale rs = split_scale(q.transform);
  ShapeInstance inst = q.shape->make_instance(rs.scale);
  if (!inst) return out;
  ShapeInstance grown;
  // Left empty when there is no margin, and the original shape is used instead.
  if (q.margin > 0.0f) grown = inflate(inst.shape, q.margin);
  btCollisionObject tmp;
  tmp.setCollisionShape(grown ? grown.shape : inst.shape);
  tmp.setWorldTransform(to_bt(rs.rigid));
  ContactCollector cc(&tmp, query_filter(q));
  impl_->world.contactTest(&tmp, cc);
  for (const Contact& c : cc.contacts) {
    add_unique(out, c.other);
    // Limits the answer, not the work: contactTest has already visited everything. Contacts are
    // not sorted, so which objects remain under the limit does not depend on distance or depth.
    if (static_cast<int>(out.size()) >= max_results) break;
  }
  return out;
}

// Sweeps first, then refines the hit by overlap tests. The default result of 1 and 1 also covers a
// missing or concave shape and a motion too short to sweep.
MotionCast PhysicsWorld::cast_motion(const ShapeQuery& q) {
  if (!q.shape) return {};
  if (!q.shape->is_convex()) {
    ENG_WARN("cast_motion needs a convex shape");
    return {};
  }
  flush();
  RigidAndScale rs = split_scale(q.transform);
  ShapeInstance inst = q.shape->make_instance(rs.scale);
  if (!inst) return {};
  ShapeInstance grown;
  if (q.margin > 0.0f) grown = inflate(inst.shape, q.margin);
  btCollisionShape* shape = grown ? grown.shape : inst.shape;
  Filter f = query_filter(q);
  btTransform start = to_bt(rs.rigid);
  // Checked before the length, so a shape that starts inside something reports 0 and 0 even with
  // no motion.
  if (impl_->overlaps(shape, start, f)) return {0.0f, 0.0f};
  float len = glm::length(q.motion);
  if (len < 1e-7f) return {};
  btTransform end = start;
  end.setOrigin(start.getOrigin() + to_bt(q.motion));
  SweepCallback cb(start.getOrigin(), end.getOrigin(), f);
  impl_->world.convexSweepTest(static_cast<btConvexShape*>(shape), start, end, cb);
  if (!cb.hasHit()) return {};
  float t = cb.m_closestHitFraction;
  auto at = [&](float frac) {
    btTransform x = start;
    x.setOrigin(start.getOrigin() + to_bt(q.motion * frac));
    return x;
  };
  // The sweep lands within a millimetre or so of contact; bisect to the touching point.
  float step = 0.005f / len;
  // `step` is 0.005 units expressed as a fraction of the motion. For a motion of 2 it is 0.0025,
  // so a hit at 0.5 is searched between 0.4975 and 0.5025.
  float hi = std::min(1.0f, t + step);
  // No overlap even just past the hit leaves nothing to bisect, so the sweep's own fraction is the
  // safe one.
  if (!impl_->overlaps(shape, at(hi), f)) return {t, hi};
  float lo = std::max(0.0f, t - step);
  // The bisection needs a clear lower end, and the start is known to be clear.
  if (impl_->overlaps(shape, at(lo), f)) lo = 0.0f;
  // Each round keeps `lo` clear and `hi` overlapping. Twelve halvings divide the range by 4096, so
  // a width of 0.005 ends near 0.0000012 of the motion.
  for (int i = 0; i < 12; ++i) {
    float mid = 0.5f * (lo + hi);
    (impl_->overlaps(shape, at(mid), f) ? hi : lo) = mid;
  }
  return {lo, hi};
}

std::vector<ShapeResult> PhysicsWorld::intersect_point(const PointQuery& q, int max_results) {
  std::vector<ShapeResult> out;
  if (max_results <= 0) return out;
  flush();
  Filter f;
  f.mask = q.collision_mask;
  f.exclude = &q.exclude;
  f.bodies = q.collide_with_bodies;
  f.areas = q.collide_with_areas;
  // A point has no volume to test, so a tiny sphere stands for it. Points up to 0.0005 outside a
  // surface therefore count as inside.
  btSphereShape probe(0.0005f);
  btCollisionObject tmp;
  tmp.setCollisionShape(&probe);
  tmp.setWorldTransform(btTransform(btMatrix3x3::getIdentity(), to_bt(q.position)));
  ContactCollector cc(&tmp, f);
  impl_->world.contactTest(&tmp, cc);
  for (const Contact& c : cc.contacts) {
    add_unique(out, c.other);
    if (static_cast<int>(out.size()) >= max_results) break;
  }
  return out;
}

// Recovers from overlap, sweeps, then backs off from the hit. The node is not moved; the caller
// applies `travel`, which includes the recovery, while `remainder` counts only the requested
// motion.
MotionResult PhysicsWorld::body_test_motion(CollisionObject3D& body, const Transform3D& from, const Vec3& motion,
                                            float margin) {
  flush();
  MotionResult result;
  result.remainder = motion;
  ObjectState& s = body.physics_state();
  RigidAndScale rs = split_scale(from);
  margin = std::max(margin, 0.0f);

  Filter f;
  f.mask = body.get_collision_mask();
  f.self = body.get_instance_id();

  std::vector<ShapePart*> parts;
  // The sweep accepts convex shapes only. A body left with none is not stopped by anything and
  // gets the whole motion.
  for (ShapePart& p : s.parts)
    if (p.inst && p.inst.shape->isConvex()) parts.push_back(&p);
  if (parts.empty()) {
    result.travel = motion;
    result.remainder = Vec3(0.0f);
    return result;
  }
  auto part_xf = [&](const ShapePart& p, const Vec3& origin) {
    // The parts were built with the body's own scale, so only the rotation and position of `from`
    // are used.
    return to_bt(Transform3D(rs.rigid.basis, origin) * p.local);
  };

  // 1. Out of anything nearer than the margin, pushing along the contact normals.
  Vec3 recover(0.0f);
  if (margin > 0.0f) {
    for (ShapePart* p : parts)
      if (p->inflated_by != margin) {
        // Cached on the part, since a body usually asks with the same margin each time. A rebuild
        // replaces the parts and so drops the cache.
        p->inflated = inflate(p->inst.shape, margin);
        p->inflated_by = margin;
      }
  }
  // Pushing out of one object can push into another, so contacts are gathered again from the new
  // place, at most four times.
  for (int iter = 0; iter < 4; ++iter) {
    std::vector<Contact> contacts;
    for (ShapePart* p : parts) {
      btCollisionObject tmp;
      tmp.setCollisionShape(margin > 0.0f ? p->inflated.shape : p->inst.shape);
      tmp.setWorldTransform(part_xf(*p, rs.rigid.origin + recover));
      ContactCollector cc(&tmp, f);
      impl_->world.contactTest(&tmp, cc);
      contacts.insert(contacts.end(), cc.contacts.begin(), cc.contacts.end());
    }
    std::sort(contacts.begin(), contacts.end(), [](const Contact& a, const Contact& b) { return a.depth > b.depth; });
    Vec3 push(0.0f);
    for (const Contact& c : contacts) {
      if (c.depth < 1e-5f) continue;
      // Only the depth not yet covered by earlier pushes is added. Two floor contacts of 0.02 and
      // 0.015 with the same normal push 0.02 in total, not 0.035, while a wall at right angles
      // still gets its full depth.
      float need = c.depth - glm::dot(push, c.normal);
      if (need > 0.0f) push += c.normal * need;
    }
    if (glm::length(push) < 1e-6f) break;
    recover += push;
  }
  result.travel = recover;

  // 2. Sweep the shapes along the motion; stop `margin` short of the first obstacle.
  float len = glm::length(motion);
  // The recovery is kept in `travel`, but `collided` stays false, because nothing stopped a
  // motion.
  if (len < 1e-7f) {
    result.remainder = Vec3(0.0f);
    return result;
  }
  Vec3 dir = motion / len;
  float best = 1.0f;
  bool hit = false;
  for (ShapePart* p : parts) {
    btTransform a = part_xf(*p, rs.rigid.origin + recover);
    btTransform b = a;
    b.setOrigin(a.getOrigin() + to_bt(motion));
    SweepCallback cb(a.getOrigin(), b.getOrigin(), f);
    impl_->world.convexSweepTest(static_cast<btConvexShape*>(p->inst.shape), a, b, cb);
    // The parts are swept separately and the nearest hit wins, so normal, position and collider
    // come from the same obstacle.
    if (cb.hasHit() && cb.m_closestHitFraction < best) {
      best = cb.m_closestHitFraction;
      hit = true;
      result.position = from_bt(cb.m_hitPointWorld);
      result.normal = glm::normalize(from_bt(cb.m_hitNormalWorld));
      result.collider = owner_of(cb.m_hitCollisionObject);
    }
  }
  if (!hit) {
    result.travel += motion;
    result.remainder = Vec3(0.0f);
    return result;
  }
  float dist = best * len;
  // Backing off along the motion by margin / cos keeps `margin` between the surfaces; very
  // shallow hits back off less, or a glancing slide would stall.
  float cos_in = std::fabs(glm::dot(result.normal, dir));
  // With margin 0.04, a head-on hit backs off 0.04 and a cosine of 0.5 backs off 0.08. At 0.1 the
  // floor of 0.25 gives 0.16 instead of 0.4.
  float back = margin / std::max(cos_in, 0.25f);
  // Clamped so that a hit nearer than the back-off means no advance, not a step backwards.
  float safe = std::max(0.0f, dist - back);
  result.travel += dir * safe;
  result.remainder = motion - dir * safe;
  result.collided = true;
  result.collider_id = result.collider ? result.collider->get_instance_id() : 0;
  // Both fractions refer to the requested motion without the recovery. For a length of 2, a hit at
  // distance 1 and a back-off of 0.08, safe is 0.46 and unsafe 0.5.
  result.safe_fraction = safe / len;
  result.unsafe_fraction = best;
  return result;
}

}  // namespace eng
