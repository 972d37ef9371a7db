#pragma once
// The boot loader: the first scene the game opens. It shows the loading curtain, prepares the
// character-model cache on a worker thread, loads the main scene in the background and hands the
// curtain over to it.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/node.h"
#include "engine/core/tree.h"

class Acilis;

class Yukleyici : public eng::Node {
 public:
  // The key of the background load of the main scene.
  static constexpr const char* ANA_SAHNE = "ana_sahne";

  Yukleyici();

  eng::Ref<Acilis> perde;
  bool _bitti = false;
  bool _yuklendi = false;
  bool olc = false;

  // The packed form of the main scene, as the background load hands it back: instantiating it
  // builds the root scene.
  struct PaketSahne {
    eng::SceneTree::SceneFactory instantiate;
  };
  static std::shared_ptr<PaketSahne> paketle();

 protected:
  void _enter_tree() override;
  void _process(double delta) override;

 private:
  void teslim(const std::shared_ptr<PaketSahne>& sahne);
  bool started_ = false;
};
