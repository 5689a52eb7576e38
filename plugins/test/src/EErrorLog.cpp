// EErrorLog: errors as text lines appended to a log file.
#include "EErrorLog.h"

#include <stdio.h>
#include <string.h>

#include "QObjects.h"
#include "TestElementsUtil.h"

namespace XAVO {

// Pads are created in Initialize; the log file is opened at the first error.
EErrorLog::EErrorLog() : m_pSourcePad(nullptr), m_pSinkPad(nullptr), m_pFile(nullptr) {
    SetProperty("PopUp",
                "Please fill in \"Output\" with the filename.\nIf no filename is specified then OUTPUT.ERR will be used.");
    SetProperty("EObjectType", "EErrorLog");
    SetProperty("SubObjectType", "TestInformation");
    SetProperty("Output", "OUTPUT.ERR");
}

// Closes the log that DataArrived opened, if any.
EErrorLog::~EErrorLog() {
    if (m_pFile) fwfclose(m_pFile);
    m_pFile = nullptr;
}

// Each pad is created only once, so a repeated call keeps existing pads. A pad that cannot be
// added is deleted and its member reset, so a later call tries again.
int EErrorLog::Initialize() {
    if (!m_pSourcePad) {
        m_pSourcePad = new (std::nothrow) SOURCEPAD(this);
        if (!m_pSourcePad || !AddSourcePad(m_pSourcePad)) {
            delete m_pSourcePad;
            m_pSourcePad = nullptr;
            return 0;
        }
    }
    if (!m_pSinkPad) {
        m_pSinkPad = new (std::nothrow) SINKPAD(this, 0);
        if (!m_pSinkPad || !AddSinkPad(m_pSinkPad)) {
            delete m_pSinkPad;
            m_pSinkPad = nullptr;
            return 0;
        }
    }
    return 1;
}

int EErrorLog::DataArrived(QObject* message, unsigned short) {
    if (!m_pSourcePad || !message) return 0;
    // Only non-EOF error messages are logged; every other message is just forwarded.
    if (message->GetType() == QTYPE_ERROR && message->GetEOF() != 1) {
        // Opened in append mode at the first error and kept open until destruction. If opening
        // fails, the next error tries again.
        if (!m_pFile) {
            char name[550];
            GetProperty("Output", name, sizeof name, "");
            m_pFile = fwfopen(name, "a+");
        }
        if (m_pFile) {
            fwfseek(m_pFile, 0, SEEK_END);
            // Each error becomes three lines: id, object name and string, with a blank line after
            // the last. snprintf cuts any line longer than 599 characters.
            static const char* const kKeys[3][2] = {
                {"ErrorID", "Error ID: %s\n"},
                {"EObjectName", "EObject Name : %s\n"},
                {"ErrorString", "Error String : %s\n\n"},
            };
            for (const auto& key : kKeys) {
                char value[550];
                char line[600];
                message->GetProperty(key[0], value, sizeof value, "");
                const int length = snprintf(line, sizeof line, key[1], value);
                if (length > 0) fwfwrite(line, 1, strlen(line), m_pFile);
            }
        }
    }
    // Forwarded whether or not the error could be logged.
    return m_pSourcePad->Push(message);
}

}  // namespace XAVO
