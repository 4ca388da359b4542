#include "RenderTestSupport.h"

#include "platform/l10n/Localization.h"
#include "platform/paths/ResourcePaths.h"
#include "render/MarkdownHTMLFootnotes.h"
#include "support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace sorvane::render {
namespace {

using sorvane::test::TempDir;
using testing::HasSubstr;
using testing::Not;

// A translation with a double quote shows that the label is escaped after
// the lookup, not before.
constexpr const char* kCatalog = R"(msgid ""
msgstr ""
"Content-Type: text/plain; charset=UTF-8\n"

msgctxt "Footnote accessibility label"
msgid "Footnote %d"
msgstr "脚注 %d"

msgctxt "Footnote back-reference accessibility label"
msgid "Back to reference %d"
msgstr "返回\"%d\""

msgctxt "Alert title"
msgid "Note"
msgstr "注意"

msgctxt "Alert title"
msgid "Tip"
msgstr "提示"

msgctxt "Alert title"
msgid "Important"
msgstr "重要"

msgctxt "Alert title"
msgid "Warning"
msgstr "警告"

msgctxt "Alert title"
msgid "Caution"
msgstr "小心"
)";

std::optional<std::string> environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void restoreEnvironment(const char* name, const std::optional<std::string>& value)
{
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

// The rendering core's labels in Chinese, from a catalog of our own. The
// application's domain is bound once by its first lookup, so the suite makes
// that lookup first and then points the domain at its catalog; it puts the
// domain, the language and the locale back afterwards for the other suites.
class RenderLocalization : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = std::make_unique<TempDir>("sorvane-render-l10n");
        const auto po = folder_->write("sorvane.po", kCatalog);
        const auto messages = folder_->path() / "locale/zh_CN/LC_MESSAGES";
        std::filesystem::create_directories(messages);
        compiled_ = std::system(("msgfmt -o '" + (messages / "sorvane.mo").string() + "' '" + po.string() + "'")
                                    .c_str()) == 0;

        (void)platform::localized("Footnote %d", "Footnote accessibility label");
        language_ = environment("LANGUAGE");
        allCategories_ = environment("LC_ALL");
        locale_ = std::setlocale(LC_ALL, nullptr);
        ::setenv("LC_ALL", "C.UTF-8", 1);
        ::setenv("LANGUAGE", "zh_CN", 1);
        std::setlocale(LC_ALL, "");
        // Binding last also makes gettext forget what it looked up before.
        platform::bindLocalizationDomain(platform::kLocalizationDomain, folder_->path() / "locale");
    }

    static void TearDownTestSuite()
    {
        restoreEnvironment("LANGUAGE", language_);
        restoreEnvironment("LC_ALL", allCategories_);
        std::setlocale(LC_ALL, locale_.c_str());
        platform::bindLocalizationDomain(platform::kLocalizationDomain, platform::resourcePath("locale"));
        folder_.reset();
    }

    void SetUp() override { ASSERT_TRUE(compiled_) << "msgfmt failed"; }

    static inline std::unique_ptr<TempDir> folder_;
    static inline bool compiled_ = false;
    static inline std::optional<std::string> language_, allCategories_;
    static inline std::string locale_;
};

}  // namespace

TEST_F(RenderLocalization, FootnoteLabelsAreTranslatedAndFilledWithTheNumber)
{
    using namespace MarkdownHTML;
    EXPECT_EQ(footnoteReferenceHTML({12, 2}),
              "<sup class=\"footnote-ref\"><a id=\"fnref-12-2\" href=\"#fn-12\" aria-label=\"脚注 12\">12</a></sup>");

    const std::string section =
        footnotesSectionHTML({{"a", "a", "Ay.", 1234, 1}}, {{1234, 1}}, 0, true).html;
    // Plain digits whatever the locale: no grouping separator.
    EXPECT_THAT(section, HasSubstr("class=\"footnote-backref\" aria-label=\"返回&quot;1234&quot;\">&#8617;</a>"));
    EXPECT_THAT(section, Not(HasSubstr("Back to reference")));
}

struct AlertCase {
    const char* name;
    const char* markdown;
    const char* title;
};

class RenderLocalizationAlerts : public RenderLocalization, public testing::WithParamInterface<AlertCase> {};

TEST_P(RenderLocalizationAlerts, DefaultTitleIsTranslated)
{
    const std::string html = test::formatMarkdown(GetParam().markdown);
    EXPECT_THAT(html, HasSubstr(std::string("</svg> ") + GetParam().title + "</p>\n")) << html;
}

INSTANTIATE_TEST_SUITE_P(Kinds, RenderLocalizationAlerts,
                         testing::Values(AlertCase{"Note", "> [!NOTE]\n> body\n", "注意"},
                                         AlertCase{"Tip", "> [!tip]\n", "提示"},
                                         AlertCase{"Important", "> [!Important]\n", "重要"},
                                         AlertCase{"Warning", "> [!WARNING]\n", "警告"},
                                         AlertCase{"Caution", "> [!CAUTION]\n", "小心"},
                                         // A title of the alert's own is the author's text.
                                         AlertCase{"OwnTitle", "> [!note] Read me\n", "Read me"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace sorvane::render
