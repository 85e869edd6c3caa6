/*
 * Numbers the script messages and records which class handles which of them. Identifiers add
 * themselves to a list when constructed; Initialize checks, sorts and numbers that list, and only
 * then can handlers be registered, since they are stored by type index and message index.
 * BuildBitTable comes last: it copies inherited handlers down to derived classes and condenses the
 * result into one bit per class and message. CanHandle reads those bits, while Dispatch and
 * Accepts read the handler records themselves.
 */
#include "Runtime/objects/MessageRegistry.h"

#include <algorithm>
#include <vector>

#include "Runtime/core/Containers/BitArray.h"
#include "Runtime/core/Containers/StlAllocator.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/objects/ClassRegistry.h"

namespace
{
// Created on first use rather than as a static object, because identifiers in other source files
// may be constructed before this file's own statics.
MessageIdentifierList* s_IdentifierList = nullptr;

MessageIdentifierList& IdentifierList()
{
    if (s_IdentifierList == nullptr)
        s_IdentifierList = VELTO_NEW(MessageIdentifierList, kMemPermanent, kMemDynamicArray);
    return *s_IdentifierList;
}

void FreeIdentifierList(void*)
{
    VELTO_DELETE(s_IdentifierList, kMemPermanent);
    // With the pointer reset, a later IdentifierList call creates a new list instead of returning
    // the freed one.
    s_IdentifierList = nullptr;
}

// The value is not read; the initialiser is there to register the clean-up function as a side
// effect.
[[maybe_unused]] const int s_ListCleanupRegistered =
    RuntimeInitRegistration(0, nullptr, &FreeIdentifierList, 0, nullptr);

// Constant-initialised, so identifiers may take their addresses in static
// initialisers of any unit.
RuntimeClassInfo s_ParameterClasses[kMessageParameterTypeCount];

// Entry i names s_ParameterClasses[i] and is registered under kFirstMessageParameterClassID + i,
// so reordering the names would give them different class IDs.
const char* const kParameterClassNames[kMessageParameterTypeCount] = {
    "int",
    "bool",
    "float",
    "MonoObject",
    "Collision",
    "Vector3f",
    "RootMotionData",
    "Collision2D",
    "AudioMixerLiveUpdateFloat",
    "AudioMixerLiveUpdateBool",
    "Polygon2D",
    "void",
};

bool SameText(const char* a, const char* b)
{
    // Two null texts are equal through the pointer comparison; one null and one text are different
    // and never reach strcmp.
    return a == b || (a != nullptr && b != nullptr && std::strcmp(a, b) == 0);
}

const char* ClassNameOrNull(const RuntimeClassInfo* classInfo)
{
    return classInfo != nullptr ? classInfo->m_ClassName : "null";
}

constinit MessageRegistry s_MessageRegistry;
} // namespace

// ---- Identifiers ----

ScriptMessageId::ScriptMessageId(const char* name, int32_t options, const RuntimeClassInfo* parameterClass,
                                 const char* scriptParameterTypeName)
    : ScriptMessageId(IdentifierList(), name, options, parameterClass, scriptParameterTypeName)
{
}

// The index stays -1 until Initialize numbers the list, and RegisterHandler refuses a message in
// that state. The list stores the address of this object, so the identifier must stay in place for
// as long as the list is used.
ScriptMessageId::ScriptMessageId(dynamic_array<ScriptMessageId*>& list, const char* name, int32_t options,
                                 const RuntimeClassInfo* parameterClass, const char* scriptParameterTypeName)
    : m_Name(name)
    , m_ScriptParameterTypeName(scriptParameterTypeName)
    , m_Index(-1)
    , m_ParameterClass(parameterClass)
    , m_Options(options)
{
    list.PushBack(this);
}

MessageIdentifierList& GetMessageIdentifierList()
{
    return IdentifierList();
}

const RuntimeClassInfo* GetMessageParameterClass(MessageParameterType type)
{
    // The address can be taken before the class is registered. Parameter classes are compared by
    // address, so each type must keep its one record.
    return type >= 0 && type < kMessageParameterTypeCount ? &s_ParameterClasses[type] : nullptr;
}

void RegisterMessageParameterTypes(ClassRegistry& registry)
{
    for (int32_t i = 0; i < kMessageParameterTypeCount; ++i)
        registry.RegisterPseudoClass(kFirstMessageParameterClassID + i, &s_ParameterClasses[i], kParameterClassNames[i],
                                     "");
}

void RegisterMessageParameterTypes()
{
    if (ClassRegistry* registry = GetClassRegistry())
        RegisterMessageParameterTypes(*registry);
}

// ---- Registry ----

struct MessageRegistry::Tables
{
    template <typename T>
    using PermanentVector = std::vector<T, StlAllocator<T, kMemPermanent>>;

    // Both vectors are indexed by message index and grow together. They may be shorter than the
    // message count, so readers check the size first; an index past the end means no handler.
    struct ClassHandlers
    {
        PermanentVector<MessageHandler> handlers;
        PermanentVector<const RuntimeClassInfo*> parameterClasses;
        MessageHandler defaultHandler = nullptr;
        MessageAcceptQuery acceptQuery = nullptr;
    };

    BitArray bits{kMemPermanent};
    PermanentVector<ClassHandlers> classes;
};

MessageRegistry::~MessageRegistry()
{
    Cleanup();
}

void MessageRegistry::Initialize(ClassRegistry* registry, const RuntimeClassInfo* rootClass)
{
    Initialize(registry, rootClass, IdentifierList());
}

// Checks the list for conflicting definitions, then sorts it in place and writes each position
// back as the message's index. Afterwards list[i] is the message with index i, which BuildBitTable
// and GetMessageIdentifier rely on. Adding or reordering identifiers later would break that match.
void MessageRegistry::Initialize(ClassRegistry* registry, const RuntimeClassInfo* rootClass,
                                 MessageIdentifierList& list)
{
    m_ClassRegistry = registry;
    m_RootClass = rootClass;
    m_List = &list;
    if (m_Tables == nullptr)
        m_Tables = VELTO_NEW(Tables, kMemPermanent);

    // The first definition of each name, kept sorted by name for lookup.
    dynamic_array<ScriptMessageId*> firstDefinitions(kMemTempAlloc);
    firstDefinitions.Reserve(list.size());
    auto byName = [](const ScriptMessageId* a, const char* name) { return std::strcmp(a->GetName(), name) < 0; };
    for (ScriptMessageId* message : list)
    {
        auto it = std::lower_bound(firstDefinitions.begin(), firstDefinitions.end(), message->GetName(), byName);
        // lower_bound gives the first name not less than the one sought, so a second comparison is
        // needed to tell a duplicate from the place to insert a new name.
        if (it == firstDefinitions.end() || std::strcmp((*it)->GetName(), message->GetName()) != 0)
        {
            firstDefinitions.Insert(static_cast<size_t>(it - firstDefinitions.begin()), 1, message);
            continue;
        }
        const ScriptMessageId& first = **it;
        // A conflict is logged but does not stop the numbering: both definitions stay in the list
        // and each gets an index of its own.
        if (first.GetParameterClass() != message->GetParameterClass() ||
            !SameText(first.GetScriptParameterTypeName(), message->GetScriptParameterTypeName()))
        {
            EngineLogFormat(
                __FILE__, __LINE__, kLogModeError,
                "There are conflicting definitions of the message: %s. The parameter of one message has to be the "
                "same across all definitions of that message.",
                message->GetName());
        }
        if (first.GetOptions() != message->GetOptions())
        {
            EngineLogFormat(__FILE__, __LINE__, kLogModeError, "There are conflicting options of the message: %s",
                            message->GetName());
        }
    }

    // Messages with a message bit take the smallest indices, so that one 32-bit
    // mask can hold a bit per such message.
    std::stable_sort(list.begin(), list.end(),
                     [](const ScriptMessageId* a, const ScriptMessageId* b)
                     {
                         const bool aBit = a->HasOption(kMessageUsesMessageBit);
                         const bool bBit = b->HasOption(kMessageUsesMessageBit);
                         if (aBit != bBit)
                             return aBit;
                         return std::strcmp(a->GetName(), b->GetName()) < 0;
                     });
    m_MessageBitCount = 0;
    for (size_t i = 0; i < list.size(); ++i)
    {
        list[i]->SetIndex(static_cast<int32_t>(i));
        if (list[i]->HasOption(kMessageUsesMessageBit))
            ++m_MessageBitCount;
    }
}

// Makes room for the class and, once the root has a type index, for the root's whole range, so
// that later registrations seldom resize. A root with type index 2 and a descendant count of 40
// gives 42 records, for indices 0 to 41. Callers have already checked the tables and the type
// index.
void MessageRegistry::EnsureClassRecords(const RuntimeClassInfo* classInfo)
{
    size_t needed = classInfo->m_TypeIndex + 1;
    if (m_RootClass != nullptr && m_RootClass->m_TypeIndex != kUnassignedTypeIndex)
        needed = std::max<size_t>(needed, m_RootClass->m_TypeIndex + m_RootClass->m_DescendantCount);
    if (m_Tables->classes.size() < needed)
        m_Tables->classes.resize(needed);
}

void MessageRegistry::RegisterHandler(const RuntimeClassInfo* classInfo, const ScriptMessageId& message,
                                      MessageHandler handler, const RuntimeClassInfo* parameterClass)
{
    // Handlers are stored by type index and message index; a class without a type
    // index or a message that was never numbered has no slot to take them.
    if (m_Tables == nullptr || classInfo == nullptr || classInfo->m_TypeIndex >= kMaxTypeIndices ||
        message.GetIndex() < 0)
    {
        EngineLogFormat(
            __FILE__, __LINE__, kLogModeError,
            "MessageRegistry::RegisterHandler(): the handler of %s for class %s is ignored (type index %u, message "
            "index %d)",
            message.GetName(), ClassNameOrNull(classInfo),
            classInfo != nullptr ? classInfo->m_TypeIndex : kUnassignedTypeIndex, message.GetIndex());
        return;
    }
    EnsureClassRecords(classInfo);
    // The reference is taken after EnsureClassRecords, because a resize may move the records.
    Tables::ClassHandlers& record = m_Tables->classes[classInfo->m_TypeIndex];
    const size_t index = static_cast<size_t>(message.GetIndex());
    if (record.handlers.size() <= index)
    {
        record.handlers.resize(index + 1, nullptr);
        record.parameterClasses.resize(index + 1, nullptr);
    }
    // A second registration for the same class and message replaces the first.
    record.handlers[index] = handler;
    record.parameterClasses[index] = parameterClass;
}

void MessageRegistry::RegisterDefaultHandler(const RuntimeClassInfo* classInfo, MessageHandler handler,
                                             MessageAcceptQuery query)
{
    // No message index is needed here: a default handler belongs to the class as a whole.
    if (m_Tables == nullptr || classInfo == nullptr || classInfo->m_TypeIndex >= kMaxTypeIndices)
    {
        EngineLogFormat(
            __FILE__, __LINE__, kLogModeError,
            "MessageRegistry::RegisterDefaultHandler(): the default handler of class %s is ignored (type index %u)",
            ClassNameOrNull(classInfo), classInfo != nullptr ? classInfo->m_TypeIndex : kUnassignedTypeIndex);
        return;
    }
    EnsureClassRecords(classInfo);
    Tables::ClassHandlers& record = m_Tables->classes[classInfo->m_TypeIndex];
    record.defaultHandler = handler;
    record.acceptQuery = query;
}

// Completes the records and builds the bits from them. Handlers registered afterwards are seen by
// Dispatch for their own class, but neither derived classes nor CanHandle learn of them until the
// table is built again.
void MessageRegistry::BuildBitTable()
{
    if (m_Tables == nullptr || m_List == nullptr)
        return;
    auto& classes = m_Tables->classes;

    for (size_t i = 0; i < classes.size(); ++i)
    {
        const RuntimeClassInfo* classInfo =
            m_ClassRegistry != nullptr ? m_ClassRegistry->ClassOfTypeIndex(static_cast<uint32_t>(i)) : nullptr;
        if (classInfo == nullptr)
            continue;
        Tables::ClassHandlers& record = classes[i];
        // Goes from the nearest base to the farthest and fills only empty entries, so the closest
        // override wins. If a base and its own base both handle a message, the class receives the
        // base's handler. Walking the full chain makes the result independent of the order in
        // which classes are visited.
        for (const RuntimeClassInfo* ancestor = classInfo->m_Base; ancestor != nullptr; ancestor = ancestor->m_Base)
        {
            // RegisterHandler makes room for each class it accepts, so an ancestor beyond the
            // records has nothing to pass on.
            if (ancestor->m_TypeIndex >= classes.size())
                continue;
            const Tables::ClassHandlers& inherited = classes[ancestor->m_TypeIndex];
            if (record.handlers.size() < inherited.handlers.size())
            {
                record.handlers.resize(inherited.handlers.size(), nullptr);
                record.parameterClasses.resize(inherited.handlers.size(), nullptr);
            }
            for (size_t j = 0; j < inherited.handlers.size(); ++j)
            {
                if (record.handlers[j] == nullptr)
                {
                    record.handlers[j] = inherited.handlers[j];
                    // The parameter class travels with its handler; otherwise the type check below
                    // would compare the wrong pair.
                    record.parameterClasses[j] = inherited.parameterClasses[j];
                }
            }
            // Handler and query are taken as a pair. A class with its own default handler keeps
            // its own query, even a null one, and does not mix in an inherited query.
            if (record.defaultHandler == nullptr)
            {
                record.defaultHandler = inherited.defaultHandler;
                record.acceptQuery = inherited.acceptQuery;
            }
        }
    }

    m_ClassCount = static_cast<int32_t>(classes.size());
    m_MessageCount = static_cast<int32_t>(m_List->size());
    // Emptied first so that bits from an earlier build do not carry over into a table with other
    // dimensions.
    m_Tables->bits.Resize(0, false);
    m_Tables->bits.Resize(static_cast<size_t>(m_ClassCount) * static_cast<size_t>(m_MessageCount), false);

    for (int32_t i = 0; i < m_ClassCount; ++i)
    {
        const Tables::ClassHandlers& record = classes[i];
        for (int32_t j = 0; j < m_MessageCount; ++j)
        {
            const ScriptMessageId& message = *(*m_List)[j];
            const bool ownHandler = static_cast<size_t>(j) < record.handlers.size() && record.handlers[j] != nullptr;
            // A default handler counts only for messages marked kMessageSendToScripts; a specific
            // handler counts for its message regardless of that option.
            bool handled = ownHandler || (record.defaultHandler != nullptr && message.HasOption(kMessageSendToScripts));
            // A null parameter class on the handler means there is nothing to compare, so the
            // handler is accepted. On a mismatch only the bit is withheld; the handler stays in
            // the record.
            if (handled && ownHandler && record.parameterClasses[j] != nullptr &&
                record.parameterClasses[j] != message.GetParameterClass())
            {
                EngineLogFormat(
                    __FILE__, __LINE__, kLogModeError,
                    "The message: %s in the class with type index: %d uses a parameter type that is different from "
                    "the message's parameter type: %s != %s.",
                    message.GetName(), i, record.parameterClasses[j]->m_ClassName,
                    ClassNameOrNull(message.GetParameterClass()));
                handled = false;
            }
            // Bits are grouped by message, with the classes side by side: with 3 classes, type
            // index 2 and message 4 use bit 2 + 3 * 4 = 14. CanHandle must use the same formula.
            if (handled)
                m_Tables->bits.Set(static_cast<size_t>(i) + static_cast<size_t>(m_ClassCount) * j, true);
        }
    }
}

// Answers for the class, not for a particular object. The range checks matter because an index
// past the class count would otherwise land on another message's bits.
bool MessageRegistry::CanHandle(uint32_t typeIndex, int32_t messageIndex) const
{
    if (m_Tables == nullptr || typeIndex >= static_cast<uint32_t>(m_ClassCount) || messageIndex < 0 ||
        messageIndex >= m_MessageCount)
    {
        return false;
    }
    return m_Tables->bits.Test(typeIndex + static_cast<size_t>(m_ClassCount) * messageIndex);
}

// Prefers the specific handler, own or inherited, and falls back to the default one. It consults
// neither the bits nor kMessageSendToScripts, and does nothing when no handler is found.
void MessageRegistry::Dispatch(uint32_t typeIndex, Object* receiver, int32_t messageIndex, MessageData& data) const
{
    if (m_Tables == nullptr || typeIndex >= m_Tables->classes.size() || messageIndex < 0)
        return;
    const Tables::ClassHandlers& record = m_Tables->classes[typeIndex];
    MessageHandler handler =
        static_cast<size_t>(messageIndex) < record.handlers.size() ? record.handlers[messageIndex] : nullptr;
    if (handler == nullptr)
        handler = record.defaultHandler;
    if (handler != nullptr)
        handler(receiver, messageIndex, data);
}

// Answers for one receiver: a specific handler is enough by itself, while a default handler leaves
// the decision to its query. Without a query the answer is false, even where CanHandle is true for
// the class.
bool MessageRegistry::Accepts(uint32_t typeIndex, Object* receiver, const ScriptMessageId& message,
                              MessageData& data) const
{
    const int32_t index = message.GetIndex();
    if (m_Tables == nullptr || typeIndex >= m_Tables->classes.size() || index < 0)
        return false;
    const Tables::ClassHandlers& record = m_Tables->classes[typeIndex];
    if (static_cast<size_t>(index) < record.handlers.size() && record.handlers[index] != nullptr)
        return true;
    if (record.defaultHandler != nullptr && message.HasOption(kMessageSendToScripts) && record.acceptQuery != nullptr)
    {
        MessageData empty;
        return record.acceptQuery(receiver, index, empty, data);
    }
    return false;
}

// With null tables and zero counts, CanHandle and Accepts answer false, Dispatch returns at once
// and registrations are refused until Initialize allocates tables again.
void MessageRegistry::Cleanup()
{
    m_ClassRegistry = nullptr;
    m_RootClass = nullptr;
    VELTO_DELETE(m_Tables, kMemPermanent);
    m_Tables = nullptr;
    m_ClassCount = 0;
    m_MessageCount = 0;
}

MessageRegistry& GetMessageRegistry()
{
    return s_MessageRegistry;
}

const ScriptMessageId* GetMessageIdentifier(int32_t index)
{
    const MessageIdentifierList* list = s_MessageRegistry.GetIdentifierList();
    // Before the registry has a list, the shared one is read in construction order, so a position
    // there is not yet a message index.
    if (list == nullptr)
        list = &IdentifierList();
    return index >= 0 && static_cast<size_t>(index) < list->size() ? (*list)[index] : nullptr;
}

int32_t GetMessageBitCount()
{
    return s_MessageRegistry.GetMessageBitCount();
}
