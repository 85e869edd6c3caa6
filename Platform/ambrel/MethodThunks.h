#pragma once
// Invocation thunks generated from C++ signatures. For a function or member
// function F, MethodThunk<F>::Invoke unpacks the void** arguments of
// RuntimeApiInvoke (objects for reference parameters, addresses for value and
// by-reference parameters), calls F and boxes a value result; Direct is the
// no-argument fast path for results that need no boxing.
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include "Platform/ambrel/ClassBinding.h"
#include "Platform/ambrel/ManagedObject.h"

// An image registers every member its classes declare, the deprecated ones
// too (scripts written against the older names still call them): taking their
// addresses here is that registration, not a use the deprecation warns about.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace ambrel
{
template <typename F>
struct FunctionTraits;

template <typename R, typename... A>
struct FunctionTraits<R (*)(A...)>
{
    using Return = R;
    using Class = void;
    using Arguments = std::tuple<A...>;
    static constexpr bool kStatic = true;
};
template <typename R, typename... A>
struct FunctionTraits<R (*)(A...) noexcept> : FunctionTraits<R (*)(A...)>
{
};
template <typename C, typename R, typename... A>
struct FunctionTraits<R (C::*)(A...)>
{
    using Return = R;
    using Class = C;
    using Arguments = std::tuple<A...>;
    static constexpr bool kStatic = false;
};
template <typename C, typename R, typename... A>
struct FunctionTraits<R (C::*)(A...) const> : FunctionTraits<R (C::*)(A...)>
{
};
template <typename C, typename R, typename... A>
struct FunctionTraits<R (C::*)(A...) noexcept> : FunctionTraits<R (C::*)(A...)>
{
};
template <typename C, typename R, typename... A>
struct FunctionTraits<R (C::*)(A...) const noexcept> : FunctionTraits<R (C::*)(A...)>
{
};

template <typename U>
U* PointerFromObject(void* object)
{
    if constexpr (ScriptInterface<U>)
        return static_cast<U*>(InterfaceSubobject(static_cast<System::Object*>(object), ClassOf<U>()));
    else
        return static_cast<U*>(static_cast<System::Object*>(object));
}

template <typename U>
System::Object* ObjectFromPointer(U* pointer)
{
    if constexpr (ScriptInterface<U>)
        return static_cast<System::Object*>(const_cast<void*>(ObjectAddress(pointer)));
    else
        return static_cast<System::Object*>(pointer);
}

template <typename P>
struct ParameterKind
{
    using Bare = std::remove_cv_t<std::remove_reference_t<P>>;
    static constexpr bool kByRef = std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>;
    static constexpr bool kRef = IsRef<Bare>::value;
    static constexpr bool kPointer =
        std::is_pointer_v<Bare> && IsScriptReferenceType<std::remove_cv_t<std::remove_pointer_t<Bare>>>::value;
};

// Unpacks one argument slot.
template <typename P>
decltype(auto) ArgumentFrom(void* slot)
{
    using K = ParameterKind<P>;
    using Bare = typename K::Bare;
    if constexpr (K::kByRef)
    {
        return *static_cast<Bare*>(slot);
    }
    else if constexpr (K::kRef)
    {
        return Bare::FromObject(static_cast<System::Object*>(slot));
    }
    else if constexpr (K::kPointer)
    {
        return PointerFromObject<std::remove_cv_t<std::remove_pointer_t<Bare>>>(slot);
    }
    else
    {
        return static_cast<const Bare&>(*static_cast<Bare*>(slot));
    }
}

// Turns a result into what RuntimeApiInvoke answers.
template <typename R>
System::Object* ResultToObject(R&& result)
{
    using Bare = std::remove_cv_t<std::remove_reference_t<R>>;
    if constexpr (IsRef<Bare>::value)
        return result.GetObject();
    else if constexpr (std::is_pointer_v<Bare> &&
                       IsScriptReferenceType<std::remove_cv_t<std::remove_pointer_t<Bare>>>::value)
        return ObjectFromPointer(result);
    else
        return BoxValue(ClassOf<Bare>(), &result);
}

template <typename R>
constexpr bool kResultNeedsNoBox =
    std::is_void_v<R> || IsRef<std::remove_cv_t<std::remove_reference_t<R>>>::value ||
    (std::is_pointer_v<std::remove_cv_t<std::remove_reference_t<R>>> &&
     IsScriptReferenceType<
         std::remove_cv_t<std::remove_pointer_t<std::remove_cv_t<std::remove_reference_t<R>>>>>::value);

// The receiver of a member function: the object for classes, the value's
// address for value types.
template <typename C>
C* ReceiverFrom(void* self)
{
    if (self == nullptr)
        RaiseNullReference();
    if constexpr (std::is_base_of_v<System::Object, C> || ScriptInterface<C>)
        return PointerFromObject<C>(self);
    else
        return static_cast<C*>(self);
}

template <auto F>
struct MethodThunk
{
    using Traits = FunctionTraits<decltype(F)>;
    using R = typename Traits::Return;
    using Args = typename Traits::Arguments;
    static constexpr size_t kArity = std::tuple_size_v<Args>;

    template <size_t... I>
    static System::Object* Call(void* self, void** args, std::index_sequence<I...>)
    {
        if constexpr (Traits::kStatic)
        {
            if constexpr (std::is_void_v<R>)
            {
                F(ArgumentFrom<std::tuple_element_t<I, Args>>(args[I])...);
                return nullptr;
            }
            else
            {
                return ResultToObject<R>(F(ArgumentFrom<std::tuple_element_t<I, Args>>(args[I])...));
            }
        }
        else
        {
            auto* receiver = ReceiverFrom<typename Traits::Class>(self);
            if constexpr (std::is_void_v<R>)
            {
                (receiver->*F)(ArgumentFrom<std::tuple_element_t<I, Args>>(args[I])...);
                return nullptr;
            }
            else
            {
                return ResultToObject<R>((receiver->*F)(ArgumentFrom<std::tuple_element_t<I, Args>>(args[I])...));
            }
        }
    }

    static System::Object* Invoke(const Method*, void* self, void** args)
    {
        return Call(self, args, std::make_index_sequence<kArity>{});
    }

    static constexpr bool kHasDirect = kArity == 0 && kResultNeedsNoBox<R>;

    static System::Object* Direct(void* self)
    {
        if constexpr (kHasDirect)
            return Call(self, nullptr, std::index_sequence<>{});
        else
            return nullptr;
    }

    static constexpr bool kHasProcedure = kHasDirect && std::is_void_v<R> && !Traits::kStatic;

    static void Procedure(void* self)
    {
        if constexpr (kHasProcedure)
            Call(self, nullptr, std::index_sequence<>{});
    }
};

// The descriptor of a parameter or result type.
template <typename P>
Type* TypeOfParameter()
{
    using K = ParameterKind<P>;
    using Bare = typename K::Bare;
    Class* klass = ClassOf<Bare>();
    if (klass == nullptr)
        return nullptr;
    return K::kByRef ? &klass->m_ByRefType : &klass->m_ByValueType;
}

template <typename Tuple, size_t... I>
void AppendParameterTypes(std::vector<Type*>& out, std::index_sequence<I...>)
{
    (out.push_back(TypeOfParameter<std::tuple_element_t<I, Tuple>>()), ...);
}
} // namespace ambrel
#pragma GCC diagnostic pop
