#pragma once
// A forked child that reports what it does as lines on a pipe, for the kill and full-disk tests whose
// engine runs in a process of its own (so that it can be killed, or its disk filled, without taking the
// test with it). The parent reads the lines with a time limit and collects the child's exit status.

#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace faulttest {

// One line to the parent.
inline void say(int fd, const std::string& line) {
    const std::string text = line + "\n";
    (void)!::write(fd, text.data(), text.size());
}

struct Child {
    pid_t pid = -1;
    int report = -1;  // read end of the child's pipe
};

// The child runs body with the write end of its pipe; should body return, the child ends with status 2.
template <class Body>
Child forkChild(Body body) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        body(fds[1]);
        ::_exit(2);
    }
    ::close(fds[1]);
    return {pid, fds[0]};
}

// The child's next line; none when it ends or says nothing for a minute.
inline std::optional<std::string> nextLine(const Child& child) {
    std::string line;
    for (;;) {
        pollfd p{child.report, POLLIN, 0};
        if (::poll(&p, 1, 60000) <= 0) return std::nullopt;
        char c = 0;
        if (::read(child.report, &c, 1) != 1) return std::nullopt;
        if (c == '\n') return line;
        line += c;
    }
}

// The exit status of a child that ends by itself (-1 when it was killed).
inline int waitFor(Child& child) {
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    ::close(child.report);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The lines only one of two record lists has, a few of each, marked "-" (only in want) and "+".
inline std::string differences(const std::string& got, const std::string& want) {
    auto lines = [](const std::string& text) {
        std::multiset<std::string> out;
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);) out.insert(l);
        return out;
    };
    const auto g = lines(got), w = lines(want);
    std::vector<std::string> missing, extra;
    std::set_difference(w.begin(), w.end(), g.begin(), g.end(), std::back_inserter(missing));
    std::set_difference(g.begin(), g.end(), w.begin(), w.end(), std::back_inserter(extra));
    std::string out;
    for (std::size_t i = 0; i < missing.size() && i < 3; ++i) out += "-" + missing[i] + "\n";
    for (std::size_t i = 0; i < extra.size() && i < 3; ++i) out += "+" + extra[i] + "\n";
    if (!out.empty()) out += std::to_string(missing.size()) + " missing, " + std::to_string(extra.size()) + " extra";
    return out;
}

}  // namespace faulttest
