/*
 * Support for tests of sign-in state, working on an Auth object from two sides. In memory,
 * makeAuth builds one, install puts a parsed session straight into it, and AuthRecorder logs the
 * state its notices report. On disk, AuthTest clears the data folder around each test and names
 * the session files that tests write or inspect.
 */
#pragma once

#include "libvq/api/RequestScheduler.h"
#include "libvq/api/VqDataDirectory.h"
#include "libvq/signin/Auth.h"
#include "libvq/signin/Session.h"
#include "libvq/LibvqTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <vector>

namespace vqtest
{
// Notes the state at every notice.
struct AuthRecorder : public vq::Auth::Listener
{
    // The recorder keeps a reference and unregisters in its destructor, so the Auth must outlive
    // it.
    explicit AuthRecorder (vq::Auth& a) : auth (a) { auth.addListener (this); }
    ~AuthRecorder() override { auth.removeListener (this); }

    void authSessionChanged() override { states.push_back (auth.getSessionState()); }
    void authErrorChanged() override { ++errorNotices; }

    vq::Auth& auth;
    std::vector<int> states;
    int errorNotices = 0;
};

inline std::shared_ptr<vq::Auth> makeAuth (const juce::String& environment = "production")
{
    return std::make_shared<vq::Auth> (std::make_shared<vq::RequestScheduler>(), juce::URL(), "client", environment);
}

// Makes the session current, as a sign-in does.
inline void install (vq::Auth& auth, const juce::String& json)
{
    juce::String error;
    auto session = vq::Session::tryParse (json, error);
    ASSERT_NE (session, nullptr) << error;

    // Parsing is done before the lock is taken, so it guards only the swap; no listener is called
    // here.
    const std::lock_guard<std::mutex> guard (auth.sessionLock);
    auth.session = std::move (session);
}

inline int modeOf (const juce::File& file)
{
    struct stat info {};
    // The mask drops the file type and keeps the permission and special bits: 0100600 gives 0600.
    // A failed stat gives -1, which no real mode equals.
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 07777) : -1;
}

inline juce::String setAsideText (const juce::String& reason)
{
    return "Your saved sign-in could not be read (" + reason + ") and was set aside. Please sign in again.";
}

// Each test starts without a data folder and leaves none.
class AuthTest : public ::testing::Test
{
protected:
    // A derived fixture that overrides SetUp or TearDown must call these, as Endpoints does.
    void SetUp() override { folder().deleteRecursively(); }
    void TearDown() override { folder().deleteRecursively(); }

    static juce::File folder() { return vq::VqDataDirectory::get(); }
    static juce::File sessionFile() { return folder().getChildFile (".production.session"); }
    static juce::File corruptFile() { return folder().getChildFile (".production.session.corrupt"); }

    static void writeFile (const juce::File& file, const juce::String& text)
    {
        // SetUp removed the folder, so it has to be made again before the first write.
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText (text, false, false, nullptr));
    }

    // Runs the helper script; its output.
    static juce::String tool (const juce::StringArray& arguments)
    {
        juce::StringArray all { CORVELL_TEST_PYTHON3, VQ_TEST_SESSION_TOOL };
        all.addArray (arguments);
        const auto output = runToEnd (all);
        // ASSERT cannot be used in a function that returns a value, so a failed run is recorded
        // and the test goes on with an empty string.
        EXPECT_TRUE (output.has_value()) << all.joinIntoString (" ");
        return output.value_or (juce::String());
    }
};
} // namespace vqtest
