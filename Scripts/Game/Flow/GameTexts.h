#pragma once
// The game's own texts that scenes, prefabs and the scripts must agree on:
// message method names, tags, log lines and key suffixes. Receivers in the
// content (coin prefabs, tagged objects) are written by the content builder
// from the same table through ToJson, so a renamed text cannot leave a
// receiver behind. Preference keys stay in GameKeys.h (the table lists them
// too). Never change a text that saved data already holds.
#include <span>
#include <string>

namespace tovanix::texts
{
// Message sent to objects hit by a tap (value: the hit point).
inline constexpr const char* kTapMessage = "OnTapped";
// Objects with this tag on the tower layer take the tap message instead of
// being selected; the camera's press treats it as its first tap tag.
inline constexpr const char* kTapTargetTag = "TapTarget";
// The camera's second tap tag (pickups such as coins and gems).
inline constexpr const char* kPickupTag = "Pickup";
// Tower objects the camera may hold for a long-press selection.
inline constexpr const char* kTowerTag = "Tower";
// Sent to a dragged object that a new grab replaces (no receiver needed).
inline constexpr const char* kDragDroppedMessage = "OnDragDropped";
// Sent to a dragged object when its finger lifts (value: true).
inline constexpr const char* kDragReleasedMessage = "OnDragReleased";
// Sent to a restored coin (value: the key of its saved record).
inline constexpr const char* kCoinLoadStateMessage = "LoadState";
// Logged, followed by the object's name, when a second scene instance of a
// class with a static instance wakes.
inline constexpr const char* kDuplicateInstance = "A second instance replaces the first: ";
// A saved vector's key followed by one of these holds x, y and z.
inline constexpr const char* kVectorXSuffix = "_x";
inline constexpr const char* kVectorYSuffix = "_y";
inline constexpr const char* kVectorZSuffix = "_z";
// Prefix of TouchController::Log.
inline constexpr const char* kTouchLogPrefix = "Touch: ";
// The camera's start size leaves no room to zoom in.
inline constexpr const char* kCameraSizeRangeError = "CameraInput: the start size is not above the minimum size";
// Logged by a debug-damage tap.
inline constexpr const char* kDebugDamageLog = "Debug damage tap";

} // namespace tovanix::texts

namespace tovanix
{
class GameTexts
{
public:
    struct Entry
    {
        const char* group; // "messages", "tags", "logs", "suffixes" or "keys"
        const char* name;  // the identifier code uses
        const char* text;
    };

    // Every text above and the preference keys, grouped, in a fixed order.
    static std::span<const Entry> All();
    // {"group": {"name": "text", ...}, ...} with the groups and names in the
    // order of All: what the content builder reads.
    static std::string ToJson();
};
} // namespace tovanix
