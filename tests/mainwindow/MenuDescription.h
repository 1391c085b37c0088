#pragma once
// A menu as a user reads it, one line per entry: "label | accelerator | help text", a "[x] "
// before a check entry's label, "-" for a separator. The label is the entry's text without its
// accelerator; the accelerator is the one the toolkit took from it, empty when it took none.

#include <memory>
#include <string>
#include <vector>
#include <wx/accel.h>
#include <wx/menu.h>

namespace qvtest
{
inline std::vector<std::string> DescribeMenu(const wxMenu& menu)
{
    std::vector<std::string> lines;
    for (const wxMenuItem* item : menu.GetMenuItems())
    {
        if (item->IsSeparator())
        {
            lines.push_back("-");
            continue;
        }
        const std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel());
        std::string line = item->IsCheckable() ? "[x] " : "";
        line += item->GetItemLabelText().utf8_string() + " | " +
                (accel ? accel->ToString().utf8_string() : std::string()) + " | " +
                item->GetHelp().utf8_string();
        lines.push_back(line);
    }
    return lines;
}

// Each menu of the bar under its title.
inline std::vector<std::string> DescribeMenuBar(const wxMenuBar& bar)
{
    std::vector<std::string> lines;
    for (size_t menu = 0; menu < bar.GetMenuCount(); ++menu)
    {
        lines.push_back("== " + bar.GetMenuLabel(menu).utf8_string());
        for (const std::string& line : DescribeMenu(*bar.GetMenu(menu)))
            lines.push_back(line);
    }
    return lines;
}
} // namespace qvtest
