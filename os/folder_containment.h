// Whether a path leads into a folder, decided on what the file system resolves
// rather than on the text: links are followed, and the folder is recognised by
// its identity (volume and file number), so every other spelling of it (case on
// a system that ignores it, short names, "..", a link or a bind mount leading
// there) is found too. Guards a folder that must stay as it is, such as the
// program's own.
#pragma once

#include <string_view>

namespace quarn::os {

// How a link that the path itself names counts: as what it leads to (writing
// through it), or as the link (removing it leaves what it leads to alone).
enum class FinalLink { followed, itself };

// `folder` may name a file too: then what counts is whether `path` leads to it.

// Whether what the absolute `path` names is `folder` or lies inside it. The
// parts of `path` that do not exist yet would be made inside its nearest
// existing ancestor, which decides for them. True when the path cannot be
// resolved (the caller refuses what it cannot place); false when `folder`
// cannot be found (there is nothing to guard).
bool lies_within(std::string_view path, std::string_view folder, FinalLink final_link);

// Whether `folder` is what the absolute `path` names or lies inside it, so that
// removing `path` with everything in it would remove `folder`. A link named by
// `path`, or a path that names nothing, holds nothing.
bool holds_folder(std::string_view path, std::string_view folder);

}  // namespace quarn::os
