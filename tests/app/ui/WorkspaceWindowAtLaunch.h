#pragma once

#include <functional>

namespace sorvane::test {

/// The workspace window opens at launch and stays, hidden, when it is
/// closed; scenarios about the document windows close it first.
void closeWorkspaceWindow();

/// Runs `body` once the launch has shown the workspace window, which a loaded
/// machine can take a while over.
void onceTheWorkspaceWindowShows(std::function<void()> body);

}  // namespace sorvane::test
