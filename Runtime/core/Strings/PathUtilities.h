#pragma once
// Operations on slash-separated path texts. They only look at the characters:
// nothing touches the file system. Results are engine strings under the String
// label.
#include <cstddef>

#include "Runtime/core/Containers/EngineString.h"

// a and b joined by exactly one "/" at the joint; either alone when the other
// is empty.
core::string AppendPathComponent(const core::string& path, const core::string& component);
// The path when the extension is empty, else path + "." + extension.
core::string AppendPathExtension(const core::string& path, const core::string& extension);
// The text after the last "." that follows the last "/"; empty when none.
core::string GetPathExtension(const core::string& path);
// The path without the text from that "." on; unchanged when there is none.
core::string StripPathExtension(const core::string& path);
// The text after the last "/" (the whole path when there is none).
core::string GetLastPathComponent(const core::string& path);
// The path without its last component and the separators before it; "/" for a
// single component under the root, empty for a single relative component.
core::string DeleteLastPathComponent(const core::string& path, const char* separators = "/");
// The text after the first "/"; empty when there is none.
core::string GetPathAfterFirstSlash(const core::string& path);
// Drops one leading "/" unless the path is "/" itself or starts with "//".
core::string StripLeadingSlash(const core::string& path);
// Up to the first NUL.
void ConvertBackslashesInPlace(char* text);
// Every byte of the string, embedded NULs included.
void ConvertPathSeparators(core::string& path);
// Anchored: past the prefix when the path starts with it; otherwise past its
// first occurrence; the path itself when the prefix is not found. Then, in
// every case, past any "/" characters at that position.
const char* SkipPathPrefix(const char* path, const char* prefix, size_t prefixLength, bool anchored);
// Replaces the first (length of oldRoot) characters of the path by newRoot,
// after turning every backslash of the three texts into "/".
core::string RebasePath(const core::string& path, const core::string& oldRoot, const core::string& newRoot);
