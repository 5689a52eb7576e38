/*
 * QObject: the base of every pipeline message.
 *
 * A message is a property set (its content lies in section "Standard") with a
 * 16-bit type code, on which receivers dispatch, and an end-of-stream flag.
 */
#ifndef XAVO_QOBJECT_H
#define XAVO_QOBJECT_H

#include "XAVOProperties.h"

namespace XAVO {

class SWrite;
class SRead;

class QObject : public PROPERTIES {
public:
    QObject();
    QObject(const QObject&) = delete;
    QObject& operator=(const QObject&) = delete;

    /* Virtual operations, in slot order. */
    virtual ~QObject();
    /* A new QObject with this one's type code, flag and properties; null when
     * out of memory. Derived messages return their own class. */
    virtual QObject* Duplicate();
    /* The type code, the end-of-stream flag and the property set. */
    virtual int Serialize(SWrite* writer);
    /* Reads what Serialize wrote; sets the type code and flag, replaces the
     * properties. */
    virtual int Deserialize(SRead* reader);
    /* The message's stored form; the base writes its Serialize form. */
    virtual int Write(SWrite* writer);
    /* Nonzero for an end-of-stream message. */
    virtual int GetEOF();

    /* Copies the type code, the flag and the properties of from. */
    int Copy(const QObject* from);
    using PROPERTIES::Copy;

    unsigned short GetType() const { return m_b2Type; }
    void SetType(unsigned short type) { m_b2Type = type; }
    void SetEOF(int eof) { m_fEOF = eof; }

protected:
    unsigned short m_b2Type;
    int m_fEOF;
};

} // namespace XAVO

#endif
