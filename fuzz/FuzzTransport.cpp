// The transport's reading side: the back-channel byte stream, in reads of the
// sizes the input gives, through the packet link (cutting, gathering and
// joining packets) and the print-data link above it (taking out
// acknowledgements and the busy alert), as the transport chain reads it.
//
// Input: reads, each a 16-bit length (at most 8192) and its bytes.
#include "Fakes.h"
#include "FuzzInput.h"
#include "NpaProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input input(data, size);
    RecordingTop top;
    NpaWrapV3Protocol wrap(1024, 0, false);
    NpaProtocol npa;
    Link(top, wrap);
    Link(wrap, npa);
    for (int reads = 0; reads < 4096 && !input.Empty(); ++reads) {
        std::vector<uint8_t> bytes = input.Piece(8193);
        Data read(bytes.data(), bytes.size());
        npa.accept(read);
        top.units.clear();
    }
    return 0;
}
