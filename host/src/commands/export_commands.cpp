// Export, reveal and link: the HTML export written where the user picks in the
// save dialog, a file shown in the file manager, an address in the browser.
#include <memory>
#include <optional>
#include <string_view>

#include "host/src/commands/commands.h"
#include "host/src/commands/json_writer.h"
#include "os/default_browser.h"
#include "os/file_manager.h"
#include "os/file_replace.h"
#include "os/file_system.h"
#include "os/io_error.h"
#include "os/path_text.h"
#include "os/save_dialog.h"
#include "shell/ipc/async_runtime.h"

namespace quarn::commands {
namespace {

constexpr std::string_view kExportExtension = "html";

// The dialog adds no extension of its own; a last component without one (a dot
// after its first character) gets ".html", so "name." and "a.txt" stay as chosen.
std::string with_export_extension(std::string path) {
  const std::size_t slash = path.find_last_of(os::path_separators());
  const std::string_view name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
  if (!name.empty() && !os::name_extension(name)) {
    path += '.';
    path += kExportExtension;
  }
  return path;
}

// An address the browser gets as its command-line argument must read as an
// address, never as a switch ("--remote-debugging-port=..."): an absolute URL,
// that is a scheme (a letter, then letters, digits, "+", "-" or "."), then ":",
// and no control character (C0, DEL or C1) anywhere in it.
bool is_openable_url(std::string_view url) {
  const auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || !is_alpha(url[0])) return false;
  for (const char c : url.substr(0, colon)) {
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  for (std::size_t i = 0; i < url.size(); ++i) {
    const auto byte = static_cast<unsigned char>(url[i]);
    if (byte < 0x20 || byte == 0x7F) return false;
    // U+0080..U+009F are 0xC2 0x80..0x9F in UTF-8.
    if (byte == 0xC2 && i + 1 < url.size() && static_cast<unsigned char>(url[i + 1]) <= 0x9F) return false;
  }
  return true;
}

std::string json_string(std::string_view text) {
  std::string json = "\"";
  append_json_escaped(json, text);
  json += '"';
  return json;
}

// One export, from its first dialog to its answer.
struct ExportJob {
  os::SaveDialogSettings settings;
  std::string content;
  Answer answer;
};

void ask_for_path(std::shared_ptr<ExportJob> job);

// On a worker: the content written where the dialog pointed, or the dialog once more.
void write_to_chosen(const std::shared_ptr<ExportJob>& job, const std::string& chosen) {
  const std::string path = with_export_extension(chosen);
  // The dialog asked before replacing only the name as typed. When ".html"
  // turns it into a file that exists, ask again with the whole name in the
  // same folder, so replacing that file is the user's choice too.
  if (path != chosen && os::path_exists(path)) {
    const std::size_t slash = path.find_last_of(os::path_separators());
    job->settings.start_folder = std::string(os::path_parent(path).value_or(""));
    job->settings.suggested_name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    ask_for_path(job);
    return;
  }
  if (Status written = os::replace_file_contents(path, job->content); !written) {
    job->answer(error("保存导出文件失败: " + written.error()));
    return;
  }
  job->answer(json_string(os::path_to_text(path)));
}

// No thread waits while the dialog is open; the writing goes on on a worker.
void ask_for_path(std::shared_ptr<ExportJob> job) {
  os::SaveDialogSettings settings = job->settings;
  os::show_save_dialog(std::move(settings), [job = std::move(job)](std::optional<std::string> chosen) {
    if (!chosen) {
      job->answer(std::string("null"));
      return;
    }
    shell::spawn_task([job, chosen = std::move(*chosen)] { write_to_chosen(job, chosen); });
  });
}

}  // namespace

void save_export_file(std::string default_filename, std::string content, Answer answer) {
  auto job = std::make_shared<ExportJob>(ExportJob{
      .settings =
          {
              .suggested_name = std::move(default_filename),
              .filter_name = "HTML 文件",
              .filter_pattern = "*." + std::string(kExportExtension),
              .start_folder = {},
          },
      .content = std::move(content),
      .answer = std::move(answer),
  });
  ask_for_path(std::move(job));
}

Result<std::string> show_in_folder(const std::string& path) {
  if (Status shown = os::show_file_in_folder(path); !shown) return std::move(shown).take_error();
  return std::string("null");
}

Result<std::string> open_url(const std::string& url) {
  // Opening the page's address in the browser is this command's job, never
  // through a shell; only the form of the address is checked.
  if (!is_openable_url(url)) return error(std::string(kNotAnAbsoluteUrl));
  if (Status opened = os::open_in_default_browser(url); !opened) return std::move(opened).take_error();
  return std::string("null");
}

}  // namespace quarn::commands
