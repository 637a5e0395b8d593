// The methods the class inherits through its parents, and the declarations
// and identifiers of the pass's overrides.
#include "emitter.h"

namespace derovod {

Entry *AncestorMethodList::add(Entry *method) {
    auto [found, added] = byName_.emplace(method->name, method);
    if (!added) return found->second;
    methods_.push_back(method);
    return nullptr;
}

Entry *AncestorMethodList::find(const char *name) const {
    auto found = byName_.find(name);
    return found != byName_.end() ? found->second : nullptr;
}

// Not written yet: the list stays empty.
void buildAncestorMethodList(Pass & /*pass*/) {}

// Not written yet: writes nothing.
void writeOverriddenMethods(HeaderWriter & /*out*/, Pass & /*pass*/) {}

}  // namespace derovod
