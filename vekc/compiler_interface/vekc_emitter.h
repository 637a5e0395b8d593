/*
 * The entry point of an emitter library.
 *
 * vekc loads an emitter of kind K as libK.so from the emitter search path
 * and calls its one exported function, emit, for every top-level class and
 * module of an input: with the input's file name, the entry and the
 * compilation's symbol table. emit opens its output through
 * vektopenEmitFile and returns that stream (null when it wrote nothing).
 * Include this header in the file that defines emit, so that the compiler
 * checks the definition against this prototype:
 *
 *     #include "vekc_emitter.h"
 *
 *     VEKC_EMITTER_EXPORT FILE *emit(const char *file, Entry *entry, Stab *table) { ... }
 *
 * Self-contained: standard headers and the other interface headers only.
 */
#ifndef VEKC_COMPILER_INTERFACE_EMITTER_H
#define VEKC_COMPILER_INTERFACE_EMITTER_H

#include <stdio.h>

#include "vekc_records.h"
#include "vekc_services.h"

#if defined(__GNUC__)
#define VEKC_EMITTER_EXPORT __attribute__((visibility("default")))
#else
#define VEKC_EMITTER_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

VEKC_EMITTER_EXPORT FILE *emit(const char *file, Entry *entry, Stab *table);

#ifdef __cplusplus
}
#endif

#endif
