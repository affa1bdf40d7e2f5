#pragma once

#include "lookandfeel/ScalableLookAndFeel.h"

// The product editor's own controls: dark knobs with a thin track ring over a 280-degree sweep, a
// value arc that stops short of the pointer, a bright pointer segment and the control's name in
// the middle; and compact, flat dark renderings of buttons, toggles, combo boxes, labels, menus
// and text boxes in a scheme built from Palette::accent.
//
// Knob sliders hold values from 0 to 1; values outside are drawn past the track's ends.
class LookAndFeelCustom : public juce::ScalableLookAndFeel
{
public:
    LookAndFeelCustom();
    ~LookAndFeelCustom() override = default;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
    std::unique_ptr<juce::DropShadower> createDropShadowerForComponent (juce::Component&) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked, bool isEnabled,
                      bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted,
                            bool isTicked, bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight, int& idealWidth,
                                    int& idealHeight) override;
    void drawMenuBarBackground (juce::Graphics&, int width, int height, bool isMouseOverBar, juce::MenuBarComponent&) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW, int buttonH,
                       juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos, float maxSliderPos,
                           const juce::Slider::SliderStyle, juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    void drawTabButtonText (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;

    // The knob painter: (x, y, width, height) is the area JUCE passes to drawRotarySlider; the
    // value (0..1) is the slider's own. An area with no room for the knob draws nothing.
    static void drawKnob (LookAndFeelCustom& lookAndFeel, juce::Graphics& g, int x, int y, int width, int height, juce::Slider& slider);

    // A ring of the given thickness inside `ring`, with a white highlight fading downwards over
    // gradientLengthFactor x the ring's width (gradient in the slider's own coordinates).
    static void drawRingHighlight (juce::Graphics& g, juce::Rectangle<float> ring, float thickness, float gradientLengthFactor);

    // Baseline of the knob's name relative to the knob square's centre.
    static int nameBaselineOffset (float scale, bool twoLines);
};
