// The "image" group: images as handles. Arguments: new {rgba: [bytes], width,
// height}; from_bytes {bytes: [bytes]} or the file's bytes as the whole
// payload; from_path {path} (absolute, within the file-system scope); rgba {rid}
// answers the pixels as bytes (an ArrayBuffer in the page); size {rid} answers
// {width, height}. The three makers answer the image's handle number.
#pragma once

#include <memory>

#include "shell/app/command_group.h"

namespace quarn::shell {

std::unique_ptr<CommandGroup> make_image_group();

}  // namespace quarn::shell
