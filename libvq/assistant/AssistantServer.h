#pragma once

// The assistant as a host plug-in sees it: two C functions and two tables
// of virtual functions. The host implements AssistantClient; the library
// implements AssistantServer.
//
// Creating. CreateAssistantServer takes the API object that CreateApi gave
// (a host that holds it as its own opaque type casts it once), the product
// id, the one user id for whom the dataset builder is offered, the host's
// parameter schema (the JSON text of an object), the system message sent
// with every new conversation, fallback settings (JSON text, used when a
// conversation starts without settings), the function that frees the texts
// the host returns, and the host's client. It returns once the first
// conversation is started and the fallback settings, if any, are applied
// through applySettings (on the calling thread). Every text is copied during
// the call; freeString and client are kept, and the client must stay valid
// until ReleaseAssistantServer has returned.
//
// The only refusal is a null result: for an API object that is null, not
// one CreateApi returned, or already released. A schema that is null, not
// JSON or not an object is taken as the empty object; null texts read as
// empty; nothing else is checked. No exception leaves either function.
//
// Releasing. ReleaseAssistantServer (null is ignored) stops every call into
// the host: once it has returned, no call is running or will start. The
// server and its window then go on the library's own thread. Called from a
// host thread it returns once they are gone (waiting at most 10 s), unless
// that thread is in the middle of a long step of work (building the window
// the host has just shown, on a busy machine): it then returns at once and
// they go when that step ends. Called from inside one of the client's
// functions it only hands them over.
//
// Texts. Texts the host gives are read as UTF-8; a text that is not valid
// UTF-8 is read one byte per character (Latin-1). Texts the library gives are
// UTF-8, and every JSON text is valid JSON. A text returned by getSettings or
// getPresetList (null for none) belongs to the library, which passes it to
// freeString exactly once after reading it; with a null freeString the
// texts are read and never freed. Texts passed to applySettings and
// loadPreset are valid only during the call.
//
// Threads. The library has a message thread of its own. Every client
// function is called on it, under the server's client lock, with two
// exceptions: the first applySettings comes on the thread of
// CreateAssistantServer, and the getSettings of startNewConversation on the
// thread that called it. loadPreset returns once the preset is applied.
// The lock is recursive, so a client function may call the server back
// (isVisible from visibilityChanged, for example).
//
// Of the server's functions only settingsChanged may be called from the
// audio thread: it never locks, waits or allocates. The others may be called
// from any other thread; setVisible and setBounds return at once and take
// effect on the library's thread (in place when called there), followed by
// visibilityChanged for setVisible. isVisible reports the window as the last
// setVisible left it, false until the first one has run.

namespace vq
{
class VqApi;

class AssistantServer
{
public:
    // How detailed the service's answers are.
    enum Verbosity : int
    {
        Low = 0,
        Medium = 1,
        High = 2
    };

    // Never deleted by the host: see ReleaseAssistantServer.
    virtual ~AssistantServer() = default;

    // Starts a new conversation named `name` (null: no name) from the
    // host's current settings, read at once on the calling thread.
    virtual void startNewConversation (const char* name) = 0;

    // The host's setting `name` changed (null is ignored). Any thread, the
    // audio thread included.
    virtual void settingsChanged (const char* name) = 0;

    virtual bool isVisible() const = 0;
    virtual void setVisible (bool visible) = 0;
    virtual void setBounds (int x, int y, int width, int height) = 0;
};

class AssistantClient
{
public:
    // Never called by the library.
    virtual ~AssistantClient() = default;

    // The host's current settings as JSON text, or null.
    virtual const char* getSettings() = 0;

    // Sets the host's settings from JSON text. newConversation is true when
    // they are those of a conversation the library has just started.
    virtual void applySettings (const char* json, bool newConversation) = 0;

    // The host's presets as JSON text, or null.
    virtual const char* getPresetList() = 0;

    // Loads the preset with this id, as the preset list gave it.
    virtual void loadPreset (const char* id) = 0;

    // The assistant window was shown or hidden.
    virtual void visibilityChanged() = 0;
};
} // namespace vq

extern "C"
{
vq::AssistantServer* CreateAssistantServer (vq::VqApi* api,
                                            const char* productId,
                                            const char* datasetUserId,
                                            const char* schemaJson,
                                            const char* systemMessage,
                                            const char* fallbackSettingsJson,
                                            void (*freeString) (void*),
                                            vq::AssistantClient* client);

void ReleaseAssistantServer (vq::AssistantServer* server);
}
