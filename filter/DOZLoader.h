// Loads the host print engine library and binds its exported functions by
// name into a table indexed by tagDOZFunctionIndex.
#ifndef VEXA_DOZLOADER_H
#define VEXA_DOZLOADER_H

#include "DOZInterface.h"

#include <string>

enum tagDOZFunctionIndex {
#define DOZ_FUNCTION(name) FI_##name,
#include "DOZFunctions.def"
#undef DOZ_FUNCTION
    FI_COUNT
};

static_assert(FI_COUNT == 72, "the engine interface has 72 bound functions");

class DOZLoader {
public:
    // The exported names, in index order.
    static const char* const functionNames[FI_COUNT];

    // Sets LD_LIBRARY_PATH to the service library folder, opens the library
    // at path (lazy binding, local symbols) and looks up every function.
    explicit DOZLoader(const char* path);
    ~DOZLoader();

    DOZLoader(const DOZLoader&) = delete;
    DOZLoader& operator=(const DOZLoader&) = delete;

    // Entry i of the table (null when the function was not found).
    void* operator[](tagDOZFunctionIndex i) const { return m_table[i]; }
    void* getFunctionPointer(tagDOZFunctionIndex i) const { return m_table[i]; }

    // True when the library was opened and every function was found.
    bool IsComplete() const;
    bool IsOpen() const { return m_handle != nullptr; }
    // The dynamic loader's text when the library could not be opened.
    const std::string& OpenError() const { return m_openError; }
    // The first function not found, or null.
    const char* FirstMissing() const;

private:
    void* m_handle;
    void** m_table;
    std::string m_openError;
};

// Calls an engine function through the table with its exported signature.
#define DOZ_CALL(loader, name, ...) \
    (reinterpret_cast<decltype(&::name)>((loader)[FI_##name])(__VA_ARGS__))

#endif
