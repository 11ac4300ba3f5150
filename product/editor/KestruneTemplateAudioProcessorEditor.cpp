/*
 * Builds, lays out and rescales the equaliser's window. The constructor sets up the control of
 * each table row, binds it to its parameter, adds the captions on top, then runs setUIScale and
 * one frameUpdate. setUIScale settles the scale and window size and calls applyUIScale for looks,
 * button images and fonts; a change of size then makes JUCE call resized, which places the
 * controls from uiScale and toolbarHeight. Both values must therefore be set before the window's
 * bounds. paint lays the current model's background beneath the controls.
 */
#include "product/editor/KestruneTemplateAudioProcessorEditor.h"

#include "KestruneArt.h"
#include "framework/lookandfeel/EmbeddedImageStore.h"
#include "framework/typefaces/SharedTypefaces.h"
#include "product/ProductParameterIndex.h"
#include "product/editor/ButtonImageSets.h"
#include "product/editor/ProductEditorFactory.h"

#include <algorithm>
#include <variant>

namespace kestrune
{
namespace
{
using namespace ProductControlTable;
using kestrune::scaledLength;

/** A design length at the UI scale, truncated toward zero (the captions' offsets). */
int truncatedLength (float v, float s) noexcept
{
    // The cast drops the fraction for negative lengths too: -21.5 at scale 1.25 is -26.875 and
    // gives -26, where rounding would give -27.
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

    // An index outside the four models would read past the arrays; the null image returned instead
    // leaves paint with its plain black fill.
    if (model < 0 || model > 3)
        return {};

    // Exact comparison is enough, since setUIScale stores nothing but 1, 1.25 or 1.5.
    const Art* set = uiScale == 1.25f ? at125 : (uiScale == 1.5f ? at150 : at100);
    return EmbeddedImageStore::get (set[model].data, set[model].size);
}
} // namespace

// The band labels are declared before the knobs, so the knobs passed here are not yet constructed.
// That works because DragLabel's constructor only keeps their addresses; it must not call them.
KestruneTemplateAudioProcessorEditor::KestruneTemplateAudioProcessorEditor (KestruneAudioProcessor& p)
    : KestruneEditor (p),
      lowBandLabel (ParamIndex::lowBandFreq, ParamIndex::lowBandGain, controller, lowFreqKnob, lowGainKnob),
      midBandLabel (ParamIndex::midBandFreq, ParamIndex::midBandGain, controller, midFreqKnob, midGainKnob),
      highBandLabel (ParamIndex::highBandFreq, ParamIndex::highBandGain, controller, highFreqKnob, highGainKnob)
{
    contentWidth = 715;
    contentHeight = 195;

    // In table order, which is the child order: the LEDs under every other control.
    for (const auto& row : rows())
    {
        auto& c = control (*this, row);
        // The row holds a pointer to a member of this editor, and that member's type picks the
        // setUp overload. A GlowingComboBox has no overload of its own and goes to the
        // juce::ComboBox one.
        std::visit ([this, &row] (auto member) { setUp (this->*member, row); }, row.member);

        if (row.dimmedWith.has_value())
            dimmable.push_back ({ &c, *row.dimmedWith });

        if (row.binding == ControlBinding::Kind::none)
            continue;

        // This may move the earlier bindings to new storage, so no pointer or reference to an
        // element may be kept while the loop runs. follow takes a copy for that reason.
        bindings.emplace_back (c, row.binding, row.parameter);

        if (ControlBinding::showsValue (row.binding))
            follow (bindings.back(), row.slider.followsRange);

        if (ControlBinding::tellsHost (row.binding))
            addParameterControl (&c, row.parameter);
    }

    // The trim button takes outGainSlider's place only while the mouse rests on the overload LED.
    trimButton.setLookAndFeel (&custom3LookAndFeel);
    // Having no row, the trim button gets by hand what the setUp overloads do for the others. This
    // block does not make it a child.
    trimButton.setWantsKeyboardFocus (false);
    trimButton.setMouseClickGrabsKeyboardFocus (false);
    trimButton.setButtonText ("no audio");
    trimButton.setBufferedToImage (true);
    trimButton.addListener (this);

    // Captions above every other control, in child order.
    for (const auto& row : rows())
        if (row.caption != nullptr)
            createCaption (control (*this, row));

    updateButtonImageSets (*this);

    lowShelfLevel = lowBellLevel = highShelfLevel = highBellLevel = overloadLevel = autoGainLevel = 0.0f;
    eqModelGlow = outStageGlow = 0.0f;
    trimCountdown = 3;
    trimBlocked = false;

    // This has to come after the loops above, because it sets fonts, images and bounds on the
    // controls and captions they made. Called from a constructor, both virtual functions run this
    // class's versions, even in a derived editor.
    setUIScale (uiScale);
    frameUpdate();
}

// Members go in reverse: the controls, then the captions (the array deletes them from the last,
// each out of the array first), then the look-and-feels, then the base.
KestruneTemplateAudioProcessorEditor::~KestruneTemplateAudioProcessorEditor() = default;

juce::String KestruneTemplateAudioProcessorEditor::modelItemText (ParamManager& manager, int v)
{
    // The property keys are built from the parameter's own text for v, so changing those texts
    // would leave names already stored in a state unfound. A choice "A" with the custom name "B"
    // and an expression shows as "B*"; without a name it shows as "A*".
    const auto choice = manager.getParameter (ParamIndex::eqModel).valueToText ((double) v);
    const auto name = manager.getStringProperty ("CUSTOM_MODEL_" + choice + "_NAME");
    const auto expression = manager.getStringProperty ("CUSTOM_MODEL_" + choice + "_EXPRESSION");

    return (name.isNotEmpty() ? name : choice) + (expression.isNotEmpty() ? "*" : "");
}

juce::String KestruneTemplateAudioProcessorEditor::itemText (int parameterIndex, int v)
{
    auto& manager = controller.getManager();

    if (parameterIndex == ParamIndex::eqModel)
        return modelItemText (manager, v);

    return manager.getParameter (parameterIndex).valueToText ((double) v);
}

juce::LookAndFeel* KestruneTemplateAudioProcessorEditor::lookAndFeelFor (Look look)
{
    switch (look)
    {
        case Look::custom:
            return &customLookAndFeel;
        case Look::smallSlider:
            return &smallSliderLookAndFeel;
        case Look::nakedButton:
            return &nakedButtonLookAndFeel;
        case Look::toolbar:
            return &toolbarLookAndFeel;
        case Look::none:
            break;
    }

    // Look::none ends here; with a null look-and-feel a JUCE component uses the one of its parent.
    return nullptr;
}

void KestruneTemplateAudioProcessorEditor::setUp (LEDComponent& led, const Row& row)
{
    led.colourRow = row.colourRow;
    addAndMakeVisible (led);

    // A click on a shape LED toggles the band's shape; the overload LED resets the peak.
    if (row.binding != ControlBinding::Kind::none || row.resetsPeak)
        led.addListener (this);
}

void KestruneTemplateAudioProcessorEditor::setUp (DragLabel& label, const Row& row)
{
    label.setLookAndFeel (lookAndFeelFor (row.look));
    label.setInterceptsMouseClicks (true, false);
    label.setText (row.text, juce::dontSendNotification);
    addAndMakeVisible (label);
}

void KestruneTemplateAudioProcessorEditor::setUp (BetterSlider& slider, const Row& row)
{
    const auto& settings = row.slider;
    // createCaption later reads the caption's text back from this name.
    slider.setName (row.caption);
    slider.setLookAndFeel (lookAndFeelFor (row.look));
    slider.setSliderStyle (settings.style);
    slider.addListener (this);

    auto& parameter = controller.getManager().getParameter (row.parameter);
    slider.attachParameter (&parameter, row.parameter);

    if (settings.style == juce::Slider::RotaryVerticalDrag)
    {
        slider.addAndMakeVisible (slider.ruler);
        slider.ruler.tickIntervals = settings.tickIntervals;

        // The knob works in normalised units, so the default is converted before it becomes the
        // ruler's mark.
        if (settings.marksDefault)
            slider.ruler.markValue = parameter.valueToNormalised (parameter.getRangeDefault());

        slider.ruler.repaint();
    }

    addAndMakeVisible (slider);
    registeredSliders.add (&slider);
}

void KestruneTemplateAudioProcessorEditor::setUp (juce::ComboBox& combo, const Row& row)
{
    if (row.caption != nullptr)
        combo.setName (row.caption);

    const auto& parameter = controller.getManager().getParameter (row.parameter);
    // Ids start one above the values because JUCE keeps item id 0 for "nothing selected": values 0
    // to 3 get ids 1 to 4. The parameter's minimum must not be negative, or an item would get id 0
    // or less.
    for (int v = parameter.getIntMin(); v <= parameter.getIntMax(); ++v)
        combo.addItem (itemText (row.parameter, v), v + 1);

    combo.setLookAndFeel (lookAndFeelFor (row.look));
    combo.setWantsKeyboardFocus (false);
    combo.setMouseClickGrabsKeyboardFocus (false);
    combo.setJustificationType (juce::Justification::centred);
    combo.addListener (this);
    // The selector is now drawn from a cached image, so a change that only paint sees, such as a
    // new glowLevel, needs a repaint to show.
    combo.setBufferedToImage (true);
    addAndMakeVisible (combo);
}

void KestruneTemplateAudioProcessorEditor::setUp (juce::ImageButton& button, const Row& row)
{
    button.setWantsKeyboardFocus (false);
    // JUCE flips a toggling button before it calls the listeners, so they read the state after the
    // click.
    button.setClickingTogglesState (ControlBinding::togglesOnClick (row.binding));
    button.addListener (this);
    button.setBufferedToImage (true);
    addAndMakeVisible (button);
}

// The text comes from the component's name, so setUp must have run first. Only the slider and
// selector overloads set that name; a captioned row of another kind would need one too.
void KestruneTemplateAudioProcessorEditor::createCaption (juce::Component& captioned)
{
    auto* caption = new ControlLabel();
    caption->control = &captioned;
    caption->setText (captioned.getName(), juce::dontSendNotification);
    caption->setBufferedToImage (true);
    // The caption overhangs its control and may overlap neighbours, so it lets clicks through to
    // whatever lies below.
    caption->setInterceptsMouseClicks (false, false);
    caption->setJustificationType (juce::Justification::centred);
    caption->setLookAndFeel (&nakedButtonLookAndFeel);
    // resized sets the caption font again from 12.5 at each layout, so a lasting change of size
    // belongs there.
    caption->setFont (getSemiBoldFont ((float) scaledLength (13.0f, uiScale)));
    caption->setColour (juce::Label::textColourId, captionColour);
    addAndMakeVisible (caption);
    // The array owns the caption; adding it as a child gives the editor no ownership.
    controlLabels.add (caption);
}

// Groups the bindings by parameter: the first one for a parameter opens an entry at the end, and
// later ones join it, which keeps table order within each entry.
void KestruneTemplateAudioProcessorEditor::follow (const ControlBinding& binding, bool followsRange)
{
    auto follower = std::find_if (followers.begin(), followers.end(),
                                  [&binding] (const auto& f) { return f.parameterIndex == binding.parameterIndex; });

    // The insertion may reallocate the vector, so the search result is replaced by the iterator
    // that insert returns.
    if (follower == followers.end())
        follower = followers.insert (followers.end(), ParameterFollowers{ binding.parameterIndex, false, {} });

    follower->controls.push_back (binding);
    // One control that follows the range is enough to mark the whole entry, whichever order the
    // rows come in.
    follower->followsRange = follower->followsRange || followsRange;
}

const ProductControlTable::Row* KestruneTemplateAudioProcessorEditor::findRow (const juce::Component* c)
{
    // Compares addresses, so a component without a row, such as trimButton, gives null.
    for (const auto& row : rows())
        if (&control (*this, row) == c)
            return &row;

    return nullptr;
}

//==============================================================================
void KestruneTemplateAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);

    // The model is read at paint time, so a change of model appears only once the editor is
    // repainted.
    const int model = controller.getManager().getParameter (ParamIndex::eqModel).getIntValue();
    const auto image = backgroundImage (model, uiScale);

    // The artwork is picked for the UI scale, so it is only moved below the toolbar, not scaled
    // here.
    if (image.isValid() && !g.getClipBounds().isEmpty())
        g.drawImageTransformed (image, juce::AffineTransform::translation (0.0f, (float) toolbarHeight));
}

void KestruneTemplateAudioProcessorEditor::resized()
{
    // The base goes first because the toolbar strip below starts from helpButton's position, which
    // this function reads but does not set.
    KestruneEditor::resized();

    const float s = uiScale;
    const auto scaled = [s] (int v) { return scaledLength ((float) v, s); };

    for (const auto& row : rows())
    {
        if (row.placement != Placement::content)
            continue;

        const auto& r = row.design;
        // toolbarHeight is added outside the scaling, since it is already in pixels for the
        // current scale.
        control (*this, row).setBounds (scaled (r.x), scaled (r.y) + toolbarHeight, scaled (r.w), scaled (r.h));

        if (const auto* slider = std::get_if<BetterSlider Editor::*> (&row.member))
        {
            const bool readOnly = false;
            (this->**slider)
                .setTextBoxStyle (row.slider.textBox, readOnly, scaled (row.slider.textBoxWidth),
                                  scaled (textBoxHeight));
        }
    }

    // The toolbar strip, right to left from the help button, without the toolbar offset.
    int left = helpButton.getX();
    for (const auto* row : toolbarStripRows())
    {
        const auto& r = row->design;
        auto& c = control (*this, *row);
        // In the strip, r.x is the distance from the previous control's left edge back to this
        // one's. With left at 600 and r.x 30 at scale 1, the control starts at 570 and the next is
        // measured from there, so the order of toolbarStripRows matters.
        c.setBounds (left - scaled (r.x), scaled (r.y), scaled (r.w), scaled (r.h));
        left = c.getX();
    }

    // The two take turns in one place, whichever is a child now.
    trimButton.setBounds (outGainSlider.getBounds());

    // A caption is a box above its control, overhanging it on both sides.
    const int d = truncatedLength (10.5f, s);
    const auto captionFont = getSemiBoldFont ((float) scaledLength (12.5f, s));
    for (auto* caption : controlLabels)
    {
        const auto c = caption->control->getBounds();
        // At scale 1 a control 60 wide at (100, 50) gets a caption at (90, 29), 80 wide and 20
        // high, which ends one pixel above it. The controls must have their bounds by now.
        caption->setBounds (c.getX() - d, c.getY() + truncatedLength (-21.5f, s), juce::jmax (0, c.getWidth() + 2 * d),
                            juce::jmax (0, truncatedLength (20.5f, s)));
        caption->setFont (captionFont);
    }
}

//==============================================================================
void KestruneTemplateAudioProcessorEditor::setUIScale (float requestedScale)
{
    // The sizes are the 715 x 195 design scaled and rounded, plus the toolbar: at 1.25, 893.75
    // becomes 894, and 243.75 becomes 244, plus 35 gives 279. A request for another scale, such as
    // 1.3, falls back to 1.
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
    holdEmbeddedWindowSize();

    // The scale is stored as text with two decimals, such as "1.25". The constructor comes through
    // here as well, so opening an editor also writes it.
    controller.setSharedSetting ("ui_scale", "scale", juce::String (uiScale, 2), SettingsXml::Unreadable::left);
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

    const auto bandFont = getSemiBoldFont ((float) scaledLength (18.0f, s));

    for (const auto& row : rows())
    {
        if (const auto* label = std::get_if<DragLabel Editor::*> (&row.member))
            (this->**label).setFont (bandFont);

        // An LED picks its image strip by its scale.
        if (const auto* member = std::get_if<LEDComponent Editor::*> (&row.member))
        {
            auto& led = this->**member;
            // resized is called directly because JUCE calls it only when the size changes, and at
            // this point setUIScale has not yet changed the window. LEDs already at this scale are
            // left alone.
            if (led.scale != s)
            {
                led.scale = s;
                led.resized();
                led.repaint();
            }
        }
    }
}

juce::AudioProcessorEditor* createProductEditor (KestruneAudioProcessor& processor)
{
    // The caller owns the new editor; no pointer to it is kept here.
    return new KestruneTemplateAudioProcessorEditor (processor);
}
} // namespace kestrune
