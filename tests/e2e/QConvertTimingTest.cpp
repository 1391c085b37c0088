// Pictures keep their times through qconvert, the FFmpeg decoder and transform and the
// RealMedia plug-in: a variable-rate H.264 source (slow, fast and repeated stretches) gives a
// constant-rate output in which each source picture starts where its time says and the
// picture stream ends with the sound.
#include "tests/e2e/QConvertSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace
{
namespace fs = std::filesystem;

constexpr double kOutputRate = 25;
constexpr double kSoundSeconds = 22;

// The source's picture times, as its setpts expression gives them: 25 a second, then 12.5,
// then 50, then 25 again.
double PictureTime(int n)
{
    if (n < 100)
        return n * 0.04;
    if (n < 200)
        return 4 + (n - 100) * 0.08;
    if (n < 300)
        return 12 + (n - 200) * 0.02;
    return 14 + (n - 300) * 0.04;
}

// Each stretch paints the bottom quarter of its pictures one grey of its own, so the first
// output frame of that grey shows the stretch's first picture.
struct Stretch
{
    int firstPicture;
    int grey; // RGB value of the bar
};
constexpr Stretch kStretches[] = {{0, 0x00}, {100, 0x50}, {200, 0xA0}, {300, 0xFF}};

// The bar's luma in the limited range the encoder writes.
double BarLuma(int grey)
{
    return 16 + 219.0 * grey / 255;
}

int NearestStretch(double luma)
{
    int nearest = 0;
    for (int i = 1; i < int(std::size(kStretches)); ++i)
        if (std::abs(luma - BarLuma(kStretches[i].grey)) <
            std::abs(luma - BarLuma(kStretches[nearest].grey)))
            nearest = i;
    return nearest;
}

std::string SetPtsExpression()
{
    return "setpts='if(lt(N,100),N*0.04,if(lt(N,200),4+(N-100)*0.08,if(lt(N,300),12+(N-200)*"
           "0.02,14+(N-300)*0.04)))/TB'";
}

std::string BarFilters()
{
    std::string filters;
    const int count = int(std::size(kStretches));
    for (int i = 0; i < count; ++i)
    {
        const int last = i + 1 < count ? kStretches[i + 1].firstPicture - 1 : 100000;
        char colour[16];
        std::snprintf(colour, sizeof colour, "0x%02X%02X%02X", kStretches[i].grey,
                      kStretches[i].grey, kStretches[i].grey);
        filters += "drawbox=y=ih*3/4:w=iw:h=ih/4:t=fill:c=" + std::string(colour) +
                   ":enable='between(n," + std::to_string(kStretches[i].firstPicture) + "," +
                   std::to_string(last) + ")',";
    }
    return filters;
}

struct OutputFrame
{
    double seconds;
    double barLuma;
};

// Every decoded picture of the file with its time and the mean luma of its bottom quarter.
std::vector<OutputFrame> Frames(const fs::path& file)
{
    const e2e::ChildResult result = e2e::RunChild(
        {"ffprobe", "-v", "error", "-f", "lavfi", "-i",
         "movie='" + file.string() + "',crop=iw:ih/4:0:ih*3/4,signalstats", "-show_entries",
         "frame=pts_time:frame_tags=lavfi.signalstats.YAVG", "-of", "csv=p=0"});
    std::vector<OutputFrame> frames;
    std::istringstream lines(result.out);
    std::string line;
    while (std::getline(lines, line))
    {
        OutputFrame frame{};
        if (std::sscanf(line.c_str(), "%lf,%lf", &frame.seconds, &frame.barLuma) == 2)
            frames.push_back(frame);
    }
    return frames;
}

class QConvertTimingTest : public e2e::QConvertFixture
{
};

TEST_F(QConvertTimingTest, VariableRatePicturesLandAtTheirTimes)
{
    const fs::path input = m_dir / "vfr.mp4";
    ASSERT_TRUE(e2e::RunFfmpeg(
        {"-f", "lavfi", "-i", "testsrc2=s=320x180:r=25:d=20", "-f", "lavfi", "-i",
         "sine=f=440:d=" + std::to_string(int(kSoundSeconds)), "-vf",
         BarFilters() + SetPtsExpression(), "-fps_mode", "passthrough", "-c:v", "libx264",
         "-x264-params", "keyint=48", "-c:a", "aac", "-video_track_timescale", "1000",
         input.string()}));
    const e2e::QConvertRun run =
        Run({input.string()});
    ASSERT_EQ(run.child.status, 0) << run.child.out << run.child.err;
    const fs::path output = m_out / "vfr.rm";

    const e2e::ProbeResult probe = e2e::Probe(output);
    ASSERT_TRUE(probe.ok) << probe.error;
    ASSERT_TRUE(probe.Stream("video") && probe.Stream("audio"));
    const double frame = 1 / kOutputRate;
    const double video = std::stod(probe.Stream("video")->at("duration"));
    const double audio = std::stod(probe.Stream("audio")->at("duration"));
    EXPECT_NEAR(audio, kSoundSeconds, frame);
    EXPECT_NEAR(video, audio, frame) << "the pictures end with the sound";

    const std::vector<OutputFrame> frames = Frames(output);
    ASSERT_NEAR(double(frames.size()), video * kOutputRate, 1);
    // Within a frame: a picture of the slow stretch stands for one nominal frame, and the
    // transform fills the gap after it with the next picture.
    for (size_t i = 0; i < std::size(kStretches); ++i)
    {
        const auto first = std::find_if(frames.begin(), frames.end(), [&](const OutputFrame& f)
                                        { return NearestStretch(f.barLuma) == int(i); });
        ASSERT_NE(first, frames.end()) << "no picture of stretch " << i;
        EXPECT_NEAR(first->seconds, PictureTime(kStretches[i].firstPicture), frame + 1e-3)
            << "source picture " << kStretches[i].firstPicture;
    }
}
} // namespace
