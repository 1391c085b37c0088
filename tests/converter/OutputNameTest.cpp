// Output file names as the converter gives them: the run's start number, names taken by real
// files, overwrite, the folder, the texts of refused names, and the guard that keeps the input
// file from ever being named as the output. The naming rules themselves are tested in
// tests/cores/OutputNamesTest.cpp.
#include "engine/MMConverter.h"
#include "engine/ParameterManager.h"
#include "tests/converter/Recorders.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using qvtest::Wx;

namespace
{
// The exact text of the message box for an output that would be the input; SameFileTest compares
// it verbatim, so a change to the converter's wording must be made here too.
const std::string kSameNameText = "The output file has the same name with the input file, please "
                                  "give a different output folder.";

// Expected text when no free name is found; both paths go through fs::path::string(), so they must
// match the converter's spelling of the source and folder byte for byte.
std::string NoFreeNameText(const fs::path& source, const fs::path& folder)
{
    return "Can not find a free output file name for '" + source.string() + "' in '" +
           folder.string() + "', please check your output settings.";
}

// The pattern is quoted as given, unformatted: for "50%" the text reads "The output file name
// '50%' is invalid, ...".
std::string InvalidNameText(const std::string& pattern)
{
    return "The output file name '" + pattern + "' is invalid, please check your output settings.";
}

// The name may be empty, as in the PatternFormatsToNothing row, which gives a pair of empty quotes
// in the text.
std::string OutsideFolderText(const std::string& name)
{
    return "The output file name '" + name +
           "' does not name a file inside the output folder: it may not hold '/' nor be '.' or "
           "'..'.";
}

// Each test makes an input folder and an output folder under its own temporary folder, changes
// m_params, calls Apply, then asks for names through Name and reads any message boxes back from
// m_messages.
class OutputNameTest : public testing::Test
{
protected:
    // Overwrite starts off, so every case that wants it sets it itself; the folders exist before
    // any test writes into them.
    OutputNameTest()
    {
        fs::create_directories(m_in);
        fs::create_directories(m_out);
        m_params.m_G_OutFolder = m_out.wstring();
        m_params.m_G_Overwrite = 0;
    }

    // Creates the input file (with recognisable bytes) and returns its path.
    fs::path Input(const std::string& name)
    {
        const fs::path path = m_in / name;
        // The bytes name the file, so a test can later prove the input was never written over.
        qvtest::WriteBytes(path, "input " + name);
        return path;
    }

    // The converter's name for the source, as a path string ("" when skipped).
    std::string Name(const fs::path& source)
    {
        // A refused name comes back empty, which is why the refusal tests compare with "".
        return m_converter.MakeOutputPath(Wx(source)).utf8_string();
    }

    // TakenNameWithoutNumberFailsAtOnce changes m_params after this call without calling it again
    // and still expects the new pattern to be used, so the test relies on the converter reading
    // the settings through this pointer when it names a file.
    void Apply() { m_converter.SetParameter(&m_params); }

    // Declared before m_in and m_out because both are initialised from it; moving it below them
    // would build the paths from an unconstructed TempDir.
    qvtest::TempDir m_dir{"qv-names"};
    fs::path m_in = m_dir / "in";
    fs::path m_out = m_dir / "out";
    qvtest::MessageRecorder m_messages;
    CParameterManager m_params;
    CMMConverter m_converter;
};

// One row of the table; expected lists the names of successive Name calls, so a counter that moves
// on between calls shows in the row.
struct NameCase
{
    const char* label;
    const char* source;      // file name in the input folder
    const char* pattern;     // G_Filename
    const char* ext;         // G_Ext
    // Null leaves G_StartNumber unset, which differs from a value that is not a number, such as
    // "abc".
    const char* startNumber; // G_StartNumber, null when not set
    int overwrite;
    std::vector<std::string> existing; // files in the output folder beforehand
    std::vector<std::string> expected; // names in the output folder for successive calls
};

class OutputNameTableTest : public OutputNameTest, public testing::WithParamInterface<NameCase>
{
};

TEST_P(OutputNameTableTest, NamesFollowTheSettings)
{
    const NameCase& c = GetParam();
    // Existing files are written before Apply, so they are already there when the converter looks
    // for a free name.
    for (const std::string& name : c.existing)
        qvtest::WriteBytes(m_out / name, "existing " + name);
    const fs::path source = Input(c.source);
    m_params.m_G_Filename = wxString::FromUTF8(c.pattern).ToStdWstring();
    m_params.m_G_Ext = wxString::FromUTF8(c.ext).ToStdWstring();
    m_params.m_G_Overwrite = c.overwrite;
    if (c.startNumber)
        m_params.SetCustomValue(L"G_StartNumber", wxString::FromUTF8(c.startNumber).ToStdWstring());
    Apply();

    // Each call to Name moves the counter on. In the StartNumber row, start 7 with %03d gives
    // clip007.mp4, then clip008.mp4, then clip009.mp4, and the row's G_Ext ".x" appears in none of
    // them.
    for (const std::string& expected : c.expected)
        EXPECT_EQ(Name(source), (m_out / expected).string());
    EXPECT_TRUE(m_messages.Texts().empty());
    EXPECT_EQ(qvtest::ReadBytes(source), "input " + std::string(c.source));
    // Without overwrite nothing existing is touched.
    for (const std::string& name : c.existing)
    {
        // Under overwrite the existing files are not checked, since a name may then point at them.
        if (!c.overwrite)
        {
            EXPECT_EQ(qvtest::ReadBytes(m_out / name), "existing " + name) << name;
        }
    }
}

// The rows show how names are chosen. "abc" as the start number formats as 0. Under overwrite the
// taken clip1 is still named, and the next call gives clip2. Taken movie.mp4 and movie[1].mp4 lead
// to movie[2].mp4. A ${INFILE} extension gives the same name twice even without overwrite. A start
// of -1 printed with %u gives 4294967295, which is 2^32 - 1.
INSTANTIATE_TEST_SUITE_P(
    Names, OutputNameTableTest,
    testing::Values(
        NameCase{"StartNumber",
                 "movie.mpg",
                 "clip%03d.mp4",
                 ".x",
                 "7",
                 0,
                 {},
                 {"clip007.mp4", "clip008.mp4", "clip009.mp4"}},
        NameCase{
            "StartNumberNoNumber", "movie.mpg", "clip%03d.mp4", "", "abc", 0, {}, {"clip000.mp4"}},
        NameCase{"OverwriteTakesTheNextNumber",
                 "movie.mpg",
                 "clip%d",
                 "",
                 nullptr,
                 1,
                 {"clip1"},
                 {"clip1", "clip2"}},
        NameCase{"BracketTwo",
                 "movie.mpg",
                 "",
                 ".mp4",
                 nullptr,
                 0,
                 {"movie.mp4", "movie[1].mp4"},
                 {"movie[2].mp4"}},
        NameCase{"InFileExtNeverChecks",
                 "movie.mpg",
                 "",
                 "${INFILE}_small.mp4",
                 nullptr,
                 0,
                 {"movie_small.mp4"},
                 {"movie_small.mp4", "movie_small.mp4"}},
        NameCase{"UnsignedOfMinusOne", "movie.mpg", "%u", "", "-1", 0, {}, {"4294967295"}}),
    [](const testing::TestParamInfo<NameCase>& instance)
    { return std::string(instance.param.label); });

// The existing file is only named here; its bytes must still be "old" after naming.
TEST_F(OutputNameTest, OverwriteNamesAnExistingOtherFileButKeepsItForNow)
{
    const fs::path source = Input("movie.mpg");
    qvtest::WriteBytes(m_out / "movie.mp4", "old");
    m_params.m_G_Ext = L".mp4";
    m_params.m_G_Overwrite = 1;
    Apply();

    EXPECT_EQ(Name(source), (m_out / "movie.mp4").string());
    // Removed only when the conversion can start; see the converter's run tests.
    EXPECT_EQ(qvtest::ReadBytes(m_out / "movie.mp4"), "old");
    EXPECT_TRUE(m_messages.Texts().empty());
}

// Movie.mpg and movie.mpg are two files in the same folder. Naming movie.mpg under overwrite is
// allowed because it is not the input, and the input's bytes stay as they were.
TEST_F(OutputNameTest, NamesDifferingOnlyInCaseAreDifferentFiles)
{
    const fs::path source = Input("Movie.mpg");
    qvtest::WriteBytes(m_in / "movie.mpg", "other");
    m_params.m_G_OutFolder = m_in.wstring();
    m_params.m_G_Filename = L"movie.mpg";
    m_params.m_G_Overwrite = 1;
    Apply();

    EXPECT_EQ(Name(source), (m_in / "movie.mpg").string());
    EXPECT_TRUE(m_messages.Texts().empty());
    EXPECT_EQ(qvtest::ReadBytes(source), "input Movie.mpg");
}

// Every way of naming the output that could land on the input file itself.
struct SameFileCase
{
    const char* label;
    const char* pattern;
    const char* ext;
    int overwrite;
    // When this is empty, the output folder is set to the input folder itself, so the plain name
    // lands on the input without any link.
    const char* link; // "" none, "hard" or "soft": out/movie.mpg links to the input
};

class SameFileTest : public OutputNameTest, public testing::WithParamInterface<SameFileCase>
{
};

// Each row must be refused with exactly one error box carrying the caption "Quorvex", and the
// input's bytes must be unchanged.
TEST_P(SameFileTest, InputIsNeverTheOutput)
{
    const SameFileCase& c = GetParam();
    const fs::path source = Input("movie.mpg");
    const std::string link = c.link;
    if (link.empty())
        m_params.m_G_OutFolder = m_in.wstring();
    else if (link == "hard")
        fs::create_hard_link(source, m_out / "movie.mpg");
    else
        fs::create_symlink(source, m_out / "movie.mpg");
    m_params.m_G_Filename = wxString::FromUTF8(c.pattern).ToStdWstring();
    m_params.m_G_Ext = wxString::FromUTF8(c.ext).ToStdWstring();
    m_params.m_G_Overwrite = c.overwrite;
    Apply();

    EXPECT_EQ(Name(source), "");
    ASSERT_EQ(m_messages.Messages().size(), 1u);
    EXPECT_EQ(m_messages.Texts()[0], kSameNameText);
    EXPECT_EQ(m_messages.Messages()[0].style, wxOK | wxICON_ERROR);
    EXPECT_EQ(m_messages.Messages()[0].caption, "Quorvex");
    EXPECT_EQ(qvtest::ReadBytes(source), "input movie.mpg");
}

// The rows cover the extension, the pattern and ${INFILE} in either of them, with and without
// overwrite, and hard and symbolic links in the output folder. The InFileExt rows are refused even
// with overwrite off.
INSTANTIATE_TEST_SUITE_P(
    Names, SameFileTest,
    testing::Values(SameFileCase{"ExtOverwrite", "", ".mpg", 1, ""},
                    SameFileCase{"PatternOverwrite", "movie.mpg", "", 1, ""},
                    SameFileCase{"InFilePatternOverwrite", "${INFILE}.mpg", "", 1, ""},
                    SameFileCase{"InFileExt", "", "${INFILE}.mpg", 0, ""},
                    SameFileCase{"InFileExtOverwrite", "", "${INFILE}.mpg", 1, ""},
                    SameFileCase{"HardLinkOverwrite", "", ".mpg", 1, "hard"},
                    SameFileCase{"SymlinkOverwrite", "", ".mpg", 1, "soft"},
                    SameFileCase{"HardLinkInFileExt", "", "${INFILE}.mpg", 0, "hard"}),
    [](const testing::TestParamInfo<SameFileCase>& instance)
    { return std::string(instance.param.label); });

TEST_F(OutputNameTest, PatternsWithOtherConversionsAreRefused)
{
    const fs::path source = Input("movie.mpg");
    // Which patterns are refused is the naming rules' matter; here, the text that says so.
    for (const char* pattern : {"%s.mp4", "50%"})
    {
        SCOPED_TRACE(pattern);
        m_messages.Clear();
        m_params.m_G_Filename = wxString::FromUTF8(pattern).ToStdWstring();
        Apply();
        EXPECT_EQ(Name(source), "");
        EXPECT_EQ(m_messages.Texts(), std::vector<std::string>{InvalidNameText(pattern)});
    }
    // No refused pattern may leave anything in the output folder.
    EXPECT_TRUE(fs::is_empty(m_out));
}

// Settings that would put the output anywhere but directly inside the output folder, as a
// shared profile may carry them: refused with the name that was refused, nothing is written,
// and the file the name points at stays as it is.
struct EscapeCase
{
    const char* label;
    const char* pattern;     // G_Filename
    const char* ext;         // G_Ext
    const char* startNumber; // G_StartNumber, null when not set
    int overwrite;
    const char* refused; // the name the text gives
};

// GoogleTest uses this overload to print a failing parameter by its label instead of dumping the
// struct's raw bytes.
void PrintTo(const EscapeCase& c, std::ostream* out)
{
    *out << c.label;
}

class EscapeTest : public OutputNameTest, public testing::WithParamInterface<EscapeCase>
{
};

TEST_P(EscapeTest, OutputStaysInsideTheFolder)
{
    const EscapeCase& c = GetParam();
    const fs::path source = Input("movie.mpg");
    // The victim lies one level above the output folder, where a name holding "../" would reach
    // it.
    const fs::path victim = m_dir / "victim.txt";
    qvtest::WriteBytes(victim, "the user's file");
    m_params.m_G_Filename = wxString::FromUTF8(c.pattern).ToStdWstring();
    m_params.m_G_Ext = wxString::FromUTF8(c.ext).ToStdWstring();
    m_params.m_G_Overwrite = c.overwrite;
    if (c.startNumber)
        m_params.SetCustomValue(L"G_StartNumber", wxString::FromUTF8(c.startNumber).ToStdWstring());
    Apply();

    EXPECT_EQ(Name(source), "");
    ASSERT_EQ(m_messages.Messages().size(), 1u);
    EXPECT_EQ(m_messages.Texts()[0], OutsideFolderText(c.refused));
    EXPECT_EQ(m_messages.Messages()[0].style, wxOK | wxICON_ERROR);
    EXPECT_EQ(qvtest::ReadBytes(victim), "the user's file");
    EXPECT_EQ(qvtest::ReadBytes(source), "input movie.mpg");
    EXPECT_TRUE(fs::is_empty(m_out));
}

// Start number 0 matters: with precision 0, printf prints nothing for the value 0, so "..%.0d"
// becomes ".." and "%.0d" becomes "". Going by the rows, a pattern holding '/' is named
// unformatted in the text, while the other patterns are named by what they format to.
INSTANTIATE_TEST_SUITE_P(
    Names, EscapeTest,
    testing::Values(
        EscapeCase{"ParentInPattern", "../victim.txt%.0d", "", "0", 1, "../victim.txt%.0d"},
        EscapeCase{"PatternFormatsToParent", "..%.0d", "", "0", 1, ".."},
        EscapeCase{"PatternFormatsToNothing", "%.0d", "", "0", 1, ""},
        EscapeCase{"ParentInExt", "", "/../../victim.txt", nullptr, 1, "/../../victim.txt"}),
    [](const testing::TestParamInfo<EscapeCase>& instance)
    { return std::string(instance.param.label); });

TEST_F(OutputNameTest, TakenNameWithoutNumberFailsAtOnce)
{
    // With overwrite off and no number in the pattern, "fixed.mp4" has no other name to fall back
    // on.
    const fs::path source = Input("movie.mpg");
    qvtest::WriteBytes(m_out / "fixed.mp4", "existing");
    m_params.m_G_Filename = L"fixed.mp4";
    Apply();

    EXPECT_EQ(Name(source), "");
    EXPECT_EQ(m_messages.Texts(), std::vector<std::string>{NoFreeNameText(source, m_out)});
    // Only one try was made: the next number is still 2.
    m_params.m_G_Filename = L"n%d";
    EXPECT_EQ(Name(source), (m_out / "n2").string());
}

// The start is the largest 32-bit signed value, 2^31 - 1, and that name is taken; naming must fail
// instead of the counter wrapping to a negative number.
TEST_F(OutputNameTest, CounterStopsAtTheLargestNumber)
{
    const fs::path source = Input("movie.mpg");
    qvtest::WriteBytes(m_out / "n2147483647", "existing");
    m_params.m_G_Filename = L"n%d";
    m_params.SetCustomValue(L"G_StartNumber", L"2147483647");
    Apply();

    EXPECT_EQ(Name(source), "");
    EXPECT_EQ(m_messages.Texts(), std::vector<std::string>{NoFreeNameText(source, m_out)});
}

TEST_F(OutputNameTest, EmptyFolderIsRefused)
{
    const fs::path source = Input("movie.mpg");
    m_params.m_G_OutFolder.clear();
    m_params.m_G_Ext = L".mp4";
    Apply();

    // An empty folder setting is refused with its own text instead of naming a file relative to
    // the current directory.
    EXPECT_EQ(Name(source), "");
    EXPECT_EQ(m_messages.Texts(), std::vector<std::string>{"Please enter an output folder."});
}

TEST_F(OutputNameTest, MissingFolderIsCreated)
{
    const fs::path source = Input("movie.mpg");
    // Two levels that do not exist yet; naming must create both.
    const fs::path folder = m_dir / "new" / "deep";
    m_params.m_G_OutFolder = folder.wstring();
    m_params.m_G_Ext = L".mp4";
    Apply();

    EXPECT_EQ(Name(source), (folder / "movie.mp4").string());
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST_F(OutputNameTest, FolderThatCannotBeCreatedFails)
{
    const fs::path source = Input("movie.mpg");
    // A plain file named "blocker" makes blocker/sub impossible to create; the system's error text
    // follows a newline in the message.
    qvtest::WriteBytes(m_dir / "blocker", "a file in the way");
    const fs::path folder = m_dir / "blocker" / "sub";
    m_params.m_G_OutFolder = folder.wstring();
    m_params.m_G_Ext = L".mp4";
    Apply();

    EXPECT_EQ(Name(source), "");
    EXPECT_EQ(m_messages.Texts(),
              std::vector<std::string>{"Create output folder '" + folder.string() +
                                       "' failed.\nNot a directory"});
}

TEST_F(OutputNameTest, NoParameterSetGivesNoName)
{
    // Apply is never called, so the converter has no settings and gives an empty name without
    // showing a message.
    EXPECT_EQ(Name(Input("movie.mpg")), "");
    EXPECT_TRUE(m_messages.Texts().empty());
}
} // namespace
