// Test stand-in for the printhead plug-in: the element "ETestCommandElement",
// which answers every message it gets with one printer command:
//   document start  "D"
//   page start      "P"
//   raster line     "R", line number, first and end inked pixel (each 4 bytes,
//                   little-endian), then the line's bytes
//   page end        "E", abort flag (1 byte)
//   document end    "Z", abort flag (1 byte)
// It records what it sees in the test recorder and fails on order.
#include <new>
#include <string.h>

#include <vector>

#include "EngineTestRecorder.h"
#include "QObjects.h"
#include "XAVO.h"

namespace {

// Each message is recorded and then checked against the failure order. If it is not failed, it is
// turned into one printer command in m_Command, which is pushed out through source pad 0.
class ETestCommandElement : public XAVO::EObject {
public:
    ETestCommandElement() { SetProperty("EObjectType", "ETestCommandElement"); }

    // Pads are added only while there are none, so a second Initialize adds no duplicates. It
    // always returns 1.
    int Initialize() override {
        if (GetSinkPadCount() == 0) {
            AddSinkPad(new XAVO::SINKPAD(this, 0));
            AddSourcePad(new XAVO::SOURCEPAD(this));
        }
        return 1;
    }

    int DataArrived(XAVO::QObject* message, unsigned short sinkIndex) override {
        // A null message or any sink other than 0 returns 1 without being recorded.
        if (message == nullptr || sinkIndex != 0) {
            return 1;
        }
        EngineTestRecorder& recorder = TheEngineTestRecorder();
        const unsigned short type = message->GetType();
        recorder.messageTypes.push_back(type);
        // The type is recorded before this check, so a failed message still appears in
        // messageTypes. seenOfFailType counts only messages of failType and is cleared only by
        // Reset. Example: with failType 5 and failAt 2, the first raster line passes and the
        // second fails.
        if (type == recorder.failType && ++recorder.seenOfFailType == recorder.failAt) {
            if (recorder.throwInstead)
                throw std::bad_alloc();
            // With an error ordered, the error message goes down the pipeline ahead of the 0
            // return. Without one, the failure is silent.
            if (recorder.errorId != 0) {
                QError error;
                error.SetProperty("ErrorID", static_cast<int>(recorder.errorId));
                error.SetProperty("EObjectName", "ETestCommandElement");
                error.SetProperty("ErrorString", "failed on order");
                GetSourcePad(0)->Push(&error);
            }
            return 0;
        }

        // m_Command is reused, so it is emptied before each new command.
        m_Command.clear();
        switch (type) {
        case 1: {
            QStartDoc* doc = static_cast<QStartDoc*>(message);
            recorder.startDoc.Copy(doc);
            recorder.downloadData.assign(doc->m_pbDownloadData,
                                         doc->m_pbDownloadData + doc->m_b4LengthDownloadData);
            // The buffer starts zeroed and the lookups default to empty. Without a framework, the
            // recorded names keep their earlier values.
            char name[550] = {};
            if (GetFramework() != nullptr) {
                GetFramework()->GetProperty("ColorTableFilename", name, sizeof name, "");
                recorder.frameworkColorTable = name;
                GetFramework()->GetProperty("CoCoDataFilename", name, sizeof name, "");
                recorder.frameworkCoCoData = name;
            }
            m_Command.push_back('D');
            break;
        }
        case 2: {
            QStartPage* page = static_cast<QStartPage*>(message);
            recorder.startPage.Copy(page);
            recorder.startPageDescriptor.Copy(&page->m_DescriptorProperties);
            recorder.leftMargin = page->m_sb4LeftMargin;
            recorder.topMargin = page->m_sb4TopMargin;
            // Only the CoCo data pointers and lengths are kept, not the bytes they point to.
            recorder.colorCoCoData = page->m_pbColorCoCoData;
            recorder.colorCoCoDataLength = page->m_b4ColorCoCoDataLength;
            recorder.photoCoCoData = page->m_pbPhotoCoCoData;
            recorder.photoCoCoDataLength = page->m_b4PhotoCoCoDataLength;
            m_Command.push_back('P');
            break;
        }
        case 3:
        case 4: {
            unsigned int abortFlag = 0;
            // The abort flag defaults to 0 and is cut to its low byte in the command.
            message->GetProperty("AbortFlag", &abortFlag, 0u);
            m_Command.push_back(type == 3 ? 'E' : 'Z');
            m_Command.push_back(static_cast<unsigned char>(abortFlag));
            break;
        }
        case 5:
        case 6:
        case 7: {
            QRaster* raster = static_cast<QRaster*>(message);
            m_Command.push_back('R');
            // Line number, first pixel and end pixel go out in that order, each 4 bytes, followed
            // by m_b4BytesPerRaster bytes of line data.
            Append(raster->m_b4YStart);
            Append(raster->m_b4XStartOffsetPixel);
            Append(raster->m_b4XEndOffsetPixel);
            m_Command.insert(m_Command.end(), raster->m_pbRasterData,
                             raster->m_pbRasterData + raster->m_b4BytesPerRaster);
            break;
        }
        default:
            // Other message types return 1 and push no command.
            return 1;
        }
        // The command points into m_Command, so its bytes stay valid only until the next message
        // clears the vector.
        m_PrintCommand.m_pbCommand = m_Command.data();
        m_PrintCommand.m_b4CommandByteLength = static_cast<uint32_t>(m_Command.size());
        return GetSourcePad(0)->Push(&m_PrintCommand);
    }

private:
    // Writes the low byte first, so 0x01020304 becomes 04 03 02 01.
    void Append(uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            m_Command.push_back(static_cast<unsigned char>(value >> (8 * i)));
        }
    }

    std::vector<unsigned char> m_Command;
    QPrintCommand m_PrintCommand;
};

class TestPrintheadFactory : public XAVO::LibraryFactory {
public:
    // Only "ETestCommandElement" gives an element; any other name gives null.
    XAVO::EObject* CreateElement(char* className) override {
        if (strcmp(className, "ETestCommandElement") == 0) {
            return new ETestCommandElement();
        }
        return nullptr;
    }
};

// The statics are built on the first call, and every call returns the same factory.
XAVO::PluginFactory& Factory() {
    static TestPrintheadFactory library;
    static XAVO::Factory* const list[] = {&library, nullptr};
    static XAVO::PluginFactory plugin(list);
    return plugin;
}

}  // namespace

// The exported C entry point through which the plug-in's factory is reached by name.
extern "C" __attribute__((visibility("default"))) XAVO::PluginFactory* GetFactory(void) {
    return &Factory();
}
