// Result log files on the device's file system.
#include "LogStorage.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

namespace moss::elklog {

std::string LogStorage::readAll() const {
    std::ifstream in(path_, std::ios::binary);
    // A file that is missing or cannot be opened gives the same empty text as an empty file.
    if (!in) return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint64_t LogStorage::size() const {
    std::error_code ec;
    uint64_t n = std::filesystem::file_size(path_, ec);
    // Any error, such as a missing file, counts as size 0.
    return ec ? 0 : n;
}

bool LogStorage::granted(uint64_t growth) {
    // Both failure notes are reset so that, after this call, they describe only this call's
    // outcome.
    refusedForSpace_ = false;
    hostError_.clear();
    if (!files_ || growth == 0) return true;
    // A grant smaller than the request counts as a refusal, and nothing is written.
    refusedForSpace_ = files_->grantWrite(growth) != growth;
    return !refusedForSpace_;
}

bool LogStorage::hostFailed() {
    hostError_ = std::strerror(errno);
    return false;
}

bool LogStorage::append(std::string_view text) {
    if (!granted(text.size())) return false;
    // errno is cleared so that hostFailed does not report an error left over from an earlier call.
    errno = 0;
    std::ofstream out(path_, std::ios::binary | std::ios::app);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    return out ? true : hostFailed();
}

bool LogStorage::replace(std::string_view text) {
    uint64_t old = size();
    // Only growth beyond the current size is requested. Replacing 100 bytes with 150 asks for 50;
    // a shrink asks for 0, which granted always allows.
    if (!granted(text.size() > old ? text.size() - old : 0)) return false;
    errno = 0;
    // Written beside and renamed over, so a failure midway leaves the old log whole.
    std::filesystem::path temp = path_;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
        if (!out) {
            hostFailed();
            std::error_code ec;
            std::filesystem::remove(temp, ec);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path_, ec);
    // On a failed rename the temporary file is removed and the log at path_ keeps its previous
    // contents.
    if (ec) {
        hostError_ = ec.message();
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

bool LogStorage::truncate(uint64_t length) {
    refusedForSpace_ = false;
    hostError_.clear();
    std::error_code ec;
    // For a missing file, only a truncation to length 0 succeeds.
    if (!std::filesystem::exists(path_, ec)) return length == 0;
    std::filesystem::resize_file(path_, length, ec);
    if (ec) hostError_ = ec.message();
    return !ec;
}

} // namespace moss::elklog
