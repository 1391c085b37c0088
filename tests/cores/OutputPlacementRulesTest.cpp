// The converter's output placement asked directly, in a real folder: which names it refuses and
// with which texts, which names a search passes over, and where a working output is moved.
#include "engine/OutputPlacement.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace fs = std::filesystem;

namespace
{
// Converts a path to wxString by reading its narrow native string as UTF-8, so every path handed
// to the placement and every expected name is built the same way and compares equal.
wxString Wx(const fs::path& path)
{
    return wxString::FromUTF8(path.string());
}

// Each test gets a fresh temporary folder with an "in" folder holding the source, an empty "out"
// folder, and one placement object, naming state and counter that every call in that test shares.
class OutputPlacementRulesTest : public testing::Test
{
protected:
    // The source must exist with known bytes so a test can check that naming never writes over it.
    OutputPlacementRulesTest()
    {
        fs::create_directories(m_in);
        fs::create_directories(m_out);
        qvtest::WriteBytes(m_source, "input");
    }

    // The output name for the source under the G_Ext rule ".qvs" (or the pattern).
    wxString Name(bool overwrite, PlacementFailure& failure, const wxString& pattern = "",
                  const wxString& ext = ".qvs")
    {
        // Every call reuses the same counter and naming state, so later calls in one test see the
        // names and run outputs that earlier calls and placements left behind.
        return m_placement.NameOutput(Wx(m_out), pattern, ext, overwrite, Wx(m_source), m_counter,
                                      m_naming, failure);
    }

    // Writes a working output for the name and puts it in place; what the placement says.
    PlacedOutput WriteAndPlace(const fs::path& output, bool finished, const std::string& bytes)
    {
        PlacementFailure failure;
        // The working file has to be created through the placement before its path is asked for
        // and written. EXPECT rather than ASSERT lets the test go on and still report the Place
        // result.
        EXPECT_TRUE(m_placement.CreateWork(Wx(output), m_naming, failure));
        const wxString working = m_placement.WorkingPathOf(Wx(output));
        qvtest::WriteBytes(fs::path(working.utf8_string()), bytes);
        // The finished flag decides whether the output may replace an existing file. The result
        // carries the final path or a failure text.
        return m_placement.Place(finished, working, wxString(), Wx(output), m_counter);
    }

    // Declared first because the three paths below are built from it, and members are initialised
    // in declaration order.
    qvtest::TempDir m_dir{"qv-placement"};
    fs::path m_in = m_dir / "in";
    fs::path m_out = m_dir / "out";
    fs::path m_source = m_in / "clip.syn";
    COutputPlacement m_placement;
    OutputNaming m_naming;
    int m_counter = 0;
};

TEST_F(OutputPlacementRulesTest, ARunInputIsNeverNamed)
{
    // Placed at exactly the name the source would get and listed as a run input below, so naming
    // must refuse it.
    const fs::path other = m_out / "clip.qvs";
    qvtest::WriteBytes(other, "another input");
    m_placement.SetRunInputs({Wx(m_source), Wx(other)});
    PlacementFailure failure;
    EXPECT_TRUE(Name(true, failure).empty());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure.text, "The output file '" + other.string() +
                                "' is one of the files to convert, please give a different "
                                "output folder.");
    // This refusal carries its own text, and the box shows the same words.
    EXPECT_EQ(failure.box, failure.text);
    // Without overwrite the input keeps its name and the next one is free.
    failure = PlacementFailure();
    EXPECT_EQ(Name(false, failure), Wx(m_out / "clip[1].qvs"));
    EXPECT_FALSE(failure);
}

TEST_F(OutputPlacementRulesTest, TheSourceItselfIsNeverNamed)
{
    PlacementFailure failure;
    // With the output folder equal to the input folder and the extension ".syn", the derived name
    // is the source path itself.
    EXPECT_TRUE(
        m_placement
            .NameOutput(Wx(m_in), "", ".syn", true, Wx(m_source), m_counter, m_naming, failure)
            .empty());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure.text, "The output file has the same name with the input file, please give "
                            "a different output folder.");
    // The refusal leaves the source's bytes untouched.
    EXPECT_EQ(qvtest::ReadBytes(m_source), "input");
}

TEST_F(OutputPlacementRulesTest, RefusalsWithoutATextOfTheirOwnLeaveTheGeneralOne)
{
    PlacementFailure failure;
    // The naming refuses the pattern "%s%d". Only the general box text is filled in, and an empty
    // text is how a caller tells a refusal that has no text of its own.
    EXPECT_TRUE(Name(false, failure, "%s%d").empty());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure.box,
              "The output file name '%s%d' is invalid, please check your output settings.");
    EXPECT_TRUE(failure.text.empty());
}

TEST_F(OutputPlacementRulesTest, AFolderIsPassedOverEvenUnderOverwrite)
{
    // A folder at the plain name cannot be replaced, so under overwrite the next bracketed name,
    // an ordinary file, is taken and may be replaced. Without overwrite that file is passed over
    // too, and clip[2] follows.
    fs::create_directories(m_out / "clip.qvs");
    qvtest::WriteBytes(m_out / "clip[1].qvs", "older");
    PlacementFailure failure;
    EXPECT_EQ(Name(true, failure), Wx(m_out / "clip[1].qvs"));
    EXPECT_EQ(Name(false, failure), Wx(m_out / "clip[2].qvs"));
    EXPECT_FALSE(failure);
}

TEST_F(OutputPlacementRulesTest, AFinishedFileReplacesAnOlderOneOnlyUnderOverwrite)
{
    for (const bool overwrite : {false, true})
    {
        // Each round starts from an empty output folder and a run with no remembered outputs, so
        // the second round does not see the first round's clip.qvs as a run output.
        fs::remove_all(m_out);
        fs::create_directories(m_out);
        m_placement.ResetRun(false);
        const fs::path output = m_out / "clip.qvs";
        PlacementFailure failure;
        ASSERT_EQ(Name(overwrite, failure), Wx(output));
        // Written after naming, so the name search still returns clip.qvs and the conflict appears
        // only when the output is placed.
        qvtest::WriteBytes(output, "older");

        const PlacedOutput placed = WriteAndPlace(output, true, "new");
        EXPECT_TRUE(placed.failure.empty());
        // Under overwrite the new bytes replace the older file. Without it they go to clip[1].qvs,
        // and clip.qvs keeps "older".
        const fs::path expected = overwrite ? output : m_out / "clip[1].qvs";
        EXPECT_EQ(placed.output, Wx(expected)) << overwrite;
        EXPECT_EQ(qvtest::ReadBytes(expected), "new") << overwrite;
        EXPECT_EQ(qvtest::ReadBytes(output), overwrite ? "new" : "older") << overwrite;
        EXPECT_FALSE(m_placement.IsWorking());
        EXPECT_TRUE(m_placement.IsRunOutput(Wx(expected)));
    }
}

TEST_F(OutputPlacementRulesTest, AStoppedPartNeverReplacesAndARunOutputIsNeverReplaced)
{
    const fs::path output = m_out / "clip.qvs";
    PlacementFailure failure;
    ASSERT_EQ(Name(true, failure), Wx(output));
    EXPECT_EQ(WriteAndPlace(output, true, "first").output, Wx(output));
    // The run's own output is passed over by the next name search, even under overwrite.
    EXPECT_EQ(Name(true, failure), Wx(m_out / "clip[1].qvs"));
    // The naming's replaceability check also protects the run's own placed output.
    EXPECT_FALSE(m_placement.IsReplaceable(Wx(output), false));
    // A part that ended with a stop takes a free name.
    EXPECT_EQ(WriteAndPlace(output, false, "part").output, Wx(m_out / "clip[1].qvs"));
    EXPECT_EQ(qvtest::ReadBytes(output), "first");
    // Forgotten with the run unless the next run keeps them.
    m_placement.ResetRun(true);
    EXPECT_TRUE(m_placement.IsRunOutput(Wx(output)));
    m_placement.ResetRun(false);
    EXPECT_FALSE(m_placement.IsRunOutput(Wx(output)));
}

TEST_F(OutputPlacementRulesTest, AJobThatWroteNothingPlacesNothing)
{
    const fs::path output = m_out / "clip.qvs";
    PlacementFailure failure;
    ASSERT_EQ(Name(false, failure), Wx(output));
    ASSERT_TRUE(m_placement.CreateWork(Wx(output), m_naming, failure));
    // The working file was created but never written, so Place returns neither an output nor a
    // failure. The output folder is left empty, with no working file behind.
    const PlacedOutput placed = m_placement.Place(true, m_placement.WorkingPathOf(Wx(output)),
                                                  wxString(), Wx(output), m_counter);
    EXPECT_TRUE(placed.output.empty());
    EXPECT_TRUE(placed.failure.empty());
    EXPECT_FALSE(m_placement.IsWorking());
    EXPECT_TRUE(fs::is_empty(m_out));
}

TEST_F(OutputPlacementRulesTest, MissingOutputSaysWhatWentAway)
{
    const fs::path output = m_out / "clip.qvs";
    // The file does not exist here, but its folder does. With both flags false no text is given,
    // and with the third argument true the text names the file.
    EXPECT_TRUE(COutputPlacement::MissingOutputText(Wx(output), Wx(output), false, false).empty());
    EXPECT_EQ(COutputPlacement::MissingOutputText(Wx(output), Wx(output), true, false),
              "The output file '" + output.string() + "' was removed during the conversion.");
    // Once the folder itself is gone the text names the folder, even with both flags false.
    fs::remove_all(m_out);
    EXPECT_EQ(COutputPlacement::MissingOutputText(Wx(output), Wx(output), false, false),
              "The output folder '" + m_out.string() + "' was removed during the conversion.");
}
} // namespace
