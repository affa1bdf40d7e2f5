/*
 * A tabbed settings window: eight pages of controls are built once into pages, and only the
 * selected page is a child of pageHost. Most user changes are reported as overlay action messages,
 * and the owner reads the new values back through the getters. Local-data buttons, links and the
 * two AAX flags are handled here, through the LocalDataManager, the link opener and the
 * ConfigStore. The owner pushes current values in with refreshSettings. Clock, message boxes, file
 * probes, link opening and update state all go through the Services bundle, which systemServices
 * fills with real implementations and the second constructor accepts ready-made.
 */
#include "overlays/SettingsOverlay.h"

#include "lookandfeel/EmbeddedFontSet.h"
#include "processor/ConfigStore.h"
#include "processor/ParamStateController.h"
#include "processor/ProductConfig.h"

// Tab captions, indexed by tab number. Their order must match the page indices the constructor
// fills, from Sliders at 0 to About at 7.
const juce::StringArray settingsTabNames { "Sliders", "Graphics", "Processing", "AAX Config",
                                           "Local Data", "Updates", "Help", "About" };

// The last selected tab, shared by every instance. A new window reopens on it after the
// constructor clamps it into range.
int SettingsOverlay::lastSettingsTab = 0;

// Link targets for the Help and About buttons. Each is opened through openLink, which reports a
// link it could not open.
const char* const SettingsOverlay::manualUrl = "https://www.veskoriltlabs.com/manuals/zef-murkhollow";
// Left empty, so the video button shows an information box instead of opening a link.
const char* const SettingsOverlay::videoTutorialUrl = "";
const char* const SettingsOverlay::bugReportUrl = "https://www.veskoriltlabs.com/bugreport";
const char* const SettingsOverlay::productPageUrl = "https://www.veskoriltlabs.com/products/zef-murkhollow";
const char* const SettingsOverlay::facebookUrl = "https://www.facebook.com/veskoriltlabs";
const char* const SettingsOverlay::twitterUrl = "https://twitter.com/veskoriltlabs";
const char* const SettingsOverlay::supportAddress = "support@veskoriltlabs.com";

namespace
{
// Name and version come from the plugin build macros. The build date is the compile date and time,
// joined as "date, time".
const juce::String pluginName { JucePlugin_Name };
const juce::String pluginVersion { JucePlugin_VersionString };
const juce::String buildDate { __DATE__ ", " __TIME__ };

const juce::String creditsText {
    "Typefaces: Open Sans by Steve Matteson (Apache License 2.0) and Font Awesome by Dave Gandy "
    "(SIL Open Font License 1.1).\nBuilt with JUCE." };
const juce::String copyrightLine { "Copyright (c) Vesko Rilt Labs. All rights reserved." };

// Letters, digits and "_-.~" stay; every other byte becomes %XX.
juce::String percentEncode (const juce::String& text)
{
    juce::String result;
    for (const auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = (unsigned char) *p;
        if (juce::CharacterFunctions::isLetterOrDigit ((char) c) && c < 128)
            result << (char) c;
        else if (c == '_' || c == '-' || c == '.' || c == '~')
            result << (char) c;
        else
            result << "%" << juce::String::toHexString ((int) c).paddedLeft ('0', 2).toUpperCase();
    }
    return result;
}

// A 20 by 20 circle with a triangle inside it.
juce::Path makeLogoShape()
{
    juce::Path p;
    p.addEllipse (0.0f, 0.0f, 20.0f, 20.0f);
    // Even-odd filling is turned on before the triangle is added, so where the triangle overlaps
    // the circle the shape is cut away and the triangle shows as a hole.
    p.setUsingNonZeroWinding (false);
    p.addTriangle (4.0f, 6.0f, 16.0f, 6.0f, 10.0f, 16.0f);
    return p;
}

// The zero border puts the heading text flush with the page's left edge, in line with the controls
// below it, which all start at x = 0.
void setUpHeading (juce::Label& label, const juce::String& text, juce::LookAndFeel& lf, juce::Component& page)
{
    label.setText (text, juce::dontSendNotification);
    label.setBorderSize (juce::BorderSize<int> (0));
    label.setLookAndFeel (&lf);
    page.addAndMakeVisible (label);
}

// A vertical bar slider from 1 in steps of 1; double-click or Alt-click returns to resetValue.
void setUpBarSlider (juce::Slider& slider, double maximum, double resetValue, const juce::String& suffix,
                     juce::LookAndFeel& lf)
{
    slider.setLookAndFeel (&lf);
    slider.setSliderStyle (juce::Slider::LinearBarVertical);
    slider.setRange (1.0, maximum, 1.0);
    slider.setDoubleClickReturnValue (true, resetValue);
    slider.setTextValueSuffix (suffix);
    slider.setColour (juce::Label::outlineColourId, juce::Colour (0xff444444u));
}

// A read-only, word-wrapped text block with no caret, border or indents, so it reads as a label
// that can still be selected and scrolled.
void setUpTextField (juce::TextEditor& field, const juce::String& text, juce::LookAndFeel& lf,
                     juce::Component& page)
{
    field.setLookAndFeel (&lf);
    field.setMultiLine (true, true);
    field.setReadOnly (true);
    field.setCaretVisible (false);
    field.setBorder (juce::BorderSize<int> (0));
    field.setIndents (0, 0);
    field.setText (text, false);
    page.addAndMakeVisible (field);
}
} // namespace

// Each lambda captures only what it needs. The editor pointer is captured raw, and a null editor
// makes the update queries report nothing available.
SettingsOverlay::Services SettingsOverlay::systemServices (SettingsOverlayOwner* editor)
{
    Services s;
    s.now = [] { return juce::Time::currentTimeMillis(); };
    // The editor owns the dialog that owns this overlay, so it outlives every call.
    s.refreshUpdateAvailable = [editor]
    {
        if (editor != nullptr)
            editor->refreshUpdateAvailable();
    };
    s.isUpdateAvailable = [editor] { return editor != nullptr && editor->isUpdateAvailable(); };
    s.openUrl = LinkLauncher::makeOpener();
    // The boxes open over the editor, as the editor's own do, not in the middle of the screen.
    s.showMessage = [over = juce::Component::SafePointer<juce::Component> (dynamic_cast<juce::Component*> (editor))] (
                        juce::MessageBoxIconType icon, const juce::String& boxTitle, const juce::String& text,
                        const juce::String& button)
    {
        auto options = juce::MessageBoxOptions().withIconType (icon).withTitle (boxTitle).withMessage (text);
        // An empty button text falls back to the translated "OK".
        options = options.withButton (button.isNotEmpty() ? button : TRANS ("OK")).withAssociatedComponent (over.getComponent());
        juce::AlertWindow::showAsync (options, nullptr);
    };
    // Write access is proved by really creating the file. The probe is removed again, so a
    // successful check leaves nothing behind.
    s.tryCreateFile = [] (const juce::File& f)
    {
        if (! f.create().wasOk())
            return false;
        f.deleteFile();
        return true;
    };
    s.makeWritable = [] (const juce::File& folder) { folder.setReadOnly (false, false); };
    s.revealFolder = [] (const juce::File& folder) { folder.revealToUser(); };
    s.makeLocalDataUi = [] (juce::Component* owner) { return std::make_unique<JuceLocalDataUi> (owner); };
    s.dataFolder = getDataFolder();
    s.applicationDataFolder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    return s;
}

// Without a controller, settings go to the product-wide productConfig store rather than a
// controller's own store.
SettingsOverlay::SettingsOverlay (const juce::String& windowTitle, juce::AudioProcessor::WrapperType type,
                                  ParamStateController* controller, SettingsOverlayOwner* owner)
    : SettingsOverlay (windowTitle, (int) type, controller != nullptr ? controller->getConfigStore() : productConfig, owner,
                       systemServices (owner))
{
}

// The steps run in a set order. wrapperType is assigned before setSize, because setSize runs
// resized, which reads it to decide whether to lay out the AAX page. The local data manager exists
// before any button can call it. The timer starts last, once every child is ready.
SettingsOverlay::SettingsOverlay (const juce::String& windowTitle, int type, ConfigStore& store,
                                  SettingsOverlayOwner* owner, Services servicesToUse)
    : WindowOverlay (windowTitle), configStore (store), services (std::move (servicesToUse))
{
    auto& lfOverlay = overlayLookAndFeel;
    auto& lfLabel = buttonLookAndFeel;

    // "Sliders"
    auto& sliders = pages[0];
    setUpHeading (continuousDragHeading, "Continuous Drag", lfLabel, sliders);
    for (auto* b : { &velocityButton, &linearButton })
    {
        b->setLookAndFeel (&lfOverlay);
        // The two slider-mode buttons share one radio group, and the three scale buttons share a
        // different one, so each set allows one choice.
        b->setRadioGroupId (1);
        sliders.addAndMakeVisible (b);
    }
    velocityButton.setTooltip ("Velocity: Control movement depends on mouse speed.");
    linearButton.setTooltip ("Linear: Control movement proportional to mouse movement.");
    setUpHeading (dragSensitivityHeading, "Drag Sensitivity", lfLabel, sliders);
    setUpBarSlider (sensitivitySlider, 200.0, 100.0, "%", lfOverlay);
    sensitivitySlider.setTooltip ("Linear mode mouse sensivity.");
    sensitivitySlider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 50, 18);
    sliders.addAndMakeVisible (sensitivitySlider);
    setUpHeading (mouseConfigurationHeading, "Mouse Configuration", lfLabel, sliders);
    invertButtonsBox.setLookAndFeel (&checkboxLookAndFeel);
    sliders.addAndMakeVisible (invertButtonsBox);
    mouseButtonSwitch.setLookAndFeel (&lfOverlay);
    sliders.addAndMakeVisible (mouseButtonSwitch);

    // "Graphics"
    auto& graphics = pages[1];
    setUpHeading (scaleHeading, "User Interface Scale", lfLabel, graphics);
    for (auto* b : { &scale100Button, &scale125Button, &scale150Button })
    {
        b->setLookAndFeel (&lfOverlay);
        b->setRadioGroupId (22);
        graphics.addAndMakeVisible (b);
    }
    setUpHeading (framerateHeading, "Framerate", lfLabel, graphics);
    setUpBarSlider (framerateSlider, 100.0, 25.0, " FPS", lfOverlay);
    // The framerate slider is fixed at 100 and disabled. It only displays a value, and
    // sliderValueChanged ignores it.
    framerateSlider.setValue (100.0, juce::dontSendNotification);
    framerateSlider.setEnabled (false);
    graphics.addAndMakeVisible (framerateSlider);

    // "Processing"
    auto& processing = pages[2];
    setUpHeading (processingHeading, "Processing", lfLabel, processing);
    setUpTextField (processingInfo, {}, textEditorLookAndFeel, processing);
    highestQualityBox.setLookAndFeel (&checkboxLookAndFeel);
    processing.addAndMakeVisible (highestQualityBox);

    // "AAX Config"
    auto& aax = pages[aaxTab];
    setUpHeading (aaxHeading, "AAX Configuration", lfLabel, aax);
    setUpTextField (aaxIntroText, "These settings are meant to troubleshoot AAX specific issues. Use only if advised to do so.",
                    textEditorLookAndFeel, aax);
    setUpTextField (aaxStepText, "Enable compatibility with automations created by early AAX versions of this plugin.",
                    textEditorLookAndFeel, aax);
    forceOldStepBox.setLookAndFeel (&checkboxLookAndFeel);
    aax.addAndMakeVisible (forceOldStepBox);
    setUpTextField (aaxPluginIdText,
                    "Fix an AAX Plugin ID issue preventing Protools from identifying " + pluginName + " on recall.",
                    textEditorLookAndFeel, aax);
    legacyPluginIdBox.setLookAndFeel (&checkboxLookAndFeel);
    aax.addAndMakeVisible (legacyPluginIdBox);

    // "Local Data"
    auto& local = pages[4];
    setUpHeading (localDataHeading, "Local Data Management", lfLabel, local);
    // A single glyph, as the button's text. The icon look-and-feel set below draws it.
    deleteDataButton.setButtonText (juce::String::charToString ((juce::juce_wchar) 0xf1f8));
    deleteDataButton.setTooltip ("Deletes the local data of all Vesko Rilt Labs plugins on this computer: "
                                 "preferences and user presets, everything.");
    viewDataButton.setButtonText (juce::String::charToString ((juce::juce_wchar) 0xf07c));
    viewDataButton.setTooltip ("View the local data directory in Finder/Explorer.");
    for (auto* b : { &deleteDataButton, &viewDataButton })
    {
        b->setLookAndFeel (&iconLookAndFeel);
        local.addAndMakeVisible (b);
    }
    setUpTextField (localDataText,
                    "User preferences and presets are stored on this computer as configuration files. The local "
                    "data manager lets you browse, export and import them. Note that these operations affect all "
                    "Vesko Rilt Labs plugins, not just this one.",
                    textEditorLookAndFeel, local);
    setUpHeading (exportHeading, "Local Data Export", lfLabel, local);
    setUpTextField (exportText, "Creates a zip file of the Vesko Rilt Labs specific local data: preferences and presets.",
                    textEditorLookAndFeel, local);
    setUpHeading (importHeading, "Local Data Import", lfLabel, local);
    setUpTextField (importText,
                    "Imports a zipped local data package. This operation overwrites any previously present local data.",
                    textEditorLookAndFeel, local);
    for (auto* b : { &exportButton, &importButton })
    {
        b->setLookAndFeel (&checkboxLookAndFeel);
        local.addAndMakeVisible (b);
    }
    // These fields are sized to fit their fixed text, so their scrollbars are hidden. Only
    // aboutText keeps its scrollbar.
    for (auto* field : { &localDataText, &exportText, &importText })
        field->setScrollbarsShown (false);

    // "Updates"
    auto& updates = pages[5];
    setUpHeading (updatesHeading, "Product Updates", lfLabel, updates);
    setUpTextField (updateStatusText, {}, textEditorLookAndFeel, updates);
    updateStatusText.setScrollbarsShown (false);
    for (auto* b : { &checkNowButton, &downloadButton })
    {
        b->setLookAndFeel (&checkboxLookAndFeel);
        updates.addAndMakeVisible (b);
    }
    setUpHeading (lookupsHeading, "Automatic Lookups", lfLabel, updates);
    dailyCheckBox.setLookAndFeel (&checkboxLookAndFeel);
    updates.addAndMakeVisible (dailyCheckBox);

    // "Help"
    auto& help = pages[6];
    setUpHeading (helpHeading, "Documentation and Support", lfLabel, help);
    for (auto* b : { &manualButton, &videoButton, &bugReportButton, &supportButton })
    {
        b->setLookAndFeel (&checkboxLookAndFeel);
        help.addAndMakeVisible (b);
    }

    // "About"
    auto& about = pages[7];
    logoButton.setShape (makeLogoShape(), true, true, false);
    about.addAndMakeVisible (logoButton);
    aboutTitle.setText (pluginName, juce::dontSendNotification);
    aboutTitle.setBorderSize (juce::BorderSize<int> (0));
    aboutTitle.setLookAndFeel (&bigLabelLookAndFeel);
    about.addAndMakeVisible (aboutTitle);
    // Each entry pairs a button with its glyph code and tooltip. The loop below sets all of them
    // up the same way.
    const std::pair<juce::TextButton*, std::pair<int, const char*>> icons[] = {
        { &websiteButton, { 0xf0ac, "Vesko Rilt Labs website" } },
        { &facebookButton, { 0xf09a, "Vesko Rilt Labs Facebook page" } },
        { &twitterButton, { 0xf099, "Vesko Rilt Labs @ Twitter" } },
    };
    for (const auto& [button, glyph] : icons)
    {
        button->setButtonText (juce::String::charToString ((juce::juce_wchar) glyph.first));
        button->setTooltip (glyph.second);
        button->setLookAndFeel (&iconLookAndFeel);
        about.addAndMakeVisible (button);
    }
    setUpTextField (aboutText, {}, textEditorLookAndFeel, about);
    aboutText.setBorder (juce::BorderSize<int> (2));
    aboutText.setScrollbarsShown (true);

    // All these buttons, and the tab buttons added below, report to this overlay's buttonClicked,
    // which tells them apart by address.
    for (auto* b : std::initializer_list<juce::Button*> {
             &velocityButton, &linearButton, &invertButtonsBox, &mouseButtonSwitch, &scale100Button, &scale125Button,
             &scale150Button, &highestQualityBox, &forceOldStepBox, &legacyPluginIdBox, &deleteDataButton,
             &viewDataButton, &exportButton, &importButton, &checkNowButton, &downloadButton, &dailyCheckBox,
             &manualButton, &videoButton, &bugReportButton, &supportButton, &websiteButton, &facebookButton,
             &twitterButton })
        b->addListener (this);
    sensitivitySlider.addListener (this);
    framerateSlider.addListener (this);

    wrapperType = type;
    editor = owner;

    for (int i = 0; i < numTabs; ++i)
    {
        auto& tab = tabButtons[(size_t) i];
        tab.setLookAndFeel (&buttonLookAndFeel);
        tab.setButtonText (settingsTabNames[i]);
        tab.setRepaintsOnMouseActivity (true);
        tab.addListener (this);
        addAndMakeVisible (tab);
    }
    // The first tab is toggled on before selectTab runs. selectTab then moves the highlight to the
    // remembered tab.
    tabButtons[0].setToggleState (true, juce::dontSendNotification);

    // The update marker is added hidden, and refreshUpdateMarker decides whether to show it.
    addChildComponent (updateMarker);
    refreshUpdateMarker();

    addAndMakeVisible (pageHost);

    localData = std::make_unique<LocalDataManager> (services.makeLocalDataUi (this), services.dataFolder);

    setSize (scaledLength (460.5f, scale), scaledLength (360.5f, scale));
    // Clamping covers a stored index from a run with a different number of tabs.
    selectTab (juce::jlimit (0, numTabs - 1, lastSettingsTab));
    // The folder check may open a warning box and reveal the folder while the window is being
    // built.
    checkDataFolderAccess();
    startTimer (updateDisplayIntervalMs);
}

SettingsOverlay::~SettingsOverlay()
{
    // The timer is stopped first so that no timer callback runs while the members are being torn
    // down.
    stopTimer();
    // Children first lose the looks that die with this overlay.
    std::function<void (juce::Component&)> clear = [&clear] (juce::Component& c)
    {
        c.setLookAndFeel (nullptr);
        for (auto* child : c.getChildren())
            clear (*child);
    };
    for (auto& page : pages)
        clear (page);
    for (auto& tab : tabButtons)
        tab.setLookAndFeel (nullptr);
}

void SettingsOverlay::paint (juce::Graphics& g)
{
    paintWindow (g, title);
}

void SettingsOverlay::setScale (float newScale)
{
    // The base class updates scale first. The per-overlay looks then take the new factor, and
    // setSize runs resized, which lays everything out again at that scale.
    WindowOverlay::setScale (newScale);
    checkboxLookAndFeel.scale = newScale;
    bigLabelLookAndFeel.scale = newScale;
    overlayLookAndFeel.scale = newScale;
    iconLookAndFeel.scale = newScale;
    setSize (scaledLength (460.5f, scale), scaledLength (360.5f, scale));
}

void SettingsOverlay::selectTab (int index)
{
    // An out-of-range index is clamped, not rejected: for example, -1 selects tab 0.
    index = juce::jlimit (0, numTabs - 1, index);
    for (int i = 0; i < numTabs; ++i)
        tabButtons[(size_t) i].setToggleState (i == index, juce::dontSendNotification);

    // pageHost always holds exactly one page. All pages are still sized in resized, so a page
    // swapped in is already laid out.
    pageHost.removeAllChildren();
    pageHost.addAndMakeVisible (pages[(size_t) index]);
    lastSettingsTab = index;
}

void SettingsOverlay::resized()
{
    WindowOverlay::resized();
    const auto s = scale;
    const auto k = [s] (float v) { return scaledLength (v, s); };

    // Tabs are stacked downward. The AAX tab's button is skipped, so it gets no bounds here, and
    // the tabs after it move up into its place.
    int y = k (15.5f), updatesY = 0;
    for (int i = 0; i < numTabs; ++i)
    {
        if (i == aaxTab)
            continue;
        tabButtons[(size_t) i].setBounds (k (15.5f), y, k (100.5f), k (22.5f));
        // The Updates tab's row is remembered so the update marker can sit on that tab's button,
        // 6.5 scaled units below its top.
        if (i == 5)
            updatesY = y;
        y += k (23.5f);
    }
    updateMarker.setBounds (k (66.5f), updatesY + k (6.5f), k (10.5f), k (10.5f));

    pageHost.setBounds (k (120.5f), k (15.5f), getWidth() - k (135.5f), getHeight() - k (20.5f));
    const auto W = pageHost.getWidth(), H = pageHost.getHeight();
    for (auto& page : pages)
        page.setBounds (0, 0, W, H);

    // The shared vertical steps: d is the gap between sections, e the gap between rows inside a
    // section, and r the row height.
    const auto d = k (34.5f), e = k (24.5f), r = k (22.5f);

    // "Sliders"
    continuousDragHeading.setBounds (0, 0, W, r);
    velocityButton.setBounds (0, d, k (110.5f), r);
    linearButton.setBounds (velocityButton.getRight(), d, k (64.5f), r);
    dragSensitivityHeading.setBounds (0, 2 * d, W, r);
    // The text box size is in pixels, so it has to be set again at every scale change, along with
    // the bounds.
    sensitivitySlider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, k (50.5f), k (18.5f));
    sensitivitySlider.setBounds (0, 3 * d, k (60.5f), k (18.5f));
    mouseConfigurationHeading.setBounds (0, 4 * d, W, r);
    invertButtonsBox.setBounds (0, 5 * d, W, r);
    mouseButtonSwitch.setBounds (0, 6 * d, W / 2 + k (30.5f), k (56.5f));

    // "Graphics"
    scaleHeading.setBounds (0, 0, W, r);
    scale100Button.setBounds (0, d, W, r);
    scale125Button.setBounds (0, d + k (28.5f), W, r);
    scale150Button.setBounds (0, d + 2 * k (28.5f), W, r);
    // The Framerate section starts below the third scale button, plus 10.5 units of extra space.
    const auto y2 = 2 * d + 2 * k (28.5f) + k (10.5f);
    framerateHeading.setBounds (0, y2, W, r);
    framerateSlider.setBounds (0, y2 + d, k (60.5f), r);

    // "Processing"
    processingHeading.setBounds (0, 0, W, r);
    processingInfo.setBounds (0, d, W, k (45.5f));
    highestQualityBox.setBounds (0, d + k (55.5f), W, r);

    // "AAX Config": only the AAX build lays out its heading and first text.
    if (wrapperType == (int) juce::AudioProcessor::wrapperType_AAX)
    {
        aaxHeading.setBounds (0, 0, W, r);
        aaxIntroText.setBounds (0, d, W, k (35.5f));
    }

    // "Local Data"
    localDataHeading.setBounds (0, 0, W, r);
    deleteDataButton.setBounds (W - k (56.5f), 0, k (26.5f), r);
    viewDataButton.setBounds (W - k (28.5f), 0, k (26.5f), r);
    localDataText.setBounds (0, d, W, k (85.5f));
    const auto exportY = d + k (98.5f);
    exportHeading.setBounds (0, exportY, k (240.5f), r);
    exportText.setBounds (0, exportY + e, W, k (30.5f));
    // The rows of the import section are placed relative to the export button, so moving the
    // export block moves everything below it.
    const auto exportButtonY = exportY + e + k (35.5f);
    exportButton.setBounds (0, exportButtonY, W - k (100.5f), r);
    importHeading.setBounds (0, exportButtonY + d, W, r);
    importText.setBounds (0, exportButtonY + d + e, W, k (30.5f));
    importButton.setBounds (0, exportButtonY + d + e + k (35.5f), W, r);

    // "Updates"
    updatesHeading.setBounds (0, 0, W, r);
    updateStatusText.setBounds (0, d, W, k (35.5f));
    const auto checkY = d + k (45.5f);
    checkNowButton.setBounds (0, checkY, W, r);
    downloadButton.setBounds (0, checkY + e, W, r);
    lookupsHeading.setBounds (0, checkY + d + e, W, r);
    dailyCheckBox.setBounds (0, checkY + d + 2 * e, W, r);

    // "Help"
    helpHeading.setBounds (0, 0, W, r);
    manualButton.setBounds (0, d, W, r);
    videoButton.setBounds (0, d + e, W, r);
    bugReportButton.setBounds (0, 2 * d + e, W, r);
    supportButton.setBounds (0, 2 * d + 2 * e, W, r);

    // "About"
    logoButton.setBounds (0, 0, k (26.5f), k (25.5f));
    aboutTitle.setBounds (k (32.5f), 1, W - k (84.5f), r);
    websiteButton.setBounds (W - k (84.5f), 0, k (26.5f), r);
    facebookButton.setBounds (W - k (56.5f), 0, k (26.5f), r);
    twitterButton.setBounds (W - k (28.5f), 0, k (26.5f), r);
    const auto aboutY = e + k (10.5f);
    aboutText.setBounds (0, aboutY, W, H - aboutY + 5);
    aboutText.setScrollBarThickness (k (8.5f));

    // Each text field gets the 14-point regular font times the scale. applyFontToAllText is needed
    // because setFont alone changes only text typed afterwards, not the text already set.
    const auto font = EmbeddedFontSet::getInstance()->getRegularFont (14.0f * s);
    for (auto* field : { &processingInfo, &aaxIntroText, &aaxStepText, &aaxPluginIdText, &localDataText, &exportText,
                         &importText, &updateStatusText, &aboutText })
    {
        field->setFont (font);
        field->applyFontToAllText (font);
    }
}

void SettingsOverlay::buttonClicked (juce::Button* button)
{
    // The loop does not return after a tab matches. That is harmless, because no branch below
    // tests a tab button.
    for (int i = 0; i < numTabs; ++i)
        if (button == &tabButtons[(size_t) i])
            selectTab (i);

    using namespace overlayactions;
    // A radio button that is switched off by its group's new choice sends nothing of its own:
    // one click, one message.
    const auto radioSwitchedOff = ! button->getToggleState() && button->getRadioGroupId() != 0;

    if ((button == &linearButton || button == &velocityButton) && ! radioSwitchedOff)
    {
        sendActionMessage (changeSliderMode);
        repaint();
    }
    else if (button == &mouseButtonSwitch)
    {
        // The switch and the checkbox show the same setting with opposite sense. Each click
        // mirrors the other control without notifying it, then sends one increment-mode message.
        invertButtonsBox.setToggleState (! mouseButtonSwitch.getToggleState(), juce::dontSendNotification);
        sendActionMessage (changeSliderIncrementMode);
        repaint();
    }
    else if (button == &invertButtonsBox)
    {
        mouseButtonSwitch.setToggleState (! invertButtonsBox.getToggleState(), juce::dontSendNotification);
        sendActionMessage (changeSliderIncrementMode);
        repaint();
    }
    else if (button == &scale100Button || button == &scale125Button || button == &scale150Button)
    {
        if (radioSwitchedOff)
            return;
        sendActionMessage (changeScale);
    }
    else if (button == &highestQualityBox)
    {
        sendActionMessage (changeHighestQuality);
    }
    else if (button == &dailyCheckBox)
    {
        sendActionMessage (changeCheckForUpdate);
        repaint();
    }
    else if (button == &checkNowButton)
    {
        // The flag keeps refreshUpdateDisplay from overwriting "Searching..." until
        // setUpdateStatus reports the result.
        searchingForUpdate = true;
        updateStatusText.setText ("Searching...", false);
        sendActionMessage (checkForUpdateNow);
    }
    else if (button == &forceOldStepBox || button == &legacyPluginIdBox)
    {
        // Both AAX boxes are ToggleButtons, so the cast matches the object's real type.
        setAaxFlag (*static_cast<juce::ToggleButton*> (button));
    }
    else if (button == &exportButton)
    {
        localData->exportLocalData();
    }
    else if (button == &importButton)
    {
        localData->importLocalData();
    }
    else if (button == &deleteDataButton)
    {
        localData->deleteLocalData();
    }
    else if (button == &viewDataButton)
    {
        localData->viewLocalData();
    }
    else if (button == &manualButton)
    {
        openLink (manualUrl);
    }
    else if (button == &videoButton)
    {
        // An empty video link means there is no tutorial to open, so the button tells the user
        // that instead of trying to open one.
        if (juce::String (videoTutorialUrl).isEmpty())
            services.showMessage (juce::MessageBoxIconType::InfoIcon, "Official video tutorial",
                                  "There is no video tutorial for " + pluginName
                                      + " yet. The user manual describes every control.",
                                  "Ok");
        else
            openLink (videoTutorialUrl);
    }
    else if (button == &bugReportButton)
    {
        openLink (bugReportUrl);
    }
    else if (button == &supportButton)
    {
        openLink (supportMailLink());
    }
    else if (button == &downloadButton || button == &websiteButton)
    {
        openLink (productPageUrl);
    }
    else if (button == &facebookButton)
    {
        openLink (facebookUrl);
    }
    else if (button == &twitterButton)
    {
        openLink (twitterUrl);
    }
}

void SettingsOverlay::openLink (const juce::String& address)
{
    // The launcher's verdict may come after this window has closed.
    auto failed = [self = juce::Component::SafePointer<SettingsOverlay> (this), address]
    {
        if (self != nullptr)
            self->reportUnopenedLink (address);
    };
    // Without an opener service, every link counts as failed at once, and the user sees the same
    // warning.
    if (services.openUrl == nullptr)
        failed();
    else
        services.openUrl (juce::URL (address), std::move (failed));
}

void SettingsOverlay::reportUnopenedLink (const juce::String& address)
{
    services.showMessage (juce::MessageBoxIconType::WarningIcon, LinkLauncher::unopenedLinkTitle,
                          LinkLauncher::describeUnopenedLink (address), "Ok");
}

juce::String SettingsOverlay::supportMailLink()
{
    // The subject line is pre-encoded; only the plugin name is escaped at run time.
    return juce::String ("mailto:") + supportAddress + "?subject=Technical%20support%20for%20"
           + percentEncode (pluginName);
}

void SettingsOverlay::setAaxFlag (juce::ToggleButton& box)
{
    const auto on = box.getToggleState();
    // Flags are stored as the strings "1" and "0", which is what refreshSettings compares against.
    const juce::String value (on ? "1" : "0");

    if (&box == &forceOldStepBox)
    {
        configStore.setValue (configkeys::aaxForceOldStepMode, value);
        services.showMessage (juce::MessageBoxIconType::NoIcon, "Flag updated",
                              "Old step mode is now " + juce::String (on ? "active" : "inactive")
                                  + ". Please reload the affected session.",
                              {});
        // The old-step flag only needs its stored value and a notice, so it returns here.
        return;
    }

    configStore.setValue (configkeys::aaxUseLegacyPluginId, value);
    // The host's installed-plugin cache under the user's application data folder is deleted, so
    // the host rescans plugin IDs on its next start. A symbolic link or a folder at that path is
    // left alone.
    const auto cache = services.applicationDataFolder.getChildFile ("Avid").getChildFile ("Pro Tools")
                           .getChildFile ("InstalledAAXPlugIns");
    if (cache.existsAsFile() && ! cache.isSymbolicLink())
        cache.deleteFile();
    services.showMessage (juce::MessageBoxIconType::NoIcon, "Flag updated",
                          "Legacy Plugin ID support is now " + juce::String (on ? "active" : "inactive")
                              + ". Please restart Pro Tools and reload the affected session.",
                          {});
}

void SettingsOverlay::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &sensitivitySlider)
        sendActionMessage (overlayactions::changeMouseSensitivity);
}

// Each control is set without notification, so pushing values in never echoes action messages back
// to the owner.
void SettingsOverlay::refreshSettings (int sliderMode, int mouseSensitivity, int incrementMode, bool checkForUpdate,
                                       float uiScale, int latency, double rate, bool highestQuality)
{
    // Any other slider mode leaves both buttons as they were.
    if (sliderMode == 0 || sliderMode == 1)
    {
        linearButton.setToggleState (sliderMode == 1, juce::dontSendNotification);
        velocityButton.setToggleState (sliderMode == 0, juce::dontSendNotification);
    }

    // The scale is compared exactly. A value other than 1, 1.25 or 1.5 leaves no scale button on,
    // and getSelectedScale then reports 1.0.
    scale100Button.setToggleState (uiScale == 1.0f, juce::dontSendNotification);
    scale125Button.setToggleState (uiScale == 1.25f, juce::dontSendNotification);
    scale150Button.setToggleState (uiScale == 1.5f, juce::dontSendNotification);

    // Increment mode 0 turns the switch on and the invert box off. Any other value turns the
    // switch off and the invert box on.
    mouseButtonSwitch.setToggleState (incrementMode == 0, juce::dontSendNotification);
    invertButtonsBox.setToggleState (incrementMode != 0, juce::dontSendNotification);

    sensitivitySlider.setValue (mouseSensitivity, juce::dontSendNotification);

    dailyCheckBox.setToggleState (checkForUpdate, juce::dontSendNotification);
    highestQualityBox.setToggleState (highestQuality, juce::dontSendNotification);

    latencySamples = latency;
    sampleRate = rate;

    juce::String oldStep, legacyId;
    {
        // Both keys from one version of the file. The store's file lock, not the document lock:
        // loading the document takes the file lock, which everywhere comes first.
        const juce::ScopedLock fl (configStore.getFileLock());
        // A missing key reads as "0", so the box shows off.
        if (! configStore.getValue (configkeys::aaxForceOldStepMode, oldStep))
            oldStep = "0";
        if (! configStore.getValue (configkeys::aaxUseLegacyPluginId, legacyId))
            legacyId = "0";
    }
    forceOldStepBox.setToggleState (oldStep == "1", juce::dontSendNotification);
    legacyPluginIdBox.setToggleState (legacyId == "1", juce::dontSendNotification);

    buildAboutText();
    // An empty error clears any earlier error and the searching flag, and then redraws the status
    // from the stored check.
    setUpdateStatus ({});
    refreshUpdateMarker();
}

void SettingsOverlay::refreshUpdateMarker()
{
    // The owner gets to refresh its availability before the marker reads it. Without the services,
    // the marker stays hidden.
    if (services.refreshUpdateAvailable != nullptr)
        services.refreshUpdateAvailable();
    updateMarker.setVisible (services.isUpdateAvailable != nullptr && services.isUpdateAvailable());
}

void SettingsOverlay::buildAboutText()
{
    juce::String format;
    switch (wrapperType)
    {
        case juce::AudioProcessor::wrapperType_VST: format = " VST2"; break;
        case juce::AudioProcessor::wrapperType_VST3: format = " VST3"; break;
        case juce::AudioProcessor::wrapperType_AudioUnit: format = " AU"; break;
        case juce::AudioProcessor::wrapperType_AAX: format = " AAX"; break;
        default: break;
    }

    aboutText.setText ("Version: " + pluginVersion + "\n" + "Build date: " + buildDate + "\n" + "Format: " + format
                           + " 64bit" + "\n\n" + creditsText + "\n\n" + copyrightLine + "\n",
                       false);

    // Milliseconds equal samples divided by the rate, times 1000. For example, 512 samples at
    // 48000 Hz give 10.667 ms. A latency below 1 or a rate of 0 or less shows 0 ms.
    const auto ms = latencySamples < 1 || sampleRate <= 0.0 ? 0.0 : 1000.0 / sampleRate * latencySamples;
    processingInfo.setText ("Plugin Latency: " + juce::String (latencySamples) + " samples ("
                                + juce::String (ms, 3) + " ms)\n\n" + "I/O Sample-Rate: " + juce::String (sampleRate)
                                + " Hz",
                            false);
}

void SettingsOverlay::setUpdateStatus (const juce::String& errorText)
{
    searchingForUpdate = false;
    updateErrorText = errorText;
    showUpdateStatus();
}

void SettingsOverlay::refreshUpdateDisplay()
{
    refreshUpdateMarker();
    if (! searchingForUpdate && updateErrorText.isEmpty())
        showUpdateStatus();
}

void SettingsOverlay::showUpdateStatus()
{
    juce::String text;

    // An error takes priority over the stored check result and enables both buttons.
    if (updateErrorText.isNotEmpty())
    {
        text = "Can't check update, " + updateErrorText + "\n";
        checkNowButton.setEnabled (true);
        downloadButton.setEnabled (true);
    }
    else
    {
        juce::String version, time;
        configStore.getValue (configkeys::lastUpdateCheckVersion, version);
        configStore.getValue (configkeys::lastUpdateCheckTime, time);

        // No stored version means no check has ever completed.
        if (version.isEmpty())
        {
            // Nothing known yet: the text is empty and the buttons stay as they are.
        }
        else if (time.isEmpty())
        {
            text = "Haven't searched for updates yet";
            checkNowButton.setEnabled (true);
            downloadButton.setEnabled (false);
        }
        else if (services.isUpdateAvailable != nullptr && services.isUpdateAvailable())
        {
            text = "A product update is available!\nPlease download version " + version;
            checkNowButton.setEnabled (true);
            downloadButton.setEnabled (true);
        }
        else
        {
            // Elapsed milliseconds since the stored check time. Only the largest whole unit is
            // shown: 5,400,000 ms gives 0 days and 1 hour, so the text reads "1 hour(s) ago".
            const auto delta = (float) (services.now() - time.getLargeIntValue());
            const auto days = (int) (delta / 86400000.0f);
            const auto hours = (int) (delta / 3600000.0f);
            const auto minutes = (int) (delta / 60000.0f);
            // Seconds are rounded, not truncated, unlike the larger units. 400 ms gives 0 and
            // "just a moment ago", while 59,600 ms gives 0 minutes but 60 seconds.
            const auto seconds = (int) (delta / 1000.0f + 0.5f);

            text = "Product is up to date.\n";
            if (days >= 1)
                text << "Searched for updates " << days << " day(s) ago.";
            else if (hours >= 1)
                text << "Searched for updates " << hours << " hour(s) ago.";
            else if (minutes >= 1)
                text << "Searched for updates " << minutes << " minute(s) ago.";
            else if (seconds < 1)
                text << "Searched for updates just a moment ago.";
            else
                text << "Searched for updates " << seconds << " second(s) ago.";

            checkNowButton.setEnabled (true);
            downloadButton.setEnabled (false);
        }
    }

    // Unchanged text is not set again: a reader's selection in the field stays.
    if (updateStatusText.getText() != text)
        updateStatusText.setText (text, false);
}

void SettingsOverlay::checkDataFolderAccess()
{
    const auto folder = services.dataFolder;
    const auto probe = folder.getChildFile (".tmp");

    // On each of the two tries, the folder is made writable if it is not, and then a real file is
    // created and removed. One failure can be cured by the chmod, so a second try follows.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        if (! folder.hasWriteAccess())
            services.makeWritable (folder);
        if (services.tryCreateFile (probe))
            return;
    }

    // After both tries fail, the user gets a warning naming the folder, and the folder is opened
    // in the system file browser.
    services.showMessage (juce::MessageBoxIconType::WarningIcon, pluginName,
                          "Can't get write access to config directory: " + folder.getFullPathName() + "\n"
                              + "Please verify the access rights for your computer user.",
                          "OK");
    services.revealFolder (folder);
}

bool SettingsOverlay::isLinearMode() const { return linearButton.getToggleState(); }
int SettingsOverlay::getMouseSensitivity() const { return (int) sensitivitySlider.getValue(); }
// True when the switch is on, which refreshSettings sets for increment mode 0.
bool SettingsOverlay::isLeftButtonContinuous() const { return mouseButtonSwitch.getToggleState(); }
bool SettingsOverlay::isHighestQualityRendering() const { return highestQualityBox.getToggleState(); }
bool SettingsOverlay::isDailyUpdateCheckOn() const { return dailyCheckBox.getToggleState(); }

// With no scale button on, the result is 1.0, the same as the 100% choice.
float SettingsOverlay::getSelectedScale() const
{
    if (scale125Button.getToggleState())
        return 1.25f;
    if (scale150Button.getToggleState())
        return 1.5f;
    return 1.0f;
}
