// The HTTP side of mossim serve (see ServeServer.h).
#include "serve/ServeServer.h"

#include "serve/ConfinedPath.h"
#include "serve/JsonText.h"
#include "serve/PageAssets.h"

#include "core/NumberText.h"
#include "input/InputScript.h"

#include <httplib.h>

#include <fstream>

namespace moss::serve {

namespace fs = std::filesystem;

namespace {

constexpr char kViewerHeader[] = "X-Mossim-Viewer";

// Sets the status and a plain-text body ending in a newline. Handlers use `return answer(...)` to
// answer and leave in one step.
void answer(httplib::Response &res, int status, const std::string &message) {
    res.status = status;
    res.set_content(message + "\n", "text/plain; charset=utf-8");
}

// Chosen by exact, case-sensitive extension: "Module.elk" is sent as text, while "Module.ELK"
// falls through to application/octet-stream.
std::string contentTypeOf(const fs::path &file) {
    const std::string ext = file.extension().string();
    if (ext == ".html") return "text/html; charset=utf-8";
    if (ext == ".png") return "image/png";
    if (ext == ".xml") return "application/xml";
    if (ext == ".css") return "text/css; charset=utf-8";
    if (ext == ".txt" || ext == ".elk" || ext == ".cfg" || ext == ".mif" || ext == ".suite" || ext == ".dbg" ||
        ext == ".log" || ext == ".lua" || ext == ".vcf" || ext == ".ics" || ext == ".jad")
        return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

// Serves one file of `root`, or refuses: 403 for a path leading out, 404 for nothing there.
void serveConfined(const fs::path &root, const std::string &relative, httplib::Response &res) {
    // confine decides where the path leads. The tests show that "..", percent-encoded dots, an
    // absolute path and a symlink pointing out all count as Outside, and a directory counts as
    // NotFound.
    const ConfinedFile found = confine(root, relative);
    if (found.verdict == Confinement::Outside) return answer(res, 403, "forbidden: outside the served folder");
    if (found.verdict == Confinement::NotFound) return answer(res, 404, "not found");
    std::ifstream in(found.file, std::ios::binary);
    // The whole file is read into memory before it is sent.
    std::string body(std::istreambuf_iterator<char>(in), {});
    // Reaching the end is expected. Any other stream failure gives 500 instead of a partial file.
    if (!in.good() && !in.eof()) return answer(res, 500, "cannot read the file");
    res.set_content(std::move(body), contentTypeOf(found.file).c_str());
    // A device file is shown as it is, never run as a page of this server.
    if (contentTypeOf(found.file) == "application/octet-stream") res.set_header("Content-Disposition", "attachment");
}

// The viewer of a request that changes something; empty when it gave none.
std::string viewerOf(const httplib::Request &req) { return req.get_header_value(kViewerHeader); }

// Pages, reports and device files are sent with these: nothing from elsewhere, no framing by others.
void secureHeaders(httplib::Response &res) {
    // These are set before the token check, so 403 answers carry them too.
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("X-Frame-Options", "DENY");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("Cache-Control", "no-store");
}

} // namespace

ServeServer::ServeServer(ServerOptions options, AccessToken token, DeviceSession &session, EventStream &events)
    : options_(std::move(options)), token_(std::move(token)), session_(session), events_(events),
      http_(std::make_unique<httplib::Server>()) {
    // There are kThreads = 24 + 8 = 32 threads. Each open event stream holds one of them, and
    // kMaxStreams caps the streams, so at least 8 threads stay free for plain requests.
    http_->new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
    // The library refuses bodies beyond 64 KiB before any handler runs.
    http_->set_payload_max_length(kMaxBody);
    http_->set_read_timeout(10, 0);
    // Routes are registered once here, so bind and serve only open the socket.
    addRoutes();
}

ServeServer::~ServeServer() { stop(); }

bool ServeServer::bind(std::string &error) {
    // Port 0 lets the library pick a free port. port_ keeps the one chosen, and a value of 0 or
    // below means it failed.
    if (options_.port == 0) {
        port_ = http_->bind_to_any_port(options_.listenAddress);
        if (port_ <= 0) {
            error = "cannot listen on " + options_.listenAddress;
            return false;
        }
        return true;
    }
    if (!http_->bind_to_port(options_.listenAddress, options_.port)) {
        error = "cannot listen on " + options_.listenAddress + ":" + std::to_string(options_.port);
        return false;
    }
    port_ = options_.port;
    return true;
}

std::string ServeServer::address() const {
    std::string host = options_.listenAddress;
    if (host == "0.0.0.0") host = "127.0.0.1";
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return "http://" + host + ":" + std::to_string(port_) + "/?token=" + token_.text();
}

void ServeServer::serve() { http_->listen_after_bind(); }

void ServeServer::stop() {
    // The events are closed first, so every stream waiting in next() wakes and ends its response
    // instead of holding a thread.
    events_.close();
    if (http_) http_->stop();
}

bool ServeServer::mayDrive(const std::string &viewer, httplib::Response &res) {
    if (!seat_.knows(viewer)) {
        answer(res, 400, "unknown viewer");
        return false;
    }
    // The driver is read before mayDrive so a "driver" event goes out only when the seat changes
    // hands, that is, when an empty seat is taken.
    const std::string before = seat_.driver();
    if (!seat_.mayDrive(viewer)) {
        answer(res, 409, "another page drives the device: take control first");
        return false;
    }
    if (before != viewer) events_.publishLatest("driver", JsonObject().text("viewer", viewer).str());
    return true;
}

void ServeServer::addRoutes() {
    httplib::Server &http = *http_;

    // The token, on every request: the query's (the printed address) or the cookie's.
    http.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &res) {
        secureHeaders(res);
        // The query token wins. Otherwise the cookie must match. A match by query sets the cookie,
        // so the page's later requests pass without the token in their URL.
        const bool byQuery = token_.matches(req.get_param_value("token"));
        if (!byQuery && !token_.matches(AccessToken::fromCookieHeader(req.get_header_value("Cookie")))) {
            answer(res, 403, "forbidden: open the address mossim serve printed (its access token is missing here)");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (byQuery) res.set_header("Set-Cookie", token_.setCookieValue());
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Any exception a handler throws becomes a plain 500.
    http.set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr) {
        answer(res, 500, "internal error");
    });

    // Builds one handler per path. The embedded asset is looked up on each request, and the
    // Content-Security-Policy allows only this server's scripts and styles, plus data: and blob:
    // images.
    const auto page = [](const std::string &path) {
        return [path](const httplib::Request &, httplib::Response &res) {
            for (const PageAsset &asset : pageAssets()) {
                if (asset.path != path) continue;
                res.set_content(std::string(asset.content), std::string(asset.contentType).c_str());
                res.set_header("Content-Security-Policy",
                               "default-src 'self'; img-src 'self' data: blob:; style-src 'self'; script-src 'self'");
                return;
            }
            answer(res, 404, "not found");
        };
    };
    http.Get("/", page("/index.html"));
    // Every embedded asset is served at its own path, and "/" serves index.html.
    for (const PageAsset &asset : pageAssets()) http.Get(std::string(asset.path), page(std::string(asset.path)));

    http.Post("/api/hello", [this](const httplib::Request &, httplib::Response &res) {
        // Fails only when no random bytes could be had.
        auto viewer = seat_.join();
        if (!viewer) return answer(res, 503, "no viewer ID can be made now");
        res.set_content(JsonObject().text("viewer", *viewer).str(), "application/json");
    });

    http.Get("/api/state", [this](const httplib::Request &, httplib::Response &res) {
        res.set_content(session_.stateJson(), "application/json");
    });
    http.Get("/api/deliverables", [this](const httplib::Request &, httplib::Response &res) {
        res.set_content(session_.catalogJson(), "application/json");
    });

    http.Get("/api/events", [this](const httplib::Request &req, httplib::Response &res) {
        // The viewer comes as a query parameter here, not the header. An unknown or missing one
        // gets 400 before a stream slot is counted.
        if (!seat_.knows(req.get_param_value("viewer"))) return answer(res, 400, "unknown viewer");
        // fetch_add returns the count before the increment. With 24 streams open, the 25th sees
        // 24, undoes its increment and gets 503.
        if (streams_.fetch_add(1) >= kMaxStreams) {
            streams_.fetch_sub(1);
            return answer(res, 503, "too many pages are watching");
        }
        // Asks a proxy in front not to buffer the stream, so events arrive as they are published.
        res.set_header("X-Accel-Buffering", "no");
        auto position = std::make_shared<EventStream::Position>();
        // The driver, as the page joins.
        events_.publishLatest("driver", JsonObject().text("viewer", seat_.driver()).str());
        res.set_chunked_content_provider(
            "text/event-stream",
            [this, position](size_t, httplib::DataSink &sink) {
                // Waits up to 10 seconds. On a time-out the ": still here" comment line below is
                // written, so a page that went away is noticed when the write fails.
                const auto events = events_.next(*position, std::chrono::seconds(10));
                // next returns nothing once closed, so closed() is checked to end the response
                // with done() rather than write another keep-alive.
                if (events_.closed()) {
                    sink.done();
                    return true;
                }
                std::string text = events.empty() ? ": still here\n\n" : "";
                for (const StreamEvent &e : events) text += e.text();
                return sink.write(text.data(), text.size()); // false: the page went away
            },
            [this, viewer = req.get_param_value("viewer")](bool) {
                streams_.fetch_sub(1);
                if (seat_.driver() == viewer) {
                    seat_.leave(viewer);
                    events_.publishLatest("driver", JsonObject().text("viewer", "").str());
                }
            });
    });

    http.Post("/api/control", [this](const httplib::Request &req, httplib::Response &res) {
        // Any known viewer may take the seat from the current driver. Nothing checks who held it.
        if (!seat_.takeControl(viewerOf(req))) return answer(res, 400, "unknown viewer");
        events_.publishLatest("driver", JsonObject().text("viewer", seat_.driver()).str());
        res.status = 204;
    });

    http.Post("/api/input", [this](const httplib::Request &req, httplib::Response &res) {
        // mayDrive has already set the 400 or 409 answer when it refuses.
        if (!mayDrive(viewerOf(req), res)) return;
        const std::string viewer = viewerOf(req);
        std::optional<input::ScriptError> error;
        const auto action = input::parseAction(req.get_param_value("action"), 1, error);
        if (!action) return answer(res, 400, error ? error->message : "no action given");
        // Only these five kinds may come from the page. The tests show wait, screenshot and the
        // rest getting 400.
        switch (action->kind) {
        case input::ActionKind::Key:
        case input::ActionKind::Command:
        case input::ActionKind::Pointer:
        case input::ActionKind::Suspend:
        case input::ActionKind::Resume: break;
        default: return answer(res, 400, "only keys, commands, pointer events, suspend and resume come from the page");
        }
        // An empty string means the session took the input. Any other text is the reason it
        // refused, sent back with 409.
        const std::string refused = session_.input(*action, viewer);
        if (!refused.empty()) return answer(res, 409, refused);
        res.status = 204;
    });

    http.Post("/api/run", [this](const httplib::Request &req, httplib::Response &res) {
        // Starting a run needs a known viewer, not the seat.
        if (!seat_.knows(viewerOf(req))) return answer(res, 400, "unknown viewer");
        RunRequest request{req.get_param_value("deliverable"), req.get_param_value("module"),
                           req.get_param_value("case"), req.get_param_value("args")};
        if (request.deliverable.empty()) return answer(res, 400, "which deliverable?");
        // The module and the case go together: both empty runs the whole deliverable, and both set
        // runs one case.
        if (request.caseName.empty() != request.caseModule.empty())
            return answer(res, 400, "a case needs its module and its name");
        const std::string refused = session_.run(request);
        if (!refused.empty()) return answer(res, 409, refused);
        res.status = 202;
    });

    http.Post("/api/start", [this](const httplib::Request &req, httplib::Response &res) {
        if (!seat_.knows(viewerOf(req))) return answer(res, 400, "unknown viewer");
        // Must be a number from 1 to UINT32_MAX. Text such as "banana", or 0, gets 400.
        auto cls = parseUnsigned(req.get_param_value("class"), UINT32_MAX);
        if (!cls || *cls == 0) return answer(res, 400, "not a class ID");
        const std::string refused = session_.start(static_cast<XRTClsId>(*cls), req.get_param_value("args"));
        if (!refused.empty()) return answer(res, 409, refused);
        res.status = 202;
    });

    http.Post("/api/stop", [this](const httplib::Request &req, httplib::Response &res) {
        if (!seat_.knows(viewerOf(req))) return answer(res, 400, "unknown viewer");
        session_.stop();
        res.status = 204;
    });

    // The clock's switches: fast (run ahead) and paused (time stands still).
    for (const bool fast : {true, false}) {
        // The loop registers two routes from one body: `fast` picks the path and, captured by
        // value, the switch each one sets.
        http.Post(fast ? "/api/fast" : "/api/pause", [this, fast](const httplib::Request &req, httplib::Response &res) {
            if (!seat_.knows(viewerOf(req))) return answer(res, 400, "unknown viewer");
            const std::string on = req.get_param_value("on");
            // Only exactly "0" or "1" is accepted, so "true" or "maybe" gets 400.
            if (on != "0" && on != "1") return answer(res, 400, "on=0 or on=1");
            if (fast)
                session_.setFast(on == "1");
            else
                session_.setPaused(on == "1");
            res.status = 204;
        });
    }

    // Recording the driver's input as an input script (DeviceSession.h): on and off, a checkpoint of
    // the screen, and the script to download.
    http.Post("/api/record", [this](const httplib::Request &req, httplib::Response &res) {
        // Recording changes what the driver's input produces, so it needs the seat, unlike run,
        // start and stop.
        if (!mayDrive(viewerOf(req), res)) return;
        const std::string on = req.get_param_value("on");
        if (on != "0" && on != "1") return answer(res, 400, "on=0 or on=1");
        session_.setRecording(on == "1");
        res.status = 204;
    });
    http.Post("/api/checkpoint", [this](const httplib::Request &req, httplib::Response &res) {
        if (!mayDrive(viewerOf(req), res)) return;
        const std::string refused = session_.checkpoint(viewerOf(req));
        if (!refused.empty()) return answer(res, 409, refused);
        res.status = 204;
    });
    // Needs only the token, no viewer ID.
    http.Get("/api/recording", [this](const httplib::Request &, httplib::Response &res) {
        const std::optional<std::string> script = session_.recordedScript();
        if (!script) return answer(res, 404, "nothing has been recorded yet");
        res.set_content(*script, "text/plain; charset=utf-8");
        res.set_header("Content-Disposition", "attachment; filename=\"recording.in\"");
    });

    http.Get(R"(/reports/(.+))", [this](const httplib::Request &req, httplib::Response &res) {
        // matches[1] is everything after "/reports/", left as the request wrote it, so confinement
        // alone keeps the path inside the folder.
        serveConfined(options_.reportsDir, req.matches[1], res);
    });
    http.Get(R"(/files/(.+))", [this](const httplib::Request &req, httplib::Response &res) {
        serveConfined(options_.deviceDir, req.matches[1], res);
    });

    // Answers the library set but left empty (400, 404, 413 and the like) get the status as their
    // body, for example "413\n".
    http.set_error_handler([](const httplib::Request &, httplib::Response &res) {
        if (res.body.empty()) res.set_content(std::to_string(res.status) + "\n", "text/plain; charset=utf-8");
    });
}

} // namespace moss::serve
