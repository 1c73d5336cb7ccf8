// The editor bridge: the web page in the editor's view and the native side talking to it.
//
// The page posts one small JSON object per message; the view hands its text to
// iplug::IWebView::OnMessageFromPage (plugin/framework), which reads it here (PageMessage.h)
// into a checked record before anything acts: a message with a missing, mistyped or out-of-range
// field is refused whole with a reason, and one JSON reader with a depth limit
// (support/JsonUtil.h) serves every payload. The native side answers by running short script
// calls (SPVFD, SCVFD, SAMFD, SCMFD, SMMFD) through iplug::WebViewEditorDelegate.
//
// Beyond parameters the page and the native side exchange application messages (tags in
// AppMessageTags.h), served by the plug-in object (plugin/Morva7Messages.cpp). The pieces here
// need no plug-in: the page's stored preferences (UIPrefs.h), the remembered editor size
// (WindowState.h) and the forwarded keys' record and numbering (KeyForward.h).
//
// The view itself is a platform seam (platform/WebView.h): WebKitGTK in the programs
// (platform/webkit), FakeWebView in tests. Links leaving the page go to the Desktop seam.
//
// Tests: tests/editor (the message table and its seeded fuzz, preferences, window state, keys),
// tests/plugin (AppMessages_test.cpp, EditorSize_test.cpp), tests/app/EditorProgram_test.cpp
// (the real program with a stand-in page under Xvfb), tests/plugin/framework
// (the delegate over the fake view), tests/platform/webkit (the real view under Xvfb).
#pragma once

#include "editor/AppMessageTags.h"
#include "editor/KeyForward.h"
#include "editor/PageMessage.h"
#include "editor/UIPrefs.h"
#include "editor/WindowState.h"
