#pragma once
// File names as the bytes a file system may hold, for the checks that a name survives each
// conversion unchanged: valid UTF-8, bytes that are not UTF-8 at all, cut and over-long
// sequences, an encoded surrogate, a code point beyond U+10FFFF and the wider five- and six-byte
// forms.

#include <string>
#include <vector>

namespace qvtest
{
inline const std::vector<std::string>& ByteFileNames()
{
    static const std::vector<std::string> names = {
        "plain.mp4",
        "D\xC3\xAD"
        "a.mkv",
        "bad\xff\xfename.mp4",
        "\xc3",
        "cut\xe2\x82"
        ".avi",
        "\xc0\xaf.mp3",
        "\xed\xa0\x80.wav",
        "\xf4\x90\x80\x80",
        "\xf0\x9f\x98\x80.ogg",
        "\x80\xbf\xfe",
        "\xf8\x88\x80\x80\x80",
        "\xfc\x84\x80\x80\x80\x80",
        "\xe0\x80\x80"
        "f",
    };
    return names;
}
} // namespace qvtest
