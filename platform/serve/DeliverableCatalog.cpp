// The deliverables and their cases (see DeliverableCatalog.h).
#include "serve/DeliverableCatalog.h"

#include "serve/JsonText.h"
#include "runners/SuiteFile.h"

#include <elk/IELKExt.h>

#include <algorithm>

namespace moss::serve {

namespace {

// The cases of the ELK test module of class `cls`, asked as ELK asks: GetTestList, then the list is
// freed with the helper table's free as ELK frees it, and the module is aborted and released.
bool listElkCases(Platform &platform, Module *module, XRTClsId cls, std::vector<CatalogCase> &out) {
    // The object is made through the platform as an instance of the class; any failure, or a null
    // object, answers false before any call is made on it.
    void *object = nullptr;
    if (platform.createInstance(cls, module, &object) != XRT_SUCCESS || !object) return false;
    auto *ext = static_cast<IELKExt *>(object);
    CallScope scope(platform, module);
    // The buffer starts zeroed and its last byte is forced to NUL after the call, so a module that
    // fills it completely still gives a terminated name.
    char moduleName[ELK_MODNAME_MAX] = {};
    ELKTestList *list = ext->pvt->GetTestList(ext, moduleName);
    moduleName[ELK_MODNAME_MAX - 1] = '\0';
    if (list) {
        // A list with no entries array yields no cases, but it is still freed.
        for (uint16_t i = 0; list->entries && i < list->count; ++i) {
            ELKTestEntry &entry = list->entries[i];
            // Each name is terminated in place, in the module's own list, before it is copied out.
            entry.name[ELK_NAME_MAX - 1] = '\0';
            out.push_back({moduleName, entry.name, entry.kind});
        }
        // The entries are freed before the list that points to them.
        platform.helpers()->free(list->entries);
        platform.helpers()->free(list);
    }
    // As ELK leaves a module: what the module made for its list (data files, say) goes with Abort.
    ext->pvt->Abort(ext);
    ext->pvt->Release(ext);
    // Answers true whenever the module returned a list, even an empty one; Abort and Release run
    // in both cases.
    return list != nullptr;
}

// An "elk:" registry entry of the module that names a test module of its own (a class, not an
// applet: only such an object has the test module's table).
bool namesTestModule(const ModuleInfo &info, const RegistryEntry &r) {
    // rfind with position 0 is a prefix test: "elk:Platform" passes, while "xelk:" does not.
    if (r.name.rfind("elk:", 0) != 0 || !r.clsId) return false;
    const DeclaredClass *declared = info.declares(r.clsId);
    return declared && declared->kind == ClassKind::Class;
}

void readElkCases(Platform &platform, const ModuleInfo &info, CatalogEntry &entry) {
    Module *module = platform.module(info.name);
    for (const RegistryEntry &r : info.mif.registry) {
        if (!namesTestModule(info, r)) continue;
        // A missing module fails every test-module entry. The note is overwritten by each entry
        // that fails, so only the last one is named, while the cases of the entries that succeeded
        // are kept.
        if (!module || !listElkCases(platform, module, r.clsId, entry.cases))
            entry.note = "the cases of " + r.name.substr(4) + " could not be listed";
    }
}

// Maps the first word of the suite file's command; any word not listed here is Other.
RunnerKind kindOf(const std::string &command) {
    if (command == "run") return RunnerKind::Elk;
    if (command == "ut") return RunnerKind::UnitTest;
    if (command == "rdx") return RunnerKind::ComponentTest;
    return RunnerKind::Other;
}

const char *kindName(RunnerKind kind) {
    switch (kind) {
    case RunnerKind::Elk: return "elk";
    case RunnerKind::UnitTest: return "ut";
    case RunnerKind::ComponentTest: return "rdx";
    case RunnerKind::Other: break;
    }
    return "other";
}

bool hasElkEntry(const ModuleInfo &info) {
    return std::any_of(info.mif.registry.begin(), info.mif.registry.end(),
                       [&](const RegistryEntry &r) { return namesTestModule(info, r); });
}

} // namespace

std::vector<CatalogEntry> readCatalog(Platform &platform) {
    std::vector<std::string> errors;
    const auto suites = runners::findSuites(platform.options().deviceDir, errors);
    std::vector<CatalogEntry> catalog;
    for (const runners::SuiteFile &suite : suites) {
        CatalogEntry entry;
        entry.name = suite.module;
        // A suite file with an empty command is Other.
        entry.runner = suite.command.empty() ? RunnerKind::Other : kindOf(suite.command.front());
        // For ELK, the command words from index 2 on, joined by single spaces, become the argument
        // string: for ["run", "X", "-ra", "-v"] that gives "-ra -v".
        for (size_t i = 2; entry.runner == RunnerKind::Elk && i < suite.command.size(); ++i)
            entry.args += (entry.args.empty() ? "" : " ") + suite.command[i];
        if (entry.runner == RunnerKind::Other)
            entry.note = "runs with input of its own (" + (suite.command.empty() ? "" : suite.command.front()) +
                         "): use the command line";
        catalog.push_back(std::move(entry));
    }
    // Adds the ELK deliverables that have no suite file. A module already in the catalog by name,
    // or one with no test-module entry, is skipped.
    for (const ModuleInfo &info : platform.catalog().modules()) {
        if (findEntry(catalog, info.name) || !hasElkEntry(info)) continue;
        CatalogEntry entry;
        entry.name = info.name;
        entry.runner = RunnerKind::Elk;
        catalog.push_back(std::move(entry));
    }
    // Sorted by name before the cases are read, so each entry is a stable place for its own cases.
    std::sort(catalog.begin(), catalog.end(), [](const auto &a, const auto &b) { return a.name < b.name; });
    for (CatalogEntry &entry : catalog) {
        if (entry.runner != RunnerKind::Elk) continue;
        // An ELK entry given no arguments by a suite file runs with "-ra".
        if (entry.args.empty()) entry.args = "-ra";
        if (const ModuleInfo *info = platform.catalog().byName(entry.name)) readElkCases(platform, *info, entry);
    }
    return catalog;
}

const CatalogEntry *findEntry(const std::vector<CatalogEntry> &catalog, const std::string &name) {
    for (const CatalogEntry &entry : catalog)
        if (entry.name == name) return &entry;
    return nullptr;
}

std::string catalogJson(const std::vector<CatalogEntry> &catalog) {
    std::string out = "[";
    for (const CatalogEntry &entry : catalog) {
        std::string cases = "[";
        for (const CatalogCase &c : entry.cases) {
            // A comma goes before every case but the first, which is found by the string still
            // being just "[".
            if (cases.size() > 1) cases += ",";
            cases += JsonObject().text("module", c.module).text("name", c.name).number("kind", c.kind).str();
        }
        cases += "]";
        if (out.size() > 1) out += ",";
        out += JsonObject()
                   .text("name", entry.name)
                   .text("runner", kindName(entry.runner))
                   .text("args", entry.args)
                   .text("note", entry.note)
                   .raw("cases", cases)
                   .str();
    }
    return out + "]";
}

} // namespace moss::serve
