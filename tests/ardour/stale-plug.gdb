# Breakpoints that log and continue, for run-ardour.sh --gdb-commands: every X error with its
# request and resource, the windows reparented and destroyed (with the caller), and Ardour 7.3's
# VST2 editor thread moving the plug-in's window it remembers (linux_plug) on a ConfigureNotify.
# The last one is tied to Debian's ardour 7.3.0~ds0 binary: the return address of that
# XMoveWindow call (file offset 0x10cec5f, loaded at gdb's 0x555555554000), the VSTState in rbx
# (linux_window at +0x24, linux_plug at +0x28) and the XEvent at rsp+0xa0 of that frame.
break _XError
commands
  silent
  printf "XERR: error %d request %d resource 0x%x serial %lu dpy %p\n", *(unsigned char*)($rsi+1), *(unsigned char*)($rsi+10), *(unsigned int*)($rsi+4), (unsigned long)*(unsigned short*)($rsi+2), $rdi
  bt 8
  continue
end
break XReparentWindow
commands
  silent
  printf "XREPARENT: dpy %p win 0x%lx parent 0x%lx\n", $rdi, $rsi, $rdx
  bt 4
  continue
end
break XDestroyWindow
commands
  silent
  printf "XDESTROY: dpy %p win 0x%lx\n", $rdi, $rsi
  bt 4
  continue
end
break XMoveWindow if *(long*)$rsp == 0x555556622c5f
commands
  silent
  printf "ARDOUR-MOVE-PLUG: dpy %p win 0x%lx; vstfx linux_window 0x%x linux_plug 0x%x\n", $rdi, $rsi, *(int*)($rbx+0x24), *(int*)($rbx+0x28)
  printf "  event type %d serial %lu event 0x%lx window 0x%lx x %d y %d w %d h %d\n", *(int*)($rsp+8+0xa0), *(long*)($rsp+8+0xa8), *(long*)($rsp+8+0xc0), *(long*)($rsp+8+0xc8), *(int*)($rsp+8+0xd0), *(int*)($rsp+8+0xd4), *(int*)($rsp+8+0xd8), *(int*)($rsp+8+0xdc)
  continue
end
