/*
 * Checks one vq::Auth against its session file: how it takes up a stored session at start, stores
 * a new one, drops it on sign-out, and what it leaves on disk. The tests put a session into memory
 * with install, write it with storeSession, and then look at the file, its mode and the notices an
 * AuthRecorder has collected. Polls are made by calling timerCallback directly, so their effect
 * can be checked on the next line. The file and its folder are shared state, so a test that needs
 * them in a certain condition prepares them before the Auth is made or the session stored.
 */
#include "libvq/AuthTestSupport.h"
#include "libvq/VqApiTestSupport.h"

#include <sys/stat.h>

#include <atomic>
#include <thread>

// One process, one Auth at a time, on the private HOME's data folder.
namespace
{
using vqtest::AuthRecorder;
using vqtest::AuthTest;
using vqtest::install;
using vqtest::makeAuth;
using vqtest::modeOf;
using vqtest::sessionJson;

class AuthState : public AuthTest {};
class AuthSecrets : public AuthTest {};

// The umask for a scope.
struct Umask
{
    // umask returns the mask it replaces, and that is the one way to learn it. The mask belongs to
    // the whole process, so the destructor has to put it back or later tests would create files
    // under it.
    explicit Umask (mode_t mask) : previous (::umask (mask)) {}
    ~Umask() { ::umask (previous); }
    mode_t previous;
};
} // namespace

TEST_F (AuthState, AStoredSessionIsAdoptedAtStartWithoutNotices)
{
    writeFile (sessionFile(), sessionJson ("ada"));

    auto auth = makeAuth();
    EXPECT_EQ (auth->getSessionState(), vq::Auth::signedInState);
    EXPECT_EQ (auth->getCurrentUserId(), "ada");
    EXPECT_EQ (auth->error, "");
    EXPECT_TRUE (auth->lastFileExists);
}

TEST_F (AuthState, GarbageAtStartIsSetAside)
{
    // An older set-aside file is in the way, so the check of the contents below also shows that
    // the newer garbage takes its place.
    writeFile (corruptFile(), "an older unreadable file");
    writeFile (sessionFile(), "{{ garbage");

    auto auth = makeAuth();
    EXPECT_EQ (auth->getSessionState(), vq::Auth::signedOutState);
    EXPECT_EQ (auth->error, vqtest::setAsideText ("not a JSON object"));
    EXPECT_FALSE (sessionFile().exists());
    EXPECT_EQ (corruptFile().loadFileAsString(), "{{ garbage");
    // A damaged session may still hold tokens, so the set-aside copy is expected to be for its
    // owner only as well.
    EXPECT_EQ (modeOf (corruptFile()), 0600);
    EXPECT_FALSE (auth->lastFileExists);
}

TEST_F (AuthState, SignOutWithProgressReadsSigningOutUntilTheLoopTurns)
{
    auto auth = makeAuth();
    install (*auth, sessionJson ("ada"));
    auth->storeSession();
    ASSERT_TRUE (sessionFile().existsAsFile());

    // Attached after the session is stored, so the list holds the notices of the sign-out alone.
    // The numbers are session states: 0 is signed out, 3 is signing out.
    AuthRecorder recorder (*auth);
    auth->signOut (true);

    EXPECT_EQ (auth->getSessionState(), vq::Auth::signingOutState);
    EXPECT_EQ (recorder.states, (std::vector<int> { 0, 3 }));
    EXPECT_FALSE (sessionFile().exists()) << "other instances are not told";

    // Waits for the count and not for the state: the third notice already reads signed out, so a
    // wait for that state could end before the fourth has come.
    ASSERT_TRUE (vqtest::pumpUntil ([&] { return recorder.states.size() == 4; }, 5000));
    EXPECT_EQ (recorder.states, (std::vector<int> { 0, 3, 0, 0 }));
    EXPECT_EQ (auth->getSessionState(), vq::Auth::signedOutState);
}

TEST_F (AuthState, SignOutWithoutProgressDeletesTheFile)
{
    auto auth = makeAuth();
    install (*auth, sessionJson ("ada"));
    auth->storeSession();

    AuthRecorder recorder (*auth);
    auth->signOut (false);

    EXPECT_FALSE (sessionFile().exists());
    EXPECT_EQ (recorder.states, (std::vector<int> { 0, 0 }));
    EXPECT_EQ (auth->getCurrentUserId(), "");
    EXPECT_FALSE (auth->lastFileExists);
}

// Sets the flags by hand to fix which one wins. With both set, signing in is reported before
// signing out, and an installed session is reported as signed in although signingOut is still
// true.
TEST_F (AuthState, StatesAndUserId)
{
    auto auth = makeAuth();
    EXPECT_EQ (auth->getCurrentUserId(), "");
    EXPECT_EQ (auth->getSessionState(), vq::Auth::signedOutState);

    auth->signingIn = true;
    EXPECT_EQ (auth->getSessionState(), vq::Auth::signingInState);
    auth->signingOut = true;
    EXPECT_EQ (auth->getSessionState(), vq::Auth::signingInState);
    auth->signingIn = false;
    EXPECT_EQ (auth->getSessionState(), vq::Auth::signingOutState);

    install (*auth, sessionJson ("ada"));
    EXPECT_EQ (auth->getSessionState(), vq::Auth::signedInState);
    EXPECT_EQ (auth->getCurrentUserId(), "ada");
    // No sign-out is really running that would clear the flag, so the test clears it.
    auth->signingOut = false;
}

TEST_F (AuthState, GettersOnAnotherThreadWhileTheSessionChanges)
{
    auto auth = makeAuth();
    std::atomic<bool> stop { false };
    // The reader counts instead of checking with EXPECT; the test thread looks at the totals after
    // the join.
    std::atomic<int> reads { 0 }, oddStates { 0 }, oddUsers { 0 };

    std::thread reader ([&]
    {
        while (! stop)
        {
            // The two getters are separate calls and the session may change between them, so each
            // value is judged alone. Signed in together with an empty user is a fair reading here.
            const auto state = auth->getSessionState();
            const auto user = auth->getCurrentUserId();

            if (state != vq::Auth::signedOutState && state != vq::Auth::signedInState)
                ++oddStates;

            if (user.isNotEmpty() && user != "ada" && user != "bea")
                ++oddUsers;

            ++reads;
        }
    });

    // The reader must be reading while the session changes, however late
    // its thread starts.
    for (int waited = 0; reads.load() == 0 && waited < 10000; ++waited)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    for (int i = 0; i < 50; ++i)
    {
        // Round 0 stores ada with access-0, round 1 bea with access-1, so the file differs from
        // the one of the round before.
        writeFile (sessionFile(), sessionJson (i % 2 == 0 ? "ada" : "bea", "access-" + juce::String (i)));
        auth->timerCallback();
        // An ASSERT here would leave the test with the reader still joinable, and destroying such
        // a std::thread terminates the program.
        EXPECT_EQ (auth->getSessionState(), vq::Auth::signedInState);
        auth->signOut (false);
    }

    // The reader uses auth by reference, so it has to be joined before auth goes out of scope.
    stop = true;
    reader.join();
    EXPECT_GT (reads, 0);
    EXPECT_EQ (oddStates, 0);
    EXPECT_EQ (oddUsers, 0);
}

TEST_F (AuthState, EnvironmentNamesTheFileOrIsRefused)
{
    struct Case { const char* environment; const char* fileName; };

    const Case cases[] = {
        { "production", ".production.session" },
        { "", "..session" },
        { "staging-2", ".staging-2.session" },
        { "Dev_3", ".Dev_3.session" },
        { "a/b", nullptr },
        { "..", nullptr },
        { "../x", nullptr },
        { "x y", nullptr },
        { "\xc3\xa9", nullptr },    // é as UTF-8 bytes
        { "\xe9", nullptr },        // é as a Latin-1 byte
    };

    // A null fileName marks an environment for which CreateApi must return null. The others end up
    // in the file name between a dot and .session, which is why slashes and dots are refused.
    for (const auto& c : cases)
    {
        const vq::ApiConfig config { "", "", "", "", c.environment };
        auto* api = CreateApi (&config, 4);

        if (c.fileName == nullptr)
        {
            EXPECT_EQ (api, nullptr) << c.environment;
        }
        else
        {
            ASSERT_NE (api, nullptr) << c.environment;
            EXPECT_EQ (api->auth->sessionFile, folder().getChildFile (c.fileName));
            EXPECT_EQ (api->auth->environment, c.environment);
        }

        // Refused environments come through here with a null pointer, so the test relies on
        // ReleaseApi accepting one.
        ReleaseApi (api);
    }

    // Without a record: the built-in environment.
    auto* api = CreateApi (nullptr, 4);
    ASSERT_NE (api, nullptr);
    EXPECT_EQ (api->auth->sessionFile, sessionFile());
    ReleaseApi (api);
}

TEST_F (AuthSecrets, OwnerOnlyWhateverTheUmask)
{
    // A mask of 0 takes no permission away, so the modes below can come only from what the storing
    // code asks for.
    const Umask everybody (0);

    auto auth = makeAuth();
    install (*auth, sessionJson ("ada"));
    auth->storeSession();

    EXPECT_EQ (modeOf (sessionFile()), 0600);
    EXPECT_EQ (modeOf (folder()), 0700);
    EXPECT_EQ (auth->error, "");
}

TEST_F (AuthSecrets, FilesAndFoldersThatOthersCouldReadAreReplacedOrNarrowed)
{
    writeFile (sessionFile(), sessionJson ("old"));
    ::chmod (sessionFile().getFullPathName().toRawUTF8(), 0644);
    ::chmod (folder().getFullPathName().toRawUTF8(), 0755);

    auto auth = makeAuth();
    install (*auth, sessionJson ("ada"));
    auth->storeSession();

    EXPECT_EQ (modeOf (sessionFile()), 0600);
    EXPECT_EQ (modeOf (folder()), 0700);
    // Rules out that the old file was merely narrowed: the contents must be those of the new
    // session.
    EXPECT_TRUE (sessionFile().loadFileAsString().contains ("refresh-ada"));
}

TEST_F (AuthSecrets, WrittenKeysInTheirOrder)
{
    auto auth = makeAuth();
    // The time is larger than a 32-bit integer can hold (2147483647), so it also shows that
    // issued_on survives the file as a 64-bit number.
    install (*auth, sessionJson ("ada", "access-1", 1700000000123));
    auth->storeSession();

    const auto keys = juce::JSON::parse (tool ({ "keys", sessionFile().getFullPathName() }));
    EXPECT_EQ (juce::JSON::toString (keys, true),
               R"([["id_token", "str"], ["access_token", "str"], ["refresh_token", "str"], )"
               R"(["token_type", "str"], ["expires_in", "int"], ["issued_on", "int"]])");

    // Read back as written; the user name comes from the token again.
    juce::String error;
    const auto stored = vq::Session::tryParse (sessionFile().loadFileAsString(), error);
    ASSERT_NE (stored, nullptr) << error;
    EXPECT_EQ (stored->issuedOn, 1700000000123);
    EXPECT_EQ (stored->userName, "ada");
    EXPECT_FALSE (sessionFile().loadFileAsString().contains ("cognito:username"));
}

TEST_F (AuthSecrets, AReaderNeverSeesHalfAFile)
{
    auto auth = makeAuth();
    install (*auth, sessionJson ("ada"));
    auth->storeSession();

    // The markers lie beside the folder and not in it, because the end of the test expects nothing
    // but the session file inside. Left-over markers are deleted first, as they would answer the
    // waits too early.
    const auto ready = folder().getSiblingFile ("poll-ready");
    const auto stop = folder().getSiblingFile ("poll-stop");
    ready.deleteFile();
    stop.deleteFile();

    juce::ChildProcess reader;
    ASSERT_TRUE (reader.start (juce::StringArray { CORVELL_TEST_PYTHON3, VQ_TEST_SESSION_TOOL, "poll",
                                                   sessionFile().getFullPathName(), ready.getFullPathName(),
                                                   stop.getFullPathName() }));
    ASSERT_TRUE (vqtest::waitUntil ([&] { return ready.exists(); }, 20000));

    // Sessions of different lengths, so that a torn read would show.
    for (int i = 0; i < 500; ++i)
    {
        // The user changes every round and the padding grows from 0 to 36 characters before
        // starting again, so 74 rounds pass before a pair repeats.
        install (*auth, sessionJson (i % 2 == 0 ? "ada" : "bartholomew-the-second",
                                     "access-" + juce::String::repeatedString ("x", i % 37)));
        auth->storeSession();
    }

    // Has to come before the output is read: readAllProcessOutput blocks until the reader has
    // finished.
    ASSERT_TRUE (stop.create());
    const auto seen = juce::JSON::parse (reader.readAllProcessOutput());
    ready.deleteFile();
    stop.deleteFile();

    EXPECT_GT ((int) seen["reads"], 0);
    EXPECT_EQ ((int) seen["whole"], (int) seen["reads"]) << juce::JSON::toString (seen["other"]);
    // A writer that deleted the old file before putting the new one in place would show up here.
    EXPECT_EQ ((int) seen["missing"], 0);
    EXPECT_EQ (auth->error, "");

    // Nothing but the session file is left in the folder.
    const auto files = folder().findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false, "*");
    // The session file's own name starts with a dot, so it belongs to this list and the list of
    // visible files must be empty.
    const auto hidden = folder().findChildFiles (juce::File::findFilesAndDirectories, false, ".*");
    EXPECT_TRUE (files.isEmpty());
    ASSERT_EQ (hidden.size(), 1);
    EXPECT_EQ (hidden[0], sessionFile());
}

TEST_F (AuthSecrets, ARefusedWriteKeepsTheSessionAndTellsTheUser)
{
    auto auth = makeAuth();
    install (*auth, sessionJson ("ada"));
    auth->storeSession();
    const auto before = sessionFile().loadFileAsString();

    // A folder its owner may read but not write. Root may write anywhere, so
    // as root the write is made as another user.
    const bool asRoot = ::geteuid() == 0;
    const uid_t nobody = 65534;

    if (asRoot)
    {
        // The other user must be able to pass through each folder above the session folder, up to
        // and including the test home.
        for (auto f = folder().getParentDirectory(); f != vqtest::testHome().getParentDirectory(); f = f.getParentDirectory())
            ::chmod (f.getFullPathName().toRawUTF8(), 0755);

        ASSERT_EQ (::chown (folder().getFullPathName().toRawUTF8(), nobody, nobody), 0);
    }

    ASSERT_EQ (::chmod (folder().getFullPathName().toRawUTF8(), 0500), 0);

    AuthRecorder recorder (*auth);
    install (*auth, sessionJson ("bea"));

    if (asRoot)
    {
        // Changes the effective user alone. The real one stays root, which is what allows the way
        // back after the write.
        ASSERT_EQ (::seteuid (nobody), 0);
    }

    auth->storeSession();

    if (asRoot)
    {
        // Root's rights, the owner and the modes are restored before the checks, so a failing
        // check leaves nothing behind that later tests could not use.
        ASSERT_EQ (::seteuid (0), 0);
        ::chown (folder().getFullPathName().toRawUTF8(), 0, 0);
        ::chmod (vqtest::testHome().getFullPathName().toRawUTF8(), 0700);
    }

    ::chmod (folder().getFullPathName().toRawUTF8(), 0700);

    EXPECT_EQ (auth->error, vq::Auth::saveFailureText);
    EXPECT_EQ (recorder.errorNotices, 1);
    // Memory and file differ from here on: the new session stays usable in memory while the file
    // still holds the previous one.
    EXPECT_EQ (auth->getCurrentUserId(), "bea") << "the session was dropped";
    EXPECT_EQ (sessionFile().loadFileAsString(), before) << "the previous file was damaged";
    EXPECT_EQ (folder().findChildFiles (juce::File::findFiles, false, "*").size(), 1) << "a temporary file was left";
}
