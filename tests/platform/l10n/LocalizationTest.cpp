#include "platform/l10n/Localization.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <memory>

using namespace sorvane::platform;
using sorvane::test::TempDir;

namespace {

constexpr const char* kCatalog = R"(msgid ""
msgstr ""
"Content-Type: text/plain; charset=UTF-8\n"

msgctxt "Text size"
msgid "Small"
msgstr "小"

msgctxt "Untitled document name"
msgid "Untitled"
msgstr "未命名"
)";

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// A resource folder of our own with a Chinese catalog, made before the first
// lookup so that the application's domain binds to it.
class Localization : public testing::Test {
protected:
    static void SetUpTestSuite() {
        resources_ = std::make_unique<TempDir>("sorvane-l10n");
        const auto po = resources_->write("sorvane.po", kCatalog);
        const auto folder = resources_->path() / "locale/zh_CN/LC_MESSAGES";
        std::filesystem::create_directories(folder);
        compiled_ = run("msgfmt -o '" + (folder / "sorvane.mo").string() + "' '" + po.string() + "'");
        ::setenv("SORVANE_RESOURCE_DIR", resources_->path().c_str(), 1);
        ::setenv("LC_ALL", "C.UTF-8", 1);
        ::setenv("LANGUAGE", "zh_CN", 1);
        std::setlocale(LC_ALL, "");
    }
    static void TearDownTestSuite() { resources_.reset(); }

    static inline std::unique_ptr<TempDir> resources_;
    static inline bool compiled_ = false;
};

}  // namespace

TEST_F(Localization, TranslatesThroughTheResourceCatalog) {
    ASSERT_TRUE(compiled_) << "msgfmt failed";
    EXPECT_EQ(SV_L10N("Small", "Text size"), "小");
    EXPECT_EQ(SV_L10N("Untitled", "Untitled document name"), "未命名");
}

TEST_F(Localization, AnythingWithoutATranslationAnswersTheKey) {
    EXPECT_EQ(SV_L10N("Restart Now", "Language restart prompt"), "Restart Now");
    // The comment is the context: the same text elsewhere is another message.
    EXPECT_EQ(SV_L10N("Small", "Some other place"), "Small");
    EXPECT_EQ(localizedInDomain("sorvane-no-such-domain", "Small", "Text size"), "Small");
}

TEST_F(Localization, TheDocumentedExtractionKeepsTheCommentAsContext) {
    const auto source = resources_->write("Sample.cpp", "auto title = SV_L10N(\"Open in %@\", \"Open toolbar item\");\n");
    const auto pot = resources_->path() / "sorvane.pot";
    ASSERT_TRUE(run("xgettext --language=C++ --from-code=UTF-8 --keyword=SV_L10N:1,2c --package-name=sorvane "
                    "--output='" + pot.string() + "' '" + source.string() + "'"));
    const auto extracted = sorvane::test::readFile(pot);
    EXPECT_NE(extracted.find("msgctxt \"Open toolbar item\"\nmsgid \"Open in %@\""), std::string::npos) << extracted;
}

TEST(LocalizationLowerLayer, ABoundDomainTranslatesFromItsFolder) {
    TempDir dir;
    const auto po = dir.write("test.po", kCatalog);
    std::filesystem::create_directories(dir / "locale/zh_CN/LC_MESSAGES");
    ASSERT_TRUE(run("msgfmt -o '" + (dir / "locale/zh_CN/LC_MESSAGES/sorvane-lower.mo").string() + "' '" +
                    po.string() + "'"));
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::setenv("LANGUAGE", "zh_CN", 1);
    std::setlocale(LC_ALL, "");
    bindLocalizationDomain("sorvane-lower", dir / "locale");
    EXPECT_EQ(localizedInDomain("sorvane-lower", "Small", "Text size"), "小");
    EXPECT_EQ(localizedInDomain("sorvane-lower", "Small", nullptr), "Small");
}
