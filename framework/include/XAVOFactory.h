/*
 * Factories: creation of objects by class name.
 *
 * A plug-in exports   extern "C" XAVO::PluginFactory* GetFactory(void);
 * returning a PluginFactory built at static initialisation over a null-ended
 * list of library factories. Each library factory derives from
 * LibraryFactory, whose creators answer every name with null and whose
 * Initialize does nothing, and overrides the creators for its own names.
 * A PluginFactory asks the factories of its list in order; the first non-null
 * answer wins. The caller owns every object created.
 *
 * CreateObject returns an untyped pointer: a factory returns the object as a
 * pointer to the base class its callers expect (for example
 * static_cast<void*>(static_cast<PSSBase*>(new PSS))), and the caller casts it
 * back to that base.
 */
#ifndef XAVO_FACTORY_H
#define XAVO_FACTORY_H

namespace XAVO {

class EObject;
class QObject;
class FRAMEWORK;

class Factory {
public:
    /* Virtual operations, in slot order. */
    virtual EObject* CreateElement(char* className) = 0;
    virtual QObject* CreateQObject(char* className) = 0;
    virtual void* CreateObject(char* className) = 0;
    virtual void Initialize(FRAMEWORK* framework) = 0;

protected:
    ~Factory() = default;
};

class LibraryFactory : public Factory {
public:
    EObject* CreateElement(char* className) override;
    QObject* CreateQObject(char* className) override;
    void* CreateObject(char* className) override;
    void Initialize(FRAMEWORK* framework) override;
};

class PluginFactory : public Factory {
public:
    /* list: null-ended array of factories, kept (not copied); it must live as
     * long as the plug-in. A null list answers nothing. */
    explicit PluginFactory(Factory* const* list);

    EObject* CreateElement(char* className) override;
    QObject* CreateQObject(char* className) override;
    void* CreateObject(char* className) override;
    /* Passes the framework to every factory of the list. */
    void Initialize(FRAMEWORK* framework) override;

private:
    Factory* const* m_ppList;
};

} // namespace XAVO

/* The export every plug-in gives (libvexaflib.so too: its factory answers no
 * name). */
extern "C" XAVO::PluginFactory* GetFactory(void);
typedef XAVO::PluginFactory* (*XAVO_GetFactoryFunction)(void);

#endif
