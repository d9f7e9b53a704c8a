// mossim vobject check FILE...: whether calendars and cards survive the device's vObject parser.
// Each file is read with the parser component, created by class ID through the platform as a
// deliverable creates it, and fed through IForceFeed as elkvobjecttests feeds it; every object it
// holds is written back with GetBuffer, that text is read again, and the two objects are walked
// side by side: components, properties in their order, groups, parameters and values. A file
// "round-trips" when nothing differs; otherwise the first difference is named by its component
// path, property, parameter or value, before and after. A value that does not read as its
// property's kind is named too: elkvobjecttests compares parsed values, so its case would fail.
// A folder stands for its calendar and card files (.ics, .ifb, .vcs, .vcf, .vcard).
#include "cli/Command.h"
#include "core/InterfaceRef.h"

#include "components/vobject/ObjectDiff.h"

#include <vobject/IvObject.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace moss::cli {

namespace {

using vobject::firstDifference;
using vobject::firstUnreadableValue;
using vobject::objectName;

const char *resultMeaning(XRTResult r) {
    switch (r) {
    case XRT_ENOMEMORY: return "too large";
    case XRT_EBADRECORD: return "malformed";
    default: return "failed";
    }
}

class Checker {
public:
    Checker(IObjectParser *parser, IForceFeed *feed, bool showWritten)
        : parser_(parser), feed_(feed), showWritten_(showWritten) {}

    // Prints the file's verdict; true when it round-trips.
    bool check(const std::string &file, const std::string &text) {
        const XRTResult r = read(text);
        uint32_t count = 0;
        IOBJECTPARSER_GetObjectCount(parser_, &count);
        if (r != XRT_SUCCESS) {
            std::printf("%s: does not read: the parser answers %d (%s)%s\n", file.c_str(), static_cast<int>(r),
                        resultMeaning(r),
                        count ? (", after " + std::to_string(count) + " object(s)").c_str() : ", no object");
            return false;
        }
        // The objects of the first reading stay while the written texts are read.
        std::vector<InterfaceRef<IvObject>> objects(count);
        for (uint32_t i = 0; i < count; ++i) IOBJECTPARSER_GetObject(parser_, i, objects[i].out());
        std::optional<std::string> difference; // the first way the file does not round-trip
        std::optional<std::string> unreadable; // a value of the first object that does not read as its kind
        std::vector<std::string> notes;        // such values in the other objects
        std::vector<std::string> written;
        for (uint32_t i = 0; i < count && !difference; ++i) {
            IvObject *first = objects[i].get();
            std::string path = objectName(first);
            if (count > 1) path += "[" + std::to_string(i + 1) + "]";
            std::string out;
            if (auto problem = writeBack(first, out)) {
                difference = path + ": " + *problem;
                break;
            }
            written.push_back(out);
            const XRTResult again = read(out);
            InterfaceRef<IvObject> second;
            uint32_t objectsAgain = 0;
            IOBJECTPARSER_GetObjectCount(parser_, &objectsAgain);
            if (again != XRT_SUCCESS) {
                difference = path + ": the written text does not read again: the parser answers " +
                             std::to_string(again) + " (" + resultMeaning(again) + ")";
            } else if (IOBJECTPARSER_GetObject(parser_, 0, second.out()) != XRT_SUCCESS || !second) {
                difference = path + ": the written text reads to no object";
            } else if (auto d = firstDifference(first, second.get(), path)) {
                difference = *d;
            } else if (objectsAgain != 1) {
                difference = path + ": the written text reads as " + std::to_string(objectsAgain) + " objects";
            } else if (auto u = firstUnreadableValue(first, path)) {
                if (i == 0)
                    unreadable = *u;
                else
                    notes.push_back(*u);
            }
        }
        if (difference) {
            std::printf("%s: %s\n", file.c_str(), difference->c_str());
        } else if (unreadable) {
            // elkvobjecttests reads the first object of a file and parses every value it compares.
            std::printf("%s: round-trips, but %s; elkvobjecttests parses the values of the first object, so its "
                        "case would fail\n",
                        file.c_str(), unreadable->c_str());
        } else if (!notes.empty()) {
            std::printf("%s: round-trips (%s; elkvobjecttests compares only the first object)\n", file.c_str(),
                        notes.front().c_str());
        } else {
            std::printf("%s: round-trips\n", file.c_str());
        }
        if (showWritten_) {
            for (const std::string &w : written) std::fwrite(w.data(), 1, w.size(), stdout);
        }
        return !difference && !unreadable;
    }

private:
    XRTResult read(const std::string &text) {
        IFORCEFEED_Reset(feed_);
        XRTResult r = IFORCEFEED_Feed(feed_, text.data(), static_cast<uint32_t>(text.size()));
        const XRTResult end = IFORCEFEED_Feed(feed_, nullptr, 0);
        return r != XRT_SUCCESS ? r : end;
    }

    std::optional<std::string> writeBack(IvObject *o, std::string &out) {
        uint32_t size = 0;
        XRTResult r = IOBJECTPARSER_GetBuffer(parser_, o, nullptr, 0, &size);
        if (r != XRT_SUCCESS || size == 0)
            return "GetBuffer answers " + std::to_string(r) + " and size " + std::to_string(size);
        out.assign(size, '\0');
        r = IOBJECTPARSER_GetBuffer(parser_, o, out.data(), size, &size);
        if (r != XRT_SUCCESS) return "GetBuffer answers " + std::to_string(r);
        out.resize(std::min(out.size(), out.find('\0')));
        return std::nullopt;
    }

    IObjectParser *parser_;
    IForceFeed *feed_;
    bool showWritten_;
};

bool isDocumentName(const std::filesystem::path &file) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".ics" || ext == ".ifb" || ext == ".vcs" || ext == ".vcf" || ext == ".vcard";
}

int runVobject(Invocation &inv) {
    if (inv.positional.empty() || inv.positional.front() != "check")
        return fail(kExitUsage, "vobject takes check FILE... (calendars and cards, or folders of them)");
    if (inv.positional.size() < 2) return fail(kExitUsage, "vobject check needs at least one file or folder");

    // Folders stand for their calendar and card files, in name order.
    std::vector<std::filesystem::path> files;
    for (size_t i = 1; i < inv.positional.size(); ++i) {
        const std::filesystem::path arg = inv.positional[i];
        std::error_code ec;
        if (!std::filesystem::is_directory(arg, ec)) {
            files.push_back(arg);
            continue;
        }
        std::vector<std::filesystem::path> inFolder;
        for (const auto &e : std::filesystem::directory_iterator(arg, ec)) {
            if (e.is_regular_file(ec) && isDocumentName(e.path())) inFolder.push_back(e.path());
        }
        std::sort(inFolder.begin(), inFolder.end());
        if (inFolder.empty()) return fail(kExitUsage, arg.string() + " holds no .ics, .ifb, .vcs, .vcf or .vcard file");
        files.insert(files.end(), inFolder.begin(), inFolder.end());
    }

    // The parser component reads and writes no device files: the device is only looked at.
    std::string error;
    auto platform = bootPlatform(inv.common, error, DeviceUse::Look);
    if (!platform) return fail(kExitUsage, error);
    void *made = nullptr;
    const XRTResult created = platform->createInstance(XRTCLSID_OBJECTPARSER, nullptr, &made);
    if (created != XRT_SUCCESS || !made)
        return fail(kExitUsage, "the device has no vObject parser (class 0x0105CCC6): " + std::to_string(created));
    InterfaceRef<IObjectParser> parser(static_cast<IObjectParser *>(made));
    InterfaceRef<IForceFeed> feed;
    if (IOBJECTPARSER_QueryInterface(parser.get(), XRTIID_FORCEFEED, reinterpret_cast<void **>(feed.out())) !=
            XRT_SUCCESS ||
        !feed)
        return fail(kExitUsage, "the device's vObject parser has no IForceFeed");

    Checker checker(parser.get(), feed.get(), inv.options.count("--write") > 0);
    size_t good = 0, bad = 0, unreadable = 0;
    for (const auto &file : files) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::printf("%s: cannot be read\n", file.string().c_str());
            ++unreadable;
            continue;
        }
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        (checker.check(file.string(), text) ? good : bad)++;
    }
    if (files.size() > 1) {
        std::printf("%zu files: %zu pass, %zu fail", files.size(), good, bad);
        if (unreadable) std::printf(", %zu cannot be read", unreadable);
        std::printf("\n");
    }
    std::fflush(stdout);
    if (unreadable) return kExitUsage;
    return bad ? kExitFailed : kExitOk;
}

} // namespace

MOSS_REGISTER_COMMAND((Command{
    "vobject",
    "check FILE...",
    "read each calendar or card (or folder of them) with the device's vObject parser, write it back, read it "
    "again: \"round-trips\" or the first difference; exit 1 if any file fails",
    {{"--write", false, "", "check: print the written text after each file's verdict"}},
    runVobject}));

} // namespace moss::cli
