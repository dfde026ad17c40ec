// Whether a path leads into a guarded folder, on a tree with links into it
// from beside it: what counts is where the path really leads, not its text.
#include <gtest/gtest.h>

#include "os/folder_containment.h"
#include "tests/support/fixture_tree.h"

namespace quarn::os {
namespace {

using testing::FixtureTree;

class FolderContainment : public ::testing::Test {
 protected:
  FolderContainment() {
    tree_.folder("app");
    tree_.folder("app/bin");
    tree_.file("app/bin/tool", "#!/bin/sh\n");
    tree_.folder("appx");
    tree_.folder("data");
    tree_.file("data/notes.txt");
    tree_.link(tree_.path("app"), "data/to-app");
    tree_.link(tree_.path("app/bin"), "data/to-bin");
    tree_.link(tree_.path("app/bin/tool"), "data/to-tool");
    tree_.link("../app/bin/tool", "data/relative-to-tool");
    tree_.link(tree_.path("data/notes.txt"), "app/to-notes");
    tree_.link(tree_.path("nowhere"), "data/dangling");
  }

  bool within(const std::string& relative, FinalLink link) const {
    return lies_within(tree_.path(relative), tree_.path("app"), link);
  }

  FixtureTree tree_;
};

TEST_F(FolderContainment, APathLiesWithinWhereverItLeads) {
  struct Case {
    const char* path;
    bool followed;  // writing through it
    bool itself;    // removing it
  };
  const Case cases[] = {
      {"app", true, true},
      {"app/bin/tool", true, true},
      {"app/new/deeper/file.txt", true, true},  // made inside the nearest folder that exists
      {"app/bin/tool/x", true, true},           // through a file: it would fail there
      {"app/../app/bin/tool", true, true},
      {"data/../app/bin", true, true},
      {"data/notes.txt", false, false},
      {"data/new.txt", false, false},
      {"appx/file", false, false},  // the text starts alike, the folder is another
      {"data/to-app", true, false},
      {"data/to-app/new.txt", true, true},
      {"data/to-bin/tool", true, true},
      {"data/to-tool", true, false},
      {"data/relative-to-tool", true, false},
      {"data/dangling", false, false},
      {"app/to-notes", false, true},  // the link lives in the folder; its file does not
  };
  for (const Case& c : cases) {
    EXPECT_EQ(within(c.path, FinalLink::followed), c.followed) << c.path;
    EXPECT_EQ(within(c.path, FinalLink::itself), c.itself) << c.path;
  }
  // What cannot be placed is taken as inside.
  EXPECT_TRUE(lies_within("app/bin/tool", tree_.path("app"), FinalLink::followed));
  EXPECT_TRUE(lies_within("", tree_.path("app"), FinalLink::followed));
  // A guarded folder that is not there guards nothing.
  EXPECT_FALSE(lies_within(tree_.path("data/notes.txt"), tree_.path("gone"), FinalLink::followed));
}

TEST_F(FolderContainment, RemovingAFolderAboveTheGuardedOneWouldRemoveIt) {
  struct Case {
    std::string path;
    bool holds;
  };
  const Case cases[] = {
      {tree_.root(), true},
      {tree_.path("app"), true},
      {tree_.path("app/.."), true},
      {"/", true},
      {tree_.path("app/bin"), false},
      {tree_.path("data"), false},
      {tree_.path("appx"), false},
      {tree_.path("data/to-app"), false},  // a link goes, not what it leads to
      {tree_.path("data/notes.txt"), false},
      {tree_.path("missing"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(holds_folder(c.path, tree_.path("app")), c.holds) << c.path;
  // Through a link to the folder above, the guarded folder is found too.
  tree_.link(tree_.root(), "data/to-root");
  EXPECT_TRUE(holds_folder(tree_.root(), tree_.path("data/to-root/app")));
}

}  // namespace
}  // namespace quarn::os
