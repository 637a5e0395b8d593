// The run's temporary files and the signals that would otherwise leave them
// behind. Every temporary file is listed here from the moment it exists; a
// handler for the terminating signals unlinks the listed names and lets the
// process die of the signal it received. Only SIGKILL (and a power cut) can
// still leave one behind.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "compiler/services/session.h"

namespace vekc {
namespace {

// The listed names. The list is made before any handler is installed (a
// handler must not allocate: it may interrupt the allocator itself), and it
// is changed only with the signals held, so a handler always sees a
// complete list of complete strings. It lives until the process ends.
std::vector<std::string> *listedNames = nullptr;

std::vector<std::string> &temporaryNames() {
    if (listedNames == nullptr) listedNames = new std::vector<std::string>();
    return *listedNames;
}

constexpr int cleanedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

void removeTemporariesAndDie(int signalNumber) {
    // unlink, signal and raise are async-signal-safe; the list is only read.
    if (listedNames != nullptr) {
        for (const std::string &name : *listedNames) unlink(name.c_str());
    }
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);  // delivered with the default action once the handler returns
}

sigset_t cleanedSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signalNumber : cleanedSignals) sigaddset(&set, signalNumber);
    return set;
}

}  // namespace

SignalsHeld::SignalsHeld() {
    sigset_t set = cleanedSignalSet();
    sigprocmask(SIG_BLOCK, &set, &previous_);
}

SignalsHeld::~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

void removeTemporariesOnSignals() {
    {
        SignalsHeld held;
        temporaryNames();
    }
    for (int signalNumber : cleanedSignals) {
        struct sigaction previous;
        if (sigaction(signalNumber, nullptr, &previous) != 0) continue;
        // A signal the caller chose to ignore (nohup, a shell's background
        // job) stays ignored.
        if (previous.sa_handler == SIG_IGN) continue;
        struct sigaction action = {};
        action.sa_handler = removeTemporariesAndDie;
        action.sa_mask = cleanedSignalSet();
        sigaction(signalNumber, &action, nullptr);
    }
}

int makeTemporaryFile(std::string &pattern) {
    SignalsHeld held;
    // The list's room and the name's copy are made first: once the file
    // exists, listing it allocates nothing that could fail.
    std::vector<std::string> &names = temporaryNames();
    names.reserve(names.size() + 1);
    std::string listed = pattern;
    int descriptor = mkstemp(pattern.data());
    if (descriptor < 0) return -1;
    listed.replace(0, listed.size(), pattern);
    names.push_back(std::move(listed));
    // mkstemp makes the file private; outputs get the usual permissions.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(descriptor, 0666 & ~mask);
    return descriptor;
}

int linkTemporaryFile(const std::string &existing, std::string &pattern) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::size_t placeholders = pattern.size() - pattern.find_last_not_of('X') - 1;
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t state =
        static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(getpid()) << 32);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = pattern;
        for (std::size_t i = candidate.size() - placeholders; i < candidate.size(); ++i) {
            state = state * 6364136223846793005u + 1442695040888963407u;
            candidate[i] = letters[(state >> 33) % (sizeof letters - 1)];
        }
        SignalsHeld held;
        std::vector<std::string> &names = temporaryNames();
        names.reserve(names.size() + 1);
        if (link(existing.c_str(), candidate.c_str()) == 0) {
            pattern.replace(0, pattern.size(), candidate);  // the same length: no allocation
            names.push_back(std::move(candidate));
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

void forgetTemporaryFile(const std::string &path) {
    SignalsHeld held;
    std::vector<std::string> &names = temporaryNames();
    for (auto name = names.begin(); name != names.end(); ++name) {
        if (*name == path) {
            names.erase(name);
            return;
        }
    }
}

void removeTemporaryFile(const std::string &path) {
    SignalsHeld held;
    unlink(path.c_str());
    forgetTemporaryFile(path);
}

}  // namespace vekc
