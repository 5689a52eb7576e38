// EImageToDOZ.cpp - the image replay element.
#include "EImageToDOZ.h"

#include <stdio.h>
#include <string.h>

#include <new>

#include "QObjects.h"
#include "ReplayNames.h"
#include "TestElementsCreate.h"

namespace {

// Source name printed with __LINE__ in the debug failure messages, so a message shows where in
// this file the failure happened.
const char kSourceName[] = "EImageToDOZ.cpp";
// Size of the stack buffers used for property text and for image file error reasons.
const unsigned kTextSize = 550;

// Initialize requires each of these properties to exist. SendQStartDoc copies each one, as text,
// into the start-of-document message.
const char* const kClassNameKeys[] = {"MovementManagerClassName", "PrintModeInfoClassName",
                                      "PrinterCommandClassName"};

// Initialize reads each of these as a name and replaces it with the number ReplayLookupName finds
// in that key's table. A key that is absent is skipped, but a present name that is not in its
// table makes Initialize fail.
const char* const kNamedKeys[] = {
    "Slot1PrintDirection", "Slot2PrintDirection", "Slot1CartridgeFamily", "Slot2CartridgeFamily",
    "PrinterFamily",       "PrinterSubFamily",    "ColorPreference",      "DOZRasterFormat",
    "PageIntent",          "MediaType",           "PaperTrayLocation",    "PaperCharacteristics",
    "GrayscaleOutput",     "UseBothTrays",        "EdgeDetection",        "QuickPick",
    "EdgeToEdge",          "DualHeadPrinting"};

// The constructor sets each to 0, and Initialize sets any that is absent back to 0. This keeps
// them readable when SendQStartPage copies them.
const char* const kOverSprayKeys[] = {"TopOverSprayPixels", "LeftOverSprayPixels",
                                      "BottomOverSprayPixels", "RightOverSprayPixels"};

// Alignment keys and the header field that fills an absent one.
struct AlignmentKey {
    // Property name to fill when absent.
    const char* key;
    // Getter called on m_ImageFile to read the image header value used as the default.
    int32_t (ImageFile::*field)();
};
// Several keys share one getter. For example, both Slot1 colour NonDraft Bidi keys default to the
// Slot1NonDraftBidiAlignment header value, and both Slot1 skew keys default to the Slot1 skew
// value.
const AlignmentKey kAlignmentKeys[] = {
    {"DraftHorizontalAlignment", &ImageFile::GetDraftHorizontalAlignment},
    {"NonDraftHorizontalAlignment", &ImageFile::GetNonDraftHorizontalAlignment},
    {"DraftVerticalAlignment", &ImageFile::GetDraftVerticalAlignment},
    {"NonDraftVerticalAlignment", &ImageFile::GetNonDraftVerticalAlignment},
    {"Slot1DraftBidiAlignment", &ImageFile::GetSlot1DraftBidiAlignment},
    {"Slot2DraftBidiAlignment", &ImageFile::GetSlot2DraftBidiAlignment},
    {"Slot1NonDraftBidiAlignment", &ImageFile::GetSlot1NonDraftBidiAlignment},
    {"Slot1_Magenta_NonDraft_Bidi", &ImageFile::GetSlot1NonDraftBidiAlignment},
    {"Slot1_Yellow_NonDraft_Bidi", &ImageFile::GetSlot1NonDraftBidiAlignment},
    {"Slot2NonDraftBidiAlignment", &ImageFile::GetSlot2NonDraftBidiAlignment},
    // The slot-2 colour keys default to the slot-1 value.
    {"Slot2_Magenta_NonDraft_Bidi", &ImageFile::GetSlot1NonDraftBidiAlignment},
    {"Slot2_Yellow_NonDraft_Bidi", &ImageFile::GetSlot1NonDraftBidiAlignment},
    {"Slot1SkewValue", &ImageFile::GetSlot1SkewValue},
    {"Slot1_Cyan_Skew", &ImageFile::GetSlot1SkewValue},
    {"Slot2SkewValue", &ImageFile::GetSlot2SkewValue},
    {"Slot2_Cyan_Skew", &ImageFile::GetSlot2SkewValue},
    {"Slot1SkewPattern", &ImageFile::GetSlot1SkewPattern},
    {"Slot2SkewPattern", &ImageFile::GetSlot2SkewPattern},
};

// Copied as text from this element's properties into m_DescriptorSet, but only when a
// DescriptorFromPipe property exists.
const char* const kDescriptorKeys[] = {
    "FileType",       "Slot1Type",          "Slot1VerticalRes", "Slot1HorizontalRes",
    "Slot1NumPasses", "Slot2Type",          "Slot2VerticalRes", "Slot2HorizontalRes",
    "Slot2NumPasses", "CMYKBinaryDescriptor", "NumberOfPlanes"};

// The page settings a start of page carries, in order, with their widths.
enum KeyWidth { SIGNED, UNSIGNED, MARGIN };
// SIGNED is read as int, UNSIGNED as unsigned int. MARGIN is read as unsigned and then written
// straight into the page's margin field, not set as a property.
struct PageKey {
    const char* key;
    KeyWidth width;
};
// SendQStartPage reads every key here in this order. If any key cannot be read, the whole start of
// page is dropped, so each must exist as a property by the time Run sends the page.
const PageKey kPageKeys[] = {
    {"PrinterFamily", SIGNED}, {"Compression", SIGNED}, {"PrinterSubFamily", SIGNED},
    {"Slot1PrintDirection", SIGNED}, {"Slot2PrintDirection", SIGNED},
    {"Slot1CartridgeFamily", SIGNED}, {"Slot2CartridgeFamily", SIGNED},
    {"DualHeadPrinting", UNSIGNED}, {"HorizontalInputResolution", UNSIGNED},
    {"VerticalInputResolution", UNSIGNED},
    {"PrintQuality", SIGNED}, {"ColorPreference", SIGNED}, {"DOZRasterFormat", SIGNED},
    {"HalftoneAlgorithm", SIGNED}, {"PageIntent", SIGNED},
    {"TopOverSprayPixels", UNSIGNED}, {"LeftOverSprayPixels", UNSIGNED},
    {"BottomOverSprayPixels", UNSIGNED}, {"RightOverSprayPixels", UNSIGNED},
    {"m_sb4LeftMargin", MARGIN}, {"m_sb4TopMargin", MARGIN},
    {"PrintableWidth", UNSIGNED}, {"PrintableHeight", UNSIGNED}, {"PhysicalWidth", UNSIGNED},
    {"MediaType", SIGNED}, {"PaperTrayLocation", SIGNED}, {"PaperCharacteristics", SIGNED},
    {"DraftHorizontalAlignment", UNSIGNED}, {"NonDraftHorizontalAlignment", UNSIGNED},
    {"DraftVerticalAlignment", UNSIGNED}, {"NonDraftVerticalAlignment", UNSIGNED},
    {"Slot1DraftBidiAlignment", UNSIGNED}, {"Slot2DraftBidiAlignment", UNSIGNED},
    {"Slot1NonDraftBidiAlignment", UNSIGNED}, {"Slot1_Magenta_NonDraft_Bidi", UNSIGNED},
    {"Slot1_Yellow_NonDraft_Bidi", UNSIGNED}, {"Slot1_Cyan_Best_Bidi", UNSIGNED},
    {"Slot1_Magenta_Best_Bidi", UNSIGNED}, {"Slot1_Yellow_Best_Bidi", UNSIGNED},
    {"Slot2NonDraftBidiAlignment", UNSIGNED}, {"Slot2_Magenta_NonDraft_Bidi", UNSIGNED},
    {"Slot2_Yellow_NonDraft_Bidi", UNSIGNED}, {"Slot2_Cyan_Best_Bidi", UNSIGNED},
    {"Slot2_Magenta_Best_Bidi", UNSIGNED}, {"Slot2_Yellow_Best_Bidi", UNSIGNED},
    {"Slot1SkewValue", UNSIGNED}, {"Slot1_Cyan_Skew", UNSIGNED}, {"Slot2SkewValue", UNSIGNED},
    {"Slot2_PhotoK_Skew", UNSIGNED}, {"Slot1SkewPattern", UNSIGNED},
    {"Slot2SkewPattern", UNSIGNED},
    {"UseBothTrays", UNSIGNED}, {"GrayscaleOutput", UNSIGNED}, {"EdgeDetection", UNSIGNED},
    {"QuickPick", UNSIGNED}, {"EdgeToEdge", UNSIGNED}, {"Slot1_Vertical_Bidi", UNSIGNED},
    {"Slot2_Vertical_Bidi", UNSIGNED}, {"Slot1_NonDraft_Bidi_Far", UNSIGNED},
    {"Slot2_NonDraft_Bidi_Far", UNSIGNED},
};

}  // namespace

// Uses nothrow new, so the caller gets null rather than an exception when allocation fails.
XAVO::EObject* CreateEImageToDOZElement() { return new (std::nothrow) XAVO::EImageToDOZ(); }

namespace XAVO {

// Debug output stays off until Initialize reads the Debug property. Named settings start as text
// names, and Initialize turns them into numbers.
EImageToDOZ::EImageToDOZ() : m_b4Debug(0)
{
    // Zero-filled so the name is an empty C string when SendQStartDoc passes it as
    // ColorTableFilename.
    memset(m_acColorTableName, 0, sizeof m_acColorTableName);
    m_DescriptorSet.SetProperty("CMYKBinaryDescriptor", 0);
    SetProperty("PopUp",
                "Please fill in \"Input\" with the filename.\n"
                "If no filename is specified then INPUT.IMG will be assumed.");
    SetProperty("EObjectType", "EImageToDOZ");
    SetProperty("SubObjectType", "TestInformation");
    SetProperty("Input", "INPUT.IMG");
    SetProperty("Debug", "FALSE");
    SetProperty("MovementManagerClassName", "VordakinMovement");
    SetProperty("PrintModeInfoClassName", "ZormelPMI");
    SetProperty("PrinterCommandClassName", "ZormelPrinterCommand");
    SetProperty("Slot1PrintDirection", "PD_DEFAULT");
    SetProperty("Slot2PrintDirection", "PD_DEFAULT");
    SetProperty("Slot1CartridgeFamily", "CF_VORDAKIN");
    SetProperty("Slot2CartridgeFamily", "CF_VORDAKIN");
    SetProperty("PrinterFamily", "PF_MUNDRAKE");
    SetProperty("PrinterSubFamily", "PSF_WENTRAL");
    SetProperty("ColorPreference", "CP_NATURAL");
    SetProperty("DOZRasterFormat", "RF_RGBCONTONE_RGBRGB");
    SetProperty("PageIntent", "PI_GRAPHIC");
    SetProperty("MediaType", "MT_PLAIN");
    SetProperty("PaperTrayLocation", "PT_TRAY1");
    SetProperty("PaperCharacteristics", "PC_NORMAL");
    SetProperty("GrayscaleOutput", "FALSE");
    SetProperty("UseBothTrays", "FALSE");
    SetProperty("EdgeDetection", "FALSE");
    SetProperty("EdgeToEdge", "FALSE");
    SetProperty("DualHeadPrinting", "FALSE");
    SetProperty("QuickPick", "TRUE");
    for (const char* key : kOverSprayKeys) SetProperty(key, 0u);
    // Initialize later replaces this with the descriptor set's Slot1VerticalRes value, or 0 if
    // that is absent.
    SetProperty("VerticalInputResolution", 600u);
}

EImageToDOZ::~EImageToDOZ() {}

// Always returns 0, so a caller can write "return Fail(...)" and report failure in one step. The
// message is printed only in debug mode, with the key, source name and line filling the format.
int EImageToDOZ::Fail(const char* format, const char* key, int line)
{
    if (m_b4Debug) printf(format, key, kSourceName, line);
    return 0;
}

// Order matters. The source pad comes first, then Debug, so later messages can print. Next the
// input file is opened for parsing, because the header getters supply defaults below. Returns 1
// only if every step succeeds.
int EImageToDOZ::Initialize()
{
    if (!AddSourcePad(new SOURCEPAD(this))) return 0;

    char text[kTextSize];
    if (!GetProperty("Debug", text, sizeof text, "")) return 0;
    // Only the exact text "FALSE" turns debug off; "false", "0" or an empty value all turn it on.
    m_b4Debug = strcmp(text, "FALSE") != 0 ? 1 : 0;

    if (!GetProperty("Input", text, sizeof text, "")) return 0;
    if (m_b4Debug) printf("[EImageToDOZ] Input file is %s\n", text);
    if (!m_ImageFile.SetImageFilePathname(text)) {
        if (m_b4Debug) printf("[EImageToDOZ] Unable to set image file pathname.");
        return 0;
    }
    // If parsing setup fails, the image file's last error is turned into text for the error
    // message.
    if (!m_ImageFile.PrepareForParsing()) {
        if (m_b4Debug) printf("[EImageToDOZ] Unable to prepare image file for parsing.");
        char reason[kTextSize];
        ImageFileReason(reason, sizeof reason);
        ErrorMessage("ERROR: EImageToDOZ: \"%s\" cannot be replayed (%s).\n", text, reason);
        return 0;
    }

    // Only checks that each key is present; the text is discarded here and read again in
    // SendQStartDoc.
    for (const char* key : kClassNameKeys)
        if (!GetProperty(key, text, sizeof text, ""))
            return Fail("[EImageToDOZ] Unable to get property <%s> in %s at %d\n", key, __LINE__);

    const char* const setFailed = "[EImageToDOZ] Unable set property <%s> in %s at %d\n";
    for (const char* key : kNamedKeys) {
        if (!GetProperty(key, text, sizeof text, "")) continue;
        uint32_t number = 0;
        // The table comes from the key itself. On success the property holds the number in place
        // of the name.
        if (!ReplayLookupName(ReplayNameTableForKey(key), text, &number) ||
            !SetProperty(key, static_cast<unsigned int>(number)))
            return Fail(setFailed, key, __LINE__);
    }

    for (const char* key : kOverSprayKeys) {
        unsigned int value = 0;
        // Fails only when the property cannot be read and also cannot be set to 0.
        if (!GetProperty(key, &value, 0u) && !SetProperty(key, 0u)) return Fail(setFailed, key, __LINE__);
    }

    for (const AlignmentKey& entry : kAlignmentKeys) {
        // The header value is computed for every entry, even when the property already exists and
        // the fallback goes unused.
        int32_t fallback = (m_ImageFile.*entry.field)();
        int value = 0;
        // The fallback is written as the property's value only when the read fails.
        if (!GetProperty(entry.key, &value, fallback) &&
            !SetProperty(entry.key, static_cast<int>(fallback)))
            return Fail(setFailed, entry.key, __LINE__);
    }

    // The rip resolution picks PrintQuality: 300 gives 1, 1200 or 2400 give 3, and 4800 gives 4.
    // For 600 the value depends on PrinterFamily.
    const uint16_t rip = m_ImageFile.GetRipResolution();
    switch (rip) {
    case 300:
        if (!SetProperty("PrintQuality", 1u)) return Fail(setFailed, "PrintQuality", __LINE__);
        break;
    case 600: {
        unsigned int family = 0;
        if (GetProperty("PrinterFamily", &family, 0u)) {
            // PrinterFamily is the number from the lookup above. Family 6 with a file type other
            // than 11 gives quality 1; anything else gives 2. If PrinterFamily is absent,
            // PrintQuality is left unset.
            unsigned int quality = (family == 6 && m_ImageFile.GetFileType() != 11) ? 1u : 2u;
            if (!SetProperty("PrintQuality", quality)) return Fail(setFailed, "PrintQuality", __LINE__);
        }
        break;
    }
    case 1200:
    case 2400:
        if (!SetProperty("PrintQuality", 3u)) return Fail(setFailed, "PrintQuality", __LINE__);
        break;
    case 4800:
        if (!SetProperty("PrintQuality", 4u)) return Fail(setFailed, "PrintQuality", __LINE__);
        break;
    // Any other resolution, such as 720, is logged, but Fail's result is dropped, so Initialize
    // goes on without setting PrintQuality here.
    default:
        if (m_b4Debug) printf("[EImageToDOZ] Unsupported or unknown resolution in %s at %d\n", kSourceName, __LINE__);
        Fail(setFailed, "PrintQuality", __LINE__);
        break;
    }

    // Narrowed to unsigned short; the resolutions handled above all fit.
    if (!SetProperty("HorizontalInputResolution", static_cast<unsigned short>(rip)))
        return Fail(setFailed, "HorizontalInputResolution", __LINE__);
    unsigned short verticalRes = 0;
    // The return value is ignored, so an absent Slot1VerticalRes gives 0. This read happens before
    // the DescriptorFromPipe copy below.
    m_DescriptorSet.GetProperty("Slot1VerticalRes", &verticalRes, 0);
    if (!SetProperty("VerticalInputResolution", verticalRes))
        return Fail(setFailed, "VerticalInputResolution", __LINE__);

    const char* const getFailed = "[EImageToDOZ] Unable get property <%s> in %s at %d\n";
    // Only the presence of DescriptorFromPipe matters; its text is overwritten by the loop. Once
    // present, every descriptor key must exist on this element.
    if (GetProperty("DescriptorFromPipe", text, sizeof text, "")) {
        for (const char* key : kDescriptorKeys) {
            if (!GetProperty(key, text, sizeof text, "")) return Fail(getFailed, key, __LINE__);
            m_DescriptorSet.SetProperty(key, text);
        }
    }

    // The descriptor is held as a name and converted to its table number here. SendQStartPage
    // later reads it back as an int.
    if (!m_DescriptorSet.GetProperty("CMYKBinaryDescriptor", text, sizeof text, ""))
        return Fail(getFailed, "CMYKBinaryDescriptor", __LINE__);
    uint32_t descriptor = 0;
    if (!ReplayLookupName(ReplayNameTableForKey("CMYKBinaryDescriptor"), text, &descriptor) ||
        !m_DescriptorSet.SetProperty("CMYKBinaryDescriptor", static_cast<unsigned int>(descriptor)))
        return Fail(setFailed, "CMYKBinaryDescriptor", __LINE__);

    int leftMargin = 0, topMargin = 0;
    // The return values are ignored: an existing property keeps its value, otherwise the header
    // margin is used. Both are written back so SendQStartPage can read them.
    GetProperty("m_sb4LeftMargin", &leftMargin, static_cast<int>(m_ImageFile.GetLeftMargin()));
    GetProperty("m_sb4TopMargin", &topMargin, static_cast<int>(m_ImageFile.GetTopMargin()));
    if (!SetProperty("m_sb4LeftMargin", leftMargin)) return Fail(setFailed, "m_sb4LeftMargin", __LINE__);
    if (!SetProperty("m_sb4TopMargin", topMargin)) return Fail(setFailed, "m_sb4TopMargin", __LINE__);

    unsigned short width = 0, height = 0;
    // A property overrides the header's print width and height.
    GetProperty("PrintableWidth", &width, m_ImageFile.GetPrintWidthPixels());
    GetProperty("PrintableHeight", &height, m_ImageFile.GetPrintHeightPixels());
    // A zero width or height stops Initialize. This also keeps the width - 1 below from wrapping.
    if (width == 0 || height == 0) {
        if (m_b4Debug)
            printf("[EImageToDOZ] Bad printable width/height in image file in %s at %d\n", kSourceName, __LINE__);
        return 0;
    }
    // Stored one less than the pixel count. For example, a 2400-pixel width is stored as 2399, the
    // same last-pixel value SendQCMYKBinaryRaster uses for PixelsPerRaster.
    if (!SetProperty("PrintableWidth", static_cast<unsigned short>(width - 1)))
        return Fail(setFailed, "PrintableWidth", __LINE__);
    if (!SetProperty("PrintableHeight", height)) return Fail(setFailed, "PrintableHeight", __LINE__);

    unsigned int physical = 0;
    // Only derived when absent: twice the left margin plus the unadjusted width, cut to unsigned
    // short. For example, margin 100 and width 2400 give 2600.
    if (!GetProperty("PhysicalWidth", &physical, 0u)) {
        unsigned short value = static_cast<unsigned short>(2 * leftMargin + width);
        if (!SetProperty("PhysicalWidth", value)) return Fail(setFailed, "PhysicalWidth", __LINE__);
    }
    return 1;
}

// Returns 0 for anything that arrives; this element only sends.
int EImageToDOZ::DataArrived(QObject*, unsigned short) { return 0; }

void EImageToDOZ::ImageFileReason(char* text, uint32_t size)
{
    const uint32_t code = m_ImageFile.GetLastError();
    uint32_t room = size;
    // Falls back to a generic text holding the numeric error code when the image file cannot
    // translate it.
    if (!m_ImageFile.TranslateLastError(text, room, code)) snprintf(text, size, "image file error %u", code);
}

// One record is reused for every line. Run sends the start of document and start of page, then one
// raster per line until the data ends or a record cannot be read. It always returns 0.
int EImageToDOZ::Run()
{
    ImageFile::tagRasLineInfo* record = new (std::nothrow) ImageFile::tagRasLineInfo();
    if (!record) return 0;
    if (!SendQStartDoc() || !SendQStartPage()) {
        ImageFile::FreeImageFileAllocatedRASLineInfo(record, 0);
        return 0;
    }
    // Counts records from 1, for the error message only.
    for (uint32_t number = 1;; ++number) {
        const uint32_t read = m_ImageFile.GetNextRasterLine(record);
        // A read result other than 1 means no record was read. END_OF_DATA in the length marks the
        // normal end of the page.
        if (read != 1 || record->b4Length == ImageFile::END_OF_DATA) {
            if (read != 1) {
                // A record the file cannot give (cut short, or lying about
                // its place) ends the page; the lines before it were sent.
                char reason[kTextSize];
                ImageFileReason(reason, sizeof reason);
                ErrorMessage("ERROR: EImageToDOZ: record %u of \"%s\" is bad (%s); the page ends before it.\n",
                             number, m_ImageFile.GetImageFilePathname() ? m_ImageFile.GetImageFilePathname() : "",
                             reason);
            }
            ImageFile::FreeImageFileAllocatedRASLineInfo(record, 0);
            // The end of document is sent only if the end of page was sent.
            if (SendQEndPage()) SendQEndDoc();
            return 0;
        }
        // If a raster cannot be sent, Run returns without sending the end of page or end of
        // document.
        if (!SendQCMYKBinaryRaster(record)) {
            ImageFile::FreeImageFileAllocatedRASLineInfo(record, 0);
            return 0;
        }
    }
}

// Returns null when there is no framework, and each sender treats that as failure.
QObject* EImageToDOZ::Create(const char* className)
{
    FRAMEWORK* framework = GetFramework();
    return framework ? framework->CreateQObject(className) : nullptr;
}

// Pushes only through source pad 0 and returns 1 on success, 0 otherwise. The caller keeps the
// message and deletes it after the push.
uint32_t EImageToDOZ::Push(QObject* message, const char* name)
{
    if (m_b4Debug) printf("[EImageToDOZ] Sending %s down the pipe.", name);
    SOURCEPAD* pad = GetSourcePad(0);
    uint32_t result = pad ? (pad->Push(message) ? 1 : 0) : 0;
    return result;
}

// Fills the start of document with the colour table name and the three class names from this
// element, then pushes it. Returns 0 and frees the message on any failure.
uint32_t EImageToDOZ::SendQStartDoc()
{
    if (m_b4Debug) printf("[EImageToDOZ] Preparing to send QStartDoc.");
    QObject* message = Create("QStartDoc");
    if (!message) {
        if (m_b4Debug) printf("[EImageToDOZ] Unable to create a QStartDoc object.");
        return 0;
    }
    // Frees the message on each failed step so every early return releases it.
    auto fail = [&](const char* format, const char* key) -> uint32_t {
        if (m_b4Debug) printf(format, key);
        delete message;
        return 0;
    };
    if (!message->SetProperty("ColorTableFilename", m_acColorTableName))
        return fail("[EImageToDOZ] Unable to set QStartDoc <%s> property.\n", "ColorTableFilename");
    char text[kTextSize];
    for (const char* key : kClassNameKeys) {
        if (!GetProperty(key, text, sizeof text, ""))
            return fail("[EImageToDOZ] Unable to retrieve property <%s>.\n", key);
        if (!message->SetProperty(key, text))
            return fail("[EImageToDOZ] Unable to set QStartDoc property <%s>.\n", key);
    }
    // When the object is a QStartDoc, its download buffer is released and its length zeroed, so
    // the message carries no download data.
    if (QStartDoc* doc = dynamic_cast<QStartDoc*>(message)) {
        delete[] doc->m_pbDownloadData;
        doc->m_pbDownloadData = nullptr;
        doc->m_b4LengthDownloadData = 0;
    }
    uint32_t result = Push(message, "QStartDoc");
    delete message;
    if (m_b4Debug) printf("[EImageToDOZ] Send of QStartDoc %s.\n", result ? "was successful" : "failed");
    return result;
}

uint32_t EImageToDOZ::SendQStartPage()
{
    if (m_b4Debug) printf("[EImageToDOZ] Preparing to send QStartPage.");
    QObject* created = Create("QStartPage");
    // An object of another type, or a null, is rejected; the created object is deleted either way.
    QStartPage* page = dynamic_cast<QStartPage*>(created);
    if (!page) {
        delete created;
        if (m_b4Debug) printf("[EImageToDOZ] Unable to create a QStartPage object.");
        return 0;
    }
    // The page gets a copy of the whole descriptor set. The numeric CMYKBinaryDescriptor is then
    // set under the different key BinaryCMYKDescriptor.
    page->m_DescriptorProperties.Copy(&m_DescriptorSet);
    int descriptor = 0;
    if (!m_DescriptorSet.GetProperty("CMYKBinaryDescriptor", &descriptor, 0) ||
        !page->SetProperty("BinaryCMYKDescriptor", descriptor)) {
        delete page;
        return 0;
    }
    for (const PageKey& entry : kPageKeys) {
        int found;
        int set = 1;
        if (entry.width == SIGNED) {
            int value = 0;
            found = GetProperty(entry.key, &value, 0);
            if (found) set = page->SetProperty(entry.key, value);
        } else {
            unsigned int value = 0;
            found = GetProperty(entry.key, &value, 0u);
            if (found) {
                if (entry.width == MARGIN) {
                    // The value is read as unsigned and cast back to int32_t before going into the
                    // page field.
                    int32_t margin = static_cast<int32_t>(value);
                    if (strcmp(entry.key, "m_sb4LeftMargin") == 0) page->m_sb4LeftMargin = margin;
                    else page->m_sb4TopMargin = margin;
                } else {
                    set = page->SetProperty(entry.key, value);
                }
            }
        }
        // A missing key or a failed set drops the whole page. The two cases differ only in the
        // debug text.
        if (!found || !set) {
            if (m_b4Debug)
                printf(found ? "[EImageToDOZ] Unable to set property <%s> in %s at %d.\n"
                             : "[EImageToDOZ] Unable to get property <%s> in %s at %d.\n",
                       entry.key, kSourceName, __LINE__);
            delete page;
            return 0;
        }
    }
    uint32_t result = Push(page, "QStartPage");
    delete page;
    if (m_b4Debug) printf("[EImageToDOZ] Send of QStartPage %s.\n", result ? "was successful" : "failed");
    return result;
}

// Wraps one raster line in a raster message that points at the record's data without copying it.
// The message is pushed, then the pointer is detached before the message is deleted.
uint32_t EImageToDOZ::SendQCMYKBinaryRaster(ImageFile::tagRasLineInfo* record)
{
    if (m_b4Debug) printf("[EImageToDOZ] Preparing to send QCMYKBinaryRaster.");
    QObject* created = Create("QCMYKBinaryRaster");
    QRaster* raster = dynamic_cast<QRaster*>(created);
    if (!raster || !record || !record->pRasLineHeader) {
        delete created;
        if (m_b4Debug) printf("[EImageToDOZ] Unable to create a QCMYKBinaryRaster object.");
        return 0;
    }
    uint32_t format;
    const uint16_t fileType = m_ImageFile.GetFileType();
    // Maps the file type to a raster format. Types 10 to 21 add one (15 becomes 16), 22 becomes
    // 27, 23 and 24 become 24, and 25 stays 25; any other type is rejected.
    if (fileType >= 10 && fileType <= 21) format = fileType + 1u;
    else if (fileType == 22) format = 27;
    else if (fileType == 23 || fileType == 24) format = 24;
    else if (fileType == 25) format = 25;
    else {
        if (m_b4Debug) printf("[EImageToDOZ] Detected an unknown raster format type");
        delete raster;
        return 0;
    }
    const uint32_t width = m_ImageFile.GetPrintWidthPixels();
    const ImageFile::tagRasLineHeader& line = *record->pRasLineHeader;
    raster->m_eDOZRasterFormatType = format;
    raster->m_b4XStart = 0;
    raster->m_b4YStart = line.YOffset;
    // The last pixel index; a width of 2400 gives 2399.
    raster->m_b4PixelsPerRaster = width - 1u;
    // XEnd is a byte index, and each byte covers 8 pixels, so XEnd 10 gives 88, just past its last
    // pixel. This is capped at width - 1, so XEnd 300 with width 2400 gives 2399.
    uint32_t end = line.XEnd * 8u + 8u;
    raster->m_b4XEndOffsetPixel = end > width - 1u ? width - 1u : end;
    // The reader lets XStart and XEnd (bytes) run up to the width in pixels,
    // beyond the row; the start never lies after the capped end.
    const uint32_t start = line.XStart * 8u;
    raster->m_b4XStartOffsetPixel = start < raster->m_b4XEndOffsetPixel ? start : raster->m_b4XEndOffsetPixel;
    // Colour, mono and photo planes together make up one raster's data.
    uint32_t planes = static_cast<uint32_t>(m_ImageFile.GetNumberColorPlanes()) +
                      m_ImageFile.GetNumberMonoPlanes() + m_ImageFile.GetNumberPhotoPlanes();
    // The division happens before multiplying by the planes, so it truncates per plane. For
    // example, width 2400 at 2 bits and 4 planes gives 2400 bytes, never more than the record
    // holds.
    uint32_t bytes = width * m_ImageFile.GetBitsPerPixel() / 8u * planes;
    raster->m_b4BytesPerRaster = bytes < record->b4Length ? bytes : record->b4Length;
    raster->m_pbRasterData = record->pbData;

    uint32_t result = Push(raster, "QCMYKBinaryRaster");
    // The data stays the record's.
    raster->m_pbRasterData = nullptr;
    raster->m_b4BytesPerRaster = 0;
    delete raster;
    if (m_b4Debug) printf("[EImageToDOZ] Send of QCMYKBinaryRaster %s.\n", result ? "was successful" : "failed");
    return result;
}

// Shared by the end of page and end of document: creates the message, clears AbortFlag to 0,
// pushes it, and always deletes it.
uint32_t EImageToDOZ::SendEnd(const char* className, const char* name)
{
    if (m_b4Debug) printf("[EImageToDOZ] Preparing to send %s.", name);
    QObject* message = Create(className);
    if (!message) {
        if (m_b4Debug) printf("[EImageToDOZ] Unable to create a %s object.", name);
        return 0;
    }
    if (!message->SetProperty("AbortFlag", 0u)) {
        if (m_b4Debug) printf("[EImageToDOZ] Unable to set %s AbortFlag property.", name);
        delete message;
        return 0;
    }
    uint32_t result = Push(message, name);
    delete message;
    if (m_b4Debug) printf("[EImageToDOZ] Send of %s %s.\n", name, result ? "was successful" : "failed");
    return result;
}

uint32_t EImageToDOZ::SendQEndPage() { return SendEnd("QEndPage", "QEndPage"); }
uint32_t EImageToDOZ::SendQEndDoc() { return SendEnd("QEndDoc", "QEndDoc"); }

}  // namespace XAVO
