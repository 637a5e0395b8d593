// The C-style preprocessor: directives are lines whose first token is "#";
// every other line of a compiled group goes to the token stream, with its
// object-like macros expanded.
#include "compiler/frontend/preprocessor.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "compiler/services/identifier_characters.h"
#include "compiler/frontend/lexer.h"
#include "compiler/frontend/lexer_messages.h"
#include "compiler/frontend/report.h"
#include "compiler/services/session.h"

namespace vekc::front {

namespace {

// Locations point at interned paths, which live as long as the program:
// tokens outlive the run that made them.
const char *intern(const std::string &path) {
    static std::unordered_set<std::string> paths;
    return paths.insert(path).first->c_str();
}

constexpr Word directiveWord = wordOf("#");

struct Macro {
    std::vector<Token> body;
    SourceLocation where;
    bool expanding = false;  // inside its own expansion, where it stays as it is
};

// One #if, #ifdef or #ifndef and the branches that follow it.
struct Conditional {
    SourceLocation where;
    std::string directive;
    bool enclosingActive = true;  // the group around the directive is compiled
    bool taken = false;           // a branch has been compiled (or none may be)
    bool active = false;          // the current branch is compiled
    bool sawElse = false;
};

// How far a file read so far is one "#ifndef NAME" ... "#endif" group
// with nothing but comments and blanks around it. Such a file included
// again while NAME is defined would give nothing, so it is not read again.
enum class IncludeGuard { notYet, open, closed, none };

struct OpenFile {
    std::string path;
    std::string identity;       // device and inode: one file under any name
    SourceLocation includedAt;  // the #include's file name; none for a top-level file
    Lexer lexer;
    std::size_t conditionalBase;  // the conditionals open around the file
    bool isMain;
    std::size_t reportsAtOpen;  // a file that reported anything is read again
    IncludeGuard guard = IncludeGuard::notYet;
    std::string guardMacro;
};

std::string fileIdentity(const std::string &path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return path;
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

bool isRegularFile(const std::string &path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

bool validMacroName(std::string_view name) {
    if (name.empty()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (i == 0 ? !isIdentifierStart(name[i]) : !isIdentifierCharacter(name[i])) return false;
    }
    return true;
}

bool sameTokens(const std::vector<Token> &left, const std::vector<Token> &right) {
    if (left.size() != right.size()) return false;
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (left[i].kind != right[i].kind || left[i].text != right[i].text) return false;
    }
    return true;
}

std::string describeLocation(const SourceLocation &where) {
    // Definitions from the command line (and the predefined macro) have no line.
    return where.line == 0 ? where.file : front::where(where);
}

// The note at a macro's previous definition; none for one from the command line.
std::vector<vekc::Note> previousDefinition(const SourceLocation &where, const std::string &name) {
    if (where.line == 0) return {};
    return {noteAt(where, diag::note_previous_macro, {name})};
}

void error(const SourceLocation &where, diag::Number number,
           const std::vector<std::string> &inserts) {
    vekc::report(vekc::Severity::error, where.file, where.line, where.column, number, inserts);
}

// The value of an #if or #elif line: C's integer expressions over the
// line's tokens once `defined` and the macros have been replaced. Arithmetic
// wraps (as unsigned arithmetic does) instead of overflowing.
class ConditionEvaluator {
public:
    ConditionEvaluator(const std::vector<Token> &tokens, SourceLocation lineStart)
        : tokens_(tokens), lineStart_(lineStart) {}

    // False when the expression is malformed (it has been reported).
    bool evaluate(long long &value) {
        value = conditional();
        if (!failed_ && position_ < tokens_.size()) fail("unexpected " + shown(tokens_[position_]));
        return !failed_;
    }

private:
    static std::string shown(const Token &token) { return "\"" + token.text + "\""; }

    bool at(std::string_view text) const {
        return !failed_ && position_ < tokens_.size() &&
               tokens_[position_].kind == TokenKind::punctuation && tokens_[position_].text == text;
    }

    // At the offending token; past the last one, just after it.
    void fail(const std::string &why) {
        if (position_ < tokens_.size()) return fail(why, tokens_[position_].location);
        if (tokens_.empty()) return fail(why, lineStart_);
        fail(why, afterToken(tokens_.back()));
    }
    void fail(const std::string &why, const SourceLocation &where) {
        if (failed_) return;
        failed_ = true;
        error(where, diag::bad_if_expression, {why});
    }

    static long long wrap(unsigned long long value) { return static_cast<long long>(value); }

    // Parentheses, chains of unary operators and the operands of "?:" nest;
    // one limit on the nesting keeps a hostile line from exhausting the
    // stack (chains of binary operators are loops, not recursion).
    bool enterNested() {
        if (++depth_ <= maximumExpressionDepth) return true;
        fail("the expression is nested deeper than " + std::to_string(maximumExpressionDepth) +
             " levels");
        --depth_;
        return false;
    }

    long long conditional() {
        long long condition = logicalOr();
        if (!at("?")) return condition;
        if (!enterNested()) return 0;
        long long value = conditionalBranches(condition);
        --depth_;
        return value;
    }

    long long conditionalBranches(long long condition) {
        ++position_;
        if (!condition) ++unevaluated_;
        long long whenTrue = conditional();
        if (!condition) --unevaluated_;
        if (!at(":")) {
            fail("expected \":\"");
            return 0;
        }
        ++position_;
        if (condition) ++unevaluated_;
        long long whenFalse = conditional();
        if (condition) --unevaluated_;
        return condition ? whenTrue : whenFalse;
    }

    long long logicalOr() {
        long long left = logicalAnd();
        while (at("||")) {
            ++position_;
            if (left) ++unevaluated_;
            long long right = logicalAnd();
            if (left) --unevaluated_;
            left = (left || right) ? 1 : 0;
        }
        return left;
    }

    long long logicalAnd() {
        long long left = binary(0);
        while (at("&&")) {
            ++position_;
            if (!left) ++unevaluated_;
            long long right = binary(0);
            if (!left) --unevaluated_;
            left = (left && right) ? 1 : 0;
        }
        return left;
    }

    // The binary operators below && by precedence level, loosest first.
    static int level(std::string_view op) {
        if (op == "|") return 1;
        if (op == "^") return 2;
        if (op == "&") return 3;
        if (op == "==" || op == "!=") return 4;
        if (op == "<" || op == ">" || op == "<=" || op == ">=") return 5;
        if (op == "<<" || op == ">>") return 6;
        if (op == "+" || op == "-") return 7;
        if (op == "*" || op == "/" || op == "%") return 8;
        return 0;
    }

    long long binary(int minimum) {
        long long left = unary();
        while (!failed_ && position_ < tokens_.size() &&
               tokens_[position_].kind == TokenKind::punctuation) {
            const Token &op = tokens_[position_];
            int precedence = level(op.text);
            if (precedence == 0 || precedence <= minimum) break;
            ++position_;
            long long right = binary(precedence);
            left = apply(op, left, right);
        }
        return left;
    }

    long long apply(const Token &operatorToken, long long left, long long right) {
        const std::string &op = operatorToken.text;
        auto l = static_cast<unsigned long long>(left);
        auto r = static_cast<unsigned long long>(right);
        if (op == "|") return wrap(l | r);
        if (op == "^") return wrap(l ^ r);
        if (op == "&") return wrap(l & r);
        if (op == "==") return left == right;
        if (op == "!=") return left != right;
        if (op == "<") return left < right;
        if (op == ">") return left > right;
        if (op == "<=") return left <= right;
        if (op == ">=") return left >= right;
        if (op == "+") return wrap(l + r);
        if (op == "-") return wrap(l - r);
        if (op == "*") return wrap(l * r);
        if (op == "<<") return right < 0 || right >= 64 ? 0 : wrap(l << right);
        if (op == ">>") {
            if (right < 0 || right >= 64) return left < 0 ? -1 : 0;
            return left >> right;
        }
        // "/" and "%"
        if (right == 0) {
            if (unevaluated_ == 0) fail("division by zero", operatorToken.location);
            return 0;
        }
        if (right == -1) return op == "/" ? wrap(0 - l) : 0;  // LLONG_MIN / -1 would overflow
        return op == "/" ? left / right : left % right;
    }

    long long unary() {
        if (!enterNested()) return 0;
        long long value = primary();
        --depth_;
        return value;
    }

    long long primary() {
        if (failed_) return 0;
        if (position_ >= tokens_.size()) {
            fail("expected a value at the end of the line");
            return 0;
        }
        const Token &token = tokens_[position_];
        if (token.kind == TokenKind::punctuation) {
            if (token.text == "!" || token.text == "-" || token.text == "+" || token.text == "~") {
                ++position_;
                long long operand = unary();
                if (token.text == "!") return operand == 0;
                if (token.text == "-") return wrap(0 - static_cast<unsigned long long>(operand));
                if (token.text == "~") return wrap(~static_cast<unsigned long long>(operand));
                return operand;
            }
            if (token.text == "(") {
                ++position_;
                long long value = conditional();
                if (!at(")")) {
                    fail("expected \")\"");
                    return 0;
                }
                ++position_;
                return value;
            }
        }
        ++position_;
        switch (token.kind) {
        case TokenKind::integer: {
            errno = 0;
            unsigned long long value = std::strtoull(token.text.c_str(), nullptr, 0);
            if (errno == ERANGE) {
                --position_;
                fail("the number " + token.text + " is too large");
                return 0;
            }
            return wrap(value);
        }
        case TokenKind::character:
            return token.text.empty() ? 0 : static_cast<unsigned char>(token.text[0]);
        case TokenKind::identifier:
            return 0;  // a name that is not a macro
        default:
            --position_;
            fail("expected a value, found " +
                 (token.kind == TokenKind::string ? std::string("a string") : shown(token)));
            return 0;
        }
    }

    const std::vector<Token> &tokens_;
    SourceLocation lineStart_;
    std::size_t position_ = 0;
    int depth_ = 0;
    int unevaluated_ = 0;  // inside the untaken side of && || ?:
    bool failed_ = false;
};

}  // namespace

class Preprocessor::Reader {
public:
    Reader(const std::string &mainFile, PreprocessOptions options)
        : options_(std::move(options)), mainFile_(mainFile) {
        defineFromCommandLine();
    }

    // The loop of the files: a token of a compiled line goes out as it is
    // lexed (or through the expansion of the macro it names), directives are
    // carried out on the way, and a file that ends gives way to the one that
    // included it, then to the next top-level file.
    // What it does but once a line or a file is kept out of it
    // (noinline), so that the loop a token takes is small.
    void next(Token &token) {
        for (;;) {
            if (expansionNext_ < expansion_.size()) {
                token = std::move(expansion_[expansionNext_++]);
                return;
            }
            if (finished_) return endOfInput(token);
            if (files_.empty()) {
                if (!openNextTopLevel()) finished_ = true;
                continue;
            }
            OpenFile &file = *files_.back();
            if (vekc::tooManyErrors()) {
                abandonFiles();
                continue;
            }
            bool firstOnLine = false;
            if (!active()) {
                // Lines of groups that are not compiled: only directives count.
                if (file.lexer.directiveAhead()) {
                    file.lexer.next(token, firstOnLine);
                    directive(file.lexer, token.location, file.conditionalBase);
                } else if (file.lexer.atEnd()) {
                    closeFile();
                } else {
                    file.lexer.skipLine();
                }
                continue;
            }
            if (!file.lexer.next(token, firstOnLine)) {
                closeFile();
                continue;
            }
            if (firstOnLine && token.word == directiveWord) {
                directive(file.lexer, token.location, file.conditionalBase);
                continue;
            }
            if (file.guard != IncludeGuard::open) file.guard = IncludeGuard::none;
            if (!namesMacro(token)) return;
            expansion_.clear();
            expansionNext_ = 0;
            expandInto(token, expansion_);
        }
    }

    std::vector<std::string> &filesRead() { return filesRead_; }

    SourceLocation endOfInput() const {
        SourceLocation end = endOfMain_;
        if (end.file == nullptr || *end.file == '\0') end.file = intern(mainFile_);
        end.inMainFile = true;
        return end;
    }

private:
    void endOfInput(Token &token) {
        token.kind = TokenKind::endOfFile;
        token.word = Word::none;
        token.text.clear();
        token.location = endOfInput();
    }

    // The prelude files, then the main file; none once the run has stopped
    // reporting. False when no file is left.
    [[gnu::noinline]] bool openNextTopLevel() {
        while (nextTopLevel_ <= options_.preludeFiles.size()) {
            if (vekc::tooManyErrors()) return false;
            std::size_t index = nextTopLevel_++;
            bool isMain = index == options_.preludeFiles.size();
            openTopLevel(isMain ? mainFile_ : options_.preludeFiles[index], isMain);
            if (!files_.empty()) return true;
        }
        return false;
    }

    // ---- Macros -------------------------------------------------------------------

    void defineFromCommandLine() {
        const char *commandLine = intern("<command line>");
        Macro builtin;
        Token one;
        one.kind = TokenKind::integer;
        one.text = "1";
        one.location = {commandLine, 0, 0};
        builtin.body.push_back(one);
        builtin.where = {commandLine, 0, 0};
        macros_[compilerMacro] = builtin;
        noteMacroName(compilerMacro);
        for (const CommandLineMacro &option : options_.macros) {
            if (option.undefine) {
                macros_.erase(option.name);
                continue;
            }
            if (!validMacroName(option.name)) {
                vekc::report(vekc::Severity::error, "", 0, 0, diag::bad_macro_name, {option.name});
                continue;
            }
            Macro macro;
            macro.where = {commandLine, 0, 0};
            std::string text = option.value ? *option.value : "1";
            Lexer lexer(commandLine, text, false);
            Token token;
            while (lexer.nextOnLine(token)) macro.body.push_back(token);
            macros_[option.name] = std::move(macro);
            noteMacroName(option.name);
        }
    }

    // Appends `use` to `out`, expanded when it names a macro. A macro's body
    // is rescanned for further macros, but a macro is never expanded inside
    // its own expansion. Expanded tokens take the location of the use.
    [[gnu::noinline]] void expandInto(const Token &use, std::vector<Token> &out) {
        auto found = use.kind == TokenKind::identifier ? macros_.find(use.text) : macros_.end();
        if (found == macros_.end()) {
            out.push_back(use);
            return;
        }
        struct Frame {
            Macro *macro;
            std::size_t next;
        };
        // An explicit stack: a long chain of macros must not exhaust the
        // call stack.
        std::vector<Frame> stack{{&found->second, 0}};
        found->second.expanding = true;
        std::size_t start = out.size();
        bool tooLarge = false;
        while (!stack.empty()) {
            Frame &frame = stack.back();
            if (frame.next == frame.macro->body.size() || tooLarge) {
                frame.macro->expanding = false;
                stack.pop_back();
                continue;
            }
            const Token &token = frame.macro->body[frame.next++];
            if (token.kind == TokenKind::identifier) {
                auto inner = macros_.find(token.text);
                if (inner != macros_.end() && !inner->second.expanding) {
                    inner->second.expanding = true;
                    stack.push_back({&inner->second, 0});
                    continue;
                }
            }
            if (out.size() - start >= maximumExpansionTokens) {
                tooLarge = true;
                continue;
            }
            out.push_back(token);
            out.back().location = use.location;
        }
        if (tooLarge) {
            out.resize(start);
            error(use.location, diag::expansion_too_large,
                  {use.text, std::to_string(maximumExpansionTokens)});
        }
    }

    // ---- Files --------------------------------------------------------------------

    void noteRead(const std::string &path) {
        if (filesSeen_.insert(path).second) filesRead_.push_back(path);
    }

    void openTopLevel(const std::string &path, bool isMain) {
        if (isMain && options_.mainFileText) {
            openFile(path, std::move(*options_.mainFileText), true);
            return;
        }
        std::string contents;
        if (vekc::InputRead read = vekc::readInputFile(path, contents);
            read.outcome != vekc::InputRead::read) {
            vekc::reportInputFault(read, path);
            return;
        }
        noteRead(path);
        openFile(path, std::move(contents), isMain);
    }

    // The file that `#include` names: a quoted name is looked up beside the
    // including file first, then in the include directories; an angled one
    // in the include directories only.
    std::optional<std::string> findInclude(const std::string &name, bool angled) const {
        if (!name.empty() && name[0] == '/') {
            if (isRegularFile(name)) return name;
            return std::nullopt;
        }
        if (!angled) {
            std::string directory =
                std::filesystem::path(files_.back()->path).parent_path().string();
            std::string candidate = directory.empty() ? name : directory + "/" + name;
            if (isRegularFile(candidate)) return candidate;
        }
        for (const std::string &directory : options_.includeDirectories) {
            std::string candidate = directory.empty() ? name : directory + "/" + name;
            if (isRegularFile(candidate)) return candidate;
        }
        return std::nullopt;
    }

    // `where` is the file name of the #include line.
    void include(const std::string &name, bool angled, const SourceLocation &where) {
        headerNameLength_ = static_cast<int>(name.size()) + 2;
        std::optional<std::string> path = findInclude(name, angled);
        if (!path) {
            vekc::report(vekc::Severity::error, where.file, where.line, where.column,
                         diag::include_not_found, {name}, {}, headerNameLength_);
            return;
        }
        std::string identity = fileIdentity(*path);
        for (std::size_t i = 0; i < files_.size(); ++i) {
            if (files_[i]->identity != identity) continue;
            std::string chain;
            std::vector<vekc::Note> steps;  // each #include of the cycle, outermost first
            for (std::size_t j = i; j < files_.size(); ++j) {
                chain += files_[j]->path + " -> ";
                if (j > i)
                    steps.push_back(
                        noteAt(files_[j]->includedAt, diag::note_included_here, {files_[j]->path}));
            }
            chain += *path;
            vekc::report(vekc::Severity::error, where.file, where.line, where.column,
                         diag::include_cycle, {chain}, std::move(steps), headerNameLength_);
            return;
        }
        if (onceFiles_.count(identity)) return;
        // The main file is level 0; each nested #include adds one.
        if (static_cast<int>(files_.size()) > maximumIncludeDepth) {
            error(where, diag::include_too_deep, {std::to_string(maximumIncludeDepth)});
            return;
        }
        if (auto guarded = guardedFiles_.find(identity);
            guarded != guardedFiles_.end() && macros_.count(guarded->second) != 0) {
            noteRead(*path);
            vekc::noteInclusion(*path, placeOf(where));
            return;
        }
        std::string contents;
        if (vekc::InputRead read = vekc::readInputFile(*path, contents);
            read.outcome != vekc::InputRead::read) {
            vekc::reportInputFault(read, *path, placeOf(where));
            return;
        }
        noteRead(*path);
        vekc::noteInclusion(*path, placeOf(where));
        openFile(*path, std::move(contents), false, std::move(identity), where);
    }

    // The file's tokens come next, before the rest of the file that
    // included it.
    void openFile(const std::string &path, std::string contents, bool isMain,
                  std::string identity = {}, SourceLocation includedAt = {}) {
        if (identity.empty()) identity = fileIdentity(path);
        // The engine keeps the text, so that reports can show their lines;
        // the lexer reads the kept text.
        std::string_view text = vekc::keepSource(path, std::move(contents));
        files_.push_back(std::make_unique<OpenFile>(OpenFile{path,
                                                             std::move(identity),
                                                             includedAt,
                                                             Lexer(intern(path), text, isMain),
                                                             conditionals_.size(),
                                                             isMain,
                                                             vekc::diagnostics().size(),
                                                             IncludeGuard::notYet,
                                                             {}}));
    }

    // The end of the innermost open file: its unclosed conditionals are
    // reported.
    [[gnu::noinline]] void closeFile() {
        OpenFile &file = *files_.back();
        if (file.isMain) endOfMain_ = file.lexer.here();
        while (conditionals_.size() > file.conditionalBase) {
            if (!vekc::tooManyErrors()) {
                error(conditionals_.back().where, diag::missing_endif,
                      {conditionals_.back().directive});
            }
            conditionals_.pop_back();
        }
        if (file.guard == IncludeGuard::closed && !file.isMain &&
            vekc::diagnostics().size() == file.reportsAtOpen) {
            guardedFiles_[file.identity] = std::move(file.guardMacro);
        }
        files_.pop_back();
    }

    // The run has stopped reporting: nothing more is read.
    [[gnu::noinline]] void abandonFiles() {
        while (!files_.empty()) closeFile();
        finished_ = true;
    }

    // Whether the token is a use of a macro. Most are not, and a name no
    // macro has the length of needs no lookup.
    bool namesMacro(const Token &token) const {
        if (token.kind != TokenKind::identifier) return false;
        std::size_t length = std::min(token.text.size(), macroLengths_.size() - 1);
        return macroLengths_[length] && macros_.count(token.text) != 0;
    }
    void noteMacroName(const std::string &name) {
        macroLengths_[std::min(name.size(), macroLengths_.size() - 1)] = true;
    }

    // ---- Directives ---------------------------------------------------------------

    bool active() const { return conditionals_.empty() || conditionals_.back().active; }

    [[gnu::noinline]] void directive(Lexer &lexer, const SourceLocation &hash, std::size_t base) {
        OpenFile &file = *files_.back();
        Token name;
        if (!lexer.nextOnLine(name)) {  // "#" alone is the null directive
            if (file.guard != IncludeGuard::open) file.guard = IncludeGuard::none;
            lexer.skipLine();
            return;
        }
        const std::string &word = name.text;
        bool isName = name.kind == TokenKind::identifier;
        watchGuard(file, isName ? word : std::string_view(), base);
        if (isName && (word == "if" || word == "ifdef" || word == "ifndef")) {
            std::string *guardMacro = nullptr;
            if (file.guard == IncludeGuard::notYet) {
                file.guard = IncludeGuard::none;  // unless the line tests one macro undefined
                guardMacro = &file.guardMacro;
            }
            openConditional(lexer, hash, word, guardMacro);
            if (guardMacro != nullptr && !guardMacro->empty()) file.guard = IncludeGuard::open;
        } else if (isName && (word == "elif" || word == "else")) {
            nextBranch(lexer, hash, word, base);
        } else if (isName && word == "endif") {
            if (conditionals_.size() == base) {
                error(hash, diag::directive_without_if, {word});
            } else {
                conditionals_.pop_back();
            }
        } else if (!active()) {
            // Other directives of groups that are not compiled are not read.
        } else if (isName && word == "include") {
            std::string file;
            bool angled = false;
            SourceLocation fileName;
            if (!lexer.headerName(file, angled, fileName) || file.empty()) {
                error(hash, diag::include_syntax, {});
            } else if (std::size_t nul = file.find('\0'); nul != std::string::npos) {
                // No path holds a NUL: the name would end there, at another file.
                SourceLocation at = fileName;
                at.column += 1 + static_cast<int>(nul);
                error(at, diag::nul_byte, {});
            } else {
                lexer.skipLine();
                include(file, angled, fileName);
                return;
            }
        } else if (isName && word == "define") {
            define(lexer, hash);
        } else if (isName && word == "undef") {
            Token macro;
            if (!lexer.nextOnLine(macro) || macro.kind != TokenKind::identifier) {
                error(hash, diag::macro_name_expected, {word});
            } else {
                macros_.erase(macro.text);
            }
        } else if (isName && word == "error") {
            std::string text = lexer.restOfLine();
            error(hash, diag::error_directive, {text});
        } else if (isName && word == "pragma") {
            Token pragma;
            if (lexer.nextOnLine(pragma) && pragma.kind == TokenKind::identifier &&
                pragma.text == "once") {
                onceFiles_.insert(files_.back()->identity);
            }
            // Every other pragma is meant for some other tool.
        } else if (isName && word == "line") {
            lineDirective(lexer, hash);
        } else {
            error(hash, diag::unknown_directive, {word});
        }
        lexer.skipLine();
    }

    // Follows a directive of `file` at conditional level `base`: the guard
    // group's own #endif closes it; an #else or #elif of the group itself, or
    // any directive outside it, shows the file is not guarded.
    void watchGuard(OpenFile &file, std::string_view word, std::size_t base) const {
        if (file.guard == IncludeGuard::notYet) {
            // The file's first directive: only an #if of a kind a guard is may open it.
            if (word != "if" && word != "ifndef") file.guard = IncludeGuard::none;
            return;
        }
        if (file.guard != IncludeGuard::open) {
            file.guard = IncludeGuard::none;
            return;
        }
        if (conditionals_.size() != base + 1) return;
        if (word == "else" || word == "elif") file.guard = IncludeGuard::none;
        if (word == "endif") file.guard = IncludeGuard::closed;
    }

    // `guardMacro`, when given, is set to NAME when the line is "#ifndef
    // NAME", "#if !defined NAME" or "#if !defined(NAME)".
    void openConditional(Lexer &lexer, const SourceLocation &hash, const std::string &word,
                         std::string *guardMacro = nullptr) {
        Conditional conditional;
        conditional.where = hash;
        conditional.directive = word;
        conditional.enclosingActive = active();
        if (!conditional.enclosingActive) {
            conditional.taken = true;  // no branch of it is compiled
        } else if (static_cast<int>(conditionals_.size()) >= maximumConditionalDepth) {
            // The group is skipped whole, so deeper ones inside it report nothing.
            error(hash, diag::conditional_too_deep, {std::to_string(maximumConditionalDepth)});
            conditional.enclosingActive = false;
            conditional.taken = true;
        } else {
            conditional.active = condition(lexer, hash, word, guardMacro);
            conditional.taken = conditional.active;
        }
        conditionals_.push_back(std::move(conditional));
    }

    void nextBranch(Lexer &lexer, const SourceLocation &hash, const std::string &word,
                    std::size_t base) {
        if (conditionals_.size() == base) {
            error(hash, diag::directive_without_if, {word});
            return;
        }
        Conditional &conditional = conditionals_.back();
        if (conditional.sawElse) {
            error(hash, diag::directive_after_else, {word});
            conditional.active = false;
            return;
        }
        if (word == "else") conditional.sawElse = true;
        if (!conditional.enclosingActive || conditional.taken) {
            conditional.active = false;
            return;
        }
        conditional.active = word == "else" || condition(lexer, hash, "elif");
        conditional.taken = conditional.active;
    }

    // The value of the rest of an #if, #elif, #ifdef or #ifndef line.
    bool condition(Lexer &lexer, const SourceLocation &hash, const std::string &word,
                   std::string *guardMacro = nullptr) {
        if (word == "ifdef" || word == "ifndef") {
            Token macro;
            if (!lexer.nextOnLine(macro) || macro.kind != TokenKind::identifier) {
                error(hash, diag::macro_name_expected, {word});
                return false;
            }
            if (guardMacro != nullptr && word == "ifndef") *guardMacro = macro.text;
            return (macros_.count(macro.text) != 0) == (word == "ifdef");
        }
        std::vector<Token> line;
        Token token;
        while (lexer.nextOnLine(token)) line.push_back(token);
        if (guardMacro != nullptr) *guardMacro = testedUndefined(line);
        std::vector<Token> expanded;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i].kind != TokenKind::identifier || line[i].text != "defined") {
                expandInto(line[i], expanded);
                continue;
            }
            bool parenthesized = i + 1 < line.size() &&
                                 line[i + 1].kind == TokenKind::punctuation &&
                                 line[i + 1].text == "(";
            std::size_t nameIndex = i + (parenthesized ? 2 : 1);
            bool closed = !parenthesized || (nameIndex + 1 < line.size() &&
                                             line[nameIndex + 1].kind == TokenKind::punctuation &&
                                             line[nameIndex + 1].text == ")");
            if (nameIndex >= line.size() || line[nameIndex].kind != TokenKind::identifier ||
                !closed) {
                error(line[i].location, diag::bad_if_expression,
                      {"\"defined\" needs a macro name"});
                return false;
            }
            Token value = line[i];
            value.kind = TokenKind::integer;
            value.text = macros_.count(line[nameIndex].text) ? "1" : "0";
            expanded.push_back(std::move(value));
            i = nameIndex + (parenthesized ? 1 : 0);
        }
        if (expanded.empty()) {
            error(hash, diag::bad_if_expression, {"#" + word + " needs an expression"});
            return false;
        }
        long long value = 0;
        ConditionEvaluator evaluator(expanded, hash);
        return evaluator.evaluate(value) && value != 0;
    }

    // NAME when the #if line is "!defined NAME" or "!defined(NAME)"; "" otherwise.
    static std::string testedUndefined(const std::vector<Token> &line) {
        auto is = [&](std::size_t i, TokenKind kind, std::string_view text) {
            return line[i].kind == kind && (text.empty() || line[i].text == text);
        };
        bool prefix = line.size() >= 3 && is(0, TokenKind::punctuation, "!") &&
                      is(1, TokenKind::identifier, "defined");
        if (prefix && line.size() == 3 && is(2, TokenKind::identifier, "")) return line[2].text;
        if (prefix && line.size() == 5 && is(2, TokenKind::punctuation, "(") &&
            is(3, TokenKind::identifier, "") && is(4, TokenKind::punctuation, ")"))
            return line[3].text;
        return {};
    }

    void define(Lexer &lexer, const SourceLocation &hash) {
        Token name;
        if (!lexer.nextOnLine(name) || name.kind != TokenKind::identifier) {
            error(hash, diag::macro_name_expected, {"define"});
            return;
        }
        if (name.text == "defined") {
            error(name.location, diag::bad_macro_name, {name.text});
            return;
        }
        // "(" right after the name, with no blank between, makes a
        // function-like macro.
        if (lexer.nextByteIs('(')) {
            error(name.location, diag::function_like_macro, {name.text});
            return;
        }
        Macro macro;
        macro.where = name.location;
        Token token;
        while (lexer.nextOnLine(token)) macro.body.push_back(token);
        auto existing = macros_.find(name.text);
        if (existing != macros_.end() && !sameTokens(existing->second.body, macro.body)) {
            vekc::report(vekc::Severity::warning, name.location.file, name.location.line,
                         name.location.column, diag::macro_redefined,
                         {name.text, describeLocation(existing->second.where)},
                         previousDefinition(existing->second.where, name.text));
        }
        macros_[name.text] = std::move(macro);
        noteMacroName(name.text);
    }

    void lineDirective(Lexer &lexer, const SourceLocation &hash) {
        Token number;
        Token file;
        bool hasNumber = lexer.nextOnLine(number) && number.kind == TokenKind::integer &&
                         number.text.find_first_not_of("0123456789") == std::string::npos;
        bool hasFile = hasNumber && lexer.nextOnLine(file);
        Token extra;
        if (!hasNumber ||
            (hasFile && (file.kind != TokenKind::string || lexer.nextOnLine(extra)))) {
            error(hash, diag::bad_line_directive, {});
            return;
        }
        std::string digits =
            number.text.substr(std::min(number.text.find_first_not_of('0'), number.text.size()));
        if (digits.empty()) {
            error(hash, diag::bad_line_directive, {});
            return;
        }
        std::string largest = std::to_string(maximumLineNumber);
        if (digits.size() > largest.size() ||
            (digits.size() == largest.size() && digits > largest)) {
            error(hash, diag::line_number_too_large, {number.text, largest});
            return;
        }
        // The lines no longer match the locations: reports show no source.
        vekc::forgetSourceLines(hash.file);
        if (hasFile) vekc::forgetSourceLines(file.text);
        lexer.renumber(std::stoi(digits), hasFile ? intern(file.text) : nullptr, hash);
    }

    PreprocessOptions options_;
    std::string mainFile_;
    std::vector<std::string> filesRead_;
    std::unordered_set<std::string> filesSeen_;
    std::unordered_map<std::string, Macro> macros_;
    std::vector<Conditional> conditionals_;
    // The files being read, the innermost last: each is a pointer, so that
    // an #include opening another leaves the lexer that read it in place.
    std::vector<std::unique_ptr<OpenFile>> files_;
    std::size_t nextTopLevel_ = 0;  // the prelude files, then the main file
    bool finished_ = false;
    std::vector<Token> expansion_;  // the macro expansion being given out
    std::size_t expansionNext_ = 0;
    // The lengths of the names ever defined as macros (the last counts every
    // longer one).
    std::array<bool, 64> macroLengths_{};
    int headerNameLength_ = 0;  // of the #include being read, quotes included
    std::unordered_set<std::string> onceFiles_;
    // The guarded files by identity, and the macro each one's group tests.
    std::unordered_map<std::string, std::string> guardedFiles_;
    SourceLocation endOfMain_;
};

Preprocessor::Preprocessor(const std::string &mainFile, PreprocessOptions options)
    : reader_(std::make_unique<Reader>(mainFile, std::move(options))) {}

Preprocessor::~Preprocessor() = default;

void Preprocessor::next(Token &token) { reader_->next(token); }

std::vector<std::string> &Preprocessor::filesRead() { return reader_->filesRead(); }

SourceLocation Preprocessor::endOfInput() const { return reader_->endOfInput(); }

PreprocessResult preprocess(const std::string &mainFile, const PreprocessOptions &options) {
    Preprocessor preprocessor(mainFile, options);
    PreprocessResult result;
    do {
        preprocessor.next(result.tokens.emplace_back());
    } while (result.tokens.back().kind != TokenKind::endOfFile);
    result.filesRead = std::move(preprocessor.filesRead());
    return result;
}

}  // namespace vekc::front
