#pragma once

#include "OwnerLog.h"
#include "framework/overlays/WindowOverlay.h"
#include "support/RecordingGraphicsContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrune::test
{
inline constexpr float uiScales[] = { 1.0f, 1.25f, 1.5f };

/** The overlay with an owner as the editor is one: the dialog's action and change listener. */
struct AnsweredDialog
{
    explicit AnsweredDialog (WindowOverlay& dialog) : overlay (dialog)
    {
        overlay.addActionListener (&owner);
        overlay.addChangeListener (&owner);
    }

    ~AnsweredDialog()
    {
        overlay.removeActionListener (&owner);
        overlay.removeChangeListener (&owner);
    }

    /** What the owner heard once everything posted so far is delivered. */
    const std::vector<std::string>& heard()
    {
        deliverPendingMessages();
        return owner.events;
    }

    WindowOverlay& overlay;
    OwnerLog owner;
};

/** Types as a user does: through the field's input restrictions; the change arrives. */
inline void typeInto (juce::TextEditor& editor, const juce::String& text)
{
    editor.insertTextAtCaret (text);
    deliverPendingMessages();
}

/** Keys as they reach a name field when its dialog opens: the focus the dialog gives the field
    first, then one key press per character, with no selection or caret move of the test's own. */
inline void typeOnOpening (juce::TextEditor& editor, const juce::String& keys)
{
    editor.focusGained (juce::Component::focusChangedDirectly);
    for (const auto c : keys)
        editor.keyPressed (juce::KeyPress ((int) c, juce::ModifierKeys(), c));
    deliverPendingMessages();
}

/** Replaces the whole text as a user would by selecting all and typing. */
inline void retype (juce::TextEditor& editor, const juce::String& text)
{
    editor.selectAll();
    if (text.isEmpty())
        editor.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
    else
        editor.insertTextAtCaret (text);
    deliverPendingMessages();
}

inline void pressReturn (juce::TextEditor& editor)
{
    editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    deliverPendingMessages();
}

/** A click as the button delivers it (refused while disabled). */
inline void click (juce::Button& button)
{
    button.triggerClick();
    deliverPendingMessages();
}

inline std::vector<std::string> closedOnly()
{
    return { "change" };
}

inline std::vector<std::string> answeredWith (const std::string& action)
{
    return { "action " + action, "change" };
}

/** The create, overwrite and rename dialogs share one layout: at each UI scale the size, the
    name field, the confirm button and cancel. */
inline void expectNameDialogLayout (WindowOverlay& dialog, juce::Component& name, juce::Component& confirm,
                                    juce::Component& cancel)
{
    const struct
    {
        float scale;
        juce::Rectangle<int> size, name, confirm, cancel;
    } cases[] = {
        { 1.0f, { 360, 140 }, { 114, 66, 230, 20 }, { 226, 102, 120, 26 }, { 144, 102, 80, 26 } },
        { 1.25f, { 450, 175 }, { 142, 83, 288, 25 }, { 282, 128, 150, 33 }, { 179, 128, 100, 33 } },
        { 1.5f, { 540, 210 }, { 171, 99, 345, 30 }, { 339, 152, 180, 39 }, { 216, 152, 120, 39 } },
    };

    for (const auto& c : cases)
    {
        dialog.setScale (c.scale);
        EXPECT_EQ (dialog.getLocalBounds(), c.size) << c.scale;
        EXPECT_EQ (name.getBounds(), c.name) << c.scale;
        EXPECT_EQ (confirm.getBounds(), c.confirm) << c.scale;
        EXPECT_EQ (cancel.getBounds(), c.cancel) << c.scale;
        EXPECT_EQ (dialog.overlayLookAndFeel.scale, c.scale);
    }
}

/** The bounds of every glyph the overlay's paint draws. */
inline juce::Rectangle<float> paintedTextBounds (juce::Component& overlay)
{
    const auto ops = RecordingGraphicsContext::record ([&overlay] (juce::Graphics& g) { overlay.paint (g); });
    return glyphBounds (opsOfKind (ops, DrawOp::Kind::drawGlyph));
}
} // namespace kestrune::test
