// Opens one shared library and creates and destroys one object of one class
// through the library's unmangled entry points "create_" + class name and
// "destroy_" + class name.
#ifndef VEXA_DLCLASSLOADER_H
#define VEXA_DLCLASSLOADER_H

#include <string>

class DLClassLoader {
public:
    // path = directory + library; opens the library.
    DLClassLoader(const std::string& directory, const std::string& library,
                  const std::string& className);
    // The same with the path given whole.
    DLClassLoader(const std::string& libraryPath, const std::string& className);
    // No library.
    DLClassLoader();
    // Destroys the object and closes the library.
    ~DLClassLoader();

    DLClassLoader(const DLClassLoader&) = delete;
    DLClassLoader& operator=(const DLClassLoader&) = delete;

    // Calls "create_" + class name and keeps the result; null when the
    // library is not open, has no such entry point, or the entry point gave
    // no object. The caller never frees the object itself.
    void* CreateObject();

    // The dynamic loader's last error text (empty when none).
    std::string _GetDlerror();

    // Whether the library was opened.
    bool IsOpen() const { return m_handle != nullptr; }
    // What went wrong when opening or creating, for an error line.
    const std::string& LastError() const { return m_lastError; }
    const std::string& Path() const { return m_path; }
    // An entry point of the opened library (or of what it depends on); null
    // when the library is not open or has no such symbol.
    void* Symbol(const char* name);

private:
    void _OpenLibrary(const std::string& path, const std::string& className);
    void _DestroyObject();

    std::string m_path;
    std::string m_className;
    void* m_handle;
    void* m_object;
    // "destroy_" + class name, looked up with the object: the destructor
    // makes no allocation (it runs also when memory has run out).
    void* m_destroy;
    std::string m_lastError;
};

#endif
