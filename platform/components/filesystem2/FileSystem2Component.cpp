// The file system component (XRTCLSID_FileSystem2): device paths opened as ports. A file port wraps
// a host file; a listing port ("Dn") serves the listing made when it was opened.
#include "DirectoryListing.h"

#include "core/ComponentRegistry.h"
#include "core/ObjectBase.h"
#include "core/Platform.h"

#include <svc/IFileSystem2.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace moss {

namespace {

// One port type serves both kinds: isListing chooses whether reads come from the in-memory listing
// or from the host file, and writable marks ports opened with "w" or "a".
struct FilePort : Counted<FilePort, IFilePort1> {
    IFilePort1 face;
    // Starts at one: the reference fsOpen hands back.
    uint32_t references = 1;
    Platform *platform = nullptr;
    std::FILE *file = nullptr; // a file port
    bool writable = false;
    std::string listing; // a listing port
    size_t listingOffset = 0;
    bool isListing = false;
    ~FilePort() {
        if (file) std::fclose(file);
    }
};

int32_t portRead(IFilePort1 *p, void *buffer, int32_t size) {
    auto *port = FilePort::self(p);
    if (!buffer || size < 0) return -1;
    if (port->isListing) {
        // The offset only grows by n, which is at most left, so it never passes the listing's
        // size; at the end n is 0. A 12-byte listing read 3 at a time gives 3, 3, 3, 3, then 0.
        size_t left = port->listing.size() - port->listingOffset;
        size_t n = std::min(left, static_cast<size_t>(size));
        std::memcpy(buffer, port->listing.data() + port->listingOffset, n);
        port->listingOffset += n;
        return static_cast<int32_t>(n);
    }
    if (port->writable) return -1;
    size_t n = std::fread(buffer, 1, static_cast<size_t>(size), port->file);
    // Zero bytes without a stream error is end of file and returns 0; only an error gives -1.
    if (n == 0 && std::ferror(port->file)) return -1;
    return static_cast<int32_t>(n);
}

int32_t portWrite(IFilePort1 *p, const void *buffer, int32_t size) {
    auto *port = FilePort::self(p);
    if (!buffer || size < 0 || !port->writable) return -1;
    // Only the number of bytes grantWrite returns is written, so the result can be smaller than
    // size; the flush makes them reach the host file at once.
    uint64_t granted = port->platform->files().grantWrite(static_cast<uint64_t>(size));
    size_t n = std::fwrite(buffer, 1, granted, port->file);
    std::fflush(port->file);
    return static_cast<int32_t>(n);
}

XRTResult portStat(IFilePort1 *p, FilePortStat *out) {
    auto *port = FilePort::self(p);
    if (!out) return XRT_ENOOUTPTR;
    if (port->isListing) {
        out->size = static_cast<int64_t>(port->listing.size());
        out->isDirectory = 1;
        return XRT_SUCCESS;
    }
    // Size comes from seeking to the end and reading the position, then the saved position is
    // restored so later reads go on where they left off.
    long here = std::ftell(port->file);
    if (here < 0 || std::fseek(port->file, 0, SEEK_END) != 0) return XRT_EFAILED;
    long end = std::ftell(port->file);
    std::fseek(port->file, here, SEEK_SET);
    out->size = end;
    out->isDirectory = 0;
    return XRT_SUCCESS;
}

const IFilePort1Vtbl kPortTable = {FilePort::addRef, FilePort::release, FilePort::queryInterface,
                                   portRead,         portWrite,         portStat};

struct FileSystem : Counted<FileSystem, IFileSystem2> {
    IFileSystem2 face;
    uint32_t references = 1;
    Platform *platform = nullptr;
    // Empty when the component was created without a calling module; otherwise handed to path
    // resolution.
    std::optional<std::filesystem::path> callerDirectory;
};

XRTResult fsOpen(IFileSystem2 *p, const char *path, const char *mode, IFilePort1 **out) {
    auto *fs = FileSystem::self(p);
    if (!out) return XRT_ENOOUTPTR;
    *out = nullptr;
    if (!path || !mode) return XRT_EBADPARM;
    const std::filesystem::path *dir = fs->callerDirectory ? &*fs->callerDirectory : nullptr;
    const std::string m = mode;
    std::string why;
    // Write modes resolve with the module as writer and may give a reason for refusing; every
    // failure to resolve ends as FS2_E_NOTFOUND.
    auto host = m == "w" || m == "a"
                    ? fs->platform->files().resolveForWrite(path, dir, DeviceFiles::Writer::Module, &why)
                    : fs->platform->files().resolve(path, dir);
    // A refusal whose reason contains "kept by the platform" is also reported as a diagnostic.
    if (!host && why.find("kept by the platform") != std::string::npos)
        fs->platform->diagnostic("file system: a module may not write " + std::string(path) + ": " + why);
    if (!host) return FS2_E_NOTFOUND;
    auto *port = new (std::nothrow) FilePort;
    if (!port) return XRT_ENOMEMORY;
    port->face.pvt = &kPortTable;
    port->platform = fs->platform;
    // The mode is checked only after resolving, so an unknown mode on a path that does not resolve
    // reports FS2_E_NOTFOUND, not XRT_EBADPARM.
    if (m == "Dn") {
        auto listing = filesystem2::listDirectory(*host);
        if (!listing) {
            delete port;
            return FS2_E_NOTFOUND;
        }
        port->isListing = true;
        port->listing = std::move(*listing);
    } else if (m == "r" || m == "w" || m == "a") {
        std::error_code ec;
        // Reading needs a regular file, so a directory opened with "r" is not found.
        if (m == "r" && !std::filesystem::is_regular_file(*host, ec)) {
            delete port;
            return FS2_E_NOTFOUND;
        }
        if (m != "r") {
            // The full-device check comes before anything is created on the host.
            if (fs->platform->files().full()) {
                delete port;
                return FS2_E_FULL;
            }
            std::filesystem::create_directories(host->parent_path(), ec);
        }
        // Binary modes keep bytes as they are; "w" truncates and "a" appends.
        port->file = std::fopen(host->c_str(), m == "r" ? "rb" : m == "w" ? "wb" : "ab");
        port->writable = m != "r";
        if (!port->file) {
            delete port;
            return FS2_E_NOTFOUND;
        }
    } else {
        delete port;
        return XRT_EBADPARM;
    }
    *out = &port->face;
    return XRT_SUCCESS;
}

const IFileSystem2Vtbl kFileSystemTable = {FileSystem::addRef, FileSystem::release, FileSystem::queryInterface, fsOpen};

XRTResult makeFileSystem(const ComponentContext &ctx, void **out) {
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    auto *fs = new (std::nothrow) FileSystem;
    if (!fs) return XRT_ENOMEMORY;
    fs->face.pvt = &kFileSystemTable;
    fs->platform = &ctx.platform;
    if (ctx.caller) fs->callerDirectory = ctx.caller->directory();
    *out = &fs->face;
    return XRT_SUCCESS;
}

} // namespace

MOSS_REGISTER_COMPONENT(XRTCLSID_FileSystem2, "filesystem2", makeFileSystem);

} // namespace moss
