/*
 * Runs the page scripts that installReaderPageScripts adds to a web view, in a real GTK window
 * with a real WebKit page. The fixture loads a small article and then reaches into it in two ways:
 * reading() runs script in the reading script's world and page() in the page's own, and both turn
 * the main loop until the answer is in. Link messages land in `messages` and attempted navigations
 * in `navigations`, filled by signal handlers while the loop turns, so a test waits first and
 * counts afterwards. A test calls load() before it runs any script, since the elements it names
 * exist only from then on.
 */
#include "workspace/ui/reader/ReaderPageScripts.h"

#include "support/MainContextPump.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace sorvane::workspace::ui {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr auto kGenerous = std::chrono::seconds(30);

bool pumpUntil(const std::function<bool()>& done) { return sorvane::test::pumpUntil(nullptr, done, kGenerous); }

// A window with one web view carrying the reader's page scripts, and the
// link messages it posted.
class ReaderPageScriptsTest : public ::testing::Test {
protected:
    // GTK has to be initialised before the first widget is made, and once for the whole suite is
    // enough.
    static void SetUpTestSuite() { gtk_init(); }

    // The scripts go into the content manager before any page is loaded, so the first load()
    // already carries them. Both signal callbacks are lambdas without captures, turned into plain
    // C function pointers by the unary plus, and they reach the fixture through the user data
    // pointer.
    void SetUp() override
    {
        view = WEBKIT_WEB_VIEW(webkit_web_view_new());
        WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
        ASSERT_TRUE(installReaderPageScripts(manager));
        g_signal_connect(manager, "script-message-received::workspaceLink", G_CALLBACK(+[](WebKitUserContentManager*,
                                                                                              JSCValue* value,
                                                                                              gpointer data) {
                             auto* self = static_cast<ReaderPageScriptsTest*>(data);
                             char* text = jsc_value_to_json(value, 0);
                             // With exceptions turned off, malformed text gives a discarded value
                             // instead of a throw, which must not unwind through the C frames of
                             // the signal emission. The time is taken here, on arrival, for the
                             // test that measures the preview delay.
                             self->messages.push_back({json::parse(text ? text : "null", nullptr, false), Clock::now()});
                             g_free(text);
                         }),
                         this);
        g_signal_connect(view, "decide-policy", G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                                                               WebKitPolicyDecisionType type, gpointer data) {
                             // Response decisions come through the same signal but are of another
                             // type, so the cast below holds only after this check.
                             if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
                                 auto* action = webkit_navigation_policy_decision_get_navigation_action(
                                     WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                                 const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                                 static_cast<ReaderPageScriptsTest*>(data)->navigations.emplace_back(uri ? uri : "");
                             }
                             // FALSE leaves the decision to WebKit's default handling: recording a
                             // navigation does not change whether it takes place.
                             return FALSE;
                         }),
                         this);
        window = gtk_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window), 640, 480);
        // The window takes over the view's floating reference, so destroying the window in
        // TearDown lets go of the view as well.
        gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(view));
        gtk_window_present(GTK_WINDOW(window));
    }
    void TearDown() override { gtk_window_destroy(GTK_WINDOW(window)); }

    void load(const std::string& body)
    {
        bool finished = false;
        const gulong handler = g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event,
                                                                                      gpointer data) {
                                                    if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(data) = true;
                                                }),
                                                &finished);
        const std::string page = "<!doctype html><html><head><meta charset=utf-8><style>body{font:20px sans-serif;"
                                 "margin:20px;background:#fff;color:#000}</style></head><body>" +
                                 body + "</body></html>";
        webkit_web_view_load_html(view, page.c_str(), "md-asset:///library/notes/page.md");
        ASSERT_TRUE(pumpUntil([&] { return finished; }));
        // The callback writes to a local of this function, so it has to be disconnected before the
        // function returns; a later load would otherwise write through a dangling pointer.
        g_signal_handler_disconnect(view, handler);
        // Drops what was recorded up to the end of the load, so that the list holds only what a
        // test's own clicks bring about.
        navigations.clear();
    }

    // Runs `body` in the reading script's world.
    ReaderScriptAnswer reading(const std::string& body, const json& arguments = json::object())
    {
        bool answered = false;
        ReaderScriptAnswer answer;
        callReadingScript(view, body, arguments, nullptr, [&](ReaderScriptAnswer value) {
            answer = std::move(value);
            answered = true;
        });
        EXPECT_TRUE(pumpUntil([&] { return answered; }));
        return answer;
    }

    // Runs `body` in the page's own world; nothing when it threw.
    std::optional<json> page(const std::string& body)
    {
        // The text runs as the body of an async function, so it may use return and await. A body
        // that returns nothing yields undefined, which is stored below as JSON null in a filled
        // optional; ASSERT_TRUE(page(...)) therefore says only that the script did not throw.
        bool answered = false;
        std::optional<json> answer;
        // The C callback has a single data pointer, so the addresses of both results travel in one
        // struct. It lives on this stack frame, which the wait below keeps in place until the
        // callback has run.
        struct Reply {
            bool* answered;
            std::optional<json>* answer;
        } reply{&answered, &answer};
        // The length of -1 marks the text as null-terminated, and the null world name selects the
        // page's default world, where the page's own scripts run.
        webkit_web_view_call_async_javascript_function(
            view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* reply = static_cast<Reply*>(data);
                GError* error = nullptr;
                JSCValue* value =
                    webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
                // A script that threw gives a null value, and `answer` then stays empty.
                // `answered` is set in either case, or the wait would run to its limit.
                if (value) {
                    char* text = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
                    *reply->answer = json::parse(text ? text : "null", nullptr, false);
                    g_free(text);
                    g_object_unref(value);
                }
                if (error) g_error_free(error);
                *reply->answered = true;
            },
            &reply);
        EXPECT_TRUE(pumpUntil([&] { return answered; }));
        return answer;
    }

    // The page as WebKit draws it now.
    GdkTexture* pageSnapshot()
    {
        // The returned texture belongs to the caller, who has to unref it. It is null when the
        // snapshot failed, so a caller checks it before use.
        bool answered = false;
        GdkTexture* texture = nullptr;
        struct Reply {
            bool* answered;
            GdkTexture** texture;
        } reply{&answered, &texture};
        webkit_web_view_get_snapshot(
            view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* reply = static_cast<Reply*>(data);
                *reply->texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
                *reply->answered = true;
            },
            &reply);
        EXPECT_TRUE(pumpUntil([&] { return answered; }));
        return texture;
    }

    // Builds one annotation in the form the reading script takes. The offsets are the same 0 and 1
    // for each item and do not match the quotes (Bob's really starts at 5), so the cases differ
    // only in quote, prefix and suffix.
    static json item(const std::string& id, const std::string& quote, const std::string& prefix = "",
                     const std::string& suffix = "")
    {
        return {{"id", id}, {"anchor", {{"quote", quote}, {"prefix", prefix}, {"suffix", suffix}, {"start", 0}, {"end", 1}}}};
    }
    // Hands the items to the reading script and returns the ids it could not find in the page. An
    // empty list means that each item was located; a missing script or a failed call gives the
    // "<no answer>" entry instead, so it cannot pass for that.
    std::vector<std::string> unresolved(const json& items)
    {
        const auto answer = reading("return window.__quarloReading?.apply(JSON.parse(items));", {{"items", items.dump()}});
        if (!answer || !answer->is_array()) return {"<no answer>"};
        return answer->get<std::vector<std::string>>();
    }

    struct Message {
        json body;
        Clock::time_point at;
    };
    WebKitWebView* view = nullptr;
    GtkWidget* window = nullptr;
    std::vector<Message> messages;
    std::vector<std::string> navigations;
};

// The reading text leaves out scripts, styles, formulas' MathML and
// hidden text, and counts UTF-16 code units.
const char* kArticle =
    "<article class=markdown-body>"
    "<p id=quotes>It's Bob's \"quoted\" word and \"\"doubled\"\" marks.</p>"
    "<p id=hidden>before <span aria-hidden=\"true\">HIDDEN</span>after</p>"
    "<p id=math>sum <span class=katex><span class=katex-mathml><math><mi>x</mi></math></span>"
    "<span class=katex-html aria-hidden=\"true\">x</span></span>done</p>"
    "<p id=emoji>😀 smile twice smile</p>"
    "<script>var inScript = 'script text';</script><style>.never{}</style>"
    "<p id=repeat>same same</p>"
    "</article>";

// Each case applies a single item and compares "nothing unresolved" with the expected outcome. A
// quote must be found exactly once to count: "smile" stands twice in the emoji paragraph and fails
// alone, while the prefix "twice " fits only the second one. "before after" matches across the
// hidden span because that span adds nothing to the reading text.
TEST_F(ReaderPageScriptsTest, AnchorsAreFoundInTheReadingTextOnly)
{
    load(kArticle);
    struct Case {
        const char* name;
        json item;
        bool located;
    };
    const Case cases[] = {
        {"single quotes", item("single", "Bob's"), true},
        {"double quotes", item("double", "\"quoted\""), true},
        {"doubled quotes", item("doubled", "\"\"doubled\"\""), true},
        {"across hidden text", item("hidden", "before after"), true},
        {"hidden text itself", item("hiddenOnly", "HIDDEN"), false},
        {"across a formula", item("math", "sum done"), true},
        {"a script's text", item("script", "script text"), false},
        {"an emoji", item("emoji", "😀 smile"), true},
        {"a quote twice, without context", item("twice", "smile"), false},
        {"a quote twice, told apart by its prefix", item("context", "smile", "twice "), true},
        {"a quote twice with the same surroundings", item("same", "same", "", ""), false},
        {"an empty quote", item("empty", ""), false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        const auto missing = unresolved(json::array({entry.item}));
        EXPECT_EQ(missing.empty(), entry.located) << json(missing).dump();
    }
}

// The expected offsets follow from the lengths of the paragraphs, which join without a separator.
// The first has 47 units, so "before after" runs from 47 to 59; "sum done" adds 8 and brings the
// emoji paragraph to 67. The emoji takes two UTF-16 units and the rest of that paragraph 18, which
// gives the end 87.
TEST_F(ReaderPageScriptsTest, ASelectionBecomesAnAnchorInReadingTextOffsets)
{
    load(kArticle);
    struct Case {
        const char* name;
        std::string select;  // page script that sets the selection
        json expected;       // null: no anchor
    };
    // A new Range is collapsed at the start of the document, and setStart with a point past its
    // end pulls the end along; the collapsed case needs nothing more than that. The white space
    // case selects offsets 4 to 5 of "It's Bob's", the one space between the two words.
    const std::string selectNode = "const s = getSelection(); s.removeAllRanges(); const r = new Range();";
    const Case cases[] = {
        {"the emoji paragraph",
         selectNode + "r.selectNodeContents(document.getElementById('emoji')); s.addRange(r);",
         {{"quote", "😀 smile twice smile"}, {"start", 67}, {"end", 87}}},
        {"a paragraph with hidden text",
         selectNode + "r.selectNodeContents(document.getElementById('hidden')); s.addRange(r);",
         {{"quote", "before after"}, {"start", 47}, {"end", 59}}},
        {"a collapsed selection",
         selectNode + "r.setStart(document.getElementById('quotes').firstChild, 3); s.addRange(r);", nullptr},
        {"white space only", selectNode + "const t = document.getElementById('quotes').firstChild;"
                                          "r.setStart(t, 4); r.setEnd(t, 5); s.addRange(r);",
         nullptr},
        {"reaching outside the article",
         selectNode + "r.setStart(document.body, 0); r.setEnd(document.getElementById('emoji'), 1); s.addRange(r);",
         nullptr},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        ASSERT_TRUE(page(entry.select));
        const auto anchor = reading("return window.__quarloReading?.selection();");
        ASSERT_TRUE(anchor);
        // "No anchor" arrives as JSON null inside a filled answer. The assertion before this has
        // already ruled out a call that failed.
        if (entry.expected.is_null()) {
            EXPECT_TRUE(anchor->is_null()) << anchor->dump();
            continue;
        }
        ASSERT_TRUE(anchor->is_object()) << anchor->dump();
        EXPECT_EQ(anchor->at("quote"), entry.expected.at("quote"));
        EXPECT_EQ(anchor->at("start"), entry.expected.at("start"));
        EXPECT_EQ(anchor->at("end"), entry.expected.at("end"));
        // size() counts UTF-8 bytes, and a code point takes at most four of them, so a prefix of
        // 48 code points stays within 192.
        EXPECT_LE(anchor->at("prefix").get<std::string>().size(), 4u * 48);
    }
}

TEST_F(ReaderPageScriptsTest, HighlightsFollowTheTextWhenThePageReplacesIt)
{
    // The large type with wide letter spacing leaves broad patches of plain background between the
    // letters, where the highlight's colour can be counted without glyph edges mixed in.
    load("<article class=markdown-body><p id=late style='font-size:40px;letter-spacing:24px'>alpha beta</p>"
         "<p id=other>other text</p></article>");
    ASSERT_EQ(unresolved(json::array({item("late", "alpha beta")})), std::vector<std::string>{});
    const std::string highlighted = "const h = CSS.highlights.get('quarlo-notes');"
                                    "return h ? [...h].map(r => r.toString()) : null;";
    EXPECT_EQ(reading(highlighted), json::array({"alpha beta"}));

    // A diagram or formula library replaces the text after the first paint.
    ASSERT_TRUE(page("document.getElementById('late').innerHTML = 'alpha <b>beta</b>';"));
    // Replacing innerHTML removes the text node the highlight pointed into, so the script has to
    // locate the quote again, now across a text node and a <b> element. The condition runs a
    // script of its own each time round, since nothing tells the test when that has happened.
    ASSERT_TRUE(pumpUntil([&] { return reading(highlighted) == json::array({"alpha beta"}); }))
        << "re-applied after the mutation";

    const auto rect = page("const r = new Range(); r.selectNodeContents(document.getElementById('late'));"
                           "const b = r.getBoundingClientRect(); return [b.x, b.y, b.width, b.height];");
    ASSERT_TRUE(rect && rect->is_array());
    const int x0 = static_cast<int>((*rect)[0].get<double>());
    const int y0 = static_cast<int>((*rect)[1].get<double>());
    const int x1 = x0 + static_cast<int>((*rect)[2].get<double>());
    const int y1 = y0 + static_cast<int>((*rect)[3].get<double>());
    // Pixels of the highlight colour inside the passage, as the window is
    // drawn now.
    auto highlightPixels = [&] {
        GdkTexture* texture = pageSnapshot();
        if (!texture) return 0;
        const int width = gdk_texture_get_width(texture);
        const int height = gdk_texture_get_height(texture);
        // Four bytes a pixel and rows without padding, matching the stride passed to the download;
        // the index (y * width + x) * 4 further down relies on both.
        std::vector<guchar> pixels(static_cast<std::size_t>(width) * height * 4);
        gdk_texture_download(texture, pixels.data(), static_cast<gsize>(width) * 4);
        const auto folder = sorvane::test::binaryDirectory() / "test-artifacts";
        std::filesystem::create_directories(folder);
        gdk_texture_save_to_png(texture, (folder / "reader-highlight.png").c_str());
        g_object_unref(texture);
        int matches = 0;
        // The passage's rectangle is clamped to the texture, so a passage reaching past an edge of
        // the view cannot index outside the buffer.
        for (int y = std::max(0, y0); y < std::min(height, y1); ++y) {
            for (int x = std::max(0, x0); x < std::min(width, x1); ++x) {
                // Cairo's ARGB32 in memory: blue, green, red, alpha.
                const guchar* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
                // Over white, the colour at 20 percent gives red 255 * 0.8 = 204, green 204 + 107
                // * 0.2 = 225 and blue 204 + 230 * 0.2 = 250. The tolerance of 4 takes up rounding
                // in the blend.
                if (std::abs(p[2] - 204) <= 4 && std::abs(p[1] - 225) <= 4 && std::abs(p[0] - 250) <= 4) ++matches;
            }
        }
        return matches;
    };
    int matches = 0;
    // Each round takes a fresh snapshot, because the script may have registered the highlight
    // before WebKit has painted it. The saved picture is overwritten each time and shows the last
    // attempt.
    EXPECT_TRUE(pumpUntil([&] { return (matches = highlightPixels()) > 100; }))
        << "the highlight paints rgba(0,107,230,.20) over white; " << matches << " pixels";
}

TEST_F(ReaderPageScriptsTest, LocalLinksPostOneOpenPerClickAndDoNotNavigate)
{
    load("<article class=markdown-body><p><a id=local href='sub/other.md#Part'>local</a> "
         "<a id=note href='md-asset:///__quarlo-note/Other%23Part'>wiki</a> "
         "<a id=fragment href='#heading'>fragment</a> <a id=web href='https://example.invalid/'>web</a></p>"
         "<h2 id=heading>Heading</h2></article>");
    ASSERT_TRUE(page("document.getElementById('local').click(); document.getElementById('note').click();"));
    // The wait asks for at least two messages and the later check for exactly two, so a click that
    // posted twice is caught as well.
    ASSERT_TRUE(pumpUntil([&] { return messages.size() >= 2; }));
    ASSERT_TRUE(page("document.getElementById('fragment').click();"));
    // The click on "#heading" is the page's: it moves to the heading's
    // fragment, and the page script posts nothing for it.
    ASSERT_TRUE(pumpUntil([&] { return page("return location.hash;") == json("#heading"); }));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].body.at("action"), "open");
    EXPECT_EQ(messages[0].body.at("href"), "sub/other.md#Part") << "the raw attribute, not the resolved address";
    EXPECT_EQ(messages[1].body.at("href"), "md-asset:///__quarlo-note/Other%23Part");
    for (const char* key : {"x", "y", "width", "height"}) EXPECT_TRUE(messages[0].body.at(key).is_number()) << key;
    // Had the page followed the first link, the list would hold its resolved address, which
    // contains "other.md". The fragment click may leave an entry of its own without failing this.
    for (const auto& uri : navigations) EXPECT_EQ(uri.find("other.md"), std::string::npos) << uri;
}

TEST_F(ReaderPageScriptsTest, ARestOnALinkPostsOnePreviewAfterTheDelay)
{
    load("<article class=markdown-body><p><a id=first href='a.md'>first</a> <a id=second href='b.md'>second</a></p>"
         "</article>");
    // Taken before the events are sent, so the time measured to the message covers the whole
    // delay, and the lower bound cannot fail just because the script call was slow.
    const auto hovered = Clock::now();
    ASSERT_TRUE(page("const over = id => document.getElementById(id).dispatchEvent("
                     "new MouseEvent('mouseover', {bubbles: true}));"
                     "over('first'); over('second');"));
    ASSERT_TRUE(pumpUntil([&] { return !messages.empty(); }));
    EXPECT_GE(messages[0].at - hovered, std::chrono::milliseconds(450));
    EXPECT_EQ(messages[0].body.at("action"), "preview");
    EXPECT_EQ(messages[0].body.at("href"), "b.md") << "the later hover replaces the earlier";

    // Leaving the link before the delay ends the wait; a click after it
    // shows that nothing else was queued.
    ASSERT_TRUE(page("const a = document.getElementById('first');"
                     "a.dispatchEvent(new MouseEvent('mouseover', {bubbles: true}));"
                     "a.dispatchEvent(new MouseEvent('mouseout', {bubbles: true}));"
                     "setTimeout(() => a.click(), 600);"));
    // The click comes 600 ms after the mouseout. Had the mouseout not ended the wait, a preview of
    // a.md falling due before that would be the second message, and its action would not be
    // "open".
    ASSERT_TRUE(pumpUntil([&] { return messages.size() >= 2; }));
    // A round trip to the page: what the click posted has come in before
    // its answer.
    ASSERT_TRUE(page("return true;"));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].body.at("action"), "open");
}

// Asks askLinkRests about one link after a sequence of pointer and focus events. The cases show
// the rule: one link is watched at a time and the later one wins, an event on an element inside a
// link counts for the link, and moving the focus to something that is no link leaves a hovered
// link as it is.
TEST_F(ReaderPageScriptsTest, TheRestWatchFollowsThePointerAndTheFocus)
{
    load("<article class=markdown-body><p><a id=first href='a.md'>first <b id=inner>bold</b></a> "
         "<a id=second href='b.md'>second</a> <input id=field></p></article>");
    const struct {
        const char* events;
        const char* href;
        bool rests;
    } cases[] = {
        {"over('first');", "a.md", true},
        {"over('first'); out('first');", "a.md", false},
        {"over('first'); out('first'); over('inner');", "a.md", true},
        {"over('first'); over('second');", "a.md", false},
        {"over('first'); over('second');", "b.md", true},
        {"focus('second');", "b.md", true},
        {"focus('second'); document.getElementById('second').blur();", "b.md", false},
        {"over('first'); focus('field');", "a.md", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.events);
        // The cases share one loaded page, so each begins by taking back what the case before
        // left: the focused element is blurred and a mouseout is sent before the case's own
        // events.
        ASSERT_TRUE(page("const over = id => document.getElementById(id).dispatchEvent("
                         "new MouseEvent('mouseover', {bubbles: true}));"
                         "const out = id => document.getElementById(id).dispatchEvent("
                         "new MouseEvent('mouseout', {bubbles: true}));"
                         "const focus = id => document.getElementById(id).focus();"
                         "document.activeElement?.blur(); out('first');" +
                         std::string(c.events) + " return true;"));
        bool answered = false, rests = false;
        askLinkRests(view, c.href, [&](bool answer) {
            rests = answer;
            answered = true;
        });
        ASSERT_TRUE(pumpUntil([&] { return answered; }));
        EXPECT_EQ(rests, c.rests);
    }
}

TEST_F(ReaderPageScriptsTest, ThePageCannotPostToTheLinkHandler)
{
    load("<article class=markdown-body><p>text</p><iframe srcdoc='<p>frame</p>'></iframe></article>");
    // The optional chaining turns a missing handler into the string "undefined" instead of an
    // exception, so this checks that the handler is absent, and the next call that using it
    // throws.
    const auto reach = page("return typeof window.webkit?.messageHandlers?.workspaceLink;");
    ASSERT_TRUE(reach);
    EXPECT_EQ(*reach, "undefined");
    const auto posted = page("window.webkit.messageHandlers.workspaceLink.postMessage({action: 'open', href: 'x'});"
                             "return 'posted';");
    EXPECT_FALSE(posted) << "the page's world has no such handler, so the call throws";
    // A round trip to the page: a message it had posted would have come in
    // before its answer.
    ASSERT_TRUE(page("return true;"));
    EXPECT_TRUE(messages.empty());
}

}  // namespace
}  // namespace sorvane::workspace::ui
