#pragma once
// tovanix.ObjectLookup: lookups that either answer the wanted object or raise
// an exception naming what was missing, so a mis-built scene fails at once
// with a readable message instead of a later null dereference. An object
// counts as missing when it equals null by the engine's rule (a destroyed one
// too). Also a strict float comparison, a byte-array comparison and a SHA-1
// hash of a byte array.
//
// tovanix.MessageBroadcast: sends one of two fixed messages to every live
// script component of the loaded scenes, through each component (an object
// with two script components receives it twice); no receiver is required.
// Main thread only.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Scripts/VeltoEngine/Component.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
class ObjectLookup : public System::Object
{
public:
    static Ref<VeltoEngine::Component> RequireComponent(Ref<VeltoEngine::Component> component, Ref<System::Type> type);
    // The typed forms: the component of T, cast to T (InvalidCastException
    // when the found component is of another class).
    template <typename T>
    static Ref<T> RequireComponentOf(Ref<VeltoEngine::Component> component)
    {
        return Cast<T>(RequireComponent(component, TypeOf<T>()));
    }
    static Ref<VeltoEngine::Transform> RequireChild(Ref<VeltoEngine::Component> component,
                                                    Ref<System::String> childName);
    // The child's exception wins over the component's.
    static Ref<VeltoEngine::Component> RequireComponentInChild(Ref<VeltoEngine::Component> component,
                                                               Ref<System::String> childName, Ref<System::Type> type);
    static Ref<VeltoEngine::GameObject> RequireObject(Ref<System::String> name);
    static Ref<VeltoEngine::Component> RequireComponentOfObject(Ref<System::String> name, Ref<System::Type> type);
    static Ref<VeltoEngine::Object> RequireObjectOfType(Ref<System::Type> type);
    static Ref<VeltoEngine::GameObject> RequireObjectWithTag(Ref<System::String> tag);

    // |a - b| < tolerance (strictly).
    static bool Approximately(float a, float b, float tolerance);
    // False when either is missing or the lengths differ.
    static bool BytesEqual(Ref<Array<uint8_t>> a, Ref<Array<uint8_t>> b);
    // SHA-1 of the whole array; a missing array raises ArgumentNullException.
    static Ref<Array<uint8_t>> ComputeHash(Ref<Array<uint8_t>> bytes);

    static void DescribeClass(ambrel::ClassBuilder<ObjectLookup>& c);
};

class MessageBroadcast : public System::Object
{
public:
    static void SendFirst();
    static void SendSecond();
    static void Send(Ref<System::String> message);

    static void DescribeClass(ambrel::ClassBuilder<MessageBroadcast>& c);
};
} // namespace tovanix
