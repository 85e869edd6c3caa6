// Read-only queries over published metadata: classes, methods, fields, types.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "Platform/ambrel/ManagedException.h"
#include "Platform/ambrel/RuntimeInternal.h"
#include "Runtime/core/EngineLog.h"

using namespace ambrel;

namespace
{
std::mutex s_TypeObjectMutex;

template <typename T>
T* NextOf(const std::vector<T*>& items, void** iterator)
{
    if (iterator == nullptr)
        return nullptr;
    size_t index = reinterpret_cast<size_t>(*iterator);
    if (index >= items.size())
        return nullptr;
    *iterator = reinterpret_cast<void*>(index + 1);
    return items[index];
}

bool HasAttribute(const std::vector<Class*>& attributes, Class* attributeClass)
{
    return std::any_of(attributes.begin(), attributes.end(),
                       [attributeClass](Class* attribute) { return IsSubclassOf(attribute, attributeClass, false); });
}
} // namespace

const char* RuntimeApiClassGetName(Class* klass)
{
    return klass != nullptr ? klass->m_Name.c_str() : "";
}

const char* RuntimeApiClassGetNamespace(Class* klass)
{
    return klass != nullptr ? klass->m_Namespace.c_str() : "";
}

Class* RuntimeApiClassGetParent(Class* klass)
{
    return klass != nullptr ? klass->m_Parent : nullptr;
}

Class* RuntimeApiClassGetNestingType(Class* klass)
{
    return klass != nullptr ? klass->m_DeclaringClass : nullptr;
}

Image* RuntimeApiClassGetImage(Class* klass)
{
    return klass != nullptr ? klass->m_Image : nullptr;
}

uint32_t RuntimeApiClassGetFlags(Class* klass)
{
    return klass != nullptr ? klass->m_Flags : 0;
}

bool RuntimeApiClassIsValueType(Class* klass)
{
    return klass != nullptr && klass->m_IsValueType;
}

bool RuntimeApiClassIsEnum(Class* klass)
{
    return klass != nullptr && klass->m_IsEnum;
}

bool RuntimeApiClassIsInterface(Class* klass)
{
    return klass != nullptr && klass->m_IsInterface;
}

bool RuntimeApiClassIsAbstract(Class* klass)
{
    return klass != nullptr && klass->IsAbstract();
}

bool RuntimeApiClassIsGenericDefinition(Class* klass)
{
    return klass != nullptr && klass->m_IsGenericDefinition;
}

bool RuntimeApiClassIsGenericInstance(Class* klass)
{
    return klass != nullptr && klass->m_GenericDefinition != nullptr;
}

Class* RuntimeApiClassGetGenericDefinition(Class* klass)
{
    return klass != nullptr ? klass->m_GenericDefinition : nullptr;
}

int32_t RuntimeApiClassValueSize(Class* klass)
{
    return klass != nullptr ? static_cast<int32_t>(klass->m_ValueSize) : 0;
}

int32_t RuntimeApiClassInstanceSize(Class* klass)
{
    return klass != nullptr ? static_cast<int32_t>(klass->m_InstanceSize) : 0;
}

Class* RuntimeApiClassGetElementClass(Class* klass)
{
    return klass != nullptr ? klass->m_ElementClass : nullptr;
}

int32_t RuntimeApiClassGetRank(Class* klass)
{
    return klass != nullptr ? klass->m_Rank : 0;
}

Type* RuntimeApiClassGetType(Class* klass)
{
    return klass != nullptr ? &klass->m_ByValueType : nullptr;
}

bool RuntimeApiClassIsSubclassOf(Class* klass, Class* base, bool checkInterfaces)
{
    return IsSubclassOf(klass, base, checkInterfaces);
}

bool RuntimeApiClassHasAttribute(Class* klass, Class* attributeClass)
{
    return klass != nullptr && attributeClass != nullptr && HasAttribute(klass->m_Attributes, attributeClass);
}

Class* RuntimeApiArrayClassGet(Class* elementClass, int32_t rank)
{
    return ArrayClassOf(elementClass, rank);
}

int32_t RuntimeApiArrayElementSize(Class* arrayClass)
{
    return arrayClass != nullptr ? static_cast<int32_t>(arrayClass->m_ElementSize) : 0;
}

Method* RuntimeApiClassGetMethods(Class* klass, void** iterator)
{
    return klass != nullptr ? NextOf(klass->m_Methods, iterator) : nullptr;
}

Field* RuntimeApiClassGetFields(Class* klass, void** iterator)
{
    return klass != nullptr ? NextOf(klass->m_Fields, iterator) : nullptr;
}

Class* RuntimeApiClassGetNestedTypes(Class* klass, void** iterator)
{
    return klass != nullptr ? NextOf(klass->m_NestedTypes, iterator) : nullptr;
}

Field* RuntimeApiClassGetFieldFromName(Class* klass, const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (Class* c = klass; c != nullptr; c = c->m_Parent)
    {
        for (Field* field : c->m_Fields)
        {
            if (field->m_Name == name)
                return field;
        }
    }
    return nullptr;
}

Method* RuntimeApiClassGetMethodFromName(Class* klass, const char* name, int32_t parameterCount)
{
    if (klass == nullptr || name == nullptr)
        return nullptr;
    for (Method* method : klass->m_Methods)
    {
        if (method->m_Name == name && (parameterCount == -1 || method->ParameterCount() == parameterCount))
            return method;
    }
    return nullptr;
}

Class* RuntimeApiClassFromSystemType(System::Object* typeObject)
{
    if (typeObject == nullptr || !IsSubclassOf(typeObject->GetClass(), Corlib().type, false))
        return nullptr;
    Type* type = static_cast<System::Type*>(typeObject)->_type;
    return type != nullptr ? type->klass : nullptr;
}

Class* RuntimeApiTypeGetClass(Type* type)
{
    return type != nullptr ? type->klass : nullptr;
}

int32_t RuntimeApiTypeGetTypeCode(Type* type)
{
    return type != nullptr ? type->code : 0;
}

bool RuntimeApiTypeIsByRef(Type* type)
{
    return type != nullptr && type->byRef;
}

const char* RuntimeApiTypeGetName(Type* type)
{
    return type != nullptr ? type->fullName.c_str() : "";
}

System::Object* RuntimeApiTypeGetObject(Type* type)
{
    if (type == nullptr)
        return nullptr;
    System::Object* object = type->reflectionObject.load(std::memory_order_acquire);
    if (object != nullptr)
        return object;
    if (RefuseScriptWork("RuntimeApiTypeGetObject"))
        return nullptr;
    std::lock_guard<std::mutex> lock(s_TypeObjectMutex);
    object = type->reflectionObject.load(std::memory_order_acquire);
    if (object != nullptr)
        return object;
    try
    {
        System::Type* typeObject = static_cast<System::Type*>(AllocateObject(Corlib().type));
        typeObject->_type = type;
        RuntimeApiGcHandleNew(typeObject, false); // type objects live as long as their types
        type->reflectionObject.store(typeObject, std::memory_order_release);
        return typeObject;
    }
    catch (...)
    {
        VELTO_LOG_ERROR("RuntimeApiTypeGetObject: the type object could not be created");
        return nullptr;
    }
}

const char* RuntimeApiMethodGetName(Method* method)
{
    return method != nullptr ? method->m_Name.c_str() : "";
}

Class* RuntimeApiMethodGetClass(Method* method)
{
    return method != nullptr ? method->m_Class : nullptr;
}

uint32_t RuntimeApiMethodGetFlags(Method* method)
{
    return method != nullptr ? method->m_Flags : 0;
}

int32_t RuntimeApiMethodParamCount(Method* method)
{
    return method != nullptr ? method->ParameterCount() : 0;
}

Type* RuntimeApiMethodParamType(Method* method, int32_t index)
{
    if (method == nullptr || index < 0 || index >= method->ParameterCount())
        return nullptr;
    return method->m_Parameters[static_cast<size_t>(index)];
}

Type* RuntimeApiMethodReturnType(Method* method)
{
    return method != nullptr ? method->m_Return : nullptr;
}

bool RuntimeApiMethodIsGeneric(Method* method)
{
    return method != nullptr && method->m_IsGenericDefinition;
}

bool RuntimeApiMethodIsInflated(Method* method)
{
    return method != nullptr && method->m_IsInflated;
}

bool RuntimeApiMethodHasAttribute(Method* method, Class* attributeClass)
{
    return method != nullptr && attributeClass != nullptr && HasAttribute(method->m_Attributes, attributeClass);
}

const char* RuntimeApiFieldGetName(Field* field)
{
    return field != nullptr ? field->m_Name.c_str() : "";
}

Type* RuntimeApiFieldGetType(Field* field)
{
    return field != nullptr ? field->m_Type : nullptr;
}

Class* RuntimeApiFieldGetParent(Field* field)
{
    return field != nullptr ? field->m_Parent : nullptr;
}

uint32_t RuntimeApiFieldGetFlags(Field* field)
{
    return field != nullptr ? field->m_Flags : 0;
}

int32_t RuntimeApiFieldGetOffset(Field* field)
{
    return field != nullptr ? field->m_Offset : 0;
}

bool RuntimeApiFieldHasAttribute(Field* field, Class* attributeClass)
{
    return field != nullptr && attributeClass != nullptr && HasAttribute(field->m_Attributes, attributeClass);
}

void RuntimeApiFieldStaticGetValue(Field* field, void* value)
{
    if (field == nullptr || value == nullptr || !field->IsStatic())
    {
        VELTO_LOG_ERROR("RuntimeApiFieldStaticGetValue: not a static field");
        return;
    }
    if ((field->m_Flags & kFieldLiteral) != 0)
    {
        std::memcpy(value, &field->m_ConstantValue, std::min<size_t>(field->m_Size, sizeof(int64_t)));
        return;
    }
    if (RuntimeRunStaticConstructor(field->m_Parent) != nullptr)
        return;
    std::memcpy(value, field->m_StaticAddress, field->m_Size);
}

void RuntimeApiFieldStaticSetValue(Field* field, const void* value)
{
    if (field == nullptr || value == nullptr || !field->IsStatic() || (field->m_Flags & kFieldLiteral) != 0)
    {
        VELTO_LOG_ERROR("RuntimeApiFieldStaticSetValue: not a writable static field");
        return;
    }
    if (RuntimeRunStaticConstructor(field->m_Parent) != nullptr)
        return;
    std::memcpy(field->m_StaticAddress, value, field->m_Size);
}
