// A fault in the generator's inputs; main prints what() and fails the build.
#pragma once

#include <stdexcept>
#include <string>

namespace quarn::context_gen {

struct GenerationError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace quarn::context_gen
