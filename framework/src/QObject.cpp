// QObject: the message base.
#include "XAVOQObject.h"
#include "XAVOSerial.h"

#include <new>

namespace XAVO {

QObject::QObject() : m_b2Type(0), m_fEOF(0) {}

QObject::~QObject() = default;

// Returns null if allocation fails or if Copy refuses the source. The caller owns the returned
// object.
QObject* QObject::Duplicate()
{
    QObject* copy = new (std::nothrow) QObject;
    if (copy && !copy->Copy(this)) {
        delete copy;
        copy = nullptr;
    }
    return copy;
}

int QObject::Serialize(SWrite* writer)
{
    if (!writer)
        return 0;
    // The fields go out in the order Deserialize reads them: Type, then EOF as 0 or 1, then the
    // properties. The chain stops at the first write that fails.
    return writer->WriteU16("Type", m_b2Type) && writer->WriteU32("EOF", m_fEOF ? 1u : 0u) &&
           PROPERTIES::Serialize(writer);
}

// Type and EOF are read into locals and stored only after all three reads succeed, so a failed
// read leaves m_b2Type and m_fEOF unchanged.
int QObject::Deserialize(SRead* reader)
{
    if (!reader)
        return 0;
    uint16_t type;
    uint32_t eof;
    if (!reader->ReadU16(&type) || !reader->ReadU32(&eof) || !PROPERTIES::Deserialize(reader))
        return 0;
    m_b2Type = type;
    m_fEOF = eof ? 1 : 0;
    return 1;
}

int QObject::Write(SWrite* writer)
{
    return Serialize(writer);
}

int QObject::GetEOF()
{
    return m_fEOF;
}

int QObject::Copy(const QObject* from)
{
    // The properties are copied before the two fields, so if PROPERTIES::Copy fails, the fields
    // keep their old values.
    if (!from || !PROPERTIES::Copy(from))
        return 0;
    m_b2Type = from->m_b2Type;
    m_fEOF = from->m_fEOF;
    return 1;
}

} // namespace XAVO
