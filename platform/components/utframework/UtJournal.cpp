/*
 * Keeps one journal per platform in a process-wide map keyed by the platform's address; of() makes
 * it on first use and forget() drops it. add appends a record and hands the stored copy to
 * onRecord when one is set.
 */
#include "UtJournal.h"

#include <map>
#include <memory>

namespace moss::ut {

namespace {
std::map<const Platform *, std::unique_ptr<UtJournal>> &journals() {
    static std::map<const Platform *, std::unique_ptr<UtJournal>> all;
    return all;
}
} // namespace

UtJournal &UtJournal::of(const Platform &platform) {
    auto &slot = journals()[&platform];
    if (!slot) slot = std::make_unique<UtJournal>();
    return *slot;
}

void UtJournal::forget(const Platform &platform) { journals().erase(&platform); }

void UtJournal::beginRun() {
    suiteName.clear();
    records.clear();
    picturesWritten.clear();
    started = true;
    finished = false;
}

void UtJournal::add(UtRecord record) {
    records.push_back(std::move(record));
    if (onRecord) onRecord(records.back());
}

} // namespace moss::ut
