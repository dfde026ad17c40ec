// Update signing fixtures made with Debian's minisign tool: a key pair in a
// folder of the test's own, and signature files for the packages it signs.
#pragma once

#include <glib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "tests/support/tool_run.h"

namespace quarn::testing {

inline std::string read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::string base64_of(const std::string& bytes) {
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string text(encoded);
  g_free(encoded);
  return text;
}

class MinisignKeys {
 public:
  // `folder` must exist; the key files are made there under `name`.
  MinisignKeys(const std::string& folder, const std::string& name)
      : public_file_(folder + "/" + name + ".pub"), secret_file_(folder + "/" + name + ".key") {
    const ToolRun made = run_tool("minisign -G -W -f -p '" + public_file_ + "' -s '" + secret_file_ + "'");
    if (made.exit_code != 0) throw std::runtime_error("minisign -G: " + made.output);
  }

  const std::string& public_file() const { return public_file_; }
  // As the configuration holds it: base64 of the public-key file.
  std::string public_key_base64() const { return base64_of(read_whole_file(public_file_)); }

  // Signs `file` into `file`.minisig (the legacy form when asked) and answers
  // the signature file's text.
  std::string sign(const std::string& file, bool legacy = false,
                   const std::string& trusted_comment = "quarn test package") const {
    const ToolRun signed_run = run_tool(std::string("minisign -S") + (legacy ? " -l" : "") + " -s '" + secret_file_ +
                                        "' -t '" + trusted_comment + "' -m '" + file + "' </dev/null");
    if (signed_run.exit_code != 0) throw std::runtime_error("minisign -S: " + signed_run.output);
    return read_whole_file(file + ".minisig");
  }

 private:
  std::string public_file_;
  std::string secret_file_;
};

}  // namespace quarn::testing
