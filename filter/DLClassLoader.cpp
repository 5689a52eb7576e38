/*
 * Opens one shared library by path and makes one object through its create_ entry point, keeping
 * the matching destroy_ entry to end that object. The destructor destroys the object before it
 * closes the library. Each failing step saves dlerror's text into m_lastError. CreateObject needs
 * an open library, so a constructor that opens one must run first.
 */
#include "DLClassLoader.h"

#include <dlfcn.h>

namespace {
typedef void* (*CreateFunc)();
typedef int (*DestroyFunc)(void*);

std::string dlerrorText()
{
    const char* text = dlerror();
    return text ? text : "";
}
}  // namespace

DLClassLoader::DLClassLoader(const std::string& directory, const std::string& library,
                             const std::string& className)
    : m_handle(nullptr), m_object(nullptr), m_destroy(nullptr)
{
    _OpenLibrary(directory + library, className);
}

DLClassLoader::DLClassLoader(const std::string& libraryPath, const std::string& className)
    : m_handle(nullptr), m_object(nullptr), m_destroy(nullptr)
{
    _OpenLibrary(libraryPath, className);
}

DLClassLoader::DLClassLoader() : m_handle(nullptr), m_object(nullptr), m_destroy(nullptr) {}

DLClassLoader::~DLClassLoader()
{
    _DestroyObject();
    if (m_handle != nullptr) {
        dlerror();
        dlclose(m_handle);
        m_handle = nullptr;
    }
}

void DLClassLoader::_OpenLibrary(const std::string& path, const std::string& className)
{
    m_path = path;
    m_className = className;
    // Clears any stale error, so the text read after a failed dlopen belongs to this call.
    dlerror();
    // Global symbols: a library loaded later resolves against this one.
    m_handle = dlopen(m_path.c_str(), RTLD_LAZY | RTLD_GLOBAL);
    if (m_handle == nullptr)
        m_lastError = dlerrorText();
    m_object = nullptr;
}

void* DLClassLoader::CreateObject()
{
    m_object = nullptr;
    // A null handle would make dlsym search every loaded library, and find
    // another library's entry point of the same name.
    if (m_handle == nullptr)
        return nullptr;
    std::string name = "create_" + m_className;
    // A null from dlsym does not by itself prove a failure, so the error is cleared first and the
    // text read afterwards belongs to this lookup.
    dlerror();
    void* entry = dlsym(m_handle, name.c_str());
    if (entry == nullptr) {
        m_lastError = dlerrorText();
        return nullptr;
    }
    const std::string destroy = "destroy_" + m_className;
    // A missing destroy entry is allowed: m_destroy stays null, and _DestroyObject then only
    // forgets the object.
    m_destroy = dlsym(m_handle, destroy.c_str());
    m_object = reinterpret_cast<CreateFunc>(entry)();
    return m_object;
}

void* DLClassLoader::Symbol(const char* name)
{
    if (m_handle == nullptr || name == nullptr)
        return nullptr;
    dlerror();
    return dlsym(m_handle, name);
}

void DLClassLoader::_DestroyObject()
{
    // There is nothing to end without a library or an object.
    if (m_handle == nullptr || m_object == nullptr)
        return;
    if (m_destroy != nullptr)
        reinterpret_cast<DestroyFunc>(m_destroy)(m_object);
    m_object = nullptr;
}

std::string DLClassLoader::_GetDlerror()
{
    return dlerrorText();
}
