// ETimer: processor time spent between points of a pipeline.
#include "ETimer.h"

#include <stdio.h>
#include <string.h>

#include "QObjects.h"
#include "TestElementsUtil.h"

namespace XAVO {

namespace {

// More timing points than any pipeline has; a larger "Pads" is refused.
const int32_t kMaxPads = 256;

// a + b - c on 32-bit clock values, wrapping as the 32-bit clock does.
int32_t Wrap(int32_t a, int32_t b, int32_t c) {
    // The sum is done in unsigned arithmetic, so a clock that wraps between readings still gives
    // the right difference without signed overflow. With a = 0, c = 2147483647 and b = -2147483647
    // two ticks later, the result is 2.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b) - static_cast<uint32_t>(c));
}

}  // namespace

ETimer::ETimer() : m_iPads(0), m_pTimes(nullptr) { SetProperty("EObjectType", "ETimer"); }

ETimer::~ETimer() {
    delete[] m_pTimes;
    m_pTimes = nullptr;
}

int ETimer::Initialize() {
    int pads = 0;
    // When "Pads" cannot be read, this returns 1 without allocating. m_pTimes stays null, so every
    // later DataArrived returns 0.
    if (!GetProperty("Pads", &pads, 0)) return 1;
    if (pads < 0 || pads > kMaxPads) {
        ErrorMessage("ERROR: ETimer: \"Pads\" is %d; it must lie in 0..%d.\n", pads, kMaxPads);
        return 0;
    }
    // A second call keeps the first buffer and pad count, even if "Pads" has changed since.
    if (m_pTimes) return 1;  // initialised before
    // At least one entry is allocated, so Pads 0 still yields a buffer. Even so, m_iPads 0 makes
    // DataArrived refuse every index.
    m_pTimes = new (std::nothrow) tagPadTimes[pads ? pads : 1];
    if (!m_pTimes) return 0;
    // Zeroing starts every total at 0 and makes the first Departure 0. The first non-STARTDOC
    // message therefore adds its whole Arrival reading to Upstream.
    memset(m_pTimes, 0, sizeof(tagPadTimes) * (pads ? pads : 1));
    m_iPads = pads;
    for (int i = 0; i < pads; ++i) {
        if (!TestElements::AddSourcePads(this, static_cast<unsigned short>(i + 1)) ||
            !TestElements::AddSinkPads(this, static_cast<unsigned short>(i + 1)))
            return 0;
    }
    return 1;
}

// Each sink index is one timing point. Upstream sums the time from this point's last departure to
// its next arrival. Downstream sums the time spent inside Push, which covers everything past this
// point. Returns 0 on a bad index, a missing buffer or message, a zero clock reading, no source
// pad, or a failed Push.
int ETimer::DataArrived(QObject* message, unsigned short sinkIndex) {
    if (sinkIndex >= m_iPads || !m_pTimes || !message) return 0;
    tagPadTimes& point = m_pTimes[sinkIndex];
    point.Arrival = static_cast<int32_t>(fwclock());
    if (point.Arrival == 0) return 0;
    if (message->GetType() == QTYPE_STARTDOC)
        point.Upstream = 0;
    else
        point.Upstream = Wrap(point.Upstream, point.Arrival, point.Departure);

    SOURCEPAD* pad = GetSourcePad(sinkIndex);
    if (!pad) {
        ErrorMessage("SourcePad: No sink pad (broken pipe)\n");
        return 0;
    }
    if (pad->Push(message) == 0) return 0;

    // The clock is read after Push returns, so Downstream includes every later point's work on
    // this message.
    point.Departure = static_cast<int32_t>(fwclock());
    if (point.Departure == 0) return 0;
    point.Downstream = Wrap(point.Downstream, point.Departure, point.Arrival);
    // Only the ENDDOC seen at point 0 writes results, and only after point 0's totals include that
    // message.
    if (message->GetType() == QTYPE_ENDDOC && sinkIndex == 0) WriteResults();
    return 1;
}

void ETimer::WriteResults() {
    if (m_iPads <= 0 || !m_pTimes) return;
    char input[256];
    char name[256];
    GetProperty("InputFilename", input, sizeof input, "No Input Name");
    // Without a "Filename" property, nothing is written.
    if (!GetProperty("Filename", name, sizeof name, "")) return;
    unsigned int append = 0, output = 0;
    GetProperty("Append", &append, 0);
    char* file = fwfopen(name, append ? "a" : "w");
    if (!file) return;
    GetProperty("Output", &output, 0);

    // D(i): the time spent between point i - 1 and point i.
    auto between = [this](int i) {
        // Point i - 1's downstream time contains point i's, so the difference is the stretch
        // between them. With totals of 900 and 600, the result is 300.
        return static_cast<long>(m_pTimes[i - 1].Downstream) - static_cast<long>(m_pTimes[i].Downstream);
    };
    // Output 0 writes the input name, then a "Name<i>" label and a time for each stretch. Output 1
    // writes numbers only, starting with point 0's Upstream and ending with the last point's
    // Downstream. Any other Output value writes nothing.
    if (output == 0) {
        fwfprintf(file, "%s, ", input);
        for (int i = 1; i < m_iPads; ++i) {
            char key[32];
            char label[256];
            snprintf(key, sizeof key, "Name%d", i);
            GetProperty(key, label, sizeof label, "");
            fwfprintf(file, "%s, %8ld, ", label, between(i));
        }
        fwfprintf(file, "\n");
    } else if (output == 1) {
        fwfprintf(file, "%8ld, ", static_cast<long>(m_pTimes[0].Upstream));
        for (int i = 1; i < m_iPads; ++i) fwfprintf(file, "%8ld, ", between(i));
        fwfprintf(file, "%8ld\n", static_cast<long>(m_pTimes[m_iPads - 1].Downstream));
    }
    fwfclose(file);
}

}  // namespace XAVO
