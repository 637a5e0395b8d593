// The rows of the option table and the --help text written from them.
#include "compiler/command/option_table.h"

#include <array>

#ifndef VEKC_EMITTERDIR_FROM_BINDIR
// The environment table joins this to its neighbours as a string literal, so a build that
// overrides it must define a quoted string. The emitter loading has the same fallback; the two
// must have the same value, or --help and the manual would name a directory that is not the one
// searched.
#define VEKC_EMITTERDIR_FROM_BINDIR "../lib/vekc"
#endif

namespace vekc::command {
namespace {

using enum ArgumentForm;
using enum ValueCompletion;

// The order of the rows within a group is the order in --help and the manual. Fields must keep the
// order in which OptionSpec declares them, as designated initializers require. Each row whose form
// takes an argument sets `argument`, and each one with suggestions or choices sets `values`, a
// list separated by spaces; the writers of help and completions use both without a null test.
// `help` is a phrase without a capital or a final period, because the manual adds them, while
// `details` holds finished sentences.
constexpr OptionSpec rows[] = {
    {.id = OptionId::emitters,
     .name = "-s",
     .argument = "LIST",
     .form = separate,
     .completion = emitters,
     .help = "emitters to run, comma-separated (default: xih)",
     .details =
         "The kind xih is libderovod.so and xh is libxh.so; any other kind K is libK.so, found on the "
         "emitter search path. A kind holds letters, digits, _ and - only; an emitter named twice runs once.",
     .repeatable = true},
    {.id = OptionId::modifier,
     .name = "-m",
     .argument = "NAME[=VALUE]",
     .form = separate,
     .completion = suggestions,
     .values = "notc vekboot noapstubs nordstubs novadefault nodesc ppc passih nothunks pbl csc",
     .help = "set a global modifier (e.g. -m notc, -m csc)",
     .repeatable = true},
    {.id = OptionId::includeDirectory,
     .name = "-I",
     .argument = "DIR",
     .form = separate,
     .completion = directories,
     .help = "add DIR to the include path (searched in order)",
     .repeatable = true},
    {.id = OptionId::define,
     .name = "-D",
     .argument = "NAME[=VALUE]",
     .form = separate,
     .help = "define a preprocessor macro (as 1 without a value)",
     .repeatable = true},
    {.id = OptionId::undefine,
     .name = "-U",
     .argument = "NAME",
     .form = separate,
     .help = "undefine a preprocessor macro",
     .details = "Also the predefined __VEKC__. -D and -U apply in the order given.",
     .repeatable = true},
    {.id = OptionId::outputDirectory,
     .name = "-o",
     .argument = "DIR",
     .form = separate,
     .completion = directories,
     .help =
         "write the outputs into DIR, made when missing (default: .); -o - writes them to standard output",
     .details = "With -o - every message goes to standard error."},
    {.id = OptionId::dependencyFile,
     .name = "-M",
     .alias = "-MF",
     .argument = "FILE",
     .form = separate,
     .completion = files,
     .help = "write a Makefile dependency file",
     .details =
         "A rule per output names every file the compilation read, and each of those files has an empty "
         "rule."},
    {.id = OptionId::dependencyTarget,
     .name = "-MT",
     .argument = "TARGET",
     .form = separate,
     .completion = files,
     .help = "the dependency file's target (repeatable; default: the outputs)",
     .details =
         "The dependency file then has one rule, for the targets given, naming every file read.",
     .repeatable = true},
    {.id = OptionId::stamp,
     .name = "--stamp",
     .argument = "FILE",
     .form = separate,
     .completion = files,
     .help = "touch FILE after every successful run",
     .details =
         "FILE is made when missing, so a Make rule whose target is the stamp settles even when the "
         "headers kept their times."},
    {.id = OptionId::stem,
     .name = "--stem",
     .argument = "NAME",
     .form = separate,
     .help = "the outputs of standard input are NAME.<kind>"},
    {.id = OptionId::maxInputSize,
     .name = "--max-input-size",
     .argument = "SIZE",
     .form = equals,
     .help =
         "refuse an input larger than SIZE bytes, with K, M or G for KiB, MiB or GiB (default 256M; 0: no "
         "limit)",
     .details =
         "The limit holds for every file read, included ones and standard input alike, so that an endless "
         "input (a device, a runaway pipe) ends the run with an error instead of exhausting memory."},
    {.id = OptionId::emitterPath,
     .name = "--emitter-path",
     .argument = "DIR",
     .form = equals,
     .completion = directories,
     .help = "look for emitters in DIR first (repeatable, searched in order)",
     .repeatable = true},
    {.id = OptionId::generatedIdl,
     .name = "--generated-idl",
     .argument = "FILE",
     .form = equals,
     .completion = files,
     .help =
         "the build generates FILE's headers too (repeatable): a parent class declared in a file neither "
         "named so nor an input is an error",
     .details =
         "A usage header includes the usage headers of its class's parents, so each parent's file must "
         "be generated too; the base definitions are the run time's.",
     .repeatable = true},
    {.id = OptionId::listEmitters,
     .name = "--list-emitters",
     .help = "list the emitters that -s can name, with where each was found, and exit"},
    {.id = OptionId::noConflictCheck,
     .name = "--no-conflict-check",
     .help = "do not report a method name inherited from two classes"},
    {.id = OptionId::checkCompatibility,
     .name = "--check-compatibility",
     .argument = "OLD.idl",
     .form = equals,
     .completion = files,
     .help =
         "compare the one input (NEW.idl) with the release OLD.idl and report what breaks its clients; "
         "writes no header",
     .details =
         "Both releases are compiled with the same options, each with its own directory first on the "
         "include path. A change that breaks clients compiled against OLD.idl is an error, one that breaks "
         "only clients compiled again a warning (docs/compatibility.md)."},
    {.id = OptionId::againstGit,
     .name = "--against-git",
     .argument = "REV",
     .form = equals,
     .help = "check the compatibility against the input's own file at git revision REV",
     .details = "The include directories of the input's work tree are taken from REV too."},
    {.id = OptionId::help, .name = "--help", .alias = "-h", .help = "show this help and exit"},
    {.id = OptionId::version, .name = "--version", .help = "show the version and exit"},

    {.id = OptionId::errorLimit,
     .name = "--error-limit",
     .argument = "N",
     .form = equals,
     .group = OptionGroup::reports,
     .help = "stop after N errors (default 20; 0: no limit)"},
    {.id = OptionId::warningsAsErrors,
     .name = "-Werror",
     .group = OptionGroup::reports,
     .help = "treat warnings as errors"},
    {.id = OptionId::noWarnings,
     .name = "-w",
     .group = OptionGroup::reports,
     .help = "report no warnings"},
    {.id = OptionId::noWarning,
     .name = "-Wno-",
     .argument = "N",
     .form = suffix,
     .group = OptionGroup::reports,
     .help = "report no warning numbered N",
     .repeatable = true},
    {.id = OptionId::color,
     .name = "--color",
     .argument = "WHEN",
     .form = optional,
     .completion = choices,
     .values = "auto always never",
     .group = OptionGroup::reports,
     .help =
         "colour the reports: auto (default: on a terminal, unless NO_COLOR is set), always or never"},
    {.id = OptionId::diagnosticsFormat,
     .name = "--diagnostics-format",
     .argument = "FORMAT",
     .form = equals,
     .completion = choices,
     .values = "text json sarif",
     .group = OptionGroup::reports,
     .help = "text (default), json (one object per line) or sarif"},
    {.id = OptionId::noSourceLines,
     .name = "--no-source-lines",
     .group = OptionGroup::reports,
     .help = "do not show the source line and caret under a report"},
};

// Each row is a name and its help text. The order is kept in --help and in the manual.
constexpr EnvironmentSpec environment[] = {
    {"VEKC_INCLUDE", "colon-separated include directories, after the -I ones"},
    {"VEKC_EMITTER_PATH", "colon-separated emitter directories, after the --emitter-path ones"},
    {"VEKC_EMITTER_DIR",
     "the last emitter directory searched (default: " VEKC_EMITTERDIR_FROM_BINDIR
     " from vekc's directory)"},
};

// Appends `text` wrapped at 79 columns, each line indented by `indent`
// spaces but the first, which continues at column `column`.
void appendWrapped(std::string &out, const std::string &text, size_t column, size_t indent) {
    // `column` and `indent` must stay below this width, since the subtraction for `room` is
    // unsigned and would wrap round to a huge number.
    constexpr size_t width = 79;
    size_t start = 0;
    while (start < text.size()) {
        // The room left on the current line: with `column` at 20 it is 59 characters.
        size_t room = width - column;
        size_t end = text.size();
        if (end - start > room) {
            // The search starts one past the last character that fits, because the space found
            // there is not printed. With a room of 59, a line can therefore hold all 59 characters
            // and end exactly at column 79.
            end = text.rfind(' ', start + room);
            // No space after `start` means that the next word is longer than the line. It is then
            // kept whole and overruns the margin up to the following space, instead of being cut.
            if (end == std::string::npos || end <= start) end = text.find(' ', start + room);
            // No space follows either, so the long word is the last one and the rest of the text
            // goes out.
            if (end == std::string::npos) end = text.size();
        }
        out.append(text, start, end - start);
        out += '\n';
        // Skips the space at which the line was broken. After the last line this is one past the
        // size, which ends the loop.
        start = end + 1;
        // Indents only when more text follows, so the output does not end in stray blanks that
        // would shift the next entry.
        if (start < text.size()) out.append(indent, ' ');
        column = indent;
    }
}

// Writes one entry in two columns, with the text starting after 20 characters. The left part is
// indented by two and needs at least one space after it, so up to 17 characters share the line:
// "--no-source-lines" has 17 and gets one space, while "--no-conflict-check" has 19 and puts its
// text on the next line. The newline at the end comes from appendWrapped, which writes none for an
// empty text, so `text` must not be empty.
void appendEntry(std::string &out, const std::string &left, const std::string &text) {
    constexpr size_t column = 20;
    out += "  " + left;
    if (left.size() + 2 < column) {
        out.append(column - 2 - left.size(), ' ');
    } else {
        out += '\n';
        out.append(column, ' ');
    }
    appendWrapped(out, text, column, column);
}

}  // namespace

// The spans view arrays that last as long as the program, so callers may keep them and the
// pointers in their rows. The manual and the completions are made from these same rows, which is
// why a new option needs no text of its own there.
std::span<const OptionSpec> optionTable() { return rows; }
std::span<const EnvironmentSpec> environmentTable() { return environment; }

const char *groupTitle(OptionGroup group) {
    // Every group but the general one gets the second title. A further group needs a title here
    // and a place in the group lists of helpText and manOptions; without that, its options would
    // be left out of both texts.
    return group == OptionGroup::general ? "Options" : "Diagnostics";
}

// The name is passed separately so that an alias can be shown with the same argument. The forms
// give "-I DIR", "--error-limit=N", "--color[=WHEN]" and "-Wno-N"; an option without an argument
// is its bare name.
std::string optionSynopsis(const OptionSpec &option, const char *name) {
    std::string synopsis = name;
    switch (option.form) {
    case ArgumentForm::none:
        break;
    case ArgumentForm::separate:
        synopsis += std::string(" ") + option.argument;
        break;
    case ArgumentForm::equals:
        synopsis += std::string("=") + option.argument;
        break;
    case ArgumentForm::optional:
        synopsis += std::string("[=") + option.argument + "]";
        break;
    case ArgumentForm::suffix:
        synopsis += option.argument;
        break;
    }
    return synopsis;
}

// Goes over the table once per group, so rows of different groups may be mixed in it. Only `help`
// is printed; `details` is left to the manual. The lines written out here are not wrapped by
// appendWrapped and have to be kept short by hand.
std::string helpText() {
    std::string text = "Usage: vekc [options] file.idl ...\n"
                       "Compiles IDL files and writes a header per file for each emitter.\n"
                       "The input - is standard input (it needs -o and, with -o DIR, --stem).\n"
                       "An argument @FILE is replaced by the arguments written in FILE.\n";
    for (OptionGroup group : {OptionGroup::general, OptionGroup::reports}) {
        text += std::string("\n") + groupTitle(group) + ":\n";
        for (const OptionSpec &option : rows) {
            if (option.group != group) continue;
            // A short alias of a long name comes first and without the argument, as in "-h,
            // --help". Otherwise both spellings show it, as in "-M FILE, -MF FILE", which at 17
            // characters just fits the left column.
            std::string left =
                option.alias && option.name[1] == '-'
                    ? std::string(option.alias) + ", " + optionSynopsis(option, option.name)
                : option.alias ? optionSynopsis(option, option.name) + ", " +
                                     optionSynopsis(option, option.alias)
                               : optionSynopsis(option, option.name);
            appendEntry(text, left, option.help);
        }
    }
    text += "\nEnvironment:\n";
    // The variables go through the same layout as the options, so both line up at the same column.
    for (const EnvironmentSpec &variable : environment)
        appendEntry(text, variable.name, variable.help);
    // Callers and scripts rely on these numbers, and the 2 is what usageError returns; a changed
    // status has to be changed here as well.
    text += "\nExit status: 0 success, 1 errors in an input (or a release that breaks\n"
            "clients), 2 usage error, 3 a release to compare that does not compile.\n";
    return text;
}

}  // namespace vekc::command
