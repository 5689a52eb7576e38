// Replies of the printer to every command of the protocol layer
// (NPA407Comm): a transport stand-in answers each command packet with the
// packets the input gives, handed to the read callback as the transport's
// reader would hand them; the command then checks and copies its reply.
//
// Input: records of (operation byte, then for every command packet the
// operation sends: a packet count byte (0-3) and that many packets of a
// 16-bit length and bytes).
#include "CommTransport.h"
#include "FakeDictionary.h"
#include "FuzzInput.h"
#include "NPA407Comm.h"

namespace {

class ScriptedPrinter final : public CommTransport {
public:
    fuzz::Input* input = nullptr;
    int (*callback)(unsigned char*, int) = nullptr;

    int CT_Open(char*) override { return 0; }
    int CT_Close() override { return 0; }
    int CT_Read(unsigned char*, unsigned long) override { return 0; }
    int CT_RegisterReadCallback(int (*read)(unsigned char*, int)) override {
        callback = read;
        return 0;
    }
    int CT_Write(unsigned char*, unsigned long length, unsigned long type) override {
        if (type != HDC_DATA_COMMAND || !input || !callback)
            return static_cast<int>(length);
        for (unsigned n = input->U8() % 4; n > 0; --n) {
            std::vector<uint8_t> packet = input->Piece(0x10004);
            if (!packet.empty())
                callback(packet.data(), static_cast<int>(packet.size()));
        }
        return static_cast<int>(length);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ScriptedPrinter printer;
    static FakeDictionary dictionary;
    static NPA407Comm* comm = [] {
        NPA407Comm* made = NPA407Comm::GetInstance();
        // Every reply has arrived before its wait starts; a reply announcing
        // a continuation that never comes must not hold the run up.
        made->SetReplyTimeout(1);
        made->COMM_SetTransport(&printer);
        made->COMM_SetDictionary(&dictionary);
        return made;
    }();
    fuzz::Input input(data, size);
    printer.input = &input;
    // The printer as configured: its identity and two cartridges with
    // calibration data.
    dictionary.add(78, 0x0050u);
    dictionary.add(79, 0x2F0Cu);
    dictionary.add(5, 0x50u);
    dictionary.add(15, 0x70u);

    for (int operations = 0; operations < 32 && !input.Empty(); ++operations) {
        switch (input.U8() % 18) {
        case 0: comm->COMM_TestConnection(); break;
        case 1: comm->COMM_PowerOn(); break;
        case 2: comm->COMM_LockPrinter(); break;
        case 3: comm->COMM_UnlockPrinter(); break;
        case 4: comm->COMM_RegisterDSA(); break;
        case 5: comm->COMM_UnregisterDSA(); break;
        case 6: comm->COMM_GetPrinterInfo(); break;
        case 7: comm->COMM_GetPrinterStatus(); break;
        case 8: comm->COMM_SetupJobParameters(); break;
        case 9: comm->COMM_StartJob(); break;
        case 10: comm->COMM_EndPage(); break;
        case 11: comm->COMM_QueryJobsCompleted(); break;
        case 12: comm->COMM_EndJob(); break;
        case 13: comm->COMM_GetJobStatus(); break;
        case 14: comm->COMM_QueryPaperStatus(); break;
        case 15: comm->COMM_ClearPaperOut(); break;
        case 16: comm->COMM_GetCoCoData(); break;
        default: {
            // A packet the printer sends unasked (an alert, a late reply).
            std::vector<uint8_t> packet = input.Piece(0x10004);
            if (!packet.empty() && printer.callback)
                printer.callback(packet.data(), static_cast<int>(packet.size()));
            break;
        }
        }
    }
    printer.input = nullptr;
    comm->WaitForAlertsHandled();
    comm->COMM_ClearErrorQueue();
    return 0;
}
