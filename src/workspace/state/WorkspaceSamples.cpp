/*
 * Holds the built-in documents and composes their Markdown from short texts. The helpers `text`
 * and `star` settle the kind and symbol and pass the rest to `sample`, which fills in the
 * document. Each list is built at the first call of its accessor and then shared by const
 * reference for the rest of the program. The file fields stay unset, which is what makes
 * isSampleDocument true and selects the sample wording in the display texts.
 */
#include "workspace/state/WorkspaceDocument.h"

namespace sorvane::workspace {

namespace {

// Opens with a blank line so that the numbered list starts a block of its own after the excerpt,
// to which `sample` appends it.
constexpr std::string_view kClosingText =
    "\n\n"
    "1. 明确页面的用途，以及用户最先要完成的动作。\n"
    "2. 选择少量参考，说明希望保留哪些设计细节。\n"
    "3. 每次围绕一个具体问题修改，再检查整体效果。\n"
    "\n"
    "## 让反馈可以被执行\n"
    "\n"
    "指出哪里拥挤、哪里难以扫读、哪个动作不够明确。让每一次反馈对应一个可观察的变化，逐步接近想要的体验。";

WorkspaceDocument sample(std::string id, std::string title, std::string path, WorkspaceMedia kind, std::string symbol,
                         std::string summary, std::string heading, std::string excerpt)
{
    WorkspaceDocument document;
    // Composed before the moves below, which leave their source strings with unspecified contents.
    // The text opens with "# " and the title, the form markdownRemovingLeadingTitle takes off when
    // given the same title.
    document.markdown = "# " + title + "\n\n" + summary + "\n\n## " + heading + "\n\n" + excerpt + std::string(kClosingText);
    document.id = std::move(id);
    document.title = std::move(title);
    document.summary = std::move(summary);
    document.path = std::move(path);
    document.kind = kind;
    document.symbol = std::move(symbol);
    document.heading = std::move(heading);
    document.excerpt = std::move(excerpt);
    return document;
}

WorkspaceDocument text(std::string id, std::string title, std::string path, std::string summary, std::string heading,
                       std::string excerpt)
{
    return sample(std::move(id), std::move(title), std::move(path), WorkspaceMedia::document, "doc.text",
                  std::move(summary), std::move(heading), std::move(excerpt));
}

// Differs from `text` only in the symbol. It has to be stored with the document, since symbolName
// would give "doc.text" for this kind.
WorkspaceDocument star(std::string id, std::string title, std::string path, std::string summary, std::string heading,
                       std::string excerpt)
{
    return sample(std::move(id), std::move(title), std::move(path), WorkspaceMedia::document, "star",
                  std::move(summary), std::move(heading), std::move(excerpt));
}

}  // namespace

const std::vector<WorkspaceDocument>& WorkspaceDocument::samples()
{
    // Initialised once, even when several threads call at the same time. The order written here is
    // the order callers see, and the ids must stay distinct within the list to tell its items
    // apart.
    static const std::vector<WorkspaceDocument> documents{
        text("design", "把 AI 变成世界级设计师", "内容与营销 / 参考资料", "整理设计参考、任务提示词，以及逐步修改界面的方法。",
             "先收集参考，再描述任务",
             "开始设计前，先找到你真正喜欢的界面。记录它的布局、文字层级和留白，而不只是告诉 Agent「做得高级一点」。具体的参考，比抽象的形容词更容易形成一致的结果。"),
        text("writing", "两种 X 内容路线", "内容与营销 / 参考资料", "比较深度技术写作与高频发布，梳理可复用的内容形式。",
             "把一次实践变成值得读的内容", "围绕真实开发过程记录设计判断、实现过程和验证结果，形成可以持续更新的内容。"),
        text("practice", "产品实践怎样成为内容素材", "内容与营销 / 参考资料", "从一次产品实践中提取演示、教程与后续更新。",
             "记录过程中的具体判断", "保留最初的界面设计、迭代原因与最终效果，让读者理解变化的来由。"),
        text("creators", "五位创作者的运营参考", "内容与营销 / 参考资料", "整理作品发布、用户答疑与系列内容的具体做法。",
             "从具体作品建立交流", "发布完成的设计作品，也记录过程中的疑问、尝试与结论。"),
        text("tools", "本地文件与 AI 工具调研", "调研", "比较本地文件理解、检索和整理工具的能力与限制。", "让工具服务于已有文件",
             "使用同一份本地文件，在原有工作流中加入更好的搜索与阅读体验。"),
        text("topics", "同题材自主制作选题", "内容与营销", "收集值得亲手演示的题材，并记录可验证的切入点。", "从设计问题开始",
             "围绕一个明确的问题展开实践，展示能够重复验证的结果。"),
        sample("image", "界面布局参考.png", "设计与 UI / 参考截图", WorkspaceMedia::image, "photo",
               "原生工具栏、侧边文件树与正文的布局参考。", "界面布局参考", "图片预览示例：工具栏与内容自然衔接，侧栏使用系统材质。"),
        sample("video", "原生界面设计演示.mp4", "设计与 UI / 演示", WorkspaceMedia::video, "play.rectangle",
               "从参考图出发，演示工具栏与阅读区的设计过程。", "相关片段 · 02:14",
               "视频预览示例：展示原生侧栏、内容区和搜索交互的设计过程。"),
    };
    return documents;
}

const std::vector<WorkspaceDocument>& WorkspaceDocument::starSamples()
{
    // Kept apart from samples(), so neither list contains the other's entries. Under the stars
    // route, listDetail shows the paths given here without any addition.
    static const std::vector<WorkspaceDocument> documents{
        star("lrx", "nelu / lrx", "GitHub Stars / nelu--lrx.md", "本地 Markdown 搜索工具，支持关键词、语义检索与结果重排。",
             "这个项目可以做什么", "为笔记、会议记录和项目文档建立本地索引。既可以输入准确的关键词，也可以用自然语言描述想找的内容。"),
        star("tarvo", "Hvemar4 / TarVo", "GitHub Stars / Hvemar4--TarVo.md", "按文件内容搜索文档、图片、音频与视频，模型在本机运行。",
             "找回本地内容", "通过文件内容搜索资料，支持多种媒体类型。"),
    };
    return documents;
}

const WorkspaceDocument& WorkspaceDocument::empty()
{
    // Made without `sample`, which would put heading marks and the closing text into the Markdown
    // even for empty inputs. Having no file, it counts as a sample document too.
    static const WorkspaceDocument document{.symbol = "doc.text"};
    return document;
}

}  // namespace sorvane::workspace
