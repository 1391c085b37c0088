// The plug-in manager's rules without libraries: extension lists and priorities,
// the decoder choice, and the two profile orders.
#include "engine/PluginManager.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace
{
// One parse row: the raw pipe-separated list and the exact key/priority pairs the resulting table
// must hold, with nothing extra.
struct ExtensionListCase
{
    const char* list;
    std::vector<std::pair<std::string, int32_t>> expected;
};

// Lets gtest name a failing parameter by its list text rather than printing the struct's bytes.
void PrintTo(const ExtensionListCase& c, std::ostream* os)
{
    *os << '"' << c.list << '"';
}

class ParseExtensionListTest : public testing::TestWithParam<ExtensionListCase>
{
};

TEST_P(ParseExtensionListTest, BuildsTheTable)
{
    const ExtensionListCase& c = GetParam();
    // Keys are built from UTF-8 as wxString so they compare like the parser's keys; table equality
    // needs identical keys and priorities.
    ExtensionTable expected;
    for (const auto& [key, priority] : c.expected)
        expected[wxString::FromUTF8(key)] = priority;
    EXPECT_EQ(ParseExtensionList(wxString::FromUTF8(c.list)), expected) << c.list;
}

// These rows pin down the parser. A later duplicate overrides an earlier one, so avi=2|avi=7 keeps
// 7. A key with "=" is lower-cased, but a bare key keeps its case. A priority takes leading digits
// with an optional sign: 12x gives 12, abc gives 0 and +4 gives 4. Text after a second "=" is
// dropped. Out-of-range values clamp to INT32_MAX or INT32_MIN. Spaces stay in the key, and empty
// items or empty keys add nothing.
INSTANTIATE_TEST_SUITE_P(
    Lists, ParseExtensionListTest,
    testing::Values(ExtensionListCase{"avi=5|mkv=3", {{"avi", 5}, {"mkv", 3}}},
                    ExtensionListCase{"avi=2|avi=7", {{"avi", 7}}},
                    ExtensionListCase{"AVI=3", {{"avi", 3}}},
                    ExtensionListCase{"AVI", {{"AVI", 0}}}, ExtensionListCase{"avi", {{"avi", 0}}},
                    ExtensionListCase{"*", {{"*", 0}}}, ExtensionListCase{"*=1", {{"*", 1}}},
                    ExtensionListCase{"ogg=-2|mp3=abc|wav=12x|mp4=+4",
                                      {{"ogg", -2}, {"mp3", 0}, {"wav", 12}, {"mp4", 4}}},
                    ExtensionListCase{"avi =4|mkv", {{"avi ", 4}, {"mkv", 0}}},
                    ExtensionListCase{"a=1=2", {{"a", 1}}},
                    ExtensionListCase{"big=99999999999|low=-99999999999",
                                      {{"big", INT32_MAX}, {"low", INT32_MIN}}},
                    // Empty items and empty keys must not match files without an extension.
                    ExtensionListCase{"|avi=1||mkv|", {{"avi", 1}, {"mkv", 0}}},
                    ExtensionListCase{"=5|avi=2", {{"avi", 2}}}, ExtensionListCase{"", {}}));

// One lookup row: a list, the extension asked for and the priority expected, where -1 means no
// entry applies.
struct PriorityCase
{
    const char* list;
    const char* extension;
    int32_t expected;
};

void PrintTo(const PriorityCase& c, std::ostream* os)
{
    *os << '"' << c.list << "\" / \"" << c.extension << '"';
}

class ExtensionPriorityTest : public testing::TestWithParam<PriorityCase>
{
};

// The table comes straight from ParseExtensionList, so these rows also rely on the parser's casing
// rules.
TEST_P(ExtensionPriorityTest, LooksUpLowerCasedAndStar)
{
    const PriorityCase& c = GetParam();
    EXPECT_EQ(GetExtensionPriority(ParseExtensionList(c.list), c.extension), c.expected)
        << c.list << " / " << c.extension;
}

// The asked extension is lower-cased, so "AVI" finds avi=5. A bare "AVI" key is stored upper-case
// and never matches either spelling. "*" answers for any extension, including the empty one. When
// both a listed key and "*" apply, the higher priority wins: avi=5|*=9 gives 9, but avi=5|*=1
// gives 5.
INSTANTIATE_TEST_SUITE_P(
    Priorities, ExtensionPriorityTest,
    testing::Values(PriorityCase{"avi=5", "avi", 5}, PriorityCase{"avi=5", "AVI", 5},
                    PriorityCase{"avi=5", "mkv", -1}, PriorityCase{"avi=5|*=1", "mkv", 1},
                    PriorityCase{"avi=5|*=9", "avi", 9}, PriorityCase{"avi=5|*=1", "avi", 5},
                    PriorityCase{"*", "wav", 0}, PriorityCase{"*", "", 0},
                    PriorityCase{"avi=5", "", -1}, PriorityCase{"|avi=5|", "", -1},
                    PriorityCase{"AVI", "avi", -1}, PriorityCase{"AVI", "AVI", -1},
                    PriorityCase{"avi", "Avi", 0}));

// A stand-in source filter: FindDecoder only checks that an entry has one.
class NullFilter final : public IMMFilter
{
public:
    int SetGraph(IMMGraphManager*) override { return 0; }
    int GetState() override { return MM_STATE_STOPPED; }
    int Reset() override { return 0; }
    int Close() override { return 0; }
    int Run() override { return 0; }
    int Pause() override { return 0; }
    int Stop() override { return 0; }
    // No pins are reported, and GetPin fails with a null result to match.
    int GetPinCount(int* count) override
    {
        *count = 0;
        return 0;
    }
    int GetPin(int, IMMPin** pin) override
    {
        *pin = nullptr;
        return -1;
    }
    int GetGraph(IMMGraphManager** graph) override
    {
        *graph = nullptr;
        return -1;
    }
};

// Describes one plug-in entry: the extension list parsed into its table, and whether a source
// filter is attached.
struct DecoderSetup
{
    const char* extensions; // null: no decoder element
    bool hasSource = true;
};

// The tried and expected indexes are turned into entry pointers only after the manager holds every
// entry.
struct FindDecoderCase
{
    const char* label;
    std::vector<DecoderSetup> plugins;
    const char* path;
    std::vector<int> tried; // indexes into plugins
    int expected;           // index into plugins, -1 for none
};

void PrintTo(const FindDecoderCase& c, std::ostream* os)
{
    *os << c.label;
}

// One filter object serves as the source of every entry in a row that has one.
class FindDecoderTest : public testing::TestWithParam<FindDecoderCase>
{
protected:
    NullFilter m_source;
};

TEST_P(FindDecoderTest, ChoosesByPriorityThenLoadOrder)
{
    const FindDecoderCase& c = GetParam();
    CPluginManager manager;
    for (size_t i = 0; i < c.plugins.size(); ++i)
    {
        // Each entry gets a distinct config path from its index, e.g. /p/1/plugin.config for the
        // second one. Push order into m_plugins is the load order that ties fall back to.
        auto entry = std::make_unique<CPluginEntry>(wxString::Format("/p/%zu/plugin.config", i));
        if (c.plugins[i].extensions)
            entry->m_extensions =
                std::make_unique<ExtensionTable>(ParseExtensionList(c.plugins[i].extensions));
        if (c.plugins[i].hasSource)
            entry->m_sourceFilter = &m_source;
        manager.m_plugins.push_back(std::move(entry));
    }
    std::vector<CPluginEntry*> tried;
    for (int index : c.tried)
        tried.push_back(manager.m_plugins[index].get());

    // A negative index means FindDecoder must return null.
    CPluginEntry* expected = c.expected < 0 ? nullptr : manager.m_plugins[c.expected].get();
    EXPECT_EQ(manager.FindDecoder(c.path, tried), expected) << c.label;
}

// With nothing tried, the chosen entry is the one with a source and a table whose priority for the
// extension is highest, with ties going to the earliest. The extension is taken after the last dot
// of the file name only: dir.d/file has none, "a." has an empty one, and a.tar.GZ gives gz. A
// priority of -1 never matches. Once the tried list is non-empty, the rows expect the next untried
// entry with a source and a table in load order, whatever its extensions.
INSTANTIATE_TEST_SUITE_P(
    Choices, FindDecoderTest,
    testing::Values(
        FindDecoderCase{"higher priority wins", {{"avi=5"}, {"avi=9"}}, "/m/clip.AVI", {}, 1},
        FindDecoderCase{"tie goes to load order", {{"avi=9"}, {"avi=9"}}, "/m/clip.avi", {}, 0},
        FindDecoderCase{"star covers unlisted", {{"*=1"}, {"mkv=5"}}, "/m/a.avi", {}, 0},
        FindDecoderCase{"listed beats lower star", {{"*=1"}, {"mkv=5"}}, "/m/a.mkv", {}, 1},
        FindDecoderCase{"bare star is priority 0", {{"*"}}, "/m/a.wav", {}, 0},
        FindDecoderCase{"unlisted extension", {{"avi=5"}, {"mkv=1"}}, "/m/a.ogg", {}, -1},
        FindDecoderCase{"no extension, no star", {{"avi=5"}}, "/m/noext", {}, -1},
        FindDecoderCase{"no extension, empty items", {{"|avi=5||"}}, "/m/noext", {}, -1},
        FindDecoderCase{"no extension matches star", {{"avi=5"}, {"*=1"}}, "/m/noext", {}, 1},
        FindDecoderCase{"dot in folder is no extension", {{"d=5"}}, "/m/dir.d/file", {}, -1},
        FindDecoderCase{"trailing dot is an empty extension", {{"avi=5"}}, "/m/a.", {}, -1},
        FindDecoderCase{"last dot counts", {{"gz=1"}, {"tar=9"}}, "/m/a.tar.GZ", {}, 0},
        FindDecoderCase{"upper-case key never matches", {{"AVI"}}, "/m/a.AVI", {}, -1},
        FindDecoderCase{"priority -1 does not count", {{"avi=-1"}}, "/m/a.avi", {}, -1},
        FindDecoderCase{"negative loses to unlisted star", {{"avi=-4|*=0"}}, "/m/a.avi", {}, 0},
        FindDecoderCase{
            "entry without source skipped", {{"avi=9", false}, {"avi=1"}}, "/m/a.avi", {}, 1},
        FindDecoderCase{"entry without table skipped", {{nullptr}, {"avi=1"}}, "/m/a.avi", {}, 1},
        FindDecoderCase{"tried: next in load order", {{"avi=9"}, {"mkv=1"}}, "/m/a.avi", {0}, 1},
        FindDecoderCase{
            "tried: skips tried ones", {{"avi=1"}, {"avi=9"}, {"mkv=1"}}, "/m/a.avi", {0, 1}, 2},
        FindDecoderCase{"tried: skips non-decoders",
                        {{"avi=1"}, {nullptr}, {"ogg=1", false}, {"x=1"}},
                        "/m/a.avi",
                        {0},
                        3},
        FindDecoderCase{"tried: all tried", {{"avi=1"}, {"avi=9"}}, "/m/a.avi", {1, 0}, -1},
        FindDecoderCase{"no plug-ins", {}, "/m/a.avi", {}, -1}));

// Profiles here carry only a name and a group; the other constructor arguments are null or empty.
std::unique_ptr<CProfileEntry> Profile(const char* name, const char* group = "")
{
    return std::make_unique<CProfileEntry>(nullptr, nullptr, wxString::FromUTF8(name),
                                           wxString::FromUTF8(group), wxString());
}

struct GroupCase
{
    const char* groupA;
    const char* nameA;
    const char* groupB;
    const char* nameB;
    bool less;
};

// Group decides first, then name, both case-sensitive: "B" sorts before "a", an empty group before
// any other, and "Rate" before "rate". Equal pairs are never less.
TEST(CompareProfilesByGroupTest, GroupThenNameCaseSensitive)
{
    const GroupCase cases[] = {
        {"a", "z", "b", "a", true},  {"b", "a", "a", "z", false},      {"a", "x", "a", "y", true},
        {"a", "y", "a", "x", false}, {"a", "x", "a", "x", false},      {"B", "x", "a", "x", true},
        {"", "x", "a", "a", true},   {"g", "Rate", "g", "rate", true},
    };
    for (const GroupCase& c : cases)
    {
        const auto a = Profile(c.nameA, c.groupA);
        const auto b = Profile(c.nameB, c.groupB);
        EXPECT_EQ(CompareProfilesByGroup(a.get(), b.get()), c.less)
            << c.groupA << "/" << c.nameA << " < " << c.groupB << "/" << c.nameB;
    }
}

struct NumbersCase
{
    const char* a;
    const char* b;
    int sign;
};

// Reduces a comparison result to -1, 0 or 1; Sign(-37) is 0 - 1 = -1. Only the sign of
// CompareProfileNamesByNumbers is asserted.
int Sign(int value)
{
    return (value > 0) - (value < 0);
}

// Each row is checked in both directions and through the entry comparator, which must be true
// exactly when the name comparison is negative. Numbers decide before words and sort highest
// first, so Audio 32K comes after Video 64K. K and M scale by value, so 1000K equals 1M, and
// values past 64 bits saturate. Case and extra blanks are ignored, and a name that ends earlier
// sorts first.
TEST(CompareProfilesByNumbersTest, HighestRateFirst)
{
    const NumbersCase cases[] = {
        {"Rate 1M", "Rate 256K", -1},
        {"Rate 64K", "Rate 256K", 1},
        {"Rate 64k", "Rate 64K", 0},
        {"rate 5k", "RATE 5K", 0},
        {"Rate 1000K", "Rate 1M", 0},
        {"Audio 32K", "Video 64K", 1},
        {"Rate  64K", "Rate 64K", 0},
        {" Rate 64K ", "Rate 64K", 0},
        {"Rate 5", "Rate 0", -1},
        {"Rate 0", "Rate -3K", -1},
        {"Rate 12x", "Rate 11", -1},
        {"Rate", "Rate 64K", -1},
        {"Rate 64K", "Rate", 1},
        {"Rate 64K", "Rate 64K Mono", -1},
        {"", "Rate", -1},
        {"", "", 0},
        {"Rate 99999999999999999999M", "Rate 9223372036854775807", 0},
        {"Rate 9223372036854775807K", "Rate 9223372036854775806", -1},
        {"Rate -99999999999999999999M", "Rate -1", 1},
        {"Rate 9000000000000000000M", "Rate 8M", -1},
    };
    for (const NumbersCase& c : cases)
    {
        EXPECT_EQ(Sign(CompareProfileNamesByNumbers(c.a, c.b)), c.sign) << c.a << " vs " << c.b;
        EXPECT_EQ(Sign(CompareProfileNamesByNumbers(c.b, c.a)), -c.sign) << c.b << " vs " << c.a;
        const auto a = Profile(c.a);
        const auto b = Profile(c.b);
        EXPECT_EQ(CompareProfilesByNumbers(a.get(), b.get()), c.sign < 0) << c.a << " vs " << c.b;
    }
}

// Set with prefixes, equal values written differently and numbers past 64 bits.
const char* const kNumberNames[] = {
    "Rate",
    "Rate 64K",
    "Rate 64K Mono",
    "Rate 64K Stereo",
    "Rate 1M",
    "Rate 1000K",
    "rate 1m",
    "Rate 256K",
    "Rate 99999999999999999999M",
    "Rate 9223372036854775807",
    "Audio 32K",
    "2K",
    "3K 1",
    "",
    "Rate 0",
    "Rate -3K",
    "Rate 5 5 5",
    "Rate 5 5",
};

// Checks irreflexivity, asymmetry and both transitivities, which std::sort relies on, over every
// pair and triple of the 18 names; that is 5832 triples.
TEST(CompareProfilesByNumbersTest, IsAStrictWeakOrdering)
{
    std::vector<std::unique_ptr<CProfileEntry>> owned;
    for (const char* name : kNumberNames)
        owned.push_back(Profile(name));
    auto less = [](const auto& a, const auto& b)
    { return CompareProfilesByNumbers(a.get(), b.get()); };
    // Equivalent means neither sorts before the other, as with "Rate 1M" and "Rate 1000K".
    auto equivalent = [&](const auto& a, const auto& b) { return !less(a, b) && !less(b, a); };
    for (const auto& a : owned)
    {
        EXPECT_FALSE(less(a, a)) << a->m_name;
        for (const auto& b : owned)
        {
            EXPECT_FALSE(less(a, b) && less(b, a)) << a->m_name << " / " << b->m_name;
            for (const auto& c : owned)
            {
                // Both "less" and "neither less" must be transitive.
                EXPECT_TRUE(!(less(a, b) && less(b, c)) || less(a, c))
                    << a->m_name << " < " << b->m_name << " < " << c->m_name;
                EXPECT_TRUE(!(equivalent(a, b) && equivalent(b, c)) || equivalent(a, c))
                    << a->m_name << " ~ " << b->m_name << " ~ " << c->m_name;
            }
        }
    }
}

// Two hundred shuffled copies, sorted alternately with std::sort and std::stable_sort, must each
// come out as the expected list.
TEST(CompareProfilesByNumbersTest, EveryPermutationSortsToOneOrder)
{
    // No two names here are equivalent, so the order is fully determined.
    const std::vector<std::string> expected = {
        "3K 1",      "2K",       "Rate",        "Rate 99999999999999999999M",
        "Rate 2M",   "Rate 1M",  "Rate 1M 44K", "Rate 1M 22K",
        "Rate 256K", "Rate 64K", "Rate 64K 8K", "Audio 32K",
        "Rate 5",    "Rate 0",   "Rate -3K",
    };
    std::vector<std::unique_ptr<CProfileEntry>> owned;
    std::vector<CProfileEntry*> profiles;
    for (const std::string& name : expected)
    {
        owned.push_back(Profile(name.c_str()));
        profiles.push_back(owned.back().get());
    }
    // A fixed seed makes every run shuffle identically, so a failing round can be reproduced.
    std::mt19937 random(20240613);
    for (int round = 0; round < 200; ++round)
    {
        std::shuffle(profiles.begin(), profiles.end(), random);
        std::vector<CProfileEntry*> sorted = profiles;
        if (round % 2)
            std::sort(sorted.begin(), sorted.end(), CompareProfilesByNumbers);
        else
            std::stable_sort(sorted.begin(), sorted.end(), CompareProfilesByNumbers);
        std::vector<std::string> names;
        for (const CProfileEntry* p : sorted)
            names.push_back(p->m_name.utf8_string());
        // ASSERT stops at the first wrong round instead of repeating the report for later ones.
        ASSERT_EQ(names, expected) << "round " << round;
    }
}

// A second profile under an existing name is still owned by the category and replaces the map
// entry, but the list keeps the first. GetOwnedCount therefore counts all three.
TEST(ProfileCategoryTest, DuplicateNamesKeepFirstInListAndLaterInMap)
{
    CProfileCategory category("Video");
    CProfileEntry* first = category.AddProfile(Profile("Same", "1"));
    CProfileEntry* other = category.AddProfile(Profile("Other"));
    CProfileEntry* later = category.AddProfile(Profile("Same", "2"));

    EXPECT_EQ(category.m_profiles, (std::vector<CProfileEntry*>{first, other}));
    EXPECT_EQ(category.FindProfile("Same"), later);
    EXPECT_EQ(category.m_profileMap.size(), 2u);
    EXPECT_EQ(category.GetOwnedCount(), 3u);

    // Releasing the listed one leaves the mapped one; the caller now owns it.
    std::unique_ptr<CProfileEntry> released = category.ReleaseProfile(first);
    EXPECT_EQ(released.get(), first);
    EXPECT_EQ(category.m_profiles, (std::vector<CProfileEntry*>{other}));
    EXPECT_EQ(category.FindProfile("Same"), later);
    EXPECT_EQ(category.GetOwnedCount(), 2u);
    // A second release of the same pointer returns null, since the category no longer owns it.
    EXPECT_EQ(category.ReleaseProfile(first), nullptr);

    std::unique_ptr<CProfileEntry> releasedLater = category.ReleaseProfile(later);
    // Releasing the mapped profile removes its name from the map, so the lookup now fails.
    EXPECT_EQ(category.FindProfile("Same"), nullptr);
    EXPECT_EQ(category.GetOwnedCount(), 1u);
}
} // namespace
