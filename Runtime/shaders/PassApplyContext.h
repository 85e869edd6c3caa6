#pragma once
// What pass application reads besides the material: the enabled keywords, the
// global property sheet, whether a pass sets its stencil state (1) or only
// stores the reference (0), and whether graphics jobs render (variants are
// then never destroyed). The global context is created at engine graphics
// initialisation and destroyed at graphics clean-up, on the main thread.
#include <cstdint>

#include "Runtime/shaders/ShaderKeywords.h"

class ShaderPropertySheet;

struct PassApplyContext
{
    int32_t firstWord = 0;
    KeywordBitSet keywords;
    ShaderPropertySheet* globalSheet = nullptr;
    uint8_t stencilFlag = 1;
    uint8_t graphicsJobs = 0;

    void CopyFrom(const PassApplyContext& other) { *this = other; }
};

// Creates the global context (no keywords, an empty sheet, stencil flag 1)
// unless it exists; Destroy frees it and its sheet.
void CreateGlobalPassApplyContext();
void DestroyGlobalPassApplyContext();
// Null outside graphics initialisation and clean-up.
PassApplyContext* GetGlobalPassApplyContext();
