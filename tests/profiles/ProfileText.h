#pragma once
// Small builders for hand-made .profile texts, so a test shows only the rows it is about.

#include <string>

namespace qvtest
{
// A whole profile of one page labelled "Page" holding the body.
inline std::string ProfileXml(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<profile version=\"1.0\"><page "
           "type=\"1\"><label>Page</label>" +
           body + "</page></profile>\n";
}

// A category with a help text (so it makes a row) holding the rows.
inline std::string CategoryXml(const std::string& id, const std::string& rows, int level = 1)
{
    return "<category type=\"" + std::to_string(level) + "\"><id>" + id + "</id><label>" + id +
           " rows</label><help>About " + id + "</help>" + rows + "</category>";
}

// A parameter element with an id and the given children (default, value, ...).
inline std::string RowXml(const std::string& element, const std::string& id,
                          const std::string& children, const std::string& type = "1")
{
    const std::string level = type.empty() ? "" : " type=\"" + type + "\"";
    return "<" + element + level + "><id>" + id + "</id><label>" + id + " caption</label><help>" +
           id + " help</help>" + children + "</" + element + ">";
}

inline std::string ValueXml(const std::string& value)
{
    return "<value>" + value + "</value>";
}

inline std::string ChoiceXml(const std::string& element, const std::string& id,
                             const std::string& items, const std::string& chosen,
                             const std::string& type = "1")
{
    return RowXml(element, id, "<default>" + chosen + "</default><value>" + items + "</value>",
                  type);
}
} // namespace qvtest
