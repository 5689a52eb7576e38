// FastPaths.h - the engine's fast paths and the switch that selects their
// plain twins.
//
// Every fast path (vector lanes, precomputed tables, skipping work that
// changes nothing) has a plain twin that computes the same bytes the
// straightforward way. The switch selects the twin, so that tests and CI can
// print every case both ways and compare.
//
// The environment variable VEXA_PLAIN lists, separated by commas, the fast
// paths to switch off:
//   lanes   the halftone kernels' vector lanes (two lines of a pair side by side)
//   nodes   the node-major colour interpolation (planes side by side in lanes)
//   quiet   stepping over quiet pixels in the halftone kernels
//   all     every one of them
// Unknown words are ignored. It is read once per process, at the first
// question; a kernel asks when it is built (once per page), never per pixel.
#ifndef VEXA_FASTPATHS_H
#define VEXA_FASTPATHS_H

#include <stdint.h>

namespace FastPaths {

enum : uint32_t { LANES = 1u << 0, NODES = 1u << 1, QUIET = 1u << 2, ALL = LANES | NODES | QUIET };

// True when fast path `path` (one of the values above) is on.
bool On(uint32_t path);

// The mask of the fast paths that are on.
uint32_t Enabled();

// The mask that VEXA_PLAIN text `text` leaves on (null: every fast path).
uint32_t Parse(const char* text);

// For tests in one process: sets the mask of the fast paths that are on,
// in place of what VEXA_PLAIN says. Not for use while a page is printed.
void SetForTest(uint32_t enabled);

}  // namespace FastPaths

// Enabled(), with C linkage: the filter asks the engine it has loaded which
// fast paths are in force (its DEBUG: line).
extern "C" uint32_t VexaFastPathsEnabled(void);

#endif  // VEXA_FASTPATHS_H
