#pragma once
// Script classes the interface tests use as log messages and event
// receivers, appended to "VeltoEngine.dll" before the runtime starts.
#include <string>
#include <vector>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/List.h"
#include "Scripts/VeltoEngine/Events.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/ScriptableObject.h"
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

// Overloads of one name, the least specific declared first: a search for an
// int or a transform must still pick the exact one.
class OverloadReceiver : public EventReceiver
{
public:
    void OnPickObject(Ref<System::Object> value);
    void OnPickInt(int32_t value);
    void OnPickComponent(Ref<VeltoEngine::Component> component);
    void OnPickTransform(Ref<VeltoEngine::Transform> transform);

    static void DescribeClass(ambrel::ClassBuilder<OverloadReceiver>& c);
};

// A script asset class (in namespace Game).
class Note : public VeltoEngine::ScriptableObject
{
public:
    void Ctor()
    {
        VeltoEngine::ScriptableObject::Ctor();
        ++s_Constructed;
    }
    int32_t Twice(int32_t value) { return 2 * value; }
    void Awake() { ++s_Awakened; }
    void OnEnable() { ++s_Enabled; }

    int32_t m_Pages = 0;
    static inline int s_Constructed = 0;
    static inline int s_Awakened = 0;
    static inline int s_Enabled = 0;

    static void DescribeClass(ambrel::ClassBuilder<Note>& c);
};

// Records every mouse message it gets as "label:Message".
class MouseReceiver : public VeltoEngine::MonoBehaviour
{
public:
    void OnMouseDown() { Record("OnMouseDown"); }
    void OnMouseDrag() { Record("OnMouseDrag"); }
    void OnMouseUp() { Record("OnMouseUp"); }
    void OnMouseUpAsButton() { Record("OnMouseUpAsButton"); }
    void OnMouseEnter() { Record("OnMouseEnter"); }
    void OnMouseOver() { Record("OnMouseOver"); }
    void OnMouseExit() { Record("OnMouseExit"); }
    void Record(const char* message);

    int32_t m_Label = 0;

    static void DescribeClass(ambrel::ClassBuilder<MouseReceiver>& c);
};

// Classes carrying the attributes the engine asks about.
class NeedsOne : public VeltoEngine::MonoBehaviour
{
public:
    static void DescribeClass(ambrel::ClassBuilder<NeedsOne>& c);
};
class NeedsTwo : public VeltoEngine::MonoBehaviour
{
public:
    static void DescribeClass(ambrel::ClassBuilder<NeedsTwo>& c);
};
class NeedsMore : public NeedsTwo
{
public:
    static void DescribeClass(ambrel::ClassBuilder<NeedsMore>& c);
};
class SingleGrand : public VeltoEngine::MonoBehaviour
{
public:
    static void DescribeClass(ambrel::ClassBuilder<SingleGrand>& c);
};
class SingleParent : public SingleGrand
{
public:
    static void DescribeClass(ambrel::ClassBuilder<SingleParent>& c);
};
class SingleChild : public SingleParent
{
public:
    static void DescribeClass(ambrel::ClassBuilder<SingleChild>& c);
};
class Ordered : public VeltoEngine::MonoBehaviour
{
public:
    static void DescribeClass(ambrel::ClassBuilder<Ordered>& c);
};
class OrderedChild : public Ordered
{
public:
    static void DescribeClass(ambrel::ClassBuilder<OrderedChild>& c);
};
class EditorTool : public VeltoEngine::MonoBehaviour
{
public:
    static void DescribeClass(ambrel::ClassBuilder<EditorTool>& c);
};
class EditorToolChild : public EditorTool
{
public:
    static void DescribeClass(ambrel::ClassBuilder<EditorToolChild>& c);
};

// Serialized events as older data stored them: every field under its former
// name ("m_Enabled" an int here, read into the int state).
class FormerArguments : public System::Object
{
public:
    Ref<VeltoEngine::Object> objectArgument;
    Ref<System::String> objectArgumentAssemblyTypeName;
    int32_t intArgument = 0;
    float floatArgument = 0.0f;
    Ref<System::String> stringArgument;

    static void DescribeClass(ambrel::ClassBuilder<FormerArguments>& c);
};
class FormerListener : public System::Object
{
public:
    Ref<VeltoEngine::Object> instance;
    Ref<System::String> methodName;
    int32_t mode = 0;
    Ref<FormerArguments> arguments;
    int32_t m_Enabled = 0;

    static void DescribeClass(ambrel::ClassBuilder<FormerListener>& c);
};
class FormerListenerGroup : public System::Object
{
public:
    Ref<System::Collections::Generic::List<FormerListener>> m_Listeners;

    static void DescribeClass(ambrel::ClassBuilder<FormerListenerGroup>& c);
};
class FormerEvent : public System::Object
{
public:
    Ref<FormerListenerGroup> m_PersistentListeners;

    static void DescribeClass(ambrel::ClassBuilder<FormerEvent>& c);
};
// The holders of an event field, old and current. A script's event type is
// its own subclass of a generic event.
class FormerTapHolder : public System::Object
{
public:
    Ref<FormerEvent> m_Tapped;

    static void DescribeClass(ambrel::ClassBuilder<FormerTapHolder>& c);
};
class TapEvent : public VeltoEngine::Events::VeltoEvent<int32_t>
{
public:
    VELTO_OWN_EVENT_TYPE;
    static void DescribeClass(ambrel::ClassBuilder<TapEvent>& c);
};
class TapHolder : public System::Object
{
public:
    Ref<TapEvent> m_Tapped;

    static void DescribeClass(ambrel::ClassBuilder<TapHolder>& c);
};

// A renamed field inherited by a class that is no event and registers
// nothing itself; the old layout stored the field under its former name.
class FormerCounter : public System::Object
{
public:
    int32_t count = 0;

    static void DescribeClass(ambrel::ClassBuilder<FormerCounter>& c);
};
class CounterBase : public System::Object
{
public:
    int32_t m_Count = 0;

    static void DescribeClass(ambrel::ClassBuilder<CounterBase>& c);
};
class DerivedCounter : public CounterBase
{
public:
    static void DescribeClass(ambrel::ClassBuilder<DerivedCounter>& c);
};

// Starts the natives' test world with these classes in the engine image.
void EnsureApiTestWorld();
} // namespace ApiTestScripts
