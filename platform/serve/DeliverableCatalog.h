// What the page offers to run: every deliverable of the device that has a suite file (run by the
// runner its suite file names: ELK suites with their argument string, unit-test and component-test
// modules) and every ELK deliverable without one (the fixtures), with the cases of each ELK suite.
// An ELK suite's cases are asked of its test modules (the class each "elk:" registry entry names)
// the way ELK asks them, on a platform of its own that is shut down afterwards.
#pragma once

#include "core/Platform.h"

#include <filesystem>
#include <string>
#include <vector>

namespace moss::serve {

enum class RunnerKind { Elk, UnitTest, ComponentTest, Other };

struct CatalogCase {
    std::string module; // the ELK test module's name ("Platform"), as -rs wants it
    std::string name;
    int kind = 0; // the ELK case kind
};

struct CatalogEntry {
    std::string name; // the deliverable's module name
    RunnerKind runner = RunnerKind::Other;
    std::string args; // ELK argument string of a whole run (the suite file's, else "-ra")
    std::vector<CatalogCase> cases;
    std::string note; // why the page cannot run it, or what is not known of it
};

// Reads the catalog from the device the platform was booted on. The platform is used up: modules
// are loaded and test modules made; shut it down afterwards.
std::vector<CatalogEntry> readCatalog(Platform &platform);

const CatalogEntry *findEntry(const std::vector<CatalogEntry> &catalog, const std::string &name);

std::string catalogJson(const std::vector<CatalogEntry> &catalog);

} // namespace moss::serve
