// ImagingLimits.h - the largest page width the imaging elements take.
//
// A width above it (far beyond any printer of the family: 13 inches at
// 2400 dpi are 31200 pixels) is treated like a failed allocation, so that a
// corrupt setting cannot ask for gigabytes of line buffers.
#ifndef VEXA_IMAGINGLIMITS_H
#define VEXA_IMAGINGLIMITS_H

#define IMAGING_MAX_WIDTH (1UL << 20)

#endif  // VEXA_IMAGINGLIMITS_H
