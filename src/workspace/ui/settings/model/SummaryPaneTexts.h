#pragma once

#include "workspace/library/SettingsStore.h"
#include "workspace/summaries/RemoteSummaryProvider.h"
#include "workspace/summaries/SummaryStatus.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace sorvane::workspace {

/// The provider picker's options in their order, with their texts.
inline constexpr std::array<std::pair<SettingsStore::SummaryProviderChoice, const char*>, 3> kSummaryProviderOptions{{
    {SettingsStore::SummaryProviderChoice::automatic, "自动"},
    {SettingsStore::SummaryProviderChoice::localOnly, "仅本地模型"},
    {SettingsStore::SummaryProviderChoice::remoteOnly, "仅自备 API"},
}};

/// The language picker's options; each text is also the stored value.
inline constexpr std::array<const char*, 3> kSummaryLanguages{"简体中文", "繁體中文", "English"};

/// The length picker's options, by choice 0 and 1.
inline constexpr std::array<const char*, 2> kSummaryLengthOptions{"一句话，约 30–50 字", "简短段落，约 60–100 字"};

/// Which providers are usable: "本地模型：…", "API：…" and, with a remote
/// configured, "密钥：…" and "外发：…", joined by "　·　".
std::string summaryStatusLine(const SummaryAvailability& availability);

/// "排队 p · 生成中 r · 完成 d" (and " · 失败 f" when any failed) while work is
/// queued or running; nothing otherwise.
std::optional<std::string> summaryProgressLine(const SummaryLibraryProgress& progress);

/// The line beside the library button: the progress while work runs, else
/// the status line once known, else nothing.
std::optional<std::string> summaryActivityLine(const std::optional<SummaryLibraryProgress>& progress,
                                               const std::optional<SummaryAvailability>& availability);

/// The length option a stored upper bound selects: 1 above 99, else 0.
int summaryLengthChoice(std::int64_t storedUpper);
/// The (lower, upper) bounds stored for a length option.
std::pair<std::int64_t, std::int64_t> summaryLengthBounds(int choice);

/// The hint under the library button.
std::string summaryHint(bool summariesEnabled);

/// Whether "检测连接" can be pressed: no check running and a stored address
/// that is not empty (untrimmed).
bool canCheckSummaryConnection(bool checking, const std::string& storedBaseURL);

/// The result lines of a connection check.
std::string connectionSucceededText(std::int64_t modelCount);
std::string connectionFailedText(const std::string& reason);
/// The message of a failed listing or check.
std::string remoteSummaryErrorText(const RemoteSummaryError& error);

}  // namespace sorvane::workspace
