#include "services/http.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "services/files.h"
#include "support/raw_server.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"

namespace lirvo {
namespace {

using test::HttpResponse;
using test::RawRequest;
using test::RawScript;
using test::RawServer;
using test::RefusingPort;
using test::ScopedEnvironment;
using test::TempFolder;
using namespace std::chrono_literals;

constexpr char kAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A proxy from the environment would take loopback requests elsewhere.
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      unsetenv(name);
    }
    // One try each: these tests pin what a single request sends and keeps.
    SetHttpLimitsForTest(Limits(HttpLimits{}.stallSeconds));
  }
  void TearDown() override {
    SetHttpLimitsForTest(HttpLimits{});
    ClearHostMappingsForTest();
  }

  // Tighter limits; the body bound is that of pages, HttpFetch's default kind.
  static HttpLimits Limits(long stallSeconds, long long maxPageBytes = 0) {
    HttpLimits limits;
    limits.connectTimeoutSeconds = 2;
    limits.stallSeconds = stallSeconds;
    limits.tries = 1;
    if (maxPageBytes > 0) limits.For(HttpKind::kPage).maxBodyBytes = maxPageBytes;
    return limits;
  }
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// --- What goes out -----------------------------------------------------------

TEST_F(HttpTest, SendsTheFixedRequest) {
  RawServer server(RawScript().Send(HttpResponse(200, "ok")));
  EXPECT_EQ(HttpGet(server.Url("/list/1.html")), "ok");

  ASSERT_EQ(server.Requests().size(), 1u);
  const RawRequest request = server.Requests()[0];
  EXPECT_EQ(request.requestLine, "GET /list/1.html HTTP/1.0");
  EXPECT_EQ(request.Header("User-Agent"), kAgent);
  EXPECT_EQ(request.HeaderCount("Accept"), 1);
  EXPECT_EQ(request.Header("Accept"), "*/*");
  EXPECT_EQ(request.Header("Pragma"), "no-cache");
  EXPECT_EQ(request.Header("Connection"), "Keep-Alive");
  EXPECT_EQ(request.Header("Host"), server.HostPort());
  EXPECT_EQ(request.HeaderCount("Accept-Encoding"), 0);
  EXPECT_EQ(request.HeaderCount("Authorization"), 0);
  EXPECT_EQ(request.HeaderCount("Cookie"), 0);
}

// URL path (after the host) -> request target as it must arrive.
class HttpTargetTest : public HttpTest,
                       public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

TEST_P(HttpTargetTest, ArrivesUnescaped) {
  RawServer server(RawScript().Send(HttpResponse(200, "x")));
  EXPECT_EQ(HttpGet(server.Url(GetParam().first)), "x");
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].target, GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, HttpTargetTest,
    ::testing::Values(std::pair{"", "/"}, std::pair{"/txt/1234txt.html#", "/txt/1234txt.html"},
                      std::pair{"/a.html#anchor", "/a.html"},
                      std::pair{"/a.html?x=1#anchor", "/a.html?x=1"},
                      std::pair{"/d1/a b/\xC4\xE3\xBA\xC3.html?q=1 2",
                                "/d1/a b/\xC4\xE3\xBA\xC3.html?q=1 2"},
                      std::pair{"/\xD5\x5C/\xCE\xC4.rar", "/\xD5\x5C/\xCE\xC4.rar"},
                      std::pair{"/%C4%E3%20.html", "/%C4%E3%20.html"},
                      std::pair{"/d1/./x/../p.html", "/d1/p.html"},
                      std::pair{"/a/../../b?c=/../d", "/b?c=/../d"}));

TEST_F(HttpTest, UserInfoGoesIntoAuthorizationNotTheRequestLine) {
  RawServer server(RawScript().Send(HttpResponse(200, "x")));
  EXPECT_EQ(HttpGet("http://reader:secret@" + server.HostPort() + "/p"), "x");
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].requestLine, "GET /p HTTP/1.0");
  EXPECT_EQ(server.Requests()[0].Header("Authorization"), "Basic cmVhZGVyOnNlY3JldA==");
}

TEST_F(HttpTest, HostMappingKeepsTheOriginalHostHeader) {
  RawServer server(RawScript().Send(HttpResponse(200, "mapped")));
  SetHostMappingForTest("www.novels.example", server.HostPort());
  SetHostMappingForTest("img.novels.example:8080", server.HostPort());

  EXPECT_EQ(HttpGet("http://www.novels.example/1.html"), "mapped");
  EXPECT_EQ(HttpGet("http://img.novels.example:8080/c.jpg"), "mapped");
  ASSERT_EQ(server.Requests().size(), 2u);
  EXPECT_EQ(server.Requests()[0].Header("Host"), "www.novels.example");
  EXPECT_EQ(server.Requests()[1].Header("Host"), "img.novels.example:8080");
}

TEST_F(HttpTest, HttpsSpeaksTlsOnPort443) {
  // A plain server cannot answer the handshake; what matters is that one came,
  // on the default port, naming the host.
  RawServer server(RawScript().Send(HttpResponse(200, "plain")), RawServer::Options{300ms});
  SetHostMappingForTest("secure.novels.example:443", server.HostPort());
  const HttpResult result = HttpFetch("https://secure.novels.example/v.txt");
  EXPECT_TRUE(result.body.empty());
  EXPECT_FALSE(result.complete);
  ASSERT_GE(server.Requests().size(), 1u);
  const std::string hello = server.Requests()[0].raw;
  ASSERT_GE(hello.size(), 3u);
  EXPECT_EQ(hello[0], '\x16');                                        // TLS handshake record
  EXPECT_NE(hello.find("secure.novels.example"), std::string::npos);  // server name
}

// --- Through the user's proxy -------------------------------------------------

// The variable that names the proxy, and what goes before its host:port.
class HttpProxyTest : public HttpTest,
                      public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

TEST_P(HttpProxyTest, ForwardProxyIsSentTheWholeUrl) {
  // A forward proxy reads the host from the request line; a bare path tells it
  // nothing and gets its error page.
  RawServer proxy([](const RawRequest& request) {
    if (request.target.ends_with("/start"))
      return RawScript().Send(HttpResponse(302, "", "Location: ../d2/next.html#top\r\n"));
    if (!request.target.starts_with("http://")) return RawScript().Send(HttpResponse(400, "bad"));
    return RawScript().Send(HttpResponse(200, "via proxy"));
  });
  const ScopedEnvironment noProxy("no_proxy", nullptr);
  const ScopedEnvironment upperNoProxy("NO_PROXY", nullptr);
  const ScopedEnvironment variable(GetParam().first, GetParam().second + proxy.HostPort());

  EXPECT_EQ(HttpGet("http://reader:pw@novels.example:8631/d1/a b/./x/../\xC4\xE3.html?q=1 2#f"),
            "via proxy");
  EXPECT_EQ(HttpGet("http://novels.example/txt/1txt.html#"), "via proxy");
  EXPECT_EQ(HttpGet("http://novels.example/d1/start"), "via proxy");

  const auto requests = proxy.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].requestLine,
            "GET http://novels.example:8631/d1/a b/\xC4\xE3.html?q=1 2 HTTP/1.0");
  EXPECT_EQ(requests[0].Header("Host"), "novels.example:8631");
  EXPECT_EQ(requests[0].Header("Authorization"), "Basic cmVhZGVyOnB3");
  EXPECT_EQ(requests[1].requestLine, "GET http://novels.example/txt/1txt.html HTTP/1.0");
  EXPECT_EQ(requests[3].requestLine, "GET http://novels.example/d2/next.html HTTP/1.0");
}

INSTANTIATE_TEST_SUITE_P(Variables, HttpProxyTest,
                         ::testing::Values(std::pair{"http_proxy", "http://"},
                                           std::pair{"all_proxy", ""},
                                           std::pair{"ALL_PROXY", "HTTP://"}));

TEST_F(HttpTest, NoProxyHostsAndLoopbackMappingsGoDirect) {
  RawServer proxy(RawScript().Send(HttpResponse(200, "via proxy")));
  RawServer origin(RawScript().Send(HttpResponse(200, "direct")));
  const ScopedEnvironment variable("http_proxy", proxy.Url(""));
  const ScopedEnvironment upperNoProxy("NO_PROXY", nullptr);
  {
    const ScopedEnvironment noProxy("no_proxy", "novels.example, 127.0.0.0/8");
    EXPECT_EQ(HttpGet(origin.Url("/d1/a b.html")), "direct");
  }
  SetHostMappingForTest("www.novels.example", origin.HostPort());
  EXPECT_EQ(HttpGet("http://www.novels.example/1.html"), "direct");

  EXPECT_TRUE(proxy.Requests().empty());
  ASSERT_EQ(origin.Requests().size(), 2u);
  EXPECT_EQ(origin.Requests()[0].requestLine, "GET /d1/a b.html HTTP/1.0");
  EXPECT_EQ(origin.Requests()[1].requestLine, "GET /1.html HTTP/1.0");
}

TEST_F(HttpTest, HttpsTunnelsThroughTheProxy) {
  RawServer proxy(RawScript().Send("HTTP/1.0 403 Forbidden\r\n\r\n"));
  const ScopedEnvironment noProxy("no_proxy", nullptr);
  const ScopedEnvironment variable("https_proxy", proxy.Url(""));
  EXPECT_TRUE(HttpGet("https://secure.novels.example/v.txt").empty());
  ASSERT_EQ(proxy.Requests().size(), 1u);
  EXPECT_EQ(proxy.Requests()[0].requestLine, "CONNECT secure.novels.example:443 HTTP/1.1");
}

// --- What comes back -------------------------------------------------------

TEST_F(HttpTest, ErrorPagesAreBodiesToo) {
  const std::string page(1024, 'e');
  RawServer server(RawScript().Send(HttpResponse(404, page)));
  const HttpResult result = HttpFetch(server.Url("/missing"));
  EXPECT_EQ(result.status, 404);
  EXPECT_EQ(result.body, page);
  EXPECT_TRUE(result.complete);
  EXPECT_EQ(HttpGet(server.Url("/missing")), page);
}

TEST_F(HttpTest, BodyWithoutLengthIsReadToTheClose) {
  std::string body;
  for (int i = 0; i < 5000; ++i) body += std::to_string(i) + '\n';
  body += std::string("\0zero\0", 6);
  RawServer server(RawScript()
                       .Send(HttpResponse(200, "", "", false))
                       .Send(body.substr(0, 9000))
                       .Pause(50ms)
                       .Send(body.substr(9000)));
  const HttpResult result = HttpFetch(server.Url("/2.html"));
  EXPECT_EQ(result.body, body);
  EXPECT_TRUE(result.complete);
}

TEST_F(HttpTest, EmptyBodiesGiveTheEmptyByteSet) {
  RawServer withLength(RawScript().Send(HttpResponse(200, "")));
  RawServer closeOnly(RawScript().Send(HttpResponse(200, "", "", false)));
  for (RawServer* server : {&withLength, &closeOnly}) {
    const HttpResult result = HttpFetch(server->Url("/empty"));
    EXPECT_TRUE(result.body.empty());
    EXPECT_EQ(result.status, 200);
    EXPECT_TRUE(result.complete);
  }
}

TEST_F(HttpTest, InterimAnswerIsSkipped) {
  RawServer server(RawScript().Send("HTTP/1.1 100 Continue\r\nContent-Length: 5000\r\n\r\n" +
                                    HttpResponse(200, "final")));
  SetHttpLimitsForTest(Limits(2, 1000));
  const HttpResult result = HttpFetch(server.Url("/"));
  EXPECT_EQ(result.body, "final");
  EXPECT_EQ(result.status, 200);
  EXPECT_TRUE(result.complete);
}

TEST_F(HttpTest, BodyCutShortKeepsWhatArrived) {
  const std::string head = "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n";
  RawServer server(RawScript().Send(head).Send(std::string(40, 'x')));
  const HttpResult result = HttpFetch(server.Url("/cut"));
  EXPECT_EQ(result.body, std::string(40, 'x'));
  EXPECT_EQ(result.status, 200);
  EXPECT_FALSE(result.complete);
  EXPECT_EQ(HttpGet(server.Url("/cut")), std::string(40, 'x'));
}

TEST_F(HttpTest, ResetMidwayIsNotComplete) {
  const std::string head = "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n";
  RawServer server(RawScript().Send(head).Send(std::string(40, 'x')).Pause(50ms).Reset());
  const HttpResult result = HttpFetch(server.Url("/reset"));
  EXPECT_FALSE(result.complete);
  EXPECT_EQ(result.body, std::string(result.body.size(), 'x'));
  EXPECT_LE(result.body.size(), 40u);
}

// --- Redirects ------------------------------------------------------------

// Answers "/start/page.html" with a redirect to `location`, everything else
// with its own target as the body.
RawServer::Responder RedirectOnce(std::string location, int status = 302) {
  return [location, status](const RawRequest& request) {
    if (request.target == "/start/page.html") {
      return RawScript().Send(HttpResponse(status, "moved", "Location: " + location + "\r\n"));
    }
    return RawScript().Send(HttpResponse(200, request.target));
  };
}

class HttpRedirectTest : public HttpTest,
                         public ::testing::WithParamInterface<std::pair<std::string, std::string>> {
};

TEST_P(HttpRedirectTest, FollowsTheLocation) {
  RawServer server(RedirectOnce(GetParam().first));
  const HttpResult result = HttpFetch(server.Url("/start/page.html"));
  EXPECT_EQ(result.status, 200);
  EXPECT_TRUE(result.complete);
  EXPECT_EQ(result.body, GetParam().second);
  EXPECT_EQ(server.ConnectionCount(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Locations, HttpRedirectTest,
    ::testing::Values(std::pair{std::string("next.html"), std::string("/start/next.html")},
                      std::pair{std::string("../up/r b\xC4\xE3.html#x"),
                                std::string("/up/r b\xC4\xE3.html")},
                      std::pair{std::string("/abs?q=1 2"), std::string("/abs?q=1 2")},
                      std::pair{std::string("?page=2"), std::string("/start/page.html?page=2")}));

TEST_F(HttpTest, AbsoluteAndSchemeRelativeLocationsChangeHost) {
  RawServer target(RawScript().Send(HttpResponse(200, "arrived")));
  SetHostMappingForTest("dl.novels.example", target.HostPort());
  for (const char* location : {"http://dl.novels.example/f.rar", "//dl.novels.example/f.rar"}) {
    RawServer origin(RedirectOnce(location, 301));
    EXPECT_EQ(HttpGet(origin.Url("/start/page.html")), "arrived") << location;
  }
  ASSERT_EQ(target.Requests().size(), 2u);
  for (const RawRequest& request : target.Requests()) {
    EXPECT_EQ(request.requestLine, "GET /f.rar HTTP/1.0");
    EXPECT_EQ(request.Header("Host"), "dl.novels.example");
  }
}

TEST_F(HttpTest, RedirectLoopEndsAsAFailure) {
  RawServer server(RawScript().Send(HttpResponse(302, "again", "Location: /loop\r\n")));
  const auto start = std::chrono::steady_clock::now();
  const HttpResult result = HttpFetch(server.Url("/loop"));
  EXPECT_TRUE(result.body.empty());
  EXPECT_FALSE(result.complete);
  EXPECT_EQ(result.status, 302);
  EXPECT_EQ(server.ConnectionCount(), HttpLimits{}.maxRedirects + 1);
  EXPECT_LT(SecondsSince(start), 3.0);

  HttpLimits limits;
  limits.maxRedirects = 2;
  SetHttpLimitsForTest(limits);
  EXPECT_TRUE(HttpGet(server.Url("/loop")).empty());
  EXPECT_EQ(server.ConnectionCount(), HttpLimits{}.maxRedirects + 1 + 3);
}

TEST_F(HttpTest, RedirectDoesNotWaitForItsOwnBody) {
  SetHttpLimitsForTest(Limits(3));
  RawServer server([](const RawRequest& request) {
    if (request.target == "/next") return RawScript().Send(HttpResponse(200, "next"));
    return RawScript()
        .Send("HTTP/1.0 302 Found\r\nLocation: /next\r\nContent-Length: 500\r\n\r\n")
        .Stall();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(HttpGet(server.Url("/first")), "next");
  EXPECT_LT(SecondsSince(start), 2.0);
}

TEST_F(HttpTest, RedirectWithoutLocationIsTheAnswer) {
  RawServer server(RawScript().Send(HttpResponse(302, "no location")));
  const HttpResult result = HttpFetch(server.Url("/x"));
  EXPECT_EQ(result.body, "no location");
  EXPECT_EQ(result.status, 302);
}

TEST_F(HttpTest, RedirectToAnotherSchemeFails) {
  RawServer server(RedirectOnce("ftp://127.0.0.1/file"));
  const HttpResult result = HttpFetch(server.Url("/start/page.html"));
  EXPECT_TRUE(result.body.empty());
  EXPECT_FALSE(result.complete);
  EXPECT_EQ(server.ConnectionCount(), 1);
}

// --- Failures and limits ----------------------------------------------------

TEST_F(HttpTest, UnusableUrlsNeverConnect) {
  RawServer server(RawScript().Send(HttpResponse(200, "should not come")));
  const std::string hostPort = server.HostPort();
  // curl takes no text over 8 000 000 bytes: such a target must not become "/".
  const std::string overlong(8'000'001, 'a');
  for (const std::string& url :
       {std::string(), "ftp://" + hostPort + "/f.txt", "http://" + hostPort + "/a\r\nX-Injected: 1",
        "http:/" + hostPort, "http://" + hostPort.substr(0, hostPort.find(':')) + ":99999/",
        "http://" + hostPort + "/" + overlong, "http://" + overlong + ":pw@" + hostPort + "/"}) {
    const HttpResult result = HttpFetch(url);
    const std::string shown = url.substr(0, 60);
    EXPECT_TRUE(result.body.empty()) << shown;
    EXPECT_EQ(result.status, 0) << shown;
    EXPECT_FALSE(result.complete) << shown;
    EXPECT_EQ(result.failure, HttpFailure::kBadUrl) << shown;
  }
  EXPECT_EQ(server.ConnectionCount(), 0);
}

TEST_F(HttpTest, ClosedPortFailsQuickly) {
  const RefusingPort closed;
  ASSERT_GT(closed.Port(), 0);
  const auto start = std::chrono::steady_clock::now();
  const HttpResult result = HttpFetch("http://" + closed.HostPort() + "/");
  EXPECT_TRUE(result.body.empty());
  EXPECT_EQ(result.status, 0);
  EXPECT_FALSE(result.complete);
  EXPECT_LT(SecondsSince(start), 1.0);
}

TEST_F(HttpTest, StalledAnswersTimeOutKeepingWhatArrived) {
  SetHttpLimitsForTest(Limits(1));
  RawServer silent(RawScript().Stall());
  RawServer stopped(
      RawScript()
          .Send("HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(300, 'a'))
          .Stall());
  for (RawServer* server : {&silent, &stopped}) {
    const auto start = std::chrono::steady_clock::now();
    const HttpResult result = HttpFetch(server->Url("/"));
    const double seconds = SecondsSince(start);
    EXPECT_EQ(result.failure, HttpFailure::kTimedOut);
    EXPECT_EQ(result.body, server == &silent ? "" : std::string(300, 'a'));
    EXPECT_GE(seconds, 0.9);
    EXPECT_LT(seconds, 4.0);
  }
}

TEST_F(HttpTest, BodyUnderTheSpeedFloorTimesOut) {
  // Window of 2 s: 100 bytes a second never reach 1 KB/s; 20 KB/s for 3 s,
  // longer than the window, do.
  SetHttpLimitsForTest(Limits(2));
  RawScript trickle;
  trickle.Send("HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n");
  for (int i = 0; i < 60; ++i) trickle.Send(std::string(100, 't')).Pause(1000ms);
  RawScript steady;
  steady.Send(HttpResponse(200, "", "", false));
  for (int i = 0; i < 30; ++i) steady.Send(std::string(2048, 's')).Pause(100ms);
  RawServer slow(trickle);
  RawServer fast(steady);

  const auto start = std::chrono::steady_clock::now();
  const HttpResult cut = HttpFetch(slow.Url("/"));
  EXPECT_EQ(cut.failure, HttpFailure::kTimedOut);
  EXPECT_FALSE(cut.complete);
  EXPECT_EQ(cut.body, std::string(cut.body.size(), 't'));
  EXPECT_LT(SecondsSince(start), 12.0);

  const HttpResult whole = HttpFetch(fast.Url("/"));
  EXPECT_EQ(whole.failure, HttpFailure::kNone);
  EXPECT_EQ(whole.body.size(), 30u * 2048);
}

TEST_F(HttpTest, VersionTextEndsWithinItsWholeTime) {
  // Fast enough for the speed floor, but never done; the redirect's time counts.
  HttpLimits limits = Limits(30);
  limits.For(HttpKind::kVersionText).totalSeconds = 2;
  SetHttpLimitsForTest(limits);
  RawServer server([](const RawRequest& request) {
    if (request.target == "/lirvo/banben")
      return RawScript().Pause(1500ms).Send(HttpResponse(302, "", "Location: /v2\r\n"));
    RawScript steady;
    steady.Send(HttpResponse(200, "", "", false));
    for (int i = 0; i < 50; ++i) steady.Send(std::string(2048, '1')).Pause(100ms);
    return steady;
  });
  const auto start = std::chrono::steady_clock::now();
  const HttpResult result = HttpFetch(server.Url("/lirvo/banben"), HttpKind::kVersionText);
  const double seconds = SecondsSince(start);
  EXPECT_EQ(result.failure, HttpFailure::kTimedOut);
  EXPECT_GE(seconds, 1.9);
  EXPECT_LT(seconds, 4.0);
}

// Body limit 1000: (announced length or none, bytes sent) -> whole body kept?
struct SizeCase {
  bool announce;
  std::size_t size;
  bool kept;
};

class HttpBodyLimitTest : public HttpTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(HttpBodyLimitTest, LargerBodiesFail) {
  SetHttpLimitsForTest(Limits(2, 1000));
  const std::string body(GetParam().size, 'b');
  RawServer server(RawScript().Send(HttpResponse(200, body, "", GetParam().announce)));
  const HttpResult result = HttpFetch(server.Url("/big"));
  EXPECT_EQ(result.complete, GetParam().kept);
  EXPECT_EQ(result.failure, GetParam().kept ? HttpFailure::kNone : HttpFailure::kTooLarge);
  EXPECT_EQ(result.body, GetParam().kept ? body : std::string());

  // Nothing of an oversized body stays in the file either.
  const TempFolder folder;
  const Text file = folder.Path("big.tmp");
  const HttpResult stored = HttpFetchToFile(server.Url("/big"), file, HttpKind::kPage);
  EXPECT_EQ(stored.failure, result.failure);
  EXPECT_EQ(ReadFile(file), result.body);
}

INSTANTIATE_TEST_SUITE_P(Sizes, HttpBodyLimitTest,
                         ::testing::Values(SizeCase{true, 1000, true}, SizeCase{true, 1001, false},
                                           SizeCase{false, 1000, true},
                                           SizeCase{false, 1001, false},
                                           SizeCase{true, 1u << 20, false}));

TEST_F(HttpTest, AnnouncedOversizeFailsBeforeTheBody) {
  SetHttpLimitsForTest(Limits(3, 1000));
  RawServer server(RawScript().Send("HTTP/1.0 200 OK\r\nContent-Length: 1001\r\n\r\n").Stall());
  const auto start = std::chrono::steady_clock::now();
  const HttpResult result = HttpFetch(server.Url("/big"));
  EXPECT_EQ(result.failure, HttpFailure::kTooLarge);
  EXPECT_TRUE(result.body.empty());
  EXPECT_LT(SecondsSince(start), 2.0);
}

TEST_F(HttpTest, EachKindHasItsOwnBound) {
  // 3 MB, in many reads: whole in memory for pages, covers and the program.
  std::string body(3 * 1024 * 1024 + 7, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 31 % 251);
  RawServer sized(RawScript().Send(HttpResponse(200, body)));
  for (const HttpKind kind : {HttpKind::kPage, HttpKind::kCover, HttpKind::kUpdateProgram}) {
    const HttpResult result = HttpFetch(sized.Url("/x"), kind);
    EXPECT_TRUE(result.complete);
    EXPECT_TRUE(result.body == body) << static_cast<int>(kind);
  }
  const HttpResult version = HttpFetch(sized.Url("/v"), HttpKind::kVersionText);
  EXPECT_EQ(version.failure, HttpFailure::kTooLarge);
  EXPECT_TRUE(version.body.empty());

  // A version file that never ends is cut off at the bound, not read on.
  RawServer endless(
      RawScript().Send(HttpResponse(200, "", "", false)).Repeat(std::string(65536, '9')));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(HttpFetch(endless.Url("/lirvo/banben"), HttpKind::kVersionText).failure,
            HttpFailure::kTooLarge);
  EXPECT_LT(SecondsSince(start), 3.0);
}

// --- Into a file -------------------------------------------------------------

TEST_F(HttpTest, FileFillsWhileTheBodyArrives) {
  const std::string first(1 << 20, 'f');
  const std::string second(1 << 20, 's');
  RawServer server(RawScript()
                       .Send("HTTP/1.0 200 OK\r\nContent-Length: 2097152\r\n\r\n" + first)
                       .Pause(2s)
                       .Send(second));
  const TempFolder folder;
  const Text file = folder.Path("a.rar.tmp");
  const std::string native = folder.NativePath() + "/a.rar.tmp";
  std::atomic<bool> done{false};
  HttpResult result;
  std::thread fetch([&] {
    result = HttpFetchToFile(server.Url("/down/1.rar"), file, HttpKind::kArchive);
    done = true;
  });
  // The first half is on disk while the second is still held back.
  off_t seen = 0;
  for (int i = 0; i < 100 && seen < static_cast<off_t>(first.size()); ++i) {
    struct stat info {};
    if (::stat(native.c_str(), &info) == 0) seen = info.st_size;
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(seen, static_cast<off_t>(first.size()));
  EXPECT_FALSE(done);
  fetch.join();
  EXPECT_TRUE(result.complete);
  EXPECT_TRUE(result.body.empty());
  EXPECT_TRUE(ReadFile(file) == first + second);
}

TEST_F(HttpTest, WriteErrorEndsTheRequestAtOnce) {
  // The body is still coming when the first write fails: no waiting for it.
  RawServer server(
      RawScript()
          .Send("HTTP/1.0 200 OK\r\nContent-Length: 900000\r\n\r\n" + std::string(200000, 'w'))
          .Stall());
  const auto start = std::chrono::steady_clock::now();
  const HttpResult full =
      HttpFetchToFile(server.Url("/down/1.rar"), "/dev/full", HttpKind::kArchive);
  EXPECT_EQ(full.failure, HttpFailure::kWrite);
  EXPECT_EQ(full.writeError, ENOSPC);
  EXPECT_FALSE(full.complete);
  EXPECT_LT(SecondsSince(start), 2.0);

  // A file that cannot be made fails before anything is asked of the server.
  const TempFolder folder;
  const HttpResult missing =
      HttpFetchToFile(server.Url("/down/2.rar"), folder.Path("no\\a.tmp"), HttpKind::kArchive);
  EXPECT_EQ(missing.failure, HttpFailure::kWrite);
  EXPECT_EQ(missing.writeError, ENOENT);
  EXPECT_EQ(server.ConnectionCount(), 1);
}

// --- Two callers ------------------------------------------------------------

TEST_F(HttpTest, SlowRequestDoesNotHoldUpAnother) {
  RawServer slow(
      RawScript().Send("HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\n").Pause(2s).Send("slow"));
  RawServer fast(RawScript().Send(HttpResponse(200, "fast")));
  std::atomic<bool> slowDone{false};
  std::thread background([&] {
    EXPECT_EQ(HttpGet(slow.Url("/lirvo/banben"), HttpKind::kVersionText), "slow");
    slowDone = true;
  });
  while (slow.ConnectionCount() == 0) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(HttpGet(fast.Url("/1.html")), "fast");
  EXPECT_FALSE(slowDone);
  background.join();
}

TEST_F(HttpTest, CancelEndsTheRequestsOfEveryThread) {
  // The flag stays set for the rest of the process, so a child runs this.
  EXPECT_EXIT(
      {
        RawServer first(RawScript().Stall());
        RawServer second(RawScript().Stall());
        const auto start = std::chrono::steady_clock::now();
        HttpResult background;
        std::thread other([&] { background = HttpFetch(first.Url("/")); });
        std::thread canceller([&] {
          while (first.ConnectionCount() == 0 || second.ConnectionCount() == 0)
            std::this_thread::sleep_for(5ms);
          CancelHttpRequests();
        });
        const HttpResult foreground = HttpFetch(second.Url("/"));
        other.join();
        canceller.join();
        const bool ended = background.failure == HttpFailure::kCancelled &&
                           foreground.failure == HttpFailure::kCancelled &&
                           HttpFetch(second.Url("/")).failure == HttpFailure::kCancelled &&
                           SecondsSince(start) < 5.0;
        std::_Exit(ended ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(HttpTest, OneClientServesManyCalls) {
  RawServer server([](const RawRequest& request) {
    return RawScript().Send(HttpResponse(200, request.target));
  });
  for (int i = 0; i < 50; ++i) {
    const std::string target = std::string("/").append(std::to_string(i)).append(".html");
    ASSERT_EQ(HttpGet(server.Url(target)), target);
  }
  EXPECT_EQ(server.ConnectionCount(), 50);
}

}  // namespace
}  // namespace lirvo
