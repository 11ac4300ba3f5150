#pragma once

#include "framework/editor/KestruneEditor.h"
#include "framework/widgets/LEDComponent.h"
#include "product/editor/ControlBinding.h"
#include "product/editor/ControlLabel.h"
#include "product/editor/DragLabel.h"
#include "product/editor/GlowingComboBox.h"
#include "product/editor/LookAndFeelCustom.h"
#include "product/editor/LookAndFeelCustom3.h"
#include "product/editor/LookAndFeelNakedButton.h"
#include "product/editor/LookAndFeelSmallSlider.h"
#include "product/editor/ProductControlTable.h"

#include <utility>
#include <vector>

namespace kestrune
{
/**
    The equaliser's editor: seven knobs, two bar sliders, four selectors, fourteen image buttons,
    six LEDs, the trim text button, three band labels that drag frequency and gain together and
    the captions of the named controls, over a background in the colour of the current EQ model.
    The design is 715 x 195 under the toolbar, shown at the UI scales 1, 1.25 and 1.5.

    Every control but the trim button has a row in ProductControlTable, and construction, layout,
    captions, images, help regions and dimming each loop over those rows. Controls follow their
    parameters only in frameUpdate, through the parameter change words and their bindings; they
    report to the base's listeners (knobs) or to buttonClicked and comboBoxChanged. Members are
    declared in the order they are built; every control goes after the look-and-feel it uses, so
    it is destroyed first. Message thread only.
*/
class KestruneTemplateAudioProcessorEditor : public KestruneEditor
{
public:
    explicit KestruneTemplateAudioProcessorEditor (KestruneAudioProcessor& processor);
    ~KestruneTemplateAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void frameUpdate() override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* comboBox) override;
    void actionListenerCallback (const juce::String& message) override;
    void setUIScale (float requestedScale) override;
    void applyUIScale() override;
    void updateControlStates() override;
    /** The toolbar's regions, then the product's 22 (ProductHelpRegions.cpp). */
    void registerHelpRegions (DynamicHelpOverlay* overlay) override;

    /** The text of the EQ model selector's item for model index v: the custom name from the
        state when set, else the model's own name, with "*" when the state holds an expression. */
    static juce::String modelItemText (ParamManager& manager, int v);

    /** The four product look-and-feels (the fifth, LookAndFeelCustom2, only serves as a base). */
    LookAndFeelCustom customLookAndFeel;
    LookAndFeelSmallSlider smallSliderLookAndFeel;
    LookAndFeelNakedButton nakedButtonLookAndFeel;
    LookAndFeelCustom3 custom3LookAndFeel;

    /** Data items 0 to 4 as the last frame received them. */
    bool monoLayout = false;
    bool hostBypassed = false;
    double outputPeak = 0.0;
    double outputStageActivity = 0.0;
    double eqSatActivity = 0.0;

    /** The captions, in child order; deleted after the controls they caption. */
    juce::OwnedArray<ControlLabel> controlLabels;

    DragLabel lowBandLabel, midBandLabel, highBandLabel;

    BetterSlider hpFreqKnob{ {} }, lowGainKnob{ {} }, lowFreqKnob{ {} }, midGainKnob{ {} }, midFreqKnob{ {} },
        highGainKnob{ {} }, highFreqKnob{ {} }, outDriveSlider{ {} }, outGainSlider{ {} };

    GlowingComboBox eqModelCombo, outStageCombo;
    juce::ComboBox modeCombo, qualityCombo;

    /** Shown in place of outGainSlider while the mouse rests on the overload LED. */
    juce::TextButton trimButton;

    juce::ImageButton lowBellButton, highBellButton, lowShelfButton, highShelfButton, eqSatButton, modelNextButton,
        modelPrevButton, outStagePrevButton, outStageNextButton, bypassButton, autoGainButton, lowOnButton, midOnButton,
        highOnButton;

    LEDComponent lowShelfLed, lowBellLed, highShelfLed, highBellLed, overloadLed, autoGainLed;

    float lowShelfLevel = 0.0f, lowBellLevel = 0.0f, highShelfLevel = 0.0f, highBellLevel = 0.0f, overloadLevel = 0.0f,
          autoGainLevel = 0.0f;
    float eqModelGlow = 0.0f, outStageGlow = 0.0f;

    /** Frames of hover left before the trim button replaces outGainSlider. */
    int trimCountdown = 3;
    /** Set by a trim click: the trim button stays away until the mouse leaves. */
    bool trimBlocked = false;

protected:
    /** Puts outGainSlider back in place of the trim button (and resets the hover count). */
    void showOutGainSlider();
    void showTrimButton();

    // Frame update and control handling (KestruneTemplateAudioProcessorEditorFrame.cpp)
    void mirrorParameters();
    void animateGlowsAndLeds();
    void updateTrimButton();
    void stepSelector (juce::ComboBox& combo, int parameterIndex, bool next);
    void resetToDefaults();
    void trimOutputGain();

private:
    /** The controls of one parameter that show its value, in table order. */
    struct ParameterFollowers
    {
        int parameterIndex;
        bool followsRange;
        std::vector<ControlBinding> controls;
    };

    using Row = ProductControlTable::Row;

    // Construction of one control of the table, by its kind
    void setUp (LEDComponent& led, const Row& row);
    void setUp (DragLabel& label, const Row& row);
    void setUp (BetterSlider& slider, const Row& row);
    void setUp (juce::ComboBox& combo, const Row& row);
    void setUp (juce::ImageButton& button, const Row& row);
    /** The frame shows the binding's parameter on its control from now on. */
    void follow (const ControlBinding& binding, bool followsRange);
    void createCaption (juce::Component& control);
    juce::LookAndFeel* lookAndFeelFor (ProductControlTable::Look look);
    /** A selector's item text for value v: the model selector's carries the custom names. */
    juce::String itemText (int parameterIndex, int v);

    const Row* findRow (const juce::Component* control);
    const ControlBinding* findBinding (const juce::Component* control) const;
    /** The selector that shows the parameter (the arrows step it). */
    const ControlBinding* findSelector (int parameterIndex) const;
    /** A user's click or selection goes to the control's parameter. */
    void sendEdit (const ControlBinding& binding);

    /** One per bound control, in table order; the frame's mirroring reads them by parameter. */
    std::vector<ControlBinding> bindings;
    std::vector<ParameterFollowers> followers;
    /** The controls that dim with a group, in table order. */
    std::vector<std::pair<juce::Component*, ProductEditorRules::DimGroup>> dimmable;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestruneTemplateAudioProcessorEditor)
};
} // namespace kestrune
