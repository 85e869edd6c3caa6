/*
 * Finds components, children and scene objects that have to be there, and raises with a message
 * naming what was sought instead of answering null, so callers can use the result without a test.
 * Each finder asks the engine and checks the answer with Exists; the finders for a component in a
 * child or on a named object build on RequireChild and RequireObject. Beside them stand small
 * helpers for comparing and hashing, and a broadcast that sends one of two fixed messages to the
 * behaviours the engine finds.
 */
#include "Scripts/Game/Flow/ObjectLookup.h"

#include <cmath>
#include <string>

#include "Platform/corlib/Cryptography.h"
#include "Platform/corlib/Exceptions.h"
#include "Scripts/Game/Flow/GameTexts.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/FileTools.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"

namespace tovanix
{
namespace
{
// A null type gives an empty name, so building the error text does not raise an error of its own.
std::string LookupTypeName(Ref<System::Type> type)
{
    return type.GetObject() != nullptr ? Utf8(type->get_Name()) : std::string();
}

std::string LookupObjectName(Ref<VeltoEngine::Object> object)
{
    return Utf8(object->get_name());
}

// Being noreturn, it lets each finder go straight on to its return: past the check, the object is
// known to exist.
[[noreturn]] void LookupRaiseMissing(const std::string& message)
{
    Raise<System::NullReferenceException>(message.c_str());
}

// A null argument raises a plain NullReferenceException before any lookup.
void LookupRequireArgument(Ref<VeltoEngine::Component> component)
{
    if (component.GetObject() == nullptr)
        Raise<System::NullReferenceException>("Object reference not set to an instance of an object");
}
} // namespace

Ref<VeltoEngine::Component> ObjectLookup::RequireComponent(Ref<VeltoEngine::Component> component,
                                                           Ref<System::Type> type)
{
    LookupRequireArgument(component);
    Ref<VeltoEngine::Component> found = component->GetComponentOfType(type);
    // Exists also refuses a component that is destroyed but still referenced, which a plain null
    // test would let through.
    if (!VeltoEngine::Object::Exists(found))
        LookupRaiseMissing(texts::kLookupComponent + LookupTypeName(type) + texts::kLookupOn +
                           LookupObjectName(component));
    return found;
}

Ref<VeltoEngine::Transform> ObjectLookup::RequireChild(Ref<VeltoEngine::Component> component,
                                                       Ref<System::String> childName)
{
    LookupRequireArgument(component);
    Ref<VeltoEngine::Transform> child = component->get_transform()->Find(childName);
    if (!VeltoEngine::Object::Exists(child))
        LookupRaiseMissing(texts::kLookupMissingChild + LookupObjectName(component) + texts::kLookupChild +
                           Utf8(childName));
    return child;
}

Ref<VeltoEngine::Component> ObjectLookup::RequireComponentInChild(Ref<VeltoEngine::Component> component,
                                                                  Ref<System::String> childName, Ref<System::Type> type)
{
    // RequireChild checks the argument and raises for a missing child, so after this line only the
    // component can be missing. The message below names both the parent and the child, which tells
    // apart children of the same name.
    Ref<VeltoEngine::Transform> child = RequireChild(component, childName);
    Ref<VeltoEngine::Component> found = child->GetComponentOfType(type);
    if (!VeltoEngine::Object::Exists(found))
        LookupRaiseMissing(texts::kLookupComponent + LookupTypeName(type) + texts::kLookupOn +
                           LookupObjectName(component) + texts::kLookupChild + Utf8(childName));
    return found;
}

Ref<VeltoEngine::GameObject> ObjectLookup::RequireObject(Ref<System::String> name)
{
    Ref<VeltoEngine::GameObject> found = VeltoEngine::GameObject::Find(name);
    // This raises a plain Exception, unlike the other finders, so a handler for
    // NullReferenceException does not catch it.
    if (!VeltoEngine::Object::Exists(found))
        Raise<System::Exception>((texts::kLookupMissingObject + Utf8(name)).c_str());
    return found;
}

// Its two failures differ in type: a missing object raises Exception from RequireObject, an object
// without the component raises NullReferenceException.
Ref<VeltoEngine::Component> ObjectLookup::RequireComponentOfObject(Ref<System::String> name, Ref<System::Type> type)
{
    Ref<VeltoEngine::GameObject> object = RequireObject(name);
    Ref<VeltoEngine::Component> found = object->GetComponentOfType(type);
    if (!VeltoEngine::Object::Exists(found))
        LookupRaiseMissing(texts::kLookupComponent + LookupTypeName(type) + texts::kLookupOn + Utf8(name));
    return found;
}

Ref<VeltoEngine::Object> ObjectLookup::RequireObjectOfType(Ref<System::Type> type)
{
    // Where several objects have the type, the one the engine answers first is taken, so this
    // suits types of which a scene holds one.
    Ref<VeltoEngine::Object> found = VeltoEngine::Object::FindFirstObjectOfType(type);
    if (!VeltoEngine::Object::Exists(found))
        LookupRaiseMissing(texts::kLookupNoObjectOfType + LookupTypeName(type));
    return found;
}

Ref<VeltoEngine::GameObject> ObjectLookup::RequireObjectWithTag(Ref<System::String> tag)
{
    Ref<VeltoEngine::GameObject> found = VeltoEngine::GameObject::FindByTag(tag);
    if (!VeltoEngine::Object::Exists(found))
        LookupRaiseMissing(texts::kLookupNoObjectWithTag + Utf8(tag));
    return found;
}

// The comparison is strict: 1.0 and 1.25 match with tolerance 0.5 but not with 0.25. A tolerance
// of 0 refuses even equal values, and a NaN on either side gives false.
bool ObjectLookup::Approximately(float a, float b, float tolerance)
{
    return std::fabs(a - b) < tolerance;
}

bool ObjectLookup::BytesEqual(Ref<Array<uint8_t>> a, Ref<Array<uint8_t>> b)
{
    return FileTools::BytesEqual(a, b);
}

// SHA-1 gives 20 bytes whatever the input length. The algorithm object is disposed on both ways
// out: before the hash is returned, and in the handler before the same exception is passed on.
Ref<Array<uint8_t>> ObjectLookup::ComputeHash(Ref<Array<uint8_t>> bytes)
{
    Ref<System::Security::Cryptography::SHA1> algorithm = System::Security::Cryptography::SHA1::Create();
    try
    {
        Ref<Array<uint8_t>> hash = algorithm->ComputeHash(bytes);
        algorithm->Dispose();
        return hash;
    }
    catch (...)
    {
        algorithm->Dispose();
        throw;
    }
}

void ObjectLookup::DescribeClass(ambrel::ClassBuilder<ObjectLookup>& c)
{
    c.VELTO_METHOD(ObjectLookup, RequireComponent)
        .VELTO_METHOD(ObjectLookup, RequireChild)
        .VELTO_METHOD(ObjectLookup, RequireComponentInChild)
        .VELTO_METHOD(ObjectLookup, RequireObject)
        .VELTO_METHOD(ObjectLookup, RequireComponentOfObject)
        .VELTO_METHOD(ObjectLookup, RequireObjectOfType)
        .VELTO_METHOD(ObjectLookup, RequireObjectWithTag)
        .VELTO_METHOD(ObjectLookup, Approximately)
        .VELTO_METHOD(ObjectLookup, BytesEqual)
        .VELTO_METHOD(ObjectLookup, ComputeHash);
}

void MessageBroadcast::SendFirst()
{
    Send(Text(texts::kBroadcastFirstMessage));
}

void MessageBroadcast::SendSecond()
{
    Send(Text(texts::kBroadcastSecondMessage));
}

// The receivers are collected once, before the first message goes out, so a behaviour created by a
// receiver during the loop does not get this message. DontRequireReceiver lets the message pass
// over components that have no method for it.
void MessageBroadcast::Send(Ref<System::String> message)
{
    // The array is typed by the class asked for.
    Ref<Array<VeltoEngine::MonoBehaviour>> found = Ref<Array<VeltoEngine::MonoBehaviour>>::FromObject(
        VeltoEngine::Object::FindObjectsOfType(TypeOf<VeltoEngine::MonoBehaviour>()).GetObject());
    if (found.GetObject() == nullptr)
        return;
    for (int32_t i = 0; i < found->Count(); ++i)
    {
        Ref<VeltoEngine::MonoBehaviour> component = (*found)[i];
        // A receiver may destroy components found later in the list.
        if (VeltoEngine::Object::Exists(component))
            component->SendMessageWithOptions(message, VeltoEngine::SendMessageOptions::DontRequireReceiver);
    }
}

void MessageBroadcast::DescribeClass(ambrel::ClassBuilder<MessageBroadcast>& c)
{
    // Only the two fixed messages are registered; Send, which takes a free message name, is
    // reached through them.
    c.VELTO_METHOD(MessageBroadcast, SendFirst).VELTO_METHOD(MessageBroadcast, SendSecond);
}
} // namespace tovanix
