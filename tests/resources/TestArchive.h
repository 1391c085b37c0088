#pragma once
// Builds resource archives for the tests: a ZIP with the given members, written into a
// fresh temporary folder whose name can be chosen to hold spaces or '#'.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <stdexcept>
#include <string>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

class TestArchiveFolder
{
public:
    explicit TestArchiveFolder(const std::string& name)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qv-res-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_root = pattern;
        m_folder = m_root / name;
        std::filesystem::create_directories(m_folder);
    }
    ~TestArchiveFolder() { std::filesystem::remove_all(m_root); }
    TestArchiveFolder(const TestArchiveFolder&) = delete;
    TestArchiveFolder& operator=(const TestArchiveFolder&) = delete;

    const std::filesystem::path& Folder() const { return m_folder; }

    // Writes Res.dat holding the members (name to bytes), compressed as the build does.
    std::filesystem::path WriteArchive(const std::map<std::string, std::string>& members) const
    {
        const std::filesystem::path path = m_folder / "Res.dat";
        wxFFileOutputStream file(wxString::FromUTF8(path.string()));
        wxZipOutputStream zip(file);
        for (const auto& [name, bytes] : members)
        {
            zip.PutNextEntry(wxString::FromUTF8(name));
            zip.Write(bytes.data(), bytes.size());
        }
        zip.Close();
        file.Close();
        return path;
    }

    // Writes Res.dat whose one member holds `size` zero bytes: a few hundred kilobytes that
    // inflate to the full size.
    std::filesystem::path WriteZeroMember(const std::string& name, std::uint64_t size) const
    {
        const std::filesystem::path path = m_folder / "Res.dat";
        wxFFileOutputStream file(wxString::FromUTF8(path.string()));
        wxZipOutputStream zip(file, 9);
        zip.PutNextEntry(wxString::FromUTF8(name));
        const std::string zeros(1 << 20, '\0');
        for (std::uint64_t written = 0; written < size; written += zeros.size())
            zip.Write(zeros.data(), std::min<std::uint64_t>(zeros.size(), size - written));
        zip.Close();
        file.Close();
        return path;
    }

private:
    std::filesystem::path m_root;
    std::filesystem::path m_folder;
};

// Test names for folder parameters: their letters and digits, anything else as '_'.
inline std::string FolderParamName(const testing::TestParamInfo<const char*>& info)
{
    std::string name;
    for (const char c : std::string(info.param))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}
