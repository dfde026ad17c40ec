// The "image" group over the program's own context: images made from pixels,
// bytes and files (held to the file-system scope), their pixels and size, and
// handles that are closed, foreign or gone with their window.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "os/base_folder.h"
#include "shell/groups/builtin_groups.h"
#include "shell/resources/memory_budget.h"
#include "tests/bridge/recording_reply.h"
#include "tests/support/fake_window.h"
#include "tests/groups/group_call.h"

namespace quarn::shell {
namespace {

using quarn::testing::call_group;
using quarn::testing::FakeWindow;

std::string byte_list(const std::vector<std::uint8_t>& bytes) {
  std::string text = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) text += (i ? "," : "") + std::to_string(bytes[i]);
  return text + "]";
}

// A 2x1 PNG: one opaque red pixel, one half-transparent blue one.
std::vector<std::uint8_t> small_png() {
  static const guint8 kPixels[] = {255, 0, 0, 255, 0, 0, 255, 128};
  GBytes* pixels = g_bytes_new_static(kPixels, sizeof kPixels);
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, 2, 1, 8);
  gchar* buffer = nullptr;
  gsize size = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr));
  std::vector<std::uint8_t> png(buffer, buffer + size);
  g_free(buffer);
  g_object_unref(pixbuf);
  g_bytes_unref(pixels);
  return png;
}

// A fully transparent PNG of `width` x `height`, which compresses to little.
std::vector<std::uint8_t> blank_png(int width, int height) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
  gdk_pixbuf_fill(pixbuf, 0);
  gchar* buffer = nullptr;
  gsize size = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr));
  std::vector<std::uint8_t> png(buffer, buffer + size);
  g_free(buffer);
  g_object_unref(pixbuf);
  return png;
}

// 54 bytes of BMP headers declaring 24-bit pixels of `width` x `height`, and no pixels.
std::vector<std::uint8_t> bmp_headers_only(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> bmp(54, 0);
  const auto put = [&](std::size_t at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) bmp[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put(2, 54, 4);      // file size
  put(10, 54, 4);     // pixel data offset
  put(14, 40, 4);     // info header size
  put(18, width, 4);
  put(22, height, 4);
  put(26, 1, 2);      // planes
  put(28, 24, 2);     // bits per pixel
  return bmp;
}

// Keeps each answer as the bridge does until its page has taken it.
class HoldingSink final : public Reply::Sink {
 public:
  explicit HoldingSink(std::vector<Answer>& held) : held_(held) {}
  void deliver(Answer answer) override { held_.push_back(std::move(answer)); }

 private:
  std::vector<Answer>& held_;
};

class ImageGroup : public ::testing::Test {
 protected:
  void SetUp() override {
    AppContext context;
    build_app_context(&context);
    identifier_ = context.configuration.identifier;
    app_ = std::make_unique<App>(std::move(context), nullptr);
    ASSERT_TRUE(register_builtin_groups(*app_).ok());
    ASSERT_TRUE(app_->register_window(main_).ok());
    ASSERT_TRUE(app_->register_window(notebook_).ok());
  }

  std::string call(const std::string& name, const std::string& args, std::shared_ptr<FakeWindow> window = nullptr) {
    return call_group(*app_, "plugin:image|" + name, args, window ? window : main_);
  }

  // The image's handle number from a maker's answer.
  std::string made(const std::string& answer) {
    EXPECT_EQ(answer.substr(0, 3), "ok ") << answer;
    return answer.substr(3);
  }

  std::string app_data() const { return *os::BaseFolderResolver(identifier_).resolve(os::BaseFolder::AppData); }

  // from_bytes with the file's bytes as the call's whole payload, as the page sends them.
  std::string from_bytes(const std::vector<std::uint8_t>& bytes) {
    const CommandRouter router(
        nullptr, [this](std::string_view group) { return app_->command_target(group); }, nullptr);
    auto sink = std::make_shared<quarn::testing::RecordingSink>();
    router.route(CommandCall{"plugin:image|from_bytes", RawBytes(bytes), main_, Reply(sink)});
    const auto answer = sink->wait(std::chrono::seconds(30));
    if (!answer) return "<none>";
    return (answer->ok ? "ok " : "err ") + answer->payload;
  }

  std::string identifier_;
  std::unique_ptr<App> app_;
  std::shared_ptr<FakeWindow> main_ = std::make_shared<FakeWindow>("main");
  std::shared_ptr<FakeWindow> notebook_ = std::make_shared<FakeWindow>("notebook");
};

TEST_F(ImageGroup, MakesImagesFromPixelsBytesAndFiles) {
  const auto png = small_png();
  const std::string pixels = "[255,0,0,255,0,0,255,128]";
  std::filesystem::create_directories(app_data());
  const std::string file = app_data() + "/icon.png";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<long>(png.size()));

  // Bytes as the whole payload, as a page sends an ArrayBuffer.
  auto sink = std::make_shared<quarn::testing::RecordingSink>();
  CommandCall raw{"plugin:image|from_bytes", RawBytes(png), main_, Reply(sink)};
  CommandRouter(nullptr, [this](std::string_view g) { return app_->command_target(g); }, nullptr).route(std::move(raw));
  const auto raw_answer = sink->wait();
  ASSERT_TRUE(raw_answer && raw_answer->ok) << (raw_answer ? raw_answer->payload : "no answer");

  const std::string rids[] = {
      made(call("new", R"({"rgba":)" + pixels + R"(,"width":2,"height":1})")),
      made(call("from_bytes", R"({"bytes":)" + byte_list(png) + "}")),
      raw_answer->payload,
      made(call("from_path", R"({"path":")" + file + R"("})")),
  };
  for (const auto& rid : rids) {
    SCOPED_TRACE(rid);
    EXPECT_EQ(call("size", R"({"rid":)" + rid + "}"), R"(ok {"width":2,"height":1})");
    EXPECT_EQ(call("rgba", R"({"rid":)" + rid + "}"), "ok " + std::string("\xff\0\0\xff\0\0\xff\x80", 8));
  }
}

TEST_F(ImageGroup, RefusesBadInputAndPathsOutsideTheScope) {
  std::filesystem::create_directories(app_data() + "/folder.png");
  const std::string outside = std::filesystem::temp_directory_path() / "quarn-outside.png";
  std::ofstream(outside) << "x";
  const std::pair<std::string, std::string> cases[] = {
      {call("new", R"({"rgba":[1,2,3],"width":1,"height":1})"),
       "err RGBA data of 3 bytes does not match an image of 1x1 pixels (4 bytes)"},
      {call("new", R"({"rgba":[1,2,3,256],"width":1,"height":1})"),
       "err invalid args `rgba` for command `new`: invalid value: integer `256`, expected u8"},
      {call("new", R"({"rgba":[],"width":70000,"height":70000})"),
       "err image size 70000x70000 is too large: at most 16384 pixels a side and 67108864 pixels in all"},
      {call("from_bytes", R"({"bytes":[1,2,3]})"), "err image format not recognised"},
      {call("from_bytes", R"({})"), "err invalid args `bytes` for command `from_bytes`: command from_bytes missing required key bytes"},
      {call("from_path", R"({"path":")" + outside + R"("})"), "err forbidden path: " + outside},
      {call("from_path", R"({"path":"icon.png"})"), "err forbidden path: icon.png"},
      {call("from_path", R"({"path":")" + app_data() + R"(/../../etc/passwd"})"),
       "err forbidden path: " + app_data() + "/../../etc/passwd"},
      {call("from_path", R"({"path":")" + app_data() + R"(/missing.png"})"),
       "err cannot read " + app_data() + "/missing.png: No such file or directory (os error 2)"},
      {call("from_path", R"({"path":")" + app_data() + R"(/folder.png"})"),
       "err cannot read " + app_data() + "/folder.png: it is not a file"},
  };
  for (const auto& [answer, expected] : cases) EXPECT_EQ(answer, expected);
  std::filesystem::remove(outside);
}

TEST_F(ImageGroup, HandlesThatAreClosedForeignOrGoneWithTheirWindowAnswerAnError) {
  const std::string rid = made(call("new", R"({"rgba":[1,2,3,4],"width":1,"height":1})"));
  const std::string args = R"({"rid":)" + rid + "}";
  const std::string not_open = "err resource id " + rid + " is not open in this window";
  EXPECT_EQ(call("size", args, notebook_), not_open);
  EXPECT_EQ(call("rgba", args, notebook_), not_open);
  EXPECT_EQ(call_group(*app_, "plugin:resources|close", args, main_), "ok null");
  EXPECT_EQ(call("size", args), not_open);

  const std::string kept = made(call("new", R"({"rgba":[1,2,3,4],"width":1,"height":1})", notebook_));
  EXPECT_EQ(app_->resources().count(notebook_.get()), 1u);
  app_->forget_window("notebook");
  EXPECT_EQ(app_->resources().count(notebook_.get()), 0u);
  EXPECT_EQ(call("size", R"({"rid":)" + kept + "}", notebook_),
            "err resource id " + kept + " is not open in this window");
}

// Eleven images of 16384x4096 pixels fit in files of a few kilobytes: what a
// page may make the host hold is counted against the memory budget, from the
// size a file declares, before any pixel exists. Pixels go to the page without
// a copy, however many calls ask for them.
TEST_F(ImageGroup, ImagesCountAgainstTheMemoryBudgetFromTheSizeTheyDeclare) {
  constexpr std::uint64_t kMiB = 1 << 20;
  MemoryBudget& budget = page_memory_budget();
  budget.set_limit(40 * kMiB);
  const std::string refusal_end = " of the 40 MiB the host keeps for pages' data are free";
  EXPECT_EQ(from_bytes(bmp_headers_only(16384, 4096)),
            "err not enough memory for an image of 16384x4096 pixels: it needs 512 MiB, and 40 MiB" + refusal_end);
  EXPECT_EQ(budget.in_use(), 0u);

  // Each holds 8 MiB of pixels and needs twice that while it is decoded.
  const auto png = blank_png(2048, 1024);
  std::vector<std::string> rids;
  for (int i = 0; i < 4; ++i) rids.push_back(made(from_bytes(png)));
  EXPECT_EQ(budget.in_use(), 32 * kMiB);
  EXPECT_EQ(from_bytes(png),
            "err not enough memory for an image of 2048x1024 pixels: it needs 16 MiB, and 8 MiB" + refusal_end);
  EXPECT_EQ(call("new", R"({"rgba":[],"width":2048,"height":1024})"),
            "err RGBA data of 0 bytes does not match an image of 2048x1024 pixels (8388608 bytes)");

  std::vector<Answer> held;
  const CommandRouter router(nullptr, [this](std::string_view group) { return app_->command_target(group); },
                             nullptr);
  for (int i = 0; i < 10; ++i) {
    auto call = quarn::testing::json_call("plugin:image|rgba", R"({"rid":)" + rids[0] + "}", nullptr);
    call.reply = Reply(std::make_shared<HoldingSink>(held));
    call.window = main_;
    router.route(std::move(call));
  }
  ASSERT_EQ(held.size(), 10u);
  for (const Answer& answer : held) {
    ASSERT_EQ(answer.bytes().size(), 8 * kMiB);
    EXPECT_EQ(answer.bytes().data(), held[0].bytes().data());
  }
  EXPECT_EQ(budget.in_use(), 32 * kMiB);

  // The pixels count for as long as anything holds them.
  EXPECT_EQ(call_group(*app_, "plugin:resources|close", R"({"rid":)" + rids[0] + "}", main_), "ok null");
  EXPECT_EQ(budget.in_use(), 32 * kMiB);
  held.clear();
  EXPECT_EQ(budget.in_use(), 24 * kMiB);
  made(from_bytes(png));
  app_->forget_window("main");
  EXPECT_EQ(budget.in_use(), 0u);
}

}  // namespace
}  // namespace quarn::shell
