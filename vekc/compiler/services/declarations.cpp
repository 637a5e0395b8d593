// The C declarations of a compilation's types, which the usage headers
// carry: recorded by the front end, written by vektemitDeclarations.
#include "compiler/services/builder.h"
#include "compiler/services/records_internal.h"

namespace vekc {

void addCDeclaration(std::string_view guard, std::string_view text) {
    internal::Compilation &c = internal::compilation();
    if (!c.cDeclarationGuards.emplace(guard).second) return;
    c.cDeclarations.emplace_back(std::string(guard), std::string(text));
}

}  // namespace vekc

extern "C" void vektemitDeclarations(FILE *stream) {
    for (const auto &[guard, text] : vekc::internal::compilation().cDeclarations)
        std::fprintf(stream, "#ifndef %s\n#define %s\n%s#endif\n", guard.c_str(), guard.c_str(),
                     text.c_str());
}
