/*
 * Reads and rewrites 32-bit little-endian ELF images through their program headers alone.
 * ImageView refers to a byte vector, loads its ELF header and program headers, and maps addresses
 * to file offsets through the PT_LOAD segments; readDynamic walks the PT_DYNAMIC entries to locate
 * the symbol, string, hash and relocation tables. readDeviceImage works on a copy and sums the
 * image up as an ImageForm of segment counts, dynamic symbols and relocations. finalizeDeviceImage
 * edits the caller's bytes in place: it reorders symbols, renumbers relocations, rebuilds hash
 * chains, drops section headers and truncates the file. formProblems checks an ImageForm against
 * an import list and an entry symbol, returning one text per problem.
 */
#include "DeviceImage.h"

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <numeric>

namespace moss::deviceimage {

namespace {

// The image as a loader sees it: program headers, and addresses mapped to file offsets through
// the loadable segment.
class ImageView {
  public:
    // The view keeps a reference, so the vector must outlive it and every write lands directly in
    // it; open must run first, since until then phdrs_ is empty and every address lookup fails.
    explicit ImageView(std::vector<uint8_t> &bytes) : bytes_(bytes)
    {
    }

    bool open(std::string &error)
    {
        // The size check comes before memcmp and memcpy so that reading the ELF header never runs
        // past the buffer.
        if (bytes_.size() < sizeof(Elf32_Ehdr) || std::memcmp(bytes_.data(), ELFMAG, SELFMAG) != 0) {
            error = "not an ELF file";
            return false;
        }
        std::memcpy(&eh_, bytes_.data(), sizeof eh_);
        if (eh_.e_ident[EI_CLASS] != ELFCLASS32 || eh_.e_ident[EI_DATA] != ELFDATA2LSB) {
            error = "not a 32-bit little-endian image";
            return false;
        }
        // Requiring the standard entry size lets the loop copy headers at a fixed stride; the
        // count is widened to 64 bits so the product cannot wrap. Example: e_phoff 52 and e_phnum
        // 3 need bytes 52 to 148 in the file.
        if (eh_.e_phentsize != sizeof(Elf32_Phdr) || !inFile(eh_.e_phoff, uint64_t(eh_.e_phnum) * sizeof(Elf32_Phdr))) {
            error = "program headers out of the file";
            return false;
        }
        for (int i = 0; i < eh_.e_phnum; ++i) {
            Elf32_Phdr ph;
            std::memcpy(&ph, bytes_.data() + eh_.e_phoff + i * sizeof ph, sizeof ph);
            phdrs_.push_back(ph);
        }
        return true;
    }

    bool inFile(uint64_t offset, uint64_t size) const
    {
        // Checking offset first and then comparing size with what remains means offset plus size
        // is never computed and cannot overflow: with 100 bytes, offset 90 allows size 10 but not
        // 11.
        return offset <= bytes_.size() && size <= bytes_.size() - offset;
    }

    // File offset of an image address inside a loadable segment's file part; nullopt otherwise.
    std::optional<uint32_t> offsetOf(uint32_t address, uint32_t size) const
    {
        // The first PT_LOAD that holds the whole range wins; the range is bounded by p_filesz, so
        // addresses in a segment's zero-filled memory tail have no file offset. Example: p_vaddr
        // 0x8000, p_offset 0x1000, address 0x8010 gives offset 0x1010.
        for (const auto &ph : phdrs_) {
            if (ph.p_type != PT_LOAD) continue;
            if (address >= ph.p_vaddr && uint64_t(address) + size <= uint64_t(ph.p_vaddr) + ph.p_filesz) {
                uint64_t off = uint64_t(ph.p_offset) + (address - ph.p_vaddr);
                if (inFile(off, size)) return static_cast<uint32_t>(off);
            }
        }
        return std::nullopt;
    }

    // The bytes from `address` to the end of its loadable segment's file part (size 0 when none).
    std::pair<const uint8_t *, size_t> from(uint32_t address) const
    {
        for (const auto &ph : phdrs_) {
            // Unlike offsetOf, only the start address must lie in the segment; the end is clamped
            // to the file size, so a segment claiming more bytes than the file holds yields just
            // the bytes present.
            if (ph.p_type != PT_LOAD || address < ph.p_vaddr || address >= uint64_t(ph.p_vaddr) + ph.p_filesz) continue;
            uint64_t off = uint64_t(ph.p_offset) + (address - ph.p_vaddr);
            uint64_t end = std::min<uint64_t>(uint64_t(ph.p_offset) + ph.p_filesz, bytes_.size());
            if (off < end) return {bytes_.data() + off, static_cast<size_t>(end - off)};
        }
        return {nullptr, 0};
    }

    template <typename T> bool read(uint32_t address, T &out) const
    {
        // A read or write succeeds only when all of T lies in one loadable segment's file part; on
        // failure out is left unchanged.
        auto off = offsetOf(address, sizeof(T));
        if (!off) return false;
        std::memcpy(&out, bytes_.data() + *off, sizeof(T));
        return true;
    }
    template <typename T> bool write(uint32_t address, const T &value)
    {
        auto off = offsetOf(address, sizeof(T));
        if (!off) return false;
        std::memcpy(bytes_.data() + *off, &value, sizeof(T));
        return true;
    }

    const Elf32_Ehdr &header() const
    {
        return eh_;
    }
    // This returns the view's own copy of the header, so changes reach the bytes only when the
    // caller copies it back.
    Elf32_Ehdr &header()
    {
        return eh_;
    }
    const std::vector<Elf32_Phdr> &segments() const
    {
        return phdrs_;
    }
    std::vector<uint8_t> &bytes()
    {
        return bytes_;
    }

  private:
    std::vector<uint8_t> &bytes_;
    Elf32_Ehdr eh_{};
    std::vector<Elf32_Phdr> phdrs_;
};

// What the dynamic segment points at.
struct Dynamic {
    // Table addresses and byte sizes taken from the dynamic entries; zero means the tag was
    // absent. versym and rela only record that those tags appeared.
    uint32_t symtab = 0, strtab = 0, strsz = 0, hash = 0, rel = 0, relsz = 0, jmprel = 0, pltrelsz = 0;
    bool versym = false, rela = false;
    // The SysV hash table's second word, used as the number of symbol table entries.
    uint32_t symbolCount = 0; // nchain of the hash table
};

bool readDynamic(const ImageView &view, Dynamic &dyn, std::string &error)
{
    const Elf32_Phdr *dynamic = nullptr;
    // If several PT_DYNAMIC headers exist, the last one is used.
    for (const auto &ph : view.segments())
        if (ph.p_type == PT_DYNAMIC) dynamic = &ph;
    if (!dynamic) {
        error = "no dynamic segment";
        return false;
    }
    // Entries are read through the view, so the dynamic segment must lie in a loadable segment's
    // file part; the walk ends at DT_NULL or at the end of p_filesz.
    for (uint32_t at = dynamic->p_vaddr; at + sizeof(Elf32_Dyn) <= dynamic->p_vaddr + dynamic->p_filesz;
         at += sizeof(Elf32_Dyn)) {
        Elf32_Dyn d;
        if (!view.read(at, d)) {
            error = "dynamic segment outside the loadable segment";
            return false;
        }
        if (d.d_tag == DT_NULL) break;
        switch (d.d_tag) {
        case DT_SYMTAB:
            dyn.symtab = d.d_un.d_ptr;
            break;
        case DT_STRTAB:
            dyn.strtab = d.d_un.d_ptr;
            break;
        case DT_STRSZ:
            dyn.strsz = d.d_un.d_val;
            break;
        case DT_HASH:
            dyn.hash = d.d_un.d_ptr;
            break;
        case DT_REL:
            dyn.rel = d.d_un.d_ptr;
            break;
        case DT_RELSZ:
            dyn.relsz = d.d_un.d_val;
            break;
        case DT_JMPREL:
            dyn.jmprel = d.d_un.d_ptr;
            break;
        case DT_PLTRELSZ:
            dyn.pltrelsz = d.d_un.d_val;
            break;
        case DT_VERSYM:
            dyn.versym = true;
            break;
        case DT_RELA:
            dyn.rela = true;
            break;
        default:
            break;
        }
    }
    if (!dyn.symtab || !dyn.strtab || !dyn.hash) {
        error = "dynamic segment without symbol, string or hash table";
        return false;
    }
    uint32_t nchain = 0;
    Elf32_Sym last;
    // Rejecting nchain 0 keeps nchain - 1 from wrapping; reading the last symbol confirms that the
    // table's final entry is mapped.
    if (!view.read(dyn.hash + 4, nchain) || nchain == 0 || nchain > 100000 ||
        !view.read(dyn.symtab + (nchain - 1) * sizeof(Elf32_Sym), last)) {
        error = "hash table or symbol table does not fit the image";
        return false;
    }
    dyn.symbolCount = nchain;
    return true;
}

bool symbolName(const ImageView &view, const Dynamic &dyn, uint32_t nameOffset, std::string &name)
{
    name.clear();
    constexpr size_t kLongestName = 1024;
    // The search is limited by the bytes left in the segment, the bytes left in the string table
    // and 1024; without a NUL in that span the name is refused. Example: strsz 200 and offset 190
    // allow at most a 9-character name.
    if (nameOffset >= dyn.strsz) return false;
    auto [bytes, available] = view.from(dyn.strtab + nameOffset);
    size_t limit = std::min<size_t>({available, dyn.strsz - nameOffset, kLongestName});
    const void *end = bytes ? std::memchr(bytes, 0, limit) : nullptr;
    if (!end) return false;
    name.assign(reinterpret_cast<const char *>(bytes), static_cast<const uint8_t *>(end) - bytes);
    return true;
}

// The SysV ELF hash: the top nibble is folded into bits 4 to 7 and then cleared, so h stays below
// 2^28; "a" hashes to 0x61.
uint32_t sysvHash(const std::string &name)
{
    uint32_t h = 0;
    for (unsigned char c : name) {
        h = (h << 4) + c;
        uint32_t g = h & 0xf0000000u;
        if (g) h ^= g >> 24;
        h &= ~g;
    }
    return h;
}

// Both relocation tables as (address, entry count).
std::vector<std::pair<uint32_t, uint32_t>> relocationTables(const Dynamic &dyn)
{
    std::vector<std::pair<uint32_t, uint32_t>> out;
    // Entry counts are byte sizes divided by the 8-byte Elf32_Rel; the PLT table is read in the
    // same layout.
    if (dyn.rel) out.emplace_back(dyn.rel, dyn.relsz / sizeof(Elf32_Rel));
    if (dyn.jmprel) out.emplace_back(dyn.jmprel, dyn.pltrelsz / sizeof(Elf32_Rel));
    return out;
}

} // namespace

std::optional<ImageForm> readDeviceImage(const std::vector<uint8_t> &image, std::string &error)
{
    // ImageView needs a mutable vector, so it gets a copy and the caller's bytes stay unchanged.
    std::vector<uint8_t> copy = image;
    ImageView view(copy);
    if (!view.open(error)) return std::nullopt;
    ImageForm form;
    const auto &eh = view.header();
    form.elf32 = eh.e_ident[EI_CLASS] == ELFCLASS32;
    form.littleEndian = eh.e_ident[EI_DATA] == ELFDATA2LSB;
    form.arm = eh.e_machine == EM_ARM;
    form.type = eh.e_type;
    form.entry = eh.e_entry;
    form.sectionHeaderCount = eh.e_shnum;
    form.sectionHeaderOffset = eh.e_shoff;
    for (const auto &ph : view.segments()) {
        if (ph.p_type == PT_LOAD)
            ++form.loadSegments;
        else if (ph.p_type == PT_DYNAMIC)
            ++form.dynamicSegments;
        else
            ++form.otherSegments;
    }
    Dynamic dyn;
    if (!readDynamic(view, dyn, error)) return std::nullopt;
    // Names are indexed by symbol number so relocations can look them up; entry 0, the null
    // symbol, is skipped and keeps an empty name, so form.symbols holds symbolCount - 1 entries in
    // table order.
    std::vector<std::string> names(dyn.symbolCount);
    for (uint32_t i = 1; i < dyn.symbolCount; ++i) {
        Elf32_Sym sym;
        if (!view.read(dyn.symtab + i * sizeof sym, sym) || !symbolName(view, dyn, sym.st_name, names[i])) {
            error = "unreadable dynamic symbol " + std::to_string(i);
            return std::nullopt;
        }
        DynamicSymbol s;
        s.name = names[i];
        s.value = sym.st_value;
        s.defined = sym.st_shndx != SHN_UNDEF;
        s.global = ELF32_ST_BIND(sym.st_info) != STB_LOCAL;
        form.symbols.push_back(s);
    }
    for (auto [table, count] : relocationTables(dyn)) {
        for (uint32_t i = 0; i < count; ++i) {
            Elf32_Rel rel;
            if (!view.read(table + i * sizeof rel, rel)) {
                error = "unreadable relocation table";
                return std::nullopt;
            }
            Relocation r;
            r.offset = rel.r_offset;
            r.type = ELF32_R_TYPE(rel.r_info);
            uint32_t sym = ELF32_R_SYM(rel.r_info);
            // The index is checked before names is indexed; index 0 means no symbol and is
            // recorded as an empty name.
            if (sym >= dyn.symbolCount) {
                error = "relocation names symbol " + std::to_string(sym) + " beyond the table";
                return std::nullopt;
            }
            r.symbol = sym ? names[sym] : "";
            // The word currently stored at the relocation target, which formProblems requires to
            // be 0 for import slots.
            if (!view.read(rel.r_offset, r.word)) {
                error = "relocation outside the loadable segment";
                return std::nullopt;
            }
            form.relocations.push_back(r);
        }
    }
    return form;
}

// Edits the caller's bytes in place; a failure after the symbol table has been written leaves the
// image partly rewritten.
bool finalizeDeviceImage(std::vector<uint8_t> &image, std::string &error)
{
    ImageView view(image);
    if (!view.open(error)) return false;
    Dynamic dyn;
    if (!readDynamic(view, dyn, error)) return false;
    if (dyn.versym || dyn.rela) {
        error = "versioned symbols or RELA relocations are not part of the device form";
        return false;
    }
    const uint32_t n = dyn.symbolCount;
    std::vector<Elf32_Sym> symbols(n);
    std::vector<std::string> names(n);
    for (uint32_t i = 0; i < n; ++i) {
        if (!view.read(dyn.symtab + i * sizeof(Elf32_Sym), symbols[i]) ||
            !symbolName(view, dyn, symbols[i].st_name, names[i])) {
            error = "unreadable dynamic symbol";
            return false;
        }
    }
    // Local symbols first, in their order; then the rest by name.
    std::vector<uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    // Sorting from begin() + 1 keeps the null symbol at index 0. Locals compare equal to one
    // another, so the stable sort keeps their order; everything else follows by byte-wise name.
    // Example: locals L1, L2 and globals "b", "a" become 0, L1, L2, a, b.
    std::stable_sort(order.begin() + 1, order.end(), [&](uint32_t a, uint32_t b) {
        bool la = ELF32_ST_BIND(symbols[a].st_info) == STB_LOCAL, lb = ELF32_ST_BIND(symbols[b].st_info) == STB_LOCAL;
        if (la != lb) return la;
        if (la) return false;
        return names[a] < names[b];
    });
    // newIndex inverts order, mapping an old symbol number to its new position: order 0,3,1,2
    // gives newIndex[3] = 1.
    std::vector<uint32_t> newIndex(n);
    for (uint32_t i = 0; i < n; ++i)
        newIndex[order[i]] = i;
    for (uint32_t i = 0; i < n; ++i)
        if (!view.write(dyn.symtab + i * sizeof(Elf32_Sym), symbols[order[i]]))
            return error = "symbol table not writable", false;
    for (auto [table, count] : relocationTables(dyn)) {
        for (uint32_t i = 0; i < count; ++i) {
            Elf32_Rel rel;
            if (!view.read(table + i * sizeof rel, rel)) return error = "unreadable relocation table", false;
            uint32_t sym = ELF32_R_SYM(rel.r_info);
            if (sym >= n) return error = "relocation names a symbol beyond the table", false;
            // Only the symbol field changes; the type is kept, and the entry goes back to the
            // address it was just read from.
            rel.r_info = ELF32_R_INFO(newIndex[sym], ELF32_R_TYPE(rel.r_info));
            view.write(table + i * sizeof rel, rel);
        }
    }
    // The hash table for the new order: same bucket count, chains rebuilt.
    uint32_t nbucket = 0;
    view.read(dyn.hash, nbucket);
    uint32_t lastWord = 0;
    // The table is nbucket, nchain, the buckets, then the chains; reading its last word checks
    // that it all fits. Example: nbucket 4 and n 10 put the last word at hash + 60.
    if (nbucket == 0 || nbucket > 100000 || !view.read(dyn.hash + 8 + (nbucket + n - 1) * 4, lastWord))
        return error = "hash table does not fit the image", false;
    std::vector<uint32_t> buckets(nbucket, 0), chains(n, 0);
    // Each symbol is prepended to its bucket, so a chain lists symbols from the highest new index
    // down and ends at 0, the null symbol, which is never entered; nchain stays valid because n is
    // unchanged.
    for (uint32_t i = 1; i < n; ++i) {
        uint32_t h = sysvHash(names[order[i]]) % nbucket;
        chains[i] = buckets[h];
        buckets[h] = i;
    }
    for (uint32_t b = 0; b < nbucket; ++b)
        view.write(dyn.hash + 8 + b * 4, buckets[b]);
    for (uint32_t i = 0; i < n; ++i)
        view.write(dyn.hash + 8 + nbucket * 4 + i * 4, chains[i]);
    // No section headers: the image ends with its last segment.
    Elf32_Ehdr &eh = view.header();
    eh.e_shoff = 0;
    eh.e_shnum = 0;
    eh.e_shstrndx = SHN_UNDEF;
    eh.e_shentsize = 0;
    // The edited header copy is written back over the image's first bytes.
    std::memcpy(image.data(), &eh, sizeof eh);
    // The new end is the furthest of the program header table's end and each segment's file end;
    // anything beyond, including section data, is cut off.
    uint64_t end = eh.e_phoff + uint64_t(eh.e_phnum) * sizeof(Elf32_Phdr);
    for (const auto &ph : view.segments())
        end = std::max<uint64_t>(end, uint64_t(ph.p_offset) + ph.p_filesz);
    // A segment ending past the file fails here rather than growing the image.
    if (end > image.size()) return error = "a segment reaches beyond the file", false;
    image.resize(static_cast<size_t>(end));
    return true;
}

// Returns one text per failed check, and an empty vector when the form passes them all.
std::vector<std::string> formProblems(const ImageForm &form, const std::vector<std::string> &imports,
                                      const std::string &entrySymbol)
{
    std::vector<std::string> problems;
    auto hex = [](uint32_t v) {
        char b[16];
        std::snprintf(b, sizeof b, "0x%x", v);
        return std::string(b);
    };
    if (!form.elf32 || !form.littleEndian || !form.arm) problems.push_back("not a 32-bit little-endian ARM image");
    if (form.sectionHeaderCount || form.sectionHeaderOffset) problems.push_back("has section headers");
    if (form.loadSegments != 1 || form.dynamicSegments != 1 || form.otherSegments != 0)
        problems.push_back("segments: " + std::to_string(form.loadSegments) + " loadable, " +
                           std::to_string(form.dynamicSegments) + " dynamic, " + std::to_string(form.otherSegments) +
                           " other");
    bool entryFound = false;
    std::vector<std::string> undefined;
    for (const auto &s : form.symbols) {
        // Only a defined symbol with this name whose value equals the entry address counts; among
        // several such names the last one decides.
        if (s.defined && s.name == entrySymbol) entryFound = (s.value == form.entry);
        if (s.name == "ModImage_SymbolFixup") problems.push_back("exports ModImage_SymbolFixup");
        if (!s.defined) undefined.push_back(s.name);
    }
    if (!entryFound) problems.push_back("entry " + hex(form.entry) + " is not " + entrySymbol);
    std::vector<std::string> sortedImports = imports;
    std::sort(sortedImports.begin(), sortedImports.end());
    // Undefined symbols are listed in table order, so this requires them to appear sorted by name
    // and to match the imports exactly, duplicates included.
    if (undefined != sortedImports) {
        std::string got;
        for (const auto &u : undefined)
            got += (got.empty() ? "" : ",") + u;
        problems.push_back("undefined symbols are not the imports sorted by name: " + got);
    }
    std::vector<std::string> slotted;
    for (const auto &r : form.relocations) {
        // An absolute relocation against an import is that import's slot and must hold 0; any
        // other relocation must be R_ARM_RELATIVE with no symbol.
        if (r.type == R_ARM_ABS32 && std::find(imports.begin(), imports.end(), r.symbol) != imports.end()) {
            if (r.word != 0) problems.push_back("import slot at " + hex(r.offset) + " does not hold 0");
            slotted.push_back(r.symbol);
        } else if (r.type != R_ARM_RELATIVE || !r.symbol.empty()) {
            problems.push_back("relocation at " + hex(r.offset) + ": type " + std::to_string(r.type) +
                               (r.symbol.empty() ? "" : " against " + r.symbol));
        }
    }
    std::sort(slotted.begin(), slotted.end());
    // Equality of the sorted lists means each import name has as many slots as it appears in the
    // import list.
    if (slotted != sortedImports) problems.push_back("not every import has exactly one absolute slot relocation");
    return problems;
}

} // namespace moss::deviceimage
