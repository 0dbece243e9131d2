#pragma once
// The wrapping of the manifest, configuration and script bundles in a form that patches well.
// A zlib stream of the whole bundle changes from the first edited byte to its end, so a patch
// of it is about as large as the file. This writes the same wrapping (docs/BUNDLE_FORMAT.md:
// "LMWP", method 1, one zlib stream that `strip` inflates as before) in independent segments:
// the bundle's header and table of contents as stored blocks, then the payloads compressed in
// runs that end at payload boundaries chosen by the payloads' names (at least 32 KiB each, the
// deflate window), each run closed by a full flush. A payload that did not change, and the runs
// around it, keep their bytes from one version to the next. Any thread.
#include <cstdint>
#include <vector>

namespace shell::pack {

// The wrapped form of `bundle` (a bundle container); other bytes are wrapped as one run.
std::vector<uint8_t> WrapInSegments(const std::vector<uint8_t>& bundle);

}  // namespace shell::pack
