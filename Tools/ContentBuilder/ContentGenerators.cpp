#include "Tools/ContentBuilder/ContentGenerators.h"

#include <cmath>
#include <cstdio>

#include "Runtime/textrendering/Font.h"
#include "Tools/datafolder/DataFolderFiles.h"
#include "Tools/shaderwriter/BuiltinShaderAssets.h"
#include "Tools/soundwriter/SoundFileWriter.h"

namespace
{
constexpr int32_t kContentTextureFormatRGBA32 = 4;
constexpr int32_t kContentTextureDimension2D = 2;
constexpr int32_t kContentMaxTextureEdge = 2048;
constexpr int32_t kContentClipCompressionVorbis = 1;
constexpr double kContentMaxSoundSeconds = 30.0;
constexpr double kContentPi = 3.14159265358979323846;

bool ReadNumber(const rapidjson::Value& object, const char* name, double low, double high, double fallback,
    double& out, const std::string& path, std::string& error)
{
    const auto member = object.FindMember(name);
    if (member == object.MemberEnd())
    {
        out = fallback;
        return true;
    }
    if (!member->value.IsNumber() || member->value.GetDouble() < low || member->value.GetDouble() > high)
    {
        error = path + "." + name + ": expected a number from " + std::to_string(low) + " to " + std::to_string(high);
        return false;
    }
    out = member->value.GetDouble();
    return true;
}

void SetIfAbsent(rapidjson::Document& fields, const char* name, rapidjson::Value value)
{
    if (!fields.HasMember(name))
        fields.AddMember(rapidjson::Value(name, fields.GetAllocator()), value, fields.GetAllocator());
}

rapidjson::Value ByteArray(const std::vector<uint8_t>& bytes, rapidjson::Document::AllocatorType& allocator)
{
    rapidjson::Value array(rapidjson::kArrayType);
    array.Reserve(static_cast<rapidjson::SizeType>(bytes.size()), allocator);
    for (uint8_t byte : bytes)
        array.PushBack(static_cast<unsigned>(byte), allocator);
    return array;
}

bool GenerateTexture(const rapidjson::Value& recipe, const std::string& path, rapidjson::Document& fields,
    std::string& error)
{
    if (!recipe.IsObject())
    {
        error = path + ": expected an object";
        return false;
    }
    double width, height, cell;
    if (!ReadNumber(recipe, "width", 1, kContentMaxTextureEdge, 16, width, path, error) ||
        !ReadNumber(recipe, "height", 1, kContentMaxTextureEdge, 16, height, path, error) ||
        !ReadNumber(recipe, "cell", 1, kContentMaxTextureEdge, 8, cell, path, error))
        return false;
    uint8_t colors[2][4] = {{255, 255, 255, 255}, {255, 255, 255, 255}};
    const auto colorList = recipe.FindMember("colors");
    if (colorList != recipe.MemberEnd())
    {
        const rapidjson::Value& list = colorList->value;
        if (!list.IsArray() || list.Empty() || list.Size() > 2)
        {
            error = path + ".colors: expected one or two colours";
            return false;
        }
        for (rapidjson::SizeType c = 0; c < 2; ++c)
        {
            const rapidjson::Value& color = list[c < list.Size() ? c : 0];
            if (!color.IsArray() || color.Size() != 4)
            {
                error = path + ".colors[" + std::to_string(c) + "]: expected [r, g, b, a]";
                return false;
            }
            for (rapidjson::SizeType k = 0; k < 4; ++k)
            {
                if (!color[k].IsUint() || color[k].GetUint() > 255)
                {
                    error = path + ".colors[" + std::to_string(c) + "]: channels are whole numbers 0 to 255";
                    return false;
                }
                colors[c][k] = static_cast<uint8_t>(color[k].GetUint());
            }
        }
    }
    const int32_t w = static_cast<int32_t>(width);
    const int32_t h = static_cast<int32_t>(height);
    const int32_t step = static_cast<int32_t>(cell);
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
        {
            const uint8_t* color = colors[((x / step) + (y / step)) % 2];
            std::copy(color, color + 4, pixels.begin() + (static_cast<size_t>(y) * w + x) * 4);
        }
    auto& allocator = fields.GetAllocator();
    SetIfAbsent(fields, "m_Width", rapidjson::Value(w));
    SetIfAbsent(fields, "m_Height", rapidjson::Value(h));
    SetIfAbsent(fields, "m_CompleteImageSize", rapidjson::Value(static_cast<int32_t>(pixels.size())));
    SetIfAbsent(fields, "m_TextureFormat", rapidjson::Value(kContentTextureFormatRGBA32));
    SetIfAbsent(fields, "m_MipCount", rapidjson::Value(1));
    SetIfAbsent(fields, "m_ImageCount", rapidjson::Value(1));
    SetIfAbsent(fields, "m_TextureDimension", rapidjson::Value(kContentTextureDimension2D));
    SetIfAbsent(fields, "image data", ByteArray(pixels, allocator));
    return true;
}

// The tone being encoded; the encoder's sample callback takes no context.
struct ContentTone
{
    double frequency;
    double rate;
    int frames;
};
ContentTone s_ContentTone;

float ContentToneSample(int, int frame)
{
    const double t = frame / s_ContentTone.rate;
    // 10 ms fades keep the ends free of clicks.
    const int fade = static_cast<int>(s_ContentTone.rate / 100);
    double envelope = 1.0;
    if (frame < fade)
        envelope = double(frame) / fade;
    else if (frame > s_ContentTone.frames - fade)
        envelope = double(s_ContentTone.frames - frame) / fade;
    return static_cast<float>(0.5 * envelope * std::sin(2.0 * kContentPi * s_ContentTone.frequency * t));
}

bool GenerateSound(const rapidjson::Value& recipe, const std::string& path, rapidjson::Document& fields,
    const ContentResourceSink& resources, std::string& error)
{
    if (!recipe.IsObject())
    {
        error = path + ": expected an object";
        return false;
    }
    double frequency, seconds, rate;
    if (!ReadNumber(recipe, "frequency", 20, 20000, 440, frequency, path, error) ||
        !ReadNumber(recipe, "seconds", 0.05, kContentMaxSoundSeconds, 0.5, seconds, path, error) ||
        !ReadNumber(recipe, "rate", 8000, 48000, 22050, rate, path, error))
        return false;
    const int frames = static_cast<int>(seconds * rate);
    s_ContentTone = {frequency, rate, frames};
    const std::vector<uint8_t> ogg = EncodeOggVorbisFile(1, static_cast<int>(rate), 0.4f, frames, &ContentToneSample);
    std::string name;
    uint64_t offset = 0;
    resources(ogg, name, offset);
    auto& allocator = fields.GetAllocator();
    rapidjson::Value resource(rapidjson::kObjectType);
    resource.AddMember("m_Source", rapidjson::Value(name.c_str(), allocator), allocator);
    resource.AddMember("m_Offset", rapidjson::Value(static_cast<uint64_t>(offset)), allocator);
    resource.AddMember("m_Size", rapidjson::Value(static_cast<uint64_t>(ogg.size())), allocator);
    SetIfAbsent(fields, "m_Resource", std::move(resource));
    SetIfAbsent(fields, "m_Channels", rapidjson::Value(1));
    SetIfAbsent(fields, "m_Frequency", rapidjson::Value(static_cast<int32_t>(rate)));
    SetIfAbsent(fields, "m_Length", rapidjson::Value(static_cast<double>(frames) / rate));
    SetIfAbsent(fields, "m_CompressionFormat", rapidjson::Value(kContentClipCompressionVorbis));
    return true;
}

bool GenerateFont(const rapidjson::Value& recipe, const std::string& path, rapidjson::Document& fields,
    std::string& error)
{
    // Only the faces of the package, by their file names.
    static const char* const kFaces[] = {"DejaVuSans", "DejaVuSans-Bold", "DejaVuSansMono", "DejaVuSerif"};
    bool known = false;
    for (const char* face : kFaces)
        known = known || (recipe.IsString() && std::string(recipe.GetString()) == face);
    if (!known)
    {
        error = path + ": expected one of the DejaVu faces (\"DejaVuSans\", ...)";
        return false;
    }
    // A font made from face bytes is a dynamic one: it rasterises glyphs on
    // request into its atlas texture and draws them with its material. Without
    // either it builds a font that lays text out and draws nothing.
    static const char* const kParts[][2] = {
        {"m_Texture", "its atlas, an empty Texture2D it packs glyphs into"},
        {"m_DefaultMaterial", "a material on \"Hidden/Internal-Text\" showing the atlas as _MainTex"}};
    for (const auto& part : kParts)
        if (!fields.IsObject() || !fields.HasMember(part[0]))
        {
            error = path + ": a dynamic font needs " + part[0] + " (" + part[1] + ")";
            return false;
        }
    const std::string file = std::string(kContentFontFolder) + "/" + recipe.GetString() + ".ttf";
    std::FILE* stream = std::fopen(file.c_str(), "rb");
    if (stream == nullptr)
    {
        error = path + ": " + file + " is missing (fonts-dejavu-core)";
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t read;
    while ((read = std::fread(buffer, 1, sizeof(buffer), stream)) > 0 && bytes.size() < (64u << 20))
        bytes.insert(bytes.end(), buffer, buffer + read);
    std::fclose(stream);
    SetIfAbsent(fields, "m_FontData", ByteArray(bytes, fields.GetAllocator()));
    SetIfAbsent(fields, "m_ConvertCase", rapidjson::Value(TextRendering::kDynamicFontConvertCase));
    return true;
}
// The script mapper's table: every built-in shader by reference into the
// built-in resources file, under its name.
bool GenerateBuiltinShaderNames(const rapidjson::Value& recipe, const std::string& path, rapidjson::Document& fields,
    std::string& error)
{
    if (!recipe.IsBool() || !recipe.GetBool())
    {
        error = path + ": expected true";
        return false;
    }
    auto& allocator = fields.GetAllocator();
    rapidjson::Value entries(rapidjson::kArrayType);
    for (const BuiltinShaderAsset& asset : MakeBuiltinShaderAssets())
    {
        const std::string reference = std::string(kBuiltinResourcesPath) + "#" + std::to_string(asset.localIdentifier);
        rapidjson::Value entry(rapidjson::kObjectType);
        entry.AddMember("first", rapidjson::Value(reference.c_str(), allocator), allocator);
        entry.AddMember("second", rapidjson::Value(asset.description.name.c_str(), allocator), allocator);
        entries.PushBack(entry, allocator);
    }
    rapidjson::Value table(rapidjson::kObjectType);
    table.AddMember("m_ObjectToName", entries, allocator);
    SetIfAbsent(fields, "m_Shaders", std::move(table));
    return true;
}
} // namespace

bool GenerateAssetFields(const rapidjson::Value& generate, const std::string& path, rapidjson::Document& fields,
    const ContentResourceSink& resources, std::string& error)
{
    if (!generate.IsObject() || generate.MemberCount() != 1)
    {
        error = path + ": expected an object naming one generator";
        return false;
    }
    const std::string kind = generate.MemberBegin()->name.GetString();
    const rapidjson::Value& recipe = generate.MemberBegin()->value;
    if (kind == "texture")
        return GenerateTexture(recipe, path + ".texture", fields, error);
    if (kind == "sound")
        return GenerateSound(recipe, path + ".sound", fields, resources, error);
    if (kind == "font")
        return GenerateFont(recipe, path + ".font", fields, error);
    if (kind == "builtinShaderNames")
        return GenerateBuiltinShaderNames(recipe, path + ".builtinShaderNames", fields, error);
    error = path + "." + kind + ": unknown generator";
    return false;
}
