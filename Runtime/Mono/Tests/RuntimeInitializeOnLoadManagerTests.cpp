/*
 * Checks which load-time methods RunLoadTimeMethods calls and in what order, using static hooks
 * that append their names to one shared list. The fixture builds a manager whose tables refer to
 * each other by index, from order list to method to class to assembly and namespace, and mixes in
 * entries that cannot be resolved. The tests walk those lists directly or through the
 * SceneObjectsLoaded event, which finds the manager through the manager table. The last one writes
 * the tables to memory and reads them into a second manager.
 */
#include "Runtime/Mono/RuntimeInitializeOnLoadManager.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/corlib/Exceptions.h"
#include "Runtime/Mono/Tests/BridgeTestSupport.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/objects/serialize/ObjectMemoryTransfer.h"

namespace LoadTimeTest
{
// A function-local static is built on first use, so the list exists whenever a hook or a test
// first asks for it. The fixture empties it before each test.
std::vector<std::string>& Calls()
{
    static std::vector<std::string> s_Calls;
    return s_Calls;
}

class EngineHooks : public System::Object
{
public:
    static void Before() { Calls().push_back("EngineBefore"); }
    static void After() { Calls().push_back("EngineAfter"); }
};

class GameHooks : public System::Object
{
public:
    static void Before() { Calls().push_back("GameBefore"); }
    static void After() { Calls().push_back("GameAfter"); }
    static void Throws()
    {
        // Noted before raising, so the list shows that the method was entered although it never
        // returns normally.
        Calls().push_back("Throws");
        Raise<System::InvalidOperationException>("load hook failed");
    }
    // Registered like the others, so the lookup by name can find it. Its entry in the list would
    // mean that it was called without its argument.
    static void WithParameter(int32_t) { Calls().push_back("WithParameter"); }
};

void DescribeLoadTimeClasses(ambrel::ImageBuilder& image)
{
    // The hooks are static because they are run without an instance.
    constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    image.Add<EngineHooks>(
        "VeltoEngine", "LoadTimeEngineHooks",
        [](ambrel::ClassBuilder<EngineHooks>& c)
        { c.Method<&EngineHooks::Before>("Before", kStatic).Method<&EngineHooks::After>("After", kStatic); });
    image.Add<GameHooks>("", "LoadTimeGameHooks",
                         [](ambrel::ClassBuilder<GameHooks>& c)
                         {
                             c.Method<&GameHooks::Before>("Before", kStatic)
                                 .Method<&GameHooks::After>("After", kStatic)
                                 .Method<&GameHooks::Throws>("Throws", kStatic)
                                 .Method<&GameHooks::WithParameter>("WithParameter", kStatic);
                         });
}
// Both objects are built during static initialisation, so the classes are announced before a
// fixture brings up the bridge.
const TestEngine::TestEngineImageExtension s_LoadTimeClasses(&DescribeLoadTimeClasses);
const TestClassRegistration s_RegisterLoadTimeManager(&RuntimeInitializeOnLoadManager::RegisterClass);
} // namespace LoadTimeTest

namespace
{
using Manager = RuntimeInitializeOnLoadManager;

core::string LoadTimeText(const char* text)
{
    core::string result(kMemString);
    result = text;
    return result;
}

// The indices are stored unchecked, which lets the fixture add a class that points outside the
// assembly table.
void AddLoadTimeClass(Manager& manager, int32_t assembly, int32_t nameSpace, const char* name, bool engine)
{
    Manager::ClassInfo info;
    info.m_AssemblyNameIndex = assembly;
    info.m_NamespaceIndex = nameSpace;
    info.m_ClassName = LoadTimeText(name);
    info.m_IsVeltoClass = engine;
    manager.m_ClassInfos.PushBack(info);
}

// The execution lists refer to a method by its position in m_ClassMethodInfos, so the order of
// these calls matters; the order number is only stored with it.
void AddLoadTimeMethod(Manager& manager, int32_t klass, const char* name, int32_t order)
{
    Manager::ClassMethodInfo info;
    info.m_ClassIndex = klass;
    info.m_MethodName = LoadTimeText(name);
    info.m_OrderNumber = order;
    manager.m_ClassMethodInfos.PushBack(info);
}

void FillList(dynamic_array<int32_t>& list, std::initializer_list<int32_t> values)
{
    for (int32_t value : values)
        list.PushBack(value);
}

class RuntimeInitializeOnLoadManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureBridgeForTests();
        m_Manager = static_cast<Manager*>(
            Object::Produce(Manager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        // Indices follow from the order of the PushBack calls, so inserting an entry shifts those
        // after it. For example, list entry 0 leads to method 0 "Before", then class 0
        // "LoadTimeEngineHooks", then assembly 0 "VeltoEngine.dll" and namespace 0 "VeltoEngine".
        Manager& manager = *m_Manager;
        manager.m_AssemblyNames.PushBack(LoadTimeText("VeltoEngine.dll"));
        manager.m_AssemblyNames.PushBack(LoadTimeText("Removed.dll"));
        manager.m_NamespaceNames.PushBack(LoadTimeText("VeltoEngine"));
        manager.m_NamespaceNames.PushBack(LoadTimeText(""));
        AddLoadTimeClass(manager, 0, 0, "LoadTimeEngineHooks", true); // 0
        AddLoadTimeClass(manager, 0, 1, "LoadTimeGameHooks", false);  // 1
        AddLoadTimeClass(manager, 1, 1, "LoadTimeGameHooks", false);  // 2: assembly not loaded
        AddLoadTimeClass(manager, 7, 1, "LoadTimeGameHooks", false);  // 3: assembly index outside its table
        AddLoadTimeMethod(manager, 0, "Before", 50);                  // 0
        AddLoadTimeMethod(manager, 1, "Before", -100);                // 1: a lower order than the engine's
        AddLoadTimeMethod(manager, 2, "Before", 0);                   // 2
        AddLoadTimeMethod(manager, 3, "Before", 0);                   // 3
        AddLoadTimeMethod(manager, 9, "Before", 0);                   // 4: class index outside its table
        AddLoadTimeMethod(manager, 1, "Throws", 0);                   // 5
        AddLoadTimeMethod(manager, 1, "Missing", 0);                  // 6
        AddLoadTimeMethod(manager, 1, "WithParameter", 0);            // 7
        AddLoadTimeMethod(manager, 0, "After", 0);                    // 8
        AddLoadTimeMethod(manager, 1, "After", 0);                    // 9
        FillList(manager.m_BeforeVeltoMethodExecutionOrders, {0});
        // 42 and -1 lie outside the ten methods on either side. The entries that cannot run come
        // first, then the throwing one (5), and the good one (1) is last, so "GameBefore" is
        // reached only if the walk gets past all the others.
        FillList(manager.m_BeforeMethodExecutionOrders, {2, 3, 4, 42, -1, 6, 7, 5, 1});
        FillList(manager.m_AfterVeltoMethodExecutionOrders, {8});
        FillList(manager.m_AfterMethodExecutionOrders, {9});
        // The event test passes no manager, so the one built here has to be in the table for the
        // event to find it.
        SetManagerInTable(kRuntimeInitializeOnLoadManagerSlot, m_Manager);
        LoadTimeTest::Calls().clear();
    }

    void TearDown() override
    {
        // Taken out of the table before it is destroyed, so the slot never points to a dead
        // object.
        SetManagerInTable(kRuntimeInitializeOnLoadManagerSlot, nullptr);
        DestroyObject(m_Manager);
    }

    Manager* m_Manager = nullptr;
};
} // namespace

// The engine's list runs before the game's whatever the order numbers say;
// entries that cannot be resolved (class in an assembly that is not loaded,
// indices outside their tables from bad data, missing method, a method that
// needs arguments) are skipped; a throwing method is logged and the walk goes on.
TEST_F(RuntimeInitializeOnLoadManagerTest, BeforeLoadRunsEngineFirstAndSkipsWhatCannotRun)
{
    ScopedLogCapture log;
    RunLoadTimeMethods(m_Manager, true);
    // Inside the game's list too, position decides and not the order number: "Throws" has 0 and
    // "Before" has -100, yet "Throws" comes first because the list names 5 before 1.
    EXPECT_EQ(LoadTimeTest::Calls(), (std::vector<std::string>{"EngineBefore", "Throws", "GameBefore"}));
    // The single error belongs to the throwing method; the skipped entries add none.
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("load hook failed"), std::string::npos);
}

TEST_F(RuntimeInitializeOnLoadManagerTest, AfterLoadRunsEngineThenGameAfterLists)
{
    RunLoadTimeMethods(m_Manager, false);
    EXPECT_EQ(LoadTimeTest::Calls(), (std::vector<std::string>{"EngineAfter", "GameAfter"}));
    // A null manager is accepted and runs nothing, so the count stays at the two calls made above.
    RunLoadTimeMethods(nullptr, false);
    EXPECT_EQ(LoadTimeTest::Calls().size(), 2u);
}

// The scene-objects event runs the before-load lists only for the first scene
// (mode 2) and mode 4.
TEST_F(RuntimeInitializeOnLoadManagerTest, SceneObjectsEventRunsOnlyForModesTwoAndFour)
{
    // Modes 2 and 4 each run the list with the throwing method, whose errors are collected here.
    ScopedLogCapture log;
    for (int32_t mode : {0, 1, 3, 5})
        GetEngineCallbacks().SceneObjectsLoaded.Invoke(0, nullptr, mode);
    EXPECT_TRUE(LoadTimeTest::Calls().empty());
    for (int32_t mode : {2, 4})
    {
        // Cleared for each mode, so the first and last names belong to this run and not to the one
        // before.
        LoadTimeTest::Calls().clear();
        GetEngineCallbacks().SceneObjectsLoaded.Invoke(0, nullptr, mode);
        EXPECT_EQ(LoadTimeTest::Calls().front(), "EngineBefore") << mode;
        EXPECT_EQ(LoadTimeTest::Calls().back(), "GameBefore") << mode;
    }
}

// The tables survive the binary form, so the player reads what the build wrote.
TEST_F(RuntimeInitializeOnLoadManagerTest, TablesSurviveTheSerializedForm)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToMemory(*m_Manager, bytes, kTransferNoOptions));
    // A newly produced manager that the fixture never filled, so the entries checked below come
    // from the bytes. It is not put in the manager table.
    Manager* copy =
        static_cast<Manager*>(Object::Produce(Manager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(ReadObjectFromMemory(*copy, bytes, kTransferNoOptions));
    ASSERT_EQ(copy->m_AssemblyNames.size(), 2u);
    EXPECT_STREQ(copy->m_AssemblyNames[1].c_str(), "Removed.dll");
    ASSERT_EQ(copy->m_ClassInfos.size(), 4u);
    EXPECT_STREQ(copy->m_ClassInfos[1].m_ClassName.c_str(), "LoadTimeGameHooks");
    // The out-of-range 7 must come back as it was written, like the 42 in the order list below:
    // the transfer keeps bad indices, and they are dealt with when the lists are walked.
    EXPECT_EQ(copy->m_ClassInfos[3].m_AssemblyNameIndex, 7);
    EXPECT_TRUE(copy->m_ClassInfos[0].m_IsVeltoClass);
    // The sizes are asserted first because the checks after them index into the arrays.
    ASSERT_EQ(copy->m_ClassMethodInfos.size(), 10u);
    EXPECT_STREQ(copy->m_ClassMethodInfos[7].m_MethodName.c_str(), "WithParameter");
    EXPECT_EQ(copy->m_ClassMethodInfos[1].m_OrderNumber, -100);
    ASSERT_EQ(copy->m_BeforeMethodExecutionOrders.size(), 9u);
    EXPECT_EQ(copy->m_BeforeMethodExecutionOrders[3], 42);
    ASSERT_EQ(copy->m_AfterMethodExecutionOrders.size(), 1u);
    EXPECT_EQ(copy->m_AfterMethodExecutionOrders[0], 9);
    // TearDown destroys only m_Manager, so the copy has to be destroyed here.
    DestroyObject(copy);
}
