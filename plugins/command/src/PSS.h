// PSS.h - the printer-family setup object of the Ostrel family.
//
// The engine makes it by the class name "PSS" and drives it through the
// PSSBase interface: it names the classes the pipeline's elements create,
// builds the default pipeline, checks the printer id and every page's
// settings, and computes the page's print mode (the binary CMYK descriptor).
#ifndef VEXA_PSS_H
#define VEXA_PSS_H

#include <stdint.h>

#include "JobModel.h"
#include "PSSBase.h"
#include "XAVO.h"

// One accepted printer model: its id and sub-family.
struct PrinterModel {
    uint32_t b4PrinterId;
    uint32_t b4SubFamily;
};

// The family's accepted printer models (one table: the ids the setup accepts
// and their sub-families).
extern const PrinterModel kOstrelPrinterModels[];
extern const unsigned kOstrelPrinterModelCount;
// The 300-dpi draft model (the one whose sub-family is 41).
extern const uint32_t kOstrelDraftModelId;

class PSS : public PSSBase {
public:
    enum { NAME_SIZE = 550 };

    PSS();
    ~PSS() override;

    uint32_t Initialize() override { return 0; }
    uint32_t GetMovementManagerClassName(char* buffer, unsigned short size) override;
    uint32_t GetPrintModeInfoClassName(char* buffer, unsigned short size) override;
    uint32_t GetPrinterCommandClassName(char* buffer, unsigned short size) override;
    uint32_t GetDotManagementClassName(char* buffer, unsigned short size) override;
    uint32_t GetCoCoClassName(char* buffer, unsigned short size) override;
    uint32_t GetBinaryCMYKDescriptor(XAVO::PROPERTIES* out) override;
    uint32_t GetPipeline(const char* pipeFile, XAVO::EPipeline* pipeline) override;
    uint32_t GetPrinterFamily(tagPrinterFamily* family) override;
    uint32_t GetPrinterSubFamily(tagPrinterSubFamily* subFamily) override;
    uint32_t GetCompressionType(tagDOZCompressionType* compression) override;
    uint32_t GetFadeKEdgeToEdgeOption(uint32_t* option) override;
    uint32_t GetExpandEdgeToEdgeRasters(uint32_t* expand) override;
    uint32_t GetCartridgeFamily(tagDOZCartridgeLocationType location,
                                tagCartridgeFamily* family) override;
    uint32_t GetPrintDirection(tagDOZCartridgeLocationType location,
                               tagPrintDirection* direction) override;
    uint32_t GetDualPrintingOption(uint32_t* option) override;
    uint32_t GetOverSprays(uint32_t* top, uint32_t* left, uint32_t* bottom,
                           uint32_t* right) override;
    uint32_t GetBuildSwaths(uint32_t* buildSwaths) override;
    uint32_t GetSendRGB(uint32_t* sendRGB) override;
    uint32_t GetAzvane(uint32_t* azvane) override;
    uint32_t VerifyPrinterSettings() override;
    uint32_t VerifyJobSettings() override;
    uint32_t SetPrinter(Printer* printer) override;
    uint32_t SetPrintJob(PrintJob* job) override;
    uint32_t SetFramework(XAVO::FRAMEWORK* framework) override;
    uint32_t SetPluginPaths(const char* printerCommandName, const char* printheadName,
                            const char* commonName) override;
    uint32_t SetConfigFile(const char* path) override;
    uint32_t MapRequestedPrintQuality() override;
    uint32_t ValidatePrinterID(uint32_t printerId) override;
    uint32_t BuildPipeline(XAVO::EPipeline* pipeline) override;
    uint32_t ReadConfigFile() override;

    // The descriptor computation (run by VerifyJobSettings).
    void GenerateBinaryCMYKDescriptor();

    // For tests.
    tagDOZCartridgeType GetSlotType(int slot) const { return m_aeSlotType[slot]; }
    uint32_t GetSlotUse(int slot) const { return m_afSlotUse[slot]; }
    const XAVO::PROPERTIES& Descriptor() const { return m_Descriptor; }

private:
    uint32_t CopyName(char* buffer, unsigned short size, const char* name) const;
    void ResetDescriptor();
    uint32_t VerifyPrinterSettingsBase();
    uint32_t VerifyJobSettingsBase();

    Printer* m_pPrinter;
    PrintJob* m_pJob;
    XAVO::FRAMEWORK* m_pFramework;
    XAVO::PROPERTIES m_Descriptor;
    XAVO::PROPERTIES m_Configuration;
    char m_achConfigPath[NAME_SIZE];
    unsigned short m_b2UseDebugSettings;
    char m_aachPluginPath[3][NAME_SIZE];
    tagDOZCartridgeType m_aeSlotType[2];
    uint32_t m_afSlotUse[2];
    char m_achMovement[NAME_SIZE];
    char m_achPrintMode[NAME_SIZE];
    char m_achPrinterCommand[NAME_SIZE];
    char m_achDotManagement[NAME_SIZE];
    char m_achCoCo[NAME_SIZE];
    tagPrinterFamily m_eFamily;
    tagPrinterSubFamily m_eSubFamily;
    tagCartridgeFamily m_aeCartridgeFamily[2];
    uint32_t m_b4DualPrinting;
    uint32_t m_b4FadeK;
    uint32_t m_b4BuildSwaths;
    uint32_t m_b4SendRGB;
    uint32_t m_b4Azvane;
    uint32_t m_ab4PageSize[2];
    uint32_t m_aab4OverSpray[2][4];  // top, bottom, left, right (300-dpi units)
};

#endif  // VEXA_PSS_H
