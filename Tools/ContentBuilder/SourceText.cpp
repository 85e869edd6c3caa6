#include "Tools/ContentBuilder/SourceText.h"

#include <sys/stat.h>

#include <cstdio>

#include "Runtime/core/Utilities/JsonLibrary.h"

bool ParseSourceText(const char* text, size_t size, const std::string& name, rapidjson::Document& document,
                     std::string& error)
{
    rapidjson::MemoryStream stream(text, size);
    // Iterative: deep nesting in a source cannot exhaust the stack. A text
    // with embedded NULs or trailing bytes after the value is refused.
    document.ParseStream<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(stream);
    if (document.HasParseError())
    {
        error = name + ": offset " + std::to_string(document.GetErrorOffset()) + ": " +
                rapidjson::GetParseError_En(document.GetParseError());
        return false;
    }
    return true;
}

bool ReadSourceText(const std::string& folder, const std::string& name, size_t maxBytes, SourceText& out,
                    std::string& error)
{
    const std::string path = folder + "/" + name;
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    {
        error = name + ": cannot read " + path;
        return false;
    }
    if (static_cast<uint64_t>(info.st_size) > maxBytes)
    {
        error = name + ": larger than " + std::to_string(maxBytes) + " bytes";
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
    {
        error = name + ": cannot read " + path;
        return false;
    }
    out.text.assign(static_cast<size_t>(info.st_size), '\0');
    const size_t read = std::fread(out.text.data(), 1, out.text.size(), file);
    // The file may have grown since; one byte more than expected is too much.
    char extra;
    const bool longer = std::fread(&extra, 1, 1, file) == 1;
    std::fclose(file);
    if (read != out.text.size() || longer)
    {
        error = name + ": changed while being read";
        return false;
    }
    return ParseSourceText(out.text.data(), out.text.size(), name, out.document, error);
}
