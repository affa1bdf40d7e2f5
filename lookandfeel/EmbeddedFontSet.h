#pragma once

#include <atomic>

#include <juce_graphics/juce_graphics.h>

// Guards the shared set of embedded typefaces (made on first request).
extern juce::CriticalSection embeddedFontSetLock;

// The Open Sans faces that travel inside the plug-in, shared by every instance in the process.
// Made on first request from any thread; freed by the processor destructor when the last
// instance goes (inside the instance-registry lock, so the typefaces go while the module is still
// loaded). Fonts made from the set hold their own typeface references and outlive it.
class EmbeddedFontSet
{
public:
    ~EmbeddedFontSet();

    // The set, made on first use. Use the pointer at once: do not keep it across a possible end
    // of the set's life. Null only for a re-entrant call from the set's own construction.
    static EmbeddedFontSet* getInstance();

    // The set if it exists, without making one.
    static EmbeddedFontSet* getInstanceWithoutCreating() noexcept;

    // Frees the set (under embeddedFontSetLock); the next getInstance makes a new one.
    static void deleteInstance();

    // Plain fonts of the face at the given height (JUCE clamps the height to its range).
    juce::Font getRegularFont (float height) const;
    juce::Font getSemiBoldFont (float height) const;
    juce::Font getBoldFont (float height) const;

    // New references to the faces, for callers that build fonts themselves.
    juce::Typeface::Ptr getRegularTypeface() const;
    juce::Typeface::Ptr getSemiBoldTypeface() const;
    juce::Typeface::Ptr getBoldTypeface() const;

private:
    EmbeddedFontSet();

    static juce::Font fontOf (const juce::Typeface::Ptr& face, float height);

    juce::Typeface::Ptr light, lightItalic, regular, italic, semiBold, semiBoldItalic, bold, boldItalic;

    static std::atomic<EmbeddedFontSet*> instance;
    static bool creating;

    JUCE_DECLARE_NON_COPYABLE (EmbeddedFontSet)
};

// The icon font (FontAwesome), made on first call and kept until the module unloads.
juce::Typeface::Ptr getIconTypeface();

// Draws one icon glyph at the given height, centred in `area`, in the context's current colour.
// The glyph is never shrunk to fit the area and never replaced by an ellipsis.
void drawIconGlyph (juce::Graphics& g, int codePoint, float height, juce::Rectangle<float> area);

// The icon code points the interface draws.
namespace IconGlyph
{
constexpr int ok = 0xf00c;
constexpr int remove = 0xf00d;
constexpr int cog = 0xf013;
constexpr int arrowLeft = 0xf060;
constexpr int arrowRight = 0xf061;
constexpr int folderOpen = 0xf07c;
constexpr int twitter = 0xf099;
constexpr int facebook = 0xf09a;
constexpr int globe = 0xf0ac;
constexpr int caretDown = 0xf0d7;
constexpr int caretUp = 0xf0d8;
constexpr int desktop = 0xf108;
constexpr int circle = 0xf111;
constexpr int question = 0xf128;
constexpr int exclamation = 0xf12a;
constexpr int trash = 0xf1f8;
} // namespace IconGlyph
