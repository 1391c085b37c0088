#pragma once
// A property grid in a shown frame with a profile sheet on it, and hand-made profiles written
// to a temporary folder and loaded into it.

#include "engine/PluginEntry.h"
#include "profiles/ProfileGrid.h"
#include "profiles/ProfileSheet.h"
#include "tests/profiles/ProfileText.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WxTest.h"

#include <memory>
#include <string>
#include <wx/propgrid/manager.h>
#include <wx/propgrid/propgrid.h>

namespace qvtest
{
class SheetTest : public WxWindowTest
{
protected:
    void SetUp() override
    {
        WxWindowTest::SetUp();
        m_grid = NewGrid();
        m_sheet = std::make_unique<CProfileSheet>(m_grid);
    }

    void TearDown() override
    {
        m_sheet.reset();
        WxWindowTest::TearDown();
    }

    wxPropertyGridManager* NewGrid()
    {
        // The grid as the output-settings panel makes it.
        return new CProfileGrid(FrameWindow(), wxID_ANY, wxPoint(0, 0),
                                FrameWindow()->GetClientSize());
    }

    wxString WriteProfile(const std::string& xml, const std::string& name = "test.profile")
    {
        WriteBytes(m_dir / name, xml);
        return Wx(m_dir / name);
    }

    int Load(const std::string& xml, int* advanced = nullptr)
    {
        return m_sheet->Load(&m_owner, WriteProfile(xml), advanced);
    }

    wxPGProperty* Row(const char* name) const { return m_grid->GetPropertyByName(name); }

    wxString TextOf(const char* name) const
    {
        const wxPGProperty* row = Row(name);
        return row ? row->GetValueAsString(wxPG_FULL_VALUE) : wxString("<no row>");
    }

    // Hidden by its own state; a row under a hidden row is not shown either.
    bool Shown(const char* name) const
    {
        for (const wxPGProperty* row = Row(name); row && !row->IsRoot(); row = row->GetParent())
        {
            if (row->HasFlag(wxPG_PROP_HIDDEN))
                return false;
        }
        return Row(name) != nullptr;
    }

    bool Enabled(const char* name) const
    {
        const wxPGProperty* row = Row(name);
        return row && row->IsEnabled();
    }

    // The records' keys in order, joined by blanks.
    std::string Keys() const
    {
        std::string keys;
        for (const auto& param : m_sheet->m_params)
            keys += (keys.empty() ? "" : " ") + param->m_paramName.utf8_string();
        return keys;
    }

    const CProfileParam* RecordOf(const char* name) const
    {
        const wxPGProperty* row = Row(name);
        return row ? static_cast<const CProfileParam*>(row->GetClientData()) : nullptr;
    }

    TempDir m_dir{"qv-profiles"};
    CPluginEntry m_owner{"/plugins/Test/plugin.config"};
    wxPropertyGridManager* m_grid = nullptr;
    std::unique_ptr<CProfileSheet> m_sheet;
};
} // namespace qvtest
