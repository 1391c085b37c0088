/*
 * Reads the whole file, accepts only 64-bit ELF and walks the section header table. For each
 * dynamic symbol section it looks up the linked string table and collects each symbol's name. A
 * file that is too short or not 64-bit ELF gives an empty set.
 */
#pragma once
// The names a shared library exports: the defined global and weak symbols of its dynamic
// symbol table, read straight from the ELF file.

#include "tests/support/TestSupport.h"

#include <elf.h>

#include <cstring>
#include <set>
#include <string>

namespace qvtest
{
inline std::set<std::string> ExportedSymbols(const std::string& path)
{
    const std::string image = ReadBytes(path);
    std::set<std::string> names;
    if (image.size() < sizeof(Elf64_Ehdr))
        return names;
    Elf64_Ehdr header;
    // Copying into a local avoids reading the struct through a possibly misaligned pointer into
    // the string.
    std::memcpy(&header, image.data(), sizeof(header));
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        return names;

    // Section headers start at e_shoff and lie e_shentsize bytes apart.
    auto section = [&](size_t index)
    {
        Elf64_Shdr shdr;
        std::memcpy(&shdr, image.data() + header.e_shoff + index * header.e_shentsize,
                    sizeof(shdr));
        return shdr;
    };
    for (size_t i = 0; i < header.e_shnum; ++i)
    {
        const Elf64_Shdr symbols = section(i);
        if (symbols.sh_type != SHT_DYNSYM)
            continue;
        // The sh_link field of a symbol table gives the index of the section holding its names.
        const Elf64_Shdr strings = section(symbols.sh_link);
        for (size_t offset = 0; offset + sizeof(Elf64_Sym) <= symbols.sh_size;
             offset += sizeof(Elf64_Sym))
        {
            Elf64_Sym symbol;
            std::memcpy(&symbol, image.data() + symbols.sh_offset + offset, sizeof(symbol));
            const int binding = ELF64_ST_BIND(symbol.st_info);
            // Undefined symbols are imports, and local bindings are not exported.
            if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK))
                continue;
            // st_name is an offset into the string table, and the name runs to its terminating
            // NUL.
            names.insert(image.data() + strings.sh_offset + symbol.st_name);
        }
    }
    return names;
}
} // namespace qvtest
