// Shingle.h - print masks (shinglers) and their manager.
//
// Shingling spreads the dots of one raster line over several passes of the
// printhead. A shingler holds the pass masks of one shingle mode: for a mask
// index it ANDs each byte of a line span with that pass's mask and counts the
// dots left. Shinglers report failure only through their results and print
// nothing.
#ifndef VEXA_SWATH_SHINGLE_H
#define VEXA_SWATH_SHINGLE_H

#include <stdint.h>

class Shingler {
public:
    virtual void SaveParameters(unsigned char maskSet, unsigned short counter, unsigned long line) = 0;
    virtual void InitializeColor(unsigned char colour) = 0;
    virtual ~Shingler();
    virtual unsigned short GetMaxPasses() = 0;
    virtual unsigned short GetInitialMask(unsigned short counter, unsigned short nozzle,
                                          unsigned long line) = 0;
    // Masks [start, end) in place, adds the 1 bits left to *dots, returns the
    // mask byte used.
    virtual unsigned char Shingle(unsigned short maskIndex, unsigned short counter,
                                  unsigned short nozzle, unsigned long* dots,
                                  unsigned char* start, unsigned char* end) = 0;
    virtual void TestInvariant(char*, int) {}
};

// Passes and up to eight byte masks. The defaults do nothing: initial mask 0,
// Shingle changes nothing and counts nothing.
class ShingleBase : public Shingler {
public:
    ShingleBase();
    void SaveParameters(unsigned char, unsigned short, unsigned long) override {}
    void InitializeColor(unsigned char) override {}
    ~ShingleBase() override;
    unsigned short GetMaxPasses() override { return m_b2Passes; }
    unsigned short GetInitialMask(unsigned short, unsigned short, unsigned long) override { return 0; }
    unsigned char Shingle(unsigned short, unsigned short, unsigned short, unsigned long*,
                          unsigned char*, unsigned char*) override {
        return 0;
    }

    // Set bits of each byte value.
    static const uint16_t s_ab2BitCount[256];

protected:
    ShingleBase(unsigned short passes, const unsigned char* masks);
    // masks[maskIndex mod n]: ANDs the span and counts; returns the mask.
    unsigned char MaskSpan(unsigned char mask, unsigned long* dots, unsigned char* start,
                           unsigned char* end);
    // (line mod n + counter mod n) mod n
    unsigned short DefaultInitialMask(unsigned short counter, unsigned long line) const;
    unsigned char DefaultShingle(unsigned short maskIndex, unsigned long* dots,
                                 unsigned char* start, unsigned char* end);

    uint16_t m_b2Passes;
    uint8_t m_abMasks[8];
};

// The default behaviour of a mask table: default initial mask, default masking.
class ShingleDefault : public ShingleBase {
public:
    unsigned short GetInitialMask(unsigned short counter, unsigned short, unsigned long line) override {
        return DefaultInitialMask(counter, line);
    }
    unsigned char Shingle(unsigned short maskIndex, unsigned short, unsigned short,
                          unsigned long* dots, unsigned char* start, unsigned char* end) override {
        return DefaultShingle(maskIndex, dots, start, end);
    }

protected:
    ShingleDefault(unsigned short passes, const unsigned char* masks) : ShingleBase(passes, masks) {}
};

class Shingle100 : public ShingleBase {
public:
    Shingle100();
    unsigned char Shingle(unsigned short, unsigned short, unsigned short, unsigned long* dots,
                          unsigned char* start, unsigned char* end) override;
};

class Shingle16 : public ShingleDefault { public: Shingle16(); };
class Shingle25 : public ShingleDefault { public: Shingle25(); };
class Shingle33 : public ShingleDefault { public: Shingle33(); };
class Shingle33_1 : public ShingleDefault { public: Shingle33_1(); };
class Shingle50 : public ShingleDefault { public: Shingle50(); };
class Shingle12 : public ShingleDefault { public: Shingle12(); };
class Shingle50_2on2off : public ShingleDefault { public: Shingle50_2on2off(); };
class Shingle25_2on2off : public ShingleDefault { public: Shingle25_2on2off(); };

// Initial mask: bit 1 of the counter XOR bit 0 of the line.
class Shingle50_2 : public ShingleDefault {
public:
    Shingle50_2();
    unsigned short GetInitialMask(unsigned short counter, unsigned short, unsigned long line) override;
};
class Shingle50_3 : public ShingleDefault {
public:
    Shingle50_3();
    unsigned short GetInitialMask(unsigned short counter, unsigned short, unsigned long line) override;
};

// Initial mask: (line AND 3) mod n.
class Shingle50_4 : public ShingleDefault {
public:
    Shingle50_4();
    unsigned short GetInitialMask(unsigned short, unsigned short, unsigned long line) override;
};
class Shingle50_5 : public ShingleDefault {
public:
    Shingle50_5();
    unsigned short GetInitialMask(unsigned short, unsigned short, unsigned long line) override;
};

// Inverts both masks whenever a new counter value with counter mod n = 1
// arrives; initial mask 0.
class Shingle50AltStartPattern : public ShingleBase {
public:
    Shingle50AltStartPattern();
    unsigned short GetInitialMask(unsigned short, unsigned short, unsigned long) override { return 0; }
    unsigned char Shingle(unsigned short maskIndex, unsigned short counter, unsigned short,
                          unsigned long* dots, unsigned char* start, unsigned char* end) override;

private:
    uint16_t m_b2LastCounter;
    uint32_t m_fSeenCounter;
};

// Eight 16-bit masks applied to byte pairs (high byte, low byte).
class Shingle12_2on2off : public ShingleBase {
public:
    Shingle12_2on2off();
    unsigned short GetInitialMask(unsigned short counter, unsigned short, unsigned long line) override {
        return DefaultInitialMask(counter, line);
    }
    unsigned char Shingle(unsigned short maskIndex, unsigned short, unsigned short,
                          unsigned long* dots, unsigned char* start, unsigned char* end) override;

private:
    uint16_t m_ab2Masks[8];
};

// Mask sets per colour: the mask comes from the saved mask set, counter and
// line (SaveParameters); the mask index is ignored. No table until
// InitializeColor(0, 1 or 2); Shingle without one leaves the bytes as they are.
class ShingleMaskSets : public ShingleBase {
public:
    void SaveParameters(unsigned char maskSet, unsigned short counter, unsigned long line) override;
    void InitializeColor(unsigned char colour) override;
    unsigned short GetInitialMask(unsigned short counter, unsigned short, unsigned long line) override {
        return DefaultInitialMask(counter, line);
    }
    unsigned char Shingle(unsigned short, unsigned short, unsigned short, unsigned long* dots,
                          unsigned char* start, unsigned char* end) override;

protected:
    ShingleMaskSets(unsigned short passes, const unsigned char* masks, const unsigned char* const* tables,
                    unsigned short maskSets, unsigned short columns);

    const unsigned char* const* m_ppTables;  // cyan, magenta, yellow
    const unsigned char* m_pTable;           // chosen by InitializeColor
    uint16_t m_b2MaskSets;                   // S
    uint16_t m_b2Columns;                    // G
    uint16_t m_b2Rows;                       // 16
    uint8_t m_bSavedMaskSet;
    uint16_t m_b2SavedCounter;
    uint32_t m_b4SavedLine;
};

class Shingle12To48 : public ShingleMaskSets { public: Shingle12To48(); };
class Shingle24To48 : public ShingleMaskSets { public: Shingle24To48(); };

// The mask-set tables, exposed for tests: per colour, S sets x 16 rows x G/2.
extern const unsigned char CyanMaskSets_12To48[512];
extern const unsigned char MagentaMaskSets_12To48[512];
extern const unsigned char YellowMaskSets_12To48[512];
extern const unsigned char CyanMaskSets_24To48[128];
extern const unsigned char MagentaMaskSets_24To48[128];
extern const unsigned char YellowMaskSets_24To48[128];

// Owns the shinglers of a print mode: four tables of 2 slots x 3 colour banks
// (first, second, alternative first, alternative second).
class ShingleManager {
public:
    ShingleManager();
    ~ShingleManager();
    ShingleManager(const ShingleManager&) = delete;
    ShingleManager& operator=(const ShingleManager&) = delete;

    // A new shingler for a shingle mode number; null for mode 0.
    static Shingler* CreateShingler(unsigned char mode);
    int SetShingler(unsigned char slot, unsigned char bank, unsigned char mode, unsigned long alternative);
    int SetSecondShingler(unsigned char slot, unsigned char bank, unsigned char mode,
                          unsigned long alternative);
    Shingler* GetShingler(unsigned char slot, unsigned char bank, unsigned long alternative);
    Shingler* GetSecondShingler(unsigned char slot, unsigned char bank, unsigned long alternative);
    void TestInvariant(char*, int) {}

private:
    enum { SLOTS = 2, BANKS = 3 };
    static int Store(Shingler* (&table)[SLOTS][BANKS], unsigned char slot, unsigned char bank,
                     Shingler* shingler);

    Shingler* m_apFirst[SLOTS][BANKS];
    Shingler* m_apSecond[SLOTS][BANKS];
    Shingler* m_apAltFirst[SLOTS][BANKS];
    Shingler* m_apAltSecond[SLOTS][BANKS];
};

#endif  // VEXA_SWATH_SHINGLE_H
