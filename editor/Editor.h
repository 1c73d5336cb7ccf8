// The editor bridge: the web page in the editor's view and the native side talking to it.
//
// The page posts one small JSON object per message; the view hands its text to
// iplug::IWebView::OnMessageFromPage (plugin/framework), which reads it here (PageMessage.h)
// into a checked record before anything acts: a message with a missing, mistyped or out-of-range
// field is refused whole with a reason, and one JSON reader with a depth limit
// (support/JsonUtil.h) serves every payload. The native side answers by running short script
// calls (SPVFD, SCVFD, SAMFD, SCMFD, SMMFD) through iplug::WebViewEditorDelegate.
//
// The view itself is a platform seam (platform/WebView.h): WebKitGTK in the programs
// (platform/webkit), FakeWebView in tests. Links leaving the page go to the Desktop seam.
//
// Tests: tests/editor (the message table and its seeded fuzz), tests/plugin/framework
// (the delegate over the fake view), tests/platform/webkit (the real view under Xvfb).
#pragma once

#include "editor/PageMessage.h"
