#pragma once
// Script classes the interface tests use as log messages and event
// receivers, appended to "VeltoEngine.dll" before the runtime starts.
#include <string>
#include <vector>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace ApiTestScripts
{
// What the receivers were called with, in order ("name:method value").
std::vector<std::string>& ReceiverCalls();

// A message whose text is counted.
class CountingText : public System::Object
{
public:
    static inline int s_TextsMade = 0;
    Ref<System::String> ToString() override;

    static void DescribeClass(ambrel::ClassBuilder<CountingText>& c);
};

class EventReceiver : public VeltoEngine::MonoBehaviour
{
public:
    void OnInt(int32_t value);
    void OnNothing();
    void OnString(Ref<System::String> text);
    void OnTransform(Ref<VeltoEngine::Transform> transform);
    void Fail(int32_t value);
    static void OnStaticOnly(int32_t value);
    // The trace of the frames the runtime is invoking.
    static Ref<System::String> TraceOfCaller(int32_t depth);

    int32_t m_Label = 0;

    static void DescribeClass(ambrel::ClassBuilder<EventReceiver>& c);
};

// Its own OnInt takes an object, which is not accepted where an int is
// wanted; the search goes on to EventReceiver's.
class ObjectFirstReceiver : public EventReceiver
{
public:
    void OnInt(Ref<System::Object> value);

    static void DescribeClass(ambrel::ClassBuilder<ObjectFirstReceiver>& c);
};

// Starts the natives' test world with these classes in the engine image.
void EnsureApiTestWorld();
} // namespace ApiTestScripts
