// midletgen: builds the test MIDlet suites of the Java suites from their templates (see
// README.md beside this file for the template format and the list of suites).
//
//   midletgen <template folder> <output folder> --keys <folder> [--trust <folder>] [--staged <folder>]
//
// For every "<Name>.mf" of the template folder it writes "<Name>.jar" (the manifest and a class
// file) and, when "<Name>.jad.in" exists, "<Name>.jad" with the JAR's size filled in and, when the
// template asks, a signature. Signing uses the test operator's credentials in the key folder (made
// on first use and kept, so that every build signs with the same keys); --trust receives the
// operator's root certificate, so the simulated device trusts it. --staged receives a copy of every
// file written, the pristine suites that `mossim java reset` puts back when the Java suites have
// consumed their JARs.
#include "components/jams/JavaApps.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using moss::jams::Credential;

namespace {

// Far enough apart that the device's clock is always inside.
const std::time_t kValidFrom = 946684800;   // 2000-01-01
const std::time_t kValidUntil = 4102444800; // 2100-01-01

bool readText(const fs::path &path, std::string &out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

bool writeBytes(const fs::path &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Template lines starting with '#' are notes; "#!" lines are directives.
struct Template {
    std::string body;
    std::vector<std::string> directives;
};

Template readTemplate(const std::string &text)
{
    Template t;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("#!", 0) == 0) {
            t.directives.push_back(line.substr(2));
        } else if (line.rfind("#", 0) != 0) {
            t.body += line + "\n";
        }
    }
    return t;
}

void replaceAll(std::string &text, const std::string &from, const std::string &to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// A class file's bytes: the magic and version of a class file, then the class name, which is all
// a suite's JAR needs here (the device runs no Java).
std::string classBytes(const std::string &className)
{
    std::string bytes("\xCA\xFE\xBA\xBE\x00\x00\x00\x2E", 8);
    return bytes + className;
}

// The JAR: META-INF/MANIFEST.MF and the first MIDlet's class.
bool buildJar(const fs::path &path, const std::string &manifest, std::string &jarBytes, std::string &error)
{
    std::string className = "Main";
    if (auto midlet = moss::jams::descriptorAttribute(manifest, "MIDlet-1")) {
        className = midlet->substr(midlet->rfind(',') + 1);
        while (!className.empty() && className.front() == ' ')
            className.erase(0, 1);
    }
    for (char &c : className) {
        if (c == '.') c = '/';
    }
    const std::vector<unsigned char> jar =
        moss::jams::buildJar(manifest, {{className + ".class", classBytes(className)}});
    jarBytes.assign(jar.begin(), jar.end());
    if (jar.empty() || !writeBytes(path, jarBytes)) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

// The test operator: a root (in the device's trust store) and a signer it issued.
struct Operator {
    Credential root;
    Credential signer;
};

bool loadOrMakeOperator(const fs::path &keys, Operator &op)
{
    const fs::path files[4] = {keys / "operator-root.key", keys / "operator-root.pem", keys / "operator-signer.key",
                               keys / "operator-signer.pem"};
    if (readText(files[0], op.root.keyPem) && readText(files[1], op.root.certPem) &&
        readText(files[2], op.signer.keyPem) && readText(files[3], op.signer.certPem)) {
        return true;
    }
    op.root = moss::jams::makeCredential("ELK Test Operator Root", kValidFrom, kValidUntil, nullptr, true);
    op.signer = moss::jams::makeCredential("ELK Test Operator Signer", kValidFrom, kValidUntil, &op.root, false);
    if (op.root.certPem.empty() || op.signer.certPem.empty()) return false;
    fs::create_directories(keys);
    return writeBytes(files[0], op.root.keyPem) && writeBytes(files[1], op.root.certPem) &&
           writeBytes(files[2], op.signer.keyPem) && writeBytes(files[3], op.signer.certPem);
}

bool makeSuite(const fs::path &templates, const std::string &name, const fs::path &out, const Operator *op,
               std::string &error)
{
    std::string text;
    if (!readText(templates / (name + ".mf"), text)) {
        error = "cannot read " + name + ".mf";
        return false;
    }
    const std::string manifest = readTemplate(text).body;
    std::string jar;
    if (!buildJar(out / (name + ".jar"), manifest, jar, error)) return false;

    const fs::path jadTemplate = templates / (name + ".jad.in");
    if (!fs::exists(jadTemplate)) return true;
    if (!readText(jadTemplate, text)) {
        error = "cannot read " + jadTemplate.string();
        return false;
    }
    Template t = readTemplate(text);
    replaceAll(t.body, "@JAR_SIZE_PLUS_ONE@", std::to_string(jar.size() + 1));
    replaceAll(t.body, "@JAR_SIZE@", std::to_string(jar.size()));
    std::string jad = t.body;
    for (const std::string &d : t.directives) {
        if (d != "sign operator" && d != "sign invalid") {
            error = name + ".jad.in: unknown directive \"#!" + d + "\"";
            return false;
        }
        if (!op) {
            error = name + ": signing needs the operator's keys";
            return false;
        }
        // "invalid": a real signature by the same signer, over other bytes than the JAR.
        std::vector<unsigned char> signedBytes(jar.begin(), jar.end());
        if (d == "sign invalid") signedBytes.push_back('!');
        std::string why;
        auto signedJad = moss::jams::signDescriptor(jad, signedBytes, op->signer, {op->root.certPem}, why);
        if (!signedJad) {
            error = name + ": signing failed: " + why;
            return false;
        }
        jad = *signedJad;
    }
    if (!writeBytes(out / (name + ".jad"), jad)) {
        error = "cannot write " + name + ".jad";
        return false;
    }
    return true;
}

int usage()
{
    std::cerr << "usage: midletgen <template folder> <output folder> --keys <folder> [--trust <folder>] "
                 "[--staged <folder>]\n";
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 5) return usage();
    const fs::path templates = argv[1];
    const fs::path out = argv[2];
    fs::path keys, trust, staged;
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--keys") {
            keys = argv[i + 1];
        } else if (option == "--trust") {
            trust = argv[i + 1];
        } else if (option == "--staged") {
            staged = argv[i + 1];
        } else {
            return usage();
        }
    }
    if (keys.empty()) return usage();

    std::vector<std::string> names;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(templates, ec)) {
        if (entry.path().extension() == ".mf") names.push_back(entry.path().stem().string());
    }
    if (ec || names.empty()) {
        std::cerr << "midletgen: no templates in " << templates << "\n";
        return 1;
    }
    Operator op;
    if (!loadOrMakeOperator(keys, op)) {
        std::cerr << "midletgen: cannot make the operator's keys in " << keys << "\n";
        return 1;
    }
    if (!trust.empty()) {
        fs::create_directories(trust / "operator", ec);
        if (!writeBytes(trust / "operator" / "elk-test-operator-root.pem", op.root.certPem)) {
            std::cerr << "midletgen: cannot write the operator root into " << trust << "\n";
            return 1;
        }
    }
    fs::create_directories(out, ec);
    for (const std::string &name : names) {
        std::string error;
        if (!makeSuite(templates, name, out, &op, error)) {
            std::cerr << "midletgen: " << error << "\n";
            return 1;
        }
    }
    if (!staged.empty()) {
        fs::remove_all(staged, ec);
        fs::create_directories(staged, ec);
        for (const std::string &name : names) {
            for (const char *ending : {".jar", ".jad"}) {
                const fs::path made = out / (name + ending);
                if (fs::exists(made)) fs::copy_file(made, staged / made.filename(), ec);
                if (ec) {
                    std::cerr << "midletgen: cannot copy " << made << " into " << staged << ": " << ec.message()
                              << "\n";
                    return 1;
                }
            }
        }
    }
    return 0;
}
