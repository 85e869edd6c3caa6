/*
 * Builds a small class tree and message list of its own and checks how a MessageRegistry numbers
 * messages, lets classes inherit handlers and decides which class can handle which message. Nearly
 * all tests take the same path: declare messages, call Initialize, register handlers, call
 * BuildBitTable, then query or send. The order matters, because message indices come from
 * Initialize and the answers of CanHandle from BuildBitTable. The test handlers write a word and
 * the message index to s_Handled, which the tests compare with the calls they expect.
 */
#include "Runtime/objects/MessageRegistry.h"

#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/objects/ClassRegistry.h"

namespace
{
// Kept outside the fixture because the handlers are plain functions and have no fixture object to
// write to. SetUp clears it, so calls from one test don't show up in the next.
std::vector<std::string> s_Handled;

void BaseHandler(Object*, int32_t index, MessageData&)
{
    s_Handled.push_back("base " + std::to_string(index));
}
void DerivedHandler(Object*, int32_t index, MessageData&)
{
    s_Handled.push_back("derived " + std::to_string(index));
}
void ScriptHandler(Object*, int32_t index, MessageData&)
{
    s_Handled.push_back("script " + std::to_string(index));
}
// Decides by the last parameter alone: an m_Int of 4 is accepted and 5 is refused.
bool AcceptEven(Object*, int32_t, MessageData&, MessageData& data)
{
    return data.m_Int % 2 == 0;
}

// A class tree and a message list of the test's own:
//   Object -> Component -> { Renderer -> MeshRenderer, Script }, and Other.
class MessageRegistryTest : public testing::Test
{
protected:
    // Bases are added before the classes derived from them, because Add needs the pointer of the
    // base. The numbering runs once all six classes are in; a class added after it has no usable
    // type index.
    void SetUp() override
    {
        AllocationManagerInstance().EnsureMainThreadAllocators();
        s_Handled.clear();
        m_Object = Add("Object", 0, nullptr);
        m_Component = Add("Component", 2, m_Object);
        m_Renderer = Add("Renderer", 25, m_Component);
        m_MeshRenderer = Add("MeshRenderer", 23, m_Renderer);
        m_Script = Add("Script", 114, m_Component);
        m_Other = Add("Other", 77, m_Object);
        m_Classes.InitializeTypeIndices();
        // These two are never registered as classes. They serve as parameter types to compare, and
        // their names appear in the mismatch report.
        m_IntClass.m_ClassName = "int";
        m_FloatClass.m_ClassName = "float";
    }

    // The record and the tests keep pointers to the new entry. m_Infos is a deque, so adding more
    // classes at its end leaves the earlier addresses valid; a vector could move them.
    RuntimeClassInfo* Add(const char* name, int32_t classID, const RuntimeClassInfo* base)
    {
        RuntimeClassInfo& info = m_Infos.emplace_back();
        ClassRecord record;
        record.m_Base = base;
        record.m_ClassName = name;
        record.m_ClassID = classID;
        record.m_ClassInfo = &info;
        m_Classes.Register(record);
        return &info;
    }

    // The message gets into m_List through its constructor, as nothing else here adds it. The
    // returned reference stays valid while further messages are declared, because a deque doesn't
    // move its elements when it grows at the end.
    ScriptMessageId& Message(const char* name, int32_t options, const RuntimeClassInfo* parameter = nullptr,
                             const char* scriptType = nullptr)
    {
        return m_Messages.emplace_back(m_List, name, options, parameter, scriptType);
    }

    // Follows the current order of m_List, so after Initialize it shows the sorted order and not
    // the order of declaration.
    std::vector<std::string> ListNames() const
    {
        std::vector<std::string> names;
        for (const ScriptMessageId* message : m_List)
            names.push_back(message->GetName());
        return names;
    }

    // Dispatches the way a send does: only pairs whose bit is set.
    void Send(const RuntimeClassInfo* classInfo, const ScriptMessageId& message, MessageData& data)
    {
        // The null object is fine here because the handlers of these tests ignore that parameter.
        if (m_Registry.CanHandle(classInfo->m_TypeIndex, message))
            m_Registry.Dispatch(classInfo->m_TypeIndex, nullptr, message.GetIndex(), data);
    }

    // Declared before m_Classes, which holds its address: members are destroyed in reverse order,
    // so the table outlives the registry. For the same reason m_List outlives the messages that
    // were constructed with it.
    TypeIndexTable m_Table;
    ClassRegistry m_Classes{&m_Table};
    std::deque<RuntimeClassInfo> m_Infos;
    RuntimeClassInfo m_IntClass;
    RuntimeClassInfo m_FloatClass;
    MessageIdentifierList m_List;
    std::deque<ScriptMessageId> m_Messages;
    MessageRegistry m_Registry;
    RuntimeClassInfo* m_Object = nullptr;
    RuntimeClassInfo* m_Component = nullptr;
    RuntimeClassInfo* m_Renderer = nullptr;
    RuntimeClassInfo* m_MeshRenderer = nullptr;
    RuntimeClassInfo* m_Script = nullptr;
    RuntimeClassInfo* m_Other = nullptr;
};
} // namespace

// The two messages with the bit take indices 0 and 1, and the other three follow as 2 to 4. Byte
// order puts capitals before small letters, so "OnZeta" comes before "Onalpha". The scripts flag
// has no influence on the group.
TEST_F(MessageRegistryTest, MessagesWithABitComeFirstEachGroupInByteOrder)
{
    Message("OnZeta", kMessageSendToScripts);
    Message("OnBit", kMessageUsesMessageBit);
    Message("Onalpha", kMessageNoOptions);
    Message("OnAlpha", kMessageSendToScripts);
    Message("OnAbit", kMessageUsesMessageBit | kMessageSendToScripts);
    m_Registry.Initialize(&m_Classes, m_Object, m_List);

    EXPECT_EQ(ListNames(), (std::vector<std::string>{"OnAbit", "OnBit", "OnAlpha", "OnZeta", "Onalpha"}));
    for (size_t i = 0; i < m_List.size(); ++i)
        EXPECT_EQ(m_List[i]->GetIndex(), static_cast<int32_t>(i)) << m_List[i]->GetName();
    EXPECT_EQ(m_Registry.GetMessageBitCount(), 2);
}

TEST_F(MessageRegistryTest, ConflictingDefinitionsAreLoggedOnceAndKept)
{
    struct Case
    {
        const char* label;
        const RuntimeClassInfo* secondParameter;
        const char* secondScriptType;
        int32_t secondOptions;
        std::vector<std::string> expected;
    };
    const std::string definitions = "There are conflicting definitions of the message: OnHit. The parameter of one "
                                    "message has to be the same across all definitions of that message.";
    const std::string options = "There are conflicting options of the message: OnHit";
    // A different parameter class and a different script type give the same report, and
    // "Everything" shows that both together still log it once, ahead of the options report.
    // Options conflict as soon as the values differ: 1 and 9 share a bit and are reported all the
    // same.
    const Case cases[] = {
        {"Same", &m_IntClass, nullptr, 1, {}},
        {"ParameterClass", &m_FloatClass, nullptr, 1, {definitions}},
        {"ScriptType", &m_IntClass, "NetworkPlayer", 1, {definitions}},
        {"Options", &m_IntClass, nullptr, 9, {options}},
        {"Everything", nullptr, "NetworkPlayer", 0, {definitions, options}},
    };
    for (const Case& c : cases)
    {
        // The list holds pointers to the messages, so it is emptied before they are destroyed.
        m_List.Clear();
        m_Messages.clear();
        Message("OnHit", 1, &m_IntClass);
        // Keeps the two definitions of OnHit from being neighbours in the order of declaration.
        Message("OnOther", 0);
        Message("OnHit", c.secondOptions, c.secondParameter, c.secondScriptType);
        ScopedLogCapture log;
        MessageRegistry registry;
        registry.Initialize(&m_Classes, m_Object, m_List);
        EXPECT_EQ(log.Errors(), c.expected) << c.label;
        // Both definitions of OnHit stay in the list beside OnOther, conflict or not.
        EXPECT_EQ(m_List.size(), 3u) << c.label;
    }
}

TEST_F(MessageRegistryTest, HandlersAreInheritedAndOverridden)
{
    const ScriptMessageId& shared = Message("OnShared", kMessageNoOptions);
    const ScriptMessageId& baseOnly = Message("OnBaseOnly", kMessageNoOptions);
    m_Registry.Initialize(&m_Classes, m_Object, m_List);
    m_Registry.RegisterHandler(m_Component, shared, &BaseHandler, nullptr);
    m_Registry.RegisterHandler(m_Component, baseOnly, &BaseHandler, nullptr);
    m_Registry.RegisterHandler(m_MeshRenderer, shared, &DerivedHandler, nullptr);
    m_Registry.BuildBitTable();

    // Handlers pass from a class to the classes derived from it. Object is above Component and
    // Other is beside it, so neither gets the handler; Renderer registered none and inherits
    // Component's.
    EXPECT_FALSE(m_Registry.CanHandle(m_Object->m_TypeIndex, shared));
    EXPECT_FALSE(m_Registry.CanHandle(m_Other->m_TypeIndex, shared));
    EXPECT_TRUE(m_Registry.CanHandle(m_Renderer->m_TypeIndex, shared));

    MessageData data;
    // Four sends give three calls: Renderer uses the inherited handler, MeshRenderer its own for
    // OnShared and the inherited one for OnBaseOnly, and the send to Other stops at CanHandle.
    Send(m_Renderer, shared, data);
    Send(m_MeshRenderer, shared, data);
    Send(m_MeshRenderer, baseOnly, data);
    Send(m_Other, baseOnly, data);
    // Read after Initialize, because sorting assigns the indices: OnBaseOnly gets 0 and OnShared
    // 1, the reverse of their declaration.
    const std::string sharedIndex = std::to_string(shared.GetIndex());
    const std::string baseOnlyIndex = std::to_string(baseOnly.GetIndex());
    EXPECT_EQ(s_Handled,
              (std::vector<std::string>{"base " + sharedIndex, "derived " + sharedIndex, "base " + baseOnlyIndex}));
}

TEST_F(MessageRegistryTest, HandlerWithTheWrongParameterClassIsReportedAndNeverCalled)
{
    const ScriptMessageId& moved = Message("OnMoved", kMessageNoOptions, &m_IntClass);
    m_Registry.Initialize(&m_Classes, m_Object, m_List);
    m_Registry.RegisterHandler(m_MeshRenderer, moved, &DerivedHandler, &m_FloatClass);

    // The capture starts after RegisterHandler, so the expected report has to come from
    // BuildBitTable, where the parameter classes are compared.
    ScopedLogCapture log;
    m_Registry.BuildBitTable();
    const std::string expected =
        "The message: OnMoved in the class with type index: " + std::to_string(m_MeshRenderer->m_TypeIndex) +
        " uses a parameter type that is different from the message's parameter type: float != "
        "int.";
    EXPECT_EQ(log.Errors(), std::vector<std::string>{expected});

    MessageData data;
    // The data carries the class the message declares, so it is the missing bit that keeps the
    // handler from being called.
    data.m_ParameterClass = &m_IntClass;
    data.m_Int = 3;
    Send(m_MeshRenderer, moved, data);
    EXPECT_TRUE(s_Handled.empty());
}

TEST_F(MessageRegistryTest, ScriptsReceiveOnlyMessagesFlaggedForThem)
{
    const ScriptMessageId& forScripts = Message("OnForScripts", kMessageSendToScripts);
    const ScriptMessageId& engineOnly = Message("OnEngineOnly", kMessageNoOptions);
    m_Registry.Initialize(&m_Classes, m_Object, m_List);
    // A default handler isn't tied to one message: it stands for those flagged
    // kMessageSendToScripts, and its second function answers Accepts for them.
    m_Registry.RegisterDefaultHandler(m_Script, &ScriptHandler, &AcceptEven);
    m_Registry.BuildBitTable();

    EXPECT_TRUE(m_Registry.CanHandle(m_Script->m_TypeIndex, forScripts));
    EXPECT_FALSE(m_Registry.CanHandle(m_Script->m_TypeIndex, engineOnly));
    EXPECT_FALSE(m_Registry.CanHandle(m_Component->m_TypeIndex, forScripts));
    MessageData data;
    Send(m_Script, forScripts, data);
    Send(m_Script, engineOnly, data);
    EXPECT_EQ(s_Handled, std::vector<std::string>{"script " + std::to_string(forScripts.GetIndex())});

    data.m_Int = 4;
    EXPECT_TRUE(m_Registry.Accepts(m_Script->m_TypeIndex, nullptr, forScripts, data));
    data.m_Int = 5;
    EXPECT_FALSE(m_Registry.Accepts(m_Script->m_TypeIndex, nullptr, forScripts, data));
    EXPECT_FALSE(m_Registry.Accepts(m_Script->m_TypeIndex, nullptr, engineOnly, data));
}

TEST_F(MessageRegistryTest, HandlerOfAnUnnumberedClassIsRefused)
{
    const ScriptMessageId& message = Message("OnLate", kMessageNoOptions);
    m_Registry.Initialize(&m_Classes, m_Object, m_List);
    RuntimeClassInfo* late = Add("Late", 300, m_Component); // registered after the numbering

    ScopedLogCapture log;
    m_Registry.RegisterHandler(late, message, &BaseHandler, nullptr);
    // Late was added after SetUp had numbered the classes, so it still carries 2147483648 (2 to
    // the power of 31) as its type index. The message index is 0 because OnLate is the sole
    // message.
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"MessageRegistry::RegisterHandler(): the handler of OnLate for "
                                                     "class Late is ignored (type index 2147483648, message index 0)"});
    // The table can still be built after the refusal, and the base class of Late hasn't gained the
    // handler.
    m_Registry.BuildBitTable();
    EXPECT_FALSE(m_Registry.CanHandle(m_Component->m_TypeIndex, message));
}
