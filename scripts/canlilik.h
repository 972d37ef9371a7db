#pragma once
// The liveliness face rig and behaviour (blinking, gaze, breathing, talking) of a character.
class ModelBody;
namespace eng {
class Skeleton3D;
}

class Canlilik {
 public:
  // Installs the liveliness modifier on a third-person model's skeleton; false when it declines
  // (the model then has none).
  static bool kur(ModelBody* model, eng::Skeleton3D* skeleton);
};
