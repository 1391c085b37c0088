/*
 * Encodes a packed I420 picture as JPEG bytes in memory with FFmpeg's MJPEG encoder, then stores
 * them under the given path. WriteJpegFile checks its arguments, calls Encode, converts the wide
 * path to UTF-8 and hands the bytes to WriteWhole. Any failure gives -1. Encode first converts the
 * limited-range YUV 4:2:0 picture to full-range YUVJ420P with swscale. It then sends that one
 * frame followed by a flush and gathers every packet the encoder returns.
 */
#include "plugins/transform/JpegWriter.h"

#include "platform/text/Utf8.h"
#include "plugins/media/FFUtil.h"
#include "plugins/media/PackedScaler.h"

#include <cstdio>
#include <vector>

namespace
{
// Deleter for std::unique_ptr<FILE>, so the file is closed on every early return.
struct FileCloser
{
    void operator()(FILE* file) const { std::fclose(file); }
};

// Appends the encoded picture to bytes. It returns false when any FFmpeg step fails or when the
// encoder produced no bytes at all.
bool Encode(const uint8_t* picture, int width, int height, std::vector<uint8_t>& bytes)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec)
        return false;
    CodecContextPtr context(avcodec_alloc_context3(codec));
    FramePtr frame(av_frame_alloc());
    PacketPtr packet(av_packet_alloc());
    if (!context || !frame || !packet)
        return false;
    context->width = width;
    context->height = height;
    context->pix_fmt = AV_PIX_FMT_YUVJ420P;
    context->color_range = AVCOL_RANGE_JPEG;
    // avcodec_open2 needs a time base even for a single frame; the value has no effect on a lone
    // still picture.
    context->time_base = AVRational{1, 25};
    // With QSCALE the encoder uses each frame's quality field as a fixed quantiser instead of rate
    // control.
    context->flags |= AV_CODEC_FLAG_QSCALE;
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        return false;

    frame->format = AV_PIX_FMT_YUVJ420P;
    frame->width = width;
    frame->height = height;
    frame->color_range = AVCOL_RANGE_JPEG;
    // Quality is measured in lambda units, so 2 * FF_QP2LAMBDA asks for quantiser scale 2.
    frame->quality = 2 * FF_QP2LAMBDA;
    frame->pts = 0;
    // Allocates the frame's planes at the encoder's size, with default alignment.
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return false;

    // The picture is limited-range video; JPEG wants the full range.
    SwsContextPtr sws(sws_getContext(width, height, AV_PIX_FMT_YUV420P, width, height,
                                     AV_PIX_FMT_YUVJ420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!sws)
        return false;
    CPackedScaler padded;
    // The returned frame supplies the planes and line sizes that sws_scale reads; a null frame
    // fails the encode.
    const AVFrame* source = padded.PaddedCopy(picture, width, height);
    if (!source || sws_scale(sws.get(), source->data, source->linesize, 0, height, frame->data,
                             frame->linesize) <= 0)
        return false;

    // Sending null after the frame starts draining, so receive_packet yields the buffered packets
    // and then AVERROR_EOF.
    if (avcodec_send_frame(context.get(), frame.get()) < 0 ||
        avcodec_send_frame(context.get(), nullptr) < 0)
        return false;
    for (;;)
    {
        const int result = avcodec_receive_packet(context.get(), packet.get());
        // After a drain, EOF is the normal end; EAGAIN also ends the loop rather than waiting.
        if (result == AVERROR_EOF || result == AVERROR(EAGAIN))
            break;
        if (result < 0)
            return false;
        bytes.insert(bytes.end(), packet->data, packet->data + packet->size);
        // Unreferencing lets the same packet be filled again on the next round.
        av_packet_unref(packet.get());
    }
    return !bytes.empty();
}

// Written beside the target and renamed over it, so a failed write never leaves a broken
// picture under the chosen name nor destroys a file that was there.
bool WriteWhole(const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::string partial = name + ".part";
    std::unique_ptr<FILE, FileCloser> file(std::fopen(partial.c_str(), "wb"));
    if (!file)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size() &&
              std::fflush(file.get()) == 0;
    // fclose can still fail while flushing buffered data, so its result counts. release() stops
    // the unique_ptr from closing the file a second time.
    ok = std::fclose(file.release()) == 0 && ok;
    // Only a complete, closed file is renamed over the target; otherwise the partial file is
    // removed and the target is left untouched.
    if (ok && std::rename(partial.c_str(), name.c_str()) == 0)
        return true;
    std::remove(partial.c_str());
    return false;
}
} // namespace

int WriteJpegFile(const wchar_t* path, const uint8_t* picture, int width, int height)
{
    // Rejects a null or empty path, a null picture and any non-positive size before encoding.
    if (!path || !*path || !picture || width <= 0 || height <= 0)
        return -1;
    std::vector<uint8_t> bytes;
    if (!Encode(picture, width, height, bytes))
        return -1;
    // The C file functions take a narrow path, so the wide path is converted to UTF-8 first.
    return WriteWhole(Utf8FromWide(path, kFileNameUtf8).value_or(std::string()), bytes) ? 0 : -1;
}
