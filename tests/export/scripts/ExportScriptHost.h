/*
 * Keeps one web view in a static pointer, so that it is created once per suite, and loads article
 * markup into it or runs scripts on it through callPageScript. start has to run before host,
 * loadArticle or call, because host dereferences that pointer; stop destroys the view.
 */
#pragma once

#include "WebKitTestHost.h"
#include "export/ui/PageScriptCall.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace sorvane::test {

/// One web view shared by a test suite, calling export scripts as the export
/// session does.
class ExportScriptHost {
public:
    static void start(int width = 900) { host_ = std::make_unique<WebKitTestHost>(WebKitTestHost::Options{.width = width}); }
    static void stop() { host_.reset(); }
    static WebKitTestHost& host() { return *host_; }

    static void loadArticle(const std::string& article, const std::string& head = "")
    {
        ASSERT_TRUE(host().loadHTML("<!DOCTYPE html><html><head><style>body { margin: 0; font: 16px sans-serif }"
                                    "</style>" + head + "</head><body><article class=\"markdown-body\">" + article +
                                    "</article></body></html>"));
    }

    /// The script's answer; a failed call is a test failure and gives null.
    static nlohmann::json call(const std::string& body, const nlohmann::json& arguments = nlohmann::json::object())
    {
        // Empty until the callback runs, which is what tells a pending call from one that has
        // answered.
        std::optional<exporting::PageScriptResult> result;
        exporting::callPageScript(host().view(), body, arguments, nullptr,
                                  [&](exporting::PageScriptResult answer) { result = std::move(answer); });
        // EXPECT and ADD_FAILURE are used here because the ASSERT macros return without a value
        // and do not compile in a function that returns one.
        EXPECT_TRUE(host().waitUntil([&] { return result.has_value(); }, 30000));
        if (!result) return nullptr;
        if (auto* error = std::get_if<exporting::ExportError>(&*result)) {
            ADD_FAILURE() << "script failed: " << error->message;
            return nullptr;
        }
        return std::get<nlohmann::json>(*result);
    }

private:
    static inline std::unique_ptr<WebKitTestHost> host_;
};

}  // namespace sorvane::test
