/* Starts a program and watches what its window shows, frame by frame, on the X display.
 *
 *   frame_probe TITLE POLL_MS QUIET_MS LIMIT_MS X,Y [X,Y ...] -- PROGRAM [ARGS ...]
 *
 * The clock starts just before the program is executed. The probe listens for top-level windows
 * being mapped; once the window named TITLE is mapped it copies the window's pixels (MIT-SHM) every
 * POLL_MS milliseconds and keeps each picture that differs from the one before. It stops QUIET_MS
 * after the last change (and never before 2 s after the map), or at LIMIT_MS, ends the program
 * (SIGTERM) and prints one line per event on standard output, times in milliseconds since exec:
 *
 *   clock <CLOCK_REALTIME at exec, in ms since the epoch>
 *   map <ms>
 *   frame <ms> <1 when the picture equals the last one, else 0> <#rrggbb at each X,Y> ...
 *   end <ms> <frames seen>
 *
 * The last picture is also written as a binary PPM to the file named by FRAME_PROBE_LAST, when
 * that variable is set. Comparing every picture with the last says when the window first showed
 * what it shows at rest. */

#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#define MAX_FRAMES 400
#define MAX_POINTS 16

struct frame {
  double ms;
  uint32_t *pixels;
};

static double now_ms(clockid_t clock) {
  struct timespec ts;
  clock_gettime(clock, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static void sleep_ms(double ms) {
  struct timespec ts = {(time_t)(ms / 1e3), (long)((ms - (time_t)(ms / 1e3) * 1e3) * 1e6)};
  nanosleep(&ts, NULL);
}

static int ignore_x_errors(Display *display, XErrorEvent *event) {
  (void)display;
  (void)event;
  return 0;
}

static int is_titled(Display *display, Window window, const char *title) {
  char *name = NULL;
  int found = XFetchName(display, window, &name) && name != NULL && strcmp(name, title) == 0;
  if (name != NULL)
    XFree(name);
  return found;
}

static void die(const char *what) {
  fprintf(stderr, "frame_probe: %s\n", what);
  exit(2);
}

int main(int argc, char **argv) {
  if (argc < 7)
    die("usage: frame_probe TITLE POLL_MS QUIET_MS LIMIT_MS X,Y [X,Y ...] -- PROGRAM [ARGS ...]");
  const char *title = argv[1];
  const double poll = atof(argv[2]), quiet = atof(argv[3]), limit = atof(argv[4]);
  int px[MAX_POINTS], py[MAX_POINTS], points = 0, arg = 5;
  for (; arg < argc && strcmp(argv[arg], "--") != 0; ++arg) {
    if (points == MAX_POINTS || sscanf(argv[arg], "%d,%d", &px[points], &py[points]) != 2)
      die("a point is X,Y");
    ++points;
  }
  if (arg + 1 >= argc)
    die("no program after --");
  char **program = argv + arg + 1;

  Display *display = XOpenDisplay(NULL);
  if (display == NULL)
    die("cannot open the display");
  XSetErrorHandler(ignore_x_errors);
  fcntl(ConnectionNumber(display), F_SETFD, FD_CLOEXEC);
  if (!XShmQueryExtension(display))
    die("the X server has no MIT-SHM");
  Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);

  const double start = now_ms(CLOCK_MONOTONIC);
  const double start_wall = now_ms(CLOCK_REALTIME);
  pid_t child = fork();
  if (child < 0)
    die("fork failed");
  if (child == 0) {
    execvp(program[0], program);
    fprintf(stderr, "frame_probe: cannot run %s: %s\n", program[0], strerror(errno));
    _exit(127);
  }

  Window window = 0;
  double mapped = -1;
  XImage *image = NULL;
  XShmSegmentInfo shm = {0};
  struct frame frames[MAX_FRAMES];
  int count = 0;
  size_t bytes = 0;
  double last_change = 0;

  for (;;) {
    const double t = now_ms(CLOCK_MONOTONIC) - start;
    if (t > limit || waitpid(child, NULL, WNOHANG) == child)
      break;
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && window == 0 && !event.xmap.override_redirect &&
          is_titled(display, event.xmap.window, title)) {
        window = event.xmap.window;
        mapped = now_ms(CLOCK_MONOTONIC) - start;
      }
    }
    if (window != 0) {
      XWindowAttributes attributes;
      if (image == NULL && XGetWindowAttributes(display, window, &attributes)) {
        image = XShmCreateImage(display, attributes.visual, (unsigned)attributes.depth, ZPixmap,
                                NULL, &shm, (unsigned)attributes.width,
                                (unsigned)attributes.height);
        if (image == NULL || image->bits_per_pixel != 32)
          die("cannot make a 32-bit shared image of the window");
        bytes = (size_t)image->bytes_per_line * (size_t)image->height;
        shm.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        shm.shmaddr = image->data = shmat(shm.shmid, NULL, 0);
        shm.readOnly = False;
        XShmAttach(display, &shm);
        XSync(display, False);
        shmctl(shm.shmid, IPC_RMID, NULL);
      }
      if (image != NULL && XShmGetImage(display, window, image, 0, 0, AllPlanes)) {
        const double seen = now_ms(CLOCK_MONOTONIC) - start;
        if ((count == 0 || memcmp(frames[count - 1].pixels, image->data, bytes) != 0) &&
            count < MAX_FRAMES) {
          frames[count].ms = seen;
          frames[count].pixels = malloc(bytes);
          if (frames[count].pixels == NULL)
            die("out of memory");
          memcpy(frames[count].pixels, image->data, bytes);
          ++count;
          last_change = seen;
        }
        if (seen - mapped > 2000 && seen - last_change > quiet)
          break;
      }
    }
    sleep_ms(poll);
  }
  const double ended = now_ms(CLOCK_MONOTONIC) - start;

  kill(child, SIGTERM);
  for (int i = 0; i < 100 && waitpid(child, NULL, WNOHANG) == 0; ++i)
    sleep_ms(50);
  if (waitpid(child, NULL, WNOHANG) == 0) {
    kill(child, SIGKILL);
    waitpid(child, NULL, 0);
  }

  printf("clock %.3f\n", start_wall);
  if (mapped >= 0)
    printf("map %.1f\n", mapped);
  const int stride = image != NULL ? image->bytes_per_line / 4 : 0;
  for (int i = 0; i < count; ++i) {
    const int same = memcmp(frames[i].pixels, frames[count - 1].pixels, bytes) == 0;
    printf("frame %.1f %d", frames[i].ms, same);
    for (int p = 0; p < points; ++p) {
      uint32_t pixel = 0;
      if (px[p] >= 0 && py[p] >= 0 && px[p] < image->width && py[p] < image->height)
        pixel = frames[i].pixels[py[p] * stride + px[p]];
      printf(" #%06x", pixel & 0xffffffu);
    }
    printf("\n");
  }
  printf("end %.1f %d\n", ended, count);

  const char *last_path = getenv("FRAME_PROBE_LAST");
  if (last_path != NULL && count > 0) {
    FILE *out = fopen(last_path, "wb");
    if (out != NULL) {
      fprintf(out, "P6\n%d %d\n255\n", image->width, image->height);
      for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
          const uint32_t pixel = frames[count - 1].pixels[y * stride + x];
          const unsigned char rgb[3] = {(pixel >> 16) & 0xff, (pixel >> 8) & 0xff, pixel & 0xff};
          fwrite(rgb, 1, 3, out);
        }
      }
      fclose(out);
    }
  }
  return 0;
}
