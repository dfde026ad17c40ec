// See fs_plugin.h. Arguments, base folders and the scope are settled on the
// main thread; the file system is touched on a worker.
#include "shell/plugins/fs/fs_plugin.h"

#include <cstring>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "os/base_folder.h"
#include "os/descriptor_limit.h"
#include "os/folder_containment.h"
#include "os/program_file.h"
#include "shell/authority/fs_scope.h"
#include "shell/app/command_group.h"
#include "shell/ipc/argument_taker.h"
#include "shell/ipc/async_runtime.h"
#include "shell/plugins/fs/fs_operations.h"
#include "shell/plugins/fs/open_file.h"
#include "shell/ipc/worker_answer.h"
#include "shell/resources/resource_limits.h"

namespace quarn::shell::plugins {
namespace {

// The JSON arguments in front of a bytes payload are a few hundred bytes.
constexpr std::size_t kMaxBytesHeader = 64 * 1024;

// A call's JSON arguments, and the bytes it carries when it carries any.
struct CallParts {
  // The JSON arguments, either moved from the call or parsed from the header line of a bytes
  // payload.
  CommandArguments arguments;
  RawBytes payload;                    // a bytes payload, kept whole
  // A view only: it owns nothing, so `payload` or `listed` must stay alive as long as it is used.
  std::span<const std::uint8_t> bytes;  // into `payload` or `listed`
  std::vector<std::uint8_t> listed;    // bytes given as a JSON list
};

// Arguments that are not raw bytes are taken as they are, and `bytes` is left empty. A bytes
// payload is a JSON object, a line feed, then the data; for example {"path":"a.bin"}\n followed by
// the file's bytes.
Result<CallParts> split_call(std::string_view command, CommandCall& call) {
  CallParts parts;
  auto* payload = std::get_if<RawBytes>(&call.arguments);
  if (payload == nullptr) {
    parts.arguments = std::move(call.arguments);
    return parts;
  }
  parts.payload = std::move(*payload);
  const auto* begin = reinterpret_cast<const char*>(parts.payload.data());
  // Only the first kMaxBytesHeader bytes are searched for the line feed, so a payload without an
  // early one fails quickly instead of scanning all its data.
  const std::size_t scan = std::min(parts.payload.size(), kMaxBytesHeader);
  const void* newline = std::memchr(begin, '\n', scan);
  if (newline == nullptr) {
    return error("invalid args for command `" + std::string(command) +
                 "`: a bytes payload starts with its JSON arguments and a line feed");
  }
  const std::size_t header = static_cast<std::size_t>(static_cast<const char*>(newline) - begin);
  rapidjson::Document document;
  // Only the header is parsed, with its encoding validated; the bytes after the line feed are
  // never parsed.
  document.Parse<rapidjson::kParseValidateEncodingFlag>(begin, header);
  if (document.HasParseError() || !document.IsObject()) {
    return error("invalid args for command `" + std::string(command) +
                 "`: the JSON arguments before the bytes are not an object");
  }
  parts.arguments = std::move(document);
  parts.bytes = std::span<const std::uint8_t>(parts.payload).subspan(header + 1);
  return parts;
}

// The bytes of `data` when they came as JSON: a list of values 0 to 255.
Status take_listed_bytes(const ArgumentTaker& args, CallParts& parts) {
  // A bytes payload has already set `bytes`, so `data` is required only from calls that came as
  // JSON.
  if (!parts.payload.empty()) return ok_status();
  QUARN_TRY(data, args.value("data"));
  if (data == nullptr) return args.missing("data");
  if (!data->IsArray()) return args.invalid("data", invalid_type(*data, "a sequence of bytes"));
  parts.listed.reserve(data->Size());
  for (const auto& value : data->GetArray()) {
    // Each element must be an unsigned integer of at most 255. For example, [1, 256] fails at 256,
    // while -1 and 1.5 fail as not unsigned.
    if (!value.IsUint() || value.GetUint() > 255) {
      return args.invalid("data", "invalid value: " + describe_unexpected(value) + ", expected u8");
    }
    parts.listed.push_back(static_cast<std::uint8_t>(value.GetUint()));
  }
  parts.bytes = parts.listed;
  return ok_status();
}

// The flags of `options` this command reads; absent and null are false.
Result<bool> option(const ArgumentTaker& args, const rapidjson::Value* options, const char* key) {
  // With no options object every flag is false. A key present with a non-boolean value is an error
  // that names the key.
  if (options == nullptr) return false;
  const auto found = options->FindMember(key);
  if (found == options->MemberEnd() || found->value.IsNull()) return false;
  if (!found->value.IsBool()) {
    return args.invalid("options", "`" + std::string(key) + "`: " + invalid_type(found->value, "a boolean"));
  }
  return found->value.GetBool();
}

// What a command does to its path.
enum class Touch { reads, writes, removes };

// Pages may read the program's own folder (the UI's documentation lives there)
// and its own file but never change them, whatever the scope allows: a page
// that could write there could replace the program, or what it runs, with
// code of its own. Decided where the path really leads, on the worker, as the
// file system is consulted; refused with the path as the page gave it.
Status keep_out_of(const std::vector<std::string>& kept, const std::string& path, const std::string& given,
                   Touch touch) {
  if (touch == Touch::reads) return ok_status();
  // A removal judges the path itself, since a final link is removed, not what it leads to. Writes
  // follow the final link, because that is where they land.
  const auto link = touch == Touch::removes ? os::FinalLink::itself : os::FinalLink::followed;
  for (const std::string& place : kept) {
    // Any one kept place that matches refuses the whole call.
    if (os::lies_within(path, place, link) || (touch == Touch::removes && os::holds_folder(path, place))) {
      return error("forbidden path: " + given);
    }
  }
  return ok_status();
}

class FsPlugin final : public Plugin {
 public:
  FsPlugin() {
    // Answers the JSON literal true or false. A missing path is false, not an error.
    commands_.add("exists", [this](App&, CommandCall& call) {
      with_path(call, "exists", Touch::reads,
                [](const std::string& path, const ArgumentTaker&, const rapidjson::Value*) {
                  return Result<Work>(Work([path]() -> Result<std::string> {
                    QUARN_TRY(found, path_exists(path));
                    return std::string(found ? "true" : "false");
                  }));
                });
    });
    // The text reaches the page as the string itself, not as JSON.
    commands_.add("read_text_file", [this](App&, CommandCall& call) {
      with_path(
          call, "read_text_file", Touch::reads,
          [](const std::string& path, const ArgumentTaker&, const rapidjson::Value*) {
            return Result<Work>(Work([path]() -> Result<std::string> {
              // The charge is local to the work, so it ends when the work returns its text.
              MemoryCharge held;
              return read_text_file(path, held);
            }));
          },
          answer_text_on_worker);
    });
    commands_.add("read_dir", [this](App&, CommandCall& call) {
      with_path(call, "read_dir", Touch::reads,
                [](const std::string& path, const ArgumentTaker&, const rapidjson::Value*) {
                  return Result<Work>(Work([path]() -> Result<std::string> {
                    QUARN_TRY(entries, read_folder(path));
                    // The entries go to the page as a JSON array built by entries_json.
                    return entries_json(entries);
                  }));
                });
    });
    commands_.add("mkdir", [this](App&, CommandCall& call) {
      with_path(
          call, "mkdir", Touch::writes,
          [](const std::string& path, const ArgumentTaker& args, const rapidjson::Value* options) -> Result<Work> {
            // Options are read on the main thread before any work is queued, so a bad flag is
            // rejected without touching the file system.
            QUARN_TRY(recursive, option(args, options, "recursive"));
            return Work([path, recursive]() -> Result<std::string> {
              QUARN_TRY(made, make_folder(path, recursive));
              (void)made;
              // Success answers JSON null.
              return std::string("null");
            });
          });
    });
    commands_.add("remove", [this](App&, CommandCall& call) {
      with_path(
          call, "remove", Touch::removes,
          [](const std::string& path, const ArgumentTaker& args, const rapidjson::Value* options) -> Result<Work> {
            QUARN_TRY(recursive, option(args, options, "recursive"));
            return Work([path, recursive]() -> Result<std::string> {
              QUARN_TRY(removed, remove_path(path, recursive));
              (void)removed;
              return std::string("null");
            });
          });
    });
    // write_file takes bytes, from a payload or a JSON list. write_text_file takes a string. Both
    // go through write_whole.
    commands_.add("write_file", [this](App&, CommandCall& call) { write_whole(call, "write_file", false); });
    commands_.add("write_text_file", [this](App&, CommandCall& call) { write_whole(call, "write_text_file", true); });
    // create and open share one path. create always writes, truncates and creates; open takes its
    // flags from the options.
    commands_.add("create", [this](App& app, CommandCall& call) { open(app, call, "create"); });
    commands_.add("open", [this](App& app, CommandCall& call) { open(app, call, "open"); });
    // Writes to a handle that an earlier open or create answered.
    commands_.add("write", [](App& app, CommandCall& call) { write_to_handle(app, call); });
  }

  std::string_view name() const override { return "fs"; }

  Status initialise(App& app) override {
    const auto& identifier = app.context().configuration.identifier;
    // The resolver, the scope and the kept places are settled once here. Commands read them later,
    // and guards take kept_ by copy to the workers.
    resolver_ = os::BaseFolderResolver(identifier);
    // No authority or no scope: no path is allowed.
    ResolvedScope none;
    const auto& authority = app.context().runtime_authority;
    const ResolvedScope* scope = authority ? authority->global_scope("fs") : nullptr;
    // The scope is compiled against this process's base folders. A compile error fails initialise.
    QUARN_TRY(compiled, FsScope::create(scope ? *scope : none, BaseFolders::for_this_process(identifier)));
    scope_ = std::move(compiled);
    // The program's folder, and its file where that lies elsewhere (an AppImage).
    kept_.clear();
    // A place that does not resolve is simply not kept.
    if (auto folder = resolver_.resolve(os::BaseFolder::Resource)) kept_.push_back(std::move(*folder));
    if (auto file = os::running_program_file()) kept_.push_back(std::move(*file));
    return commands_.initialise(app);
  }

  bool handle(std::string_view command, CommandCall& call) override { return commands_.handle(command, call); }

 private:
  using Work = std::function<Result<std::string>()>;

  // The call's path, placed and allowed by the scope.
  Result<std::string> scoped_path(const ArgumentTaker& args, const rapidjson::Value*& options) const {
    QUARN_TRY(path, args.string("path"));
    QUARN_TRY(options_value, args.value("options"));
    // Absent and null options both become nullptr, so later readers check for null alone.
    options = options_value != nullptr && !options_value->IsNull() ? options_value : nullptr;
    if (options != nullptr && !options->IsObject()) return args.invalid("options", invalid_type(*options, "a map"));
    std::optional<std::string> base;
    if (options != nullptr) {
      const auto found = options->FindMember("baseFolder");
      if (found != options->MemberEnd() && !found->value.IsNull()) {
        // baseFolder must be a number that names a base folder. A string, or a number no base
        // folder has, is rejected with the value described.
        const auto folder = found->value.IsNumber() ? os::base_folder_from_number(found->value.GetDouble())
                                                    : std::nullopt;
        if (!folder) return args.invalid("options", "`baseFolder`: " + describe_unexpected(found->value) +
                                                        " is not the number of a base folder");
        QUARN_TRY(resolved, resolver_.resolve(*folder));
        base = std::move(resolved);
      }
    }
    return scope_.allow(path, base);
  }

  // Takes the path (and the options `make` reads), then runs what `make` made on a worker.
  template <typename Make>
  void with_path(CommandCall& call, const char* command, Touch touch, Make make,
                 void (*answer)(CommandCall&, Work) = answer_on_worker) const {
    const ArgumentTaker args(command, call.arguments);
    const rapidjson::Value* options = nullptr;
    auto path = scoped_path(args, options);
    // Any argument or scope error rejects the call on the main thread, and nothing reaches a
    // worker.
    if (!path) return call.reply.reject(path.error());
    Result<Work> work = make(*path, args, options);
    if (!work) return call.reply.reject(work.error());
    // Reads skip the guard, since keep_out_of lets them through anyway. Only writes and removals
    // pay for the check.
    if (touch == Touch::reads) return answer(call, std::move(*work));
    // The guard runs in the worker task just before the work, so the kept-place check sees the
    // file system as the work will find it.
    answer(call, [guard = guard_for(args, *path, touch), work = std::move(*work)]() -> Result<std::string> {
      QUARN_TRY(kept, guard());
      (void)kept;
      return work();
    });
  }

  // The check of keep_out_of for a path the scope allowed, to run on the worker.
  std::function<Status()> guard_for(const ArgumentTaker& args, std::string path, Touch touch) const {
    auto taken = args.string("path");
    // The path as the page wrote it, used in the error. If it cannot be read again, the placed
    // path is used instead.
    std::string given = taken ? std::move(*taken) : path;
    // Everything is captured by copy, kept_ included, so the guard does not depend on this plugin
    // while it waits on a worker.
    return [kept = kept_, path = std::move(path), given = std::move(given), touch] {
      return keep_out_of(kept, path, given, touch);
    };
  }

  void write_whole(CommandCall& call, const char* command, bool text) const {
    auto parts = split_call(command, call);
    if (!parts) return call.reply.reject(parts.error());
    // Shared so that the worker keeps the arguments, and the bytes `bytes` views, alive after this
    // function returns. The ArgumentTaker reads from the shared copy.
    auto shared = std::make_shared<CallParts>(std::move(*parts));
    const ArgumentTaker args(command, shared->arguments);
    const rapidjson::Value* options = nullptr;
    auto path = scoped_path(args, options);
    if (!path) return call.reply.reject(path.error());
    if (text) {
      auto data = args.string("data");
      if (!data) return call.reply.reject(data.error());
      // The string is copied into `listed`, and `bytes` views that copy.
      shared->listed.assign(data->begin(), data->end());
      shared->bytes = shared->listed;
    } else if (auto taken = take_listed_bytes(args, *shared); !taken) {
      return call.reply.reject(taken.error());
    }
    OpenOptions how;
    how.write = true;
    auto append = option(args, options, "append");
    auto create = option(args, options, "create");
    auto create_new = option(args, options, "createNew");
    // All three flags are read before any is used. The first error, in this order, rejects the
    // call.
    for (const auto* flag : {&append, &create, &create_new}) {
      if (!*flag) return call.reply.reject(flag->error());
    }
    // Without "create" set either way, a missing file is made.
    const bool create_given = options != nullptr && options->HasMember("create") && !(*options)["create"].IsNull();
    how.append = *append;
    // A whole-file write replaces the content unless it appends. For example, {append:true} gives
    // O_APPEND with O_CREAT and no O_TRUNC, while no options give O_TRUNC with O_CREAT.
    how.truncate = !*append;
    how.create = create_given ? *create : true;
    // With createNew, open_file ignores create and truncate and fails on an existing file.
    how.create_new = *create_new;
    auto guard = guard_for(args, *path, Touch::writes);
    answer_on_worker(call, [path = std::move(*path), shared, how, guard = std::move(guard)]() -> Result<std::string> {
      QUARN_TRY(kept, guard());
      (void)kept;
      QUARN_TRY(written, write_file(path, shared->bytes, how));
      (void)written;
      return std::string("null");
    });
  }

  void open(App& app, CommandCall& call, const char* command) const {
    const ArgumentTaker args(command, call.arguments);
    const rapidjson::Value* options = nullptr;
    auto path = scoped_path(args, options);
    if (!path) return call.reply.reject(path.error());
    // create: a new, empty file to write.
    OpenOptions how;
    how.write = how.truncate = how.create = true;
    if (std::string_view(command) == "open") {
      // open starts from no flags and each option sets its own field. For example, {write:true}
      // opens write-only without creating, while {create:true} alone fails in open_file because
      // nothing writes.
      how = {};
      bool any_mode = false;
      struct Flag {
        const char* key;
        bool OpenOptions::*field;
      };
      for (const Flag flag : {Flag{"read", &OpenOptions::read}, Flag{"write", &OpenOptions::write},
                              Flag{"append", &OpenOptions::append}, Flag{"truncate", &OpenOptions::truncate},
                              Flag{"create", &OpenOptions::create}, Flag{"createNew", &OpenOptions::create_new}}) {
        auto value = option(args, options, flag.key);
        if (!value) return call.reply.reject(value.error());
        // Sets the OpenOptions member that this flag's pointer-to-member names.
        how.*flag.field = *value;
        any_mode = any_mode || *value;
      }
      // No options at all: open to read.
      if (!any_mode) how.read = true;
    }
    // The room for another handle is checked on the main thread before the worker opens anything.
    // The add on the worker can still fail, and then the call is rejected with its error.
    if (auto room = app.resources().check_room(call.window.get(), OpenFile::kKind); !room) {
      return call.reply.reject(room.error());
    }
    // Any flag that can change the file, truncate and create included, brings the write guard into
    // play.
    const bool writes = how.write || how.append || how.truncate || how.create || how.create_new;
    auto guard = guard_for(args, *path, writes ? Touch::writes : Touch::reads);
    // Shared because the task is a copyable function and a Reply is not.
    auto reply = std::make_shared<Reply>(std::move(call.reply));
    // This is a task of its own rather than answer_on_worker, because success must register the
    // descriptor with the window's resources and answer the id.
    spawn_task([path = std::move(*path), how, reply, app = &app, window = call.window, guard = std::move(guard)] {
      // A kept place refuses the open before any descriptor exists.
      if (auto kept = guard(); !kept) return reply->reject(kept.error());
      // A handle keeps its descriptor: the toolkit's and web engine's reserve stays free.
      if (auto free = os::check_free_descriptors(resource_limits::kDescriptorReserve + 1); !free) {
        return reply->reject("cannot open " + path + ": " + free.error());
      }
      auto fd = open_file(path, how);
      if (!fd) return reply->reject(fd.error());
      auto file = std::make_shared<OpenFile>(*fd, path);
      // The handle is added under the calling window, and the id it gets is what the page
      // receives.
      auto rid = app->resources().add(window.get(), std::move(file));
      if (!rid) return reply->reject(rid.error());
      reply->resolve(std::to_string(*rid));
    });
  }

  static void write_to_handle(App& app, CommandCall& call) {
    auto parts = split_call("write", call);
    if (!parts) return call.reply.reject(parts.error());
    auto shared = std::make_shared<CallParts>(std::move(*parts));
    const ArgumentTaker args("write", shared->arguments);
    auto rid = args.u32("rid");
    if (!rid) return call.reply.reject(rid.error());
    if (auto taken = take_listed_bytes(args, *shared); !taken) return call.reply.reject(taken.error());
    // The handle is looked up under the calling window; an unknown rid or a handle of another kind
    // rejects the call.
    auto file = app.resources().get<OpenFile>(call.window.get(), *rid);
    if (!file) return call.reply.reject(file.error());
    answer_on_worker(call, [file = std::move(*file), shared]() -> Result<std::string> {
      // The handle's writing lock keeps concurrent writes to one handle from interleaving their
      // bytes, since write_all may take several writes.
      std::lock_guard lock(file->writing());
      QUARN_TRY(written, write_to(file->fd(), file->path(), shared->bytes));
      // Answers the byte count as a JSON number.
      return std::to_string(written);
    });
  }

  // Builds one object per entry, in read order. For example, a folder holding only the file "a"
  // gives [{"name":"a","isDirectory":false,"isFile":true,"isSymlink":false}].
  static std::string entries_json(const std::vector<FolderEntry>& entries) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartArray();
    for (const FolderEntry& entry : entries) {
      w.StartObject();
      w.Key("name");
      // The length is passed explicitly, so the whole UTF-8 name is written without relying on a
      // terminator.
      w.String(entry.name.data(), static_cast<rapidjson::SizeType>(entry.name.size()));
      w.Key("isDirectory");
      w.Bool(entry.is_directory);
      w.Key("isFile");
      w.Bool(entry.is_file);
      w.Key("isSymlink");
      w.Bool(entry.is_symlink);
      w.EndObject();
    }
    w.EndArray();
    return std::string(buffer.GetString(), buffer.GetSize());
  }

  // Set in initialise from the global "fs" scope, or from an empty one.
  FsScope scope_;
  std::vector<std::string> kept_;  // read-only to pages: $RESOURCE and the program's file
  // Built with an empty identifier; initialise replaces it with a resolver for the app's
  // identifier.
  os::BaseFolderResolver resolver_{""};
  CommandGroup commands_{"fs"};
};

}  // namespace

// Each call makes a new plugin, whose scope and kept places exist only after initialise.
std::unique_ptr<Plugin> make_fs_plugin() { return std::make_unique<FsPlugin>(); }

}  // namespace quarn::shell::plugins
