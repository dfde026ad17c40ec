// Resolving a window's request paths against the generated table.
#include <gtest/gtest.h>

#include "shell/assets/content_type.h"
#include "shell/assets/request_path.h"
#include "shell/context/app_context.h"

namespace quarn::shell {
namespace {

// Checks how resolve_request turns a raw request path into an entry of the embedded asset table,
// with its key, content type and bytes, and how the two helpers it leans on behave on their own. A
// full build_app_context supplies the table, so each case runs against the assets that are really
// embedded. The cases fix the fallback order. Query and fragment are cut, escapes are decoded, one
// trailing "/" may be dropped and ".html" may be appended. The start page "/index.html" comes
// last. percent_decode_lossy and content_type_for_key then get their own case tables.
constexpr std::string_view kCss = "/assets/index-Dm3pL9sW.css";
// Both hashed names must exist in the built table, because the loop looks each expected key up
// directly and dereferences the result.
constexpr std::string_view kScript = "/assets/index-Qx7fR2aK.js";

TEST(ResolveRequest, FallbackChainTable) {
  AppContext context;
  build_app_context(&context);
  const EmbeddedAssetTable& table = *context.assets;
  struct Case {
    std::string_view request;
    std::string_view key;
    std::string_view type;
  };
  // Each row is request, expected key, expected type. The cut happens at whichever of "?" or "#"
  // comes first. Escapes are decoded before the lookup, so "%2D" and "%2d" both become "-". Any
  // path that matches no key lands on "/index.html", even one whose decoded text is valid UTF-8.
  // This includes in-app routes such as the standalone pages with their queries. A path keeps at
  // most one dropped slash at each end, so "//top.png" and a trailing "//" miss.
  const Case cases[] = {
      {"/", "/index.html", "text/html"},  // bare origin
      {"", "/index.html", "text/html"},
      {"index.html", "/index.html", "text/html"},  // the main window's url
      {"/index.html", "/index.html", "text/html"},
      {"/index", "/index.html", "text/html"},  // ".html" fallback
      {"/assets", "/index.html", "text/html"},
      {"/assets/", "/index.html", "text/html"},
      {"/assets/index-Dm3pL9sW.css", kCss, "text/css"},
      {"/assets/index-Dm3pL9sW.css/", kCss, "text/css"},  // one final "/" dropped
      {"/assets/index%2DDm3pL9sW.css", kCss, "text/css"},  // "-" escaped
      {"/assets/index%2dDm3pL9sW.css?v=1#top", kCss, "text/css"},
      {"/assets/index-Dm3pL9sW.css//", "/index.html", "text/html"},  // only one "/" dropped
      {"/Index.html", "/index.html", "text/html"},  // case matters: last fallback
      {"/assets/index-Qx7fR2aK.js", kScript, "text/javascript"},
      {"/assets/index-Qx7fR2aK.js?import", kScript, "text/javascript"},
      {"/assets/index-Qx7fR2aK.js.map", "/assets/index-Qx7fR2aK.js.map", "application/json"},
      {"/top.png#x?y", "/top.png", "image/png"},  // "#" before "?" cuts too
      {"/notebook-standalone?projectId=7", "/index.html", "text/html"},
      {"/skill-share-standalone?shareId=3&x=%2F", "/index.html", "text/html"},
      {"/skill-floating-standalone?skillId=9", "/index.html", "text/html"},
      {"/help-video-standalone?url=https%3A%2F%2Fexample.com%2Fv", "/index.html", "text/html"},
      {"/projects/12/chapters?tab=outline#c3", "/index.html", "text/html"},
      {"/%E7%AC%94%E8%AE%B0", "/index.html", "text/html"},  // UTF-8 path, no such key
      {"/%FF%FE", "/index.html", "text/html"},              // invalid UTF-8: replaced, no key
      {"/%", "/index.html", "text/html"},
      {"//top.png", "/index.html", "text/html"},  // only one leading "/" dropped
  };
  for (const auto& c : cases) {
    const auto resolved = resolve_request(table, c.request);
    // ASSERT, not EXPECT, because the next lines dereference the optional and must not run on
    // nullopt.
    ASSERT_TRUE(resolved.has_value()) << c.request;
    EXPECT_EQ(resolved->key, c.key) << c.request;
    EXPECT_EQ(resolved->content_type, c.type) << c.request;
    // Comparing with a direct lookup of the expected key proves the bytes belong to the key that
    // was reported, for fallbacks as well as exact hits.
    EXPECT_EQ(resolved->bytes, *table.lookup(c.key)) << c.request;
  }
}

TEST(ResolveRequest, TableWithoutStartPageAnswersNothingForUnknownPaths) {
  // With no "/index.html" in the table, the final fallback finds nothing, so an unknown path
  // yields nullopt rather than some other entry.
  const EmbeddedAssetTable empty(PerfectHashMap{}, {}, PageHashMap{});
  EXPECT_FALSE(resolve_request(empty, "/anything").has_value());
}

TEST(PercentDecodeLossy, DecodesAndReplacesIllFormedUtf8) {
  struct Case {
    std::string_view in, out;
  };
  // An escape needs "%" and two hex digits: "%4", "%zz" and a lone "%" stay as literal text.
  // Well-formed escapes become raw bytes, and the bytes are then checked as UTF-8. A truncated
  // sequence gives one U+FFFD, whatever its length. Overlong forms, surrogates and code points
  // above U+10FFFF replace every byte. "%00" yields a real NUL, so that expected value is built
  // with an explicit length of one.
  const Case cases[] = {
      {"plain/path", "plain/path"},
      {"%2D%2d", "--"},
      {"%41%4", "A%4"},  // incomplete escape stays
      {"%zz%", "%zz%"},
      {"%E7%AC%94", "\xE7\xAC\x94"},
      {"%FF", "\xEF\xBF\xBD"},
      {"%E7%AC", "\xEF\xBF\xBD"},              // truncated sequence: one replacement
      {"%E7%ACx", "\xEF\xBF\xBDx"},
      {"%C0%AF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong: each byte replaced
      {"%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"%F4%90%80%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // beyond U+10FFFF
      {"%F0%9F%98%80", "\xF0\x9F\x98\x80"},
      {"%F0%9F%98", "\xEF\xBF\xBD"},
      {"%00", std::string_view("\0", 1)},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_decode_lossy(c.in), c.out) << c.in;
}

TEST(ContentType, FromTheKeysExtension) {
  struct Case {
    std::string_view key, type;
  };
  // The type comes from the last extension of the final path component, compared without case.
  // "/LOGO.PNG" is image/png, and ".js.map" is judged by "map". "/a.b/c" has no extension because
  // its dot sits in a directory name. "tar.gz" ends in an unlisted "gz", so it falls to
  // application/octet-stream.
  const Case cases[] = {
      {"/index.html", "text/html"},       {"/a/b.js", "text/javascript"},
      {"/a/b.mjs", "text/javascript"},    {"/a.css", "text/css"},
      {"/a.json", "application/json"},    {"/a.js.map", "application/json"},
      {"/LOGO.PNG", "image/png"},         {"/a.jpg", "image/jpeg"},
      {"/a.jpeg", "image/jpeg"},          {"/a.svg", "image/svg+xml"},
      {"/favicon.ico", "image/vnd.microsoft.icon"},
      {"/f.woff", "font/woff"},           {"/f.woff2", "font/woff2"},
      {"/m.wasm", "application/wasm"},    {"/robots.txt", "text/plain"},
      {"/README", "application/octet-stream"}, {"/a.b/c", "application/octet-stream"},
      {"/archive.tar.gz", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(content_type_for_key(c.key), c.type) << c.key;
}

}  // namespace
}  // namespace quarn::shell
