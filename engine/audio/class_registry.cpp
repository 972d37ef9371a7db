/*
 * Keeps one process-wide map from class name to factory, guarded by a mutex, so code can ask for a
 * native class by string and get null when it is absent. Each call reaches the map through
 * `registry()`, which builds it with the two Opus classes on first use; later registrations add to
 * it or replace entries.
 */
#include "engine/audio/class_registry.h"

#include <map>
#include <mutex>

#include "engine/audio/opus_codec.h"

namespace eng {

namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, ClassRegistry::Factory> classes;
  Registry() {
    // Built in here (not by static objects elsewhere) so a static link cannot drop them.
    classes["VeskOpusKodlayici"] = [] { return std::make_shared<VeskOpusKodlayici>(); };
    classes["VeskOpusCozucu"] = [] { return std::make_shared<VeskOpusCozucu>(); };
  }
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

bool ClassRegistry::has(const std::string& name) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  return r.classes.count(name) > 0;
}

std::shared_ptr<NativeObject> ClassRegistry::create(const std::string& name) {
  // The factory is copied under the lock but called after its release. It may therefore use the
  // registry itself, which would deadlock on the non-recursive mutex otherwise.
  Factory f;
  {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.classes.find(name);
    if (it == r.classes.end()) return nullptr;
    f = it->second;
  }
  return f ? f() : nullptr;
}

void ClassRegistry::register_class(const std::string& name, Factory factory) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.classes[name] = std::move(factory);
}

void ClassRegistry::unregister_class(const std::string& name) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.classes.erase(name);
}

std::vector<std::string> ClassRegistry::class_names() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  std::vector<std::string> out;
  for (auto& [k, v] : r.classes) out.push_back(k);
  return out;
}

}  // namespace eng
