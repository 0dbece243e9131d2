#pragma once
// The wrapping of the manifest, configuration and script bundles in a form that patches well.
// A zlib stream of a whole bundle, compressed in one go, changes from the first edited byte to
// its end, so a patch of it is about as large as the file. This writes the same wrapping
// (docs/BUNDLE_FORMAT.md: "LMWP", method 1, one zlib stream that `strip` inflates as before)
// in blocks: the bundle's header and table of contents stored, then the payloads compressed
// with a sync flush at payload ends chosen by the payloads themselves. A sync flush ends the
// deflate block and keeps the history, so the bytes an edit changes end one deflate window
// (32 KiB of input) after it, at the next block end, and the blocks after that keep their
// bytes from one version to the next. Any thread.
#include <cstdint>
#include <vector>

namespace shell::pack {

// The wrapped form of `bundle` (a bundle container); other bytes are wrapped as one run.
std::vector<uint8_t> WrapInSegments(const std::vector<uint8_t>& bundle);

}  // namespace shell::pack
