/*
 * Sets up a small wrapping label whose width comes from its container.
 */
#include "workspace/ui/style/WorkspaceDemoNote.h"

#include "workspace/ui/style/WorkspaceStyle.h"
#include "workspace/ui/style/WorkspaceText.h"

namespace sorvane::workspace::ui {

WorkspaceDemoNote::WorkspaceDemoNote(const std::string& text)
{
    WorkspaceStyle::installForDefaultDisplay();
    setPlainText(*this, text);
    add_css_class("workspace-demo-note");
    set_wrap(true);
    set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    set_hexpand(true);
    // Keeps the natural width tiny so long text does not widen the container; hexpand then claims
    // the available width.
    set_max_width_chars(1);
    setLineSpacing(*this, 4, 11);
}

}  // namespace sorvane::workspace::ui
