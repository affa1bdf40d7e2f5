/*
 * Checks the shared embedded font set and the icon drawing helper. The set must hand back its
 * three faces, with fonts at the asked heights. Every icon code point the program uses must map to
 * one outlined glyph. drawIconGlyph must centre a glyph in its area at full size, in the context's
 * colour. A threaded suite then deletes the set and races first use from eight threads, and checks
 * that the set goes with the last processor and is made again afterwards.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "lookandfeel/EmbeddedFontSet.h"
#include "processor/ZefBrightfellAudioProcessor.h"
#include "support/GuiTest.h"

namespace
{
// Bounding box of the pixels whose alpha exceeds 0x40.
juce::Rectangle<int> inkBounds (const juce::Image& image)
{
    // The box starts inverted, with minimums at the far edges and maximums at -1, so the first
    // inked pixel sets all four; if x1 is still -1 no pixel passed, and an empty rectangle is
    // returned.
    int x0 = image.getWidth(), y0 = image.getHeight(), x1 = -1, y1 = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0x40)
            {
                x0 = std::min (x0, x);
                y0 = std::min (y0, y);
                x1 = std::max (x1, x);
                y1 = std::max (y1, y);
            }
    // The bounds are inclusive pixel indices, hence the +1: ink at x 10 to 12 gives a width of 3.
    return x1 < 0 ? juce::Rectangle<int>() : juce::Rectangle<int> (x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

// Draws one glyph in black on a 200 by 200 image and returns its ink box, so callers compare size
// and position in whole pixels.
juce::Rectangle<int> glyphInk (int codePoint, float height, juce::Rectangle<float> area)
{
    // The last argument clears the image to transparent, so only pixels the glyph drew can pass
    // the alpha test.
    juce::Image image (juce::Image::ARGB, 200, 200, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::black);
    drawIconGlyph (g, codePoint, height, area);
    return inkBounds (image);
}
} // namespace

TEST (EmbeddedFontSet, FacesAndHeights)
{
    auto* set = EmbeddedFontSet::getInstance();
    ASSERT_NE (set, nullptr);
    // A second call must return the same pointer, so the set is made once and then reused.
    EXPECT_EQ (EmbeddedFontSet::getInstance(), set);

    const struct
    {
        juce::Font font;
        juce::Typeface::Ptr face;
        const char* style;
    } cases[] = {
        { set->getRegularFont (14.0f * 1.5f), set->getRegularTypeface(), "Regular" },
        { set->getSemiBoldFont (16.0f), set->getSemiBoldTypeface(), "Semibold" },
        { set->getBoldFont (17.0f * 1.25f), set->getBoldTypeface(), "Bold" },
    };
    // The expected heights are the asked sizes worked out: 14 × 1.5 = 21 and 17 × 1.25 = 21.25, so
    // the getters add no scaling of their own.
    const float heights[] = { 21.0f, 16.0f, 21.25f };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        EXPECT_EQ (cases[i].face->getName(), "Open Sans");
        EXPECT_EQ (cases[i].face->getStyle(), cases[i].style);
        // Each font must carry the set's own typeface object, compared by pointer, not merely one
        // with the same name.
        EXPECT_EQ (cases[i].font.getTypefacePtr().get(), cases[i].face.get());
        EXPECT_FLOAT_EQ (cases[i].font.getHeight(), heights[i]);
        EXPECT_FLOAT_EQ (cases[i].font.getHorizontalScale(), 1.0f);
    }

    // JUCE keeps heights in its range.
    EXPECT_FLOAT_EQ (set->getRegularFont (0.0f).getHeight(), 0.1f);
}

TEST (EmbeddedFontSet, EveryIconCodePointHasAGlyph)
{
    const auto icons = getIconTypeface();
    ASSERT_NE (icons, nullptr);
    EXPECT_EQ (icons->getName(), "FontAwesome");
    // A second call yields the same typeface object, so the icon face is made once.
    EXPECT_EQ (getIconTypeface().get(), icons.get());

    // These are the code points the program draws; each is checked on its own, with failures
    // reported in hex.
    const int used[] = { 0xf00c, 0xf00d, 0xf013, 0xf060, 0xf061, 0xf062, 0xf063, 0xf07c, 0xf099, 0xf09a,
                         0xf0ac, 0xf0d7, 0xf0d8, 0xf108, 0xf111, 0xf128, 0xf12a, 0xf1f8, 0xf27e, 0xf004 };
    for (int cp : used)
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        icons->getGlyphPositions (juce::String::charToString ((juce::juce_wchar) cp), glyphs, offsets);
        // ASSERT ends the test on a bad count, because glyphs[0] is read next.
        ASSERT_EQ (glyphs.size(), 1) << std::hex << cp;
        // Glyph index 0 is a font's missing-glyph slot, so a positive index shows the code point
        // is really in the face.
        EXPECT_GT (glyphs[0], 0) << std::hex << cp;
        juce::Path outline;
        icons->getOutlineForGlyph (glyphs[0], outline);
        EXPECT_FALSE (outline.isEmpty()) << std::hex << cp;
    }
}

TEST (EmbeddedFontSet, IconGlyphIsCentredAndNeverShrunk)
{
    // The settings cog at 40 px: in a roomy area and in one far smaller than the glyph.
    const auto roomy = glyphInk (0xf013, 40.0f, { 20.0f, 30.0f, 160.0f, 120.0f });
    // Both areas centre on (100, 90): 20 + 160 / 2 = 100 and 30 + 120 / 2 = 90, and 95 + 10 / 2 =
    // 100 and 85 + 10 / 2 = 90; the second is far smaller than a 40 px glyph.
    const auto tight = glyphInk (0xf013, 40.0f, { 95.0f, 85.0f, 10.0f, 10.0f });

    ASSERT_FALSE (roomy.isEmpty());
    ASSERT_FALSE (tight.isEmpty());
    // Equal ink size within a pixel shows the glyph keeps its height instead of shrinking to the
    // area.
    EXPECT_NEAR (roomy.getWidth(), tight.getWidth(), 1);
    EXPECT_NEAR (roomy.getHeight(), tight.getHeight(), 1);
    // A width above 30 rules out both draws being shrunk by the same amount.
    EXPECT_GT (tight.getWidth(), 30);

    EXPECT_NEAR (roomy.getCentreX(), 100, 2);
    EXPECT_NEAR (roomy.getCentreY(), 90, 3);
    EXPECT_NEAR (tight.getCentreX(), 100, 2);
    EXPECT_NEAR (tight.getCentreY(), 90, 3);

    // Drawn in the context's colour; a shadow pass and a glyph pass give two glyphs.
    juce::Image image (juce::Image::ARGB, 100, 60, true);
    {
        // The Graphics lives in its own scope, so it is gone before the image's pixels are read.
        juce::Graphics g (image);
        g.setColour (juce::Colour (0xffff0000));
        drawIconGlyph (g, 0xf00c, 30.0f, { 0.0f, 0.0f, 50.0f, 60.0f });
        g.setColour (juce::Colour (0xff0000ff));
        drawIconGlyph (g, 0xf00c, 30.0f, { 50.0f, 0.0f, 50.0f, 60.0f });
    }
    EXPECT_FALSE (inkBounds (image.getClippedImage ({ 0, 0, 50, 60 })).isEmpty());
    EXPECT_FALSE (inkBounds (image.getClippedImage ({ 50, 0, 50, 60 })).isEmpty());
    // Looks for at least one fully opaque pure red pixel in the left half and one pure blue pixel
    // in the right half, so the glyph's colour comes from the context.
    bool red = false, blue = false;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            red |= x < 50 && c.getAlpha() == 0xff && c.getRed() == 0xff && c.getBlue() == 0;
            blue |= x >= 50 && c.getAlpha() == 0xff && c.getBlue() == 0xff && c.getRed() == 0;
        }
    EXPECT_TRUE (red);
    EXPECT_TRUE (blue);
}

// Many threads ask for the set at once on a process that has none: exactly one is made, and every
// thread sees it whole.
TEST (EmbeddedFontSetThreaded, ConcurrentFirstUseMakesOneSet)
{
    // Deleting first makes this a true first use, which the null check confirms.
    EmbeddedFontSet::deleteInstance();
    ASSERT_EQ (EmbeddedFontSet::getInstanceWithoutCreating(), nullptr);

    constexpr int threadCount = 8;
    // ready counts the threads that have started, and go releases them together, so their
    // getInstance calls overlap as closely as the scheduler allows.
    std::atomic<int> ready { 0 };
    std::atomic<bool> go { false };
    std::vector<EmbeddedFontSet*> seen (threadCount, nullptr);
    std::vector<bool> hasFace (threadCount, false);
    std::vector<std::thread> threads;

    for (int i = 0; i < threadCount; ++i)
        threads.emplace_back ([&, i] {
            ++ready;
            while (! go.load())
                std::this_thread::yield();
            seen[(size_t) i] = EmbeddedFontSet::getInstance();
            hasFace[(size_t) i] = seen[(size_t) i]->getRegularTypeface() != nullptr;
        });

    // The main thread opens the gate only once every worker is spinning.
    while (ready.load() < threadCount)
        std::this_thread::yield();
    go = true;
    for (auto& t : threads)
        t.join();

    for (int i = 0; i < threadCount; ++i)
    {
        // Matching pointers and a present face in every thread show one set was made and none was
        // seen half built.
        EXPECT_EQ (seen[(size_t) i], seen[0]);
        EXPECT_TRUE (hasFace[(size_t) i]);
    }
    // The set the race produced is the one left installed.
    EXPECT_EQ (EmbeddedFontSet::getInstanceWithoutCreating(), seen[0]);
}

// Processors start engine threads, hence the suite.
TEST (EmbeddedFontSetThreaded, FreedWithTheLastProcessorAndMadeAgainAfter)
{
    // The two processors share one set, which must outlive the first and go with the second.
    auto first = std::make_unique<ZefBrightfellAudioProcessor>();
    auto second = std::make_unique<ZefBrightfellAudioProcessor>();

    // This font is taken while the set exists, so it can be drawn with after the set is freed.
    const auto fontBefore = EmbeddedFontSet::getInstance()->getBoldFont (20.0f);
    ASSERT_NE (EmbeddedFontSet::getInstanceWithoutCreating(), nullptr);

    first.reset();
    EXPECT_NE (EmbeddedFontSet::getInstanceWithoutCreating(), nullptr);

    second.reset();
    EXPECT_EQ (EmbeddedFontSet::getInstanceWithoutCreating(), nullptr);

    // A font made before still draws: it holds its own typeface.
    juce::Image image (juce::Image::ARGB, 80, 30, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::black);
        g.setFont (fontBefore);
        g.drawText ("Bold", 0, 0, 80, 30, juce::Justification::centred);
    }
    EXPECT_FALSE (inkBounds (image).isEmpty());
    EXPECT_EQ (fontBefore.getTypefacePtr()->getStyle(), "Bold");

    // After the set is freed, getInstance makes a fresh one with its faces, and freeing this
    // processor frees it again.
    auto third = std::make_unique<ZefBrightfellAudioProcessor>();
    auto* fresh = EmbeddedFontSet::getInstance();
    ASSERT_NE (fresh, nullptr);
    EXPECT_EQ (fresh->getBoldTypeface()->getStyle(), "Bold");
    third.reset();
    EXPECT_EQ (EmbeddedFontSet::getInstanceWithoutCreating(), nullptr);
}
