/* Case choice and order on their own: one list with a case of every kind (and one of a kind the
 * framework does not know), linked under each kind of run. */
#include "ElkDeviceTest.h"

#include <cstring>

namespace elk_testing {
namespace {

// One run to link: its flags, run type, configuration line and selection, with the names expected
// in list order.
struct LinkCase {
    const char *what;
    int32_t flags;
    int32_t runType;
    const char *cfg;
    std::vector<const char *> selected; /* empty: the whole module */
    std::vector<std::string> order;
};

void PrintTo(const LinkCase &c, std::ostream *os)
{
    *os << c.what;
}

class OrderLinkTest : public ElkDeviceTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(OrderLinkTest, ChoosesAndPutsTheFirstGroupFirst)
{
    ASSERT_NE(bareApplet({}), nullptr); /* the module is loaded: its helper table is set */
    const LinkCase &c = GetParam();
    // Kinds 0 to 13 each have a row in the kind table; 99 is outside it and gets the unknown-kind
    // properties, which no run flag chooses.
    const int32_t kinds[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 99};
    std::vector<ELKTestEntry> entries(sizeof kinds / sizeof kinds[0]);
    for (size_t i = 0; i < entries.size(); ++i) {
        std::memset(&entries[i], 0, sizeof entries[i]);
        entries[i].kind = kinds[i];
        std::snprintf(entries[i].name, sizeof entries[i].name, "k%d", (int)kinds[i]);
        entries[i].next = &entries[0]; /* stale links from an earlier run must not survive */
    }
    ELKTestList list{};
    list.count = (uint16_t)entries.size();
    list.entries = entries.data();
    std::vector<char *> selected;
    for (const char *name : c.selected) {
        selected.push_back(const_cast<char *>(name));
    }
    selected.push_back(nullptr);

    // An empty selection is passed as null, which ELKOrder_Link treats as the whole module, not as
    // nothing.
    ELKOrder_Link(&list, c.flags, c.runType, c.cfg, c.selected.empty() ? nullptr : selected.data());

    std::vector<std::string> order;
    // The size bound stops the walk if the links form a cycle; the extra name then fails the
    // comparison.
    for (ELKTestEntry *e = list.first; e && order.size() <= entries.size(); e = e->next) {
        order.push_back(e->name);
    }
    EXPECT_EQ(order, c.order);
}

const char *const kCfg = "Alpha:k0:k1:k99:";

// Within each group cases keep list order. "interactive" takes the first-group kinds k1, k2, k4,
// k5, k6, k9 to k12, then k8, interactive but not first-group. k5 is always chosen, so it leads
// every automated run and is the whole result when nothing else applies. Under configuration k7
// and k8 are chosen unnamed, named k1 drops out of an automated run and named k99 out of both
// typed runs. Selection puts k3 before k99 whatever order they were named in.
INSTANTIATE_TEST_SUITE_P(
    Order, OrderLinkTest,
    ::testing::Values(
        LinkCase{"interactive",
                 ELK_RUN_INTERACTIVE,
                 ELK_RUNTYPE_ALL,
                 nullptr,
                 {},
                 {"k1", "k2", "k4", "k5", "k6", "k9", "k10", "k11", "k12", "k8"}},
        LinkCase{"automated", ELK_RUN_AUTOMATED, ELK_RUNTYPE_ALL, nullptr, {}, {"k5", "k0", "k3", "k7", "k13"}},
        LinkCase{"no run flag: processing only", 0, ELK_RUNTYPE_ALL, nullptr, {}, {"k5"}},
        LinkCase{"configured, all types",
                 ELK_RUN_CONFIGURED,
                 ELK_RUNTYPE_ALL,
                 kCfg,
                 {},
                 {"k1", "k5", "k0", "k7", "k8", "k99"}},
        LinkCase{"configured, automated type",
                 ELK_RUN_CONFIGURED,
                 ELK_RUNTYPE_AUTOMATED,
                 kCfg,
                 {},
                 {"k5", "k0", "k7", "k8"}},
        LinkCase{"configured, interactive type",
                 ELK_RUN_CONFIGURED,
                 ELK_RUNTYPE_INTERACTIVE,
                 kCfg,
                 {},
                 {"k1", "k5", "k7", "k8"}},
        LinkCase{"configured without a line", ELK_RUN_CONFIGURED, ELK_RUNTYPE_ALL, nullptr, {}, {"k5"}},
        LinkCase{"selected by name", ELK_RUN_SELECTED, ELK_RUNTYPE_ALL, nullptr, {"k99", "k3"}, {"k5", "k3", "k99"}},
        LinkCase{"selected with a star",
                 ELK_RUN_SELECTED,
                 ELK_RUNTYPE_ALL,
                 nullptr,
                 {"*"},
                 {"k1", "k2", "k4", "k5", "k6", "k9", "k10", "k11", "k12", "k0", "k3", "k7", "k8", "k13", "k99"}},
        LinkCase{"selected whole module",
                 ELK_RUN_SELECTED,
                 ELK_RUNTYPE_ALL,
                 nullptr,
                 {},
                 {"k1", "k2", "k4", "k5", "k6", "k9", "k10", "k11", "k12", "k0", "k3", "k7", "k8", "k13", "k99"}},
        LinkCase{"selected adds to automated",
                 ELK_RUN_SELECTED | ELK_RUN_AUTOMATED,
                 ELK_RUNTYPE_ALL,
                 nullptr,
                 {"k6"},
                 {"k5", "k6", "k0", "k3", "k7", "k13"}}));

// With no entries both groups stay empty, so ELKOrder_Link must overwrite the stale first pointer
// with null.
TEST(OrderLinkEmpty, ListWithoutEntriesHasNoFirst)
{
    ELKTestList list{};
    ELKTestEntry stale{};
    list.first = &stale;
    ELKOrder_Link(&list, ELK_RUN_INTERACTIVE | ELK_RUN_AUTOMATED, ELK_RUNTYPE_ALL, nullptr, nullptr);
    EXPECT_EQ(list.first, nullptr);
}

} // namespace
} // namespace elk_testing
