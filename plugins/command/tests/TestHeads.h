// TestHeads.h - printhead stand-ins with the family's geometry: the colour
// head (slot 1, 312 nozzles), the photo head (slot 2, 312) and the black head
// (slot 2, 320), with their colour-bank offsets and head data bytes.
#ifndef VEXA_COMMAND_TESTS_TESTHEADS_H
#define VEXA_COMMAND_TESTS_TESTHEADS_H

#include "Printhead.h"

class TestHead : public Printhead {
public:
    enum Kind { Colour, Photo, Mono };
    explicit TestHead(Kind kind) : m_kind(kind) {
        m_eSlot = kind == Colour ? CL_SLOT1 : CL_SLOT2;
        m_eHeadType = kind == Colour ? CT_CMY : (kind == Photo ? CT_Kcm : CT_K);
        m_b2HeadSize = kind == Mono ? 320 : 312;
        m_b2CurrentHeadSize = m_b2HeadSize;
        m_b2ColorsOnHead = kind == Mono ? 2 : 3;
        m_b2FiregroupByteSize = 40;
        m_bHeadData = kind == Colour ? '3' : (kind == Photo ? '2' : '1');
        const unsigned short offsets[3][3] = {{120, 60, 0}, {97, 55, 0}, {0, 0, 0}};
        for (int i = 0; i < 3; ++i) m_ab2ColorbankOffset[i] = offsets[kind][i];
    }
    void GetStaggerAmount(unsigned long* out) override {
        for (int i = 0; i < 3; ++i) out[i] = stagger[i];
    }
    void SetStaggerAmount() override { ++staggerCalls; }
    unsigned char GetHeadData(unsigned char which) override {
        return which == 1 ? (m_kind == Colour ? 'S' : (m_kind == Photo ? 'R' : 'Q')) : m_bHeadData;
    }

    unsigned long stagger[3] = {0, 0, 0};
    int staggerCalls = 0;

private:
    Kind m_kind;
};

#endif  // VEXA_COMMAND_TESTS_TESTHEADS_H
