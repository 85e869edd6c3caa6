#include "Runtime/core/Utilities/PluginMessage.h"

#include <cstring>
#include <new>

#include "Runtime/memory/MemoryManager.h"

// ---------------------------------------------------------------- text

PluginMessageText::PluginMessageText(const char* text, int32_t length)
    : m_Length(0)
    , m_Characters(nullptr)
{
    if (text == nullptr)
        return;
    const size_t count = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    char* characters = static_cast<char*>(OperatorNewArray(count + 1));
    if (characters == nullptr)
        return; // reported by the allocator; the text stays empty
    std::memcpy(characters, text, count);
    characters[count] = '\0';
    m_Characters = characters;
    m_Length = static_cast<uint32_t>(count);
}

PluginMessageText::PluginMessageText(const PluginMessageText& other)
    : m_Length(0)
    , m_Characters(nullptr)
{
    CopyFrom(other);
}

PluginMessageText& PluginMessageText::operator=(const PluginMessageText& other)
{
    if (this == &other)
        return *this;
    OperatorDeleteArray(m_Characters);
    m_Characters = nullptr;
    m_Length = 0;
    CopyFrom(other);
    return *this;
}

PluginMessageText::~PluginMessageText()
{
    OperatorDeleteArray(m_Characters);
}

// An empty source gives no characters, even where the source holds a one-byte
// block for its NUL.
void PluginMessageText::CopyFrom(const PluginMessageText& other)
{
    if (other.m_Length == 0 || other.m_Characters == nullptr)
        return;
    char* characters = static_cast<char*>(OperatorNewArray(size_t(other.m_Length) + 1));
    if (characters == nullptr)
        return;
    std::memcpy(characters, other.m_Characters, size_t(other.m_Length) + 1);
    m_Characters = characters;
    m_Length = other.m_Length;
}

// ---------------------------------------------------------------- value

PluginMessageValue::PluginMessageValue()
    : m_Kind(kPluginMessageValueNone)
    , m_Integer(0)
    , m_Real(0.0f)
    , m_ArrayCount(0)
    , m_Array(nullptr)
{
}

PluginMessageValue::PluginMessageValue(const PluginMessageValue& other)
    : m_Kind(other.m_Kind)
    , m_Integer(other.m_Integer)
    , m_Real(other.m_Real)
    , m_Text(other.m_Text)
    , m_ArrayCount(0)
    , m_Array(nullptr)
{
    CopyArrayFrom(other);
}

PluginMessageValue& PluginMessageValue::operator=(const PluginMessageValue& other)
{
    if (this == &other)
        return *this;
    m_Kind = other.m_Kind;
    m_Integer = other.m_Integer;
    m_Real = other.m_Real;
    m_Text = other.m_Text;
    DestroyArray();
    CopyArrayFrom(other);
    return *this;
}

// The array goes first, its elements from the last to the first; the text's
// characters follow when the member is destroyed.
PluginMessageValue::~PluginMessageValue()
{
    DestroyArray();
}

bool PluginMessageValue::SetArrayCount(int32_t count)
{
    DestroyArray();
    if (count <= 0)
        return true;
    void* block = OperatorNewArray(size_t(count) * sizeof(PluginMessageValue));
    if (block == nullptr)
        return false;
    m_Array = static_cast<PluginMessageValue*>(block);
    for (int32_t i = 0; i < count; ++i)
        new (m_Array + i) PluginMessageValue();
    m_ArrayCount = count;
    return true;
}

void PluginMessageValue::DestroyArray()
{
    for (int32_t i = m_ArrayCount; i-- > 0;)
        m_Array[i].~PluginMessageValue();
    OperatorDeleteArray(m_Array);
    m_Array = nullptr;
    m_ArrayCount = 0;
}

// Default elements first, then each assigned from the source in index order;
// assignment recurses into nested arrays.
void PluginMessageValue::CopyArrayFrom(const PluginMessageValue& other)
{
    if (other.m_ArrayCount <= 0 || other.m_Array == nullptr)
        return;
    if (!SetArrayCount(other.m_ArrayCount))
        return;
    for (int32_t i = 0; i < m_ArrayCount; ++i)
        m_Array[i] = other.m_Array[i];
}

// ---------------------------------------------------------------- record

PluginMessage::PluginMessage(const char* objectName, const char* methodName, const PluginMessageValue& argument)
    : m_ObjectName(objectName)
    , m_MethodName(methodName)
    , m_Argument(argument)
{
}

PluginMessage::PluginMessage(const PluginMessage& other)
    : m_ObjectName(other.m_ObjectName)
    , m_MethodName(other.m_MethodName)
    , m_Argument(other.m_Argument)
{
}

// Members go in reverse order: the argument (array, then text), the method
// name, the object name.
PluginMessage::~PluginMessage() = default;
