#include "XWindowState.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>

namespace xstate
{
namespace
{
struct DisplayCloser
{
    void operator() (Display* display) const { XCloseDisplay (display); }
};

using Connection = std::unique_ptr<Display, DisplayCloser>;
} // namespace

bool internAtoms (const juce::StringArray& names)
{
    // Kept open for the process: an X server without clients resets and
    // forgets every atom made meanwhile, and JUCE connects only later.
    static Connection display (XOpenDisplay (nullptr));

    if (display == nullptr)
        return false;

    for (const auto& name : names)
        if (XInternAtom (display.get(), name.toRawUTF8(), False) == None)
            return false;

    XSync (display.get(), False);
    return true;
}

juce::StringArray windowStateOf (unsigned long window)
{
    juce::StringArray names;
    Connection display (XOpenDisplay (nullptr));

    if (display == nullptr)
        return names;

    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const auto state = XInternAtom (display.get(), "_NET_WM_STATE", True);

    if (state != None
        && XGetWindowProperty (display.get(), (Window) window, state, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) == Success
        && data != nullptr)
    {
        if (type == XA_ATOM && format == 32)
        {
            const auto* atoms = reinterpret_cast<const Atom*> (data);

            for (unsigned long i = 0; i < count; ++i)
            {
                if (auto* name = XGetAtomName (display.get(), atoms[i]))
                {
                    names.add (name);
                    XFree (name);
                }
            }
        }

        XFree (data);
    }

    return names;
}
} // namespace xstate
