#pragma once

// The action messages overlays send to the editor. An overlay that accepts sends its action
// message first and a change message second, so the receiver can still read the overlay's fields
// when the action arrives; the change message asks the editor to delete it.
namespace overlayactions
{
constexpr const char* addUserPreset = "addUserPresetOverlay_add";
constexpr const char* overwriteUserPreset = "overwriteUserPresetOverlay_add";
constexpr const char* overwriteDefaultPreset = "overwriteDefaultPresetOverlay_overwrite";
constexpr const char* revertDefaultPreset = "revertDefaultPresetOverlay_revert";
constexpr const char* deleteUserPreset = "deleteUserPresetOverlay_delete";
constexpr const char* renameInstance = "editInstanceNamerOverlay_rename";
constexpr const char* downloadUpdate = "updateNotificationBanner_download";
// The settings overlay's messages about a changed setting start so; the editor acts on them only
// while that overlay is open.
constexpr const char* settingsPrefix = "changeSettings_";
constexpr const char* changeScale = "changeSettings_scale";
constexpr const char* changeSliderMode = "changeSettings_sliderMode";
constexpr const char* changeSliderIncrementMode = "changeSettings_sliderIncrementMode";
constexpr const char* changeMouseSensitivity = "changeSettings_mouseSensitivity";
constexpr const char* changeCheckForUpdate = "changeSettings_checkForUpdate";
constexpr const char* changeHighestQuality = "changeSettings_useHighestQualityRendering";
constexpr const char* checkForUpdateNow = "infoOverlay_checkForUpdate";

namespace detail
{
constexpr bool startsWith (const char* text, const char* prefix)
{
    return *prefix == 0 || (*text == *prefix && startsWith (text + 1, prefix + 1));
}
} // namespace detail

static_assert (detail::startsWith (changeScale, settingsPrefix) && detail::startsWith (changeSliderMode, settingsPrefix)
                   && detail::startsWith (changeSliderIncrementMode, settingsPrefix)
                   && detail::startsWith (changeMouseSensitivity, settingsPrefix)
                   && detail::startsWith (changeCheckForUpdate, settingsPrefix)
                   && detail::startsWith (changeHighestQuality, settingsPrefix),
               "the editor routes a changed setting by its prefix");
static_assert (! detail::startsWith (checkForUpdateNow, settingsPrefix), "the editor would take it for a changed setting");
} // namespace overlayactions
