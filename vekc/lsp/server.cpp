/*
 * Answers the client's JSON-RPC messages. handle() parses one body, passes it to request() or
 * notification() and sends the reply through send_. Document notifications update documents_ and
 * mark the documents as changed; the check itself runs later in checked(), called by the requests
 * that need an analysis and by checkChangedDocuments(). Each finished check is stored with its
 * document and its diagnostics are published. Places go out through range(), which turns one-based
 * byte columns into the client's zero-based positions. Requests other than "initialize" are
 * refused before initialization and after "shutdown".
 */
#include "lsp/server.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <tuple>

#include "lsp/check_options.h"
#include "lsp/completion.h"

#ifndef VEKC_VERSION
#define VEKC_VERSION "0.1.0"
#endif

namespace vekc::lsp {

using nlohmann::json;

namespace {

// JSON-RPC and LSP error codes.
constexpr int parseError = -32700;
constexpr int invalidRequest = -32600;
constexpr int methodNotFound = -32601;
constexpr int invalidParams = -32602;
constexpr int internalError = -32603;
constexpr int serverNotInitialized = -32002;

// LSP DiagnosticSeverity, MessageType and SymbolKind values.
constexpr int severityError = 1, severityWarning = 2, severityInformation = 3;
constexpr int messageWarning = 2;

// Kinds without a counterpart in the protocol take a near one: unions and exceptions pass as
// structures, type definitions as type parameters.
int symbolKind(DefinitionKind kind) {
    switch (kind) {
    case DefinitionKind::module:
        return 2;
    case DefinitionKind::interface:
        return 11;
    case DefinitionKind::typeDefinition:
        return 26;
    case DefinitionKind::structure:
    case DefinitionKind::unionType:
    case DefinitionKind::exception:
        return 23;
    case DefinitionKind::enumeration:
        return 10;
    case DefinitionKind::enumerator:
        return 22;
    case DefinitionKind::constant:
        return 14;
    case DefinitionKind::method:
        return 6;
    case DefinitionKind::attribute:
        return 7;
    case DefinitionKind::member:
    case DefinitionKind::data:
        return 8;
    }
    return 13;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// `found` tells an empty file from one that could not be opened; both give an empty text.
std::string readText(const std::string &path, bool &found) {
    std::ifstream input(path, std::ios::binary);
    found = static_cast<bool>(input);
    std::ostringstream text;
    if (found) text << input.rdbuf();
    return text.str();
}

}  // namespace

std::string pathOfUri(const std::string &uri) {
    constexpr std::string_view scheme = "file://";
    if (uri.compare(0, scheme.size(), scheme) != 0) return uri;
    std::string path;
    for (std::size_t i = scheme.size(); i < uri.size(); ++i) {
        if (uri[i] == '%' && i + 2 < uri.size() && hexValue(uri[i + 1]) >= 0 &&
            hexValue(uri[i + 2]) >= 0) {
            path += static_cast<char>(hexValue(uri[i + 1]) * 16 + hexValue(uri[i + 2]));
            i += 2;
        } else {
            path += uri[i];
        }
    }
    // file://host/path names a path on the host; only the local one is read.
    if (!path.empty() && path[0] != '/') {
        std::size_t slash = path.find('/');
        // "host/a.idl" becomes "/a.idl", and a host with no path behind it becomes "/".
        path = slash == std::string::npos ? "/" : path.substr(slash);
    }
    return path;
}

// Anything but an absolute path is returned unchanged, which gives back the URIs that pathOfUri()
// left alone. The loop needs unsigned bytes: 0xC3 then yields the digits C and 3, where a negative
// char would index outside the table.
std::string uriOfPath(const std::string &path) {
    if (path.empty() || path[0] != '/') return path;
    static const char digits[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("/-._~", c)) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += digits[c >> 4];
            uri += digits[c & 15];
        }
    }
    return uri;
}

Server::Server(CheckOptions options, Send send)
    : commandLineOptions_(options), options_(std::move(options)), send_(std::move(send)) {}

// ---- Messages ------------------------------------------------------------------------

void Server::handle(const std::string &body) {
    json message;
    try {
        message = json::parse(body);
    } catch (const json::exception &error) {
        // Without a parsed message no id is known, so the error goes out with a null one.
        send_({{"jsonrpc", "2.0"},
               {"id", nullptr},
               {"error", {{"code", parseError}, {"message", error.what()}}}});
        return;
    }
    if (!message.is_object() || !message.contains("method") || !message["method"].is_string()) {
        // A response to a request of ours (the server sends none) or no
        // message at all.
        if (message.is_object() && message.contains("id") && !message.contains("result") &&
            !message.contains("error"))
            send_({{"jsonrpc", "2.0"},
                   {"id", message["id"]},
                   {"error", {{"code", invalidRequest}, {"message", "a request needs a method"}}}});
        return;
    }
    std::string method = message["method"];
    json params = message.value("params", json::object());
    // The id alone separates a request, which gets one reply, from a notification, which gets
    // none.
    if (!message.contains("id")) {
        try {
            notification(method, params);
        } catch (const std::exception &error) {
            // A notification has no answer: the client's log says what went wrong.
            send_({{"jsonrpc", "2.0"},
                   {"method", "window/logMessage"},
                   {"params", {{"type", 1}, {"message", method + ": " + error.what()}}}});
        }
        return;
    }
    json reply = {{"jsonrpc", "2.0"}, {"id", message["id"]}};
    try {
        reply["result"] = request(method, params);
    } catch (const RequestError &error) {
        reply["error"] = {{"code", error.code}, {"message", error.message}};
    } catch (const json::exception &error) {
        // A parameter that is missing or of the wrong type surfaces as an exception of the JSON
        // library. This handler must stand before the one for std::exception, from which
        // json::exception derives.
        reply["error"] = {{"code", invalidParams}, {"message", error.what()}};
    } catch (const std::exception &error) {
        // A fault of the check itself (out of memory, say): the request
        // fails, the server goes on.
        reply["error"] = {{"code", internalError}, {"message", error.what()}};
    }
    send_(reply);
    // initialize() leaves its warnings here. The list is emptied afterwards, so that the next
    // reply does not send them again.
    for (const json &pending : pendingAfterReply_) send_(pending);
    pendingAfterReply_.clear();
}

// The tests follow the life of a session. "initialize" comes before the check of the flag that it
// sets itself, and after "shutdown" even a second "shutdown" is refused. The null that "shutdown"
// returns is a result, not an error.
json Server::request(const std::string &method, const json &params) {
    if (method == "initialize") return initialize(params);
    if (!initialized_) throw RequestError{serverNotInitialized, "the server is not initialized"};
    if (shutDown_) throw RequestError{invalidRequest, "the server is shut down"};
    if (method == "shutdown") {
        shutDown_ = true;
        return nullptr;
    }
    if (method == "textDocument/definition") return definition(params);
    if (method == "textDocument/references") return references(params);
    if (method == "textDocument/hover") return hover(params);
    if (method == "textDocument/documentSymbol") return documentSymbols(params);
    if (method == "textDocument/completion") return completion(params);
    throw RequestError{methodNotFound, "unknown method \"" + method + "\""};
}

void Server::notification(const std::string &method, const json &params) {
    // "exit" is heeded in any state, even before "initialize", since it ends the caller's loop
    // through finished(). The other notifications are dropped silently before "initialize" and
    // after "shutdown".
    if (method == "exit") {
        finished_ = true;
        return;
    }
    if (!initialized_ || shutDown_) return;
    if (method == "textDocument/didOpen") {
        didOpen(params);
    } else if (method == "textDocument/didChange") {
        didChange(params);
    } else if (method == "textDocument/didClose") {
        didClose(params);
    } else if (method == "textDocument/didSave" || method == "workspace/didChangeWatchedFiles") {
        // A file on disk changed: the documents that include it see it.
        for (auto &[uri, document] : documents_) document.changed = true;
    }
}

// Settles what the rest of the session relies on: the unit in which positions are counted and the
// options of every check. A second call is refused, so neither changes while documents are open.
json Server::initialize(const json &params) {
    if (initialized_) throw RequestError{invalidRequest, "the server is initialized already"};
    initialized_ = true;
    const json &capabilities = params.value("capabilities", json::object());
    // UTF-8 is taken wherever it stands in the client's list, since its positions count bytes, as
    // the analysis does. Without that offer the answer below names UTF-16, the protocol's default.
    if (capabilities.contains("general") && capabilities["general"].contains("positionEncodings")) {
        for (const json &offered : capabilities["general"]["positionEncodings"])
            if (offered == "utf-8") encoding_ = PositionEncoding::utf8;
    }
    std::string root;
    // The first of the three that can be used wins: a null "rootUri" is not a string and falls
    // through to "rootPath". With none of them root stays empty and no options file is read.
    if (params.contains("rootUri") && params["rootUri"].is_string()) {
        root = pathOfUri(params["rootUri"]);
    } else if (params.contains("rootPath") && params["rootPath"].is_string()) {
        root = params["rootPath"];
    } else if (params.contains("workspaceFolders") && params["workspaceFolders"].is_array() &&
               !params["workspaceFolders"].empty()) {
        root = pathOfUri(params["workspaceFolders"][0].value("uri", ""));
    }
    std::vector<std::string> problems;
    if (!root.empty()) {
        bool found = false;
        std::string text = readText(root + "/" + workspaceOptionsFile, found);
        // The file's options are added to those of the command line. A line in error ends up in
        // `problems` and does not fail the request.
        if (found) addOptionsFileText(options_, text, root, problems);
    }
    // A "change" of 2 asks for incremental changes, which is why didChange() handles ranges. ":"
    // triggers completion because completionContextAt() expects modifiers, or the methods of a
    // release order, behind a target's colon.
    json result = {{"capabilities",
                    {{"positionEncoding", encoding_ == PositionEncoding::utf8 ? "utf-8" : "utf-16"},
                     {"textDocumentSync", {{"openClose", true}, {"change", 2}, {"save", true}}},
                     {"definitionProvider", true},
                     {"referencesProvider", true},
                     {"hoverProvider", true},
                     {"documentSymbolProvider", true},
                     {"completionProvider", {{"triggerCharacters", {":"}}}}}},
                   {"serverInfo", {{"name", "vekc-lsp"}, {"version", VEKC_VERSION}}}};
    // Sent once the answer is: nothing may come before it.
    for (const std::string &problem : problems) {
        std::string text = root + "/" + workspaceOptionsFile + ": " + problem;
        json message = {{"jsonrpc", "2.0"},
                        {"method", "window/showMessage"},
                        {"params", {{"type", messageWarning}, {"message", text}}}};
        pendingAfterReply_.push_back(std::move(message));
    }
    return result;
}

// ---- Documents --------------------------------------------------------------------------

Server::Document &Server::documentOf(const json &params) {
    // A document that is not open throws, so callers use the reference without a test. It points
    // into documents_ and is valid until didClose() erases the entry.
    std::string uri = params.at("textDocument").at("uri");
    auto found = documents_.find(uri);
    if (found == documents_.end())
        throw RequestError{invalidParams, "the document " + uri + " is not open"};
    return found->second;
}

// Opening a URI again replaces its text and drops its analysis. Nothing is checked here: the flag
// leaves that to checked(), so several changes in a row can share one check.
void Server::didOpen(const json &params) {
    const json &item = params.at("textDocument");
    std::string uri = item.at("uri");
    Document &document = documents_[uri];
    document.uri = uri;
    document.path = pathOfUri(uri);
    document.text = TextDocument(item.at("text").get<std::string>(), item.value("version", 0));
    document.analysis.reset();
    document.changed = true;
}

void Server::didChange(const json &params) {
    Document &document = documentOf(params);
    // The changes apply in order, each to the text that the one before it left: once a first
    // change has inserted a line at the top, the next range counts that line too. A change without
    // a range carries the whole text.
    for (const json &change : params.at("contentChanges")) {
        std::string text = change.at("text");
        if (change.contains("range")) {
            const json &range = change["range"];
            Position start{range.at("start").at("line"), range.at("start").at("character")};
            Position end{range.at("end").at("line"), range.at("end").at("character")};
            document.text.replace(start, end, text, encoding_);
        } else {
            document.text.replaceAll(std::move(text));
        }
    }
    document.text.setVersion(params.at("textDocument").value("version", document.text.version()));
    document.changed = true;
}

void Server::didClose(const json &params) {
    std::string uri = params.at("textDocument").at("uri");
    // Closing a document that is not open does nothing. Otherwise the empty list below makes the
    // client drop the marks it still shows.
    if (documents_.erase(uri) == 0) return;
    // Its diagnostics go with it.
    send_({{"jsonrpc", "2.0"},
           {"method", "textDocument/publishDiagnostics"},
           {"params", {{"uri", uri}, {"diagnostics", json::array()}}}});
}

// Gives the analysis that matches the current text. An unchanged document gets the stored one
// back; otherwise the check runs, and its diagnostics are published before the caller sees the
// result. The reference holds until the document is checked again, reopened or closed.
const Analysis &Server::checked(Document &document) {
    if (document.changed || !document.analysis) {
        // Texts read from disk are kept between two checks. Dropping them here lets positions be
        // converted with the files as they are now.
        fileTexts_.clear();
        // A check that fails is not tried again until the next change.
        document.changed = false;
        // The old analysis goes before the new one is made: if analyse() throws, no request is
        // answered with places in a former text.
        document.analysis.reset();
        document.analysis = analyse(document.path, document.text.text(), options_);
        // Must follow the assignment, since publishDiagnostics() reads the analysis from the
        // document.
        publishDiagnostics(document);
    }
    return *document.analysis;
}

void Server::checkChangedDocuments() {
    for (auto &[uri, document] : documents_) {
        if (!document.changed) continue;
        // Each document has its own try, so a check that throws is logged and the remaining
        // documents are still checked.
        try {
            checked(document);
        } catch (const std::exception &error) {
            send_(
                {{"jsonrpc", "2.0"},
                 {"method", "window/logMessage"},
                 {"params",
                  {{"type", 1}, {"message", "checking " + document.path + ": " + error.what()}}}});
        }
    }
}

// ---- Places and diagnostics ---------------------------------------------------------

const TextDocument *Server::textOf(const std::string &path) {
    // An open document wins over the file on disk, whose lines and columns may differ from the
    // text being edited.
    for (const auto &[uri, document] : documents_)
        if (document.path == path) return &document.text;
    // A path is read once between two checks. When the read fails the empty entry stays, and later
    // calls return null without trying again; range() allows for that.
    auto [found, added] = fileTexts_.try_emplace(path);
    if (added) {
        bool read = false;
        std::string text = readText(path, read);
        if (read) found->second = std::make_unique<TextDocument>(std::move(text), 0);
    }
    return found->second.get();
}

json Server::range(const std::string &path, int line, int column, int length) {
    // Line 0 is the whole file, column 0 the whole line.
    if (line <= 0)
        return {{"start", {{"line", 0}, {"character", 0}}},
                {"end", {{"line", 0}, {"character", 0}}}};
    const TextDocument *text = textOf(path);
    // Without the file's text a byte column cannot be converted and is passed on as the character.
    auto position = [&](int byteColumn) {
        Position at{line - 1, byteColumn};
        if (text) at = text->lines().positionOf(text->text(), line - 1, byteColumn, encoding_);
        return json{{"line", at.line}, {"character", at.character}};
    };
    if (column <= 0) {
        // Without the text the end is 0, which leaves an empty range at the start of the line.
        int end = text ? static_cast<int>(text->lines().line(text->text(), line - 1).size()) : 0;
        return {{"start", position(0)}, {"end", position(end)}};
    }
    // A negative length counts as zero, so the end does not fall before the start.
    return {{"start", position(column - 1)}, {"end", position(column - 1 + std::max(length, 0))}};
}

// An open document goes by the client's own spelling. uriOfPath() writes a ":" as "%3A", for one,
// and a client that spells it otherwise could take the result for another document.
std::string Server::uriOf(const std::string &path) const {
    for (const auto &[uri, document] : documents_)
        if (document.path == path) return uri;
    return uriOfPath(path);
}

json Server::location(const Place &place) {
    return {{"uri", uriOf(place.file)},
            {"range", range(place.file, place.line, place.column, place.length)}};
}

// The client shows the report in `document`, so its range must lie there even when the report
// comes from another file. The true place then goes into the message and, if it has a line, into
// the related information.
json Server::diagnostic(const Document &document, const Diagnostic &reported) {
    json made;
    std::string message = reported.text;
    json related = json::array();
    // A report in another file stands at the line of the document that
    // includes it (the base definitions, included by none, at the top).
    bool here = reported.file == document.path;
    if (here) {
        made["range"] = range(reported.file, reported.line, reported.column, reported.length);
    } else {
        auto inclusion =
            std::find_if(reported.includedFrom.begin(), reported.includedFrom.end(),
                         [&](const SourcePlace &place) { return place.file == document.path; });
        made["range"] = inclusion == reported.includedFrom.end()
                            ? range(document.path, 0, 0, 0)
                            : range(inclusion->file, inclusion->line, 0, 0);
        if (!reported.file.empty()) {
            message = "in " + reported.file +
                      (reported.line > 0 ? ":" + std::to_string(reported.line) : "") + ": " +
                      message;
            if (reported.line > 0)
                related.push_back({{"location",
                                    {{"uri", uriOf(reported.file)},
                                     {"range", range(reported.file, reported.line, reported.column,
                                                     reported.length)}}},
                                   {"message", reported.text}});
        }
    }
    // A severity other than warning and note goes out as an error.
    switch (reported.severity) {
    case Severity::warning:
        made["severity"] = severityWarning;
        break;
    case Severity::note:
        made["severity"] = severityInformation;
        break;
    default:
        made["severity"] = severityError;
        break;
    }
    made["code"] = reported.number;
    made["source"] = "vekc";
    made["message"] = message;
    for (const DiagnosticNote &note : reported.notes) {
        // A note without a file of its own is placed in the document.
        const std::string &file = note.place.file.empty() ? document.path : note.place.file;
        related.push_back({{"location",
                            {{"uri", uriOf(file)},
                             {"range", range(file, note.place.line, note.place.column, 0)}}},
                           {"message", note.text}});
    }
    if (!related.empty()) made["relatedInformation"] = std::move(related);
    return made;
}

// The whole list is sent each time, even when empty: the client replaces what it had, so a
// repaired error vanishes. The version says which text the ranges refer to.
void Server::publishDiagnostics(const Document &document) {
    json list = json::array();
    for (const Diagnostic &reported : document.analysis->diagnostics)
        list.push_back(diagnostic(document, reported));
    send_({{"jsonrpc", "2.0"},
           {"method", "textDocument/publishDiagnostics"},
           {"params",
            {{"uri", document.uri},
             {"version", document.text.version()},
             {"diagnostics", std::move(list)}}}});
}

// ---- Names --------------------------------------------------------------------------------

Server::Named Server::nameAtPosition(const json &params) {
    // The check comes before the lookup, so that the index fits the text the client's position
    // refers to. The pointers in the result hold until this document is checked again.
    Document &document = documentOf(params);
    const Analysis &analysis = checked(document);
    Position position{params.at("position").at("line"), params.at("position").at("character")};
    std::string_view line = document.text.lines().line(document.text.text(), position.line);
    // The client counts from zero in its own units, the index from one in bytes. On a line that
    // starts with a two-byte "é", character 1 in UTF-16 has 2 bytes before it and becomes column
    // 3.
    int column = static_cast<int>(bytesBefore(line, position.character, encoding_)) + 1;
    return {&document, &analysis,
            analysis.index.nameAt(analysis.mainFile, position.line + 1, column)};
}

json Server::definition(const json &params) {
    Named named = nameAtPosition(params);
    // A negative number means that no declaration was found at the cursor. Null tells the client
    // so without an error.
    if (named.name.definition < 0) return nullptr;
    const Definition &target =
        named.analysis->index.definitions()[static_cast<std::size_t>(named.name.definition)];
    if (target.place.length == 0) return nullptr;
    return location(target.place);
}

json Server::references(const json &params) {
    Named named = nameAtPosition(params);
    if (named.name.definition < 0) return json::array();
    bool withDeclaration =
        params.value("context", json::object()).value("includeDeclaration", false);
    // A definition's number holds within one analysis alone, so the declaration is looked up in
    // the other documents by its place.
    Place declared =
        named.analysis->index.definitions()[static_cast<std::size_t>(named.name.definition)].place;
    // Every open document that reads the declaration names it too: each
    // one's own check says where.
    std::vector<Place> places;
    for (auto &[uri, document] : documents_) {
        // The document of the request keeps the analysis it has, to which `named` points; the
        // others are checked first if they changed.
        const Analysis &analysis =
            &document == named.document ? *named.analysis : checked(document);
        NameAt same = analysis.index.nameAt(declared.file, declared.line, declared.column);
        if (same.definition < 0) continue;
        // The name at that place may belong to a different declaration in this document's
        // analysis. It is the same one only if its own place is the place looked for.
        const Place &there =
            analysis.index.definitions()[static_cast<std::size_t>(same.definition)].place;
        if (there.file != declared.file || there.line != declared.line ||
            there.column != declared.column)
            continue;
        for (const Place &place : analysis.index.placesOf(same.definition, withDeclaration))
            places.push_back(place);
    }
    // Two documents that include the same file both report the places in it. Sorting brings equal
    // ones together, which std::unique() needs, and orders the answer by file, line and column.
    auto key = [](const Place &place) {
        return std::make_tuple(std::string_view(place.file), place.line, place.column);
    };
    std::sort(places.begin(), places.end(),
              [&](const Place &a, const Place &b) { return key(a) < key(b); });
    places.erase(std::unique(places.begin(), places.end(),
                             [&](const Place &a, const Place &b) { return key(a) == key(b); }),
                 places.end());
    json result = json::array();
    for (const Place &place : places) result.push_back(location(place));
    return result;
}

json Server::hover(const json &params) {
    Named named = nameAtPosition(params);
    if (named.name.definition < 0) {
        // A modifier names no declaration: hover says what it does.
        const TextDocument &text = named.document->text;
        Position position{params.at("position").at("line"), params.at("position").at("character")};
        std::string description = modifierDescriptionAt(
            text.text(), text.lines().offsetOf(text.text(), position, encoding_));
        if (description.empty()) return nullptr;
        return {{"contents", {{"kind", "markdown"}, {"value", description}}}};
    }
    // Without a reference at the cursor there is no override to tell of, and -1 says so to
    // hoverText().
    int overriddenIn = named.name.reference ? named.name.reference->overriddenIn : -1;
    std::string text = named.analysis->index.hoverText(named.name.definition, overriddenIn);
    if (text.empty()) return nullptr;
    return {{"contents", {{"kind", "markdown"}, {"value", text}}},
            {"range", range(named.name.place.file, named.name.place.line, named.name.place.column,
                            named.name.place.length)}};
}

json Server::documentSymbols(const json &params) {
    Document &document = documentOf(params);
    const Analysis &analysis = checked(document);
    const std::vector<Definition> &definitions = analysis.index.definitions();
    // Each definition of the document under the nearest container that is
    // one too; built from the innermost out, so a child is whole when its
    // parent takes it.
    std::vector<json> symbols(definitions.size());
    // Marks what the outline shows: definitions in the document itself that are no accessors and
    // have a name in the text. Both vectors are as long as `definitions`, so one index serves all
    // three.
    std::vector<bool> shown(definitions.size());
    for (std::size_t i = 0; i < definitions.size(); ++i) {
        const Definition &definition = definitions[i];
        shown[i] = definition.place.file == analysis.mainFile && !definition.accessor &&
                   definition.place.length > 0;
        if (!shown[i]) continue;
        json selection = range(definition.place.file, definition.place.line,
                               definition.place.column, definition.place.length);
        // Both ranges are that of the name, which meets the protocol's demand that the selection
        // lie within the range.
        symbols[i] = {{"name", definition.name},
                      {"detail", definition.signature},
                      {"kind", symbolKind(definition.kind)},
                      {"range", selection},
                      {"selectionRange", selection}};
    }
    json roots = json::array();
    // This relies on a container standing before its contents in `definitions`. Take M, A, f and B
    // at 0 to 3, with f in A, and A and B in M: B moves into M, f into A, then A with its f into
    // M, and last M into the roots.
    for (std::size_t i = definitions.size(); i-- > 0;) {
        if (!shown[i]) continue;
        int container = definitions[i].container;
        while (container >= 0 && !shown[static_cast<std::size_t>(container)])
            container = definitions[static_cast<std::size_t>(container)].container;
        json &parent = container >= 0 ? symbols[static_cast<std::size_t>(container)] : roots;
        // The first use of "children" creates a null member, which the next line turns into a
        // list. For a definition without a shown container, `children` is the list of roots
        // itself.
        json &children = container >= 0 ? parent["children"] : parent;
        if (children.is_null()) children = json::array();
        children.push_back(std::move(symbols[i]));
    }
    // Children were added last first.
    std::function<void(json &)> reverse = [&](json &list) {
        // In the example above the children of M stand as B, A and become A, B.
        std::reverse(list.begin(), list.end());
        for (json &symbol : list)
            if (symbol.contains("children")) reverse(symbol["children"]);
    };
    reverse(roots);
    return roots;
}

json Server::completion(const json &params) {
    Document &document = documentOf(params);
    // Brings the index up to date, so that the types and methods offered include those of the text
    // as it stands.
    const Analysis &analysis = checked(document);
    Position position{params.at("position").at("line"), params.at("position").at("character")};
    std::size_t offset = document.text.lines().offsetOf(document.text.text(), position, encoding_);
    json items = json::array();
    for (const CompletionItem &item : completionsAt(document.text.text(), offset, analysis.index)) {
        json made = {
            {"label", item.label}, {"kind", static_cast<int>(item.kind)}, {"detail", item.detail}};
        if (!item.insertText.empty()) made["insertText"] = item.insertText;
        items.push_back(std::move(made));
    }
    // The list does not depend on the letters already typed, so it is complete and the client can
    // narrow it by itself while the word grows.
    return {{"isIncomplete", false}, {"items", std::move(items)}};
}

}  // namespace vekc::lsp
