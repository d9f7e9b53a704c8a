// mossim serve's HTTP side as a browser (or anyone else on the machine) meets it: the token on every
// request, the device's and the reports' folders and nothing beyond, 4xx answers for malformed and
// oversized requests with the server serving on, and one driver among several viewers.
#include "serve/ServeServer.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <thread>

namespace moss::serve {
namespace {

namespace fs = std::filesystem;

// A fixed 32-character token, sent by cookie or query in the tests below.
constexpr char kToken[] = "0123456789abcdef0123456789abcdef";

class Served : public ::testing::Test {
protected:
    // The device folder gets an ELK file and a symlink pointing to a file beside it, outside the
    // folder. The reports folder gets one report, so the tests can reach both folders and try to
    // leave them.
    void SetUp() override {
        fs::create_directories(device() / "elkfixture");
        std::ofstream(device() / "elkfixture" / "Module.elk") << "a result log";
        std::ofstream(temp_.path() / "secret.txt") << "secret";
        fs::create_symlink(temp_.path() / "secret.txt", device() / "link-out");
        fs::create_directories(reports() / "1-elkfixture");
        std::ofstream(reports() / "1-elkfixture" / "index.html") << "<html>report</html>";

        SessionOptions sessionOptions;
        // Boots a Platform on the test device folder and ignores its boot errors.
        sessionOptions.boot = [](std::string &) {
            PlatformOptions p;
            p.deviceDir = MOSS_TEST_DEVICE_DIR;
            auto platform = std::make_unique<Platform>(p);
            std::vector<std::string> errors;
            platform->boot(errors);
            return platform;
        };
        sessionOptions.reportsDir = reports();
        session_ = std::make_unique<DeviceSession>(sessionOptions, events_);
        ServerOptions options;
        options.deviceDir = device();
        options.reportsDir = reports();
        // /files and /reports point at the temporary folders, not at MOSS_TEST_DEVICE_DIR.
        server_ = std::make_unique<ServeServer>(options, AccessToken(kToken), *session_, events_);
        std::string error;
        // Port 0 lets bind choose a free port. serve() then blocks on its own thread until
        // TearDown stops it.
        ASSERT_TRUE(server_->bind(error)) << error;
        thread_ = std::thread([this] { server_->serve(); });
        client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
        // The cookie goes on every request of client_, so only the `bare` and `browser` clients
        // meet the token check without it.
        client_->set_default_headers({{"Cookie", std::string("mossim_token=") + kToken}});
    }
    void TearDown() override {
        // serve() returns only after stop(), so stopping must come before the join or the join
        // would wait forever.
        if (server_) server_->stop();
        if (thread_.joinable()) thread_.join();
    }

    fs::path device() const { return temp_.path() / "device"; }
    fs::path reports() const { return temp_.path() / "reports"; }

    // Sends `request` as it is on a socket of its own; the status line of the answer.
    std::string raw(const std::string &request) {
        // A raw socket sends paths with their dots and odd bytes exactly as written.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(server_->port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(fd);
            return "cannot connect";
        }
        size_t sent = 0;
        while (sent < request.size()) {
            const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            // The server may answer and close before reading an oversized request. MSG_NOSIGNAL
            // keeps that from raising SIGPIPE.
            if (n <= 0) break; // the server may close before it has read everything
            sent += static_cast<size_t>(n);
        }
        std::string answer;
        char buffer[512];
        ssize_t n;
        // Reads only until the first CRLF, enough for the status line such as "HTTP/1.1 403
        // Forbidden".
        while (answer.find("\r\n") == std::string::npos && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            answer.append(buffer, static_cast<size_t>(n));
        ::close(fd);
        return answer.substr(0, answer.find("\r\n"));
    }

    std::string viewer() {
        auto res = client_->Post("/api/hello");
        EXPECT_TRUE(res && res->status == 200);
        if (!res) return {};
        const std::string body = res->body; // {"viewer":"..."}
        // Cuts the ID from between `:"` and the last quote: {"viewer":"ab12"} gives ab12.
        const size_t start = body.find(":\"") + 2;
        return body.substr(start, body.rfind('"') - start);
    }

    int input(const std::string &viewer, const std::string &action) {
        // The viewer ID goes in the header and the action as a form field. The result is -1 when
        // no answer came at all.
        auto res = client_->Post("/api/input", {{"X-Mossim-Viewer", viewer}}, httplib::Params{{"action", action}});
        return res ? res->status : -1;
    }

    support::TempFolder temp_{"serve-http"};
    EventStream events_;
    std::unique_ptr<DeviceSession> session_;
    std::unique_ptr<ServeServer> server_;
    std::thread thread_;
    std::unique_ptr<httplib::Client> client_;
};

TEST_F(Served, EveryRequestNeedsTheToken) {
    // No cookie here, so each request depends on its query alone.
    httplib::Client bare("127.0.0.1", server_->port());
    for (const char *path : {"/", "/page.js", "/api/state", "/files/elkfixture/Module.elk",
                             "/reports/1-elkfixture/index.html", "/?token=wrong", "/?token="}) {
        auto res = bare.Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 403) << path;
        EXPECT_EQ(res->body.find("report"), std::string::npos) << path;
    }
    auto res = bare.Post("/api/hello");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 403);
    // The cookie differs from the token only in its last character, and is still refused.
    bare.set_default_headers({{"Cookie", "mossim_token=0123456789abcdef0123456789abcdeX"}});
    res = bare.Get("/api/state");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 403);

    // The printed address lets the browser in and hands it the cookie for what follows.
    httplib::Client browser("127.0.0.1", server_->port());
    // The printed address sets the token cookie. The checks below read its name, HttpOnly and
    // SameSite=Strict from Set-Cookie.
    res = browser.Get(std::string("/?token=") + kToken);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_NE(res->body.find("<canvas id=\"screen\""), std::string::npos);
    const std::string cookie = res->get_header_value("Set-Cookie");
    EXPECT_NE(cookie.find(std::string("mossim_token=") + kToken), std::string::npos);
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
    EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
    res = client_->Get("/api/state");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

TEST_F(Served, OnlyTheDevicesFilesAndTheReportsAreReachable) {
    const struct {
        const char *path;
        int status;
    } cases[] = {
        {"/files/elkfixture/Module.elk", 200},
        {"/reports/1-elkfixture/index.html", 200},
        {"/files/../secret.txt", 403},
        {"/files/elkfixture/../../secret.txt", 403},
        {"/files/%2e%2e/secret.txt", 403},
        {"/files/elkfixture/%2e%2e/%2e%2e/secret.txt", 403},
        {"/reports/../device/elkfixture/Module.elk", 403},
        {"/files//etc/passwd", 403},
        {"/files/link-out", 403},
        {"/files/elkfixture", 404},
        {"/files/nothing.txt", 404},
        {"/etc/passwd", 404},
    };
    for (const auto &c : cases) {
        // Sent as written: a client library would tidy the dots away.
        const std::string line =
            raw(std::string("GET ") + c.path + " HTTP/1.1\r\nHost: x\r\nCookie: mossim_token=" + kToken +
                "\r\nConnection: close\r\n\r\n");
        // The first 12 characters hold the version and the three-digit status, for example
        // "HTTP/1.1 403".
        EXPECT_EQ(line.substr(0, 12), "HTTP/1.1 " + std::to_string(c.status)) << c.path << ": " << line;
    }
    auto res = client_->Get("/files/elkfixture/Module.elk");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, "a result log");
}

TEST_F(Served, MalformedAndOversizedRequestsAreRefusedAndTheServerGoesOn) {
    const std::string cookie = std::string("Cookie: mossim_token=") + kToken + "\r\n";
    // One byte beyond kMaxBody, the smallest body the library must refuse.
    const std::string bigBody(ServeServer::kMaxBody + 1, 'a');
    const struct {
        const char *what;
        std::string request;
    } cases[] = {
        {"not HTTP", "GARBAGE\r\n\r\n"},
        {"no version", "GET /api/state\r\n\r\n"},
        {"a request line of 100 KiB", "GET /" + std::string(100 * 1024, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n"},
        {"a header of 100 KiB",
         "GET /api/state HTTP/1.1\r\nHost: x\r\n" + cookie + "X-Big: " + std::string(100 * 1024, 'b') + "\r\n\r\n"},
        {"a body beyond the limit", "POST /api/input HTTP/1.1\r\nHost: x\r\n" + cookie +
                                        "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                        std::to_string(bigBody.size()) + "\r\n\r\n" + bigBody},
        {"a length that is no number",
         "POST /api/input HTTP/1.1\r\nHost: x\r\n" + cookie + "Content-Length: lots\r\n\r\nabc"},
    };
    for (const auto &c : cases) {
        const std::string line = raw(c.request);
        // Any 4xx counts, since the library picks the exact status. Each case is then followed by
        // a plain request to show the server still answers.
        EXPECT_EQ(line.substr(0, 10), "HTTP/1.1 4") << c.what << ": " << line;
        auto res = client_->Get("/api/state");
        ASSERT_TRUE(res) << "the server stopped after " << c.what;
        EXPECT_EQ(res->status, 200) << c.what;
    }

    const std::string driver = viewer();
    const struct {
        std::string action;
        int status;
    } inputs[] = {
        {"press DOWN", 400},            // no such action
        {"key NOSUCHKEY", 400},         // no such key
        {"screenshot /tmp/x.png", 400}, // the page writes no files
        {"wait 1000", 400},             // nor lets time pass on its own
        {"pointer down 1", 400},        // a pointer event needs X and Y
        {"", 400},                      // nothing
        {"key DOWN", 409},              // well formed, but nothing runs on the device
    };
    // The first valid action also takes the empty seat. It then reaches the session, which refuses
    // with 409 because nothing runs.
    for (const auto &c : inputs) EXPECT_EQ(input(driver, c.action), c.status) << c.action;
    // An unknown deliverable must be refused by the session with a 4xx, not crash the server with
    // a 5xx.
    auto res = client_->Post("/api/run", {{"X-Mossim-Viewer", driver}}, httplib::Params{{"deliverable", "nothere"}});
    ASSERT_TRUE(res);
    EXPECT_GE(res->status, 400);
    EXPECT_LT(res->status, 500);
    res = client_->Post("/api/start", {{"X-Mossim-Viewer", driver}}, httplib::Params{{"class", "banana"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
    res = client_->Post("/api/fast", {{"X-Mossim-Viewer", driver}}, httplib::Params{{"on", "maybe"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
    // An unknown viewer may not open an event stream.
    res = client_->Get("/api/events?viewer=someone");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
}

TEST_F(Served, OneViewerDrivesTheOthersWatch) {
    const std::string first = viewer(), second = viewer();
    ASSERT_FALSE(first.empty());
    ASSERT_NE(first, second);
    // An unknown viewer gets 400 before the action is parsed.
    EXPECT_EQ(input("not-a-viewer", "key DOWN"), 400);
    EXPECT_EQ(input(first, "key DOWN"), 409);  // takes the empty seat; nothing runs yet
    EXPECT_EQ(input(second, "key DOWN"), 409); // the seat is taken
    // The second viewer takes the seat without the first giving it up.
    auto res = client_->Post("/api/control", {{"X-Mossim-Viewer", second}}, "", "text/plain");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 204);
    // The first viewer is now refused by ServeServer::mayDrive, whose 409 names the reason.
    res = client_->Post("/api/input", {{"X-Mossim-Viewer", first}}, httplib::Params{{"action", "key DOWN"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 409);
    EXPECT_NE(res->body.find("another page drives"), std::string::npos) << res->body;
    res = client_->Post("/api/input", {{"X-Mossim-Viewer", second}}, httplib::Params{{"action", "key DOWN"}});
    ASSERT_TRUE(res);
    // The second viewer passes the seat check and reaches the session, whose refusal says that
    // nothing runs.
    EXPECT_NE(res->body.find("nothing runs"), std::string::npos) << res->body;
}

} // namespace
} // namespace moss::serve
