#include "Platform/ambrel/Tests/TestImage.h"

#include "Platform/corlib/Exceptions.h"
#include "Runtime/core/Threads/ThreadIdentity.h"

namespace Tests
{
int g_UnwoundFrames = 0;

namespace
{
struct FrameGuard
{
    ~FrameGuard() { ++g_UnwoundFrames; }
};

__attribute__((noinline)) void ThirdFrame(Ref<System::String> message)
{
    FrameGuard guard;
    ambrel::Throw(New<System::InvalidOperationException>(message).Get());
}

__attribute__((noinline)) void SecondFrame(Ref<System::String> message)
{
    FrameGuard guard;
    ThirdFrame(message);
}

__attribute__((noinline)) void FirstFrame(Ref<System::String> message)
{
    FrameGuard guard;
    SecondFrame(message);
}

void DescribeBase(ambrel::ClassBuilder<Base>& c)
{
    c.Field("m_Constructed", &Base::m_Constructed)
        .Field("m_Value", &Base::m_Value)
        .FieldAttribute<MarkerAttribute>()
        .Field("m_Other", &Base::m_Other)
        .Constructor<&Base::Ctor>()
        .Method<&Base::Greet>("Greet")
        .Method<&Base::Describe>("Describe", ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .Method<&Base::Add>("Add")
        .Method<&Base::Twice>("Twice")
        .Method<&Base::Echo>("Echo")
        .Method<&Base::Store>("Store")
        .Method<&Base::Lookup>("Lookup")
        .Method<&Base::Length>("Length")
        .Method<&Base::MakeVector>("MakeVector")
        .Method<&Base::Fail>("Fail");
}

void DescribeDerived(ambrel::ClassBuilder<Derived>& c)
{
    c.Parent<Base>()
        .Implements<IGreeter>()
        .Attribute<MarkerAttribute>()
        .Field("m_Ticks", &Derived::m_Ticks)
        .Method<&Derived::Greet>("Greet", ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .Method<&Derived::Describe>("Describe", ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .Method<&Derived::Tick>("Tick")
        .Method<&Derived::Self>("Self");
}

void DescribeGreeter(ambrel::ClassBuilder<IGreeter>& c)
{
    c.Method<&IGreeter::Greet>("Greet", ambrel::kMethodPublic | ambrel::kMethodVirtual | ambrel::kMethodAbstract);
}

void DescribeVector(ambrel::ClassBuilder<Vector3>& c)
{
    c.Field("x", &Vector3::x).Field("y", &Vector3::y).Field("z", &Vector3::z).Method<&Vector3::Sum>("Sum");
}

void DescribeMode(ambrel::ClassBuilder<Mode>& c)
{
    c.EnumValue("Idle", Mode::kIdle).EnumValue("Running", Mode::kRunning);
}

void DescribeWrapper(ambrel::ClassBuilder<Wrapper>& c)
{
    c.Field("m_CachedPtr", &Wrapper::m_CachedPtr).Field("m_InstanceID", &Wrapper::m_InstanceID);
}

void DescribePayload(ambrel::ClassBuilder<Payload>& c)
{
    c.Field("m_Pattern", &Payload::m_Pattern);
}

void DescribeHolder(ambrel::ClassBuilder<Holder>& c)
{
    c.Field("m_Items", &Holder::m_Items);
}

void DescribeStaticCounter(ambrel::ClassBuilder<StaticCounter>& c)
{
    c.StaticConstructor<&StaticCounter::StaticConstructor>();
}

void DescribeMutualStaticA(ambrel::ClassBuilder<MutualStaticA>& c)
{
    c.StaticConstructor<&MutualStaticA::StaticConstructor>();
}

void DescribeMutualStaticB(ambrel::ClassBuilder<MutualStaticB>& c)
{
    c.StaticConstructor<&MutualStaticB::StaticConstructor>();
}

void DescribeAllocatingStatic(ambrel::ClassBuilder<AllocatingStatic>& c)
{
    c.StaticConstructor<&AllocatingStatic::StaticConstructor>();
}

void DescribeThrowingStatic(ambrel::ClassBuilder<ThrowingStatic>& c)
{
    c.StaticConstructor<&ThrowingStatic::StaticConstructor>();
}

void DescribeThrowingConstructor(ambrel::ClassBuilder<ThrowingConstructor>& c)
{
    c.Field("m_Mark", &ThrowingConstructor::m_Mark).Constructor<&ThrowingConstructor::Ctor>();
}

void DescribeFinalizable(ambrel::ClassBuilder<Finalizable>& c)
{
    c.Field("m_Pattern", &Finalizable::m_Pattern).Finalizer<&Finalizable::Finalize>();
}

void DescribeGenerics(ambrel::ClassBuilder<Generics>& c)
{
    c.GenericMethodDefinition("Pick", 0).Method<&Generics::Pick>("Pick");
}

void DescribePointerFree(ambrel::ClassBuilder<PointerFree>& c)
{
    c.Field("m_A", &PointerFree::m_A).Field("m_B", &PointerFree::m_B).Field("m_C", &PointerFree::m_C);
}

void DescribeStatics(ambrel::ClassBuilder<Statics>& c)
{
    c.StaticField("s_Kept", &Statics::s_Kept).StaticField("s_Number", &Statics::s_Number);
}

void DescribeTestImage(ambrel::ImageBuilder& image)
{
    image.Add<MarkerAttribute>("Tests", "MarkerAttribute",
                               [](ambrel::ClassBuilder<MarkerAttribute>& c) { c.Parent<System::Attribute>(); });
    image.Add<IGreeter>("Tests", "IGreeter", &DescribeGreeter);
    image.Add<Vector3>("Tests", "Vector3", &DescribeVector);
    image.Add<Mode>("Tests", "Mode", &DescribeMode);
    image.Add<Base>("Tests", "Base", &DescribeBase);
    image.Add<Derived>("Tests", "Derived", &DescribeDerived);
    image.Add<Wrapper>("Tests", "Wrapper", &DescribeWrapper);
    image.Add<Outer>("Tests", "Outer");
    image.AddNested<Outer::Inner, Outer>("Inner");
    image.Add<Payload>("Tests", "Payload", &DescribePayload);
    image.Add<Holder>("Tests", "Holder", &DescribeHolder);
    image.Add<StaticCounter>("Tests", "StaticCounter", &DescribeStaticCounter);
    image.Add<MutualStaticA>("Tests", "MutualStaticA", &DescribeMutualStaticA);
    image.Add<MutualStaticB>("Tests", "MutualStaticB", &DescribeMutualStaticB);
    image.Add<AllocatingStatic>("Tests", "AllocatingStatic", &DescribeAllocatingStatic);
    image.Add<ThrowingStatic>("Tests", "ThrowingStatic", &DescribeThrowingStatic);
    image.Add<ThrowingConstructor>("Tests", "ThrowingConstructor", &DescribeThrowingConstructor);
    image.Add<Finalizable>("Tests", "Finalizable", &DescribeFinalizable);
    image.Add<Generics>("Tests", "Generics", &DescribeGenerics);
    image.Add<PointerFree>("Tests", "PointerFree", &DescribePointerFree);
    image.Add<Statics>("Tests", "Statics", &DescribeStatics);
}
} // namespace

void Base::Fail(Ref<System::String> message)
{
    FrameGuard guard;
    FirstFrame(message);
}

void StaticCounter::StaticConstructor()
{
    s_Entered = true;
    while (!s_Release.load())
        SpinWaitPause();
    s_Value = 42;
    ++s_Runs;
}

void MutualStaticA::StaticConstructor()
{
    s_Entered = true;
    while (!MutualStaticB::s_Entered.load())
        SpinWaitPause();
    New<MutualStaticB>();
    ++s_Runs;
}

void MutualStaticB::StaticConstructor()
{
    s_Entered = true;
    while (!MutualStaticA::s_Entered.load())
        SpinWaitPause();
    New<MutualStaticA>();
    ++s_Runs;
}

void AllocatingStatic::StaticConstructor()
{
    New<Payload>();
    ++s_Runs;
}

void ThrowingStatic::StaticConstructor()
{
    Raise<System::InvalidOperationException>("static constructor failed");
}

void ThrowingConstructor::Ctor()
{
    Raise<System::ArgumentException>("constructor failed");
}

void Finalizable::Finalize()
{
    if (!IsMainThread())
        s_OffMainThread = true;
    if (m_Pattern != 0 && m_Pattern != PatternOf(this))
        ++s_BrokenPatterns;
    ++s_Finalized;
}

ambrel::Image* TestImage()
{
    static ambrel::Image* image = []
    {
        RuntimeRegisterImage("AmbrelTests.dll", &DescribeTestImage);
        return RuntimeApiAssemblyGetImage(RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), "AmbrelTests.dll"));
    }();
    return image;
}

ambrel::Class* TestClass(const char* nameSpace, const char* name)
{
    return RuntimeApiClassFromName(TestImage(), nameSpace, name);
}
} // namespace Tests
