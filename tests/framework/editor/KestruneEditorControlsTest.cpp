/*
 * Drives the editor's handlers directly, or through synchronous widget notifications, and checks
 * what comes out as parameter, preset, undo, banner and menu changes. A test that looks at the
 * processor makes it first, then opens the editor on it and reads its records: hostLog for host
 * gestures, followUps for the flush and notify steps. Those records add up, so they are cleared
 * just before the action under test. Work that goes through the message queue, such as a triggered
 * click or a closing banner, is waited for with pumpMessagesUntil before its result is read.
 */
#include "EditorTestSupport.h"

namespace kestrune::test
{
namespace
{
// Reads the history under the controller's lock and returns the count by value, so nothing of the
// history is touched once the lock is released.
int undoCount (ParamStateController& controller)
{
    const kestrune::RankedScopedLock sl (controller.getLock());
    return controller.getHistory().getUndoCount();
}
} // namespace

// The expected numbers lie on two straight lines: pixels are 950 - 4 * sensitivity and velocity
// sensitivity is 0.6 + 0.0075 * sensitivity. So 100 gives 550 and 1.35, 200 gives 150 and 2.1, and
// 1 gives 946 and 0.6075. Velocity dragging needs both mode 0 and increment 0; the last row has
// mode 0 but increment 1, which turns step mode on and velocity off.
TEST_F (EditorTest, SliderSettings)
{
    struct Case
    {
        int mode, sensitivity, increment;
        bool velocity;
        int pixels;
        double velocitySensitivity;
        bool stepMode;
    };

    auto& e = openEditor();
    BetterSlider first ("first"), second ("second");
    // Two sliders are registered so that a pass which stopped after the first would show.
    e.registeredSliders.add (&first);
    e.registeredSliders.add (&second);

    for (const auto& c : { Case{ 0, 100, 0, true, 550, 1.35, false }, Case{ 1, 1, 0, false, 946, 0.6075, false },
                           Case{ 0, 200, 0, true, 150, 2.1, false }, Case{ 0, 100, 1, false, 550, 1.35, true } })
    {
        SCOPED_TRACE (juce::String (c.mode) + " " + juce::String (c.sensitivity) + " " + juce::String (c.increment));
        e.applySliderSettings (c.mode, c.sensitivity, c.increment);

        for (auto* s : { &first, &second })
        {
            EXPECT_EQ (s->getVelocityBasedMode(), c.velocity);
            EXPECT_EQ (s->getMouseDragSensitivity(), c.pixels);
            EXPECT_NEAR (s->getVelocitySensitivity(), c.velocitySensitivity, 1e-6);
            // The threshold, the offset and the swappable flag do not depend on the case: the same
            // values are expected in each row.
            EXPECT_EQ (s->getVelocityThreshold(), 1);
            EXPECT_NEAR (s->getVelocityOffset(), 0.02, 1e-12);
            EXPECT_FALSE (s->getVelocityModeIsSwappable());
            EXPECT_EQ (s->isStepMode(), c.stepMode);
        }
    }
}

TEST_F (EditorTest, FirstFrameAppliesTheSliderSettings)
{
    auto& p = makeProcessor();
    // Stored before the editor opens, while the slider joins after it. The slider can therefore
    // get step mode from the frame below, not from the opening.
    p.stateController.setSharedSetting ("sliderIncrement", "mode", "1");
    auto& e = openEditor();
    BetterSlider slider ("knob");
    e.registeredSliders.add (&slider);

    e.frameUpdate();
    EXPECT_TRUE (slider.isStepMode());
    EXPECT_FALSE (slider.getVelocityBasedMode());
    EXPECT_FALSE (e.sliderSettingsChanged);
}

// The order of the two gestures cannot be read from the state after the drag, so the undo count is
// sampled inside the host's begin and end callbacks. A count of 1 at the host's end would mean the
// undo entry was still there when the host was told.
TEST_F (EditorTest, DragOnABoundKnobOpensTheHostGestureAroundTheUndoGesture)
{
    auto& p = makeProcessor();
    auto& e = openEditor();
    BetterSlider knob ("knob");
    knob.attachParameter (&p.stateController.getManager().getParameter (inputGain), inputGain);
    knob.addListener (&e);

    const double start = knob.getValue();
    juce::StringArray undoCounts;
    // The hook runs for the begin and end lines but not for the value lines, which is why
    // undoCounts has two entries where hostLog has four.
    p.onHostGesture = [&] (const juce::String& line)
    { undoCounts.add (line + ": " + juce::String (undoCount (p.stateController))); };
    p.hostLog.clear();

    // A drag that comes back to where it began: the undo gesture drops its entry when it ends.
    e.sliderDragStarted (&knob);
    EXPECT_TRUE (e.sliderDragActive);
    // The synchronous notification runs the editor's listener before the next line. An
    // asynchronous one could merge the two values or arrive after the drag had ended.
    knob.setValue (0.8, juce::sendNotificationSync);
    knob.setValue (start, juce::sendNotificationSync);
    e.sliderDragEnded (&knob);
    EXPECT_FALSE (e.sliderDragActive);

    const juce::String i (inputGain);
    // Both values are passed to the host even though the drag ends where it began; it is just the
    // undo entry that is dropped.
    EXPECT_EQ (p.hostLog.joinIntoString ("|"),
               "host begin " + i + "|host value " + i + "|host value " + i + "|host end " + i);
    // The undo gesture had not begun when the host's did and had ended when the host's ended.
    EXPECT_EQ (undoCounts.joinIntoString ("|"), "host begin " + i + ": 0|host end " + i + ": 0");

    // A drag that moves the value leaves one undo step.
    e.sliderDragStarted (&knob);
    knob.setValue (0.8, juce::sendNotificationSync);
    e.sliderDragEnded (&knob);
    // The count is the total for the whole test, so 1 also shows that the first drag left nothing
    // behind.
    EXPECT_EQ (undoCount (p.stateController), 1);
    EXPECT_FLOAT_EQ (p.stateController.getManager().getParameter (inputGain).getNormalised(), 0.8f);
}

// Sliders without a parameter, whether the framework's own type or a plain JUCE one, must pass
// through all three listener calls. They raise and lower the drag flag, but cause no flush and no
// notice.
TEST_F (EditorTest, UnboundSlidersOnlyMarkTheDrag)
{
    auto& p = makeProcessor();
    auto& e = openEditor();
    BetterSlider loose ("loose");
    juce::Slider plain;
    p.followUps.clear();

    // The cast gives both list elements one type, without which the braced list would not compile.
    for (juce::Slider* s : { static_cast<juce::Slider*> (&loose), &plain })
    {
        e.sliderDragStarted (s);
        EXPECT_TRUE (e.sliderDragActive);
        e.sliderValueChanged (s);
        e.sliderDragEnded (s);
        EXPECT_FALSE (e.sliderDragActive);
    }

    EXPECT_TRUE (p.followUps.isEmpty());
}

TEST_F (EditorTest, ControlParameterIndex)
{
    auto& p = makeProcessor();
    auto& e = openEditor();
    BetterSlider knob ("knob");
    knob.attachParameter (&p.stateController.getManager().getParameter (lowFreq), lowFreq);
    juce::ToggleButton button;
    juce::Component hidden;
    e.addAndMakeVisible (button);
    e.addChildComponent (hidden);

    // The knob is registered under a different parameter from the one attached to it. The lookup
    // must give the attached lowFreq, even though the knob has no parent and is not showing.
    e.addParameterControl (&knob, highFreq);
    e.addParameterControl (&button, monitor);
    // A second entry for the same button: the search takes the first match, so monitor must win
    // over bypass.
    e.addParameterControl (&button, bypass);
    e.addParameterControl (&hidden, flavour);

    EXPECT_EQ (e.getControlParameterIndex (knob), lowFreq);
    // Registered, but added without being made visible, so it gives -1 like a control that was not
    // registered at all.
    EXPECT_EQ (e.getControlParameterIndex (hidden), -1);
    EXPECT_EQ (e.getControlParameterIndex (e.getToolbar().undoButton), -1);

    // isShowing needs the editor on screen: without a display only the first-match rule is seen
    // through a showing parent.
    if (e.isShowing())
    {
        EXPECT_EQ (e.getControlParameterIndex (button), monitor);
    }
}

// Combo box IDs start at 1, because JUCE keeps 0 for no selection, while preset indices start at
// 0. ID 5 is therefore index 4.
TEST_F (EditorTest, ChoosingPresetIdFiveSelectsIndexFourThenFlushesAndNotifies)
{
    auto& p = makeProcessor();
    auto& e = openEditor();
    p.followUps.clear();

    e.presetComboBox.setSelectedId (5, juce::sendNotificationSync);
    EXPECT_EQ (p.stateController.getActivePresetIndex(), 4);
    EXPECT_EQ (p.followUps.joinIntoString ("|"), "flush|notify");
}

TEST_F (EditorTest, PresetListHasFactoryPresetsThenTheSavedUserSlots)
{
    auto& p = makeProcessor();
    p.stateController.changeParameter (inputGain, 0.6f);
    // Slots are given by preset index: 20 is the first after the factory presets and appears as ID
    // 21. Both saves come before the editor opens, so its list is built with them.
    ASSERT_TRUE (p.stateController.saveUserPreset (20, "Mine"));
    ASSERT_TRUE (p.stateController.saveUserPreset (26, "Other"));
    p.stateController.selectPreset (2);

    auto& e = openEditor();
    auto& combo = e.presetComboBox;
    ASSERT_EQ (combo.getNumItems(), 30);

    for (int i = 0; i < 30; ++i)
    {
        const int id = i + 1;
        EXPECT_EQ (combo.getItemId (i), id);
        // The enabled test takes an ID and the line before takes a position. Empty user slots stay
        // in the list but are disabled, so of positions 20 to 29 just 20 and 26 can be chosen.
        EXPECT_EQ (combo.isItemEnabled (id), i < 20 || i == 20 || i == 26) << id;
    }

    int separators = 0;
    // The combo box leaves separators out of its item count, so the menu itself has to be walked
    // to find them.
    for (juce::PopupMenu::MenuItemIterator it (*combo.getRootMenu()); it.next();)
        separators += it.getItem().isSeparator ? 1 : 0;

    EXPECT_EQ (separators, 1);
    EXPECT_EQ (combo.getSelectedId(), 3);
}

TEST_F (EditorTest, ToolbarButtonsFlushAndNotifyOnlyAsTheyShould)
{
    auto& p = makeProcessor();
    auto& e = openEditor();

    // The rows share one editor and run in order. The A button goes to B and the B button comes
    // back, the copies stay within the same preset, and the last row moves from preset 0 to 1.
    struct Case
    {
        juce::Button* button;
        const char* log;
    };

    // Nothing to undo or redo, nothing before the first preset: no flush, no notice.
    for (const auto& c :
         { Case{ &e.getToolbar().undoButton, "" }, Case{ &e.getToolbar().redoButton, "" },
           Case{ &e.getToolbar().previousPresetButton, "" }, Case{ &e.getToolbar().stateAButton, "flush" },
           Case{ &e.getToolbar().stateBButton, "flush" }, Case{ &e.getToolbar().copyAToBButton, "flush" },
           Case{ &e.getToolbar().copyBToAButton, "flush" }, Case{ &e.getToolbar().nextPresetButton, "flush|notify" } })
    {
        SCOPED_TRACE (c.button->getButtonText() + c.button->getTooltip());
        p.followUps.clear();
        // Calls the listener directly, which skips the button's own enabled check, so buttons with
        // nothing to do are tested too.
        e.buttonClicked (c.button);
        EXPECT_EQ (p.followUps.joinIntoString ("|"), c.log);
    }

    EXPECT_EQ (p.stateController.getActivePresetIndex(), 1);

    // With a change to take back, the same undo button that logged nothing in the table now
    // flushes and notifies.
    p.stateController.changeParameter (inputGain, 0.9f);
    p.followUps.clear();
    e.buttonClicked (&e.getToolbar().undoButton);
    EXPECT_EQ (p.followUps.joinIntoString ("|"), "flush|notify");
}

TEST_F (EditorTest, CopyButtonsAreOneShotCommandsThatDoNotStayPressed)
{
    auto& p = makeProcessor();
    auto& e = openEditor();

    for (auto* button : { &e.getToolbar().copyAToBButton, &e.getToolbar().copyBToAButton })
    {
        SCOPED_TRACE (button->getButtonText());
        // A disabled button ignores a triggered click, and the wait below would then fail.
        button->setEnabled (true);
        p.followUps.clear();
        button->triggerClick();
        // The triggered click arrives by message. The toggle state means nothing until the flush
        // shows that the click was handled.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return p.followUps.contains ("flush"); }));
        EXPECT_FALSE (button->getToggleState());
    }
}

// Each button is named after the state it leaves: A's button makes B active, and B's button makes
// A active again.
TEST_F (EditorTest, StateAButtonSwitchesToB)
{
    auto& p = makeProcessor();
    auto& e = openEditor();
    e.buttonClicked (&e.getToolbar().stateAButton);
    EXPECT_TRUE (p.stateController.getManager().bActive);
    e.buttonClicked (&e.getToolbar().stateBButton);
    EXPECT_FALSE (p.stateController.getManager().bActive);
}

// The return value tells JUCE whether the key was used. False for Alt+C and command+X lets those
// keys go on to other handlers.
TEST_F (EditorTest, CommandKeysAreTakenOthersPassOn)
{
    auto& e = openEditor();
    const auto cmd = juce::ModifierKeys::commandModifier;

    EXPECT_TRUE (e.keyPressed (juce::KeyPress ('C', cmd, 0), &e));
    EXPECT_TRUE (e.keyPressed (juce::KeyPress ('C', cmd | juce::ModifierKeys::shiftModifier, 0), &e));
    EXPECT_TRUE (e.keyPressed (juce::KeyPress ('V', cmd, 0), &e));
    EXPECT_FALSE (e.keyPressed (juce::KeyPress ('C', juce::ModifierKeys::altModifier, 0), &e));
    EXPECT_FALSE (e.keyPressed (juce::KeyPress ('X', cmd, 0), &e));
}

TEST_F (EditorTest, ASecondBannerReplacesTheFirstOverTheToolbarUnderTheCurtain)
{
    auto& e = openEditor();
    e.showInfoBanner (juce::Colours::red, "first", {}, 0, false);
    // A safe pointer turns null when its component is deleted, so the check below proves that the
    // first banner is destroyed, not just hidden.
    juce::Component::SafePointer<InfoBanner> first (e.getInfoBanner());
    e.showInfoBanner (juce::Colours::blue, "second", "someAction", 0, true);

    EXPECT_EQ (first.getComponent(), nullptr);
    auto* banner = e.getInfoBanner();
    ASSERT_NE (banner, nullptr);
    EXPECT_EQ (banner->getText(), "second");
    EXPECT_EQ (banner->getBounds(), juce::Rectangle<int> (0, 0, e.getWidth(), e.getToolbarHeight()));
    EXPECT_FALSE (banner->isTimerRunning());

    int banners = 0;
    for (auto* child : e.getChildren())
        banners += dynamic_cast<InfoBanner*> (child) != nullptr ? 1 : 0;
    EXPECT_EQ (banners, 1);

    // A higher child index is drawn further in front: the banner must cover the toolbar and the
    // preset box but stay behind the curtain.
    const int bannerIndex = e.getIndexOfChildComponent (banner);
    EXPECT_GT (bannerIndex, e.getIndexOfChildComponent (&e.getToolbar().nextPresetButton));
    EXPECT_GT (bannerIndex, e.getIndexOfChildComponent (&e.presetComboBox));
    EXPECT_LT (bannerIndex, e.getIndexOfChildComponent (&e.getDialogHost().curtain));

    // Scale changes reach it.
    e.setUIScale (1.5f);
    EXPECT_EQ (banner->getScale(), 1.5f);
    // 42 is 28 * 1.5, the toolbar's height at this scale.
    EXPECT_EQ (banner->getHeight(), 42);
}

TEST_F (EditorTest, AClosingBannerIsRemovedByTheEditor)
{
    auto& e = openEditor();
    e.showInfoBanner (juce::Colours::red, "closing", {}, 0, false);
    // The editor deletes the banner while messages are pumped, so a raw pointer could not be
    // checked afterwards.
    juce::Component::SafePointer<InfoBanner> banner (e.getInfoBanner());

    // The close operation asks the editor, asynchronously.
    banner->timerCallback();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return e.getInfoBanner() == nullptr; }));
    EXPECT_EQ (banner.getComponent(), nullptr);
}

TEST_F (EditorTest, MenuResultAfterTheEditorIsGoneCallsNothing)
{
    auto& e = openEditor();
    // Keeps its own copy of the pointer to the counter, because the count is read again after the
    // editor is destroyed.
    auto results = e.menuResults;
    std::unique_ptr<juce::ModalComponentManager::Callback> live (juce::ModalCallbackFunction::forComponent (
        KestruneEditor::menuResultToEditor, static_cast<juce::Component*> (&e)));
    std::unique_ptr<juce::ModalComponentManager::Callback> late (juce::ModalCallbackFunction::forComponent (
        KestruneEditor::menuResultToEditor, static_cast<juce::Component*> (&e)));

    // Shows first that a result does reach a live editor and is counted. Without this, an
    // unchanged count after the editor has gone would prove nothing.
    live->modalStateFinished (0);
    EXPECT_EQ (*results, 1);

    // From here e refers to a destroyed editor. JUCE's callback holds the component weakly and
    // passes null to menuResultToEditor.
    editor.reset();
    late->modalStateFinished (PresetComboBox::resetToOriginalItem);
    EXPECT_EQ (*results, 1);
}

TEST_F (EditorTest, ContextMenuOnTheRightButtonOrCtrlLeftWhileEnabled)
{
    auto& e = openEditor();
    // Builds a press with the given modifiers and hands it to the editor, so no real pointer or
    // window is needed.
    const auto press = [&e] (juce::ModifierKeys mods)
    {
        const juce::Point<float> at (200.0f, 100.0f);
        const auto now = juce::Time::getCurrentTime();
        e.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                                       juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &e, &e, now, at,
                                       now, 1, false));
    };

    struct Case
    {
        int mods;
        int menus;
    };

    // JUCE's popup-menu modifier is the right button alone on Linux; Ctrl + left counts too.
    for (const auto& c : { Case{ juce::ModifierKeys::rightButtonModifier, 1 },
                           Case{ juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier, 1 },
                           Case{ juce::ModifierKeys::leftButtonModifier, 0 },
                           Case{ juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier, 0 } })
    {
        SCOPED_TRACE (c.mods);
        e.contextMenus = 0;
        press (juce::ModifierKeys (c.mods));
        EXPECT_EQ (e.contextMenus, c.menus);
    }

    e.contextMenus = 0;
    e.setEnabled (false);
    // The same right-button press that opened a menu in the first row must open none while the
    // editor is disabled.
    press (juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (e.contextMenus, 0);
}

// The function gets a bare component pointer, so it must cope with one that is not an editor and
// with null. The test passes if both calls return.
TEST_F (EditorTest, MenuResultOnAnotherComponentCallsNothing)
{
    juce::Component other;
    KestruneEditor::menuResultToEditor (1, &other);
    KestruneEditor::menuResultToEditor (1, nullptr);
    SUCCEED();
}

} // namespace kestrune::test
