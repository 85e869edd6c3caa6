#pragma once
// Input of the frame (keys, mouse, touches, acceleration, text composition),
// the on-screen keyboard, the device generation and the 128-bit hash value.
// Every value the engine reads crosses through an internal call; the managed
// logic is the touch array, the zeroed by-reference locals, the keyboard's
// argument packing and platform test, and the hash's equality. Main thread
// only: the engine rewrites the frame's input between script phases.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Scripts/VeltoEngine/IntSpan.h"
#include "Scripts/VeltoEngine/Vector2.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace VeltoEngine
{
// One touch, the 68-byte record the engine's touch table holds.
struct Touch
{
    int32_t m_FingerId;
    Vector2 m_Position;
    Vector2 m_RawPosition;
    Vector2 m_PositionDelta;
    float m_TimeDelta;
    int32_t m_TapCount;
    int32_t m_Phase; // 0 began, 1 moved, 2 stationary, 3 ended, 4 cancelled
    int32_t m_Type;  // 0 direct, 1 indirect, 2 stylus
    float m_Pressure;
    float m_MaximumPossiblePressure;
    float m_Radius;
    float m_RadiusVariance;
    float m_AltitudeAngle;
    float m_AzimuthAngle;

    int32_t GetFingerId() const { return m_FingerId; }
    Vector2 GetPosition() const { return m_Position; }
    Vector2 GetPositionDelta() const { return m_PositionDelta; }
    int32_t GetPhase() const { return m_Phase; }
    int32_t GetTouchKind() const { return m_Type; }
};
static_assert(sizeof(Touch) == 68);
static_assert(offsetof(Touch, m_Position) == 4 && offsetof(Touch, m_RawPosition) == 12 &&
                  offsetof(Touch, m_PositionDelta) == 20 && offsetof(Touch, m_TimeDelta) == 28 &&
                  offsetof(Touch, m_TapCount) == 32 && offsetof(Touch, m_Phase) == 36 &&
                  offsetof(Touch, m_Type) == 40 && offsetof(Touch, m_Pressure) == 44 &&
                  offsetof(Touch, m_MaximumPossiblePressure) == 48 && offsetof(Touch, m_Radius) == 52 &&
                  offsetof(Touch, m_RadiusVariance) == 56 && offsetof(Touch, m_AltitudeAngle) == 60 &&
                  offsetof(Touch, m_AzimuthAngle) == 64,
              "the engine's touch table copies this record byte for byte");

class Input : public System::Object
{
public:
    struct StaticFields
    {
        Ref<System::Object> m_Unused; // set to null by the static constructor
    };
    static inline StaticFields s_Statics;
    static void StaticConstructor() { s_Statics.m_Unused = nullptr; }

    // Key codes 1 to 569; 0 reads false; others raise ArgumentException.
    static bool GetKeyInt(int32_t key);
    static bool GetKeyUpInt(int32_t key);
    static bool GetKeyDownInt(int32_t key);
    static bool GetKeyByCode(int32_t key) { return GetKeyInt(key); }
    static bool GetKeyDownByCode(int32_t key) { return GetKeyDownInt(key); }
    static bool GetKeyUpByCode(int32_t key) { return GetKeyUpInt(key); }
    // Buttons 0 to 6; others raise ArgumentException.
    static bool GetMouseButton(int32_t button);
    static bool GetMouseButtonDown(int32_t button);
    static bool GetMouseButtonUp(int32_t button);
    static float GetAxisRaw(Ref<System::String> axis);
    static bool GetButtonDown(Ref<System::String> button);
    static Vector3 get_mousePosition();
    static Vector2 get_mouseScrollDelta();
    static bool get_mousePresent();
    static Vector3 get_acceleration();
    static int32_t get_touchCount();
    // Raises ArgumentException outside 0 .. touchCount - 1.
    static Touch GetTouch(int32_t index);
    // A new array on every call, empty without touches.
    static Ref<Array<Touch>> GetAllTouches();
    static bool get_touchSupported();
    static void set_multiTouchEnabled(bool enabled);
    static int32_t get_deviceOrientation();
    static int32_t get_imeCompositionMode();
    static void set_imeCompositionMode(int32_t mode);
    static Ref<System::String> get_compositionString();
    static Vector2 get_compositionCursorPos();
    static void set_compositionCursorPos(Vector2 position);

    static void DescribeClass(ambrel::ClassBuilder<Input>& c);
};

// What the keyboard's constructor hands the engine: the type, then the four
// flags as 0 or 1.
struct TouchScreenKeyboard_InternalConstructorHelperArguments
{
    uint32_t keyboardType;
    uint32_t autocorrection;
    uint32_t multiline;
    uint32_t secure;
    uint32_t alert;
};

// The on-screen keyboard. The native record belongs to this object: Destroy
// or finalisation closes it, after which every member answers as for a
// missing keyboard ("", false).
class TouchScreenKeyboard : public System::Object
{
public:
    void Ctor(Ref<System::String> text, int32_t keyboardType, bool autocorrection, bool multiline, bool secure,
              bool alert, Ref<System::String> placeholder);

    static Ref<TouchScreenKeyboard> ShowKeyboard(Ref<System::String> text, int32_t keyboardType, bool autocorrection,
                                                 bool multiline, bool secure, bool alert,
                                                 Ref<System::String> placeholder);
    static Ref<TouchScreenKeyboard> ShowKeyboard(Ref<System::String> text, int32_t keyboardType, bool autocorrection,
                                                 bool multiline, bool secure);
    static Ref<TouchScreenKeyboard> ShowKeyboard(Ref<System::String> text, int32_t keyboardType, bool autocorrection,
                                                 bool multiline);

    void Destroy();
    // Destroy, then the base finaliser; an exception from Destroy is raised
    // again after it.
    void Finalize();
    Ref<System::String> get_text();
    void set_text(Ref<System::String> text);
    bool get_active();
    void set_active(bool active);
    bool get_done();
    bool get_wasCanceled();
    static void set_hideInput(bool hide);
    static bool get_canGetSelection();
    // (start, length); both 0 when the selection cannot be read.
    static IntSpan get_selectionRange();
    static bool IsSupportedOnPlatform();
    // The platform codes that have an on-screen keyboard.
    static bool SupportsPlatform(int32_t platform);

    void* m_Ptr = nullptr;

    static void DescribeClass(ambrel::ClassBuilder<TouchScreenKeyboard>& c);
};

// A 128-bit hash as four words; its text is the 16 bytes, each word lowest
// byte first, as 32 lowercase hexadecimal digits.
struct Hash128
{
    uint32_t word0, word1, word2, word3;

    Hash128() = default;
    constexpr Hash128(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3)
        : word0(w0)
        , word1(w1)
        , word2(w2)
        , word3(w3)
    {
    }

    void Ctor(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) { *this = Hash128(w0, w1, w2, w3); }
    static Ref<System::String> Internal_Hash128ToString(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3);
    Ref<System::String> ToString() const;
    // Only a boxed Hash128 of equal words.
    bool Equals(Ref<System::Object> other) const;
    static bool AreEqual(Hash128 a, Hash128 b);
    int32_t GetHashCode() const;
};
static_assert(sizeof(Hash128) == 16);

namespace iOS
{
class Device : public System::Object
{
public:
    static int32_t get_generation();

    static void DescribeClass(ambrel::ClassBuilder<Device>& c);
};
} // namespace iOS

void DescribeInputClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine
