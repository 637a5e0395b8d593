"""The compatibility rules, one row each: the old release, the new one, and
the report the check makes (the rule, the new release's line, the line of
the note in the old release), or None for a change that stays compatible.
Binary rules report errors, source rules warnings."""

# Three classes that other rows derive from.
BASES = """interface A : VEKObject {};
interface B : VEKObject {};
"""

ROWS = [
    # ---- What breaks compiled clients -----------------------------------
    ("class-removed",
     "interface Shape : VEKObject {};\ninterface Gone : VEKObject {};\n",
     "interface Shape : VEKObject {};\n",
     (0, 2)),
    ("parent-added",
     BASES + "interface C : A {};\n",
     BASES + "interface C : A, B {};\n",
     (3, 3)),
    ("parent-removed",
     BASES + "interface C : A, B {};\n",
     BASES + "interface C : A {};\n",
     (3, 3)),
    ("parents-reordered",
     BASES + "interface C : A, B {};\n",
     BASES + "interface C : B, A {};\n",
     (3, 3)),
    ("method-removed",
     "interface S : VEKObject {\n    void a();\n    void b();\n    implementation { releaseorder: a, b; };\n};\n",
     "interface S : VEKObject {\n    void a();\n    implementation { releaseorder: a; };\n};\n",
     (3, 4)),
    ("method-removed",  # without a release order, the methods in order
     "interface S : VEKObject {\n    void a();\n    void b();\n};\n",
     "interface S : VEKObject {\n    void b();\n};\n",
     (1, 2)),
    ("release-order-changed",
     "interface S : VEKObject {\n    void a();\n    void b();\n    implementation { releaseorder: a, b; };\n};\n",
     "interface S : VEKObject {\n    void a();\n    void b();\n    implementation { releaseorder: b, a; };\n};\n",
     (4, 4)),
    ("method-inserted",
     "interface S : VEKObject {\n    void a();\n    void b();\n    implementation { releaseorder: a, b; };\n};\n",
     "interface S : VEKObject {\n    void a();\n    void b();\n    void c();\n"
     "    implementation { releaseorder: a, c, b; minorversion = 1; };\n};\n",
     (5, 4)),
    ("method-renamed",
     "interface S : VEKObject {\n    void a();\n    void b();\n    implementation { releaseorder: a, b; };\n};\n",
     "interface S : VEKObject {\n    void a();\n    void c();\n    implementation { releaseorder: a, c; };\n};\n",
     (4, 4)),
    ("return-type-changed",
     "interface S : VEKObject {\n    long f();\n};\n",
     "interface S : VEKObject {\n    double f();\n};\n",
     (2, 2)),
    ("argument-count-changed",
     "interface S : VEKObject {\n    void f(in long a);\n};\n",
     "interface S : VEKObject {\n    void f(in long a, in long b);\n};\n",
     (2, 2)),
    ("argument-type-changed",
     "interface S : VEKObject {\n    void f(in long a);\n};\n",
     "interface S : VEKObject {\n    void f(in double a);\n};\n",
     (2, 2)),
    ("argument-type-changed",  # one struct name, another layout
     "struct P { long x; };\ninterface S : VEKObject {\n    void f(in P p);\n};\n",
     "struct P { double x; };\ninterface S : VEKObject {\n    void f(in P p);\n};\n",
     (3, 3)),
    ("argument-direction-changed",
     "interface S : VEKObject {\n    void f(in long a);\n};\n",
     "interface S : VEKObject {\n    void f(inout long a);\n};\n",
     (2, 2)),
    ("implicit-arguments-changed",
     "interface S : VEKObject {\n    void f();\n};\n",
     "interface S : VEKObject {\n    void f() context(\"user\");\n};\n",
     (2, 2)),
    ("call-style-changed",
     "interface S : VEKObject {\n    void f();\n};\n",
     "interface S : VEKObject {\n    oneway void f();\n};\n",
     (2, 2)),
    ("method-kind-changed",
     "interface S : VEKObject {\n    void f();\n};\n",
     "interface S : VEKObject {\n    void f();\n    implementation { f: procedure; };\n};\n",
     (2, 2)),
    ("method-kind-changed",  # into the metaclass: its slot is the metaclass's
     "interface S : VEKObject {\n    void f();\n    void g();\n    implementation { releaseorder: f, g; };\n};\n",
     "interface S : VEKObject {\n    void f();\n    void g();\n    implementation { releaseorder: f, g; g: class; };\n};\n",
     (3, 3)),
    ("attribute-type-changed",
     "interface S : VEKObject {\n    attribute long size;\n};\n",
     "interface S : VEKObject {\n    attribute double size;\n};\n",
     (2, 2)),
    ("attribute-made-readonly",
     "interface S : VEKObject {\n    attribute long size;\n};\n",
     "interface S : VEKObject {\n    readonly attribute long size;\n};\n",
     (2, 2)),
    ("public-data-removed",
     "interface S : VEKObject {\n    implementation {\n        long x;\n        x: public;\n    };\n};\n",
     "interface S : VEKObject {\n    implementation {\n        long x;\n    };\n};\n",
     (3, 3)),
    ("public-data-reordered",
     "interface S : VEKObject {\n    implementation {\n        long x;\n        long y;\n        x: public;\n        y: public;\n    };\n};\n",
     "interface S : VEKObject {\n    implementation {\n        long y;\n        long x;\n        x: public;\n        y: public;\n    };\n};\n",
     (4, 3)),
    ("public-data-changed",
     "interface S : VEKObject {\n    implementation {\n        long x;\n        x: public;\n    };\n};\n",
     "interface S : VEKObject {\n    implementation {\n        double x;\n        x: public;\n    };\n};\n",
     (3, 3)),
    ("major-version-changed",
     "interface S : VEKObject {\n    implementation { majorversion = 1; };\n};\n",
     "interface S : VEKObject {\n    implementation { majorversion = 2; };\n};\n",
     (2, 2)),
    ("major-version-changed",  # the deliberate break is the one report
     "interface S : VEKObject {\n    void a();\n    implementation { majorversion = 1; };\n};\n",
     "interface S : VEKObject {\n    implementation { majorversion = 2; };\n};\n",
     (2, 3)),
    ("minor-version-not-increased",
     "interface S : VEKObject {\n    void a();\n    implementation { releaseorder: a; minorversion = 1; };\n};\n",
     "interface S : VEKObject {\n    void a();\n    void b();\n    implementation { releaseorder: a, b; minorversion = 1; };\n};\n",
     (4, 3)),
    ("minor-version-decreased",
     "interface S : VEKObject {\n    implementation { minorversion = 2; };\n};\n",
     "interface S : VEKObject {\n    implementation { minorversion = 1; };\n};\n",
     (2, 2)),
    ("metaclass-changed",
     "interface M1 : VEKClass {};\ninterface M2 : VEKClass {};\n"
     "interface S : VEKObject {\n    implementation { metaclass = M1; };\n};\n",
     "interface M1 : VEKClass {};\ninterface M2 : VEKClass {};\n"
     "interface S : VEKObject {\n    implementation { metaclass = M2; };\n};\n",
     (4, 4)),

    # ---- What breaks only clients compiled again -------------------------
    ("argument-renamed",
     "interface S : VEKObject {\n    void f(in long a);\n};\n",
     "interface S : VEKObject {\n    void f(in long b);\n};\n",
     (2, 2)),
    ("type-renamed",
     "typedef long Count;\ninterface S : VEKObject {\n    void f(in long a);\n};\n",
     "typedef long Count;\ninterface S : VEKObject {\n    void f(in Count a);\n};\n",
     (3, 3)),
    ("prefix-changed",
     "interface S : VEKObject {\n    implementation { functionprefix = a_; };\n};\n",
     "interface S : VEKObject {\n    implementation { functionprefix = b_; };\n};\n",
     (2, 2)),

    # ---- What stays compatible -------------------------------------------
    (None,  # a method appended, the minor version increased
     "interface S : VEKObject {\n    void a();\n    implementation { releaseorder: a; };\n};\n",
     "interface S : VEKObject {\n    void a();\n    void b();\n    implementation { releaseorder: a, b; minorversion = 1; };\n};\n",
     None),
    (None,  # new private instance data, before the public data too
     "interface S : VEKObject {\n    implementation { long x; x: public; };\n};\n",
     "interface S : VEKObject {\n    implementation { long hidden; long x; x: public; };\n};\n",
     None),
    (None,  # a new override
     "interface S : VEKObject {\n    void a();\n};\n",
     "interface S : VEKObject {\n    void a();\n    implementation { vekDestruct: override; };\n};\n",
     None),
    (None,  # a new initializer appended
     "interface S : VEKObject {\n    void a();\n    implementation { releaseorder: a; };\n};\n",
     "interface S : VEKObject {\n    void a();\n    void create(inout vekInitCtrl ctrl);\n"
     "    implementation { releaseorder: a, create; create: init; minorversion = 1; };\n};\n",
     None),
    (None,  # comments and passthru text
     "interface S : VEKObject {\n    void a();\n    implementation { passthru C_xih = \"/* one */\"; };\n};\n",
     "// Shapes, second release.\ninterface S : VEKObject {\n    /* unchanged */ void a();\n"
     "    implementation { passthru C_xih = \"/* two */\"; };\n};\n",
     None),
    (None,  # the minor version increased
     "interface S : VEKObject {\n    implementation { minorversion = 1; };\n};\n",
     "interface S : VEKObject {\n    implementation { minorversion = 2; };\n};\n",
     None),
    (None,  # a class added, a readonly attribute made writable at the end
     "interface S : VEKObject {\n    readonly attribute long size;\n};\n",
     "interface S : VEKObject {\n    attribute long size;\n    implementation { minorversion = 1; };\n};\n"
     "interface T : VEKObject {};\n",
     None),
]

BINARY = {
    "class-removed", "parent-added", "parent-removed", "parents-reordered", "method-removed",
    "release-order-changed", "method-inserted", "method-renamed", "return-type-changed",
    "argument-count-changed", "argument-type-changed", "argument-direction-changed",
    "implicit-arguments-changed", "call-style-changed", "method-kind-changed", "attribute-type-changed",
    "attribute-made-readonly", "public-data-removed", "public-data-reordered", "public-data-changed",
    "major-version-changed", "minor-version-not-increased", "minor-version-decreased", "metaclass-changed",
}
SOURCE = {"argument-renamed", "type-renamed", "prefix-changed"}
