// Stand-in for the printer status engine library (libstatora.so).
//
// Script (environment):
//   VEXA_STUB_PREPRINT       result of PrePrint (default 0)
//   VEXA_STUB_DICT           "key=value,key=value,..." unsigned integers that
//                            PrePrint stores in the dictionary, as the printer
//                            side would; "key=:hexbytes" stores a byte string
//   VEXA_STUB_CANCEL_AT      the Nth GetCurrentState call enters the cancel state
//   VEXA_STUB_SIGTERM_AT     the Nth GetCurrentState call raises SIGTERM first
//   VEXA_STUB_SIGTERM_IN_PREPRINT  PrePrint raises SIGTERM
// Print data is written to standard output, as the printer would get it.
#include "CommTransport.h"
#include "Communications.h"
#include "IPrintEngine.h"
#include "IPrinterDictionary.h"
#include "StubLog.h"
#include "UserIO.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Scripted print engine: Initialize records the dictionary and pokes each collaborator, PrePrint
// seeds the dictionary from the script, and m_state lets SendPrintData write only between StartJob
// and EndJob unless a cancel intervenes.
class StubPrintEngine final : public IPrintEngine {
public:
    int Initialize(IPrinterDictionary* dictionary, UserIO* userIO, CommTransport* transport,
                   Communications* comm) override
    {
        m_dictionary = dictionary;
        // Each object is asked something only it answers, so the log shows
        // that every argument is the object it should be.
        unsigned char name[64] = {0};
        // name is zeroed so the log prints empty text when there is no dictionary, and got is then
        // -1.
        int got = dictionary ? dictionary->get(IPrinterDictionary::PD_KEY(112), name, 63) : -1;
        stubLog("statora Initialize dictionary=%s(%d)", reinterpret_cast<char*>(name), got);
        if (userIO)
            userIO->UIO_InfoMessage(UserIO::UIO_BLANK, 0);
        if (transport)
            transport->CT_Read(nullptr, 0);
        if (comm) {
            // The same transport and dictionary are passed on, so the torvel log shows whether
            // each argument was non-null.
            comm->COMM_SetTransport(transport);
            comm->COMM_SetDictionary(dictionary);
        }
        return 0;
    }
    void ChangeState(PE_States) override {}
    void RevertState() override {}
    PE_ErrCode ErrorHandler(PE_ErrCode code) override { return code; }
    int PrePrint() override
    {
        // The cancel query is asked before seeding, and its answer only goes to the log.
        bool cancelled = m_cancelQuery ? m_cancelQuery() : false;
        seedDictionary();
        if (stubInt("SIGTERM_IN_PREPRINT", 0))
            raise(SIGTERM);
        int result = static_cast<int>(stubInt("PREPRINT", 0));
        stubLog("statora PrePrint -> %d cancelQuery=%d", result, cancelled ? 1 : 0);
        return result;
    }
    int StartJob() override
    {
        m_state = PE_PRINTING;
        stubLog("statora StartJob");
        return 0;
    }
    int StartPage() override { return 0; }
    int SendPrintData(unsigned char* data, int length) override
    {
        stubLog("statora SendPrintData %d", length);
        // Outside PE_PRINTING the current state is returned as the error, for example after
        // CancelJob or the CANCEL_AT call, and no data is written.
        if (m_state != PE_PRINTING)
            return m_state;
        // Loops over partial writes to standard output; a failing or zero write stops the loop,
        // yet 0 is still returned.
        for (int done = 0; data && done < length;) {
            ssize_t n = write(1, data + done, static_cast<size_t>(length - done));
            if (n <= 0)
                break;
            done += static_cast<int>(n);
        }
        return 0;
    }
    int EndPage() override { return 0; }
    void EndJob() override
    {
        stubLog("statora EndJob");
        m_state = PE_IDLE;
    }
    int PostPrint() override { return 0; }
    int PowerOn() override { return 0; }
    int TestConnection() override { return 0; }
    int GetPrinterStatus() override { return 0; }
    int RegisterForAlerts() override { return 0; }
    int GetPrinterInfo() override { return 0; }
    void CancelJob() override
    {
        const char* stop = getenv("END_OF_JOB_STOP_IT");
        // A single-space value is logged as "blank" so it stays visible in the log line.
        stubLog("statora CancelJob stop=%s", stop ? (std::strcmp(stop, " ") == 0 ? "blank" : stop)
                                                 : "unset");
        m_state = PE_CANCEL;
    }
    void SetCancelJobPtr(bool (*cancelQuery)()) override
    {
        stubLog("statora SetCancelJobPtr %s", cancelQuery ? "set" : "null");
        // A null pointer leaves any earlier query in place.
        if (cancelQuery)
            m_cancelQuery = cancelQuery;
    }
    PE_States GetCurrentState() override
    {
        // Counting starts at 1: with VEXA_STUB_CANCEL_AT=3 the third call returns PE_CANCEL, and
        // later calls keep it until EndJob or StartJob changes the state.
        ++m_stateCalls;
        // SIGTERM is raised before the cancel check, so both can fire on the same call.
        if (m_stateCalls == stubInt("SIGTERM_AT", -1))
            raise(SIGTERM);
        if (m_stateCalls == stubInt("CANCEL_AT", -1))
            m_state = PE_CANCEL;
        return m_state;
    }

private:
    void seedDictionary()
    {
        const char* script = stubText("DICT");
        if (script == nullptr || m_dictionary == nullptr)
            return;
        std::string text = script;
        size_t at = 0;
        while (at < text.size()) {
            // Items are comma-separated; at moves past the comma, so a trailing comma just ends
            // the loop, and items without '=' are skipped.
            size_t end = text.find(',', at);
            if (end == std::string::npos)
                end = text.size();
            std::string item = text.substr(at, end - at);
            at = end + 1;
            size_t eq = item.find('=');
            if (eq == std::string::npos)
                continue;
            // A key that is not a number becomes 0.
            int key = std::atoi(item.substr(0, eq).c_str());
            std::string value = item.substr(eq + 1);
            if (!value.empty() && value[0] == ':') {
                std::vector<unsigned char> bytes;
                // Hex digits are taken in pairs after the colon; an odd last digit is dropped, so
                // ":abc" stores the one byte 0xab.
                for (size_t i = 1; i + 1 < value.size(); i += 2)
                    bytes.push_back(static_cast<unsigned char>(
                        std::strtoul(value.substr(i, 2).c_str(), nullptr, 16)));
                m_dictionary->add(IPrinterDictionary::PD_KEY(key), bytes.data(),
                                  static_cast<int>(bytes.size()));
            } else {
                // Plain values go through strtoul with base 0, so "5=0x10" stores 16 under key 5.
                m_dictionary->add(IPrinterDictionary::PD_KEY(key),
                                  static_cast<unsigned int>(std::strtoul(value.c_str(), nullptr, 0)));
            }
        }
    }

    IPrinterDictionary* m_dictionary = nullptr;
    bool (*m_cancelQuery)() = nullptr;
    PE_States m_state = PE_IDLE;
    long m_stateCalls = 0;
};

}  // namespace

extern "C" IPrintEngine* create_PrintEngine()
{
    stubLog("statora create_PrintEngine");
    // 1: no object; 2: no memory to make it.
    if (stubInt("NULL_PrintEngine", 0) == 2)
        return static_cast<IPrintEngine*>(stubCreateOutOfMemory());
    // Any other nonzero value yields null without the new-handler path.
    if (stubInt("NULL_PrintEngine", 0))
        return nullptr;
    // Each call gives a new engine, freed by destroy_PrintEngine.
    return new StubPrintEngine();
}

extern "C" int destroy_PrintEngine(IPrintEngine* object)
{
    stubLog("statora destroy_PrintEngine");
    // Deletes it as StubPrintEngine, the type create_PrintEngine made.
    delete static_cast<StubPrintEngine*>(object);
    return 0;
}
