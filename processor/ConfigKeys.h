#pragma once

// The product configuration's keys, each as the (section, key) pair it is stored under in
// "ZEF Murkhollow.conf". Files written by every earlier version use exactly these names, so they
// never change, odd spellings included. (The snap specs, one key per parameter id, have their
// own section: snapSectionName, in ProductConfig.h.)
struct ConfigKey
{
    const char* section;
    const char* key;
};

namespace configkeys
{
// Interface scale of every editor, written with two decimals.
constexpr ConfigKey uiScale { "ui_scale", "scale" };
// Editor ticks per second.
constexpr ConfigKey frameRate { "refreshRate", "fps" };
// "0": the left button drags continuously, "1": the right one does.
constexpr ConfigKey sliderIncrementMode { "sliderIncrement", "mode" };
// The user's own default editor size in pixels; empty when none was chosen.
constexpr ConfigKey customDefaultWidth { "custom_default_editor_size", "w" };
constexpr ConfigKey customDefaultHeight { "custom_default_editor_size", "h" };
// The product menu's switches, "1" or "0" (missing counts as "0").
constexpr ConfigKey fastAnimations { "animations", "fast" };
constexpr ConfigKey highContrast { "highcontrast", "active" };
constexpr ConfigKey slopeInDecibels { "filterslope", "decibel" };
// Read only: while it is 0 (or missing), the display's curves stand still as long as a mouse
// button other than the right one is held down on the editor.
constexpr ConfigKey freezeAnalyser { "plot", "freeze" };
// "yes" or "no".
constexpr ConfigKey alwaysHighestQuality { "rendering", "always_highest_quality" };

// The version check: the server to ask instead of the product's own, what the last check found
// and when, and when the update banner was last shown.
constexpr ConfigKey updateCheckBaseUrl { "update_check", "base_url" };
constexpr ConfigKey lastUpdateCheckVersion { "last_update_check", "version" };
constexpr ConfigKey lastUpdateCheckTime { "last_update_check", "time" };
constexpr ConfigKey lastUpdatePopupTime { "last_update_check", "last_popup_time" };
// The version that last opened an editor.
constexpr ConfigKey currentVersion { "current_version", "version" };

// The AAX switches, read when a processor is made.
constexpr ConfigKey aaxForceOldStepMode { "on_load", "AAX_stepped_force_old_behavior" };
constexpr ConfigKey aaxUseLegacyPluginId { "on_load", "AAX_useLegacyPluginID" };
} // namespace configkeys
