#pragma once
// Script-side C++: what script classes use to create objects, test and cast
// them, raise and catch exceptions, reach statics and call internal calls.
//
//     Ref<Tower> tower = New<Tower>();            // allocate, then Ctor()
//     Ref<Enemy> enemy = As<Enemy>(target);       // null when not an Enemy
//     Raise<System::InvalidOperationException>("no path");
//     static InternalCall<float(VeltoEngine::Camera*)> s_GetDepth("VeltoEngine.Camera::get_depth()");
//
// The rules of script code, each checked where it can be:
// - References live in Ref<T> locals, fields, arrays, managed containers,
//   coroutine frames and delegates, never in std:: containers, std::function,
//   thread_local or engine memory (debug builds stop at such a store).
// - Closures are delegates made with FromLambda, never std::function.
// - Statics are read through Statics<T>() or after EnsureStatics<T>(), so the
//   static constructor has run.
// - Members are registered with VELTO_FIELD and VELTO_METHOD; message methods
//   (Update, OnEnable, ...) register themselves.
// - Natives are registered with ambrel::AddInternalCall, which records their
//   signature.
//
// A game script written this way (compiled by the runtime's tests as written):
//
// ---- example ----
//     namespace Game
//     {
//     // Announces waves; other scripts subscribe to the event.
//     class WaveSpawner : public System::Object
//     {
//     public:
//         struct StaticFields
//         {
//             Ref<System::Action<int32_t>> m_WaveStarted;
//         };
//         static inline StaticFields s_Statics;
//
//         static void StartWave(int32_t wave)
//         {
//             Ref<System::Action<int32_t>> handlers = Statics<WaveSpawner>().m_WaveStarted;
//             if (handlers)
//                 handlers->Invoke(wave);
//         }
//
//         static void DescribeClass(ambrel::ClassBuilder<WaveSpawner>& c)
//         {
//             c.StaticField("WaveStarted", &s_Statics.m_WaveStarted, ambrel::kFieldPublic);
//         }
//     };
//
//     class Tower : public VeltoEngine::MonoBehaviour
//     {
//     public:
//         // Serialized fields.
//         float m_Range = 0.0f;
//         int32_t m_Level = 0;
//         bool m_Loaded = false;
//         // Not serialized: the handler this tower subscribed.
//         Ref<System::Action<int32_t>> m_OnWave;
//
//         // A static table, filled once by the static constructor.
//         struct StaticFields
//         {
//             Ref<Array<float>> m_RangeByLevel;
//         };
//         static inline StaticFields s_Statics;
//         static void StaticConstructor()
//         {
//             s_Statics.m_RangeByLevel = Array<float>::New(3);
//             for (int32_t level = 0; level < 3; ++level)
//                 (*s_Statics.m_RangeByLevel)[level] = 4.0f + 2.0f * static_cast<float>(level);
//         }
//
//         // Message methods: registered because the class declares them.
//         void Awake() { m_Range = (*Statics<Tower>().m_RangeByLevel)[m_Level]; }
//         void OnEnable()
//         {
//             Ref<Tower> self = this; // captured into collected memory, kept alive by the delegate
//             m_OnWave = System::Action<int32_t>::FromLambda([self](int32_t wave) {
//                 self->m_Level = wave % 3;
//                 self->m_Range = (*Statics<Tower>().m_RangeByLevel)[self->m_Level];
//             });
//             auto& spawner = Statics<WaveSpawner>();
//             spawner.m_WaveStarted = System::Delegate::Combine(spawner.m_WaveStarted, m_OnWave);
//         }
//         void OnDisable()
//         {
//             auto& spawner = Statics<WaveSpawner>();
//             spawner.m_WaveStarted = System::Delegate::Remove(spawner.m_WaveStarted, m_OnWave);
//         }
//
//         // A coroutine: its frame, locals included, lives on the collected heap.
//         Ref<System::Collections::IEnumerator> Reload()
//         {
//             m_Loaded = false;
//             co_yield nullptr;
//             m_Loaded = true;
//         }
//
//         static void DescribeClass(ambrel::ClassBuilder<Tower>& c)
//         {
//             c.Parent<VeltoEngine::MonoBehaviour>()
//                 .VELTO_FIELD(Tower, m_Range, ambrel::kFieldPrivate)
//                 .FieldAttribute<VeltoEngine::SerializeField>()
//                 .VELTO_FIELD(Tower, m_Level)
//                 .VELTO_FIELD(Tower, m_Loaded)
//                 .VELTO_FIELD(Tower, m_OnWave, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
//                 .StaticField("s_RangeByLevel", &s_Statics.m_RangeByLevel, ambrel::kFieldPrivate)
//                 .StaticConstructor<&Tower::StaticConstructor>()
//                 .VELTO_METHOD(Tower, Reload);
//         }
//     };
//
//     void DescribeGameImage(ambrel::ImageBuilder& image)
//     {
//         image.Add<WaveSpawner>("Game", "WaveSpawner");
//         image.Add<Tower>("Game", "Tower");
//     }
//     } // namespace Game
// ---- end of example ----
#include <atomic>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "Platform/ambrel/ClassBinding.h"
#include "Platform/ambrel/ManagedException.h"
#include "Platform/ambrel/ManagedObject.h"
#include "Platform/ambrel/MethodThunks.h"
#include "Platform/ambrel/RuntimeApi.h"

// Allocates an instance of T (running T's static constructor first, then the
// C++ default constructor) and runs its script constructor Ctor(args...) when
// it has one. Raises the static constructor's exception, OutOfMemoryException,
// or whatever Ctor raises.
template <typename T, typename... Args>
Ref<T> New(Args&&... args)
{
    static_assert(std::is_base_of_v<System::Object, T>, "New creates script objects");
    T* object = static_cast<T*>(ambrel::AllocateObject(ambrel::ClassOf<T>()));
    if constexpr (sizeof...(Args) > 0)
        object->Ctor(std::forward<Args>(args)...);
    else if constexpr (requires { object->Ctor(); })
        object->Ctor();
    return Ref<T>(object);
}

// The object as a T, or null when it is null or not a T (interfaces included).
template <typename T, typename U>
Ref<T> As(const Ref<U>& reference)
{
    System::Object* object = reference.GetObject();
    if (!ambrel::IsInstanceOf(object, ambrel::ClassOf<T>()))
        return nullptr;
    return Ref<T>::FromObject(object);
}

// The object as a T; null stays null; raises InvalidCastException otherwise.
template <typename T, typename U>
Ref<T> Cast(const Ref<U>& reference)
{
    System::Object* object = reference.GetObject();
    if (object == nullptr)
        return nullptr;
    if (!ambrel::IsInstanceOf(object, ambrel::ClassOf<T>()))
        ambrel::RaiseInvalidCast(object->GetClass(), ambrel::ClassOf<T>());
    return Ref<T>::FromObject(object);
}

template <typename T, typename U>
bool Is(const Ref<U>& reference)
{
    return ambrel::IsInstanceOf(reference.GetObject(), ambrel::ClassOf<T>());
}

template <typename T>
void Raise(const char* message)
{
    ambrel::Throw(New<T>(Ref<System::String>(System::String::New(message))).Get());
}

// The type object of T (typeof(T)).
template <typename T>
Ref<System::Type> TypeOf()
{
    ambrel::Class* klass = ambrel::ClassOf<T>();
    return static_cast<System::Type*>(RuntimeApiTypeGetObject(&klass->m_ByValueType));
}

namespace ambrel
{
void AddTypedInternalCall(const char* name, const void* function, const std::type_info& signature);
// The native registered under the name (exact, then cut before "("); raises
// MissingMethodException with the full name when there is none, and with both
// signatures when the native was registered under another one.
const void* ResolveTypedInternalCall(const char* name, const std::type_info& signature);
// The readable form of a function type ("float (VeltoEngine::Camera*)").
std::string SignatureText(const std::type_info& signature);

// Registers a native under a name together with its C++ signature; an
// InternalCall whose signature differs refuses to bind to it. A later
// registration of the same name replaces this one for calls not yet bound.
template <typename R, typename... A>
void AddInternalCall(const char* name, R (*function)(A...))
{
    AddTypedInternalCall(name, reinterpret_cast<const void*>(function), typeid(R(A...)));
}
template <typename R, typename... A>
void AddInternalCall(const char* name, R (*function)(A...) noexcept)
{
    AddTypedInternalCall(name, reinterpret_cast<const void*>(function), typeid(R(A...)));
}
} // namespace ambrel

// An internal call bound by name on first use. Keep one per call site as a
// static: it is constant-initialised and caches the native once resolved. A
// name that no native is registered under raises MissingMethodException on
// every call (the miss is not remembered); so does a native registered with
// AddInternalCall under another signature, and it is never called.
//
// The binding slot is atomic: two threads binding at once both look the name
// up and store the same address.
template <typename Signature>
class InternalCall;

template <typename R, typename... A>
class InternalCall<R(A...)>
{
public:
    using Function = R (*)(A...);

    constexpr explicit InternalCall(const char* name)
        : m_Name(name)
        , m_Function(nullptr)
    {
    }

    R operator()(A... args)
    {
        Function function = m_Function.load(std::memory_order_acquire);
        if (function == nullptr)
        {
            function = reinterpret_cast<Function>(
                const_cast<void*>(ambrel::ResolveTypedInternalCall(m_Name, typeid(R(A...)))));
            m_Function.store(function, std::memory_order_release);
        }
        return function(args...);
    }

    const char* Name() const { return m_Name; }

private:
    const char* m_Name;
    std::atomic<Function> m_Function;
};

// Statics. The runtime runs a class's static constructor before it allocates
// an instance, invokes a method through metadata or reads a static field
// through metadata, but C++ that reads Foo::s_Table or calls Foo::Bar()
// directly bypasses it. Script code therefore reaches statics only through
// these accessors:
//
//     class Tower : public VeltoEngine::MonoBehaviour
//     {
//         // No member initialisers: statics start zeroed and the static
//         // constructor fills them.
//         struct StaticFields { Ref<Array<float>> m_RangeByLevel; int32_t m_Levels; };
//         static inline StaticFields s_Statics; // read through Statics<Tower>()
//         static void StaticConstructor();
//     };
//     float range = (*Statics<Tower>().m_RangeByLevel)[level];
//     EnsureStatics<Pathfinder>(); Pathfinder::Reset();
//
// The static constructor runs once (racing threads wait for the first); when it
// fails, every later access raises its exception again. A warm class costs one
// atomic load beyond the plain read.
namespace ambrel
{
void EnsureClassInitializedSlow(Class* klass);
[[noreturn]] void RaiseUnregisteredStatics(const char* mangledName);
} // namespace ambrel

namespace ambrel
{
// Set once T's static constructor has finished (for good: a finished class
// never runs it again), so that a warm access is one load and a branch.
template <typename T>
struct StaticsReady
{
    static inline std::atomic<bool> s_Ready{false};
};

template <typename T>
[[gnu::noinline]] void EnsureStaticsSlow()
{
    Class* klass = ClassOf<T>();
    if (klass == nullptr)
        RaiseUnregisteredStatics(typeid(T).name());
    if (klass->m_StaticState.load(std::memory_order_acquire) != StaticState::kDone)
        EnsureClassInitializedSlow(klass); // raises when the constructor failed
    StaticsReady<T>::s_Ready.store(true, std::memory_order_release);
}
} // namespace ambrel

template <typename T>
void EnsureStatics()
{
    if (!ambrel::StaticsReady<T>::s_Ready.load(std::memory_order_acquire)) [[unlikely]]
        ambrel::EnsureStaticsSlow<T>();
}

template <typename T>
auto& Statics()
{
    static_assert(
        requires { T::s_Statics; }, "Statics<T>() reads T::s_Statics; use EnsureStatics<T>() otherwise");
    EnsureStatics<T>();
    return T::s_Statics;
}

// Catching script exceptions by class:
//
//     Try([&] { path = FindPath(start, goal); },
//         Catch<System::InvalidOperationException>([&](Ref<System::InvalidOperationException> e) { ... }),
//         Catch<System::Exception>([&] { path = nullptr; }));
//
// The body runs at once; a script exception is matched against the clauses in
// order (a clause for a class also takes its derived classes), and the first
// match runs with the exception, which stays pinned while its handler runs. An
// exception no clause takes, and any C++ exception, goes on unchanged (with its
// stack trace). A handler may re-raise with `throw;`. With a non-void body
// every handler answers the same type, the value of the whole Try.
template <typename E, typename H>
struct CatchClause
{
    static_assert(std::is_base_of_v<System::Exception, E>, "Catch takes a script exception class");
    H handler;
};

template <typename E, typename H>
CatchClause<E, std::decay_t<H>> Catch(H&& handler)
{
    return CatchClause<E, std::decay_t<H>>{std::forward<H>(handler)};
}

namespace ambrel
{
template <typename R, typename E, typename H>
bool RunMatchingClause(const ManagedExceptionThrow& thrown, CatchClause<E, H>& clause, R* result)
{
    E* exception = thrown.As<E>();
    if (exception == nullptr)
        return false;
    auto call = [&]() -> decltype(auto)
    {
        if constexpr (std::is_invocable_v<H&, Ref<E>>)
            return clause.handler(Ref<E>(exception));
        else
            return clause.handler();
    };
    if constexpr (std::is_void_v<R>)
        call();
    else
        *result = call();
    return true;
}
} // namespace ambrel

template <typename Body, typename... Clauses>
auto Try(Body&& body, Clauses&&... clauses) -> std::invoke_result_t<Body&>
{
    using R = std::invoke_result_t<Body&>;
    try
    {
        return body();
    }
    catch (const ambrel::ManagedExceptionThrow& thrown)
    {
        if constexpr (std::is_void_v<R>)
        {
            if (!(ambrel::RunMatchingClause<void>(thrown, clauses, nullptr) || ...))
                throw;
        }
        else
        {
            R result{};
            if (!(ambrel::RunMatchingClause<R>(thrown, clauses, &result) || ...))
                throw;
            return result;
        }
    }
}
