/*
 * Gives scripts access to input state, the on-screen keyboard, 128-bit hashes and the iOS device
 * generation. Most methods are a single native call, with booleans converted to and from int32_t
 * and vectors copied through engine types. Input is static and polls the engine on each call, so
 * nothing is cached between calls. TouchScreenKeyboard objects are tied to a native keyboard from
 * constructor to finaliser, although some of its queries are static. Hash128 compares and hashes
 * in C++ and leaves only its text form to the engine. DescribeInputClasses registers the types
 * with the script runtime.
 */
#include "Scripts/VeltoEngine/Input.h"

#include <exception>

#include "Runtime/math/Vector2.h"
#include "Runtime/math/Vector3.h"
#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/ValueTypeSupport.h"

namespace VeltoEngine
{
namespace
{
// The script vectors have the engine's layouts; values are copied, never
// reinterpreted in place.
Vector3 InputVector3(const Vector3f& value)
{
    // Copying by component depends on the names x, y and z rather than on the memory layout of
    // either type.
    return Vector3(value.x, value.y, value.z);
}

Vector2 InputVector2(const Vector2f& value)
{
    return Vector2(value.x, value.y);
}

// Used by both shorter ShowKeyboard forms. It is kept as a C string, and a script string is made
// from it at each call.
constexpr const char* kKeyboardDefaultPlaceholder = "";
} // namespace

// ---- Input ----

bool Input::GetKeyInt(int32_t key)
{
    // The key crosses as a plain number. As with the other boolean queries here, the native
    // answers with an int32_t, and any nonzero value counts as true.
    static InternalCall<int32_t(int32_t)> s_Call("VeltoEngine.Input::GetKeyInt(System.Int32)");
    return s_Call(key) != 0;
}

bool Input::GetKeyUpInt(int32_t key)
{
    static InternalCall<int32_t(int32_t)> s_Call("VeltoEngine.Input::GetKeyUpInt(System.Int32)");
    return s_Call(key) != 0;
}

bool Input::GetKeyDownInt(int32_t key)
{
    static InternalCall<int32_t(int32_t)> s_Call("VeltoEngine.Input::GetKeyDownInt(System.Int32)");
    return s_Call(key) != 0;
}

bool Input::GetMouseButton(int32_t button)
{
    static InternalCall<int32_t(int32_t)> s_Call("VeltoEngine.Input::GetMouseButton(System.Int32)");
    return s_Call(button) != 0;
}

bool Input::GetMouseButtonDown(int32_t button)
{
    static InternalCall<int32_t(int32_t)> s_Call("VeltoEngine.Input::GetMouseButtonDown(System.Int32)");
    return s_Call(button) != 0;
}

bool Input::GetMouseButtonUp(int32_t button)
{
    static InternalCall<int32_t(int32_t)> s_Call("VeltoEngine.Input::GetMouseButtonUp(System.Int32)");
    return s_Call(button) != 0;
}

// The axis is chosen by name and the native's float is returned unchanged, with no clamping or
// scaling on this side.
float Input::GetAxisRaw(Ref<System::String> axis)
{
    static InternalCall<float(System::String*)> s_Call("VeltoEngine.Input::GetAxisRaw(System.String)");
    return s_Call(axis.Get());
}

bool Input::GetButtonDown(Ref<System::String> button)
{
    static InternalCall<int32_t(System::String*)> s_Call("VeltoEngine.Input::GetButtonDown(System.String)");
    return s_Call(button.Get()) != 0;
}

Vector3 Input::get_mousePosition()
{
    static InternalCall<void(Vector3f*)> s_Call("VeltoEngine.Input::INTERNAL_get_mousePosition(VeltoEngine.Vector3&)");
    // The native returns the vector through a pointer, so a local is needed to receive it.
    // Starting from zero keeps the result defined even if the native writes nothing.
    Vector3f value(0.0f, 0.0f, 0.0f);
    s_Call(&value);
    return InputVector3(value);
}

Vector2 Input::get_mouseScrollDelta()
{
    static InternalCall<void(Vector2f*)> s_Call(
        "VeltoEngine.Input::INTERNAL_get_mouseScrollDelta(VeltoEngine.Vector2&)");
    // Same pattern as the mouse position, with a two-component engine vector as the receiver.
    Vector2f value(0.0f, 0.0f);
    s_Call(&value);
    return InputVector2(value);
}

bool Input::get_mousePresent()
{
    static InternalCall<int32_t()> s_Call("VeltoEngine.Input::get_mousePresent()");
    return s_Call() != 0;
}

Vector3 Input::get_acceleration()
{
    static InternalCall<void(Vector3f*)> s_Call("VeltoEngine.Input::INTERNAL_get_acceleration(VeltoEngine.Vector3&)");
    Vector3f value(0.0f, 0.0f, 0.0f);
    s_Call(&value);
    return InputVector3(value);
}

int32_t Input::get_touchCount()
{
    static InternalCall<int32_t()> s_Call("VeltoEngine.Input::get_touchCount()");
    return s_Call();
}

// Fetches one touch by position in the current list. The index is passed on unchecked, so callers
// should stay within 0 to get_touchCount() - 1, as GetAllTouches does.
Touch Input::GetTouch(int32_t index)
{
    static InternalCall<void(int32_t, void*)> s_Call(
        "VeltoEngine.Input::INTERNAL_CALL_GetTouch(System.Int32,VeltoEngine.Touch&)");
    // Touch is filled in place by the native, with no engine-side struct in between. The order and
    // sizes of its fields therefore form part of the native's contract, unlike the vectors, which
    // are copied by component.
    Touch touch{};
    s_Call(index, &touch);
    return touch;
}

// Builds a new array on every call. With two touches it makes three native calls, one for the
// count and then GetTouch(0) and GetTouch(1); with none it returns an array of length 0.
Ref<Array<Touch>> Input::GetAllTouches()
{
    // Read once, so that the array's length and the loop's bound agree.
    const int32_t count = get_touchCount();
    Ref<Array<Touch>> touches = Array<Touch>::New(count);
    for (int32_t i = 0; i < count; ++i)
        (*touches)[i] = GetTouch(i);
    return touches;
}

bool Input::get_touchSupported()
{
    static InternalCall<int32_t()> s_Call("VeltoEngine.Input::get_touchSupported()");
    return s_Call() != 0;
}

void Input::set_multiTouchEnabled(bool enabled)
{
    static InternalCall<void(int32_t)> s_Call("VeltoEngine.Input::set_multiTouchEnabled(System.Boolean)");
    s_Call(enabled ? 1 : 0);
}

// The orientation is returned as the engine's raw number, with no enum type on this side.
int32_t Input::get_deviceOrientation()
{
    static InternalCall<int32_t()> s_Call("VeltoEngine.Input::get_deviceOrientation()");
    return s_Call();
}

int32_t Input::get_imeCompositionMode()
{
    static InternalCall<int32_t()> s_Call("VeltoEngine.Input::get_imeCompositionMode()");
    return s_Call();
}

// The parameter is an int32_t here, but the native's signature names the enum. The number is
// passed through without a range check.
void Input::set_imeCompositionMode(int32_t mode)
{
    static InternalCall<void(int32_t)> s_Call(
        "VeltoEngine.Input::set_imeCompositionMode(VeltoEngine.IMECompositionMode)");
    s_Call(mode);
}

// Returns the string object the native supplies; nothing is copied or cached here.
Ref<System::String> Input::get_compositionString()
{
    static InternalCall<System::String*()> s_Call("VeltoEngine.Input::get_compositionString()");
    return s_Call();
}

Vector2 Input::get_compositionCursorPos()
{
    static InternalCall<void(Vector2f*)> s_Call(
        "VeltoEngine.Input::INTERNAL_get_compositionCursorPos(VeltoEngine.Vector2&)");
    Vector2f value(0.0f, 0.0f);
    s_Call(&value);
    return InputVector2(value);
}

void Input::set_compositionCursorPos(Vector2 position)
{
    static InternalCall<void(Vector2f*)> s_Call(
        "VeltoEngine.Input::INTERNAL_set_compositionCursorPos(VeltoEngine.Vector2&)");
    // The setter also passes an address, so the script vector is first copied into a local that
    // lasts for the call.
    Vector2f value(position.x, position.y);
    s_Call(&value);
}

// Lists the static methods scripts may call. The three Get...Int methods are registered as
// private, while the ByCode forms are public, so scripts reach key state through the latter.
void Input::DescribeClass(ambrel::ClassBuilder<Input>& c)
{
    constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    // The static field is registered as s_Unused while its C++ member is called m_Unused; the
    // string is the name the runtime sees.
    c.Flags(ambrel::kTypeAttrSealed)
        .StaticField("s_Unused", &s_Statics.m_Unused, ambrel::kFieldPrivate)
        .StaticConstructor<&Input::StaticConstructor>()
        .Method<&Input::GetKeyInt>("GetKeyInt", ambrel::kMethodPrivate | ambrel::kMethodStatic)
        .Method<&Input::GetKeyUpInt>("GetKeyUpInt", ambrel::kMethodPrivate | ambrel::kMethodStatic)
        .Method<&Input::GetKeyDownInt>("GetKeyDownInt", ambrel::kMethodPrivate | ambrel::kMethodStatic)
        .Method<&Input::GetKeyByCode>("GetKeyByCode", kStatic)
        .Method<&Input::GetKeyDownByCode>("GetKeyDownByCode", kStatic)
        .Method<&Input::GetKeyUpByCode>("GetKeyUpByCode", kStatic)
        .Method<&Input::GetMouseButton>("GetMouseButton", kStatic)
        .Method<&Input::GetMouseButtonDown>("GetMouseButtonDown", kStatic)
        .Method<&Input::GetMouseButtonUp>("GetMouseButtonUp", kStatic)
        .Method<&Input::GetAxisRaw>("GetAxisRaw", kStatic)
        .Method<&Input::GetButtonDown>("GetButtonDown", kStatic)
        .Method<&Input::get_mousePosition>("get_mousePosition", kStatic)
        .Method<&Input::get_mouseScrollDelta>("get_mouseScrollDelta", kStatic)
        .Method<&Input::get_mousePresent>("get_mousePresent", kStatic)
        .Method<&Input::get_acceleration>("get_acceleration", kStatic)
        .Method<&Input::get_touchCount>("get_touchCount", kStatic)
        .Method<&Input::GetTouch>("GetTouch", kStatic)
        .Method<&Input::GetAllTouches>("GetAllTouches", kStatic)
        .Method<&Input::get_touchSupported>("get_touchSupported", kStatic)
        .Method<&Input::set_multiTouchEnabled>("set_multiTouchEnabled", kStatic)
        .Method<&Input::get_deviceOrientation>("get_deviceOrientation", kStatic)
        .Method<&Input::get_imeCompositionMode>("get_imeCompositionMode", kStatic)
        .Method<&Input::set_imeCompositionMode>("set_imeCompositionMode", kStatic)
        .Method<&Input::get_compositionString>("get_compositionString", kStatic)
        .Method<&Input::get_compositionCursorPos>("get_compositionCursorPos", kStatic)
        .Method<&Input::set_compositionCursorPos>("set_compositionCursorPos", kStatic);
}

// ---- TouchScreenKeyboard ----

void TouchScreenKeyboard::Ctor(Ref<System::String> text, int32_t keyboardType, bool autocorrection, bool multiline,
                               bool secure, bool alert, Ref<System::String> placeholder)
{
    // The options travel packed in one struct, while the two strings follow as separate arguments.
    // The instance is passed first so that the native can tie its keyboard to this object.
    static InternalCall<void(System::Object*, int32_t*, System::String*, System::String*)> s_Call(
        "VeltoEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper("
        "VeltoEngine.TouchScreenKeyboard_InternalConstructorHelperArguments&,System.String,System.String)");
    // Braces zero the whole struct before the fields are set. Each boolean takes a full 32-bit
    // field: keyboardType 4 with autocorrection and secure on, multiline and alert off, gives 4,
    // 1, 0, 1, 0 in the order assigned below.
    TouchScreenKeyboard_InternalConstructorHelperArguments arguments{};
    arguments.keyboardType = static_cast<uint32_t>(keyboardType);
    arguments.autocorrection = autocorrection ? 1u : 0u;
    arguments.multiline = multiline ? 1u : 0u;
    arguments.secure = secure ? 1u : 0u;
    arguments.alert = alert ? 1u : 0u;
    // The cast only matches the pointer type in the call's signature; the native still receives
    // the address of the whole struct. That struct is a local, so the address is good for this
    // call only.
    s_Call(this, reinterpret_cast<int32_t*>(&arguments), text.Get(), placeholder.Get());
}

// The full form, to which both shorter ones lead. New creates the script object with these
// arguments, which match the constructor's in number and order.
Ref<TouchScreenKeyboard> TouchScreenKeyboard::ShowKeyboard(Ref<System::String> text, int32_t keyboardType,
                                                           bool autocorrection, bool multiline, bool secure, bool alert,
                                                           Ref<System::String> placeholder)
{
    return New<TouchScreenKeyboard>(text, keyboardType, autocorrection, multiline, secure, alert, placeholder);
}

// Leaves out the last two choices: alert is off and the placeholder comes from the shared
// constant.
Ref<TouchScreenKeyboard> TouchScreenKeyboard::ShowKeyboard(Ref<System::String> text, int32_t keyboardType,
                                                           bool autocorrection, bool multiline, bool secure)
{
    return ShowKeyboard(text, keyboardType, autocorrection, multiline, secure, false,
                        System::String::New(kKeyboardDefaultPlaceholder));
}

// Fixes secure to false as well as alert. Both are adjacent booleans in the call, so take care
// with their order when adding a parameter.
Ref<TouchScreenKeyboard> TouchScreenKeyboard::ShowKeyboard(Ref<System::String> text, int32_t keyboardType,
                                                           bool autocorrection, bool multiline)
{
    return ShowKeyboard(text, keyboardType, autocorrection, multiline, false, false,
                        System::String::New(kKeyboardDefaultPlaceholder));
}

// Asks the engine to release the native keyboard. Scripts can call it directly, and the finaliser
// calls it too.
void TouchScreenKeyboard::Destroy()
{
    static InternalCall<void(System::Object*)> s_Call("VeltoEngine.TouchScreenKeyboard::Destroy()");
    s_Call(this);
}

// Mirrors a try/finally block: an exception from Destroy is held until the place where the base
// finaliser would run, then thrown again, so it is delayed but not lost.
void TouchScreenKeyboard::Finalize()
{
    // A default exception_ptr is null, and that is how the test at the end tells a normal run from
    // a failed one.
    std::exception_ptr failure;
    try
    {
        Destroy();
    }
    catch (...)
    {
        failure = std::current_exception();
    }
    // The base finaliser (System.Object's) does nothing; it runs here in order.
    if (failure)
        std::rethrow_exception(failure);
}

// Instance methods pass this object so that the native can find the keyboard belonging to it. The
// text is asked for on every call and not remembered here.
Ref<System::String> TouchScreenKeyboard::get_text()
{
    static InternalCall<System::String*(System::Object*)> s_Call("VeltoEngine.TouchScreenKeyboard::get_text()");
    return s_Call(this);
}

void TouchScreenKeyboard::set_text(Ref<System::String> text)
{
    static InternalCall<void(System::Object*, System::String*)> s_Call(
        "VeltoEngine.TouchScreenKeyboard::set_text(System.String)");
    s_Call(this, text.Get());
}

bool TouchScreenKeyboard::get_active()
{
    static InternalCall<int32_t(System::Object*)> s_Call("VeltoEngine.TouchScreenKeyboard::get_active()");
    return s_Call(this) != 0;
}

void TouchScreenKeyboard::set_active(bool active)
{
    static InternalCall<void(System::Object*, int32_t)> s_Call(
        "VeltoEngine.TouchScreenKeyboard::set_active(System.Boolean)");
    s_Call(this, active ? 1 : 0);
}

bool TouchScreenKeyboard::get_done()
{
    static InternalCall<int32_t(System::Object*)> s_Call("VeltoEngine.TouchScreenKeyboard::get_done()");
    return s_Call(this) != 0;
}

bool TouchScreenKeyboard::get_wasCanceled()
{
    static InternalCall<int32_t(System::Object*)> s_Call("VeltoEngine.TouchScreenKeyboard::get_wasCanceled()");
    return s_Call(this) != 0;
}

// Static, and the native takes no keyboard argument: the setting is not tied to one
// TouchScreenKeyboard object and can be made before any exists.
void TouchScreenKeyboard::set_hideInput(bool hide)
{
    static InternalCall<void(int32_t)> s_Call("VeltoEngine.TouchScreenKeyboard::set_hideInput(System.Boolean)");
    s_Call(hide ? 1 : 0);
}

bool TouchScreenKeyboard::get_canGetSelection()
{
    static InternalCall<int32_t()> s_Call("VeltoEngine.TouchScreenKeyboard::get_canGetSelection()");
    return s_Call() != 0;
}

// Static as well, so it reports without naming a keyboard. The native fills two separate integers,
// which are then joined: 3 and 5 become a span that starts at 3 and has length 5, not one that
// ends at 5.
IntSpan TouchScreenKeyboard::get_selectionRange()
{
    static InternalCall<void(int32_t*, int32_t*)> s_Call(
        "VeltoEngine.TouchScreenKeyboard::GetSelectionInternal(System.Int32&,System.Int32&)");
    // Both start at zero, so the answer is an empty span at 0 if the native leaves them alone.
    int32_t start = 0;
    int32_t length = 0;
    s_Call(&start, &length);
    return IntSpan{start, length};
}

// Splits the question in two: the current platform number is read here, and the decision is made
// in SupportsPlatform, which can be asked about any platform number.
bool TouchScreenKeyboard::IsSupportedOnPlatform()
{
    return SupportsPlatform(Application::get_platform());
}

bool TouchScreenKeyboard::SupportsPlatform(int32_t platform)
{
    // A fixed list of accepted platform numbers, not a range: 8 and 11 give true, while 9 and 10
    // fall to the default and give false. A new platform stays unsupported until it gets its own
    // case.
    switch (platform)
    {
    case 8:
    case 11:
    case 23:
    case 26:
    case 30:
    case 31:
    case 32:
        return true;
    default:
        return false;
    }
}

// Three overloads share the script name ShowKeyboard, so each alias spells out one exact signature
// for the cast. The runtime then tells them apart by their parameters: seven, five or four.
void TouchScreenKeyboard::DescribeClass(ambrel::ClassBuilder<TouchScreenKeyboard>& c)
{
    using ShowFull =
        Ref<TouchScreenKeyboard> (*)(Ref<System::String>, int32_t, bool, bool, bool, bool, Ref<System::String>);
    using ShowSecure = Ref<TouchScreenKeyboard> (*)(Ref<System::String>, int32_t, bool, bool, bool);
    using ShowShort = Ref<TouchScreenKeyboard> (*)(Ref<System::String>, int32_t, bool, bool);
    constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    // Members published with kStatic are called without an instance; the rest act on one keyboard
    // object.
    c.Flags(ambrel::kTypeAttrSealed)
        .Field("m_Ptr", &TouchScreenKeyboard::m_Ptr, ambrel::kFieldPrivate)
        .Constructor<&TouchScreenKeyboard::Ctor>()
        .Method<static_cast<ShowFull>(&TouchScreenKeyboard::ShowKeyboard)>("ShowKeyboard", kStatic)
        .Method<static_cast<ShowSecure>(&TouchScreenKeyboard::ShowKeyboard)>("ShowKeyboard", kStatic)
        .Method<static_cast<ShowShort>(&TouchScreenKeyboard::ShowKeyboard)>("ShowKeyboard", kStatic)
        .Method<&TouchScreenKeyboard::Destroy>("Destroy")
        .Finalizer<&TouchScreenKeyboard::Finalize>()
        .Method<&TouchScreenKeyboard::get_text>("get_text")
        .Method<&TouchScreenKeyboard::set_text>("set_text")
        .Method<&TouchScreenKeyboard::get_active>("get_active")
        .Method<&TouchScreenKeyboard::set_active>("set_active")
        .Method<&TouchScreenKeyboard::get_done>("get_done")
        .Method<&TouchScreenKeyboard::get_wasCanceled>("get_wasCanceled")
        .Method<&TouchScreenKeyboard::set_hideInput>("set_hideInput", kStatic)
        .Method<&TouchScreenKeyboard::get_canGetSelection>("get_canGetSelection", kStatic)
        .Method<&TouchScreenKeyboard::get_selectionRange>("get_selectionRange", kStatic)
        .Method<&TouchScreenKeyboard::IsSupportedOnPlatform>("IsSupportedOnPlatform", kStatic);
}

// ---- Hash128 ----

Ref<System::String> Hash128::Internal_Hash128ToString(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3)
{
    // The hash is passed as four separate integers by value, so the native needs no knowledge of
    // the struct's layout. Word order matters, as the text is made from them.
    static InternalCall<System::String*(uint32_t, uint32_t, uint32_t, uint32_t)> s_Call(
        "VeltoEngine.Hash128::Internal_Hash128ToString(System.UInt32,System.UInt32,System.UInt32,System.UInt32)");
    return s_Call(w0, w1, w2, w3);
}

Ref<System::String> Hash128::ToString() const
{
    return Internal_Hash128ToString(word0, word1, word2, word3);
}

// UnboxExactValue gives a null pointer when the object is not a boxed Hash128, and the test on it
// comes first so that the comparison never reads through null.
bool Hash128::Equals(Ref<System::Object> other) const
{
    const Hash128* that = UnboxExactValue<Hash128>(other);
    return that != nullptr && AreEqual(*this, *that);
}

// All four words must match at the same position. Also registered as op_Equality, so Equals and
// the script operator agree.
bool Hash128::AreEqual(Hash128 a, Hash128 b)
{
    return a.word0 == b.word0 && a.word1 == b.word1 && a.word2 == b.word2 && a.word3 == b.word3;
}

// Folds the words with exclusive or, so equal hashes always give equal codes. The reverse does not
// hold: words 1, 2, 3, 4 and words 4, 3, 2, 1 both give 4, so a matching code still needs
// AreEqual. The cast keeps the bits, and codes with the top bit set come out negative.
int32_t Hash128::GetHashCode() const
{
    return static_cast<int32_t>(word0 ^ word1 ^ word2 ^ word3);
}

// ---- iOS.Device ----

namespace iOS
{
// Returns the generation as the engine's plain number; callers compare it with the engine's own
// numbering.
int32_t Device::get_generation()
{
    static InternalCall<int32_t()> s_Call("VeltoEngine.iOS.Device::get_generation()");
    return s_Call();
}

void Device::DescribeClass(ambrel::ClassBuilder<Device>& c)
{
    c.Flags(ambrel::kTypeAttrSealed)
        .Method<&Device::get_generation>("get_generation", ambrel::kMethodPublic | ambrel::kMethodStatic);
}
} // namespace iOS

// Touch, the argument struct and Hash128 are described by lambdas right here, while the other
// three classes are added by name alone and have a DescribeClass of their own.
void DescribeInputClasses(ambrel::ImageBuilder& image)
{
    image.Add<Touch>("VeltoEngine", "Touch",
                     [](ambrel::ClassBuilder<Touch>& c)
                     {
                         // The strings are the script field names and need not equal the C++ ones:
                         // m_MaximumPossiblePressure is registered with a small m after the
                         // underscore. The fields are private, and scripts read a touch through
                         // the five methods listed after them.
                         c.Field("m_FingerId", &Touch::m_FingerId, ambrel::kFieldPrivate)
                             .Field("m_Position", &Touch::m_Position, ambrel::kFieldPrivate)
                             .Field("m_RawPosition", &Touch::m_RawPosition, ambrel::kFieldPrivate)
                             .Field("m_PositionDelta", &Touch::m_PositionDelta, ambrel::kFieldPrivate)
                             .Field("m_TimeDelta", &Touch::m_TimeDelta, ambrel::kFieldPrivate)
                             .Field("m_TapCount", &Touch::m_TapCount, ambrel::kFieldPrivate)
                             .Field("m_Phase", &Touch::m_Phase, ambrel::kFieldPrivate)
                             .Field("m_Type", &Touch::m_Type, ambrel::kFieldPrivate)
                             .Field("m_Pressure", &Touch::m_Pressure, ambrel::kFieldPrivate)
                             .Field("m_maximumPossiblePressure", &Touch::m_MaximumPossiblePressure,
                                    ambrel::kFieldPrivate)
                             .Field("m_Radius", &Touch::m_Radius, ambrel::kFieldPrivate)
                             .Field("m_RadiusVariance", &Touch::m_RadiusVariance, ambrel::kFieldPrivate)
                             .Field("m_AltitudeAngle", &Touch::m_AltitudeAngle, ambrel::kFieldPrivate)
                             .Field("m_AzimuthAngle", &Touch::m_AzimuthAngle, ambrel::kFieldPrivate)
                             .Method<&Touch::GetFingerId>("GetFingerId")
                             .Method<&Touch::GetPosition>("GetPosition")
                             .Method<&Touch::GetPositionDelta>("GetPositionDelta")
                             .Method<&Touch::GetPhase>("GetPhase")
                             .Method<&Touch::GetTouchKind>("GetTouchKind");
                     });
    image.Add<Input>("VeltoEngine", "Input");
    image.Add<TouchScreenKeyboard_InternalConstructorHelperArguments>(
        "VeltoEngine", "TouchScreenKeyboard_InternalConstructorHelperArguments",
        [](ambrel::ClassBuilder<TouchScreenKeyboard_InternalConstructorHelperArguments>& c)
        {
            using Args = TouchScreenKeyboard_InternalConstructorHelperArguments;
            // No access flags are given for these fields, unlike the private ones of Touch and
            // Hash128.
            c.Field("keyboardType", &Args::keyboardType)
                .Field("autocorrection", &Args::autocorrection)
                .Field("multiline", &Args::multiline)
                .Field("secure", &Args::secure)
                .Field("alert", &Args::alert);
        });
    image.Add<TouchScreenKeyboard>("VeltoEngine", "TouchScreenKeyboard");
    image.Add<Hash128>("VeltoEngine", "Hash128",
                       [](ambrel::ClassBuilder<Hash128>& c)
                       {
                           // ToString is marked virtual so that it takes part in the runtime's
                           // overriding of the base method, while AreEqual appears under
                           // op_Equality, the name .NET uses for the == operator.
                           c.Field("word0", &Hash128::word0, ambrel::kFieldPrivate)
                               .Field("word1", &Hash128::word1, ambrel::kFieldPrivate)
                               .Field("word2", &Hash128::word2, ambrel::kFieldPrivate)
                               .Field("word3", &Hash128::word3, ambrel::kFieldPrivate)
                               .Constructor<&Hash128::Ctor>()
                               .Method<&Hash128::ToString>("ToString", ambrel::kMethodPublic | ambrel::kMethodVirtual)
                               .Method<&Hash128::AreEqual>("op_Equality",
                                                           ambrel::kMethodPublic | ambrel::kMethodStatic);
                       });
    // Registered under the nested namespace VeltoEngine.iOS, in line with the C++ namespace and
    // with the native's signature string.
    image.Add<iOS::Device>("VeltoEngine.iOS", "Device");
}
} // namespace VeltoEngine
