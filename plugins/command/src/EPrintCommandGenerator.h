// EPrintCommandGenerator.h - the last element of the print pipeline: turns
// page events, swaths and raster rows into calls on the printer-command
// writer, whose commands leave as one reused QPrintCommand message.
#ifndef VEXA_EPRINTCOMMANDGENERATOR_H
#define VEXA_EPRINTCOMMANDGENERATOR_H

#include <stdint.h>

#include "PrinterCommand.h"
#include "SendCommand.h"
#include "XAVO.h"

class QError;

class EPrintCommandGenerator : public XAVO::EObject {
public:
    EPrintCommandGenerator();
    ~EPrintCommandGenerator() override;

    // Creates source pad 0 (handed to the sender) and sink pad 0; 1 on success.
    int Initialize() override;
    int DataArrived(XAVO::QObject* message, unsigned short sinkIndex) override;

    uint32_t SendQPrintCommand() { return 1; }

    // For tests: the writer of the document and the page record.
    PrinterCommand* GetWriter() const { return m_pWriter; }
    const PrinterCommand::tagPrinterCmdPageInfo& GetPageInfo() const { return m_PageInfo; }

private:
    int Forward(XAVO::QObject* message);
    void RaiseError(int id, const char* text);
    void ReadPageInfo(XAVO::QObject* startPage);
    void ReadSwathSize(XAVO::QObject* swathSize);
    uint32_t WriterStartPage();

    QError* m_pError;
    PrinterCommand* m_pWriter;
    SendCommand m_Sender;
    PrinterCommand::tagPrinterCmdPageInfo m_PageInfo;
    uint32_t m_fStartPagePending;
    uint32_t m_b4BuildSwaths;
    uint32_t m_b4SendRGB;
};

#endif  // VEXA_EPRINTCOMMANDGENERATOR_H
