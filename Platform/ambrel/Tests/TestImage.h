#pragma once
// The script image "AmbrelTests.dll": small script classes that exercise the
// runtime's layouts, invocation, exceptions, static constructors and finalisers.
#include <atomic>
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Platform/corlib/List.h"

namespace Tests
{
class MarkerAttribute : public System::Attribute
{
};

class IGreeter
{
public:
    static constexpr bool kScriptInterface = true;
    virtual int32_t Greet() = 0;
};

struct Vector3
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float Sum() const { return x + y + z; }
};

enum class Mode : int32_t
{
    kIdle = 0,
    kRunning = 3,
};

class Base : public System::Object
{
public:
    void Ctor() { m_Constructed = 1; }
    int32_t Greet() { return 1; }
    virtual int32_t Describe() { return 10; }
    int32_t Add(int32_t a, int32_t b) { return a + b; }
    static int32_t Twice(int32_t value) { return value * 2; }
    Ref<System::String> Echo(Ref<System::String> text) { return text; }
    void Store(float value) { m_Value = value; }
    bool Lookup(int32_t key, int32_t& value)
    {
        value = key * 100;
        return key > 0;
    }
    float Length(Vector3 vector) { return vector.Sum(); }
    Vector3 MakeVector(float value) { return Vector3{value, value, value}; }
    void Fail(Ref<System::String> message);

    int32_t m_Constructed = 0;
    float m_Value = 0.0f;
    Ref<System::Object> m_Other;
};

class Derived : public Base, public IGreeter
{
public:
    int32_t Greet() override { return 2; }
    int32_t Describe() override { return 20; }
    void Tick() { ++m_Ticks; }
    Ref<System::Object> Self() { return this; }

    int32_t m_Ticks = 0;
};

class Wrapper : public ambrel::EngineObjectWrapper
{
public:
    int32_t m_InstanceID = 0;
};

class Outer : public System::Object
{
public:
    class Inner : public System::Object
    {
    };
};

class Payload : public System::Object
{
public:
    int64_t m_Pattern = 0;
};

class Holder : public System::Object
{
public:
    Ref<System::Collections::Generic::List<Payload>> m_Items;
};

class StaticCounter : public System::Object
{
public:
    static void StaticConstructor();
    static inline std::atomic<int32_t> s_Runs{0};
    static inline int32_t s_Value = 0;
    static inline std::atomic<bool> s_Entered{false};
    static inline std::atomic<bool> s_Release{false};
};

// Two classes whose static constructors each need the other's: run at once on
// two threads, each waits for the other's constructor.
class MutualStaticA : public System::Object
{
public:
    static void StaticConstructor();
    static inline std::atomic<bool> s_Entered{false};
    static inline std::atomic<int32_t> s_Runs{0};
};

class MutualStaticB : public System::Object
{
public:
    static void StaticConstructor();
    static inline std::atomic<bool> s_Entered{false};
    static inline std::atomic<int32_t> s_Runs{0};
};

// A static constructor that allocates; first run only by one test.
class AllocatingStatic : public System::Object
{
public:
    static void StaticConstructor();
    static inline std::atomic<int32_t> s_Runs{0};
};

class ThrowingStatic : public System::Object
{
public:
    static void StaticConstructor();
};

class ThrowingConstructor : public System::Object
{
public:
    void Ctor();
    int32_t m_Mark = 7;
};

class Finalizable : public System::Object
{
public:
    void Finalize();
    // A pattern derived from the object's address; the finaliser checks it
    // when it was set.
    static int64_t PatternOf(const void* object)
    {
        return static_cast<int64_t>(reinterpret_cast<uintptr_t>(object) * 0x9E3779B97F4A7C15ull);
    }
    static inline std::atomic<int32_t> s_Finalized{0};
    static inline std::atomic<int32_t> s_BrokenPatterns{0};
    static inline std::atomic<bool> s_OffMainThread{false};
    int64_t m_Pattern = 0;
};

class Generics : public System::Object
{
public:
    int32_t Pick() { return 1; }
};

class PointerFree : public System::Object
{
public:
    int32_t m_A = 0;
    int32_t m_B = 0;
    double m_C = 0.0;
};

class Statics : public System::Object
{
public:
    static inline Ref<Payload> s_Kept;
    static inline int32_t s_Number = 0;
};

// Registers "AmbrelTests.dll" (once) and loads it.
ambrel::Image* TestImage();
ambrel::Class* TestClass(const char* nameSpace, const char* name);
} // namespace Tests
