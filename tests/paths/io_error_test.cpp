// The I/O error text after each command's prefix.
#include "os/io_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace quarn::os {
namespace {

TEST(IoErrorText, SystemMessageThenCode) {
  EXPECT_EQ(io_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(io_error_text(EACCES), "Permission denied (os error 13)");
  EXPECT_EQ(io_error_text(ENOMEM), "Cannot allocate memory (os error 12)");
  EXPECT_EQ(io_error_text(std::make_error_code(std::errc::not_a_directory)), "Not a directory (os error 20)");
}

}  // namespace
}  // namespace quarn::os
