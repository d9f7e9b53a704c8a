// The 16 services a newer-kind image imports by name, and the resolver the loader hands to the
// image's fix-up.
//
//   atomic_*   real atomic operations on the module's 32-bit words
//   dbg_*      into the simulator's DebugLog with level, source and line
//   tls_*      one context word per thread;  pls_* one context word per process
//   env_*      the environment current on the calling thread (set with env_Init), falling back to
//              the process's environment (the one the loader hands to IMod_New)
#pragma once

#include <mod/ModImports.h>

#include <set>
#include <string>
#include <vector>

namespace moss::newkind {

// The service bound to `symbol` ("atomic_atomic_Add" ...), or null for a name the platform lacks.
void *serviceAddress(const std::string &symbol);
// Every symbol string the platform serves, required ones first, in table order.
const std::vector<std::string> &serviceSymbols();

// The process's environment for env_GetCurrent when the thread has none of its own (not owned:
// the host that sets it clears it before the environment ends).
void setProcessEnvironment(HostEnvironment *env);
HostEnvironment *processEnvironment();

// Binds imports for one image. Symbols listed in `unbound` are refused, to exercise the image's
// not-fixed-up paths; so is any symbol the platform does not know.
class ImportResolver {
public:
    explicit ImportResolver(std::set<std::string> unbound = {}) : unbound_(std::move(unbound)) {}

    // The C function handed to ModImage_SymbolFixup with `this` as the context.
    static int32_t resolve(void *context, const char *symbol, void **slot);

    const std::vector<std::string> &offered() const { return offered_; }
    const std::vector<std::string> &refused() const { return refused_; }

private:
    std::set<std::string> unbound_;
    std::vector<std::string> offered_;
    std::vector<std::string> refused_;
};

} // namespace moss::newkind
