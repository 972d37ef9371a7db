/*
 * Shows the curtain, then gets the main scene's factory through the background loader while a
 * worker prepares the model cache. _process() polls the loader and passes the outcome to teslim(),
 * which switches scenes once and frees this node. A refused or failed load falls back to a factory
 * made on the spot, so each path ends in the same handover.
 */
#include "scripts/core/yukleyici.h"

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/user_args.h"
#include "engine/core/worker_pool.h"
#include "scripts/core/acilis.h"
#include "scripts/core/main.h"
#include "scripts/avatar/model_body.h"

Yukleyici::Yukleyici() : eng::Node("Yukleyici") {}

std::shared_ptr<Yukleyici::PaketSahne> Yukleyici::paketle() {
  auto p = std::make_shared<PaketSahne>();
  // Nothing is built yet: Main is constructed when instantiate is called, not on the thread that
  // packs it.
  p->instantiate = [] { return std::unique_ptr<eng::Node>(std::make_unique<Main>()); };
  return p;
}

void Yukleyici::_enter_tree() {
  if (started_) return;
  started_ = true;
  olc = eng::UserArgs::get("acilis_olc") == "1";
  if (olc) eng::log_info("[acilis] yukleyici hazir: motor acilisindan {} ms", eng::ticks_msec());

  perde = add_child(std::make_unique<Acilis>());
  // With both arguments set, the curtain stays up alone and neither the cache task nor the scene
  // load is started.
  if (olc && eng::UserArgs::get("yuklemesiz") == "1") {
    set_process(false);
    return;
  }

  const eng::WorkerPool::TaskId gorev = eng::WorkerPool::global().add_task([] { ModelBody::onbellek_hazirla(); });
  // The task id travels with the curtain, which outlives this node.
  perde->set_meta("govde_gorev", nlohmann::json(gorev));

  // The main scene is built in code; its packed form is what loads in the background.
  const bool ok = eng::BackgroundLoader::global().request(ANA_SAHNE, [](eng::LoadContext& ctx) -> std::any {
    ctx.set_progress(1.0f);
    return paketle();
  });
  if (!ok) {
    teslim(paketle());
    // Returns before set_process(true), because teslim() has already finished the job and turned
    // processing off.
    return;
  }
  set_process(true);
}

void Yukleyici::_process(double) {
  if (_bitti) return;
  auto& loader = eng::BackgroundLoader::global();
  switch (loader.status(ANA_SAHNE)) {
    case eng::LoadStatus::InProgress:
      // The background load accounts for at most 0.07 of the curtain's progress: half loaded gives
      // 0.035.
      if (perde) perde->ilerle(0.07 * loader.progress(ANA_SAHNE));
      break;
    case eng::LoadStatus::Loaded: {
      if (!_yuklendi) {
        _yuklendi = true;
        if (olc) eng::log_info("[acilis] ana sahne arka planda yuklendi: {} ms", eng::ticks_msec());
      }
      // Fetched before forget(); the shared pointer keeps the result alive after the loader drops
      // its entry. An empty result is replaced by a fresh factory.
      auto sahne = loader.get_as<PaketSahne>(ANA_SAHNE);
      loader.forget(ANA_SAHNE);
      teslim(sahne ? sahne : paketle());
      break;
    }
    default:
      // Reached when the load is neither running nor finished, such as after a failure.
      loader.forget(ANA_SAHNE);
      teslim(paketle());
      break;
  }
}

void Yukleyici::teslim(const std::shared_ptr<PaketSahne>& sahne) {
  // Set on the first delivery, so a later call cannot switch the scene twice.
  if (_bitti) return;
  _bitti = true;
  set_process(false);
  eng::SceneTree* tree = get_tree();
  if (!tree) return;
  const std::uint64_t t0 = eng::ticks_msec();
  // The first instance carries the curtain; a reload later builds the scene without one.
  auto first = std::make_shared<eng::Ref<Acilis>>(perde);
  auto make = sahne->instantiate;
  // Captures olc by value and not this, since the factory may run again after this node is gone.
  auto factory = [first, make, t0, olc = olc]() -> std::unique_ptr<eng::Node> {
    std::unique_ptr<eng::Node> root = make();
    if (*first) {
      if (olc)
        eng::log_info("[acilis] ana sahne kopyasi: {} ms (motor acilisindan {} ms)", eng::ticks_msec() - t0,
                      eng::ticks_msec());
      // Set before the root is returned, so that its start-up already finds the curtain.
      root->set_meta("perde", eng::NodeRef(first->get()));
      first->reset();
    }
    return root;
  };
  // Adding the scene runs its start-up, which adopts the curtain before this node goes away.
  tree->set_current_scene(factory);
  queue_free();
}
