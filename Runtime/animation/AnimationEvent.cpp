// Firing clip events: the legacy state's walk over its clip's events (the
// event cursor and its segments) and the delivery of one event to the script
// behaviours of the animated game object.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Runtime/Mono/LazyMethodCache.h"
#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoBehaviourCoroutines.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/animation/Animation.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/RestoreCallbackRestrictions.h"

namespace
{
AnimationEvent::DeliveryFunction s_AnimationEventDelivery = &AnimationEvent::DeliverToScript;

void AnimationEventReportBadSignature(MonoBehaviour& behaviour, const AnimationEvent& event)
{
    ScriptingClassPtr klass = behaviour.GetScriptClass();
    EngineLog((std::string("Failed to call AnimationEvent ") + event.functionName.c_str() + " of class " +
               (klass != nullptr ? ClassName(klass) : "") +
               ".\nThe function must have either 0 or 1 parameters and the parameter can only be: string, float, "
               "int, enum, Object and AnimationEvent.")
                  .c_str(),
              0, "", 0, kLogModeError, behaviour.GetInstanceID());
}

// Where ToScriptObject writes in an object of the script event class, in the
// order of the script class's fields. The offsets are looked up once per class
// (a reloaded script domain brings a new class).
enum AnimationEventScriptField
{
    kEventFieldTime,
    kEventFieldFunctionName,
    kEventFieldStringParameter,
    kEventFieldObjectReferenceParameter,
    kEventFieldFloatParameter,
    kEventFieldIntParameter,
    kEventFieldMessageOptions,
    kEventFieldSource,
    kEventFieldStateSender,
    kEventFieldSenderStateInfo,
    kEventFieldSenderClipInfo,
    kEventFieldCount
};

struct AnimationEventScriptFieldInfo
{
    const char* name;
    // The bytes the engine writes: a value's size, or a reference's.
    size_t size;
    // A value (number or record) rather than a reference; the field's class
    // must agree, with the same value size.
    bool value;
};

const AnimationEventScriptFieldInfo kAnimationEventScriptFields[kEventFieldCount] = {
    {"m_Time", sizeof(float), true},
    {"m_FunctionName", sizeof(ScriptingStringPtr), false},
    {"m_StringParameter", sizeof(ScriptingStringPtr), false},
    {"m_ObjectReferenceParameter", sizeof(ScriptingObjectPtr), false},
    {"m_FloatParameter", sizeof(float), true},
    {"m_IntParameter", sizeof(int32_t), true},
    {"m_MessageOptions", sizeof(int32_t), true},
    {"m_Source", sizeof(int32_t), true},
    {"m_StateSender", sizeof(ScriptingObjectPtr), false},
    {"m_SenderStateInfo", sizeof(AnimatorStateInfo), true},
    {"m_SenderClipInfo", sizeof(AnimatorClipInfo), true},
};

// The script event's sources: a legacy state, an Animator, neither.
constexpr int32_t kScriptEventSourceNone = 0;
constexpr int32_t kScriptEventSourceLegacyAnimation = 1;
constexpr int32_t kScriptEventSourceAnimator = 2;

struct AnimationEventScriptLayout
{
    ScriptingClassPtr klass = nullptr;
    int32_t offsets[kEventFieldCount] = {};
    // The first field the class lacks or lays out with another size; null
    // when every field fits.
    const char* misfit = nullptr;
};

const AnimationEventScriptLayout& AnimationEventScriptLayoutOf(ScriptingClassPtr klass)
{
    static AnimationEventScriptLayout s_Layout;
    if (s_Layout.klass == klass)
        return s_Layout;
    s_Layout = AnimationEventScriptLayout{};
    s_Layout.klass = klass;
    for (int32_t i = 0; i < kEventFieldCount; ++i)
    {
        const AnimationEventScriptFieldInfo& info = kAnimationEventScriptFields[i];
        ScriptingFieldPtr field = FieldByName(klass, info.name);
        const int32_t offset = field != nullptr ? FieldOffset(field) : -1;
        ScriptingClassPtr fieldClass = field != nullptr ? ClassFromType(FieldType(field)) : nullptr;
        const bool fits = offset >= 0 && fieldClass != nullptr && ClassIsValueType(fieldClass) == info.value &&
                          ClassValueSize(fieldClass) == int32_t(info.size);
        if (!fits)
        {
            s_Layout.misfit = info.name;
            break;
        }
        s_Layout.offsets[i] = offset;
    }
    return s_Layout;
}

void WriteScriptEventField(ScriptingObjectPtr object, const AnimationEventScriptLayout& layout,
                           AnimationEventScriptField field, const void* value)
{
    std::memcpy(reinterpret_cast<uint8_t*>(object) + layout.offsets[field], value,
                kAnimationEventScriptFields[field].size);
}
} // namespace

AnimationEvent::DeliveryFunction AnimationEvent::SetDeliveryFunction(DeliveryFunction function)
{
    const DeliveryFunction previous = s_AnimationEventDelivery;
    s_AnimationEventDelivery = function != nullptr ? function : &AnimationEvent::DeliverToScript;
    return previous;
}

bool AnimationEvent::ToScriptObject(const AnimationEvent& event, const AnimationEventSender& sender,
                                    ScriptingObjectPtr out)
{
    if (out == nullptr)
        return false;
    ScriptingClassPtr klass = scripting::ClassOf(out);
    // A copy: the cache is free to change while wrappers are made below.
    const AnimationEventScriptLayout layout = AnimationEventScriptLayoutOf(klass);
    if (layout.misfit != nullptr)
    {
        EngineLog((std::string("AnimationEvent::ToScriptObject(): the script class ") +
                   (klass != nullptr ? ClassName(klass) : "") + " has no field " + layout.misfit +
                   " of the engine's layout; the event is not passed")
                      .c_str(),
                  0, "", 0, kLogModeError, 0);
        return false;
    }
    // Each new script object is stored in the event as soon as it exists, so
    // the event keeps it reachable while the next one is allocated.
    WriteScriptEventField(out, layout, kEventFieldTime, &event.time);
    const ScriptingStringPtr functionName = NewScriptString(event.functionName.c_str());
    WriteScriptEventField(out, layout, kEventFieldFunctionName, &functionName);
    const ScriptingStringPtr stringParameter = NewScriptString(event.stringParameter.c_str());
    WriteScriptEventField(out, layout, kEventFieldStringParameter, &stringParameter);
    const ScriptingObjectPtr objectParameter = ScriptWrapperOf(event.objectReferenceParameter.Resolve());
    WriteScriptEventField(out, layout, kEventFieldObjectReferenceParameter, &objectParameter);
    WriteScriptEventField(out, layout, kEventFieldFloatParameter, &event.floatParameter);
    WriteScriptEventField(out, layout, kEventFieldIntParameter, &event.intParameter);
    WriteScriptEventField(out, layout, kEventFieldMessageOptions, &event.messageOptions);
    const int32_t source = sender.clipInfo != nullptr ? kScriptEventSourceAnimator
                           : sender.state != nullptr  ? kScriptEventSourceLegacyAnimation
                                                      : kScriptEventSourceNone;
    WriteScriptEventField(out, layout, kEventFieldSource, &source);
    ScriptingObjectPtr senderWrapper = nullptr;
    const AnimationScriptingClasses* classes = AnimationScriptingClassesInstance();
    if (sender.state != nullptr && classes != nullptr && classes->animationState != nullptr)
        senderWrapper = ScriptWrapperOfHandle(sender.state->m_ScriptHandle.handle, classes->animationState);
    WriteScriptEventField(out, layout, kEventFieldStateSender, &senderWrapper);
    const AnimatorStateInfo stateInfo = sender.stateInfo != nullptr ? *sender.stateInfo : AnimatorStateInfo{};
    WriteScriptEventField(out, layout, kEventFieldSenderStateInfo, &stateInfo);
    const AnimatorClipInfo clipInfo = sender.clipInfo != nullptr ? *sender.clipInfo : AnimatorClipInfo{};
    WriteScriptEventField(out, layout, kEventFieldSenderClipInfo, &clipInfo);
    return true;
}

bool AnimationEvent::DeliverToScript(MonoBehaviour& behaviour, const AnimationEvent& event,
                                     const AnimationEventSender& sender)
{
    ScriptingObjectPtr instance = behaviour.GetInstance();
    ScriptingClassPtr klass = behaviour.GetScriptClass();
    if (instance == nullptr || klass == nullptr)
        return false;
    ScriptingMethodPtr method = FindMethodByNameCached(klass, event.functionName.c_str());
    if (method == nullptr)
        return false;
    ScriptCall call;
    call.InitForObject(instance, method);
    call.SetInstanceID(behaviour.GetInstanceID());
    const int32_t parameters = MethodParameterCount(method);
    if (parameters == 1)
    {
        ScriptingClassPtr parameter = ClassFromType(MethodParameterType(method, 0));
        const CommonScriptClasses* common = nullptr;
        if (MonoManager* manager = MonoManagerInstance())
            common = &manager->GetCommonClasses();
        ScriptingClassPtr engineObject = ClassByAssemblyName("VeltoEngine.dll", "VeltoEngine", "Object");
        bool pushed = false;
        if (common != nullptr && parameter == common->single)
        {
            call.PushSingle(event.floatParameter);
            pushed = true;
        }
        else if (common != nullptr && parameter == common->int32)
        {
            call.PushInt32(event.intParameter);
            pushed = true;
        }
        else if (common != nullptr && parameter == common->string)
        {
            call.PushString(NewScriptString(event.stringParameter.c_str()));
            pushed = true;
        }
        else if (const AnimationScriptingClasses* classes = AnimationScriptingClassesInstance();
                 parameter != nullptr && classes != nullptr && parameter == classes->animationEvent)
        {
            ScriptingObjectPtr object = NewScriptObject(parameter);
            // A class the engine cannot fill is reported by ToScriptObject;
            // the handler is not called with a half-filled event.
            if (object != nullptr && !ToScriptObject(event, sender, object))
                return true;
            call.PushObject(object);
            pushed = true;
        }
        else if (parameter != nullptr && engineObject != nullptr && IsSubclassOf(parameter, engineObject))
        {
            Object* referenced = event.objectReferenceParameter.Resolve();
            ScriptingObjectPtr wrapper = referenced != nullptr ? ScriptWrapperOf(referenced) : nullptr;
            if (referenced == nullptr || (wrapper != nullptr && IsSubclassOf(scripting::ClassOf(wrapper), parameter)))
            {
                call.PushObject(wrapper);
                pushed = true;
            }
        }
        if (!pushed && parameter != nullptr && ClassIsEnum(parameter))
        {
            call.PushEnum(event.intParameter);
            pushed = true;
        }
        if (!pushed)
        {
            AnimationEventReportBadSignature(behaviour, event);
            return true;
        }
    }
    else if (parameters != 0)
    {
        AnimationEventReportBadSignature(behaviour, event);
        return true;
    }
    const InstanceID behaviourID = behaviour.GetInstanceID();
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = call.Run(&exception);
    // A handler written as a coroutine goes on as one of its behaviour's, when
    // the behaviour outlived its own call.
    if (exception == nullptr && result != nullptr && IsCoroutineMethod(method) &&
        FindInstanceIDInMemory(behaviourID) == &behaviour && behaviour.HasLiveInstance())
        StartReturnedCoroutine(behaviour, result);
    return true;
}

bool AnimationEvent::FireEvent(const AnimationEvent& event, Velto::Component& target, AnimationState* sender,
                               const AnimatorStateInfo* stateInfo, const AnimatorClipInfo* clipInfo)
{
    const AnimationEventSender from{sender, stateInfo, clipInfo};
    GameObject* gameObject = target.GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return false;
    const InstanceID gameObjectID = gameObject->GetInstanceID();
    for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Velto::Component* component = gameObject->GetComponentAtIndex(i);
        if (component->GetClassInfo() != MonoBehaviour::GetClassInfoStatic())
            continue;
        {
            // Immediate destruction is refused while a handler runs, whatever
            // delivers the event: the walk's state and components stay valid.
            const uint32_t saved =
                SetCallbackRestrictions(GetCallbackRestrictions() | kCallbackRestrictionNoImmediateDestroy);
            RestoreCallbackRestrictions restore(&saved);
            s_AnimationEventDelivery(*static_cast<MonoBehaviour*>(component), event, from);
        }
        // A handler may have removed components or the game object itself:
        // the loop reads the list again and stops when the object is gone.
        if (ResolveInstanceID(gameObjectID) != gameObject)
            break;
    }
    return true;
}

void AnimationClip::FireAnimationEvents(AnimationClip& clip, const AnimatorEventRecord& record,
                                        Velto::Component& animator)
{
    const float from = record.previousTime;
    const float to = record.time;
    if (!(from < to) && !(to < from))
        return;
    const InstanceID clipID = clip.GetInstanceID();
    const InstanceID animatorID = animator.GetInstanceID();
    // The event is copied before its handler runs (a handler that adds events
    // moves the list); after the call the clip and the list are read again.
    const auto fire = [&](const AnimationEvent& stored)
    {
        const AnimationEvent event = stored;
        AnimationEvent::FireEvent(event, animator, nullptr, &record.stateInfo, &record.clipInfo);
        return ResolveInstanceID(clipID) == &clip && ResolveInstanceID(animatorID) == &animator;
    };
    const std::vector<AnimationEvent>& events = clip.m_Events;
    if (events.empty())
        return;
    if (from < to && !std::signbit(record.direction))
    {
        const float length = clip.GetLength();
        int64_t cycles = 1;
        int64_t first = 0;
        if (to >= length && clip.IsLooping() && length != 0.0f)
        {
            const double count = std::floor(double(to) / double(length)) + 1.0;
            cycles = count < 9.0e18 ? static_cast<int64_t>(count) : INT64_MAX;
            // Cycles whose last event lies at or before 'from' fire nothing: a
            // short clip far into its play time starts near 'from', not at 0.
            const double skipped = std::floor((double(from) - double(events.back().time)) / double(length));
            if (skipped > 0.0)
                first = skipped < double(cycles - 1) ? static_cast<int64_t>(skipped) : cycles - 1;
        }
        for (int64_t c = first; c < cycles && !events.empty(); ++c)
        {
            const float offset = float(c) * length;
            // Events are in ascending time: no later cycle reaches 'to' once
            // this one starts past it.
            if (offset + events.front().time > to)
                break;
            const bool lastOfSeveral = cycles >= 2 && c == cycles - 1;
            for (size_t i = 0; i < events.size(); ++i)
            {
                if (lastOfSeveral && !record.fireAtLoopStart && events[i].time == 0.0f)
                    continue;
                const float t = offset + events[i].time;
                if (t > to)
                    break;
                if (from < t && !fire(events[i]))
                    return;
            }
        }
    }
    else if (to < from)
    {
        for (size_t i = events.size(); i-- > 0;)
        {
            if (i >= events.size())
            {
                // A handler shortened the list: go on from its new end.
                i = events.size();
                continue;
            }
            const float time = events[i].time;
            if (time >= to && time < from && !fire(events[i]))
                return;
            if (time <= to)
                break;
        }
    }
}

AnimationState::FireResult AnimationState::FireEvents(bool forward, Animation& owner, float target, double timeOffset,
                                                      double timeSign)
{
    if (m_Clip == nullptr)
        return kFireCompleted;
    const std::vector<AnimationEvent>& events = m_Clip->GetEvents();
    const int32_t count = int32_t(events.size());
    if (GetCursorState() == kCursorSearch)
    {
        int32_t found = -1;
        if (forward)
        {
            for (int32_t i = 0; i < count && found < 0; ++i)
                if (events[size_t(i)].time >= m_WrappedTime)
                    found = i;
        }
        else
        {
            for (int32_t i = count - 1; i >= 0 && found < 0; --i)
                if (events[size_t(i)].time <= m_WrappedTime)
                    found = i;
        }
        m_Flags = uint16_t(m_Flags & ~kCursorMask);
        if (found >= 0)
            m_EventCursor = found;
        else
            m_Flags |= kCursorNothingAhead;
    }
    if (m_EventCursor < 0)
        return kFireCompleted;
    const InstanceID ownerID = owner.GetInstanceID();
    // A handler may reload the clip (its events change with it): the list is
    // read again after every call and the event is taken by value.
    while (m_EventCursor >= 0 && size_t(m_EventCursor) < m_Clip->GetEvents().size())
    {
        const AnimationEvent event = m_Clip->GetEvents()[size_t(m_EventCursor)];
        if ((forward && event.time > target) || (!forward && event.time < target))
            return kFireCompleted;
        const float speedBefore = m_SyncedSpeed;
        const float wrappedBefore = m_WrappedTime;
        AnimationEvent::FireEvent(event, owner, this);
        if (ResolveInstanceID(ownerID) != &owner || m_Clip == nullptr)
            return kFireInterrupted;
        if (GetCursorState() == kCursorSearch)
        {
            const bool signChanged = (speedBefore >= 0.0f) != (m_SyncedSpeed >= 0.0f) || (m_SyncedSpeed == 0.0f);
            if (signChanged && m_WrappedTime == wrappedBefore)
            {
                m_Time = timeOffset + timeSign * double(event.time);
                m_WrappedTime = event.time;
                m_Flags = uint16_t(m_Flags & ~kCursorMask);
                if (m_SyncedSpeed == 0.0f)
                    m_Flags |= kCursorParked;
                else
                    m_EventCursor += m_SyncedSpeed > 0.0f ? 1 : -1;
            }
            return kFireInterrupted;
        }
        m_EventCursor += forward ? 1 : -1;
    }
    return kFireCompleted;
}
