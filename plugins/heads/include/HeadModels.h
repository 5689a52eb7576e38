// HeadModels.h - the printhead models of the head family.
//
// Two intermediate classes fill the head-specific operations that the
// `Printhead` base leaves empty:
//   ColorPrinthead  colour delays, and the per-bank stagger amounts read from
//                   the debug properties (section "ESwathBuilder")
//   MonoPrinthead   colour delays
// and the three models of the family fix a head's geometry in their
// constructors:
//   BrevandColorPrinthead  three-colour cartridge, slot 1, 312 nozzles
//   BrevandPhotoPrinthead  photo cartridge, slot 2, 312 nozzles
//   BrevandMonoPrinthead   black cartridge, slot 2, 320 nozzles in two columns
//
// The per-colour delays are the base's colour-bank vertical offsets (the rows
// by which each colour bank trails the first): InitializePrinthead sizes the
// colour queues from them and swath construction reads them through
// GetColorDelays.
//
// The print-mode object constructs the models directly or by class name
// through FACTORY::BrevandHeadFactory ("BrevandColorPrinthead",
// "BrevandPhotoPrinthead", "BrevandMonoPrinthead"), which returns them as
// `Printhead*` (in the factory's void*).
#ifndef VEXA_HEADS_HEADMODELS_H
#define VEXA_HEADS_HEADMODELS_H

#include <stdint.h>

#include "Printhead.h"

class ColorPrinthead : public Printhead {
public:
    ColorPrinthead();

    // Copies the delay of each colour on the head (at most three) into out.
    void GetColorDelays(long* out) override;
    // Reads the three stagger amounts of the head's slot from the debug
    // properties, the stored amounts as defaults, stores them and adds each to
    // its bank's colour delay. Every call adds again.
    void SetStaggerAmount() override;
    // Copies the three stagger amounts into out.
    void GetStaggerAmount(unsigned long* out) override;

protected:
    uint32_t m_ab4StaggerAmount[MAX_BANKS];
};

class MonoPrinthead : public Printhead {
public:
    MonoPrinthead();

    // As ColorPrinthead::GetColorDelays.
    void GetColorDelays(long* out) override;
};

class BrevandColorPrinthead : public ColorPrinthead {
public:
    enum { NOZZLES = 312, MAP_ENTRIES = 320 };

    BrevandColorPrinthead();

    // which = 1: the second set of bank offsets (108, 54, 0); any other value
    // the first (120, 60, 0). The third argument is not used.
    void GetColorbankOffset(unsigned short* out, unsigned char which, unsigned char) override;
    // which = 1: the second head data byte; any other value the first.
    unsigned char GetHeadData(unsigned char which) override;

    // The colour head's nozzle order (a permutation of 1..320) and its
    // horizontal offsets (all 0).
    static uint16_t BREVAND_COLOR_NOZZLE_BIT_MAP[MAP_ENTRIES];
    static uint16_t BREVAND_COLOR_NOZZLE_HORIZONTAL_OFFSET[MAP_ENTRIES];

protected:
    uint16_t m_ab2SecondColorbankOffset[MAX_BANKS];
    uint8_t m_bSecondHeadData;
};

class BrevandPhotoPrinthead : public ColorPrinthead {
public:
    enum { NOZZLES = 312, MAP_ENTRIES = 320 };

    BrevandPhotoPrinthead();

    // which = 1: the second head data byte; any other value the first.
    unsigned char GetHeadData(unsigned char which) override;

    // The photo head's own copies (same values as the colour head's).
    static uint16_t BREVAND_COLOR_NOZZLE_BIT_MAP[MAP_ENTRIES];
    static uint16_t BREVAND_COLOR_NOZZLE_HORIZONTAL_OFFSET[MAP_ENTRIES];

protected:
    uint8_t m_bSecondHeadData;
};

class BrevandMonoPrinthead : public MonoPrinthead {
public:
    enum { NOZZLES = 320, MAP_ENTRIES = 640, OFFSET_ENTRIES = 640 };

    BrevandMonoPrinthead();

    // Row of a nozzle within the head. Up to 320 nozzles: nozzle modulo the
    // nozzle count. With a larger count (the debug head size) the two
    // 320-nozzle columns interleave: n = nozzle modulo the count gives 2n for
    // n below 320 and 2n - 639 from 320 on.
    unsigned short MapNozzleNumToRLN(unsigned short nozzle) override;
    // which = 1: the second head data byte; any other value the first.
    unsigned char GetHeadData(unsigned char which) override;

    // Nozzle order of the two columns: the colour order, then the same order
    // plus 320 for the second column.
    static uint16_t BREVAND_MONO_NOZZLE_BIT_MAP[MAP_ENTRIES];
    // Horizontal offsets of the two colours (27 and 0). They cover every
    // nozzle the map names (1..640), so that an offset lookup for any mapped
    // nozzle stays inside the table.
    static uint16_t BREVAND_MONO_NOZZLE_HORIZONTAL_OFFSET_1[OFFSET_ENTRIES];
    static uint16_t BREVAND_MONO_NOZZLE_HORIZONTAL_OFFSET_2[OFFSET_ENTRIES];

protected:
    uint8_t m_bSecondHeadData;
};

#endif  // VEXA_HEADS_HEADMODELS_H
