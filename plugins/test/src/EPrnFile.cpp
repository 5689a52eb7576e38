// EPrnFile: the printer byte stream into a print file with an NPA preamble
// and trailer; errors into a text side file.
#include "EPrnFile.h"

#include <stdio.h>
#include <string.h>

#include "QObjects.h"
#include "TestElementsUtil.h"

namespace XAVO {

// A5, 16-bit big-endian length of what follows, flag 50 (command), then the
// command identifier and its data.
const unsigned char EPrnFile::m_abPreamble[17] = {
    0xA5, 0x00, 0x05, 0x50, 0xE0, 0x82, 0x02, 0x01,         // E0 82 02 01, no data
    0xA5, 0x00, 0x06, 0x50, 0x05, 0x00, 0x00, 0x00, 0x00};  // start job 05 00, data 00 00 00
const unsigned char EPrnFile::m_abTrailer[17] = {
    0xA5, 0x00, 0x06, 0x50, 0x05, 0x01, 0x00, 0x00, 0x01,  // end job 05 01, data 00 00 01
    0xA5, 0x00, 0x05, 0x50, 0xE0, 0x82, 0x02, 0x02};       // unlock printer E0 82 02 02

EPrnFile::EPrnFile()
    : m_pSourcePad(nullptr), m_pSinkPad(nullptr), m_pFile(nullptr), m_bFileOpened(0), m_usPassthrough(0) {
    SetProperty("PopUp",
                "Please fill in output with the filename.\nIf no filename is specified then OUTPUT.PRN will be used. ");
    SetProperty("EObjectType", "EPrnFile");
    SetProperty("SubObjectType", "TestInformation");
    SetProperty("output", "OUTPUT.PRN");
}

EPrnFile::~EPrnFile() {
    if (m_pFile) {
        fwfwrite(m_abTrailer, 1, sizeof m_abTrailer, m_pFile);
        fwfclose(m_pFile);
        m_pFile = nullptr;
    }
}

int EPrnFile::Initialize() {
    if (GetPropertyLength("Passthrough") != 0) {
        GetProperty("Passthrough", &m_usPassthrough, 0);
        if (!m_pSourcePad) {
            m_pSourcePad = new (std::nothrow) SOURCEPAD(this);
            if (!m_pSourcePad || !AddSourcePad(m_pSourcePad)) {
                delete m_pSourcePad;
                m_pSourcePad = nullptr;
                return 0;
            }
        }
    } else {
        m_usPassthrough = 0;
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

void EPrnFile::WritePrintCommand(QObject* message) {
    QPrintCommand* command = dynamic_cast<QPrintCommand*>(message);
    if (!command) return;
    if (!m_bFileOpened) {
        char name[256];
        memset(name, 0, sizeof name);
        if (!GetProperty("output", name, sizeof name, "") || name[0] == '\0')
            GetProperty("Filename", name, sizeof name, "");
        if (name[0] == '\0') return;
        m_pFile = fwfopen(name, "wb");
        if (!m_pFile) return;  // the next print command tries again
        m_bFileOpened = 1;
        fwfwrite(m_abPreamble, 1, sizeof m_abPreamble, m_pFile);
    }
    if (command->m_pbCommand && command->m_b4CommandByteLength)
        fwfwrite(command->m_pbCommand, 1, command->m_b4CommandByteLength, m_pFile);
    // A seek in place hands the buffered bytes to the file, so the file shows
    // every stored command while the element lives.
    fwfseek(m_pFile, 0, SEEK_CUR);
}

void EPrnFile::WriteError(QObject* message) {
    char stem[32];
    char name[40];
    GetProperty("output", stem, sizeof stem, "");
    snprintf(name, sizeof name, "%s.err", stem);
    char* file = fwfopen(name, "a");
    if (!file) return;
    static const char* const kKeys[3][2] = {
        {"ErrorID", "ErrorID : %s \n"},
        {"EObjectName", "EObjectName : %s \n"},
        {"ErrorString", "ErrorString : %s \n"},
    };
    for (const auto& key : kKeys) {
        char value[200];
        message->GetProperty(key[0], value, sizeof value, "");
        fwfprintf(file, key[1], value);
    }
    fwfclose(file);
}

int EPrnFile::DataArrived(QObject* message, unsigned short) {
    if (!message) return 1;
    if (!message->GetEOF()) {
        switch (message->GetType()) {
            case QTYPE_PRINTCOMMAND: WritePrintCommand(message); break;
            case QTYPE_ERROR: WriteError(message); break;
            default: break;
        }
    }
    if (m_usPassthrough && m_pSourcePad) return m_pSourcePad->Push(message);
    return 1;
}

}  // namespace XAVO
