#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <X11/Xlib.h>

// The tests run on a bare virtual display with no window manager, so the window
// manager's property names that JUCE only looks up (and never creates) are missing,
// and a dialog window would set a property named 0. Create them first, and keep
// this connection open: a bare X server forgets its atoms when its last client leaves.
static Display* internWindowManagerAtoms()
{
    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return nullptr;

    for (const char* name : { "WM_PROTOCOLS",
                              "WM_TAKE_FOCUS",
                              "WM_DELETE_WINDOW",
                              "WM_CHANGE_STATE",
                              "WM_STATE",
                              "KWM_WIN_DECORATION",
                              "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE",
                              "_MOTIF_WM_HINTS",
                              "_NET_FRAME_EXTENTS",
                              "_NET_WM_ALLOWED_ACTIONS",
                              "_NET_WM_PING",
                              "_NET_WM_STATE",
                              "_NET_WM_STATE_ABOVE",
                              "_NET_WM_STATE_FULLSCREEN",
                              "_NET_WM_STATE_HIDDEN",
                              "_NET_WM_STATE_SKIP_TASKBAR",
                              "_NET_WM_WINDOW_TYPE",
                              "_NET_WM_WINDOW_TYPE_COMBO",
                              "_NET_WM_WINDOW_TYPE_NORMAL",
                              "_NET_WM_WINDOW_TYPE_DIALOG",
                              "_NET_WORKAREA",
                              "_WIN_HINTS" })
        XInternAtom (display, name, False);

    XSync (display, False);
    return display;
}

// GoogleTest with JUCE's message manager and GUI set up for the whole run.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    Display* atomKeeper = internWindowManagerAtoms();
    int result = 0;

    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        result = RUN_ALL_TESTS();
    }

    if (atomKeeper != nullptr)
        XCloseDisplay (atomKeeper);

    return result;
}
