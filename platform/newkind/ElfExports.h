// Reads which symbols a shared library exports (defined, global or weak, default visibility), from
// its dynamic symbol table, without loading it. The loader uses it to hold newer-kind images to
// their contract of exporting IMod_New and ModImage_SymbolFixup and nothing else.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace moss::newkind {

// The exported names, or nullopt with `error` set when the file is not a readable ELF library.
std::optional<std::vector<std::string>> exportedSymbols(const std::filesystem::path &library, std::string &error);

// Symbols the static linker defines in every shared library; they are not the module's own.
bool isLinkerDefinedSymbol(const std::string &name);

} // namespace moss::newkind
