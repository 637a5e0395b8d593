#!/usr/bin/env python3
"""Writes the benchmark's IDL inputs, for vekc and for a peer IDL compiler.

Four shapes:
  wide M        one interface of M operations, each with in, out and inout
                arguments of basic types (long, double, string);
  chain D       D interfaces of 20 such operations each, each inheriting the
                previous;
  typedwide M   the wide shape whose operations also take types declared at
                module scope (a struct, a typedef of it and a sequence of it);
  typedchain D  the chain of such operations, so that every argument's type
                name is looked up through all the ancestors.

The vekc form derives the first interface from VEKObject and gives every
interface its release order; the peer form is plain IDL with the same
interfaces and operations (no base class, no implementation section).

    bench/shapes.py wide 1000 out.idl [--peer]
    bench/shapes.py chain 50 out.idl [--peer]
    bench/shapes.py typedwide 1000 out.idl [--peer]
    bench/shapes.py typedchain 1000 out.idl [--peer]
"""
import argparse
import sys

CHAIN_OPERATIONS = 20
SHAPES = ("wide", "chain", "typedwide", "typedchain")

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


def wide(methods, for_peer=False, typed=False):
    """One interface of `methods` operations."""
    operations = [f"op{i}" for i in range(methods)]
    text = interface("Wide", None if for_peer else "VEKObject", operations, for_peer,
                     TYPED_SIGNATURES if typed else SIGNATURES)
    return TYPED_PRELUDE + text if typed else text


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


def is_chain(shape):
    return shape.endswith("chain")


def methods(shape, size):
    """The operations of a shape of this size, over all its interfaces."""
    return size * CHAIN_OPERATIONS if is_chain(shape) else size


def generate(shape, size, for_peer=False):
    if shape not in SHAPES:
        raise ValueError(f"unknown shape {shape!r}")
    typed = shape.startswith("typed")
    return chain(size, for_peer, typed) if is_chain(shape) else wide(size, for_peer, typed)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("shape", choices=SHAPES)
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
