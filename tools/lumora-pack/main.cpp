// lumora-pack: the content packer a release engineer runs.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "tools/lumora-pack/PackError.h"
#include "tools/lumora-pack/Packer.h"

namespace {

void Usage(std::FILE* out) {
  std::fprintf(out,
               "usage: lumora-pack SOURCE --app DIR [--package FILE] [--server DIR [--sign KEYFILE]]\n"
               "       lumora-pack --help | --version\n\n"
               "Builds the in-app area DIR from the source folder SOURCE, which holds:\n"
               "  pack.json        {\"version\": \"a.b.c\", \"stage\": NAME, \"rules\": [pack rules]}\n"
               "  config.json      the stage configuration, copied as it is; it must have a section\n"
               "                   for the stage of pack.json\n"
               "  shell.settings   optional build settings, copied; bundle.filler_base_length\n"
               "                   is the constant part of the bundle file prefix (default 0)\n"
               "  assets/          assets by logical path: .png .jpg (texture and sprite),\n"
               "                   .spriteatlas, .prefab, .mat, .mesh, .anim, .controller, .timeline (JSON),\n"
               "                   .wav, .skel, and .txt .json .xml .bytes .csv .pb (text)\n"
               "  lua/<group>/     Lua modules of each script group\n"
               "  inapp/           optional files copied as they are into the in-app area\n\n"
               "  --package FILE   also write the in-app area as a zip package (files under assets/)\n"
               "  --server DIR     also add this version's files to a content-server tree, and print\n"
               "                   what it changes against the highest version below it there:\n"
               "                   files added, changed and removed, what a client of that version\n"
               "                   downloads, and whether the list is signed\n"
               "  --sign KEYFILE   sign the tree's version list, bound to its version, with this\n"
               "                   Ed25519 private key (PEM) into version_list.<version>.sig\n"
               "Releasing (what to upload where, signing, the gate's answer): docs/RELEASING.md.\n\n"
               "Exit status: 0 built, 1 bad input (the message says what), 2 bad command line.\n");
}

[[noreturn]] void UsageError(const std::string& message) {
  std::fprintf(stderr, "lumora-pack: %s (see --help)\n", message.c_str());
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  shell::pack::PackOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) UsageError("option " + a + " needs a value");
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      Usage(stdout);
      return 0;
    } else if (a == "--version") {
      std::printf("lumora-pack %s\n", LUMORA_VERSION);
      return 0;
    } else if (a == "--app") {
      options.app = value();
    } else if (a == "--package") {
      options.package = value();
    } else if (a == "--server") {
      options.server = value();
    } else if (a == "--sign") {
      options.signKey = value();
    } else if (!a.empty() && a[0] != '-' && options.source.empty()) {
      options.source = a;
    } else if (!a.empty() && a[0] == '-') {
      UsageError("unknown option '" + a + "'");
    } else {
      UsageError("unexpected argument '" + a + "' (one SOURCE folder)");
    }
  }
  if (options.source.empty()) UsageError("needs the SOURCE folder");
  if (options.app.empty()) UsageError("needs --app DIR");
  if (!options.signKey.empty() && options.server.empty()) UsageError("--sign needs --server DIR");
  try {
    auto s = shell::pack::Packer(options).Run();
    std::printf("lumora-pack: version %s: %zu asset bundles (%zu assets), %zu script groups (%zu modules), %zu files\n",
                s.version.c_str(), s.assetBundles, s.assets, s.scriptGroups, s.modules, s.files);
    if (s.release)
      for (const std::string& line : s.release->Lines()) std::printf("lumora-pack: %s\n", line.c_str());
    return 0;
  } catch (const shell::pack::PackError& e) {
    std::fprintf(stderr, "lumora-pack: %s\n", e.what());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lumora-pack: %s\n", e.what());
  }
  return 1;
}
