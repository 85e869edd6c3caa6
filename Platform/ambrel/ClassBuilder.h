#pragma once
// Registration builders: an image lists its classes in declaration order with
// ImageBuilder::Add; each class describes its parent, interfaces, attributes,
// fields (declaration order: binary data is read field by field), methods and
// static constructor with a ClassBuilder, either in a static member
// DescribeClass(ClassBuilder<T>&) or in a function passed to Add.
//
//     void Tower::DescribeClass(ambrel::ClassBuilder<Tower>& c)
//     {
//         c.Parent<VeltoEngine::MonoBehaviour>()
//             .Field("m_Range", &Tower::m_Range)
//             .FieldAttribute<VeltoEngine::SerializeField>()
//             .Method<&Tower::Update>("Update", ambrel::kMethodPrivate)
//             .Constructor<&Tower::Ctor>();
//     }
//
// VELTO_FIELD and VELTO_METHOD take the member and derive the registered name
// from it, so a renamed member cannot leave a stale name behind:
//
//         c.Parent<VeltoEngine::MonoBehaviour>()
//             .VELTO_FIELD(Tower, m_Range)
//             .VELTO_METHOD(Tower, Fire);
//
// The engine's message methods (Update, OnEnable, OnTriggerEnter, ...) that a
// class declares itself are registered automatically (private, under their own
// name) unless DescribeClass registered that name already; overloaded message
// methods are left to DescribeClass.
//
// Loading an image first creates every class record (so that classes may refer
// to each other in any order), then describes them in order, parents first.
// Registration cannot fail silently: a parent, interface, field type or
// attribute that is not registered in a loaded image, a duplicate class, field
// or method, or a field outside the instance logs an error naming the class and
// fails the whole image (it does not load, none of its classes is bound).
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "Platform/ambrel/ClassBinding.h"
#include "Platform/ambrel/ManagedObject.h"
#include "Platform/ambrel/Metadata.h"
#include "Platform/ambrel/MethodThunks.h"

// An image registers every member its classes declare, the deprecated ones
// too (scripts written against the older names still call them): taking their
// addresses here is that registration, not a use the deprecation warns about.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace ambrel
{
template <typename Derived, typename Base>
int32_t BaseSubobjectOffset()
{
    // Converting a pointer into untouched storage reads no object: the
    // conversion adds the fixed offset of a non-virtual base.
    alignas(Derived) static unsigned char storage[sizeof(Derived)];
    Derived* derived = reinterpret_cast<Derived*>(storage);
    return static_cast<int32_t>(reinterpret_cast<unsigned char*>(static_cast<Base*>(derived)) - storage);
}

template <typename C, typename M>
int32_t MemberOffset(M C::*member)
{
    // A data member pointer is its byte offset in this ABI.
    static_assert(sizeof(member) == sizeof(ptrdiff_t), "data member pointers are offsets");
    ptrdiff_t offset;
    std::memcpy(&offset, &member, sizeof(offset));
    return static_cast<int32_t>(offset);
}

template <typename T>
void ConstructObjectAt(void* memory)
{
    ::new (memory) T();
}
void ConstructBoxAt(void* memory);

Field* AddField(Class* klass, const char* name, Type* type, uint32_t flags, int32_t offset, uint32_t size,
                void* staticAddress);
Method* AddMethod(Class* klass, const char* name, uint32_t flags, std::vector<Type*>&& parameters, Type* result,
                  MethodInvoker invoker, DirectInvoker direct);
void AddInterface(Class* klass, Class* iface, int32_t offset);
Class* FindGenericDefinition(const char* assemblyName, const char* nameSpace, const char* name);
// Logs "Script class registration of <class> failed: <what>" and fails the
// image being loaded.
void ReportRegistrationError(const Class* klass, const std::string& what);

// The formatter re-wraps this packed list differently on every run: it stays as written.
// clang-format off
#define AMBREL_MESSAGE_METHOD_NAMES(X) \
    X(Awake) X(Start) X(Update) X(LateUpdate) X(FixedUpdate) X(OnEnable) X(OnDisable) X(OnDestroy) \
    X(OnValidate) X(OnGUI) X(OnRenderObject) X(OnRenderImage) X(OnDrawGizmos) X(OnAudioFilterRead) \
    X(OnDidApplyAnimationProperties) X(OnAnimatorMove) X(OnAnimatorIK) X(OnParticleCollision) \
    X(OnParticleTrigger) X(OnTriggerEnter) X(OnTriggerExit) X(OnTriggerStay) X(OnCollisionEnter) \
    X(OnCollisionExit) X(OnCollisionStay) X(OnJointBreak) X(OnCollisionEnter2D) X(OnCollisionExit2D) \
    X(OnCollisionStay2D) X(OnTriggerEnter2D) X(OnTriggerExit2D) X(OnTriggerStay2D) X(OnBecameVisible) \
    X(OnBecameInvisible) X(OnApplicationPause) X(OnApplicationFocus) X(OnApplicationQuit) X(OnMouseDown) \
    X(OnMouseUp) X(OnMouseUpAsButton) X(OnMouseEnter) X(OnMouseExit) X(OnMouseOver) X(OnMouseDrag) \
    X(OnTransformParentChanged) X(OnTransformChildrenChanged)
// clang-format on

// Fills the parts of a class record known from the C++ type alone.
template <typename T>
void SetUpClassRecord(Class* klass)
{
    if constexpr (std::is_void_v<T>)
    {
        klass->m_IsValueType = true;
        klass->m_PointerFree = true;
    }
    else if constexpr (ScriptInterface<T>)
    {
        klass->m_IsInterface = true;
        klass->m_Flags |= kTypeAttrInterface | kTypeAttrAbstract;
        klass->m_InstanceSize = sizeof(System::Object);
        klass->m_ValueSize = sizeof(void*);
        klass->m_ByValueType.code = kTypeClass;
    }
    else if constexpr (std::is_base_of_v<System::Object, T>)
    {
        static_assert(
            std::is_trivially_destructible_v<T>,
            "script objects are never destroyed: hold references only in Ref<T> fields or managed containers");
        klass->m_InstanceSize = sizeof(T);
        klass->m_ValueSize = sizeof(void*);
        if (BaseSubobjectOffset<T, System::Object>() != 0)
            ReportRegistrationError(klass, "System::Object is not its first base");
        if constexpr (std::is_abstract_v<T>)
            klass->m_Flags |= kTypeAttrAbstract;
        else
            klass->m_ConstructInPlace = &ConstructObjectAt<T>;
        if constexpr (std::is_same_v<T, System::Object>)
            klass->m_ByValueType.code = kTypeObject;
        else if constexpr (std::is_same_v<T, System::String>)
            klass->m_ByValueType.code = kTypeString;
        else
            klass->m_ByValueType.code = kTypeClass;
    }
    else
    {
        static_assert(kBitwiseCopyable<T>, "script value types are copied bit for bit");
        klass->m_IsValueType = true;
        klass->m_IsEnum = std::is_enum_v<T>;
        klass->m_Flags |= kTypeAttrSealed;
        klass->m_ValueSize = sizeof(T);
        klass->m_InstanceSize = static_cast<uint32_t>(sizeof(System::Object) + sizeof(T));
        klass->m_ConstructInPlace = &ConstructBoxAt;
        klass->m_ByValueType.code = kTypeValueType;
        if constexpr (requires(const T& v) {
                          {
                              v.ToString()
                              } -> std::same_as<Ref<System::String>>;
                      })
            klass->m_BoxedToString = [](const void* value) { return static_cast<const T*>(value)->ToString().Get(); };
        if constexpr (requires(const T& v, Ref<System::Object> o) {
                          {
                              v.Equals(o)
                              } -> std::same_as<bool>;
                      })
            klass->m_BoxedEquals = [](const void* value, System::Object* other)
            { return static_cast<const T*>(value)->Equals(Ref<System::Object>::FromObject(other)); };
        if constexpr (requires(const T& v) {
                          {
                              v.GetHashCode()
                              } -> std::same_as<int32_t>;
                      })
            klass->m_BoxedHashCode = [](const void* value) { return static_cast<const T*>(value)->GetHashCode(); };
    }
    if constexpr (GenericInstanceType<T>)
        klass->m_ByValueType.code = kTypeGenericInst;
    if constexpr (!std::is_void_v<T>)
        klass->m_ConstructArray = &ConstructObjectAt<::Array<T>>;
    klass->m_ByRefType.code = klass->m_ByValueType.code;
}

template <typename T>
class ClassBuilder;

template <typename T>
using DescribeClassFunction = void (*)(ClassBuilder<T>&);

template <typename T>
void DescribeRegisteredClass(Class* klass);

template <typename T>
class ClassBuilder
{
public:
    explicit ClassBuilder(Class* klass)
        : m_Class(klass)
    {
    }

    Class* GetClass() const { return m_Class; }

    template <typename P>
    ClassBuilder& Parent()
    {
        static_assert(std::is_base_of_v<P, T> || !std::is_base_of_v<System::Object, T>,
                      "a script class's parent is one of its C++ bases");
        Class* parent = ClassOf<P>();
        if (parent == nullptr)
            ReportRegistrationError(m_Class, "its parent " + CppTypeName(typeid(P).name()) +
                                                 " is not registered in a loaded script image");
        else
            m_Class->m_Parent = parent;
        m_ParentGiven = true;
        return *this;
    }

    template <typename I>
    ClassBuilder& Implements()
    {
        static_assert(ScriptInterface<I>, "Implements takes a script interface");
        if constexpr (std::is_base_of_v<I, T>)
            AddInterface(m_Class, ClassOf<I>(), BaseSubobjectOffset<T, I>());
        else
            AddInterface(m_Class, ClassOf<I>(), -1); // interfaces extending interfaces
        return *this;
    }

    ClassBuilder& Flags(uint32_t typeAttributes)
    {
        m_Class->m_Flags |= typeAttributes;
        return *this;
    }

    template <typename A>
    ClassBuilder& Attribute()
    {
        if (Class* attribute = AttributeClass<A>())
            m_Class->m_Attributes.push_back(attribute);
        return *this;
    }

    // An attribute with data: make returns a new instance carrying it.
    template <typename A>
    ClassBuilder& AttributeWith(AttributeFactory make)
    {
        if (Class* attribute = AttributeClass<A>())
        {
            m_Class->m_Attributes.push_back(attribute);
            m_Class->m_AttributeFactories.resize(m_Class->m_Attributes.size() - 1, nullptr);
            m_Class->m_AttributeFactories.push_back(make);
        }
        return *this;
    }

    // An instance field; M is the C++ member type (Ref<U>, a value type or a
    // primitive, void* for IntPtr).
    template <typename M, typename B>
    ClassBuilder& Field(const char* name, M B::*member, uint32_t flags = kFieldPublic)
    {
        static_assert(std::is_base_of_v<B, T>, "the field belongs to the class or one of its bases");
        M T::*own = member;
        int32_t offset = MemberOffset(own);
        if constexpr (!std::is_base_of_v<System::Object, T>)
            offset += static_cast<int32_t>(sizeof(System::Object)); // boxed form
        int64_t end = static_cast<int64_t>(offset) + static_cast<int64_t>(sizeof(M));
        if (offset < static_cast<int32_t>(sizeof(System::Object)) ||
            end > static_cast<int64_t>(m_Class->m_InstanceSize))
            ReportRegistrationError(m_Class, std::string("field ") + name + " at offset " + std::to_string(offset) +
                                                 " lies outside the instance of " +
                                                 std::to_string(m_Class->m_InstanceSize) + " bytes");
        m_LastField = AddField(m_Class, name, TypeOfParameter<M>(), flags & ~kFieldStatic, offset,
                               static_cast<uint32_t>(sizeof(M)), nullptr);
        return *this;
    }

    template <typename M>
    ClassBuilder& StaticField(const char* name, M* address, uint32_t flags = kFieldPublic)
    {
        m_LastField = AddField(m_Class, name, TypeOfParameter<M>(), flags | kFieldStatic, 0,
                               static_cast<uint32_t>(sizeof(M)), address);
        return *this;
    }

    template <typename A>
    ClassBuilder& FieldAttribute()
    {
        if (m_LastField == nullptr)
            ReportRegistrationError(m_Class, "FieldAttribute without a field");
        else if (Class* attribute = AttributeClass<A>())
            m_LastField->m_Attributes.push_back(attribute);
        return *this;
    }

    // A field attribute with data: make returns a new instance carrying it.
    template <typename A>
    ClassBuilder& FieldAttributeWith(AttributeFactory make)
    {
        if (m_LastField == nullptr)
            ReportRegistrationError(m_Class, "FieldAttributeWith without a field");
        else if (Class* attribute = AttributeClass<A>())
        {
            m_LastField->m_Attributes.push_back(attribute);
            m_LastField->m_AttributeFactories.resize(m_LastField->m_Attributes.size() - 1, nullptr);
            m_LastField->m_AttributeFactories.push_back(make);
        }
        return *this;
    }

    // An enum constant (a static literal field).
    template <typename E>
    ClassBuilder& EnumValue(const char* name, E value)
    {
        static_assert(std::is_enum_v<T> && std::is_same_v<E, T>, "EnumValue belongs to enum classes");
        m_LastField = AddField(m_Class, name, &m_Class->m_ByValueType, kFieldPublic | kFieldStatic | kFieldLiteral, 0,
                               static_cast<uint32_t>(sizeof(E)), nullptr);
        m_LastField->m_ConstantValue = static_cast<int64_t>(value);
        return *this;
    }

    template <auto F>
    ClassBuilder& Method(const char* name, uint32_t flags = kMethodPublic)
    {
        using Traits = FunctionTraits<decltype(F)>;
        if constexpr (!Traits::kStatic)
            static_assert(std::is_base_of_v<typename Traits::Class, T>,
                          "the method belongs to the class or one of its bases");
        else
            flags |= kMethodStatic;
        std::vector<Type*> parameters;
        AppendParameterTypes<typename Traits::Arguments>(
            parameters, std::make_index_sequence<std::tuple_size_v<typename Traits::Arguments>>{});
        DirectInvoker direct = MethodThunk<F>::kHasDirect ? &MethodThunk<F>::Direct : nullptr;
        m_LastMethod = AddMethod(m_Class, name, flags, std::move(parameters),
                                 TypeOfParameter<typename Traits::Return>(), &MethodThunk<F>::Invoke, direct);
        if constexpr (MethodThunk<F>::kHasProcedure)
            m_LastMethod->m_Procedure = &MethodThunk<F>::Procedure;
        return *this;
    }

    // An instantiation of a generic method, registered under the method's name.
    template <auto F>
    ClassBuilder& InflatedMethod(const char* name, uint32_t flags = kMethodPublic)
    {
        Method<F>(name, flags);
        m_LastMethod->m_IsInflated = true;
        return *this;
    }

    // The definition of a generic method: metadata only, never invoked.
    ClassBuilder& GenericMethodDefinition(const char* name, int32_t parameterCount, uint32_t flags = kMethodPublic)
    {
        std::vector<Type*> parameters(static_cast<size_t>(parameterCount), nullptr);
        m_LastMethod = AddMethod(m_Class, name, flags, std::move(parameters), nullptr, nullptr, nullptr);
        m_LastMethod->m_IsGenericDefinition = true;
        return *this;
    }

    template <typename A>
    ClassBuilder& MethodAttribute()
    {
        if (m_LastMethod == nullptr)
            ReportRegistrationError(m_Class, "MethodAttribute without a method");
        else if (Class* attribute = AttributeClass<A>())
            m_LastMethod->m_Attributes.push_back(attribute);
        return *this;
    }

    // A method attribute with data: make returns a new instance carrying it.
    template <typename A>
    ClassBuilder& MethodAttributeWith(AttributeFactory make)
    {
        if (m_LastMethod == nullptr)
            ReportRegistrationError(m_Class, "MethodAttributeWith without a method");
        else if (Class* attribute = AttributeClass<A>())
        {
            m_LastMethod->m_Attributes.push_back(attribute);
            m_LastMethod->m_AttributeFactories.resize(m_LastMethod->m_Attributes.size() - 1, nullptr);
            m_LastMethod->m_AttributeFactories.push_back(make);
        }
        return *this;
    }

    template <auto F>
    ClassBuilder& Constructor(uint32_t flags = kMethodPublic)
    {
        static_assert(!FunctionTraits<decltype(F)>::kStatic &&
                          std::is_void_v<typename FunctionTraits<decltype(F)>::Return>,
                      "a constructor is a member function returning void");
        return Method<F>(".ctor", flags | kMethodSpecialName | kMethodRTSpecialName);
    }

    template <auto F>
    ClassBuilder& StaticConstructor()
    {
        static_assert(std::is_same_v<decltype(F), void (*)()>, "a static constructor is a void() function");
        m_Class->m_StaticConstructor = F;
        return Method<F>(".cctor", kMethodPrivate | kMethodSpecialName | kMethodRTSpecialName);
    }

    // Finalize runs on the main thread when the finaliser queue is drained,
    // after the collector found the object unreachable.
    template <auto F>
    ClassBuilder& Finalizer()
    {
        Method<F>("Finalize", kMethodFamily | kMethodVirtual);
        m_Class->m_Finalizer = m_LastMethod;
        return *this;
    }

    // Registers F under its name unless the class registered that name itself;
    // only for a method the class declares (inherited ones belong to the base).
    template <auto F>
    void AutoMessageMethod(const char* name)
    {
        if constexpr (std::is_member_function_pointer_v<decltype(F)>)
        {
            if constexpr (std::is_same_v<typename FunctionTraits<decltype(F)>::Class, T>)
            {
                for (const ambrel::Method* method : m_Class->m_Methods)
                {
                    if (method->m_Name == name)
                        return;
                }
                Method<F>(name, kMethodPrivate);
            }
        }
    }

    void Finish()
    {
        if constexpr (std::is_base_of_v<System::Object, T>)
        {
#define AMBREL_AUTO_MESSAGE_METHOD(name)                                                                               \
    if constexpr (requires { &T::name; })                                                                              \
        AutoMessageMethod<&T::name>(#name);
            AMBREL_MESSAGE_METHOD_NAMES(AMBREL_AUTO_MESSAGE_METHOD)
#undef AMBREL_AUTO_MESSAGE_METHOD
        }
        if (m_Class->m_Parent == nullptr && !m_ParentGiven && !m_Class->m_IsInterface &&
            !std::is_same_v<T, System::Object>)
        {
            if constexpr (std::is_void_v<T>)
                m_Class->m_Parent = ClassOf<System::ValueType>();
            else if constexpr (std::is_enum_v<T>)
                m_Class->m_Parent = ClassOf<System::Enum>();
            else if constexpr (!std::is_base_of_v<System::Object, T> && !ScriptInterface<T>)
                m_Class->m_Parent = ClassOf<System::ValueType>();
            else
                m_Class->m_Parent = ClassOf<System::Object>();
        }
        if constexpr (std::is_enum_v<T>)
        {
            using Underlying = std::underlying_type_t<T>;
            m_Class->m_ElementClass = ClassOf<Underlying>();
            if (m_Class->m_ElementClass != nullptr)
                AddField(m_Class, "value__", &m_Class->m_ElementClass->m_ByValueType,
                         kFieldPublic | kFieldSpecialName | kFieldRTSpecialName,
                         static_cast<int32_t>(sizeof(System::Object)), static_cast<uint32_t>(sizeof(Underlying)),
                         nullptr);
        }
        FinishClass(m_Class);
    }

private:
    template <typename A>
    Class* AttributeClass()
    {
        Class* attribute = ClassOf<A>();
        if (attribute == nullptr)
            ReportRegistrationError(m_Class, "its attribute " + CppTypeName(typeid(A).name()) +
                                                 " is not registered in a loaded script image");
        return attribute;
    }

    Class* m_Class;
    ambrel::Field* m_LastField = nullptr;
    ambrel::Method* m_LastMethod = nullptr;
    bool m_ParentGiven = false;
};

// Registration of a member under its own name (see the banner).
#define VELTO_FIELD(Class, member, ...) Field(#member, &Class::member __VA_OPT__(, ) __VA_ARGS__)
#define VELTO_METHOD(Class, member, ...) template Method<&Class::member>(#member __VA_OPT__(, ) __VA_ARGS__)

template <typename T>
void DescribeRegisteredClass(Class* klass)
{
    ClassBuilder<T> builder(klass);
    if (klass->m_DescribeUser != nullptr)
        reinterpret_cast<DescribeClassFunction<T>>(const_cast<void*>(klass->m_DescribeUser))(builder);
    else if constexpr (requires { T::DescribeClass(builder); })
        T::DescribeClass(builder);
    builder.Finish();
}

class ImageBuilder
{
public:
    explicit ImageBuilder(Image* image)
        : m_Image(image)
    {
    }

    Image* GetImage() const { return m_Image; }

    template <typename T>
    Class* Add(const char* nameSpace, const char* name, DescribeClassFunction<T> describe = nullptr)
    {
        Class* klass = NewBoundClass<T>(nameSpace, name);
        klass->m_DescribeUser = reinterpret_cast<const void*>(describe);
        return klass;
    }

    // A primitive type of the class library: its element type code is fixed.
    template <typename T>
    Class* AddPrimitive(const char* nameSpace, const char* name, TypeCode code)
    {
        Class* klass = NewBoundClass<T>(nameSpace, name);
        klass->m_IsPrimitive = true;
        klass->m_ByValueType.code = code;
        klass->m_ByRefType.code = code;
        if constexpr (!std::is_void_v<T>)
            klass->m_PointerFree = code != kTypeI && code != kTypeU;
        return klass;
    }

    // A class nested in an earlier class of the same image ("Outer/Inner").
    template <typename T, typename Outer>
    Class* AddNested(const char* name, DescribeClassFunction<T> describe = nullptr)
    {
        Class* outer = ClassOf<Outer>();
        Class* klass = Add<T>("", name, describe);
        if (outer != nullptr)
        {
            klass->m_DeclaringClass = outer;
            outer->m_NestedTypes.push_back(klass);
        }
        return klass;
    }

    // The definition of a generic type ("List`1"); its instances register
    // themselves when first used from C++.
    Class* AddGenericDefinition(const char* nameSpace, const char* name, int32_t arity, bool valueType);

private:
    template <typename T>
    Class* NewBoundClass(const char* nameSpace, const char* name)
    {
        Class* klass = NewClassRecord(m_Image, nameSpace, name);
        m_Image->m_Classes.push_back(klass);
        SetUpClassRecord<T>(klass);
        klass->m_Describe = &DescribeRegisteredClass<T>;
        ClassBinding<T>::s_Pending = klass;
        PublishWhenUnlocked(&ClassBinding<T>::s_Published, klass);
        return klass;
    }

    Image* m_Image;
};

template <typename T>
void AppendGenericArguments(Class* klass, TypeList<>)
{
    (void)klass;
}
template <typename T, typename First, typename... Rest>
void AppendGenericArguments(Class* klass, TypeList<First, Rest...>)
{
    klass->m_GenericArguments.push_back(ClassOf<First>());
    AppendGenericArguments<T>(klass, TypeList<Rest...>{});
}

template <typename T>
Class* RegisterGenericInstance()
{
    Class* definition = FindGenericDefinition(T::kGenericImage, T::kGenericNamespace, T::kGenericName);
    if (definition == nullptr)
        return nullptr;
    Class* klass = NewClassRecord(definition->m_Image, definition->m_Namespace.c_str(), definition->m_Name.c_str());
    klass->m_GenericDefinition = definition;
    klass->m_Flags |= definition->m_Flags;
    SetUpClassRecord<T>(klass);
    klass->m_Describe = &DescribeRegisteredClass<T>;
    ClassBinding<T>::s_Pending = klass;
    AppendGenericArguments<T>(klass, typename T::GenericArguments{});
    EnsureDescribed(klass);
    PublishWhenUnlocked(&ClassBinding<T>::s_Published, klass);
    return klass;
}
} // namespace ambrel
#pragma GCC diagnostic pop
