// EPipeline: owns, initialises and links elements; builds itself from a pipe
// description file.
#include "XAVOEPipeline.h"
#include "XAVOFramework.h"
#include "XAVOQObject.h"

#include "Ini.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace XAVO {

namespace {

// Holds the elements the pipeline owns and deletes, and the named links that Initialize turns into
// pad connections. Elements and links come first, from AddElement and ConnectElements or from
// BuildPipe, which reads a description through ReadIniFile and creates elements through the
// framework. Initialize then initialises each element once, refuses loops among the links and
// calls SetLink for each link. To the outside the pipeline is one element: its sink pads are the
// entry element's, its source pads are the exit element's, and Run runs every element that has no
// sink pad.
struct Link {
    std::string from;
    unsigned short sourcePad;
    std::string to;
    unsigned short sinkPad;
};

// Reads the whole text of key in section Standard into a buffer sized by GetPropertyLength plus
// the terminator. An absent key gives an empty string, as does a key whose value is empty.
std::string TextProperty(const PROPERTIES* set, const char* key)
{
    unsigned long length = set->GetPropertyLength(key, "Standard");
    std::string text(length + 1, '\0');
    if (!set->GetProperty(key, &text[0], length + 1, "", "Standard"))
        return std::string();
    text.resize(length);
    return text;
}

// A one-byte buffer is enough because GetProperty succeeds for a present key even when it cuts the
// text, so only presence is tested.
bool HasProperty(const PROPERTIES* set, const char* key)
{
    char probe[1];
    return set->GetProperty(key, probe, sizeof probe, "", "Standard") != 0;
}

} // namespace

// elements and initialised stay the same length, index for index. Links hold names, which are
// resolved only when Initialize links pads.
struct PipelineState {
    std::vector<EObject*> elements;
    std::vector<bool> initialised;
    std::vector<Link> links;
    // Elements by name (the first of equal names, as FindElement finds them)
    // and by position, taken once for a pass over all links: a search along
    // the elements for each link would make a long description take
    // quadratic time. Valid only during such a pass (names can change).
    std::unordered_map<std::string, EObject*> byName;
    std::unordered_map<const EObject*, size_t> position;

    // May throw std::bad_alloc.
    void IndexElements()
    {
        byName.clear();
        position.clear();
        for (size_t i = 0; i < elements.size(); ++i) {
            position.emplace(elements[i], i);
            // An element without a Name key is left out of byName, so no link can reach it.
            if (HasProperty(elements[i], "Name"))
                byName.emplace(TextProperty(elements[i], "Name"), elements[i]);
        }
    }
    EObject* Named(const std::string& name) const
    {
        auto it = byName.find(name);
        return it == byName.end() ? nullptr : it->second;
    }
};

// The state is allocated without throwing. When that fails, every operation that needs it returns
// 0 or null.
EPipeline::EPipeline() : m_pState(new (std::nothrow) PipelineState)
{
    SetProperty("EObjectType", "EPipeline", "Standard");
}

EPipeline::EPipeline(FRAMEWORK* framework) : EPipeline()
{
    SetFramework(framework);
}

EPipeline::~EPipeline()
{
    if (m_pState) {
        for (EObject* element : m_pState->elements)
            delete element;
        delete m_pState;
    }
}

EObject* EPipeline::FindElement(const char* name)
{
    if (!m_pState || !name)
        return nullptr;
    // Returns the first element whose Name equals name. An element with no Name key is passed over
    // even when name is empty.
    for (EObject* element : m_pState->elements)
        if (TextProperty(element, "Name") == name && HasProperty(element, "Name"))
            return element;
    return nullptr;
}

unsigned short EPipeline::GetElementCount()
{
    return m_pState ? static_cast<unsigned short>(m_pState->elements.size()) : 0;
}

// The entry element is the one named by the pipeline's SinkElement key, else the first element
// added. It is null when that name matches no element, which Initialize reports.
EObject* EPipeline::EntryElement()
{
    if (!m_pState || m_pState->elements.empty())
        return nullptr;
    if (HasProperty(this, "SinkElement"))
        return FindElement(TextProperty(this, "SinkElement").c_str());
    return m_pState->elements.front();
}

// Mirrors EntryElement with SourceElement, falling back to the last element added.
EObject* EPipeline::ExitElement()
{
    if (!m_pState || m_pState->elements.empty())
        return nullptr;
    if (HasProperty(this, "SourceElement"))
        return FindElement(TextProperty(this, "SourceElement").c_str());
    return m_pState->elements.back();
}

int EPipeline::AddElement(EObject* element)
{
    if (!element || !m_pState)
        return 0;
    // Room is reserved in both vectors first so the two push_backs below cannot throw and leave
    // the vectors of different lengths. The pipeline takes ownership only on success.
    try {
        m_pState->elements.reserve(m_pState->elements.size() + 1);
        m_pState->initialised.reserve(m_pState->initialised.size() + 1);
    } catch (...) {
        return 0;
    }
    if (!element->GetFramework())
        element->SetFramework(GetFramework());
    m_pState->elements.push_back(element);
    m_pState->initialised.push_back(false);
    return 1;
}

int EPipeline::ConnectElements(const char* from, unsigned short sourcePad, const char* to,
                               unsigned short sinkPad)
{
    if (!m_pState)
        return 0;
    // Both names must already belong to elements. The link stores names, so renaming an element
    // afterwards changes what Initialize links.
    const char* missing = !FindElement(from) ? from : (!FindElement(to) ? to : nullptr);
    if (!from || !to || missing) {
        std::fprintf(stderr, "EPipeline: cannot connect: no element named \"%s\"\n", missing ? missing : "");
        return 0;
    }
    try {
        m_pState->links.push_back(Link{from, sourcePad, to, sinkPad});
        return 1;
    } catch (...) {
        return 0;
    }
}

// Pushes are synchronous calls down the links, so a loop of links would
// recurse until the stack runs out at the first message: such a pipeline is
// refused before any pad is linked. Looks the elements up in the state's
// index (IndexElements first); may throw std::bad_alloc.
bool EPipeline::CheckNoLoop()
{
    const std::vector<EObject*>& elements = m_pState->elements;
    const size_t count = elements.size();
    std::vector<std::vector<size_t>> next(count);
    // Maps a link's name to the element's position, or to count when no element has that name.
    // Such links are left out of the loop check and reported later, during linking.
    auto indexOf = [&](const std::string& name) {
        EObject* element = m_pState->Named(name);
        auto it = element ? m_pState->position.find(element) : m_pState->position.end();
        return it == m_pState->position.end() ? count : it->second;
    };
    for (const Link& link : m_pState->links) {
        const size_t from = indexOf(link.from);
        const size_t to = indexOf(link.to);
        if (from < count && to < count)
            next[from].push_back(to);
    }
    // Depth-first search with an explicit stack: 0 unvisited, 1 on the
    // current path, 2 done.
    std::vector<int> mark(count, 0);
    for (size_t start = 0; start < count; ++start) {
        if (mark[start])
            continue;
        std::vector<std::pair<size_t, size_t>> stack{{start, 0}};
        mark[start] = 1;
        while (!stack.empty()) {
            // Each stack entry pairs an element's position with the next of its outgoing links to
            // follow. Example: with links A->B and B->A, A and then B are marked 1; B's link back
            // to A meets mark 1 and the loop is reported.
            auto& top = stack.back();
            if (top.second == next[top.first].size()) {
                mark[top.first] = 2;
                stack.pop_back();
                continue;
            }
            const size_t to = next[top.first][top.second++];
            // A link back to an element on the current path closes a loop, and that includes a
            // link from an element to itself.
            if (mark[to] == 1) {
                std::fprintf(stderr, "EPipeline: the links through \"%s\" form a loop\n",
                             TextProperty(elements[to], "Name").c_str());
                return false;
            }
            if (mark[to] == 0) {
                mark[to] = 1;
                stack.push_back({to, 0});
            }
        }
    }
    return true;
}

int EPipeline::Initialize()
{
    if (!m_pState)
        return 0;
    // Elements initialised by an earlier call are skipped, so calling Initialize again after a
    // failure resumes at the element that failed.
    for (size_t i = 0; i < m_pState->elements.size(); ++i) {
        if (m_pState->initialised[i])
            continue;
        EObject* element = m_pState->elements[i];
        if (!element->Initialize()) {
            std::fprintf(stderr, "EPipeline: element \"%s\" failed to initialise\n",
                         TextProperty(element, "Name").c_str());
            return 0;
        }
        m_pState->initialised[i] = true;
    }
    try {
        // The index is rebuilt on every call so it reflects the current names.
        m_pState->IndexElements();
        if (!CheckNoLoop())
            return 0;
    } catch (...) {
        std::fprintf(stderr, "EPipeline: out of memory checking the links\n");
        return 0;
    }
    // Each link's source pad is pointed at its sink pad. The first missing element or pad stops
    // linking, and links made before it stay in place.
    for (const Link& link : m_pState->links) {
        EObject* from = m_pState->Named(link.from);
        EObject* to = m_pState->Named(link.to);
        SOURCEPAD* source = from ? from->GetSourcePad(link.sourcePad) : nullptr;
        SINKPAD* sink = to ? to->GetSinkPad(link.sinkPad) : nullptr;
        if (!source || !sink) {
            std::fprintf(stderr, "EPipeline: cannot link \"%s\" source pad %u to \"%s\" sink pad %u: no such pad\n",
                         link.from.c_str(), link.sourcePad, link.to.c_str(), link.sinkPad);
            return 0;
        }
        source->SetLink(sink);
    }
    // This is checked only after linking, so a SinkElement or SourceElement that names no element
    // fails Initialize even though the pads are linked.
    if (!m_pState->elements.empty() && (!EntryElement() || !ExitElement())) {
        std::fprintf(stderr, "EPipeline: \"SinkElement\" or \"SourceElement\" names no element\n");
        return 0;
    }
    return 1;
}

// A message sent to the pipeline's sink pad sinkIndex goes to the element that owns that pad,
// together with the pad's own index.
int EPipeline::DataArrived(QObject* message, unsigned short sinkIndex)
{
    SINKPAD* pad = GetSinkPad(sinkIndex);
    EObject* owner = pad ? pad->GetOwner() : nullptr;
    return owner ? owner->DataArrived(message, pad->GetIndex()) : 0;
}

// Only elements without sink pads (the sources) are run, in the order they were added; the first
// failure stops the run. Returns 0 also when no element is a source.
int EPipeline::Run()
{
    if (!m_pState)
        return 0;
    int ran = 0;
    for (EObject* element : m_pState->elements) {
        if (element->GetSinkPadCount() != 0)
            continue;
        if (!element->Run())
            return 0;
        ran = 1;
    }
    if (!ran)
        std::fprintf(stderr, "EPipeline: no source element to run\n");
    return ran;
}

// The pad queries delegate to the entry element for sink pads and to the exit element for source
// pads. They give 0 or null when that element is missing.
unsigned short EPipeline::GetSinkPadCount()
{
    EObject* entry = EntryElement();
    return entry ? entry->GetSinkPadCount() : 0;
}

SINKPAD* EPipeline::GetSinkPad(unsigned short index)
{
    EObject* entry = EntryElement();
    return entry ? entry->GetSinkPad(index) : nullptr;
}

unsigned short EPipeline::GetSourcePadCount()
{
    EObject* exit = ExitElement();
    return exit ? exit->GetSourcePadCount() : 0;
}

SOURCEPAD* EPipeline::GetSourcePad(unsigned short index)
{
    EObject* exit = ExitElement();
    return exit ? exit->GetSourcePad(index) : nullptr;
}

// ---------------------------------------------------------------------------
// BuildPipe

namespace {

struct ElementDescription {
    std::string name;
    std::string className;
    std::vector<const IniEntry*> keys;
};

// "<name>[:<pad>]": a trailing ":<digits>" is the pad number (default 0).
bool ParseEnd(std::string text, std::string* name, unsigned short* pad)
{
    // Blanks at both ends are dropped first. "Src:2" gives Src and pad 2, and "Src :2" gives Src.
    // "a:b" and "Src: 2" keep the whole text as the name with pad 0, because the part after the
    // colon is not all digits.
    size_t b = text.find_first_not_of(" \t");
    size_t e = text.find_last_not_of(" \t");
    if (b == std::string::npos)
        return false;
    text = text.substr(b, e - b + 1);
    *pad = 0;
    size_t colon = text.rfind(':');
    if (colon != std::string::npos && colon + 1 < text.size() &&
        text.find_first_not_of("0123456789", colon + 1) == std::string::npos) {
        unsigned long n = std::strtoul(text.c_str() + colon + 1, nullptr, 10);
        // More than five digits, or a value above 65535, is refused, so "x:000001" and "x:70000"
        // fail. ":3" fails below because no name is left.
        if (n > 0xFFFF || colon + 1 + 5 < text.size())
            return false;
        *pad = static_cast<unsigned short>(n);
        text.erase(colon);
        size_t end = text.find_last_not_of(" \t");
        if (end == std::string::npos)
            return false;
        text.erase(end + 1);
    }
    *name = text;
    return !text.empty();
}

// The text before the first "->" is the source end and the rest is the sink end; both must parse.
bool ParseLink(const std::string& value, Link* link)
{
    size_t arrow = value.find("->");
    if (arrow == std::string::npos)
        return false;
    return ParseEnd(value.substr(0, arrow), &link->from, &link->sourcePad) &&
           ParseEnd(value.substr(arrow + 2), &link->to, &link->sinkPad);
}

} // namespace

int EPipeline::BuildPipe(const char* pipeFile, unsigned short useDebugSettings, const char* configFile)
{
    const char* file = pipeFile ? pipeFile : "";
    FRAMEWORK* framework = GetFramework();
    if (!framework) {
        std::fprintf(stderr, "BuildPipe: the pipeline has no framework\n");
        return 0;
    }
    try {
        std::vector<IniEntry> entries;
        // Any nonzero result from ReadIniFile ends the build before anything is created.
        int malformed = ReadIniFile(pipeFile, "BuildPipe", &entries);
        if (malformed != 0)
            return 0;

        // Gather the elements (in order of their first section) and the links.
        std::vector<ElementDescription> descriptions;
        std::unordered_map<std::string, size_t> descriptionIndex; // section -> position
        std::vector<std::pair<Link, int>> links;
        std::vector<const IniEntry*> pipeKeys;
        for (const IniEntry& e : entries) {
            // The Pipe section holds Link keys and keys for the pipeline itself. Links are parsed
            // here so a bad one fails with its line number; the pipeline keys are set last.
            if (e.section == "Pipe") {
                if (e.isSection)
                    continue;
                if (e.key == "Link") {
                    Link link;
                    if (!ParseLink(e.value, &link)) {
                        std::fprintf(stderr, "BuildPipe: \"%s\" line %d: expected Link=<from>[:<pad>] -> <to>[:<pad>]\n",
                                     file, e.line);
                        return 0;
                    }
                    links.emplace_back(link, e.line);
                } else {
                    pipeKeys.push_back(&e);
                }
                continue;
            }
            // Every other section describes one element named after the section. Repeating a
            // section adds to the same description, and a later Class replaces an earlier one. A
            // Name key is ignored because the section gives the name.
            auto known = descriptionIndex.find(e.section);
            if (known == descriptionIndex.end()) {
                descriptions.push_back(ElementDescription{e.section, std::string(), {}});
                known = descriptionIndex.emplace(e.section, descriptions.size() - 1).first;
            }
            // The pointer is taken after any push_back, so it stays valid for this entry.
            ElementDescription* description = &descriptions[known->second];
            if (e.isSection)
                continue;
            if (e.key == "Class")
                description->className = e.value;
            else if (e.key != "Name")
                description->keys.push_back(&e);
        }
        if (descriptions.empty()) {
            std::fprintf(stderr, "BuildPipe: \"%s\" describes no element\n", file);
            return 0;
        }
        for (const ElementDescription& s : descriptions)
            if (s.className.empty()) {
                std::fprintf(stderr, "BuildPipe: \"%s\": element [%s] has no Class\n", file, s.name.c_str());
                return 0;
            }

        // Elements are created in the order of their first section. On a failure, those already
        // added stay in the pipeline, which owns them.
        for (const ElementDescription& s : descriptions) {
            EObject* element = framework->CreateElement(s.className.c_str());
            if (!element) {
                std::fprintf(stderr, "BuildPipe: \"%s\": unknown element class \"%s\" for element [%s]\n",
                             file, s.className.c_str(), s.name.c_str());
                return 0;
            }
            int ok = 1;
            // Keys are set as text in file order. The Name set after them is the section name.
            for (const IniEntry* key : s.keys)
                ok &= element->SetProperty(key->key.c_str(), key->value.c_str(), "Standard");
            ok &= element->SetProperty("Name", s.name.c_str(), "Standard");
            // Settings from the configuration file's section named after the class are read after
            // the pipe file's keys, so they replace those keys.
            if (useDebugSettings && configFile)
                element->ReadConfig(configFile, s.className.c_str()); // the section is optional
            if (!ok || !AddElement(element)) {
                std::fprintf(stderr, "BuildPipe: out of memory building element [%s]\n", s.name.c_str());
                // Only the element not yet added is deleted here; the pipeline owns the rest.
                delete element;
                return 0;
            }
        }
        // As ConnectElements for each link, with the elements looked up in
        // one index.
        m_pState->IndexElements();
        // Both ends must name an element of the pipeline, including elements added before this
        // build. The first unknown name fails, reporting the link's line.
        for (const auto& link : links) {
            const Link& l = link.first;
            const char* missing = !m_pState->Named(l.from) ? l.from.c_str()
                                  : !m_pState->Named(l.to)  ? l.to.c_str()
                                                            : nullptr;
            if (missing) {
                std::fprintf(stderr, "EPipeline: cannot connect: no element named \"%s\"\n", missing);
                std::fprintf(stderr, "BuildPipe: \"%s\" line %d: link not made\n", file, link.second);
                return 0;
            }
            m_pState->links.push_back(l);
        }
        // Pipeline keys such as SinkElement are set after the elements and links. BuildPipe does
        // not call Initialize.
        for (const IniEntry* key : pipeKeys)
            if (!SetProperty(key->key.c_str(), key->value.c_str(), "Standard"))
                return 0;
        return 1;
    } catch (...) {
        // An allocation failure anywhere in the build ends here, and the elements already added
        // are kept.
        std::fprintf(stderr, "BuildPipe: out of memory reading \"%s\"\n", file);
        return 0;
    }
}

} // namespace XAVO
