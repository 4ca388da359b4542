#pragma once

#include <array>
#include <string_view>

namespace sorvane::workspace::ui {

// The read-only texts of the folders and privacy panes. Each says only what
// the application does: the library folder is read and watched, and written
// only by cloud sync and the stars import when the user runs them; outside
// services are reached only once the user set them up or started them.

/// Below the folders pane's rows while a real library folder is loaded.
inline constexpr std::string_view kFoldersLibraryExplanation =
    "应用读取该文件夹并跟随其变化，文件保留在原处；只有你使用云端同步或收藏导入时才会写入。"
    "概述与索引仅保存在本机应用目录。";
/// The same place while the sample library shows.
inline constexpr std::string_view kFoldersSampleExplanation =
    "当前展示的是示例资料。选择文件夹后会读取真实文件，用于浏览与搜索；"
    "文件保留在原处，只有你使用云端同步或收藏导入时才会写入。";

inline constexpr std::string_view kPrivacySubtitle = "应用读取、写入和连接什么，都列在这里。";

struct PrivacyNote {
    std::string_view title;
    std::string_view note;
};
inline constexpr std::array<PrivacyNote, 3> kPrivacyNotes = {{
    {"本地文件", "读取并跟随你选择的文件夹；只有云端同步与收藏导入在你使用时写入"},
    {"外部服务", "模型下载、概述 API、Git 远端与 GitHub 收藏只在你设置或启动后连接；文档内容须经你允许才会发给概述 API"},
    {"使用数据", "没有内置上报地址：使用数据不会发出，崩溃报告只留在本机"},
}};
inline constexpr std::string_view kPrivacyBrowserNote = "在 GitHub 打开项目链接时，将使用系统浏览器。";

/// The note at the end of the general and folders panes, in every mode.
inline constexpr std::string_view kSettingsDemoNote = "示例资料 · 真实功能请打开自己的文件夹";

}  // namespace sorvane::workspace::ui
