#pragma once
// .profile files no editor makes, for both profile readers (the grid's sheet and the Express
// reader): each is refused, or, where it stays within the XML reader's bounds, read with the
// one row it names in category "C".

#include "engine/XmlFile.h"
#include "tests/fuzz/HostileInputs.h"
#include "tests/profiles/ProfileText.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace qvtest
{
struct BadProfileFile
{
    const char* name;
    std::string bytes;
    const char* rowWhenRead = nullptr; // the row's key when the file is read
};

inline void PrintTo(const BadProfileFile& file, std::ostream* os)
{
    *os << file.name;
}

inline std::string BadProfileFileName(const testing::TestParamInfo<BadProfileFile>& info)
{
    return info.param.name;
}

// A profile nested depth levels deep.
inline std::string NestedProfile(int depth)
{
    return "<profile>" + hostile::Repeat("<parent>", depth) + hostile::Repeat("</parent>", depth) +
           "</profile>";
}

// A profile of exactly fileBytes bytes, nearly all of them the help text of its one row.
inline std::string ProfileWithHugeHelp(std::size_t fileBytes)
{
    const auto profile = [](const std::string& help)
    {
        return ProfileXml(CategoryXml("C", "<int type=\"1\"><id>Big</id><label>Big</label><help>" +
                                               help + "</help><value>1</value></int>"));
    };
    return profile(hostile::LongText(fileBytes - profile("").size()));
}

// The table both readers take; depth is how deep the too-deep file nests.
inline std::vector<BadProfileFile> HostileProfileFiles(int depth)
{
    const XmlLimits limits;
    const std::string nul(1, '\0');
    return {
        {"Truncated", ProfileXml(CategoryXml("C", "")).substr(0, 60)},
        {"Empty", ""},
        {"NotXml", "just some text"},
        {"InvalidUtf8", "<profile><page><label>\xC3\x28</label></page></profile>"},
        {"TooDeep", NestedProfile(depth)},
        {"EntityBomb", "<?xml version=\"1.0\"?><!DOCTYPE p [<!ENTITY a \"aaaaaaaaaa\">"
                       "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><profile>&b;</profile>"},
        {"EntityExpansion", hostile::EntityExpansion("profile")},
        {"InternalEntity", "<!DOCTYPE profile [<!ENTITY v \"7\">]><profile>" +
                               RowXml("int", "N", ValueXml("&v;")) + "</profile>"},
        {"RandomBytes", hostile::RandomBytes(20261213, 64 << 10)},
        {"NulInside", ProfileXml(CategoryXml("C", RowXml("int", "N", ValueXml("1" + nul + "2"))))},
        {"HugeTextBeyondTheCap", ProfileWithHugeHelp(limits.maxBytes + 1)},
        {"HugeTextJustUnderTheCap", ProfileWithHugeHelp(limits.maxBytes - 1), "Big"},
        {"TooManyElements", hostile::ManyElements("profile", "x", limits.maxNodes + 1)},
        {"ManyElementsWithinTheCap",
         ProfileXml(CategoryXml("C", hostile::Repeat("<x/>", limits.maxNodes / 2) +
                                         RowXml("int", "Last", ValueXml("1")))),
         "Last"},
    };
}
} // namespace qvtest
