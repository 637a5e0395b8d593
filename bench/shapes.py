#!/usr/bin/env python3
"""Writes the benchmark's IDL inputs, for vekc and for a peer IDL compiler.

Three shapes:
  wide M      one interface of M operations, each with in, out and inout
              arguments;
  chain D     D interfaces of 20 operations each, each inheriting the previous;
  typedchain D  the chain whose operations take types declared at module
              scope (a struct, a typedef of it and a sequence of it), so that
              every argument's name is looked up through all the ancestors.

The vekc form derives the first interface from VEKObject and gives every
interface its release order; the peer form is plain IDL with the same
interfaces and operations (no base class, no implementation section).

    bench/shapes.py wide 1000 out.idl [--peer]
    bench/shapes.py chain 50 out.idl [--peer]
    bench/shapes.py typedchain 1000 out.idl [--peer]
"""
import argparse
import sys

CHAIN_OPERATIONS = 20

# The operations cycle through a few signatures, so that every argument mode
# and several types appear in every interface.
SIGNATURES = (
    "long {name}(in long a, out double b, inout string c);",
    "void {name}(in string s, inout long n, out long r);",
    "double {name}(in double x, in double y, out long n);",
    "string {name}(inout double v, in long k);",
)

# Signatures over the module-scope types of TYPED_PRELUDE.
TYPED_SIGNATURES = (
    "Point {name}(in Point p, out PointAlias q, inout long n);",
    "void {name}(in Points ps, inout PointAlias q, out Point r);",
    "PointAlias {name}(in Point p, in Points ps);",
    "long {name}(inout Point p, in long k);",
)
TYPED_PRELUDE = (
    "struct Point { long x; long y; };\n"
    "typedef Point PointAlias;\n"
    "typedef sequence<Point> Points;\n"
)


def interface(name, parent, operations, for_peer, signatures=SIGNATURES):
    """One interface's text; `operations` are the operation names."""
    lines = [f"interface {name}" + (f" : {parent}" if parent else "") + " {"]
    for index, operation in enumerate(operations):
        lines.append("  " + signatures[index % len(signatures)].format(name=operation))
    if not for_peer:
        lines.append("  implementation {")
        lines.append("    releaseorder: " + ", ".join(operations) + ";")
        lines.append("  };")
    lines.append("};")
    return "\n".join(lines) + "\n"


def wide(methods, for_peer=False):
    """One interface of `methods` operations."""
    operations = [f"op{i}" for i in range(methods)]
    return interface("Wide", None if for_peer else "VEKObject", operations, for_peer)


def chain(depth, for_peer=False, typed=False):
    """`depth` interfaces, each inheriting the previous, 20 operations each."""
    parts = [TYPED_PRELUDE] if typed else []
    parent = None if for_peer else "VEKObject"
    for level in range(depth):
        name = f"Level{level}"
        operations = [f"l{level}op{i}" for i in range(CHAIN_OPERATIONS)]
        parts.append(interface(name, parent, operations, for_peer,
                               TYPED_SIGNATURES if typed else SIGNATURES))
        parent = name
    return "".join(parts)


def generate(shape, size, for_peer=False):
    if shape == "wide":
        return wide(size, for_peer)
    if shape == "chain":
        return chain(size, for_peer)
    if shape == "typedchain":
        return chain(size, for_peer, typed=True)
    raise ValueError(f"unknown shape {shape!r}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("shape", choices=("wide", "chain", "typedchain"))
    parser.add_argument("size", type=int, help="operations (wide) or interfaces (chain)")
    parser.add_argument("output", help="the IDL file to write, or - for standard output")
    parser.add_argument("--peer", action="store_true", help="plain IDL for the peer compiler")
    arguments = parser.parse_args()
    text = generate(arguments.shape, arguments.size, arguments.peer)
    if arguments.output == "-":
        sys.stdout.write(text)
    else:
        with open(arguments.output, "w") as output:
            output.write(text)


if __name__ == "__main__":
    main()
