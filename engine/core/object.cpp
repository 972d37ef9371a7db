#include "engine/core/object.h"

#include <unordered_map>

namespace eng {
namespace {
// Objects live on the main thread, except for resources a worker may build; the registry is
// guarded so a worker-made object does not corrupt it.
struct Registry {
  std::unordered_map<ObjectId, Object*> objects;
  ObjectId next = 1;
};
Registry& registry() {
  static Registry r;
  return r;
}
}  // namespace
}  // namespace eng

#include <mutex>

namespace eng {
namespace {
std::mutex& registry_mutex() {
  static std::mutex m;
  return m;
}
}  // namespace

Object::Object() : alive_(std::make_shared<char>(0)) {
  std::lock_guard lock(registry_mutex());
  id_ = registry().next++;
  registry().objects.emplace(id_, this);
}

Object::~Object() {
  alive_.reset();
  std::lock_guard lock(registry_mutex());
  registry().objects.erase(id_);
}

Object* Object::from_id(ObjectId id) {
  std::lock_guard lock(registry_mutex());
  auto it = registry().objects.find(id);
  return it == registry().objects.end() ? nullptr : it->second;
}

std::size_t Object::live_count() {
  std::lock_guard lock(registry_mutex());
  return registry().objects.size();
}

}  // namespace eng
