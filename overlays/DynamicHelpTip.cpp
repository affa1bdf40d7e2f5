/*
 * Lays out and draws the help bubble. computeBounds() sizes the tip from its description editor,
 * picks a side with chooseSide() and placeOnSide(), and keeps the tip inside the editor and the
 * display it is on. It records in `shift` how far the tip was moved, so paint() can still aim the
 * pointer at the area. paint() draws either a rounded bubble with a pointer and shadow in the
 * window's margins or, when the window cannot be see-through, a plain bordered box. Every length
 * is scaled by `scale` and rounded through r().
 */
#include "overlays/DynamicHelpTip.h"

#include <cmath>

#include "lookandfeel/EmbeddedFontSet.h"
#include "overlays/DynamicHelpOverlay.h"

namespace
{
// floor(x + 0.5) in single precision.
int r (float x)
{
    // Halves round upward: r(2.5) is 3 and r(-2.5) is -2.
    return (int) std::floor (x + 0.5f);
}

} // namespace

//==============================================================================
DynamicHelpTip::DynamicHelpTip() : juce::Component (juce::String())
{
    descriptionEditor.setMultiLine (true, true);
    descriptionEditor.setReadOnly (true);
    descriptionEditor.setCaretVisible (false);
    descriptionEditor.setLookAndFeel (&bubbleLookAndFeel);
    addAndMakeVisible (descriptionEditor);

    setOpaque (false);
    setInterceptsMouseClicks (false, false);
}

DynamicHelpTip::~DynamicHelpTip()
{
    // Detaches the look-and-feel from the editor before either is destroyed.
    descriptionEditor.setLookAndFeel (nullptr);
}

void DynamicHelpTip::setScale (float newScale)
{
    scale = newScale;
    // The font height is rounded, e.g. 15 × 1.5 = 22.5 gives 23.
    descriptionEditor.applyFontToAllText (EmbeddedFontSet::getInstance()->getRegularFont ((float) r (15.0f * newScale)));
    repaint();
}

float DynamicHelpTip::getDesktopScaleFactor() const
{
    // The window is drawn at the host's scale times JUCE's global desktop scale.
    return hostScale * juce::Desktop::getInstance().getGlobalScaleFactor();
}

int DynamicHelpTip::chooseSide() const
{
    // An explicit side from 0 to 3 is kept as given; any other value is derived from the area's
    // position.
    if (side >= 0 && side <= 3)
        return side;

    const juce::Component* root = owner;
    while (root != nullptr && root->getParentComponent() != nullptr)
        root = root->getParentComponent();
    if (root == nullptr)
        return 0;

    const auto x0 = root->getX(), y0 = root->getY(), w0 = root->getWidth(), h0 = root->getHeight();
    // Uses the overlay's topmost parent. An area whose x lies in the outer 18% on either side gets
    // side 1 or 3, depending on which half its x is in; with w0 = 1000 that is x < 180 or x > 820.
    // Any other area gets side 2 in the upper half and side 0 in the lower half.
    if (area.getX() < (int) (0.18f * (float) w0) || area.getX() > (int) (0.82f * (float) w0))
        return area.getX() < x0 + w0 / 2 ? 1 : 3;
    return area.getY() < y0 + h0 / 2 ? 2 : 0;
}

juce::Rectangle<int> DynamicHelpTip::placeOnSide (int whichSide, juce::Rectangle<int> size) const
{
    const auto gap = r (14.0f * scale);
    const auto w = size.getWidth(), h = size.getHeight();
    switch (whichSide)
    {
        case 1: return { area.getX() - gap - w, area.getY() + area.getHeight() / 2 - h / 2, w, h };
        case 2: return { area.getX() + area.getWidth() / 2 - w / 2, area.getY() - gap - h + 1, w, h };
        case 3: return { area.getRight() + gap, area.getY() + area.getHeight() / 2 - h / 2, w, h };
        default: return { area.getX() + area.getWidth() / 2 - w / 2, area.getBottom() + gap, w, h };
    }
}

juce::Rectangle<int> DynamicHelpTip::computeBounds()
{
    // Height is three paddings, a 20-unit title line and the editor: at scale 1 with a 100 px
    // editor, 27 + 20 + 100 = 147. Width is the editor plus two paddings, clamped between 180 and
    // maxWidth; 282 + 18 = 300 stays 300.
    const auto pad = r (9.0f * scale);
    auto width = descriptionEditor.getWidth() + 2 * pad;
    width = juce::jmin (width, r ((float) maxWidth * scale));
    width = juce::jmax (width, r (180.0f * scale));
    const auto height = 3 * pad + r (20.0f * scale) + descriptionEditor.getHeight();

    // The description sits at the same place in the bubble whether the window has margins or not.
    const auto inset = scaledLength (14.5f, scale) - getWindowMargin();
    // At scale 1 the description starts at x = 14 + 9 = 23 and y = 14 + 20 + 18 = 52, before the
    // inset is taken off.
    descriptionEditor.setTopLeftPosition (r (14.0f * scale) + pad - inset,
                                          r (14.0f * scale) + r (20.0f * scale) + r (18.0f * scale) - inset);
    descriptionEditor.setIndents (0, descriptionEditor.getTopIndent());

    const auto mySide = chooseSide();
    const juce::Rectangle<int> size (width, height);
    auto placed = placeOnSide (mySide, size);
    shift = {};

    if (owner == nullptr)
        return placed;

    // The tip may use the editor's area (the overlay covers it) where it lies on a display: a
    // desktop window reaching past the editor stands over the host's window or is cut off by the
    // screen, and a full-screen editor covers the screen anyway.
    const auto margin = getWindowMargin();
    // Limits are the overlay's bounds cut to the display that holds the area's centre, in overlay
    // coordinates.
    auto limits = owner->getLocalBounds();
    const auto centreOnScreen = owner->localPointToGlobal (area.getCentre());
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (centreOnScreen))
        limits = limits.getIntersection (owner->getLocalArea (nullptr, display->totalArea));

    // Both helpers include the margin, so the pointer and shadow also stay inside the limits.
    const auto fits = [&] (juce::Rectangle<int> rect) { return limits.contains (rect.expanded (margin)); };
    // The nearest position inside the limits (smaller only when the limits are).
    const auto movedInside = [&] (juce::Rectangle<int> rect)
    { return rect.expanded (margin).constrainedWithin (limits).reduced (margin); };

    if (fits (placed))
        return placed;

    // On its own side, then on the opposite one (left and right, above and below swap): moved
    // along the editor's edge as far as needed, as long as it stays beside the area rather than
    // over it. The pointer, drawn from `shift`, still points at the area.
    const int opposite[] = { 2, 3, 0, 1 };
    // Tries the tip's own side, then the opposite one (0↔2, 1↔3). A moved position is accepted
    // only if it fits and does not cover the area.
    for (const auto candidateSide : { mySide, opposite[mySide] })
    {
        const auto candidate = placeOnSide (candidateSide, size);
        const auto moved = movedInside (candidate);
        if (fits (moved) && ! moved.intersects (area))
        {
            shift = moved.getPosition() - candidate.getPosition();
            return moved;
        }
    }

    // Centred on the area, kept inside the limits.
    const auto centred = size.withCentre (area.getCentre());
    const auto moved = movedInside (centred);
    shift = moved.getPosition() - centred.getPosition();
    return moved;
}

void DynamicHelpTip::setTranslucentWindow (bool canBeTranslucent)
{
    translucentWindow = canBeTranslucent;
    // Opaque when no see-through window is possible, so JUCE expects every pixel painted, as the
    // box does.
    setOpaque (! canBeTranslucent);
    repaint();
}

int DynamicHelpTip::getWindowMargin() const noexcept
{
    return translucentWindow ? scaledLength (14.5f, scale) : 0;
}

void DynamicHelpTip::paint (juce::Graphics& g)
{
    if (! translucentWindow)
    {
        // A plain box with the bubble's content at the same places as in the bubble.
        const auto inset = scaledLength (14.5f, scale);
        g.fillAll (juce::Colours::white);
        g.setColour (juce::Colour (0xff8a8c8fu));
        // The border is at least 1 px wide at any scale.
        g.drawRect (getLocalBounds(), juce::jmax (1, r (scale)));
        g.setColour (juce::Colours::black);
        g.setFont (EmbeddedFontSet::getInstance()->getBoldFont ((float) r (16.0f * scale)));
        g.drawText (title, r (24.0f * scale) - inset, r (22.0f * scale) - inset,
                    getWidth() + 2 * inset - 2 * r (23.0f * scale), r (20.0f * scale), juce::Justification::centredLeft, true);
        return;
    }

    const auto W = (float) getWidth();
    const auto H = (float) getHeight();
    // The bubble sits 14 px inside each window edge. This inset is not scaled, and windows 28 px
    // or smaller get an empty body.
    const auto inner = (W > 28.0f && H > 28.0f) ? juce::Rectangle<float> (14.0f, 14.0f, W - 28.0f, H - 28.0f)
                                                : juce::Rectangle<float> (14.0f, 14.0f, 0.0f, 0.0f);
    juce::Path path;
    path.addRoundedRectangle (inner, (float) r (4.0f * scale));

    if (owner != nullptr)
    {
        const auto areaOnScreen = owner->localAreaToGlobal (area);
        const auto tipOnScreen = getScreenBounds();
        // No pointer is drawn while the tip lies wholly inside the area on screen.
        if (! areaOnScreen.contains (tipOnScreen))
        {
            // Half the pointer's base uses integer halving: at scale 1 it is 8 / 2 = 4, and at
            // scale 1.3 it is 10 / 2 = 5.
            const auto h = (float) ((int) r (8.0f * scale) / 2);
            const auto areaCentre = areaOnScreen.getCentre();
            // When the area's centre is beside the tip, the pointer sits on the left or right
            // edge; otherwise it sits on the top or bottom edge. Subtracting `shift` aims it back
            // at the area: a tip moved 30 px down gets its pointer 30 px above the middle.
            if (areaCentre.x < tipOnScreen.getX() || areaCentre.x > tipOnScreen.getRight())
            {
                const auto c = H / 2.0f - (float) shift.y;
                const auto left = areaCentre.x < tipOnScreen.getCentreX();
                const auto baseX = left ? 14.0f : W - 14.0f;
                path.addTriangle (baseX, c - h, baseX, c + h, left ? 0.0f : W, c);
            }
            else
            {
                const auto m = W / 2.0f - (float) shift.x;
                const auto top = areaCentre.y < tipOnScreen.getCentreY();
                const auto baseY = top ? 14.0f : H - 14.0f;
                path.addTriangle (m - h, baseY, m + h, baseY, m, top ? 0.0f : H);
            }
        }
    }

    const auto s = scale;
    // The shadow is three darker copies, then three lighter offset copies, under the white bubble.
    // At s = 1, a = floor(−0.5) = −1; at s = 2, a = −2.
    const auto a = std::floor (0.5f - s);
    g.setColour (juce::Colour (0x30000000u));
    for (const auto& offset : { juce::Point<float> (0.0f, a), { a, 0.0f }, { (float) r (s), 0.0f } })
        g.fillPath (path, juce::AffineTransform::translation (offset));
    g.setColour (juce::Colour (0x15000000u));
    for (const auto& offset : { juce::Point<float> (0.0f, (float) r (s)), { (float) r (s), (float) r (s) },
                                { (float) r (2.0f * s), (float) r (2.0f * s) } })
        g.fillPath (path, juce::AffineTransform::translation (offset));

    g.setColour (juce::Colours::white);
    g.fillPath (path);

    g.setColour (juce::Colours::black);
    g.setFont (EmbeddedFontSet::getInstance()->getBoldFont ((float) r (16.0f * s)));
    g.drawText (title, r (24.0f * s), r (22.0f * s), getWidth() - 2 * r (23.0f * s), r (20.0f * s),
                juce::Justification::centredLeft, true);
}
