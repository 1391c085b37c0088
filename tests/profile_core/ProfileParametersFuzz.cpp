// The parameter set filled from a file without a grid: any bytes are read or refused without
// harm, and what is read fills a parameter set whose items all came from the file's elements.
#include "engine/ParameterManager.h"
#include "engine/PluginEntry.h"
#include "profiles/core/ProfileParameters.h"
#include "tests/fuzz/FuzzDriver.h"
#include "tests/profiles/ProfileFuzzInputs.h"

#include <gtest/gtest.h>
#include <wx/log.h>

namespace
{
TEST(Fuzz, ProfileParameters)
{
    const qvtest::TempDir dir("qv-fuzz-profile-parameters");
    CPluginEntry owner("/plugins/Test/plugin.config");
    FuzzTarget target;
    target.name = "profile-parameters";
    target.seeds = qvtest::ProfileFuzzSeeds(QV_SHIPPED_PLUGINS);
    target.tokens = qvtest::ProfileFuzzTokens();
    const wxString path = qvtest::Wx(dir / "fuzz.profile");
    target.run = [&](const std::string& input)
    {
        const wxLogNull quiet; // a refused file is the expected outcome, not news
        qvtest::WriteBytes(dir / "fuzz.profile", input);
        std::vector<ProfileParameter> items;
        const int read = ReadProfileParameters(path, items);
        EXPECT_TRUE(read == 0 || read == -1);
        if (read != 0)
        {
            EXPECT_TRUE(items.empty());
        }
        for (const auto& item : items)
        {
            EXPECT_FALSE(item.value.valueless_by_exception());
        }
        CParameterManager params;
        EXPECT_EQ(LoadFromProfileFile(path, &owner, params), read);
        EXPECT_EQ(params.GetEncoderPlugin(), &owner);
        EXPECT_NE(params.GetVideoCodec(), nullptr);
        return read == 0;
    };
    const FuzzReport report = RunFuzzTarget(target, FuzzBudgetFromEnvironment());
    EXPECT_GT(report.accepted, 0u);
}
} // namespace
