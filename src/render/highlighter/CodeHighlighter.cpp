#include "render/highlighter/CodeHighlighter.h"

#include "platform/text/RegularExpression.h"
#include "render/MarkdownHTMLUtils.h"
#include "render/highlighter/VendorFiles.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <thread>
#include "render/highlighter/detail/JavaScriptThread.h"

#include <jsc/jsc.h>
#include <nlohmann/json.hpp>

#include <array>
#include <mutex>

namespace sorvane::render::CodeHighlighter {
namespace {

using platform::RegularExpression;

// A JSCValue reference released on the context's thread (the holder only
// lives inside jobs of that thread).
struct ValueRef {
    JSCValue* value = nullptr;
    explicit ValueRef(JSCValue* v) : value(v) {}
    ~ValueRef() { if (value) g_object_unref(value); }
    ValueRef(const ValueRef&) = delete;
    ValueRef& operator=(const ValueRef&) = delete;
    explicit operator bool() const { return value != nullptr; }
};

JSCValue* newString(JSCContext* context, std::string_view text)
{
    // From bytes, so a NUL inside the code does not cut it short.
    GBytes* bytes = g_bytes_new(text.data(), text.size());
    JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
    g_bytes_unref(bytes);
    return value;
}

std::optional<std::string> stringOf(JSCValue* value)
{
    if (!value || !jsc_value_is_string(value)) return std::nullopt;
    GBytes* bytes = jsc_value_to_string_as_bytes(value);
    if (!bytes) return std::nullopt;
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string text(data ? data : "", size);
    g_bytes_unref(bytes);
    return text;
}

std::optional<std::string> stringProperty(JSCValue* object, const char* name)
{
    ValueRef property(jsc_value_object_get_property(object, name));
    return stringOf(property.value);
}

bool hasClassInStack(const std::vector<std::string>& classes)
{
    static constexpr std::array<std::string_view, 4> kProtected = {"hljs-comment", "hljs-string", "hljs-meta",
                                                                    "hljs-attr"};
    for (const std::string& value : classes)
        for (std::string_view name : kProtected)
            if (value.find(name) != std::string::npos) return true;
    return false;
}

const RegularExpression& bashOptionPattern()
{
    static const RegularExpression pattern(R"((^|[\s=])(-{1,2}[A-Za-z][A-Za-z0-9-]*)(?=$|[=\s;&|)]))",
                                           RegularExpression::Multiline);
    return pattern;
}

void appendMarkedOptions(std::string& out, std::string_view text)
{
    std::size_t copied = 0;
    bashOptionPattern().forEachMatch(text, [&](const platform::RegexMatch& match) {
        const platform::TextRange& option = match.range(2);
        out.append(text.substr(copied, option.begin - copied));
        out += "<span class=\"hljs-attr\">";
        out.append(text.substr(option.begin, option.length()));
        out += "</span>";
        copied = option.end;
        return true;
    });
    out.append(text.substr(copied));
}

bool looksLikeJSON(std::string_view text)
{
    const bool braces = text.front() == '{' && text.back() == '}';
    const bool brackets = text.front() == '[' && text.back() == ']';
    return (braces || brackets) && nlohmann::json::accept(text);
}

const RegularExpression& cachedPattern(int which);

}  // namespace

const std::vector<std::string>& autoDetectSubset()
{
    static const std::vector<std::string> subset = {
        "javascript", "typescript", "python", "json", "css",  "xml",    "bash", "swift",  "go",   "ruby",
        "rust",       "c",          "cpp",    "java", "kotlin", "csharp", "sql",  "yaml", "toml",
    };
    return subset;
}

namespace {

// The guesser's patterns, compiled once, in rule order. Space at a line's
// start is "\h*", never "\s*": every line start is tried anyway, and "\s*"
// ran from each one over the blank lines after it, a time growing with the
// square of a run of blank lines.
constexpr std::array<const char*, 15> kGuessPatterns = {
    R"((?m)^#!.*\b(?:ba)?sh\b|^\h*\$\s+)",
    R"((?m)^\h*(?:<!DOCTYPE\s+html|<html\b|<(?:div|span|section|article)\b))",
    R"((?m)\b(?:resource|data|provider|variable|module)\s+\"[\w-]+\"(?:\s+\"[\w-]+\")?\s*\{|\bterraform\s*\{)",
    R"(\b(?:import\s+Foundation|func\s+\w+\s*\(|@main)\b|\b(?:let|var)\s+\w+\s*:\s*(?:String|Int|Bool|Double|Float)\b)",
    R"((?m)^\h*(?:#\s*include\s*<iostream>|(?:using\s+namespace\s+std|std::\w+|(?:cout|cin)\s*(?:<<|>>))\b))",
    R"((?m)^\h*(?:#\s*include\s*[<"](?:assert|ctype|errno|float|inttypes|limits|math|setjmp|signal|stdarg|stdbool|stddef|stdint|stdio|stdlib|string|time)\.h[>"]|(?:int|void)\s+main\s*\([^)]*\)\s*\{))",
    R"((?m)^\h*(?:async\s+)?def\s+\w+\s*\(|^\h*from\s+\w+[\w.]*\s+import\b|^\h*class\s+\w+\s*[:(])",
    // Rules 7 and 8 are each a first part followed, anywhere later, by a
    // second: see sqlStatement and cssRule.
    R"((?i)\b(?:SELECT|INSERT|UPDATE|DELETE|CREATE\s+(?:TABLE|VIEW|INDEX)|WITH)\b)",
    R"((?m)(?:^|\n)\h*(?:[#.]?[A-Za-z][\w-]*)\s*\{)",
    R"(@(?:media|keyframes|supports)\b)",
    R"((?m)^\h*(?:const|let|var)\s+[A-Za-z_$][\w$]*\s*(?::[^=\n]+)?\s*=)",
    R"(\b(?:function\s+\w+\s*\(|console\.(?:log|error|warn)|=>))",
    R"((?m)^\h*(?:[-A-Za-z_][\w-]*):\s*(?:[^:#\n]|$))",
    R"((?m)^\h*(?:echo|printf|export|source|cd|mkdir|rm|cp|mv)\s+)",
    // The second part of rule 7.
    R"((?i)\b(?:FROM|INTO|WHERE|AS)\b)",
};

const RegularExpression& cachedPattern(int which)
{
    static const std::vector<RegularExpression> patterns = [] {
        std::vector<RegularExpression> compiled;
        for (const char* pattern : kGuessPatterns)
            compiled.emplace_back(pattern, RegularExpression::CaseInsensitive);
        return compiled;
    }();
    return patterns.at(static_cast<std::size_t>(which));
}

// A statement keyword with a clause keyword anywhere after it. As one
// pattern, with "[\s\S]*" between the two, the engine ran to the end of the
// text and back from every statement keyword, so a block full of "with" or
// "update" and no clause took time growing with the square of its length.
// The first keyword found ends first, leaving the most text for the second.
bool sqlStatement(std::string_view text)
{
    const auto statement = cachedPattern(7).firstMatch(text);
    return statement && cachedPattern(14).firstMatch(text, statement->range(0).end).has_value();
}

// A selector and "{" at the start of a line, then a ":" and after it a "}".
// As one pattern ("\{[\s\S]*:[\s\S]*\}") the engine tried every colon
// after every such line against the rest of the text: seconds for a few
// kilobytes of unclosed braces. The first opening found ends first.
bool cssRule(std::string_view text)
{
    const auto opening = cachedPattern(8).firstMatch(text);
    if (!opening) return false;
    const std::size_t colon = text.find(':', opening->range(0).end);
    return colon != std::string_view::npos && text.find('}', colon + 1) != std::string_view::npos;
}

}  // namespace

std::optional<std::string> detectLanguage(std::string_view code)
{
    const std::string_view text = MarkdownHTML::trimmingWhitespaceAndNewlines(code);
    if (text.empty()) return std::nullopt;
    auto test = [&](int which) { return cachedPattern(which).search(text); };
    if (test(0)) return "bash";
    if (looksLikeJSON(text)) return "json";
    if (test(1)) return "html";
    if (test(2)) return "hcl";
    if (test(3)) return "swift";
    if (test(4)) return "cpp";
    if (test(5)) return "c";
    if (test(6)) return "python";
    if (sqlStatement(text)) return "sql";
    if (cssRule(text) || test(9)) return "css";
    if (test(10) || test(11)) return "javascript";
    if (test(12) && text.find('{') == std::string_view::npos && text.find(';') == std::string_view::npos)
        return "yaml";
    if (test(13)) return "bash";
    return std::nullopt;
}

std::string markBashOptions(std::string_view html)
{
    std::string out;
    out.reserve(html.size() + 64);
    std::vector<std::string> openClasses;
    std::size_t at = 0;
    while (at < html.size()) {
        if (html[at] == '<') {
            const std::size_t close = html.find('>', at);
            if (close == std::string_view::npos) {
                out.append(html.substr(at));
                break;
            }
            const std::string_view tag = html.substr(at, close + 1 - at);
            out.append(tag);
            at = close + 1;
            if (tag.size() >= 2 && tag[1] == '/') {
                if (!openClasses.empty()) openClasses.pop_back();
            } else if (tag.size() >= 2 && tag.substr(tag.size() - 2) == "/>") {
                // A self-closing tag opens nothing.
            } else {
                std::string value;
                const std::size_t attribute = tag.find("class=\"");
                if (attribute != std::string_view::npos) {
                    const std::size_t start = attribute + 7;
                    const std::size_t quote = tag.find('"', start);
                    if (quote != std::string_view::npos) value = std::string(tag.substr(start, quote - start));
                }
                openClasses.push_back(std::move(value));
            }
            continue;
        }
        std::size_t end = html.find('<', at);
        if (end == std::string_view::npos) end = html.size();
        const std::string_view text = html.substr(at, end - at);
        if (hasClassInStack(openClasses)) out.append(text);
        else appendMarkedOptions(out, text);
        at = end;
    }
    return out;
}

// ---- The engine -------------------------------------------------------------

struct Engine::Context {
    detail::JavaScriptThread thread;
    JSCContext* context = nullptr;
    JSCValue* hljs = nullptr;
};

namespace {

// Contexts are never torn down before the process ends: JavaScriptCore's VM
// teardown runs its RTTI-less objects through shared-pointer code that our
// sanitizer builds instrument, and UBSan's vptr check then aborts. An engine
// that goes away parks its context here instead (only tests make more than
// the one shared engine).
void park(std::unique_ptr<Engine::Context> context)
{
    static std::mutex lock;
    static auto* parked = new std::vector<Engine::Context*>;
    std::lock_guard guard(lock);
    parked->push_back(context.release());
}

}  // namespace

Engine::Engine(std::unique_ptr<Context> context) : context_(std::move(context)) {}
Engine::~Engine() { park(std::move(context_)); }

std::unique_ptr<Engine> Engine::create(const std::string& script)
{
    auto context = std::make_unique<Context>();
    const bool ready = context->thread.run([&] {
        Context& c = *context;
        c.context = jsc_context_new();
        if (!c.context) return false;
        // Script errors must not stay pending on the context; every caller
        // checks the shape of the answer instead.
        jsc_context_push_exception_handler(
            c.context, [](JSCContext*, JSCException*, gpointer) {}, nullptr, nullptr);
        ValueRef evaluated(jsc_context_evaluate(c.context, script.data(), static_cast<gssize>(script.size())));
        JSCValue* hljs = jsc_context_get_value(c.context, "hljs");
        if (!hljs) return false;
        if (!jsc_value_is_object(hljs) || !jsc_value_object_has_property(hljs, "highlight")) {
            g_object_unref(hljs);
            return false;
        }
        c.hljs = hljs;
        return true;
    });
    if (!ready) {
        park(std::move(context));
        return nullptr;
    }
    return std::unique_ptr<Engine>(new Engine(std::move(context)));
}

namespace {

std::string detectionKey(std::string_view text, const std::vector<std::string>& subset)
{
    std::string key;
    for (const std::string& name : subset) {
        key += name;
        key.push_back(',');
    }
    key.push_back('\0');
    key.append(text);
    return key;
}

std::string highlightKey(std::string_view code, std::string_view language)
{
    std::string key(language);
    key.push_back('\0');
    key.append(code);
    return key;
}

}  // namespace

std::optional<std::string> Engine::detect(std::string_view text, const std::vector<std::string>& subset)
{
    return context_->thread.run([&]() -> std::optional<std::string> {
        Context& c = *context_;
        std::vector<const char*> names;
        for (const std::string& name : subset) names.push_back(name.c_str());
        names.push_back(nullptr);
        ValueRef source(newString(c.context, text));
        ValueRef languages(jsc_value_new_array_from_strv(c.context, const_cast<char**>(names.data())));
        ValueRef result(jsc_value_object_invoke_method(c.hljs, "highlightAuto", JSC_TYPE_VALUE, source.value,
                                                       JSC_TYPE_VALUE, languages.value, G_TYPE_NONE));
        if (!result || !jsc_value_is_object(result.value)) return std::nullopt;
        ValueRef relevance(jsc_value_object_get_property(result.value, "relevance"));
        if (!relevance || !jsc_value_is_number(relevance.value) || !(jsc_value_to_double(relevance.value) >= 2))
            return std::nullopt;
        auto language = stringProperty(result.value, "language");
        if (!language || language->empty()) return std::nullopt;
        return language;
    });
}

std::optional<std::string> Engine::colour(std::string_view code, std::string_view language)
{
    auto markup = context_->thread.run([&]() -> std::optional<std::string> {
        Context& c = *context_;
        ValueRef name(newString(c.context, language));
        ValueRef grammar(
            jsc_value_object_invoke_method(c.hljs, "getLanguage", JSC_TYPE_VALUE, name.value, G_TYPE_NONE));
        if (!grammar || !jsc_value_is_object(grammar.value)) return std::nullopt;
        ValueRef source(newString(c.context, code));
        ValueRef options(jsc_value_new_object(c.context, nullptr, nullptr));
        jsc_value_object_set_property(options.value, "language", name.value);
        ValueRef yes(jsc_value_new_boolean(c.context, TRUE));
        jsc_value_object_set_property(options.value, "ignoreIllegals", yes.value);
        ++scriptHighlightCalls_;
        ValueRef result(jsc_value_object_invoke_method(c.hljs, "highlight", JSC_TYPE_VALUE, source.value,
                                                       JSC_TYPE_VALUE, options.value, G_TYPE_NONE));
        if (!result || !jsc_value_is_object(result.value)) return std::nullopt;
        return stringProperty(result.value, "value");
    });
    if (markup && language == "bash") markup = markBashOptions(*markup);
    return markup;
}

std::optional<std::string> Engine::autoDetectLanguage(std::string_view code, const std::vector<std::string>& subset)
{
    const std::string_view text = MarkdownHTML::trimmingWhitespaceAndNewlines(code);
    if (text.empty()) return std::nullopt;
    // Detection tries every candidate grammar, far slower than colouring in
    // a named language, and its answer depends on the text alone: a live
    // update of a document with such blocks asks the same again.
    std::string key = detectionKey(text, subset);
    if (auto cached = detections_.find(key)) {
        if (cached->empty()) return std::nullopt;
        return cached;
    }
    auto detected = detect(text, subset);
    const std::size_t cost = key.size();
    detections_.store(std::move(key), detected.value_or(std::string()), cost);
    return detected;
}

std::optional<std::string> Engine::highlight(std::string_view code, std::string_view language)
{
    if (language.empty()) return std::nullopt;
    std::string key = highlightKey(code, language);
    if (auto cached = cache_.find(key)) return cached;
    auto markup = colour(code, language);
    if (!markup) return std::nullopt;
    cache_.store(std::move(key), *markup);
    return markup;
}

bool Engine::hasAnswered(std::string_view code, std::string_view language, const std::vector<std::string>& subset)
{
    if (language.empty()) {
        const std::string_view text = MarkdownHTML::trimmingWhitespaceAndNewlines(code);
        if (text.empty()) return true;
        const auto detected = detections_.find(detectionKey(text, subset));
        if (!detected) return false;
        language = *detected;
        if (language.empty()) return true;
        return language == "mermaid" || cache_.find(highlightKey(code, language)).has_value();
    }
    return language == "mermaid" || cache_.find(highlightKey(code, language)).has_value();
}

void Engine::answerFor(Engine& keeper, std::string_view code, std::string_view language,
                       const std::vector<std::string>& subset)
{
    std::string detected;
    if (language.empty()) {
        const std::string_view text = MarkdownHTML::trimmingWhitespaceAndNewlines(code);
        if (text.empty()) return;
        std::string key = detectionKey(text, subset);
        if (auto known = keeper.detections_.find(key)) {
            detected = std::move(*known);
        } else {
            detected = detect(text, subset).value_or(std::string());
            const std::size_t cost = key.size();
            keeper.detections_.store(std::move(key), detected, cost);
        }
        if (detected.empty()) return;
        language = detected;
    }
    if (language == "mermaid") return;
    std::string key = highlightKey(code, language);
    if (keeper.cache_.find(key)) return;
    if (auto markup = colour(code, language)) keeper.cache_.store(std::move(key), std::move(*markup));
}

// ---- The shared engine ------------------------------------------------------

namespace {

struct EngineSlot {
    std::mutex lock;
    bool tried = false;
    Engine* engine = nullptr;  // kept for the life of the process
};

EngineSlot& engineSlot()
{
    static EngineSlot* slot = new EngineSlot;
    return *slot;
}

class EngineCodeHighlighting final : public CodeHighlighting {
public:
    std::optional<std::string> detectLanguage(std::string_view code) const override
    {
        return CodeHighlighter::detectLanguage(code);
    }
    bool hasEngine() const override { return sharedEngine() != nullptr; }
    std::optional<std::string> autoDetectLanguage(std::string_view code) const override
    {
        Engine* engine = sharedEngine();
        if (!engine) return std::nullopt;
        return engine->autoDetectLanguage(code, autoDetectSubset());
    }
    std::optional<std::string> highlight(std::string_view code, std::string_view language) const override
    {
        return CodeHighlighter::highlight(code, language);
    }
    void prepare(const std::vector<CodeBlockToColour>& blocks) const override { colourAhead(blocks); }
};

}  // namespace

Engine* sharedEngine()
{
    EngineSlot& slot = engineSlot();
    std::lock_guard guard(slot.lock);
    if (slot.tried) return slot.engine;
    slot.tried = true;
    if (auto script = MarkdownHTML::vendorFileText("highlight.min", "js", "Vendor/Highlight"))
        slot.engine = Engine::create(*script).release();
    return slot.engine;
}

namespace {

// Further engines for colouring many blocks at once. Making one costs more
// than colouring a few dozen blocks (highlight.js is evaluated anew in each
// context), so they are made on a thread of their own when first wanted and
// used from the next render on; no render waits for them. Kept for the life
// of the process like the shared one.
struct HelperEngines {
    std::mutex lock;
    std::condition_variable finished;
    bool started = false;
    bool done = false;
    std::vector<Engine*> ready;
};

HelperEngines& helpers()
{
    static auto* slot = new HelperEngines;
    return *slot;
}

std::vector<Engine*> readyHelperEngines()
{
    HelperEngines& slot = helpers();
    std::lock_guard guard(slot.lock);
    if (!slot.started) {
        slot.started = true;
        std::thread([] {
            HelperEngines& made = helpers();
            const auto script = MarkdownHTML::vendorFileText("highlight.min", "js", "Vendor/Highlight");
            const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
            const std::size_t count = std::clamp<std::size_t>(cores / 4, 1, kHelperEngineLimit);
            for (std::size_t i = 0; script && i < count; ++i) {
                std::unique_ptr<Engine> engine = Engine::create(*script);
                if (!engine) break;
                std::lock_guard guard(made.lock);
                made.ready.push_back(engine.release());
            }
            std::lock_guard guard(made.lock);
            made.done = true;
            made.finished.notify_all();
        }).detach();
        // A context still being made when the process exits would run on
        // while the exit handlers tear down JavaScriptCore; quitting waits
        // for it instead (a fraction of a second at most).
        std::atexit([] { awaitHelperEngines(); });
    }
    return slot.ready;
}

}  // namespace

std::size_t awaitHelperEngines()
{
    HelperEngines& slot = helpers();
    std::unique_lock guard(slot.lock);
    if (!slot.started) return 0;
    slot.finished.wait(guard, [&] { return slot.done; });
    return slot.ready.size();
}

void colourAhead(const std::vector<CodeBlockToColour>& blocks)
{
    Engine* engine = sharedEngine();
    if (!engine) return;
    const std::vector<std::string>& subset = autoDetectSubset();
    std::vector<const CodeBlockToColour*> pending;
    for (const CodeBlockToColour& block : blocks) {
        if (!engine->hasAnswered(block.code, block.language, subset)) pending.push_back(&block);
    }
    // A few blocks cost less than waking the helpers; the formatter's own
    // calls colour them in turn, as they do while no helper is made yet.
    if (pending.size() < kColourAheadMinimum) return;
    std::vector<Engine*> workers = readyHelperEngines();
    if (workers.empty()) return;
    workers.push_back(engine);
    std::atomic<std::size_t> next{0};
    const auto work = [&](Engine* worker) {
        for (std::size_t i = next++; i < pending.size(); i = next++) {
            worker->answerFor(*engine, pending[i]->code, pending[i]->language, subset);
        }
    };
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i + 1 < workers.size(); ++i) threads.emplace_back(work, workers[i]);
    work(engine);
    for (std::thread& thread : threads) thread.join();
}

std::optional<std::string> highlight(std::string_view code, std::string_view language)
{
    if (language.empty()) return std::nullopt;
    Engine* engine = sharedEngine();
    if (!engine) return std::nullopt;
    return engine->highlight(code, language);
}

const CodeHighlighting& codeHighlighting()
{
    // Never destroyed: a page render still running on a worker while the
    // process exits may call it after static destruction has begun.
    static const auto* highlighting = new EngineCodeHighlighting;
    return *highlighting;
}

}  // namespace sorvane::render::CodeHighlighter
