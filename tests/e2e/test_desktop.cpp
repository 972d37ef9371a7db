// Desktop controls, item thumbnails and the objective marker in headless game instances: the key
// panel and hint at the first frame of play, mouse capture with the captured click as the action,
// thumbnails written to the user folder and served again from memory and from disk, and pictures
// of the key panel, the marker in view and on the border, and the push-to-talk tip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/core/color.h"
#include "engine/render/image.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/support/driver_process.h"
#include "tests/support/server_fixture.h"

using nlohmann::json;
namespace limit = volkaro::test::limit;
using volkaro::test::DriverProcess;
namespace fs = std::filesystem;

namespace {

struct Desktop : volkaro::test::WithServer {
  static void picture(DriverProcess& p, const std::string& name) {
    auto shot = p.send_and_wait({{"op", "shot"}, {"name", name}}, "shot", json(), limit::answer);
    ASSERT_TRUE(shot && (*shot)["ok"].get<bool>()) << p.history_text();
    EXPECT_GT(fs::file_size((*shot)["path"].get<std::string>()), 20000u);
    // Kept beside the build for looking at when asked to.
    if (const char* dir = std::getenv("VOLKARO_PICTURES"); dir && *dir) {
      fs::create_directories(dir);
      fs::copy_file((*shot)["path"].get<std::string>(), fs::path(dir) / (name + ".png"),
                    fs::copy_options::overwrite_existing);
    }
  }
  static json thumb(DriverProcess& p, const std::string& cat, const std::string& id) {
    auto t = p.send_and_wait({{"op", "thumb"}, {"look", {{"govde", "erkek"}, {"sac_renk", 3}}}, {"cat", cat}, {"id", id}},
                             "thumb", json(), limit::picture);
    return t ? *t : json::object();
  }
};

TEST_F(Desktop, KeyPanelHintAndTheCapturedClickAsTheAction) {
  DriverProcess p;
  ASSERT_TRUE(p.start(server.ws_url(), {}, {"tuslar=1"})) << p.log();
  ASSERT_TRUE(p.send_and_wait({{"op", "solo"}}, "state", {{"op", "state"}})) << p.history_text();
  wait(p, 0.5);
  json f = flow(p);
  ASSERT_TRUE(f["playing"].get<bool>()) << f.dump();
  EXPECT_TRUE(f["pc"]["hint"].get<bool>());
  EXPECT_TRUE(f["pc"]["panel"].get<bool>());
  EXPECT_FALSE(f["pc"]["captured"].get<bool>());
  if (p.history().front().value("drawing", false)) picture(p, "desktop_key_panel");

  const double yaw0 = f["yaw"].get<double>();
  ASSERT_TRUE(p.send_and_wait({{"op", "click"}, {"at", {640, 360}}, {"button", "right"}}, "input"));
  EXPECT_TRUE(flow(p)["pc"]["captured"].get<bool>());
  ASSERT_TRUE(p.send_and_wait({{"op", "click"}, {"at", {640, 360}}}, "input"));
  wait(p, 0.2);
  f = flow(p);
  EXPECT_EQ(f["pc"]["actions"], 1);
  EXPECT_NEAR(f["yaw"].get<double>(), yaw0, 1e-6);
  ASSERT_TRUE(p.send_and_wait({{"op", "key"}, {"key", "Escape"}}, "input"));
  EXPECT_FALSE(flow(p)["pc"]["captured"].get<bool>());
  EXPECT_EQ(p.stop(), 0);
}

TEST_F(Desktop, ThumbnailsAreWrittenOncePerCameraAndServedFromMemoryThenDisk) {
  // One item per row of the camera table.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"kiyafet", "mavi"},      {"sapka", "kovboy"},     {"sapka", "kep"},
      {"aksesuar", "canta"},    {"aksesuar", "saat"},    {"aksesuar", "kelepce"},
      {"aksesuar", "anahtar"},  {"aksesuar", "zincir"},  {"aksesuar", "gunes"},
      {"sakal", "keci"}};
  std::string user;
  {
    DriverProcess p;
    ASSERT_TRUE(p.start(server.ws_url())) << p.log();
    if (!p.history().front().value("drawing", false)) GTEST_SKIP() << "no display";
    user = p.user_dir();
    std::set<std::string> files;
    for (const auto& [cat, id] : rows) {
      json t = thumb(p, cat, id);
      ASSERT_TRUE(t.value("ok", false)) << cat << " " << id << " " << t.dump();
      EXPECT_EQ(t["from"], "cizim");
      files.insert(t["file"].get<std::string>());
    }
    EXPECT_EQ(files.size(), rows.size());
    std::size_t on_disk = 0;
    for (const auto& e : fs::directory_iterator(fs::path(user) / "thumbs")) on_disk += e.path().extension() == ".webp";
    EXPECT_EQ(on_disk, rows.size());
    // A sheet of every picture over a grey ground, for looking at.
    eng::Image sheet(256 * 5, 256 * 2, eng::Color(0.45f, 0.5f, 0.45f, 1));
    int i = 0;
    for (const std::string& file : files) {
      auto img = eng::Image::load(file);
      ASSERT_TRUE(img) << file;
      EXPECT_EQ(img->width(), 256);
      EXPECT_EQ(img->height(), 256);
      // The close-up cameras of the wrist and belt cut through the body at one side; the
      // background stays clear at the other.
      int clear = 0;
      for (auto [x, y] : {std::pair{0, 0}, {255, 0}, {0, 255}, {255, 255}}) clear += img->get_pixel(x, y).a < 0.05f;
      EXPECT_GE(clear, 2) << file;
      // Something of the character in the middle region.
      int solid = 0;
      for (int y = 96; y < 160; y += 4)
        for (int x = 96; x < 160; x += 4) solid += img->get_pixel(x, y).a > 0.9f;
      EXPECT_GT(solid, 20) << file;
      sheet.blit(*img, (i % 5) * 256, (i / 5) * 256, true);
      ++i;
    }
    if (const char* dir = std::getenv("VOLKARO_PICTURES"); dir && *dir) {
      fs::create_directories(dir);
      sheet.save_png((fs::path(dir) / "thumbs_sheet.png").string());
    }
    json again = thumb(p, "sapka", "kep");
    EXPECT_EQ(again["from"], "bellek");
    EXPECT_EQ(p.stop(), 0);
  }
  DriverProcess q;
  ASSERT_TRUE(q.start(server.ws_url(), user)) << q.log();
  json back = thumb(q, "sapka", "kep");
  EXPECT_TRUE(back.value("ok", false)) << back.dump();
  EXPECT_EQ(back["from"], "disk");
  EXPECT_EQ(q.stop(), 0);
}

TEST_F(Desktop, PicturesOfTheObjectiveMarkerAndThePushToTalkTip) {
  {
    DriverProcess p;
    ASSERT_TRUE(p.start(server.ws_url(), {}, {"hedef=telefon"})) << p.log();
    if (!p.history().front().value("drawing", false)) GTEST_SKIP() << "no display";
    ASSERT_TRUE(p.send_and_wait({{"op", "solo"}}, "state", {{"op", "state"}}));
    wait(p, 1.0);
    json f = flow(p);
    EXPECT_TRUE(f["marker"]["shown"].get<bool>()) << f["marker"].dump();
    EXPECT_FALSE(f["marker"]["edge"].get<bool>());
    EXPECT_EQ(f["marker"]["label"], "TELEFON");
    picture(p, "marker_in_view");
    // Turned away: the telephone leaves the view and the badge moves to the border, arrow toward it.
    ASSERT_TRUE(p.send_and_wait({{"op", "drag"}, {"from", {900, 360}}, {"to", {600, 360}}, {"steps", 6}}, "input"));
    wait(p, 0.8);
    f = flow(p);
    EXPECT_TRUE(f["marker"]["shown"].get<bool>());
    EXPECT_TRUE(f["marker"]["edge"].get<bool>()) << f["marker"].dump();
    picture(p, "marker_on_edge");
    EXPECT_EQ(p.stop(), 0);
  }
  {
    DriverProcess p;
    ASSERT_TRUE(p.start(server.ws_url(), {}, {"ptt=1", "ipucu=hep"})) << p.log();
    ASSERT_TRUE(p.send_and_wait({{"op", "solo"}}, "state", {{"op", "state"}}));
    wait(p, 0.8);
    EXPECT_EQ(flow(p)["tip"], "ptt");
    picture(p, "tip_push_to_talk");
    EXPECT_EQ(p.stop(), 0);
  }
}

}  // namespace
