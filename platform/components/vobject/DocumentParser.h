// Reads a vCard / vCalendar document fed in pieces of any size: splits physical lines, unfolds
// them into content lines (folding rules of the object's version; quoted-printable soft breaks),
// splits each content line into group, name, parameters and value, and builds the object tree.
#pragma once

#include "Model.h"

#include <xrt/XRTBase.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace moss::vobject {

class DocumentParser {
public:
    // Bounds that keep hostile input from costing without limit.
    static constexpr size_t kMaxLineBytes = 4u << 20;      // one content line
    static constexpr size_t kMaxDocumentBytes = 64u << 20; // one document
    static constexpr size_t kMaxDepth = 64;                // nested BEGIN blocks
    static constexpr size_t kMaxPropertiesPerObject = 100000;
    static constexpr size_t kMaxParmsPerProperty = 256;

    void reset();
    // 0, or the first error of the document (17 malformed, 2 too large). After an error the rest
    // of the document is read no further; objects completed before it stay.
    XRTResult feed(std::string_view bytes);
    XRTResult finish();

    const std::vector<std::shared_ptr<Object>> &objects() const { return objects_; }

private:
    void physicalLine(std::string_view line);
    void contentLine(const std::string &line);
    void fail(XRTResult code);
    uint32_t currentVersion() const;
    // A top-level object is complete (or left open at the end): cards and calendars are handed
    // out as they are; other components go into a bare calendar (see Object::bare).
    void topLevelDone(std::shared_ptr<Object> object);

    std::vector<std::shared_ptr<Object>> objects_;
    std::vector<std::shared_ptr<Object>> stack_;
    std::string partial_; // bytes after the last line end
    std::string logical_; // content line being unfolded
    bool haveLogical_ = false;
    bool logicalQp_ = false;  // the line being unfolded is quoted-printable
    bool pendingCr_ = false;  // the last piece ended in CR
    bool firstLine_ = true;   // no physical line read yet: a byte-order mark may lead it
    bool lastWasEnd_ = false; // the last content line was an END line
    size_t fed_ = 0;
    XRTResult error_ = XRT_SUCCESS;
    bool finished_ = false;
};

// Splits one content line; false when it has no ':' or no name.
struct ContentLine {
    std::string group;
    std::string name;
    std::vector<std::shared_ptr<Parm>> parms;
    std::string value;
};
bool splitContentLine(std::string_view line, uint32_t version, ContentLine &out);

// Undoes the value's transfer encoding as the model keeps it (see Property::value).
void decodeValue(Property &p);

} // namespace moss::vobject
