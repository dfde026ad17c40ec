// An image held for a page as a handle (kind "image"); menus and trays take it
// as an icon by its number.
#pragma once

#include "shell/groups/image/image.h"
#include "shell/resources/resource_table.h"

namespace quarn::shell {

class ImageResource final : public Resource {
 public:
  static constexpr std::string_view kKind = "image";
  explicit ImageResource(Image held) : image(std::move(held)) {}
  std::string_view kind() const override { return kKind; }

  const Image image;
};

}  // namespace quarn::shell
