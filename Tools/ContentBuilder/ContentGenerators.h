#pragma once
// Generated asset data: the content's textures, sounds and font are made by
// the builder, not stored in the sources. An asset's "generate" member names
// one generator, whose result joins the asset's fields:
//   {"texture": {"width": 64, "height": 64, "cell": 8,
//                "colors": [[r, g, b, a], [r, g, b, a]]}}
//       an RGBA32 checkerboard of the two colours (one colour: solid);
//   {"sound": {"frequency": 440, "seconds": 0.5, "rate": 22050}}
//       a mono sine tone with a short fade, Ogg Vorbis encoded, stored in the
//       file's resource file ("<file>.resource") that the clip streams from;
//   {"font": "DejaVuSans"}
//       the face's bytes from the system's DejaVu fonts (fonts-dejavu-core),
//       marked dynamic (m_ConvertCase -2); the font's fields must name its
//       atlas texture (m_Texture, an empty Texture2D the font fills) and its
//       material (m_DefaultMaterial, on "Hidden/Internal-Text" with that
//       texture as _MainTex), or the font could draw nothing;
//   {"builtinShaderNames": true}
//       the script mapper's table naming every built-in shader, each by
//       reference into the built-in resources file the builder writes.
// Fields the source already gives are left as given. Output is a pure
// function of the parameters.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <rapidjson/document.h>

// Stores bytes in the file's resource file; answers the resource file's name
// and the bytes' offset in it.
using ContentResourceSink = std::function<void(const std::vector<uint8_t>& bytes, std::string& name, uint64_t& offset)>;

// Adds the generated fields to fields (an object); false with error set
// ("<path>: ...") for an unknown generator or bad parameters.
bool GenerateAssetFields(const rapidjson::Value& generate, const std::string& path, rapidjson::Document& fields,
    const ContentResourceSink& resources, std::string& error);

// Where the system's DejaVu faces are installed.
inline constexpr const char* kContentFontFolder = "/usr/share/fonts/truetype/dejavu";
