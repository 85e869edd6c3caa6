#pragma once
// The self-contained record of one message from a native plug-in to a script
// object: the target's path, the method name and one argument. The record owns
// every byte it refers to and shares none with any other record or value, so it
// can be built on one thread, queued, and read and destroyed on another, and
// the sender's strings need not outlive the call.
//
// Every block comes from the global array allocation (label NewDelete) and goes
// back through the global array free, whichever thread frees it. Owned
// characters are always followed by a NUL; a text without characters reads as
// the empty text. No type here is synchronised; the queue that holds records
// locks around them.
#include <cstdint>

// An owned copy of a text: a length and, unless it is empty, length + 1 bytes
// ending in a NUL. Texts built from an empty NUL-terminated string keep a
// one-byte block; copies of empty texts have none.
class PluginMessageText
{
public:
    PluginMessageText()
        : m_Length(0)
        , m_Characters(nullptr)
    {
    }
    // A length of -1 counts up to the NUL; a null text gives no characters.
    explicit PluginMessageText(const char* text, int32_t length = -1);
    PluginMessageText(const PluginMessageText& other);
    PluginMessageText& operator=(const PluginMessageText& other);
    ~PluginMessageText();

    uint32_t GetLength() const { return m_Length; }
    // Null when the text has no characters.
    const char* GetCharacters() const { return m_Characters; }
    const char* c_str() const { return m_Characters != nullptr ? m_Characters : ""; }

private:
    void CopyFrom(const PluginMessageText& other);

    uint32_t m_Length;
    char* m_Characters;
};

enum PluginMessageValueKind : int32_t
{
    kPluginMessageValueNone = 1,
    kPluginMessageValueInteger = 2,
    kPluginMessageValueReal = 3,
    kPluginMessageValueText = 4,
    kPluginMessageValueArray = 5,
};

// One argument value; arrays of values nest to any depth. Copies are deep.
class PluginMessageValue
{
public:
    // Kind none, empty text, no elements, integer and real 0.
    PluginMessageValue();
    PluginMessageValue(const PluginMessageValue& other);
    PluginMessageValue& operator=(const PluginMessageValue& other);
    ~PluginMessageValue();

    int32_t m_Kind;
    int32_t m_Integer;
    float m_Real;
    PluginMessageText m_Text;

    int32_t GetArrayCount() const { return m_ArrayCount; }
    PluginMessageValue* GetArray() { return m_Array; }
    const PluginMessageValue* GetArray() const { return m_Array; }
    // Destroys the elements, then makes count default elements (none for 0 or
    // less). False when the allocation failed; the array is then empty.
    bool SetArrayCount(int32_t count);

private:
    void DestroyArray();
    void CopyArrayFrom(const PluginMessageValue& other);

    int32_t m_ArrayCount;
    PluginMessageValue* m_Array;
};

class PluginMessage
{
public:
    // Either name may be null (an empty text).
    PluginMessage(const char* objectName, const char* methodName, const PluginMessageValue& argument);
    PluginMessage(const PluginMessage& other);
    PluginMessage& operator=(const PluginMessage&) = delete;
    ~PluginMessage();

    const PluginMessageText& GetObjectName() const { return m_ObjectName; }
    const PluginMessageText& GetMethodName() const { return m_MethodName; }
    const PluginMessageValue& GetArgument() const { return m_Argument; }

private:
    PluginMessageText m_ObjectName;
    PluginMessageText m_MethodName;
    PluginMessageValue m_Argument;
};
