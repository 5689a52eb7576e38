/*
 * XAVO::EPrnFile: stores the printer byte stream of every QPrintCommand in a
 * print file that opens with a two-packet NPA preamble (written before the
 * first stored command) and closes with a two-packet trailer (written when the
 * element is destroyed). QError messages become three text lines in the side
 * file "<output>.err".
 */
#ifndef EPRNFILE_H
#define EPRNFILE_H

#include <stdint.h>

#include "XAVO.h"

namespace XAVO {

class EPrnFile : public EObject {
public:
    EPrnFile();
    ~EPrnFile() override;
    int Initialize() override;
    int DataArrived(QObject* message, unsigned short sinkIndex) override;

    /* The two command packets in front of the stored bytes and after them. */
    static const unsigned char m_abPreamble[17];
    static const unsigned char m_abTrailer[17];

    SOURCEPAD* m_pSourcePad;
    SINKPAD* m_pSinkPad;
    char* m_pFile;
    int32_t m_bFileOpened;
    uint16_t m_usPassthrough;

private:
    void WritePrintCommand(QObject* message);
    void WriteError(QObject* message);
};

}  // namespace XAVO

#endif
