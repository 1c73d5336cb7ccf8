// The page's address serves its folder and nothing outside it: "..", its encoded forms and
// symbolic links that lead out are refused; files inside (through links too) are served.
#include "platform/PageFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/TestEnv.h"

namespace fs = std::filesystem;
using mv7::platform::PageContentType;
using mv7::platform::ResolvePageFile;

namespace {

void Touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "x";
}

TEST(PageFiles, ServesOnlyInsideTheFolder) {
  const fs::path base = mv7::test::MakeTempDir("page");
  const fs::path root = base / "web";
  Touch(root / "index.html");
  Touch(root / "assets" / "app.js");
  Touch(root / "a b.css");
  Touch(base / "secret.txt");
  fs::create_symlink(base / "secret.txt", root / "out.txt");
  fs::create_symlink(root / "assets" / "app.js", root / "alias.js");
  fs::create_symlink(base, root / "up");

  const std::string o = "morva7://morva7.example/";
  const struct {
    std::string uri;
    fs::path expected;  // empty: refused
  } cases[] = {
      {o + "index.html", root / "index.html"},
      {o + "assets/app.js?v=3#top", root / "assets" / "app.js"},
      {o + "a%20b.css", root / "a b.css"},
      {o + "alias.js", root / "assets" / "app.js"},
      {o + "../secret.txt", {}},
      {o + "%2e%2e/secret.txt", {}},
      {o + "%2E%2E%2Fsecret.txt", {}},
      {o + "assets/../index.html", {}},
      {o + "./index.html", {}},
      {o + "out.txt", {}},
      {o + "up/secret.txt", {}},
      {o + "assets", {}},
      {o + "", {}},
      {o + "missing.html", {}},
      {o + "index.html%00.js", {}},
      {o + "%zz", {}},
      {o + "/etc/passwd", {}},
      {"morva7://other.example/index.html", {}},
      {"file://" + (root / "index.html").string(), {}},
  };
  for (const auto& c : cases) {
    const auto got = ResolvePageFile(root, c.uri);
    if (c.expected.empty()) {
      EXPECT_FALSE(got) << c.uri << " -> " << got.value_or("");
    } else {
      ASSERT_TRUE(got) << c.uri;
      EXPECT_EQ(*got, fs::canonical(c.expected)) << c.uri;
    }
  }
  EXPECT_FALSE(ResolvePageFile({}, o + "index.html")) << "no folder loaded: nothing served";
}

TEST(PageFiles, ContentTypes) {
  EXPECT_EQ(PageContentType("index.HTML"), "text/html");
  EXPECT_EQ(PageContentType("a.js"), "text/javascript");
  EXPECT_EQ(PageContentType("f.woff2"), "font/woff2");
  EXPECT_EQ(PageContentType("noext"), "application/octet-stream");
}

}  // namespace
