// Export listing of ELF shared libraries (32- and 64-bit, little-endian), every offset checked
// against the file's size so a damaged file gives an error, not a crash.
#include "newkind/ElfExports.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace moss::newkind {

namespace {

// Instantiated for either the 32-bit or the 64-bit structures; the caller has already checked that
// the file holds a whole Ehdr.
template <typename Ehdr, typename Shdr, typename Sym>
std::optional<std::vector<std::string>> readExports(const std::vector<char> &file, std::string &error) {
    // Written as `size <= file.size() - offset`, after checking the offset, so that a huge offset
    // plus size cannot wrap around.
    auto fits = [&](uint64_t offset, uint64_t size) { return offset <= file.size() && size <= file.size() - offset; };
    Ehdr eh;
    std::memcpy(&eh, file.data(), sizeof eh);
    if (eh.e_shoff == 0 || eh.e_shnum == 0) {
        error = "has no section headers";
        return std::nullopt;
    }
    // e_shentsize must equal sizeof(Shdr) so that section(i) can step through the table by the
    // struct size.
    if (eh.e_shentsize != sizeof(Shdr) || !fits(eh.e_shoff, uint64_t(eh.e_shnum) * sizeof(Shdr))) {
        error = "has damaged section headers";
        return std::nullopt;
    }
    auto section = [&](size_t i) {
        Shdr sh;
        std::memcpy(&sh, file.data() + eh.e_shoff + i * sizeof(Shdr), sizeof sh);
        return sh;
    };
    // Only the first SHT_DYNSYM section is read, because the loop returns from inside it.
    for (size_t i = 0; i < eh.e_shnum; ++i) {
        Shdr symtab = section(i);
        if (symtab.sh_type != SHT_DYNSYM) continue;
        // sh_link must name an existing section, since that section is read as the symbol names'
        // string table.
        if (symtab.sh_link >= eh.e_shnum || symtab.sh_entsize != sizeof(Sym) ||
            !fits(symtab.sh_offset, symtab.sh_size)) {
            error = "has a damaged dynamic symbol table";
            return std::nullopt;
        }
        Shdr strtab = section(symtab.sh_link);
        if (!fits(strtab.sh_offset, strtab.sh_size)) {
            error = "has a damaged dynamic string table";
            return std::nullopt;
        }
        std::vector<std::string> names;
        // Trailing bytes shorter than one symbol are ignored.
        for (uint64_t k = 0; k < symtab.sh_size / sizeof(Sym); ++k) {
            Sym sym;
            std::memcpy(&sym, file.data() + symtab.sh_offset + k * sizeof(Sym), sizeof sym);
            unsigned bind = sym.st_info >> 4;
            unsigned visibility = sym.st_other & 3;
            // Skips undefined (imported) symbols, local symbols and any visibility other than
            // default, leaving what other objects can bind to.
            if (sym.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK) || visibility != STV_DEFAULT)
                continue;
            if (sym.st_name >= strtab.sh_size) {
                error = "has a symbol name outside its string table";
                return std::nullopt;
            }
            const char *start = file.data() + strtab.sh_offset + sym.st_name;
            // strnlen is bounded by the rest of the string table, so an unterminated name stops at
            // the table's end instead of reading past it.
            size_t room = strtab.sh_size - sym.st_name;
            names.emplace_back(start, strnlen(start, room));
        }
        return names;
    }
    error = "has no dynamic symbol table";
    return std::nullopt;
}

} // namespace

bool isLinkerDefinedSymbol(const std::string &name) {
    return name == "_edata" || name == "_end" || name == "__bss_start" || name == "_init" || name == "_fini";
}

std::optional<std::vector<std::string>> exportedSymbols(const std::filesystem::path &library, std::string &error) {
    std::ifstream in(library, std::ios::binary);
    if (!in) {
        error = "cannot be read";
        return std::nullopt;
    }
    // The whole file is read into memory; all later reads index this buffer.
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < EI_NIDENT || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0) {
        error = "is not an ELF file";
        return std::nullopt;
    }
    // Fields are copied with memcpy and used as they are, so only little-endian files are
    // accepted.
    if (file[EI_DATA] != ELFDATA2LSB) {
        error = "is not little-endian";
        return std::nullopt;
    }
    // A class byte other than 32- or 64-bit, or a file shorter than its header, falls through to
    // the damaged-header error.
    if (file[EI_CLASS] == ELFCLASS64 && file.size() >= sizeof(Elf64_Ehdr))
        return readExports<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym>(file, error);
    if (file[EI_CLASS] == ELFCLASS32 && file.size() >= sizeof(Elf32_Ehdr))
        return readExports<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym>(file, error);
    error = "has a damaged ELF header";
    return std::nullopt;
}

} // namespace moss::newkind
