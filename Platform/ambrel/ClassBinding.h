#pragma once
// ClassOf<T>(): the class record bound to a C++ script type.
//
// A type is bound when its image is loaded (ImageBuilder::Add), an array class
// when it is first asked for, and a generic instance (a C++ class template with
// GenericArguments, kGenericImage, kGenericNamespace and kGenericName) when it is
// first asked for, one class per instantiation. After that, ClassOf costs one
// atomic load. An unbound type answers null after logging an error.
#include <atomic>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "Platform/ambrel/ManagedObject.h"
#include "Platform/ambrel/Metadata.h"

namespace ambrel
{
template <typename T>
struct ClassBinding
{
    static inline std::atomic<Class*> s_Published{nullptr};
    static inline Class* s_Pending = nullptr; // read and written under the registration lock
};

template <typename... T>
struct TypeList
{
};

template <typename T>
concept GenericInstanceType = requires
{
    typename T::GenericArguments;
    T::kGenericImage;
    T::kGenericNamespace;
    T::kGenericName;
};

template <typename T>
struct IsTypedArray : std::false_type
{
};
template <typename E>
struct IsTypedArray<::Array<E>> : std::true_type
{
    using Element = E;
};

template <typename T>
struct IsScriptReferenceType : std::bool_constant<std::is_base_of_v<System::Object, T> || ScriptInterface<T>>
{
};

void ReportUnboundType(const char* mangledName);
// The C++ name of a type, demangled.
std::string CppTypeName(const char* mangledName);

template <typename T>
Class* RegisterGenericInstance(); // ClassBuilder.h

template <typename T>
void ConstructArrayOf(void* memory)
{
    ::new (memory)::Array<T>();
}

template <typename T>
Class* ClassOf();

template <typename T>
Class* ClassOfBound()
{
    Class* klass = ClassBinding<T>::s_Published.load(std::memory_order_acquire);
    if (klass != nullptr)
        return klass;
    RegistrationLock lock;
    klass = ClassBinding<T>::s_Published.load(std::memory_order_acquire);
    if (klass != nullptr)
        return klass;
    if (ClassBinding<T>::s_Pending != nullptr && !ClassBinding<T>::s_Pending->m_Image->m_LoadFailed)
        return ClassBinding<T>::s_Pending;
    if constexpr (IsTypedArray<T>::value)
    {
        Class* element = ClassOf<typename IsTypedArray<T>::Element>();
        if (element == nullptr)
            return nullptr;
        klass = ArrayClassOf(element, 1);
        if (klass == nullptr)
            return nullptr;
        if (klass->m_ConstructArray == nullptr)
            klass->m_ConstructArray = &ConstructArrayOf<T>;
        ClassBinding<T>::s_Published.store(klass, std::memory_order_release);
        return klass;
    }
    else if constexpr (GenericInstanceType<T>)
    {
        return RegisterGenericInstance<T>();
    }
    else
    {
        ReportUnboundType(typeid(T).name());
        return nullptr;
    }
}

template <typename T>
Class* ClassOf()
{
    using U = std::remove_cv_t<std::remove_reference_t<T>>;
    if constexpr (IsRef<U>::value)
        return ClassOf<typename U::element_type>();
    else if constexpr (std::is_pointer_v<U> && IsScriptReferenceType<std::remove_cv_t<std::remove_pointer_t<U>>>::value)
        return ClassOf<std::remove_cv_t<std::remove_pointer_t<U>>>();
    else if constexpr (std::is_pointer_v<U>)
        return ClassOfBound<void*>(); // System.IntPtr
    else
        return ClassOfBound<U>();
}
} // namespace ambrel

template <typename T>
Array<T>* Array<T>::New(int32_t length)
{
    if (length < 0)
        ambrel::RaiseIndexOutOfRange();
    return static_cast<Array<T>*>(ambrel::AllocateArray(ambrel::ClassOf<T>(), static_cast<uintptr_t>(length)));
}
