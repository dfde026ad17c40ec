// The executable's resources read back from the built quarn-app.exe: the icon
// group 32512 in US English with six PNG images in order, the version resource
// and the manifest with the common controls alone.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/windows/win_support.h"

namespace quarn::testing {
namespace {

#pragma pack(push, 2)
// Packed to 2 so the layout matches the group resource: the header is 6 bytes and each entry 14
// (1+1+1+1+2+2+4+2).
struct GroupIconHeader {
  WORD reserved;
  WORD type;
  WORD count;
};
struct GroupIconEntry {
  BYTE width;
  BYTE height;
  BYTE colors;
  BYTE reserved;
  WORD planes;
  WORD bit_count;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

// Loads the built executable as a data and image-resource file, so its resources can be read
// without running any of its code.
class Resources : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = to_wide(program_folder() + "\\" QUARN_APP_FROM_TESTS);
    module_ = LoadLibraryExW(path_.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr);
  }
  void TearDown() override {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  // Returns an empty view when the resource is absent. The view points into the loaded module, so
  // it stays valid only until TearDown frees `module_`.
  std::string_view resource(const wchar_t* type, const wchar_t* name, WORD language) const {
    const HRSRC found = FindResourceExW(module_, type, name, language);
    if (found == nullptr) return {};
    const HGLOBAL loaded = LoadResource(module_, found);
    return {static_cast<const char*>(LockResource(loaded)), SizeofResource(module_, found)};
  }

  std::wstring path_;
  HMODULE module_ = nullptr;
};

// MAKELANGID puts the sublanguage above bit 10: (1 << 10) | 9 = 1024 + 9 = 1033.
constexpr WORD kUsEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

TEST_F(Resources, IconGroup32512HoldsSixPngImagesInOrder) {
  EXPECT_EQ(kUsEnglish, 1033);
  const std::string_view group = resource(RT_GROUP_ICON, MAKEINTRESOURCEW(32512), kUsEnglish);
  ASSERT_GE(group.size(), sizeof(GroupIconHeader));
  GroupIconHeader header{};
  std::memcpy(&header, group.data(), sizeof header);
  const int type = header.type;
  const int count = header.count;
  EXPECT_EQ(type, 1);
  ASSERT_EQ(count, 6);
  // With the packed sizes this is 6 + 6 × 14 = 90 bytes, leaving no room for extra entries.
  ASSERT_EQ(group.size(), sizeof header + 6 * sizeof(GroupIconEntry));
  const int sizes[] = {32, 16, 24, 48, 64, 256};
  for (int i = 0; i < 6; ++i) {
    GroupIconEntry entry{};
    std::memcpy(&entry, group.data() + sizeof header + i * sizeof entry, sizeof entry);
    // Copied out: the packed fields are not aligned for references to them.
    const int width = entry.width == 0 ? 256 : entry.width;
    const int height = entry.height == 0 ? 256 : entry.height;
    const int bit_count = entry.bit_count;
    const int id = entry.id;
    const std::size_t bytes = entry.bytes;
    EXPECT_EQ(width, sizes[i]);
    EXPECT_EQ(height, sizes[i]);
    EXPECT_EQ(bit_count, 32);
    // The entries name RT_ICON resources 1 to 6, in the same order as `sizes`.
    EXPECT_EQ(id, i + 1);
    const std::string_view image = resource(RT_ICON, MAKEINTRESOURCEW(id), kUsEnglish);
    ASSERT_EQ(image.size(), bytes);
    // PNG, 8-bit RGBA (colour type 6), of the listed size.
    ASSERT_GT(image.size(), 33u);
    EXPECT_EQ(image.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8));
    // PNG stores integers big-endian. Width sits at offset 16 and height at 20, right after the
    // chunk length and the "IHDR" type; bit depth is at 24 and colour type at 25.
    const auto be32 = [&](std::size_t at) {
      const auto* b = reinterpret_cast<const unsigned char*>(image.data() + at);
      return (b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
    };
    EXPECT_EQ(be32(16), sizes[i]);
    EXPECT_EQ(be32(20), sizes[i]);
    EXPECT_EQ(image[24], 8);
    EXPECT_EQ(image[25], 6);
  }
}

std::string version_string(const std::vector<char>& data, const wchar_t* name) {
  wchar_t* value = nullptr;
  UINT length = 0;
  const std::wstring query = std::wstring(L"\\StringFileInfo\\000004b0\\") + name;
  if (!VerQueryValueW(data.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) || length == 0) {
    return "<none>";
  }
  return from_wide(std::wstring_view(value, wcsnlen(value, length)));
}

TEST_F(Resources, VersionResourceCarriesTheProductsStringsAndNumbers) {
  const DWORD size = GetFileVersionInfoSizeW(path_.c_str(), nullptr);
  ASSERT_GT(size, 0u);
  std::vector<char> data(size);
  ASSERT_TRUE(GetFileVersionInfoW(path_.c_str(), 0, size, data.data()));
  EXPECT_EQ(version_string(data, L"CompanyName"), "quarn");
  EXPECT_EQ(version_string(data, L"FileDescription"), "砚舟写作");
  EXPECT_EQ(version_string(data, L"ProductName"), "砚舟写作");
  EXPECT_EQ(version_string(data, L"FileVersion"), "1.0.18");
  EXPECT_EQ(version_string(data, L"ProductVersion"), "1.0.18");

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  // MAKELONG(0, 1) puts 1 in the high word, so the most significant part is 1.0. MAKELONG(0, 18)
  // gives 18.0 in the low part, making the fixed version 1.0.18.0.
  EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(0, 1));
  EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(0, 18));
  EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(0, 1));
  EXPECT_EQ(fixed->dwProductVersionLS, MAKELONG(0, 18));
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));

  WORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
  // 4 bytes is one translation pair of two WORDs: language 0 and code page 1200, matching the
  // string block queried above.
  ASSERT_EQ(length, 4u);
  EXPECT_EQ(translation[0], 0);
  EXPECT_EQ(translation[1], 1200);
}

TEST_F(Resources, ManifestDeclaresTheCommonControlsAndNothingElse) {
  const std::string_view manifest = resource(RT_MANIFEST, MAKEINTRESOURCEW(1), kUsEnglish);
  ASSERT_FALSE(manifest.empty());
  const std::string text(manifest);
  EXPECT_NE(text.find("name=\"Microsoft.Windows.Common-Controls\""), std::string::npos) << text;
  EXPECT_NE(text.find("version=\"6.0.0.0\""), std::string::npos);
  EXPECT_NE(text.find("processorArchitecture=\"*\""), std::string::npos);
  // Absence of these keys means the manifest sets neither DPI awareness nor an execution level.
  EXPECT_EQ(text.find("dpiAware"), std::string::npos);
  EXPECT_EQ(text.find("requestedExecutionLevel"), std::string::npos);
  // `find` and `rfind` agree only if "<dependency>" occurs at most once.
  EXPECT_EQ(text.find("<dependency>"), text.rfind("<dependency>"));
}

}  // namespace
}  // namespace quarn::testing
