// The thumbnail service: its names for a request, the shared memory cache, packaged pictures
// loaded in the background, the disk cache and the render queue, with the photograph itself
// stubbed where the case is about the caches.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/worker_pool.h"
#include "engine/os/os.h"
#include "engine/render/texture.h"
#include "engine/ui/basic_controls.h"
#include "scripts/avatar/thumbs.h"
#include "tests/scripts/ui_fixture.h"

namespace volkaro::test {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// Photographs nothing: a plain picture after `kare` frames, every shot noted.
class StubThumbs : public Thumbs {
 public:
  // One noted shot: the category, the id and the look that reached the render, so a case can check
  // both which pictures were asked for and what the model would have been dressed in.
  struct Cekim {
    std::string cat, id;
    Json look;
  };
  // Filled at the start of a render, before its first wait, so the order here is the order in
  // which renders began and a render cut off halfway still counts.
  std::vector<Cekim> cekimler;
  // Raising it keeps a render busy over several frames, which lets a case queue more requests or
  // take the node away while one is still running.
  int kare = 1;
  // The 8x8 result differs in size from the 4x4 packaged pictures, so a width of 8 read back from
  // disk can have come from this render alone.
  eng::Task<std::optional<eng::Image>> _render(Json b, std::string cat, std::string id) override {
    cekimler.push_back({cat, id, b});
    for (int i = 0; i < kare; ++i) co_await eng::next_frame();
    co_return eng::Image(8, 8, eng::Color(0.9f, 0.3f, 0.1f, 1));
  }
};

// The memory cache and the packaged root are static members of Thumbs and outlive a node, so both
// SetUp and TearDown put them back; otherwise one case would be answered from pictures another had
// stored.
struct ThumbsTest : UiFixture {
  StubThumbs* t = nullptr;
  // Owns the controls outside the tree. Each sits behind its own pointer, so the raw addresses
  // handed out by kontrol() stay valid while the vector grows.
  std::vector<std::unique_ptr<eng::TextureRect>> kontroller;
  // Temporary folder that stands in for the packaged root; it ends in a slash because relative
  // names are appended to it directly.
  std::string paket;

  void SetUp() override {
    UiFixture::SetUp();
    Thumbs::bosalt();
    paket = make_temp_dir("kucuk") + "/";
    // Requests still name their pictures under PAKET; only the place the files are read from moves
    // to the temporary folder.
    Thumbs::paket_kok = paket;
    t = tree.get_root()->add_child(std::make_unique<StubThumbs>());
  }
  void TearDown() override {
    Thumbs::paket_kok = Thumbs::PAKET;
    Thumbs::bosalt();
    eng::OS::singleton().reset();
    UiFixture::TearDown();
  }
  eng::TextureRect* kontrol() {
    kontroller.push_back(std::make_unique<eng::TextureRect>());
    return kontroller.back().get();
  }
  // A small packaged picture at the path the request names.
  void paketle(const std::string& yol) {
    // Swaps the PAKET prefix for the temporary folder and keeps the rest of the name. The path
    // must begin with PAKET: the empty path of a request outside the catalog would make substr
    // throw.
    const std::string f = paket + yol.substr(std::string(Thumbs::PAKET).size());
    fs::create_directories(fs::path(f).parent_path());
    // A failed ASSERT leaves this helper but not the calling test, which then carries on without
    // its file.
    ASSERT_TRUE(eng::Image(4, 4, eng::Color(0.2f, 0.6f, 0.9f, 1)).save_webp(f, 0.9f));
  }
  static Json erkek() { return Thumbs::temel_gorunus("erkek"); }
};

TEST_F(ThumbsTest, NamesOfARequest) {
  // Both looks carry hair colour 2. It turns up in the beard's file name (sakal_keci_2) but not in
  // those of hats or bodies, whose pictures do not vary with it.
  const Json kel_erkek = {{"govde", "erkek"}, {"sac", "kel"}, {"sac_renk", 2}};
  const Json kel_kadin = {{"govde", "kadin"}, {"sac", "kel"}, {"sac_renk", 2}};
  struct Case {
    Json look;
    std::string cat, id, paket;
  } cases[] = {
      // A bald look takes its variant's base hair for the colour's picture.
      {kel_erkek, "sac_renk", "3", "assets/kucuk/erkek/sac_kisa_3.webp"},
      {kel_kadin, "sac_renk", "3", "assets/kucuk/kadin/sac_uzun_duz_3.webp"},
      // "12" clamps to the last of the eight colours.
      {kel_erkek, "sac_renk", "12", "assets/kucuk/erkek/sac_kisa_7.webp"},
      {kel_erkek, "sakal", "keci", "assets/kucuk/erkek/sakal_keci_2.webp"},
      {kel_erkek, "govde", "kadin", "assets/kucuk/govde_kadin.webp"},
      {kel_kadin, "sapka", "kep", "assets/kucuk/kadin/sapka_kep.webp"},
      // Nothing of the catalog: no packaged path at all.
      {kel_erkek, "ten", "x", ""},
      {kel_erkek, "sapka", "../x", ""},
      {kel_erkek, "sac_renk", "../1", ""},
  };
  // An empty expected path means the request has no packaged picture and must be served some other
  // way.
  for (const Case& c : cases) EXPECT_EQ(Thumbs::paket_yolu(c.look, c.cat, c.id), c.paket) << c.cat << " " << c.id;

  // The shooting look and key of a bald colour request.
  const Json b = Thumbs::cekim_gorunusu(kel_erkek, "sac_renk", "12");
  EXPECT_EQ(b["sac"], "kisa");
  EXPECT_EQ(b["sac_renk"], 7);
  // A key is the category, the id as asked and the shooting look as JSON, joined by bars. The id
  // stays "12" here although the look inside already holds the clamped 7.
  const std::string k = Thumbs::key(b, "sac_renk", "12");
  EXPECT_EQ(k.rfind("sac_renk|12|", 0), 0u) << k;
  // Skipping the 12 characters of the prefix must leave pure JSON, or the parse throws.
  EXPECT_EQ(Json::parse(k.substr(std::string("sac_renk|12|").size()))["sac_renk"], 7);
  EXPECT_EQ(Thumbs::cekim_gorunusu(kel_kadin, "sac_renk", "0")["sac"], "uzun_duz");

  // Two players who differ in skin, eyes and outfit share one beard picture.
  const Json a = {{"govde", "erkek"}, {"ten", 0}, {"goz", 3}, {"kiyafet", "mavi"}, {"sac_renk", 4}};
  // Body and hair colour are the two values that match between these looks, so the keys can agree
  // only if the shooting look evens out the rest.
  const Json z = {{"govde", "erkek"}, {"ten", 5}, {"goz", 1}, {"kiyafet", "gri"}, {"sac_renk", 4}};
  const std::string ka = Thumbs::key(Thumbs::cekim_gorunusu(a, "sakal", "keci"), "sakal", "keci");
  EXPECT_EQ(ka, Thumbs::key(Thumbs::cekim_gorunusu(z, "sakal", "keci"), "sakal", "keci"));
  EXPECT_EQ(Thumbs::_disk_yolu(ka), Thumbs::_disk_yolu(Thumbs::key(Thumbs::cekim_gorunusu(z, "sakal", "keci"), "sakal", "keci")));

  // What the model is given is always a valid look: the base look for a category or id of nowhere.
  for (const auto& [cat, id] : {std::pair{"ten", "x"}, {"sapka", "../x"}})
    EXPECT_EQ(Thumbs::_model_gorunusu(erkek(), cat, id), erkek()) << cat << " " << id;
  EXPECT_EQ(Thumbs::_model_gorunusu(erkek(), "sapka", "kep")["sapka"], "kep");
}

TEST_F(ThumbsTest, MemoryCacheDropsTheLongestUnrefreshedAndOnlyPackagedHitsMoveUp) {
  auto pic = [] { return eng::ImageTexture::create(eng::Image(2, 2, eng::Color(1, 1, 1, 1))); };
  // Stores k0 up to LRU_MAX - 1, which fills the cache exactly without dropping anything.
  for (std::size_t i = 0; i < Thumbs::LRU_MAX; ++i) Thumbs::_remember("k" + std::to_string(i), pic());
  EXPECT_EQ(Thumbs::_bellek.size(), Thumbs::LRU_MAX);
  // This name has to be new to the cache. If LRU_MAX grew past 72 the loop would already have
  // stored k72, and k0 would not be pushed out.
  Thumbs::_remember("k72", pic());
  EXPECT_EQ(Thumbs::_bellek.size(), Thumbs::LRU_MAX);
  EXPECT_FALSE(Thumbs::_bellekte("k0"));
  EXPECT_TRUE(Thumbs::_bellekte("k1"));

  // A packaged picture served from memory becomes the newest; a rendered one keeps its place.
  Thumbs::bosalt();
  const Json look = erkek();
  // Packaged pictures are cached under their path and rendered ones under their full key, side by
  // side in one cache.
  const std::string p = Thumbs::paket_yolu(look, "sapka", "kep");
  const std::string k = Thumbs::key(Thumbs::cekim_gorunusu(look, "sapka", "bere"), "sapka", "bere");
  Thumbs::_remember(p, pic());
  Thumbs::_remember(k, pic());
  // The order is now p, k, son, oldest first. The packaged hit below turns it into k, son, p, and
  // the rendered hit after that must leave it so.
  Thumbs::_remember("son", pic());
  t->request(look, "sapka", "kep", kontrol());
  EXPECT_EQ(t->son_kaynak, "bellek");
  EXPECT_EQ(Thumbs::_sira.back(), p);
  t->request(look, "sapka", "bere", kontrol());
  EXPECT_EQ(t->son_kaynak, "bellek");
  EXPECT_EQ(Thumbs::_sira, (std::vector<std::string>{k, "son", p}));
  EXPECT_TRUE(kontroller.back()->get_texture());
  EXPECT_TRUE(t->cekimler.empty());
}

TEST_F(ThumbsTest, ThreeControlsAskingOnePackagedPictureLoadItOnce) {
  const Json look = erkek();
  paketle(Thumbs::paket_yolu(look, "sapka", "kep"));
  eng::TextureRect* a = kontrol();
  eng::TextureRect* b = kontrol();
  eng::TextureRect* c = kontrol();
  for (eng::TextureRect* k : {a, b, c}) t->request(look, "sapka", "kep", k);
  EXPECT_EQ(t->son_kaynak, "paket");
  // Each entry pairs a picture being loaded with the controls waiting for it; the second and third
  // request join the first entry instead of starting a load.
  ASSERT_EQ(t->_yukleniyor.size(), 1u);
  EXPECT_EQ(t->_yukleniyor[0].second.size(), 3u);
  EXPECT_TRUE(t->is_processing());
  const std::string p = Thumbs::paket_yolu(look, "sapka", "kep");
  // The load runs on a worker: give it real time between frames.
  for (int i = 0; i < 400 && !t->_yukleniyor.empty(); ++i) {
    frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(a->get_texture()) << eng::BackgroundLoader::global().error(p);
  // Compares the textures themselves, not their pixels: the three controls share one.
  EXPECT_EQ(a->get_texture(), b->get_texture());
  EXPECT_EQ(a->get_texture(), c->get_texture());
  EXPECT_FALSE(t->is_processing()) << "the poll stops once nothing is loading";
  EXPECT_TRUE(t->cekimler.empty());
}

TEST_F(ThumbsTest, FirstJumpsTheQueueAndEachRenderIsStoredInMemoryAndOnDisk) {
  // With two frames per render, kep is still being drawn while the other requests come in, so they
  // really have to queue.
  t->kare = 2;
  const Json look = erkek();
  for (const char* id : {"kep", "bere", "ponpon"}) t->request(look, "sapka", id, kontrol());
  // The last argument puts the request at the head of the queue. It cannot overtake kep, whose
  // render has already begun, so bandana comes second.
  t->request(look, "sapka", "bandana", kontrol(), true);
  EXPECT_EQ(t->son_kaynak, "cizim");
  for (int i = 0; i < 40 && t->_busy; ++i) frames(1);
  ASSERT_EQ(t->cekimler.size(), 4u);
  std::vector<std::string> order;
  for (const auto& c : t->cekimler) order.push_back(c.id);
  EXPECT_EQ(order, (std::vector<std::string>{"kep", "bandana", "bere", "ponpon"}));
  for (const auto& k : kontroller) EXPECT_TRUE(k->get_texture());
  const std::string disk = Thumbs::_disk_yolu(Thumbs::key(Thumbs::cekim_gorunusu(look, "sapka", "kep"), "sapka", "kep"));
  EXPECT_TRUE(fs::exists(disk));
  EXPECT_EQ(disk.rfind(user + "/thumbs/", 0), 0u) << disk;

  // Again: memory; a fresh cache: the disk.
  t->request(look, "sapka", "kep", kontrol());
  EXPECT_EQ(t->son_kaynak, "bellek");
  // Empties the memory cache but leaves the files, so the next request has to find the picture on
  // disk.
  Thumbs::bosalt();
  t->request(look, "sapka", "kep", kontrol());
  EXPECT_EQ(t->son_kaynak, "disk");
  EXPECT_TRUE(kontroller.back()->get_texture());
  EXPECT_EQ(t->cekimler.size(), 4u);
}

TEST_F(ThumbsTest, DiskFilesThatDoNotDecodeOrComeFromAnotherBuildAreRenderedAgain) {
  const Json look = erkek();
  const std::string k = Thumbs::key(Thumbs::cekim_gorunusu(look, "sapka", "kep"), "sapka", "kep");
  const std::string disk = Thumbs::_disk_yolu(k);
  fs::create_directories(fs::path(disk).parent_path());
  // The temporary stream closes at the end of this statement, so the bad contents are on disk
  // before the request reads them.
  std::ofstream(disk) << "not a picture";
  t->request(look, "sapka", "kep", kontrol());
  EXPECT_EQ(t->son_kaynak, "cizim");
  for (int i = 0; i < 10 && t->_busy; ++i) frames(1);
  auto back = eng::Image::load(disk);
  ASSERT_TRUE(back) << "overwritten with the new picture";
  EXPECT_EQ(back->width(), 8);

  // Another build names another file, so the old picture is not shown.
  eng::OS::singleton().set_overrides({.version = "9.9.9"});
  // The key is unchanged; the running version enters through the disk path.
  EXPECT_NE(Thumbs::_disk_yolu(k), disk);
  // Without this the request would be answered from memory, since the key does not tell builds
  // apart.
  Thumbs::bosalt();
  t->request(look, "sapka", "kep", kontrol());
  EXPECT_EQ(t->son_kaynak, "cizim");
  EXPECT_TRUE(fs::exists(disk)) << "old files are left alone";
}

TEST_F(ThumbsTest, ANodeThatLeftTheTreeMidRenderRendersItsNextRequestWhenBack) {
  t->kare = 3;
  const Json look = erkek();
  eng::TextureRect* first = kontrol();
  t->request(look, "sapka", "kep", first);
  frames(1);
  ASSERT_TRUE(t->_busy);
  // Takes ownership of the node, which keeps it alive outside the tree with its three-frame render
  // unfinished.
  auto held = tree.get_root()->remove_child(t);
  // Longer than the rest of the render, so a result that was going to be stored would have been by
  // now.
  frames(4);
  EXPECT_FALSE(first->get_texture()) << "a render of a node out of the tree stores nothing";
  EXPECT_FALSE(Thumbs::_bellekte(Thumbs::key(Thumbs::cekim_gorunusu(look, "sapka", "kep"), "sapka", "kep")));
  tree.get_root()->add_child(std::move(held));
  eng::TextureRect* next = kontrol();
  t->request(look, "sapka", "bere", next);
  // The new request must get its picture although the node was still marked busy when it was taken
  // out.
  for (int i = 0; i < 20 && !next->get_texture(); ++i) frames(1);
  EXPECT_TRUE(next->get_texture());
  frames(2);
  EXPECT_FALSE(t->_busy);
}

TEST_F(ThumbsTest, ARequestNamingNoCatalogItemNeverOpensAPackagedPath) {
  // Files where an unchecked request would look.
  for (const char* rel : {"erkek/ten_x.webp", "erkek/sapka_../x.webp"}) {
    fs::create_directories(fs::path(paket + rel).parent_path());
    ASSERT_TRUE(eng::Image(4, 4, eng::Color(1, 0, 0, 1)).save_webp(paket + rel, 0.9f));
  }
  const Json look = erkek();
  for (const auto& [cat, id] : {std::pair{"ten", "x"}, {"sapka", "../x"}}) {
    t->request(look, cat, id, kontrol());
    EXPECT_EQ(t->son_kaynak, "cizim") << cat << " " << id;
  }
  EXPECT_TRUE(t->_yukleniyor.empty());
  for (int i = 0; i < 20 && t->_busy; ++i) frames(1);
  ASSERT_EQ(t->cekimler.size(), 2u);
  // The category and id reach the render unchanged; it is _model_gorunusu that falls back to the
  // base look for them.
  for (const auto& c : t->cekimler) EXPECT_EQ(Thumbs::_model_gorunusu(c.look, c.cat, c.id), erkek()) << c.id;
}

}  // namespace
}  // namespace volkaro::test
