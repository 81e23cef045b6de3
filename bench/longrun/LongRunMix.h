#pragma once
// The scripted person of a long run: operations drawn by weight from the session's mix (all, or the
// ones named), a recovery after each, a pause between two, and a count of each kind of outcome; the
// first of each kind of failure prints the screen. Session derives from LongRunMix<Session> and gives
// a static mix(), a recover() and its operations.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "shell/HeadlessDriver.h"

template <class Session>
class LongRunMix {
public:
    struct Operation {
        const char* name;
        int weight;
        void (Session::*run)();
    };

    // The operations the mix draws from (by their names in mix()); all when empty.
    void setEnabled(const std::vector<std::string>& names) {
        enabled_.clear();
        for (const auto& m : Session::mix()) {
            if (names.empty() || std::find(names.begin(), names.end(), m.name) != names.end()) enabled_.push_back(m);
        }
    }

    // One operation of the mix, drawn by weight; its kind is counted.
    void step() {
        int total = 0;
        for (const auto& m : enabled_) total += m.weight;
        int roll = uniform(0, total - 1);
        auto& session = static_cast<Session&>(*this);
        for (const auto& m : enabled_) {
            if ((roll -= m.weight) < 0) {
                (session.*m.run)();
                break;
            }
        }
        session.recover();
        // A person's pause between two operations: timed work runs meanwhile.
        driver_.advanceClock(uniform(2, 20) / 10.0);
    }

    const std::map<std::string, std::int64_t>& counts() const { return counts_; }

protected:
    // program: the name the first failures are printed under.
    LongRunMix(shell::HeadlessDriver& driver, std::uint64_t seed, const char* program)
        : driver_(driver), rng_(seed), program_(program) {}

    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    // Each kind of failure shows the screen once, on the standard error.
    void count(const std::string& what) {
        if (++counts_[what] == 1 && (what.find("failed") != std::string::npos || what.rfind("left open", 0) == 0)) {
            std::fprintf(stderr, "%s: first \"%s\"; the screen:\n%s\n", program_, what.c_str(), driver_.dumpScreen().c_str());
        }
    }

    shell::HeadlessDriver& driver_;
    std::mt19937_64 rng_;

private:
    const char* program_;
    std::map<std::string, std::int64_t> counts_;
    std::vector<Operation> enabled_ = Session::mix();
};
