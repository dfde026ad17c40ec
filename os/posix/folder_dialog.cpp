/*
 * Shows a folder picker: a non-modal GTK native chooser in select-folder mode, with null title,
 * parent and button labels, passed with the answer to show_native_file_chooser.
 */
#include "os/folder_dialog.h"

#include "os/posix/native_file_chooser.h"

namespace quarn::os {

void show_folder_dialog(DialogAnswer answer) {
  show_native_file_chooser(
      [] {
        GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
            nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), FALSE);
        return chooser;
      },
      std::move(answer));
}

}  // namespace quarn::os
