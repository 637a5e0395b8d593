// The methods visible from the classes asked last (vektvisibleMethods),
// kept so that the next class of a chain builds its list from its
// parent's instead of walking every ancestor again.
#pragma once

#ifndef VEKC_SERVICES_OWN_HEADERS
#error "compiler/services/visible_methods.h is private to libvekc"
#endif

#include <cstddef>
#include <deque>
#include <vector>

#include "vekc_records.h"

namespace vekc::internal {

struct VisibleMethodLists {
    struct List {
        const Entry *cls;
        std::vector<Entry *> methods;
        EntryList view;  // over methods
        std::size_t lastUse;
    };
    // What the lists were made from: the methods, the parents and the
    // reintroduced methods the compilation had then. Records are only ever
    // added, so a count that moved means the lists may be stale.
    struct Made {
        std::size_t methods = 0;
        std::size_t parentsGeneration = 0;
        std::size_t reintroduced = 0;
        bool operator==(const Made &) const = default;
    };
    // A chain asks for each class after its parent; a lattice asks for a
    // few parents at a time.
    static constexpr std::size_t kept = 8;

    Made made;
    std::deque<List> recent;  // at most `kept`, each with its last use
    std::size_t uses = 0;
};

}  // namespace vekc::internal
