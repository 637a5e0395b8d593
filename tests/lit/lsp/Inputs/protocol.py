#!/usr/bin/env python3
"""The language server's protocol, message by message: a table of what the
client sends and what the server must answer (or notify), run against
vekc-lsp over its standard input and output.

    protocol.py VEKC_LSP WORKSPACE

Expected values match the message they are compared with when every key
they name matches (other keys may be there), lists match item by item,
{"$contains": [...]} matches a list holding a match of each item, a string
"re:PATTERN" matches a text the pattern is found in, and "$absent" a key
that is not there. Prints one line per row; exits 1 at the first row that
fails, with what came instead."""
import json
import os
import re
import select
import subprocess
import sys

server, workspace = sys.argv[1], os.path.abspath(sys.argv[2])
document = os.path.join(workspace, "shapes.idl")
uri = "file://" + document
text = open(document, encoding="utf-8").read()
lines = text.split("\n")


def at(anchor, word, line_offset=0):
    """The position of `word` in the first line holding `anchor`, in UTF-16
    units, as the client counts."""
    for number, line in enumerate(lines):
        if anchor in line:
            column = line.index(word, line.index(anchor) if word in anchor else 0)
            return {"line": number + line_offset, "character": len(line[:column].encode("utf-16-le")) // 2}
    raise ValueError(anchor)


def span(anchor, word):
    start = at(anchor, word)
    return {"start": start, "end": {"line": start["line"], "character": start["character"] + len(word)}}


def request(id, method, params):
    return {"jsonrpc": "2.0", "id": id, "method": method, "params": params}


def notify(method, params):
    return {"jsonrpc": "2.0", "method": method, "params": params}


def position_params(anchor, word):
    return {"textDocument": {"uri": uri}, "position": at(anchor, word)}


def reply(id, result=None, error=None):
    expected = {"id": id}
    if error is not None:
        expected["error"] = {"code": error}
    else:
        expected["result"] = result
    return ("reply", id, expected)


def published(diagnostics, version=None):
    params = {"uri": uri, "diagnostics": diagnostics}
    if version is not None:
        params["version"] = version
    return ("notify", "textDocument/publishDiagnostics", {"params": params})


def edit(version, anchor, word, length, new):
    """An incremental change: `length` characters replaced where `word`
    stands in the line holding `anchor` (in the text as first opened)."""
    start = at(anchor, word)
    end = dict(start, character=start["character"] + length)
    return notify("textDocument/didChange", {
        "textDocument": {"uri": uri, "version": version},
        "contentChanges": [{"range": {"start": start, "end": end}, "text": new}]})


vekobj = "re:/share/vekc/idl/vekobj.idl$"
shape_outline = {"uri": uri, "range": span("Outline outline();", "outline")}

ROWS = [
    ("a request before initialize is refused",
     request(1, "textDocument/hover", position_params("interface Shape", "Shape")), reply(1, error=-32002)),
    ("initialize names the capabilities",
     request(2, "initialize", {"rootUri": "file://" + workspace, "capabilities": {}}),
     reply(2, {"capabilities": {"positionEncoding": "utf-16", "textDocumentSync": {"openClose": True, "change": 2},
                                "definitionProvider": True, "referencesProvider": True, "hoverProvider": True,
                                "documentSymbolProvider": True, "completionProvider": {}},
               "serverInfo": {"name": "vekc-lsp"}})),
    ("open: a clean document (include path and macro from .vekc-lsp) has no diagnostics",
     [notify("initialized", {}),
      notify("textDocument/didOpen", {"textDocument": {"uri": uri, "languageId": "idl", "version": 1, "text": text}})],
     published([], 1)),
    ("change: an error, its note as related information",
     edit(2, "long corners;", "corners", len("corners"), "depth"),
     published([{"range": {"start": at("long corners;", "corners"),
                           "end": dict(at("long corners;", "corners"), character=at("long corners;", "corners")["character"] + 5)},
                 "severity": 1, "code": 151, "source": "vekc",
                 "message": "re:\"depth\" is already defined",
                 "relatedInformation": [{"location": {"uri": uri, "range": {"start": at("attribute long depth", "depth")}},
                                         "message": "\"depth\" is first defined here"}]},
                {"code": 159, "range": span("corners: staticdata", "corners")}], 2)),
    ("change: the error mended",
     edit(3, "long corners;", "corners", len("depth"), "corners"), published([], 3)),
    ("change: an error in an included file stands at the #include line",
     notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": 4},
                                       "contentChanges": [{"text": text.replace("#include \"extra.idl\"",
                                                                                "#include \"extra.idl\"\n#include \"broken.idl\"")}]}),
     published([{"range": {"start": {"line": 1, "character": 0}, "end": {"line": 1, "character": 21}},
                 "message": "re:^in .*/include/broken.idl:1: expected",
                 "relatedInformation": [{"location": {"uri": "re:/include/broken.idl$",
                                                      "range": {"start": {"line": 0, "character": 21}}}}]}], 4)),
    ("change: the whole text again",
     notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": 5}, "contentChanges": [{"text": text}]}),
     published([], 5)),
    ("definition of a type, past non-ASCII text",
     request(3, "textDocument/definition", position_params("Outline outline();", "Outline")),
     reply(3, {"uri": uri, "range": span("typedef sequence<Point> Outline", "Outline")})),
    ("definition of a part of a scoped name",
     request(4, "textDocument/definition", position_params("interface Square", "Shape")),
     reply(4, {"uri": uri, "range": span("interface Shape", "Shape")})),
    ("definition of an override: the base definitions' method",
     request(5, "textDocument/definition", position_params("vekDefaultInit: override", "vekDefaultInit")),
     reply(5, {"uri": vekobj})),
    ("definition of a type from the include path",
     request(6, "textDocument/definition", position_params("in Extra tag", "Extra")),
     reply(6, {"uri": "file://" + os.path.join(workspace, "include", "extra.idl"),
               "range": {"start": {"line": 2, "character": 7}}})),
    ("definition of an accessor in the release order: its attribute",
     request(7, "textDocument/definition", position_params("_get_depth", "_get_depth")),
     reply(7, {"uri": uri, "range": span("attribute long depth", "depth")})),
    ("definition where no name stands",
     request(8, "textDocument/definition", position_params("releaseorder", "releaseorder")), reply(8, None)),
    ("references of a method: the release order and the override in a derived class",
     request(9, "textDocument/references", dict(position_params("Outline outline();", "outline"),
                                                 context={"includeDeclaration": True})),
     reply(9, [shape_outline,
               {"uri": uri, "range": span("releaseorder: moveTo, outline", "outline")},
               {"uri": uri, "range": span("outline: override", "outline")}])),
    ("references of an attribute, through its accessors, without the declaration",
     request(10, "textDocument/references", dict(position_params("attribute long depth", "depth"),
                                                  context={"includeDeclaration": False})),
     reply(10, [{"range": span("_get_depth", "_get_depth")}, {"range": span("_set_depth", "_set_depth")}])),
    ("hover on a method: its signature and its introducing class",
     request(11, "textDocument/hover", position_params("void moveTo", "moveTo")),
     reply(11, {"contents": {"kind": "markdown",
                             "value": "```idl\nvoid moveTo(in Point where, in Extra tag)\n```\n\n"
                                      "Introduced by `Geometry::Shape`."},
                "range": span("void moveTo", "moveTo")})),
    ("hover on an override: the method overridden, where and by whom",
     request(12, "textDocument/hover", position_params("outline: override", "outline")),
     reply(12, {"contents": {"value": "```idl\nOutline outline()\n```\n\n"
                                      "Introduced by `Geometry::Shape`; overridden by `Geometry::Square`."}})),
    ("hover on a type",
     request(13, "textDocument/hover", position_params("in Point where", "Point")),
     reply(13, {"contents": {"value": "```idl\nstruct Point\n```\n\n`Geometry::Point`"}})),
    ("hover on a modifier: what it does",
     request(22, "textDocument/hover", position_params("corners: staticdata", "staticdata")),
     reply(22, {"contents": {"value": "`staticdata`: data modifier: class data, not instance data."}})),
    ("document symbols: the document's declarations, nested",
     request(14, "textDocument/documentSymbol", {"textDocument": {"uri": uri}}),
     reply(14, [{"name": "Geometry", "kind": 2, "children": [
         {"name": "Point", "kind": 23, "children": [{"name": "x", "kind": 8}, {"name": "y", "kind": 8}]},
         {"name": "Outline", "kind": 26, "detail": "typedef sequence<Point> Outline"},
         {"name": "Shape", "kind": 11, "detail": "interface Shape : VEKObject", "children": [
             {"name": "moveTo", "kind": 6}, {"name": "outline", "kind": 6},
             {"name": "depth", "kind": 7, "children": "$absent"}, {"name": "corners", "kind": 8}]},
         {"name": "Square", "kind": 11, "children": "$absent"}]}])),
    ("completion after a modifier target: the method modifiers",
     request(15, "textDocument/completion", {"textDocument": {"uri": uri},
                                             "position": at("vekDefaultInit: override", "override")}),
     reply(15, {"isIncomplete": False, "items": {"$contains": [
         {"label": "override", "detail": "re:^method modifier"}, {"label": "staticdata"}, {"label": "nolink"}]}})),
    ("completion at the start of an implementation statement: class modifiers and methods",
     request(16, "textDocument/completion", {"textDocument": {"uri": uri},
                                             "position": at("vekDefaultInit: override", "vekDefaultInit")}),
     reply(16, {"items": {"$contains": [{"label": "metaclass", "detail": "re:^class modifier"},
                                        {"label": "vekDefaultInit", "kind": 2}, {"label": "moveTo", "kind": 2}]}})),
    ("completion of a type: basic types and the declared ones, scoped where out of reach",
     request(17, "textDocument/completion", {"textDocument": {"uri": uri},
                                             "position": at("in Point where", "Point")}),
     reply(17, {"items": {"$contains": [{"label": "unsigned long", "kind": 14},
                                        {"label": "Point", "detail": "Geometry::Point", "insertText": "$absent"},
                                        {"label": "Extra", "kind": 22},
                                        {"label": "VEKClass", "kind": 8}]}})),
    ("an unknown method is refused", request(18, "textDocument/rename", {}), reply(18, error=-32601)),
    ("a request about a document that is not open is refused",
     request(19, "textDocument/hover", {"textDocument": {"uri": "file:///nowhere.idl"},
                                        "position": {"line": 0, "character": 0}}), reply(19, error=-32602)),
    ("a message that is no JSON is answered as such", "{not json", ("reply", None, {"error": {"code": -32700}})),
    ("close: the diagnostics are withdrawn",
     notify("textDocument/didClose", {"textDocument": {"uri": uri}}),
     ("notify", "textDocument/publishDiagnostics", {"params": {"uri": uri, "diagnostics": []}})),
    ("shutdown", request(20, "shutdown", None), reply(20, None)),
    ("after shutdown requests are refused", request(21, "textDocument/documentSymbol", {}), reply(21, error=-32600)),
]


def matches(expected, actual):
    if expected == "$absent":
        return False
    if isinstance(expected, dict) and set(expected) == {"$contains"}:
        return isinstance(actual, list) and all(any(matches(item, got) for got in actual)
                                                for item in expected["$contains"])
    if isinstance(expected, dict):
        if not isinstance(actual, dict):
            return False
        for key, value in expected.items():
            if value == "$absent":
                if key in actual:
                    return False
            elif key not in actual or not matches(value, actual[key]):
                return False
        return True
    if isinstance(expected, list):
        return isinstance(actual, list) and len(expected) == len(actual) and all(
            matches(e, a) for e, a in zip(expected, actual))
    if isinstance(expected, str) and expected.startswith("re:"):
        return isinstance(actual, str) and re.search(expected[3:], actual) is not None
    return expected == actual


process = subprocess.Popen([server], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
received = []
buffer = b""


def send(message):
    body = (message if isinstance(message, str) else json.dumps(message)).encode()
    process.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
    process.stdin.flush()


def read_message(timeout=60):
    global buffer
    while True:
        end = buffer.find(b"\r\n\r\n")
        if end >= 0:
            length = int(re.search(rb"Content-Length: *(\d+)", buffer[:end]).group(1))
            if len(buffer) >= end + 4 + length:
                body = buffer[end + 4:end + 4 + length]
                buffer = buffer[end + 4 + length:]
                return json.loads(body)
        ready, _, _ = select.select([process.stdout], [], [], timeout)
        chunk = os.read(process.stdout.fileno(), 65536) if ready else b""
        if not chunk:
            return None
        buffer += chunk


def awaited(kind, key):
    """The first message received (or still to come) of the kind: the reply
    to request `key`, or a notification of method `key`."""
    def fits(message):
        if kind == "reply":
            return "method" not in message and message.get("id") == key
        return message.get("method") == key
    while True:
        for message in received:
            if fits(message):
                received.remove(message)
                return message
        message = read_message()
        if message is None:
            return None
        received.append(message)


for name, messages, (kind, key, expected) in ROWS:
    for message in messages if isinstance(messages, list) else [messages]:
        send(message)
    got = awaited(kind, key)
    if got is None or not matches(expected, got):
        print(f"FAIL: {name}\n  expected: {json.dumps(expected)}\n  got: {json.dumps(got)}")
        process.kill()
        sys.exit(1)
    print(f"ok: {name}")

send(notify("exit", None))
status = process.wait(timeout=60)
print(f"exit status {status}")
sys.exit(0 if status == 0 else 1)
