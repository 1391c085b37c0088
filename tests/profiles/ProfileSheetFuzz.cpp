// The property sheet: any bytes load into the grid or are refused without harm (and without a
// toolkit assertion); what loads fills a parameter set, is written back, and the written
// profile loads again.
#include "engine/ParameterManager.h"
#include "engine/XmlFile.h"
#include "profiles/ParameterManagerGrid.h"
#include "tests/fuzz/FuzzDriver.h"
#include "tests/profiles/ProfileFuzzInputs.h"
#include "tests/profiles/SheetFixture.h"

#include <wx/log.h>
#include <wx/xml/xml.h>

namespace
{
using namespace qvtest;

class ProfileSheetFuzz : public SheetTest
{
};

TEST_F(ProfileSheetFuzz, AnyBytes)
{
    FuzzTarget target;
    target.name = "profile-sheet";
    target.seeds = ProfileFuzzSeeds(QV_SHIPPED_PLUGINS);
    target.tokens = ProfileFuzzTokens();
    CProfileSheet second(NewGrid());
    const wxString written = Wx(m_dir / "written.profile");
    target.run = [&](const std::string& input)
    {
        const wxLogNull quiet; // a refused file is the expected outcome, not news
        int advanced = -1;
        const int loaded = Load(input, &advanced);
        if (loaded != 0)
        {
            EXPECT_EQ(loaded, -1);
            EXPECT_TRUE(m_sheet->m_params.empty());
            return false;
        }
        EXPECT_TRUE(advanced == 0 || advanced == 1);
        CParameterManager params;
        EXPECT_EQ(LoadFromGrid(params, m_sheet.get()), 0);
        for (const auto& record : m_sheet->m_params)
            EXPECT_EQ(record->m_row->GetClientData(), record.get());
        wxXmlDocument document;
        EXPECT_EQ(m_sheet->Save(document), 0);
        EXPECT_TRUE(SaveXmlFile(document, written));
        EXPECT_EQ(second.Load(&m_owner, written, nullptr), 0);
        return true;
    };
    // The grid is slow to fill, so this target gets a smaller share of the time.
    FuzzBudget budget;
    budget.time = std::chrono::seconds(6);
    const FuzzReport report = RunFuzzTarget(target, FuzzBudgetFromEnvironment(budget));
    EXPECT_GT(report.accepted, 0u);
    second.m_grid->Destroy();
}
} // namespace
