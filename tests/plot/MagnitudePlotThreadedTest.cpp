#include <gtest/gtest.h>

#include "plot/MagnitudePlot.h"
#include "support/HeldLock.h"

namespace
{
// The render holds the plot lock for a whole frame; this stands in for a frame in progress.
class PlotWithLock : public MagnitudePlot
{
public:
    const juce::CriticalSection& lock() const noexcept { return plotLock; }
};
} // namespace

// The editor sets both on every tick. Unchanged, they must not queue the message thread behind
// a frame in progress (in software OpenGL one frame takes long); a change still takes effect.
TEST (MagnitudePlotThreaded, UnchangedSettingsDoNotWaitForAFrameInProgress)
{
    for (const bool on : { false, true })
    {
        SCOPED_TRACE (on);
        PlotWithLock plot;
        plot.setHighContrast (on, false);
        plot.setFastAnimations (on, false);

        EXPECT_TRUE (testsupport::returnsWhileLockIsHeld (plot.lock(), [&] {
            plot.setHighContrast (on, false);
            plot.setFastAnimations (on, false);
        }));
        EXPECT_EQ (plot.isHighContrast(), on);
        EXPECT_EQ (plot.isFastAnimations(), on);

        plot.setHighContrast (! on, false);
        plot.setFastAnimations (! on, false);
        EXPECT_EQ (plot.isHighContrast(), ! on);
        EXPECT_EQ (plot.isFastAnimations(), ! on);
        EXPECT_EQ (plot.getBackgroundColour().getARGB(), on ? 0xff2a2c2fu : 0xff232527u);
    }
}
