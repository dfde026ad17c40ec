// See image_group.h. Decoding runs on a worker: a large picture takes a while
// and the window must keep drawing meanwhile.
#include "shell/groups/image/image_group.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "os/io_error.h"
#include "shell/authority/fs_scope.h"
#include "shell/groups/image/image_decoder.h"
#include "shell/groups/image/image_limits.h"
#include "shell/groups/image/image_resource.h"
#include "shell/ipc/json_answer.h"
#include "shell/ipc/argument_taker.h"
#include "shell/ipc/worker_answer.h"

namespace quarn::shell {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A file's bytes read for decoding, with their count against the memory budget.
struct HeldBytes {
  // The bytes to decode: a file's contents trimmed to what was read, or a call's payload as given,
  // in which case the charge stays default-made.
  Bytes bytes;
  // read_image_file grows this to the file's declared size before it resizes the buffer, so the
  // budget is counted before the allocation happens.
  MemoryCharge charge;
};

// Reads a JSON array of integers as bytes, reserving its length first; a missing key, a non-array,
// or any element that is not an unsigned integer up to 255 fails with an error naming the key.
Result<Bytes> take_bytes(const ArgumentTaker& args, std::string_view key) {
  QUARN_TRY(found, args.value(key));
  if (found == nullptr) return args.missing(key);
  if (!found->IsArray()) return args.invalid(key, invalid_type(*found, "a sequence"));
  Bytes bytes;
  bytes.reserve(found->Size());
  for (const auto& element : found->GetArray()) {
    // Rejects 256, -1 and 1.5 alike: IsUint is false for the last two, and the bound catches the
    // first.
    if (!element.IsUint() || element.GetUint() > 255) {
      return args.invalid(key, "invalid value: " + describe_unexpected(element) + ", expected u8");
    }
    bytes.push_back(static_cast<std::uint8_t>(element.GetUint()));
  }
  return bytes;
}

std::string cannot_read(const std::string& path, int errno_value) {
  return "cannot read " + path + ": " + os::io_error_text(errno_value);
}

// A regular file of at most the image limit, read whole.
Result<HeldBytes> read_image_file(const std::string& path) {
  // O_NONBLOCK keeps open from waiting on a FIFO or device before fstat can reject it; O_CLOEXEC
  // keeps the descriptor out of child processes.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return error(cannot_read(path, errno));
  struct stat info {};
  // Starts as an empty HeldBytes so the charge and buffer live inside the result; each failing
  // branch replaces it with an error, and the descriptor is closed on every path below.
  Result<HeldBytes> result = HeldBytes();
  if (::fstat(fd, &info) != 0) {
    result = error(cannot_read(path, errno));
  } else if (!S_ISREG(info.st_mode)) {
    result = error("cannot read " + path + ": it is not a file");
  } else if (static_cast<std::uint64_t>(info.st_size) > image_limits::kMaxEncodedBytes) {
    result = error("cannot read " + path + ": it is larger than " +
                   std::to_string(image_limits::kMaxEncodedBytes >> 20) + " MiB");
  } else if (auto counted = result->charge.grow_to(static_cast<std::uint64_t>(info.st_size), "the file " + path);
             !counted) {
    result = std::move(counted).take_error();
  } else {
    Bytes& bytes = result->bytes;
    // Sized by the declared length, so a file that grows after fstat is read only up to that
    // length.
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      // A read interrupted by a signal is retried rather than treated as a failure.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        result = error(cannot_read(path, errno));
        break;
      }
      if (n == 0) break;  // it shrank meanwhile: decode what is there
      got += static_cast<std::size_t>(n);
    }
    // Only on success: a file declared as 1000 bytes that yields 600 before end-of-file leaves 600
    // bytes.
    if (result) bytes.resize(got);
  }
  ::close(fd);
  return result;
}

// Decodes on a worker and hands the caller the new image's number.
void decode_for(App& app, CommandCall& call, std::function<Result<HeldBytes>()> input) {
  // The worker lambda captures the table by pointer and the owner by shared pointer; room is
  // checked here on the calling thread, so a full table rejects before anything is read or
  // decoded.
  ResourceTable* resources = &app.resources();
  std::shared_ptr<WindowRef> owner = call.window;
  if (auto room = resources->check_room(owner.get(), ImageResource::kKind); !room) return call.reply.reject(room.error());
  // On the worker, the input is read, then decoded, then stored as a resource, and its number is
  // answered as text; the first failing step's error becomes the answer.
  plugins::answer_on_worker(call, [resources, owner, input = std::move(input)]() -> Result<std::string> {
    QUARN_TRY(held, input());
    QUARN_TRY(image, decode_image(held.bytes));
    QUARN_TRY(rid, resources->add(owner.get(), std::make_shared<ImageResource>(std::move(image))));
    return std::to_string(rid);
  });
}

// For a 640 by 480 image this gives {"width":640,"height":480}.
std::string size_json(const Image& image) {
  return "{\"width\":" + std::to_string(image.width()) + ",\"height\":" + std::to_string(image.height()) + "}";
}

}  // namespace

std::unique_ptr<CommandGroup> make_image_group() {
  auto group = std::make_unique<CommandGroup>("image");
  // Built on first use: the scope's base folders are read from this process's settings.
  auto scope = std::make_shared<std::optional<Result<FsScope>>>();

  // Builds the image from RGBA bytes on the calling thread, unlike the decoding makers, and
  // answers the new resource's number.
  group->add_answer("new", [](App& app, CommandCall& call) -> Result<std::string> {
    const ArgumentTaker args("new", call.arguments);
    QUARN_TRY(width, args.u32("width"));
    QUARN_TRY(height, args.u32("height"));
    QUARN_TRY(rgba, take_bytes(args, "rgba"));
    QUARN_TRY(image, Image::from_rgba(rgba, width, height));
    QUARN_TRY(rid, app.resources().add(call.window.get(), std::make_shared<ImageResource>(std::move(image))));
    return std::to_string(rid);
  });

  group->add("from_bytes", [](App& app, CommandCall& call) {
    // When the payload arrives as raw bytes, the whole payload is the file. It is held in a
    // shared_ptr because std::function needs a copyable callable; the lambda moves the bytes out
    // when it runs.
    if (auto* raw = std::get_if<RawBytes>(&call.arguments)) {
      decode_for(app, call, [bytes = std::make_shared<Bytes>(std::move(*raw))]() -> Result<HeldBytes> {
        return HeldBytes{std::move(*bytes), {}};
      });
      return;
    }
    // Otherwise the file's bytes come as a JSON array under "bytes".
    auto bytes = take_bytes(ArgumentTaker("from_bytes", call.arguments), "bytes");
    if (!bytes) return call.reply.reject(bytes.error());
    decode_for(app, call, [held = std::make_shared<Bytes>(std::move(*bytes))]() -> Result<HeldBytes> {
      return HeldBytes{std::move(*held), {}};
    });
  });

  // The scope is created on the first call and cached, failure included, so a failed creation
  // rejects every later call with the same error.
  group->add("from_path", [scope](App& app, CommandCall& call) {
    const ArgumentTaker args("from_path", call.arguments);
    auto path = args.string("path");
    if (!path) return call.reply.reject(path.error());
    if (!scope->has_value()) {
      const RuntimeAuthority* authority = app.context().runtime_authority.get();
      // Used when there is no runtime authority or it has no "fs" scope.
      static const ResolvedScope none;
      const ResolvedScope* fs = authority != nullptr ? authority->global_scope("fs") : nullptr;
      scope->emplace(FsScope::create(fs != nullptr ? *fs : none,
                                     BaseFolders::for_this_process(app.context().configuration.identifier)));
    }
    if (!**scope) return call.reply.reject((**scope).error());
    // The path must pass the scope; the allowed path is captured, and the file is then opened and
    // read on the worker.
    auto allowed = (**scope)->allow(*path);
    if (!allowed) return call.reply.reject(allowed.error());
    decode_for(app, call, [file = std::move(*allowed)]() { return read_image_file(file); });
  });

  group->add("rgba", [](App& app, CommandCall& call) {
    const ArgumentTaker args("rgba", call.arguments);
    auto rid = args.u32("rid");
    // A bad "rid" is turned into the same result type as the lookup, so one reject below covers
    // both failures.
    auto held = rid ? app.resources().get<ImageResource>(call.window.get(), *rid)
                    : Result<std::shared_ptr<ImageResource>>(std::move(rid).take_error());
    if (!held) return call.reply.reject(held.error());
    // The handle keeps the pixels for the page until it has them: no copy.
    const auto pixels = (*held)->image.rgba();
    // The resource's shared pointer travels with the reply, keeping the image alive while its
    // pixels are handed over.
    call.reply.resolve_shared_bytes(pixels, std::move(*held));
  });

  group->add_answer("size", [](App& app, CommandCall& call) -> Result<std::string> {
    const ArgumentTaker args("size", call.arguments);
    QUARN_TRY(rid, args.u32("rid"));
    QUARN_TRY(held, app.resources().get<ImageResource>(call.window.get(), rid));
    // A missing handle or one of another kind fails in the lookup before any size is read.
    return size_json(held->image);
  });
  return group;
}

}  // namespace quarn::shell
