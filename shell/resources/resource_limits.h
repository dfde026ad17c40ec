// Every limit on what pages can make the host hold (memory, handles, the
// descriptors behind them), each with the reason for its value. Each is
// checked before the work it protects: a call past a limit is refused with a
// clear error and allocates or opens nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quarn::shell::resource_limits {

// ---- memory ------------------------------------------------------------------

// What pages' data may take in the host at once (decoded images with their
// decoding's working copies, text read for a page, large answers on their way
// to it), counted together: a quarter of the memory the machine (or the
// process's memory group) has, so that no page can push the machine into
// swapping or the host into the system's out-of-memory killer...
inline constexpr std::uint64_t kMemoryBudgetShare = 4;
// ...but at most 2 GiB: room for the largest image (256 MiB of pixels, twice
// that while it is decoded) or text file the shell takes, with several
// smaller ones beside it; a writing application's pages need far less...
inline constexpr std::uint64_t kMemoryBudgetCeiling = std::uint64_t{2} << 30;
// ...and at least 256 MiB, where the machine's memory is small or unknown.
inline constexpr std::uint64_t kMemoryBudgetFloor = std::uint64_t{256} << 20;

// A large answer on its way to a page is held by the bridge as it was made and
// copied again before the page has it, so it is charged for those copies too:
// JSON is decoded for the page's script engine and copied by the web engine
// on its way to the page's process (three times its size in all); bytes are
// not decoded, but the web engine reads and queues them for the page's
// process, which held up to 1.3 times their size more in the host (measured
// with ten image answers at once), so two copies are counted for that; bytes
// shared with their owner (an image's pixels, counted as the image) count for
// those copies alone. A text answer is handed over from the buffer it was made
// in and copied once by the web engine (twice its size).
inline constexpr std::uint64_t kJsonAnswerCopies = 3;
inline constexpr std::uint64_t kBytesAnswerCopies = 3;
inline constexpr std::uint64_t kSharedBytesAnswerCopies = 2;
inline constexpr std::uint64_t kTextAnswerCopies = 2;

// ---- handles -----------------------------------------------------------------

// Handles one window may hold, by kind. A page needs a handful of each; the
// caps stop a page in a loop from filling the host with descriptors,
// connections and bookkeeping.
// Files: each holds an open descriptor.
inline constexpr std::size_t kMaxFileHandles = 256;
// Images: their pixels count against the memory budget; the cap bounds the table.
inline constexpr std::size_t kMaxImageHandles = 1024;
// Menus: every menu and item is a handle; a full menu bar has a few hundred.
inline constexpr std::size_t kMaxMenuHandles = 4096;
// Trays: each is an icon on the desktop's tray and a name on the session bus.
inline constexpr std::size_t kMaxTrayHandles = 16;
// Updates: one per check that found one, each with a package on disk once downloaded.
inline constexpr std::size_t kMaxUpdateHandles = 4;
// Any other kind a command hands out.
inline constexpr std::size_t kMaxOtherHandles = 1024;

// The cap for handles of `kind` ("file", "image", "menu", "tray", "update").
constexpr std::size_t max_handles(std::string_view kind) {
  if (kind == "file") return kMaxFileHandles;
  if (kind == "image") return kMaxImageHandles;
  if (kind == "menu") return kMaxMenuHandles;
  if (kind == "tray") return kMaxTrayHandles;
  if (kind == "update") return kMaxUpdateHandles;
  return kMaxOtherHandles;
}

// ---- descriptors ---------------------------------------------------------------

// Descriptors kept free for the toolkit, the session bus and the web engine,
// which end the program when they cannot make a pipe or socket: a call that
// would keep a descriptor open (a file handle) is refused when fewer would
// remain.
inline constexpr std::size_t kDescriptorReserve = 128;
// A new window starts a web process and makes the pipes and sockets it talks
// over (a handful of descriptors here, more while its page loads); it is
// refused unless this many are free, the reserve above included.
inline constexpr std::size_t kWindowDescriptors = 256;

}  // namespace quarn::shell::resource_limits
