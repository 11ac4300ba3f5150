// SettingsOverlay: construction, page selection, the controls' actions and the update status.
// The layout is in SettingsOverlayLayout.cpp.

#include "framework/overlays/SettingsOverlay.h"

#include "framework/lookandfeel/IconTypeface.h"
#include "framework/overlays/ConfigFolderCheck.h"
#include "framework/overlays/LocalDataManager.h"
#include "framework/params/ParamStateController.h"
#include "framework/platform/PlatformServices.h"

#include <KestruneArt.h>

namespace kestrune
{
namespace
{
// Prepares a label as a heading that starts right at the edge of its bounds. The look is kept by
// reference, not owned, so it has to be detached before it is destroyed; the overlay's destructor
// does that.
void setUpHeading (juce::Label& label, const juce::String& text, juce::LookAndFeel& look)
{
    label.setLookAndFeel (&look);
    label.setBorderSize ({ 0, 0, 0, 0 });
    label.setText (text, juce::dontSendNotification);
}

// Turns an editor into static, word-wrapped text without caret, border or indents; the user can
// still select and copy from it. The look is set before the text because JUCE fixes the text
// colour at the moment the text is inserted.
void setUpDescription (juce::TextEditor& editor, const juce::String& text, juce::LookAndFeel& look, bool scrollBars)
{
    editor.setLookAndFeel (&look);
    editor.setMultiLine (true, true);
    editor.setReadOnly (true);
    editor.setScrollbarsShown (scrollBars);
    editor.setBorder ({ 0, 0, 0, 0 });
    editor.setCaretVisible (false);
    editor.setIndents (0, 0);
    editor.setText (text, true);
}

/** The leading decimal digits of text as a number; 0 when it starts with none. */
juce::int64 leadingNumber (const juce::String& text)
{
    juce::int64 value = 0;

    for (auto p = text.getCharPointer(); juce::CharacterFunctions::isDigit (*p); ++p)
    {
        // Stops before another digit could overflow. The limit is 922337203685477579, and ten
        // times that plus 9 still fits in 64 bits. A longer run of digits keeps the part read so
        // far.
        if (value > (std::numeric_limits<juce::int64>::max() - 9) / 10)
            break;

        value = value * 10 + (*p - '0');
    }

    return value;
}
} // namespace

//==============================================================================
const std::array<juce::String, SettingsOverlay::numPages>& SettingsOverlay::pageNames()
{
    // The position in this list is the page index: the constructor labels button i with entry i
    // and selectPage shows pages[i]. Reordering the names therefore needs the same change in the
    // page constants that buildControls uses.
    static const std::array<juce::String, numPages> names{ "Sliders",    "Graphics", "Processing", "AAX Config",
                                                           "Local Data", "Updates",  "Help",       "About" };
    return names;
}

int& SettingsOverlay::lastSettingsPage() noexcept
{
    // A function-local static outlives the overlay, so a settings page opened later starts where
    // the last one was left. It is shared by all overlays in the same loaded binary, not kept per
    // instance.
    static int page = 0;
    return page;
}

SettingsOverlay::SettingsOverlay (const juce::String& windowTitle, juce::AudioProcessor::WrapperType wrapper,
                                  ParamStateController* stateController, NewerVersionCheck check,
                                  const juce::String& name)
    : WindowOverlay (windowTitle), productName (name), wrapperType (wrapper), controller (stateController),
      newerVersionCheck (std::move (check))
{
    // The controls come first because setBounds below triggers resized(), and the layout needs
    // them configured and on their pages by then.
    buildControls();

    for (int i = 0; i < numPages; ++i)
    {
        auto& entry = pageButtons[(size_t) i];
        entry.setLookAndFeel (&buttonLookAndFeel);
        entry.setButtonText (pageNames()[(size_t) i]);
        entry.addListener (this);
        addAndMakeVisible (entry);
    }

    pageButtons[0].setToggleState (true, juce::dontSendNotification);

    // Added without being made visible: refreshUpdateMarker alone decides whether it shows.
    addChildComponent (updateMarker);
    refreshUpdateMarker();

    pageHolder.setScrollBarsShown (false, false);
    addAndMakeVisible (pageHolder);

    setBounds (getX(), getY(), (int) (460.5f * scale), (int) (360.5f * scale));
    selectPage (lastSettingsPage());

    ConfigFolderCheck::run (LocalDataManager().getMakerFolder());
}

SettingsOverlay::~SettingsOverlay()
{
    // Takes the shown page out of the viewport while both still exist. The pages are members of
    // this class, so the viewport must not delete them.
    pageHolder.setViewedComponent (nullptr, false);

    // The looks go with this class's members; nothing may point at them by then.
    std::function<void (juce::Component&)> detach = [&detach] (juce::Component& c)
    {
        // The walk also reaches components nested inside the controls, such as a slider's text
        // box. Wrapping the lambda in std::function is what lets it call itself.
        c.setLookAndFeel (nullptr);
        for (auto* child : c.getChildren())
            detach (*child);
    };

    for (auto& page : pages)
        detach (page);

    // The page buttons are children of the overlay rather than of a page, so the walk above does
    // not reach them.
    for (auto& entry : pageButtons)
        entry.setLookAndFeel (nullptr);
}

// Configures the controls and puts each on its page. Each local lambda bundles what one kind of
// control needs: look, text, listener and page. The overlay itself is the listener, so clicks and
// value changes end up in buttonClicked and sliderValueChanged, which tell the controls apart by
// address.
void SettingsOverlay::buildControls()
{
    auto& heading = buttonLookAndFeel;

    // Controls become children of their page, so they appear and vanish with it, and the
    // destructor finds them by walking the pages.
    const auto add = [this] (int page, juce::Component& c) { pages[(size_t) page].addAndMakeVisible (c); };

    const auto checkbox = [this, &add] (int page, juce::ToggleButton& b, const juce::String& text)
    {
        b.setLookAndFeel (&checkboxLookAndFeel);
        b.setButtonText (text);
        // JUCE flips the state before it reports the click, so buttonClicked reads the new value.
        b.setClickingTogglesState (true);
        b.addListener (this);
        add (page, b);
    };

    const auto option =
        [this, &add] (int page, juce::ToggleButton& b, const juce::String& text, int group, const juce::String& tooltip)
    {
        b.setLookAndFeel (&overlayLookAndFeel);
        b.setButtonText (text);
        // Siblings with the same id exclude each other. The id must not be 0: a nonzero one is how
        // buttonClicked recognises an option that is merely being switched off.
        b.setRadioGroupId (group, juce::dontSendNotification);
        b.addListener (this);
        if (tooltip.isNotEmpty())
            b.setTooltip (tooltip);
        add (page, b);
    };

    const auto textButton = [this, &add] (int page, juce::TextButton& b, const juce::String& text)
    {
        b.setLookAndFeel (&checkboxLookAndFeel);
        b.setButtonText (text);
        b.addListener (this);
        add (page, b);
    };

    const auto iconButton =
        [this, &add] (int page, juce::TextButton& b, juce::juce_wchar codePoint, const juce::String& tooltip)
    {
        b.setLookAndFeel (&pageSymbolLookAndFeel);
        // The button's text is a single icon character, which needs a look whose font has that
        // code point. The tooltip is what says in words what the button does.
        b.setButtonText (juce::String::charToString (codePoint));
        b.setTooltip (tooltip);
        b.addListener (this);
        add (page, b);
    };

    const auto valueSlider = [this, &add] (int page, juce::Slider& s, double lo, double hi, double doubleClick,
                                           const juce::String& suffix, const juce::String& tooltip)
    {
        s.setLookAndFeel (&overlayLookAndFeel);
        s.addListener (this);
        s.setSliderStyle (juce::Slider::LinearBarVertical);
        // An interval of 1 keeps the values whole, so the conversion to int when the frame rate is
        // stored loses nothing.
        s.setRange (lo, hi, 1.0);
        s.setDoubleClickReturnValue (true, doubleClick);
        s.setTextValueSuffix (suffix);
        s.setColour (juce::Label::outlineColourId, juce::Colour (0xff444444u));
        if (tooltip.isNotEmpty())
            s.setTooltip (tooltip);
        add (page, s);
    };

    const auto heading_ = [this, &add, &heading] (int page, juce::Label& l, const juce::String& text)
    {
        setUpHeading (l, text, heading);
        add (page, l);
    };

    const auto description = [this, &add] (int page, juce::TextEditor& e, const juce::String& text, bool scrollBars)
    {
        setUpDescription (e, text, textEditorLookAndFeel, scrollBars);
        add (page, e);
    };

    // Sliders
    heading_ (slidersPage, mouseConfigLabel, "Mouse Configuration");
    checkbox (slidersPage, invertButtonsToggle, "Invert Left/Right Buttons");
    // Set up by hand because it has no caption and takes a different look from the checkboxes. It
    // is the second view of the setting that invertButtonsToggle holds.
    mouseIconToggle.setLookAndFeel (&overlayLookAndFeel);
    mouseIconToggle.setClickingTogglesState (true);
    mouseIconToggle.addListener (this);
    add (slidersPage, mouseIconToggle);
    heading_ (slidersPage, dragModeLabel, "Continuous Drag");
    option (slidersPage, linearModeButton, "Linear", 1, "Linear: Control movement proportional to mouse movement.");
    option (slidersPage, velocityModeButton, "Velocity", 1, "Velocity: Control movement depends on mouse speed.");
    heading_ (slidersPage, sensitivityLabel, "Drag Sensitivity");
    valueSlider (slidersPage, sensitivitySlider, 1.0, 200.0, 100.0, "%", "Linear mode mouse sensivity.");

    // Graphics. The frame rate covers exactly the rates the editor runs at; the opener shows
    // the rate it runs at now.
    heading_ (graphicsPage, scaleLabel, "User Interface Scale");
    option (graphicsPage, scale100Button, "100%", 22, {});
    option (graphicsPage, scale125Button, "125%", 22, {});
    option (graphicsPage, scale150Button, "150%", 22, {});
    heading_ (graphicsPage, frameRateLabel, "Framerate");
    valueSlider (graphicsPage, frameRateSlider, 5.0, 100.0, 25.0, " FPS", {});
    // Without this the slider would stand at 5, the lower end to which the range moves its initial
    // 0. No notification is sent, since sliderValueChanged would store the rate merely because the
    // page was built.
    frameRateSlider.setValue (25.0, juce::dontSendNotification);

    // Processing
    description (processingPage, processingInfoText, {}, true);
    heading_ (processingPage, processingLabel, "Processing");
    checkbox (processingPage, highQualityRenderingToggle, "Highest quality rendering");

    // AAX Config
    heading_ (aaxConfigPage, aaxConfigLabel, "AAX Configuration");
    description (aaxConfigPage, aaxIntroText,
                 "These settings are meant to troubleshoot AAX specific issues. Use only if advised to do so.", true);
    description (aaxConfigPage, aaxLegacyIdText,
                 "Fix an AAX Plugin ID issue preventing Protools from identifying " + productName + " on recall.",
                 true);
    checkbox (aaxConfigPage, aaxLegacyIdToggle, "Force legacy plugin ID compatibility");

    // Help
    heading_ (helpPage, supportLabel, "Documentation and Support");
    textButton (helpPage, userManualButton, "User manual");
    textButton (helpPage, videoTutorialButton, "Official video tutorial");
    videoTutorialButton.setEnabled (true);
    textButton (helpPage, reportBugButton, "Report a bug");
    textButton (helpPage, supportButton, "Support");
    description (helpPage, noLinksText, "This build has no documentation or support links.", false);

    // Updates
    heading_ (updatesPage, updatesLabel, "Product Updates");
    description (updatesPage, updateStatusText, {}, false);
    heading_ (updatesPage, automaticLookupsLabel, "Automatic Lookups");
    textButton (updatesPage, downloadButton, "Download latest version");
    textButton (updatesPage, checkNowButton, "Check for updates");
    checkbox (updatesPage, autoCheckToggle, "Check for updates (once per day)");

    // Local Data
    heading_ (localDataPage, localDataLabel, "Local Data Management");
    description (localDataPage, localDataText,
                 "Your preferences and presets are saved on this computer as configuration files. "
                 "The local data manager allows browsing, exporting and importing this data.\n\n"
                 "Important: These operations affect *all* KSN plugins, not just " +
                     productName,
                 false);
    heading_ (localDataPage, importLabel, "Local Data Import");
    description (localDataPage, importText,
                 "Imports a zipped local data package. This operation overwrites any previously present local data.",
                 false);
    heading_ (localDataPage, exportLabel, "Local Data Export");
    description (localDataPage, exportText,
                 "Creates a zip file containing all your Kestrune local data (preferences and presets).", false);
    textButton (localDataPage, importZipButton, "Import Zip");
    textButton (localDataPage, exportZipButton, "Export Zip");
    iconButton (localDataPage, deleteLocalDataButton, 0xf1f8,
                "Delete local data for all Kestrune plugins. This includes all preferences and user presets. "
                "Everything!");
    iconButton (localDataPage, revealLocalDataButton, 0xf07c, "View the local data directory in Finder/Explorer.");

    // About
    setUpHeading (productNameLabel, productName, bigLabelLookAndFeel);
    add (aboutPage, productNameLabel);
    juce::Path emblem;
    emblem.loadPathFromData (KestruneArt::emblemPath, (size_t) KestruneArt::emblemPathSize);
    // The button copies the path, so the local one may go out of scope. The flags size the button
    // to the shape, keep its proportions and leave out the shadow.
    logoButton.setShape (emblem, true, true, false);
    add (aboutPage, logoButton);
    description (aboutPage, aboutText, {}, true);
    const int aboutIndent = (int) (2.5f * scale);
    // Replaces the zero border that the description set. The order is top, left, bottom, right, so
    // only the sides are indented: 2 pixels at scale 1, 3 at scale 1.5.
    aboutText.setBorder ({ 0, aboutIndent, 0, aboutIndent });
    iconButton (aboutPage, websiteButton, 0xf0ac, "Kestrune website");
    iconButton (aboutPage, twitterButton, 0xf099, "Kestrune @ Twitter");
    iconButton (aboutPage, facebookButton, 0xf09a, "Kestrune Facebook page");
    // Has to come after all the buttons are on their pages, because addAndMakeVisible would show a
    // hidden one again.
    showConfiguredLinks();
}

// Pairs each link button with the address it opens and hides it when that address is empty. The
// pairs must agree with the choices in buttonClicked; note that productPage serves both the
// website and the download button.
void SettingsOverlay::showConfiguredLinks()
{
    // A button without an address would do nothing and say nothing.
    const std::pair<juce::Button*, const juce::String*> buttons[] = {
        { &userManualButton, &links.userManual }, { &videoTutorialButton, &links.videoTutorial },
        { &reportBugButton, &links.bugReport },   { &supportButton, &links.supportMail },
        { &websiteButton, &links.productPage },   { &downloadButton, &links.productPage },
        { &facebookButton, &links.facebook },     { &twitterButton, &links.twitter },
    };

    for (auto& [button, address] : buttons)
        button->setVisible (address->isNotEmpty());

    // A heading over nothing looks broken: the page says why it is empty.
    noLinksText.setVisible (links.userManual.isEmpty() && links.videoTutorial.isEmpty() && links.bugReport.isEmpty() &&
                            links.supportMail.isEmpty());
}

//==============================================================================
void SettingsOverlay::selectPage (int index)
{
    // The index goes straight into the arrays below, so anything outside is moved to the nearest
    // page: -1 selects the first one, a value that is too large the last.
    index = juce::jlimit (0, numPages - 1, index);

    // The buttons are switched silently, since a notified change would come back through
    // buttonClicked and select a page again.
    for (int i = 0; i < numPages; ++i)
        pageButtons[(size_t) i].setToggleState (i == index, juce::dontSendNotification);

    // The false leaves ownership here: the viewport would otherwise delete the old page, a member
    // of this class, on each switch.
    pageHolder.setViewedComponent (&pages[(size_t) index], false);
    pages[(size_t) index].setVisible (true);
    selectedPage = index;
    lastSettingsPage() = index;
}

void SettingsOverlay::paint (juce::Graphics& g)
{
    paintWindowFrame (g, title);
}

void SettingsOverlay::MenuMarker::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff0084f2u));
    g.setColour (juce::Colours::white);
    drawIconGlyph (g, 0xf12a, (float) getHeight(), getLocalBounds().toFloat());
}

void SettingsOverlay::setScale (float newScale)
{
    // Before the layout, which hands the overlay look its scale itself.
    for (kestrune::ScalableLookAndFeel* look : { static_cast<kestrune::ScalableLookAndFeel*> (&overlayLookAndFeel),
                                                 static_cast<kestrune::ScalableLookAndFeel*> (&buttonLookAndFeel),
                                                 static_cast<kestrune::ScalableLookAndFeel*> (&bigLabelLookAndFeel),
                                                 static_cast<kestrune::ScalableLookAndFeel*> (&symbolLookAndFeel),
                                                 static_cast<kestrune::ScalableLookAndFeel*> (&textEditorLookAndFeel),
                                                 static_cast<kestrune::ScalableLookAndFeel*> (&checkboxLookAndFeel),
                                                 static_cast<kestrune::ScalableLookAndFeel*> (&pageSymbolLookAndFeel) })
        look->scale = newScale;

    WindowOverlay::setScale (newScale);
    // The fractions are cut off: 460 by 360 at scale 1, 575 by 450 at 1.25. The constructor uses
    // the same factors, so both places must change together.
    setSize ((int) (460.5f * scale), (int) (360.5f * scale));
}

//==============================================================================
// Actions

void SettingsOverlay::buttonClicked (juce::Button* button)
{
    // JUCE also reports the option its radio group switches off: one click, one message.
    if (button->getRadioGroupId() != 0 && !button->getToggleState())
        return;

    // No early return is needed after a match, as a page button equals none of the controls
    // compared below.
    for (int i = 0; i < numPages; ++i)
        if (button == &pageButtons[(size_t) i])
            selectPage (i);

    // Preferences the editor reads from the page when the message arrives.
    const char* preference = nullptr;

    if (button == &linearModeButton || button == &velocityModeButton)
    {
        preference = "changeSettings_sliderMode";
    }
    else if (button == &mouseIconToggle || button == &invertButtonsToggle)
    {
        // The picture and the checkbox show one setting: always opposite.
        auto& other = button == &mouseIconToggle ? static_cast<juce::Button&> (invertButtonsToggle)
                                                 : static_cast<juce::Button&> (mouseIconToggle);
        // Inverting the buttons, for example, switches the picture off, which puts "Stepped" at
        // the left button. The change is silent, otherwise the two toggles would keep answering
        // each other through this method.
        other.setToggleState (!button->getToggleState(), juce::dontSendNotification);
        preference = "changeSettings_sliderIncrementMode";
    }
    else if (button == &highQualityRenderingToggle)
    {
        sendActionMessage ("changeSettings_useHighestQualityRendering");
    }
    else if (button == &autoCheckToggle && autoCheckToggle.isEnabled())
    {
        preference = "changeSettings_checkForUpdate";
    }

    if (preference != nullptr)
    {
        sendActionMessage (preference);
        repaint();
    }

    // This second chain holds the one-off actions. A control handled in the chain above matches
    // nothing here, so no click is acted on twice.
    if (button == &userManualButton)
        openLink (links.userManual);
    else if (button == &websiteButton || button == &downloadButton)
        openLink (links.productPage);
    else if (button == &facebookButton)
        openLink (links.facebook);
    else if (button == &twitterButton)
        openLink (links.twitter);
    else if (button == &reportBugButton)
        openLink (links.bugReport);
    else if (button == &videoTutorialButton)
        openLink (links.videoTutorial);
    else if (button == &supportButton)
    {
        // Tested here because openLink only turns away an empty address, and the "mailto:" prefix
        // would make this one non-empty even without a recipient. The product name is escaped so
        // that a space in it becomes %20 instead of breaking the address.
        if (links.supportMail.isNotEmpty())
            openLink ("mailto:" + links.supportMail + "?subject=Technical%20support%20for%20" +
                      juce::URL::addEscapeChars (productName, true));
    }
    else if (button == &checkNowButton)
    {
        // Stands until refreshUpdateStatus writes the outcome over it; the search itself is left
        // to the receiver of the action.
        updateStatusText.setText ("Searching...", false);
        sendActionMessage ("infoOverlay_checkForUpdate");
    }
    else if (button == &importZipButton)
        LocalDataManager().startImport (this);
    else if (button == &exportZipButton)
        LocalDataManager().startExport (this);
    else if (button == &deleteLocalDataButton)
        LocalDataManager().startDeletion (this);
    else if (button == &revealLocalDataButton)
        LocalDataManager().startReveal (this);
    else if (button == &scale100Button || button == &scale125Button || button == &scale150Button)
        sendActionMessage ("changeSettings_scale");
    else if (button == &aaxLegacyIdToggle)
        writeLegacyPluginIdOption();
}

// The sensitivity is only announced, while the frame rate is first stored in the shared settings,
// as whole-number text such as "25", and then announced.
void SettingsOverlay::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &sensitivitySlider)
    {
        sendActionMessage ("changeSettings_mouseSensitivity");
    }
    else if (slider == &frameRateSlider)
    {
        // This editor takes the rate even when it could not be stored: the box says so.
        writeSharedSetting ("refreshRate", "fps", juce::String ((int) frameRateSlider.getValue()));
        sendActionMessage ("changeSettings_framerate");
    }
}

// Opens nothing, and reports nothing, when the address is empty or the platform provides no
// launcher.
void SettingsOverlay::openLink (const juce::String& address)
{
    if (address.isEmpty())
        return;

    if (auto* launcher = kestrune::platform().launcher)
        launcher->launch (address, {});
}

// Only builds the path and creates nothing. JUCE's base folder is ~/Library on macOS and the
// roaming application data folder on Windows, so the relative part starts from a different place
// on each.
juce::File SettingsOverlay::aaxPluginCacheFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Preferences/Avid/Pro Tools/InstalledAAXPlugIns");
}

void SettingsOverlay::tellWhenNotSaved (SettingsXml::WriteProblem problem, const juce::File& file,
                                        juce::Component* associated)
{
    // Success ends here without a box, so callers may pass on the result of any write unchecked.
    if (problem == SettingsXml::WriteProblem::none)
        return;

    if (auto* boxes = kestrune::platform().messageBoxes)
        boxes->showMessage (juce::MessageBoxIconType::WarningIcon, "Setting not saved",
                            SettingsXml::describe (problem, file), "Ok", associated, {});
}

bool SettingsOverlay::writeSharedSetting (const juce::String& section, const juce::String& key,
                                          const juce::String& value)
{
    // Having no controller counts as success, so callers carry on with their other steps. False
    // therefore always means that a write was tried and failed, and that tellWhenNotSaved has been
    // given the problem.
    if (controller == nullptr)
        return true;

    const auto problem = controller->setSharedSetting (section, key, value);
    tellWhenNotSaved (problem, juce::File (controller->getPresetFilePath()), this);
    return problem == SettingsXml::WriteProblem::none;
}

void SettingsOverlay::writeLegacyPluginIdOption()
{
    const bool on = aaxLegacyIdToggle.getToggleState();

    // Not stored, the flag did not change: the host is asked to rebuild nothing.
    if (!writeSharedSetting ("on_load", "AAX_useLegacyPluginID", on ? "1" : "0"))
        return;

    // The host rebuilds its cache; only ever a plain file, never through a link.
    const auto cache = aaxPluginCacheFile();

    // The link test is needed separately because existsAsFile follows links and would accept one
    // that leads to a file. A folder or a missing cache is passed over as well.
    if (!cache.isSymbolicLink() && cache.existsAsFile())
        cache.deleteFile();

    if (auto* boxes = kestrune::platform().messageBoxes)
        boxes->showMessage (juce::MessageBoxIconType::NoIcon, "Flag updated",
                            juce::String ("Legacy Plugin ID support is now ") + (on ? "active" : "inactive") +
                                ". Please restart Pro Tools and reload the affected session.",
                            "OK", nullptr, {});
}

//==============================================================================
// Update status

SettingsOverlay::UpdateStatus SettingsOverlay::describeUpdateStatus (const juce::String& error,
                                                                     const juce::String& latestVersion,
                                                                     const juce::String& answerTime,
                                                                     bool newerVersionKnown, juce::int64 nowMillis)
{
    // The cases are tried in order of precedence, and an error outranks any stored result, so an
    // old "up to date" does not hide it. All the flags are true, which leaves both checking again
    // and downloading open to the user.
    if (error.isNotEmpty())
        return { "Can't check update, " + error + "\n", true, true, true };

    if (latestVersion.isEmpty())
        return {};

    // A version stored without a time has no age to show, so it is treated as if no search had
    // happened, even when a newer version is known.
    if (answerTime.isEmpty())
        return { "Haven't searched for updates yet", true, true, false };

    if (newerVersionKnown)
        return { "A product update is available!\nPlease download version " + latestVersion, true, true, true };

    // The stored time is in milliseconds since 1970. Text that starts with no digit counts as 0
    // and gives an age of many thousand days. leadingNumber is never negative, so the subtraction
    // cannot overflow for a present-day clock.
    const auto d = nowMillis - leadingNumber (answerTime);
    const float df = (float) d;

    struct Unit
    {
        int amount;
        const char* name;
    };

    // A stored time far from now (a damaged file) gives amounts beyond int: clamped first, since
    // converting those to int is undefined. The largest float below 2^31 is 2147483520.
    const auto whole = [] (float amount) { return (int) juce::jlimit (-2147483520.0f, 2147483520.0f, amount); };
    // Ordered from the largest unit down, each holding the whole age, not a remainder. An age of
    // 5400000 ms gives 0 days, 1 hour, 90 minutes and 5400 seconds. Only the seconds are rounded;
    // the others are cut off.
    const Unit units[] = { { whole (df / 86400000.0f), " day(s) ago." },
                           { whole (df / 3600000.0f), " hour(s) ago." },
                           { whole (df / 60000.0f), " minute(s) ago." },
                           { whole (df / 1000.0f + 0.5f), " second(s) ago." } };

    // Stays when no amount is positive: below half a second, since 499 ms still rounds to 0 while
    // 500 ms gives 1, and for a stored time in the future, where the age is negative.
    juce::String age = "Searched for updates just a moment ago.";

    for (const auto& unit : units)
    {
        // The first positive amount belongs to the largest unit that fits, so 90 minutes read as
        // "1 hour(s) ago."
        if (unit.amount > 0)
        {
            age = "Searched for updates " + juce::String (unit.amount) + unit.name;
            break;
        }
    }

    return { "Product is up to date.\n" + age, true, true, false };
}

void SettingsOverlay::refreshUpdateStatus (const juce::String& error)
{
    juce::String version, time;
    // An error passed in wins over the missing service. Either one makes reason non-empty, and
    // then the stored answer is not read and the newer-version check is not asked.
    const auto reason =
        error.isEmpty() && !updateServiceConfigured ? juce::String ("no update service is configured") : error;

    if (reason.isEmpty() && controller != nullptr)
    {
        controller->getSharedSetting ("last_update_check", "version", {}, version);
        controller->getSharedSetting ("last_update_check", "time", {}, time);
    }

    // The callback is optional, so it is tested before the call; without one, no version counts as
    // newer.
    const bool newer = reason.isEmpty() && newerVersionCheck != nullptr && newerVersionCheck();
    const auto now = juce::Time::currentTimeMillis();
    const auto status = describeUpdateStatus (reason, version, time, newer, now);

    updateStatusText.setText (status.text, false);

    // A status that does not set the buttons replaces the text only, and both buttons stay as they
    // were.
    if (status.setsButtons)
    {
        // describeUpdateStatus enables the check even after an error, and a missing service is
        // reported as one, so the service flag has to be tested again here.
        checkNowButton.setEnabled (status.checkEnabled && updateServiceConfigured);
        downloadButton.setEnabled (status.downloadEnabled);
    }

    // Without a service there is nothing to check daily either.
    autoCheckToggle.setEnabled (updateServiceConfigured);
}

void SettingsOverlay::refreshUpdateMarker()
{
    // The constructor calls this too, so the callback must already work while the overlay is being
    // built. Without a callback the marker stays hidden.
    updateMarker.setVisible (newerVersionCheck != nullptr && newerVersionCheck());
}
} // namespace kestrune
