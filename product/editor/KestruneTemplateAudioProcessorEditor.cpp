#include "product/editor/KestruneTemplateAudioProcessorEditor.h"

#include "KestruneArt.h"
#include "framework/lookandfeel/EmbeddedImageStore.h"
#include "framework/typefaces/SharedTypefaces.h"
#include "product/ProductParameterIndex.h"
#include "product/editor/ButtonImageSets.h"
#include "product/editor/ProductEditorFactory.h"

#include <cmath>

namespace
{
// Controls that no parameter drives.
constexpr int unbound = -1;

/** A design length at the UI scale, rounded: floor(v x s + 0.5) in single precision. */
int S (float v, float s) noexcept
{
    return (int) std::floor (v * s + 0.5f);
}

/** A design length at the UI scale, truncated toward zero. */
int T (float v, float s) noexcept
{
    return (int) (v * s);
}

const juce::Colour captionColour = juce::Colours::white.withMultipliedBrightness (0.95f);

juce::Image backgroundImage (int model, float uiScale)
{
    struct Art
    {
        const char* data;
        int size;
    };

    // Models in the order of their parameter values: American, British, German, Soviet.
    static const Art at100[] = { { KestruneArt::backgroundAmerican100_png, KestruneArt::backgroundAmerican100_pngSize },
                                 { KestruneArt::backgroundBritish100_png, KestruneArt::backgroundBritish100_pngSize },
                                 { KestruneArt::backgroundGerman100_png, KestruneArt::backgroundGerman100_pngSize },
                                 { KestruneArt::backgroundSoviet100_png, KestruneArt::backgroundSoviet100_pngSize } };
    static const Art at125[] = { { KestruneArt::backgroundAmerican125_png, KestruneArt::backgroundAmerican125_pngSize },
                                 { KestruneArt::backgroundBritish125_png, KestruneArt::backgroundBritish125_pngSize },
                                 { KestruneArt::backgroundGerman125_png, KestruneArt::backgroundGerman125_pngSize },
                                 { KestruneArt::backgroundSoviet125_png, KestruneArt::backgroundSoviet125_pngSize } };
    static const Art at150[] = { { KestruneArt::backgroundAmerican150_png, KestruneArt::backgroundAmerican150_pngSize },
                                 { KestruneArt::backgroundBritish150_png, KestruneArt::backgroundBritish150_pngSize },
                                 { KestruneArt::backgroundGerman150_png, KestruneArt::backgroundGerman150_pngSize },
                                 { KestruneArt::backgroundSoviet150_png, KestruneArt::backgroundSoviet150_pngSize } };

    if (model < 0 || model > 3)
        return {};

    const Art* set = uiScale == 1.25f ? at125 : (uiScale == 1.5f ? at150 : at100);
    return EmbeddedImageStore::get (set[model].data, set[model].size);
}
} // namespace

KestruneTemplateAudioProcessorEditor::KestruneTemplateAudioProcessorEditor (KestruneAudioProcessor& p)
    : KestruneEditor (p),
      lowBandLabel (ParamIndex::lowBandFreq, ParamIndex::lowBandGain, controller, lowFreqKnob, lowGainKnob),
      midBandLabel (ParamIndex::midBandFreq, ParamIndex::midBandGain, controller, midFreqKnob, midGainKnob),
      highBandLabel (ParamIndex::highBandFreq, ParamIndex::highBandGain, controller, highFreqKnob, highGainKnob)
{
    contentWidth = 715;
    contentHeight = 195;

    // The LEDs go first, under every other product control.
    overloadLed.colourRow = 1;
    for (auto* led : { &lowShelfLed, &lowBellLed, &highShelfLed, &highBellLed, &overloadLed, &autoGainLed })
        addAndMakeVisible (led);

    for (auto [label, text] :
         { std::pair (&lowBandLabel, "LOW"), std::pair (&midBandLabel, "MID"), std::pair (&highBandLabel, "HIGH") })
    {
        label->setLookAndFeel (&nakedButtonLookAndFeel);
        label->setInterceptsMouseClicks (true, false);
        label->setText (text, juce::dontSendNotification);
        addAndMakeVisible (label);
    }

    const auto rotary = juce::Slider::RotaryVerticalDrag;
    const auto bar = juce::Slider::LinearBarVertical;
    setUpSlider (hpFreqKnob, "HP FREQ", smallSliderLookAndFeel, rotary, ParamIndex::hpFreq);
    setUpSlider (lowGainKnob, "GAIN", customLookAndFeel, rotary, ParamIndex::lowBandGain);
    setUpSlider (lowFreqKnob, "FREQ", customLookAndFeel, rotary, ParamIndex::lowBandFreq);
    setUpSlider (midGainKnob, "GAIN", customLookAndFeel, rotary, ParamIndex::midBandGain);
    setUpSlider (midFreqKnob, "FREQ", customLookAndFeel, rotary, ParamIndex::midBandFreq);
    setUpSlider (highGainKnob, "GAIN", customLookAndFeel, rotary, ParamIndex::highBandGain);
    setUpSlider (highFreqKnob, "FREQ", customLookAndFeel, rotary, ParamIndex::highBandFreq);
    setUpSlider (outDriveSlider, "CALIBRATE", customLookAndFeel, bar, ParamIndex::outSatDrive);
    setUpSlider (outGainSlider, "OUT GAIN", customLookAndFeel, bar, ParamIndex::outGain);

    auto& manager = controller.getManager();
    const auto& models = manager.getParameter (ParamIndex::eqModel);
    for (int v = models.getIntMin(); v <= models.getIntMax(); ++v)
        eqModelCombo.addItem (modelItemText (manager, v), v + 1);
    setUpSelector (eqModelCombo, customLookAndFeel, ParamIndex::eqModel);

    outStageCombo.setName ("OUT STAGE");
    addPlainItems (outStageCombo, ParamIndex::outSatModel);
    setUpSelector (outStageCombo, customLookAndFeel, ParamIndex::outSatModel);
    addPlainItems (modeCombo, ParamIndex::mode);
    setUpSelector (modeCombo, toolbarLookAndFeel, ParamIndex::mode);
    addPlainItems (qualityCombo, ParamIndex::quality);
    setUpSelector (qualityCombo, toolbarLookAndFeel, ParamIndex::quality);

    // The trim button takes outGainSlider's place only while the mouse rests on the overload LED.
    trimButton.setLookAndFeel (&custom3LookAndFeel);
    trimButton.setWantsKeyboardFocus (false);
    trimButton.setMouseClickGrabsKeyboardFocus (false);
    trimButton.setButtonText ("no audio");
    trimButton.setBufferedToImage (true);
    trimButton.addListener (this);

    setUpImageButton (lowBellButton, true, ParamIndex::lowBandShape);
    setUpImageButton (highBellButton, true, ParamIndex::highBandShape);
    setUpImageButton (lowShelfButton, true, unbound);
    setUpImageButton (highShelfButton, true, unbound);
    setUpImageButton (eqSatButton, true, ParamIndex::eqSat);
    setUpImageButton (modelNextButton, false, unbound);
    setUpImageButton (modelPrevButton, false, unbound);
    setUpImageButton (outStagePrevButton, false, unbound);
    setUpImageButton (outStageNextButton, false, unbound);
    setUpImageButton (bypassButton, true, ParamIndex::bypass);
    setUpImageButton (autoGainButton, true, ParamIndex::autoGain);
    setUpImageButton (lowOnButton, true, ParamIndex::lowBandBypass);
    setUpImageButton (midOnButton, true, ParamIndex::midBandBypass);
    setUpImageButton (highOnButton, true, ParamIndex::highBandBypass);

    // A click on a shape LED toggles the band's shape; the overload LED resets the peak.
    for (auto* led : { &lowShelfLed, &lowBellLed, &highBellLed, &highShelfLed, &overloadLed })
        led->addListener (this);

    createCaptions();
    updateButtonImageSets (*this);

    lowShelfLevel = lowBellLevel = highShelfLevel = highBellLevel = overloadLevel = autoGainLevel = 0.0f;
    eqModelGlow = outStageGlow = 0.0f;
    trimCountdown = 3;
    trimBlocked = false;

    setUIScale (uiScale);
    frameUpdate();
}

// Members go in reverse: the controls, then the captions (the array deletes them from the last,
// each out of the array first), then the look-and-feels, then the base.
KestruneTemplateAudioProcessorEditor::~KestruneTemplateAudioProcessorEditor() = default;

juce::String KestruneTemplateAudioProcessorEditor::modelItemText (ParamManager& manager, int v)
{
    const auto choice = manager.getParameter (ParamIndex::eqModel).valueToText ((double) v);
    const auto name = manager.getStringProperty ("CUSTOM_MODEL_" + choice + "_NAME");
    const auto expression = manager.getStringProperty ("CUSTOM_MODEL_" + choice + "_EXPRESSION");

    return (name.isNotEmpty() ? name : choice) + (expression.isNotEmpty() ? "*" : "");
}

void KestruneTemplateAudioProcessorEditor::setUpSlider (BetterSlider& slider, const juce::String& name,
                                                        juce::LookAndFeel& look, juce::Slider::SliderStyle style,
                                                        int parameterIndex)
{
    slider.setName (name);
    slider.setLookAndFeel (&look);
    slider.setSliderStyle (style);
    slider.addListener (this);

    auto& parameter = controller.getManager().getParameter (parameterIndex);
    slider.attachParameter (&parameter, parameterIndex);

    if (style == juce::Slider::RotaryVerticalDrag)
    {
        slider.addAndMakeVisible (slider.ruler);
        slider.ruler.tickIntervals = parameterIndex == ParamIndex::hpFreq ? 36 : 42;

        // The gain knobs mark their centre (0 dB).
        if (parameterIndex == ParamIndex::lowBandGain || parameterIndex == ParamIndex::midBandGain ||
            parameterIndex == ParamIndex::highBandGain)
            slider.ruler.markValue = parameter.valueToNormalised (parameter.getRangeDefault());

        slider.ruler.repaint();
    }

    addAndMakeVisible (slider);
    registeredSliders.add (&slider);
    addParameterControl (&slider, parameterIndex);
}

void KestruneTemplateAudioProcessorEditor::addPlainItems (juce::ComboBox& combo, int parameterIndex)
{
    const auto& parameter = controller.getManager().getParameter (parameterIndex);
    for (int v = parameter.getIntMin(); v <= parameter.getIntMax(); ++v)
        combo.addItem (parameter.valueToText ((double) v), v + 1);
}

void KestruneTemplateAudioProcessorEditor::setUpSelector (juce::ComboBox& combo, juce::LookAndFeel& look,
                                                          int parameterIndex)
{
    combo.setLookAndFeel (&look);
    combo.setWantsKeyboardFocus (false);
    combo.setMouseClickGrabsKeyboardFocus (false);
    combo.setJustificationType (juce::Justification::centred);
    combo.addListener (this);
    combo.setBufferedToImage (true);
    addAndMakeVisible (combo);
    addParameterControl (&combo, parameterIndex);
}

void KestruneTemplateAudioProcessorEditor::setUpImageButton (juce::ImageButton& button, bool togglesOnClick,
                                                             int parameterIndex)
{
    button.setWantsKeyboardFocus (false);
    button.setClickingTogglesState (togglesOnClick);
    button.addListener (this);
    button.setBufferedToImage (true);
    addAndMakeVisible (button);

    if (parameterIndex != unbound)
        addParameterControl (&button, parameterIndex);
}

void KestruneTemplateAudioProcessorEditor::createCaptions()
{
    // Every named child gets a caption; captions themselves have no name, so the walk ends.
    for (int i = 0; i < getNumChildComponents(); ++i)
    {
        auto* child = getChildComponent (i);
        if (child->getName().isEmpty())
            continue;

        auto* caption = new ControlLabel();
        caption->control = child;
        caption->setText (child->getName(), juce::dontSendNotification);
        caption->setBufferedToImage (true);
        caption->setInterceptsMouseClicks (false, false);
        caption->setJustificationType (juce::Justification::centred);
        caption->setLookAndFeel (&nakedButtonLookAndFeel);
        caption->setFont (getSemiBoldFont ((float) S (13.0f, uiScale)));
        caption->setColour (juce::Label::textColourId, captionColour);
        addAndMakeVisible (caption);
        controlLabels.add (caption);
    }
}

//==============================================================================
void KestruneTemplateAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);

    const int model = controller.getManager().getParameter (ParamIndex::eqModel).getIntValue();
    const auto image = backgroundImage (model, uiScale);

    if (image.isValid() && !g.getClipBounds().isEmpty())
        g.drawImageTransformed (image, juce::AffineTransform::translation (0.0f, (float) toolbarHeight));
}

void KestruneTemplateAudioProcessorEditor::resized()
{
    KestruneEditor::resized();

    const float s = uiScale;
    const auto place = [this, s] (juce::Component& c, int x, int y, int w, int h)
    { c.setBounds (S ((float) x, s), S ((float) y, s) + toolbarHeight, S ((float) w, s), S ((float) h, s)); };

    place (lowBandLabel, 165, 12, 60, 24);
    place (midBandLabel, 339, 66, 60, 24);
    place (highBandLabel, 508, 12, 60, 24);
    place (hpFreqKnob, 20, 109, 50, 72);
    place (lowGainKnob, 192, 35, 70, 90);
    place (lowFreqKnob, 108, 35, 70, 90);
    place (midGainKnob, 364, 89, 70, 90);
    place (midFreqKnob, 280, 89, 70, 90);
    place (highGainKnob, 537, 35, 70, 90);
    place (highFreqKnob, 453, 35, 70, 90);
    place (outDriveSlider, 641, 91, 54, 21);
    place (outGainSlider, 641, 139, 54, 21);
    place (eqModelCombo, 316, 14, 84, 20);
    place (outStageCombo, 641, 25, 54, 21);
    place (lowBellButton, 142, 149, 27, 20);
    place (highBellButton, 544, 149, 27, 20);
    place (lowShelfButton, 114, 149, 27, 20);
    place (highShelfButton, 572, 149, 27, 20);
    place (eqSatButton, 320, 38, 76, 20);
    place (modelNextButton, 399, 14, 22, 20);
    place (modelPrevButton, 295, 14, 22, 20);
    place (outStageNextButton, 668, 49, 27, 20);
    place (outStagePrevButton, 642, 49, 27, 20);
    place (autoGainButton, 642, 163, 55, 20);
    place (lowOnButton, 173, 107, 23, 15);
    place (midOnButton, 345, 161, 23, 15);
    place (highOnButton, 518, 107, 23, 15);
    place (lowShelfLed, 116, 126, 23, 23);
    place (lowBellLed, 144, 126, 23, 23);
    place (highBellLed, 546, 126, 23, 23);
    place (highShelfLed, 574, 126, 23, 23);
    place (overloadLed, 691, 137, 23, 23);
    place (autoGainLed, 691, 160, 23, 23);

    // The toolbar strip, right to left from the help button, without the toolbar offset.
    bypassButton.setBounds (helpButton.getX() - S (64, s), S (4, s), S (55, s), S (23, s));
    modeCombo.setBounds (bypassButton.getX() - S (68, s), S (3, s), S (55, s), S (22, s));
    qualityCombo.setBounds (modeCombo.getX() - S (56, s), S (3, s), S (55, s), S (22, s));

    // The two take turns in one place, whichever is a child now.
    trimButton.setBounds (outGainSlider.getBounds());

    const bool readOnly = false;
    const int boxHeight = S (21, s), knobBoxWidth = S (56, s);
    hpFreqKnob.setTextBoxStyle (juce::Slider::TextBoxBelow, readOnly, S (50, s), boxHeight);
    for (auto* knob : { &lowGainKnob, &lowFreqKnob, &midGainKnob, &midFreqKnob, &highGainKnob, &highFreqKnob })
        knob->setTextBoxStyle (juce::Slider::TextBoxBelow, readOnly, knobBoxWidth, boxHeight);
    outDriveSlider.setTextBoxStyle (juce::Slider::TextBoxAbove, readOnly, knobBoxWidth, boxHeight);
    outGainSlider.setTextBoxStyle (juce::Slider::TextBoxBelow, readOnly, knobBoxWidth, boxHeight);

    // A caption is a box above its control, overhanging it on both sides.
    const int d = T (10.5f, s);
    const auto captionFont = getSemiBoldFont ((float) S (12.5f, s));
    for (auto* caption : controlLabels)
    {
        const auto c = caption->control->getBounds();
        caption->setBounds (c.getX() - d, c.getY() + T (-21.5f, s), juce::jmax (0, c.getWidth() + 2 * d),
                            juce::jmax (0, T (20.5f, s)));
        caption->setFont (captionFont);
    }
}

//==============================================================================
void KestruneTemplateAudioProcessorEditor::setUIScale (float requestedScale)
{
    int width = 715, height = 223;

    if (requestedScale == 1.25f)
        uiScale = 1.25f, toolbarHeight = 35, width = 894, height = 279;
    else if (requestedScale == 1.5f)
        uiScale = 1.5f, toolbarHeight = 42, width = 1073, height = 335;
    else
        uiScale = 1.0f, toolbarHeight = 28;

    applyUIScale();

    if (getWidth() != width || getHeight() != height)
        setBounds (getX(), getY(), width, height);

    controller.setSharedSetting ("ui_scale", "scale", juce::String::formatted ("%.*f", 2, (double) uiScale));
    scaleOverlays();
}

void KestruneTemplateAudioProcessorEditor::applyUIScale()
{
    KestruneEditor::applyUIScale();
    updateButtonImageSets (*this);

    const float s = uiScale;
    for (kestrune::ScalableLookAndFeel* look : { static_cast<kestrune::ScalableLookAndFeel*> (&customLookAndFeel),
                                                 static_cast<kestrune::ScalableLookAndFeel*> (&smallSliderLookAndFeel),
                                                 static_cast<kestrune::ScalableLookAndFeel*> (&nakedButtonLookAndFeel),
                                                 static_cast<kestrune::ScalableLookAndFeel*> (&custom3LookAndFeel) })
        look->scale = s;

    const auto bandFont = getSemiBoldFont ((float) S (18.0f, s));
    for (auto* label : { &lowBandLabel, &midBandLabel, &highBandLabel })
        label->setFont (bandFont);

    for (auto* led : { &autoGainLed, &lowShelfLed, &lowBellLed, &highBellLed, &highShelfLed, &overloadLed })
    {
        if (led->scale != s)
        {
            led->scale = s;
            led->resized();
            led->repaint();
        }
    }
}

juce::AudioProcessorEditor* createProductEditor (KestruneAudioProcessor& processor)
{
    return new KestruneTemplateAudioProcessorEditor (processor);
}
