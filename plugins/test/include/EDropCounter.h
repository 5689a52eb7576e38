/*
 * XAVO::EDropCounter: counts the ink drops (set bits) of the binary raster
 * lines and of the swaths that pass through it, adds up the drop counts the
 * swath builder reports with each swath, compares the three per ink and saves
 * every figure and verdict at the end of the document as a properties file
 * ("Output", default "OUTPUT.DRP"). Two independent paths: sink pad 0 to
 * source pad 0 and sink pad 1 to source pad 1.
 */
#ifndef EDROPCOUNTER_H
#define EDROPCOUNTER_H

#include <stdint.h>

#include "XAVO.h"

namespace XAVO {

/* Number of set bits of every byte value. */
extern const unsigned char g_abDropCountTable[256];

/* Drop count of length bytes (0 for null data). */
uint32_t CountDrops(const unsigned char* data, unsigned long length);

class EDropCounter : public EObject {
public:
    static const uint32_t kAbsent = 0xFFFFFFFFu;

    /* Ink counters of the raster lines, indexes of m_ab4RasterDrops. */
    enum RasterInk {
        RI_BIG_CYAN, RI_SMALL_CYAN, RI_BIG_MAGENTA, RI_SMALL_MAGENTA,
        RI_BIG_YELLOW, RI_SMALL_YELLOW, RI_BLACK, RI_PHOTO_CYAN, RI_PHOTO_MAGENTA,
        RI_COUNT
    };
    /* Ink counters of the swaths, indexes of m_ab4SwathDrops. */
    enum SwathInk { SI_CYAN, SI_MAGENTA, SI_YELLOW, SI_BLACK, SI_PHOTO_CYAN, SI_PHOTO_MAGENTA, SI_COUNT };
    /* Reported counters, indexes of m_ab4Reported. */
    enum ReportedInk {
        RP_CYAN, RP_BIG_CYAN, RP_SMALL_CYAN, RP_MAGENTA, RP_BIG_MAGENTA, RP_SMALL_MAGENTA,
        RP_YELLOW, RP_BIG_YELLOW, RP_SMALL_YELLOW, RP_PHOTO_CYAN, RP_PHOTO_MAGENTA, RP_BLACK,
        RP_COUNT
    };

    EDropCounter();
    ~EDropCounter() override;
    int Initialize() override;
    int DataArrived(QObject* message, unsigned short sinkIndex) override;

    virtual int CountRasterDots(QObject* message);
    virtual int CountSwathDots(QObject* message);

    PROPERTIES m_Results;
    uint32_t m_b4NumberOfPlanes;
    uint32_t m_b4Descriptor;
    uint32_t m_b4FileType;
    uint32_t m_b4SwathByteSize;
    uint32_t m_b4RastersInImage;
    uint32_t m_ab4RasterDrops[RI_COUNT];
    uint32_t m_b4TotalSwaths;
    uint32_t m_ab4SwathDrops[SI_COUNT];
    uint32_t m_ab4Reported[RP_COUNT];

private:
    void StartPage(QObject* message, int rasterOn);
    void WriteRasterResults();
    void WriteSwathResults();
    void WriteReportedResults();
    void CompareImageWithSwaths();
    void CompareReportedWithSwaths();
};

}  // namespace XAVO

#endif
