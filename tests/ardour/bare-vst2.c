/* A bare VST2 effect for Linux hosts, without JUCE or any toolkit: stereo pass-through, one plain
   X11 child window as its editor. It calls itself "ZEF Murkhollow" so that run-ardour.sh drives it
   like the plug-in (--vst2 PATH): a fault it shares with the plug-in is the host's.

     mkdir -p build/bare && cc -shared -fPIC -Wno-cpp -o "build/bare/ZEF Murkhollow.so" tests/ardour/bare-vst2.c -lX11
     tests/ardour/run-ardour.sh --format vst2 --vst2 "build/bare/ZEF Murkhollow.so" --gdb twoinstances

   With BARE_EDITOR=reparent in the environment its editor is made the way toolkits make theirs
   (JUCE's VST2 editor does exactly this): a 1x1 window created inside the host's window, sized,
   then reparented into it and mapped; closing the editor destroys it.

     BARE_EDITOR=reparent tests/ardour/run-ardour.sh --format vst2 --vst2 "build/bare/ZEF Murkhollow.so" --xsync reopen

   BARE_SIZE=WxH (default 300x200) sets the editor's size, the one effEditGetRect reports.
*/
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <X11/Xlib.h>
#include <pluginterfaces/fst/fst.h>

typedef struct { AEffect effect; Display* display; Window window; ERect rect; } Bare;

static void drain (Bare* b)
{
    if (b->display == NULL) return;
    while (XPending (b->display) > 0) { XEvent e; XNextEvent (b->display, &e); }
}

static t_fstPtrInt dispatch (AEffect* fx, int op, int index, t_fstPtrInt value, void* const ptr, float opt)
{
    Bare* b = (Bare*) fx->object;
    (void) index; (void) value; (void) opt;
    switch (op)
    {
        case effClose:
            if (b->display) XCloseDisplay (b->display);
            memset (b, 0xdd, sizeof *b); /* closed for good: nothing of it may be used again */
            return 0;
        case effEditGetRect: *(ERect**) ptr = &b->rect; return 1;
        case effEditOpen:
        {
            const char* how = getenv ("BARE_EDITOR");
            const Window parent = (Window) (t_fstPtrInt) ptr;
            if (b->display == NULL) b->display = XOpenDisplay (NULL);
            if (how != NULL && strcmp (how, "reparent") == 0)
            {
                b->window = XCreateSimpleWindow (b->display, parent, 0, 0, 1, 1, 0, 0, 0x336699);
                XResizeWindow (b->display, b->window, (unsigned) b->rect.right, (unsigned) b->rect.bottom);
                XReparentWindow (b->display, b->window, parent, 0, 0);
            }
            else
            {
                b->window = XCreateSimpleWindow (b->display, parent, 0, 0, (unsigned) b->rect.right, (unsigned) b->rect.bottom, 0, 0, 0x336699);
            }
            XMapWindow (b->display, b->window);
            XFlush (b->display);
            return 1;
        }
        case effEditClose:
        {
            const char* how = getenv ("BARE_EDITOR");
            if (how != NULL && strcmp (how, "reparent") == 0 && b->window != 0)
            {
                /* Done before the host destroys its window, as JUCE does: otherwise the host's
                   destruction may come first and ours fail with BadWindow. */
                XDestroyWindow (b->display, b->window);
                XSync (b->display, False);
            }
            b->window = 0; /* otherwise the host destroys its window, ours with it */
            return 0;
        }
        case effEditIdle: drain (b); return 0;
        case effGetEffectName: case effGetProductString: strcpy ((char*) ptr, "ZEF Murkhollow"); return 1;
        case effGetVendorString: strcpy ((char*) ptr, "Bare"); return 1;
        case effGetVstVersion: return 2400;
        case effGetPlugCategory: return 1;
        default: return 0;
    }
}

static void process (AEffect* fx, float** in, float** out, int n)
{
    (void) fx;
    for (int c = 0; c < 2; ++c) if (in[c] != out[c]) memcpy (out[c], in[c], (size_t) n * sizeof (float));
}

static void setParameter (AEffect* fx, int i, float v) { (void) fx; (void) i; (void) v; }
static float getParameter (AEffect* fx, int i) { (void) fx; (void) i; return 0.0f; }

static Bare instances[16];
static int used = 0;

__attribute__ ((visibility ("default"))) AEffect* VSTPluginMain (audioMasterCallback host)
{
    (void) host;
    if (used == 16) return NULL;
    Bare* b = &instances[used++];
    memset (b, 0, sizeof *b);
    b->effect.magic = kEffectMagic;
    b->effect.dispatcher = dispatch;
    b->effect.process = process;
    b->effect.processReplacing = process;
    b->effect.setParameter = setParameter;
    b->effect.getParameter = getParameter;
    b->effect.numInputs = 2;
    b->effect.numOutputs = 2;
    b->effect.flags = effFlagsHasEditor | effFlagsCanReplacing;
    b->effect.object = b;
    b->effect.uniqueID = 0x42617265;
    b->effect.version = 1;
    int w = 300, h = 200;
    const char* size = getenv ("BARE_SIZE");
    if (size != NULL && (sscanf (size, "%dx%d", &w, &h) != 2 || w < 1 || h < 1)) { w = 300; h = 200; }
    b->rect.right = (short) w; b->rect.bottom = (short) h;
    return &b->effect;
}
