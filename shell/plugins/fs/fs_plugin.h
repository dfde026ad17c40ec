// The "fs" plug-in: file-system commands for pages (plugin:fs|exists,
// read_text_file, read_dir, mkdir, remove, write_file, write_text_file, create,
// open, write), every path held to the file-system scope of the permission
// sets. A path is absolute, or relative to the base folder the call names in
// `options.baseFolder` (the numbers of os/base_folder_list.h). The program's own
// folder ($RESOURCE) and file (an AppImage may lie elsewhere) may be read,
// never changed, whatever the scope says. Only regular files are opened, and
// opening never waits.
//
// Bytes travel either as JSON (`data`: a list of byte values) or as a bytes
// payload: the call's JSON arguments, one line feed, then the bytes.
#pragma once

#include <memory>

#include "shell/app/shell.h"

namespace quarn::shell::plugins {

std::unique_ptr<Plugin> make_fs_plugin();

}  // namespace quarn::shell::plugins
