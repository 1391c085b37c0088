#pragma once
// Helpers shared by the test suites: wxWidgets set up once per test program, temporary
// folders that clean up after themselves, and whole-file reads and writes.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>
#include <wx/init.h>
#include <wx/string.h>

namespace qvtest
{
namespace fs = std::filesystem;

// Initialises wxBase for the whole test program; a suite that needs more (file-system
// handlers, say) adds them in its own environment or fixture.
class WxBaseEnvironment : public testing::Environment
{
public:
    void SetUp() override { ASSERT_TRUE(wxInitialize()); }
    void TearDown() override { wxUninitialize(); }
};

// Including this header registers the environment once per test program.
inline testing::Environment* const g_wxBase =
    testing::AddGlobalTestEnvironment(new WxBaseEnvironment);

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir
{
public:
    explicit TempDir(const std::string& prefix = "qv-test")
    {
        std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a temporary folder");
        m_path = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& Path() const { return m_path; }
    fs::path operator/(const fs::path& name) const { return m_path / name; }

private:
    fs::path m_path;
};

// Sets an environment variable for the life of the object, then restores what was there.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

inline std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline void WriteBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// A 16-bit PCM WAV of silence with the plain header, which records no channel layout: sound
// of any channel count and rate, as some recorders write it.
inline std::string PlainWav(uint16_t channels, uint32_t rate, uint32_t frames)
{
    const uint32_t data = frames * channels * 2;
    std::string bytes;
    const auto put = [&](uint32_t value, int size)
    {
        for (int i = 0; i < size; ++i)
            bytes += char((value >> (8 * i)) & 0xFF);
    };
    bytes += "RIFF";
    put(36 + data, 4);
    bytes += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(channels, 2);
    put(rate, 4);
    put(rate * channels * 2, 4);
    put(channels * 2u, 2);
    put(16, 2);
    bytes += "data";
    put(data, 4);
    bytes.append(data, '\0');
    return bytes;
}

// The .profile files below a folder, sorted, so the cases made from them keep their order.
inline std::vector<std::string> ProfileFilesUnder(const fs::path& folder)
{
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
    {
        if (entry.path().extension() == ".profile")
            files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

inline wxString Wx(const fs::path& path)
{
    return wxString::FromUTF8(path.string());
}
} // namespace qvtest
