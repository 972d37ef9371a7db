#pragma once
// The item and look thumbnail service: a request for (look, category, item id) sets the picture
// of an image control, from a packaged image when the game ships one, else from the memory cache
// shared by every service node, else from a picture cached on disk, else by photographing a
// character off screen (then cached in memory and on disk). Every screen with item cards makes
// its own node; the memory cache outlives them all.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/node.h"
#include "engine/core/task.h"
#include "engine/core/transform.h"
#include "engine/render/image.h"

namespace eng {
class Texture;
class TextureRect;
}  // namespace eng

class Thumbs : public eng::Node {
 public:
  using Json = nlohmann::json;
  using TexturePtr = std::shared_ptr<eng::Texture>;

  Thumbs() : eng::Node("Thumbs") {}
  ~Thumbs() override;

  static constexpr int SIZE = 256;
  static constexpr const char* PAKET = "assets/kucuk/";
  static constexpr const char* DISK = "thumbs/";
  static constexpr std::size_t LRU_MAX = 72;
  static constexpr std::uint64_t BUTCE_USEC = 4000;
  // The categories whose pictures depend on the hair colour; the store passes its preview look
  // for these and the profile's look for the others.
  static inline const std::vector<std::string> RENKLI{"sac", "sakal"};

  // Sets target's picture now or later; `first` puts a render at the front of the queue.
  void request(const Json& look, const std::string& cat, const std::string& id, eng::TextureRect* target,
               bool first = false);
  // Empties the shared memory cache.
  static void bosalt();

  // --- names made from a request --------------------------------------------------------------
  static std::string variant(const Json& look);
  static int _renk(const Json& v);
  static std::string renk_stili(const Json& look);
  // The packaged picture's path under PAKET, "" when the request names no item of the catalog
  // (such a request must not reach the file system with its text).
  static std::string paket_yolu(const Json& look, const std::string& cat, const std::string& id);
  static Json temel_gorunus(const std::string& variant);
  static Json cekim_gorunusu(const Json& look, const std::string& cat, const std::string& id);
  // The shooting look with the requested item put in.
  static Json _giyinik(const Json& b, const std::string& cat, const std::string& id);
  // The look the model is built from: the shooting look with the item, made valid.
  static Json _model_gorunusu(const Json& b, const std::string& cat, const std::string& id);
  static std::string key(const Json& b, const std::string& cat, const std::string& id);
  // The disk file of a render key. The build's version is part of the hashed text, so a build
  // that draws an item differently does not show the old build's picture.
  static std::string _disk_yolu(const std::string& render_key);

  // --- the shared memory cache ----------------------------------------------------------------
  static std::map<std::string, TexturePtr> _bellek;
  static std::vector<std::string> _sira;  // oldest first
  static void _remember(const std::string& k, TexturePtr pic);
  static TexturePtr _bellekte(const std::string& k);
  static void _yenile(const std::string& k);

  // --- per node -----------------------------------------------------------------------------------
  struct Is {
    std::string key;
    Json look;
    std::string cat, id;
    eng::Ref<eng::TextureRect> target;
  };
  std::deque<Is> _kuyruk;
  bool _busy = false;
  // Packaged path -> controls waiting for its background load, in the order the loads began.
  std::vector<std::pair<std::string, std::vector<eng::Ref<eng::TextureRect>>>> _yukleniyor;

  // Where the last request was answered from: "paket", "bellek", "disk" or "cizim" (queued for a
  // render); the driver and tests read it.
  std::string son_kaynak;
  // Renders made by this node, and the folder packaged paths are looked up in (tests point it
  // at a fixture folder).
  int cizim_sayisi = 0;
  static inline std::string paket_kok = PAKET;
  static std::optional<std::string> _paket_dosyasi(const std::string& rel);

  void _poll();
  eng::Task<void> _run(std::uint64_t nesil);
  // Photographs b with the item; nothing when the picture could not be read back.
  virtual eng::Task<std::optional<eng::Image>> _render(Json b, std::string cat, std::string id);

  struct Kamera {
    eng::Vec3 at, hedef;
    float fov;
  };
  static Kamera kamera(const std::string& cat, const std::string& id);
  static float donus(const std::string& cat, const std::string& id);

 protected:
  void _enter_tree() override;
  void _exit_tree() override;
  void _process(double delta) override;

 private:
  void _set(eng::TextureRect* t, const TexturePtr& pic);
  std::uint64_t _nesil = 0;  // bumped when the node leaves the tree: a loop of an older visit stops
};
