/*
 * Tests the bridge between engine objects and their script counterparts. The fixture fetches the
 * shared manager, whose tables map engine classes to script classes and back; wrapper tests then
 * go from a native object to its script object through the handle stored on the native side.
 * Further tests cover how handle modes affect reading the target, and the helpers for arrays,
 * lists and method filters. The handle table is global state, so a test that removes it must
 * install it again.
 */
#include "Runtime/Mono/ScriptingManager.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "Platform/ambrel/Tests/RuntimeTestSupport.h"
#include "Platform/corlib/List.h"
#include "Runtime/Mono/ScriptRuntimeUtilities.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/Mono/Tests/BridgeTestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/objects/ManagedHandle.h"

namespace
{
class ScriptingManagerTest : public testing::Test
{
protected:
    void SetUp() override { m_Manager = &EnsureBridgeForTests(); }

    MonoManager* m_Manager = nullptr;
};

TEST_F(ScriptingManagerTest, EngineClassesMapToTheirOwnOrTheirNearestBasesScriptClass)
{
    ScriptingClassPtr thing = EngineTestClass("TestEngineThing");
    ASSERT_NE(thing, nullptr);
    EXPECT_EQ(m_Manager->ScriptClassOfEngineClass(TestEngineThing::GetClassInfoStatic()), thing);
    // TestEngineSubThing has no script class of its own, so it resolves to that of its base.
    EXPECT_EQ(m_Manager->ScriptClassOfEngineClass(TestEngineSubThing::GetClassInfoStatic()), thing);
    EXPECT_EQ(m_Manager->ScriptClassOfEngineClass(Object::GetClassInfoStatic()), EngineTestClass("Object"));

    // The reverse table holds only classes with their own script class.
    EXPECT_EQ(m_Manager->NativeTypeOfScriptClass(thing), TestEngineThing::GetClassInfoStatic());
    EXPECT_EQ(m_Manager->NativeTypeOfScriptClass(FindCorlibClass("System", "Int32")), FindClassByName("int", 0));
    EXPECT_EQ(m_Manager->NativeTypeOfScriptClass(FindCorlibClass("System", "Boolean")), FindClassByName("bool", 0));
    EXPECT_EQ(m_Manager->NativeTypeOfScriptClass(EngineTestClass("Collision")), FindClassByName("Collision", 0));
    EXPECT_EQ(m_Manager->NativeTypeOfScriptClass(EngineTestClass("Calls")), nullptr);
    EXPECT_EQ(m_Manager->NativeTypeOfScriptClass(nullptr), nullptr);
    // A class outside VeltoEngine.Object does not count even when found by name.
    EXPECT_EQ(
        m_Manager->NativeTypeOfScriptClass(FindScriptClassSilent("VeltoEngine.dll", "VeltoEngine.Audio", "Plain")),
        nullptr);
    const auto& table = m_Manager->GetReverseTable();
    // Strictly ascending addresses also rule out duplicate script classes. Starting at 1 lets each
    // entry be compared with the one before it, and an empty table passes.
    for (size_t i = 1; i < table.size(); ++i)
        EXPECT_LT(reinterpret_cast<uintptr_t>(table[i - 1].scriptClass),
                  reinterpret_cast<uintptr_t>(table[i].scriptClass));
}

TEST_F(ScriptingManagerTest, AnObjectGetsOneWrapperOfItsNearestScriptClass)
{
    TestEngineSubThing* object = NewBridgeTestObject<TestEngineSubThing>();
    // The first request makes the wrapper; later ones, by object or by instance ID, must return
    // the same script object.
    ScriptingObjectPtr wrapper = ScriptWrapperOf(object);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(RuntimeApiObjectGetClass(wrapper), EngineTestClass("TestEngineThing"));
    EXPECT_EQ(ScriptWrapperOf(object), wrapper);
    EXPECT_EQ(NativeObjectOrNull(wrapper), object);
    EXPECT_EQ(InstanceIDOfScriptObject(wrapper), object->GetInstanceID());
    EXPECT_EQ(ScriptWrapperOfInstanceID(object->GetInstanceID()), wrapper);
    EXPECT_EQ(ScriptWrapperOfInstanceID(0), nullptr);
    EXPECT_EQ(ScriptWrapperOf(nullptr), nullptr);

    // A wrapper made while the object already has a live one is not bound.
    EXPECT_EQ(CreateScriptWrapper(EngineTestClass("TestEngineThing"), object), wrapper);

    // The script object outlives its native object but is unbound: its instance ID reads 0 and its
    // native pointer null.
    DestroyObject(object);
    EXPECT_EQ(InstanceIDOfScriptObject(wrapper), 0);
    EXPECT_EQ(NativeObjectOrNull(wrapper), nullptr);
    EXPECT_EQ(InstanceIDOfScriptObject(nullptr), 0);
}

TEST_F(ScriptingManagerTest, TwoThreadsWrappingOneObjectAtOnceGetOneWrapper)
{
    for (int round = 0; round < 20; ++round)
    {
        TestEngineThing* object = NewBridgeTestObject<TestEngineThing>();
        // The latch opens when both threads have arrived, so the two wrap calls start as close
        // together as possible. Twenty rounds raise the chance of hitting the overlap in which
        // each thread could make its own wrapper.
        std::latch start(2);
        ScriptingObjectPtr results[2] = {};
        auto wrap = [&](int index)
        {
            ambrel_test::RunOnAttachedThread(
                [&]
                {
                    start.arrive_and_wait();
                    results[index] = ScriptWrapperOf(object);
                });
        };
        std::thread first(wrap, 0);
        std::thread second(wrap, 1);
        first.join();
        second.join();
        ASSERT_NE(results[0], nullptr);
        EXPECT_EQ(results[0], results[1]);
        // Agreement between the threads is not enough: the handle kept by the object must also
        // point at that same wrapper.
        EXPECT_EQ(object->GetScriptWrapperHandle().GetTarget(), results[0]);
        DestroyObject(object);
    }
}

TEST_F(ScriptingManagerTest, ManagedHandleModesDecideWhetherTheTableIsRead)
{
    ScriptingObjectPtr target = NewScriptObject(EngineTestClass("Calls"));
    ManagedHandle weak;
    ManagedHandle::Acquire(weak, target, kManagedHandleWeak);
    EXPECT_EQ(weak.m_Mode, kManagedHandleWeak);
    // A weak handle caches no pointer, so reading its target goes through the handle table. A
    // strong cached one keeps the pointer in m_Object as well.
    EXPECT_EQ(weak.m_Object, nullptr);
    EXPECT_TRUE(weak.HasHandle());
    EXPECT_EQ(weak.GetTarget(), target);

    ManagedHandle strong;
    ManagedHandle::Acquire(strong, target, kManagedHandleStrongCached);
    EXPECT_EQ(strong.m_Object, target);

    // Without the handle table only the cached object can still be read.
    InstallManagedHandleRuntime(false);
    EXPECT_EQ(strong.GetTarget(), target);
    EXPECT_EQ(weak.GetTarget(), nullptr);
    // Put back before the releases below and for the tests that follow.
    InstallManagedHandleRuntime(true);

    ManagedHandle::Release(weak);
    ManagedHandle::Release(strong);
    EXPECT_FALSE(strong.HasHandle());
    EXPECT_EQ(strong.m_Mode, kManagedHandleEmpty);

    // A mode without a handle behind it: Release must still reset the mode, not return early and
    // leave it claiming to be strong.
    ManagedHandle empty;
    empty.m_Mode = kManagedHandleStrongCached;
    ManagedHandle::Release(empty);
    EXPECT_EQ(empty.m_Mode, kManagedHandleEmpty);
    EXPECT_EQ(empty.m_Handle, kNoManagedHandle);
}

struct HandleOwner
{
    ManagedHandle handle;
};

TEST_F(ScriptingManagerTest, ANativeRecordKeepsItsScriptObjectThroughItsHandle)
{
    HandleOwner owner;
    ScriptingClassPtr klass = EngineTestClass("TestEngineThing");
    ScriptingObjectPtr first = ScriptWrapperOfHandle(owner.handle, klass);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(owner.handle.m_Mode, kManagedHandleWeak);
    // The word 16 bytes into the script object holds the address of owner.handle itself, not a
    // copy of it. Moving the record would therefore leave the script object pointing at the old
    // place.
    EXPECT_EQ(*reinterpret_cast<void**>(reinterpret_cast<char*>(first) + 16), &owner.handle);
    EXPECT_EQ(ScriptWrapperOfHandle(owner.handle, klass), first);
    ManagedHandle::Release(owner.handle);
}

TEST_F(ScriptingManagerTest, ArrayAccessChecksTheIndexInEveryBuild)
{
    ScriptingArrayPtr array = NewScriptArray(EngineTestClass("Calls"), 2);
    ScriptingObjectPtr element = NewScriptObject(EngineTestClass("Calls"));
    SetScriptArrayElement(array, 1, element);
    EXPECT_EQ(GetScriptArrayElement(array, 1), element);
    ScopedLogCapture capture;
    // With length 2 the valid indices are 0 and 1, so 2 is the first one refused. The read answers
    // null and the write is dropped, each logging one error.
    EXPECT_EQ(GetScriptArrayElement(array, 2), nullptr);
    SetScriptArrayElement(array, 2, element); // refused: would write past the array
    EXPECT_EQ(capture.Errors().size(), 2u);
}

TEST_F(ScriptingManagerTest, GenericListsAreRecognisedOnlyInTheClassLibrary)
{
    ScriptingClassPtr list = ambrel::ClassOf<System::Collections::Generic::List<int32_t>>();
    EXPECT_TRUE(IsGenericList(list));
    ScriptingFieldPtr items = GenericListItemsField(list);
    ASSERT_NE(items, nullptr);
    EXPECT_STREQ(FieldName(items), "_items");
    EXPECT_FALSE(IsGenericList(EngineTestClass("Calls")));
    EXPECT_EQ(GenericListItemsField(EngineTestClass("Calls")), nullptr);
    // The second argument is true for an instance method and the third is its parameter count. No
    // flags accept anything; each rejected case breaks exactly the one flag it passes.
    EXPECT_TRUE(MethodSearchAccepts(0, false, 3));
    EXPECT_FALSE(MethodSearchAccepts(kMethodSearchInstanceOnly, false, 0));
    EXPECT_FALSE(MethodSearchAccepts(kMethodSearchStaticOnly, true, 0));
    EXPECT_FALSE(MethodSearchAccepts(kMethodSearchNoParameters, true, 1));
    EXPECT_FALSE(MethodSearchFiltered(0));
}
} // namespace
