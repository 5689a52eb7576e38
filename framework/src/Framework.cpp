// FRAMEWORK: plug-in loading and creation by class name; the framework
// library's own plug-in factory.
#include "XAVOFramework.h"
#include "XAVOEObject.h"
#include "XAVOFactory.h"
#include "XAVOQObject.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace XAVO {

// The plug-in factories in the order they were added; each lookup asks them in this order.
struct PluginList {
    std::vector<PluginFactory*> factories;
};

namespace {

// A single pointer for the whole process, shared by every FRAMEWORK. SetDataRecorderComponent
// writes it and GetDataRecorderComponentPortal reads it.
IComponent* g_pDataRecorder = nullptr;

const char* DlError()
{
    // dlerror returns null when no error is pending; the fallback keeps the %s argument of fprintf
    // non-null.
    const char* text = dlerror();
    return text ? text : "unknown error";
}

// dlsym on a library handle also searches the libraries it depends on; the
// export must be the library's own (every plug-in depends on this library,
// which exports GetFactory too).
bool IsOwnSymbol(void* handle, void* symbol)
{
    Dl_info info;
    struct link_map* map = nullptr;
    // If either lookup fails, the symbol counts as foreign and AddPlugin refuses the plug-in.
    if (!dladdr(symbol, &info) || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map)
        return false;
    // A matching load base puts the symbol in the handle's own library. Otherwise the library file
    // names decide.
    if (info.dli_fbase && reinterpret_cast<ElfW(Addr)>(info.dli_fbase) == map->l_addr)
        return true;
    return info.dli_fname && map->l_name && std::strcmp(info.dli_fname, map->l_name) == 0;
}

} // namespace

FRAMEWORK::FRAMEWORK() : m_pPlugins(nullptr) {}

FRAMEWORK::~FRAMEWORK()
{
    // The plug-ins stay loaded: objects they made may outlive the framework.
    delete m_pPlugins;
}

// Returns 1 when the plug-in's factory is in the list and 0 on any failure, each failure reported
// on stderr. ".so" is appended to the name, so "video" loads "video.so".
int FRAMEWORK::AddPlugin(const char* name)
{
    if (!name || !*name) {
        std::fprintf(stderr, "AddPlugin: no plug-in name given\n");
        return 0;
    }
    try {
        std::string file = std::string(name) + ".so";
        // Clears any stale error so DlError reports the one from this dlopen.
        dlerror();
        // RTLD_NOW resolves every symbol at load, so a missing dependency fails here and not at a
        // later call. RTLD_LOCAL keeps this plug-in's exports out of the global lookup scope.
        void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            std::fprintf(stderr, "AddPlugin: cannot load \"%s\": %s\n", file.c_str(), DlError());
            return 0;
        }
        void* symbol = dlsym(handle, "GetFactory");
        if (!symbol || !IsOwnSymbol(handle, symbol)) {
            std::fprintf(stderr, "AddPlugin: \"%s\" exports no GetFactory\n", file.c_str());
            dlclose(handle);
            return 0;
        }
        XAVO_GetFactoryFunction getFactory = reinterpret_cast<XAVO_GetFactoryFunction>(symbol);
        PluginFactory* factory = getFactory();
        if (!factory) {
            std::fprintf(stderr, "AddPlugin: GetFactory of \"%s\" gave no factory\n", file.c_str());
            dlclose(handle);
            return 0;
        }
        if (!m_pPlugins)
            m_pPlugins = new PluginList;
        // Opening the same library again yields the same factory pointer. Returning before
        // push_back means Initialize runs only once per factory.
        for (PluginFactory* known : m_pPlugins->factories)
            if (known == factory)
                return 1; // added before: keeps its place in the order
        m_pPlugins->factories.push_back(factory);
        // The factory is already in the list when Initialize runs, so creations it requests
        // through this framework can reach its own classes.
        factory->Initialize(this);
        return 1;
    } catch (...) {
        std::fprintf(stderr, "AddPlugin: failed to add \"%s\"\n", name);
        return 0;
    }
}

// The first plug-in to return an element wins. The element gets this framework only if it has none
// yet, so one set by its factory is kept. An exception from a factory ends the search with null.
EObject* FRAMEWORK::CreateElement(const char* className)
{
    if (!className || !m_pPlugins)
        return nullptr;
    try {
        for (PluginFactory* factory : m_pPlugins->factories)
            if (EObject* element = factory->CreateElement(const_cast<char*>(className))) {
                if (!element->GetFramework())
                    element->SetFramework(this);
                return element;
            }
    } catch (...) {
    }
    return nullptr;
}

QObject* FRAMEWORK::CreateQObject(const char* className)
{
    if (!className || !m_pPlugins)
        return nullptr;
    try {
        for (PluginFactory* factory : m_pPlugins->factories)
            if (QObject* object = factory->CreateQObject(const_cast<char*>(className)))
                return object;
    } catch (...) {
    }
    return nullptr;
}

void* FRAMEWORK::CreateObject(const char* className)
{
    if (!className || !m_pPlugins)
        return nullptr;
    try {
        for (PluginFactory* factory : m_pPlugins->factories)
            if (void* object = factory->CreateObject(const_cast<char*>(className)))
                return object;
    } catch (...) {
    }
    return nullptr;
}

int FRAMEWORK::GetDataRecorderComponentPortal(const char*, IComponent** component)
{
    // Returns 0 with the component when one has been set. Otherwise it returns 1 with *component
    // null. The name argument is not examined.
    if (!component)
        return 1;
    *component = g_pDataRecorder;
    return g_pDataRecorder ? 0 : 1;
}

void FRAMEWORK::SetDataRecorderComponent(IComponent* component)
{
    g_pDataRecorder = component;
}

unsigned short FRAMEWORK::GetPluginCount() const
{
    // A count above 65535 wraps in the unsigned short cast.
    return m_pPlugins ? static_cast<unsigned short>(m_pPlugins->factories.size()) : 0;
}

} // namespace XAVO

// The framework library is itself added as a plug-in; its factory serves no
// name.
namespace {
// The list holds only the terminating null, so every PluginFactory loop stops at once: this
// factory creates nothing and its Initialize does nothing.
XAVO::Factory* const g_flibFactories[] = {nullptr};
XAVO::PluginFactory g_flibFactory(g_flibFactories);
} // namespace

// The symbol AddPlugin looks up. Default visibility keeps it exported even when the library hides
// its other symbols.
extern "C" __attribute__((visibility("default"))) XAVO::PluginFactory* GetFactory(void)
{
    return &g_flibFactory;
}
