#pragma once
// Qt Quick's accessible items with what Qt 6.4 leaves out of them: a disabled item (a button drawn
// dimmed, say) is reported disabled and not focusable, so assistive tools read it as unavailable,
// and a change of its enabled state is announced; a password edit keeps its name. Everything else is
// Qt Quick's own. Installed once for the process; main thread only.

namespace pellora::ui {

// Items read from now on get this; a second call does nothing.
void installAccessibleItems();

}  // namespace pellora::ui
