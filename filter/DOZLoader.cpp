/*
 * Opens the engine library once, in the constructor, and fills a zero-initialised table with one
 * dlsym result per name from DOZFunctions.def, so any export that is not found stays null.
 * FirstMissing and IsComplete then report on that table.
 */
#include "DOZLoader.h"

#include "VexaPaths.h"

#include <dlfcn.h>
#include <stdlib.h>

const char* const DOZLoader::functionNames[FI_COUNT] = {
#define DOZ_FUNCTION(name) #name,
#include "DOZFunctions.def"
#undef DOZ_FUNCTION
};

DOZLoader::DOZLoader(const char* path) : m_handle(nullptr), m_table(new void*[FI_COUNT]())
{
    setenv("LD_LIBRARY_PATH", VEXA_PATH_LD_LIBRARY, 1);
    dlerror();
    m_handle = path != nullptr ? dlopen(path, RTLD_LAZY) : nullptr;
    // On failure the table stays all null, and the error text falls back to its own words when
    // dlopen gave none.
    if (m_handle == nullptr) {
        const char* text = dlerror();
        m_openError = text ? text : "no library path";
        return;
    }
    for (int i = 0; i < FI_COUNT; ++i)
        m_table[i] = dlsym(m_handle, functionNames[i]);
}

DOZLoader::~DOZLoader()
{
    if (m_handle != nullptr)
        dlclose(m_handle);
    delete[] m_table;
}

const char* DOZLoader::FirstMissing() const
{
    for (int i = 0; i < FI_COUNT; ++i) {
        if (m_table[i] == nullptr)
            return functionNames[i];
    }
    return nullptr;
}

bool DOZLoader::IsComplete() const
{
    return m_handle != nullptr && FirstMissing() == nullptr;
}
