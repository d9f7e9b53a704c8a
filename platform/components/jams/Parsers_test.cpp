// The text parsers of the manager: descriptors (JAD and manifest), versions, MIDlet entries and the
// behaviour language.
#include "BehaviourScript.h"
#include "Descriptor.h"
#include "Suite.h"

#include <gtest/gtest.h>

#include <random>

using namespace moss::jams;

// Each case parses a JAD on its own. Accepted cases check one attribute's value, and refused cases
// require that no attribute is kept.
TEST(Descriptor, JadLinesByTable) {
    struct Case {
        const char *label;
        std::string text;
        bool ok;
        // A null name means only the verdict is checked.
        const char *name = nullptr; // checked attribute
        const char *value = nullptr;
    };
    const Case cases[] = {
        {"plain", "MIDlet-Name: Demo\nMIDlet-Version: 1.0\n", true, "MIDlet-Name", "Demo"},
        {"CR LF and blanks around the value", "MIDlet-Name:   Demo  \r\nX: y\r\n", true, "MIDlet-Name", "Demo"},
        {"lone CR ends a line", "A: 1\rB: 2", true, "B", "2"},
        {"empty lines are allowed", "\n\nA: 1\n\n", true, "A", "1"},
        {"colon inside the value", "MIDlet-Jar-URL: http://host:80/x.jar\n", true, "MIDlet-Jar-URL",
         "http://host:80/x.jar"},
        {"byte-order mark", "\xEF\xBB\xBFMIDlet-Name: Demo\n", true, "MIDlet-Name", "Demo"},
        {"empty value", "A:\n", true, "A", ""},
        {"UTF-8 value", "MIDlet-Vendor: K\xC3\xB6ln\n", true, "MIDlet-Vendor", "K\xC3\xB6ln"},
        {"missing colon", "MIDlet-Name Demo\n", false},
        {"empty name", ": value\n", false},
        {"blank in the name", "MIDlet Name: Demo\n", false},
        {"duplicate attribute", "A: 1\nA: 2\n", false},
        {"not UTF-8", "MIDlet-Name: \xFF\xFE\n", false},
        {"overlong UTF-8", "MIDlet-Name: \xC0\xAF\n", false},
        {"surrogate in UTF-8", "MIDlet-Name: \xED\xA0\x80\n", false},
        {"NUL byte", std::string("A: b\0c\n", 7), false},
        {"a line of a megabyte", "A: " + std::string(1 << 20, 'x') + "\n", false},
        {"a JAD larger than the bound", std::string(kMaxDescriptorBytes + 1, '\n'), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ParsedDescriptor p = parseDescriptor(c.text, DescriptorKind::Jad);
        EXPECT_EQ(p.ok(), c.ok) << p.error;
        if (c.ok && c.name) {
            EXPECT_EQ(p.attributes.get(c.name), std::optional<std::string>(c.value));
        }
        // A refused descriptor must not keep lines read before the bad one; for example, the
        // duplicate case must not keep A=1.
        if (!c.ok) {
            EXPECT_TRUE(p.attributes.empty());
        }
    }
}

TEST(Descriptor, ManifestContinuationLinesAndSections) {
    // The line "  text" starts with a blank, so it continues the previous value. One blank is
    // dropped and the rest is appended, giving "a long text". The empty line then ends the main
    // section.
    ParsedDescriptor p = parseDescriptor("Manifest-Version: 1.0\r\nMIDlet-Description: a long\r\n  text\r\n"
                                         "\r\nName: Foo.class\r\nSHA1-Digest: xyz\r\n",
                                         DescriptorKind::Manifest);
    ASSERT_TRUE(p.ok()) << p.error;
    EXPECT_EQ(p.attributes.get("MIDlet-Description"), "a long text");
    EXPECT_FALSE(p.attributes.has("Name")); // later sections do not describe the suite
    // A continuation line has nothing to continue when it comes first.
    EXPECT_FALSE(parseDescriptor(" continuation first\n", DescriptorKind::Manifest).ok());
}

// Random damage to valid descriptors: the parser answers, stays within its bounds and never
// hands out a name it would refuse.
TEST(Descriptor, SurvivesMutatedInput) {
    const std::string seeds[] = {"MIDlet-Name: Demo\nMIDlet-Vendor: Unknown\nMIDlet-Version: 1.0\nMIDlet-Jar-URL: "
                                 "Demo.jar\nMIDlet-Jar-Size: 100\n"
                                 "MIDlet-1: Demo, , DemoMidlet\nMIDlet-Push-1: socket://:5000, DemoMidlet, *\n",
                                 "Manifest-Version: 1.0\r\nMIDlet-Name: Demo\r\n continued\r\n\r\nName: x\r\n"};
    // The fixed seed makes every run repeatable, so a failing round can be reproduced.
    std::mt19937 rng(7);
    for (int round = 0; round < 20000; ++round) {
        // Alternates between the JAD-shaped and the manifest-shaped seed.
        std::string text = seeds[round % 2];
        int edits = 1 + static_cast<int>(rng() % 8);
        for (int e = 0; e < edits && !text.empty(); ++e) {
            size_t at = rng() % text.size();
            // Four kinds of damage: overwrite a byte, delete up to 4 bytes, insert a run of up to
            // 3 equal bytes, or copy in a prefix of up to 40 bytes.
            switch (rng() % 4) {
            case 0: text[at] = static_cast<char>(rng()); break;
            case 1: text.erase(at, 1 + rng() % 4); break;
            case 2: text.insert(at, std::string(1 + rng() % 3, static_cast<char>(rng()))); break;
            case 3: text.insert(at, text.substr(0, std::min<size_t>(text.size(), 1 + rng() % 40))); break;
            }
        }
        // Each mutant is parsed as both kinds, and only accepted results are inspected.
        for (auto kind : {DescriptorKind::Jad, DescriptorKind::Manifest}) {
            ParsedDescriptor p = parseDescriptor(text, kind);
            if (!p.ok()) continue;
            for (const auto &[name, value] : p.attributes.all()) {
                ASSERT_FALSE(name.empty());
                ASSERT_EQ(name.find(':'), std::string::npos);
                // Values stay within kMaxLineBytes even after continuation lines are joined.
                ASSERT_LE(value.size(), kMaxLineBytes);
            }
            std::string problem;
            // readSuiteInfo() and checkJad() only have to return on these inputs; their results
            // are ignored.
            readSuiteInfo(p.attributes, &problem);
            checkJad(p.attributes);
        }
    }
}

TEST(Suite, VersionsParseAndCompare) {
    struct Case {
        const char *a, *b;
        int order; // sign of a.compare(b); 2: a does not parse
    };
    // For example, "01.02" equals "1.2" despite leading zeros, and "1.10" ranks above "1.9"
    // because parts compare as numbers.
    const Case cases[] = {{"1.0", "1.0.0", 0}, {"2.0", "1.9.9", 1}, {"1.0.1", "1.0", 1},   {"01.02", "1.2", 0},
                          {"1.10", "1.9", 1},  {"1", "1.0", 2},     {"1.0.0.0", "1.0", 2}, {"1.100", "1.0", 2},
                          {"1.-1", "1.0", 2},  {"a.b", "1.0", 2},   {"", "1.0", 2},        {"1..0", "1.0", 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        auto a = Version::parse(c.a);
        if (c.order == 2) {
            EXPECT_FALSE(a);
            continue;
        }
        ASSERT_TRUE(a);
        // b is dereferenced directly because every right-hand value in the table parses.
        int got = a->compare(*Version::parse(c.b));
        // Reduces compare() to -1, 0 or 1 so only the sign is checked.
        EXPECT_EQ((got > 0) - (got < 0), c.order);
    }
}

// MIDlet-4 is skipped because MIDlet-3 is absent, and the negative JAR size is refused and noted
// as a problem.
TEST(Suite, MidletEntriesAndJarSize) {
    Attributes a;
    a.set("MIDlet-1", "First, /icon.png, com.example.First");
    // The empty middle field is an allowed empty icon.
    a.set("MIDlet-2", "Second,,Second");
    a.set("MIDlet-4", "Not read, , Gap");
    a.set("MIDlet-Jar-Size", "-5");
    std::string problem;
    SuiteInfo s = readSuiteInfo(a, &problem);
    ASSERT_EQ(s.midlets.size(), 2u);
    EXPECT_EQ(s.midlets[0].className, "com.example.First");
    EXPECT_EQ(s.midlets[1].name, "Second");
    EXPECT_FALSE(s.jarSize);
    EXPECT_NE(problem.find("MIDlet-Jar-Size"), std::string::npos);
}

TEST(Behaviour, ScriptsByTable) {
    struct Case {
        const char *text;
        bool ok;
        size_t steps = 0;
    };
    // Empty steps between ";;" and outer blanks are skipped, so the third case yields 3 steps.
    const Case cases[] = {
        {"started", true, 1},
        {"", true, 0},
        {" started ;; wait 10 ; uri elk:1 ", true, 3},
        {"ask javax.microedition.io.Connector.http group=7 resource=http://x/", true, 1},
        {"if interrupted: ask p; if granted,denied: uri elk:passed", true, 2},
        {"if granted:uri elk:x", false}, // the step must follow the colon as a word
        {"alert ams://useralert; await alert; exit", true, 3},
        {"wait", false},
        {"wait -1", false},
        {"wait 3600001", false},
        {"wait 10x", false},
        {"jump 3", false},
        {"uri", false},
        {"uri a b", false},
        {"ask p colour=red", false},
        {"ask p group=x", false},
        {"await nothing", false},
        {"if maybe: started", false},
        {"if granted started", false},
        {"if granted: if denied: started", false},
        {"started extra", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        BehaviourScript s = parseBehaviour(c.text);
        EXPECT_EQ(s.ok(), c.ok) << s.error;
        if (c.ok) {
            EXPECT_EQ(s.steps.size(), c.steps);
        }
    }
    std::string many;
    // kMaxScriptSteps + 1 steps, one more than the limit.
    for (size_t i = 0; i <= kMaxScriptSteps; ++i) many += "started;";
    EXPECT_FALSE(parseBehaviour(many).ok());
    // Blanks one byte over kMaxScriptBytes are refused by size alone.
    EXPECT_FALSE(parseBehaviour(std::string(kMaxScriptBytes + 1, ' ')).ok());
}
