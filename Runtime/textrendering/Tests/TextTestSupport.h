#pragma once
// Fixtures of the text tests: the object model with the text, texture and mesh
// classes, a recording device that also keeps the pixels of region uploads
// (the device path of the atlas), a fixed frame number, a fixed system-font
// table that counts what it is asked, and font makers: a static font with set
// advances and an (A, V) kerning pair, and dynamic fonts on DejaVu files.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/textrendering/Font.h"

// Region uploads written into one host image per texture ID.
class TextPixelDevice : public RecordingGfxDevice
{
public:
    void UploadTextureSubData2D(int32_t textureID, const void* data, size_t size, int32_t mipLevel, int32_t x,
                                int32_t y, int32_t width, int32_t height, int32_t format) override;
    struct Image
    {
        int32_t width = 0, height = 0;
        std::vector<uint8_t> pixels;
    };
    std::map<int32_t, Image> m_Images;
    int32_t m_RegionUploads = 0;
};

std::string TextFontPath(const char* file);
std::vector<char> ReadTextFontFile(const char* file);
std::vector<uint16_t> Utf16(const char* text);

class TextTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    template <typename T>
    T* Make()
    {
        Object* object = Object::Produce(T::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault);
        object->Reset();
        m_Objects.push_back(object);
        return static_cast<T*>(object);
    }
    // Static, size 16, ascent 12, descent -4, line spacing 20: 'A', 'B', 'V'
    // advance 10, 'a', 'b' 15, ' ' 5, kerning (A, V) -2.
    TextRendering::Font* MakeStaticFont();
    // Dynamic, size 16, on the file's bytes (or none), a 256 x 256 texture,
    // loaded with mode 0.
    TextRendering::Font* MakeDynamicFont(const char* file, std::vector<const char*> names = {"DejaVu Sans"});
    // The atlas as the device path or the CPU image holds it.
    std::vector<uint8_t> AtlasPixels(TextRendering::Font& font);

    TextPixelDevice m_Device;
    std::vector<Object*> m_Objects;
};

// The fixed system-font table: "DejaVu Sans" (regular and bold files) and
// "DejaVu Serif"; every question is counted by family.
std::map<std::string, int>& SystemFontQuestions();
