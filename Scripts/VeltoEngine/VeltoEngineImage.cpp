/*
 * Registers the class image VeltoEngine.dll with the runtime and lists the classes it holds.
 * RegisterVeltoEngineImage installs a hook for loaded images and passes on the describing
 * callback. That callback adds the built-in classes, then runs the one set extension, then the
 * added ones in the order they were accepted. The hook enters an image's former field names into
 * the engine's table. The extension slots are plain globals without a lock, so extensions have to
 * be in place before the callback runs; one set later has no part in a description already made.
 */
#include "Scripts/VeltoEngine/VeltoEngineImage.h"

#include "Platform/ambrel/ClassBuilder.h"
#include "Scripts/VeltoEngine/Analytics.h"
#include "Scripts/VeltoEngine/AnalyticsApi.h"
#include "Scripts/VeltoEngine/Animation.h"
#include "Scripts/VeltoEngine/AnimationCurve.h"
#include "Scripts/VeltoEngine/AnimationPlayables.h"
#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/AsyncOperation.h"
#include "Scripts/VeltoEngine/AttributeHelperEngine.h"
#include "Scripts/VeltoEngine/Audio.h"
#include "Scripts/VeltoEngine/AvatarBones.h"
#include "Scripts/VeltoEngine/Behaviour.h"
#include "Scripts/VeltoEngine/BitStream.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/Canvas.h"
#include "Scripts/VeltoEngine/Component.h"
#include "Scripts/VeltoEngine/Coroutine.h"
#include "Scripts/VeltoEngine/CullingGroup.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/Events.h"
#include "Scripts/VeltoEngine/FormerlySerializedAs.h"
#include "Scripts/VeltoEngine/GUI.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Gradient.h"
#include "Scripts/VeltoEngine/Graphics.h"
#include "Scripts/VeltoEngine/ISerializationCallbackReceiver.h"
#include "Scripts/VeltoEngine/Input.h"
#include "Scripts/VeltoEngine/IntSpan.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/Material.h"
#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/Mesh.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/NetworkValues.h"
#include "Scripts/VeltoEngine/Notifications.h"
#include "Scripts/VeltoEngine/Object.h"
#include "Scripts/VeltoEngine/Particles.h"
#include "Scripts/VeltoEngine/Physics.h"
#include "Scripts/VeltoEngine/Plane.h"
#include "Scripts/VeltoEngine/Playables.h"
#include "Scripts/VeltoEngine/PlayerConnection.h"
#include "Scripts/VeltoEngine/PlayerPrefs.h"
#include "Scripts/VeltoEngine/PollingYieldInstruction.h"
#include "Scripts/VeltoEngine/Random.h"
#include "Scripts/VeltoEngine/Ray.h"
#include "Scripts/VeltoEngine/RectOffset.h"
#include "Scripts/VeltoEngine/RemoteSettings.h"
#include "Scripts/VeltoEngine/RenderPipelineManager.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "Scripts/VeltoEngine/SceneManagement.h"
#include "Scripts/VeltoEngine/ScriptableObject.h"
#include "Scripts/VeltoEngine/SendMouseEvents.h"
#include "Scripts/VeltoEngine/SerializableValues.h"
#include "Scripts/VeltoEngine/SerializeField.h"
#include "Scripts/VeltoEngine/SetupCoroutine.h"
#include "Scripts/VeltoEngine/SocialPlatforms.h"
#include "Scripts/VeltoEngine/StackTraceUtility.h"
#include "Scripts/VeltoEngine/StateMachineBehaviour.h"
#include "Scripts/VeltoEngine/TextGenerator.h"
#include "Scripts/VeltoEngine/TextMesh.h"
#include "Scripts/VeltoEngine/Texture.h"
#include "Scripts/VeltoEngine/Time.h"
#include "Scripts/VeltoEngine/TrackedReference.h"
#include "Scripts/VeltoEngine/Transform.h"
#include "Scripts/VeltoEngine/UIVertex.h"
#include "Scripts/VeltoEngine/VeltoException.h"
#include "Scripts/VeltoEngine/WWW.h"

namespace VeltoEngine
{
namespace
{
// Null means that no extension is set, and the describing callback skips it.
ImageExtension s_VeltoEngineImageExtension = nullptr;
// Hosts that add classes of their own next to the one set extension (several
// test files of one executable).
constexpr int kMaxAddedImageExtensions = 8;
// The entries below the count are non-null, because AddVeltoEngineImageExtension refuses null; the
// rest stay null and must not be called.
ImageExtension s_AddedImageExtensions[kMaxAddedImageExtensions] = {};
// Number of used entries and also the index of the next free one. It just grows, as nothing here
// removes an extension.
int s_AddedImageExtensionCount = 0;

// An enum cannot have a static DescribeClass member, so its description is a free function handed
// to Add.
void DescribeSendMessageOptions(ambrel::ClassBuilder<SendMessageOptions>& c)
{
    c.EnumValue("RequireReceiver", SendMessageOptions::RequireReceiver)
        .EnumValue("DontRequireReceiver", SendMessageOptions::DontRequireReceiver);
}

// Has the signature the runtime is given for describing an image. The extensions get the same
// builder as the built-in list, so their classes end up in the same image.
void DescribeWholeVeltoEngineImage(ambrel::ImageBuilder& image)
{
    DescribeVeltoEngineImage(image);
    if (s_VeltoEngineImageExtension != nullptr)
        s_VeltoEngineImageExtension(image);
    // Bounded by the count, not by the capacity: with two added extensions, entries 0 and 1 run
    // and the six null ones are left alone.
    for (int i = 0; i < s_AddedImageExtensionCount; ++i)
        s_AddedImageExtensions[i](image);
}
} // namespace

// Adds the built-in classes, without the extensions. Types that declare a static DescribeClass,
// such as UIVertex, are added by namespace and name alone; enums and some small types pass a
// describer as third argument; the Describe functions called in between receive the builder and
// handle a group each. A new class needs an entry here or in one of those groups to be part of the
// built-in list.
void DescribeVeltoEngineImage(ambrel::ImageBuilder& image)
{
    image.Add<Object>("VeltoEngine", "Object");
    image.Add<Component>("VeltoEngine", "Component");
    image.Add<Behaviour>("VeltoEngine", "Behaviour");
    image.Add<MonoBehaviour>("VeltoEngine", "MonoBehaviour");
    image.Add<GameObject>("VeltoEngine", "GameObject");
    image.Add<Transform>("VeltoEngine", "Transform");
    // A nested class is named with its outer class and a slash, as the runtime's metadata writes
    // it, not with the C++ double colon.
    image.Add<Transform::ChildEnumerator>("VeltoEngine", "Transform/ChildEnumerator");
    image.Add<RectTransform>("VeltoEngine", "RectTransform");
    image.Add<RectTransform::ReapplyDrivenPropertiesHandler>("VeltoEngine",
                                                             "RectTransform/ReapplyDrivenPropertiesHandler");
    // The enumerator names are separate strings, so renaming one in C++ leaves the described name
    // as it was, and both have to be changed together.
    image.Add<RectTransform::Edge>("VeltoEngine", "RectTransform/Edge",
                                   [](ambrel::ClassBuilder<RectTransform::Edge>& c)
                                   {
                                       c.EnumValue("Left", RectTransform::Edge::Left)
                                           .EnumValue("Right", RectTransform::Edge::Right)
                                           .EnumValue("Top", RectTransform::Edge::Top)
                                           .EnumValue("Bottom", RectTransform::Edge::Bottom);
                                   });
    image.Add<Space>("VeltoEngine", "Space",
                     [](ambrel::ClassBuilder<Space>& c)
                     { c.EnumValue("World", Space::World).EnumValue("Self", Space::Self); });
    image.Add<ScriptableObject>("VeltoEngine", "ScriptableObject");
    image.Add<TrackedReference>("VeltoEngine", "TrackedReference");
    image.Add<Animation>("VeltoEngine", "Animation");
    image.Add<Animation::StateEnumerator>("VeltoEngine", "Animation/StateEnumerator");
    image.Add<AnimationState>("VeltoEngine", "AnimationState");
    image.Add<AnimationEvent>("VeltoEngine", "AnimationEvent");
    image.Add<AnimationPairRecord>("VeltoEngine", "AnimationPairRecord");
    DescribeAnimationCurveClasses(image);
    image.Add<Time>("VeltoEngine", "Time");
    image.Add<VeltoException>("VeltoEngine", "VeltoException");
    image.Add<RequiredComponentException>("VeltoEngine", "RequiredComponentException");
    image.Add<YieldInstruction>("VeltoEngine", "YieldInstruction");
    image.Add<WaitForSeconds>("VeltoEngine", "WaitForSeconds");
    image.Add<WaitForEndOfFrame>("VeltoEngine", "WaitForEndOfFrame");
    image.Add<WaitForFixedUpdate>("VeltoEngine", "WaitForFixedUpdate");
    DescribeAsyncOperationClasses(image);
    DescribeWWWClasses(image);
    DescribeGUIClasses(image);
    image.Add<Coroutine>("VeltoEngine", "Coroutine");
    image.Add<SetupCoroutine>("VeltoEngine", "SetupCoroutine");
    image.Add<PollingYieldInstruction>("VeltoEngine", "PollingYieldInstruction");
    image.Add<RealtimeWait>("VeltoEngine", "RealtimeWait");
    image.Add<SendMessageOptions>("VeltoEngine", "SendMessageOptions", &DescribeSendMessageOptions);
    // The namespace is taken from the literal and written with a dot; the C++ scope of the type
    // does not supply it.
    image.Add<Serialization::FormerlySerializedAsAttribute>("VeltoEngine.Serialization",
                                                            "FormerlySerializedAsAttribute");
    // The describer states just the base class, which makes the type an attribute; it lists no
    // fields or methods.
    image.Add<SerializeField>("VeltoEngine", "SerializeField",
                              [](ambrel::ClassBuilder<SerializeField>& c) { c.Parent<System::Attribute>(); });
    image.Add<SerializePrivateVariables>("VeltoEngine", "SerializePrivateVariables",
                                         [](ambrel::ClassBuilder<SerializePrivateVariables>& c)
                                         { c.Parent<System::Attribute>(); });
    image.Add<ISerializationCallbackReceiver>(
        "VeltoEngine", "ISerializationCallbackReceiver",
        [](ambrel::ClassBuilder<ISerializationCallbackReceiver>& c)
        {
            // The methods are passed as template arguments, so a wrong member fails to compile,
            // whereas a wrong name in the string does not.
            c.Method<&ISerializationCallbackReceiver::OnBeforeSerialize>("OnBeforeSerialize")
                .Method<&ISerializationCallbackReceiver::OnAfterDeserialize>("OnAfterDeserialize");
        });
    DescribeSerializableValues(image);
    DescribeNetworkValues(image);
    DescribeBitStream(image);
    image.Add<Mathf>("VeltoEngine", "Mathf");
    image.Add<Random>("VeltoEngine", "Random");
    // The private flag belongs to the described field. The C++ members themselves must stay
    // accessible from here, since their addresses are taken in this lambda.
    image.Add<Ray>("VeltoEngine", "Ray",
                   [](ambrel::ClassBuilder<Ray>& c)
                   {
                       c.Field("m_Origin", &Ray::m_Origin, ambrel::kFieldPrivate)
                           .Field("m_Direction", &Ray::m_Direction, ambrel::kFieldPrivate);
                   });
    image.Add<Plane>("VeltoEngine", "Plane",
                     [](ambrel::ClassBuilder<Plane>& c)
                     {
                         c.Field("m_Normal", &Plane::m_Normal, ambrel::kFieldPrivate)
                             .Field("m_Distance", &Plane::m_Distance, ambrel::kFieldPrivate);
                     });
    // Both fields are listed under the names of their C++ members; a field added to the struct is
    // not described until it is listed here too.
    image.Add<IntSpan>("VeltoEngine", "IntSpan",
                       [](ambrel::ClassBuilder<IntSpan>& c)
                       {
                           c.Field("m_Start", &IntSpan::m_Start, ambrel::kFieldPrivate)
                               .Field("m_Length", &IntSpan::m_Length, ambrel::kFieldPrivate);
                       });
    // These three have sizes asserted in their header (76, 12 and 16 bytes) because the engine
    // reads or writes them directly, so a changed field affects more than this description.
    image.Add<UIVertex>("VeltoEngine", "UIVertex");
    image.Add<UICharInfo>("VeltoEngine", "UICharInfo");
    image.Add<UILineInfo>("VeltoEngine", "UILineInfo");
    image.Add<RectOffset>("VeltoEngine", "RectOffset");
    DescribeLogTypes(image);
    image.Add<StackTraceUtility>("VeltoEngine", "StackTraceUtility");
    image.Add<UnhandledExceptionHandler>("VeltoEngine", "UnhandledExceptionHandler");
    DescribeApplicationClasses(image);
    DescribeInputClasses(image);
    Events::DescribeEventClasses(image);
    // The described namespace ends in Analytics as well, while the C++ class of that name is
    // reached straight from VeltoEngine.
    image.Add<Analytics>("VeltoEngine.Analytics", "Analytics");
    DescribeAnalyticsApiClasses(image);
    DescribeRemoteSettingsClasses(image);
    SceneManagement::DescribeSceneClasses(image);
    DescribePhysicsClasses(image);
    DescribeParticleClasses(image);
    DescribeCameraClasses(image);
    DescribeCanvasClasses(image);
    DescribeAudioClasses(image);
    DescribeTextureClasses(image);
    DescribeMaterialClasses(image);
    DescribeMeshClasses(image);
    DescribeRendererClasses(image);
    image.Add<CharacterInfo>("VeltoEngine", "CharacterInfo");
    image.Add<Font>("VeltoEngine", "Font");
    image.Add<Font::RebuildCallback>("VeltoEngine", "Font/RebuildCallback");
    image.Add<TextMesh>("VeltoEngine", "TextMesh");
    DescribeTextGeneratorClasses(image);
    DescribeMouseEventClasses(image);
    image.Add<PreferencesException>("VeltoEngine", "PreferencesException");
    image.Add<PlayerPrefs>("VeltoEngine", "PlayerPrefs");
    DescribeAttributeHelperClasses(image);
    DescribeStateMachineClasses(image);
    DescribeAvatarBoneClasses(image);
    // The qualified calls from here on reach describers declared in nested C++ namespaces; they
    // fill the same builder as the others.
    Networking::PlayerConnection::DescribePlayerConnectionClasses(image);
    DescribeMarkerAttributeClasses(image);
    image.Add<Gradient>("VeltoEngine", "Gradient");
    DescribeGraphicsClasses(image);
    DescribeCullingGroupClasses(image);
    Experimental::Rendering::DescribeRenderPipelineClasses(image);
    Experimental::Director::DescribePlayableClasses(image);
    Experimental::Director::DescribeAnimationPlayableClasses(image);
    iOS::DescribeNotificationClasses(image);
    SocialPlatforms::DescribeSocialPlatformClasses(image);
}

// Replaces whatever was set before, and null clears it. The added extensions are not affected.
void SetVeltoEngineImageExtension(ImageExtension extension)
{
    s_VeltoEngineImageExtension = extension;
}

bool AddVeltoEngineImageExtension(ImageExtension extension)
{
    // Refusing null here is what lets the describing loop call its entries unchecked. With eight
    // stored, a ninth is turned down and the table stays as it was, so callers need to look at the
    // result.
    if (extension == nullptr || s_AddedImageExtensionCount == kMaxAddedImageExtensions)
        return false;
    // Stores at the old count and then raises it: the first extension goes to entry 0 and the
    // count becomes 1. Duplicates are not looked for, so a function added twice runs twice.
    s_AddedImageExtensions[s_AddedImageExtensionCount++] = extension;
    return true;
}

namespace
{
// Each script image, once loaded: its classes' inherited former field names go
// into the engine's table on the loading (main) thread, before any of their
// data can be read.
void RegisterImageFormerNames(const ambrel::Image* image)
{
    // Works on the image it is handed, without checking which one it is, so the names of other
    // script images are entered as well.
    Serialization::InheritFormerFieldNamesOfImage(image);
    Events::RegisterGenericEventFormerNames(image);
}
} // namespace

// May be called repeatedly: the work is done on the first call, and later calls return the same
// result.
bool RegisterVeltoEngineImage()
{
    // The language runs the initialiser of a local static once, even when threads arrive together.
    // A false result is kept too, so a failed registration is not tried again.
    static const bool s_Registered = []
    {
        // Set before the image is registered, so that a load following the registration already
        // finds the hook. In the reverse order an image loaded in between would miss its former
        // names.
        RuntimeApiSetImageLoadedHook(&RegisterImageFormerNames);
        // Passes the describer that includes the extensions; with DescribeVeltoEngineImage in its
        // place they would be left out.
        return RuntimeRegisterImage("VeltoEngine.dll", &DescribeWholeVeltoEngineImage);
    }();
    return s_Registered;
}
} // namespace VeltoEngine
