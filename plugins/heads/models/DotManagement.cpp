// DotManagement.cpp - the dot-management model of the head family
// (BrevandDotManagement.h), the dot-management element (EDotManagement.h) and
// their factory.
#include <new>

#include "BrevandDotManagement.h"
#include "EDotManagement.h"
#include "HalftoneFactories.h"

// ---- BrevandDotManagement -------------------------------------------------------

BrevandDotManagement::BrevandDotManagement()
    : m_pWorker(nullptr),
      m_b4Value(0),
      m_bInputColorsPerRaster(0),
      m_fActive(0),
      m_b4Reserved(0),
      m_fSecondPass(0) {}

// The worker is also freed and nulled in EndPage, so this delete only releases a worker left by a
// page that never ended, and can never free it twice.
BrevandDotManagement::~BrevandDotManagement() { delete m_pWorker; }

int BrevandDotManagement::StartDocument() { return 1; }

// Ignores every argument and returns 0. EDotManagement stores that result and processes rasters
// only when it is 1, so on this model every raster of the page is forwarded unchanged.
int BrevandDotManagement::StartPage(tagBinaryCMYKDescriptor, unsigned long, unsigned short, unsigned char) {
    m_fActive = 0;
    return 0;
}

// Nulling the pointer after the delete keeps the destructor and GetSecondRaster from touching a
// freed worker.
int BrevandDotManagement::EndPage() {
    m_fActive = 0;
    delete m_pWorker;
    m_pWorker = nullptr;
    return 1;
}

int BrevandDotManagement::EndDocument() { return 1; }

unsigned char* BrevandDotManagement::ProcessRaster(unsigned char* raster, unsigned long yStart,
                                                   unsigned long* xStartBytes, unsigned long* xEndBytes,
                                                   unsigned long* pixels, unsigned long* bytesPerColor,
                                                   tagBinaryCMYKDescriptor) {
    // Both conditions are needed: m_fActive is cleared by StartPage and EndPage, and the worker is
    // null after EndPage.
    if (m_fActive != 1 || m_pWorker == nullptr) return raster;
    unsigned char* out = raster;
    // Each pass takes the previous output. The first pass runs only when horizontal positions are
    // not kept, which matches the element doubling the x offsets in exactly that case. The extent
    // values are passed by pointer, and the element reads them back after this call.
    if (!m_fKeepHorizontalPositions)
        out = m_pWorker->FirstPass(out, yStart, xStartBytes, xEndBytes, pixels, bytesPerColor);
    if (m_fSecondPass) out = m_pWorker->SecondPass(out, yStart, xStartBytes, xEndBytes, pixels, bytesPerColor);
    return out;
}

unsigned char* BrevandDotManagement::GetSecondRaster() {
    // A non-null result tells the element to forward a second line after the first one.
    return m_pWorker ? m_pWorker->GetSecondRaster() : nullptr;
}

unsigned char BrevandDotManagement::GetInputColorsPerRaster() { return m_bInputColorsPerRaster; }

// ---- EDotManagement ---------------------------------------------------------------

EDotManagement::EDotManagement()
    : m_bPlanes(0),
      m_bInputColorsPerRaster(0),
      m_eBinaryCMYKDescriptor(BD_NOT_SET),
      m_b4PageStartResult(0),
      m_fKeepHorizontalPositions(0),
      m_pModel(nullptr),
      m_pSourcePad(nullptr),
      m_pSinkPad(nullptr) {
    SetProperty("EObjectType", "EDotManagement");
    SetProperty("Name", "EDotManagement");
}

EDotManagement::~EDotManagement() {
    // A document that never ended leaves its model behind.
    delete m_pModel;
    m_Raster.m_pbRasterData = nullptr;  // lent by the model or upstream
}

int EDotManagement::Initialize() {
    // Pads are created once; a second call changes nothing and returns 1. If only one allocation
    // succeeds, that pad stays added and the call returns 0.
    if (GetSourcePadCount() != 0) return 1;  // pads are made once
    m_pSourcePad = new (std::nothrow) XAVO::SOURCEPAD(this);
    if (m_pSourcePad != nullptr) AddSourcePad(m_pSourcePad);
    m_pSinkPad = new (std::nothrow) XAVO::SINKPAD(this, 0);
    if (m_pSinkPad != nullptr) AddSinkPad(m_pSinkPad);
    return m_pSourcePad != nullptr && m_pSinkPad != nullptr;
}

int EDotManagement::Forward(XAVO::QObject* message) {
    XAVO::SOURCEPAD* pad = GetSourcePad(0);
    // Returns 0 when there is no source pad, and otherwise returns the push result.
    return pad != nullptr ? pad->Push(message) : 0;
}

int EDotManagement::DataArrived(XAVO::QObject* message, unsigned short /*sinkIndex*/) {
    if (message == nullptr) return 1;
    const unsigned short type = message->GetType();
    // EOF messages and every type other than these five are forwarded untouched. They report 1
    // whatever the push returns, as does a null message.
    if (message->GetEOF() || (type != QTYPE_STARTDOC && type != QTYPE_STARTPAGE && type != QTYPE_ENDPAGE &&
                              type != QTYPE_ENDDOC && type != QTYPE_CMYKBINARYRASTER)) {
        Forward(message);
        return 1;
    }
    switch (type) {
    case QTYPE_STARTDOC:
        return StartDocument(message);
    case QTYPE_STARTPAGE:
        return StartPage(message);
    case QTYPE_ENDPAGE:
        // If the model fails to end the page, the end-page message is not forwarded and the model
        // is kept.
        if (m_pModel != nullptr && m_pModel->EndPage() == 0) return 0;
        return Forward(message);
    // The model is freed even when EndDocument fails, so a failed document end still leaves no
    // model behind. With no model, the message is simply forwarded.
    case QTYPE_ENDDOC: {
        int result = 1;
        if (m_pModel != nullptr) {
            result = m_pModel->EndDocument();
            delete m_pModel;
            m_pModel = nullptr;
        }
        if (result == 0) return 0;
        return Forward(message);
    }
    default:
        return Raster(message);
    }
}

int EDotManagement::StartDocument(XAVO::QObject* message) {
    // The buffer is zero-filled and the default is "", so a missing property asks the framework
    // for an empty name.
    char className[CLASS_NAME_SIZE] = {};
    message->GetProperty("DotManagementClassName", className, sizeof className, "", "Standard");
    // A document start without a document end keeps no model of the last one.
    delete m_pModel;
    m_pModel = nullptr;
    // Clearing the page-start result makes rasters pass through until the next page start
    // succeeds.
    m_b4PageStartResult = 0;
    if (m_pFramework != nullptr) m_pModel = static_cast<DmBase*>(m_pFramework->CreateObject(className));
    // On failure the start-document message is not forwarded.
    if (m_pModel == nullptr) {
        ErrorMessage("EDotManagement: no dot-management model \"%s\"\n", className);
        return 0;
    }
    if (m_pModel->StartDocument() == 0) return 0;
    return Forward(message);
}

int EDotManagement::StartPage(XAVO::QObject* message) {
    int descriptor = 0;
    unsigned int planes = 0, slot1Resolution = 0, slot2Resolution = 0;
    // The descriptor properties are read only from a QStartPage. For any other message,
    // descriptor, planes and both slot resolutions stay 0, so the raster size is 0.
    if (QStartPage* page = dynamic_cast<QStartPage*>(message)) {
        page->m_DescriptorProperties.GetProperty("CMYKBinaryDescriptor", &descriptor, 0, "Standard");
        page->m_DescriptorProperties.GetProperty("NumberOfPlanes", &planes, 0u, "Standard");
        page->m_DescriptorProperties.GetProperty("Slot1HorizontalRes", &slot1Resolution, 0u, "Standard");
        page->m_DescriptorProperties.GetProperty("Slot2HorizontalRes", &slot2Resolution, 0u, "Standard");
    }
    unsigned short leftOverspray = 0, rightOverspray = 0, alternateModes = 0;
    unsigned int printableWidth = 0, inputResolution = 0;
    message->GetProperty("LeftOverSprayPixels", &leftOverspray, static_cast<unsigned short>(0), "Standard");
    message->GetProperty("RightOverSprayPixels", &rightOverspray, static_cast<unsigned short>(0), "Standard");
    message->GetProperty("PrintableWidth", &printableWidth, 0u, "Standard");
    message->GetProperty("HorizontalInputResolution", &inputResolution, 0u, "Standard");
    message->GetProperty("UseAlternateModes", &alternateModes, static_cast<unsigned short>(0), "Standard");

    // Output columns per input pixel of each slot; 4800 dpi prints at half
    // the ratio. Without an input resolution there is no ratio (0).
    auto ratio = [inputResolution](uint32_t slotResolution) -> uint32_t {
        if (inputResolution == 0) return 0;
        const uint32_t r = slotResolution / inputResolution;
        return slotResolution == 4800 ? r / 2 : r;
    };
    const uint32_t ratio1 = ratio(slot1Resolution);
    const uint32_t ratio2 = ratio(slot2Resolution);
    // Bits are rounded up to whole bytes: 10 + 5100 + 10 = 5120 pixels gives (5120 + 7) / 8 = 640
    // bytes.
    const uint64_t lineBytes = ((uint64_t)leftOverspray + printableWidth + rightOverspray + 7) / 8;
    m_bPlanes = static_cast<uint8_t>(planes);
    // One plane uses the slot 2 ratio alone. Otherwise every plane counts at the slot 1 ratio: 640
    // bytes × 4 planes × ratio 2 = 5120.
    const uint64_t rasterBytes = m_bPlanes == 1 ? lineBytes * ratio2 : lineBytes * m_bPlanes * ratio1;
    m_eBinaryCMYKDescriptor = static_cast<tagBinaryCMYKDescriptor>(descriptor);

    if (m_pModel != nullptr) {
        m_b4PageStartResult = static_cast<uint32_t>(
            m_pModel->StartPage(m_eBinaryCMYKDescriptor, static_cast<unsigned long>(rasterBytes), alternateModes,
                                m_bPlanes));
        // Both values are read after the model's StartPage, so they are the ones for this page.
        m_fKeepHorizontalPositions = m_pModel->GetHorizontalPositionFlag();
        m_bInputColorsPerRaster = m_pModel->GetInputColorsPerRaster();
    } else {
        m_b4PageStartResult = 0;  // no document start: every raster passes through
    }
    return Forward(message);
}

int EDotManagement::Raster(XAVO::QObject* message) {
    QRaster* in = dynamic_cast<QRaster*>(message);
    // A page the model declines, a message that carries no raster, or a model
    // that names no input colours (a raster it cannot split): unchanged.
    if (m_b4PageStartResult != 1 || m_pModel == nullptr || in == nullptr || m_bInputColorsPerRaster == 0) {
        Forward(message);
        return 1;
    }
    // The start rounds down and the end rounds up: pixels 3 to 20 cover bytes 0 to (20 + 7) / 8 =
    // 3.
    unsigned long xStartBytes = in->m_b4XStartOffsetPixel / 8;
    unsigned long xEndBytes = ((unsigned long)in->m_b4XEndOffsetPixel + 7) / 8;
    unsigned long pixels = in->m_b4PixelsPerRaster;
    // The input bytes are split evenly by colour, e.g. 5120 bytes / 4 colours = 1280. The zero
    // check above prevents a division by zero.
    unsigned long bytesPerColor = in->m_b4BytesPerRaster / m_bInputColorsPerRaster;

    // The model may rewrite these values through the pointers. pixels and bytesPerColor are copied
    // into the outgoing raster only after this call.
    unsigned char* data = m_pModel->ProcessRaster(in->m_pbRasterData, in->m_b4YStart, &xStartBytes, &xEndBytes,
                                                  &pixels, &bytesPerColor, m_eBinaryCMYKDescriptor);
    unsigned char* second = m_pModel->GetSecondRaster();

    m_Raster.m_eDOZRasterFormatType = in->m_eDOZRasterFormatType;
    m_Raster.m_b4XStart = in->m_b4XStart;
    m_Raster.m_pbRasterData = data;
    m_Raster.m_b4PixelsPerRaster = static_cast<uint32_t>(pixels);
    m_Raster.m_b4BytesPerRaster = static_cast<uint32_t>(m_bPlanes * bytesPerColor);
    m_Raster.m_b4YStart = second != nullptr ? 2 * in->m_b4YStart : in->m_b4YStart;
    const uint32_t scale = m_fKeepHorizontalPositions ? 1 : 2;
    m_Raster.m_b4XStartOffsetPixel = in->m_b4XStartOffsetPixel * scale;
    m_Raster.m_b4XEndOffsetPixel = in->m_b4XEndOffsetPixel * scale;

    // m_Raster is a member reused for every line and pushed by address. The second raster is
    // pushed only if the first push succeeded.
    int result = Forward(&m_Raster);
    if (result != 0 && second != nullptr) {
        m_Raster.m_b4YStart = 2 * in->m_b4YStart + 1;
        m_Raster.m_pbRasterData = second;
        result = Forward(&m_Raster);
    }
    m_Raster.m_pbRasterData = nullptr;  // the data stays the model's or upstream's
    return result;
}

// ---- Factory ----------------------------------------------------------------

namespace FACTORY {

namespace {
// These are null-terminated name lists; a list's index selects what the matching factory creates.
const char* const kDotManagementObjects[] = {"BrevandDotManagement", nullptr};
const char* const kDotManagementElements[] = {"EDotManagement", nullptr};
}  // namespace

// Unknown names, and allocation failure under nothrow, both return null. The cast through DmBase*
// makes the void* carry the DmBase address that EDotManagement casts back.
void* DotManagementBrevandFactory::CreateObject(char* className) {
    for (int i = 0; kDotManagementObjects[i] != nullptr; ++i) {
        if (XAVO::fwstrcmp(className, kDotManagementObjects[i]) == 0)
            return i == 0 ? static_cast<void*>(static_cast<DmBase*>(new (std::nothrow) BrevandDotManagement()))
                          : nullptr;
    }
    return nullptr;
}

XAVO::EObject* DotManagementBrevandFactory::CreateElement(char* className) {
    // Matching index 0 creates the element; any other name yields null.
    for (int i = 0; kDotManagementElements[i] != nullptr; ++i) {
        if (XAVO::fwstrcmp(className, kDotManagementElements[i]) == 0)
            return i == 0 ? new (std::nothrow) EDotManagement() : nullptr;
    }
    return nullptr;
}

}  // namespace FACTORY
