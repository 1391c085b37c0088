// Failures to write the output file: a disk that fills up while the samples come or only when
// the file is finished, and an output that cannot be created. Each reaches the job's result
// with its system cause, which the plug-in reads back from the result.

#include "tests/e2e/SystemFaults.h"
#include "tests/encsession/SdkHarness.h"
#include "tests/realmedia/MediaHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace enctest;
using qvtest::ScopedEnv;
namespace fs = std::filesystem;

namespace
{

constexpr uint32_t kStarted = ENC_EVENT_STARTED;
constexpr uint32_t kDone = ENC_EVENT_DONE;
constexpr uint32_t kError = ENC_EVENT_ERROR;

struct ResultCase
{
    int error;
    HRESULT result;
};

// The Windows codes for what writing a file meets; any other number in a code of our own.
TEST(EncResultTest, SystemErrorsTravelAsResultsAndBack)
{
    const ResultCase cases[] = {
        {ENOSPC, static_cast<HRESULT>(0x80070070u)}, {EACCES, static_cast<HRESULT>(0x80070005u)},
        {ENOENT, static_cast<HRESULT>(0x80070003u)}, {EROFS, static_cast<HRESULT>(0x80070013u)},
        {EIO, static_cast<HRESULT>(0x8007001Du)},    {EFBIG, static_cast<HRESULT>(0x800700DFu)},
        {EDQUOT, static_cast<HRESULT>(0x8007050Fu)}, {ENOTDIR, static_cast<HRESULT>(0xA0E50014u)},
        // A picture too large for the muxer's packet, as the plug-in then reports it.
        {EMSGSIZE, static_cast<HRESULT>(0x8007006Fu)},
    };
    for (const ResultCase& c : cases)
    {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(EncResultFromErrno(c.error), c.result);
        EXPECT_TRUE(EncFailed(c.result));
        EXPECT_EQ(ErrnoFromEncResult(c.result), c.error);
    }
    EXPECT_EQ(ErrnoFromEncResult(EncResultFromErrno(EPERM)), EACCES) << "one result for both";
    EXPECT_EQ(EncResultFromErrno(0), E_FAIL);
    EXPECT_EQ(EncResultFromErrno(-5), E_FAIL);
    for (HRESULT plain : {S_OK, E_FAIL, E_OUTOFMEMORY, ENC_E_CODEC_NOT_FOUND, E_INVALIDARG,
                          static_cast<HRESULT>(0xA0E50000u)})
        EXPECT_EQ(ErrnoFromEncResult(plain), 0) << std::hex << plain;
}

class EncSessionWriteFailure : public testing::Test
{
protected:
    JobSettings SettingsIn(const fs::path& folder, const std::string& name) const
    {
        JobSettings settings;
        settings.path = (folder / (name + ".rm")).string();
        return settings;
    }

    // Two seconds of both streams, far more than the disks below hold: whether the disk fills
    // up while the samples come or only when the file is finished, the job fails with the
    // cause and says so with its events.
    void ExpectDiskFull(const JobSettings& settings, uintmax_t room)
    {
        SdkJob job(library_, settings);
        ASSERT_EQ(job.Setup(), S_OK);
        ASSERT_EQ(job.ConfigurePins(), S_OK);
        ASSERT_EQ(job.Start(), S_OK);

        EXPECT_EQ(job.Encode(0, 2000000, true), ENC_E_DISK_FULL);
        const std::vector<uint32_t> events = job.Sink().Events();
        const std::vector<HRESULT> statuses = job.Sink().Statuses();
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(events[1], kError);
        EXPECT_EQ(statuses[1], ENC_E_DISK_FULL);
        job.Release();
        ASSERT_EQ(job.Sink().Events().back(), kDone);
        EXPECT_EQ(job.Sink().Statuses().back(), ENC_E_DISK_FULL) << "the file was not finished";
        EXPECT_LE(fs::file_size(settings.path), room);
    }

    qvtest::TempDir dir_{"qv-encwrite"};
    SdkLibrary library_;
};

TEST_F(EncSessionWriteFailure, AFullDiskWhileEncodingFailsTheSampleWithItsCause)
{
    ScopedEnv space("QV_ENCSDK_DISK_SPACE", "8192");
    ExpectDiskFull(SettingsIn(dir_.Path(), "injected"), 8192);
}

TEST_F(EncSessionWriteFailure, ARealFullDiskFailsTheSampleWithItsCause)
{
    qvtest::ScopedTmpfs disk(64 * 1024);
    if (!disk.Mounted())
        GTEST_SKIP() << "no small disk to fill: mounting a tmpfs failed (" << disk.Why() << ")";
    ExpectDiskFull(SettingsIn(disk.Path(), "tmpfs"), 64 * 1024);
}

// The disk holds all but the last byte of the finished file: only finishing it fails, and the
// last end of stream is what reports that.
TEST_F(EncSessionWriteFailure, AFullDiskWhenFinishingFailsTheLastEnd)
{
    JobSettings settings = SettingsIn(dir_.Path(), "finish");
    settings.width = 32;
    settings.height = 32;
    const auto encode = [&](SdkJob& job)
    {
        ASSERT_EQ(job.Setup(), S_OK);
        ASSERT_EQ(job.ConfigurePins(), S_OK);
        ASSERT_EQ(job.Start(), S_OK);
        ASSERT_EQ(job.Encode(0, 400000, false), S_OK);
    };
    uintmax_t whole = 0;
    {
        SdkJob job(library_, settings);
        encode(job);
        ASSERT_EQ(job.EndVideo(400000), S_OK);
        ASSERT_EQ(job.EndAudio(400000), S_OK);
        job.Release();
        whole = fs::file_size(settings.path);
    }

    ScopedEnv space("QV_ENCSDK_DISK_SPACE", std::to_string(whole - 1));
    SdkJob job(library_, settings);
    encode(job);
    EXPECT_EQ(job.EndVideo(400000), S_OK);
    EXPECT_EQ(job.EndAudio(400000), ENC_E_DISK_FULL);
    EXPECT_EQ(job.Sink().Events(), (std::vector<uint32_t>{kStarted, kError, kDone}));
    EXPECT_EQ(job.Sink().Statuses(),
              (std::vector<HRESULT>{S_OK, ENC_E_DISK_FULL, ENC_E_DISK_FULL}));
    job.Release();
    EXPECT_EQ(fs::file_size(settings.path), whole - 1);
}

struct CreateCase
{
    const char* name;
    int error;
};

class EncSessionUncreatableOutput : public EncSessionWriteFailure,
                                    public testing::WithParamInterface<CreateCase>
{
};

// The file is created when the job starts; what keeps it from being created is its result.
TEST_P(EncSessionUncreatableOutput, StartFailsWithTheCause)
{
    qvtest::WriteBytes(dir_.Path() / "file", "");
    const fs::path folder =
        GetParam().error == ENOTDIR ? dir_.Path() / "file" : dir_.Path() / "gone";
    JobSettings settings = SettingsIn(folder, "out");
    SdkJob job(library_, settings);
    ASSERT_EQ(job.Setup(), S_OK);
    ASSERT_EQ(job.ConfigurePins(), S_OK);

    const HRESULT started = job.Start();
    EXPECT_EQ(started, EncResultFromErrno(GetParam().error));
    EXPECT_EQ(ErrnoFromEncResult(started), GetParam().error);
    EXPECT_TRUE(job.Sink().Events().empty());
    job.Release();
}

INSTANTIATE_TEST_SUITE_P(Outputs, EncSessionUncreatableOutput,
                         testing::Values(CreateCase{"InsideAFile", ENOTDIR},
                                         CreateCase{"InAMissingFolder", ENOENT}),
                         [](const testing::TestParamInfo<CreateCase>& instance)
                         { return std::string(instance.param.name); });

TEST_F(EncSessionWriteFailure, AReadOnlyDiskFailsTheStartWithItsCause)
{
    qvtest::ScopedTmpfs disk(64 * 1024, true);
    if (!disk.Mounted())
        GTEST_SKIP() << "no read-only disk: mounting a tmpfs failed (" << disk.Why() << ")";
    SdkJob job(library_, SettingsIn(disk.Path(), "readonly"));
    ASSERT_EQ(job.Setup(), S_OK);
    ASSERT_EQ(job.ConfigurePins(), S_OK);
    EXPECT_EQ(job.Start(), ENC_E_WRITE_PROTECT);
    job.Release();
}

} // namespace
