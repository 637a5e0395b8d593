// The tree builder's declarations: modules, types, constants and
// interfaces, walked in the order written. Name lookup (scopes.h), constant
// evaluation (constant_evaluator.h), the type resolution (type_resolver.h) and
// the class records (class_records.h) each live apart; this walk ties them
// together.
#include "compiler/frontend/tree_builder.h"

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "compiler/services/builder.h"
#include "compiler/frontend/c_declarations.h"
#include "compiler/frontend/class_records.h"
#include "compiler/frontend/constant_evaluator.h"
#include "compiler/frontend/report.h"
#include "compiler/frontend/scopes.h"
#include "compiler/services/session.h"
#include "compiler/frontend/type_resolver.h"

namespace vekc::front {

using namespace syntax;

namespace {

// Walks a parsed translation unit once, in source order, and turns each declaration into a symbol
// in its scope, a C declaration, and for modules and interfaces an entry in the result. Control
// starts in build(), goes through buildDeclarations() to one build function per kind, and recurses
// for module bodies and for declarations nested in interfaces. The scopes, constant evaluator, C
// declarations, type resolver and class records are shared by the whole walk, so a declaration
// sees only what was declared before it. The walk consumes the tree as it goes, and checks that
// need every class run after it.
class TreeBuilder {
public:
    explicit TreeBuilder(const BuildOptions &options)
        : constants_(scopes_), declarations_(options.baseFiles),
          types_(scopes_, constants_, &declarations_), records_(options, scopes_, types_) {}

    // Good for one call: the tree is left with null pointers where declarations were, and the
    // result is moved out.
    BuildResult build(TranslationUnit &unit) {
        Scope *global = scopes_.global();
        buildDeclarations(unit.declarations, global, nullptr, 0);
        records_.checkMigrations();
        // The kind is tested as well as the name: a class that was only declared forward has no
        // record to hand on, so it counts as missing.
        if (auto found = global->names.find(classObjectClassName);
            found != global->names.end() && found->second->kind == Symbol::Kind::interface) {
            setClassObjectClass(found->second->cls->entry);
        } else {
            // Something absent has no place of its own, so the report names the file of the last
            // declaration visited and leaves the line at 0.
            SourceLocation nowhere;
            nowhere.file = lastFile_;
            reportError(nowhere, diag::class_object_class_missing, {classObjectClassName});
        }
        return std::move(result_);
    }

private:
    // The order of these members matters: they are constructed in it, and the constructor hands
    // earlier ones to later ones (scopes_ to constants_, both to types_, then scopes_ and types_
    // to records_).
    Scopes scopes_;
    ConstantEvaluator constants_;
    CDeclarations declarations_;
    TypeResolver types_;
    ClassRecords records_;
    BuildResult result_;
    // Keyed by the scoped module name and whether the declaration is in the main file, so a module
    // opened in both an included file and the main file has two entries but one scope.
    std::map<std::pair<std::string, bool>, Entry *> moduleEntries_;
    const char *lastFile_ = "";

    // Each declaration is released once its records are built: the records
    // keep what they need, and the tree and the records are not held whole
    // at the same time.
    void buildDeclarations(List<DeclarationPtr> &declarations, Scope *scope, Entry *module,
                           int depth) {
        for (DeclarationPtr &declaration : declarations) {
            // What is left after an early stop is not released here; it goes with the tree.
            if (tooManyErrors()) return;
            buildDeclaration(*declaration, scope, module, depth);
            // The list keeps its length and now holds a null pointer here, so nothing may walk
            // these declarations again.
            declaration.reset();
        }
    }

    void buildDeclaration(Declaration &declaration, Scope *scope, Entry *module, int depth) {
        lastFile_ = declaration.location.file;
        using Kind = Declaration::Kind;
        switch (declaration.kind) {
        case Kind::module:
            buildModule(declaration, scope, module, depth);
            break;
        case Kind::forwardInterface:
            buildForwardInterface(declaration, scope);
            break;
        case Kind::interface:
            buildInterface(declaration, scope, module, depth);
            break;
        case Kind::typedefDecl:
            buildTypedef(declaration, scope);
            break;
        case Kind::structDecl:
        case Kind::exceptionDecl:
        case Kind::unionDecl:
            buildAggregate(declaration, scope);
            break;
        case Kind::enumDecl:
            buildEnum(declaration, scope);
            break;
        case Kind::constDecl:
            buildConst(declaration, scope);
            break;
        case Kind::operation:
        case Kind::attribute:
        case Kind::implementation:
            break;  // only in interfaces (buildInterface)
        }
    }

    void buildForwardInterface(const Declaration &declaration, Scope *scope) {
        // Looks in this scope alone, not in outer ones. Repeating a forward declaration, or
        // writing one after the definition, changes nothing.
        auto found = scope->names.find(declaration.name);
        if (found != scope->names.end() && (found->second->kind == Symbol::Kind::interface ||
                                            found->second->kind == Symbol::Kind::forwardInterface))
            return;
        Symbol *symbol = scopes_.newSymbol(Symbol::Kind::forwardInterface, declaration.name,
                                           declaration.location);
        symbol->type = objectType(Scopes::cName(scope, declaration.name));
        // The parents are not known yet, so the base is given as VEKObject; buildInterface()
        // declares the type again with its first parent.
        declarations_.interfaceType(declaration.location, symbol->type.id, "VEKObject");
        scopes_.declare(scope, symbol);
    }

    void buildTypedef(const Declaration &declaration, Scope *scope) {
        // Resolved once for all declarators. If it fails, the loop still runs, so that each name
        // is declared as failed.
        const TypeInfo *type = types_.resolve(*declaration.type, scope);
        for (const Declarator &declarator : declaration.declarators) {
            std::string bounds;
            const TypeInfo *declared =
                type ? types_.declared(*type, declarator, scope, &bounds) : nullptr;
            Symbol *symbol = scopes_.newSymbol(Symbol::Kind::typeDefinition, declarator.name,
                                               declarator.location);
            if (!declared) {
                // Declared all the same, so that its uses do not
                // report it again as not defined.
                symbol->failed = true;
                scopes_.declare(scope, symbol);
                continue;
            }
            // A typedef keeps the kind, size and alignment of its type.
            symbol->type = *declared;
            // Only the names become the typedef's own; whatever else was copied, the shape
            // included, stays that of the underlying type.
            symbol->type.text = symbol->type.id = Scopes::cName(scope, declarator.name);
            symbol->type.object = false;
            // Takes the type before the declarator was applied, with the bounds apart, because in
            // C the bounds follow the name.
            declarations_.typeDefinition(declaration.location, *type, symbol->type.text, bounds);
            scopes_.declare(scope, symbol);
        }
    }

    void buildEnum(const Declaration &declaration, Scope *scope) {
        Symbol *symbol =
            scopes_.newSymbol(Symbol::Kind::typeDefinition, declaration.name, declaration.location);
        symbol->type.text = symbol->type.id = symbol->type.enumId =
            Scopes::cName(scope, declaration.name);
        symbol->type.kind = typeEnum;
        // Declared before its shape is known; the scope holds the symbol by pointer, so what is
        // filled in below reaches it.
        scopes_.declare(scope, symbol);
        std::vector<std::string> enumerators;
        std::string shape = "enum{";
        for (const std::string &enumerator : declaration.enumerators) {
            enumerators.push_back(Scopes::cName(scope, enumerator));
            // The name was pushed just before, so a size of 1 means the first one and no comma:
            // RED and GREEN give "enum{RED,GREEN}". The shape has the names as written, while the
            // C declaration gets the scoped ones.
            shape += (enumerators.size() == 1 ? "" : ",") + enumerator;
        }
        symbol->type.shape = compositeShape(shape + "}");
        declarations_.enumeration(declaration.location, symbol->type.text, enumerators);
        // A second loop, because each enumerator copies the enum's type and the shape must be in
        // it by then. Values are positions, from 0.
        for (size_t i = 0; i < declaration.enumerators.size(); ++i) {
            Symbol *enumerator =
                scopes_.newSymbol(Symbol::Kind::enumerator, declaration.enumerators[i],
                                  declaration.enumeratorLocations[i]);
            enumerator->value = static_cast<long long>(i);
            enumerator->type = symbol->type;  // which enum a case label or constant names
            // Enumerators go into the scope around the enum, not one of its own, so two enums in
            // the same scope share one set of names.
            scopes_.declare(scope, enumerator);
        }
    }

    void buildConst(const Declaration &declaration, Scope *scope) {
        const TypeInfo *type = types_.resolve(*declaration.type, scope);
        Symbol *symbol =
            scopes_.newSymbol(Symbol::Kind::constant, declaration.name, declaration.location);
        // A constant whose type did not resolve is still declared, marked as failed, and its value
        // is not evaluated.
        symbol->failed = !type;
        if (type) {
            symbol->type = *type;
            ConstantValue constant = constants_.constantOfType(declaration.name, *declaration.type,
                                                               *type, *declaration.value, scope);
            symbol->value = constant.integer;
            symbol->floating = constant.floating;
            declarations_.constant(declaration.location, Scopes::cName(scope, declaration.name),
                                   symbol->value, *declaration.value);
        }
        // Declared after its value is evaluated, so the expression cannot refer to the constant
        // itself.
        scopes_.declare(scope, symbol);
    }

    void buildModule(Declaration &declaration, Scope *scope, Entry *module, int depth) {
        bool clash = false;
        // Three outcomes: a clash skips the module with its whole body, a symbol means the module
        // is being reopened and its scope is added to, and null means it is new.
        Symbol *symbol = scopes_.reusableSymbol(scope, declaration.name, Symbol::Kind::module,
                                                declaration.location, clash);
        if (clash) return;
        if (!symbol) {
            symbol =
                scopes_.newSymbol(Symbol::Kind::module, declaration.name, declaration.location);
            symbol->scope = scopes_.newScope(scope, declaration.name);
            scopes_.declare(scope, symbol);
        }
        // One module entry per module and file kind: the main file's entry
        // holds only the main file's classes.
        std::string scoped = joined(symbol->scope->parts, "::");
        // For scope parts A and B the key holds "A::B" and the entry is named "A_B". The flag is a
        // bit-field, to which the pair's constructor cannot bind a reference, so bool{} makes a
        // copy.
        std::pair<std::string, bool> key{scoped, bool{declaration.location.inMainFile}};
        // A new key starts as a null pointer. The reference stays valid while nested modules add
        // keys, since a std::map does not move its elements.
        Entry *&entry = moduleEntries_[key];
        if (!entry) {
            entry = makeModule(intern(joined(symbol->scope->parts, "_")));
            // Done only when the entry is created, so reopening a module does not list it twice in
            // its parent.
            addMember(module, entry, declaration.location);
        }
        buildDeclarations(declaration.body, symbol->scope, entry, depth + 1);
    }

    // A class or module belongs to its module; at the top level of the main
    // file it is one of the entries emitted.
    void addMember(Entry *module, Entry *member, const SourceLocation &location) {
        // With no module and a location outside the main file, the member is put in neither list,
        // though its symbol can still be looked up.
        if (module) {
            addModuleMember(module, member);
        } else if (location.inMainFile) {
            result_.mainEntries.push_back(member);
        }
    }

    void buildAggregate(const Declaration &declaration, Scope *scope) {
        bool isUnion = declaration.kind == Declaration::Kind::unionDecl;
        // An exception differs from a struct only in its symbol kind; the rest of the function
        // treats the two alike.
        Symbol *symbol = scopes_.newSymbol(declaration.kind == Declaration::Kind::exceptionDecl
                                               ? Symbol::Kind::exception
                                               : Symbol::Kind::typeDefinition,
                                           declaration.name, declaration.location);
        symbol->type.text = symbol->type.id = Scopes::cName(scope, declaration.name);
        symbol->type.kind = isUnion ? typeUnion : typeStruct;
        symbol->type.inByPointer = true;
        const TypeInfo *discriminator = nullptr;
        if (isUnion) {
            // May be null if the type does not resolve; the labels and members are then still
            // checked. A type of the wrong kind is reported below but stays in use, so the walk
            // goes on with it.
            discriminator = types_.resolve(*declaration.type, scope);
            // Case labels are compared as integers: the discriminator is one.
            if (discriminator &&
                (discriminator->kind == typeFloat || discriminator->kind == typeDouble ||
                 discriminator->kind > typeEnum || discriminator->kind == typeAny ||
                 discriminator->kind == typeObject)) {
                reportError(declaration.type->location, diag::bad_discriminator_type,
                            {declaration.name});
            }
        }
        // This and `fields` grow together, one element for each declarator whose type resolved.
        std::vector<TypeInfo> members;
        std::vector<std::string> fields;  // the members' C declarations
        // Spells out the structure without member names. With D, S and T for the shapes of the
        // types, a union with cases 1 and 2 on one member and a default on another gives
        // "union(D){case 1 2:S;default:T;}".
        std::string shape =
            isUnion ? "union(" + (discriminator ? discriminator->shape : "") + "){" : "struct{";
        std::map<std::string, SourceLocation, std::less<>> memberNames;
        // Keyed by value, so two labels spelled differently, such as a constant's name and its
        // number, count as the same label.
        std::map<long long, SourceLocation> labels;
        std::optional<SourceLocation> defaultLabel;
        for (const Member &member : declaration.members) {
            if (member.isDefaultCase) {
                if (defaultLabel) {
                    reportError(member.location, diag::case_label_twice,
                                {"default", declaration.name, where(*defaultLabel)},
                                {noteAt(*defaultLabel, diag::note_first_label, {"default"})});
                } else {
                    defaultLabel = member.location;
                }
            }
            if (isUnion) shape += member.isDefaultCase ? "default" : "case";
            for (const ExpressionPtr &label : member.caseLabels) {
                // Without a discriminator type the label is evaluated on its own, so repeated
                // labels are still found.
                auto value = discriminator ? constants_.valueOfType(*declaration.type,
                                                                    *discriminator, *label, scope)
                                           : constants_.evaluate(*label, scope);
                // A label without a value is left out of the shape and the duplicate check; its
                // member is still built.
                if (!value) continue;
                shape += " " + std::to_string(*value);
                auto [position, added] = labels.emplace(*value, label->location);
                if (!added) {
                    // A label written as a name is reported by that name, any other by its value:
                    // 0x10 appears as 16.
                    std::string text = label->kind == Expression::Kind::name
                                           ? label->name.text()
                                           : std::to_string(*value);
                    reportError(label->location, diag::case_label_twice,
                                {text, declaration.name, where(position->second)},
                                {noteAt(position->second, diag::note_first_label, {text})});
                }
            }
            const TypeInfo *type = types_.resolve(*member.type, scope);
            for (const Declarator &declarator : member.declarators) {
                // emplace() keeps the first location when the name is there already, so a third
                // use is also reported against the first. The repeated member is still added
                // below.
                auto [position, added] = memberNames.emplace(declarator.name, declarator.location);
                if (!added) {
                    reportError(
                        declarator.location, diag::member_twice,
                        {declarator.name, declaration.name, where(position->second)},
                        {noteAt(position->second, diag::note_first_defined, {declarator.name})});
                }
                // Tested only after the name check, so repeated names are found even when the
                // member's type is unknown.
                if (!type) continue;
                std::string bounds;
                if (const TypeInfo *declared = types_.declared(*type, declarator, scope, &bounds)) {
                    members.push_back(*declared);
                    fields.push_back(plainDeclaration(*type, declarator.name, bounds));
                    shape += (isUnion ? ":" : "") + declared->shape + ";";
                }
            }
        }
        // Needs the complete member list, so it follows the loop. Members that failed to resolve
        // are not in it.
        layout(symbol->type, members, isUnion, discriminator);
        symbol->type.shape = compositeShape(shape + "}");
        // The discriminator is null for structs and exceptions. A union whose discriminator did
        // not resolve passes "long" in its place, so it is still declared as a union.
        declarations_.aggregate(
            declaration.location, symbol->type.text,
            isUnion ? (discriminator ? discriminator : &types_.basic("long")) : nullptr, fields);
        // Declared last, so a member naming the aggregate's own type does not find it.
        scopes_.declare(scope, symbol);
    }

    // Parents in order; each must be a defined interface, named once.
    void resolveParents(ClassInfo &info, const Declaration &declaration, Scope *scope) {
        for (const ScopedName &parentName : declaration.parents) {
            Symbol *parent = scopes_.resolve(parentName, scope);
            bool usable = parent && parent->kind == Symbol::Kind::interface;
            // The class then lacks what that parent gives it: checks of
            // inherited names stay silent.
            info.parentFailed |= !usable;
            // No report is made here for a name that resolves to nothing; the class is only marked
            // as having a failed parent.
            if (!parent) continue;
            if (parent->kind == Symbol::Kind::forwardInterface) {
                reportError(
                    parentName.location, diag::interface_not_defined, {parentName.text()},
                    {noteAt(parent->location, diag::note_declared_here, {parentName.text()})});
                continue;
            }
            if (parent->kind != Symbol::Kind::interface) {
                reportError(parentName.location, diag::not_an_interface, {parentName.text()});
                continue;
            }
            bool repeated = false;
            // Compares classes, not spellings, so B and M::B are a repeat if they name one
            // interface. A repeat does not set parentFailed, as the class lacks nothing by it.
            for (ClassInfo *existing : info.parents) repeated |= existing == parent->cls;
            if (repeated) {
                reportError(parentName.location, diag::parent_listed_twice,
                            {parentName.text(), declaration.name});
                continue;
            }
            // A failure further up is passed down, so a class whose grandparent is missing is
            // marked too.
            info.parentFailed |= parent->cls->parentFailed;
            info.parents.push_back(parent->cls);
            // Kept in step with `parents`, one reference for each parent accepted; its second half
            // starts as null.
            info.parentReferences.emplace_back(parentName.text(), nullptr);
        }
    }

    void buildInterface(Declaration &declaration, Scope *scope, Entry *module, int depth) {
        bool clash = false;
        // Asks for an earlier forward declaration to complete. On a clash the interface is skipped
        // with its whole body.
        Symbol *symbol = scopes_.reusableSymbol(
            scope, declaration.name, Symbol::Kind::forwardInterface, declaration.location, clash);
        if (clash) return;

        ClassInfo &info = records_.newClass();
        // Comes before the symbol is declared or turned into a defined interface. An interface
        // that lists itself as a parent is therefore either not found under that name or still
        // only forward, and cannot become its own ancestor.
        resolveParents(info, declaration, scope);
        if (!symbol) {
            symbol =
                scopes_.newSymbol(Symbol::Kind::interface, declaration.name, declaration.location);
            scopes_.declare(scope, symbol);
        }
        // A forward symbol is changed in place, so whatever already points to it now sees the
        // defined interface, at the location of its definition.
        symbol->kind = Symbol::Kind::interface;
        symbol->location = declaration.location;
        symbol->type = objectType(Scopes::cName(scope, declaration.name));
        // Only the first parent is passed on as the base of the C type; an interface without
        // usable parents gets VEKObject.
        declarations_.interfaceType(declaration.location, symbol->type.id,
                                    info.parents.empty() ? "VEKObject"
                                                         : info.parents[0]->entry->name);
        symbol->scope = scopes_.newScope(scope, declaration.name);
        // Done before the body is walked, so that the members can use names the parents declare.
        for (const ClassInfo *parent : info.parents) scopes_.inherit(symbol->scope, parent->scope);
        // The symbol, class and scope are linked before the record is made and the members are
        // built, so both can work from `info` and a member can name its own interface.
        symbol->cls = &info;
        info.symbol = symbol;
        info.scope = symbol->scope;

        Entry *cls = records_.makeRecord(info, declaration.location.file);
        addMember(module, cls, declaration.location);

        // Has to run before the loop, which leaves null pointers where the operations and
        // attributes were.
        const Declaration *implementation = records_.readImplementationMarks(info, declaration);
        for (DeclarationPtr &member : declaration.body) {
            // Leaves the class unfinished: neither its implementation section nor finishClass() is
            // reached.
            if (tooManyErrors()) return;
            switch (member->kind) {
            case Declaration::Kind::operation:
                records_.buildOperation(info, *member);
                member.reset();
                break;
            case Declaration::Kind::attribute:
                records_.buildAttribute(info, *member);
                member.reset();
                break;
            case Declaration::Kind::implementation:
                // Not released, unlike an operation or attribute: the section is read after the
                // loop, once all members are built.
                break;
            default:
                // Types, constants and the like go into the interface's scope. An interface is no
                // module entry, so null is passed: an interface nested here in the main file would
                // be added to the main entries directly.
                buildDeclaration(*member, info.scope, nullptr, depth + 1);
                break;
            }
        }
        if (implementation) records_.buildImplementation(info, *implementation);
        records_.finishClass(info);
    }
};

}  // namespace

// Uses up `unit`: its declarations are released during the walk, so the caller must not read them
// afterwards. Each call has a builder of its own, so no symbols carry over between units through
// it.
BuildResult buildTree(TranslationUnit &unit, const BuildOptions &options) {
    TreeBuilder builder(options);
    return builder.build(unit);
}

}  // namespace vekc::front
