/*
 * Turns -I, -D, -U and -m options into the lists of a CheckOptions, from single arguments or from
 * the text of an options file with one option per line. The file reader cuts each line into an
 * option and its rest and hands both to the single-option function, so both sources obey the same
 * rules. A refused option adds nothing, and the lines after it are still read.
 */
#include "lsp/check_options.h"

namespace vekc::lsp {

namespace {

std::string_view trimmed(std::string_view text) {
    // Carriage returns count as blanks, so lines ending in \r\n read the same as those ending in
    // \n.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

std::pair<std::string, std::optional<std::string>> nameAndValue(const std::string &text) {
    // Only the first = splits: "A=b=c" gives A with "b=c". "A=" has an empty value, while "A" has
    // none.
    std::size_t equals = text.find('=');
    if (equals == std::string::npos) return {text, std::nullopt};
    return {text.substr(0, equals), text.substr(equals + 1)};
}

}  // namespace

bool addCheckOption(CheckOptions &options, std::string_view option, const std::string *value,
                    bool &consumed, const std::string &directory, std::string &error) {
    // Tells the caller whether the separate value was used: true for "-I" followed by "inc", false
    // for "-Iinc".
    consumed = false;
    if (option.size() < 2 || option[0] != '-' ||
        std::string_view("IDUm").find(option[1]) == std::string_view::npos) {
        error = "unknown option \"" + std::string(option) + "\" (a check takes -I, -D, -U and -m)";
        return false;
    }
    char letter = option[1];
    std::string argument(option.substr(2));
    if (argument.empty()) {
        if (!value || value->empty()) {
            error = "option \"-" + std::string(1, letter) + "\" needs an argument";
            return false;
        }
        argument = *value;
        consumed = true;
    }
    switch (letter) {
    case 'I':
        // The argument is not empty here, so its first character can be read. With directory "/p",
        // "inc" becomes "/p/inc"; an absolute path stays as it is.
        options.includeDirectories.push_back(
            argument[0] == '/' || directory.empty() ? argument : directory + "/" + argument);
        break;
    case 'D': {
        auto [name, macroValue] = nameAndValue(argument);
        options.macros.push_back({name, macroValue, false});
        break;
    }
    case 'U':
        // The whole argument is taken as the name, with no split at =. The true marks an
        // undefinition, and sharing one list with -D keeps their order.
        options.macros.push_back({argument, std::nullopt, true});
        break;
    case 'm':
        options.globalModifiers.push_back(nameAndValue(argument));
        break;
    }
    return true;
}

void addOptionsFileText(CheckOptions &options, std::string_view text, const std::string &directory,
                        std::vector<std::string> &errors) {
    int number = 0;
    // The count rises in the loop header, so blank and comment lines skipped by continue still
    // number correctly. A last line without a newline is read too, and start then passes the end
    // of the text.
    for (std::size_t start = 0; start <= text.size(); ++number) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = trimmed(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#') continue;
        // "-I dir" or "-Idir": the argument is the rest of the line.
        std::size_t blank = line.find_first_of(" \t");
        // Without a blank the position is npos, and substr takes the whole line.
        std::string_view option = line.substr(0, blank);
        std::string rest(blank == std::string_view::npos ? std::string_view()
                                                         : trimmed(line.substr(blank)));
        bool consumed = false;
        std::string error;
        // "-I my dir" passes "my dir" as the value, inner blank included. In "-Iinc more" the
        // option already has its argument, so "more" is left unconsumed and reported, though inc
        // has been added.
        if (!addCheckOption(options, option, rest.empty() ? nullptr : &rest, consumed, directory,
                            error))
            errors.push_back("line " + std::to_string(number + 1) + ": " + error);
        else if (!consumed && !rest.empty())
            errors.push_back("line " + std::to_string(number + 1) + ": \"" + rest +
                             "\" follows an option that takes no more");
    }
}

}  // namespace vekc::lsp
