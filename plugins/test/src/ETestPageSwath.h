/*
 * Helpers of the test page generators: the two swath templates, bounds-checked
 * access to the fire-group columns of a swath buffer, the nozzle groups of the
 * stepped patterns and the push with its debug report.
 */
#ifndef ETESTPAGESWATH_H
#define ETESTPAGESWATH_H

#include <stdint.h>

#include <new>

#include "ETestPage.h"
#include "QObjects.h"

namespace XAVO {
namespace TestPage {

/* Mono template: 2400 columns of 80 bytes (640 nozzles), print head 3. */
const uint16_t kMonoColumns = 2400;
const uint8_t kMonoBytesPerColumn = 80;
/* Colour template: 4800 cyan columns of 20 bytes (160 nozzles), print head 4;
 * three planes of 96000 bytes, cyan, magenta, yellow. */
const uint16_t kColorColumns = 4800;
const uint8_t kColorBytesPerColumn = 20;
const uint32_t kColorBufferSize = 288000;
const uint32_t kColorBufferSizeEdgeToEdge = 313200;
/* Print speed of the templates' swaths; the power pages print at 38. */
const uint16_t kTemplatePrintSpeed = 30;
const uint16_t kPowerPagePrintSpeed = 38;

/* A generator's swath: the QSwath made by class name and the buffer it
 * describes; both released together. */
class PageSwath {
public:
    PageSwath() : swath(nullptr), buffer(nullptr), size(0) {}
    ~PageSwath() {
        delete swath;
        delete[] buffer;
    }
    PageSwath(const PageSwath&) = delete;
    PageSwath& operator=(const PageSwath&) = delete;

    /* Allocates a zeroed buffer of size bytes; 0 when out of memory. */
    int Allocate(uint32_t bytes);
    /* Creates the QSwath through the element's framework and fills the mono
     * or colour template over the buffer; 0 when it cannot be created. */
    int Create(ETestPage* page, bool colour);

    QSwath* swath;
    unsigned char* buffer;
    uint32_t size;
};

/* Fills the mono or colour template fields over a buffer of size bytes. */
void ApplyTemplate(QSwath* swath, bool colour, unsigned char* buffer, uint32_t size);

/* Bytes of one colour plane: bytes per fire group x 8 x resolution. */
uint32_t PlaneSize(const QSwath* swath);

/* Column `column` of the plane that starts `planeOffset` bytes into the
 * swath's buffer, or null when the whole column does not lie inside
 * m_b4SwathByteSize bytes. */
unsigned char* Column(QSwath* swath, uint32_t planeOffset, uint32_t column);

/* Zeroes the swath's m_b4SwathByteSize bytes. */
void Zero(QSwath* swath);

/* Pushes the swath out of the element's source pad 0 with the debug report;
 * when the push returns 1 and total is not null, adds the swath's vertical
 * move to it. */
int Push(ETestPage* page, QSwath* swath, unsigned long* total);

/* The nozzle groups of the stepped patterns. Colour map (160 nozzles):
 * G1 even 2..32, 66..96, 130..160; G2 even 34..64, 98..128; G3 odd 1..159.
 * Mono map of last nozzle n: G1 2, 6, 10, ...; G2 1, then 4 and 5, 8 and 9,
 * ..., then n; G3 3, 7, 11, ... (all up to n). */
bool InColorGroup(int group, unsigned nozzle);
bool InMonoGroup(int group, unsigned nozzle, unsigned last);

/* Whether a density lets a nozzle fire: 100 every nozzle, 50 the even ones,
 * 25 (where allowQuarter) the multiples of 4; false for any other density. */
bool DensityAllows(uint16_t density, unsigned nozzle, bool allowQuarter);

/* A failure inside the pages that raise them: the source line. */
struct PageFailure {
    int line;
};

}  // namespace TestPage
}  // namespace XAVO

#endif
