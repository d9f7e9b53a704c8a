// The web-utility service (XRTCLSID_WEBUTIL): the function table over AttributeFields.
#include "AttributeFields.h"

#include "core/ComponentRegistry.h"
#include "core/ObjectBase.h"
#include "core/Platform.h"

#include <svc/IWebUtil.h>

#include <cstring>
#include <new>

namespace moss {

namespace {

// The caller gets a pointer to face; references starts at one, for the pointer makeWebUtil hands
// out.
struct WebUtil : Counted<WebUtil, IWebUtil> {
    IWebUtil face;
    uint32_t references = 1;
};

// The out-text pattern: needed includes the terminator; a missing or short buffer answers 38.
XRTResult handOut(const std::string &text, char *buffer, int32_t capacity, int32_t *needed) {
    // The limit keeps text.size() + 1 within int32_t. needed is set before the buffer is checked,
    // so a caller can ask with a null buffer and retry with that size; "a=b;" needs 5.
    if (text.size() >= 0x7fffffff) return XRT_EBADPARM;
    const auto size = static_cast<int32_t>(text.size() + 1);
    if (needed) *needed = size;
    if (!buffer || capacity < size) return XRT_EBUFFERTOOSMALL;
    std::memcpy(buffer, text.c_str(), static_cast<size_t>(size));
    return XRT_SUCCESS;
}

XRTResult splitFields(IWebUtil *, const char *text, char separator, WebUtilField *fields, int32_t capacity,
                      int32_t *count) {
    if (!text || !count || capacity < 0) return XRT_EBADPARM;
    auto split = webutil::splitFields(text, separator);
    *count = static_cast<int32_t>(split.size());
    // count is already set, so a caller whose array is too small still learns how many entries to
    // provide. A null array is accepted only when nothing was found.
    if (split.size() > static_cast<size_t>(capacity) || (!fields && !split.empty())) return XRT_EBUFFERTOOSMALL;
    for (size_t i = 0; i < split.size(); ++i) {
        // Names and values point into the caller's text and are not terminated, so they are usable
        // only while that text lives.
        fields[i].name = split[i].name.data();
        fields[i].nameLength = static_cast<int32_t>(split[i].name.size());
        // A field without "=" gets a zero-length value that points just past its name, so value is
        // never null.
        fields[i].value = split[i].hasEquals ? split[i].value.data() : split[i].name.data() + split[i].name.size();
        fields[i].valueLength = static_cast<int32_t>(split[i].value.size());
        fields[i].hasEquals = split[i].hasEquals ? 1 : 0;
    }
    return XRT_SUCCESS;
}

XRTResult buildFields(IWebUtil *, const WebUtilField *fields, int32_t count, char separator, char *buffer,
                      int32_t capacity, int32_t *needed) {
    // A null array is accepted only for zero fields, and a null name or value only with length
    // zero, where it is read as empty text.
    if (count < 0 || (count > 0 && !fields)) return XRT_EBADPARM;
    std::vector<webutil::Field> list;
    for (int32_t i = 0; i < count; ++i) {
        if (fields[i].nameLength < 0 || fields[i].valueLength < 0) return XRT_EBADPARM;
        if ((fields[i].nameLength && !fields[i].name) || (fields[i].valueLength && !fields[i].value))
            return XRT_EBADPARM;
        // hasEquals does not matter here, since buildFields writes "=" for every field.
        list.push_back(
            {std::string_view(fields[i].name ? fields[i].name : "", static_cast<size_t>(fields[i].nameLength)),
             std::string_view(fields[i].value ? fields[i].value : "", static_cast<size_t>(fields[i].valueLength)),
             true});
    }
    return handOut(webutil::buildFields(list, separator), buffer, capacity, needed);
}

XRTResult escapeText(IWebUtil *, const char *text, char *buffer, int32_t capacity, int32_t *needed) {
    if (!text) return XRT_EBADPARM;
    return handOut(webutil::escape(text), buffer, capacity, needed);
}

XRTResult unescapeText(IWebUtil *, const char *text, char *buffer, int32_t capacity, int32_t *needed) {
    if (!text) return XRT_EBADPARM;
    auto plain = webutil::unescape(text);
    // A "%" without two hex digits after it gives XRT_EBADRECORD, and nothing is written to the
    // buffer.
    if (!plain) return XRT_EBADRECORD;
    return handOut(*plain, buffer, capacity, needed);
}

// The entries follow the order of IWebUtilVtbl. Each function ignores its interface pointer, since
// the service keeps no state of its own.
const IWebUtilVtbl kWebUtilTable = {
    WebUtil::addRef, WebUtil::release, WebUtil::queryInterface, splitFields, buildFields, escapeText, unescapeText};

XRTResult makeWebUtil(const ComponentContext &, void **out) {
    if (!out) return XRT_EBADPARM;
    *out = nullptr;
    // Because of nothrow new, a failed allocation becomes XRT_ENOMEMORY and leaves *out null.
    auto *w = new (std::nothrow) WebUtil;
    if (!w) return XRT_ENOMEMORY;
    w->face.pvt = &kWebUtilTable;
    *out = &w->face;
    return XRT_SUCCESS;
}

} // namespace

MOSS_REGISTER_COMPONENT(XRTCLSID_WEBUTIL, "webutil", makeWebUtil);

} // namespace moss
