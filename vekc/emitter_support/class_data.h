// The class data of a pass: the one place that decides which tokens the
// usage header's ClassData structure holds, and so which members the
// implementation header's tables may name.
#pragma once

#include <string>
#include <vector>

#include "vekc_services.h"

namespace emitter_support {

struct ClassDataMember {
    const char *type;  // "vekMToken" or "vekDToken"
    std::string name;
};

// The pass's members after the class object, each name once: one token per
// release-order name of the pass (a method token, or a data token for a
// data item), then the tokens the implementation header's tables also name:
// new methods the release order leaves out (the static, nonstatic and
// procedure tables), inherited methods the class migrates (the migrated
// methods table: migrationSource) and the data its non-internal data table
// lists (isNonInternalData).
std::vector<ClassDataMember> classDataMembers(Entry *cls, int passNumber,
                                              const EntryList &reintroduced);

}  // namespace emitter_support
