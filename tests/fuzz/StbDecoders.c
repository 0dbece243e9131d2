// The image and Ogg Vorbis decoders the engine uses, compiled into every fuzz target with
// the targets' coverage and sanitizer instrumentation. The engine links the system's shared
// copy, which is built from these same headers but is not instrumented: without this file
// the fuzzer would neither be guided through the decoders nor see a bad access inside them.
// The executable's definitions take the place of the shared library's.
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include <stb_vorbis.h>
