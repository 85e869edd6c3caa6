/*
 * Checks class registration, numbering, lookup, placeholders and callback order on registries
 * built inside each test. The fixture owns the hand-made records and fills a registry in two ways:
 * Add registers one class at a time, base first, while AddEngineLikeTree registers an eleven-class
 * tree with every child ahead of its base. Type indices and descendant counts exist only once
 * InitializeTypeIndices has run, so it has to follow the registrations it should cover. The
 * callback test reports through one file-wide log, which must be cleared before use.
 */
#include "Runtime/objects/ClassRegistry.h"

#include <deque>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/memory/AllocationManager.h"

namespace
{
// A registry of its own with hand-made class records, so that numbering can be
// checked without the engine's classes.
class ClassRegistryTest : public testing::Test
{
protected:
    void SetUp() override { AllocationManagerInstance().EnsureMainThreadAllocators(); }

    // Returns the information record, which tests use as the class's identity and pass as the base
    // of later classes. The pointer stays good while more classes are added, because emplace_back
    // on a deque leaves references to its existing elements valid.
    RuntimeClassInfo* Add(ClassRegistry& registry, const char* name, int32_t classID, const RuntimeClassInfo* base,
                          bool isAbstract = false, ClassCallback init = nullptr, ClassCallback postInit = nullptr,
                          ClassCallback cleanup = nullptr)
    {
        RuntimeClassInfo& info = m_Infos.emplace_back();
        ClassRecord& record = m_Records.emplace_back();
        record.m_Base = base;
        record.m_ClassName = name;
        record.m_ClassID = classID;
        record.m_Size = 48;
        record.m_IsAbstract = isAbstract ? 1 : 0;
        // The record starts out default-constructed; registration fills in the name, ID and other
        // details that lookups later read from it.
        record.m_ClassInfo = &info;
        record.m_InitCallback = init;
        record.m_PostInitCallback = postInit;
        record.m_CleanupCallback = cleanup;
        registry.Register(record);
        return &info;
    }

    // A small copy of the engine's tree, registered leaves first so that the
    // numbering cannot lean on registration order.
    void AddEngineLikeTree(ClassRegistry& registry)
    {
        // This discards whatever Add created earlier, so call it before Add and not on a registry
        // that already holds such records.
        m_Infos.clear();
        m_Records.clear();
        // Bases must exist as records before their children name them, so the
        // information records are made first and registered in a scrambled order.
        for (int i = 0; i < 11; ++i)
            m_Infos.emplace_back();
        // The first five records get names because other rows use them as bases; records 5 to 10
        // are leaves and are only reached through their own row.
        RuntimeClassInfo* object = &m_Infos[0];
        RuntimeClassInfo* editorExtension = &m_Infos[1];
        RuntimeClassInfo* component = &m_Infos[2];
        RuntimeClassInfo* transform = &m_Infos[3];
        RuntimeClassInfo* renderer = &m_Infos[4];
        struct Row
        {
            RuntimeClassInfo* info;
            const char* name;
            int32_t classID;
            const RuntimeClassInfo* base;
            bool isAbstract;
        };
        // Every row stands before the row of its base. RectTransform, for example, is registered
        // while Transform's record is still blank, so only the address of a base can matter at
        // registration.
        const Row rows[] = {
            {&m_Infos[5], "RectTransform", 224, transform, false},
            {&m_Infos[6], "SpriteRenderer", 212, renderer, false},
            {transform, "Transform", 4, component, false},
            {&m_Infos[7], "MeshRenderer", 23, renderer, false},
            {&m_Infos[8], "NamedObject", 130, editorExtension, true},
            {&m_Infos[9], "GameObject", 1, editorExtension, false},
            {renderer, "Renderer", 25, component, true},
            {&m_Infos[10], "Behaviour", 8, component, true},
            {component, "Component", 2, editorExtension, false},
            {editorExtension, "EditorExtension", 18, object, true},
            {object, "Object", 0, nullptr, true},
        };
        for (const Row& row : rows)
        {
            ClassRecord& record = m_Records.emplace_back();
            record.m_Base = row.base;
            record.m_ClassName = row.name;
            record.m_ClassID = row.classID;
            record.m_IsAbstract = row.isAbstract ? 1 : 0;
            record.m_ClassInfo = row.info;
            registry.Register(record);
        }
    }

    // Both deques belong to the fixture and so outlive the registries, which are locals of the
    // test bodies and refer to these records.
    std::deque<RuntimeClassInfo> m_Infos;
    std::deque<ClassRecord> m_Records;
};

// The callbacks take no arguments, so they report through this shared list. The number in each
// line is the class ID that the test pairs with the function by hand.
std::vector<std::string> s_CallbackLog;
void InitA()
{
    s_CallbackLog.push_back("init 7");
}
void InitB()
{
    s_CallbackLog.push_back("init 3");
}
void PostInitB()
{
    s_CallbackLog.push_back("post 3");
}
void CleanupA()
{
    s_CallbackLog.push_back("cleanup 7");
}
} // namespace

// Indices are given in pre-order, so a class and its descendants fill one unbroken run, and the
// count includes the class itself. Component at 2 with a count of 7 covers 2 to 8, from itself to
// RectTransform. GameObject therefore comes at 9, after that whole run, and NamedObject follows it
// by name.
TEST_F(ClassRegistryTest, NumbersDepthFirstWithSiblingsByName)
{
    TypeIndexTable table;
    ClassRegistry registry(&table);
    AddEngineLikeTree(registry);
    RuntimeClassInfo intClass;
    registry.RegisterPseudoClass(100000, &intClass, "int", "");
    registry.InitializeTypeIndices();

    struct Expected
    {
        const char* name;
        uint32_t typeIndex;
        uint32_t descendants;
    };
    const Expected expected[] = {
        {"Object", 0, 11},       {"EditorExtension", 1, 10}, {"Component", 2, 7},      {"Behaviour", 3, 1},
        {"Renderer", 4, 3},      {"MeshRenderer", 5, 1},     {"SpriteRenderer", 6, 1}, {"Transform", 7, 2},
        {"RectTransform", 8, 1}, {"GameObject", 9, 1},       {"NamedObject", 10, 1},
    };
    for (const Expected& e : expected)
    {
        const RuntimeClassInfo* info = registry.FindByName(e.name, 0);
        ASSERT_NE(info, nullptr) << e.name;
        EXPECT_EQ(info->m_TypeIndex, e.typeIndex) << e.name;
        EXPECT_EQ(info->m_DescendantCount, e.descendants) << e.name;
        // The reverse lookup has to lead back to the same record, not merely to a class with an
        // equal name.
        EXPECT_EQ(registry.ClassOfTypeIndex(e.typeIndex), info) << e.name;
    }
    // The pseudo-class is a root of its own after Object's tree.
    EXPECT_EQ(intClass.m_TypeIndex, 11u);
    EXPECT_EQ(table.m_Count, 12u);

    const RuntimeClassInfo* transform = registry.FindByClassID(4);
    const RuntimeClassInfo* rectTransform = registry.FindByClassID(224);
    // Seen as runs, Transform covers 7 to 8, which contains RectTransform's 8, while RectTransform
    // covers 8 alone and so excludes 7. The pseudo-class at 11 lies just past Object's run of 0 to
    // 10.
    EXPECT_TRUE(IsDerivedFrom(rectTransform->m_TypeIndex, transform));
    EXPECT_FALSE(IsDerivedFrom(transform->m_TypeIndex, rectTransform));
    EXPECT_FALSE(IsDerivedFrom(intClass.m_TypeIndex, registry.FindByClassID(0)));
}

// The second registration is reported but still goes through: the ID now leads to Second, while
// each name keeps finding its own class.
TEST_F(ClassRegistryTest, DuplicateClassIDLogsOnceAndLaterClassWins)
{
    TypeIndexTable table;
    ClassRegistry registry(&table);
    RuntimeClassInfo* object = Add(registry, "Object", 0, nullptr, true);
    RuntimeClassInfo* first = Add(registry, "First", 40, object);
    // Capture starts after First is in, so the single entry can only come from the clash.
    ScopedLogCapture log;
    RuntimeClassInfo* second = Add(registry, "Second", 40, object);

    const std::string message = "ClassID 40 (Second) conflicts with that of another class (First). Please resolve the "
                                "conflict.";
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, message);
    EXPECT_EQ(log.Entries()[0].mode, 0x8011u);
    EXPECT_EQ(registry.FindByClassID(40), second);
    EXPECT_EQ(registry.FindByName("First", 0), first);
    EXPECT_EQ(registry.FindByName("Second", 0), second);
}

// A refusal must leave no trace, so both the ID and the name lookup still miss. The record is
// built by hand because Add always supplies class information.
TEST_F(ClassRegistryTest, RecordWithoutClassInformationIsRefused)
{
    TypeIndexTable table;
    ClassRegistry registry(&table);
    ClassRecord record;
    record.m_ClassName = "Orphan";
    record.m_ClassID = 41;
    record.m_ClassInfo = nullptr;
    ScopedLogCapture log;
    registry.Register(record);
    EXPECT_EQ(log.Errors(),
              std::vector<std::string>{"ClassRegistry::Register(): class 41 (Orphan) has no class information"});
    EXPECT_EQ(registry.FindByClassID(41), nullptr);
    EXPECT_EQ(registry.FindByName("Orphan", 0), nullptr);
}

TEST_F(ClassRegistryTest, FindByNameFoldsCaseOnlyWhenAsked)
{
    TypeIndexTable table;
    ClassRegistry registry(&table);
    AddEngineLikeTree(registry);
    const RuntimeClassInfo* gameObject = registry.FindByClassID(1);

    struct Case
    {
        const char* name;
        int32_t options;
        const RuntimeClassInfo* expected;
    };
    // Option 0 compares exactly and option 1 ignores case. The shortened "GameObjec" shows that
    // folding case does not turn the comparison into a prefix match.
    const Case cases[] = {
        {"GameObject", 0, gameObject}, {"gameobject", 0, nullptr}, {"gameobject", 1, gameObject},
        {"GAMEOBJECT", 1, gameObject}, {"GameObjec", 1, nullptr},  {"Missing", 0, nullptr},
        {"Missing", 1, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(registry.FindByName(c.name, c.options), c.expected) << c.name << " options " << c.options;
}

TEST_F(ClassRegistryTest, UnknownIDGivesOnePlaceholderAcrossThreads)
{
    TypeIndexTable table;
    ClassRegistry registry(&table);
    // The plain lookup answers null for an unknown ID; only the shared lookup below makes a
    // placeholder.
    EXPECT_EQ(registry.FindByClassID(5000), nullptr);

    // -1 is the placeholder index's own empty key; a file may name it all the same.
    constexpr int kThreads = 8;
    constexpr int kIDs = 200;
    auto idOf = [](int i) { return i == 0 ? -1 : 5000 + i; };
    // The outer vector has its full size before any thread starts, and each thread appends only to
    // its own inner vector, so the results need no lock.
    std::vector<std::vector<const RuntimeClassInfo*>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        // The thread number is captured by value because the loop changes it while threads run.
        // The captured references stay valid because all threads are joined before the locals go
        // away.
        threads.emplace_back(
            [&registry, &seen, &idOf, t]
            {
                for (int i = 0; i < kIDs; ++i)
                    seen[t].push_back(registry.FindByClassIDShared(idOf(i)));
            });
    }
    for (std::thread& thread : threads)
        thread.join();

    for (int i = 0; i < kIDs; ++i)
    {
        const RuntimeClassInfo* placeholder = seen[0][i];
        ASSERT_NE(placeholder, nullptr);
        // All eight threads ask for the same IDs in the same order, so first requests can collide;
        // every one must still receive the same pointer.
        for (int t = 1; t < kThreads; ++t)
            ASSERT_EQ(seen[t][i], placeholder) << "ID " << idOf(i);
        EXPECT_STREQ(placeholder->m_ClassName, "[UNREGISTERED]");
        EXPECT_EQ(placeholder->m_ClassID, idOf(i));
        EXPECT_EQ(placeholder->m_TypeIndex, kUnassignedTypeIndex);
        EXPECT_EQ(placeholder->m_DescendantCount, 0u);
    }
    EXPECT_NE(seen[0][1], seen[0][2]);
    EXPECT_NE(seen[0][0], seen[0][1]);
    // Asking again for -1 and 5001 once the threads are done must return the stored placeholder,
    // not a fresh one.
    for (int i : {0, 1})
        EXPECT_EQ(registry.FindByClassIDShared(idOf(i)), seen[0][i]) << "ID " << idOf(i);
}

// Renderer counts among its own derived classes and drops out of the concrete list only because it
// is abstract. SpriteRenderer was registered before MeshRenderer, so their order here comes from
// the indices 5 and 6.
TEST_F(ClassRegistryTest, FindAllDerivedListsInTypeIndexOrder)
{
    TypeIndexTable table;
    ClassRegistry registry(&table);
    AddEngineLikeTree(registry);
    registry.InitializeTypeIndices();
    const RuntimeClassInfo* renderer = registry.FindByName("Renderer", 0);

    auto names = [&registry, renderer](bool onlyConcrete)
    {
        dynamic_array<const RuntimeClassInfo*> found;
        registry.FindAllDerived(renderer, found, onlyConcrete);
        std::vector<std::string> result;
        for (const RuntimeClassInfo* info : found)
            result.push_back(info->m_ClassName);
        return result;
    };
    EXPECT_EQ(names(true), (std::vector<std::string>{"MeshRenderer", "SpriteRenderer"}));
    EXPECT_EQ(names(false), (std::vector<std::string>{"Renderer", "MeshRenderer", "SpriteRenderer"}));
}

TEST_F(ClassRegistryTest, CallbacksRunByAscendingClassID)
{
    TypeIndexTable table;
    ClassRegistry registry(&table);
    RuntimeClassInfo* object = Add(registry, "Object", 0, nullptr, true);
    // Seven is registered before Three, so running in registration order would fail. Quiet has no
    // callbacks and must add no line.
    Add(registry, "Seven", 7, object, false, &InitA, nullptr, &CleanupA);
    Add(registry, "Three", 3, object, false, &InitB, &PostInitB, nullptr);
    Add(registry, "Quiet", 1, object);

    // The log is static and would otherwise carry lines over when the test is repeated in one
    // process.
    s_CallbackLog.clear();
    registry.CallInitCallbacks();
    registry.CallPostInitCallbacks();
    registry.CallCleanupCallbacks();
    EXPECT_EQ(s_CallbackLog, (std::vector<std::string>{"init 3", "init 7", "post 3", "cleanup 7"}));
    EXPECT_EQ(registry.GetHighestClassID(), 7);
}

TEST_F(ClassRegistryTest, ClassRegisteredAfterNumberingFailsEveryTypeTest)
{
    TypeIndexTable table;
    ClassRegistry registry(&table);
    RuntimeClassInfo* object = Add(registry, "Object", 0, nullptr, true);
    registry.InitializeTypeIndices();
    RuntimeClassInfo* late = Add(registry, "Late", 9, object);

    EXPECT_EQ(late->m_TypeIndex, kUnassignedTypeIndex);
    EXPECT_FALSE(IsDerivedFrom(late->m_TypeIndex, object));
    // Even the test against itself must fail: an unassigned index may not match the equally
    // unassigned start of the class's own run.
    EXPECT_FALSE(IsDerivedFrom(late->m_TypeIndex, late));
    EXPECT_FALSE(IsDerivedFrom(object->m_TypeIndex, late));
}

// Object plus 1024 children makes 1025 classes, one more than fit. The whole tree is left out
// rather than cut off at the limit, and it uses up no indices, so the separate root still gets
// index 0.
TEST_F(ClassRegistryTest, TreeBeyondTheTypeIndexLimitStaysUnnumbered)
{
    TypeIndexTable table;
    ClassRegistry registry(&table);
    RuntimeClassInfo* object = Add(registry, "Object", 0, nullptr, true);
    std::vector<std::string> names;
    // All names are built before the first c_str() is taken. Growing the vector afterwards could
    // move the strings and leave the registered pointers dangling.
    for (uint32_t i = 0; i < kMaxTypeIndices; ++i)
        names.push_back("Class" + std::to_string(i));
    for (uint32_t i = 0; i < kMaxTypeIndices; ++i)
        Add(registry, names[i].c_str(), 1000 + static_cast<int32_t>(i), object);
    RuntimeClassInfo separateRoot;
    registry.RegisterPseudoClass(100000, &separateRoot, "int", "");

    ScopedLogCapture log;
    registry.InitializeTypeIndices();

    // Object's tree has 1025 classes: none of them may alias another's index.
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"ClassRegistry::InitializeTypeIndices(): class Object and its "
                                                     "descendants (1025 classes) do not fit in the 1024 type "
                                                     "indices; they stay unnumbered"});
    EXPECT_EQ(object->m_TypeIndex, kUnassignedTypeIndex);
    // The last element is the final child added; the separate root is a local and is not in this
    // deque.
    EXPECT_EQ(m_Infos.back().m_TypeIndex, kUnassignedTypeIndex);
    EXPECT_EQ(separateRoot.m_TypeIndex, 0u);
    EXPECT_EQ(table.m_Count, 1u);
}
