// The product editor's frame update, control handling and control states.

#include "product/editor/KestruneTemplateAudioProcessorEditor.h"

#include "product/editor/ButtonImageSets.h"
#include "product/editor/ProductEditorRules.h"
#include "product/ProductParameterIndex.h"

using namespace ProductEditorRules;

namespace
{
/** The processor's data items, by index. */
enum DataItemIndex
{
    monoLayoutData,
    hostBypassData,
    outputPeakData,
    outputStageData,
    eqSatData,
    expressionErrorData
};

/** The action of the expression-error banner; the base ignores it, so the banner stays. */
const char* const expressionErrorAction = "Data_GUI_ExpressionError";

float boolToNormalised (bool on) noexcept
{
    return on ? 1.0f : 0.0f;
}

/** Shows the parameter's value on a knob as it is: snapping is for the mouse only. */
void showOnKnob (BetterSlider& knob, const Parameter& p)
{
    knob.setValue (knob.snapValue (p.getNormalised(), juce::Slider::notDragging), juce::dontSendNotification);
}

void selectValue (juce::ComboBox& combo, const Parameter& p)
{
    combo.setSelectedId (p.getIntValue() + 1, juce::dontSendNotification);
}

void setLevel (LEDComponent& led, float level)
{
    if (led.level != level)
    {
        led.level = level;
        led.repaint();
    }
}

void setGlow (GlowingComboBox& combo, float glow)
{
    if (combo.glowLevel != glow)
    {
        combo.glowLevel = glow;
        combo.repaint();
    }
}

void setDimmed (bool dimmed, std::initializer_list<juce::Component*> components)
{
    // setAlpha repaints only when the alpha changes.
    for (auto* c : components)
        c->setAlpha (dimmed ? dimmedAlpha : 1.0f);
}
} // namespace

//==============================================================================
// The frame

void KestruneTemplateAudioProcessorEditor::frameUpdate()
{
    DataInterface& data = kestruneProcessor;
    data.receiveReplies();

    // Each error text is handed out once; the banner stays until the user closes it.
    if (data.isDataItemChanged (expressionErrorData))
        showInfoBanner (juce::Colours::red, data.getDataItem (expressionErrorData).toString(), expressionErrorAction, 0,
                        false);

    if (data.isDataItemChanged (monoLayoutData))
        monoLayout = (bool) data.getDataItem (monoLayoutData);
    if (data.isDataItemChanged (hostBypassData))
        hostBypassed = (bool) data.getDataItem (hostBypassData);
    if (data.isDataItemChanged (outputPeakData))
        outputPeak = (double) data.getDataItem (outputPeakData);
    if (data.isDataItemChanged (outputStageData))
        outputStageActivity = (double) data.getDataItem (outputStageData);
    if (data.isDataItemChanged (eqSatData))
        eqSatActivity = (double) data.getDataItem (eqSatData);

    mirrorParameters();
    animateGlowsAndLeds();
    updateTrimButton();

    // Items 3 and 4 only while their glow can show; item 5 not while a banner covers the toolbar.
    data.requestDataItem (monoLayoutData);
    data.requestDataItem (hostBypassData);
    data.requestDataItem (outputPeakData);
    if (eqSatButton.getToggleState())
        data.requestDataItem (eqSatData);
    if (outStageCombo.getSelectedItemIndex() != 0)
        data.requestDataItem (outputStageData);
    if (getInfoBanner() == nullptr)
        data.requestDataItem (expressionErrorData);

    KestruneEditor::frameUpdate();
}

void KestruneTemplateAudioProcessorEditor::mirrorParameters()
{
    auto& manager = controller.getManager();
    const auto changed = [&manager] (int index, juce::uint32 bits)
    { return manager.getParameter (index).clearDirty (bits); };
    const auto param = [&manager] (int index) -> Parameter& { return manager.getParameter (index); };

    if (changed (ParamIndex::hpFreq, ChangeBit::changedForEditor))
        showOnKnob (hpFreqKnob, param (ParamIndex::hpFreq));

    const std::pair<int, BetterSlider*> knobs[] = {
        { ParamIndex::lowBandGain, &lowGainKnob },    { ParamIndex::lowBandFreq, &lowFreqKnob },
        { ParamIndex::midBandGain, &midGainKnob },    { ParamIndex::midBandFreq, &midFreqKnob },
        { ParamIndex::highBandGain, &highGainKnob },  { ParamIndex::highBandFreq, &highFreqKnob },
        { ParamIndex::outSatDrive, &outDriveSlider }, { ParamIndex::outGain, &outGainSlider },
    };
    const int bandKnobs = 6;

    // A custom band model changes the bands' ranges and snap lists: the knobs take them anew.
    for (int i = 0; i < bandKnobs; ++i)
    {
        auto& [index, knob] = knobs[i];

        if (changed (index, ChangeBit::rangeChanged | ChangeBit::subRangeChanged))
        {
            knob->attachParameter (knob->parameter, knob->parameterIndex);
            knob->updateText();
            knob->repaint();
        }
    }

    for (auto& [index, knob] : knobs)
        if (changed (index, ChangeBit::changedForEditor))
            showOnKnob (*knob, param (index));

    if (changed (ParamIndex::eqModel, ChangeBit::changedForEditor))
    {
        // The state's custom model names may have changed with the model.
        for (int v = 0; v <= param (ParamIndex::eqModel).getIntMax(); ++v)
            if (eqModelCombo.indexOfItemId (v + 1) >= 0)
                eqModelCombo.changeItemText (v + 1, modelItemText (manager, v));

        selectValue (eqModelCombo, param (ParamIndex::eqModel));
        updateButtonImageSets (*this);
        repaint();
    }

    const std::pair<int, juce::ComboBox*> selectors[] = {
        { ParamIndex::outSatModel, &outStageCombo },
        { ParamIndex::mode, &modeCombo },
        { ParamIndex::quality, &qualityCombo },
    };

    for (auto& [index, combo] : selectors)
        if (changed (index, ChangeBit::changedForEditor))
            selectValue (*combo, param (index));

    if (changed (ParamIndex::eqSat, ChangeBit::changedForEditor))
        eqSatButton.setToggleState (param (ParamIndex::eqSat).getBoolValue(), juce::dontSendNotification);

    const std::tuple<int, juce::Button*, juce::Button*> shapes[] = {
        { ParamIndex::lowBandShape, &lowBellButton, &lowShelfButton },
        { ParamIndex::highBandShape, &highBellButton, &highShelfButton },
    };

    for (auto& [index, bell, shelf] : shapes)
    {
        if (changed (index, ChangeBit::changedForEditor))
        {
            const bool isBell = param (index).getBoolValue();
            bell->setToggleState (isBell, juce::dontSendNotification);
            shelf->setToggleState (!isBell, juce::dontSendNotification);
        }
    }

    const std::pair<int, juce::Button*> switches[] = {
        { ParamIndex::bypass, &bypassButton },         { ParamIndex::autoGain, &autoGainButton },
        { ParamIndex::lowBandBypass, &lowOnButton },   { ParamIndex::midBandBypass, &midOnButton },
        { ParamIndex::highBandBypass, &highOnButton },
    };

    for (auto& [index, button] : switches)
        if (changed (index, ChangeBit::changedForEditor))
            button->setToggleState (param (index).getBoolValue(), juce::dontSendNotification);
}

void KestruneTemplateAudioProcessorEditor::animateGlowsAndLeds()
{
    eqModelGlow = nextGlowLevel (eqSatButton.getToggleState(), eqSatActivity, eqModelGlow);
    outStageGlow = nextGlowLevel (outStageCombo.getSelectedItemIndex() != 0, outputStageActivity, outStageGlow);
    // The glow image grows with the scale; its opacity is taken back by the same factor.
    setGlow (eqModelCombo, eqModelGlow / uiScale);
    setGlow (outStageCombo, outStageGlow / uiScale);

    auto& manager = controller.getManager();
    const bool lowBell = manager.getParameter (ParamIndex::lowBandShape).getBoolValue();
    const bool highBell = manager.getParameter (ParamIndex::highBandShape).getBoolValue();

    lowBellLevel = nextLedLevel (lowBell, lowBellLevel);
    lowShelfLevel = nextLedLevel (!lowBell, lowShelfLevel);
    highBellLevel = nextLedLevel (highBell, highBellLevel);
    highShelfLevel = nextLedLevel (!highBell, highShelfLevel);
    autoGainLevel = nextLedLevel (autoGainButton.getToggleState(), autoGainLevel);
    overloadLevel = nextLedLevel (isOverloaded (outputPeak), overloadLevel);

    setLevel (lowShelfLed, lowShelfLevel);
    setLevel (lowBellLed, lowBellLevel);
    setLevel (highShelfLed, highShelfLevel);
    setLevel (highBellLed, highBellLevel);
    setLevel (autoGainLed, autoGainLevel);
    setLevel (overloadLed, overloadLevel);
}

void KestruneTemplateAudioProcessorEditor::updateTrimButton()
{
    const auto& gain = controller.getManager().getParameter (ParamIndex::outGain);
    const auto trim = trimTextForPeak (outputPeak, gain.getMin(), gain.getMax());
    trimButton.setColour (juce::TextButton::textColourOnId, trim.colour);

    if (trimButton.getButtonText() != trim.text)
    {
        trimButton.setButtonText (trim.text);
        trimButton.repaint();
    }

    const bool sliderForced = bypassButton.getToggleState() || helpOverlay != nullptr || sliderDragActive;
    const bool hover = !sliderForced && isTrimHover (overloadLed.getBounds(), getMouseXYRelative(),
                                                     trimButton.isShowing(), trimButton.getBounds());
    TrimHover state{ trimCountdown, trimBlocked };
    const auto action = stepTrimHover (state, sliderForced, hover);

    if (action == TrimAction::showSlider)
        showOutGainSlider();
    else if (action == TrimAction::showTrimButton)
        showTrimButton();

    trimCountdown = state.countdown;
    trimBlocked = state.blocked;
}

//==============================================================================
// Control handling

void KestruneTemplateAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    KestruneEditor::buttonClicked (button);

    auto& p = kestruneProcessor;
    auto& manager = controller.getManager();
    const bool on = button->getToggleState();
    const auto set = [&p] (int index, bool value) { p.setParameterFromEditor (index, boolToNormalised (value)); };
    const auto toggle = [&] (int index) { set (index, !manager.getParameter (index).getBoolValue()); };

    if (button == &bypassButton)
    {
        if (juce::ModifierKeys::currentModifiers.isAltDown())
            resetToDefaults();
        else
            set (ParamIndex::bypass, on);
    }
    else if (button == &lowBellButton)
        set (ParamIndex::lowBandShape, on);
    else if (button == &lowShelfButton)
        set (ParamIndex::lowBandShape, !on);
    else if (button == &highBellButton)
        set (ParamIndex::highBandShape, on);
    else if (button == &highShelfButton)
        set (ParamIndex::highBandShape, !on);
    else if (button == &eqSatButton)
        set (ParamIndex::eqSat, on);
    else if (button == &modelNextButton || button == &modelPrevButton)
    {
        stepSelector (eqModelCombo, ParamIndex::eqModel, button == &modelNextButton);
        // The model is a priority parameter: the flush applies it at once.
        p.flushEditorChangesToHost();
    }
    else if (button == &outStagePrevButton || button == &outStageNextButton)
        stepSelector (outStageCombo, ParamIndex::outSatModel, button == &outStageNextButton);
    else if (button == &autoGainButton)
        set (ParamIndex::autoGain, on);
    else if (button == &lowOnButton)
        set (ParamIndex::lowBandBypass, on);
    else if (button == &midOnButton)
        set (ParamIndex::midBandBypass, on);
    else if (button == &highOnButton)
        set (ParamIndex::highBandBypass, on);
    else if (button == &lowShelfLed || button == &lowBellLed)
        toggle (ParamIndex::lowBandShape);
    else if (button == &highShelfLed || button == &highBellLed)
        toggle (ParamIndex::highBandShape);
    else if (button == &overloadLed)
        p.sendControl ({});
    else if (button == &trimButton)
        trimOutputGain();
}

void KestruneTemplateAudioProcessorEditor::stepSelector (juce::ComboBox& combo, int parameterIndex, bool next)
{
    const int id = combo.getSelectedId();
    const int n = combo.getNumItems();
    const int value = next ? nextChoice (id, n) : previousChoice (id, n);
    const auto& p = controller.getManager().getParameter (parameterIndex);
    kestruneProcessor.setParameterFromEditor (parameterIndex, p.valueToNormalised (value));
}

void KestruneTemplateAudioProcessorEditor::resetToDefaults()
{
    // One undo step: the controller joins changes made within moments of each other. The host
    // hears of them at the next flush.
    for (const auto& v : resetGroupDefaults (controller.getManager()))
        controller.changeParameter (v.index, v.normalised);

    // The click flipped the button; the bypass itself stays as it was.
    bypassButton.setToggleState (!bypassButton.getToggleState(), juce::dontSendNotification);
}

void KestruneTemplateAudioProcessorEditor::trimOutputGain()
{
    showOutGainSlider();
    TrimHover state;
    blockTrimHover (state);
    trimCountdown = state.countdown;
    trimBlocked = state.blocked;

    const auto& gain = controller.getManager().getParameter (ParamIndex::outGain);

    if (const auto v = trimmedGainDb (outputPeak, gain.getValue(), gain.getMin(), gain.getMax()))
    {
        kestruneProcessor.setParameterFromEditor (ParamIndex::outGain, gain.valueToNormalised (*v));
        // The next peak is measured with the new gain.
        kestruneProcessor.sendControl ({});
    }
}

void KestruneTemplateAudioProcessorEditor::comboBoxChanged (juce::ComboBox* comboBox)
{
    KestruneEditor::comboBoxChanged (comboBox);

    const int id = comboBox->getSelectedId();

    // A selector emptied or cleared selects nothing; that is no value to send.
    if (id <= 0)
        return;

    const std::pair<juce::ComboBox*, int> selectors[] = {
        { &eqModelCombo, ParamIndex::eqModel },
        { &outStageCombo, ParamIndex::outSatModel },
        { &modeCombo, ParamIndex::mode },
        { &qualityCombo, ParamIndex::quality },
    };

    for (auto& [combo, index] : selectors)
    {
        if (comboBox != combo)
            continue;

        const auto& p = controller.getManager().getParameter (index);
        kestruneProcessor.setParameterFromEditor (index, p.valueToNormalised (id - 1));

        if (index == ParamIndex::eqModel)
            kestruneProcessor.flushEditorChangesToHost();

        return;
    }
}

void KestruneTemplateAudioProcessorEditor::actionListenerCallback (const juce::String& message)
{
    KestruneEditor::actionListenerCallback (message);
}

//==============================================================================
// Control states

void KestruneTemplateAudioProcessorEditor::updateControlStates()
{
    auto& manager = controller.getManager();
    ControlStateInputs in;
    in.bypassOn = bypassButton.getToggleState();
    in.hostBypassed = hostBypassed;
    in.monoLayout = monoLayout;
    in.lowBandOff = manager.getParameter (ParamIndex::lowBandBypass).getBoolValue();
    in.midBandOff = manager.getParameter (ParamIndex::midBandBypass).getBoolValue();
    in.highBandOff = manager.getParameter (ParamIndex::highBandBypass).getBoolValue();
    in.quality = manager.getParameter (ParamIndex::quality).getIntValue();
    in.outStageSelectedId = outStageCombo.getSelectedId();
    in.eqSatOn = eqSatButton.getToggleState();
    in.highPassValue = hpFreqKnob.getValue();
    in.remotePeer = kestruneProcessor.hasRemotePeer();
    const auto dim = dimmedGroups (in);

    setDimmed (dim[outputGroup], { &autoGainButton, &outGainSlider, &lowOnButton, &midOnButton, &highOnButton,
                                   &overloadLed, &autoGainLed });
    setDimmed (dim[lowBandGroup], { &lowGainKnob, &lowFreqKnob, &lowBellButton, &lowShelfButton, &lowShelfLed,
                                    &lowBellLed, &lowBandLabel });
    setDimmed (dim[midBandGroup], { &midGainKnob, &midFreqKnob, &midBandLabel });
    setDimmed (dim[highBandGroup], { &highGainKnob, &highFreqKnob, &highBellButton, &highShelfButton, &highShelfLed,
                                     &highBellLed, &highBandLabel });
    setDimmed (dim[modelGroup], { &eqModelCombo, &modelNextButton, &modelPrevButton });
    setDimmed (dim[eqSatGroup], { &eqSatButton });
    setDimmed (dim[driveGroup], { &outDriveSlider });
    setDimmed (dim[highPassGroup], { &hpFreqKnob });
    setDimmed (dim[modeGroup], { &modeCombo });
    setDimmed (dim[outStageGroup], { &outStageCombo, &outStageNextButton, &outStagePrevButton });

    // Only a remote peer dims the quality; nothing here brightens it again.
    if (dim[qualityGroup])
        qualityCombo.setAlpha (dimmedAlpha);

    // Captions last, so they follow their control in the same frame.
    for (auto* caption : controlLabels)
    {
        if (caption->control == nullptr)
            continue;

        caption->setAlpha (caption->control->getAlpha());

        if (caption->isVisible() != caption->control->isVisible())
            caption->setVisible (caption->control->isVisible());
    }
}

//==============================================================================
// The trim button and the output gain slider share one place

void KestruneTemplateAudioProcessorEditor::showOutGainSlider()
{
    removeChildComponent (&trimButton);
    outGainSlider.setVisible (true);
    addChildComponent (outGainSlider, -1);
    trimCountdown = trimHoverFrames;
    trimBlocked = false;
}

void KestruneTemplateAudioProcessorEditor::showTrimButton()
{
    trimButton.setVisible (true);
    addChildComponent (trimButton, -1);
    removeChildComponent (&outGainSlider);
}
