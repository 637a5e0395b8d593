// The language server: the requests and notifications of the Language
// Server Protocol that vekc-lsp answers, over the documents the client has
// open. Each message is handled whole before the next; a document that
// changed is checked again when no message waits (or when a request needs
// it), so a burst of edits costs one check.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "lsp/analysis.h"
#include "lsp/text_document.h"

namespace vekc::lsp {

// file:///a%20b/c.idl <-> /a b/c.idl. A URI of another scheme stands for
// itself (no file is read beside it).
std::string pathOfUri(const std::string &uri);
std::string uriOfPath(const std::string &path);

class Server {
public:
    using Send = std::function<void(const nlohmann::json &message)>;

    // `options` come from the command line; a workspace's ".vekc-lsp"
    // adds its own when the client names the workspace.
    Server(CheckOptions options, Send send);

    // One message's body, as read.
    void handle(const std::string &body);
    // Checks every document changed since its last check and publishes
    // its diagnostics.
    void checkChangedDocuments();

    // After "exit": the process ends with exitStatus() (0 when "shutdown"
    // came first).
    bool finished() const { return finished_; }
    int exitStatus() const { return shutDown_ ? 0 : 1; }

private:
    struct Document {
        std::string uri;
        std::string path;
        TextDocument text{"", 0};
        std::optional<Analysis> analysis;
        bool changed = true;
    };
    struct RequestError {
        int code;
        std::string message;
    };

    nlohmann::json request(const std::string &method, const nlohmann::json &params);
    void notification(const std::string &method, const nlohmann::json &params);

    nlohmann::json initialize(const nlohmann::json &params);
    void didOpen(const nlohmann::json &params);
    void didChange(const nlohmann::json &params);
    void didClose(const nlohmann::json &params);
    nlohmann::json definition(const nlohmann::json &params);
    nlohmann::json references(const nlohmann::json &params);
    nlohmann::json hover(const nlohmann::json &params);
    nlohmann::json documentSymbols(const nlohmann::json &params);
    nlohmann::json completion(const nlohmann::json &params);

    Document &documentOf(const nlohmann::json &params);
    // The document checked, if it changed.
    const Analysis &checked(Document &document);
    void publishDiagnostics(const Document &document);
    // The name at a request's position: its document's analysis, the
    // definition it stands for (-1: none) and the reference there.
    struct Named {
        Document *document;
        const Analysis *analysis;
        NameAt name;
    };
    Named nameAtPosition(const nlohmann::json &params);

    // Positions of the front end's places in the client's encoding.
    const TextDocument *textOf(const std::string &path);
    nlohmann::json range(const std::string &path, int line, int column, int length);
    nlohmann::json location(const Place &place);
    std::string uriOf(const std::string &path) const;
    nlohmann::json diagnostic(const Document &document, const Diagnostic &reported);

    CheckOptions commandLineOptions_;
    CheckOptions options_;
    Send send_;
    PositionEncoding encoding_ = PositionEncoding::utf16;
    bool initialized_ = false;
    bool shutDown_ = false;
    bool finished_ = false;
    std::map<std::string, Document> documents_;  // by URI
    // Messages that wait until the reply being made is sent.
    std::vector<nlohmann::json> pendingAfterReply_;
    // Files read for their text (places outside the open documents), until
    // the next check.
    std::unordered_map<std::string, std::unique_ptr<TextDocument>> fileTexts_;
};

}  // namespace vekc::lsp
