/* Loads a VST2 library the way a host does and prints the editor size it reports (effEditGetRect),
   before any host window exists: what Ardour is told, to set beside the windows it then makes.

     cc -Wno-cpp -o build/bare/vst2-rect tests/ardour/vst2-rect.c -ldl
     xvfb-run -a build/bare/vst2-rect "/path/to/ZEF Murkhollow.so"
*/
#include <dlfcn.h>
#include <stdio.h>
#include <pluginterfaces/fst/fst.h>

static t_fstPtrInt host (AEffect* fx, int op, int index, t_fstPtrInt value, void* ptr, float opt)
{
    (void) fx; (void) index; (void) value; (void) ptr; (void) opt;
    return op == audioMasterVersion ? 2400 : 0;
}

int main (int argc, char** argv)
{
    if (argc != 2) { fprintf (stderr, "usage: %s PLUGIN.so\n", argv[0]); return 2; }
    void* lib = dlopen (argv[1], RTLD_NOW);
    if (lib == NULL) { fprintf (stderr, "%s\n", dlerror ()); return 1; }
    AEffect* (*entry) (audioMasterCallback) = (AEffect* (*) (audioMasterCallback)) dlsym (lib, "VSTPluginMain");
    AEffect* fx = entry != NULL ? entry (host) : NULL;
    if (fx == NULL) { fprintf (stderr, "no effect from VSTPluginMain\n"); return 1; }
    fx->dispatcher (fx, effOpen, 0, 0, NULL, 0);
    ERect* r = NULL;
    fx->dispatcher (fx, effEditGetRect, 0, 0, &r, 0);
    if (r == NULL) { printf ("effEditGetRect: no rectangle\n"); return 1; }
    printf ("effEditGetRect: top %d left %d bottom %d right %d: %dx%d\n", r->top, r->left, r->bottom, r->right,
            r->right - r->left, r->bottom - r->top);
    fx->dispatcher (fx, effClose, 0, 0, NULL, 0);
    return 0;
}
