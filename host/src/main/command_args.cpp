// The native commands' argument records, taken key by key in parameter order.
#include "host/src/main/command_args.h"

namespace quarn::host {

Result<KeychainSetArgs> take_keychain_set_args(const ArgumentTaker& take) {
  // QUARN_TRY ends the taking at the first failing key, so a call missing both "service" and
  // "secret" reports only the "service" error.
  QUARN_TRY(service, take.string("service"));
  QUARN_TRY(account, take.string("account"));
  QUARN_TRY(secret, take.string("secret"));
  return KeychainSetArgs{std::move(service), std::move(account), std::move(secret)};
}

Result<KeychainEntryArgs> take_keychain_entry_args(const ArgumentTaker& take) {
  QUARN_TRY(service, take.string("service"));
  QUARN_TRY(account, take.string("account"));
  return KeychainEntryArgs{std::move(service), std::move(account)};
}

// An absent color is left as an empty optional here; the command turns it into the system's
// default border colour.
Result<WindowBorderColorArgs> take_window_border_color_args(const ArgumentTaker& take) {
  QUARN_TRY(color, take.optional_u32("color"));
  return WindowBorderColorArgs{color};
}

Result<SaveExportFileArgs> take_save_export_file_args(const ArgumentTaker& take) {
  // The page's key is camelCase "defaultFilename", while the record's field is snake_case.
  QUARN_TRY(default_filename, take.string("defaultFilename"));
  QUARN_TRY(content, take.string("content"));
  return SaveExportFileArgs{std::move(default_filename), std::move(content)};
}

Result<PathArgs> take_path_args(const ArgumentTaker& take, PathPresence presence) {
  // An optional path comes from optional_string, so both null and absent become nullopt. A
  // required path comes from string, so the returned path is always engaged, which lets the
  // command table dereference it with *a.path.
  if (presence == PathPresence::optional) {
    QUARN_TRY(path, take.optional_string("path"));
    return PathArgs{std::move(path)};
  }
  QUARN_TRY(path, take.string("path"));
  return PathArgs{std::move(path)};
}

Result<PathListArgs> take_path_list_args(const ArgumentTaker& take) {
  QUARN_TRY(paths, take.string_list("paths"));
  return PathListArgs{std::move(paths)};
}

Result<OpenUrlArgs> take_open_url_args(const ArgumentTaker& take) {
  QUARN_TRY(url, take.string("url"));
  return OpenUrlArgs{std::move(url)};
}

// The pid always comes from the taker; the record's default of 0 is never used on this path.
Result<StopBackendArgs> take_stop_backend_args(const ArgumentTaker& take) {
  QUARN_TRY(pid, take.u32("pid"));
  return StopBackendArgs{pid};
}

}  // namespace quarn::host
