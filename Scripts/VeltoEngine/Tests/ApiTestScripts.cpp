/*
 * Gives the test script classes to the engine image and supplies the receiver bodies that log
 * their calls. A static initialiser hands DescribeApiTestScripts to the image extension hook, and
 * that function adds the classes; their DescribeClass functions supply parents, fields, methods
 * and attributes. The receivers append to the one list behind ReceiverCalls, so entries from
 * different objects keep their relative order. Nothing here empties that list or resets the
 * counters, so a test that compares them exactly has to start from a known state.
 * EnsureApiTestWorld has to run before a test uses the classes through the runtime.
 */
#include "Scripts/VeltoEngine/Tests/ApiTestScripts.h"

#include "Platform/corlib/Exceptions.h"
#include "Scripts/VeltoEngine/AttributeHelperEngine.h"
#include "Scripts/VeltoEngine/FormerlySerializedAs.h"
#include "Scripts/VeltoEngine/StackTraceUtility.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace ApiTestScripts
{
namespace
{
// Takes the base class, so entries from derived receivers carry the inherited label too: label 7
// and OnInt(5) give "7:int 5".
void ReceiverRecord(const EventReceiver* receiver, const std::string& what)
{
    ReceiverCalls().push_back(std::to_string(receiver->m_Label) + ":" + what);
}

// Runs as a callback when the engine image is described, not when it is handed over. The two
// strings are the namespace and name each class is registered under, which need not match the C++
// namespace.
void DescribeApiTestScripts(ambrel::ImageBuilder& image)
{
    image.Add<CountingText>("ApiTests", "CountingText");
    image.Add<EventReceiver>("ApiTests", "EventReceiver");
    image.Add<ObjectFirstReceiver>("ApiTests", "ObjectFirstReceiver");
    image.Add<OverloadReceiver>("ApiTests", "OverloadReceiver");
    image.Add<Note>("Game", "Note");
    image.Add<MouseReceiver>("ApiTests", "MouseReceiver");
    image.Add<NeedsOne>("ApiTests", "NeedsOne");
    image.Add<NeedsTwo>("ApiTests", "NeedsTwo");
    image.Add<NeedsMore>("ApiTests", "NeedsMore");
    image.Add<SingleGrand>("ApiTests", "SingleGrand");
    image.Add<SingleParent>("ApiTests", "SingleParent");
    image.Add<SingleChild>("ApiTests", "SingleChild");
    image.Add<Ordered>("ApiTests", "Ordered");
    image.Add<OrderedChild>("ApiTests", "OrderedChild");
    image.Add<EditorTool>("ApiTests", "EditorTool");
    image.Add<EditorToolChild>("ApiTests", "EditorToolChild");
    image.Add<FormerArguments>("ApiTests", "FormerArguments");
    image.Add<FormerListener>("ApiTests", "FormerListener");
    image.Add<FormerListenerGroup>("ApiTests", "FormerListenerGroup");
    image.Add<FormerEvent>("ApiTests", "FormerEvent");
    image.Add<FormerTapHolder>("ApiTests", "FormerTapHolder");
    image.Add<TapEvent>("ApiTests", "TapEvent");
    image.Add<TapHolder>("ApiTests", "TapHolder");
    image.Add<FormerCounter>("ApiTests", "FormerCounter");
    image.Add<CounterBase>("ApiTests", "CounterBase");
    image.Add<DerivedCounter>("ApiTests", "DerivedCounter");
}

using VeltoEngine::RequiresComponentsAttribute;

// Slots that are not asked for stay null; the third one is null for every class here.
System::Object* RequiresOf(Ref<System::Type> first, Ref<System::Type> second = nullptr)
{
    return New<RequiresComponentsAttribute>(first, second, Ref<System::Type>()).Get();
}

// Before any test starts the runtime: the extension must be in place when the
// engine image is described.
const bool s_ApiTestScriptsExtended = (VeltoEngine::SetVeltoEngineImageExtension(&DescribeApiTestScripts), true);
} // namespace

// A function-local static is built on first use, so the list exists whatever the order of static
// initialisation. Callers get the list itself and can clear it.
std::vector<std::string>& ReceiverCalls()
{
    static std::vector<std::string> s_Calls;
    return s_Calls;
}

// Counting inside the conversion lets a test tell whether the text was asked for at all, and how
// often.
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

// The null check comes before the conversion, so a null argument is logged as "string null" and
// not dereferenced.
void EventReceiver::OnString(Ref<System::String> text)
{
    ReceiverRecord(this, "string " + (text.GetObject() != nullptr ? text->ToUtf8() : std::string("null")));
}

// Only whether a transform arrived is logged, not which one.
void EventReceiver::OnTransform(Ref<VeltoEngine::Transform> transform)
{
    ReceiverRecord(this, transform.GetObject() != nullptr ? "transform" : "transform null");
}

// The entry is written before the exception leaves, so the log still proves that the listener was
// reached.
void EventReceiver::Fail(int32_t)
{
    ReceiverRecord(this, "fail");
    Raise<System::InvalidOperationException>("listener failed");
}

// A static method has no label to print, so "static" takes the place of the label and colon: a
// value of 5 gives "static 5".
void EventReceiver::OnStaticOnly(int32_t value)
{
    ReceiverCalls().push_back("static " + std::to_string(value));
}

// The argument is ignored; the trace is formatted with 0 whatever the caller passes.
Ref<System::String> EventReceiver::TraceOfCaller(int32_t)
{
    return VeltoEngine::StackTraceUtility::FormatCurrentFrames(0);
}

// The strings are the names the methods are registered under. The two static methods state their
// flags because they have no receiver; the others keep the builder's default.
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

// The text differs from the base method's "int 5", so the log shows which OnInt was chosen.
void ObjectFirstReceiver::OnInt(Ref<System::Object>)
{
    ReceiverRecord(this, "object");
}

// The same name is registered on this class and on its parent, so only the parameter type tells
// the two methods apart.
void ObjectFirstReceiver::DescribeClass(ambrel::ClassBuilder<ObjectFirstReceiver>& c)
{
    c.Parent<EventReceiver>().Method<&ObjectFirstReceiver::OnInt>("OnInt");
}

void OverloadReceiver::OnPickObject(Ref<System::Object>)
{
    ReceiverRecord(this, "pick object");
}

void OverloadReceiver::OnPickInt(int32_t value)
{
    ReceiverRecord(this, "pick int " + std::to_string(value));
}

// Logs its own text, so a transform that is wrongly matched to the component overload shows up in
// the list.
void OverloadReceiver::OnPickComponent(Ref<VeltoEngine::Component>)
{
    ReceiverRecord(this, "pick component");
}

void OverloadReceiver::OnPickTransform(Ref<VeltoEngine::Transform>)
{
    ReceiverRecord(this, "pick transform");
}

// Distinct C++ names keep each member pointer unambiguous, while the shared registered name makes
// them overloads. Keep the object version first: with the exact match first, a search that stops
// at the first acceptable overload would pass unnoticed.
void OverloadReceiver::DescribeClass(ambrel::ClassBuilder<OverloadReceiver>& c)
{
    c.Parent<EventReceiver>()
        .Method<&OverloadReceiver::OnPickObject>("OnPick")
        .Method<&OverloadReceiver::OnPickInt>("OnPick")
        .Method<&OverloadReceiver::OnPickComponent>("OnPick")
        .Method<&OverloadReceiver::OnPickTransform>("OnPick");
}

// Ctor is registered as the constructor; it runs the ScriptableObject one before it counts itself.
void Note::DescribeClass(ambrel::ClassBuilder<Note>& c)
{
    c.Parent<VeltoEngine::ScriptableObject>()
        .Constructor<&Note::Ctor>()
        .Field("m_Pages", &Note::m_Pages)
        .Method<&Note::Twice>("Twice");
}

// This class does not derive from EventReceiver and so cannot use ReceiverRecord, but it writes
// the same format to the same list.
void MouseReceiver::Record(const char* message)
{
    ReceiverCalls().push_back(std::to_string(m_Label) + ":" + message);
}

void MouseReceiver::DescribeClass(ambrel::ClassBuilder<MouseReceiver>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>().Field("m_Label", &MouseReceiver::m_Label);
}

// The attribute is given as a callable, so TypeOf and New run when that is invoked, not while this
// call's arguments are evaluated.
void NeedsOne::DescribeClass(ambrel::ClassBuilder<NeedsOne>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>().AttributeWith<RequiresComponentsAttribute>(
        [] { return RequiresOf(TypeOf<EventReceiver>()); });
}

void NeedsTwo::DescribeClass(ambrel::ClassBuilder<NeedsTwo>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>().AttributeWith<RequiresComponentsAttribute>(
        [] { return RequiresOf(TypeOf<EventReceiver>(), TypeOf<MouseReceiver>()); });
}

// Its own attribute asks for NeedsOne, which asks for EventReceiver; its parent asks for
// EventReceiver and MouseReceiver. Following the whole chain therefore reaches EventReceiver by
// two routes.
void NeedsMore::DescribeClass(ambrel::ClassBuilder<NeedsMore>& c)
{
    c.Parent<NeedsTwo>().AttributeWith<RequiresComponentsAttribute>([] { return RequiresOf(TypeOf<NeedsOne>()); });
}

void SingleGrand::DescribeClass(ambrel::ClassBuilder<SingleGrand>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>().Attribute<VeltoEngine::SingleInstanceComponentAttribute>();
}

void SingleParent::DescribeClass(ambrel::ClassBuilder<SingleParent>& c)
{
    c.Parent<SingleGrand>().Attribute<VeltoEngine::SingleInstanceComponentAttribute>();
}

// Carries no attribute itself, while both SingleParent and SingleGrand do, so a search up from
// here can tell the nearest marked ancestor from the farthest.
void SingleChild::DescribeClass(ambrel::ClassBuilder<SingleChild>& c)
{
    c.Parent<SingleParent>();
}

// The cast fixes the lambda's return type as a plain object pointer.
void Ordered::DescribeClass(ambrel::ClassBuilder<Ordered>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>().AttributeWith<VeltoEngine::DefaultExecutionOrder>(
        [] { return static_cast<System::Object*>(New<VeltoEngine::DefaultExecutionOrder>(42).Get()); });
}

// Has no order of its own, so a 42 found for this class can only have come from Ordered.
void OrderedChild::DescribeClass(ambrel::ClassBuilder<OrderedChild>& c)
{
    c.Parent<Ordered>();
}

void EditorTool::DescribeClass(ambrel::ClassBuilder<EditorTool>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>().Attribute<VeltoEngine::RunsInEditorAttribute>();
}

// Left unmarked on purpose of the lookup: the attribute sits on the parent alone.
void EditorToolChild::DescribeClass(ambrel::ClassBuilder<EditorToolChild>& c)
{
    c.Parent<EditorTool>();
}

// The registered field names are the test data here: they stand for the old stored names, so
// renaming one changes the layout being imitated.
void FormerArguments::DescribeClass(ambrel::ClassBuilder<FormerArguments>& c)
{
    c.Flags(ambrel::kTypeAttrSerializable)
        .VELTO_FIELD(FormerArguments, objectArgument)
        .VELTO_FIELD(FormerArguments, objectArgumentAssemblyTypeName)
        .VELTO_FIELD(FormerArguments, intArgument)
        .VELTO_FIELD(FormerArguments, floatArgument)
        .VELTO_FIELD(FormerArguments, stringArgument);
}
void FormerListener::DescribeClass(ambrel::ClassBuilder<FormerListener>& c)
{
    c.Flags(ambrel::kTypeAttrSerializable)
        .VELTO_FIELD(FormerListener, instance)
        .VELTO_FIELD(FormerListener, methodName)
        .VELTO_FIELD(FormerListener, mode)
        .VELTO_FIELD(FormerListener, arguments)
        .VELTO_FIELD(FormerListener, m_Enabled);
}
void FormerListenerGroup::DescribeClass(ambrel::ClassBuilder<FormerListenerGroup>& c)
{
    c.Flags(ambrel::kTypeAttrSerializable).VELTO_FIELD(FormerListenerGroup, m_Listeners);
}
void FormerEvent::DescribeClass(ambrel::ClassBuilder<FormerEvent>& c)
{
    c.Flags(ambrel::kTypeAttrSerializable).VELTO_FIELD(FormerEvent, m_PersistentListeners);
}
// The outer field is called m_Tapped here and in TapHolder alike; the old and current layouts
// differ only below it, in the event.
void FormerTapHolder::DescribeClass(ambrel::ClassBuilder<FormerTapHolder>& c)
{
    c.Flags(ambrel::kTypeAttrSerializable).VELTO_FIELD(FormerTapHolder, m_Tapped);
}
void TapEvent::DescribeClass(ambrel::ClassBuilder<TapEvent>& c)
{
    c.Parent<VeltoEngine::Events::VeltoEvent<int32_t>>().Flags(ambrel::kTypeAttrSerializable);
}
void TapHolder::DescribeClass(ambrel::ClassBuilder<TapHolder>& c)
{
    c.Flags(ambrel::kTypeAttrSerializable).VELTO_FIELD(TapHolder, m_Tapped);
}
void FormerCounter::DescribeClass(ambrel::ClassBuilder<FormerCounter>& c)
{
    c.Flags(ambrel::kTypeAttrSerializable).VELTO_FIELD(FormerCounter, count);
}
// The former-name call passes the builder and the old name but no field; m_Count is the one field
// registered on this builder. A stored count of 5 belongs in m_Count.
void CounterBase::DescribeClass(ambrel::ClassBuilder<CounterBase>& c)
{
    c.Flags(ambrel::kTypeAttrSerializable).VELTO_FIELD(CounterBase, m_Count);
    VeltoEngine::Serialization::FormerlySerializedAs(c, "count");
}
void DerivedCounter::DescribeClass(ambrel::ClassBuilder<DerivedCounter>& c)
{
    c.Parent<CounterBase>().Flags(ambrel::kTypeAttrSerializable);
}

// The classes need no mention here, because the static initialiser above has already set the
// extension. Calling this function also ties a test to this translation unit, which holds that
// initialiser.
void EnsureApiTestWorld()
{
    EnsureIcallWorld();
}
} // namespace ApiTestScripts
