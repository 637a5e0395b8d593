// The options that decide how a document is checked, as vekc takes them:
// -I DIR, -D NAME[=VALUE], -U NAME and -m NAME[=VALUE], from the server's
// command line or from a ".vekc-lsp" file at the workspace root (one option
// per line; blank lines and lines starting with "#" say nothing).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lsp/analysis.h"

namespace vekc::lsp {

inline constexpr const char *workspaceOptionsFile = ".vekc-lsp";

// Adds one option to `options`. `value` is the option's argument when it
// was given apart ("-I", "dir"); `consumed` says whether it was used. A
// relative include directory is taken from `directory`. Returns false with
// `error` set for an option that is not one of these.
bool addCheckOption(CheckOptions &options, std::string_view option, const std::string *value,
                    bool &consumed, const std::string &directory, std::string &error);

// The options of a ".vekc-lsp" file's text; each line in error is
// described in `errors` ("line 3: ...").
void addOptionsFileText(CheckOptions &options, std::string_view text, const std::string &directory,
                        std::vector<std::string> &errors);

}  // namespace vekc::lsp
