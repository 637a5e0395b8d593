// What the sections of the usage header share besides the emitters'
// support library: the class's types in a pass, and the client calls.
#ifndef XH_USAGE_HEADER_H
#define XH_USAGE_HEADER_H

#include <string>

#include "vekc_services.h"

namespace xh {

// The type of the pass's first parent (the class's C++ base), and the
// type of the target in the pass's procedure types.
std::string parentType(Entry *cls, int pass);
const char *rootType(Entry *cls, int pass);

// The client calls of one pass (client_calls.cpp), after the class data:
// <Class>_<method>(obj, ...) and, in C++, the class type whose members
// call them.
std::string clientCalls(Entry *cls, int pass);
// <Class>ClassObject and <Class>New, in the class's last section.
std::string clientCreation(Entry *cls, const std::string &className, bool withMetaclass);

}  // namespace xh

#endif
