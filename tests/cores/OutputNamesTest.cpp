// The output naming rules on their own: every name the rules make is one they recognise (and
// so is its thumbnail), names that only look alike are not, settings that cannot name a file
// inside the folder are refused, and the search for a free name is bounded.
#include "engine/OutputNames.h"

#include <climits>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace
{
// One row of the recognition table: a rule built from the pattern, the extension and a source
// under "/in/", the numbers to format, the names they must give, and names that must be rejected.
struct RecogniseCase
{
    // Names the generated test through the suite's name generator and is all that PrintTo prints.
    const char* label;
    const wchar_t* pattern; // G_Filename
    const wchar_t* ext;     // G_Ext
    const char* source;
    std::vector<int> numbers;           // counter values, or bracket numbers for the plain rule
    std::vector<std::string> made;      // the names those numbers give
    std::vector<std::string> lookAlike; // names in the folder the rules never give
};

// Googletest finds this overload by argument lookup and uses it when it prints a failing
// parameter, so a failure shows the case label rather than a dump of the struct's bytes.
void PrintTo(const RecogniseCase& c, std::ostream* out)
{
    *out << c.label;
}

// Holds no state; each test reads everything it needs from its RecogniseCase parameter.
class OutputNamesRecogniseTest : public testing::TestWithParam<RecogniseCase>
{
};

// Checks the two recognisers against the formatter. Each made name must count as an output name
// and not as a thumbnail, while its thumbnail path must count as a thumbnail. Each look-alike name
// must fail both checks.
TEST_P(OutputNamesRecogniseTest, MadeNamesAndTheirThumbnailsAreRecognised)
{
    const RecogniseCase& c = GetParam();
    COutputNameRule rule;
    // ASSERT rather than EXPECT, because once Set refuses the settings, the NameOf and recognition
    // checks below would test a rule that names nothing.
    ASSERT_EQ(rule.Set("/out", c.pattern, c.ext, wxString::FromUTF8("/in/") + c.source),
              OutputNameError::None);
    EXPECT_EQ(rule.Folder(), "/out");

    std::vector<std::string> made;
    for (int number : c.numbers)
    {
        // NameOf gives the bare file name without the folder, which is why the expected names
        // carry no "/out/".
        const wxString name = rule.NameOf(number);
        made.push_back(name.utf8_string());
        EXPECT_TRUE(rule.IsOutputName(name)) << name;
        EXPECT_FALSE(rule.IsThumbnailName(name)) << name;
        const wxString thumbnail = OutputThumbnailPath(name);
        EXPECT_TRUE(rule.IsThumbnailName(thumbnail)) << thumbnail;
    }
    // Compared after the loop so that a mismatch prints the whole made sequence at once.
    EXPECT_EQ(made, c.made);
    for (const std::string& name : c.lookAlike)
    {
        EXPECT_FALSE(rule.IsOutputName(wxString::FromUTF8(name))) << name;
        EXPECT_FALSE(rule.IsThumbnailName(wxString::FromUTF8(name))) << name;
    }
}

// In the plain rule, 0 gives the name without brackets and later numbers give "[n]", so "clip[0]"
// and "clip[01]" are look-alikes. A pattern replaces G_Ext, so ".ignored" is never appended.
// Widths count the sign, so %03d of -5 gives "-05". A number beyond the int range is rejected even
// though it is well formed. %.3u of -1 prints the unsigned value. %.0d of 0 prints nothing, so the
// name is just "x".
INSTANTIATE_TEST_SUITE_P(
    Names, OutputNamesRecogniseTest,
    testing::Values(
        RecogniseCase{"PlainAndBrackets",
                      L"",
                      L".qvs",
                      "clip.syn",
                      {0, 1, 2, 10, 99999},
                      {"clip.qvs", "clip[1].qvs", "clip[2].qvs", "clip[10].qvs", "clip[99999].qvs"},
                      {"clip[0].qvs", "clip[01].qvs", "clip[].qvs", "clip[a].qvs", "clipx.qvs",
                       "clip[1]x.qvs", "other.qvs", "clip.qvs.qvs", "other.THM", "clip.qvs.THM"}},
        RecogniseCase{"PlainWithoutExtension",
                      L"",
                      L"",
                      "clip.syn",
                      {0, 3},
                      {"clip", "clip[3]"},
                      {"clip.txt", "clipclip"}},
        RecogniseCase{"ZeroPadded",
                      L"take%03d.mp4",
                      L".ignored",
                      "clip.syn",
                      {1, 999, 1000, -5, INT_MAX, INT_MIN},
                      {"take001.mp4", "take999.mp4", "take1000.mp4", "take-05.mp4",
                       "take2147483647.mp4", "take-2147483648.mp4"},
                      {"take1.mp4", "take.mp4", "takeX.mp4", "take002.mp4.ignored", "take 02.mp4",
                       "take+01.mp4", "take2147483648.mp4", "take0001.mp4"}},
        RecogniseCase{"LeftAligned",
                      L"%-4d.x",
                      L"",
                      "clip.syn",
                      {3, 12345, -1},
                      {"3   .x", "12345.x", "-1  .x"},
                      {"3.x", "   3.x", "3  .x"}},
        RecogniseCase{"SpaceFlagAndZeros",
                      L"% 05i",
                      L"",
                      "clip.syn",
                      {1, -1},
                      {" 0001", "-0001"},
                      {"00001", "+0001", " 001"}},
        RecogniseCase{"PlusSign", L"%+d", L"", "clip.syn", {1, 0, -3}, {"+1", "+0", "-3"}, {"1"}},
        RecogniseCase{"UnsignedWithPrecision",
                      L"n%.3u",
                      L"",
                      "clip.syn",
                      {1, -1},
                      {"n001", "n4294967295"},
                      {"n1", "n-01", "n4294967296"}},
        RecogniseCase{"PrecisionZero", L"x%.0d", L"", "clip.syn", {0, 5}, {"x", "x5"}, {"x05"}},
        RecogniseCase{"InputName",
                      L"${INFILE}_%d.avi",
                      L"",
                      "movie.mpg",
                      {1, 2},
                      {"movie_1.avi", "movie_2.avi"},
                      {"other_1.avi", "movie_x.avi", "movie_.avi"}},
        RecogniseCase{"PercentSign",
                      L"100%%_%-4d.x",
                      L"",
                      "clip.syn",
                      {3},
                      {"100%_3   .x"},
                      {"100_3.x", "100%%_3   .x"}},
        RecogniseCase{"PatternWithoutNumber",
                      L"fixed.mp4",
                      L"",
                      "clip.syn",
                      {1, 2},
                      {"fixed.mp4", "fixed.mp4"},
                      {"fixed1.mp4"}},
        RecogniseCase{"InputNameInExtension",
                      L"",
                      L"${INFILE}_small.mp4",
                      "movie.mpg",
                      {0},
                      {"movie_small.mp4"},
                      {"movie_small[1].mp4", "movie.mp4"}},
        RecogniseCase{"InputNameInsideTheExtension",
                      L"",
                      L"x${INFILE}.mp4",
                      "movie.mpg",
                      {0},
                      {"xmovie.mp4"},
                      {"movie.mp4"}}),
    [](const testing::TestParamInfo<RecogniseCase>& instance)
    { return std::string(instance.param.label); });

// One settings row that Set must refuse, with the error it is expected to return.
struct RefuseCase
{
    const char* label;
    const wchar_t* folder;
    const wchar_t* pattern;
    const wchar_t* ext;
    OutputNameError error;
};

// Prints only the label for the same reason as the RecogniseCase overload.
void PrintTo(const RefuseCase& c, std::ostream* out)
{
    *out << c.label;
}

// Holds no state; each case arrives as its RefuseCase parameter.
class OutputNamesRefuseTest : public testing::TestWithParam<RefuseCase>
{
};

// A refused Set must leave the rule unset and inert. Choose finds nothing, never calls the
// existence callback and leaves the counter at 0, and no name is recognised as an output or a
// thumbnail.
TEST_P(OutputNamesRefuseTest, RefusedSettingsNameNothing)
{
    const RefuseCase& c = GetParam();
    COutputNameRule rule;
    EXPECT_EQ(rule.Set(c.folder, c.pattern, c.ext, "/in/clip.syn"), c.error);
    EXPECT_FALSE(rule.IsSet());
    int counter = 0;
    int asked = 0;
    // Overwrite is true here, so even the mode that takes the first name without asking must find
    // nothing.
    const OutputNameChoice choice = rule.Choose(true, counter, 10,
                                                [&](const wxString&)
                                                {
                                                    ++asked;
                                                    return false;
                                                });
    EXPECT_FALSE(choice.found);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(counter, 0);
    // The names cover a bare base name, one with the default extension, a numbered one, a bare
    // number, a folder name and a thumbnail.
    for (const char* name : {"clip", "clip.qvs", "clip1", "1", "sub", "clip.THM"})
        EXPECT_FALSE(rule.IsOutputName(name) || rule.IsThumbnailName(name)) << name;
}

// Every InvalidPattern row breaks the one-integer-conversion rule in some way. Causes include a
// non-integer or length-modified conversion, two conversions, a lone percent sign, a width from an
// argument, the alternate-form flag, or a width or precision of 1000. Every OutsideFolder row puts
// a separator or ".." in the pattern or the extension, including after ${INFILE} has been
// replaced.
INSTANTIATE_TEST_SUITE_P(
    Names, OutputNamesRefuseTest,
    testing::Values(
        RefuseCase{"NoFolder", L"", L"", L".qvs", OutputNameError::NoFolder},
        RefuseCase{"StringConversion", L"/out", L"%s_%d", L"", OutputNameError::InvalidPattern},
        RefuseCase{"TwoConversions", L"/out", L"%d%d", L"", OutputNameError::InvalidPattern},
        RefuseCase{"WidthTooLarge", L"/out", L"%1000d", L"", OutputNameError::InvalidPattern},
        RefuseCase{"PrecisionTooLarge", L"/out", L"%.1000d", L"", OutputNameError::InvalidPattern},
        RefuseCase{"TwoDots", L"/out", L"%1.2.3d", L"", OutputNameError::InvalidPattern},
        RefuseCase{"LoneSign", L"/out", L"%-", L"", OutputNameError::InvalidPattern},
        RefuseCase{"StringOnly", L"/out", L"%s.mp4", L"", OutputNameError::InvalidPattern},
        RefuseCase{"LongInteger", L"/out", L"%ld", L"", OutputNameError::InvalidPattern},
        RefuseCase{"CountWritten", L"/out", L"%n", L"", OutputNameError::InvalidPattern},
        RefuseCase{"LonePercent", L"/out", L"50%", L"", OutputNameError::InvalidPattern},
        RefuseCase{"Hexadecimal", L"/out", L"%x", L"", OutputNameError::InvalidPattern},
        RefuseCase{"Floating", L"/out", L"%5.2f", L"", OutputNameError::InvalidPattern},
        RefuseCase{"WidthFromArgument", L"/out", L"%*d", L"", OutputNameError::InvalidPattern},
        RefuseCase{"AlternateForm", L"/out", L"%#d", L"", OutputNameError::InvalidPattern},
        RefuseCase{"TwoConversionsAroundPercent", L"/out", L"a%d%%%i", L"",
                   OutputNameError::InvalidPattern},
        RefuseCase{"AbsolutePattern", L"/out", L"/tmp/clip%d", L"", OutputNameError::OutsideFolder},
        RefuseCase{"ParentPatternWithoutNumber", L"/out", L"../victim.txt", L"",
                   OutputNameError::OutsideFolder},
        RefuseCase{"ParentAfterInputNameInExtension", L"/out", L"", L"${INFILE}/../../victim.txt",
                   OutputNameError::OutsideFolder},
        RefuseCase{"ParentPattern", L"/out", L"../clip%d", L"", OutputNameError::OutsideFolder},
        RefuseCase{"SubfolderPattern", L"/out", L"sub/clip%d", L"", OutputNameError::OutsideFolder},
        RefuseCase{"SeparatorAfterNumber", L"/out", L"clip%d/x", L"",
                   OutputNameError::OutsideFolder},
        RefuseCase{"SeparatorInExtension", L"/out", L"", L"/../x.qvs",
                   OutputNameError::OutsideFolder},
        RefuseCase{"SeparatorInInputNameExtension", L"/out", L"", L"../${INFILE}.qvs",
                   OutputNameError::OutsideFolder}),
    [](const testing::TestParamInfo<RefuseCase>& instance)
    { return std::string(instance.param.label); });

// A name the counter formats into no file of the folder is refused when it comes up, with
// that name.
TEST(OutputNamesChooseTest, NamesOutsideTheFolderAreRefusedWhenMade)
{
    // A pattern that passes Set, and the bare name its first try formats.
    struct Case
    {
        const wchar_t* pattern;
        int counter; // before the try
        const char* refused;
    };
    // With the counter at -1, the first try uses 0, and %.0d formats 0 as no characters. The first
    // case therefore leaves "..", which names the parent folder. In the last case ${INFILE} is
    // replaced by the source name, which also gives "..".
    for (const Case& c : {Case{L"..%.0d", -1, ".."}, Case{L".%.0d", -1, "."}, Case{L"%.0d", -1, ""},
                          Case{L"${INFILE}%.0d", -1, ".."}})
    {
        COutputNameRule rule;
        // A source named "..." has ".." as its name without extension.
        ASSERT_EQ(rule.Set("/out", c.pattern, L"", "/in/..."), OutputNameError::None);
        int counter = c.counter;
        // Overwrite is false and every name reads as free, so the refusal can only come from the
        // name's own check.
        const OutputNameChoice choice =
            rule.Choose(false, counter, 10, [](const wxString&) { return false; });
        EXPECT_FALSE(choice.found) << c.refused;
        EXPECT_EQ(choice.error, OutputNameError::OutsideFolder) << c.refused;
        // The refused name is reported even when it is empty, as the "%.0d" case shows.
        EXPECT_EQ(choice.name, c.refused);
    }
}

// Without overwrite the search takes the first name that is free, within its bound of tries;
// the files below stand for the folder's contents.
class OutputNamesSearchTest : public testing::Test
{
protected:
    // Passes m_counter by reference, so successive calls in one test resume where the previous one
    // stopped. The callback records every path it is asked about and answers true when that path
    // is in m_files, that is, when the name is taken.
    OutputNameChoice Choose(const COutputNameRule& rule, bool overwrite, int maxTries)
    {
        return rule.Choose(overwrite, m_counter, maxTries,
                           [this](const wxString& path)
                           {
                               m_asked.push_back(path.utf8_string());
                               return m_files.count(path.utf8_string()) != 0;
                           });
    }

    // Full paths of the files the folder is taken to hold.
    std::set<std::string> m_files;
    // Full paths in the order Choose asked about them; it grows across calls.
    std::vector<std::string> m_asked;
    // The counter for numbered rules, handed to Choose and updated by it.
    int m_counter = 0;
};

// The plain rule tries n.e, then n[1].e to n[kTries - 1].e, which is kTries names in all.
TEST_F(OutputNamesSearchTest, BracketSearchIsBounded)
{
    constexpr int kTries = 50;
    COutputNameRule rule;
    ASSERT_EQ(rule.Set("/out", L"", L".e", "/in/n.mpg"), OutputNameError::None);
    // n.e, n[1].e, ... n[kTries - 1].e: every name the search may try.
    m_files.insert("/out/n.e");
    for (int i = 1; i < kTries; ++i)
        m_files.insert("/out/n[" + std::to_string(i) + "].e");

    // Every candidate is taken, so nothing is found, yet the error stays None; an exhausted search
    // is not a refusal.
    OutputNameChoice choice = Choose(rule, false, kTries);
    EXPECT_FALSE(choice.found);
    EXPECT_EQ(choice.error, OutputNameError::None);
    EXPECT_EQ(m_asked.size(), size_t(kTries));

    const std::string last = "/out/n[" + std::to_string(kTries - 1) + "].e";
    // Freeing only the last candidate shows that the final try is within the bound.
    m_files.erase(last);
    choice = Choose(rule, false, kTries);
    EXPECT_TRUE(choice.found);
    EXPECT_EQ(choice.path.utf8_string(), last);
    EXPECT_EQ(choice.name.utf8_string(), "n[" + std::to_string(kTries - 1) + "].e");
    // The plain rule has no counter.
    EXPECT_EQ(m_counter, 0);
}

// The first call tries n1, n2 and n3, all taken, and leaves the counter at 3. The second call
// resumes at n4 and n5, which are taken, then finds n6, so the counter holds the last number
// tried.
TEST_F(OutputNamesSearchTest, NumberedSearchIsBoundedAndKeepsTheCounter)
{
    COutputNameRule rule;
    ASSERT_EQ(rule.Set("/out", L"n%d", L"", "/in/clip.syn"), OutputNameError::None);
    m_files = {"/out/n1", "/out/n2", "/out/n3", "/out/n4", "/out/n5"};

    EXPECT_FALSE(Choose(rule, false, 3).found);
    EXPECT_EQ(m_counter, 3);
    const OutputNameChoice choice = Choose(rule, false, 3);
    EXPECT_TRUE(choice.found);
    EXPECT_EQ(choice.path, "/out/n6");
    EXPECT_EQ(m_counter, 6);
}

// With overwrite, the first candidate is taken even though it exists and the callback is never
// called. The numbered rule still advances its counter to 1.
TEST_F(OutputNamesSearchTest, OverwriteTakesTheFirstNameUnasked)
{
    COutputNameRule plain;
    ASSERT_EQ(plain.Set("/out", L"", L".e", "/in/n.mpg"), OutputNameError::None);
    m_files = {"/out/n.e"};
    EXPECT_EQ(Choose(plain, true, 5).path, "/out/n.e");

    COutputNameRule numbered;
    ASSERT_EQ(numbered.Set("/out", L"n%d", L"", "/in/n.mpg"), OutputNameError::None);
    m_files = {"/out/n1"};
    EXPECT_EQ(Choose(numbered, true, 5).path, "/out/n1");
    EXPECT_EQ(m_counter, 1);
    EXPECT_TRUE(m_asked.empty());
}

// A ${INFILE} extension gives one fixed name, which is taken without asking whether it exists.
TEST_F(OutputNamesSearchTest, InputNameExtensionNeverLooks)
{
    COutputNameRule rule;
    ASSERT_EQ(rule.Set("/out", L"", L"${INFILE}_small.mp4", "/in/movie.mpg"),
              OutputNameError::None);
    m_files = {"/out/movie_small.mp4"};
    const OutputNameChoice choice = Choose(rule, false, 5);
    EXPECT_TRUE(choice.found);
    EXPECT_EQ(choice.path, "/out/movie_small.mp4");
    EXPECT_TRUE(m_asked.empty());
}

// A pattern without a conversion makes the same name on every try, so the search stops after one
// question instead of 100. The counter still moves to 1.
TEST_F(OutputNamesSearchTest, TakenNameWithoutNumberIsTriedOnce)
{
    COutputNameRule rule;
    ASSERT_EQ(rule.Set("/out", L"fixed.mp4", L"", "/in/movie.mpg"), OutputNameError::None);
    m_files = {"/out/fixed.mp4"};
    EXPECT_FALSE(Choose(rule, false, 100).found);
    EXPECT_EQ(m_asked, std::vector<std::string>{"/out/fixed.mp4"});
    EXPECT_EQ(m_counter, 1);
}

// From INT_MAX - 1, the first try uses INT_MAX. When that name is taken, the search stops instead
// of wrapping, with the counter left at INT_MAX.
TEST_F(OutputNamesSearchTest, CounterStopsAtTheLargestNumber)
{
    COutputNameRule rule;
    ASSERT_EQ(rule.Set("/out", L"n%d", L"", "/in/movie.mpg"), OutputNameError::None);
    m_counter = INT_MAX - 1;
    m_files = {"/out/n2147483647"};
    EXPECT_FALSE(Choose(rule, false, 100).found);
    EXPECT_EQ(m_asked, std::vector<std::string>{"/out/n2147483647"});
    EXPECT_EQ(m_counter, INT_MAX);
}

// The second call resumes from counter 3, tries 4, which is taken, and returns 5; earlier gaps are
// not revisited.
TEST_F(OutputNamesSearchTest, TakenNumbersAreSkippedAndTheCounterGoesOn)
{
    COutputNameRule rule;
    ASSERT_EQ(rule.Set("/out", L"clip%03d.mp4", L"", "/in/movie.mpg"), OutputNameError::None);
    m_files = {"/out/clip001.mp4", "/out/clip002.mp4", "/out/clip004.mp4"};
    EXPECT_EQ(Choose(rule, false, 100).path, "/out/clip003.mp4");
    m_files.insert("/out/clip003.mp4");
    EXPECT_EQ(Choose(rule, false, 100).path, "/out/clip005.mp4");
}

// The source's base name and the literal text of a pattern are taken as they are: a percent
// sign or "${INFILE}" in the source's name is no conversion.
TEST(OutputNamesLiteralTest, SourceNamesAndLiteralTextAreTakenAsTheyAre)
{
    // A rule and the paths that successive Choose calls must return.
    struct Case
    {
        const wchar_t* pattern;
        const wchar_t* ext;
        const char* source;
        std::vector<std::string> names; // successive choices
    };
    // The percent signs and "${INFILE}" in a source name are copied unchanged. Every ${INFILE} in
    // the pattern is replaced, and "%%" stays a literal percent sign while the counter goes on
    // from 1 to 2.
    for (const Case& c : {Case{L"${INFILE}_%d.avi", L"", "50%d off.mpg", {"50%d off_1.avi"}},
                          Case{L"${INFILE}.x", L"", "a%s%nb.mpg", {"a%s%nb.x"}},
                          Case{L"${INFILE}_%d.x", L"", "${INFILE}.mpg", {"${INFILE}_1.x"}},
                          Case{L"", L"${INFILE}.mp4", "${INFILE}.mpg", {"${INFILE}.mp4"}},
                          Case{L"${INFILE}-${INFILE}%d", L"", "m.mpg", {"m-m1"}},
                          Case{L"%%%d", L"", "movie.mpg", {"%1", "%2"}}})
    {
        COutputNameRule rule;
        ASSERT_EQ(rule.Set("/out", c.pattern, c.ext, wxString::FromUTF8("/in/") + c.source),
                  OutputNameError::None)
            << c.source;
        // Shared by all choices in one case, so "%%%d" gives "%1" and then "%2".
        int counter = 0;
        for (const std::string& name : c.names)
        {
            const OutputNameChoice choice =
                rule.Choose(false, counter, 10, [](const wxString&) { return false; });
            EXPECT_TRUE(choice.found) << name;
            EXPECT_EQ(choice.path.utf8_string(), "/out/" + name);
        }
    }
}

// The last extension is replaced by ".THM", or ".THM" is appended when the name has none. A dot in
// the folder part or a leading dot in the name is not taken as an extension, and a trailing dot
// is.
TEST(OutputThumbnailPathTest, ExtensionBecomesThm)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/out/movie.mp4", "/out/movie.THM"}, {"/out/movie", "/out/movie.THM"},
        {"/out.d/movie", "/out.d/movie.THM"}, {"/out/.hidden", "/out/.hidden.THM"},
        {"/out/a.b.c", "/out/a.b.THM"},       {"movie.mp4", "movie.THM"},
        {"/out/movie.", "/out/movie.THM"},
    };
    // The input path is streamed with any failure so that the failing case can be seen.
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(OutputThumbnailPath(path).utf8_string(), expected) << path;
}
} // namespace
