/*
 * Checks the resource archive at QV_RESDAT, a zip file. It must hold exactly the pictures the two
 * editions ask for plus codecs.txt, and nothing more. Each picture must decode as a PNG with
 * alpha, fit the size its control needs, match its variants in size, and stay within the reader
 * bounds from engine/Resources.h. Disabled pictures must be greyed copies of the normal ones.
 * SetUpTestSuite reads every member once into a static map; each test looks members up through
 * Member and Picture, and TearDownTestSuite frees the map. Most tests loop over the tables kUses,
 * kVariantGroups and kDisabledLooks.
 */
#include "engine/Resources.h"

#include <gtest/gtest.h>

#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<unsigned char>;

// The pictures each edition asks the archive for.
const std::vector<std::string> kFullEdition = {
    "add1.png",        "add2.png",        "advprop.png",   "ana1.png",      "ana1_5.png",
    "ana2.png",        "ana2_5.png",      "ana3.png",      "ana3_5.png",    "bottom1.png",
    "bottom2.png",     "capture.png",     "capture1.png",  "capture2.png",  "check1.png",
    "check2.png",      "checkall1.png",   "checkall2.png", "convert1.png",  "convert2.png",
    "delete.png",      "down1.png",       "down2.png",     "jump2out.png",  "jump2out1.png",
    "listcheck.png",   "listuncheck.png", "openlist1.png", "openlist2.png", "pause.png",
    "pause1.png",      "pause2.png",      "play.png",      "play1.png",     "play2.png",
    "prop1.png",       "prop2.png",       "remove1.png",   "remove2.png",   "saveas.png",
    "savelist1.png",   "savelist2.png",   "sldbk.png",     "sldbka.png",    "sldtn.png",
    "sldtna.png",      "stop.png",        "stop1.png",     "stop2.png",     "stopconv1.png",
    "stopconv2.png",   "top1.png",        "top2.png",      "uncheck1.png",  "uncheck2.png",
    "uncheckall1.png", "uncheckall2.png", "up1.png",       "up2.png",       "vol.png",
    "vola.png",        "voltb.png",       "voltba.png"};

// Names shared with kFullEdition are fine: AllPictureNames merges both lists into one set.
const std::vector<std::string> kExpressEdition = {
    "add1.png",        "add2.png",    "ana1.png",      "ana1_5.png",    "ana2.png",
    "ana2_5.png",      "ana3.png",    "ana3_5.png",    "combobtn1.png", "convert1.png",
    "convert2.png",    "exit1.png",   "jump2out2.png", "listcheck.png", "listuncheck.png",
    "openfolder1.png", "remove1.png", "remove2.png",   "stopconv1.png", "stopconv2.png"};

// The fixture shares one in-memory copy of the archive, keyed by member name, across all tests in
// the suite.
class ResDatTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Decoding from a stream as wxBITMAP_TYPE_PNG needs the PNG handler. The check avoids
        // adding a second handler if the suite is set up again.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
            wxImage::AddHandler(new wxPNGHandler);

        // The map is created before the file is opened, so a failed ASSERT below still leaves
        // Member with a map to search, possibly empty or partly filled.
        members_ = std::make_unique<std::map<std::string, Bytes>>();
        wxFFileInputStream file(QV_RESDAT);
        ASSERT_TRUE(file.IsOk()) << "cannot open " << QV_RESDAT;
        wxZipInputStream zip(file);
        // GetNextEntry returns an entry the caller owns, or null after the last member; the
        // unique_ptr frees each entry as the loop moves on.
        for (std::unique_ptr<wxZipEntry> entry(zip.GetNextEntry()); entry;
             entry.reset(zip.GetNextEntry()))
        {
            Bytes data;
            unsigned char buffer[4096];
            // LastRead gives the bytes the read just produced, and the loop ends when a read
            // produces none. Eof then tells a finished member apart from a read that stopped early
            // on an error.
            while (zip.Read(buffer, sizeof buffer).LastRead() > 0)
                data.insert(data.end(), buffer, buffer + zip.LastRead());
            ASSERT_TRUE(zip.Eof()) << "member " << entry->GetName() << " did not read whole";
            const std::string name = entry->GetName().ToStdString();
            // A second member with the same name would otherwise silently replace the first in the
            // map.
            ASSERT_FALSE(members_->count(name)) << "member " << name << " appears twice";
            (*members_)[name] = std::move(data);
        }
    }

    static void TearDownTestSuite() { members_.reset(); }

    static const Bytes* Member(const std::string& name)
    {
        // Null for a name the archive lacks; the pointer stays valid until TearDownTestSuite.
        auto it = members_->find(name);
        return it == members_->end() ? nullptr : &it->second;
    }

    static wxImage Picture(const std::string& name)
    {
        const Bytes* data = Member(name);
        // A missing member yields an invalid image, so callers fail on IsOk rather than on a null
        // pointer.
        if (!data)
            return wxImage();
        // Silences wx error logging while the bytes decode; a bad PNG then shows up only as an
        // image that is not IsOk.
        wxLogNull quiet;
        wxMemoryInputStream in(data->data(), data->size());
        return wxImage(in, wxBITMAP_TYPE_PNG);
    }

    static std::set<std::string> AllPictureNames()
    {
        std::set<std::string> names(kFullEdition.begin(), kFullEdition.end());
        names.insert(kExpressEdition.begin(), kExpressEdition.end());
        return names;
    }

    static std::unique_ptr<std::map<std::string, Bytes>> members_;
};

std::unique_ptr<std::map<std::string, Bytes>> ResDatTest::members_;

struct Pixel
{
    unsigned char r, g, b, a;
};

Pixel At(const wxImage& image, int x, int y)
{
    // Images without an alpha channel count as fully opaque, 255.
    return {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y),
            image.HasAlpha() ? image.GetAlpha(x, y) : static_cast<unsigned char>(255)};
}

std::string SizeText(const wxSize& size)
{
    return std::to_string(size.x) + " x " + std::to_string(size.y);
}

// Alpha must match everywhere, but colour is compared only where alpha is non-zero, since a fully
// transparent pixel's colour never shows. For example, (0, 0, 0, 0) and (255, 0, 0, 0) count as
// the same, while (10, 10, 10, 1) and (11, 10, 10, 1) differ.
bool SamePixels(const wxImage& a, const wxImage& b)
{
    if (a.GetSize() != b.GetSize())
        return false;
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x)
        {
            const Pixel p = At(a, x, y), q = At(b, x, y);
            if (p.a != q.a || (p.a != 0 && (p.r != q.r || p.g != q.g || p.b != q.b)))
                return false;
        }
    return true;
}

TEST_F(ResDatTest, HoldsEveryMemberEitherEditionReadsAndNothingElse)
{
    // Checks both ways: every expected member is present, and every present member is expected.
    std::set<std::string> expected = AllPictureNames();
    expected.insert("codecs.txt");

    std::set<std::string> present;
    for (const auto& [name, data] : *members_)
        present.insert(name);

    for (const auto& name : expected)
        EXPECT_TRUE(present.count(name)) << "missing member " << name;
    for (const auto& name : present)
        EXPECT_TRUE(expected.count(name)) << "unexpected member " << name;
}

TEST_F(ResDatTest, EveryPictureDecodesWithTransparency)
{
    for (const auto& name : AllPictureNames())
    {
        SCOPED_TRACE(name);
        const wxImage image = Picture(name);
        ASSERT_TRUE(image.IsOk());
        ASSERT_TRUE(image.HasAlpha());
        // A picture needs at least one fully transparent pixel and more than a tenth of its pixels
        // at alpha 200 or above. For 16 x 16 that is 256 / 10 = 25, so 26 solid pixels or more.
        int clear = 0, solid = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
            {
                const unsigned char a = image.GetAlpha(x, y);
                clear += a == 0;
                solid += a >= 200;
            }
        EXPECT_GT(clear, 0) << "no transparent background";
        EXPECT_GT(solid, image.GetWidth() * image.GetHeight() / 10) << "hardly anything drawn";
    }
}

// The sizes each use needs: where a control draws the picture unscaled in a box of its
// own, the picture fills that box exactly; elsewhere it has to fit.
struct PictureUse
{
    const char* use;
    std::vector<std::string> names;
    // Both bounds are inclusive, per axis. An INT_MAX width leaves the width unbounded above.
    wxSize smallest;
    wxSize largest;
};

const PictureUse kUses[] = {
    {"flat tool bar button, drawn at (4, 4) in its 24 x 24 box",
     {"add1.png",        "add2.png",      "remove1.png",   "remove2.png",   "openlist1.png",
      "openlist2.png",   "savelist1.png", "savelist2.png", "prop1.png",     "prop2.png",
      "up1.png",         "up2.png",       "top1.png",      "top2.png",      "down1.png",
      "down2.png",       "bottom1.png",   "bottom2.png",   "check1.png",    "check2.png",
      "checkall1.png",   "checkall2.png", "uncheck1.png",  "uncheck2.png",  "uncheckall1.png",
      "uncheckall2.png", "convert1.png",  "convert2.png",  "stopconv1.png", "stopconv2.png",
      "jump2out1.png"},
     {16, 16},
     {16, 16}},
    {"conversion list image list of 16 x 16, used without rescaling",
     {"listcheck.png", "listuncheck.png", "ana1.png", "ana2.png", "ana3.png", "ana1_5.png",
      "ana2_5.png", "ana3_5.png"},
     {16, 16},
     {16, 16}},
    {"profile panel tool bar",
     {"saveas.png", "delete.png", "advprop.png", "jump2out.png"},
     {16, 16},
     {16, 16}},
    {"player button of 26 x 24 with its frame",
     {"stop.png", "stop1.png", "stop2.png", "play.png", "play1.png", "play2.png", "pause.png",
      "pause1.png", "pause2.png", "capture.png", "capture1.png", "capture2.png"},
     {12, 12},
     {20, 18}},
    {"Express folder button of 22 x 20 with its frame",
     {"openfolder1.png", "jump2out2.png"},
     {12, 12},
     {18, 16}},
    {"Express Start/Exit button of 76 x 30 with a label beside the picture",
     {"convert1.png", "convert2.png", "stopconv1.png", "stopconv2.png", "exit1.png"},
     {12, 12},
     {24, 22}},
    {"drop-down button of the profile chooser", {"combobtn1.png"}, {6, 6}, {16, 16}},
    // The tracks are stretched over the whole slider, which is 16 pixels high; the
    // volume bar is 50 wide, so its track is drawn at that width.
    {"seek bar track", {"sldbk.png", "sldbka.png"}, {50, 16}, {INT_MAX, 16}},
    {"volume bar track", {"vol.png", "vola.png"}, {50, 16}, {50, 16}},
    // A thumb as wide as the slider would leave the thumb no room to move.
    {"seek bar thumb", {"sldtn.png", "sldtna.png"}, {5, 8}, {20, 16}},
    {"volume bar thumb", {"voltb.png", "voltba.png"}, {3, 8}, {16, 16}},
};

TEST_F(ResDatTest, EveryPictureHasTheSizeItsUseNeeds)
{
    std::set<std::string> covered;
    // A name may sit in several uses, for example convert1.png as a tool bar button and as the
    // Express button picture; it must then meet every one of those ranges.
    for (const PictureUse& use : kUses)
        for (const auto& name : use.names)
        {
            SCOPED_TRACE(std::string(use.use) + ": " + name);
            covered.insert(name);
            const wxImage image = Picture(name);
            ASSERT_TRUE(image.IsOk());
            EXPECT_GE(image.GetWidth(), use.smallest.x);
            EXPECT_GE(image.GetHeight(), use.smallest.y);
            EXPECT_LE(image.GetWidth(), use.largest.x);
            EXPECT_LE(image.GetHeight(), use.largest.y);
        }
    // Every picture either edition reads must appear in at least one use, so that a new picture
    // cannot skip the size check.
    for (const auto& name : AllPictureNames())
        EXPECT_TRUE(covered.count(name)) << name << " has no use in the size table";
}

// The readers refuse members beyond their bounds, so our own must stay well within them.
TEST_F(ResDatTest, EveryMemberIsWithinTheReadersBounds)
{
    const Bytes* codecs = Member("codecs.txt");
    ASSERT_NE(codecs, nullptr);
    EXPECT_LE(codecs->size(), kMaxCodecsTextBytes);
    for (const auto& name : AllPictureNames())
    {
        const Bytes* data = Member(name);
        ASSERT_NE(data, nullptr) << name;
        EXPECT_LE(data->size(), kMaxPictureBytes) << name;
        // Views the member's bytes as text without copying, for the PNG checks from
        // engine/Resources.h.
        const std::string_view bytes(reinterpret_cast<const char*>(data->data()), data->size());
        EXPECT_TRUE(IsPngWithinLimits(bytes)) << name;
        EXPECT_TRUE(IsWholePng(bytes)) << name;
    }
}

// Pictures that stand in for one another in the same control.
const std::vector<std::vector<std::string>> kVariantGroups = {
    {"add1.png", "add2.png"},
    {"remove1.png", "remove2.png"},
    {"openlist1.png", "openlist2.png"},
    {"savelist1.png", "savelist2.png"},
    {"prop1.png", "prop2.png"},
    {"up1.png", "up2.png"},
    {"top1.png", "top2.png"},
    {"down1.png", "down2.png"},
    {"bottom1.png", "bottom2.png"},
    {"check1.png", "check2.png"},
    {"checkall1.png", "checkall2.png"},
    {"uncheck1.png", "uncheck2.png"},
    {"uncheckall1.png", "uncheckall2.png"},
    {"convert1.png", "convert2.png", "stopconv1.png", "stopconv2.png", "jump2out1.png"},
    {"stop.png", "stop1.png", "stop2.png"},
    {"play.png", "play1.png", "play2.png", "pause.png", "pause1.png", "pause2.png"},
    {"capture.png", "capture1.png", "capture2.png"},
    {"listcheck.png", "listuncheck.png", "ana1.png", "ana2.png", "ana3.png", "ana1_5.png",
     "ana2_5.png", "ana3_5.png"},
    {"sldbk.png", "sldbka.png"},
    {"sldtn.png", "sldtna.png"},
    {"vol.png", "vola.png"},
    {"voltb.png", "voltba.png"},
};

TEST_F(ResDatTest, VariantsOfOnePictureHaveOneSize)
{
    for (const auto& group : kVariantGroups)
    {
        // Sizes are compared as text such as "16 x 16" so that a failure prints both sizes
        // readably. Each later name in the group is checked against the first.
        const std::string first = SizeText(Picture(group.front()).GetSize());
        for (const auto& name : group)
            EXPECT_EQ(SizeText(Picture(name).GetSize()), first)
                << name << " differs from " << group.front();
    }
}

struct Look
{
    // The picture a control shows normally, and the one it shows in another state.
    std::string normal;
    std::string other;
};

// Disabled pictures are greyed: not a pixel keeps a colour.
const Look kDisabledLooks[] = {
    {"add1.png", "add2.png"},
    {"remove1.png", "remove2.png"},
    {"openlist1.png", "openlist2.png"},
    {"savelist1.png", "savelist2.png"},
    {"prop1.png", "prop2.png"},
    {"up1.png", "up2.png"},
    {"top1.png", "top2.png"},
    {"down1.png", "down2.png"},
    {"bottom1.png", "bottom2.png"},
    {"check1.png", "check2.png"},
    {"checkall1.png", "checkall2.png"},
    {"uncheck1.png", "uncheck2.png"},
    {"uncheckall1.png", "uncheckall2.png"},
    {"convert1.png", "convert2.png"},
    {"stopconv1.png", "stopconv2.png"},
    {"stop.png", "stop2.png"},
    {"play.png", "play2.png"},
    {"pause.png", "pause2.png"},
    {"capture.png", "capture2.png"},
};

TEST_F(ResDatTest, DisabledPicturesAreGreyedVersionsOfTheNormalOnes)
{
    for (const Look& look : kDisabledLooks)
    {
        SCOPED_TRACE(look.other);
        const wxImage normal = Picture(look.normal);
        const wxImage disabled = Picture(look.other);
        ASSERT_TRUE(normal.IsOk() && disabled.IsOk());
        ASSERT_EQ(SizeText(normal.GetSize()), SizeText(disabled.GetSize()));
        // Also requires the disabled picture to differ from the normal one, which an already grey
        // normal picture could otherwise pass unchanged.
        EXPECT_FALSE(SamePixels(normal, disabled));
        int outlineChanged = 0, coloured = 0;
        for (int y = 0; y < disabled.GetHeight(); ++y)
            for (int x = 0; x < disabled.GetWidth(); ++x)
            {
                const Pixel p = At(disabled, x, y);
                // Same outline: drawn where the normal one is drawn, and as opaque.
                outlineChanged += p.a != At(normal, x, y).a;
                // A visible pixel counts as coloured when its largest and smallest channels differ
                // by more than 2. For example, (120, 122, 121) passes as grey, while (120, 124,
                // 121) counts as coloured.
                if (p.a != 0)
                    coloured += std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) > 2;
            }
        EXPECT_EQ(outlineChanged, 0);
        EXPECT_EQ(coloured, 0) << "pixels that keep a colour";
    }
}

TEST_F(ResDatTest, HoverAndOtherLooksDifferFromTheNormalPicture)
{
    const Look looks[] = {
        {"stop.png", "stop1.png"},
        {"play.png", "play1.png"},
        {"pause.png", "pause1.png"},
        {"capture.png", "capture1.png"},
        {"sldtn.png", "sldtna.png"},
        {"voltb.png", "voltba.png"},
        {"sldbk.png", "sldbka.png"},
        {"vol.png", "vola.png"},
        {"listuncheck.png", "listcheck.png"},
        {"play.png", "pause.png"},
        {"convert1.png", "stopconv1.png"},
        {"ana1.png", "ana2.png"},
        {"ana2.png", "ana3.png"},
        {"ana3.png", "ana1.png"},
        {"ana1_5.png", "ana2_5.png"},
        {"ana2_5.png", "ana3_5.png"},
    };
    // These pairs are only required to differ somewhere by SamePixels, not in any particular way.
    for (const Look& look : looks)
        EXPECT_FALSE(SamePixels(Picture(look.normal), Picture(look.other)))
            << look.normal << " and " << look.other << " look the same";
}

TEST_F(ResDatTest, OldSystemAnimationFramesUseOnlyFullOrNoTransparency)
{
    for (const char* name : {"ana1_5.png", "ana2_5.png", "ana3_5.png"})
    {
        const wxImage image = Picture(name);
        ASSERT_TRUE(image.IsOk()) << name;
        int partial = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                partial += image.GetAlpha(x, y) != 0 && image.GetAlpha(x, y) != 255;
        EXPECT_EQ(partial, 0) << name << " has half-transparent pixels";
    }
}

// The Download menu's reading of codecs.txt: lines split at line feeds, empty ones
// skipped; "name=address" is an entry, a line without "=" a separator.
struct CodecLine
{
    // A separator line carries no name or address.
    bool separator;
    wxString name;
    wxString address;
};

TEST_F(ResDatTest, CodecsListHasTheDownloadMenuForm)
{
    const Bytes* data = Member("codecs.txt");
    ASSERT_NE(data, nullptr);
    const std::string raw(data->begin(), data->end());
    // FromUTF8 gives an empty string for bytes that are not valid UTF-8, so a single empty check
    // covers both an empty file and a bad encoding.
    const wxString text = wxString::FromUTF8(raw.data(), raw.size());
    ASSERT_FALSE(text.empty()) << "codecs.txt is empty or not UTF-8";
    EXPECT_EQ(raw.find('\r'), std::string::npos) << "a carriage return would stay in a label";

    std::vector<CodecLine> lines;
    // The escape character '\0' means no escape character at all, so every line feed splits. Only
    // '\n' splits, which is why a '\r' would stay on the end of a line.
    for (const wxString& line : wxSplit(text, '\n', '\0'))
    {
        if (line.empty())
            continue;
        // Only the first '=' splits the line, so "a=b=c" gives name "a" and address "b=c".
        const int eq = line.Find('=');
        if (eq == wxNOT_FOUND)
            lines.push_back({true, {}, {}});
        else
            lines.push_back({false, line.Left(eq), line.Mid(eq + 1)});
    }

    int entries = 0, separators = 0;
    for (const CodecLine& line : lines)
    {
        if (line.separator)
        {
            ++separators;
            continue;
        }
        ++entries;
        SCOPED_TRACE(line.name.ToStdString());
        // Strip returns a trimmed copy, so a name of only spaces counts as empty while the name
        // itself is left unchanged.
        EXPECT_FALSE(line.name.Strip(wxString::both).empty());
        EXPECT_EQ(line.name.Find('&'), wxNOT_FOUND) << "would turn into a mnemonic";
        EXPECT_TRUE(line.address.StartsWith("https://")) << line.address;
        EXPECT_EQ(line.address.Find(' '), wxNOT_FOUND) << line.address;
    }
    // Three to ten entries, with at least one separator, none of them first or last in the menu.
    EXPECT_GE(entries, 3);
    EXPECT_LE(entries, 10) << "the Download menu has room for ten entries";
    EXPECT_GE(separators, 1);
    ASSERT_FALSE(lines.empty());
    EXPECT_FALSE(lines.front().separator) << "the menu would open with a separator";
    EXPECT_FALSE(lines.back().separator) << "the menu would end with a separator";
}

} // namespace
