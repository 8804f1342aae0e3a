/*
 * Drives the editor's update check end to end against a loopback HTTP server. Each test points the
 * check's endpoint at a server whose handler picks the reply, then opens an editor, which starts a
 * check. It pumps the message loop and reads three things: the server's request log, the editor's
 * updateAvailable flag and the badge's visibility. The fixture keeps the default endpoint from
 * SetUp. TearDown destroys the editor and then the server, pumps 20 ms, restores the endpoint and
 * clears the launched-page record. With MURKWELL_UPDATE_CHECK the status, redirect, broken-reply,
 * time-out, prompt, language and certificate tests build; without it, only a test that no request
 * is made.
 */
#include "EditorTestSupport.h"

#include <chrono>
#include <cstdlib>

using namespace murkwell::test;
using Reply = LoopbackHttpServer::Reply;

namespace
{
// The path every check asks for first; StatusDecidesTheBadge compares the first logged request to
// it exactly, so an extra query field fails.
const char* const requestPath = "/murkwell_update.php?v=1.0.0";

// Answers the update request after following `redirects` hops on the same server.
LoopbackHttpServer::Handler answering (int status, int redirects = 0)
{
    // A path /hopN gives hop N, and the update path itself counts as hop 0. While hop is below
    // redirects, the reply redirects to the next hop; after that it returns the status. With
    // redirects 2: the update path goes to /hop1, /hop1 goes to /hop2, and /hop2 answers with the
    // status, which makes three requests.
    return [status, redirects] (const std::string& path) -> Reply
    {
        int hop = 0;

        // rfind at position 0 matches only a prefix, so just the /hop paths are parsed and the
        // update path keeps hop 0.
        if (path.rfind ("/hop", 0) == 0)
            hop = std::stoi (path.substr (4));

        if (hop < redirects)
            return Reply::redirectTo ("/hop" + std::to_string (hop + 1));

        return Reply::withStatus (status);
    };
}

class UpdateCheckTest : public testing::Test
{
protected:
    // Saved so TearDown can point the check back at its usual endpoint after tests aim it at a
    // test server or an unused port.
    void SetUp() override { defaultEndpoint = murkwell::update::endpointBase(); }

    void TearDown() override
    {
        // Editor before server, then a 20 ms pump so queued callbacks run before the next test
        // builds its own.
        editor.reset();
        server.reset();
        pumpFor (20);
        murkwell::update::setEndpointBaseForTesting (defaultEndpoint);
        launchedPages().clear();
    }

    void startServer (LoopbackHttpServer::Handler handler)
    {
        // ASSERT_TRUE in a void helper returns only from this helper, so the calling test goes on
        // after a failed listen.
        server = std::make_unique<LoopbackHttpServer> (std::move (handler));
        ASSERT_TRUE (server->isListening());
        murkwell::update::setEndpointBaseForTesting (server->baseAddress());
    }

    // A new editor, on screen, whose check starts right away.
    void openEditor()
    {
        // Assigning destroys any previous editor once the new one is built. As
        // BadgeWaitsUntilTheEditorIsShowing shows, construction alone starts the check, and the
        // badge needs the editor on the desktop and visible.
        editor = std::make_unique<MurkwellAudioProcessorEditor> (processor);
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    // Waits for every check to finish, then for a few timer ticks.
    void settle()
    {
        // 8 s leaves room beyond the 3 s time-out of a silent or crawling reply. The 120 ms pump
        // afterwards gives the editor's timer ticks to turn the flag into the badge.
        ASSERT_TRUE (pumpUntil ([] { return murkwell::update::checksInFlight() == 0; }, 8000));
        pumpFor (120);
    }

    bool badgeShowsSoon()
    {
        // Polls the badge, not the flag: the badge follows updateAvailable only on a later timer
        // tick.
        return pumpUntil ([this] { return editor->notificationButton.isVisible(); }, 8000);
    }

    MurkwellAudioProcessor processor;
    std::unique_ptr<LoopbackHttpServer> server;
    std::unique_ptr<MurkwellAudioProcessorEditor> editor;
    juce::String defaultEndpoint;
};

#if MURKWELL_UPDATE_CHECK

TEST_F (UpdateCheckTest, StatusDecidesTheBadge)
{
    struct Case
    {
        int status;
        int redirects;
        bool badge;
    };

    // Only 202 shows the badge. Redirects are followed up to five; with six, the sixth redirect is
    // not followed, and no badge shows.
    for (const auto& c : { Case{ 202, 0, true }, Case{ 200, 0, false }, Case{ 204, 0, false }, Case{ 404, 0, false },
                           Case{ 500, 0, false }, Case{ 202, 5, true }, Case{ 202, 6, false } })
    {
        SCOPED_TRACE (testing::Message() << "status " << c.status << " after " << c.redirects << " redirects");
        startServer (answering (c.status, c.redirects));
        openEditor();
        settle();

        const auto requests = server->requests();
        ASSERT_FALSE (requests.empty());
        EXPECT_EQ (requests.front(), requestPath); // the version and nothing else
        // The first request plus each followed redirect. 202 after 5 redirects gives 5 + 1 = 6
        // requests; 6 redirects also gives min (6, 5) + 1 = 6, because /hop6 is never asked for.
        EXPECT_EQ (requests.size(), static_cast<std::size_t> (std::min (c.redirects, 5) + 1));

        EXPECT_EQ (editor->updateAvailable.load(), c.badge);
        EXPECT_EQ (editor->notificationButton.isVisible(), c.badge);

        // Editor first, then server, as in TearDown, before the next case replaces both.
        editor.reset();
        server.reset();
    }
}

// A reply counts only when its status line and headers came whole: one that says
// 202 and then breaks off, or whose headers crawl in (10 bytes a second) until the
// time-out gives up on them, is no answer at all. (A whole 202 shows the badge: see
// StatusDecidesTheBadge.)
TEST_F (UpdateCheckTest, BrokenOrCrawlingRepliesShowNothing)
{
    const struct
    {
        const char* name;
        Reply reply;
    } cases[] = {
        { "202, then the connection breaks", Reply::rawBytes ("HTTP/1.1 202 Accepted\r\n") },
        { "202, then the connection breaks inside a header", Reply::rawBytes ("HTTP/1.1 202 Accepted\r\nContent-Le") },
        { "202 and two headers, then the rest at 10 bytes a second",
          Reply::rawBytes ("HTTP/1.1 202 Accepted\r\nServer: slow\r\nDate: today\r\n",
                           "X-Padding: " + std::string (60, 'a') + "\r\nContent-Length: 0\r\n\r\n", 100) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The handler holds the case by reference; the cases array outlives each server, which is
        // reset at the end of its pass.
        startServer ([&c] (const std::string&) { return c.reply; });
        openEditor();
        settle();
        EXPECT_EQ (server->requests().size(), 1u);
        EXPECT_FALSE (editor->updateAvailable.load());
        EXPECT_FALSE (editor->notificationButton.isVisible());
        editor.reset();
        server.reset();
    }
}

// A reply counts by its status once its status line and header block came whole,
// whatever the body does next: it may break off short of its length at once, or a
// little later.
TEST_F (UpdateCheckTest, WholeHeadersCountWhateverTheBodyDoes)
{
    // Content-Length promises 100 bytes but only three follow, so the body always ends short.
    const auto shortBody = Reply::rawBytes ("HTTP/1.1 202 Accepted\r\nServer: loopback\r\nDate: today\r\n"
                                            "Content-Length: 100\r\n\r\nabc");
    const struct
    {
        const char* name;
        Reply reply;
    } cases[] = {
        { "202, three header fields, 3 of 100 body bytes, close", shortBody },
        { "202, three header fields, 3 of 100 body bytes, 300 ms, close", shortBody.thenPause (300) },
    };

    // Each round repeats both cases with a new server and editor, so a result that hangs on when
    // the close lands can fail in some round.
    for (int round = 0; round < 3; ++round)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.name << ", round " << round);
            startServer ([&c] (const std::string&) { return c.reply; });
            openEditor();
            // The badge must appear while the check may still be ending; settle then waits for the
            // in-flight count to reach zero.
            EXPECT_TRUE (badgeShowsSoon());
            settle();
            EXPECT_EQ (server->requests().size(), 1u);
            EXPECT_TRUE (editor->updateAvailable.load());
            editor.reset();
            server.reset();
        }
    }
}

TEST_F (UpdateCheckTest, BadgeWaitsUntilTheEditorIsShowingAndANewEditorChecksAgain)
{
    startServer (answering (202));
    // Not on the desktop: the check still runs and sets the flag, but a timer tick leaves the
    // badge hidden.
    editor = std::make_unique<MurkwellAudioProcessorEditor> (processor); // not on screen
    ASSERT_TRUE (pumpUntil ([this] { return editor->updateAvailable.load(); }, 8000));
    // Calls the tick directly rather than pumping, so the badge is read right after exactly one
    // tick.
    editor->timerCallback();
    EXPECT_FALSE (editor->notificationButton.isVisible());

    editor->addToDesktop (0);
    editor->setVisible (true);
    editor->timerCallback();
    EXPECT_TRUE (editor->notificationButton.isVisible());

    // The replacing editor starts with its flag false and its badge hidden, then runs its own
    // check, which gives the server a second logged request.
    openEditor(); // replaces the first one
    EXPECT_FALSE (editor->notificationButton.isVisible());
    EXPECT_FALSE (editor->updateAvailable.load());
    EXPECT_TRUE (badgeShowsSoon());
    EXPECT_EQ (server->requests().size(), 2u);
}

TEST_F (UpdateCheckTest, NoAnswerShowsNothingAndNeverBlocksTheEditor)
{
    {
        SCOPED_TRACE ("nobody listening");
        // unusedPort gives a port with no listener, so the connection is refused and the check
        // ends with no answer.
        murkwell::update::setEndpointBaseForTesting (
            "http://127.0.0.1:" + juce::String (LoopbackHttpServer::unusedPort()) + "/");
        openEditor();
        settle();
        EXPECT_FALSE (editor->notificationButton.isVisible());
        editor.reset();
    }

    SCOPED_TRACE ("a server that accepts and stays silent");
    startServer ([] (const std::string&) { return Reply::silence(); });

    const auto started = std::chrono::steady_clock::now();
    openEditor();
    // Opening the editor must return within 500 ms even though the server never answers.
    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::milliseconds (500));
    ASSERT_TRUE (pumpUntil ([this] { return ! server->requests().empty(); }, 2000));
    const auto asked = std::chrono::steady_clock::now();

    // The editor keeps working while the request hangs.
    processor.bottom->setValueNotifyingHost (0.4f);
    // The parameter change reaches the slider, and the logo opens the about box, not the update
    // prompt. Both happen while the request hangs, so the message thread stays free.
    ASSERT_TRUE (pumpUntil ([this] { return editor->bottomSlider->getValue() > 0.3; }, 500));
    editor->logoButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([this] { return editor->aboutDialog != nullptr; }, 1000));
    EXPECT_EQ (editor->updateDialog, nullptr);
    EXPECT_FALSE (editor->notificationButton.isVisible());
    EXPECT_EQ (murkwell::update::checksInFlight(), 1);

    // The check gives up after its 3 s time-out, and its thread ends with it.
    ASSERT_TRUE (pumpUntil ([] { return murkwell::update::checksInFlight() == 0; }, 6000));
    const auto waited = std::chrono::steady_clock::now() - asked;
    // Measured from when the request was logged: 2.5 to 4.5 s brackets the 3 s time-out.
    EXPECT_GT (waited, std::chrono::milliseconds (2500));
    EXPECT_LT (waited, std::chrono::milliseconds (4500));
    EXPECT_FALSE (editor->notificationButton.isVisible());
}

TEST_F (UpdateCheckTest, LateAnswerAfterTheEditorIsGoneIsDropped)
{
    startServer ([] (const std::string&) { return Reply::withStatus (202, 300); });
    openEditor();
    ASSERT_TRUE (pumpUntil ([this] { return ! server->requests().empty(); }, 2000));
    // The editor goes after the request is logged but before any reply; the check must still
    // finish and bring the in-flight count to zero.
    editor.reset();

    ASSERT_TRUE (pumpUntil ([] { return murkwell::update::checksInFlight() == 0; }, 8000));
}

TEST_F (UpdateCheckTest, PromptLeadsToTheWebSiteOrTheAboutBox)
{
    startServer (answering (202));
    openEditor();
    ASSERT_TRUE (badgeShowsSoon());

    // With an update known, clicking the logo or the badge opens the update prompt in place of the
    // about box. This returns the prompt once an alert window is on top, or null after 1 s.
    auto openPrompt = [this] (juce::Button& clicked) -> juce::AlertWindow*
    {
        clicked.triggerClick();
        if (! pumpUntil ([] { return topAlertWindow() != nullptr; }, 1000))
            return nullptr;
        return editor->updateDialog.get();
    };

    {
        SCOPED_TRACE ("No, check later");
        auto* prompt = openPrompt (editor->logoButton);
        ASSERT_NE (prompt, nullptr);
        EXPECT_EQ (topAlertWindow(), prompt);
        EXPECT_EQ (editor->aboutDialog, nullptr);
        auto* later = buttonWithText (*prompt, "No, check later");
        ASSERT_NE (later, nullptr);
        // Declining hides the prompt and opens the about box in its place, as the top alert
        // window.
        later->triggerClick();
        ASSERT_TRUE (
            pumpUntil ([this] { return editor->aboutDialog != nullptr && topAlertWindow() != nullptr; }, 1000));
        EXPECT_FALSE (prompt->isVisible());
        EXPECT_EQ (topAlertWindow(), editor->aboutDialog.get());
        EXPECT_EQ (editor->aboutDialog->getName(), "About Murkwell");
        pressKey (*editor->aboutDialog, juce::KeyPress::escapeKey);
        ASSERT_TRUE (pumpUntil ([] { return topAlertWindow() == nullptr; }, 1000));
    }

    {
        SCOPED_TRACE ("Escape, from the badge");
        auto* prompt = openPrompt (editor->notificationButton);
        ASSERT_NE (prompt, nullptr);
        auto* previousAbout = editor->aboutDialog.get();
        // Escape on the prompt acts as declining: a new about box replaces the previous one.
        pressKey (*prompt, juce::KeyPress::escapeKey);
        ASSERT_TRUE (pumpUntil ([this, previousAbout]
                                { return editor->aboutDialog.get() != previousAbout && topAlertWindow() != nullptr; },
                                1000));
        EXPECT_EQ (topAlertWindow(), editor->aboutDialog.get());
        pressKey (*editor->aboutDialog, juce::KeyPress::returnKey);
        ASSERT_TRUE (pumpUntil ([] { return topAlertWindow() == nullptr; }, 1000));
    }

    {
        SCOPED_TRACE ("Yes, open the webpage");
        auto* prompt = openPrompt (editor->logoButton);
        ASSERT_NE (prompt, nullptr);
        auto* aboutBefore = editor->aboutDialog.get();
        auto* yes = buttonWithText (*prompt, "Yes, open the webpage");
        ASSERT_NE (yes, nullptr);
        // Accepting records the website as the one launched page and opens no about box: the old
        // one keeps its pointer and stays hidden. The badge and flag stay set, so the next click
        // brings the prompt back.
        yes->triggerClick();
        ASSERT_TRUE (pumpUntil ([] { return ! launchedPages().empty(); }, 1000));
        pumpFor (60);

        EXPECT_EQ (launchedPages(), std::vector<juce::String>{ juce::URL (MURKWELL_WEBSITE).toString (true) });
        EXPECT_EQ (topAlertWindow(), nullptr);
        EXPECT_FALSE (prompt->isVisible());
        EXPECT_EQ (editor->aboutDialog.get(), aboutBefore);
        EXPECT_FALSE (aboutBefore->isVisible());
        EXPECT_TRUE (editor->notificationButton.isVisible());
        EXPECT_TRUE (editor->updateAvailable.load());
    }

    // Closing the window with the prompt open: its late callback finds nothing.
    ASSERT_NE (openPrompt (editor->logoButton), nullptr);
    editor.reset();
    pumpFor (30);
    EXPECT_EQ (topAlertWindow(), nullptr);
    // Still only the page launched in the Yes case: the late callback launched nothing.
    EXPECT_TRUE (launchedPages().size() == 1u);
}

TEST_F (UpdateCheckTest, PromptSpeaksTheUsersLanguage)
{
    struct Case
    {
        const char* languages;
        const char* title;
        const char* message;
        std::vector<juce::String> buttons;
    };

    // CharPointer_UTF8 makes String read the bytes of the u8 literals as UTF-8.
    const auto utf8 = [] (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); };
    const std::vector<juce::String> english{ "Yes, open the webpage", "No, check later" };

    // Japanese gets its own texts; Simplified Chinese falls back to the same English texts as
    // en-US.
    const Case cases[] = {
        { "ja-JP",
          u8"新しいバージョンのMurkwellがリリースされています",
          u8"Webサイトから新しいバージョンを入手しますか？ ",
          { utf8 (u8"はい"), utf8 (u8"いいえ") } },
        { "zh-Hans-CN", "New Murkwell is released", "Do you want to get the new version ? ", english },
        { "en-US", "New Murkwell is released", "Do you want to get the new version ? ", english },
    };

    startServer (answering (202));
    openEditor();
    ASSERT_TRUE (badgeShowsSoon());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.languages);
        ScopedLanguage language (c.languages);
        editor->showAboutDialog();
        auto* prompt = editor->updateDialog.get();
        ASSERT_NE (prompt, nullptr);
        EXPECT_EQ (prompt->getName(), utf8 (c.title));
        EXPECT_EQ (buttonTextsOf (*prompt), c.buttons);
        // The message is checked through updatePromptTexts, chosen by isJapanese of the language
        // list, rather than read from the window.
        EXPECT_EQ (murkwell::language::updatePromptTexts (murkwell::language::isJapanese (c.languages)).message,
                   utf8 (c.message));
        prompt->exitModalState (2); // as "No, check later" would; the about box follows
        ASSERT_TRUE (pumpUntil ([this] { return editor->aboutDialog != nullptr; }, 1000));
        // Closing the about box too, so the next language opens a fresh prompt.
        editor->aboutDialog->exitModalState (0);
        pumpFor (10);
    }
}

#else

// Without MURKWELL_UPDATE_CHECK the server is never asked and no badge shows. The logo opens the
// about box directly, with no update prompt.
TEST_F (UpdateCheckTest, CompiledOutNeverAsks)
{
    startServer (answering (202));
    openEditor();
    pumpFor (300);
    EXPECT_TRUE (server->requests().empty());
    EXPECT_FALSE (editor->notificationButton.isVisible());
    editor->logoButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([this] { return editor->aboutDialog != nullptr; }, 1000));
    EXPECT_EQ (editor->updateDialog, nullptr);
}

#endif
} // namespace

#if MURKWELL_UPDATE_CHECK
namespace
{
TEST_F (UpdateCheckTest, SelfSignedCertificateIsRejected)
{
    const auto script = juce::File (MURKWELL_TEST_SUPPORT_DIR).getChildFile ("selfsigned_https_server.py");

    // std::system runs a shell; a non-zero status means python3 or openssl is missing, and the
    // test is skipped, not failed.
    if (std::system ("command -v python3 >/dev/null && command -v openssl >/dev/null") != 0)
        GTEST_SKIP() << "needs python3 and openssl";

    juce::ChildProcess https;
    ASSERT_TRUE (
        https.start (juce::StringArray{ "python3", script.getFullPathName() }, juce::ChildProcess::wantStdOut));

    // The first line is the port. One byte at a time: a larger read waits for more.
    juce::String firstLine;
    char byte = 0;

    while (byte != '\n')
    {
        ASSERT_EQ (https.readProcessOutput (&byte, 1), 1) << "the HTTPS server did not start";
        firstLine += juce::String::charToString (static_cast<juce::juce_wchar> (byte));
    }

    // upToFirstOccurrenceOf drops the newline; getIntValue gives 0 for text with no number, which
    // the next assertion rejects.
    const auto port = firstLine.upToFirstOccurrenceOf ("\n", false, false).getIntValue();
    ASSERT_GT (port, 0);
    murkwell::update::setEndpointBaseForTesting ("https://127.0.0.1:" + juce::String (port) + "/");

    openEditor();
    settle();
    // The server's certificate is self-signed, so neither the flag nor the badge may follow.
    EXPECT_FALSE (editor->updateAvailable.load());
    EXPECT_FALSE (editor->notificationButton.isVisible());

    // Killing the server first lets readAllProcessOutput return with what was printed, instead of
    // waiting on a live process.
    https.kill();
    const auto output = firstLine + https.readAllProcessOutput();
    EXPECT_TRUE (output.contains ("connected")); // the check did reach the server...
    EXPECT_FALSE (output.contains ("request"));  // ...and stopped at the certificate
}
} // namespace
#endif
