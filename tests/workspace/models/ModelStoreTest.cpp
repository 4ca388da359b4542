/*
 * Tests the model store as a whole: installing from a seed folder or a loopback server, joining,
 * pausing, cancelling and resuming installs, deleting models, and the state reported at each
 * point. The tests run the main loop themselves, so they choose when a store operation advances,
 * and they hold the server's answers to catch an install halfway. A stop is asked for while the
 * bytes are held, and they are released afterwards; the other order would let the download finish
 * first. Disk contents, reported states and the server's request list are then compared with each
 * other. The model has two files of 3000 and 5000 bytes, which explains most numbers below.
 */
#include "workspace/models/ModelStore.h"

#include "ModelTestSupport.h"
#include "platform/crypto/Sha256.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempDir.h"
#include "workspace/models/ModelStoreError.h"
#include "workspace/models/ModelTransferError.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace sorvane::workspace {
namespace {

namespace fs = std::filesystem;
using concurrency::ManualMainLoop;
using test::LoopbackHttpServer;
using State = LocalModelState;

constexpr auto role = LocalModelRole::textEmbedding;
const std::string revision = "0123456789abcdef0123456789abcdef01234567";

// Multiplying by 37 alone would repeat every 256 bytes, so i / 253 is added to shift the pattern.
// With salt 1, byte 0 is 1, byte 7 is 260 & 0xff = 4, and byte 256 is 2 and not 1 again. Bytes
// written at a wrong offset therefore show up in a comparison. Another salt gives other content of
// the same length.
std::string bytesOf(std::size_t size, char salt) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 37 + i / 253 + salt) & 0xff);
    return bytes;
}

// Holds a server's answer until the test opens it.
class HeldAnswer {
public:
    // On the server's connection thread.
    void waitUntilOpen() {
        std::unique_lock lock(mutex_);
        // Set under the lock and before the wait, so a test that sees it knows that the request
        // has arrived and its answer is being held.
        asked_ = true;
        // The condition is checked before sleeping, so an answer opened earlier does not wait at
        // all. Nothing closes it again, and later requests pass straight through.
        opened_.wait(lock, [this] { return open_; });
    }
    bool wasAsked() {
        std::lock_guard lock(mutex_);
        return asked_;
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        // Wakes every waiting connection, since more than one request may be held.
        opened_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool asked_ = false;
    bool open_ = false;
};

// Opens the answer when the test's scope ends, also on a failed assertion, so
// that the server's threads can finish.
struct OpenedAtScopeEnd {
    // Shared with the server's handler, which may still be using it when the test's scope ends.
    std::shared_ptr<HeldAnswer> held;
    ~OpenedAtScopeEnd() { held->open(); }
};

class ModelStoreTest : public ::testing::Test {
protected:
    const std::string config = bytesOf(3000, 1);
    const std::string weights = bytesOf(5000, 2);

    LocalModelDescriptor descriptor() const {
        // Sizes and digests describe the config and weights members above. The order matters to
        // the tests, which reach weights.bin as files[1] and expect config.json to be finished
        // before it starts.
        return {role,
                "tiny/embed",
                revision,
                "MIT",
                {{"config.json", 3000, platform::sha256Hex(config)}, {"weights.bin", 5000, platform::sha256Hex(weights)}},
                false,
                server.url("/files")};
    }

    // Creates the store on the fixture's temporary folder and records a state for each change
    // signal from then on. The state found during creation is not recorded, because the handler is
    // connected afterwards.
    std::shared_ptr<ModelStore> makeStore(bool withSeed = false) {
        auto store = ModelStore::create(main, temp / "store", withSeed ? std::optional(temp / "seed") : std::nullopt,
                                        {descriptor()});
        // The handler lives in the store's own signal, so a shared pointer in it would keep the
        // store alive for good.
        connection = store->statesChanged().connect([this, weak = std::weak_ptr(store)] {
            if (auto s = weak.lock()) seen.push_back(s->states().at(role));
        });
        return store;
    }

    // Can be called again in the middle of a test to replace the behaviour, for example to drop a
    // hold before resuming. The behaviour applies to the weights; config.json is served plainly.
    void serveModel(LoopbackHttpServer::RangeBehaviour weightsBehaviour = {}) {
        server.serveFile("/files/config.json", config);
        server.serveFile("/files/weights.bin", weights, weightsBehaviour);
    }

    // Writes a plain file where a hub cache would have a link to a blob.
    void writeSeed(const std::string& name, const std::string& bytes) {
        temp.write("seed/models--tiny--embed/snapshots/" + revision + "/" + name, bytes);
    }

    fs::path installedFolder() const { return temp / "store/zrt-models" / ("tiny--embed@" + revision); }
    fs::path partialFolder() const { return temp / "store/zrt-partials" / ("tiny--embed@" + revision); }
    std::string weightsPart() const { return test::readFile(partialFolder() / "weights.bin.part"); }

    // Gives the Range header of each request for the file, in order, and an empty string for a
    // request without one. The length of the list is therefore the number of requests.
    std::vector<std::string> requestsFor(const std::string& name) {
        std::vector<std::string> ranges;
        for (const auto& request : server.requests()) {
            if (request.target == "/files/" + name) ranges.push_back(request.header("range"));
        }
        return ranges;
    }

    std::shared_ptr<test::Ended<void>> start(ModelStore& store) { return test::startOn(main, store.install(role)); }

    // Starts an install whose weights download holds after 2000 bytes.
    std::shared_ptr<test::Ended<void>> startHeldInstall(ModelStore& store) {
        serveModel({.holdAfter = 2000});
        auto ended = start(store);
        // Waits until exactly 2000 bytes are on disk, so the tests can count on that number. The
        // existence check comes first because the part file appears some time after the install
        // starts.
        EXPECT_TRUE(main.runUntil([&] { return fs::exists(partialFolder() / "weights.bin.part") && weightsPart().size() == 2000; },
                                  std::chrono::seconds(60)));
        return ended;
    }

    ManualMainLoop main;
    test::TempDir temp;
    LoopbackHttpServer server;
    std::vector<State> seen;
    sigc::connection connection;
};

TEST_F(ModelStoreTest, aSeedInstallsWithoutAnyRequest) {
    writeSeed("config.json", config);
    writeSeed("weights.bin", weights);
    auto store = makeStore(true);
    // A seed that could supply the whole model does not make it ready; it still has to be
    // installed.
    EXPECT_EQ(store->states().at(role), State::missing());
    auto ended = start(*store);
    ASSERT_TRUE(test::runToEnd(main, ended));
    EXPECT_FALSE(ended->failed());
    EXPECT_EQ(store->states().at(role), State::ready());
    // No path was set up on the server, and any request at all would show here.
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(test::readFile(installedFolder() / "weights.bin"), weights);
    EXPECT_FALSE(fs::exists(partialFolder()));
    // The first completed run gives epoch 1; the test of a paused install shows the next value.
    EXPECT_EQ(store->modelDirectory(role), (InstalledModelDirectory{installedFolder(), 1}));
}

TEST_F(ModelStoreTest, aSeedFileWithTheWrongDigestIsDownloadedInstead) {
    writeSeed("config.json", config);
    // The same length as the real weights, so a check of sizes accepts it and the digest alone
    // gives it away.
    writeSeed("weights.bin", bytesOf(5000, 9));
    serveModel();
    auto store = makeStore(true);
    auto ended = start(*store);
    ASSERT_TRUE(test::runToEnd(main, ended));
    EXPECT_FALSE(ended->failed());
    // The rejected weights do not spoil the other seed file, which is still used without a
    // request.
    EXPECT_EQ(requestsFor("config.json").size(), 0u);
    EXPECT_EQ(requestsFor("weights.bin").size(), 1u);
    EXPECT_EQ(test::readFile(installedFolder() / "weights.bin"), weights);
}

TEST_F(ModelStoreTest, progressNeverFallsBackOrPassesOne) {
    struct Case {
        const char* name;
        std::size_t strayBytes;  // left in the partial folder by something else
    };
    // The stray 20,000 bytes exceed the model's 8000. Counting them without a cap would start
    // progress at 20000 / 8000 = 2.5.
    for (const Case c : {Case{"clean", 0}, Case{"strayPartialData", 20'000}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(temp / "store");
        if (c.strayBytes) temp.write("store/zrt-partials/tiny--embed@" + revision + "/stray", std::string(c.strayBytes, 'x'));
        serveModel({.dripChunk = 500});
        // Cleared before the store is made, so that states from the previous case do not mix in.
        seen.clear();
        auto store = makeStore();
        auto ended = start(*store);
        ASSERT_TRUE(test::runToEnd(main, ended));
        EXPECT_FALSE(ended->failed());
        ASSERT_EQ(seen.back(), State::ready());
        double last = 0;
        bool sawVerifying = false;
        for (const auto& state : seen) {
            sawVerifying = sawVerifying || state.is<State::Verifying>();
            const auto* downloading = state.as<State::Downloading>();
            if (!downloading) continue;
            EXPECT_LE(downloading->progress, 1.0) << describe(state);
            EXPECT_EQ(downloading->totalBytes, 8000);
            // A fall is ruled out only for the clean case. With stray data the loop checks just
            // the upper limit and the total.
            if (c.strayBytes == 0) EXPECT_GE(downloading->progress, last) << describe(state);
            last = downloading->progress;
        }
        EXPECT_TRUE(sawVerifying);
        // The last downloading state must show all 8000 of 8000 bytes, which divides to exactly
        // 1.0. Verifying states were passed over above and do not change this value.
        EXPECT_EQ(last, 1.0);
    }
}

TEST_F(ModelStoreTest, pauseEndsBothInstallCallsAndTheNextInstallResumes) {
    auto store = makeStore();
    auto first = startHeldInstall(*store);
    auto joined = start(*store);
    // Lets the second call reach the store and join before the pause. The held answer keeps the
    // install from ending meanwhile.
    main.runUntilIdle();
    store->pauseInstall(role);
    server.release();
    ASSERT_TRUE(test::runToEnd(main, first));
    ASSERT_TRUE(test::runToEnd(main, joined));
    // A pause is a normal end for both callers, not an error.
    EXPECT_FALSE(first->failed());
    EXPECT_FALSE(joined->failed());
    EXPECT_EQ(requestsFor("weights.bin").size(), 1u) << "the two calls share one install";
    // 3000 bytes of the installed config.json and 2000 of the weights. What the server releases
    // after the pause must not be added to the part file.
    EXPECT_EQ(store->states().at(role), State::paused(3000 + 2000, 8000));
    // The install is over, so there is nothing left to pause.
    EXPECT_THROW(store->pauseInstall(role), ModelStoreError);

    serveModel();
    auto resumed = start(*store);
    ASSERT_TRUE(test::runToEnd(main, resumed));
    EXPECT_FALSE(resumed->failed());
    // The second run asks from byte 2000, the length of the part file, and does not fetch the
    // first 2000 bytes again.
    EXPECT_EQ(requestsFor("weights.bin").back(), "bytes=2000-");
    EXPECT_EQ(requestsFor("config.json").size(), 1u) << "an installed file stays";
    EXPECT_EQ(store->states().at(role), State::ready());
    // The epoch is 2 although the model became complete only once: the paused run came first. A
    // single run, as in the seed test, ends at 1.
    EXPECT_EQ(store->modelDirectory(role)->epoch, 2);
}

TEST_F(ModelStoreTest, cancelLeavesMissingWithoutPartialFolder) {
    auto store = makeStore();
    auto install = startHeldInstall(*store);
    auto cancel = test::startOn(main, store->cancelInstall(role));
    main.runUntilIdle();  // the cancel is asked for before the held bytes flow
    server.release();
    ASSERT_TRUE(test::runToEnd(main, cancel));
    ASSERT_TRUE(test::runToEnd(main, install));
    EXPECT_FALSE(cancel->failed());
    // The caller of the cancelled install sees a normal end as well, not an error.
    EXPECT_FALSE(install->failed());
    EXPECT_EQ(store->states().at(role), State::missing());
    EXPECT_FALSE(fs::exists(partialFolder()));
    EXPECT_TRUE(fs::exists(installedFolder() / "config.json")) << "files in place stay";
    // Reading the disk again has to give the same answer: config.json alone, with no partial data,
    // is missing and not paused.
    store->refreshStates();
    EXPECT_EQ(store->states().at(role), State::missing());
}

TEST_F(ModelStoreTest, deleteIsRefusedWhileDownloadingAndClearsAPausedModel) {
    auto store = makeStore();
    auto install = startHeldInstall(*store);
    const auto before = store->states().at(role);
    ASSERT_TRUE(before.is<State::Downloading>()) << describe(before);
    try {
        store->deleteModel(role);
        ADD_FAILURE() << "deleted while downloading";
    } catch (const ModelStoreError& error) {
        EXPECT_EQ(error, ModelStoreError::busyWhileDownloading());
    }
    // The refusal must not disturb the running download or the state shown for it.
    EXPECT_EQ(store->states().at(role), before);

    // Pausing is what makes the delete allowed. The download has to end first, so the test waits
    // for it before trying again.
    store->pauseInstall(role);
    server.release();
    ASSERT_TRUE(test::runToEnd(main, install));
    ASSERT_TRUE(store->states().at(role).is<State::Paused>());
    store->deleteModel(role);
    EXPECT_EQ(store->states().at(role), State::missing());
    EXPECT_FALSE(fs::exists(partialFolder()));
    // Deleting also removes config.json, which was already in place, whereas a cancel leaves it
    // there.
    EXPECT_FALSE(fs::exists(installedFolder()));
}

TEST_F(ModelStoreTest, aStopDuringTheLastVerificationLeavesReady) {
    struct Case {
        const char* name;
        bool cancel;  // else pause
    };
    for (const Case c : {Case{"cancel", true}, Case{"pause", false}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(temp / "store");
        fs::remove_all(temp / "seed");
        writeSeed("config.json", config);
        writeSeed("weights.bin", weights);
        // Both files come from the seed, so the run goes through two verifications and the second
        // one is for the weights.
        auto store = makeStore(true);
        std::shared_ptr<test::Ended<void>> cancel;
        int verifications = 0;
        store->statesChanged().connect([&] {
            // The counter moves only on signals in the verifying state, because the first
            // condition ends the test early otherwise. At the second such signal the stop is asked
            // for, and later ones push the count past 2, so it is asked for once.
            if (!store->states().at(role).is<State::Verifying>() || ++verifications != 2) return;
            if (c.cancel) {
                // Queued now, so it runs before the hashing of the last file can report back.
                cancel = test::startOn(main, store->cancelInstall(role));
            } else {
                store->pauseInstall(role);
            }
        });
        auto install = start(*store);
        ASSERT_TRUE(test::runToEnd(main, install));
        EXPECT_FALSE(install->failed());
        if (c.cancel) {
            // An empty pointer would mean that the second verification was never reported and
            // nothing was tested.
            ASSERT_TRUE(cancel && test::runToEnd(main, cancel));
            EXPECT_FALSE(cancel->failed());
        }
        // The last file still moves into place, which leaves a complete model. Neither stop may
        // then report it as paused or missing, nor take its files away.
        EXPECT_EQ(store->states().at(role), State::ready());
        store->refreshStates();
        EXPECT_EQ(store->states().at(role), State::ready());
    }
}

TEST_F(ModelStoreTest, refreshDerivesTheStateFromTheDisk) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;  // under the store
        State state;
    };
    const std::string installed = "zrt-models/tiny--embed@" + revision + "/";
    const std::string partial = "zrt-partials/tiny--embed@" + revision + "/";
    // Sizes decide here, without hashing. Partial data makes a model paused, at 3000 + 700 = 3700
    // of 8000 bytes, but a part file of zero bytes does not. A file in place with the wrong size
    // is missing, not failed.
    const Case cases[] = {
        {"nothing", {}, State::missing()},
        {"complete", {{installed + "config.json", config}, {installed + "weights.bin", weights}}, State::ready()},
        {"wrongSize", {{installed + "config.json", config}, {installed + "weights.bin", "short"}}, State::missing()},
        {"partialData", {{installed + "config.json", config}, {partial + "weights.bin.part", weights.substr(0, 700)}},
         State::paused(3700, 8000)},
        {"emptyPart", {{installed + "config.json", config}, {partial + "weights.bin.part", ""}}, State::missing()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(temp / "store");
        for (const auto& [path, bytes] : c.files) temp.write("store/" + path, bytes);
        auto store = makeStore();
        // No install or refresh is called: the store has to read the disk while it is being
        // created.
        EXPECT_EQ(store->states().at(role), c.state) << describe(store->states().at(role));
        // A directory is handed out for a ready model and for no other state, so callers cannot
        // open an incomplete one.
        EXPECT_EQ(store->modelDirectory(role).has_value(), c.state == State::ready());
    }
}

TEST_F(ModelStoreTest, aFailedDownloadIsReportedToEveryCaller) {
    // The weights are left out, so the install gets past config.json and fails on the second file.
    server.serveFile("/files/config.json", config);
    auto store = makeStore();
    auto first = start(*store);
    auto joined = start(*store);
    ASSERT_TRUE(test::runToEnd(main, first));
    ASSERT_TRUE(test::runToEnd(main, joined));
    // The loopback server answers an unknown path with an empty 200.
    const auto expected = ModelTransferError::sizeMismatch(5000, 0);
    EXPECT_EQ(first->errorAs<ModelTransferError>(), expected);
    EXPECT_EQ(joined->errorAs<ModelTransferError>(), expected);
    // The failed state carries the error's own text, so the state and both callers tell the same
    // story.
    EXPECT_EQ(store->states().at(role), State::failed(expected.what()));
}

TEST_F(ModelStoreTest, aRetryAfterARangeAnsweredFromTheWrongByteInstallsTheModel) {
    // This server answers every range from byte 0 but a whole-file request as it should.
    serveModel({.answerFromOffset = 0});
    // 2000 bytes are already there, so the first attempt sends a range request and meets the wrong
    // answer.
    temp.write("store/zrt-partials/tiny--embed@" + revision + "/weights.bin.part", weights.substr(0, 2000));
    auto store = makeStore();
    auto refused = start(*store);
    ASSERT_TRUE(test::runToEnd(main, refused));
    const auto expected = ModelTransferError::rangeUnsupported();
    EXPECT_EQ(refused->errorAs<ModelTransferError>(), expected);
    EXPECT_EQ(store->states().at(role), State::failed(expected.what()));

    auto retried = start(*store);
    ASSERT_TRUE(test::runToEnd(main, retried));
    EXPECT_FALSE(retried->failed());
    // The empty entry is a request for the whole file. The refusal has to drop the old part, or
    // the retry would ask for the same range and fail in the same way each time.
    EXPECT_EQ(requestsFor("weights.bin"), (std::vector<std::string>{"bytes=2000-", ""}));
    EXPECT_EQ(store->states().at(role), State::ready());
    EXPECT_EQ(test::readFile(installedFolder() / "weights.bin"), weights);
}

TEST_F(ModelStoreTest, aFileWithoutAKnownDigestIsNeverFetched) {
    // Without a catalog digest the hub's answer to a HEAD decides; this one names none.
    auto withoutDigest = descriptor();
    // Entry 1 is weights.bin; config.json keeps its digest and installs as usual.
    withoutDigest.files[1].sha256.reset();
    server.serveFile("/files/config.json", config);
    server.route("/files/weights.bin", [this](const LoopbackHttpServer::Request&) {
        LoopbackHttpServer::Response response;
        // A GET would have succeeded with the right bytes, so their absence shows that the store
        // never asked for them.
        response.body = weights;
        return response;
    });
    auto store = ModelStore::create(main, temp / "store", std::nullopt, {withoutDigest});
    auto ended = test::startOn(main, store->install(role));
    ASSERT_TRUE(test::runToEnd(main, ended));
    const auto expected = ModelTransferError::digestUnavailable("weights.bin");
    EXPECT_EQ(ended->errorAs<ModelTransferError>(), expected);
    EXPECT_EQ(store->states().at(role), State::failed(expected.what()));
    std::vector<std::string> methods;
    for (const auto& request : server.requests()) {
        if (request.target == "/files/weights.bin") methods.push_back(request.method);
    }
    // One HEAD and nothing after it, neither a GET nor a second try.
    EXPECT_EQ(methods, std::vector<std::string>{"HEAD"});
    EXPECT_FALSE(fs::exists(installedFolder() / "weights.bin"));
}

TEST_F(ModelStoreTest, aStopWhileTheDigestLookupWaitsForItsAnswerTakesEffectAtOnce) {
    // Each source reaches the digest lookup by another way: before any weights are fetched, with a
    // full part file from earlier, or after copying from the seed.
    enum class Source { download, completePart, seed };
    struct Case {
        const char* name;
        Source weights;  // where the run finds the file whose digest it asks for
        bool cancel;     // else pause
        State stopped;
    };
    // A complete part or a seed copy is not yet being verified while its
    // digest is looked up: the card keeps its pause and cancel buttons.
    const Case cases[] = {
        {"pauseBeforeDownload", Source::download, false, State::paused(3000, 8000)},
        {"cancelBeforeDownload", Source::download, true, State::missing()},
        {"pauseBeforeVerifyingACompletePart", Source::completePart, false, State::paused(8000, 8000)},
        {"cancelBeforeVerifyingACompletePart", Source::completePart, true, State::missing()},
        {"pauseBeforeVerifyingASeedCopy", Source::seed, false, State::paused(8000, 8000)},
        {"cancelBeforeVerifyingASeedCopy", Source::seed, true, State::missing()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(temp / "store");
        fs::remove_all(temp / "seed");
        if (c.weights == Source::completePart) {
            temp.write("store/zrt-partials/tiny--embed@" + revision + "/weights.bin.part", weights);
        }
        if (c.weights == Source::seed) writeSeed("weights.bin", weights);
        // Without a catalog digest the hub's answer to a HEAD gives it; this hub is slow to answer.
        auto withoutDigest = descriptor();
        withoutDigest.files[1].sha256.reset();
        auto held = std::make_shared<HeldAnswer>();
        // Declared inside the loop so that it opens this round's answer however the round ends,
        // including through a failed assertion.
        const OpenedAtScopeEnd opener{held};
        server.serveFile("/files/config.json", config);
        // The handler keeps its own reference to the held answer, because a HEAD from this round
        // may still be waiting on a server thread after the install has stopped.
        server.route("/files/weights.bin", [this, held](const LoopbackHttpServer::Request& request) {
            LoopbackHttpServer::Response response;
            if (request.method == "HEAD") {
                held->waitUntilOpen();
                response.headers = {{"X-Linked-Etag", platform::sha256Hex(weights)}};
                return response;
            }
            response.body = weights;
            return response;
        });
        auto store = ModelStore::create(main, temp / "store",
                                        c.weights == Source::seed ? std::optional(temp / "seed") : std::nullopt,
                                        {withoutDigest});
        auto install = start(*store);
        // From here on the install is known to be waiting for the lookup, so the stop hits that
        // moment and not an earlier one.
        ASSERT_TRUE(main.runUntil([&] { return held->wasAsked(); }, std::chrono::seconds(60)));
        ASSERT_TRUE(store->states().at(role).is<State::Downloading>()) << describe(store->states().at(role));

        std::shared_ptr<test::Ended<void>> cancel;
        if (c.cancel) {
            cancel = test::startOn(main, store->cancelInstall(role));
        } else {
            store->pauseInstall(role);
        }
        // The answer stays held: the stop must not wait for it (nor for the
        // lookup's 60 s stall limit, which would end it too).
        ASSERT_TRUE(main.runUntil([&] { return install->done && (!cancel || cancel->done); }, std::chrono::seconds(30)));
        EXPECT_FALSE(install->failed());
        if (cancel) {
            EXPECT_FALSE(cancel->failed());
        }
        EXPECT_EQ(store->states().at(role), c.stopped) << describe(store->states().at(role));
        // A pause keeps the partial folder even when it holds no weights yet, and a cancel removes
        // it.
        EXPECT_EQ(fs::exists(partialFolder()), !c.cancel);

        // Once opened it stays open, so the HEAD of the second install is answered without delay.
        // That install shows that the stop left nothing behind which blocks a new run.
        held->open();
        auto again = start(*store);
        ASSERT_TRUE(test::runToEnd(main, again));
        EXPECT_FALSE(again->failed());
        EXPECT_EQ(store->states().at(role), State::ready());
        EXPECT_EQ(test::readFile(installedFolder() / "weights.bin"), weights);
    }
}

TEST_F(ModelStoreTest, operationsOnAnUnknownRoleOrWithoutAnInstall) {
    auto store = makeStore();
    auto unknown = test::startOn(main, store->install(LocalModelRole::mediaCaption));
    // An unknown role is refused before any network or disk work, so running the queued tasks is
    // enough and no waiting is needed.
    main.runUntilIdle();
    EXPECT_EQ(unknown->errorAs<ModelStoreError>(), ModelStoreError::unknownRole(LocalModelRole::mediaCaption));
    EXPECT_THROW(store->deleteModel(LocalModelRole::mediaCaption), ModelStoreError);
    // Asking for a directory gives an empty result for an unknown role, whereas the delete above
    // throws.
    EXPECT_FALSE(store->modelDirectory(LocalModelRole::mediaCaption));
    EXPECT_THROW(store->pauseInstall(role), ModelStoreError);
    // pauseInstall throws straight to its caller, while cancelInstall is a coroutine and its error
    // arrives in the task's result.
    auto cancel = test::startOn(main, store->cancelInstall(role));
    main.runUntilIdle();
    EXPECT_EQ(cancel->errorAs<ModelStoreError>(), ModelStoreError::notDownloading());
    EXPECT_EQ(store->states().at(role), State::missing());
}

TEST_F(ModelStoreTest, aRemovalThatFailsLeavesFailedWithItsText) {
    // A partial folder that is a link out of the store is refused, not followed.
    temp.write("elsewhere/keep.txt", "keep");
    fs::create_directories(temp / "store/zrt-partials");
    // The partial folder's name exists but leads to a folder outside the store, which a removal
    // must not empty.
    fs::create_directory_symlink(temp / "elsewhere", partialFolder());
    auto store = makeStore();
    try {
        store->deleteModel(role);
        ADD_FAILURE() << "removed a folder outside the store";
    } catch (const ModelStoreError& error) {
        // Just the kind of error is checked here; its text is compared with the state on the next
        // line.
        EXPECT_TRUE(std::holds_alternative<ModelStoreError::OutsideManagedDirectory>(error.value()));
        // The delete throws and also leaves the failure in the state, so a view that only watches
        // states can show it.
        EXPECT_EQ(store->states().at(role), State::failed(error.what()));
    }
    EXPECT_EQ(test::readFile(temp / "elsewhere/keep.txt"), "keep");
}

TEST_F(ModelStoreTest, aCancelWhoseRemovalFailsLeavesFailedWithItsText) {
    auto store = makeStore();
    auto install = startHeldInstall(*store);
    // The download keeps writing through its open file; the folder's name now leads out of the store.
    fs::rename(partialFolder(), temp / "elsewhere");
    // Swapped while the download is held, so the store meets the link when the cancel goes to
    // remove the folder.
    fs::create_directory_symlink(temp / "elsewhere", partialFolder());
    auto cancel = test::startOn(main, store->cancelInstall(role));
    main.runUntilIdle();  // the cancel is asked for before the held bytes flow
    server.release();
    ASSERT_TRUE(test::runToEnd(main, cancel));
    ASSERT_TRUE(test::runToEnd(main, install));
    // The caller of the cancel receives the removal error. For the install the test checks only
    // that it ends.
    const auto error = cancel->errorAs<ModelStoreError>();
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(std::holds_alternative<ModelStoreError::OutsideManagedDirectory>(error->value()));
    EXPECT_EQ(store->states().at(role), State::failed(error->what()));
    // The renamed folder still has its part file: the removal did not go through the link.
    EXPECT_TRUE(fs::exists(temp / "elsewhere/weights.bin.part"));
}

}  // namespace
}  // namespace sorvane::workspace
