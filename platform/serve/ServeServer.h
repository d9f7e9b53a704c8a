// The HTTP side of mossim serve (cpp-httplib): the page, the event stream, the requests that drive
// the device, and the files it may show. Every request must carry the access token (AccessToken.h),
// else 403. Requests that change something are POSTs with form fields and the viewer's ID in the
// header "X-Mossim-Viewer" (a header no other site's page can add without the server's consent).
//
//   GET  /?token=T              the page; sets the token's cookie
//   GET  /index.html, /page.js, /page.css
//   POST /api/hello             a new viewer ID: {"viewer":"..."}
//   GET  /api/events?viewer=V   the event stream (EventStream.h)
//   GET  /api/state, /api/deliverables
//   POST /api/control           the viewer takes control (becomes the driver)
//   POST /api/input   action=   one input action as an input script writes it ("key DOWN",
//                               "command 3001", "pointer down 10 20", "suspend", "resume");
//                               409 when the viewer is not the driver
//   POST /api/run     deliverable= [module= case=] [args=]
//                               a run: the whole deliverable (an ELK suite with its suite file's
//                               argument string, or args), or one ELK case (module and case)
//   POST /api/start   class= [args=]                 an applet by class ID
//   POST /api/stop, /api/fast on=0|1 (run ahead), /api/pause on=0|1 (hold the clock)
//   POST /api/record on=0|1     record the input as an input script (the driver only)
//   POST /api/checkpoint        the screen's texts become expect-text lines of the recording
//   GET  /api/recording         the latest recording's script (recording.in), 404 before one
//   GET  /reports/<n>-<deliverable>/index.html ...   the runs' reports (the reports folder only)
//   GET  /files/<path>          a file of the device (the device's folder only)
//
// Limits: bodies up to 64 KiB (413 beyond), the library's own limits on the request line and the
// headers (4xx beyond), at most kMaxStreams event streams at once (503 beyond), so that plain
// requests always find a thread. Nothing a request does can stop a run but /api/stop.
#pragma once

#include "serve/AccessToken.h"
#include "serve/DeviceSession.h"
#include "serve/DriverSeat.h"
#include "serve/EventStream.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

namespace httplib {
class Server;
struct Response;
} // namespace httplib

namespace moss::serve {

struct ServerOptions {
    std::string listenAddress = "127.0.0.1";
    int port = 0; // 0: any free port
    std::filesystem::path deviceDir;
    std::filesystem::path reportsDir;
};

class ServeServer {
public:
    static constexpr size_t kMaxBody = 64 * 1024;
    static constexpr int kMaxStreams = 24;
    static constexpr int kThreads = kMaxStreams + 8;

    ServeServer(ServerOptions options, AccessToken token, DeviceSession &session, EventStream &events);
    ~ServeServer();

    // Binds the address; false with `error` set when it cannot.
    bool bind(std::string &error);
    int port() const { return port_; }
    // The address to open, token included.
    std::string address() const;
    // Serves until stop() (from another thread or a signal watcher).
    void serve();
    void stop();

private:
    void addRoutes();
    // The viewer may drive (it drives, or takes the empty seat, which the pages are told); else
    // the 4xx answer is set and false returned.
    bool mayDrive(const std::string &viewer, httplib::Response &res);

    ServerOptions options_;
    AccessToken token_;
    DeviceSession &session_;
    EventStream &events_;
    DriverSeat seat_;
    std::unique_ptr<httplib::Server> http_;
    int port_ = 0;
    std::atomic<int> streams_{0};
};

} // namespace moss::serve
