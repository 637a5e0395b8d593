/*
 * The compiler's parse-tree records as the emitter reads them.
 *
 * The records are filled by the compiler's service library and read by the
 * emitter, two separately built libraries, so their layout is an interface:
 * on a 32-bit little-endian target every field sits at the offset noted beside
 * it. On a 64-bit target the same word order holds with pointer-sized words.
 * Words marked "compiler" belong to the compiler; the emitter never reads them.
 *
 * Self-contained: standard headers only.
 */
#ifndef VEKC_COMPILER_INTERFACE_RECORDS_H
#define VEKC_COMPILER_INTERFACE_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Entry Entry;
typedef struct EntryCell EntryCell;
typedef struct OrderCell OrderCell;

/* Opaque to the emitter: read only through the compiler's services. */
typedef struct ModifierList ModifierList;
typedef struct TypeCode TypeCode;

/* Entry kinds (the byte at offset 4). */
enum EntryKind {
    kindClass = 10,
    kindModule = 26,
    kindNewMethod = 28,
    kindOverrideMethod = 31,
    /* The emitter never tests the kinds below; their codes are the compiler's. */
    kindData = 40,
    kindArgument = 41,
    kindParentReference = 42
};

/* Type kinds: the kind of a type code (vekttcKind). The compiler gives
   every type one; the emitter tests float, double, struct, union, string,
   sequence and array. */
enum TypeKind {
    typeVoid = 0,
    typeShort = 1,
    typeLong = 2,
    typeLongLong = 3,
    typeUnsignedShort = 4,
    typeUnsignedLong = 5,
    typeUnsignedLongLong = 6,
    typeFloat = 7,
    typeDouble = 8,
    typeBoolean = 9,
    typeChar = 10,
    typeOctet = 11,
    typeAny = 12,
    typeObject = 13,
    typeEnum = 14,
    typePointer = 15,
    typeStruct = 16,
    typeUnion = 17,
    typeTypedef = 18,
    typeString = 19,
    typeSequence = 20,
    typeArray = 21
};

/* The record a class's relatedClass points to; only its first field is read. */
typedef struct RelatedClassRecord {
    char *name;
} RelatedClassRecord;

/* One node of the parse tree; one layout for every kind. */
struct Entry {
    char *name;                 /*  0 all */
    uint8_t kind;               /*  4 all; the other bytes of the word are not read */
    char **qualifiedName;       /*  8 class, parent reference, metaclass, introducedBy */
    void *compilerWord12;       /* 12 compiler */
    ModifierList *modifierList; /* 16 method, data; an argument: null until it has one */
    TypeCode *typeCode;         /* 20 method (return type), argument */
    int32_t line;               /* 24 method */
    void *compilerWord28;       /* 28 compiler */
    void *compilerWord32;       /* 32 compiler */
    union {                     /* 36 */
        void *fileOrType;       /* the word, whatever the kind */
        char *sourceFile;       /* class: the file that declares it */
        void *returnType;       /* method: the return type handle */
        Entry *parentClass;     /* parent reference: the parent's class entry */
    };
    Entry *metaclass;     /* 40 class */
    void *compilerWord44; /* 44 compiler */
    EntryCell *parents;   /* 48 class */
    union {
        OrderCell *releaseOrder; /* 52 class */
        char *declaration;       /* 52 data, argument */
    };
    char *returnTypeText; /* 56 method */
    union {
        Entry *dataList; /* 60 class */
        struct {
            uint8_t argModeWordLow[2];
            uint8_t argMode; /* 62 argument */
            uint8_t argModeWordHigh;
        };
    };
    union {
        TypeCode *classTypeCode; /* 64 class */
        struct {
            int16_t argCountWordLow;
            int16_t argCount; /* 66 method */
        };
    };
    Entry *argList; /* 68 method */
    union {
        Entry *methodList;       /* 72 class */
        Entry *overriddenMethod; /* 72 method */
    };
    union {
        EntryCell *inheritedMethods; /* 76 class */
        Entry *introducedBy;         /* 76 method */
    };
    void *compilerWord80;             /* 80 compiler */
    Entry *next;                      /* 84 method, data, argument */
    RelatedClassRecord *relatedClass; /* 88 class */
};

/* Cell of the parents and inheritedMethods lists. */
struct EntryCell {
    Entry *entry;    /* 0 */
    EntryCell *next; /* 4 */
};

/* Cell of the release-order list and of the three data-name chains. */
struct OrderCell {
    char *name;                 /*  0 */
    Entry *entry;               /*  4 */
    OrderCell *next;            /*  8 */
    void *compilerWord12;       /* 12 compiler */
    OrderCell *secondDataGroup; /* 16 first cell only */
    OrderCell *firstDataGroup;  /* 20 first cell only */
    OrderCell *thirdDataGroup;  /* 24 first cell only */
};

/* Counted array of entry pointers, passed and returned by value. */
typedef struct EntryList {
    uint32_t capacity; /* 0 */
    uint32_t count;    /* 4 */
    Entry **items;     /* 8 */
} EntryList;

/* The same shape with string items (vekttcSeqFromListString). */
typedef struct StringSequence {
    uint32_t capacity; /* 0 */
    uint32_t count;    /* 4 */
    char **items;      /* 8 */
} StringSequence;

/* An entry of a symbol table made by vektcreateStab. */
typedef struct StabEntry {
    char *name;        /* 0 */
    uint8_t generated; /* 4, in a slot of its own word */
} StabEntry;

/* A symbol table's header. Its layout is the compiler's; the caller only
   provides the storage. */
typedef struct Stab {
    void *compilerWords[8];
} Stab;

#ifdef __cplusplus
}
#endif

#endif /* VEKC_COMPILER_INTERFACE_RECORDS_H */
