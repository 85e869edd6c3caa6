#pragma once
// The text rendering module: the interface through which the rest of the
// engine (the immediate-mode GUI) reaches cached text layouts and fonts, its
// registration in the module life-cycle lists, and its frame and device
// hooks (garbage collection of cached layouts in player-loop slot 119, a flush
// after scene integration and on device re-creation, font texture rebuilds on
// device re-creation). Main thread.
#include <cstdint>

#include "Runtime/math/Color.h"
#include "Runtime/math/Rect.h"
#include "Runtime/math/Vector2.h"

namespace TextRendering
{
class Font;
class TextMeshGenerator;

class ITextRendering
{
public:
    virtual ~ITextRendering() = default;
    virtual TextMeshGenerator* GetGenerator(const uint16_t* text, int32_t length, Font* font, int32_t anchor,
                                            int32_t alignment, bool richText, bool pixelCorrect, ColorRGBA32 colour,
                                            int32_t fontSize, float wrapWidth, float tabSize, float lineSpacing,
                                            float snapUnit, int32_t fontStyle) = 0;
    virtual Vector2f GetCursorPosition(const TextMeshGenerator& generator, const Rectf& rect, int32_t index) = 0;
    virtual int32_t GetCursorIndex(const TextMeshGenerator& generator, const Rectf& rect, const Vector2f& point) = 0;
    virtual void Flush() = 0;
    virtual int32_t GetCharacterIndexAtOffset(Font& font, const uint16_t* text, int32_t length, int32_t size,
                                              int32_t style, float offset) = 0;
};
} // namespace TextRendering

class TextRenderingModule : public TextRendering::ITextRendering
{
public:
    TextRendering::TextMeshGenerator* GetGenerator(const uint16_t* text, int32_t length, TextRendering::Font* font,
                                                   int32_t anchor, int32_t alignment, bool richText, bool pixelCorrect,
                                                   ColorRGBA32 colour, int32_t fontSize, float wrapWidth, float tabSize,
                                                   float lineSpacing, float snapUnit, int32_t fontStyle) override;
    Vector2f GetCursorPosition(const TextRendering::TextMeshGenerator& generator, const Rectf& rect,
                               int32_t index) override;
    int32_t GetCursorIndex(const TextRendering::TextMeshGenerator& generator, const Rectf& rect,
                           const Vector2f& point) override;
    void Flush() override;
    int32_t GetCharacterIndexAtOffset(TextRendering::Font& font, const uint16_t* text, int32_t length, int32_t size,
                                      int32_t style, float offset) override;
};

// Static initialisation: puts the load, nothing and unload callbacks in the
// module life-cycle lists 0, 1 and 2 (once).
void RegisterTextRenderingModule();
void LoadTextRenderingModule();
void UnloadTextRenderingModule();
// Registers the Font and TextMesh classes with the engine's class registry.
void RegisterTextRenderingClasses();
