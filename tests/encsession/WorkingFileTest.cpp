// A job's file is written under a hidden working name in the output's folder and takes the
// output's name only once it is finished: a process killed half-way leaves nothing that looks
// like a finished file, and the next job in that folder removes what a killed one left.
#include "tests/encsession/SdkHarness.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace
{
namespace fs = std::filesystem;
using enctest::JobSettings;
using enctest::SdkJob;
using enctest::SdkLibrary;

std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A working name: hidden, the output's name, six letters or digits, ".qvpart".
bool LooksLikeWorkingFileOf(const std::string& name, const std::string& output)
{
    const std::string prefix = "." + output + ".";
    const std::string suffix = ".qvpart";
    if (name.size() != prefix.size() + 6 + suffix.size() || name.rfind(prefix, 0) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    for (size_t i = prefix.size(); i < prefix.size() + 6; ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

class WorkingFileTest : public testing::Test
{
protected:
    JobSettings Settings(const std::string& name) const
    {
        JobSettings settings;
        settings.path = (dir_.Path() / name).string();
        settings.width = 32;
        settings.height = 32;
        return settings;
    }

    qvtest::TempDir dir_{"qv-encworking"};
    SdkLibrary library_;
};

TEST_F(WorkingFileTest, TheFileTakesItsNameOnlyWhenItIsFinished)
{
    SdkJob job(library_, Settings("clip.rm"));
    ASSERT_EQ(job.Setup(), S_OK);
    ASSERT_EQ(job.ConfigurePins(), S_OK);
    ASSERT_EQ(job.Start(), S_OK);
    ASSERT_EQ(job.Encode(0, 400000, false), S_OK);

    std::vector<std::string> names = Names(dir_.Path());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(LooksLikeWorkingFileOf(names[0], "clip.rm")) << names[0];
    EXPECT_GT(fs::file_size(dir_.Path() / names[0]), 0u) << "the header is written at once";

    ASSERT_EQ(job.EndVideo(400000), S_OK);
    ASSERT_EQ(job.EndAudio(400000), S_OK);
    EXPECT_EQ(Names(dir_.Path()), std::vector<std::string>{"clip.rm"});
    EXPECT_EQ(enctest::DecodeErrors(job.Settings().path), "");
    EXPECT_NEAR(enctest::Probe(job.Settings().path).Duration(), 0.4, 0.05);
    job.Release();
}

// Releasing a job that is still running finishes its file, as a stop does.
TEST_F(WorkingFileTest, AStoppedJobsFileTakesItsNameToo)
{
    SdkJob job(library_, Settings("stopped.rm"));
    ASSERT_EQ(job.Setup(), S_OK);
    ASSERT_EQ(job.ConfigurePins(), S_OK);
    ASSERT_EQ(job.Start(), S_OK);
    ASSERT_EQ(job.Encode(0, 200000, false), S_OK);
    job.Release();
    EXPECT_EQ(Names(dir_.Path()), std::vector<std::string>{"stopped.rm"});
    EXPECT_EQ(enctest::DecodeErrors(job.Settings().path), "");
}

// The output is made as any new file is: readable by whom the process's file mask allows.
TEST_F(WorkingFileTest, TheOutputGetsTheModeOfANewFile)
{
    const mode_t previous = ::umask(022);
    {
        SdkJob job(library_, Settings("mode.rm"));
        ASSERT_EQ(job.Setup(), S_OK);
        ASSERT_EQ(job.ConfigurePins(), S_OK);
        ASSERT_EQ(job.Start(), S_OK);
        ASSERT_EQ(job.Encode(0, 80000, true), S_OK);
        job.Release();
    }
    ::umask(previous);
    struct stat info = {};
    ASSERT_EQ(::stat((dir_.Path() / "mode.rm").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

// A killed process leaves its working file, which nobody holds any more: the next job in the
// folder removes it. A working file a live process holds, and files that only look alike (by
// their name, or by a working name over something no job wrote), stay.
TEST_F(WorkingFileTest, TheNextJobRemovesOnlyWorkingFilesNobodyHolds)
{
    const fs::path stale = dir_.Path() / ".old.rm.Ab12Z9.qvpart";
    const fs::path staleLong = dir_.Path() / (".x" + std::string(200, 'y') + ".000000.qvpart");
    const fs::path held = dir_.Path() / ".busy.rm.q1w2e3.qvpart";
    const std::vector<std::string> alike = {"old.rm.Ab12Z9.qvpart",  ".old.rm.Ab12Z.qvpart",
                                            ".old.rm.Ab1-Z9.qvpart", ".old.rm.Ab12Z9.qvpar",
                                            "recording.part",        ".old.rm.Ab12Z9.qvpart.rm",
                                            ".notes.abc123.qvpart",  ".x.ABCDEF.qvpart"};
    for (const fs::path& path : {stale, staleLong, held})
        qvtest::WriteBytes(path, ".RMF left by a killed run");
    for (const std::string& name : alike)
        qvtest::WriteBytes(dir_.Path() / name, "another program's");
    fs::create_directory(dir_.Path() / ".dir.rm.abcdef.qvpart");
    fs::create_symlink(held, dir_.Path() / ".link.rm.abcdef.qvpart");

    const int holder = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    SdkJob job(library_, Settings("new.rm"));
    ASSERT_EQ(job.Setup(), S_OK);
    ASSERT_EQ(job.ConfigurePins(), S_OK);
    ASSERT_EQ(job.Start(), S_OK);
    ASSERT_EQ(job.Encode(0, 80000, true), S_OK);
    job.Release();
    ::close(holder);

    EXPECT_FALSE(fs::exists(stale));
    EXPECT_FALSE(fs::exists(staleLong));
    EXPECT_TRUE(fs::exists(held));
    for (const std::string& name : alike)
        EXPECT_EQ(qvtest::ReadBytes(dir_.Path() / name), "another program's") << name;
    EXPECT_TRUE(fs::is_directory(dir_.Path() / ".dir.rm.abcdef.qvpart"));
    EXPECT_TRUE(fs::is_symlink(dir_.Path() / ".link.rm.abcdef.qvpart"));
    EXPECT_TRUE(fs::exists(dir_.Path() / "new.rm"));
}

// A name as long as the system allows still gets a working name of its own.
TEST_F(WorkingFileTest, ANameOfTheLongestLengthIsWrittenToo)
{
    const std::string name = std::string(252, 'n') + ".rm";
    SdkJob job(library_, Settings(name));
    ASSERT_EQ(job.Setup(), S_OK);
    ASSERT_EQ(job.ConfigurePins(), S_OK);
    ASSERT_EQ(job.Start(), S_OK);
    ASSERT_EQ(job.Encode(0, 80000, true), S_OK);
    job.Release();
    EXPECT_EQ(Names(dir_.Path()), std::vector<std::string>{name});
}

// The folder goes while the file is written: finishing it fails with that cause, and there is
// no file anywhere that could pass for the output.
TEST_F(WorkingFileTest, AFolderRemovedWhileWritingFailsTheFinishWithItsCause)
{
    const fs::path folder = dir_.Path() / "out";
    fs::create_directory(folder);
    JobSettings settings = Settings("out/gone.rm");
    SdkJob job(library_, settings);
    ASSERT_EQ(job.Setup(), S_OK);
    ASSERT_EQ(job.ConfigurePins(), S_OK);
    ASSERT_EQ(job.Start(), S_OK);
    ASSERT_EQ(job.Encode(0, 80000, false), S_OK);
    fs::remove_all(folder);

    EXPECT_EQ(job.EndVideo(80000), S_OK);
    const HRESULT ended = job.EndAudio(80000);
    EXPECT_EQ(ErrnoFromEncResult(ended), ENOENT) << std::hex << ended;
    job.Release();
    EXPECT_FALSE(fs::exists(folder));
}
} // namespace
