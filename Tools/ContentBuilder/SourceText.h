#pragma once
// Reading one JSON source of the content: outside data, so the size is
// bounded before anything is read, nesting is parsed without recursion, and a
// text that does not parse is an error naming the file and the byte offset.
#include <cstddef>
#include <string>

#include "Runtime/core/Utilities/JsonLibrary.h"

struct SourceText
{
    std::string text;
    rapidjson::Document document;
};

// Reads "<folder>/<name>" (name is a plain file name) into out; false with
// error ("<name>: ...") when it is missing, larger than maxBytes or not JSON.
bool ReadSourceText(const std::string& folder, const std::string& name, size_t maxBytes, SourceText& out,
                    std::string& error);

// Parses text (size bytes, not NUL-terminated) into document; false with
// error ("<name>: offset N: ...") when it is not one well-formed JSON value.
bool ParseSourceText(const char* text, size_t size, const std::string& name, rapidjson::Document& document,
                     std::string& error);
