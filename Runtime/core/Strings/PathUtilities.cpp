/*
 * Finds separator positions in a path and copies the wanted range into a new string. The cutting
 * functions lean on Substring, which clamps its range, so a position just past the end simply
 * gives an empty text. Searches report -1 for "not found", and callers either test for it or add 1
 * to reach index 0. Joining is done in AppendPathComponent, which RebasePath reuses.
 */
#include "Runtime/core/Strings/PathUtilities.h"

#include <cstring>

#include "Runtime/core/Strings/StringUtilities.h"

namespace
{
core::string Substring(const core::string& text, size_t position, size_t count = core::string::npos)
{
    core::string result;
    if (position < text.size())
    {
        const size_t available = text.size() - position;
        result.Assign(text.data() + position, count < available ? count : available);
    }
    return result;
}

// Builds a fresh string instead of using the copy constructor, which would keep the source's
// label.
core::string Copy(const core::string& text)
{
    return Substring(text, 0);
}

int LastIndexOf(const core::string& text, char c)
{
    // The test comes before the decrement, so the unsigned index stops after 0 and an empty text
    // never enters the loop.
    for (size_t i = text.size(); i-- > 0;)
    {
        if (text[i] == c)
            return static_cast<int>(i);
    }
    return -1;
}

// Position of the "." that starts the extension, or -1.
int ExtensionDot(const core::string& path)
{
    const int dot = LastIndexOf(path, '.');
    // A dot before the last slash belongs to a directory: in "a.b/c" the dot is at 1 and the slash
    // at 3, so there is no extension. With neither present, -1 > -1 is false and the result is
    // still -1.
    return dot > LastIndexOf(path, '/') ? dot : -1;
}

core::string WithForwardSlashes(const core::string& text)
{
    core::string result = Copy(text);
    if (!result.empty())
        ConvertBackslashesInPlace(&result[0]);
    return result;
}
} // namespace

core::string AppendPathComponent(const core::string& path, const core::string& component)
{
    if (path.empty())
        return Copy(component);
    if (component.empty())
        return Copy(path);
    const bool pathHasSlash = path[path.size() - 1] == '/';
    const bool componentHasSlash = component[0] == '/';
    core::string result;
    result.Reserve(path.size() + component.size() + 1);
    result.Append(path);
    if (pathHasSlash && componentHasSlash)
        result.Append(component.data() + 1, component.size() - 1);
    else
    {
        if (!pathHasSlash && !componentHasSlash)
            result += '/';
        result.Append(component);
    }
    return result;
}

core::string AppendPathExtension(const core::string& path, const core::string& extension)
{
    if (extension.empty())
        return Copy(path);
    core::string result;
    result.Reserve(path.size() + 1 + extension.size());
    result.Append(path);
    result += '.';
    result.Append(extension);
    return result;
}

core::string GetPathExtension(const core::string& path)
{
    const int dot = ExtensionDot(path);
    return dot < 0 ? core::string() : Substring(path, static_cast<size_t>(dot) + 1);
}

core::string StripPathExtension(const core::string& path)
{
    const int dot = ExtensionDot(path);
    return dot < 0 ? Copy(path) : Substring(path, 0, static_cast<size_t>(dot));
}

core::string GetLastPathComponent(const core::string& path)
{
    // Without a slash, -1 + 1 starts at 0 and copies the whole path. For "a/b/" the start equals
    // the size and the result is empty.
    return Substring(path, static_cast<size_t>(LastIndexOf(path, '/') + 1));
}

core::string DeleteLastPathComponent(const core::string& path, const char* separators)
{
    // Trailing separators are skipped first. In "a/b//" the component ends at 2, its separator is
    // at 1 and the kept part ends at 0, which leaves "a".
    const int last = FindLastNotOf(path, separators);
    if (last < 0)
        return core::string();
    const int separator = FindLastOf(path, separators, static_cast<size_t>(last));
    if (separator < 0)
        return core::string();
    // With the separator at 0, subtracting 1 would wrap to a huge position and restart the search
    // at the end of the path.
    const int end = separator == 0 ? -1 : FindLastNotOf(path, separators, static_cast<size_t>(separator - 1));
    if (end < 0)
        return core::string("/");
    return Substring(path, 0, static_cast<size_t>(end) + 1);
}

core::string GetPathAfterFirstSlash(const core::string& path)
{
    const char* slash = static_cast<const char*>(std::memchr(path.data(), '/', path.size()));
    return slash == nullptr ? core::string() : Substring(path, static_cast<size_t>(slash - path.data()) + 1);
}

core::string StripLeadingSlash(const core::string& path)
{
    if (path.size() > 1 && path[0] == '/' && path[1] != '/')
        return Substring(path, 1);
    return Copy(path);
}

void ConvertBackslashesInPlace(char* text)
{
    for (; *text != '\0'; ++text)
    {
        if (*text == '\\')
            *text = '/';
    }
}

void ConvertPathSeparators(core::string& path)
{
    for (size_t i = 0; i < path.size(); ++i)
    {
        if (path[i] == '\\')
            path[i] = '/';
    }
}

const char* SkipPathPrefix(const char* path, const char* prefix, size_t prefixLength, bool anchored)
{
    const char* cursor = path;
    if (anchored)
    {
        // strncmp stops at a NUL, so a path shorter than the prefix does not match and is not read
        // past its end.
        if (std::strncmp(path, prefix, prefixLength) == 0)
            cursor = path + prefixLength;
    }
    else
    {
        const char* found = static_cast<const char*>(memmem(path, std::strlen(path), prefix, prefixLength));
        if (found != nullptr)
            cursor = found + prefixLength;
    }
    while (*cursor == '/')
        ++cursor;
    return cursor;
}

core::string RebasePath(const core::string& path, const core::string& oldRoot, const core::string& newRoot)
{
    // A path shorter than the old root has nothing left under it; the cut is
    // clamped rather than reading past the end.
    const core::string rest = Substring(WithForwardSlashes(path), oldRoot.size());
    // The joint keeps one slash: "/old/a" with an old root of "/old" leaves "/a", and a new root
    // of "/new/" turns that into "/new/a".
    return AppendPathComponent(WithForwardSlashes(newRoot), rest);
}
