#pragma once

#include "WebKitTestHost.h"

#include <gtest/gtest.h>

#include <memory>

namespace sorvane::test {

/// One web view per test suite, a page loaded per case: starting the web
/// process is the slow part.
template <typename Base = ::testing::Test>
class PageScriptFixture : public Base {
protected:
  static void SetUpTestSuite() { host_ = std::make_unique<WebKitTestHost>(); }
  static void TearDownTestSuite() { host_.reset(); }
  static WebKitTestHost& host() { return *host_; }

  /// Loads the page and waits until the page script has filled the article.
  static void load(const TestPage& page) {
    ASSERT_TRUE(host().loadHTML(buildTestPage(page)));
    ASSERT_TRUE(host().waitForScript("!document.getElementById('md-article-source')"));
  }

  /// Calls window.Velmora.update with the article and the options object.
  static void update(const std::string& article, const std::string& optionsJSON = "{}") {
    host().eval("window.Velmora.update(" + nlohmann::json(article).dump() + ", " + optionsJSON + "); true");
  }

  /// Waits for two animation frames, so that per-frame reports have run.
  static void settleFrames() {
    host().eval("window.__framesSettled = false; requestAnimationFrame(() => requestAnimationFrame(() => "
                "{ window.__framesSettled = true; })); true");
    ASSERT_TRUE(host().waitForScript("window.__framesSettled === true"));
    host().flushMessages();
  }

  static inline std::unique_ptr<WebKitTestHost> host_;
};

}  // namespace sorvane::test
