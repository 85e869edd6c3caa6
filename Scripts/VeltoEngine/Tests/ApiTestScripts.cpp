#include "Scripts/VeltoEngine/Tests/ApiTestScripts.h"

#include "Platform/corlib/Exceptions.h"
#include "Scripts/VeltoEngine/StackTraceUtility.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace ApiTestScripts
{
namespace
{
void ReceiverRecord(const EventReceiver* receiver, const std::string& what)
{
    ReceiverCalls().push_back(std::to_string(receiver->m_Label) + ":" + what);
}

void DescribeApiTestScripts(ambrel::ImageBuilder& image)
{
    image.Add<CountingText>("ApiTests", "CountingText");
    image.Add<EventReceiver>("ApiTests", "EventReceiver");
    image.Add<ObjectFirstReceiver>("ApiTests", "ObjectFirstReceiver");
}

// Before any test starts the runtime: the extension must be in place when the
// engine image is described.
const bool s_ApiTestScriptsExtended = (VeltoEngine::SetVeltoEngineImageExtension(&DescribeApiTestScripts), true);
} // namespace

std::vector<std::string>& ReceiverCalls()
{
    static std::vector<std::string> s_Calls;
    return s_Calls;
}

Ref<System::String> CountingText::ToString()
{
    ++s_TextsMade;
    return System::String::New("counted");
}

void CountingText::DescribeClass(ambrel::ClassBuilder<CountingText>& c)
{
    c.Method<&CountingText::ToString>("ToString", ambrel::kMethodPublic | ambrel::kMethodVirtual);
}

void EventReceiver::OnInt(int32_t value)
{
    ReceiverRecord(this, "int " + std::to_string(value));
}

void EventReceiver::OnNothing()
{
    ReceiverRecord(this, "nothing");
}

void EventReceiver::OnString(Ref<System::String> text)
{
    ReceiverRecord(this, "string " + (text.GetObject() != nullptr ? text->ToUtf8() : std::string("null")));
}

void EventReceiver::OnTransform(Ref<VeltoEngine::Transform> transform)
{
    ReceiverRecord(this, transform.GetObject() != nullptr ? "transform" : "transform null");
}

void EventReceiver::Fail(int32_t)
{
    ReceiverRecord(this, "fail");
    Raise<System::InvalidOperationException>("listener failed");
}

void EventReceiver::OnStaticOnly(int32_t value)
{
    ReceiverCalls().push_back("static " + std::to_string(value));
}

Ref<System::String> EventReceiver::TraceOfCaller(int32_t)
{
    return VeltoEngine::StackTraceUtility::FormatCurrentFrames(0);
}

void EventReceiver::DescribeClass(ambrel::ClassBuilder<EventReceiver>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .Field("m_Label", &EventReceiver::m_Label)
        .Method<&EventReceiver::OnInt>("OnInt")
        .Method<&EventReceiver::OnNothing>("OnNothing")
        .Method<&EventReceiver::OnString>("OnString")
        .Method<&EventReceiver::OnTransform>("OnTransform")
        .Method<&EventReceiver::Fail>("Fail")
        .Method<&EventReceiver::OnStaticOnly>("OnStaticOnly", ambrel::kMethodPublic | ambrel::kMethodStatic)
        .Method<&EventReceiver::TraceOfCaller>("TraceOfCaller", ambrel::kMethodPublic | ambrel::kMethodStatic);
}

void ObjectFirstReceiver::OnInt(Ref<System::Object>)
{
    ReceiverRecord(this, "object");
}

void ObjectFirstReceiver::DescribeClass(ambrel::ClassBuilder<ObjectFirstReceiver>& c)
{
    c.Parent<EventReceiver>().Method<&ObjectFirstReceiver::OnInt>("OnInt");
}

void EnsureApiTestWorld()
{
    EnsureIcallWorld();
}
} // namespace ApiTestScripts
