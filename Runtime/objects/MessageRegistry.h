#pragma once
// Named messages to components ("OnTransformChanged", "OnCollisionEnter" ...).
// Each message has one static identifier record per definition; engine classes
// register native handlers for the messages they understand, and the script
// component class one default handler for every message flagged for scripts.
// At start-up the registry numbers the messages and precomputes one bit per
// (class, message), so a send costs one bit test per component.
//
// Rules: identifiers are constructed by static initialisers (before main);
// Initialize, RegisterHandler and BuildBitTable run on the main thread during
// start-up, in that order. After BuildBitTable the tables are read-only and
// CanHandle is valid. Conflicting definitions and handlers with the wrong
// parameter class are logged and never stop start-up; a mismatched handler is
// simply never called.
#include <cstdint>
#include <cstring>

#include "Runtime/core/Containers/DynamicArray.h"

struct RuntimeClassInfo;
class ClassRegistry;
class Object;

enum ScriptMessageOptions : int32_t
{
    kMessageNoOptions = 0,
    // Script components receive the message through their default handler.
    kMessageSendToScripts = 1 << 0,
    // ... only while enabled (checked by that default handler).
    kMessageSendToScriptsWhenEnabled = 1 << 2,
    // The message has a bit (1 << index) in components' message-bit masks.
    kMessageUsesMessageBit = 1 << 3,
};

class ScriptMessageId
{
public:
    // Appends the identifier to the global identifier list (index -1 until
    // MessageRegistry::Initialize numbers it).
    ScriptMessageId(const char* name, int32_t options, const RuntimeClassInfo* parameterClass = nullptr,
                    const char* scriptParameterTypeName = nullptr);
    // Appends to a list of the caller's own instead (a registry initialised with
    // that list numbers it).
    ScriptMessageId(dynamic_array<ScriptMessageId*>& list, const char* name, int32_t options,
                    const RuntimeClassInfo* parameterClass = nullptr, const char* scriptParameterTypeName = nullptr);
    ScriptMessageId(const ScriptMessageId&) = delete;
    ScriptMessageId& operator=(const ScriptMessageId&) = delete;

    const char* GetName() const { return m_Name; }
    const char* GetScriptParameterTypeName() const { return m_ScriptParameterTypeName; }
    int32_t GetIndex() const { return m_Index; }
    const RuntimeClassInfo* GetParameterClass() const { return m_ParameterClass; }
    int32_t GetOptions() const { return m_Options; }
    bool HasOption(int32_t option) const { return (m_Options & option) != 0; }
    void SetIndex(int32_t index) { m_Index = index; }
    // For a module whose class the identifier names before it is registered.
    void SetParameterClass(const RuntimeClassInfo* parameterClass) { m_ParameterClass = parameterClass; }

private:
    const char* m_Name;
    const char* m_ScriptParameterTypeName;
    int32_t m_Index;
    const RuntimeClassInfo* m_ParameterClass;
    int32_t m_Options;
};

using MessageIdentifierList = dynamic_array<ScriptMessageId*>;

// The data passed with every message; a message without data passes zeros.
struct MessageData
{
    const RuntimeClassInfo* m_ParameterClass = nullptr;
    // An int32, a float, a bool or an object pointer, by the parameter class.
    union
    {
        int32_t m_Int;
        float m_Float;
        bool m_Bool;
        void* m_Pointer;
        uint64_t m_Bits = 0;
    };
    // The managed object of "MonoObject" parameters.
    void* m_ScriptObject = nullptr;
};

// Handler of one (class, message): (receiver, message index, data).
using MessageHandler = void (*)(Object* receiver, int32_t messageIndex, MessageData& data);
// (receiver, message index, empty data, data) -> whether the receiver takes it.
using MessageAcceptQuery = bool (*)(Object* receiver, int32_t messageIndex, MessageData& empty, MessageData& data);

// The pseudo-classes that name plain-value message parameters.
enum MessageParameterType : int32_t
{
    kMessageParameterInt = 0,
    kMessageParameterBool,
    kMessageParameterFloat,
    kMessageParameterMonoObject,
    kMessageParameterCollision,
    kMessageParameterVector3f,
    kMessageParameterRootMotionData,
    kMessageParameterCollision2D,
    kMessageParameterAudioMixerLiveUpdateFloat,
    kMessageParameterAudioMixerLiveUpdateBool,
    kMessageParameterPolygon2D,
    kMessageParameterVoid,
    kMessageParameterTypeCount,
};
constexpr int32_t kFirstMessageParameterClassID = 100000;

// The pseudo-class record of a parameter type; the address is fixed before main,
// so identifiers may take it in static initialisers.
const RuntimeClassInfo* GetMessageParameterClass(MessageParameterType type);
// Registers the twelve pseudo-classes (IDs 100000-100011) with the registry.
void RegisterMessageParameterTypes(ClassRegistry& registry);
void RegisterMessageParameterTypes();

class MessageRegistry
{
public:
    // Constant-initialised, so that static initialisers of other units may use
    // the global registry whatever the order of initialisation.
    constexpr MessageRegistry()
        : m_ClassRegistry(nullptr)
        , m_RootClass(nullptr)
        , m_List(nullptr)
        , m_Tables(nullptr)
        , m_ClassCount(0)
        , m_MessageCount(0)
        , m_MessageBitCount(0)
    {
    }
    ~MessageRegistry();
    MessageRegistry(const MessageRegistry&) = delete;
    MessageRegistry& operator=(const MessageRegistry&) = delete;

    // Checks the definitions of the global identifier list and numbers it: the
    // messages with a message bit first, each group in strcmp order of names.
    void Initialize(ClassRegistry* registry, const RuntimeClassInfo* rootClass);
    // The same over a list of one's own (the registry then works on that list).
    void Initialize(ClassRegistry* registry, const RuntimeClassInfo* rootClass, MessageIdentifierList& list);

    // Stores the handler of (class, message); class init callbacks call it.
    void RegisterHandler(const RuntimeClassInfo* classInfo, const ScriptMessageId& message, MessageHandler handler,
                         const RuntimeClassInfo* parameterClass);
    void RegisterDefaultHandler(const RuntimeClassInfo* classInfo, MessageHandler handler, MessageAcceptQuery query);

    // Copies handlers down the class tree (nearest definition wins), then sets
    // one bit per handled (class, message) pair.
    void BuildBitTable();

    bool CanHandle(uint32_t typeIndex, int32_t messageIndex) const;
    bool CanHandle(uint32_t typeIndex, const ScriptMessageId& message) const
    {
        return CanHandle(typeIndex, message.GetIndex());
    }
    // For pairs whose bit is set: the class's own handler, else its default one.
    void Dispatch(uint32_t typeIndex, Object* receiver, int32_t messageIndex, MessageData& data) const;
    bool Accepts(uint32_t typeIndex, Object* receiver, const ScriptMessageId& message, MessageData& data) const;

    void Cleanup();

    int32_t GetClassCount() const { return m_ClassCount; }
    int32_t GetMessageCount() const { return m_MessageCount; }
    int32_t GetMessageBitCount() const { return m_MessageBitCount; }
    const MessageIdentifierList* GetIdentifierList() const { return m_List; }

private:
    struct Tables;

    void EnsureClassRecords(const RuntimeClassInfo* classInfo);

    ClassRegistry* m_ClassRegistry;
    const RuntimeClassInfo* m_RootClass;
    MessageIdentifierList* m_List;
    Tables* m_Tables;
    int32_t m_ClassCount;
    int32_t m_MessageCount;
    int32_t m_MessageBitCount;
};

MessageRegistry& GetMessageRegistry();

// The global identifier list (sorted once the registry is initialised).
MessageIdentifierList& GetMessageIdentifierList();
// The identifier at that position of the global registry's list, or null.
const ScriptMessageId* GetMessageIdentifier(int32_t index);
// The number of messages with a message bit.
int32_t GetMessageBitCount();
