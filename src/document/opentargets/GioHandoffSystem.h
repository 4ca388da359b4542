#pragma once

#include "document/opentargets/core/HandoffRunner.h"

#include <functional>

namespace sorvane::document {

/// The hand-off on this desktop: applications are desktop files, loaded with
/// g_desktop_app_info_new_from_filename and started through GIO with the
/// display's launch context (never executed as programs); URLs go to their
/// scheme's default handler; text goes to the display's clipboard. Main
/// thread, with a display.
class GioHandoffSystem final : public HandoffSystem {
public:
    /// `bell` rings the error bell; the display's beep when empty.
    explicit GioHandoffSystem(std::function<void()> bell = {});

    void launchApplication(const std::filesystem::path& application, std::function<void(bool)> launched) override;
    void openURL(const std::string& url) override;
    void openFile(const std::filesystem::path& file, const std::filesystem::path& application,
                  std::function<void(bool)> opened) override;
    void copyText(const std::string& text) override;
    void bell() override;

private:
    std::function<void()> bell_;
};

}  // namespace sorvane::document
