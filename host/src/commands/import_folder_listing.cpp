/*
 * Turns the system's folder listing into a FolderListing: a failure becomes its I/O error text
 * behind the prefix of the step that failed (opening the folder or reading an entry), and each
 * entry's optional kind becomes three flags.
 */
#include "host/src/commands/import_folder_listing.h"

#include "os/io_error.h"

namespace quarn::commands {

#if defined(QUARN_TEST_HOOKS)
namespace test_hooks {
int import_entry_read_errno = 0;
}  // namespace test_hooks
#endif

Result<FolderListing> list_folder(const std::string& path) {
  auto outcome = os::list_folder_contents(path);
  if (const auto* failure = std::get_if<os::ListingFailure>(&outcome)) {
    const bool opening = failure->step == os::ListingFailure::Step::open_folder;
    return error(std::string(opening ? kReadFolderFailedPrefix : kReadEntryFailedPrefix) + failure->io_error);
  }
  auto& contents = std::get<os::FolderContents>(outcome);
#if defined(QUARN_TEST_HOOKS)
  // The hook fires only when there are entries, so an empty folder still lists without error.
  if (test_hooks::import_entry_read_errno != 0 && !contents.entries.empty()) {
    return error(std::string(kReadEntryFailedPrefix) + os::io_error_text(test_hooks::import_entry_read_errno));
  }
#endif
  FolderListing listing;
  listing.identity = contents.identity;
  listing.entries.reserve(contents.entries.size());
  for (os::ListedEntry& entry : contents.entries) {
    FolderEntry listed{std::move(entry.name)};
    // An empty kind compares unequal to every kind, so an entry whose kind is unknown, such as a
    // broken link, gets all three flags false.
    listed.queried = entry.kind.has_value();
    listed.is_folder = entry.kind == os::FileKind::folder;
    listed.regular = entry.kind == os::FileKind::regular;
    listing.entries.push_back(std::move(listed));
  }
  return listing;
}

}  // namespace quarn::commands
