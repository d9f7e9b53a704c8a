// The file manager component (class XRTCLSID_FILEMGR) and its open files: IFileMgr and IFile over
// the device's file system. Paths map as DeviceFiles describes, seen from the module that created
// the manager. Creating a file also creates missing folders on its way (inside the device root).
// When the device is full, writes come back short and the manager's last error is XRT_EFSFULL.
#include "core/ComponentRegistry.h"
#include "core/ObjectBase.h"
#include "core/Platform.h"

#include <xrt/IFileMgr.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>
#include <new>
#include <unistd.h>

namespace fs = std::filesystem;

namespace moss {

namespace {

// What a manager and its open files share: the last error outlives the manager while files are open.
struct ManagerState {
    // Every open file keeps this through its shared pointer, so GetLastError reflects failures of
    // files as well as of the manager.
    Platform *platform = nullptr;
    // This is absent when the manager was made without a calling module; resolution then gets no
    // directory.
    std::optional<fs::path> callerDirectory;
    XRTResult lastError = XRT_SUCCESS;
};

struct File : Counted<File, IFile> {
    IFile face;
    uint32_t references = 1;
    std::shared_ptr<ManagerState> state;
    FILE *stream = nullptr;
    fs::path path;
    bool appendOnly = false;
    ~File() {
        if (stream) std::fclose(stream);
    }
};

struct FileMgr : Counted<FileMgr, IFileMgr> {
    IFileMgr face;
    uint32_t references = 1;
    std::shared_ptr<ManagerState> state;
    // The listing in progress: the directory as the caller named it and the entries left.
    std::string enumDir;
    std::vector<std::pair<std::string, uint64_t>> enumEntries;
    size_t enumNext = 0;
};

// Records the code as the last error and returns it, so callers can write `return fail(...)`.
XRTResult fail(ManagerState &s, XRTResult code) {
    s.lastError = code;
    return code;
}

void fillInfo(const fs::path &path, uint64_t size, XRTFileInfo *out) {
    std::memset(out, 0, sizeof *out);
    // Sizes above 32 bits are clamped, so a 5 GiB file reports 4294967295. The name is the last
    // path part, cut to the buffer and terminated by the memset.
    out->size = size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
    std::error_code ec;
    out->attrib = fs::is_directory(path, ec) ? 1 : 0;
    std::string name = path.filename().string();
    std::strncpy(out->name, name.c_str(), sizeof out->name - 1);
}

// ---- IFile ----

int32_t fileRead(IFile *p, void *buf, uint32_t size) {
    File &f = *File::self(p);
    if (!buf || size == 0) return 0;
    size_t n = std::fread(buf, 1, size, f.stream);
    return static_cast<int32_t>(n);
}

int32_t fileWrite(IFile *p, const void *buf, uint32_t size) {
    File &f = *File::self(p);
    if (!buf || size == 0) return 0;
    // The platform grants at most the free space. With 5 bytes free, a 10-byte write stores 5,
    // returns 5 and sets XRT_EFSFULL, and the next write is granted 0 and returns 0. A write that
    // succeeds leaves the last error as it was.
    uint64_t granted = f.state->platform->files().grantWrite(size);
    size_t n = granted ? std::fwrite(buf, 1, static_cast<size_t>(granted), f.stream) : 0;
    // The flush makes file_size and other readers see the bytes at once.
    std::fflush(f.stream);
    if (granted < size)
        fail(*f.state, XRT_EFSFULL);
    else if (n < granted)
        fail(*f.state, XRT_EFAILED);
    return static_cast<int32_t>(n);
}

XRTResult fileSeekStart(IFile *p) {
    File &f = *File::self(p);
    return std::fseek(f.stream, 0, SEEK_SET) == 0 ? XRT_SUCCESS : fail(*f.state, XRT_EFAILED);
}

XRTResult fileTruncate(IFile *p, uint32_t length) {
    File &f = *File::self(p);
    // Buffered bytes must reach the file before cutting, or a later flush would write them past
    // the new length.
    std::fflush(f.stream);
    if (ftruncate(fileno(f.stream), static_cast<off_t>(length)) != 0) return fail(*f.state, XRT_EFAILED);
    // Keep the position inside the file.
    long pos = std::ftell(f.stream);
    // After writing 10 bytes and truncating to 4, the position 10 moves back to 4.
    if (pos > static_cast<long>(length)) std::fseek(f.stream, static_cast<long>(length), SEEK_SET);
    return XRT_SUCCESS;
}

XRTResult fileGetInfo(IFile *p, XRTFileInfo *out) {
    File &f = *File::self(p);
    if (!out) return XRT_EBADPARM;
    // The flush makes the reported size include buffered writes.
    std::fflush(f.stream);
    std::error_code ec;
    uint64_t size = fs::file_size(f.path, ec);
    if (ec) return fail(*f.state, XRT_EFAILED);
    fillInfo(f.path, size, out);
    return XRT_SUCCESS;
}

// The order must match the IFileVtbl fields, because callers reach these functions by slot.
const IFileVtbl kFileTable = {File::addRef, File::release, File::queryInterface, fileRead,
                              fileWrite,    fileSeekStart, fileTruncate,         fileGetInfo};

// ---- IFileMgr ----

std::optional<fs::path> resolve(FileMgr &m, const char *path) {
    if (!path) return std::nullopt;
    const fs::path *dir = m.state->callerDirectory ? &*m.state->callerDirectory : nullptr;
    // As the tests show, bare names and "fs:/~" resolve inside the caller's own folder.
    return m.state->platform->files().resolve(path, dir);
}

// A path the module writes to (creates, changes, removes, renames): the platform's own folders
// are refused, and the platform says so.
std::optional<fs::path> resolveForWrite(FileMgr &m, const char *path) {
    if (!path) return std::nullopt;
    const fs::path *dir = m.state->callerDirectory ? &*m.state->callerDirectory : nullptr;
    std::string why;
    auto host = m.state->platform->files().resolveForWrite(path, dir, DeviceFiles::Writer::Module, &why);
    // Only refusals for the platform's own folders are reported; other refusals, such as paths
    // leading outside, fail silently with XRT_EBADPARM.
    if (!host && why.find("kept by the platform") != std::string::npos)
        m.state->platform->diagnostic("file manager: a module may not write " + std::string(path) + ": " + why);
    return host;
}

IFile *mgrOpenFile(IFileMgr *p, const char *path, uint32_t mode) {
    FileMgr &m = *FileMgr::self(p);
    const bool writes = (mode & (XRT_OFM_CREATE | XRT_OFM_APPEND | XRT_OFM_READWRITE)) != 0;
    // Any mode that can change the file takes the write check, even one that only opens an
    // existing file.
    auto host = writes ? resolveForWrite(m, path) : resolve(m, path);
    if (!host) {
        fail(*m.state, XRT_EBADPARM);
        return nullptr;
    }
    std::error_code ec;
    const char *how = nullptr;
    bool creates = false;
    // Flags are checked in order of precedence: CREATE|READ truncates with "w+b", and mode 0
    // leaves `how` null and gives XRT_EBADPARM.
    if (mode & XRT_OFM_CREATE) {
        how = "w+b";
        creates = true;
    } else if (mode & XRT_OFM_APPEND) {
        how = "a+b";
        creates = true;
    } else if (mode & XRT_OFM_READWRITE) {
        how = "r+b";
    } else if (mode & XRT_OFM_READ) {
        how = "rb";
    }
    if (!how) {
        fail(*m.state, XRT_EBADPARM);
        return nullptr;
    }
    if (fs::is_directory(*host, ec)) {
        fail(*m.state, XRT_EFAILED);
        return nullptr;
    }
    // A full device makes no new file (an existing one opens; its writes come back short).
    if (creates && !fs::exists(*host, ec) && m.state->platform->files().full()) {
        fail(*m.state, XRT_EFSFULL);
        return nullptr;
    }
    // Missing folders are created only after the full-device check, so a refused create leaves no
    // folder behind.
    if (creates) fs::create_directories(host->parent_path(), ec);
    FILE *stream = std::fopen(host->c_str(), how);
    if (!stream) {
        fail(*m.state, XRT_EFAILED);
        return nullptr;
    }
    auto *f = new (std::nothrow) File;
    if (!f) {
        std::fclose(stream);
        fail(*m.state, XRT_ENOMEMORY);
        return nullptr;
    }
    f->face.pvt = &kFileTable;
    f->state = m.state;
    f->stream = stream;
    f->path = *host;
    // Opening a file successfully clears the last error; the other calls only ever set it.
    m.state->lastError = XRT_SUCCESS;
    return &f->face;
}

XRTResult mgrRemove(IFileMgr *p, const char *path) {
    FileMgr &m = *FileMgr::self(p);
    auto host = resolveForWrite(m, path);
    if (!host) return fail(*m.state, XRT_EBADPARM);
    std::error_code ec;
    // Only regular files are removed; a folder gives XRT_EFAILED.
    if (!fs::is_regular_file(*host, ec) || !fs::remove(*host, ec)) return fail(*m.state, XRT_EFAILED);
    return XRT_SUCCESS;
}

XRTResult mgrTest(IFileMgr *p, const char *path) {
    FileMgr &m = *FileMgr::self(p);
    auto host = resolve(m, path);
    if (!host) return fail(*m.state, XRT_EBADPARM);
    std::error_code ec;
    return fs::exists(*host, ec) ? XRT_SUCCESS : fail(*m.state, XRT_EFAILED);
}

XRTResult mgrRename(IFileMgr *p, const char *oldPath, const char *newPath) {
    FileMgr &m = *FileMgr::self(p);
    auto from = resolveForWrite(m, oldPath);
    // Both sides take the write check, so no platform folder can be either source or target.
    auto to = resolveForWrite(m, newPath);
    if (!from || !to) return fail(*m.state, XRT_EBADPARM);
    std::error_code ec;
    // Never replace an existing file silently.
    if (!fs::exists(*from, ec) || fs::exists(*to, ec)) return fail(*m.state, XRT_EFAILED);
    fs::rename(*from, *to, ec);
    return ec ? fail(*m.state, XRT_EFAILED) : XRT_SUCCESS;
}

XRTResult mgrGetInfo(IFileMgr *p, const char *path, XRTFileInfo *out) {
    FileMgr &m = *FileMgr::self(p);
    if (!out) return XRT_EBADPARM;
    auto host = resolve(m, path);
    if (!host) return fail(*m.state, XRT_EBADPARM);
    std::error_code ec;
    if (!fs::exists(*host, ec)) return fail(*m.state, XRT_EFAILED);
    // A folder reports size 0.
    uint64_t size = fs::is_regular_file(*host, ec) ? fs::file_size(*host, ec) : 0;
    fillInfo(*host, size, out);
    return XRT_SUCCESS;
}

XRTResult mgrMkDir(IFileMgr *p, const char *path) {
    FileMgr &m = *FileMgr::self(p);
    auto host = resolveForWrite(m, path);
    if (!host) return fail(*m.state, XRT_EBADPARM);
    std::error_code ec;
    if (!fs::exists(*host, ec) && m.state->platform->files().full()) return fail(*m.state, XRT_EFSFULL);
    // A folder that already exists counts as success; missing parents are created as well.
    fs::create_directories(*host, ec);
    return ec ? fail(*m.state, XRT_EFAILED) : XRT_SUCCESS;
}

XRTResult mgrGetLastError(IFileMgr *p) { return FileMgr::self(p)->state->lastError; }

XRTResult mgrEnumInit(IFileMgr *p, const char *dir, XRTBool dirsOnly) {
    FileMgr &m = *FileMgr::self(p);
    // The listing is reset first, so a failed init leaves EnumNext answering false.
    m.enumEntries.clear();
    m.enumNext = 0;
    auto host = resolve(m, dir);
    if (!host) return fail(*m.state, XRT_EBADPARM);
    std::error_code ec;
    if (!fs::is_directory(*host, ec)) return fail(*m.state, XRT_EFAILED);
    try {
        for (const auto &entry : fs::directory_iterator(*host, ec)) {
            bool isDir = entry.is_directory(ec);
            // A listing holds either folders only or regular files only, never both.
            if (dirsOnly ? !isDir : !entry.is_regular_file(ec)) continue;
            uint64_t size = isDir ? 0 : entry.file_size(ec);
            m.enumEntries.emplace_back(entry.path().filename().string(), size);
        }
        // The sort is by name; size breaks a tie.
        std::sort(m.enumEntries.begin(), m.enumEntries.end());
        m.enumDir = dir;
        while (!m.enumDir.empty() && m.enumDir.back() == '/') m.enumDir.pop_back();
    } catch (const std::bad_alloc &) {
        m.enumEntries.clear();
        return fail(*m.state, XRT_ENOMEMORY);
    }
    if (ec) return fail(*m.state, XRT_EFAILED);
    return XRT_SUCCESS;
}

XRTBool mgrEnumNext(IFileMgr *p, XRTFileInfo *out) {
    FileMgr &m = *FileMgr::self(p);
    if (!out || m.enumNext >= m.enumEntries.size()) return 0;
    const auto &[name, size] = m.enumEntries[m.enumNext++];
    std::memset(out, 0, sizeof *out);
    // Each name is the kept directory plus the entry, cut to the name buffer.
    out->size = size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
    std::string path = m.enumDir + "/" + name;
    std::strncpy(out->name, path.c_str(), sizeof out->name - 1);
    return 1;
}

const IFileMgrVtbl kMgrTable = {
    FileMgr::addRef, FileMgr::release, FileMgr::queryInterface, mgrOpenFile, mgrRemove,  mgrTest, mgrRename,
    mgrGetInfo,      mgrMkDir,         mgrGetLastError,         mgrEnumInit, mgrEnumNext};

XRTResult makeFileMgr(const ComponentContext &ctx, void **out) {
    auto *m = new (std::nothrow) FileMgr;
    if (!m) return XRT_ENOMEMORY;
    m->state = std::make_shared<ManagerState>();
    // The state is fresh for each manager, so last errors are never shared between managers.
    m->state->platform = &ctx.platform;
    // The caller's folder is fixed here, when the manager is created.
    if (ctx.caller) m->state->callerDirectory = ctx.platform.applicationDirectory(*ctx.caller);
    m->face.pvt = &kMgrTable;
    *out = &m->face;
    return XRT_SUCCESS;
}

} // namespace

MOSS_REGISTER_COMPONENT(XRTCLSID_FILEMGR, "filemgr", makeFileMgr);

} // namespace moss
