/*
 * Builds a GTK save chooser from SaveDialogSettings and passes that builder to
 * show_native_file_chooser, which queues it for the main thread. The settings are moved into the
 * builder lambda, so the chooser is made from the lambda's own copy only when the queued work
 * runs, never on the caller's thread.
 */
#include "os/system_save_dialog.h"

#include "os/main_thread.h"
#include "os/posix/native_file_chooser.h"
#include "os/utf8_lossy.h"

namespace quarn::os {
namespace {

GtkFileChooserNative* new_save_chooser(const SaveDialogSettings& settings) {
  // Null title and button labels leave them to GTK's defaults; no parent window is given.
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  // Non-modal, so the program's windows stay usable and several save dialogs may be open together.
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), FALSE);
  GtkFileChooser* file_chooser = GTK_FILE_CHOOSER(chooser);
  // GTK's default is to replace silently; the desktop convention is to ask.
  gtk_file_chooser_set_do_overwrite_confirmation(file_chooser, TRUE);
  GtkFileFilter* filter = gtk_file_filter_new();
  // The name is shown as text, so it is made valid UTF-8; the glob pattern is passed through as
  // given.
  gtk_file_filter_set_name(filter, utf8_lossy(settings.filter_name).c_str());
  gtk_file_filter_add_pattern(filter, settings.filter_pattern.c_str());
  gtk_file_chooser_add_filter(file_chooser, filter);
  // GTK's text entry refuses text that is not valid UTF-8.
  gtk_file_chooser_set_current_name(file_chooser, utf8_lossy(settings.suggested_name).c_str());
  // An empty start folder leaves the starting place to GTK.
  if (!settings.start_folder.empty()) {
    gtk_file_chooser_set_current_folder(file_chooser, settings.start_folder.c_str());
  }
  return chooser;
}

}  // namespace

void show_system_save_dialog(SaveDialogSettings settings, DialogAnswer answer) {
  show_native_file_chooser([settings = std::move(settings)] { return new_save_chooser(settings); },
                           std::move(answer));
}

}  // namespace quarn::os
