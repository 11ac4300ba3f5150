// The product editor's frame update, control handling and control states.

#include "product/editor/KestruneTemplateAudioProcessorEditor.h"

#include "product/ProductDataItem.h"
#include "product/ProductParameterIndex.h"
#include "product/editor/ButtonImageSets.h"
#include "product/editor/ProductEditorRules.h"

namespace kestrune
{
using namespace ProductEditorRules;

namespace
{
/** The action of the expression-error banner; the base ignores it, so the banner stays. */
const char* const expressionErrorAction = "Data_GUI_ExpressionError";

// A level is kept exact; a repaint comes only with a change that shows, so a fade's tail or an
// activity that hardly moves costs no paint.
void setLevel (LEDComponent& led, float level)
{
    const auto shown = LEDComponent::drawnAlpha (led.level);
    led.level = level;

    if (LEDComponent::drawnAlpha (level) != shown)
        led.repaint();
}

void setGlow (GlowingComboBox& combo, float glow)
{
    const auto shown = GlowingComboBox::drawnAlpha (combo.glowLevel);
    combo.glowLevel = glow;

    if (GlowingComboBox::drawnAlpha (glow) != shown)
        combo.repaint();
}
} // namespace

//==============================================================================
// The frame

void KestruneTemplateAudioProcessorEditor::frameUpdate()
{
    // Before the knobs take their values: a model change applied here moves the bands'
    // positions, which this frame must show.
    framePendingChanges();

    DataInterface& data = kestruneProcessor;
    data.receiveReplies();

    // Each error text is handed out once; the banner stays until the user closes it.
    if (data.isDataItemChanged (expressionErrorItem))
        showInfoBanner (juce::Colours::red, data.getDataItem (expressionErrorItem).toString(), expressionErrorAction, 0,
                        false);

    if (data.isDataItemChanged (monoLayoutItem))
        monoLayout = (bool) data.getDataItem (monoLayoutItem);
    if (data.isDataItemChanged (hostBypassItem))
        hostBypassed = (bool) data.getDataItem (hostBypassItem);
    if (data.isDataItemChanged (outputPeakItem))
        outputPeak = (double) data.getDataItem (outputPeakItem);
    if (data.isDataItemChanged (outputStageLevelItem))
        outputStageActivity = (double) data.getDataItem (outputStageLevelItem);
    if (data.isDataItemChanged (eqSatLevelItem))
        eqSatActivity = (double) data.getDataItem (eqSatLevelItem);

    mirrorParameters();
    animateGlowsAndLeds();
    updateTrimButton();

    // Items 3 and 4 only while their glow can show; item 5 not while a banner covers the toolbar.
    data.requestDataItem (monoLayoutItem);
    data.requestDataItem (hostBypassItem);
    data.requestDataItem (outputPeakItem);
    if (eqSatButton.getToggleState())
        data.requestDataItem (eqSatLevelItem);
    if (outStageCombo.getSelectedItemIndex() != 0)
        data.requestDataItem (outputStageLevelItem);
    if (getInfoBanner() == nullptr)
        data.requestDataItem (expressionErrorItem);

    KestruneEditor::frameUpdate();
}

void KestruneTemplateAudioProcessorEditor::mirrorParameters()
{
    auto& manager = controller.getManager();

    for (const auto& follower : followers)
    {
        auto& parameter = manager.getParameter (follower.parameterIndex);

        // A custom band model changes the bands' ranges and snap lists: the knobs take them anew.
        if (follower.followsRange && parameter.clearDirty (ChangeBit::rangeChanged | ChangeBit::subRangeChanged))
            for (const auto& binding : follower.controls)
                binding.followRange();

        if (!parameter.clearDirty (ChangeBit::changedForEditor))
            continue;

        // The state's custom model names may have changed with the model.
        const bool model = follower.parameterIndex == ParamIndex::eqModel;
        if (model)
            for (int v = 0; v <= parameter.getIntMax(); ++v)
                if (eqModelCombo.indexOfItemId (v + 1) >= 0)
                    eqModelCombo.changeItemText (v + 1, modelItemText (manager, v));

        for (const auto& binding : follower.controls)
            binding.show (parameter);

        // The buttons' skins and the background follow the model.
        if (model)
        {
            updateButtonImageSets (*this);
            repaint();
        }
    }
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

    if (button == &trimButton)
        trimOutputGain();
    else if (button == &bypassButton && juce::ModifierKeys::currentModifiers.isAltDown())
        resetToDefaults();
    else if (const auto* binding = findBinding (button))
        sendEdit (*binding);
    else if (const auto* row = findRow (button); row != nullptr && row->resetsPeak)
        kestruneProcessor.sendControl ({});
}

void KestruneTemplateAudioProcessorEditor::sendEdit (const ControlBinding& binding)
{
    using Kind = ControlBinding::Kind;
    const int index = binding.parameterIndex;
    const auto& parameter = controller.getManager().getParameter (index);

    if (binding.kind == Kind::stepNext || binding.kind == Kind::stepPrevious)
    {
        if (const auto* selector = findSelector (index))
            stepSelector (static_cast<juce::ComboBox&> (selector->control), index, binding.kind == Kind::stepNext);
    }
    else if (const auto value = binding.editedValue (parameter))
        kestruneProcessor.setParameterFromEditor (index, *value);
    else
        return;

    // A priority parameter (the model) is applied at once by the flush.
    if ((parameter.getFlags() & ParameterFlag::priority) != 0)
        kestruneProcessor.flushEditorChangesToHost();
}

const ControlBinding* KestruneTemplateAudioProcessorEditor::findBinding (const juce::Component* c) const
{
    for (const auto& binding : bindings)
        if (&binding.control == c)
            return &binding;

    return nullptr;
}

const ControlBinding* KestruneTemplateAudioProcessorEditor::findSelector (int parameterIndex) const
{
    for (const auto& binding : bindings)
        if (binding.kind == ControlBinding::Kind::choice && binding.parameterIndex == parameterIndex)
            return &binding;

    return nullptr;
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

    // A selector emptied or cleared selects nothing; the binding has no value to send then.
    if (const auto* binding = findBinding (comboBox))
        sendEdit (*binding);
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

    // setAlpha repaints only when the alpha changes.
    for (const auto& [control, group] : dimmable)
    {
        // Only a remote peer dims the quality; nothing here brightens it again.
        if (group == qualityGroup && !dim[group])
            continue;

        control->setAlpha (dim[group] ? dimmedAlpha : 1.0f);
    }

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
} // namespace kestrune
