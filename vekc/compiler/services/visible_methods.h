// The methods visible from the classes asked last (vektvisibleMethods),
// kept so that the next class of a chain builds its list from its
// parent's instead of walking every ancestor again; and the names of the
// methods they inherit (vektinheritedMethodNames), kept for the same
// reason.
#pragma once

#ifndef VEKC_SERVICES_OWN_HEADERS
#error "compiler/services/visible_methods.h is private to libvekc"
#endif

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "vekc_records.h"

namespace vekc::internal {

struct VisibleMethodLists {
    struct List {
        const Entry *cls;
        std::vector<Entry *> methods;
        // Each method's name beside it (the key of nameKey), so that a
        // child's list is made without reading its parents' entries.
        std::vector<const char *> names;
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

// The names of a class's inheritedMethods cells, those of each pass apart:
// a chain's class lists its parent's new methods, then shares its parent's
// cells, so its names are the few it reads and the parent's kept names.
// The names are copied one after the other into one text, so that a walk
// of them reads memory in order instead of one line per entry.
struct InheritedMethodNames {
    struct List {
        const Entry *cls = nullptr;
        const EntryCell *firstCell = nullptr;
        std::string text;  // the names, each ended by a NUL
        static constexpr std::size_t noName = SIZE_MAX;
        // Of the class's own cells, into text, or noName: the class pass's,
        // the metaclass pass's.
        std::vector<std::size_t> offsets[2];
        std::vector<const char *> names[2];  // over text
        std::size_t lastUse = 0;
    };
    // What the lists were made from; a count that moved means they may be
    // stale.
    struct Made {
        std::size_t methods = 0;
        std::size_t inheritedCells = 0;
        std::size_t modifiersSet = 0;
        bool operator==(const Made &) const = default;
    };
    static constexpr std::size_t kept = 4;

    Made made;
    // At most `kept`, which never move: a child's names are its parent's at
    // the same places of its copy of the text. A list given up lends its
    // storage to the next.
    std::vector<List> recent;
    std::size_t uses = 0;
};

}  // namespace vekc::internal
