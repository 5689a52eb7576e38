// InkSetSerpentine.cpp - the plain serpentine ink-set kernels
// (SerpentineKernel: CMYK22_100100, CMYK22_100050, CMYK22_100075,
// CMYKcm22_100050, CMYKcm22_050050): each plane the serpentine walk of
// HalftoneStep.h, on its own, so that a band runs a plane a task.
#include "InkSetKernels.h"

using namespace InkSet;
using Halftoning::LineNoiseIndex;

// ---- Plain serpentine --------------------------------------------------------------

template <class Base>
void SerpentineKernel<Base>::Convert(unsigned char* src, unsigned char* dst, unsigned long line,
                                     unsigned long first, unsigned long last) {
    Line l = {src, dst, line, first, last, false};
    BeginLine(l);
    if (l.ready) this->ForEachPlane(Base::PLANES, [&](unsigned p) { ConvertPlane(l, p); });
}

template <class Base>
void SerpentineKernel<Base>::BeginLine(Line& l) {
    enum { P = Base::PLANES };
    l.ready = false;
    this->ClearLine(l.dst);
    const unsigned long scale = this->m_b4Scale, width = this->m_b4Width;
    const unsigned long positions = width * scale;
    if (l.src == nullptr || l.dst == nullptr || scale == 0 || !this->RowsHold(positions)) return;
    for (unsigned p = 0; p < P; ++p)
        if (!this->PlaneHolds(p, positions)) return;
    this->ClampRun(l.first, l.last);
    l.ready = true;
    const unsigned long perPixel = m_fOnePerPixel ? 1 : scale;
    this->m_b4NoiseIndex = (LineNoiseIndex(l.line) + (l.last - l.first) * perPixel) & 1023u;
}

// Plane p on its own: the serpentine walk of HalftoneStep.h, positions from
// first x scale on (forward) or down from last x scale (reverse), perPixel of
// them per input pixel.
template <class Base>
void SerpentineKernel<Base>::ConvertPlane(const Line& l, unsigned p) {
    const unsigned long scale = this->m_b4Scale, width = this->m_b4Width;
    const unsigned long perPixel = m_fOnePerPixel ? 1 : scale;
    int32_t a = this->m_asb2Accumulator[p][0];
    uint32_t n = LineNoiseIndex(l.line);
    const int32_t dots = Halftoning::SerpentinePlane((l.line & 1) != 0, this->m_apsb2ErrorRow[p][0], width * scale,
                                                     l.src + p * width, this->StepsOf(p), l.first, l.last, scale,
                                                     perPixel, n, a, l.dst + this->PlaneOffset(p));
    this->m_asb2Accumulator[p][0] = static_cast<int16_t>(a);
    this->m_asb4DotCount[p] += dots;
}

template class SerpentineKernel<HalftoneCMYK>;
template class SerpentineKernel<HalftoneCMYKcm>;
