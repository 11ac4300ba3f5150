#include "ProductProcessorFixture.h"

#include "engine/EQBandExpression.h"
#include "framework/editor/KestruneEditor.h"
#include "framework/overlays/NameRules.h"
#include "framework/overlays/SharePresetOverlay.h"
#include "product/processor/ProductParameters.h"

#include <gtest/gtest.h>

#include <map>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
class PastedBandModelsTest : public ProductProcessorTest
{
protected:
    /** The editor's own copied text with one attribute set (escaped as XML escapes it). */
    static juce::String withAttribute (const juce::String& copied, const juce::String& key, const juce::String& value)
    {
        auto element = juce::parseXML (copied);
        element->setAttribute (key, value);
        return element->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine());
    }
};

// Pasted text is outside input: a band-model expression inside it meets the same limits as one
// from anywhere else, so a hostile one is refused before JUCE's recursive parser sees it.
TEST_F (PastedBandModelsTest, ExpressionsInPastedTextRunOrAreRefusedByTheirLimits)
{
    const auto p = make();
    prepare (*p, 48000.0, 512);
    set (*p, ParamIndex::eqModel, 2.0); // German
    set (*p, ParamIndex::autoGain, 0.0);
    set (*p, ParamIndex::midBandFreq, 1000.0);
    set (*p, ParamIndex::midBandGain, 6.0);

    std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditorIfNeeded());
    auto* ours = dynamic_cast<KestruneEditor*> (editor.get());
    ASSERT_NE (ours, nullptr);
    const auto copied = ours->getStateText();

    // Deep enough to exhaust the parser's stack if it ever saw them, yet under the paste limit.
    const int deep = 15000;
    const auto brackets = juce::String::repeatedString ("(", deep) + "1" + juce::String::repeatedString (")", deep);
    const auto chain = juce::String::repeatedString ("1-", deep) + "1";
    // A share code of 300 filter() calls, each measuring its filter at every band change.
    const auto costly = "seq(" + juce::String::repeatedString ("filter(0,unity()),", 299) + "filter(0,unity()))";
    ASSERT_LT (brackets.length() + copied.length(), KestruneEditor::maxStateTextBytes);
    ASSERT_LT (chain.length() + copied.length(), KestruneEditor::maxStateTextBytes);

    struct Case
    {
        const char* what;
        juce::String expression;
        int model;
        double midGainDb; // at 1 kHz: the built-in bell's 6 dB, or the expression's square of it
        const char* error;
    };

    const Case cases[] = {
        { "runs", "filter(band, peak(gain * gain, 1, freq))", EqModel::custom, 12.0, "" },
        { "nested brackets", brackets, EqModel::german, 6.0, "parse error: Expression nested too deeply" },
        { "runs again", "filter(band, peak(gain * gain, 1, freq))", EqModel::custom, 12.0, "" },
        { "a long operator chain", chain, EqModel::german, 6.0, "parse error: Expression nested too deeply" },
        { "does not parse", "filter(band, peak(1,2", EqModel::german, 6.0, "parse error: " },
        { "too costly to run", costly, EqModel::german, 6.0, "parse error: Expression too long" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ours->loadStateText ("Pasted: " + withAttribute (copied, "CUSTOM_MODEL_German_EXPRESSION", c.expression));

        EXPECT_EQ (modelType (*p), c.model);
        const auto error = dataItem (*p, DataItem::expressionErrorItem);
        EXPECT_TRUE (juce::String (c.error).isEmpty() ? error.isVoid() : error.toString().startsWith (c.error))
            << error.toString();
        EXPECT_NEAR (measureSine (*p, 1000.0).gainDb[0], c.midGainDb, 0.1);
    }

    p->editorBeingDeleted (editor.get());
}

// A share code of the largest state the product holds pastes back: every band model's expression
// at the longest the compiler takes, in the characters JUCE's writer makes longest. The state
// text as the editor writes it (one line, no declaration), without an editor.
TEST_F (PastedBandModelsTest, TheLargestStateSharedPastesBack)
{
    const auto p = make();
    auto& controller = p->stateController;
    const auto stateText = [&]
    {
        juce::XmlElement element (p->getStateTag());
        controller.copyStateToXml (element);
        return element.toString (juce::XmlElement::TextFormat().withoutHeader().singleLine());
    };

    const auto longest = juce::String::repeatedString (juce::String::charToString ((juce::juce_wchar) 0x10fffd),
                                                       CompiledBandModel::maxTextLength);
    std::map<juce::String, juce::String> models;

    for (const char* model : { "American", "British", "German", "Soviet" })
    {
        models[customModelKey (model, "_EXPRESSION")] = longest;
        models[customModelKey (model, "_NAME")] = juce::String ("Largest ") + model;
    }

    const auto largest = juce::parseXML (stateText());

    for (const auto& [key, text] : models)
        largest->setAttribute (key, text);

    controller.loadStateFromXml (*largest, false);

    const auto code =
        SharePresetOverlay::buildShareCode (stateText(), juce::String::repeatedString ("N", NameRules::maxLength));
    ASSERT_TRUE (KestruneEditor::fitsAsStateText (stateText()));
    const auto pasted = KestruneEditor::parseStateText ("Pasted:\n" + code + "\n", p->getStateTag());
    ASSERT_NE (pasted, nullptr);

    for (const auto& [key, text] : models)
        EXPECT_TRUE (pasted->getStringAttribute (key) == text) << key;
}
} // namespace
} // namespace kestrune
