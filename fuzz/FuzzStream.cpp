// The framework's stream reader (SRead) under everything that reads it: a
// property set, the base message and the engine's messages (made by class
// name through the engine plug-in), and the reader's own calls in an order
// the input chooses. A message read back is duplicated and written again.
#include <cstring>
#include <memory>

#include "FuzzInput.h"
#include "XAVO.h"

namespace {

const char* const kMessages[] = {
    "QSwath", "QStartPage", "QStartDoc", "QPrintCommand", "QError", "QEndPage",
    "QEndDoc", "QDropCounts", "QCMYKBinaryRaster", "QCMYKContoneRaster",
    "QRGBContoneRaster", "QSwathSize",
};
const unsigned kMessageCount = sizeof kMessages / sizeof kMessages[0];

XAVO::FRAMEWORK* Framework() {
    static XAVO::FRAMEWORK* framework = [] {
        auto* made = new XAVO::FRAMEWORK;
        if (!made->AddPlugin(VEXA_FUZZ_ENGINE_PLUGIN))
            std::abort();
        return made;
    }();
    return framework;
}

void WriteBack(XAVO::QObject* message) {
    XAVO::SWrite writer;
    message->Serialize(&writer);
    std::unique_ptr<XAVO::QObject> copy(message->Duplicate());
    if (copy)
        copy->Write(&writer);
}

// The reader's calls, one per control byte, over the rest of the stream.
void ReadCalls(const std::vector<uint8_t>& calls, XAVO::SRead& reader) {
    for (uint8_t call : calls) {
        union {
            uint8_t u8;
            uint16_t u16;
            uint32_t u32;
            int32_t s32;
            uint64_t u64;
            int64_t s64;
        } value;
        char text[40];
        uint8_t block[64];
        uint32_t length = 0;
        switch (call % 11) {
        case 0: reader.ReadU8(&value.u8); break;
        case 1: reader.ReadU16(&value.u16); break;
        case 2: reader.ReadU32(&value.u32); break;
        case 3: reader.ReadS32(&value.s32); break;
        case 4: reader.ReadU64(&value.u64); break;
        case 5: reader.ReadS64(&value.s64); break;
        case 6: reader.ReadString(text, 1 + call % sizeof text); break;
        case 7: reader.PeekBlockLength(&length); break;
        case 8:
            if (reader.PeekBlockLength(&length) && length <= sizeof block)
                reader.ReadBlock(block, length);
            else
                reader.ReadBlock(block, call % sizeof block);
            break;
        case 9: reader.SkipLine(); break;
        default: reader.ReadRaw(block, call % sizeof block); break;
        }
        if (reader.AtEnd())
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input input(data, size);
    const uint8_t what = input.U8();
    if (what == 0xFF) {
        // Calls up to a zero byte, then the stream.
        std::string calls = input.Until(0);
        std::vector<uint8_t> stream = input.Rest();
        XAVO::SRead reader(stream.data(), stream.size());
        ReadCalls(std::vector<uint8_t>(calls.begin(), calls.end()), reader);
        return 0;
    }
    std::vector<uint8_t> stream = input.Rest();
    XAVO::SRead reader(stream.data(), stream.size());
    if (what % 16 == 0) {
        XAVO::PROPERTIES properties;
        properties.SetProperty("Kept", "as it was");
        if (properties.Deserialize(&reader)) {
            XAVO::SWrite writer;
            properties.Serialize(&writer);
        }
        return 0;
    }
    std::unique_ptr<XAVO::QObject> message;
    unsigned index = what % 16 - 1;
    if (index < kMessageCount)
        message.reset(Framework()->CreateQObject(kMessages[index]));
    else
        message.reset(new XAVO::QObject);
    if (!message)
        return 0;
    if (message->Deserialize(&reader))
        WriteBack(message.get());
    return 0;
}
