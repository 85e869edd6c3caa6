/*
 * Turns an asset's recipe into stored data: GenerateAssetFields picks the generator by the
 * recipe's one member name, and each generator checks its members before it makes anything.
 * Textures, atlases, sounds and fonts become JSON fields that give way to fields the source sets
 * itself, a mesh is filled into the object of the context, and a shader becomes finished bytes.
 * The layout of an atlas is worked out from its recipe by ReadAtlas alone, so the picture, mesh
 * UVs and field references agree whatever is made first. Failures return false with the JSON path
 * in error.
 */
#include "Tools/ContentBuilder/ContentGenerators.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include <png.h>

#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/textrendering/Font.h"
#include "Tools/ContentBuilder/ContentAnimatorGenerators.h"
#include "Tools/ContentBuilder/ContentGame.h"
#include "Tools/datafolder/DataFolderFiles.h"
#include "Tools/shaderwriter/BuiltinShaderAssets.h"
#include "Tools/soundwriter/SoundFileWriter.h"

namespace
{
constexpr int32_t kContentTextureFormatRGBA32 = 4;
constexpr int32_t kContentTextureDimension2D = 2;
// A 2048 x 2048 RGBA32 image takes 16,777,216 bytes, so its size still fits the int32 that
// StoreImage writes as m_CompleteImageSize. The limit holds for PNG files, for generated images
// and for a whole atlas, not only for its cells.
constexpr int32_t kContentMaxTextureEdge = 2048;
constexpr int32_t kContentClipCompressionVorbis = 1;
// At the highest rate, 48000, this is 1,440,000 frames, well inside the int that GenerateSound
// counts them in.
constexpr double kContentMaxSoundSeconds = 30.0;
constexpr double kContentPi = 3.14159265358979323846;
constexpr int32_t kContentMaxSegments = 256;
constexpr int32_t kContentMaxSkinBones = 64;
// A sphere at both limits has (256 + 1) x (128 + 1) = 33,153 vertices and stays under
// kContentMaxMeshVertices. Raising either limit needs that product checked again.
constexpr int32_t kContentMaxRings = 128;
constexpr double kContentMaxExtent = 100000.0;
// Smaller sizes would make triangles too thin to tell their winding.
constexpr double kContentMinExtent = 0.001;
// A generated mesh keeps 16-bit indices.
constexpr size_t kContentMaxMeshVertices = 65000;
constexpr int32_t kContentMaxAtlasFrames = 1024;

// Both limits are inclusive. An absent member gives the fallback, which is not held against the
// limits, while a member that is present with the wrong type is an error and does not fall back.
// out is left alone on failure.
bool ReadNumber(const rapidjson::Value& object, const char* name, double low, double high, double fallback, double& out,
                const std::string& path, std::string& error)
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

// A field the source already gives wins, and the generated value is dropped. AddMember moves the
// value rather than copying it, so a value that holds strings or arrays must have been built with
// this document's allocator.
void SetIfAbsent(rapidjson::Document& fields, const char* name, rapidjson::Value value)
{
    if (!fields.HasMember(name))
        fields.AddMember(rapidjson::Value(name, fields.GetAllocator()), value, fields.GetAllocator());
}

rapidjson::Value ByteArray(const std::vector<uint8_t>& bytes, rapidjson::Document::AllocatorType& allocator)
{
    rapidjson::Value array(rapidjson::kArrayType);
    // The array gets one JSON value per byte: 1024 for a 16 x 16 texture, over 16 million at the
    // largest edge. Reserving avoids growing it step by step, which would leave outgrown blocks in
    // the document's pool allocator.
    array.Reserve(static_cast<rapidjson::SizeType>(bytes.size()), allocator);
    for (uint8_t byte : bytes)
        array.PushBack(static_cast<unsigned>(byte), allocator);
    return array;
}

// IsUint refuses negative numbers and ones written with a fraction, so 255.0 is an error although
// its value is in range. Alpha must be given. out changes only once all four channels have passed.
bool ReadColor(const rapidjson::Value& color, const std::string& path, ColorRGBA32& out, std::string& error)
{
    if (!color.IsArray() || color.Size() != 4)
    {
        error = path + ": expected [r, g, b, a]";
        return false;
    }
    uint8_t channels[4];
    for (rapidjson::SizeType k = 0; k < 4; ++k)
    {
        if (!color[k].IsUint() || color[k].GetUint() > 255)
        {
            error = path + ": channels are whole numbers 0 to 255";
            return false;
        }
        channels[k] = static_cast<uint8_t>(color[k].GetUint());
    }
    out = ColorRGBA32(channels[0], channels[1], channels[2], channels[3]);
    return true;
}

// "colors": one or two colours (one stands for both); absent gives white.
bool ReadColorPair(const rapidjson::Value& object, const std::string& path, ColorRGBA32 (&colors)[2], bool required,
                   std::string& error)
{
    // White is set first, so an optional pair that is absent leaves two white colours. Absence
    // counts as success only when the pair was not required.
    colors[0] = colors[1] = ColorRGBA32(255, 255, 255, 255);
    const auto list = object.FindMember("colors");
    if (list == object.MemberEnd())
    {
        if (required)
            error = path + ".colors: expected two colours";
        return !required;
    }
    if (!list->value.IsArray() || list->value.Empty() || list->value.Size() > 2)
    {
        error = path + ".colors: expected one or two colours";
        return false;
    }
    // With a single colour given, index 1 falls back to element 0. Both entries are filled either
    // way, and callers need not ask how many the source named.
    for (rapidjson::SizeType c = 0; c < 2; ++c)
        if (!ReadColor(list->value[c < list->value.Size() ? c : 0], path + ".colors[" + std::to_string(c) + "]",
                       colors[c], error))
            return false;
    return true;
}

bool ReadVector(const rapidjson::Value& object, const char* name, size_t count, double low, double high,
                const std::vector<double>& fallback, std::vector<double>& out, const std::string& path,
                std::string& error)
{
    const auto member = object.FindMember(name);
    if (member == object.MemberEnd())
    {
        // An empty fallback marks the member as required: an atlas passes {} for "cell", which
        // must then be present, while "offset" passes {0, 0, 0} and may be left out.
        if (fallback.empty())
        {
            error = path + "." + name + ": missing (expected " + std::to_string(count) + " numbers)";
            return false;
        }
        out = fallback;
        return true;
    }
    if (!member->value.IsArray() || member->value.Size() != count)
    {
        error = path + "." + name + ": expected " + std::to_string(count) + " numbers";
        return false;
    }
    out.clear();
    for (const rapidjson::Value& value : member->value.GetArray())
    {
        if (!value.IsNumber() || !std::isfinite(value.GetDouble()) || value.GetDouble() < low ||
            value.GetDouble() > high)
        {
            error =
                path + "." + name + ": expected numbers from " + std::to_string(low) + " to " + std::to_string(high);
            return false;
        }
        out.push_back(value.GetDouble());
    }
    return true;
}

bool ReadWhole(const rapidjson::Value& object, const char* name, int32_t low, int32_t high, int32_t fallback,
               int32_t& out, const std::string& path, std::string& error)
{
    const auto member = object.FindMember(name);
    if (member == object.MemberEnd())
    {
        out = fallback;
        return true;
    }
    // IsInt goes by how the number was parsed, so 8 is accepted and 8.0 is refused, as is anything
    // outside int32. Both limits are inclusive.
    if (!member->value.IsInt() || member->value.GetInt() < low || member->value.GetInt() > high)
    {
        error =
            path + "." + name + ": expected a whole number from " + std::to_string(low) + " to " + std::to_string(high);
        return false;
    }
    out = member->value.GetInt();
    return true;
}

// Only the named members may appear: a misspelt one would otherwise be lost.
bool OnlyMembers(const rapidjson::Value& object, std::initializer_list<const char*> names, const std::string& path,
                 std::string& error)
{
    // object must be a JSON object, since MemberBegin asserts on any other kind. Callers therefore
    // test IsObject before they come here.
    for (auto member = object.MemberBegin(); member != object.MemberEnd(); ++member)
    {
        const std::string name = member->name.GetString();
        if (std::none_of(names.begin(), names.end(), [&](const char* known) { return name == known; }))
        {
            error = path + "." + name + ": unknown member";
            return false;
        }
    }
    return true;
}

// An RGBA32 image, rows bottom row first.
struct ContentImage
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;

    // Drops the old pixels and leaves every texel transparent black, four bytes each. The product
    // is formed as size_t, not as a 32-bit int.
    void Resize(int32_t w, int32_t h)
    {
        width = w;
        height = h;
        pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
    }
    // x counts from the left and y from the bottom. Nothing is checked here, so callers must keep
    // x below width and y below height. In an image 16 texels wide, (2, 1) starts at byte (1 * 16
    // + 2) * 4 = 72.
    void Set(int32_t x, int32_t y, ColorRGBA32 c)
    {
        uint8_t* p = &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = c.a;
    }
};

// Gives a at t = 0 and b at t = 1; t is clamped to that range, and each channel, alpha included,
// is rounded to the nearest whole number. The sum is done in double because the difference may be
// negative: from 200 to 100 at t = 0.25 gives 175.
ColorRGBA32 MixColor(ColorRGBA32 a, ColorRGBA32 b, double t)
{
    const auto mix = [t](uint8_t x, uint8_t y)
    { return static_cast<uint8_t>(std::lround(x + (static_cast<double>(y) - x) * std::clamp(t, 0.0, 1.0))); };
    return ColorRGBA32(mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a));
}

// A deterministic hash of a lattice point and the seed, 0 to 1.
double LatticeValue(int64_t x, int64_t y, uint32_t seed)
{
    // Unsigned products wrap by the rules of the language, so a point and a seed give the same
    // value on every run. One is added to the seed so that seed 0 still contributes a term.
    uint64_t h = static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(y) * 0xC2B2AE3D27D4EB4Full ^
                 (static_cast<uint64_t>(seed) + 1) * 0x165667B19E3779F9ull;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    // The top 53 bits fit a double exactly, which keeps the result below 1. Dividing the full
    // 64-bit value could round up to 1.
    return static_cast<double>(h >> 11) / static_cast<double>(1ull << 53);
}

// The header is read and the size checked before the pixels are allocated, so a file that claims
// huge edges is refused before memory is taken for it. Each failure after the file is opened frees
// libpng's state; after a successful png_image_finish_read libpng has released it itself.
bool DecodePng(const std::string& file, const std::string& path, ContentImage& image, std::string& error)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, file.c_str()) == 0)
    {
        error = path + ": not a PNG file (" + png.message + ")";
        png_image_free(&png);
        return false;
    }
    if (png.width == 0 || png.height == 0 || png.width > static_cast<png_uint_32>(kContentMaxTextureEdge) ||
        png.height > static_cast<png_uint_32>(kContentMaxTextureEdge))
    {
        error = path + ": the image is " + std::to_string(png.width) + " x " + std::to_string(png.height) +
                "; edges are 1 to " + std::to_string(kContentMaxTextureEdge);
        png_image_free(&png);
        return false;
    }
    // Asking for RGBA makes libpng expand grey, palette and opaque files to four 8-bit channels,
    // the one layout ContentImage holds. Files without transparency come out with alpha 255.
    png.format = PNG_FORMAT_RGBA;
    image.Resize(static_cast<int32_t>(png.width), static_cast<int32_t>(png.height));
    // A negative row stride stores the file's top row last: bottom row first.
    const png_int_32 stride = -static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(png));
    if (png_image_finish_read(&png, nullptr, image.pixels.data(), stride, nullptr) == 0)
    {
        error = path + ": the PNG file does not decode (" + png.message + ")";
        png_image_free(&png);
        return false;
    }
    return true;
}

// One image recipe of the texture kinds. width and height give the size of
// the generated kinds when the recipe gives none (atlas cells).
bool MakeImage(const rapidjson::Value& recipe, const std::string& path, const ContentGeneratorContext& context,
               int32_t defaultWidth, int32_t defaultHeight, ContentImage& image, std::string& error)
{
    // A PNG comes before the other kinds and sets the image's size itself; neither the recipe's
    // width and height nor the defaults are consulted. An atlas image may therefore differ in size
    // from its grid cell, and GenerateAtlas scales it.
    const auto png = recipe.FindMember("png");
    if (png != recipe.MemberEnd())
    {
        if (!png->value.IsString())
        {
            error = path + ".png: expected a file path below the data folder";
            return false;
        }
        std::string file;
        if (!ResolveContentDataFile(context.dataFolder, context.sourceFolder, png->value.GetString(), file, error))
        {
            error = path + ".png: " + error;
            return false;
        }
        return DecodePng(file, path + ".png", image, error);
    }
    int32_t w, h;
    if (!ReadWhole(recipe, "width", 1, kContentMaxTextureEdge, defaultWidth, w, path, error) ||
        !ReadWhole(recipe, "height", 1, kContentMaxTextureEdge, defaultHeight, h, path, error))
        return false;
    image.Resize(w, h);
    const auto circle = recipe.FindMember("circle");
    const auto noise = recipe.FindMember("noise");
    const auto gradient = recipe.FindMember("gradient");
    // Each comparison gives 0 or 1, so the sum counts the patterns named. With none, control falls
    // through to the checkerboard at the end, which reads its members from the recipe itself and
    // not from a nested object.
    const int kinds = (circle != recipe.MemberEnd()) + (noise != recipe.MemberEnd()) + (gradient != recipe.MemberEnd());
    if (kinds > 1)
    {
        error = path + ": one of \"circle\", \"noise\" and \"gradient\" at most";
        return false;
    }
    if (circle != recipe.MemberEnd())
    {
        const std::string at = path + ".circle";
        if (!circle->value.IsObject())
        {
            error = at + ": expected an object";
            return false;
        }
        ColorRGBA32 color(255, 255, 255, 255);
        const auto colorMember = circle->value.FindMember("color");
        double edge;
        if (!OnlyMembers(circle->value, {"color", "edge"}, at, error) ||
            (colorMember != circle->value.MemberEnd() && !ReadColor(colorMember->value, at + ".color", color, error)) ||
            !ReadNumber(circle->value, "edge", 0, kContentMaxTextureEdge, 1, edge, at, error))
            return false;
        const double radius = std::min(w, h) / 2.0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
            {
                // Distance is measured from the texel's centre, hence the halves. For 16 x 16 with
                // edge 1 the radius is 8: texel (0, 8) lies hypot(-7.5, 0.5) = 7.517 from the
                // middle, its coverage is 0.483, and an opaque colour gets alpha 123.
                const double distance = std::hypot(x + 0.5 - w / 2.0, y + 0.5 - h / 2.0);
                // The fade runs inwards from the radius, so a wider edge does not make the disc
                // larger. Edge 0 takes a hard test of its own, as the division would have no
                // meaning there.
                const double coverage =
                    edge > 0 ? std::clamp((radius - distance) / edge, 0.0, 1.0) : (distance <= radius ? 1.0 : 0.0);
                // Only alpha varies. The colour channels stay the same out to the corners, so
                // filtering across the rim blends in no other colour.
                ColorRGBA32 texel = color;
                texel.a = static_cast<uint8_t>(std::lround(color.a * coverage));
                image.Set(x, y, texel);
            }
        return true;
    }
    if (noise != recipe.MemberEnd())
    {
        const std::string at = path + ".noise";
        if (!noise->value.IsObject())
        {
            error = at + ": expected an object";
            return false;
        }
        ColorRGBA32 colors[2];
        double scale;
        int32_t seed;
        if (!OnlyMembers(noise->value, {"colors", "scale", "seed"}, at, error) ||
            !ReadColorPair(noise->value, at, colors, true, error) ||
            !ReadNumber(noise->value, "scale", 1, kContentMaxTextureEdge, 8, scale, at, error) ||
            !ReadWhole(noise->value, "seed", 0, 2147483647, 0, seed, at, error))
            return false;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
            {
                // scale is the number of texels between lattice points. With scale 8, texel x = 2
                // lies at fx = 0.25 in lattice cell 0, and the smoothstep turns that into tx =
                // 0.0625 * 2.5 = 0.156.
                const double fx = x / scale;
                const double fy = y / scale;
                const int64_t x0 = static_cast<int64_t>(std::floor(fx));
                const int64_t y0 = static_cast<int64_t>(std::floor(fy));
                // Smoothstep between the lattice values keeps cell edges invisible.
                const double tx = (fx - x0) * (fx - x0) * (3 - 2 * (fx - x0));
                const double ty = (fy - y0) * (fy - y0) * (3 - 2 * (fy - y0));
                const uint32_t s32 = static_cast<uint32_t>(seed);
                // The four corner values of the lattice cell are blended along x on its lower and
                // upper edge, then along y. Neighbouring cells hash the same shared corners, so
                // the pattern runs on from one cell to the next without a step.
                const double bottom =
                    LatticeValue(x0, y0, s32) + (LatticeValue(x0 + 1, y0, s32) - LatticeValue(x0, y0, s32)) * tx;
                const double top = LatticeValue(x0, y0 + 1, s32) +
                                   (LatticeValue(x0 + 1, y0 + 1, s32) - LatticeValue(x0, y0 + 1, s32)) * tx;
                image.Set(x, y, MixColor(colors[0], colors[1], bottom + (top - bottom) * ty));
            }
        return true;
    }
    if (gradient != recipe.MemberEnd())
    {
        const std::string at = path + ".gradient";
        ColorRGBA32 colors[2];
        if (!gradient->value.IsObject())
        {
            error = at + ": expected an object";
            return false;
        }
        if (!OnlyMembers(gradient->value, {"colors"}, at, error) ||
            !ReadColorPair(gradient->value, at, colors, true, error))
            return false;
        // Row 0 is the bottom row: the second colour.
        for (int32_t y = 0; y < h; ++y)
        {
            // t goes from 0 in the bottom row to 1 in the top row: of five rows, row 1 gets 0.25
            // and so a quarter of the first colour. A single row takes t = 0, the second colour,
            // which also avoids dividing by zero.
            const double t = h > 1 ? static_cast<double>(y) / (h - 1) : 0.0;
            for (int32_t x = 0; x < w; ++x)
                image.Set(x, y, MixColor(colors[1], colors[0], t));
        }
        return true;
    }
    int32_t cell;
    ColorRGBA32 colors[2];
    if (!ReadWhole(recipe, "cell", 1, kContentMaxTextureEdge, 8, cell, path, error) ||
        !ReadColorPair(recipe, path, colors, false, error))
        return false;
    // The bottom-left square has the first colour and its neighbours alternate: with cell 8, texel
    // (9, 3) is in square 1 + 0 and takes the second. With one colour, or none, both entries are
    // equal and the image is a plain fill, white by default.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            image.Set(x, y, colors[((x / cell) + (y / cell)) % 2]);
    return true;
}

// Describes the image as a single 2D level with no smaller mips, so m_CompleteImageSize is simply
// the byte count of the pixels, 1024 for 16 x 16. The rows are stored in the order ContentImage
// holds them, bottom row first.
void StoreImage(const ContentImage& image, rapidjson::Document& fields)
{
    auto& allocator = fields.GetAllocator();
    SetIfAbsent(fields, "m_Width", rapidjson::Value(image.width));
    SetIfAbsent(fields, "m_Height", rapidjson::Value(image.height));
    SetIfAbsent(fields, "m_CompleteImageSize", rapidjson::Value(static_cast<int32_t>(image.pixels.size())));
    SetIfAbsent(fields, "m_TextureFormat", rapidjson::Value(kContentTextureFormatRGBA32));
    SetIfAbsent(fields, "m_MipCount", rapidjson::Value(1));
    SetIfAbsent(fields, "m_ImageCount", rapidjson::Value(1));
    SetIfAbsent(fields, "m_TextureDimension", rapidjson::Value(kContentTextureDimension2D));
    SetIfAbsent(fields, "image data", ByteArray(image.pixels, allocator));
}

bool GenerateTexture(const rapidjson::Value& recipe, const std::string& path, rapidjson::Document& fields,
                     const ContentGeneratorContext& context, std::string& error)
{
    if (!recipe.IsObject())
    {
        error = path + ": expected an object";
        return false;
    }
    const bool png = recipe.HasMember("png");
    // The two sets of members are kept apart, so a "width" beside "png" is reported. MakeImage
    // alone would pass over it without a word.
    if (png ? !OnlyMembers(recipe, {"png"}, path, error)
            : !OnlyMembers(recipe, {"width", "height", "cell", "colors", "circle", "noise", "gradient"}, path, error))
    {
        if (png)
            error += " (a PNG texture takes its size from the file)";
        return false;
    }
    ContentImage image;
    if (!MakeImage(recipe, path, context, 16, 16, image, error))
        return false;
    StoreImage(image, fields);
    return true;
}

// Cell sizes are in texels. The atlas measures columns * cellWidth by rows * cellHeight, and frame
// i sits in column i % columns and row i / columns, with row 0 at the top of the picture.
struct AtlasGrid
{
    int32_t columns = 1;
    int32_t rows = 1;
    int32_t cellWidth = 0;
    int32_t cellHeight = 0;
};

// Works out the layout without drawing anything or looking at the frames' images. GenerateAtlas
// and ContentAtlasFrames both go through it, so a change to the order or the rounding here moves
// the picture and the references to it together.
bool ReadAtlas(const rapidjson::Value& recipe, const std::string& path, AtlasGrid& grid,
               std::vector<ContentAtlasFrame>& frames, std::string& error)
{
    if (!recipe.IsObject())
    {
        error = path + ": expected an object";
        return false;
    }
    std::vector<double> cell;
    if (!OnlyMembers(recipe, {"columns", "cell", "frames"}, path, error) ||
        !ReadWhole(recipe, "columns", 1, kContentMaxAtlasFrames, 4, grid.columns, path, error) ||
        !ReadVector(recipe, "cell", 2, 1, kContentMaxTextureEdge, {}, cell, path, error))
        return false;
    grid.cellWidth = static_cast<int32_t>(cell[0]);
    grid.cellHeight = static_cast<int32_t>(cell[1]);
    // ReadVector hands back doubles, so 32.0 passes here although ReadWhole would refuse it. 32.5
    // truncates to 32, differs from the value given, and is refused.
    if (cell[0] != grid.cellWidth || cell[1] != grid.cellHeight)
    {
        error = path + ".cell: expected whole numbers of texels";
        return false;
    }
    const auto list = recipe.FindMember("frames");
    if (list == recipe.MemberEnd() || !list->value.IsArray() || list->value.Empty() ||
        list->value.Size() > static_cast<rapidjson::SizeType>(kContentMaxAtlasFrames))
    {
        error = path + ".frames: expected 1 to " + std::to_string(kContentMaxAtlasFrames) + " frames";
        return false;
    }
    const int32_t count = static_cast<int32_t>(list->value.Size());
    // Columns beyond the number of frames would stay empty and are cut, then the rows are rounded
    // up. Six frames in four columns give (6 + 3) / 4 = 2 rows; three frames give three columns
    // and one row.
    grid.columns = std::min(grid.columns, count);
    grid.rows = (count + grid.columns - 1) / grid.columns;
    if (static_cast<int64_t>(grid.columns) * grid.cellWidth > kContentMaxTextureEdge ||
        static_cast<int64_t>(grid.rows) * grid.cellHeight > kContentMaxTextureEdge)
    {
        error = path + ": the atlas would be larger than " + std::to_string(kContentMaxTextureEdge) + " texels a side";
        return false;
    }
    frames.clear();
    for (int32_t i = 0; i < count; ++i)
    {
        const rapidjson::Value& frame = list->value[static_cast<rapidjson::SizeType>(i)];
        const std::string at = path + ".frames[" + std::to_string(i) + "]";
        // A default iterator stands in when the entry is not an object, because FindMember asserts
        // on one. In the condition below the IsObject test must stay first for the same reason:
        // MemberEnd asserts too.
        const auto name = frame.IsObject() ? frame.FindMember("name") : rapidjson::Value::ConstMemberIterator();
        if (!frame.IsObject() || name == frame.MemberEnd() || !name->value.IsString() ||
            name->value.GetStringLength() == 0)
        {
            error = at + ": expected an object with a \"name\"";
            return false;
        }
        // References find a frame by its name and take the first match, so a second frame of that
        // name could not be reached.
        for (const ContentAtlasFrame& earlier : frames)
            if (earlier.name == name->value.GetString())
            {
                error = at + ".name: \"" + earlier.name + "\" is used twice";
                return false;
            }
        ContentAtlasFrame entry;
        entry.name = name->value.GetString();
        // Sizes and origins are fractions of the whole atlas, the origin being the cell's top-left
        // corner with y running down. With six frames in four columns, frame 5 is in column 1 of
        // row 1: size (0.25, 0.5), origin (0.25, 0.5).
        entry.size = Vector2f(1.0f / grid.columns, 1.0f / grid.rows);
        entry.origin = Vector2f(static_cast<float>(i % grid.columns) / grid.columns,
                                static_cast<float>(i / grid.columns) / grid.rows);
        frames.push_back(entry);
    }
    return true;
}

bool GenerateAtlas(const rapidjson::Value& recipe, const std::string& path, rapidjson::Document& fields,
                   const ContentGeneratorContext& context, std::string& error)
{
    AtlasGrid grid;
    std::vector<ContentAtlasFrame> frames;
    if (!ReadAtlas(recipe, path, grid, frames, error))
        return false;
    ContentImage atlas;
    atlas.Resize(grid.columns * grid.cellWidth, grid.rows * grid.cellHeight);
    // ReadAtlas has succeeded, so "frames" exists, its entries are objects, and it matches the
    // frames vector index for index.
    const rapidjson::Value& list = recipe["frames"];
    for (size_t i = 0; i < frames.size(); ++i)
    {
        const std::string at = path + ".frames[" + std::to_string(i) + "]";
        // The recipe is const and "name" is not an image member, so the frame is copied and its
        // name taken out before the member check.
        rapidjson::Document image;
        image.CopyFrom(list[static_cast<rapidjson::SizeType>(i)], image.GetAllocator());
        image.RemoveMember("name");
        if (!OnlyMembers(image, {"png", "width", "height", "cell", "colors", "circle", "noise", "gradient"}, at, error))
            return false;
        ContentImage cell;
        if (!MakeImage(image, at, context, grid.cellWidth, grid.cellHeight, cell, error))
            return false;
        // Rows are bottom first: the atlas's top row of cells is its last rows.
        const int32_t left = static_cast<int32_t>(i) % grid.columns * grid.cellWidth;
        // With six frames in four columns and cells of 32 x 32, the atlas is 128 x 64: frame 0 is
        // drawn from left 0, bottom 32, and frame 5 from left 32, bottom 0.
        const int32_t bottom = (grid.rows - 1 - static_cast<int32_t>(i) / grid.columns) * grid.cellHeight;
        for (int32_t y = 0; y < grid.cellHeight; ++y)
            for (int32_t x = 0; x < grid.cellWidth; ++x)
            {
                // Scales by picking a single texel: from an image 64 wide into a cell 32 wide, x =
                // 5 reads column 10. As x stays below cellWidth, sx stays below cell.width, and
                // equal sizes copy straight across.
                const int32_t sx = static_cast<int32_t>(static_cast<int64_t>(x) * cell.width / grid.cellWidth);
                const int32_t sy = static_cast<int32_t>(static_cast<int64_t>(y) * cell.height / grid.cellHeight);
                const uint8_t* p = &cell.pixels[(static_cast<size_t>(sy) * cell.width + sx) * 4];
                atlas.Set(left + x, bottom + y, ColorRGBA32(p[0], p[1], p[2], p[3]));
            }
    }
    StoreImage(atlas, fields);
    return true;
}

// ---- Meshes ----

class MeshMaker
{
public:
    // Appends to out, which is held by reference and must outlive the maker. Every vertex gets the
    // one colour and is moved by the offset, so the shape code works around its own origin.
    MeshMaker(ContentMeshData& out, ColorRGBA32 color, Vector3f offset)
        : m_Out(out)
        , m_Color(color)
        , m_Offset(offset)
    {
    }

    // Keeps positions, normals, uvs and colors the same length, which the returned index and the
    // uploads in GenerateMesh both depend on. The index has 16 bits and wraps past 65,535;
    // GenerateContentMesh counts the vertices afterwards and refuses a mesh that large.
    uint16_t Vertex(const Vector3f& position, const Vector3f& normal, const Vector2f& uv)
    {
        m_Out.positions.push_back(position + m_Offset);
        m_Out.normals.push_back(normal);
        m_Out.uvs.push_back(uv);
        m_Out.colors.push_back(m_Color);
        return static_cast<uint16_t>(m_Out.positions.size() - 1);
    }

    // Clockwise seen from the side the vertices' normals face; a triangle
    // without area (a pole of a sphere) is left out.
    void Triangle(uint16_t a, uint16_t b, uint16_t c)
    {
        const Vector3f& pa = m_Out.positions[a];
        // The length of this product is twice the triangle's area, and its direction shows the
        // winding. The offset is part of the positions but cancels out in the differences.
        const Vector3f cross = Cross(m_Out.positions[b] - pa, m_Out.positions[c] - pa);
        // The threshold applies to the squared length and grows with the squared distance from the
        // origin, as rounding errors do; within distance 1 it stays at 1e-24. At a sphere's pole
        // two corners coincide, the product is close to zero, and the triangle is dropped.
        if (SqrMagnitude(cross) <= 1e-24f * std::max(1.0f, SqrMagnitude(pa)))
            return;
        // The summed normals say which side is the front. If the product points the other way,
        // swapping b and c turns the triangle over. Shape code may therefore pass corners in
        // either direction, but its normals must be right.
        const Vector3f normal = m_Out.normals[a] + m_Out.normals[b] + m_Out.normals[c];
        if (Dot(cross, normal) < 0.0f)
            std::swap(b, c);
        m_Out.indices.insert(m_Out.indices.end(), {a, b, c});
    }

    // Corners in the order top-left, top-right, bottom-right, bottom-left.
    void Quad(uint16_t tl, uint16_t tr, uint16_t br, uint16_t bl)
    {
        // The halves share the edge from tr to bl. Each is tested for area by itself, so where one
        // side of the quad shrinks to a point, as at a pole, one half goes and the other stays.
        Triangle(tl, tr, bl);
        Triangle(tr, br, bl);
    }

    // A flat rectangle: centre, half axes, normal, UV rectangle [u0 v0 u1 v1]
    // (u0, v1 at the top-left).
    void Face(const Vector3f& centre, const Vector3f& right, const Vector3f& up, const Vector3f& normal,
              const float (&uv)[4])
    {
        // Each face gets four vertices of its own, since faces that meet at a box corner need
        // different normals there. The upper edge takes v1 because v grows upwards from the
        // texture's bottom row.
        const uint16_t tl = Vertex(centre - right + up, normal, Vector2f(uv[0], uv[3]));
        const uint16_t tr = Vertex(centre + right + up, normal, Vector2f(uv[2], uv[3]));
        const uint16_t br = Vertex(centre + right - up, normal, Vector2f(uv[2], uv[1]));
        const uint16_t bl = Vertex(centre - right - up, normal, Vector2f(uv[0], uv[1]));
        Quad(tl, tr, br, bl);
    }

    // A disc or ring at height y facing direction (+1 up, -1 down). A ring
    // stores its outer rim, then its inner rim, each from angle 0 round, so
    // that vertex i and i + segments + 1 lie at one angle. Upright, it stands
    // in the xy plane facing -z (y is then its depth), from the top
    // clockwise as seen from the side it faces.
    void Disc(float radius, float inner, int32_t segments, float y, float facing, bool upright = false)
    {
        const Vector3f normal = upright ? Vector3f(0.0f, 0.0f, -1.0f) : Vector3f(0.0f, facing, 0.0f);
        // Maps the square around the disc onto the whole texture. The inner rim is divided by the
        // outer radius as well, so a ring shows the matching part of the picture: with radius 0.5,
        // a point 0.25 along the first axis gets u = 0.75.
        const auto flat = [radius](float a, float b)
        { return Vector2f(0.5f + a / (2 * radius), 0.5f + b / (2 * radius)); };
        const auto rim = [&](float r, int32_t i)
        {
            const float angle = static_cast<float>(2 * kContentPi * i / segments);
            const float c = std::cos(angle);
            const float s = std::sin(angle);
            if (upright)
                return Vertex(Vector3f(r * s, r * c, y), normal, flat(r * s, r * c));
            return Vertex(Vector3f(r * c, y, r * s), normal, flat(r * c, r * s));
        };
        if (inner <= 0.0f)
        {
            const uint16_t centre =
                Vertex(upright ? Vector3f(0.0f, 0.0f, y) : Vector3f(0.0f, y, 0.0f), normal, Vector2f(0.5f, 0.5f));
            uint16_t previous = 0;
            // The loop includes i = segments, where the rim point falls on the first one again and
            // closes the fan. 32 segments make 33 rim points and the centre, 34 vertices for 32
            // triangles.
            for (int32_t i = 0; i <= segments; ++i)
            {
                const uint16_t point = rim(radius, i);
                if (i > 0)
                    Triangle(centre, previous, point);
                previous = point;
            }
            return;
        }
        const uint16_t firstOuter = static_cast<uint16_t>(m_Out.positions.size());
        for (int32_t i = 0; i <= segments; ++i)
            rim(radius, i);
        const uint16_t firstInner = static_cast<uint16_t>(m_Out.positions.size());
        for (int32_t i = 0; i <= segments; ++i)
            rim(inner, i);
        for (int32_t i = 1; i <= segments; ++i)
        {
            // Each step joins two outer and two inner points, split along the line from outer - 1
            // to in. 32 segments give 66 vertices and 64 triangles. The order of corners suits no
            // plane in particular; Triangle settles the winding from the normals.
            const auto outer = static_cast<uint16_t>(firstOuter + i);
            const auto in = static_cast<uint16_t>(firstInner + i);
            Triangle(static_cast<uint16_t>(outer - 1), outer, in);
            Triangle(static_cast<uint16_t>(outer - 1), in, static_cast<uint16_t>(in - 1));
        }
    }

private:
    static Vector3f Cross(const Vector3f& a, const Vector3f& b)
    {
        return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    }
    static float Dot(const Vector3f& a, const Vector3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    static float SqrMagnitude(const Vector3f& a) { return Dot(a, a); }

    ContentMeshData& m_Out;
    ColorRGBA32 m_Color;
    Vector3f m_Offset;
};

// The rectangle is worked out from the atlas's recipe, so the atlas texture need not have been
// generated before a mesh refers to it. reference must be an object, and a context without a
// lookup is treated like an unknown key.
bool AtlasFrameRect(const ContentAtlasLookup& atlases, const rapidjson::Value& reference, const std::string& path,
                    float (&uv)[4], std::string& error)
{
    const auto atlasKey = reference.FindMember("atlas");
    const auto frameName = reference.FindMember("frame");
    if (!OnlyMembers(reference, {"atlas", "frame"}, path, error))
        return false;
    if (atlasKey == reference.MemberEnd() || !atlasKey->value.IsString() || frameName == reference.MemberEnd() ||
        !frameName->value.IsString())
    {
        error = path + ": expected {\"atlas\": atlas key, \"frame\": frame name}";
        return false;
    }
    const rapidjson::Value* recipe = atlases ? atlases(atlasKey->value.GetString()) : nullptr;
    if (recipe == nullptr)
    {
        error = path + ".atlas: no atlas texture has the key \"" + std::string(atlasKey->value.GetString()) +
                "\" in this source";
        return false;
    }
    std::vector<ContentAtlasFrame> frames;
    if (!ContentAtlasFrames(*recipe, path + ".atlas", frames, error))
        return false;
    for (const ContentAtlasFrame& frame : frames)
        if (frame.name == frameName->value.GetString())
        {
            // Frames measure y down from the top, UVs measure v up from the bottom, so the lower
            // edge comes first. Origin (0.25, 0.5) with size (0.25, 0.5) gives u 0.25 to 0.5 and v
            // 0 to 0.5.
            uv[0] = frame.origin.x;
            uv[1] = 1.0f - (frame.origin.y + frame.size.y);
            uv[2] = frame.origin.x + frame.size.x;
            uv[3] = 1.0f - frame.origin.y;
            return true;
        }
    error = path + ".frame: the atlas has no frame \"" + std::string(frameName->value.GetString()) + "\"";
    return false;
}

// The path's curve as the game evaluates it (the game's tool gives the
// curve), every step metres of its length, both ends included.
bool SamplePath(const std::vector<Vector3f>& nodes, double step, const std::string& path,
                std::vector<Vector3f>& samples, std::string& error)
{
    if (nodes.size() < 2)
    {
        error = path + ": the path has " + std::to_string(nodes.size()) + " points; a curve needs two";
        return false;
    }
    const auto& pathCurve = ContentGame().pathCurve;
    if (!pathCurve)
    {
        error = path + ": this content tool has no path curve (a game's own tool gives its curve)";
        return false;
    }
    // The game's curve calls this with its total length. Returning 0 refuses the curve, and the
    // reason is left in error through the captured reference. The comparison is written negated so
    // that a length that is not a number is caught too.
    const auto segments = [&](float total) -> int32_t
    {
        if (!(total > 0.0f))
        {
            error = path + ": the path's points all coincide";
            return 0;
        }
        // step is the longest spacing allowed, not the exact one. A length of 10.2 at step 0.5
        // needs ceil(20.4) = 21 equal segments of about 0.486, and so 22 points.
        const double count = std::ceil(total / step);
        if (count > 16384)
        {
            error = path + ".step: " + std::to_string(count) + " samples along the path; at most 16384";
            return 0;
        }
        return std::max(1, static_cast<int32_t>(count));
    };
    samples.clear();
    // Cleared so that the test after the call can tell a reason given by the callback from a curve
    // that failed on its own.
    error.clear();
    if (pathCurve(nodes, segments, samples))
        return true;
    if (error.empty())
        error = path + ": the game's curve cannot be made through the path's points";
    return false;
}

// Builds a strip along the sampled path with two vertices per sample. SamplePath asks for at most
// 16,384 segments, so 16,385 samples and 32,770 vertices, which is inside the mesh limit.
bool RibbonMesh(const rapidjson::Value& recipe, const std::string& path, const ContentGeneratorContext& context,
                MeshMaker& maker, std::string& error)
{
    const auto name = recipe.FindMember("path");
    if (name == recipe.MemberEnd() || !name->value.IsString())
    {
        error = path + ".path: expected the name of a game object with a tovanix.RNS";
        return false;
    }
    double width, height, step;
    if (!ReadNumber(recipe, "width", kContentMinExtent, kContentMaxExtent, 1, width, path, error) ||
        !ReadNumber(recipe, "y", -kContentMaxExtent, kContentMaxExtent, 0.02, height, path, error) ||
        !ReadNumber(recipe, "step", 0.01, kContentMaxExtent, 0.5, step, path, error))
        return false;
    std::vector<Vector3f> nodes;
    if (!context.pathPoints || !context.pathPoints(name->value.GetString(), nodes, error))
    {
        error = path + ".path: " + (context.pathPoints ? error : std::string("no game objects to take a path from"));
        return false;
    }
    std::vector<Vector3f> samples;
    if (!SamplePath(nodes, step, path + ".path", samples, error))
        return false;
    // Running length along the samples, taken in three dimensions so that the texture advances
    // evenly on slopes as well. It is a pass of its own because v is the share of the total, which
    // is known only at the end.
    std::vector<float> along(samples.size(), 0.0f);
    for (size_t i = 1; i < samples.size(); ++i)
    {
        const Vector3f d = samples[i] - samples[i - 1];
        along[i] = along[i - 1] + std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    }
    const Vector3f up(0.0f, 1.0f, 0.0f);
    Vector3f right(1.0f, 0.0f, 0.0f);
    uint16_t previousLeft = 0, previousRight = 0;
    for (size_t i = 0; i < samples.size(); ++i)
    {
        // The direction over the neighbours, flat; where they coincide the
        // last direction stays.
        const Vector3f d = samples[std::min(i + 1, samples.size() - 1)] - samples[i > 0 ? i - 1 : 0];
        // Only x and z count, so the strip stays level across its width even where the path
        // climbs. At the two ends the clamped index leaves a difference to one neighbour instead
        // of across both.
        const float length = std::sqrt(d.x * d.x + d.z * d.z);
        // A quarter turn in the xz plane: heading along +z, d = (0, 0, 1), gives right = (1, 0,
        // 0). A path that begins straight up has no flat direction yet and uses the initial +x.
        // Without the length test the division could be by zero.
        if (length > 1e-6f)
            right = Vector3f(d.z / length, 0.0f, -d.x / length);
        const float v = along.back() > 0.0f ? along[i] / along.back() : 0.0f;
        const Vector3f centre = samples[i] + Vector3f(0.0f, static_cast<float>(height), 0.0f);
        const Vector3f half = right * static_cast<float>(width / 2);
        const uint16_t left = maker.Vertex(centre - half, up, Vector2f(0.0f, v));
        const uint16_t rightVertex = maker.Vertex(centre + half, up, Vector2f(1.0f, v));
        if (i > 0)
            maker.Quad(left, rightVertex, previousRight, previousLeft);
        previousLeft = left;
        previousRight = rightVertex;
    }
    return true;
}

bool GenerateMesh(const rapidjson::Value& recipe, const std::string& path, rapidjson::Document& fields,
                  ContentGeneratorContext& context, std::string& error)
{
    // This generator fills the object in the context and adds no fields, so the context must hold
    // a Mesh. A null or other object is refused before the recipe is read.
    Mesh* mesh = context.object != nullptr ? ObjectCast<Mesh>(context.object) : nullptr;
    if (mesh == nullptr)
    {
        error = path + ": the mesh generator makes a Mesh, not this class";
        return false;
    }
    (void)fields;
    ContentMeshData data;
    if (!GenerateContentMesh(recipe, path, context, data, error))
        return false;
    const uint32_t count = static_cast<uint32_t>(data.positions.size());
    // Has to come before the uploads, because data.uvs[0] does not exist in an empty mesh.
    if (count == 0 || data.indices.empty())
    {
        error = path + ": the shape has no triangles";
        return false;
    }
    mesh->SetVertices(data.positions.data(), count);
    mesh->SetNormals(data.normals.data(), count);
    mesh->SetUV(0, &data.uvs[0].x, 2, count);
    mesh->SetColors32(data.colors.data(), count);
    if (!mesh->SetIndices(data.indices.data(), static_cast<uint32_t>(data.indices.size()), 0, kPrimitiveTriangles,
                          kMeshIndices16Bit))
    {
        error = path + ": the mesh refused its triangles";
        return false;
    }
    // Only the "quad" recipe reads "skin". Identity bind poses take the mesh's own space as each
    // bone's space, and every vertex carries the same influence, with weight 1 in its first slot,
    // so the quad moves as one piece.
    if (data.skinBones > 0)
    {
        std::vector<Matrix4x4f> poses(static_cast<size_t>(data.skinBones));
        for (Matrix4x4f& pose : poses)
            pose.MakeIdentity();
        mesh->SetBindPoses(poses.data(), static_cast<uint32_t>(poses.size()));
        BoneInfluence influence;
        influence.weight[0] = 1.0f;
        const std::vector<BoneInfluence> influences(count, influence);
        mesh->SetBoneWeights(influences.data(), count);
    }
    mesh->SetLocalAABB(data.bounds);
    return true;
}
// The tone being encoded; the encoder's sample callback takes no context.
struct ContentTone
{
    double frequency;
    double rate;
    int frames;
};
// Shared between GenerateSound, which fills it just before it calls the encoder, and
// ContentToneSample, which reads it for every frame. One sound at a time can be encoded for that
// reason.
ContentTone s_ContentTone;

// A sine with peak 0.5. At rate 22050 a fade lasts 220 frames: frame 0 is silent, frame 110 has
// envelope 0.5 and so peak 0.25, and the clip's last frame has envelope 1 / 220.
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
    // The shortest clip, 0.05 seconds, is five times as long as one 10 ms fade, so the fades at
    // the two ends do not meet: at rate 8000 it has 400 frames and fades of 80.
    if (!ReadNumber(recipe, "frequency", 20, 20000, 440, frequency, path, error) ||
        !ReadNumber(recipe, "seconds", 0.05, kContentMaxSoundSeconds, 0.5, seconds, path, error) ||
        !ReadNumber(recipe, "rate", 8000, 48000, 22050, rate, path, error))
        return false;
    // Truncates to whole frames. m_Length is later worked out from this count and not from
    // "seconds", so it agrees with what was encoded.
    const int frames = static_cast<int>(seconds * rate);
    s_ContentTone = {frequency, rate, frames};
    const std::vector<uint8_t> ogg = EncodeOggVorbisFile(1, static_cast<int>(rate), 0.4f, frames, &ContentToneSample);
    std::string name;
    uint64_t offset = 0;
    // The sink takes the encoded bytes and fills in name and offset, so it must run before
    // m_Resource is put together. The clip's fields hold only this reference and the size, not the
    // sound itself.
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
    // The name must equal a listed face in full before it becomes part of a file path, so a recipe
    // cannot point outside the font folder. A recipe that is not a string matches no face and gets
    // the same error.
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
    // These parts have to be given by the source beside the recipe, as nothing here makes them.
    // The first one lacking is reported, before the face file is opened.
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
    // false is refused too and not taken as a wish for no names; a source that wants none leaves
    // the generator out.
    if (!recipe.IsBool() || !recipe.GetBool())
    {
        error = path + ": expected true";
        return false;
    }
    auto& allocator = fields.GetAllocator();
    rapidjson::Value entries(rapidjson::kArrayType);
    for (const BuiltinShaderAsset& asset : MakeBuiltinShaderAssets())
    {
        // The reference has the form file#identifier, so an entry points at the shader in the
        // built-in file and the table stores no shader data.
        const std::string reference = std::string(kBuiltinResourcesPath) + "#" + std::to_string(asset.localIdentifier);
        rapidjson::Value entry(rapidjson::kObjectType);
        entry.AddMember("first", rapidjson::Value(reference.c_str(), allocator), allocator);
        entry.AddMember("second", rapidjson::Value(asset.description.name.c_str(), allocator), allocator);
        entries.PushBack(entry, allocator);
    }
    // Shaders the content names itself (so that scripts find them by name)
    // come first; the built-in names follow them.
    if (fields.HasMember("m_Shaders"))
    {
        rapidjson::Value& given = fields["m_Shaders"];
        if (!given.IsObject() || !given.HasMember("m_ObjectToName") || !given["m_ObjectToName"].IsArray())
        {
            error = path + ": m_Shaders must be {\"m_ObjectToName\": [...]} to take the built-in names";
            return false;
        }
        // The entries are moved, not copied. That works because they were built with the allocator
        // of fields, to which the given array belongs as well.
        for (rapidjson::Value& entry : entries.GetArray())
            given["m_ObjectToName"].PushBack(std::move(entry), allocator);
        return true;
    }
    rapidjson::Value table(rapidjson::kObjectType);
    table.AddMember("m_ObjectToName", entries, allocator);
    fields.AddMember("m_Shaders", std::move(table), allocator);
    return true;
}

bool GenerateShader(const rapidjson::Value& recipe, const std::string& path, rapidjson::Document& fields,
                    ContentGeneratorContext& context, std::string& error)
{
    ShaderAssetDescription description;
    // The recipe is only the name of a kind. For an unknown one the error lists what
    // ContentShaderKinds returns, so the message follows that table when a kind is added.
    if (!recipe.IsString() || !MakeContentShaderAsset(recipe.GetString(), description))
    {
        std::string kinds;
        for (const ContentShaderKind& kind : ContentShaderKinds())
            kinds += std::string(kinds.empty() ? "" : ", ") + "\"" + kind.kind + "\"";
        error = path + ": expected a shader kind (" + kinds + ")";
        return false;
    }
    // The result is the object's finished bytes and not a set of fields, so a field beside the
    // recipe is refused. The one exception is m_Name standing alone.
    if (fields.MemberCount() > 0 && !(fields.MemberCount() == 1 && fields.HasMember("m_Name")))
    {
        error = path + ": a generated shader takes no fields (found \"" +
                std::string(fields.MemberBegin()->name.GetString()) + "\")";
        return false;
    }
    if (context.objectData == nullptr)
    {
        error = path + ": the shader generator makes a Shader, not this class";
        return false;
    }
    dynamic_array<uint8_t> data(kMemTempAlloc);
    if (!WriteShaderAsset(description, data))
    {
        error = path + ": the shader's programs could not be written";
        return false;
    }
    // The bytes are copied out of the temporary array into the caller's buffer, and the flag is
    // raised only afterwards. A failure above leaves both as they were.
    context.objectData->assign(data.begin(), data.end());
    context.objectDataWritten = true;
    return true;
}
} // namespace

// The text of the path is checked first, then the place the file system resolves it to. The first
// gives a clear message for an absolute or climbing path, the second follows links, which the text
// does not show. out receives the resolved path and is left alone on failure.
bool ResolveContentDataFile(const std::string& dataFolder, const std::string& sourceFolder, const std::string& relative,
                            std::string& out, std::string& error)
{
    namespace fs = std::filesystem;
    // A zero byte inside the name would end it early in the system's C-string calls, and a
    // different file than the one written would be looked up.
    if (relative.empty() || relative.size() > 1024 || relative.find('\0') != std::string::npos)
    {
        error = "expected a file path below the data folder";
        return false;
    }
    const fs::path given(relative);
    if (given.is_absolute() || relative[0] == '/' || relative[0] == '~')
    {
        error = "\"" + relative + "\" is an absolute path; files are named relative to the source";
        return false;
    }
    // Whole components are compared: "a/../b" is refused, while a file called "a..b" passes.
    for (const fs::path& part : given)
        if (part == "..")
        {
            error = "\"" + relative + "\" climbs out with \"..\"; files are named below the data folder";
            return false;
        }
    std::error_code failed;
    // canonical needs the path to exist and resolves the links in it. The root is resolved as
    // well, so the comparison below still holds when the data folder is itself reached through a
    // link.
    const fs::path root = fs::canonical(dataFolder, failed);
    if (failed)
    {
        error = "the data folder \"" + dataFolder + "\" cannot be resolved";
        return false;
    }
    const fs::path base = sourceFolder.empty() ? root : root / sourceFolder;
    const fs::path resolved = fs::canonical(base / given, failed);
    if (failed)
    {
        error = "\"" + relative + "\" does not exist below the data folder";
        return false;
    }
    // A link may lead anywhere: the resolved path must still lie below.
    const std::string rootText = root.string() + "/";
    // The slash at the end of rootText matters: with the root /data, the file /database/x begins
    // with /data but not with /data/.
    if (resolved.string().compare(0, rootText.size(), rootText) != 0)
    {
        error = "\"" + relative + "\" resolves outside the data folder";
        return false;
    }
    // canonical succeeds for a folder too, so the kind of the file needs its own test.
    if (!fs::is_regular_file(resolved, failed))
    {
        error = "\"" + relative + "\" is not a file";
        return false;
    }
    out = resolved.string();
    return true;
}

// Builds the geometry as plain arrays without touching an engine object, so it can be had without
// a Mesh. Each shape checks its own set of members. The vertex count and the bounds come after the
// shape, and on failure out may hold part of one.
bool GenerateContentMesh(const rapidjson::Value& recipe, const std::string& path,
                         const ContentGeneratorContext& context, ContentMeshData& out, std::string& error)
{
    out = ContentMeshData();
    if (!recipe.IsObject())
    {
        error = path + ": expected an object";
        return false;
    }
    const auto shapeMember = recipe.FindMember("shape");
    // A shape that is absent or not a string becomes the empty string, matches no branch, and ends
    // in the error that lists the shapes.
    const std::string shape =
        shapeMember != recipe.MemberEnd() && shapeMember->value.IsString() ? shapeMember->value.GetString() : "";
    std::vector<double> offset;
    ColorRGBA32 color(255, 255, 255, 255);
    const auto colorMember = recipe.FindMember("color");
    if (!ReadVector(recipe, "offset", 3, -kContentMaxExtent, kContentMaxExtent, {0, 0, 0}, offset, path, error) ||
        (colorMember != recipe.MemberEnd() && !ReadColor(colorMember->value, path + ".color", color, error)))
        return false;
    MeshMaker maker(
        out, color,
        Vector3f(static_cast<float>(offset[0]), static_cast<float>(offset[1]), static_cast<float>(offset[2])));
    const float wholeUV[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    if (shape == "quad")
    {
        std::vector<double> size;
        if (!OnlyMembers(recipe, {"shape", "color", "offset", "size", "plane", "uv", "skin"}, path, error) ||
            !ReadVector(recipe, "size", 2, kContentMinExtent, kContentMaxExtent, {1, 1}, size, path, error) ||
            !ReadWhole(recipe, "skin", 0, kContentMaxSkinBones, 0, out.skinBones, path, error))
            return false;
        const auto planeMember = recipe.FindMember("plane");
        const std::string plane = planeMember == recipe.MemberEnd() ? "xy"
                                  : planeMember->value.IsString()   ? planeMember->value.GetString()
                                                                    : "";
        if (plane != "xy" && plane != "xz")
        {
            error = path + ".plane: expected \"xy\" or \"xz\"";
            return false;
        }
        float uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        const auto uvMember = recipe.FindMember("uv");
        // An object names an atlas frame; anything else must be four numbers from 0 to 1 in the
        // order u0, v0, u1, v1. Without the member the quad shows the whole texture.
        if (uvMember != recipe.MemberEnd() && uvMember->value.IsObject())
        {
            if (!AtlasFrameRect(context.atlases, uvMember->value, path + ".uv", uv, error))
                return false;
        }
        else
        {
            std::vector<double> rect;
            if (!ReadVector(recipe, "uv", 4, 0, 1, {0, 0, 1, 1}, rect, path, error))
                return false;
            for (int k = 0; k < 4; ++k)
                uv[k] = static_cast<float>(rect[static_cast<size_t>(k)]);
        }
        // Face takes half axes, so a size of 2 by 1 becomes 1 and 0.5 to either side of the
        // offset. An "xy" quad faces -z and an "xz" quad faces +y.
        const float hw = static_cast<float>(size[0] / 2);
        const float hh = static_cast<float>(size[1] / 2);
        if (plane == "xy")
            maker.Face(Vector3f(0, 0, 0), Vector3f(hw, 0, 0), Vector3f(0, hh, 0), Vector3f(0, 0, -1), uv);
        else
            maker.Face(Vector3f(0, 0, 0), Vector3f(hw, 0, 0), Vector3f(0, 0, hh), Vector3f(0, 1, 0), uv);
    }
    else if (shape == "box")
    {
        std::vector<double> size;
        if (!OnlyMembers(recipe, {"shape", "color", "offset", "size"}, path, error) ||
            !ReadVector(recipe, "size", 3, kContentMinExtent, kContentMaxExtent, {1, 1, 1}, size, path, error))
            return false;
        const Vector3f h(static_cast<float>(size[0] / 2), static_cast<float>(size[1] / 2),
                         static_cast<float>(size[2] / 2));
        const Vector3f x(h.x, 0, 0), y(0, h.y, 0), z(0, 0, h.z);
        // The second argument is the axis that points right when the face is seen from outside
        // with its third argument upwards; from +z that is -x. Triangle would mend the winding of
        // a wrong axis, but the texture would be mirrored. Four vertices a face make 24.
        maker.Face(-z, x, y, Vector3f(0, 0, -1), wholeUV);
        maker.Face(z, -x, y, Vector3f(0, 0, 1), wholeUV);
        maker.Face(x, z, y, Vector3f(1, 0, 0), wholeUV);
        maker.Face(-x, -z, y, Vector3f(-1, 0, 0), wholeUV);
        maker.Face(y, x, z, Vector3f(0, 1, 0), wholeUV);
        maker.Face(-y, x, -z, Vector3f(0, -1, 0), wholeUV);
    }
    else if (shape == "disc")
    {
        double radius, inner;
        int32_t segments;
        if (!OnlyMembers(recipe, {"shape", "color", "offset", "radius", "innerRadius", "segments", "plane"}, path,
                         error) ||
            !ReadNumber(recipe, "radius", kContentMinExtent, kContentMaxExtent, 0.5, radius, path, error) ||
            !ReadNumber(recipe, "innerRadius", 0, kContentMaxExtent, 0, inner, path, error) ||
            !ReadWhole(recipe, "segments", 3, kContentMaxSegments, 32, segments, path, error))
            return false;
        // Inner radius 0 makes a full disc. With equal radii the ring would have no area, and
        // Triangle would drop every part of it.
        if (inner >= radius)
        {
            error = path + ".innerRadius: a ring's inner radius lies below its radius";
            return false;
        }
        const auto planeMember = recipe.FindMember("plane");
        const std::string plane = planeMember == recipe.MemberEnd() ? "xz"
                                  : planeMember->value.IsString()   ? planeMember->value.GetString()
                                                                    : "";
        if (plane != "xy" && plane != "xz")
        {
            error = path + ".plane: expected \"xy\" or \"xz\"";
            return false;
        }
        maker.Disc(static_cast<float>(radius), static_cast<float>(inner), segments, 0.0f, 1.0f, plane == "xy");
    }
    else if (shape == "cylinder")
    {
        double radius, height;
        int32_t segments;
        if (!OnlyMembers(recipe, {"shape", "color", "offset", "radius", "height", "segments"}, path, error) ||
            !ReadNumber(recipe, "radius", kContentMinExtent, kContentMaxExtent, 0.5, radius, path, error) ||
            !ReadNumber(recipe, "height", kContentMinExtent, kContentMaxExtent, 1, height, path, error) ||
            !ReadWhole(recipe, "segments", 3, kContentMaxSegments, 24, segments, path, error))
            return false;
        const float r = static_cast<float>(radius);
        const float top = static_cast<float>(height);
        uint16_t previousTop = 0, previousBottom = 0;
        // The side stands on y = 0 and rises to height; it is not centred. The last column repeats
        // the first position with u = 1 in place of 0. Sharing the first column would run the
        // whole texture backwards across the last segment.
        for (int32_t i = 0; i <= segments; ++i)
        {
            const float angle = static_cast<float>(2 * kContentPi * i / segments);
            const Vector3f normal(std::cos(angle), 0.0f, std::sin(angle));
            const float u = static_cast<float>(i) / segments;
            const uint16_t upper = maker.Vertex(Vector3f(r * normal.x, top, r * normal.z), normal, Vector2f(u, 1.0f));
            const uint16_t lower = maker.Vertex(Vector3f(r * normal.x, 0.0f, r * normal.z), normal, Vector2f(u, 0.0f));
            if (i > 0)
                maker.Quad(previousTop, upper, lower, previousBottom);
            previousTop = upper;
            previousBottom = lower;
        }
        // The caps get vertices of their own, because the rim needs an upward or downward normal
        // beside the sideways one. With 24 segments the side has 50 vertices and each cap 26, so
        // 102 in all.
        maker.Disc(r, 0.0f, segments, top, 1.0f);
        maker.Disc(r, 0.0f, segments, 0.0f, -1.0f);
    }
    else if (shape == "sphere")
    {
        double radius;
        int32_t segments, rings;
        if (!OnlyMembers(recipe, {"shape", "color", "offset", "radius", "segments", "rings"}, path, error) ||
            !ReadNumber(recipe, "radius", kContentMinExtent, kContentMaxExtent, 0.5, radius, path, error) ||
            !ReadWhole(recipe, "segments", 3, kContentMaxSegments, 24, segments, path, error) ||
            !ReadWhole(recipe, "rings", 2, kContentMaxRings, 12, rings, path, error))
            return false;
        const float r = static_cast<float>(radius);
        std::vector<uint16_t> previous, current;
        // Rows run from the top pole, v = 1, to the bottom pole, v = 0, each with a repeated seam
        // column as on the cylinder. The default 12 rings and 24 segments give 13 * 25 = 325
        // vertices. The rows at the poles keep one triangle per segment, which makes 528
        // triangles.
        for (int32_t j = 0; j <= rings; ++j)
        {
            const double polar = kContentPi * j / rings;
            current.clear();
            for (int32_t i = 0; i <= segments; ++i)
            {
                const double azimuth = 2 * kContentPi * i / segments;
                const Vector3f normal(static_cast<float>(std::sin(polar) * std::cos(azimuth)),
                                      static_cast<float>(std::cos(polar)),
                                      static_cast<float>(std::sin(polar) * std::sin(azimuth)));
                current.push_back(
                    maker.Vertex(normal * r, normal,
                                 Vector2f(static_cast<float>(i) / segments, 1.0f - static_cast<float>(j) / rings)));
            }
            if (j > 0)
                for (int32_t i = 0; i < segments; ++i)
                    maker.Quad(previous[static_cast<size_t>(i)], previous[static_cast<size_t>(i) + 1],
                               current[static_cast<size_t>(i) + 1], current[static_cast<size_t>(i)]);
            // The row just made becomes the upper edge of the next ring. The other vector is
            // cleared at the top of the loop and its storage used again.
            std::swap(previous, current);
        }
    }
    else if (shape == "ribbon")
    {
        if (!OnlyMembers(recipe, {"shape", "color", "offset", "path", "width", "y", "step"}, path, error) ||
            !RibbonMesh(recipe, path, context, maker, error))
            return false;
    }
    else
    {
        error = path + ".shape: expected \"quad\", \"box\", \"disc\", \"cylinder\", \"sphere\" or \"ribbon\"";
        return false;
    }
    // This must stay between the shape code and any use of the indices: Vertex cuts them to 16
    // bits, so past 65,535 they would name the wrong vertices.
    if (out.positions.size() > kContentMaxMeshVertices)
    {
        error = path + ": " + std::to_string(out.positions.size()) + " vertices; a mesh holds at most " +
                std::to_string(kContentMaxMeshVertices);
        return false;
    }
    MinMaxAABB box;
    for (const Vector3f& p : out.positions)
        box.Encapsulate(p);
    // Centre and half size, with the offset already part of the positions. A 2 by 1 quad in the xy
    // plane at offset (0, 0, 3) gets centre (0, 0, 3) and extent (1, 0.5, 0).
    out.bounds = AABB((box.m_Min + box.m_Max) * 0.5f, (box.m_Max - box.m_Min) * 0.5f);
    return true;
}

// For callers that need only the fractions: the grid in texels is worked out and checked all the
// same, then dropped, so a faulty atlas gives the same error here as when its texture is made.
bool ContentAtlasFrames(const rapidjson::Value& recipe, const std::string& path, std::vector<ContentAtlasFrame>& frames,
                        std::string& error)
{
    AtlasGrid grid;
    return ReadAtlas(recipe, path, grid, frames, error);
}

// Walks the tree of fields and puts numbers in place of atlas references, within the tree itself.
// allocator must be the one fields was built with. After a failure, references met earlier have
// already been replaced.
bool ExpandAtlasReferences(rapidjson::Value& fields, rapidjson::Document::AllocatorType& allocator,
                           const std::string& path, const ContentAtlasLookup& atlases, std::string& error)
{
    if (fields.IsArray())
    {
        for (rapidjson::SizeType i = 0; i < fields.Size(); ++i)
            if (!ExpandAtlasReferences(fields[i], allocator, path + "[" + std::to_string(i) + "]", atlases, error))
                return false;
        return true;
    }
    if (!fields.IsObject())
        return true;
    // If both keywords are present, "atlasFrames" is taken, and the member check below then
    // refuses the other one.
    const bool all = fields.HasMember("atlasFrames");
    const bool one = fields.HasMember("atlasFrame");
    if (!all && !one)
    {
        for (auto member = fields.MemberBegin(); member != fields.MemberEnd(); ++member)
            if (!ExpandAtlasReferences(member->value, allocator, path + "." + member->name.GetString(), atlases, error))
                return false;
        return true;
    }
    const char* keyName = all ? "atlasFrames" : "atlasFrame";
    if (all ? !OnlyMembers(fields, {"atlasFrames"}, path, error)
            : !OnlyMembers(fields, {"atlasFrame", "frame", "corner"}, path, error))
        return false;
    const rapidjson::Value& key = fields[keyName];
    const rapidjson::Value* recipe = key.IsString() && atlases ? atlases(key.GetString()) : nullptr;
    if (recipe == nullptr)
    {
        error = path + "." + keyName + ": no atlas texture has the key \"" +
                std::string(key.IsString() ? key.GetString() : "") + "\" in this source";
        return false;
    }
    std::vector<ContentAtlasFrame> frames;
    if (!ContentAtlasFrames(*recipe, path + "." + keyName, frames, error))
        return false;
    const auto vector2 = [&](float x, float y)
    {
        rapidjson::Value value(rapidjson::kObjectType);
        value.AddMember("x", x, allocator);
        value.AddMember("y", y, allocator);
        return value;
    };
    if (all)
    {
        // The entries follow the order of the recipe's frames, so an index into this list is the
        // frame's index in the atlas.
        rapidjson::Value list(rapidjson::kArrayType);
        for (const ContentAtlasFrame& frame : frames)
        {
            rapidjson::Value entry(rapidjson::kObjectType);
            entry.AddMember("origin", vector2(frame.origin.x, frame.origin.y), allocator);
            entry.AddMember("size", vector2(frame.size.x, frame.size.y), allocator);
            list.PushBack(entry, allocator);
        }
        // rapidjson moves on assignment: fields takes over the list and its old members are
        // destroyed. key refers to one of those members and must not be used after this.
        fields = list;
        return true;
    }
    const auto frameName = fields.FindMember("frame");
    const auto cornerMember = fields.FindMember("corner");
    const std::string corner =
        cornerMember != fields.MemberEnd() && cornerMember->value.IsString() ? cornerMember->value.GetString() : "";
    if (corner != "min" && corner != "max" && corner != "rect")
    {
        error = path + ".corner: expected \"min\", \"max\" or \"rect\"";
        return false;
    }
    for (const ContentAtlasFrame& frame : frames)
    {
        // A frame name that is absent or not a string skips every entry and so ends in the error
        // after the loop.
        if (frameName == fields.MemberEnd() || !frameName->value.IsString() ||
            frame.name != frameName->value.GetString())
            continue;
        // "min" and "max" keep the frame's own measure, y down from the top, while "rect" is
        // turned to y up from the bottom. For origin (0.25, 0.5) and size (0.25, 0.5), "min" is
        // (0.25, 0.5), "max" is (0.5, 1), and "rect" has x 0.25, y 0, width 0.25 and height 0.5.
        if (corner == "rect")
        {
            rapidjson::Value rect(rapidjson::kObjectType);
            rect.AddMember("x", frame.origin.x, allocator);
            rect.AddMember("y", 1.0f - (frame.origin.y + frame.size.y), allocator);
            rect.AddMember("width", frame.size.x, allocator);
            rect.AddMember("height", frame.size.y, allocator);
            fields = rect;
        }
        else if (corner == "min")
            fields = vector2(frame.origin.x, frame.origin.y);
        else
            fields = vector2(frame.origin.x + frame.size.x, frame.origin.y + frame.size.y);
        return true;
    }
    error = path + ".frame: the atlas has no frame \"" +
            std::string(frameName != fields.MemberEnd() && frameName->value.IsString() ? frameName->value.GetString()
                                                                                       : "") +
            "\"";
    return false;
}

bool GenerateAssetFields(const rapidjson::Value& generate, const std::string& path, rapidjson::Document& fields,
                         ContentGeneratorContext& context, std::string& error)
{
    // The member's name selects the generator and its value is the recipe, so there must be
    // exactly one. With two, the first would be used and the other lost.
    if (!generate.IsObject() || generate.MemberCount() != 1)
    {
        error = path + ": expected an object naming one generator";
        return false;
    }
    const std::string kind = generate.MemberBegin()->name.GetString();
    const rapidjson::Value& recipe = generate.MemberBegin()->value;
    if (kind == "texture")
        return GenerateTexture(recipe, path + ".texture", fields, context, error);
    if (kind == "atlas")
        return GenerateAtlas(recipe, path + ".atlas", fields, context, error);
    if (kind == "mesh")
        return GenerateMesh(recipe, path + ".mesh", fields, context, error);
    if (kind == "shader")
        return GenerateShader(recipe, path + ".shader", fields, context, error);
    if (kind == "sound")
        return GenerateSound(recipe, path + ".sound", fields, context.resources, error);
    if (kind == "font")
        return GenerateFont(recipe, path + ".font", fields, error);
    if (kind == "builtinShaderNames")
        return GenerateBuiltinShaderNames(recipe, path + ".builtinShaderNames", fields, error);
    if (kind == "animatorClip")
        return GenerateAnimatorClip(recipe, path + ".animatorClip", context, error);
    if (kind == "avatar")
        return GenerateAvatar(recipe, path + ".avatar", context, error);
    if (kind == "animatorController")
        return GenerateAnimatorController(recipe, path + ".animatorController", fields, context, error);
    error = path + "." + kind + ": unknown generator";
    return false;
}
