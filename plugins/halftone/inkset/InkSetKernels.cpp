// InkSetKernels.cpp - what every four-, five- and six-ink kernel shares: the
// output layout, the row request and the checks of rows and planes. The
// kernel families are in the files named after them: InkSetSerpentine.cpp,
// InkSetCoupled.cpp, InkSetMixed.cpp, InkSetPhaseCell.cpp (and the lanes of
// the 2 x 2 cells in InkSetPairs.cpp).
#include "InkSetKernels.h"

#include <new>

using namespace InkSet;

// ---- Common -----------------------------------------------------------------------

template <class Base>
InkSetKernel<Base>::InkSetKernel(const Plane& first, const Plane& second, unsigned colourMultiple,
                                 unsigned secondMultiple, unsigned divisor)
    : m_First(first), m_Second(second), m_uRowMultiple{colourMultiple, secondMultiple},
      m_uRowDivisor(divisor) {
    const InkSet::Plane* groups[2] = {&m_First, &m_Second};
    for (unsigned g = 0; g < 2; ++g) {
        const InkSet::Plane& t = *groups[g];
        Halftoning::BuildLevelSteps(m_aSteps[g], t.gain, t.startup, t.random,
                                    [&](unsigned level) { return t.weights[level] - 1u; });
    }
}

template <class Base>
int InkSetKernel<Base>::Initialize() {
    const unsigned long w = static_cast<unsigned long>(this->m_b4Width) * this->m_b4Scale;
    // Without its error rows the kernel would skip every line: a blank
    // page. The element's start of page fails instead, with the engine's
    // out-of-memory status.
    if (!this->AllocateErrorBuffers(w * m_uRowMultiple[0] / m_uRowDivisor, w * m_uRowMultiple[1] / m_uRowDivisor))
        throw std::bad_alloc();
    return 1;
}

template <class Base>
unsigned long InkSetKernel<Base>::PlaneOffset(unsigned plane) const {
    const unsigned long s1 = m_b4PlaneStride, s2 = m_b4SecondPlaneStride;
    if (plane < 3) return plane * s1;
    if (PLANES == 4) return 3 * s1;
    static const unsigned kSecond[3] = {3, 1, 2};  // K, c, m after Y: c, m, K
    return 2 * s1 + kSecond[plane - 3] * s2;
}

template <class Base>
bool InkSetKernel<Base>::PlaneHolds(unsigned plane, unsigned long bits) const {
    const unsigned long bytes = (bits + 7) / 8;
    const unsigned long offset = PlaneOffset(plane);
    if (offset > this->m_b4BytesPerLine || bytes > this->m_b4BytesPerLine - offset) return false;
    if (plane < 3) return bytes <= m_b4PlaneStride;
    if (PLANES == 6 || m_b4SecondPlaneStride != 0) return bytes <= m_b4SecondPlaneStride;
    return true;
}

template <class Base>
bool InkSetKernel<Base>::RowsHold(unsigned long positions) const {
    for (unsigned p = 0; p < PLANES; ++p)
        for (unsigned k = 0; k < PHASES; ++k)
            if (this->m_apsb2ErrorRow[p][k] == nullptr) return false;
    return positions + 2 > positions && this->m_ab4RowEntries[0] >= positions + 2 &&
           this->m_ab4RowEntries[1] >= positions + 2;
}

template class InkSetKernel<HalftoneCMYK>;
template class InkSetKernel<HalftoneCMYK_Azvane_2>;
template class InkSetKernel<HalftoneCMYK_Azvane_4>;
template class InkSetKernel<HalftoneCMYK_Azvane_8>;
template class InkSetKernel<HalftoneCMYKcm>;
template class InkSetKernel<HalftoneCMYKcm_Azvane_2>;
template class InkSetKernel<HalftoneCMYKcm_Azvane_4>;
template class InkSetKernel<HalftoneCMYKcm_Azvane_8>;
