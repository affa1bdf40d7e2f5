#include <gtest/gtest.h>

#include "editor/EditorTestSupport.h"
#include "overlays/DynamicHelpOverlay.h"
#include "overlays/SettingsOverlay.h"
#include "processor/ConfigStore.h"
#include "tests/overlays/OverlayTestSupport.h"

// Closing an editor while everything is open: a settings dialog with a file chooser and a
// deletion question pending, the help layer and a banner. Nothing crashes, and an answer that
// arrives after the overlay is gone does nothing.
TEST (OverlayTeardown, EditorClosesWithEverythingOpen)
{
    ZefBrightfellAudioProcessor processor;
    getDataFolder().getChildFile ("global.conf").create();

    auto editor = std::make_unique<editortest::TestEditor> (processor);
    editortest::showOnDesktop (*editor);

    auto* settings = new SettingsOverlay ("SETTINGS", processor.wrapperType, &processor.getController(), editor.get());
    editor->showOverlayInDialog (settings);
    editor->showHelpOverlay (new DynamicHelpOverlay());
    editor->showInfoBanner (0xff9acd32u, "A new version is available", "updateNotificationBanner_download", 0);
    testsupport::pumpMessages (50);

    settings->importButton.triggerClick(); // a file chooser
    settings->deleteDataButton.triggerClick(); // the first deletion question
    testsupport::pumpMessages (100);
    auto& modal = *juce::ModalComponentManager::getInstance();
    ASSERT_GE (modal.getNumModalComponents(), 3) << "dialog, chooser and question are up";

    editor.reset();
    testsupport::pumpMessages (100);

    // Whatever is still up answers "Yes": the deletion must not go on without its overlay.
    for (int i = modal.getNumModalComponents(); --i >= 0;)
        if (auto* c = modal.getModalComponent (i))
            c->exitModalState (1);
    testsupport::pumpMessages (200);

    EXPECT_TRUE (getDataFolder().getChildFile ("global.conf").existsAsFile());
    EXPECT_EQ (modal.getNumModalComponents(), 0);
}
