#pragma once
// The files of a player data folder that every build shares, written with the
// engine's own serialized-file writer: any list of objects at chosen path IDs,
// and "velto default resources", the built-in resources the player's classes
// can load by catalogue name (textures, scripts, the built-in font with its
// texture and material) and the shaders the engine draws with.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/serialize/TransferOptions.h"

class Object;
class PersistentManager;
class ScriptMapper;

// The path the player maps the built-in resources file to; references into it
// name it as their file.
inline constexpr const char* kBuiltinResourcesPath = "Library/velto default resources";
// Its name in the data folder.
inline constexpr const char* kBuiltinResourcesFileName = "velto default resources";

// Objects whose stored data was made ahead, by path ID.
using PremadeData = std::map<int64_t, dynamic_array<uint8_t>>;

// The bytes of a serialized file holding objects at their path IDs; path is the
// file's place for the manager (references are written relative to it).
bool SerializeDataObjects(PersistentManager& manager, const std::string& path,
                          const std::vector<std::pair<int64_t, Object*>>& objects, TransferOptions options,
                          const PremadeData& premade, dynamic_array<uint8_t>& bytes);

// Writes objects at their path IDs into the file at path; false (with a line on
// standard error for an unwritable file) when anything fails.
bool WriteDataObjects(PersistentManager& manager, const std::string& path,
                      const std::vector<std::pair<int64_t, Object*>>& objects,
                      TransferOptions options = kTransferNoOptions, const PremadeData& premade = PremadeData());

// Writes "velto default resources" at path and names its shaders in mapper (by
// references into the built-in file). The built-in font "Arial.ttf" is a
// dynamic font on DejaVu Sans drawing into the built-in texture of the same
// name through the built-in material of that name ("Hidden/Internal-Text" with
// the font texture as _MainTex). False, with a line on standard error, when
// the font's bytes or a shader cannot be written.
bool WriteBuiltinResources(PersistentManager& manager, const std::string& path, ScriptMapper& mapper);
// The same file's bytes, for a writer that places them itself; mapper may be
// null when the shader names are given elsewhere.
bool SerializeBuiltinResources(PersistentManager& manager, const std::string& path, ScriptMapper* mapper,
                               dynamic_array<uint8_t>& bytes);
