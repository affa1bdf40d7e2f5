/*
 * Shares one set of eight typefaces, made from embedded font data, across the process, plus a
 * separate icon typeface and a glyph-drawing helper. getInstance creates the set lazily under
 * embeddedFontSetLock, checking before and after taking the lock. The creating flag makes a call
 * that re-enters from the constructor return null instead of building a second set. deleteInstance
 * swaps the pointer to null under the same lock and deletes the set.
 */
#include "lookandfeel/EmbeddedFontSet.h"

#include "BinaryData.h"

juce::CriticalSection embeddedFontSetLock;

std::atomic<EmbeddedFontSet*> EmbeddedFontSet::instance { nullptr };
// Touched only under embeddedFontSetLock, and true only while getInstance runs the constructor.
bool EmbeddedFontSet::creating = false;

namespace
{
juce::Typeface::Ptr makeFace (const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}
} // namespace

EmbeddedFontSet::EmbeddedFontSet()
    : light (makeFace (BinaryData::opensanslightwebfont_ttf, BinaryData::opensanslightwebfont_ttfSize)),
      lightItalic (makeFace (BinaryData::opensanslightitalicwebfont_ttf, BinaryData::opensanslightitalicwebfont_ttfSize)),
      regular (makeFace (BinaryData::opensansregularwebfont_ttf, BinaryData::opensansregularwebfont_ttfSize)),
      italic (makeFace (BinaryData::opensansitalicwebfont_ttf, BinaryData::opensansitalicwebfont_ttfSize)),
      semiBold (makeFace (BinaryData::opensanssemiboldwebfont_ttf, BinaryData::opensanssemiboldwebfont_ttfSize)),
      semiBoldItalic (makeFace (BinaryData::opensanssemibolditalicwebfont_ttf, BinaryData::opensanssemibolditalicwebfont_ttfSize)),
      bold (makeFace (BinaryData::opensansboldwebfont_ttf, BinaryData::opensansboldwebfont_ttfSize)),
      boldItalic (makeFace (BinaryData::opensansbolditalicwebfont_ttf, BinaryData::opensansbolditalicwebfont_ttfSize))
{
}

EmbeddedFontSet::~EmbeddedFontSet()
{
    auto* self = this;
    // Clears instance only if it still points here; after deleteInstance it is already null and
    // stays so.
    instance.compare_exchange_strong (self, nullptr);

    // Release in reverse order of the members.
    boldItalic = nullptr;
    bold = nullptr;
    semiBoldItalic = nullptr;
    semiBold = nullptr;
    italic = nullptr;
    regular = nullptr;
    lightItalic = nullptr;
    light = nullptr;
}

EmbeddedFontSet* EmbeddedFontSet::getInstance()
{
    // Test, lock, test again. The acquire load pairs with the release store below, so a thread
    // that sees the pointer also sees the finished set.
    if (auto* set = instance.load (std::memory_order_acquire))
        return set;

    const juce::ScopedLock sl (embeddedFontSetLock);

    auto* set = instance.load (std::memory_order_acquire);
    // juce::CriticalSection is re-entrant, so a call from inside the constructor on this thread
    // passes the lock, meets creating and returns null. Other threads wait on the lock until the
    // set is published.
    if (set == nullptr && ! creating)
    {
        creating = true;
        set = new EmbeddedFontSet();
        instance.store (set, std::memory_order_release);
        creating = false;
    }

    return set;
}

EmbeddedFontSet* EmbeddedFontSet::getInstanceWithoutCreating() noexcept
{
    return instance.load (std::memory_order_acquire);
}

void EmbeddedFontSet::deleteInstance()
{
    const juce::ScopedLock sl (embeddedFontSetLock);
    // Declared after the lock, so the taken set is deleted before the lock is released; with no
    // set the pointer is null and nothing is deleted.
    std::unique_ptr<EmbeddedFontSet> set (instance.exchange (nullptr, std::memory_order_acq_rel));
}

juce::Font EmbeddedFontSet::fontOf (const juce::Typeface::Ptr& face, float height)
{
    juce::Font font (face);
    font.setHeight (height);
    return font;
}

juce::Font EmbeddedFontSet::getRegularFont (float height) const { return fontOf (regular, height); }
juce::Font EmbeddedFontSet::getSemiBoldFont (float height) const { return fontOf (semiBold, height); }
juce::Font EmbeddedFontSet::getBoldFont (float height) const { return fontOf (bold, height); }

juce::Typeface::Ptr EmbeddedFontSet::getRegularTypeface() const { return regular; }
juce::Typeface::Ptr EmbeddedFontSet::getSemiBoldTypeface() const { return semiBold; }
juce::Typeface::Ptr EmbeddedFontSet::getBoldTypeface() const { return bold; }

juce::Typeface::Ptr getIconTypeface()
{
    // As a local static it is made once, thread-safely, on the first call and held until static
    // destruction.
    static const juce::Typeface::Ptr icons = juce::Typeface::createSystemTypefaceFor (
        BinaryData::fontawesomewebfont_ttf, (size_t) BinaryData::fontawesomewebfont_ttfSize);
    return icons;
}

void drawIconGlyph (juce::Graphics& g, int codePoint, float height, juce::Rectangle<float> area)
{
    juce::Font font (getIconTypeface());
    font.setHeight (height);
    g.setFont (font);

    // JUCE drops a glyph that is wider than the text area; widen the area around its centre
    // instead, so a small area still shows the whole glyph, centred on it.
    const auto text = juce::String::charToString ((juce::juce_wchar) codePoint);
    // Two pixels of slack over the measured width. For example, a glyph 14 wide in an area 10 wide
    // gives width 16, and the area grows 3 pixels on each side around the same centre.
    const auto width = font.getStringWidthFloat (text) + 2.0f;
    if (area.getWidth() < width)
        area = area.withSizeKeepingCentre (width, area.getHeight());

    g.drawText (text, area, juce::Justification::centred, false);
}
