#include "ConnectionFactory.h"

#include "BufferingProtocol.h"
#include "CupsPrintAdapter.h"
#include "NpaProtocol.h"

#include <cstdlib>
#include <memory>

namespace {

struct Setting {
    const char* name;
    const char* value;
};

// The chain's tuning values, set with overwrite at connect and removed at
// disconnect, in this order.
const Setting kSettings[] = {
    {"BUFFER", "1"},
    {"MAXBUFFERSIZE", "131072"},
    {"CIRCULARBUFFERSIZE", "524288"},
    {"PAD", "1"},
    {"MAXPACKETSIZE", "8192"},
    {"SEQNUMREPEATCOUNT", "16"},
};

} // namespace

NullConnectable ConnectionFactory::_nc;

ConnectionFactory::~ConnectionFactory() = default;
bool ConnectionFactory::doConnect(const std::string&) { return false; }
void ConnectionFactory::doDisconnect() {}
Connectable& ConnectionFactory::doGetConnection() { return _nc; }

PrintConnectionFactory* PrintConnectionFactory::instance_ = nullptr;

PrintConnectionFactory* PrintConnectionFactory::GetInstance()
{
    if (instance_ == nullptr)
        instance_ = new PrintConnectionFactory();
    return instance_;
}

void PrintConnectionFactory::DestroyInstance()
{
    delete instance_;
    instance_ = nullptr;
}

PrintConnectionFactory::PrintConnectionFactory() = default;

PrintConnectionFactory::~PrintConnectionFactory() { doDisconnect(); }

bool PrintConnectionFactory::doConnect(const std::string&)
{
    if (top_ != nullptr)
        return true; // one chain per factory
    for (const Setting& s : kSettings)
        setenv(s.name, s.value, 1);

    // Owned here until the chain is whole: when memory runs out for a later
    // link, the ones already made go too (the buffering link's ring is half
    // a megabyte).
    std::unique_ptr<Printer> printer(new Printer());
    std::unique_ptr<BufferingProtocol> buffering(new BufferingProtocol());
    std::unique_ptr<NpaWrapV3Protocol> wrap(new NpaWrapV3Protocol());
    std::unique_ptr<NpaProtocol> npa(new NpaProtocol());
    std::unique_ptr<CupsPrintAdapter> adapter(new CupsPrintAdapter());

    Connectable* links[] = {printer.get(), buffering.get(), wrap.get(), npa.get(), adapter.get()};
    for (size_t i = 0; i + 1 < sizeof links / sizeof links[0]; ++i) {
        links[i]->setSide(SIDE_DOWN, *links[i + 1]);
        links[i + 1]->setSide(SIDE_UP, *links[i]);
    }
    // From here the chain is reached from top_ and torn down by doDisconnect.
    adapter.release();
    npa.release();
    wrap.release();
    buffering.release();
    top_ = printer.release();
    return true;
}

void PrintConnectionFactory::doDisconnect()
{
    if (top_ != nullptr) {
        Connectable* buffering = top_->getSide(SIDE_DOWN);
        Connectable* wrap = buffering ? buffering->getSide(SIDE_DOWN) : nullptr;
        Connectable* npa = wrap ? wrap->getSide(SIDE_DOWN) : nullptr;
        Connectable* adapter = npa ? npa->getSide(SIDE_DOWN) : nullptr;

        // No thread may outlive its link: end the print thread (what is still
        // buffered is not sent), then close the adapter, which joins the
        // reader thread.
        if (auto* w = dynamic_cast<NpaWrapV3Protocol*>(wrap))
            w->abort();
        if (auto* b = dynamic_cast<BufferingProtocol*>(buffering))
            b->shutdown();
        if (adapter != nullptr)
            adapter->close();

        delete adapter;
        delete npa;
        delete wrap;
        delete buffering;
        delete top_;
        top_ = nullptr;
    }
    for (const Setting& s : kSettings)
        unsetenv(s.name);
}

Connectable& PrintConnectionFactory::doGetConnection()
{
    return top_ != nullptr ? *top_ : _nc;
}
