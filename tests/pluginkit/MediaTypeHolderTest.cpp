// The one media-type holder every plug-in keeps its types in: deep copies that stay valid
// however the holder is copied, the builders of our two types and the I420 picture size.
#include "pluginkit/MediaTypeHolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>

namespace
{
// Fills the caller's header and returns a type whose format points at it, so the header must
// outlive the returned type; the height and frame rate are fixed values the copies are checked
// against.
MMMediaType VideoType(MMBitmapInfoHeader& header, int width)
{
    header = MMBitmapInfoHeader{};
    header.width = width;
    header.height = 48;
    header.compression = MM_FOURCC_I420;
    MMMediaType type{};
    type.majorType = MM_MAJOR_VIDEO;
    type.frameRateNum = 30000;
    type.frameRateDen = 1001;
    type.format = &header;
    return type;
}

TEST(MediaTypeHolderTest, CopiesHaveTheirOwnBlockWhereverTheyAreCopiedTo)
{
    MMBitmapInfoHeader header;
    const MMMediaType type = VideoType(header, 64);
    auto first = std::make_unique<CMediaTypeHolder>();
    ASSERT_TRUE(first->Assign(&type));
    // Changing the caller's header after Assign must not reach the holder: Assign copied the
    // block, so every copy below still reads 64.
    header.width = 1;

    CMediaTypeHolder copied(*first);
    CMediaTypeHolder assigned;
    assigned = *first;
    CMediaTypeHolder moved(std::move(*first));
    // Destroying the source proves that no copy or moved-to holder points into the first holder's
    // storage.
    first.reset();
    for (const CMediaTypeHolder* holder : {&copied, &assigned, &moved})
    {
        const MMMediaType* kept = holder->Get();
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->format, &holder->Video()) << "the format points into the holder itself";
        EXPECT_EQ(holder->Video().width, 64);
        EXPECT_EQ(kept->frameRateNum, 30000u);
        EXPECT_EQ(kept->frameRateDen, 1001u);
        EXPECT_TRUE(holder->IsVideo());
        EXPECT_FALSE(holder->IsAudio());
    }

    // Self-assignment must keep the format pointer aimed at the holder's own block rather than
    // leaving it dangling or cleared.
    assigned = assigned;
    ASSERT_TRUE(assigned.IsSet());
    EXPECT_EQ(assigned.Get()->format, &assigned.Video());
    // Get() points into this very holder, so Assign has to cope with source and destination
    // overlapping.
    EXPECT_TRUE(assigned.Assign(assigned.Get())) << "a holder may take its own record";
    EXPECT_EQ(assigned.Video().width, 64);
}

TEST(MediaTypeHolderTest, ARefusedTypeLeavesNothingOfTheLastOne)
{
    MMBitmapInfoHeader header;
    const MMMediaType video = VideoType(header, 64);
    MMMediaType noBlock = video;
    noBlock.format = nullptr;
    MMMediaType otherMajor = video;
    // A major type that Assign refuses, although the format block is present.
    otherMajor.majorType = 3;
    for (const MMMediaType* refused :
         {static_cast<const MMMediaType*>(nullptr), static_cast<const MMMediaType*>(&noBlock),
          static_cast<const MMMediaType*>(&otherMajor)})
    {
        CMediaTypeHolder holder;
        ASSERT_TRUE(holder.Assign(&video));
        // Each refusal must also wipe the type accepted just before, which the next three checks
        // confirm.
        EXPECT_FALSE(holder.Assign(refused));
        EXPECT_FALSE(holder.IsSet());
        EXPECT_EQ(holder.Get(), nullptr);
        EXPECT_EQ(holder.Video().width, 0);
        CMediaTypeHolder empty;
        // Assigning an empty holder gives an empty holder, not a set one with a null record.
        holder = empty;
        EXPECT_EQ(holder.Get(), nullptr);
    }
}

TEST(MediaTypeHolderTest, BuildsI420VideoAndSixteenBitPcm)
{
    CMediaTypeHolder video;
    video.SetVideo(321, 241, 25, 1, 4, 3);
    ASSERT_TRUE(video.IsVideo());
    EXPECT_EQ(video.Get()->format, &video.Video());
    EXPECT_EQ(video.Type().frameRateNum, 25u);
    EXPECT_EQ(video.Type().frameRateDen, 1u);
    EXPECT_EQ(video.Video().size, MM_VIDEO_FORMAT_SIZE);
    EXPECT_EQ(video.Video().compression, MM_FOURCC_I420);
    EXPECT_EQ(video.Video().bitCount, 12);
    // The luma plane is 321*241; each chroma plane rounds both sides up, to 161*121, and there are
    // two of them.
    EXPECT_EQ(video.Video().sizeImage, uint32_t(321 * 241 + 2 * 161 * 121));
    EXPECT_EQ(video.Video().xPelsPerMeter, 3) << "aspect denominator";
    EXPECT_EQ(video.Video().yPelsPerMeter, 4) << "aspect numerator";

    CMediaTypeHolder audio;
    audio.SetAudio(6, 48000);
    ASSERT_TRUE(audio.IsAudio());
    EXPECT_EQ(audio.Get()->format, &audio.Audio());
    EXPECT_EQ(audio.Audio().formatTag, MM_WAVE_FORMAT_PCM);
    EXPECT_EQ(audio.Audio().channels, 6);
    EXPECT_EQ(audio.Audio().bitsPerSample, 16);
    // Two bytes per 16-bit sample times 6 channels gives 12, and the byte rate is 12 bytes per
    // frame at 48000 frames per second.
    EXPECT_EQ(audio.Audio().blockAlign, 12);
    EXPECT_EQ(audio.Audio().avgBytesPerSec, 48000u * 12);

    // Switching kinds resets the whole record, so the frame rate and aspect fields set by SetVideo
    // read zero afterwards.
    video.SetAudio(1, 8000);
    EXPECT_TRUE(video.IsAudio());
    EXPECT_EQ(video.Type().frameRateNum, 0u) << "nothing of the earlier type is left";
    EXPECT_EQ(video.Video().xPelsPerMeter, 0);
}

TEST(MediaTypeHolderTest, I420FrameSizeRoundsTheChromaUp)
{
    const struct
    {
        int width, height;
        int64_t bytes;
    } cases[] = {{2, 2, 6}, {1, 1, 3}, {3, 3, 17}, {320, 240, 115200}, {0, 10, 0}, {10, -1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(I420FrameSize(c.width, c.height), c.bytes) << c.width << "x" << c.height;
}
} // namespace
