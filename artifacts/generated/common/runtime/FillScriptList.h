#pragma once
// What natives of several areas share about script data: the name hash of
// script names (StringToHash) and refilling a script-side List<T> from
// native data.
//
// Refilling a list: The list's size and items
// array live in script memory, so nothing about them is trusted: the object
// must be a list of the element type it is written as, and its items array is
// replaced whenever it is missing, of another class or too short. A long
// enough array is kept, so lists reused frame after frame allocate nothing;
// elements behind the new size keep their values. Main thread, like every
// native.
#include <cstdint>
#include <cstring>
#include <utility>

#include "Platform/ambrel/ManagedException.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/List.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/core/Hashing/Crc32.h"

// The CRC-32 of the name's UTF-8 bytes up to its first zero, as a signed
// number; 0 for null. States, layers and parameters are found by it.
inline int32_t StringToHash(ScriptingStringPtr name)
{
    if (name == nullptr)
        return 0;
    const core::string text = ScriptStringToEngineString(name);
    const char* bytes = text.c_str();
    return static_cast<int32_t>(Crc32End(Crc32Update(Crc32Begin(), bytes, std::strlen(bytes))));
}

template <typename T>
using ScriptList = System::Collections::Generic::List<T>;

// The list behind a list argument; a null one raises ArgumentNullException
// and an object that is no List<T> ArgumentException, both naming the
// argument.
template <typename T>
ScriptList<T>* ScriptListArgument(System::Object* object, const char* argumentName)
{
    if (object == nullptr)
        ambrel::RaiseArgumentNull(argumentName);
    if (!ambrel::IsInstanceOf(object, ambrel::ClassOf<ScriptList<T>>()))
        ambrel::RaiseCorlibException("System", "ArgumentException", argumentName);
    return static_cast<ScriptList<T>*>(object);
}

// Makes the list hold count elements, element i being elementAt(i); the size
// becomes count and the version goes up by one.
template <typename T, typename ElementAt>
void FillScriptList(System::Object* object, const char* argumentName, int32_t count, ElementAt&& elementAt)
{
    ScriptList<T>* list = ScriptListArgument<T>(object, argumentName);
    if (count < 0)
        ambrel::RaiseArgumentOutOfRange(argumentName);
    ::Array<T>* items = list->_items.Get();
    if (items == nullptr || !ambrel::IsInstanceOf(items, ambrel::ClassOf<::Array<T>>()) || items->Count() < count)
    {
        items = ::Array<T>::New(count);
        list->_items = items;
    }
    auto* elements = items->begin();
    for (int32_t i = 0; i < count; ++i)
        elements[i] = std::forward<ElementAt>(elementAt)(i);
    list->_size = count;
    ++list->_version;
}
