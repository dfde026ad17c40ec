// Files and folders as the commands meet them: what a path names, one folder's
// listing, a file read whole. Failures carry the I/O error text of the
// system's own code. Paths are this system's path text
// (UTF-8 here; on Windows UTF-8 in which unpaired surrogates of a name keep
// their own three-byte form, so every name the system lists can be opened).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"

namespace quarn::os {

enum class FileKind { folder, regular, other };

// What `path` names, following links; none when its metadata cannot be
// queried (missing, inaccessible, malformed or empty).
std::optional<FileKind> file_kind(std::string_view path);

// The size of the regular file `path` names, following links; none when it
// names anything else or its metadata cannot be queried.
std::optional<std::uint64_t> regular_file_size(std::string_view path);

// Identity of an opened folder (its volume and file number), to notice a walk
// coming back to a folder it has seen.
struct FolderIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  bool operator<(const FolderIdentity& other) const {
    return volume != other.volume ? volume < other.volume : file < other.file;
  }
};

struct ListedEntry {
  std::string name;               // as the system returns it
  std::optional<FileKind> kind;   // following links; none when it cannot be queried
};

struct FolderContents {
  FolderIdentity identity;
  std::vector<ListedEntry> entries;  // in the system's order; never "." or ".."
};

// Why a listing failed, with the I/O error text of the failure.
struct ListingFailure {
  enum class Step { open_folder, read_entry } step;
  std::string io_error;
};

// Lists `path` (a link to a folder is followed).
std::variant<FolderContents, ListingFailure> list_folder_contents(std::string_view path);

// A file opened for reading; closed when it goes.
class ReadableFile {
 public:
  struct Handle;
  // Opening never blocks: a FIFO opens, and is then no regular file.
  static Result<ReadableFile> open(std::string_view path);
  ReadableFile(ReadableFile&&) noexcept;
  ReadableFile& operator=(ReadableFile&&) noexcept;
  ~ReadableFile();

  bool is_regular() const { return regular_; }
  // The size the system reports; 0 when it reports none.
  std::uint64_t reported_size() const { return size_; }
  // Reads up to `capacity` bytes into `buffer`; 0 at the end of the file.
  Result<std::size_t> read(char* buffer, std::size_t capacity);

 private:
  ReadableFile(std::unique_ptr<Handle> handle, bool regular, std::uint64_t size);
  std::unique_ptr<Handle> handle_;
  bool regular_ = false;
  std::uint64_t size_ = 0;
};

// Whether `path` names something, following links.
bool path_exists(std::string_view path);

}  // namespace quarn::os
