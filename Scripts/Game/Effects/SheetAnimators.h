#pragma once
// Flip-books on texture sheets and the legacy animation state setters.
// SheetAnimator and SheetStripAnimator play a list of frame sequences, each
// a random number of passes, by writing the main texture offset of the cell
// shown (on the renderer's own material instance, whose texture scale they
// set to one cell); they differ only in the row they compute. The
// PauseSheetAnimator loops over every cell and holds one of them for a random
// time. All three time themselves with Time.time. The setters give every
// legacy animation state of their object a speed and normalised time
// (AnimationSpeedSetter) or wrap modes by clip index (AnimationWrapSetter).
//
// Cell arithmetic is integer division and remainder as the script runtime
// does it: a zero `columns` or `rows` raises DivideByZeroException. An
// `endMode` other than 0, 1 or 2 raises IndexOutOfRangeException when the last
// sequence ends, and the animator stays on that sequence. Main thread only.
#include <cstdint>

#include "Platform/ambrel/Script.h"
#include "Platform/corlib/List.h"
#include "Scripts/VeltoEngine/Material.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Vector2.h"

namespace tovanix
{
class SheetSequence : public System::Object
{
public:
    Ref<Array<int32_t>> frames;
    int32_t minRepeats = 1;
    // Excluded; not above minRepeats gives minRepeats.
    int32_t maxRepeats = 1;
    float frameTime = 0.1f;
    int32_t repeats = 1;

    // repeats := a random count in [minRepeats, maxRepeats).
    void DrawRepeats();

    static void DescribeClass(ambrel::ClassBuilder<SheetSequence>& c);
};

enum SheetEndMode : int32_t
{
    kSheetRewindAndStop = 0,
    kSheetStopOnLast = 1,
    kSheetLoop = 2,
};

class SheetAnimator : public VeltoEngine::MonoBehaviour
{
public:
    int32_t columns = 1;
    int32_t rows = 1;
    bool playing = true;
    int32_t endMode = kSheetLoop;
    Ref<Array<SheetSequence>> sequences;
    int32_t cell = 0;
    int32_t frameIndex = 0;
    int32_t sequenceIndex = 0;
    int32_t passes = 0;
    float nextFrameTime = 1.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    Ref<VeltoEngine::Material> material;

    void Start();
    void Update();
    void Play() { playing = true; }
    void Restart(bool play);
    // The main texture offset of cell c.
    virtual VeltoEngine::Vector2 CellOffset(int32_t c);

    static void DescribeClass(ambrel::ClassBuilder<SheetAnimator>& c);

private:
    bool HasFrames();
    void FinishSequence();
};

// The same player whose row is c div (columns x rows): 0 for every cell of
// the sheet, so it walks a single strip.
class SheetStripAnimator : public SheetAnimator
{
public:
    VeltoEngine::Vector2 CellOffset(int32_t c) override;

    static void DescribeClass(ambrel::ClassBuilder<SheetStripAnimator>& c);
};

class PauseSheetAnimator : public VeltoEngine::MonoBehaviour
{
public:
    int32_t columns = 1;
    int32_t rows = 1;
    float frameTime = 1.0f;
    float pauseMin = 0.0f;
    float pauseMax = 1.0f;
    int32_t pauseCell = 1;
    int32_t cell = 1;
    float nextFrameTime = 1.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    Ref<VeltoEngine::Material> material;

    void Start();
    void Update();
    VeltoEngine::Vector2 CellOffset(int32_t c);

    static void DescribeClass(ambrel::ClassBuilder<PauseSheetAnimator>& c);
};

class AnimationSpeedSetter : public VeltoEngine::MonoBehaviour
{
public:
    float speed = 1.0f;
    float normalizedTime = 0.0f;

    void Start();

    static void DescribeClass(ambrel::ClassBuilder<AnimationSpeedSetter>& c);
};

class WrapModeEntry : public System::Object
{
public:
    // Position of the state in the animation's own order.
    int32_t clipIndex = 0;
    int32_t wrapMode = 0;

    static void DescribeClass(ambrel::ClassBuilder<WrapModeEntry>& c);
};

class AnimationWrapSetter : public VeltoEngine::MonoBehaviour
{
public:
    // The wrap-mode value every state gets before the entries apply.
    static constexpr int32_t kDefaultWrapMode = 8;
    using NameList = System::Collections::Generic::List<System::String>;

    Ref<Array<WrapModeEntry>> entries;
    Ref<NameList> stateNames;

    void Ctor();
    void Start();

    static void DescribeClass(ambrel::ClassBuilder<AnimationWrapSetter>& c);
};

// Scene data kept with the sheets that no code reads: a marker component and
// a pair of frame times.
class SheetMarker : public VeltoEngine::MonoBehaviour
{
public:
    static void DescribeClass(ambrel::ClassBuilder<SheetMarker>& c);
};

class SheetFrameTimes : public System::Object
{
public:
    float first = 0.04f;
    float second = 0.08f;

    static void DescribeClass(ambrel::ClassBuilder<SheetFrameTimes>& c);
};
} // namespace tovanix
