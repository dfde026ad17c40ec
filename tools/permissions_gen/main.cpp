// permissions_gen: expands the permission catalogue, resolves the window
// permission sets against it and writes the runtime authority's builder.
//   permissions_gen --out FILE --catalogue MANIFEST.json... --window-sets SET.json...
// Any fault in the data fails the build with the file and the fault.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/permissions_gen/emit_authority.h"
#include "tools/permissions_gen/permission_model.h"

namespace {

int fail(const std::string& text) {
  std::cerr << "permissions_gen: " << text << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using quarn::permissions_gen::emit_authority_source;
  std::filesystem::path out_file;
  std::vector<std::filesystem::path> manifests;
  std::vector<std::filesystem::path> window_sets;
  std::vector<std::filesystem::path>* list = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--out" && i + 1 < argc) {
      out_file = argv[++i];
      list = nullptr;
    } else if (arg == "--catalogue") {
      list = &manifests;
    } else if (arg == "--window-sets") {
      list = &window_sets;
    } else if (list != nullptr) {
      list->push_back(arg);
    } else {
      return fail("unexpected argument " + arg);
    }
  }
  if (out_file.empty() || manifests.empty() || window_sets.empty()) {
    return fail("usage: permissions_gen --out FILE --catalogue MANIFEST.json... --window-sets SET.json...");
  }

  auto catalogue = quarn::permissions_gen::load_catalogue(manifests);
  if (!catalogue) return fail(catalogue.error());
  auto resolution = quarn::permissions_gen::resolve_files(*catalogue, window_sets);
  if (!resolution) return fail(resolution.error());
  auto source = emit_authority_source(*catalogue, *resolution);
  if (!source) return fail(source.error());

  // Rewriting an unchanged file would rebuild everything that depends on it.
  std::ifstream existing(out_file, std::ios::binary);
  std::stringstream old_text;
  if (existing) old_text << existing.rdbuf();
  if (existing && old_text.str() == *source) return 0;
  existing.close();

  std::filesystem::create_directories(out_file.parent_path());
  std::ofstream out(out_file, std::ios::binary | std::ios::trunc);
  out << *source;
  out.close();
  if (!out) return fail("cannot write " + out_file.string());
  return 0;
}
