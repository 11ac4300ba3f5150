/*
 * Checks how help texts are looked up across two XML documents and three JSON tables, and which
 * user files are read at all. The parsed sources sit in the fields of one HelpSources, and
 * lookUp() picks title and description by precedence: product XML, framework XML, help table,
 * default table, user table, with the later one winning. The user-file tests write into a
 * temporary home and call loadUserFile(), which returns an empty string when there is nothing to
 * report and a message otherwise. Several of them load repeatedly into one object, so they also
 * see that a refused file leaves no earlier table behind.
 */
#include "framework/overlays/HelpSources.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kestrune
{
using namespace kestrune::test;

namespace
{
/** The five sources filled from texts, as the overlay fills them from the program and the file. */
HelpSources makeSources (const char* product, const char* framework, const char* help, const char* defaultHelp,
                         const char* user)
{
    HelpSources sources;
    sources.productHelp = HelpSources::parseDocument (product);
    sources.frameworkHelp = HelpSources::parseDocument (framework);
    sources.helpTable = HelpSources::parseTable (help);
    sources.defaultHelpTable = HelpSources::parseTable (defaultHelp);
    sources.userHelpTable = HelpSources::parseTable (user);
    return sources;
}

// nested (3) gives "[[[]]]", which has a depth of 3.
juce::String nested (int depth)
{
    return juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth);
}

class HelpUserFileTest : public TempHomeTest
{
protected:
    // Only names a path; each test creates the file, folder or FIFO it needs there.
    juce::File file() const { return tempHome.home().getChildFile ("KSN PLX Brellix_help.json"); }
};
} // namespace

TEST (HelpSourcesTest, EmbeddedDocumentsGiveTheProductAndFrameworkTexts)
{
    HelpSources sources;
    sources.loadEmbedded();

    EXPECT_EQ (sources.lookUp ("eqSat").title, "EQ Saturation");
    EXPECT_EQ (sources.lookUp ("eqSat").description,
               "Activates a smooth non-linearity inside the filter network. This function affects EQ boosts only.");
    EXPECT_EQ (sources.lookUp ("settings").title, "Settings");
    EXPECT_EQ (sources.lookUp ("help").title, "Dynamic help mode");
    // No JSON table is embedded; the lookups tolerate that.
    EXPECT_TRUE (sources.helpTable.isVoid());
    EXPECT_TRUE (sources.defaultHelpTable.isVoid());
}

TEST (HelpSourcesTest, LaterSourcesReplaceBothTextsOfEarlierOnes)
{
    // The ids overlap so that each neighbouring pair of sources is decided by one of them: "b" is
    // in both XML documents, "c" in the framework XML and the help table, "d" in the help and
    // default tables, "e" in the default and user tables.
    const auto sources = makeSources (
        R"(<helpResources><a title="product a"><![CDATA[pa]]></a><b title="product b"><![CDATA[pb]]></b>
           <eqSat title="Product sat"><![CDATA[ps]]></eqSat><untitled><![CDATA[text]]></untitled><empty title="E"/>
           </helpResources>)",
        R"(<helpResources><B title="framework b"><![CDATA[fb]]></B><c title="framework c"><![CDATA[fc]]></c>
           </helpResources>)",
        R"({ "help": { "c": { "title": "help c", "description": "hc" }, "d": { "title": "help d", "description": "hd" } } })",
        R"({ "help": { "d": { "title": "default d", "description": "dd" }, "e": { "title": "default e" } } })",
        R"({ "help": { "e": { "title": "user e" }, "f": { "description": "uf" }, "a": "just a string",
                        "EqSat": { "title": "user sat", "description": "us" }, "blind": { "title": "*BLIND*" } } })");

    // A JSON entry that lacks a text gives an "Error:" placeholder for it, an XML element without
    // a title gives a warning, and one without content gives an empty description. An id found
    // nowhere gives two empty strings, which keeps it distinct from an incomplete entry.
    const struct
    {
        const char* id;
        const char* title;
        const char* description;
    } cases[] = {
        { "a", "product a", "pa" },                          // a string entry leaves it alone
        { "b", "framework b", "fb" },                        // XML tags match ignoring case
        { "c", "help c", "hc" },                             // JSON over XML
        { "d", "default d", "dd" },                          // defaultHelp_json over help_json
        { "e", "user e", "Error: description" },             // user title only
        { "f", "Error: title", "uf" },                       // user description only
        { "eqSat", "Product sat", "ps" },                    // JSON ids match exactly
        { "EQSAT", "Product sat", "ps" },                    // the first XML tag ignoring case
        { "untitled", "Warning: Missing headline", "text" }, // XML without a title
        { "empty", "E", "" },                                // XML without content
        { "blind", "*BLIND*", "Error: description" },
        { "unknown", "", "" },
        { "", "", "" },
    };

    for (const auto& c : cases)
    {
        const auto text = sources.lookUp (c.id);
        EXPECT_EQ (text.title, c.title) << c.id;
        EXPECT_EQ (text.description, c.description) << c.id;
    }
}

TEST (HelpSourcesTest, TablesWhoseHelpIsNotAnObjectAreIgnored)
{
    const char* product = R"(<helpResources><settings title="Settings"><![CDATA[s]]></settings></helpResources>)";

    for (const char* table : { R"({ "help": [ { "settings": { "title": "array" } } ] })", R"({ "help": "settings" })",
                               R"([ { "help": { "settings": { "title": "top array" } } } ])", "{ broken" })
    {
        // The same table fills all three JSON slots, so whichever of them accepted it would
        // replace the XML title.
        const auto sources = makeSources (product, "", table, table, table);
        EXPECT_EQ (sources.lookUp ("settings").title, "Settings") << table;
    }
}

TEST (HelpSourcesTest, NestingIsCountedAsJuceParsesTheText)
{
    // Brackets inside strings do not count, with either kind of quote, and an escaped quote does
    // not end its string. In the fourth text the backslash is itself escaped, so the string closes
    // and the brackets after it count: 1, back to 0, then up to 2. Unmatched closing brackets do
    // not take the depth below zero, so "]]]][[" still reaches 2.
    const struct
    {
        const char* text;
        int depth;
    } cases[] = {
        { "", 0 },
        { R"({ "help": { "a": { "title": "t" } } })", 3 },
        { R"([ "[[[[", '{{{{', "\"[[[", '\'{{' ])", 1 },
        { R"([ "\\" ], [ [ ] ])", 2 },
        // A double quote inside single quotes does not open a string.
        { R"([ '"', [ [ ] ] ])", 3 },
        { "]]]][[", 2 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (HelpSources::nestingDepth (c.text, 100), c.depth) << c.text;

    // Counting stops just past the limit, so a huge depth costs nothing more.
    EXPECT_EQ (HelpSources::nestingDepth (nested (60000), 32), 33);
}

TEST_F (HelpUserFileTest, AGoodFileFillsTheUserTableAMissingOneOrAFolderGivesNothingSilently)
{
    HelpSources sources;
    // Nothing exists at the path yet, and a default File has no path at all; neither is reported
    // as an error.
    EXPECT_EQ (sources.loadUserFile (file()), "");
    EXPECT_EQ (sources.loadUserFile (juce::File()), "");
    EXPECT_TRUE (sources.userHelpTable.isVoid());

    ASSERT_TRUE (file().createDirectory());
    EXPECT_EQ (sources.loadUserFile (file()), "");
    // The folder occupies the very path the file needs, so it has to go before the file can be
    // written.
    ASSERT_TRUE (file().deleteRecursively());

    ASSERT_TRUE (file().replaceWithText (R"({ "help": { "settings": { "title": "Mine" } } })"));
    EXPECT_EQ (sources.loadUserFile (file()), "");
    EXPECT_EQ (sources.lookUp ("settings").title, "Mine");
    EXPECT_EQ (sources.lookUp ("settings").description, "Error: description");

    ASSERT_TRUE (file().replaceWithText (""));
    EXPECT_EQ (sources.loadUserFile (file()), "");
    // Loading the emptied file also clears the table filled by the previous load; otherwise "Mine"
    // would live on.
    EXPECT_TRUE (sources.userHelpTable.isVoid());
}

TEST_F (HelpUserFileTest, AFileThatDoesNotParseGivesTheParsersMessageAndAVoidTable)
{
    // Two of the three opened braces are never closed. The expected message is taken from JUCE's
    // own parser below, so the test does not depend on its wording.
    const juce::String broken = R"({ "help": { "settings": { "title": "Mine" } )";
    juce::var ignored;
    const auto expected = juce::JSON::parse (broken, ignored).getErrorMessage();
    ASSERT_TRUE (expected.isNotEmpty());

    ASSERT_TRUE (file().replaceWithText (broken));
    HelpSources sources;
    EXPECT_EQ (sources.loadUserFile (file()), expected);
    EXPECT_TRUE (sources.userHelpTable.isVoid());
}

TEST_F (HelpUserFileTest, NestingBeyondThirtyTwoIsRefusedBeforeParsing)
{
    // Two levels come from the braces and the rest from nested(), so wrap (32) has 30 brackets and
    // a total depth of 32.
    const auto wrap = [] (int depth) { return R"({ "help": { "x": )" + nested (depth - 2) + " } }"; };

    HelpSources sources;
    ASSERT_TRUE (file().replaceWithText (wrap (32)));
    EXPECT_EQ (sources.loadUserFile (file()), "");
    EXPECT_TRUE (sources.userHelpTable.isObject());

    for (const int depth : { 33, 60000 })
    {
        ASSERT_TRUE (file().replaceWithText (wrap (depth)));
        EXPECT_TRUE (sources.loadUserFile (file()).contains ("deeper than 32")) << depth;
        EXPECT_TRUE (sources.userHelpTable.isVoid()) << depth;
    }
}

TEST_F (HelpUserFileTest, OnlyRegularFilesOfAtMost256KiBAreRead)
{
    HelpSources sources;
    // This opens a description string that the end text closes, so padding of any length keeps the
    // JSON valid and only the size decides the outcome.
    const juce::String entry = R"({ "help": { "settings": { "title": "Mine", "description": ")";
    const juce::String end = "\" } } }";

    // Exactly the limit is read, one byte more is not.
    const auto padding = (int) HelpSources::maxUserFileBytes - entry.length() - end.length();
    ASSERT_TRUE (file().replaceWithText (entry + juce::String::repeatedString ("x", padding) + end));
    // The texts are plain ASCII, so characters and bytes agree; this confirms that the file really
    // sits on the limit.
    ASSERT_EQ (file().getSize(), HelpSources::maxUserFileBytes);
    EXPECT_EQ (sources.loadUserFile (file()), "");
    EXPECT_EQ (sources.lookUp ("settings").title, "Mine");

    ASSERT_TRUE (file().replaceWithText (entry + juce::String::repeatedString ("x", padding + 1) + end));
    EXPECT_TRUE (sources.loadUserFile (file()).contains ("larger than 256 KiB"));
    EXPECT_TRUE (sources.userHelpTable.isVoid());

    juce::MemoryBlock tenMegabytes (10 * 1024 * 1024, true);
    ASSERT_TRUE (file().replaceWithData (tenMegabytes.getData(), tenMegabytes.getSize()));
    EXPECT_TRUE (sources.loadUserFile (file()).contains ("larger than 256 KiB"));

    // A FIFO with no writer would block a plain read for ever.
    ASSERT_TRUE (file().deleteFile());
    ASSERT_EQ (::mkfifo (file().getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_TRUE (sources.loadUserFile (file()).contains ("not a regular file"));
    EXPECT_TRUE (sources.userHelpTable.isVoid());

    // Nor through a link.
    const auto link = tempHome.home().getChildFile ("link_help.json");
    // At this point file() is still the FIFO, so that is where the link leads.
    ASSERT_TRUE (file().createSymbolicLink (link, true));
    EXPECT_TRUE (sources.loadUserFile (link).contains ("not a regular file"));

    // This device never reaches an end and has no meaningful file size, so a size limit checked
    // beforehand would not stop a read of it.
    const juce::File device ("/dev/zero");
    EXPECT_TRUE (sources.loadUserFile (device).contains ("not a regular file"));
}
} // namespace kestrune
