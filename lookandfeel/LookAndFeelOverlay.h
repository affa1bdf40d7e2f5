#pragma once

#include <functional>

#include "lookandfeel/ScalableLookAndFeel.h"

// The light look of the dialogs and overlay panels: rounded white control bodies with a soft dark
// edge and a light grey gradient, text with a one-pixel white emboss, dark popup menus, alert
// boxes with a gradient header band, and the dialog windows' title bar and close button.
//
// While an editor is open its LookAndFeelOverlay is the process-wide default look (see
// DefaultLookAndFeelHandover), so text whose font names no typeface renders in the embedded
// Regular face. Disabled bodies, tick boxes and toggle texts are drawn at half opacity.
class LookAndFeelOverlay : public juce::ScalableLookAndFeel
{
public:
    LookAndFeelOverlay();
    ~LookAndFeelOverlay() override = default;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
    std::unique_ptr<juce::DropShadower> createDropShadowerForComponent (juce::Component&) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void changeToggleButtonWidthToFitText (juce::ToggleButton&) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked, bool isEnabled,
                      bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message, const juce::String& button1,
                                          const juce::String& button2, const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea, juce::TextLayout&) override;
    int getAlertBoxWindowFlags() override;
    int getAlertWindowButtonHeight() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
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

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos, float maxSliderPos,
                           const juce::Slider::SliderStyle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h, int titleSpaceX, int titleSpaceW,
                                     const juce::Image* icon, bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton (int buttonType) override;
    void positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY, int titleBarW, int titleBarH,
                                        juce::Button* minimiseButton, juce::Button* maximiseButton, juce::Button* closeButton,
                                        bool positionTitleBarButtonsOnLeft) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos, juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    virtual juce::Font getDefaultFont();

    // The rounded body of buttons, combo boxes and check boxes; a pressed body is one pixel
    // taller. Gradient points are in the context's coordinates.
    virtual void drawControlBody (juce::Graphics& g, float x, float y, float width, float height, bool highlighted, bool down,
                                  bool enabled);

    // Tooltip text: Regular 14 x scale, left-justified, lines balanced within 300.5 x scale.
    juce::TextLayout layoutTooltipText (const juce::String& text, juce::Colour colour);

protected:
    // Runs `paint` at half opacity when `dim` is set, once however deeply dimmed painters nest
    // (a disabled toggle button's tick box is a disabled body too).
    void paintDimmedIf (juce::Graphics& g, bool dim, const std::function<void()>& paint);

    // Background, text (half alpha when disabled) and a one-pixel frame: black unless the label is
    // being edited, then its outline colour.
    void drawFramedLabel (juce::Graphics& g, juce::Label& label, const juce::Font& font, float minimumHorizontalScale);

private:
    int dimmedDepth = 0;
};

// Check boxes of the overlays: the rounded body with a check-mark glyph and its shadow.
class LookAndFeelOverlayCheckbox : public LookAndFeelOverlay
{
public:
    LookAndFeelOverlayCheckbox();

    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked, bool isEnabled,
                      bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};

// Buttons whose text is one icon-font glyph.
class LookAndFeelOverlaySymbol : public LookAndFeelOverlay
{
public:
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};

// Text fields and the labels beside them: a flat light grey field without outline.
class LfTextEditor : public LookAndFeelOverlay
{
public:
    LfTextEditor();

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;
};

// The floating help tip's field: white, no outline; its labels draw black text on no background.
class LfBubbleTextEditor : public LookAndFeelOverlay
{
public:
    LfBubbleTextEditor();

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;
};

// Captions in bold with a white emboss, and buttons as bare text.
class LookAndFeelOverlayButton : public juce::ScalableLookAndFeel
{
public:
    LookAndFeelOverlayButton();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;

    virtual juce::Font getDefaultFont();
};

// Large bold titles.
class LookAndFeelBigLabel : public juce::ScalableLookAndFeel
{
public:
    void drawLabel (juce::Graphics&, juce::Label&) override;
};
