// A file the page opened with plugin:fs|open or plugin:fs|create, held by its
// handle until plugin:resources|close or its window's end closes it.
#pragma once

#include <mutex>
#include <string>

#include "shell/plugins/file_descriptor.h"
#include "shell/resources/resource_table.h"

namespace quarn::shell::plugins {

class OpenFile final : public Resource {
 public:
  static constexpr std::string_view kKind = "file";
  std::string_view kind() const override { return kKind; }

  OpenFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

  int fd() const { return fd_.get(); }
  const std::string& path() const { return path_; }
  // Writes through one handle happen one after the other, never interleaved.
  std::mutex& writing() { return writing_; }

 private:
  FileDescriptor fd_;
  const std::string path_;
  std::mutex writing_;
};

}  // namespace quarn::shell::plugins
