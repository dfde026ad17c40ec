// See updater_plugin.h. Arguments and handles are taken on the main thread;
// the network, the disk and the signature check run on lanes of their own
// (shell/ipc/async_runtime.h), never on the workers.
#include "shell/plugins/updater/updater_plugin.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "os/main_thread.h"
#include "os/program_file.h"
#include "shell/app/command_group.h"
#include "shell/ipc/argument_taker.h"
#include "shell/ipc/async_runtime.h"
#include "shell/ipc/page_channel.h"
#include "shell/plugins/updater/package_download.h"
#include "shell/plugins/updater/package_folder.h"
#include "shell/plugins/updater/update_check.h"
#include "shell/plugins/updater/update_resource.h"
#include "shell/plugins/updater/updater_settings.h"

namespace quarn::shell::plugins {
namespace {

// However many checks and downloads pages start, this many run at once; the
// others wait their turn, each within its own time limit.
constexpr std::size_t kCheckLaneThreads = 4;
constexpr std::size_t kTransferLaneThreads = 2;

TaskLane& check_lane() {
  static auto* lane = new TaskLane(kCheckLaneThreads);
  return *lane;
}

TaskLane& transfer_lane() {
  static auto* lane = new TaskLane(kTransferLaneThreads);
  return *lane;
}

using Clock = std::chrono::steady_clock;

// Whether a call that waited in its lane since `queued` has already used up
// its time limit: then it is answered at once, and never started.
bool waited_past(Clock::time_point queued, std::optional<std::chrono::milliseconds> limit) {
  return limit && Clock::now() - queued >= *limit;
}

// `what`: "update check", "update download"; `others`: what it waited behind.
std::string waited_too_long(const char* what, const char* others, std::chrono::milliseconds limit) {
  return std::string(what) + " failed: timed out after " + std::to_string(limit.count()) + " ms waiting for " + others +
         " to finish";
}

// Answers `call` from `lane` with what `work` answers.
void answer_on_lane(TaskLane& lane, CommandCall& call, std::function<Result<std::string>()> work) {
  auto reply = std::make_shared<Reply>(std::move(call.reply));
  lane.post([reply, work = std::move(work)]() mutable {
    Result<std::string> answer = work();
    // What the work held is let go before the page hears the answer.
    work = nullptr;
    if (answer) {
      reply->resolve(std::move(*answer));
    } else {
      reply->reject(answer.error());
    }
  });
}

// A wait the caller names, in milliseconds: at least 1, at most about 49 days.
Result<std::optional<std::chrono::milliseconds>> timeout_of(const ArgumentTaker& args) {
  QUARN_TRY(value, args.optional_number("timeout"));
  if (!value) return std::optional<std::chrono::milliseconds>();
  if (!(*value >= 1 && *value <= 4294967295.0)) {
    return args.invalid("timeout", "expected a number of milliseconds from 1 to 4294967295");
  }
  return std::optional(std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(*value))));
}

// Extra request headers: an object of strings.
Result<std::vector<os::HttpHeader>> headers_of(const ArgumentTaker& args) {
  QUARN_TRY(value, args.value("headers"));
  std::vector<os::HttpHeader> headers;
  if (value == nullptr || value->IsNull()) return headers;
  if (!value->IsObject()) return args.invalid("headers", invalid_type(*value, "a map of strings"));
  for (const auto& member : value->GetObject()) {
    if (!member.value.IsString()) return args.invalid("headers", invalid_type(member.value, "a string"));
    headers.push_back({std::string(member.name.GetString(), member.name.GetStringLength()),
                       std::string(member.value.GetString(), member.value.GetStringLength())});
  }
  return headers;
}

std::string update_answer(ResourceId rid, const std::string& current, const ReleaseDescription& release) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  const auto text_or_null = [&w](const std::optional<std::string>& text) {
    if (text) {
      w.String(text->data(), static_cast<rapidjson::SizeType>(text->size()));
    } else {
      w.Null();
    }
  };
  w.StartObject();
  w.Key("rid");
  w.Uint(rid);
  w.Key("currentVersion");
  w.String(current.data(), static_cast<rapidjson::SizeType>(current.size()));
  w.Key("version");
  w.String(release.version_text.data(), static_cast<rapidjson::SizeType>(release.version_text.size()));
  w.Key("date");
  text_or_null(release.date);
  w.Key("notes");
  text_or_null(release.notes);
  w.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

class UpdaterPlugin final : public Plugin {
 public:
  explicit UpdaterPlugin(UpdaterEnvironment environment) : environment_(std::move(environment)) {
    commands_.add("check", [this](App& app, CommandCall& call) { check(app, call); });
    commands_.add("download", [this](App& app, CommandCall& call) { transfer(app, call, "download", true, false); });
    commands_.add("install", [this](App& app, CommandCall& call) { transfer(app, call, "install", false, true); });
    commands_.add("download_and_install",
                  [this](App& app, CommandCall& call) { transfer(app, call, "download_and_install", true, true); });
  }

  std::string_view name() const override { return "updater"; }

  Status initialise(App& app) override {
    // What a crash or a kill left behind goes now, whatever the settings.
    remove_stale_packages(environment_.download_folder, std::chrono::system_clock::now());
    const auto& all = app.context().configuration.plugins;
    const auto entry = all.find("updater");
    auto parsed = parse_updater_settings(entry == all.end() ? nullptr : &entry->second);
    if (!parsed) return std::move(parsed).take_error();
    settings_ = std::move(parsed).value();
    environment_.install.windows_install_mode = std::string(install_mode_name(settings_.install_mode));
    return commands_.initialise(app);
  }

  bool handle(std::string_view command, CommandCall& call) override { return commands_.handle(command, call); }

 private:
  void check(App& app, CommandCall& call) {
    const ArgumentTaker args("check", call.arguments);
    auto timeout = timeout_of(args);
    if (!timeout) return call.reply.reject(timeout.error());
    auto headers = headers_of(args);
    if (!headers) return call.reply.reject(headers.error());
    CheckRequest request{settings_.endpoints, std::move(*headers),
                         std::min(timeout->value_or(kDefaultCheckTimeout), kMaxCheckTimeout),
                         environment_.trusted_ca_file};
    const SemanticVersion current = app.context().package_info.version;
    auto reply = std::make_shared<Reply>(std::move(call.reply));
    check_lane().post([request = std::move(request), current, reply, app = &app, window = call.window,
                       queued = Clock::now()] {
      if (waited_past(queued, request.timeout)) {
        return reply->reject(waited_too_long("update check", "other update checks", request.timeout));
      }
      auto found = check_for_update(request, current);
      if (!found) return reply->reject(found.error());
      if (!*found) return reply->resolve("null");
      // The handle table belongs to the running application, which lives as
      // long as the main loop does: the handle is made there.
      auto update = std::make_shared<UpdateResource>(std::move(**found));
      os::post_to_main_thread([reply, app, window, update, current] {
        auto rid = app->resources().add(window.get(), update);
        if (!rid) return reply->reject(rid.error());
        reply->resolve(update_answer(*rid, to_string(current), update->release()));
      });
    });
  }

  // download, install or both, in that order, for the update the call names.
  void transfer(App& app, CommandCall& call, const char* command, bool download, bool install) {
    const ArgumentTaker args(command, call.arguments);
    auto rid = args.u32("rid");
    if (!rid) return call.reply.reject(rid.error());
    auto timeout = timeout_of(args);
    if (!timeout) return call.reply.reject(timeout.error());
    auto update = app.resources().get<UpdateResource>(call.window.get(), *rid);
    if (!update) return call.reply.reject(update.error());
    Transfer transfer{settings_.public_key, environment_, *timeout, nullptr, download, install};
    // The page's channel for the download's progress, when it gave one.
    auto on_event = args.value("progress");
    if (!on_event) return call.reply.reject(on_event.error());
    if (download && *on_event != nullptr && !(*on_event)->IsNull()) {
      auto channel = take_channel(call, "progress");
      if (!channel) return call.reply.reject(channel.error());
      transfer.progress = [channel = std::move(*channel)](std::string message) { channel.send(std::move(message)); };
    }
    // The lane holds copies of all it needs: the plug-in may be gone before it ends.
    answer_on_lane(
        transfer_lane(), call,
        [update = std::move(*update), transfer = std::move(transfer), queued = Clock::now()]() -> Result<std::string> {
          if (waited_past(queued, transfer.timeout)) {
            return error(waited_too_long(transfer.download ? "update download" : "update installation",
                                         "other update downloads", *transfer.timeout));
          }
          QUARN_TRY(begun, update->begin(transfer.install ? "install" : "download"));
          (void)begun;
          Status done = run_transfer(*update, transfer);
          update->end();
          if (!done) return std::move(done).take_error();
          return std::string("null");
        });
  }

  struct Transfer {
    MinisignPublicKey key;
    UpdaterEnvironment environment;
    std::optional<std::chrono::milliseconds> timeout;
    ProgressSink progress;
    bool download = false;
    bool install = false;
  };

  static Status run_transfer(UpdateResource& update, const Transfer& transfer) {
    if (transfer.download) {
      DownloadRequest request{&update.release(), &transfer.key, transfer.environment.download_folder,
                              transfer.environment.trusted_ca_file, transfer.timeout, transfer.progress};
      QUARN_TRY(package, download_package(request));
      update.keep_package(std::move(package));
    }
    if (!transfer.install) return ok_status();
    const auto package = update.package();
    if (!package) return error("cannot install the update: it has not been downloaded");
    os::UpdateInstall where = transfer.environment.install;
    if (where.program_file.empty()) {
      QUARN_TRY(program, os::running_program_file());
      where.program_file = std::move(program);
    }
    // What is installed is checked again as it is copied into place: the
    // package file may have changed on disk since its download.
    auto check = MinisignCheck::start(update.release().signature, transfer.key);
    if (!check) return error("cannot install the update: the update's signature is not valid: " + check.error());
    os::PackageCheck verify;
    verify.update = [&check](std::span<const std::uint8_t> bytes) { check->update(bytes); };
    verify.finish = [&check](const std::string& staged) -> Status {
      if (Status verified = check->finish(staged); !verified) {
        return error("the update package failed its signature check: " + verified.error());
      }
      return ok_status();
    };
    QUARN_TRY(installed, os::install_update_package(*package, where, verify));
    (void)installed;
    update.installed();
    return ok_status();
  }

  UpdaterEnvironment environment_;
  UpdaterSettings settings_;
  CommandGroup commands_{"updater"};
};

}  // namespace

std::unique_ptr<Plugin> make_updater_plugin(UpdaterEnvironment environment) {
  return std::make_unique<UpdaterPlugin>(std::move(environment));
}

}  // namespace quarn::shell::plugins
