// The compatibility rules, class by class. A client compiled against a
// class knows the slot of every method in the class's release order, each
// method's signature and kind, the class's parents (they decide where its
// instance data starts), its public data and its version; a client that is
// compiled again also knows the names the headers give.
#include "compiler/compatibility/compatibility_rules.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>

#include "compiler/frontend/syntax.h"
#include "compiler/services/session.h"

namespace vekc::compat {
namespace {

// Compares the facts of two releases and reports what changed for clients of the old one.
// compareReleases pairs the classes by name and gives each pair to a ClassComparison, whose
// compare method runs the rules in a fixed order. The version rule comes first, because a changed
// major version clears binary_ and report then drops later errors but keeps warnings. The rules
// only queue their findings in pending_; show sorts the queue by place in the new release and
// passes it on. Slots and public data share keptOrder, which tells items that moved from those
// merely shifted.
std::string quoted(const std::string &text) { return "\"" + text + "\""; }

// An empty list reads "none", so a message never has a gap where the names should be.
std::string listed(const std::vector<std::string> &names) {
    if (names.empty()) return "none";
    std::string text;
    for (const std::string &name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// The facts carry the mode as a plain int; it must be a value of ParameterMode for the cast to
// name the right keyword.
const char *modeName(int mode) {
    return front::syntax::parameterModeKeyword(static_cast<front::syntax::ParameterMode>(mode));
}

// Empty text counts as 0, matching orZero. Base 0 lets strtoll accept prefixes, so "0x10" is 16
// and "010" is 8. Trailing characters, as in "1.2", and values out of range give nullopt, which
// callers must treat as not comparable.
std::optional<long long> number(const std::string &text) {
    if (text.empty()) return 0;
    char *end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    long long value = std::strtoll(text.c_str(), &end, 0);
    if (errno != 0 || end == text.c_str() || *end != '\0') return std::nullopt;
    return value;
}

// The indices of a longest strictly increasing subsequence of `values`:
// the items that kept their order; the others moved.
std::vector<bool> keptOrder(const std::vector<size_t> &values) {
    // For {2, 0, 1}, value 0 replaces 2 as the best end of length one, and 1 then extends it to
    // length two. Walking back from index 2 through index 1 gives {false, true, true}: only the
    // first item moved.
    std::vector<size_t> tails;  // index into values of the last item of each length
    std::vector<size_t> previous(values.size(), SIZE_MAX);
    for (size_t i = 0; i < values.size(); ++i) {
        // The values that tails points to are strictly increasing, which the binary search relies
        // on. An equal value replaces the one found and does not extend it, so the sequence stays
        // strict.
        auto place =
            std::lower_bound(tails.begin(), tails.end(), values[i],
                             [&](size_t tail, size_t value) { return values[tail] < value; });
        // Links the item to the end of the next shorter sequence. An item that starts a sequence
        // keeps SIZE_MAX, which stops the walk back below.
        if (place != tails.begin()) previous[i] = *(place - 1);
        if (place == tails.end())
            tails.push_back(i);
        else
            *place = i;
    }
    std::vector<bool> kept(values.size(), false);
    for (size_t i = tails.empty() ? SIZE_MAX : tails.back(); i != SIZE_MAX; i = previous[i])
        kept[i] = true;
    return kept;
}

// Holds references to the facts, so both must outlive the object. One object serves one call of
// compare, since the queue is not emptied after it is shown.
class ClassComparison {
public:
    ClassComparison(const ClassFacts &before, const ClassFacts &after)
        : old_(before), new_(after) {}

    void compare() {
        std::string oldMajor = modifier(old_, "majorversion"),
                    newMajor = modifier(new_, "majorversion");
        // A new major version is a deliberate break: the run time refuses the
        // old clients, so it is the one break reported for them.
        std::optional<long long> oldNumber = number(oldMajor), newNumber = number(newMajor);
        // Differing text is not enough: "1" and "0x1" are the same version. If either text is not
        // a number, the difference in text counts as a change.
        if (oldMajor != newMajor && !(oldNumber && newNumber && *oldNumber == *newNumber)) {
            breaks(diag::major_version_changed, modifierPlace(new_, "majorversion"),
                   {new_.name, orZero(oldMajor), orZero(newMajor)}, "majorversion",
                   modifierPlace(old_, "majorversion"));
            // Cleared only after the version break is queued, because report would drop that one
            // too.
            binary_ = false;
        }
        if (binary_) {
            parents();
            metaclass();
        }
        // Filled by both passes, the class's own slots in pass 0 and the metaclass's in pass 1, so
        // one minor version check covers new names in either.
        std::vector<std::string> appended;
        for (int pass = 0; pass < 2; ++pass) slots(pass, appended);
        // Only methods present in both releases are compared here; lost names are the business of
        // slots.
        for (const auto &[name, method] : old_.methods)
            if (auto found = new_.methods.find(name); found != new_.methods.end())
                this->method(method, found->second);
        attributes();
        data();
        if (binary_) minorVersion(appended);
        prefixes();
        show();
    }

private:
    // The names end in an underscore to set them apart from the before and after locals, which in
    // most rules hold a part of these facts.
    const ClassFacts &old_;
    const ClassFacts &new_;
    bool binary_ = true;  // false: the binary rules are covered by the major version

    // Keeps everything vekc::report needs, so findings can wait until the whole class has been
    // compared. The place is in the new release, while the note points into the old one.
    struct Pending {
        Severity severity;
        diag::Number number;
        Place at;
        std::vector<std::string> inserts;
        Note note;
    };
    std::vector<Pending> pending_;

    // The reports of a class are made in the order of the rules and shown
    // in the order of the new release's text.
    void report(Severity severity, diag::Number number, const Place &at,
                const std::vector<std::string> &inserts, const std::string &oldName,
                const Place &oldAt) {
        // With a new major version the errors end here, so the rules need not test binary_
        // themselves. Warnings pass, because they concern clients that are compiled again.
        if (severity == Severity::error && !binary_) return;
        pending_.push_back(
            {severity, number, at, inserts,
             Note{{oldAt.file, oldAt.line, oldAt.column}, diag::note_in_old_release, {oldName}}});
    }
    void show() {
        // The sort is stable, so findings at the same place keep the order in which the rules made
        // them.
        std::stable_sort(pending_.begin(), pending_.end(), [](const Pending &a, const Pending &b) {
            return std::tie(a.at.file, a.at.line, a.at.column) <
                   std::tie(b.at.file, b.at.line, b.at.column);
        });
        // The qualified name is needed: the member report hides the session's function and would
        // queue the item again.
        for (const Pending &item : pending_)
            vekc::report(item.severity, item.at.file, item.at.line, item.at.column, item.number,
                         item.inserts, {item.note});
    }
    // For changes that hurt clients already compiled. Being an error, it makes the check end as
    // incompatible.
    void breaks(diag::Number number, const Place &at, const std::vector<std::string> &inserts,
                const std::string &oldName, const Place &oldAt) {
        report(Severity::error, number, at, inserts, oldName, oldAt);
    }
    // For changes that matter only when a client is compiled again. A warning does not alter the
    // exit status and is still shown under a new major version.
    void breaksSource(diag::Number number, const Place &at, const std::vector<std::string> &inserts,
                      const std::string &oldName, const Place &oldAt) {
        report(Severity::warning, number, at, inserts, oldName, oldAt);
    }

    // A missing modifier and one with an empty value both give an empty string; a caller that must
    // tell them apart asks modifiers.count.
    static std::string modifier(const ClassFacts &facts, const char *name) {
        auto found = facts.modifiers.find(name);
        return found != facts.modifiers.end() ? found->second.value : "";
    }
    // Falls back to the class itself, so a finding about a modifier that was added or dropped
    // still has a place in both releases. The reference points into the facts.
    static const Place &modifierPlace(const ClassFacts &facts, const char *name) {
        auto found = facts.modifiers.find(name);
        return found != facts.modifiers.end() ? found->second.place : facts.place;
    }
    // Shows a missing version as the value that number gives it.
    static std::string orZero(const std::string &value) { return value.empty() ? "0" : value; }

    // From parents A, B, C to C, A, D, B is reported as removed and D as added. The parents left
    // over are A, C against C, A, so the order is reported as well. Comparing just the shared
    // names keeps an addition or removal from also counting as a reorder.
    void parents() {
        if (old_.parents == new_.parents) return;
        std::vector<std::string> keptOld, keptNew;
        for (const std::string &parent : old_.parents) {
            if (std::find(new_.parents.begin(), new_.parents.end(), parent) != new_.parents.end()) {
                keptOld.push_back(parent);
            } else {
                breaks(diag::parent_removed, new_.parentsPlace, {new_.name, parent}, parent,
                       old_.parentsPlace);
            }
        }
        for (const std::string &parent : new_.parents) {
            if (std::find(old_.parents.begin(), old_.parents.end(), parent) != old_.parents.end()) {
                keptNew.push_back(parent);
            } else {
                // The added parent has no mention in the old release, so the note names the old
                // class instead.
                breaks(diag::parent_added, new_.parentsPlace, {new_.name, parent}, old_.name,
                       old_.parentsPlace);
            }
        }
        // Both lists hold names found in both releases, so when they differ neither is empty and
        // front() exists.
        if (keptOld != keptNew) {
            breaks(diag::parents_reordered, new_.parentsPlace,
                   {new_.name, listed(keptOld), listed(keptNew)}, keptOld.front(),
                   old_.parentsPlace);
        }
    }

    // An empty name stands for no metaclass, so gaining or losing one is a change like any other
    // and is shown as "none".
    void metaclass() {
        if (old_.metaclass == new_.metaclass) return;
        auto named = [](const std::string &metaclass) {
            return metaclass.empty() ? std::string("none") : metaclass;
        };
        breaks(diag::metaclass_changed, modifierPlace(new_, "metaclass"),
               {new_.name, named(old_.metaclass), named(new_.metaclass)}, "metaclass",
               modifierPlace(old_, "metaclass"));
    }

    // Tells slots to pass over the lost setter of an attribute that became readonly, such as
    // "_set_size" for "size". The attributes method reports that change, and it would otherwise
    // appear twice. Both releases must still have the attribute.
    bool readonlySetter(const std::string &name) const {
        if (!name.starts_with("_set_")) return false;
        auto before = old_.attributes.find(name.substr(5));
        auto after = new_.attributes.find(name.substr(5));
        return before != old_.attributes.end() && after != new_.attributes.end() &&
               !before->second.readonly && after->second.readonly;
    }

    // The release order of one pass. A name that leaves its slot breaks the
    // clients that call it: removed, renamed, moved, or pushed along by a
    // name inserted before it. Names appended after the last are new.
    void slots(int pass, std::vector<std::string> &appended) {
        const std::vector<Slot> &before = old_.slots[pass], &after = new_.slots[pass];
        std::string owner = pass == 0 ? new_.name : "the metaclass of " + new_.name;
        // emplace keeps the first index if a name occurs twice.
        auto indexOf = [](const std::vector<Slot> &slots) {
            std::unordered_map<std::string, size_t> index;
            for (size_t i = 0; i < slots.size(); ++i) index.emplace(slots[i].name, i);
            return index;
        };
        auto oldIndex = indexOf(before), newIndex = indexOf(after);
        // A method that moves between the class and its metaclass changes
        // its kind (reported with the method), not its slot.
        auto oldOther = indexOf(old_.slots[1 - pass]), newOther = indexOf(new_.slots[1 - pass]);
        std::set<std::string> renamedTo;
        for (size_t i = 0; i < before.size(); ++i) {
            const Slot &slot = before[i];
            // A name still found in this order, or in the order of the other pass, has not been
            // lost.
            if (newIndex.count(slot.name) != 0 || newOther.count(slot.name) != 0 ||
                readonlySetter(slot.name))
                continue;
            // Indices start at 0 here, but slots are counted from 1 in the reports.
            std::string number = std::to_string(i + 1);
            // A lost name counts as renamed when its slot now holds a name the old release did not
            // have. From a, b, c to a, x, c, b was renamed to x; from a, b, c to a, c, slot 2
            // holds the known c, so b was removed. The insert comes last in the condition so that
            // a name is recorded only if the other tests passed.
            if (i < after.size() && oldIndex.count(after[i].name) == 0 &&
                oldOther.count(after[i].name) == 0 && renamedTo.insert(after[i].name).second) {
                breaks(diag::method_renamed, after[i].place,
                       {owner, slot.name, number, after[i].name}, slot.name, slot.place);
            } else {
                // A removed method has no line in the new release, so the report points at the
                // release order.
                breaks(diag::method_removed, new_.releaseOrderPlace, {owner, slot.name, number},
                       slot.name, slot.place);
            }
        }
        // The two lists run in parallel: entry k of newPlaces is the new index of the method at
        // commonOld[k].
        std::vector<size_t> commonOld;  // indices into before
        std::vector<size_t> newPlaces;
        for (size_t i = 0; i < before.size(); ++i) {
            if (auto found = newIndex.find(before[i].name); found != newIndex.end()) {
                commonOld.push_back(i);
                newPlaces.push_back(found->second);
            }
        }
        // From a, b, c to c, a, b the new places are 1, 2, 0. The first two are in order, so only
        // c is reported, as moved from slot 3 to slot 1, though a and b have other slots too.
        std::vector<bool> kept = keptOrder(newPlaces);
        for (size_t k = 0; k < commonOld.size(); ++k) {
            if (kept[k]) continue;
            const Slot &slot = before[commonOld[k]];
            breaks(diag::release_order_changed, after[newPlaces[k]].place,
                   {owner, slot.name, std::to_string(commonOld[k] + 1),
                    std::to_string(newPlaces[k] + 1)},
                   slot.name, slot.place);
        }
        // One past the highest new index that holds a shared name, or 0 if there is none. From a,
        // b to a, x, b, y it is 3, so x at index 1 was inserted and y at index 3 was appended.
        size_t lastCommon =
            newPlaces.empty() ? 0 : *std::max_element(newPlaces.begin(), newPlaces.end()) + 1;
        for (size_t j = 0; j < after.size(); ++j) {
            const std::string &name = after[j].name;
            // Names known to the old release in either order, and those already reported as the
            // new name of a renamed method, are not new here.
            if (oldIndex.count(name) != 0 || oldOther.count(name) != 0 ||
                renamedTo.count(name) != 0)
                continue;
            if (j >= lastCommon) {
                // Quoted now because the list goes straight into a message through listed.
                appended.push_back(quoted(name));
                continue;
            }
            // Finds the method that the insertion pushed along. The loop ends inside the vector:
            // index lastCommon - 1 holds a shared name, and j lies before it.
            size_t next = j + 1;
            while (oldIndex.count(after[next].name) == 0) ++next;
            const Slot &pushed = before[oldIndex[after[next].name]];
            breaks(diag::method_inserted, after[j].place,
                   {owner, name, std::to_string(j + 1), pushed.name}, pushed.name, pushed.place);
        }
    }

    // A different shape is a binary break; the same shape under another name only warns. The
    // caller passes the leading inserts, and the new type and then the old one are appended, an
    // order the messages depend on. The argument named what is used only by the warning.
    void typeChange(const TypeFacts &before, const TypeFacts &after, diag::Number binaryNumber,
                    std::vector<std::string> binaryInserts, const std::string &what,
                    const Place &at, const std::string &oldName, const Place &oldAt) {
        if (before.shape != after.shape) {
            // One name for two layouts: the layouts tell them apart.
            bool sameName = before.text == after.text;
            binaryInserts.push_back(sameName ? after.text + " (" + after.shape + ")" : after.text);
            binaryInserts.push_back(sameName ? before.text + " (" + before.shape + ")"
                                             : before.text);
            breaks(binaryNumber, at, binaryInserts, oldName, oldAt);
        } else if (before.text != after.text) {
            breaksSource(diag::type_renamed, at, {what, new_.name, after.text, before.text},
                         oldName, oldAt);
        }
    }

    // Expects the same method from both releases. The checks are independent, so one method can
    // give several reports.
    void method(const MethodFacts &before, const MethodFacts &after) {
        const std::string &name = after.name;
        if (before.kind != after.kind)
            breaks(diag::method_kind_changed, after.place,
                   {name, new_.name, after.kind, before.kind}, name, before.place);
        if (before.callStyle != after.callStyle) {
            auto style = [](const std::string &text) {
                return text.empty() ? std::string("no call modifier") : quoted(text);
            };
            breaks(diag::call_style_changed, after.place,
                   {name, new_.name, style(after.callStyle), style(before.callStyle)}, name,
                   before.place);
        }
        if (before.implicitArguments != after.implicitArguments) {
            breaks(diag::implicit_arguments_changed, after.place,
                   {name, new_.name, after.implicitArguments, before.implicitArguments}, name,
                   before.place);
        }
        // An accessor's types are its attribute's, reported with it.
        bool accessor = !before.attribute.empty() && before.attribute == after.attribute;
        // The exception needs both releases to tie the method to the same attribute. A plain
        // method that became an accessor still has its types compared here.
        if (!accessor) {
            typeChange(before.returnType, after.returnType, diag::return_type_changed,
                       {name, new_.name}, "the return type of method " + quoted(name), after.place,
                       name, before.place);
        }
        if (before.arguments.size() != after.arguments.size()) {
            breaks(diag::argument_count_changed, after.place,
                   {name, new_.name, std::to_string(after.arguments.size()),
                    std::to_string(before.arguments.size())},
                   name, before.place);
            // With different counts, pairing arguments by position would report mismatches that
            // only follow from the missing or added one.
            return;
        }
        // Arguments are paired by position, not by name, so two swapped names of the same type
        // give two rename warnings.
        for (size_t i = 0; i < before.arguments.size(); ++i) {
            const ArgumentFacts &a = before.arguments[i], &b = after.arguments[i];
            // The direction is checked for accessors as well, since the attribute rule compares
            // only the type and the readonly flag.
            if (a.mode != b.mode) {
                breaks(diag::argument_direction_changed, b.place,
                       {b.name, name, new_.name, modeName(b.mode), modeName(a.mode)}, a.name,
                       a.place);
            }
            if (!accessor) {
                typeChange(a.type, b.type, diag::argument_type_changed, {b.name, name, new_.name},
                           "argument " + quoted(b.name) + " of method " + quoted(name), b.place,
                           a.name, a.place);
            }
            if (a.name != b.name) {
                breaksSource(diag::argument_renamed, b.place,
                             {std::to_string(i + 1), name, new_.name, a.name, b.name}, a.name,
                             a.place);
            }
        }
    }

    // Works on attributes found in both releases and passes over one that is gone. Only the step
    // from writable to readonly is a break; an attribute that becomes writable takes nothing from
    // old clients.
    void attributes() {
        for (const auto &[name, before] : old_.attributes) {
            auto found = new_.attributes.find(name);
            if (found == new_.attributes.end()) continue;
            const AttributeFacts &after = found->second;
            if (!before.readonly && after.readonly)
                breaks(diag::attribute_made_readonly, after.place, {name, new_.name, name}, name,
                       before.place);
            typeChange(before.type, after.type, diag::attribute_type_changed, {name, new_.name},
                       "attribute " + quoted(name), after.place, name, before.place);
        }
    }

    // Public instance data: clients reach it by its place among the
    // public data and read it as its type.
    void data() {
        // Places are counted among the visible items alone, so adding or moving a private item
        // between two public ones changes nothing here.
        std::vector<const DataFacts *> before, after;
        for (const DataFacts &item : old_.data)
            if (item.visible) before.push_back(&item);
        for (const DataFacts &item : new_.data)
            if (item.visible) after.push_back(&item);
        std::unordered_map<std::string, size_t> placeAfter;
        for (size_t j = 0; j < after.size(); ++j) placeAfter.emplace(after[j]->name, j);
        // Covers private items too, so that data which lost its visibility can be told from data
        // that is gone.
        std::unordered_map<std::string, const DataFacts *> anyAfter;
        for (const DataFacts &candidate : new_.data) anyAfter.emplace(candidate.name, &candidate);
        std::vector<size_t> commonOld, newPlaces;
        for (size_t i = 0; i < before.size(); ++i) {
            const DataFacts &item = *before[i];
            if (auto found = placeAfter.find(item.name); found != placeAfter.end()) {
                size_t j = found->second;
                commonOld.push_back(i);
                newPlaces.push_back(j);
                // A shared item can be reported for its type here and again for its place below.
                typeChange(item.type, after[j]->type, diag::public_data_changed,
                           {item.name, new_.name}, "public instance data " + quoted(item.name),
                           after[j]->place, item.name, item.place);
                continue;
            }
            auto other = anyAfter.find(item.name);
            const DataFacts *hidden = other != anyAfter.end() ? other->second : nullptr;
            // Hidden data is reported where it now stands; removed data has no place of its own,
            // so the class stands in.
            breaks(diag::public_data_removed, hidden ? hidden->place : new_.place,
                   {item.name, new_.name, hidden ? "no longer public" : "removed"}, item.name,
                   item.place);
        }
        // Uses the same scheme as the release order: only items outside the longest run that kept
        // its order are reported, with places counted from 1.
        std::vector<bool> kept = keptOrder(newPlaces);
        for (size_t k = 0; k < commonOld.size(); ++k) {
            if (kept[k]) continue;
            const DataFacts &item = *before[commonOld[k]];
            breaks(diag::public_data_reordered, after[newPlaces[k]]->place,
                   {item.name, new_.name, std::to_string(commonOld[k] + 1),
                    std::to_string(newPlaces[k] + 1)},
                   item.name, item.place);
        }
    }

    // A client built against the new release must not run against the old
    // library: the run time refuses it only when the minor version rose.
    void minorVersion(const std::vector<std::string> &appended) {
        // Called only while the major version is unchanged, since a minor number has meaning only
        // within one major version.
        std::string before = modifier(old_, "minorversion"), after = modifier(new_, "minorversion");
        std::optional<long long> oldMinor = number(before), newMinor = number(after);
        // Text that is not a number cannot be ordered, so neither rule applies.
        if (!oldMinor || !newMinor) return;
        const Place &at = modifierPlace(new_, "minorversion");
        const Place &oldAt = modifierPlace(old_, "minorversion");
        // A lower number is a break even when nothing was appended. An equal one is a break only
        // with new names: if neither release has the modifier, both count as 0, and one appended
        // method is enough for a report.
        if (*newMinor < *oldMinor) {
            breaks(diag::minor_version_decreased, at, {new_.name, orZero(before), orZero(after)},
                   "minorversion", oldAt);
        } else if (!appended.empty() && *newMinor == *oldMinor) {
            // Without a modifier the report points at the release order, where the new names are,
            // and not at the class as modifierPlace would.
            breaks(diag::minor_version_not_increased,
                   new_.modifiers.count("minorversion") ? at : new_.releaseOrderPlace,
                   {new_.name, listed(appended), orZero(after)},
                   old_.modifiers.count("minorversion") ? "minorversion" : old_.name,
                   old_.modifiers.count("minorversion") ? oldAt : old_.place);
        }
    }

    // These are warnings, so they appear under a new major version as well. The values are
    // compared as text, and a missing prefix equals an empty one.
    void prefixes() {
        for (const char *name : {"functionprefix", "externalprefix", "classprefix"}) {
            std::string before = modifier(old_, name), after = modifier(new_, name);
            if (before == after) continue;
            breaksSource(diag::prefix_changed, modifierPlace(new_, name),
                         {name, new_.name, before, after},
                         old_.modifiers.count(name) ? std::string(name) : old_.name,
                         modifierPlace(old_, name));
        }
    }
};

}  // namespace

// Walks the old release only, so classes that are new in the other one give no report.
void compareReleases(const ReleaseFacts &before, const ReleaseFacts &after) {
    for (const ClassFacts &oldClass : before.classes) {
        // Classes that came in from other files are left out; the check is about the input itself.
        if (!oldClass.inMainFile) continue;
        const ClassFacts *newClass = after.find(oldClass.name);
        if (newClass == nullptr) {
            vekc::report(Severity::error, after.mainFile, 0, 0, diag::class_removed,
                         {oldClass.name},
                         {Note{{oldClass.place.file, oldClass.place.line, oldClass.place.column},
                               diag::note_in_old_release,
                               {oldClass.name}}});
            continue;
        }
        // The temporary lives until the end of this statement, and both classes belong to the
        // caller's facts, so its references hold throughout.
        ClassComparison(oldClass, *newClass).compare();
    }
}

}  // namespace vekc::compat
