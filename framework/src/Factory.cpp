// Factory defaults and the plug-in factory that asks a list of factories.
#include "XAVOFactory.h"

namespace XAVO {

// These defaults create nothing for any class name and do nothing on Initialize.
EObject* LibraryFactory::CreateElement(char*) { return nullptr; }
QObject* LibraryFactory::CreateQObject(char*) { return nullptr; }
void* LibraryFactory::CreateObject(char*) { return nullptr; }
void LibraryFactory::Initialize(FRAMEWORK*) {}

PluginFactory::PluginFactory(Factory* const* list) : m_ppList(list) {}

EObject* PluginFactory::CreateElement(char* className)
{
    // The list ends at its first null entry, and a null list asks no factory at all. The first
    // factory that returns non-null wins, so an earlier entry shadows a later one that knows the
    // same class name.
    for (Factory* const* f = m_ppList; f && *f; ++f)
        if (EObject* object = (*f)->CreateElement(className))
            return object;
    return nullptr;
}

QObject* PluginFactory::CreateQObject(char* className)
{
    for (Factory* const* f = m_ppList; f && *f; ++f)
        if (QObject* object = (*f)->CreateQObject(className))
            return object;
    return nullptr;
}

void* PluginFactory::CreateObject(char* className)
{
    for (Factory* const* f = m_ppList; f && *f; ++f)
        if (void* object = (*f)->CreateObject(className))
            return object;
    return nullptr;
}

void PluginFactory::Initialize(FRAMEWORK* framework)
{
    // Each factory up to the terminating null is initialized, in list order.
    for (Factory* const* f = m_ppList; f && *f; ++f)
        (*f)->Initialize(framework);
}

} // namespace XAVO
