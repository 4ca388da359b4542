#pragma once

#include "support/LoopbackHttpServer.h"

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace sorvane::workspace::test {

/// An OpenAI-compatible service on a loopback server: each path answers its
/// scripted steps in order, one step per request, and a plain reply of
/// `fallback` once they are used up. Every request is recorded by the server.
class FakeChatServer {
public:
    using Response = sorvane::test::LoopbackHttpServer::Response;

    FakeChatServer() { }

    /// Appends a step to the path's script and routes the path here.
    void script(const std::string& path, Response step)
    {
        {
            std::lock_guard lock(state_->mutex);
            state_->steps[path].push_back(std::move(step));
        }
        routeOnce(path);
    }

    /// A chat-completions reply whose first choice holds `content`.
    static Response chatReply(const std::string& content)
    {
        Response response;
        response.headers.push_back({"Content-Type", "application/json"});
        response.body = R"({"id":"x","object":"chat.completion","choices":[{"index":0,"message":{"role":"assistant","content":)" +
                        quoted(content) + "}}]}";
        return response;
    }

    static Response status(int code, std::string body = {})
    {
        Response response;
        response.status = code;
        response.body = std::move(body);
        return response;
    }

    static Response redirect(int code, std::string location)
    {
        Response response;
        response.status = code;
        response.headers.push_back({"Location", std::move(location)});
        return response;
    }

    sorvane::test::LoopbackHttpServer& http() { return server_; }
    std::string origin() const { return server_.origin(); }
    std::string localhostOrigin() const { return "http://localhost:" + server_.origin().substr(server_.origin().rfind(':') + 1); }

private:
    struct State {
        std::mutex mutex;
        std::map<std::string, std::deque<Response>> steps;
    };

    static std::string quoted(const std::string& text)
    {
        std::string out = "\"";
        for (char c : text) {
            if (c == '"' || c == '\\') out += '\\';
            if (c == '\n') {
                out += "\\n";
                continue;
            }
            out += c;
        }
        return out + "\"";
    }

    void routeOnce(const std::string& path)
    {
        server_.route(path, [state = state_, path](const sorvane::test::LoopbackHttpServer::Request&) {
            std::lock_guard lock(state->mutex);
            auto& queue = state->steps[path];
            if (queue.empty()) return Response{};
            Response step = std::move(queue.front());
            queue.pop_front();
            return step;
        });
    }

    std::shared_ptr<State> state_ = std::make_shared<State>();
    sorvane::test::LoopbackHttpServer server_;
};

}  // namespace sorvane::workspace::test
