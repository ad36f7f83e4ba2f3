// `tessaly lsp` as a client sees it: the framing, the error answers, the order of conduct
// (initialize first, shutdown then exit) and a request cancelled while its search runs.
#include "tests/lsp/uLspClient.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Settings of the test's own, so that the user's workbench settings play no part.
class TLspProtocolTest : public ::testing::Test {
protected:
    std::vector<std::string> Environment() const
    {
        return {"XDG_CONFIG_HOME=" + FHome.path().toStdString() + "/config",
                "XDG_CACHE_HOME=" + FHome.path().toStdString() + "/cache"};
    }
    std::string Root() const { return FHome.path().toStdString(); }
    QTemporaryDir FHome;
};

QJsonObject Call(int id, const QString& method, const QJsonObject& params = {})
{
    return {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}};
}

int ErrorCode(const QJsonObject& answer)
{
    return answer.value("error").toObject().value("code").toInt();
}

TEST_F(TLspProtocolTest, MessagesSplitAcrossReadsAndSeveralInOneReadAreAllAnswered)
{
    TLspClient client(Environment());
    client.Initialize(Root());
    // One message a byte at a time, then three in one write.
    const std::string one = TLspClient::Frame(TLspClient::Json(Call(1, "unknown/a")));
    for (char c : one)
        client.WriteRaw(std::string(1, c));
    EXPECT_EQ(ErrorCode(client.Answer(1)), -32601);
    client.WriteRaw(
        TLspClient::Frame(TLspClient::Json(Call(2, "unknown/b"))) +
        TLspClient::Frame(TLspClient::Json(Call(3, "workspace/symbol", {{"query", ""}}))) +
        TLspClient::Frame(TLspClient::Json(Call(4, "unknown/c"))));
    EXPECT_EQ(ErrorCode(client.Answer(2)), -32601);
    EXPECT_EQ(client.Answer(3).value("result").toArray(), QJsonArray());
    EXPECT_EQ(ErrorCode(client.Answer(4)), -32601);
}

TEST_F(TLspProtocolTest, EachBrokenMessageGetsItsErrorAndTheStreamGoesOn)
{
    struct TCase {
        const char* Name;
        std::string Bytes;
        int Code;
    };
    const std::vector<TCase> cases{
        {"malformed JSON", TLspClient::Frame("{\"jsonrpc\": \"2.0\", \"id\": 1,"), -32700},
        {"no Content-Length", "Content-Type: application/json\r\n\r\n{}", -32700},
        {"a length that is no number", "Content-Length: twelve\r\n\r\n{}", -32700},
        {"not an object", TLspClient::Frame("[1, 2]"), -32600},
        {"no jsonrpc member", TLspClient::Frame("{\"id\": 5, \"method\": \"shutdown\"}"), -32600},
        {"a method that is no string",
         TLspClient::Frame("{\"jsonrpc\":\"2.0\",\"id\":5,\"method\":7}"), -32600},
        {"unknown method", TLspClient::Frame(TLspClient::Json(Call(5, "no/such"))), -32601},
    };
    TLspClient client(Environment());
    client.Initialize(Root());
    int id = 10;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        client.WriteRaw(c.Bytes);
        const std::optional<QJsonObject> answer = client.NextAnswer();
        ASSERT_TRUE(answer);
        EXPECT_EQ(ErrorCode(*answer), c.Code) << TLspClient::Json(*answer);
        // The next good request is still read and answered.
        client.Send(Call(++id, "workspace/symbol", {{"query", ""}}));
        EXPECT_TRUE(client.Answer(id).contains("result"));
    }
}

TEST_F(TLspProtocolTest, RequestsBeforeInitializeAreRefusedAndNotificationsNeverAnswered)
{
    TLspClient client(Environment());
    client.Request(1, "workspace/symbol", {{"query", "a"}});
    EXPECT_EQ(ErrorCode(client.Answer(1)), -32002);
    // Notifications, known or not, get no answer: the next message is the next request's.
    client.Notify("textDocument/didOpen");
    client.Notify("no/such/notification");
    client.Initialize(Root());
    client.Notify("no/such/notification");
    client.Notify("$/cancelRequest", {{"id", 999}});
    client.Request(2, "initialize", {{"capabilities", QJsonObject()}});
    // The server's own notifications (its log) may come between; no answer does.
    const std::optional<QJsonObject> next = client.NextAnswer();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->value("id").toInt(), 2);
    EXPECT_EQ(ErrorCode(*next), -32600) << "a second initialize";
}

TEST_F(TLspProtocolTest, ExitStatusSaysWhetherShutdownCameFirst)
{
    struct TCase {
        const char* Name;
        bool Shutdown;
        bool Exit; // else the input ends
        int Status;
    };
    for (const TCase& c : std::vector<TCase>{{"shutdown, exit", true, true, 0},
                                             {"exit alone", false, true, 1},
                                             {"shutdown, end of input", true, false, 0},
                                             {"end of input alone", false, false, 1}}) {
        SCOPED_TRACE(c.Name);
        TLspClient client(Environment());
        client.Initialize(Root());
        if (c.Shutdown) {
            // As eglot sends it: params null.
            client.Send(
                {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "shutdown"}, {"params", QJsonValue()}});
            EXPECT_TRUE(client.Answer(1).contains("result"));
            client.Request(2, "workspace/symbol", {{"query", "a"}});
            EXPECT_EQ(ErrorCode(client.Answer(2)), -32600) << "a request after shutdown";
        }
        if (c.Exit)
            client.Notify("exit");
        else
            client.CloseInput();
        EXPECT_EQ(client.Wait(), c.Status);
    }
}

TEST_F(TLspProtocolTest, RequestsWrittenTogetherWithExitAreAllAnsweredInOrderBeforeTheEnd)
{
    // Clients that quit write their last requests and exit in one piece; the server reads exit
    // while the requests before it are still queued or running.
    const QJsonObject initialize{{"processId", QJsonValue::Null},
                                 {"capabilities", QJsonObject()},
                                 {"rootUri", QString::fromStdString("file://" + Root())}};
    const std::string init =
        TLspClient::Frame(TLspClient::Json(Call(1, "initialize", initialize))) +
        TLspClient::Frame(
            TLspClient::Json({{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", {}}}));
    const std::string symbol =
        TLspClient::Frame(TLspClient::Json(Call(2, "workspace/symbol", {{"query", "abc"}})));
    const std::string shutdown = TLspClient::Frame(TLspClient::Json(Call(3, "shutdown")));
    const std::string exit = TLspClient::Frame(
        TLspClient::Json({{"jsonrpc", "2.0"}, {"method", "exit"}, {"params", {}}}));
    struct TCase {
        const char* Name;
        std::string Bytes;
        std::vector<int> Answered; // the ids, in the order of their answers
        int Status;
    };
    const std::vector<TCase> cases{
        {"initialize, shutdown, exit", init + shutdown + exit, {1, 3}, 0},
        {"initialize, a query, shutdown, exit", init + symbol + shutdown + exit, {1, 2, 3}, 0},
        {"initialize, a query, exit", init + symbol + exit, {1, 2}, 1},
    };
    for (const TCase& c : cases) {
        // Often enough to meet the worker at each of its steps.
        for (int round = 0; round < 8; ++round) {
            SCOPED_TRACE(std::string(c.Name) + ", round " + std::to_string(round));
            TLspClient client(Environment());
            client.WriteRaw(c.Bytes);
            std::vector<int> answered;
            while (const std::optional<QJsonObject> m = client.NextAnswer()) {
                EXPECT_FALSE(m->contains("error")) << TLspClient::Json(*m);
                answered.push_back(m->value("id").toInt());
                if (answered.back() == 1) {
                    EXPECT_TRUE(m->value("result").toObject().contains("capabilities"));
                }
            }
            EXPECT_EQ(answered, c.Answered);
            EXPECT_EQ(client.Wait(), c.Status);
        }
    }
}

TEST_F(TLspProtocolTest, ASymbolQueryCancelledWhileTheWalkRunsIsAnsweredCancelled)
{
    // A library path long enough that its walk is still running when the query comes.
    QDir root(QString::fromStdString(Root()));
    QString libraryPath;
    for (int d = 0; d < 300; ++d) {
        const QString dir = root.filePath("lib/d" + QString::number(d));
        root.mkpath(dir);
        for (int f = 0; f < 100; ++f) {
            QFile file(dir + "/u" + QString::number(d) + "_" + QString::number(f) + ".pas");
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        libraryPath += dir + ";";
    }
    // Each folder read many times over: a walk far longer than a message's way to the server.
    const QString once = libraryPath;
    for (int i = 0; i < 20; ++i)
        libraryPath += once;
    TLspClient client(Environment());
    client.Initialize(Root(), {{"libraryPath", libraryPath}});
    client.Request(7, "workspace/symbol", {{"query", "u1"}, {"partialResultToken", "p7"}});
    // The first part comes while the walk goes on; then the request is cancelled.
    const QJsonObject progress = client.NextNotification("$/progress");
    EXPECT_EQ(progress.value("params").toObject().value("token").toString(), "p7");
    client.Notify("$/cancelRequest", {{"id", 7}});
    EXPECT_EQ(ErrorCode(client.Answer(7)), -32800);
    // Without a token, a query answers at once from what has been found.
    client.Request(8, "workspace/symbol", {{"query", "u1"}});
    EXPECT_TRUE(client.Answer(8).value("result").isArray());
}

} // namespace
