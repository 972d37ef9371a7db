#pragma once
// A headless window, renderer and scene tree shared by the pixel tests.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/tree.h"
#include "engine/os/window.h"
#include "engine/render/camera3d.h"
#include "engine/render/environment.h"
#include "engine/render/light3d.h"
#include "engine/render/material.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/renderer.h"
#include "engine/render/viewport.h"
#include "engine/render/visual_instance.h"

namespace volkaro::test {

class RenderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Renders one frame at w x h and reads the main viewport back.
  eng::Image render(int w = 64, int h = 64);
  // A camera at `pos` looking at `target`, made current.
  eng::Camera3D* add_camera(eng::Vec3 pos, eng::Vec3 target, eng::Node* parent = nullptr);
  eng::MeshInstance3D* add_box(eng::Vec3 pos, eng::Vec3 size, std::shared_ptr<eng::Material> mat,
                               eng::Node* parent = nullptr);
  std::shared_ptr<eng::StandardMaterial3D> unshaded(eng::Color c);
  // A w x h sub-viewport "sv" with its own world, seen by its current camera `cam_name` at z = 3
  // looking at the origin.
  eng::SubViewport* add_sub_viewport(int w, int h, const char* cam_name = "subcam");
  // A quad "screen" of `size` showing `sv`'s picture unshaded.
  eng::MeshInstance3D* add_screen(eng::SubViewport* sv, eng::Vec2 size);
  eng::Node* scene() { return scene_; }

  static std::unique_ptr<eng::Window> window_;
  static std::unique_ptr<eng::Renderer> renderer_;
  std::unique_ptr<eng::SceneTree> tree_;
  eng::Node* scene_ = nullptr;
};

// Channel helpers on 0..255.
inline int R(const eng::Image& i, int x, int y) { return int(i.get_rgba32(x, y) >> 24); }
inline int G(const eng::Image& i, int x, int y) { return int((i.get_rgba32(x, y) >> 16) & 0xff); }
inline int B(const eng::Image& i, int x, int y) { return int((i.get_rgba32(x, y) >> 8) & 0xff); }
inline int A(const eng::Image& i, int x, int y) { return int(i.get_rgba32(x, y) & 0xff); }
inline int lum(const eng::Image& i, int x, int y) { return (R(i, x, y) + G(i, x, y) + B(i, x, y)) / 3; }

}  // namespace volkaro::test
