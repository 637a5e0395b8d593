/*
 * Turns the lists of files that each compilation read and wrote into Make rules, and writes them
 * to a file or to standard output. The whole text is built in memory first. A real path is then
 * compared with every prerequisite and target, and only after that is the file replaced, so a
 * refused path leaves its file as it was.
 */
#include "compiler/command/dependency_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "compiler/command/command_support.h"

namespace vekc::command {
namespace {

std::string makeEscaped(const std::string &path) {
    std::string escaped;
    for (char c : path) {
        if (c == ' ' || c == '\t' || c == '#') escaped += '\\';
        if (c == '$') escaped += '$';
        escaped += c;
    }
    return escaped;
}

// `targets` must be escaped already, since it may hold several names; prerequisites are escaped
// here.
std::string ruleText(const std::string &targets, const std::vector<std::string> &prerequisites) {
    std::string text = targets + ":";
    for (const std::string &prerequisite : prerequisites)
        text += " \\\n  " + makeEscaped(prerequisite);
    return text + "\n";
}

}  // namespace

bool writeDependencyFile(const std::string &path, const std::vector<std::string> &namedTargets,
                         const std::vector<Dependencies> &all) {
    std::string text;
    std::vector<std::string> phony;
    // Keeps `phony` free of duplicates and in the order first read, so a file that two inputs
    // include gets one empty rule.
    std::set<std::string> seen;
    for (const Dependencies &dependencies : all) {
        // With named targets this loops over nothing, and the single rule is made below.
        for (const std::string &target :
             namedTargets.empty() ? dependencies.targets : std::vector<std::string>{}) {
            if (target != "-") text += ruleText(makeEscaped(target), dependencies.prerequisites);
        }
        for (const std::string &prerequisite : dependencies.prerequisites) {
            if (seen.insert(prerequisite).second) phony.push_back(prerequisite);
        }
    }
    if (!namedTargets.empty()) {
        std::string targets;
        for (const std::string &target : namedTargets)
            targets += (targets.empty() ? "" : " ") + makeEscaped(target);
        text = ruleText(targets, phony);
    }
    // An empty rule keeps make from failing when a listed file has since been deleted.
    for (const std::string &prerequisite : phony) {
        if (!text.empty()) text += "\n";
        text += makeEscaped(prerequisite) + ":\n";
    }

    if (path == "-") {
        // Buffered output may fail only when flushed, so both results count.
        if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
            std::fflush(stdout) == 0)
            return true;
        printCommandError(vekc::diag::cannot_write_dependency_file, {path, std::strerror(errno)});
        return false;
    }
    // Like a header, the rules never replace a file that the run reads or writes.
    for (const Dependencies &dependencies : all) {
        for (const std::string &prerequisite : dependencies.prerequisites) {
            if (!vekc::isSameFile(path, prerequisite)) continue;
            printCommandError(vekc::diag::dependency_file_is_input, {path, prerequisite});
            return false;
        }
        for (const std::string &target : dependencies.targets) {
            if (target == "-" || !vekc::isSameFile(path, target)) continue;
            printCommandError(vekc::diag::dependency_file_is_output, {path, target});
            return false;
        }
    }
    if (int error = vekc::replaceFileContents(path, text); error != 0) {
        printCommandError(vekc::diag::cannot_write_dependency_file, {path, std::strerror(error)});
        return false;
    }
    return true;
}

}  // namespace vekc::command
