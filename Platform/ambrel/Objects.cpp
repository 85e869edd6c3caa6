// The root object types: strings and their UTF conversions, arrays, boxes and
// type objects, and the runtime's object, string and array operations.
#include <cstring>

#include "Platform/ambrel/ClassBinding.h"
#include "Platform/ambrel/ManagedException.h"
#include "Platform/ambrel/RuntimeInternal.h"
#include "Runtime/core/EngineLog.h"

namespace ambrel
{
namespace
{
constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point; ill-formed input yields U+FFFD and consumes one byte.
char32_t DecodeUtf8(const unsigned char* bytes, size_t count, size_t& used)
{
    unsigned char lead = bytes[0];
    used = 1;
    if (lead < 0x80)
        return lead;
    size_t length;
    char32_t codePoint;
    char32_t minimum;
    if ((lead & 0xE0) == 0xC0)
    {
        length = 2;
        codePoint = lead & 0x1F;
        minimum = 0x80;
    }
    else if ((lead & 0xF0) == 0xE0)
    {
        length = 3;
        codePoint = lead & 0x0F;
        minimum = 0x800;
    }
    else if ((lead & 0xF8) == 0xF0 && lead <= 0xF4)
    {
        length = 4;
        codePoint = lead & 0x07;
        minimum = 0x10000;
    }
    else
    {
        return kReplacement;
    }
    if (length > count)
        return kReplacement;
    for (size_t i = 1; i < length; ++i)
    {
        if ((bytes[i] & 0xC0) != 0x80)
            return kReplacement;
        codePoint = (codePoint << 6) | (bytes[i] & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return kReplacement;
    used = length;
    return codePoint;
}

int32_t HashUtf16(const char16_t* units, int32_t length)
{
    uint32_t hash = 2166136261u;
    for (int32_t i = 0; i < length; ++i)
        hash = (hash ^ units[i]) * 16777619u;
    return static_cast<int32_t>(hash);
}

System::String* NewStringFromUtf8(const char* bytes, size_t byteCount)
{
    int32_t length = Utf16LengthOfUtf8(bytes, byteCount);
    System::String* string = AllocateString(length);
    ConvertUtf8ToUtf16(bytes, byteCount, string->MutableChars());
    return string;
}
} // namespace

int32_t Utf16LengthOfUtf8(const char* bytes, size_t byteCount)
{
    const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes);
    int32_t units = 0;
    for (size_t i = 0; i < byteCount;)
    {
        size_t used;
        char32_t codePoint = DecodeUtf8(data + i, byteCount - i, used);
        units += codePoint >= 0x10000 ? 2 : 1;
        i += used;
    }
    return units;
}

void ConvertUtf8ToUtf16(const char* bytes, size_t byteCount, char16_t* out)
{
    const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < byteCount;)
    {
        size_t used;
        char32_t codePoint = DecodeUtf8(data + i, byteCount - i, used);
        if (codePoint >= 0x10000)
        {
            codePoint -= 0x10000;
            *out++ = static_cast<char16_t>(0xD800 + (codePoint >> 10));
            *out++ = static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
        }
        else
        {
            *out++ = static_cast<char16_t>(codePoint);
        }
        i += used;
    }
}

size_t EncodeUtf16AsUtf8(const char16_t* units, int32_t length, char* out)
{
    char* start = out;
    // Most script strings (keys, names, paths) are ASCII: their leading run is
    // copied unit by unit before the general loop.
    int32_t ascii = 0;
    while (ascii < length && units[ascii] < 0x80)
    {
        *out++ = static_cast<char>(units[ascii]);
        ++ascii;
    }
    for (int32_t i = ascii; i < length; ++i)
    {
        char32_t codePoint = units[i];
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF)
        {
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        else if (codePoint >= 0xD800 && codePoint <= 0xDFFF)
        {
            codePoint = kReplacement;
        }
        if (codePoint < 0x80)
        {
            *out++ = static_cast<char>(codePoint);
        }
        else if (codePoint < 0x800)
        {
            *out++ = static_cast<char>(0xC0 | (codePoint >> 6));
            *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
        }
        else if (codePoint < 0x10000)
        {
            *out++ = static_cast<char>(0xE0 | (codePoint >> 12));
            *out++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
        }
        else
        {
            *out++ = static_cast<char>(0xF0 | (codePoint >> 18));
            *out++ = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
            *out++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
        }
    }
    return static_cast<size_t>(out - start);
}

std::string ConvertUtf16ToUtf8(const char16_t* units, int32_t length)
{
    std::string out;
    if (length <= 0)
        return out;
    // Short texts (keys, names) through the stack: the string is then made
    // once at its final size instead of at three bytes a unit.
    constexpr int32_t kStackUnits = 128;
    if (length <= kStackUnits)
    {
        char buffer[kStackUnits * kMaxUtf8BytesPerUtf16Unit];
        out.assign(buffer, EncodeUtf16AsUtf8(units, length, buffer));
        return out;
    }
    out.resize(static_cast<size_t>(length) * kMaxUtf8BytesPerUtf16Unit);
    out.resize(EncodeUtf16AsUtf8(units, length, out.data()));
    return out;
}

Ref<System::String> BoxedValue::ToString()
{
    if (GetClass()->m_BoxedToString != nullptr)
        return GetClass()->m_BoxedToString(ValueAddress());
    return System::String::New(ClassFullName(GetClass()).c_str());
}

bool BoxedValue::Equals(Ref<System::Object> other)
{
    if (GetClass()->m_BoxedEquals != nullptr)
        return GetClass()->m_BoxedEquals(ValueAddress(), other.GetObject());
    System::Object* that = other.Get();
    if (that == nullptr || that->GetClass() != GetClass())
        return false;
    return std::memcmp(ValueAddress(), static_cast<BoxedValue*>(that)->ValueAddress(), GetClass()->m_ValueSize) == 0;
}

int32_t BoxedValue::GetHashCode()
{
    if (GetClass()->m_BoxedHashCode != nullptr)
        return GetClass()->m_BoxedHashCode(ValueAddress());
    const unsigned char* bytes = static_cast<const unsigned char*>(ValueAddress());
    uint32_t hash = 2166136261u;
    for (uint32_t i = 0; i < GetClass()->m_ValueSize; ++i)
        hash = (hash ^ bytes[i]) * 16777619u;
    return static_cast<int32_t>(hash);
}
} // namespace ambrel

using namespace ambrel;

namespace System
{
Ref<String> Object::ToString()
{
    return String::New(ClassFullName(m_Class).c_str());
}

bool Object::Equals(Ref<Object> other)
{
    return other.Get() == this;
}

int32_t Object::GetHashCode()
{
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(this) >> 4);
}

Ref<Type> Object::GetType()
{
    return static_cast<Type*>(RuntimeApiTypeGetObject(&m_Class->m_ByValueType));
}

String* String::New(const char* utf8)
{
    if (utf8 == nullptr)
        return nullptr;
    return NewStringFromUtf8(utf8, std::strlen(utf8));
}

String* String::New(const char* utf8, size_t byteCount)
{
    if (utf8 == nullptr)
        return nullptr;
    return NewStringFromUtf8(utf8, byteCount);
}

String* String::NewUtf16(const char16_t* units, int32_t length)
{
    String* string = AllocateString(length);
    if (length > 0)
        std::memcpy(string->MutableChars(), units, sizeof(char16_t) * static_cast<size_t>(length));
    return string;
}

char16_t String::CharAt(int32_t index) const
{
    if (index < 0 || index >= m_Length)
        RaiseIndexOutOfRange();
    return Chars()[index];
}

std::string String::ToUtf8() const
{
    return ConvertUtf16ToUtf8(Chars(), m_Length);
}

bool String::ContentEquals(const String* other) const
{
    if (other == nullptr)
        return false;
    return other->m_Length == m_Length &&
           std::memcmp(Chars(), other->Chars(), sizeof(char16_t) * static_cast<size_t>(m_Length)) == 0;
}

Ref<String> String::ToString()
{
    return this;
}

bool String::Equals(Ref<Object> other)
{
    Object* that = other.Get();
    if (that == nullptr || that->GetClass() != GetClass())
        return false;
    return ContentEquals(static_cast<String*>(that));
}

int32_t String::GetHashCode()
{
    return HashUtf16(Chars(), m_Length);
}

void Exception::Ctor() {}

void Exception::Ctor(Ref<String> message)
{
    _message = message;
}

void Exception::Ctor(Ref<String> message, Ref<Exception> innerException)
{
    _message = message;
    _innerException = innerException;
}

Ref<String> Exception::get_Message()
{
    if (_message.Get() != nullptr)
        return _message;
    std::string text = "An exception of class " + ClassFullName(GetClass()) + " was raised.";
    return String::New(text.c_str());
}

Ref<String> Exception::get_StackTrace()
{
    ::Array<int64_t>* addresses = _stackTraceAddresses.Get();
    if (_stackTrace.Get() == nullptr && addresses != nullptr)
    {
        std::string text = SymbolizeStackTrace(addresses->begin(), addresses->Length());
        _stackTrace = String::New(text.c_str(), text.size());
    }
    return _stackTrace;
}

Ref<String> Exception::ToString()
{
    std::string text = ClassFullName(GetClass());
    Ref<String> message = get_Message();
    if (message.Get() != nullptr && message->Length() != 0)
        text += ": " + message->ToUtf8();
    return String::New(text.c_str());
}

Ref<String> Type::get_Name()
{
    if (_type == nullptr || _type->klass == nullptr)
        return String::New("");
    std::string name = _type->klass->m_Name;
    if (_type->byRef)
        name += "&";
    return String::New(name.c_str());
}

Ref<String> Type::get_FullName()
{
    return String::New(_type != nullptr ? _type->fullName.c_str() : "");
}

Ref<String> Type::ToString()
{
    return get_FullName();
}
} // namespace System

Class* RuntimeApiObjectGetClass(System::Object* object)
{
    return object != nullptr ? object->GetClass() : nullptr;
}

System::Object* RuntimeApiObjectIsInst(System::Object* object, Class* klass)
{
    return IsInstanceOf(object, klass) ? object : nullptr;
}

System::Object* RuntimeApiObjectNew(Class* klass)
{
    if (RefuseScriptWork("RuntimeApiObjectNew"))
        return nullptr;
    try
    {
        return AllocateObject(klass);
    }
    catch (...)
    {
        return nullptr;
    }
}

namespace
{
Method* FindParameterlessConstructor(Class* klass)
{
    for (Class* c = klass; c != nullptr; c = c->m_Parent)
    {
        for (Method* method : c->m_Methods)
        {
            if (!method->IsStatic() && method->m_Name == ".ctor" && method->m_Parameters.empty())
                return method;
        }
    }
    return nullptr;
}
} // namespace

void RuntimeApiObjectInitCatch(System::Object* object, System::Object** exception)
{
    if (exception != nullptr)
        *exception = nullptr;
    if (object == nullptr)
        return;
    if (RefuseScriptWork("RuntimeApiObjectInit"))
    {
        if (exception != nullptr)
            *exception = RefusalException(CurrentScriptWorkRefusal());
        return;
    }
    Method* constructor = FindParameterlessConstructor(object->GetClass());
    if (constructor != nullptr)
        RuntimeApiInvoke(constructor, object, nullptr, exception);
}

void RuntimeApiObjectInit(System::Object* object)
{
    RuntimeApiObjectInitCatch(object, nullptr);
}

System::Object* RuntimeApiValueBox(Class* klass, const void* value)
{
    if (klass == nullptr || value == nullptr)
        return nullptr;
    if (klass->m_IsValueType && RefuseScriptWork("RuntimeApiValueBox"))
        return nullptr;
    try
    {
        return BoxValue(klass, value);
    }
    catch (...)
    {
        VELTO_LOG_ERROR("RuntimeApiValueBox: the value could not be boxed");
        return nullptr;
    }
}

void* RuntimeApiObjectUnbox(System::Object* object)
{
    if (object == nullptr)
        return nullptr;
    return reinterpret_cast<char*>(object) + sizeof(System::Object);
}

System::String* RuntimeApiStringNew(const char* text)
{
    if (text == nullptr)
        return nullptr;
    if (RefuseScriptWork("RuntimeApiStringNew"))
        return nullptr;
    return RuntimeApiStringNewLen(text, static_cast<uint32_t>(std::strlen(text)));
}

System::String* RuntimeApiStringNewLen(const char* bytes, uint32_t length)
{
    if (bytes == nullptr && length != 0)
        return nullptr;
    if (RefuseScriptWork("RuntimeApiStringNewLen"))
        return nullptr;
    try
    {
        return NewStringFromUtf8(bytes != nullptr ? bytes : "", length);
    }
    catch (...)
    {
        VELTO_LOG_ERROR("RuntimeApiStringNewLen: out of memory");
        return nullptr;
    }
}

System::String* RuntimeApiStringNewUtf16(const char16_t* units, int32_t length)
{
    if ((units == nullptr && length != 0) || length < 0)
        return nullptr;
    if (RefuseScriptWork("RuntimeApiStringNewUtf16"))
        return nullptr;
    try
    {
        return System::String::NewUtf16(units, length);
    }
    catch (...)
    {
        VELTO_LOG_ERROR("RuntimeApiStringNewUtf16: out of memory");
        return nullptr;
    }
}

int32_t RuntimeApiStringLength(System::String* string)
{
    return string != nullptr ? string->Length() : 0;
}

const char16_t* RuntimeApiStringChars(System::String* string)
{
    return string != nullptr ? string->Chars() : nullptr;
}

System::Array* RuntimeApiArrayNew(Class* elementClass, uintptr_t length)
{
    if (elementClass == nullptr)
    {
        VELTO_LOG_ERROR("RuntimeApiArrayNew: no element class");
        return nullptr;
    }
    if (RefuseScriptWork("RuntimeApiArrayNew"))
        return nullptr;
    try
    {
        return AllocateArray(elementClass, length);
    }
    catch (...)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError, "RuntimeApiArrayNew: no array of %zu %s elements",
                        static_cast<size_t>(length), elementClass->m_Name.c_str());
        return nullptr;
    }
}

uintptr_t RuntimeApiArrayLength(System::Array* array)
{
    return array != nullptr ? array->Length() : 0;
}
