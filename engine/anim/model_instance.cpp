// Instancing an ImportedModel into nodes, and the import cache.
#include <filesystem>
#include <future>
#include <mutex>
#include <sstream>
#include <unordered_map>

#include "engine/anim/imported_mesh_node.h"
#include "engine/anim/model_import.h"
#include "engine/core/log.h"

namespace eng {

// Linear search, so the first of several nodes with the same name wins; -1 means no match.
int ImportedModel::find_node(const std::string& name) const {
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].name == name) return static_cast<int>(i);
  return -1;
}

int ImportedModel::find_bone(const std::string& name) const {
  for (std::size_t i = 0; i < bones.size(); ++i)
    if (bones[i].name == name) return static_cast<int>(i);
  return -1;
}

std::shared_ptr<Animation> ImportedModel::find_clip(const std::string& name) const {
  for (auto& c : clips)
    if (c->name == name) return c;
  return nullptr;
}

std::shared_ptr<AnimationLibrary> ImportedModel::make_library() const {
  auto lib = std::make_shared<AnimationLibrary>();
  for (auto& c : clips) lib->add_animation(c->name, c);
  return lib;
}

namespace {

// The path from node `from` to node `to` ("..", "../Other/Child"), both indices into `nodes`.
std::string relative_path(const std::vector<ImportedNode>& nodes, int from, int to) {
  // Both chains run from the node up to its root, so shared ancestors sit at the back. With root 0
  // and its children 1 (Rig) and 2 (Body), going from 2 to 1 gives {2, 0} and {1, 0}; dropping 0
  // leaves one step up and one down, "../Rig". A node to itself leaves nothing and yields ".".
  std::vector<int> up_from, up_to;
  for (int x = from; x >= 0; x = nodes[x].parent) up_from.push_back(x);
  for (int x = to; x >= 0; x = nodes[x].parent) up_to.push_back(x);
  // Strip the shared ancestors from the root down.
  while (!up_from.empty() && !up_to.empty() && up_from.back() == up_to.back()) {
    up_from.pop_back();
    up_to.pop_back();
  }
  std::string p;
  for (std::size_t i = 0; i < up_from.size(); ++i) p += p.empty() ? ".." : "/..";
  for (auto it = up_to.rbegin(); it != up_to.rend(); ++it) p += (p.empty() ? "" : "/") + nodes[*it].name;
  return p.empty() ? "." : p;
}

}  // namespace

// Node 0 becomes the root as a plain Node3D whatever its kind; the other nodes are built in index
// order and hung under it. The caller owns the returned tree.
std::unique_ptr<Node3D> ImportedModel::instantiate() const {
  if (nodes.empty()) return nullptr;
  auto root = std::make_unique<Node3D>(nodes[0].name);
  root->set_transform(nodes[0].transform);
  std::vector<Node3D*> made(nodes.size(), nullptr);
  made[0] = root.get();
  for (std::size_t i = 1; i < nodes.size(); ++i) {
    const ImportedNode& in = nodes[i];
    std::unique_ptr<Node3D> n;
    switch (in.kind) {
      case ImportedNode::Kind::SKELETON: {
        auto s = std::make_unique<Skeleton3D>(in.name);
        // Parent indices are passed on unchanged, so they hold only while each bone lands at its
        // own position in `bones`. That needs names that are non-empty and unique, since add_bone
        // refuses others.
        for (const ImportedBone& b : bones) s->add_bone(b.name, b.parent, b.rest);
        s->set_unique_name_in_owner(true);
        n = std::move(s);
        break;
      }
      case ImportedNode::Kind::MESH: {
        auto m = std::make_unique<ImportedMeshInstance3D>(in.name);
        if (in.mesh >= 0 && in.mesh < static_cast<int>(meshes.size())) {
          m->set_mesh(meshes[in.mesh].mesh);
          m->set_skin(meshes[in.mesh].skin);
        }
        // Worked out from the imported indices, because the new node is not in the tree yet.
        m->set_skeleton_path(skeleton_node >= 0 ? relative_path(nodes, int(i), skeleton_node) : std::string());
        n = std::move(m);
        break;
      }
      case ImportedNode::Kind::BONE_ATTACHMENT: {
        auto a = std::make_unique<BoneAttachment3D>();
        a->set_name(in.name);
        a->set_bone_name(in.bone);
        n = std::move(a);
        break;
      }
      case ImportedNode::Kind::NODE:
        n = std::make_unique<Node3D>(in.name);
        break;
    }
    n->set_transform(in.transform);
    n->set_owner(root.get());
    // A parent has to come earlier in the list to exist already. Node 5 naming parent 7 goes under
    // the root, as made[7] is still null.
    Node3D* parent = in.parent >= 0 && in.parent < static_cast<int>(i) ? made[in.parent] : root.get();
    made[i] = parent->add_child(std::move(n));
  }
  if (!clips.empty()) {
    auto* player = root->make_child<AnimationPlayer>();
    player->add_animation_library("", make_library());
    player->set_owner(root.get());
  }
  return root;
}

// --- the cache ------------------------------------------------------------------------------------

namespace {

using ModelFuture = std::shared_future<std::shared_ptr<const ImportedModel>>;

// Entries hold futures rather than models, so a key is visible to other threads while its import
// still runs. The mutex guards both the map and next_id.
struct ModelCache {
  struct Entry {
    ModelFuture result;
    // Tells apart two imports of the same key when the cache was cleared between them.
    std::uint64_t id;
  };
  std::mutex mu;
  std::unordered_map<std::string, Entry> entries;
  std::uint64_t next_id = 1;
};

ModelCache& cache() {
  static ModelCache c;
  return c;
}

std::string cache_key(const std::string& path, const ModelImportOptions& o) {
  std::error_code ec;
  // Normalising lets "a/../m.glb" and "m.glb" share an entry. If the absolute path cannot be
  // found, the path as given is used.
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  std::ostringstream k;
  k << (ec ? path : p.lexically_normal().string()) << '\n'
    << o.skeleton_name << '\n'
    << o.root_name << '\n'
    << o.generate_lods << o.load_textures << '\n'
    << o.scale;
  return k.str();
}

}  // namespace

std::shared_ptr<const ImportedModel> load_model(const std::string& path, const ModelImportOptions& options) {
  const std::string key = cache_key(path, options);
  ModelCache& c = cache();
  // Fulfilled only by the thread that inserts the entry; for the others it goes unused.
  std::promise<std::shared_ptr<const ImportedModel>> promise;
  ModelFuture result;
  std::uint64_t id = 0;
  {
    // Lookup and insertion share one lock, so two threads cannot both start the same import. The
    // import itself runs outside it and does not hold up other keys.
    std::lock_guard<std::mutex> lock(c.mu);
    auto it = c.entries.find(key);
    if (it != c.entries.end()) {
      result = it->second.result;
    } else {
      result = promise.get_future().share();
      id = c.next_id++;
      c.entries.emplace(key, ModelCache::Entry{result, id});
    }
  }
  // Another thread imports (or has imported) this key: share its result.
  if (id == 0) return result.get();

  // Stays null if the import throws; the exception ends here, and waiting threads receive null
  // instead of an exception.
  std::shared_ptr<const ImportedModel> model;
  try {
    model = import_model(path, options);
  } catch (...) {
    ENG_WARN("model: cannot import {}", path);
  }
  // The value is set before a failed entry is erased, so threads already waiting are released in
  // either case.
  promise.set_value(model);
  if (!model) {
    // Failures are not kept: the file may appear or be fixed later.
    std::lock_guard<std::mutex> lock(c.mu);
    auto it = c.entries.find(key);
    // If import 4 fails after the cache was cleared and import 5 has taken the key, the id differs
    // and the newer entry stays.
    if (it != c.entries.end() && it->second.id == id) c.entries.erase(it);
  }
  return model;
}

std::unique_ptr<Node3D> instantiate_model(const std::string& path, const ModelImportOptions& options) {
  auto model = load_model(path, options);
  return model ? model->instantiate() : nullptr;
}

// Models in use live on through their shared pointers, and imports under way still deliver to
// those waiting on them.
void clear_model_cache() {
  std::lock_guard<std::mutex> lock(cache().mu);
  cache().entries.clear();
}

// Imports still running are counted too.
std::size_t model_cache_size() {
  std::lock_guard<std::mutex> lock(cache().mu);
  return cache().entries.size();
}

}  // namespace eng
