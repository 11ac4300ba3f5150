/*
 * Finds lock declarations by reading source text, without compiling it. tokenise cuts a source
 * into names, numbers, strings and single punctuation characters, and scanForLocks matches short
 * patterns in that list; the first test holds both to a table of snippets. The other two run the
 * scan over the product's own folders: one reports raw locks and ranked locks lacking rank or
 * name, the other looks each ranked lock up in the table of THREADING.md. Types are known by
 * spelling alone, so an alias of a raw lock is reported where it is defined.
 */
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

// Every lock our code declares takes part in the lock order (framework/THREADING.md): it is a
// ranked lock, declared with its rank and name and listed at that rank, or one of the
// documented leaf locks. These read our sources as C++ tokens and find any other.

namespace kestrune
{
namespace
{
// A piece of source with the line it starts on, counted from 1. A string keeps its escapes as
// written, while a raw string leaves its value empty.
struct Token
{
    enum Kind
    {
        name, // an identifier, qualified names joined: "juce::CriticalSection"
        number,
        text, // a string literal's contents
        punctuation
    };

    Kind kind;
    std::string value;
    int line;
};

/** The tokens of a C++ source: comments, preprocessor lines and character literals left out. */
std::vector<Token> tokenise (const std::string& source)
{
    std::vector<Token> tokens;
    const size_t n = source.size();
    size_t i = 0;
    int line = 1;
    // Stays true through leading blanks and turns false at the first token or comment. A '#' later
    // in the line is then plain punctuation and not a directive.
    bool lineStart = true;

    // The cast is needed because isalnum is undefined for negative values, which the bytes of
    // non-ASCII text can be where char is signed.
    const auto isNameChar = [] (char c) { return std::isalnum ((unsigned char) c) != 0 || c == '_'; };
    // Moves i to end and counts the newlines passed. Whatever may span lines has to go through
    // here, or later tokens would get too low a line number. An end beyond the source is cut off
    // at n.
    const auto skipTo = [&] (size_t end)
    {
        for (; i < end && i < n; ++i)
            line += source[i] == '\n' ? 1 : 0;
    };

    while (i < n)
    {
        const char c = source[i];

        if (c == '\n')
        {
            ++line;
            ++i;
            lineStart = true;
            continue;
        }
        if (std::isspace ((unsigned char) c) != 0)
        {
            ++i;
            continue;
        }
        if (c == '#' && lineStart)
        {
            // A directive, continued by backslashes.
            size_t end = i;
            // source[end - 1] is looked at only when source[end] is a newline. The '#' at i is not
            // one, so end is past i by then.
            while (end < n && (source[end] != '\n' || source[end - 1] == '\\'))
                ++end;
            // Stops on the newline itself, so that the branch at the top counts it and sets
            // lineStart for the next line. The line comment below does the same.
            skipTo (end);
            continue;
        }

        lineStart = false;

        if (source.compare (i, 2, "//") == 0)
        {
            skipTo (source.find ('\n', i) == std::string::npos ? n : source.find ('\n', i));
            continue;
        }
        if (source.compare (i, 2, "/*") == 0)
        {
            const auto end = source.find ("*/", i + 2);
            skipTo (end == std::string::npos ? n : end + 2);
            continue;
        }
        if (c == '"' || c == '\'')
        {
            const int startLine = line;
            size_t end = i + 1;
            // A backslash takes the character after it along, so an escaped quote does not end the
            // literal. This can carry end past n, which substr and skipTo both cut off.
            while (end < n && source[end] != c)
                end += source[end] == '\\' ? 2 : 1;
            // A character literal gives no token but still has to be skipped whole: the quote in
            // '"' would otherwise open a string and hide the code after it.
            if (c == '"')
                tokens.push_back ({ Token::text, source.substr (i + 1, end - i - 1), startLine });
            skipTo (end + 1);
            continue;
        }
        // Has to come before the branch for names, because isNameChar accepts digits as well.
        if (std::isdigit ((unsigned char) c) != 0)
        {
            size_t end = i;
            // Takes in digit separators and signed exponents, so 1'000 and 1.5e-3 are one token
            // each. Without the separator, the quote in 1'000 would be read as the start of a
            // character literal. The first character is a digit, so source[end - 1] lies within
            // the number.
            while (end < n &&
                   (isNameChar (source[end]) || source[end] == '.' || source[end] == '\'' ||
                    ((source[end] == '+' || source[end] == '-') && std::strchr ("eEpP", source[end - 1]) != nullptr)))
                ++end;
            tokens.push_back ({ Token::number, source.substr (i, end - i), line });
            i = end;
            continue;
        }
        // A leading "::" belongs to the name when a name character follows it, so "::std::mutex"
        // is one token.
        if (isNameChar (c) || (source.compare (i, 2, "::") == 0 && i + 2 < n && isNameChar (source[i + 2])))
        {
            size_t end = source.compare (i, 2, "::") == 0 ? i + 2 : i;
            // For "std::mutex>" this reads "std", steps over "::", reads "mutex" and stops at '>'.
            // In "S::*" it stops after "S", as no name follows the colons.
            for (;;)
            {
                while (end < n && isNameChar (source[end]))
                    ++end;
                if (source.compare (end, 2, "::") != 0 || end + 2 >= n || !isNameChar (source[end + 2]))
                    break;
                end += 2;
            }
            const auto word = source.substr (i, end - i);
            // Set directly rather than by skipTo, as a name holds no newline.
            i = end;

            // A raw string: R"delimiter( ... )delimiter", also with an encoding prefix.
            if (i < n && source[i] == '"' &&
                (word == "R" || word == "u8R" || word == "uR" || word == "UR" || word == "LR"))
            {
                // In R"x( the delimiter is x, so the text ends at )x" and a )" inside it does not
                // count. If the parenthesis or the end is not found, the rest of the source is
                // skipped.
                const auto open = source.find ('(', i);
                const auto closing = ")" + source.substr (i + 1, open - i - 1) + "\"";
                const auto close = open == std::string::npos ? open : source.find (closing, open);
                // Kept before skipTo, which moves line on when the text has several lines.
                const int startLine = line;
                skipTo (close == std::string::npos ? n : close + closing.size());
                tokens.push_back ({ Token::text, {}, startLine });
                continue;
            }
            tokens.push_back ({ Token::name, word, line });
            continue;
        }

        // Operators come out one character at a time. "&&" is two '&' tokens, so scanForLocks
        // recognises an rvalue reference by the first.
        tokens.push_back ({ Token::punctuation, std::string (1, c), line });
        ++i;
    }
    return tokens;
}

std::string lastComponent (const std::string& qualified)
{
    const auto colons = qualified.rfind ("::");
    return colons == std::string::npos ? qualified : qualified.substr (colons + 2);
}

// "::std::mutex" gives "::std". Both "mutex" and "::mutex" give an empty string, so a name from
// the global namespace is treated like an unqualified one.
std::string qualifier (const std::string& qualified)
{
    const auto colons = qualified.rfind ("::");
    return colons == std::string::npos ? std::string() : qualified.substr (0, colons);
}

/** A lock type that takes no part in the order: the standard mutexes, JUCE's locks and the
    C library's. */
bool isRawLockType (const std::string& qualified)
{
    static const std::set<std::string> standard{ "mutex",        "recursive_mutex",       "timed_mutex",
                                                 "shared_mutex", "recursive_timed_mutex", "shared_timed_mutex" };
    static const std::set<std::string> juces{ "CriticalSection", "SpinLock", "ReadWriteLock", "InterProcessLock" };
    static const std::set<std::string> posix{ "pthread_mutex_t", "pthread_rwlock_t", "pthread_spinlock_t" };

    const auto type = lastComponent (qualified);
    const auto space = qualifier (qualified);

    // The standard names count only when qualified, since a bare "mutex" is often just a
    // variable's name.
    if (space == "std" || space == "::std")
        return standard.count (type) != 0;

    // JUCE's names also count unqualified, for sources that use its namespace. The C library's
    // types count only that way, as they belong to no namespace.
    const bool global = space.empty();
    if (global || space == "juce" || space == "::juce")
        return juces.count (type) != 0 || (global && posix.count (type) != 0);
    return false;
}

// Compares the last component, so RankedLockRef::ScopedLockType is not taken for a ranked lock:
// its last component is ScopedLockType.
bool isRankedLockType (const std::string& qualified)
{
    const auto space = qualifier (qualified);
    const auto type = lastComponent (qualified);
    return (space.empty() || space == "kestrune" || space == "::kestrune") &&
           (type == "RankedCriticalSection" || type == "RankedSpinLock" || type == "RankedLockRef");
}

// For a raw lock, what is the type as the source spells it; for a ranked lock without a name, it
// is the variable.
struct Finding
{
    int line;
    std::string what;
};

struct RankedDeclaration
{
    int line;
    int rank;
    std::string name;
};

// The findings of one source, in source order. A type name ends up in at most one of the lists.
struct LockScan
{
    /** Raw lock types named other than by reference or pointer. */
    std::vector<Finding> rawLocks;
    /** Ranked locks declared with their rank and name. */
    std::vector<RankedDeclaration> ranked;
    /** Ranked locks declared without them. */
    std::vector<Finding> rankedWithoutName;
};

LockScan scanForLocks (const std::string& source)
{
    const auto tokens = tokenise (source);
    // Checks the bounds too, so a pattern may reach past the last token and simply not match.
    // Without a value, any token of that kind will do.
    const auto is = [&tokens] (size_t k, Token::Kind kind, const char* value = nullptr)
    { return k < tokens.size() && tokens[k].kind == kind && (value == nullptr || tokens[k].value == value); };

    LockScan scan;
    for (size_t k = 0; k < tokens.size(); ++k)
    {
        if (tokens[k].kind != Token::name)
            continue;

        // A reference or pointer names a lock owned elsewhere.
        auto next = k + 1;
        // Qualifiers may stand between the type and its '&' or '*', as in "juce::CriticalSection
        // const& lock".
        while (is (next, Token::name, "const") || is (next, Token::name, "volatile"))
            ++next;
        const bool referred = is (next, Token::punctuation, "&") || is (next, Token::punctuation, "*");

        // A raw type counts wherever it is named, also as a template argument: in
        // std::lock_guard<std::mutex> the next token is '>', so it is reported. A ranked type
        // counts only when a name follows directly, which leaves out its uses as a template
        // argument or in an alias.
        if (isRawLockType (tokens[k].value))
        {
            if (!referred)
                scan.rawLocks.push_back ({ tokens[k].line, tokens[k].value });
        }
        else if (isRankedLockType (tokens[k].value) && !referred && is (k + 1, Token::name))
        {
            // kestrune::RankedCriticalSection lock{ 9, "sharedSettingsLock" };
            if (is (k + 2, Token::punctuation, "{") && is (k + 3, Token::number) &&
                is (k + 4, Token::punctuation, ",") && is (k + 5, Token::text))
                scan.ranked.push_back ({ tokens[k].line, std::stoi (tokens[k + 3].value), tokens[k + 5].value });
            else
                scan.rankedWithoutName.push_back ({ tokens[k].line, tokens[k + 1].value });
        }
    }
    return scan;
}

/** THREADING.md's lock table: per rank, the text of each row's lock cell. */
std::multimap<int, juce::String> readLockTable (const juce::File& threadingMd)
{
    // A multimap, because several rows may have the same rank.
    std::multimap<int, juce::String> table;
    juce::StringArray lines;
    lines.addLines (threadingMd.loadFileAsString());

    for (const auto& line : lines)
    {
        // A row starts with '|', so cells[0] is the empty piece before it, and the rank and the
        // lock are in cells 1 and 2.
        auto cells = juce::StringArray::fromTokens (line, "|", "");
        if (cells.size() < 3 || !line.startsWith ("|"))
            continue;
        const auto rank = cells[1].trim();
        // Drops the heading and the dashes under it. The check for an empty cell is needed as
        // well, since containsOnly is true of an empty string.
        if (rank.isNotEmpty() && rank.containsOnly ("0123456789"))
            table.insert ({ rank.getIntValue(), cells[2] });
    }
    return table;
}

// The build has to define KESTRUNE_SOURCE_DIR as an absolute path, which juce::File requires.
juce::File sourceRoot()
{
    return juce::File (KESTRUNE_SOURCE_DIR);
}

/** Our code's sources: what the test command builds into the product and its tools. */
juce::Array<juce::File> ourSources()
{
    juce::Array<juce::File> files;
    // Folders are searched with their subfolders. A new top-level folder of product code has to be
    // added here, or its locks go unchecked.
    for (const auto* folder : { "engine", "framework", "product", "tools" })
        for (const auto& entry : juce::RangedDirectoryIterator (sourceRoot().getChildFile (folder), true,
                                                                "*.h;*.hpp;*.cpp;*.cc;*.c;*.mm", juce::File::findFiles))
            files.add (entry.getFile());
    return files;
}

/** Where the ranked locks wrap the raw ones and the leaf locks get their name. */
bool mayNameRawLocks (const juce::File& file)
{
    // This exempts the file from the check for raw locks only; its ranked locks are still looked
    // up in the table.
    return file == sourceRoot().getChildFile ("framework/threading/RankedLock.h");
}

std::string where (const juce::File& file, int line)
{
    return (file.getRelativePathFrom (sourceRoot()) + ":" + juce::String (line)).toStdString();
}
} // namespace

TEST (LockDeclarationTest, TheScanFindsEveryLockOutsideTheOrder)
{
    const struct
    {
        const char* source;
        const char* found; // the raw lock named, or empty
    } cases[] = {
        { "std::mutex lock;", "std::mutex" },
        { "struct S { mutable std::recursive_mutex m; };", "std::recursive_mutex" },
        { "std::shared_mutex a; ", "std::shared_mutex" },
        { "std::timed_mutex a{};", "std::timed_mutex" },
        { "static juce::CriticalSection lock;", "juce::CriticalSection" },
        { "CriticalSection lock; // using namespace juce", "CriticalSection" },
        { "juce::SpinLock spin;", "juce::SpinLock" },
        { "juce::ReadWriteLock readers;", "juce::ReadWriteLock" },
        { "juce::InterProcessLock file (\"name\");", "juce::InterProcessLock" },
        { "pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;", "pthread_mutex_t" },
        { "std::unique_ptr<std::mutex> lock;", "std::mutex" },
        { "using Lock = std::mutex;", "std::mutex" },
        { "const std::lock_guard<std::mutex> guard (lock);", "std::mutex" },
        { "juce::CriticalSection\n    split;", "juce::CriticalSection" },
        { "auto s = R\"(text)\"; juce::SpinLock after;", "juce::SpinLock" },
        // Ours, or no lock at all.
        { "kestrune::RankedCriticalSection lock{ 3, \"dspLock\" };", "" },
        { "kestrune::LeafCriticalSection lock;", "" },
        { "const juce::CriticalSection& getCallbackLock() const noexcept;", "" },
        { "juce::CriticalSection const& lock, * other;", "" },
        { "juce::CriticalSection* owner = nullptr;", "" },
        { "const juce::ScopedLock sl (lock);", "" },
        { "juce::DummyCriticalSection none;", "" },
        { "int mutex = 0; other::CriticalSection x;", "" },
        { "// std::mutex lock;\n/* juce::SpinLock s; */", "" },
        { "const char* text = \"std::mutex lock;\"; char q = '\"'; juce::String t;", "" },
        { "auto s = R\"x(\" juce::SpinLock s; )\")x\";", "" },
        { "#include <mutex>\n#define LOCK \\\n    std::mutex m;", "" },
    };

    for (const auto& c : cases)
    {
        const auto scan = scanForLocks (c.source);
        if (*c.found == 0)
        {
            // GoogleTest evaluates the streamed message only when the check fails, and then
            // rawLocks[0] exists.
            EXPECT_TRUE (scan.rawLocks.empty()) << c.source << ": " << scan.rawLocks[0].what;
            continue;
        }
        // An ASSERT, because the next line reads the first element. Exactly one is expected, so a
        // lock reported twice fails too.
        ASSERT_EQ (scan.rawLocks.size(), 1u) << c.source;
        EXPECT_EQ (scan.rawLocks[0].what, c.found) << c.source;
    }

    const auto lines = scanForLocks ("int a;\n\njuce::CriticalSection\n    split;");
    ASSERT_EQ (lines.rawLocks.size(), 1u);
    EXPECT_EQ (lines.rawLocks[0].line, 3);

    const auto ranked = scanForLocks ("static kestrune::RankedCriticalSection lock{ 9, \"sharedSettingsLock\" };\n"
                                      "const kestrune::RankedLockRef ref{ 2, \"callback lock\", getCallbackLock() };\n"
                                      "kestrune::RankedSpinLock spin;\n"
                                      "kestrune::RankedCriticalSection& sharedSettingsLock() noexcept;\n"
                                      "const kestrune::RankedLockRef::ScopedLockType sl (ref);");
    // Five uses, two of them complete declarations. The spin lock lacks rank and name, the
    // reference names a lock owned elsewhere, and ScopedLockType is no ranked lock type.
    ASSERT_EQ (ranked.ranked.size(), 2u);
    EXPECT_EQ (ranked.ranked[0].rank, 9);
    EXPECT_EQ (ranked.ranked[0].name, "sharedSettingsLock");
    EXPECT_EQ (ranked.ranked[1].rank, 2);
    EXPECT_EQ (ranked.ranked[1].name, "callback lock");
    ASSERT_EQ (ranked.rankedWithoutName.size(), 1u);
    EXPECT_EQ (ranked.rankedWithoutName[0].what, "spin");
    EXPECT_EQ (ranked.rankedWithoutName[0].line, 3);
}

// A std::mutex or a plain juce::CriticalSection in our code is a lock the order check cannot
// see and THREADING.md does not list.
TEST (LockDeclarationTest, EveryLockOurCodeDeclaresIsRankedOrALeaf)
{
    const auto files = ourSources();
    // With a wrong source root the loop would have nothing to check and the test would pass.
    ASSERT_FALSE (files.isEmpty()) << sourceRoot().getFullPathName();

    for (const auto& file : files)
    {
        if (mayNameRawLocks (file))
            continue;

        const auto scan = scanForLocks (file.loadFileAsString().toStdString());
        // ADD_FAILURE does not end the test, so one run lists all the findings in all the files.
        for (const auto& raw : scan.rawLocks)
            ADD_FAILURE()
                << where (file, raw.line) << ": " << raw.what
                << " takes no part in the lock order: declare a ranked lock (framework/threading/RankedLock.h)"
                   " and list it in framework/THREADING.md, or a kestrune::LeafCriticalSection if it is one"
                   " of the leaf locks that THREADING.md names";
        for (const auto& unnamed : scan.rankedWithoutName)
            ADD_FAILURE() << where (file, unnamed.line) << ": ranked lock " << unnamed.what
                          << " is declared without its rank and name ({ rank, \"name\" })";
    }
}

TEST (LockDeclarationTest, EveryRankedLockIsListedInThreadingMdAtItsRank)
{
    const auto table = readLockTable (sourceRoot().getChildFile ("framework/THREADING.md"));
    // Tells a missing or unreadable table apart from locks that are not listed, which would
    // otherwise all fail one by one below.
    ASSERT_FALSE (table.empty());

    for (const auto& file : ourSources())
    {
        // Taking the member straight from the returned LockScan keeps that temporary alive for the
        // whole loop.
        for (const auto& lock : scanForLocks (file.loadFileAsString().toStdString()).ranked)
        {
            const auto rows = table.equal_range (lock.rank);
            bool listed = false;
            // The name only has to occur somewhere in the cell, so a cell may say more about its
            // lock. Rows of other ranks are not searched: a lock declared with rank 9 but listed
            // at 8 fails.
            for (auto row = rows.first; row != rows.second && !listed; ++row)
                listed = row->second.contains (lock.name);

            EXPECT_TRUE (listed) << where (file, lock.line) << ": " << lock.name << " (rank " << lock.rank
                                 << ") is not in framework/THREADING.md's lock table at rank " << lock.rank;
        }
    }
}
} // namespace kestrune
