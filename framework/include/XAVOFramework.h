/*
 * FRAMEWORK: the plug-in registry and object creator; itself a property set.
 *
 * AddPlugin("<path>/libvexahpeh") loads "<path>/libvexahpeh.so" (a name
 * without '/' is searched as dlopen searches), binds the plug-in's own
 * GetFactory and calls the factory's Initialize(this). Plug-ins stay loaded
 * for the life of the process. CreateElement/CreateQObject/CreateObject ask
 * the plug-in factories in the order they were added; the first non-null
 * answer wins; an unknown name gives null. The caller owns the object.
 * An element created here gets this framework as its framework reference.
 */
#ifndef XAVO_FRAMEWORK_H
#define XAVO_FRAMEWORK_H

#include "XAVOProperties.h"

namespace XAVO {

class EObject;
class QObject;
class PluginFactory;
struct PluginList;

/* The data recorder's log interface. Each operation returns 0 on success. */
class ILog {
public:
    virtual int LogText(const char* text) = 0;
    virtual int LogFlush() = 0;
    virtual int LogValue(unsigned int code, unsigned int a, unsigned int b) = 0;
    virtual int LogMark(unsigned int code, unsigned int a, unsigned int b) = 0;

protected:
    ~ILog() = default;
};

/* A component found by GetDataRecorderComponentPortal. */
class IComponent {
public:
    /* GetInterface("ILog", "DataRecorder", &log): 0 on success, with *out set;
     * otherwise nonzero and *out null. */
    virtual int GetInterface(const char* interfaceName, const char* componentName, ILog** out) = 0;
    /* Releases the caller's reference; the component must not be used after. */
    virtual void Release() = 0;

protected:
    ~IComponent() = default;
};

class FRAMEWORK : public PROPERTIES {
public:
    FRAMEWORK();
    ~FRAMEWORK();
    FRAMEWORK(const FRAMEWORK&) = delete;
    FRAMEWORK& operator=(const FRAMEWORK&) = delete;

    /* Nonzero when the plug-in is loaded and its factory bound; 0 with a
     * message on standard error otherwise. */
    int AddPlugin(const char* name);

    EObject* CreateElement(const char* className);
    QObject* CreateQObject(const char* className);
    void* CreateObject(const char* className);

    /* 0 on success with *component set. No data recorder component exists on
     * this system: unless a component was injected with
     * SetDataRecorderComponent, the result is nonzero and *component null. */
    int GetDataRecorderComponentPortal(const char* path, IComponent** component);

    /* Process-wide: the component the portal hands out from now on (null:
     * none). For tests; the injector keeps the component alive. */
    static void SetDataRecorderComponent(IComponent* component);

    /* Number of plug-ins added. */
    unsigned short GetPluginCount() const;

private:
    PluginList* m_pPlugins;
};

} // namespace XAVO

#endif
