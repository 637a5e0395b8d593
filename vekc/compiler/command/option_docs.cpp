// Writes the manual page and the bash, zsh and fish completions of vekc
// from its option table, at build time:
//
//   vekc_option_docs man|bash|zsh|fish TEMPLATE OUTPUT
//
// The template's line "@OPTIONS@" becomes the options in the form of the
// output ("@ENVIRONMENT@" the environment variables of the manual page,
// "@VERSION@" anywhere the version); the rest is copied as it is.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/command/option_table.h"

#ifndef VEKC_VERSION
#define VEKC_VERSION "0.1.0"
#endif

namespace {

using namespace vekc::command;

// Puts the short spelling first. The second character tells a long name: "--help" with the alias
// "-h" gives "-h", "--help", while "-M" with the alias "-MF" keeps the table's order.
std::vector<const char *> namesOf(const OptionSpec &option) {
    std::vector<const char *> names;
    if (option.alias && option.name[1] == '-') names.push_back(option.alias);
    names.push_back(option.name);
    if (option.alias && option.name[1] != '-') names.push_back(option.alias);
    return names;
}

// The search resumes after the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty: it would match at every position and the loop would
// not end.
std::string replaceAll(std::string text, const std::string &from, const std::string &to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// ---- The manual page ----

std::string roff(const std::string &text) {
    // Backslashes go first; otherwise the one put before each hyphen would itself become "\e". The
    // escaped hyphen prints as a plain minus sign, which can be copied into a shell.
    return replaceAll(replaceAll(text, "\\", "\\e"), "-", "\\-");
}

// \fB, \fI and \fR switch to bold, italic and roman. What the user types literally is bold and the
// placeholder italic, so --error-limit gives "\fB\-\-error\-limit=\fR\fIN\fR".
std::string manSynopsis(const OptionSpec &option, const char *name) {
    std::string bold = "\\fB" + roff(name);
    // `argument` is null for an option without one, and a string must not be built from null.
    std::string argument = option.argument ? "\\fI" + roff(option.argument) + "\\fR" : "";
    switch (option.form) {
    case ArgumentForm::none:
        return bold + "\\fR";
    case ArgumentForm::separate:
        return bold + "\\fR " + argument;
    case ArgumentForm::equals:
        return bold + "=\\fR" + argument;
    case ArgumentForm::optional:
        return bold + "\\fR[=" + argument + "]";
    case ArgumentForm::suffix:
        return bold + "\\fR" + argument;
    }
    return bold;
}

// Help texts are lower-case phrases without a final period, which suits --help; this makes a
// sentence of one for the manual. The cast to unsigned char is needed because toupper is undefined
// for negative values.
std::string sentence(const std::string &text) {
    std::string result = text;
    if (!result.empty())
        result[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(result[0])));
    return result + ".";
}

// Each entry is a .TP request, then the tag line, then the text. The general options come first
// and without a subheading, so they stand directly under whatever precedes the placeholder in the
// template. `details` already holds whole sentences and starts a line of its own, so it must not
// begin with a period or an apostrophe, which roff would read as a request.
std::string manOptions() {
    std::string out;
    for (OptionGroup group : {OptionGroup::general, OptionGroup::reports}) {
        if (group != OptionGroup::general) out += std::string(".SS ") + groupTitle(group) + "\n";
        for (const OptionSpec &option : optionTable()) {
            if (option.group != group) continue;
            out += ".TP\n";
            std::string synopsis;
            for (const char *name : namesOf(option))
                synopsis += (synopsis.empty() ? "" : ", ") + manSynopsis(option, name);
            out += synopsis + "\n" + roff(sentence(option.help));
            if (option.details) out += "\n" + roff(option.details);
            out += "\n";
        }
    }
    return out;
}

std::string manEnvironment() {
    std::string out;
    for (const EnvironmentSpec &variable : environmentTable())
        out +=
            std::string(".TP\n.B ") + variable.name + "\n" + roff(sentence(variable.help)) + "\n";
    return out;
}

// ---- bash ----

// The words bash offers for an option ("--error-limit=" waits for its
// value), and what its argument completes to.
std::string bashOptions() {
    std::string words;
    std::string suffixes;
    std::string cases;
    for (const OptionSpec &option : optionTable()) {
        for (const char *name : namesOf(option)) {
            // An option with an optional argument is offered both ways: "--color" and "--color=".
            std::string word = name;
            if (option.form == ArgumentForm::equals) word += "=";
            if (option.form == ArgumentForm::optional) word += " " + std::string(name) + "=";
            words += (words.empty() ? "" : " ") + word;
        }
        // The argument of a suffix option is part of the same word, so these names go into a list
        // of their own and get no case below.
        if (option.form == ArgumentForm::suffix)
            suffixes += (suffixes.empty() ? "" : " ") + std::string(option.name);
        if (option.form == ArgumentForm::none || option.form == ArgumentForm::suffix) continue;
        std::string kind;
        switch (option.completion) {
        case ValueCompletion::nothing:
            // The option does take an argument, but there is nothing to suggest for it. That
            // differs from an option without a case, for which the function prints nothing.
            kind = "none";
            break;
        case ValueCompletion::files:
            kind = "files";
            break;
        case ValueCompletion::directories:
            kind = "directories";
            break;
        case ValueCompletion::emitters:
            kind = "emitters";
            break;
        case ValueCompletion::suggestions:
        case ValueCompletion::choices:
            // Rows with suggestions or choices must set `values`, as a null pointer cannot be
            // appended.
            kind = std::string("words:") + option.values;
            break;
        }
        std::string patterns;
        for (const char *name : namesOf(option))
            patterns += (patterns.empty() ? "" : "|") + std::string(name);
        // An optional argument is never the next word.
        std::string separate = option.form == ArgumentForm::optional ? "attached" : "any";
        // For -M this writes "-M|-MF) echo 'any files' ;;". The text stands in single quotes, so
        // `values` must not contain one.
        cases += "        " + patterns + ") echo '" + separate + " " + kind + "' ;;\n";
    }
    return "# Generated from vekc's option table.\n_vekc_options='" + words +
           "'\n_vekc_suffix_options='" + suffixes +
           "'\n# What the argument of option $1 is: \"any|attached KIND\" (KIND: none, files,\n"
           "# directories, emitters or words:LIST); nothing for an option without one.\n"
           "_vekc_argument() {\n    case $1 in\n" +
           cases + "    esac\n}\n";
}

// ---- zsh ----

std::string zshQuoted(const std::string &text) {
    // Brackets and colons separate the parts of a zsh option specification, so literal ones need a
    // backslash: "0: no limit" becomes "0\: no limit". The whole specification is later put in
    // single quotes, hence the last step, which closes the quotes, adds an escaped quote and opens
    // them again.
    std::string escaped =
        replaceAll(replaceAll(replaceAll(text, "[", "\\["), "]", "\\]"), ":", "\\:");
    return replaceAll(escaped, "'", "'\\''");
}

// The single space is an action of its own to zsh: an argument is expected, but no matches can be
// offered.
std::string zshAction(const OptionSpec &option) {
    switch (option.completion) {
    case ValueCompletion::nothing:
        return " ";
    case ValueCompletion::files:
        return "_files";
    case ValueCompletion::directories:
        return "_files -/";
    case ValueCompletion::emitters:
        return "_vekc_emitters";
    case ValueCompletion::suggestions:
    case ValueCompletion::choices:
        return std::string("(") + option.values + ")";
    }
    return " ";
}

std::string zshOptions() {
    std::string out = "# Generated from vekc's option table.\n_vekc_option_forms=(\n";
    for (const OptionSpec &option : optionTable()) {
        std::vector<const char *> names = namesOf(option);
        std::string exclusion;
        // A list such as "(-h --help)" before a specification stops zsh from offering one spelling
        // once the other is on the line.
        if (names.size() > 1) {
            exclusion = "(";
            for (const char *name : names)
                exclusion += std::string(exclusion.size() > 1 ? " " : "") + name;
            exclusion += ")";
        }
        for (const char *name : names) {
            // A repeatable option gets "*" in place of the exclusion list, so that it is still
            // offered after its first use.
            std::string form = option.repeatable ? "*" : exclusion;
            form += name;
            bool isLong = name[1] == '-';
            // The mark after the name tells zsh where the argument stands: "=" in the next word or
            // after an equals sign, "+" in the next word or joined to the name, "=-" only after an
            // equals sign, "-" only joined to the name.
            switch (option.form) {
            case ArgumentForm::none:
                break;
            case ArgumentForm::separate:
                form += isLong ? "=" : "+";
                break;
            case ArgumentForm::equals:
                form += "=";
                break;
            case ArgumentForm::optional:
                form += "=-";
                break;
            case ArgumentForm::suffix:
                form += "-";
                break;
            }
            form += "[" + zshQuoted(option.help) + "]";
            if (option.form != ArgumentForm::none) {
                // A double colon marks the argument as optional, so --color ends in "::WHEN:(auto
                // always never)".
                form += std::string(option.form == ArgumentForm::optional ? "::" : ":") +
                        zshQuoted(option.argument) + ":" + zshAction(option);
            }
            out += "    '" + form + "'\n";
        }
    }
    return out + ")\n";
}

// ---- fish ----

std::string fishQuoted(const std::string &text) {
    // Backslashes are doubled first; the other order would double the ones that escape the quotes.
    return "'" + replaceAll(replaceAll(text, "\\", "\\\\"), "'", "\\'") + "'";
}

std::string fishOptions() {
    std::string out = "# Generated from vekc's option table.\n";
    for (const OptionSpec &option : optionTable()) {
        for (const char *name : namesOf(option)) {
            std::string spelling = name;
            std::string line = "complete -c vekc ";
            // fish has three kinds of option: -l for "--stamp", -s for a single letter such as
            // "-w", and -o for several letters after one dash, such as "-Werror".
            if (spelling.rfind("--", 0) == 0)
                line += "-l " + spelling.substr(2);
            else if (spelling.size() == 2)
                line += "-s " + spelling.substr(1);
            else
                line += "-o " + spelling.substr(1);
            // An optional argument is not marked as required, or fish would take the next word for
            // its value.
            if (option.form != ArgumentForm::none && option.form != ArgumentForm::optional)
                line += " -r";
            switch (option.completion) {
            case ValueCompletion::nothing:
                // -f turns file names off for this argument. An option without an argument leaves
                // them on, since an input file may follow it.
                if (option.form != ArgumentForm::none) line += " -f";
                break;
            case ValueCompletion::files:
                line += " -F";
                break;
            case ValueCompletion::directories:
                line += " -f -a '(__fish_complete_directories)'";
                break;
            case ValueCompletion::emitters:
                line += " -f -a '(__vekc_emitters)'";
                break;
            case ValueCompletion::suggestions:
            case ValueCompletion::choices:
                line += std::string(" -f -a ") + fishQuoted(option.values);
                break;
            }
            out += line + " -d " + fishQuoted(option.help) + "\n";
        }
    }
    return out;
}

}  // namespace

// Exits with 2 for a wrong command line and 1 for a file that cannot be read or written. The
// option text is made before the template is opened, so an unknown format is refused without
// touching the output.
int main(int argc, char **argv) {
    if (argc != 4) {
        std::fputs("usage: vekc_option_docs man|bash|zsh|fish TEMPLATE OUTPUT\n", stderr);
        return 2;
    }
    std::string format = argv[1];
    std::string options;
    if (format == "man")
        options = manOptions();
    else if (format == "bash")
        options = bashOptions();
    else if (format == "zsh")
        options = zshOptions();
    else if (format == "fish")
        options = fishOptions();
    else {
        std::fprintf(stderr, "vekc_option_docs: unknown format %s\n", argv[1]);
        return 2;
    }
    std::ifstream input(argv[2]);
    if (!input) {
        std::fprintf(stderr, "vekc_option_docs: cannot read %s\n", argv[2]);
        return 1;
    }
    std::ostringstream text;
    std::string line;
    // getline drops the newline, so a placeholder has to be the entire line, without even a
    // trailing blank. The generated blocks bring their own final newline, and copied lines get
    // theirs back.
    while (std::getline(input, line)) {
        if (line == "@OPTIONS@")
            text << options;
        else if (line == "@ENVIRONMENT@")
            text << manEnvironment();
        else
            text << replaceAll(line, "@VERSION@", VEKC_VERSION) << "\n";
    }
    std::ofstream output(argv[3], std::ios::trunc);
    output << text.str();
    // Closing flushes the stream, so the test below also sees an error that appears only then. A
    // failed open leaves the stream in the failed state too and is reported by the same test.
    output.close();
    if (!output) {
        std::fprintf(stderr, "vekc_option_docs: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
