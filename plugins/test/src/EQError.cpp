// EQError: errors in their serialised form into a message stream file.
#include "EQError.h"

#include <string.h>

#include "QObjects.h"
#include "TestElementsUtil.h"

namespace XAVO {

// The constructor only sets the element type; the writer is created later by Initialize, so a
// message arriving before Initialize finds m_pWriter null and an error message is refused.
EQError::EQError() : m_pWriter(nullptr), m_usPassthrough(0) { SetProperty("EObjectType", "EQError"); }

EQError::~EQError() {
    delete m_pWriter;
    m_pWriter = nullptr;
}

int EQError::Initialize() {
    // The single sink pad is added first. Passthrough is zeroed before it is read, so an absent
    // property leaves 0 as the count handed to AddSourcePads.
    if (!TestElements::AddSinkPads(this, 1)) return 0;
    m_usPassthrough = 0;
    GetProperty("Passthrough", &m_usPassthrough, 0);
    if (!TestElements::AddSourcePads(this, m_usPassthrough)) return 0;
    if (!m_pWriter) {
        char name[256];
        memset(name, 0, sizeof name);
        const int named = GetProperty("Filename", name, sizeof name, "");
        // With no "Filename" property the writer is given nullptr as its name. If allocation
        // fails, m_pWriter stays null and each later error message makes DataArrived return 0.
        m_pWriter = new (std::nothrow) SFileWrite(named ? name : nullptr, 0);
    }
    return 1;
}

int EQError::DataArrived(QObject* message, unsigned short) {
    if (!message) return 1;
    // Only error messages are serialised; every other type goes straight to forwarding.
    if (message->GetType() == QTYPE_ERROR) {
        // A failed write returns 0 at once, so that error is not forwarded either.
        if (!m_pWriter || !message->Serialize(m_pWriter)) return 0;
    }
    return TestElements::ForwardToSourcePads(this, message, m_usPassthrough, 1);
}

}  // namespace XAVO
