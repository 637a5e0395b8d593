/*
 * The compiler's services and global data as the emitter uses them.
 *
 * An emitter library does not contain these: it resolves them when it is
 * loaded, from whatever implementation of the services the host process
 * provides (ours is libvekc). docs/services.md gives the contract of each.
 *
 * Self-contained: standard headers only.
 */
#ifndef VEKC_COMPILER_INTERFACE_SERVICES_H
#define VEKC_COMPILER_INTERFACE_SERVICES_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "vekc_records.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define VEKT_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#define VEKT_SENTINEL __attribute__((sentinel))
#else
#define VEKT_PRINTF(fmt, args)
#define VEKT_SENTINEL
#endif

#ifdef __cplusplus
#define VEKT_NORETURN [[noreturn]]
#else
#define VEKT_NORETURN _Noreturn
#endif

/* Size of every caller buffer that a text service fills. A text that would
   not fit is reported (diagnostic 229) and the buffer holds the empty string;
   a service never writes past this size. No realistic definition reaches it:
   it holds a prototype with a few identifiers of 100,000 characters. */
#define VEKT_TEXT_BUFFER_SIZE 1048576

/* Sizes of the compiler's character arrays below. */
#define VEKT_PATH_SIZE 4096
#define VEKT_FLAG_BLOCK_SIZE 256

/* The flag of vektg_f set when the check of method names inherited from
   two classes is off: the bit VEKT_NO_CONFLICT_CHECK_BIT of the byte
   VEKT_NO_CONFLICT_CHECK_BYTE. */
#define VEKT_NO_CONFLICT_CHECK_BYTE 160
#define VEKT_NO_CONFLICT_CHECK_BIT 2

/* ---- Global data ---------------------------------------------------------- */

extern int32_t vektmeta;      /* 0 in the class pass, 1 in the metaclass pass */
extern int32_t vektCPP;       /* set to 1 by emit: text services give C++ forms */
extern char *vektclassPrefix; /* default external prefix; null counts as "" */
extern char vektfilePath[VEKT_PATH_SIZE];
extern char vektfileStem[VEKT_PATH_SIZE];
extern Entry *vektvekcls; /* the class-object class */
extern unsigned char vektg_f[VEKT_FLAG_BLOCK_SIZE];

/* ---- Passes and output ---------------------------------------------------- */

FILE *vektopenEmitFile(const char *file, const char *kind);
FILE *vektemitModule(const char *file, Entry *module, const char *kind);
int vektimplicitMeta(Entry *cls);
void vektinitialiseMeta(Entry *cls, Stab *table, int pass, int needsMetaPass);
void vektuninitialiseMeta(Entry *cls);
void vektcreateTypeCodes(Stab *table);
void vektfullComment(FILE *stream, const char *format, ...) VEKT_PRINTF(2, 3);
int vektemitPassthru(FILE *stream, Entry *cls, const char *key, int mode, const char *position);
char *vektincludeOnce(Entry *cls, const char *kind, char *buffer);
void vektgenAttStubs(FILE *stream, Entry *cls, const char *prefix, const char *classPrefix);
void vektdeclareIdlVarargs(FILE *stream, Entry *method);
/* The C declarations of the types, constants and interface types that the
   compilation's IDL files declare (not the base definitions), in
   declaration order, each under an include guard of its own. An extension
   of our compiler: another host may lack it, so an emitter refers to it
   weakly and calls it only where it is defined. */
void vektemitDeclarations(FILE *stream);

/* ---- Text ------------------------------------------------------------------
   Every char *buffer below is caller storage of VEKT_TEXT_BUFFER_SIZE bytes;
   each service returns the buffer. */

char *vektprefixedPrototype(char *buffer, Entry *method, const char *separator, int option,
                            const char *prefix);
char *vektfullPrototype(char *buffer, Entry *method, const char *separator, int option);
char *vektshortArgList(char *buffer, Entry *method, const char *separator, int option,
                       int withImplicit);
char *vektfullTypedef(char *buffer, Entry *cls, Entry *method);
char *vektrmSelf(char *buffer);
const char *vektimplicitArgs(Entry *method);
const char *vektclsname(Entry *cls);
char *vektstringFmt(const char *text);
char *vektsatos(char **parts, const char *separator, char *buffer);
char *vektdbcslowercase(const char *text, char *buffer);
char *vektfindMethodName(const char *declaration, const char *name);

/* ---- Queries -------------------------------------------------------------- */

char *vektgetatt(Entry *entry, const char *name);
char *vektgetAtt(ModifierList *list, const char *name, int option);
int vektgetgatt(const char *name);
int vektnewMethodsCount(Entry *cls, int meta, int option);
int vektprivateMethodsCount(Entry *cls, int meta);
EntryList vektGetReintroducedMethods(Entry *cls);
Entry *vektAncestorClass(Entry *cls, const char *name);
/* The class of the compilation whose C name is name, or null. An extension
   of our compiler, like vektemitDeclarations. */
Entry *vektfindClass(const char *name);
/* The methods visible from a class: its methodList, its reintroduced
   methods (the compiler's own entries of them), then each parent's visible
   methods in declaration order, the first method met of each name standing
   for it; the list the emitters' ancestor walk collects on an acyclic
   class graph. The compiler's storage, valid until the next call; null for
   a null class. An extension of our compiler, like vektemitDeclarations. */
const EntryList *vektvisibleMethods(Entry *cls);
/* The names of the methods vektvisibleMethods lists for the class, index
   for index: each method's own name string (the empty name for a method
   without one). Every name of the records is interned, so two method
   names are the same exactly when they are one pointer, and a caller may
   key them by pointer. The compiler's storage, valid with the class's
   vektvisibleMethods list until either is asked for another class or the
   records change (asking again for the same class gives the same
   storage); null for a null class. An extension of our compiler, like
   vektemitDeclarations. */
const char *const *vektvisibleMethodNames(Entry *cls);
/* The names of the methods of the class's inheritedMethods cells that
   belong to the pass (those carrying "class" when meta is not 0, the
   others when it is 0), in the cells' order: *count of them. The
   compiler's storage, valid until the next call; null, with *count 0, for
   a null class. An extension of our compiler, like vektemitDeclarations. */
const char *const *vektinheritedMethodNames(Entry *cls, int meta, uint32_t *count);
/* The name of the entry's modifier at the index, in the order the
   modifiers were first set, with its value through value (which may be
   null); null past the last one. An extension of our compiler, like
   vektemitDeclarations. */
const char *vektmodifierAt(Entry *entry, uint32_t index, const char **value);
char *vektgetNonRepeatedParent(Entry *parentReference, int index);
Entry *vektnthArg(Entry *method, int index);
int vektisvoid(void *type, const char *text);
int vektreturnsStruct(Entry *method);
int vekttcSize(TypeCode *typeCode, int option);
int vekttcKind(TypeCode *typeCode, int option);
int vekttcAlignment(TypeCode *typeCode, int option);
StringSequence vekttcSeqFromListString(const char *list);

/* ---- Symbol tables -------------------------------------------------------- */

void vektcreateStab(Stab *table, int buckets, int entrySize);
void vektaddEntry(Stab *table, const char *key, const void *entry);
void *vektgetEntry(Stab *table, const char *key);
void *vektstabFirst(Stab *table, int option);
void *vektstabNext(Stab *table, int option);

/* ---- Diagnostics -----------------------------------------------------------
   The inserts are strings ending with a null pointer. */

void vektmrierror(const char *file, int line, int number, ...) VEKT_SENTINEL;
void vektmriwarn(const char *file, int line, int number, ...) VEKT_SENTINEL;
void vektmriinternal(const char *file, int line, int number, ...) VEKT_SENTINEL;
void vektmrifatal(const char *file, int line, int number);
/* A note attached to the report made just before (the earlier declaration
   a conflict meets, say); nothing when that report was not shown. An
   extension of our compiler, like vektemitDeclarations. */
void vektmrinote(const char *file, int line, int number, ...) VEKT_SENTINEL;
VEKT_NORETURN void vektcleanFilesFatal(int status);

/* ---- Memory --------------------------------------------------------------- */

void *vektsmalloc(size_t size, int option);
void vektsmfree(void *pointer, int option);

#ifdef __cplusplus
}
#endif

#endif /* VEKC_COMPILER_INTERFACE_SERVICES_H */
