// ElementHarness.h - drives one pipeline element alone in a test: a fake
// upstream source pad pushes messages into the element's sink pad 0, and a
// collector element on its source pad 0 records what comes out.
//
//   ElementHarness h(new EMyElement);          // owns it, calls Initialize
//   h.Push(&startPage); h.Push(&line); ...
//   EXPECT_EQ(h.Output().types, (std::vector<unsigned short>{2, 5}));
//
// Receivers must not keep messages, so the collector records the type codes
// and hands each message to an optional inspector during the push.
#ifndef VEXA_ELEMENTHARNESS_H
#define VEXA_ELEMENTHARNESS_H

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "XAVO.h"

// The downstream end: records each message's type code and sink index, and
// answers every push with `result`.
class CollectorElement : public XAVO::EObject {
public:
    int Initialize() override {
        if (GetSinkPadCount() == 0) AddSinkPad(new XAVO::SINKPAD(this, 0));
        return 1;
    }
    int DataArrived(XAVO::QObject* message, unsigned short sinkIndex) override {
        types.push_back(message ? message->GetType() : 0xFFFF);
        sinkIndexes.push_back(sinkIndex);
        if (inspector && message) inspector(message);
        return result;
    }

    std::vector<unsigned short> types;
    std::vector<unsigned short> sinkIndexes;
    std::function<void(XAVO::QObject*)> inspector;
    int result = 1;
};

class ElementHarness {
public:
    // Takes ownership of the element; initialises it and links its pads.
    explicit ElementHarness(XAVO::EObject* element) : m_element(element) {
        m_initializeResult = m_element->Initialize();
        m_collector.Initialize();
        if (XAVO::SINKPAD* sink = m_element->GetSinkPad(0)) m_upstream.SetLink(sink);
        if (XAVO::SOURCEPAD* source = m_element->GetSourcePad(0)) {
            source->SetLink(m_collector.GetSinkPad(0));
        }
    }

    // Pushes into the element's sink pad 0; the element's result.
    int Push(XAVO::QObject* message) { return m_upstream.Push(message); }
    // Calls DataArrived on another sink index.
    int PushAt(XAVO::QObject* message, unsigned short sinkIndex) {
        return m_element->DataArrived(message, sinkIndex);
    }

    XAVO::EObject& Element() { return *m_element; }
    template <class T>
    T& ElementAs() { return static_cast<T&>(*m_element); }
    CollectorElement& Output() { return m_collector; }
    int InitializeResult() const { return m_initializeResult; }

private:
    std::unique_ptr<XAVO::EObject> m_element;
    CollectorElement m_collector;
    XAVO::SOURCEPAD m_upstream;
    int m_initializeResult = 0;
};

// A data recorder log interface that records every call as text
// ("Text:<text>", "Flush", "Value:<code hex>,<a>,<b>", "Mark:<code hex>,<a>,<b>")
// and fails the call numbered failAt (1-based; 0: never).
class RecordingLog : public XAVO::ILog {
public:
    int LogText(const char* text) override { return Record(std::string("Text:") + text); }
    int LogFlush() override { return Record("Flush"); }
    int LogValue(unsigned code, unsigned a, unsigned b) override {
        return Record("Value:" + Hex(code) + "," + std::to_string(a) + "," + std::to_string(b));
    }
    int LogMark(unsigned code, unsigned a, unsigned b) override {
        return Record("Mark:" + Hex(code) + "," + std::to_string(a) + "," + std::to_string(b));
    }

    std::vector<std::string> calls;
    unsigned failAt = 0;

private:
    static std::string Hex(unsigned v) {
        char text[16];
        snprintf(text, sizeof text, "%x", v);
        return text;
    }
    int Record(const std::string& call) {
        calls.push_back(call);
        return calls.size() == failAt ? 1 : 0;
    }
};

#endif  // VEXA_ELEMENTHARNESS_H
