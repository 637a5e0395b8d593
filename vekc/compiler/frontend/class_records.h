// The class records: an interface's class entry with its parents,
// inherited and new methods, attributes, instance data, modifiers and
// release order. Names are resolved through the scopes and types through
// the type resolver; every modifier is kept on the records themselves and
// read back from them.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compiler/frontend/syntax.h"
#include "compiler/frontend/tree_builder.h"
#include "compiler/frontend/type_resolver.h"
#include "compiler/services/interned_map.h"

namespace vekc::front {

class Scopes;
struct Scope;
struct Symbol;

struct AttributeInfo {
    SourceLocation location;
    Entry *getter = nullptr;
    Entry *setter = nullptr;
    Entry *data = nullptr;
};

struct DataInfo {
    std::string name;
    std::string attribute;  // the attribute that made it, or empty
    Entry *entry = nullptr;
    TypeInfo type;
    SourceLocation location;
};

struct ClassInfo {
    Entry *entry = nullptr;
    Symbol *symbol = nullptr;
    Scope *scope = nullptr;
    std::vector<ClassInfo *> parents;
    std::vector<std::pair<std::string, Entry *>> parentReferences;  // written name
    std::vector<Entry *> ownMethods;  // methodList order, then reintroduced ones
    // By interned name: every method name the class claims, where it was
    // claimed and its entry (none for a name the class reintroduces), and
    // the "override" items.
    struct ClaimedName {
        Entry *method = nullptr;
        SourceLocation claimed;
    };
    InternedMap<ClaimedName> methods;
    InternedMap<SourceLocation> overrideLocations;
    // The class's method of the name (new or override), or null.
    Entry *methodNamed(std::string_view name) const {
        const ClaimedName *found = methods.findText(name);
        return found != nullptr ? found->method : nullptr;
    }
    std::set<std::string, std::less<>> reintroduced;     // names
    std::set<std::string, std::less<>> overrideTargets;  // names given "override"
    std::set<std::string, std::less<>> noData;           // attributes given "nodata"
    std::set<std::string, std::less<>> migrated;         // inherited methods it migrates
    // Members whose declaration is in error (reported): checks that name
    // them (release order, modifier targets) stay silent.
    std::set<std::string, std::less<>> failedMembers;
    bool parentFailed = false;  // a parent in error (reported): inherited names are not all known
    // Every ancestor once, with its place in the order the inherited
    // methods are listed (sorted by address, for lookup). A class of one
    // parent keeps only that parent (`onlyParent`): its ancestors are the
    // parent's one place further, and a chain of classes keeps no list
    // as long as itself at every level.
    std::vector<std::pair<const ClassInfo *, uint32_t>> ancestorOrder;
    const ClassInfo *onlyParent = nullptr;
    std::map<std::string, AttributeInfo, std::less<>> attributes;
    std::vector<DataInfo> data;
    std::map<std::string, size_t, std::less<>> dataByName;
};

class ClassRecords {
public:
    ClassRecords(const BuildOptions &options, Scopes &scopes, TypeResolver &types)
        : options_(options), scopes_(scopes), types_(types) {}
    ClassRecords(const ClassRecords &) = delete;
    ClassRecords &operator=(const ClassRecords &) = delete;

    ClassInfo &newClass() { return classes_.emplace_back(); }

    // The class entry of an interface whose symbol, scope and parents are
    // set: its parent references and the methods it inherits.
    Entry *makeRecord(ClassInfo &info, const char *sourceFile);
    // The interface's implementation section (null when it has none); the
    // attributes it marks "nodata" and the names it marks "override".
    const syntax::Declaration *readImplementationMarks(ClassInfo &info,
                                                       const syntax::Declaration &interface);

    void buildOperation(ClassInfo &info, const syntax::Declaration &operation);
    void buildAttribute(ClassInfo &info, const syntax::Declaration &attribute);
    void buildImplementation(ClassInfo &info, const syntax::Declaration &implementation);
    // Descriptors, the metaclass pass and the class's type.
    void finishClass(ClassInfo &info);
    // Once every class is built: each migration names a class that holds
    // the method.
    void checkMigrations();

private:
    void collectInherited(ClassInfo &info);
    Entry *inheritedMethod(const ClassInfo &info, std::string_view name);
    Entry *inheritedMethodNamed(const ClassInfo &info, const char *internedName);
    Entry *firstDefinition(const ClassInfo &info, const std::size_t *last);
    static std::optional<uint32_t> ancestorPlace(const ClassInfo &info, const ClassInfo *ancestor);
    Entry *classObjectMethod(const syntax::ImplementationItem &item, std::string_view name);
    // The name is interned. Its place among the class's names, or null
    // when the name is taken (reported); the place lasts until the class's
    // next name is claimed.
    ClassInfo::ClaimedName *claimMethodName(ClassInfo &info, const char *name,
                                            const SourceLocation &location);
    Entry *newMethod(ClassInfo &info, const char *name, ClassInfo::ClaimedName &claimed,
                     const TypeInfo &returnType, const SourceLocation &location);
    const syntax::Declarator *earlierParameterNamed(const syntax::Declaration &operation,
                                                    std::size_t index);
    const char *parameterText(const TypeInfo &type, const char *name, const std::string &bounds,
                              syntax::ParameterMode mode);
    void setImplicit(Entry *method, bool withContext);
    Entry *newData(ClassInfo &info, const std::string &name, const std::string &declaration,
                   const TypeInfo &type, const SourceLocation &location,
                   const std::string &attribute);
    void classModifier(ClassInfo &info, const syntax::Modifier &modifier);
    void checkDirectInitClasses(ClassInfo &info, const syntax::Modifier &modifier);
    void checkMigration(ClassInfo &info, const SourceLocation &location, const std::string &method,
                        const std::string &value);
    bool holdsMethodToken(const ClassInfo &info, const std::string &method);
    void checkInitializerArguments(ClassInfo &info, Entry *method,
                                   const syntax::ImplementationItem &item);
    // The entry (or attribute) that a target statement names.
    struct ModifierTarget {
        enum class Kind {
            none,  // nothing of the name (reported)
            ownMethod,
            attribute,
            data,
            parent,  // the parent reference
            inheritedMethod,
            classObjectMethod,  // for a "class" override
        };
        Kind kind = Kind::none;
        Entry *entry = nullptr;
        const AttributeInfo *attribute = nullptr;
    };
    void targetModifiers(ClassInfo &info, const syntax::ImplementationItem &item);
    ModifierTarget resolveTarget(const ClassInfo &info, const syntax::ImplementationItem &item,
                                 bool overrides);
    void applyModifiers(ClassInfo &info, const syntax::ImplementationItem &item,
                        const ModifierTarget &target, bool overrides, bool valuesFit);
    void reportOverrideOfOwnMethod(const ClassInfo &info, const syntax::ImplementationItem &item,
                                   const Entry *method);
    void inheritedMethodModifier(ClassInfo &info, const syntax::ImplementationItem &item,
                                 bool valuesFit);
    Entry *overrideMethod(ClassInfo &info, Entry *inherited,
                          const syntax::ImplementationItem &item);
    void buildReleaseOrder(ClassInfo &info, const syntax::ImplementationItem &item,
                           std::vector<size_t> &namedData);
    void buildDataGroups(ClassInfo &info, const std::vector<size_t> &namedData);

    const BuildOptions &options_;
    Scopes &scopes_;
    TypeResolver &types_;
    std::deque<ClassInfo> classes_;
    std::unordered_map<const Entry *, ClassInfo *> classOfEntry_;
    // The migrations met, checked once every class is built.
    struct Migration {
        ClassInfo *info;
        SourceLocation location;
        std::string method;
        std::string source;  // the C name of the class to take it from
    };
    std::vector<Migration> migrations_;
    // Every new method of every class by name, with its class: a name is
    // looked up among the classes that define it, not among all inherited
    // methods.
    struct Definition {
        const ClassInfo *owner;
        Entry *method;
        std::size_t next;  // the name's definition before it, plus one; 0 at the first
    };
    InternedMap<std::size_t> newMethodsByName_;  // the name's last definition, plus one
    std::vector<Definition> definitions_;

    // Kept across operations, so that building one allocates nothing of
    // its own: its resolved parameters, a parameter's declaration text and
    // the names of a long parameter list.
    struct ResolvedParameter {
        const syntax::Parameter *parameter = nullptr;
        const TypeInfo *type = nullptr;
        const TypeInfo *declared = nullptr;  // with the declarator's bounds
        std::string bounds;
    };
    std::vector<ResolvedParameter> parameters_;
    std::string declaration_;
    // The declarations of parameters without bounds (parameterText).
    struct DeclarationKey {
        const void *type;
        const char *name;  // interned
        int passing;       // mode, object, in by pointer
        bool operator==(const DeclarationKey &) const = default;
    };
    struct DeclarationKeyHash {
        std::size_t operator()(const DeclarationKey &key) const {
            return std::hash<const void *>{}(key.type) * 31 +
                   std::hash<const void *>{}(key.name) * 7 + static_cast<std::size_t>(key.passing);
        }
    };
    std::unordered_map<DeclarationKey, const char *, DeclarationKeyHash> declarations_;
    const ImplicitArgumentList *implicitLists_[2] = {};  // without and with a context
    std::unordered_map<std::string_view, const syntax::Declarator *> parameterNames_;
};

}  // namespace vekc::front
