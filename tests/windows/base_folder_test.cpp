// The base folders on Windows: the shell's known folders, the program's own
// below them, and the folders Windows has none of.
#include <gtest/gtest.h>

#include "tests/windows/win_support.h"

#include <knownfolders.h>
#include <shlobj.h>

#include "os/base_folder.h"

namespace quarn::testing {
namespace {

// Returns the shell's path for a known folder as UTF-8 text. KF_FLAG_DONT_VERIFY asks for the path
// whether or not the folder exists. The shell allocates the buffer, so it must be freed with
// CoTaskMemFree.
std::string known(const KNOWNFOLDERID& id) {
  wchar_t* path = nullptr;
  SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path);
  std::string text = from_wide(path);
  CoTaskMemFree(path);
  return text;
}

// Each expectation joins the shell's own folder with the program identifier the resolver got. For
// example, the log folder becomes LocalAppData\com.quarn.app\logs.
TEST(WindowsBaseFolders, KnownFoldersAndTheProgramsOwnBelowThem) {
  const os::BaseFolderResolver resolver("com.quarn.app");
  // Turns a failed resolve into "error <text>" instead of dereferencing it, so a wrong answer
  // shows its message in the failed expectation.
  const auto resolved = [&](os::BaseFolder folder) {
    auto path = resolver.resolve(folder);
    return path ? *path : "error " + path.error();
  };
  EXPECT_EQ(resolved(os::BaseFolder::AppData), known(FOLDERID_RoamingAppData) + "\\com.quarn.app");
  EXPECT_EQ(resolved(os::BaseFolder::AppLocalData), known(FOLDERID_LocalAppData) + "\\com.quarn.app");
  EXPECT_EQ(resolved(os::BaseFolder::AppLog), known(FOLDERID_LocalAppData) + "\\com.quarn.app\\logs");
  EXPECT_EQ(resolved(os::BaseFolder::Document), known(FOLDERID_Documents));
  EXPECT_EQ(resolved(os::BaseFolder::Home), known(FOLDERID_Profile));
  EXPECT_EQ(resolved(os::BaseFolder::Resource), program_folder());
  // Windows has no runtime folder, so this kind answers its error text and never a path.
  EXPECT_EQ(resolved(os::BaseFolder::Runtime), "error base folder $RUNTIME is not available on this system");
  // With an empty program identifier, the program's own folders cannot be formed, so AppData fails
  // too.
  EXPECT_EQ(os::BaseFolderResolver("").resolve(os::BaseFolder::AppData).error(),
            "base folder $APPDATA is not available on this system");
}

}  // namespace
}  // namespace quarn::testing
