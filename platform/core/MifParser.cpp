// Parser of the module information / resource file format (doc/mif-format.md). Line oriented:
// every statement is one line of words and quoted texts; '#' outside quotes starts a comment.
#include "core/MifParser.h"

#include "core/NumberText.h"
#include "core/WideText.h"

#include <charconv>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

namespace moss {

namespace {

struct Token {
    std::string text;
    bool quoted = false;
};

class LineParser {
public:
    LineParser(const std::string &file, int line, ParseError &error) : file_(file), line_(line), error_(error) {}

    // Always returns false, so a caller can write `return fail(...)`; the message names the file
    // and line given to the constructor.
    bool fail(const std::string &what) {
        error_.message = file_ + ":" + std::to_string(line_) + ": " + what;
        return false;
    }

    // Splits one line into bare words and quoted texts. On failure it returns false with the error
    // set, and `out` may already hold the tokens read before the fault.
    bool tokenize(std::string_view line, std::vector<Token> &out) {
        size_t i = 0;
        while (i < line.size()) {
            char c = line[i];
            // A '\r' counts as a blank, so a line ending in "\r\n" reads the same as one ending in
            // "\n".
            if (c == ' ' || c == '\t' || c == '\r') {
                ++i;
            } else if (c == '#') {
                break;
            } else if (c == '"') {
                Token t{{}, true};
                ++i;
                bool closed = false;
                while (i < line.size()) {
                    char d = line[i++];
                    if (d == '"') {
                        closed = true;
                        break;
                    }
                    if (d != '\\') {
                        t.text.push_back(d);
                        continue;
                    }
                    // A backslash as the last character of the line has nothing to escape.
                    if (i >= line.size()) return fail("unterminated escape in quoted text");
                    char e = line[i++];
                    switch (e) {
                    case '"': t.text.push_back('"'); break;
                    case '\\': t.text.push_back('\\'); break;
                    case 'n': t.text.push_back('\n'); break;
                    case 't': t.text.push_back('\t'); break;
                    case 'r': t.text.push_back('\r'); break;
                    case '0': t.text.push_back('\0'); break;
                    case 'u': {
                        if (i + 4 > line.size()) return fail("\\u needs four hex digits");
                        unsigned value = 0;
                        // The pointer check makes sure all four characters were hex digits, not a
                        // shorter prefix that from_chars stopped at.
                        auto r = std::from_chars(line.data() + i, line.data() + i + 4, value, 16);
                        if (r.ec != std::errc{} || r.ptr != line.data() + i + 4)
                            return fail("\\u needs four hex digits");
                        if (value >= 0xD800 && value <= 0xDFFF) return fail("\\u may not name a surrogate");
                        // Store as UTF-8 so the whole text converts in one go later.
                        std::u16string one(1, static_cast<char16_t>(value));
                        t.text += utf16ToUtf8(one);
                        i += 4;
                        break;
                    }
                    default: return fail(std::string("unknown escape \\") + e);
                    }
                }
                // The line ended before a closing quote was seen; a quoted text cannot run onto
                // the next line.
                if (!closed) return fail("unterminated quoted text");
                out.push_back(std::move(t));
            } else {
                size_t start = i;
                // A bare word also stops at a quote or '#', so `abc#x` gives the word `abc`
                // followed by a comment, and `a"b"` gives the word `a` and then the quoted text
                // `b`.
                while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '"' &&
                       line[i] != '#')
                    ++i;
                out.push_back(Token{std::string(line.substr(start, i - start)), false});
            }
        }
        return true;
    }

    // Decimal or 0x-prefixed hexadecimal, unsigned, within `max`.
    bool number(const Token &t, uint64_t max, uint64_t &out, const char *what) {
        if (t.quoted) return fail(std::string(what) + " must be a number, not quoted text");
        auto value = parseUnsigned(t.text);
        if (!value) return fail(std::string(what) + " '" + t.text + "' is not a number");
        if (*value > max) return fail(std::string(what) + " '" + t.text + "' is out of range");
        out = *value;
        return true;
    }

private:
    std::string file_;
    int line_;
    ParseError &error_;
};

// A statement argument that must be a bare, non-empty word.
bool isWord(const Token &t) { return !t.quoted && !t.text.empty(); }

} // namespace

// Works through `text` one line at a time and hands each line to a fresh LineParser, so any error
// message carries that line's number. It stops at the first problem, leaving `error` filled and
// returning nullopt; statements from earlier lines are then discarded.
std::optional<ResourceFile> parseResourceText(std::string_view text, const std::string &fileName, ParseError &error) {
    ResourceFile out;
    // Class IDs already declared in this file, used to reject a second declaration of the same ID
    // on any later line.
    std::set<XRTClsId> classIds;
    int lineNo = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        LineParser p(fileName, lineNo, error);
        std::vector<Token> tok;
        if (!p.tokenize(line, tok)) return std::nullopt;
        // Blank and comment-only lines are skipped; when such a line is the last one, the loop
        // ends here.
        if (tok.empty()) {
            if (end == text.size()) break;
            continue;
        }
        // The comma operator runs fail() for its message and then returns nullopt; every statement
        // error below uses the same form.
        if (tok[0].quoted) return p.fail("a statement begins with a keyword"), std::nullopt;
        const std::string &kw = tok[0].text;
        auto args = tok.size() - 1;

        if (kw == "module" || kw == "kind" || kw == "library") {
            if (args != 1 || !isWord(tok[1])) return p.fail(kw + " takes one word"), std::nullopt;
            // Binds to whichever of the three fields the keyword names, so the duplicate and '/'
            // checks below serve all three.
            std::string &field = kw == "module" ? out.module : kw == "kind" ? out.kind : out.library;
            if (!field.empty()) return p.fail(kw + " given twice"), std::nullopt;
            // A '/' is refused in `module` and `library`; the catalog later joins the library name
            // to the module's folder, so this keeps it inside that folder.
            if (kw != "kind" && tok[1].text.find('/') != std::string::npos)
                return p.fail(kw + " may not contain '/'"), std::nullopt;
            field = tok[1].text;
        } else if (kw == "class") {
            if (args < 2 || args > 3)
                return p.fail("class takes an ID, applet or class, and an optional name"), std::nullopt;
            uint64_t id;
            // Class IDs are 32-bit; `0x100000000` is out of range.
            if (!p.number(tok[1], UINT32_MAX, id, "class ID")) return std::nullopt;
            if (id == 0) return p.fail("class ID 0 is not a class"), std::nullopt;
            ClassKind kind;
            if (tok[2].text == "applet" && !tok[2].quoted)
                kind = ClassKind::Applet;
            else if (tok[2].text == "class" && !tok[2].quoted)
                kind = ClassKind::Class;
            else
                return p.fail("class kind must be applet or class, not '" + tok[2].text + "'"), std::nullopt;
            if (!classIds.insert(static_cast<XRTClsId>(id)).second)
                return p.fail("class " + tok[1].text + " declared twice"), std::nullopt;
            // The optional third argument is the class name and may be a bare word or quoted text.
            out.classes.push_back({static_cast<XRTClsId>(id), kind, args == 3 ? tok[3].text : std::string{}});
        } else if (kw == "string") {
            if (args < 2) return p.fail("string takes an ID and quoted text"), std::nullopt;
            uint64_t id;
            // String IDs are 16-bit, so `string 70000 "x"` fails as out of range.
            if (!p.number(tok[1], UINT16_MAX, id, "string ID")) return std::nullopt;
            std::string joined;
            // Every text after the ID must be quoted, and the pieces are joined with nothing
            // between them, so one string can be written as several quoted parts.
            for (size_t k = 2; k < tok.size(); ++k) {
                if (!tok[k].quoted) return p.fail("string text must be quoted"), std::nullopt;
                joined += tok[k].text;
            }
            auto wide = utf8ToUtf16(joined);
            if (!wide) return p.fail("string text is not valid UTF-8"), std::nullopt;
            if (!out.strings.emplace(static_cast<uint16_t>(id), std::move(*wide)).second)
                return p.fail("string " + tok[1].text + " given twice"), std::nullopt;
        } else if (kw == "binary") {
            if (args < 3) return p.fail("binary takes a type, an ID, hex or words, and the data"), std::nullopt;
            uint64_t type, id;
            if (!p.number(tok[1], UINT32_MAX, type, "resource type") ||
                !p.number(tok[2], UINT32_MAX, id, "resource ID"))
                return std::nullopt;
            std::vector<uint8_t> bytes;
            // Each hex token must hold an even number of digits and adds one byte per pair, so `01
            // 02a0 ff` gives 01 02 A0 FF.
            if (tok[3].text == "hex" && !tok[3].quoted) {
                for (size_t k = 4; k < tok.size(); ++k) {
                    const std::string &h = tok[k].text;
                    if (tok[k].quoted || h.size() % 2 != 0)
                        return p.fail("hex data '" + h + "' must be pairs of hex digits"), std::nullopt;
                    for (size_t j = 0; j < h.size(); j += 2) {
                        unsigned v = 0;
                        auto r = std::from_chars(h.data() + j, h.data() + j + 2, v, 16);
                        if (r.ec != std::errc{} || r.ptr != h.data() + j + 2)
                            return p.fail("hex data '" + h + "' must be pairs of hex digits"), std::nullopt;
                        bytes.push_back(static_cast<uint8_t>(v));
                    }
                }
            } else if (tok[3].text == "words" && !tok[3].quoted) {
                for (size_t k = 4; k < tok.size(); ++k) {
                    uint64_t w;
                    if (!p.number(tok[k], UINT32_MAX, w, "word")) return std::nullopt;
                    // Each word adds four bytes, least significant first: 0x01020304 gives 04 03
                    // 02 01, and 5 gives 05 00 00 00.
                    for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<uint8_t>(w >> (8 * b)));
                }
            } else {
                return p.fail("binary data must be given as hex or words, not '" + tok[3].text + "'"), std::nullopt;
            }
            // Binaries are keyed by the (type, ID) pair, so the same ID under two different types
            // is allowed.
            if (!out.binaries
                     .emplace(std::make_pair(static_cast<uint32_t>(type), static_cast<uint32_t>(id)), std::move(bytes))
                     .second)
                return p.fail("binary " + tok[1].text + " " + tok[2].text + " given twice"), std::nullopt;
        } else if (kw == "registry") {
            // The name may be bare or quoted; the value is optional.
            if (args < 2 || args > 3 || tok[1].text.empty())
                return p.fail("registry takes a name, a class ID and an optional value"), std::nullopt;
            uint64_t id;
            if (!p.number(tok[2], UINT32_MAX, id, "class ID")) return std::nullopt;
            out.registry.push_back({tok[1].text, static_cast<XRTClsId>(id), args == 3 ? tok[3].text : std::string{}});
        } else if (kw == "handler") {
            // The key (second argument) must not be empty; `handler 1 "k"` has only two arguments
            // and fails.
            if (args != 3 || tok[2].text.empty())
                return p.fail("handler takes a type, a key and a class ID"), std::nullopt;
            uint64_t type, id;
            if (!p.number(tok[1], UINT32_MAX, type, "handler type") || !p.number(tok[3], UINT32_MAX, id, "class ID"))
                return std::nullopt;
            out.handlers.push_back({static_cast<uint32_t>(type), tok[2].text, static_cast<XRTClsId>(id)});
        } else {
            return p.fail("unknown statement '" + kw + "'"), std::nullopt;
        }
        // The last line had no newline after it, so nothing is left to read.
        if (end == text.size()) break;
    }
    return out;
}

// Returns the same result as parseResourceText on the file's bytes; a file that cannot be opened
// or read yields a message naming only the path, with no line number.
std::optional<ResourceFile> parseResourceFile(const std::filesystem::path &path, ParseError &error) {
    // Binary mode passes the bytes through unchanged; the tokenizer itself skips any '\r'.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error.message = path.string() + ": cannot be read";
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // bad() reports a read failure while copying, which a file that opened successfully can still
    // hit.
    if (in.bad()) {
        error.message = path.string() + ": cannot be read";
        return std::nullopt;
    }
    return parseResourceText(text.str(), path.string(), error);
}

} // namespace moss
