/*
 * Builds the starting inputs and the splice dictionary for fuzzing the profile readers.
 * ProfileFuzzSeeds takes up to three .profile files found under the given folder, then adds one
 * hand-built profile and three hostile shapes. The hand-built profile packs many row kinds, nested
 * parents, presets, a repeated category and a second label into one file. ProfileFuzzTokens
 * returns tag fragments, row names, separators, entities, raw byte sequences and numbers that a
 * mutator can insert anywhere.
 */
#pragma once
// Seeds and tokens for fuzzing the two .profile readers: shipped profiles, hand-made ones with
// every kind of row, and hostile shapes.

#include "tests/fuzz/HostileInputs.h"
#include "tests/profiles/ProfileText.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <string>
#include <vector>

namespace qvtest
{
inline std::vector<std::string> ProfileFuzzSeeds(const std::filesystem::path& shipped)
{
    std::vector<std::string> seeds;
    // The walk order of recursive_directory_iterator is unspecified, so which shipped files become
    // seeds can vary between systems; the size check caps them at three.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(shipped))
    {
        if (entry.path().extension() == ".profile" && seeds.size() < 3)
            seeds.push_back(ReadBytes(entry.path()));
    }
    // Edge cases in this seed are item lists with empty trailing items, an item without a caption,
    // a number past 32-bit range and an encoded newline. It also has a parent holding a second
    // parent of the same id with its own preset, and a row named like its category.
    seeds.push_back(ProfileXml(
        CategoryXml(
            "Video",
            ChoiceXml("choice", "V_Codec", "Low=0|High=2||", "2") +
                ChoiceXml("combobox", "A_Codec", "cook=0", "COOK") +
                ChoiceXml("flags", "ff_flags", "A=0x1|B=2|=4", "A, B") +
                RowXml("checkbox", "V_Enable", ValueXml("False")) +
                RowXml("color", "V_PadColor", ValueXml("(1,2,3)")) +
                RowXml("int", "A_Volume", ValueXml("99999999999")) +
                RowXml("textbox", "G_FileComment", ValueXml("a&#10;b")) +
                RowXml("dir", "G_OutFolder", ValueXml("/out")) +
                "<parent><id>FrameSize</id><help>h</help>" +
                ChoiceXml("choice", "V_FrameSize_Preset", "A=0|B=1|C=3", "3") +
                RowXml("int", "V_FrameSize_Width", ValueXml("1")) +
                "<parent><id>FrameSize</id><help>h</help><preset nooverwrite=\"1\"/></parent>" +
                "</parent><preset type=\"2\" nomerge=\"1\"/>") +
        CategoryXml("Video", RowXml("string", "Video", ValueXml("x"))) + "<label>Second</label>" +
        CategoryXml("Audio", RowXml("checkbox", "A_Enable", ValueXml("true")))));
    // The hostile shapes come from the shared generators with profile as the root element: nesting
    // 300 deep, 2000 preset elements, and entity expansion.
    seeds.push_back(hostile::DeepNesting("profile", 300));
    seeds.push_back(hostile::ManyElements("profile", "preset", 2000));
    seeds.push_back(hostile::EntityExpansion("profile"));
    return seeds;
}

inline std::vector<std::string> ProfileFuzzTokens()
{
    // Opening and closing tags are separate tokens, so splicing can yield both balanced and
    // unbalanced nesting.
    return {"<page>",       "</page>",     "<label>",   "</label>",   "<category type=\"2\">",
            "</category>",  "<id>",        "</id>",     "<help>",     "</help>",
            "<default>",    "</default>",  "<value>",   "</value>",   "<parent>",
            "</parent>",    "<preset/>",   "<choice>",  "</choice>",  "<flags>",
            "</flags>",     "<combobox>",  "<color>",   "<checkbox>", "<int>",
            "</int>",       "V_Enable",    "A_Enable",  "FrameSize",  "V_FrameSize_Preset",
            "G_OutFolder",  "|",           "=",         "=0x",        "(255,",
            "&amp;",        "&#1;",        "<![CDATA[", "]]>",        "\xC3\xA9",
            "\xED\xA0\x80", "99999999999", "-"};
}
} // namespace qvtest
