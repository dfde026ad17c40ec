// See fs_operations.h. Plain POSIX calls; folder trees are walked without
// following links, so a removal never leaves the folder it was given.
#include "shell/plugins/fs/fs_operations.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os/io_error.h"
#include "os/utf8.h"
#include "shell/plugins/file_descriptor.h"

namespace quarn::shell::plugins {
namespace {

// Builds "cannot <what> <path>: <system text>". For example, failed("read", "/a/b", ENOENT) gives
// "cannot read /a/b: " followed by the I/O error text for ENOENT.
Error failed(std::string_view what, const std::string& path, int errno_value) {
  return error("cannot " + std::string(what) + " " + path + ": " + os::io_error_text(errno_value));
}


// 0 when all of `bytes` went out, else the errno of the failed write.
int write_all(int fd, std::span<const std::uint8_t> bytes) {
  // write may take fewer bytes than asked. The span advances past what went out and the loop
  // retries the rest, restarting after EINTR. An empty span answers 0 without any write.
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return errno;
    bytes = bytes.subspan(static_cast<std::size_t>(wrote));
  }
  return 0;
}

// Opens `path` only when it is a regular file (or, for reading, a folder,
// which then says so), and never waits: a FIFO with no one at its other end
// would hold the worker until someone came, and a device has no content to
// keep. The answer is the descriptor, which blocks as usual from here on.
Result<int> open_regular_file(const std::string& path, int flags, std::string_view what) {
  const auto not_a_file = [&] { return error("cannot " + std::string(what) + " " + path + ": it is not a file"); };
  struct stat facts {};
  // The stat refuses FIFOs and devices before they are opened. A failed stat, such as for a file
  // that does not exist yet, is left to open, so O_CREAT can still make the file.
  if (::stat(path.c_str(), &facts) == 0 && !S_ISREG(facts.st_mode) && !S_ISDIR(facts.st_mode)) return not_a_file();
  // O_NONBLOCK keeps open from waiting on a FIFO that appeared after the stat. O_NOCTTY keeps a
  // terminal from becoming the controlling terminal. When O_CREAT makes the file, 0666 is its mode
  // before the umask.
  FileDescriptor file(::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY, 0666));
  // The fstat checks what was actually opened, which covers any change to the path since the stat
  // above.
  if (file.get() < 0 || ::fstat(file.get(), &facts) != 0) return failed(what, path, errno);
  if (S_ISDIR(facts.st_mode)) return failed(what, path, EISDIR);
  if (!S_ISREG(facts.st_mode)) return not_a_file();
  // The descriptor is released only after both checks pass, so on every earlier return the
  // FileDescriptor closes it.
  const int fd = file.release();
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

Result<bool> path_exists(const std::string& path) {
  struct stat facts {};
  if (::stat(path.c_str(), &facts) == 0) return true;
  // A missing entry, or a path that runs through something that is not a folder, is false. Any
  // other stat failure, such as EACCES, is an error rather than a guess.
  if (errno == ENOENT || errno == ENOTDIR) return false;
  return failed("look at", path, errno);
}

Result<std::string> read_text_file(const std::string& path, MemoryCharge& held) {
  QUARN_TRY(opened, open_regular_file(path, O_RDONLY | O_CLOEXEC, "read"));
  FileDescriptor file(opened);
  struct stat facts {};
  if (::fstat(file.get(), &facts) != 0) return failed("read", path, errno);
  // kMaxTextFileBytes >> 20 turns bytes into MiB for the message: 512 << 20, shifted right by 20,
  // gives 512.
  if (static_cast<std::uint64_t>(facts.st_size) > kMaxTextFileBytes) {
    return error("cannot read " + path + " as text: it is larger than " + std::to_string(kMaxTextFileBytes >> 20) +
                 " MiB");
  }
  const std::string what = "the text of " + path;
  std::string text;
  // The size is a hint: a file that grows reads on to its end.
  QUARN_TRY(counted, held.grow_to(static_cast<std::uint64_t>(facts.st_size) + 1, what));
  (void)counted;
  // The buffer gets one byte more than the reported size, so the end shows up as a read of 0
  // without first filling the buffer and forcing a grow. For example, a 10-byte file reads 10
  // bytes, then gets 0 with have == 10 < 11.
  text.resize(static_cast<std::size_t>(facts.st_size) + 1);
  std::size_t have = 0;
  for (;;) {
    if (have == text.size()) {
      // The limit is checked only when the buffer is full, so a file that keeps growing while it
      // is read stops here instead of doubling without end.
      if (text.size() > kMaxTextFileBytes) {
        return error("cannot read " + path + " as text: it is larger than " +
                     std::to_string(kMaxTextFileBytes >> 20) + " MiB");
      }
      // Growing holds the old text and the new one at once.
      QUARN_TRY(grown, held.grow_to(text.size() * 3, what));
      (void)grown;
      // The charge is first raised to three times the old size, because the old buffer and the
      // doubled one exist at once, and then lowered to the new size. For example, at 11 bytes the
      // charge goes to 33, the buffer resizes to 22, and 22 stays charged.
      text.resize(text.size() * 2);
      held.shrink_to(text.size());
    }
    // Reads into the unused tail of the buffer. EINTR retries the read and 0 means end of file.
    const ssize_t got = ::read(file.get(), text.data() + have, text.size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return failed("read", path, errno);
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  // The text is trimmed to what was read. UTF-8 is checked only once the whole text is in, since
  // one sequence can be split across two reads.
  text.resize(have);
  if (!os::is_valid_utf8(text)) return error("cannot read " + path + " as text: it is not valid UTF-8");
  return text;
}

Result<std::vector<FolderEntry>> read_folder(const std::string& path) {
  DIR* folder = ::opendir(path.c_str());
  if (folder == nullptr) return failed("read the folder", path, errno);
  std::vector<FolderEntry> entries;
  for (;;) {
    // errno is cleared before each readdir because a null result means either the end of the
    // folder or a failure. Only a non-zero errno afterwards tells the two apart.
    errno = 0;
    const dirent* entry = ::readdir(folder);
    if (entry == nullptr) break;
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    FolderEntry out;
    out.name = os::utf8_lossy(name);
    unsigned char type = entry->d_type;
    // When d_type is unknown, the entry is examined without following links. Anything that is not
    // a folder, regular file or link gets type 0, so all three flags stay false, and so does a
    // failed fstatat.
    if (type == DT_UNKNOWN) {
      struct stat facts {};
      if (::fstatat(::dirfd(folder), entry->d_name, &facts, AT_SYMLINK_NOFOLLOW) == 0) {
        type = S_ISDIR(facts.st_mode) ? DT_DIR : S_ISREG(facts.st_mode) ? DT_REG : S_ISLNK(facts.st_mode) ? DT_LNK : 0;
      }
    }
    out.is_directory = type == DT_DIR;
    out.is_file = type == DT_REG;
    out.is_symlink = type == DT_LNK;
    entries.push_back(std::move(out));
  }
  // errno is saved before closedir, which may change it.
  const int read_error = errno;
  ::closedir(folder);
  if (read_error != 0) return failed("read the folder", path, read_error);
  return entries;
}

Status make_folder(const std::string& path, bool recursive) {
  if (!recursive) {
    if (::mkdir(path.c_str(), 0777) != 0) return failed("create the folder", path, errno);
    return ok_status();
  }
  // Makes each prefix that ends before a slash, then the whole path. For "/a/b" it makes "/a",
  // then "/a/b". The search starts at index 1 so that a leading slash yields no empty prefix.
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string prefix = path.substr(0, slash);
    if (::mkdir(prefix.c_str(), 0777) != 0) {
      struct stat facts {};
      const int made = errno;
      // An existing entry is accepted only when it is a folder. An existing file is reported as
      // ENOTDIR against that prefix.
      if (made != EEXIST || ::stat(prefix.c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode)) {
        return failed("create the folder", prefix, made == EEXIST ? ENOTDIR : made);
      }
    }
    if (slash == std::string::npos) return ok_status();
  }
}

Status remove_path(const std::string& path, bool recursive) {
  struct stat facts {};
  // lstat judges a link as itself, so a link to a folder is unlinked and the folder is not
  // emptied.
  if (::lstat(path.c_str(), &facts) != 0) return failed("remove", path, errno);
  if (!S_ISDIR(facts.st_mode)) {
    if (::unlink(path.c_str()) != 0) return failed("remove", path, errno);
    return ok_status();
  }
  if (!recursive) {
    if (::rmdir(path.c_str()) != 0) return failed("remove", path, errno);
    return ok_status();
  }
  // Depth first, links as themselves, never leaving the file system it is on.
  static thread_local int first_failure;
  static thread_local std::string failed_path;
  first_failure = 0;
  failed_path.clear();
  // FTW_DEPTH visits a folder's contents before the folder, so rmdir finds it empty. FTW_PHYS does
  // not follow links, FTW_MOUNT stays on one file system, and 32 caps the descriptors the walk
  // holds open.
  const int walked = ::nftw(
      path.c_str(),
      [](const char* entry, const struct stat*, int kind, struct FTW*) {
        const int gone = kind == FTW_DP ? ::rmdir(entry) : ::unlink(entry);
        if (gone != 0) {
          first_failure = errno;
          failed_path = entry;
          // A non-zero return stops the walk at once, and nftw answers it.
          return 1;
        }
        return 0;
      },
      32, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
  if (walked != 0) {
    if (first_failure != 0) return failed("remove", failed_path, first_failure);
    // When no callback recorded a failure, the walk itself failed, and errno from nftw gives the
    // cause.
    return failed("remove", path, errno);
  }
  return ok_status();
}

Result<int> open_file(const std::string& path, const OpenOptions& options) {
  const bool writes = options.write || options.append;
  if (!options.read && !writes) return error("cannot open " + path + ": open it to read, write or append");
  // Combinations are refused before any system call. For example, {read, truncate} fails here
  // because nothing writes.
  if ((options.truncate || options.create || options.create_new) && !writes) {
    return error("cannot open " + path + ": truncate and create need write or append");
  }
  if (options.truncate && options.append) return error("cannot open " + path + ": truncate and append exclude each other");
  int flags = O_CLOEXEC | (options.read && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY);
  if (options.append) flags |= O_APPEND;
  // create_new takes precedence over create and truncate: O_EXCL fails on an existing file, so
  // there is never anything to truncate.
  if (options.create_new) {
    flags |= O_CREAT | O_EXCL;
  } else {
    if (options.create) flags |= O_CREAT;
    if (options.truncate) flags |= O_TRUNC;
  }
  return open_regular_file(path, flags, "open");
}

Result<std::size_t> write_to(int fd, const std::string& path, std::span<const std::uint8_t> bytes) {
  if (const int failure = write_all(fd, bytes); failure != 0) return failed("write", path, failure);
  // write_all answers 0 only after every byte went out, so the count is always the full size.
  return bytes.size();
}

Status write_file(const std::string& path, std::span<const std::uint8_t> bytes, const OpenOptions& options) {
  QUARN_TRY(fd, open_file(path, options));
  FileDescriptor file(fd);
  if (const int failure = write_all(file.get(), bytes); failure != 0) return failed("write", path, failure);
  // The close is checked too, since a write error can surface only at close. A close interrupted
  // by EINTR counts as success.
  if (const int failure = file.close(); failure != 0) return failed("write", path, failure);
  return ok_status();
}

}  // namespace quarn::shell::plugins
