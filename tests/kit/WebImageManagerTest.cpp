#include "kit/WebImageManager.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "support/LoopbackHttpServer.h"
#include "dispatch/MainLoop.h"
#include "dispatch/TestMainLoop.h"
#include "foundation/NSLog.h"
#include "foundation/NSURL.h"
#include "foundation/URLLoading.h"
#include "graphics/UIColor.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"
#include "support/TestDeviceRoot.h"
#include "support/RunLoopUntil.h"

namespace {

using namespace std::chrono_literals;
using graphics::UIImageRef;
using kit::WebImageCacheType;
using Response = testsupport::LoopbackHttpServer::Response;

std::string png(int width, int height, double red) {
    graphics::UIGraphicsBeginImageContext(graphics::CGSize{static_cast<double>(width), static_cast<double>(height)});
    graphics::UIColor::colorWithRedGreenBlueAlpha(red, 0.5, 0.25, 1.0)->setFill();
    graphics::UIRectFill(graphics::CGRect{{0, 0}, {static_cast<double>(width), static_cast<double>(height)}});
    const auto data = graphics::UIImagePNGRepresentation(graphics::UIGraphicsGetImageFromCurrentImageContext());
    graphics::UIGraphicsEndImageContext();
    return data ? std::string(data->begin(), data->end()) : std::string();
}

// One request's answer, as the completion saw it.
struct Answer {
    int calls = 0;
    UIImageRef image;
    WebImageCacheType type = WebImageCacheType::None;
    bool onMainThread = false;

    kit::WebImageManager::Completed record() {
        return [this](const UIImageRef& i, WebImageCacheType t) {
            ++calls;
            image = i;
            type = t;
            onMainThread = dispatch::MainLoop::isMainThread();
        };
    }
};

class WebImageManagerTest : public ::testing::Test {
protected:
    WebImageManagerTest() {
        images_["/ok.png"] = png(8, 6, 1.0);
        images_["/other.png"] = png(8, 6, 0.5);
        images_["/third.png"] = png(8, 6, 0.0);
        images_["/gated.png"] = png(3, 2, 1.0);
    }

    Response route(const std::string& path) {
        Response r;
        if (images_.count(path)) r.body = images_.at(path);
        if (path == "/gated.png") r.kind = Response::Kind::Gated;
        if (path == "/missing.png") r.status = 404, r.body = "<html>not here</html>";
        if (path == "/broken.png") r.body = "\x89PNG\r\n\x1a\n but then nothing an image would hold";
        if (path == "/big.png" || path == "/big-stream.png") r.body = images_.at("/ok.png") + std::string(300000, 'x');
        if (path == "/big-stream.png") r.contentLength = false;
        if (path.rfind("/hang.png", 0) == 0) r.kind = Response::Kind::Hang;
        if (path == "/redirect.png") r.status = 302, r.headers = {"Location: /ok.png"};
        if (path == "/redirect-file.png") r.status = 302, r.headers = {"Location: file:///etc/hostname"};
        return r;
    }

    kit::WebImageOptions options() const {
        kit::WebImageOptions o;
        o.maxDownloadBytes = 100000;
        o.timeout = 400ms;
        return o;
    }

    std::filesystem::path cacheFile(const std::string& url) const { return device.hostPath(manager->cachePathForURL(url)); }

    // Runs the main loop until done() holds; false when 10 s of real time pass first.
    bool runUntil(const std::function<bool()>& done) { return testsupport::runLoopUntil(loop.loop(), done); }

    std::map<std::string, std::string> images_;
    testsupport::TestDeviceRoot device;
    dispatch::TestMainLoop loop;
    testsupport::LoopbackHttpServer server{[this](const std::string& path) { return route(path); }};
    std::unique_ptr<kit::WebImageManager> manager = std::make_unique<kit::WebImageManager>(options());
};

TEST_F(WebImageManagerTest, DownloadsOnceThenAnswersFromMemoryAndDisk) {
    const std::string url = server.url("/ok.png");
    Answer first;
    manager->downloadWithURLOwnerCompleted(url, {}, first.record());
    EXPECT_EQ(first.calls, 0) << "a download answers later, from the main queue";
    ASSERT_TRUE(runUntil([&] { return first.calls > 0; }));
    ASSERT_TRUE(first.image);
    EXPECT_EQ(first.image->size(), (graphics::CGSize{8, 6}));
    EXPECT_EQ(first.type, WebImageCacheType::None);
    EXPECT_TRUE(first.onMainThread);
    EXPECT_TRUE(std::filesystem::exists(cacheFile(url)));

    Answer again;
    manager->downloadWithURLOwnerCompleted(url, {}, again.record());
    EXPECT_EQ(again.calls, 1) << "a memory hit on the main thread answers at once";
    EXPECT_EQ(again.image, first.image);
    EXPECT_EQ(again.type, WebImageCacheType::Memory);

    manager = std::make_unique<kit::WebImageManager>(options());  // a new run: memory empty, disk kept
    Answer fromDisk;
    manager->downloadWithURLOwnerCompleted(url, {}, fromDisk.record());
    ASSERT_TRUE(runUntil([&] { return fromDisk.calls > 0; }));
    ASSERT_TRUE(fromDisk.image);
    EXPECT_EQ(fromDisk.type, WebImageCacheType::Disk);
    EXPECT_EQ(server.requests("/ok.png"), 1);

    Answer redirected;
    manager->downloadWithURLOwnerCompleted(server.url("/redirect.png"), {}, redirected.record());
    ASSERT_TRUE(runUntil([&] { return redirected.calls > 0; }));
    EXPECT_TRUE(redirected.image);
}

TEST_F(WebImageManagerTest, FailuresAnswerNoneOnTheMainQueueAndAreNotCached) {
    struct Case {
        std::string url;
        std::string logged;
    };
    const std::vector<Case> cases = {
        {server.url("/missing.png"), "the server answered 404"},
        {server.url("/big.png"), "larger than 100000 bytes"},         // announced length
        {server.url("/big-stream.png"), "larger than 100000 bytes"},  // counted while it comes
        {server.url("/broken.png"), "the body is not an image"},
        {server.url("/hang.png"), "timed out"},
        {server.url("/redirect-file.png"), "cannot load " + server.url("/redirect-file.png")},
        {"file:///etc/hostname", "not an http or https address"},
        {"ftp://127.0.0.1/a.png", "not an http or https address"},
        {"not an address", "not an http or https address"},
        {"", "not an http or https address"},
    };
    foundation::NSLogCapture log;
    std::vector<Answer> answers(cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        manager->downloadWithURLOwnerCompleted(cases[i].url, {}, answers[i].record());
    }
    ASSERT_TRUE(runUntil([&] {
        return std::all_of(answers.begin(), answers.end(), [](const Answer& a) { return a.calls > 0; });
    }));
    loop.runUntilIdle();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].url);
        EXPECT_EQ(answers[i].calls, 1);
        EXPECT_FALSE(answers[i].image);
        EXPECT_TRUE(answers[i].onMainThread);
        EXPECT_TRUE(log.contains(cases[i].logged));
        if (!cases[i].url.empty()) {
            EXPECT_FALSE(std::filesystem::exists(cacheFile(cases[i].url)));
        }
    }

    Answer retry;
    manager->downloadWithURLOwnerCompleted(server.url("/missing.png"), {}, retry.record());
    ASSERT_TRUE(runUntil([&] { return retry.calls > 0; }));
    EXPECT_EQ(server.requests("/missing.png"), 2) << "a failure is tried again";
}

TEST_F(WebImageManagerTest, RequestsForOneAddressShareOneDownload) {
    const std::string url = server.url("/gated.png");
    Answer a, b, gone;
    auto ownerA = std::make_shared<int>(1);
    auto ownerGone = std::make_shared<int>(2);
    manager->downloadWithURLOwnerCompleted(url, ownerA, a.record());
    manager->downloadWithURLOwnerCompleted(url, {}, b.record());
    manager->downloadWithURLOwnerCompleted(url, ownerGone, gone.record());
    ASSERT_TRUE(server.waitForRequests("/gated.png", 1, 5s));
    ownerGone.reset();  // one requester leaves; the others still get the image
    server.release();
    ASSERT_TRUE(runUntil([&] { return a.calls > 0 && b.calls > 0; }));
    loop.runUntilIdle();
    EXPECT_EQ(server.requests("/gated.png"), 1);
    ASSERT_TRUE(a.image);
    EXPECT_EQ(a.image, b.image);
    EXPECT_EQ(gone.calls, 0);
}

TEST_F(WebImageManagerTest, DownloadStopsWhenItsRequestersGo) {
    auto o = options();
    o.timeout = 30s;  // so that only the cancellation can end the transfers
    manager = std::make_unique<kit::WebImageManager>(o);
    Answer byOwner, byCancel;
    auto owner = std::make_shared<int>(1);
    manager->downloadWithURLOwnerCompleted(server.url("/hang.png?owner"), owner, byOwner.record());
    auto op = manager->downloadWithURLOwnerCompleted(server.url("/hang.png?cancel"), {}, byCancel.record());
    ASSERT_TRUE(server.waitForRequests("/hang.png?owner", 1, 5s));
    ASSERT_TRUE(server.waitForRequests("/hang.png?cancel", 1, 5s));
    owner.reset();
    op->cancel();
    EXPECT_TRUE(op->isCancelled());
    EXPECT_TRUE(server.waitForClosedByClient(2, 5s));
    loop.runUntilIdle();
    EXPECT_EQ(byOwner.calls, 0);
    EXPECT_EQ(byCancel.calls, 0);
}

TEST_F(WebImageManagerTest, ImageSetterShowsThePlaceholderThenTheImage) {
    const UIImageRef placeholder = graphics::UIImage::imageWithData(foundation::NSData(images_["/gated.png"].begin(),
                                                                                     images_["/gated.png"].end()));
    ASSERT_TRUE(placeholder);
    struct View {
        std::vector<UIImageRef> shown;
    };
    auto load = [&](const std::shared_ptr<View>& view, const std::string& path, Answer& answer) {
        std::weak_ptr<View> weak = view;
        manager->setImageWithURLPlaceholderImageCompleted(
            server.url(path), placeholder, view,
            [weak](const UIImageRef& image) {
                if (auto v = weak.lock()) v->shown.push_back(image);
            },
            answer.record());
    };
    auto view = std::make_shared<View>();
    Answer ok;
    load(view, "/ok.png", ok);
    ASSERT_EQ(view->shown.size(), 1u);
    EXPECT_EQ(view->shown[0], placeholder);
    ASSERT_TRUE(runUntil([&] { return ok.calls > 0; }));
    ASSERT_EQ(view->shown.size(), 2u);
    ASSERT_TRUE(ok.image);
    EXPECT_EQ(view->shown[1], ok.image);

    auto cached = std::make_shared<View>();
    Answer hit;
    load(cached, "/ok.png", hit);
    EXPECT_EQ(cached->shown, (std::vector<UIImageRef>{ok.image})) << "a memory hit shows no placeholder";
    EXPECT_EQ(hit.calls, 1);

    auto failing = std::make_shared<View>();
    Answer missing;
    load(failing, "/missing.png", missing);
    ASSERT_TRUE(runUntil([&] { return missing.calls > 0; }));
    EXPECT_FALSE(missing.image);
    EXPECT_EQ(failing->shown, (std::vector<UIImageRef>{placeholder}));

    auto reused = std::make_shared<View>();
    Answer goneAnswer;
    load(reused, "/other.png", goneAnswer);
    reused.reset();  // the cell went before the image came
    Answer after;
    manager->downloadWithURLOwnerCompleted(server.url("/other.png"), {}, after.record());
    ASSERT_TRUE(runUntil([&] { return after.calls > 0; }));
    loop.runUntilIdle();
    EXPECT_EQ(goneAnswer.calls, 0);
}

TEST_F(WebImageManagerTest, MemoryCacheIsBoundedAndTheDiskKeepsWhatItDropped) {
    auto o = options();
    o.memoryCacheBytes = 2 * 8 * 6 * 4;  // two of the test images
    manager = std::make_unique<kit::WebImageManager>(o);
    for (const char* path : {"/ok.png", "/other.png", "/third.png"}) {
        Answer a;
        manager->downloadWithURLOwnerCompleted(server.url(path), {}, a.record());
        ASSERT_TRUE(runUntil([&] { return a.calls > 0; }));
        ASSERT_TRUE(a.image) << path;
    }
    EXPECT_FALSE(manager->imageFromMemoryCacheForURL(server.url("/ok.png")));
    EXPECT_TRUE(manager->imageFromMemoryCacheForURL(server.url("/other.png")));
    EXPECT_TRUE(manager->imageFromMemoryCacheForURL(server.url("/third.png")));
    Answer again;
    manager->downloadWithURLOwnerCompleted(server.url("/ok.png"), {}, again.record());
    ASSERT_TRUE(runUntil([&] { return again.calls > 0; }));
    EXPECT_EQ(again.type, WebImageCacheType::Disk);
    EXPECT_EQ(server.requests("/ok.png"), 1);
    manager->clearMemory();
    EXPECT_FALSE(manager->imageFromMemoryCacheForURL(server.url("/third.png")));
}

TEST_F(WebImageManagerTest, DamagedOrForeignCacheFileIsFetchedAgain) {
    const std::string url = server.url("/ok.png");
    const std::vector<std::string> files = {
        "LumarcWebImage1\n" + url + "\nnot an image any more",            // damaged body
        "LumarcWebImage1\nhttp://elsewhere/same-hash\n" + images_["/other.png"],  // another address
    };
    int expectedRequests = 0;
    for (const std::string& contents : files) {
        manager->clearMemory();
        std::filesystem::create_directories(cacheFile(url).parent_path());
        std::ofstream(cacheFile(url), std::ios::binary) << contents;
        Answer a;
        manager->downloadWithURLOwnerCompleted(url, {}, a.record());
        ASSERT_TRUE(runUntil([&] { return a.calls > 0; }));
        ASSERT_TRUE(a.image);
        EXPECT_EQ(a.type, WebImageCacheType::None);
        EXPECT_EQ(server.requests("/ok.png"), ++expectedRequests);
    }
}

// The image downloads and the foundation's loads are one HTTP client: the same user agent and
// encodings, and a proxy set for the desktop never takes a load for this machine.
TEST_F(WebImageManagerTest, DownloadsShareTheSystemsHttpClientAndItsPolicy) {
    // A proxy nobody answers on: a load sent there fails.
    struct ProxyEnvironment {
        ProxyEnvironment() {
            for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
                ::setenv(name, "http://127.0.0.1:9", 1);
        }
        ~ProxyEnvironment() {
            for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
                ::unsetenv(name);
        }
    } proxy;

    Answer answer;
    manager->downloadWithURLOwnerCompleted(server.url("/ok.png"), {}, answer.record());
    ASSERT_TRUE(runUntil([&] { return answer.calls > 0; }));
    EXPECT_TRUE(answer.image) << "the download went to the proxy";
    const auto loaded = foundation::loadURL(foundation::NSURL::URLWithString(server.url("/other.png")));
    EXPECT_TRUE(loaded.succeeded()) << "the load went to the proxy";

    // The header lines that carry the policy, as the server saw them.
    auto policy = [](const std::string& head) {
        std::string lines;
        std::istringstream in(head);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("User-Agent:", 0) == 0 || line.rfind("Accept-Encoding:", 0) == 0) lines += line + "\n";
        }
        return lines;
    };
    const std::string download = policy(server.lastRequestHead("/ok.png"));
    EXPECT_NE(download.find(std::string("User-Agent: ") + foundation::kURLLoadUserAgent), std::string::npos) << download;
    EXPECT_NE(download.find("Accept-Encoding: "), std::string::npos) << download;
    EXPECT_EQ(download, policy(server.lastRequestHead("/other.png")));
}

}  // namespace
