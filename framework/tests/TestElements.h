// Small elements and messages shared by the framework's tests and their
// test plug-ins.
#ifndef FRAMEWORK_TEST_ELEMENTS_H
#define FRAMEWORK_TEST_ELEMENTS_H

#include "XAVO.h"

#include <string>

// Adds its "Add" to the message's "Sum", appends its "Name" to the message's
// "Trail", then forwards to source pad 0 (when "Outputs" is not 0). Its
// "Result" (default 1) is its answer when it does not forward; a "Result" of 0
// refuses every message.
class ETestAdd : public XAVO::EObject {
public:
    ETestAdd() { SetProperty("EObjectType", "ETestAdd"); }

    int Initialize() override
    {
        ++m_initialized;
        GetProperty("Add", &m_add, 0);
        GetProperty("Result", &m_result, 1);
        unsigned short outputs;
        GetProperty("Outputs", &outputs, 1);
        AddSinkPad(new XAVO::SINKPAD(this, 0));
        for (unsigned short i = 0; i < outputs; ++i)
            AddSourcePad(new XAVO::SOURCEPAD(this));
        return 1;
    }

    int DataArrived(XAVO::QObject* message, unsigned short sinkIndex) override
    {
        ++m_received;
        m_lastSink = sinkIndex;
        if (!message)
            return 1;
        int sum;
        message->GetProperty("Sum", &sum, 0);
        message->SetProperty("Sum", sum + m_add);
        char trail[256], name[64];
        message->GetProperty("Trail", trail, sizeof trail, "");
        GetProperty("Name", name, sizeof name, "?");
        std::string joined = std::string(trail) + (trail[0] ? "," : "") + name;
        message->SetProperty("Trail", joined.c_str());
        if (!m_result)
            return 0;
        if (GetSourcePadCount() == 0)
            return m_result;
        return GetSourcePad(0)->Push(message);
    }

    int m_initialized = 0;
    int m_received = 0;
    int m_lastSink = -1;
    int m_add = 0;
    int m_result = 1;
};

// A source element: Run pushes one message of type 42 through source pad 0
// and keeps the message's final "Trail" and "Sum" in its own properties.
class ETestSource : public XAVO::EObject {
public:
    ETestSource() { SetProperty("EObjectType", "ETestSource"); }

    int Initialize() override { return AddSourcePad(new XAVO::SOURCEPAD(this)); }

    int Run() override
    {
        XAVO::QObject message;
        message.SetType(42);
        int result = GetSourcePad(0)->Push(&message);
        char trail[256];
        message.GetProperty("Trail", trail, sizeof trail, "");
        SetProperty("LastTrail", trail);
        int sum;
        message.GetProperty("Sum", &sum, 0);
        SetProperty("LastSum", sum);
        return result;
    }
};

// What CreateObject hands out in the tests.
struct TestObject {
    virtual ~TestObject() = default;
    std::string origin;
};

#endif
