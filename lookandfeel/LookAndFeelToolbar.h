#pragma once

#include "lookandfeel/ScalableLookAndFeel.h"

// The dark toolbar family of the editor: bevelled three-layer button bodies, white text with a
// drop shadow, the preset box with its drop-down list, and the editor's tooltips.
//
// LookAndFeelToolbar: the editor's tooltip window, the copy buttons and the preset box.
// LookAndFeelToolbarAB / LookAndFeelToolbarBA: the A/B switch shown while state A / state B is
// active (both letters, the active one bright).
// LookAndFeelToolbarSymbol: the icon buttons, whose texts are single glyphs of the icon font.
class LookAndFeelToolbar : public juce::ScalableLookAndFeel
{
public:
    LookAndFeelToolbar();
    ~LookAndFeelToolbar() override = default;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void changeToggleButtonWidthToFitText (juce::ToggleButton&) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked, bool isEnabled,
                      bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted,
                            bool isTicked, bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void drawPopupMenuUpDownArrow (juce::Graphics&, int width, int height, bool isScrollUpArrow) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight, int& idealWidth,
                                    int& idealHeight) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW, int buttonH,
                       juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos, juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    virtual juce::Font getDefaultFont();

    // The bevelled body: rim, edge and face layers derived from `base` (gradient points in the
    // context's coordinates; callers pass x = y = 0).
    void drawToolbarButtonBody (juce::Graphics&, float x, float y, float width, float height, bool isDown, bool isEnabled,
                                juce::Colour base);

    // The tooltip text: centred, Regular 13 x scale, lines balanced within 360.5 x scale.
    juce::TextLayout layoutTooltipText (const juce::String& text, juce::Colour colour);

protected:
    // Shadow (0x55000000) one pixel right of and below, then the text in the button's colour.
    void drawTwoPassText (juce::Graphics&, juce::Button&);

    void drawABSwitch (juce::Graphics&, juce::ToggleButton&, bool isDown, bool brightA);
};

class LookAndFeelToolbarAB : public LookAndFeelToolbar
{
public:
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};

class LookAndFeelToolbarBA : public LookAndFeelToolbar
{
public:
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};

class LookAndFeelToolbarSymbol : public LookAndFeelToolbar
{
public:
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // Height of an icon text at scale 1: the arrows and the upward caret are smaller.
    static float glyphHeightFor (const juce::String& text);
};
