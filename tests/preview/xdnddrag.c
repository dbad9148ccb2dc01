// xdnddrag: drops files on the window under a screen point, as a desktop file manager does,
// through the XDND protocol (version 5) with the type text/uri-list. No pointer is moved.
//   usage: xdnddrag [--host NAME] [--gone] X Y PATH...
// Each path is sent as a file:// URI, percent-encoded byte by byte outside the unreserved
// characters, lines ended by CR LF; with --host the URIs name that host (file://NAME/PATH).
// With --gone the messages name a source window that no longer exists, as those of a source
// that quit: the target's answers go nowhere, and the drop follows the position unasked.
// Exit code 0 once the target has sent XdndFinished (with --gone: once it has taken the
// data); 2 no XDND window at the point, 3 drop refused, 4 timeout, 1 other failure.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>

static Display* dpy;
static Window source;     // named in the messages
static Window owner;      // owns the selection and answers its requests
static Atom aaware, aenter, aposition, astatus, adrop, afinished, aleave, aselection, aurilist,
    acopy, atargets;

static int isaware(Window w) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = NULL;
  if (XGetWindowProperty(dpy, w, aaware, 0, 1, False, AnyPropertyType, &type, &format, &count,
                         &after, &data) != Success) {
    return 0;
  }
  if (data != NULL) XFree(data);
  return type != None;
}

// The topmost window under the root point that carries XdndAware.
static Window findtarget(int x, int y) {
  Window root = DefaultRootWindow(dpy);
  Window w = root;
  for (;;) {
    int wx, wy;
    Window child = None;
    if (!XTranslateCoordinates(dpy, root, w, x, y, &wx, &wy, &child) || child == None) {
      return None;
    }
    if (isaware(child)) return child;
    w = child;
  }
}

static void sendmessage(Window target, Atom type, long l1, long l2, long l3, long l4) {
  XEvent e;
  memset(&e, 0, sizeof e);
  e.xclient.type = ClientMessage;
  e.xclient.display = dpy;
  e.xclient.window = target;
  e.xclient.message_type = type;
  e.xclient.format = 32;
  e.xclient.data.l[0] = (long)source;
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  e.xclient.data.l[3] = l3;
  e.xclient.data.l[4] = l4;
  XSendEvent(dpy, target, False, NoEventMask, &e);
  XFlush(dpy);
}

// The next event, or 0 when none has come before the deadline.
static int nextevent(XEvent* e, time_t deadline) {
  while (!XPending(dpy)) {
    if (time(NULL) >= deadline) return 0;
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(ConnectionNumber(dpy), &fds);
    struct timeval tv = {0, 100000};
    select(ConnectionNumber(dpy) + 1, &fds, NULL, NULL, &tv);
  }
  XNextEvent(dpy, e);
  return 1;
}

static char* urilist(const char* host, int count, char** paths) {
  size_t size = 1;
  for (int i = 0; i < count; ++i) size += 7 + strlen(host) + 3 * strlen(paths[i]) + 2;
  char* out = malloc(size);
  if (out == NULL) exit(1);
  char* at = out;
  for (int i = 0; i < count; ++i) {
    at += sprintf(at, "file://%s", host);
    for (const unsigned char* c = (const unsigned char*)paths[i]; *c != 0; ++c) {
      if ((*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') ||
          strchr("-._~/", *c) != NULL) {
        *at++ = (char)*c;
      } else {
        at += sprintf(at, "%%%02X", *c);
      }
    }
    *at++ = '\r';
    *at++ = '\n';
  }
  *at = 0;
  return out;
}

static void answerrequest(const XSelectionRequestEvent* r, const char* data) {
  XEvent reply;
  memset(&reply, 0, sizeof reply);
  reply.xselection.type = SelectionNotify;
  reply.xselection.display = dpy;
  reply.xselection.requestor = r->requestor;
  reply.xselection.selection = r->selection;
  reply.xselection.target = r->target;
  reply.xselection.time = r->time;
  Atom property = r->property != None ? r->property : r->target;
  if (r->target == atargets) {
    Atom offered[2] = {atargets, aurilist};
    XChangeProperty(dpy, r->requestor, property, XA_ATOM, 32, PropModeReplace,
                    (unsigned char*)offered, 2);
  } else {
    XChangeProperty(dpy, r->requestor, property, r->target, 8, PropModeReplace,
                    (const unsigned char*)data, (int)strlen(data));
  }
  reply.xselection.property = property;
  XSendEvent(dpy, r->requestor, False, NoEventMask, &reply);
  XFlush(dpy);
}

int main(int argc, char** argv) {
  const char* host = "";
  int gone = 0;
  int first = 1;
  for (; first < argc && strncmp(argv[first], "--", 2) == 0; ++first) {
    if (strcmp(argv[first], "--host") == 0 && first + 1 < argc) {
      host = argv[++first];
    } else if (strcmp(argv[first], "--gone") == 0) {
      gone = 1;
    } else {
      break;
    }
  }
  if (argc - first < 3) {
    fprintf(stderr, "usage: xdnddrag [--host NAME] [--gone] X Y PATH...\n");
    return 1;
  }
  const int x = atoi(argv[first]);
  const int y = atoi(argv[first + 1]);
  dpy = XOpenDisplay(NULL);
  if (dpy == NULL) return 1;
  aaware = XInternAtom(dpy, "XdndAware", False);
  aenter = XInternAtom(dpy, "XdndEnter", False);
  aposition = XInternAtom(dpy, "XdndPosition", False);
  astatus = XInternAtom(dpy, "XdndStatus", False);
  adrop = XInternAtom(dpy, "XdndDrop", False);
  afinished = XInternAtom(dpy, "XdndFinished", False);
  aleave = XInternAtom(dpy, "XdndLeave", False);
  aselection = XInternAtom(dpy, "XdndSelection", False);
  aurilist = XInternAtom(dpy, "text/uri-list", False);
  acopy = XInternAtom(dpy, "XdndActionCopy", False);
  atargets = XInternAtom(dpy, "TARGETS", False);
  char* data = urilist(host, argc - first - 2, argv + first + 2);

  owner = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(dpy, aselection, owner, CurrentTime);
  source = owner;
  if (gone) {
    source = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(dpy, source);
    XSync(dpy, False);
  }
  const Window target = findtarget(x, y);
  if (target == None) {
    fprintf(stderr, "xdnddrag: no XDND window at %d,%d\n", x, y);
    free(data);
    return 2;
  }

  const time_t deadline = time(NULL) + 10;
  sendmessage(target, aenter, 5L << 24, (long)aurilist, 0, 0);
  sendmessage(target, aposition, 0, ((long)x << 16) | y, CurrentTime, (long)acopy);
  int dropped = 0;
  if (gone) {
    // No XdndStatus can come; the drop follows once the target has had time to answer.
    const struct timespec pause = {0, 300000000};
    nanosleep(&pause, NULL);
    sendmessage(target, adrop, 0, CurrentTime, 0, 0);
    dropped = 1;
  }
  XEvent e;
  while (nextevent(&e, deadline)) {
    if (e.type == SelectionRequest) {
      answerrequest(&e.xselectionrequest, data);
      if (gone && e.xselectionrequest.target == aurilist) {
        free(data);
        XCloseDisplay(dpy);
        return 0;
      }
    } else if (e.type == ClientMessage && e.xclient.message_type == astatus && !dropped) {
      if ((e.xclient.data.l[1] & 1) == 0) {
        sendmessage(target, aleave, 0, 0, 0, 0);
        fprintf(stderr, "xdnddrag: drop refused\n");
        free(data);
        return 3;
      }
      sendmessage(target, adrop, 0, CurrentTime, 0, 0);
      dropped = 1;
    } else if (e.type == ClientMessage && e.xclient.message_type == afinished) {
      free(data);
      XCloseDisplay(dpy);
      return 0;
    }
  }
  fprintf(stderr, "xdnddrag: no answer from the drop target\n");
  free(data);
  return 4;
}
