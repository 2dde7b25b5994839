/* The engine through nothing but its public C header: create, listen, command, destroy. */
#define _XOPEN_SOURCE 700
#include "api/quorvel.h"

#include <ftw.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* CHECK counts a failure and goes on, so one run can report several; main turns a count above zero
   into exit status 1. */
static int failures = 0;
#define CHECK(cond)                                                      \
  do {                                                                   \
    if (!(cond)) {                                                       \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                        \
    }                                                                    \
  } while (0)

struct recording {
  int codes[64];
  int count;
  int onOtherThread;
  pthread_t caller;
};

/* The listener handed to the engine; user is the recording in main. After 64 events the codes are
   dropped and count stays at 64. */
static void record(void* user, int event, int ok, const char* text, int index) {
  struct recording* r = user;
  (void)ok;
  (void)index;
  if (text == NULL) ++r->onOtherThread; /* never NULL; counted as a fault */
  if (!pthread_equal(pthread_self(), r->caller)) ++r->onOtherThread;
  if (r->count < 64) r->codes[r->count++] = event;
}

/* The caller owns the reply and gives it back with qvl_free. */
static char* command(qvl_app* app, const char* name, const char* args) {
  char* reply = qvl_app_command(app, name, args);
  CHECK(reply != NULL);
  return reply;
}

/* Called by nftw for each entry. remove takes files and empty folders alike, and a result other
   than 0 ends the walk. */
static int removeEntry(const char* path, const struct stat* sb, int flag, struct FTW* ftw) {
  (void)sb;
  (void)flag;
  (void)ftw;
  return remove(path);
}

/* Returns a static buffer that the next call overwrites, or NULL if the file cannot be opened.
   Text past 65535 bytes is cut off, leaving room for the terminator. */
static char* readAll(const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) return NULL;
  static char text[1 << 16];
  const size_t n = fread(text, 1, sizeof text - 1, f);
  text[n] = '\0';
  fclose(f);
  return text;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s RECORDER_FOLDER\n", argv[0]);
    return 2;
  }
  /* An array, not a pointer to a literal, because mkdtemp writes the final name over the X
     characters. */
  char dir[] = "/tmp/qvl-c-smoke-XXXXXX";
  if (!mkdtemp(dir)) return 2;

  qvl_app* app = qvl_app_create(dir, NULL);
  CHECK(app != NULL);
  if (!app) return 1;
  struct recording rec = {{0}, 0, 0, pthread_self()};
  qvl_app_set_listener(app, record, &rec);
  CHECK(strcmp(qvl_version(), "0.4.1") == 0);
  /* Compares pointers, not text: both calls must hand out the same string. */
  CHECK(qvl_version() == qvl_version());

  char* reply = command(app, "texts", NULL);
  CHECK(strstr(reply, "\"language\":\"en\"") != NULL);
  CHECK(strstr(reply, "\"texts\":{\"") != NULL);
  qvl_free(reply);

  char args[4096];
  snprintf(args, sizeof args, "{\"kind\":\"recorder\",\"paths\":[\"%s\"]}", argv[1]);
  reply = command(app, "addPaths", args);
  CHECK(strcmp(reply, "{\"ok\":true}") == 0);
  qvl_free(reply);
  /* Every event arrived before the reply, on this thread: messages first, then the device list. */
  CHECK(rec.count >= 1);
  CHECK(rec.onOtherThread == 0);
  /* Stops one short of the end: with three events, 0 and 1 must be messages and 2 the device list. */
  for (int i = 0; i + 1 < rec.count; ++i) CHECK(rec.codes[i] == QVL_EVENT_MESSAGE);
  CHECK(rec.count >= 1 && rec.codes[rec.count - 1] == QVL_EVENT_DEVICES_CHANGED);

  reply = command(app, "snapshot", NULL);
  CHECK(strstr(reply, "\"fileCount\":2") != NULL);
  CHECK(strstr(reply, "\"kind\":\"recorder\"") != NULL);
  qvl_free(reply);

  /* Destroyed before the log is read, since the exit line is looked for below. The NULL calls
     after it pass by returning at all. */
  qvl_app_destroy(app);
  qvl_app_destroy(NULL);
  qvl_app_set_listener(NULL, record, &rec);
  qvl_free(NULL);

  char log[512];
  snprintf(log, sizeof log, "%s/logs/quorvel.log", dir);
  const char* text = readAll(log);
  CHECK(text != NULL);
  if (text) {
    /* The exit line is searched for from the start line onwards, so their order is checked too. */
    const char* start = strstr(text, "app: Quorvel 0.4.1 starting; ");
    const char* exitLine = start ? strstr(start, "app: exit\n") : NULL;
    CHECK(start != NULL);
    CHECK(exitLine != NULL);
  }
  /* FTW_DEPTH visits a folder's contents before the folder, which must be empty to be removed;
     FTW_PHYS does not follow links out of it. */
  nftw(dir, removeEntry, 16, FTW_DEPTH | FTW_PHYS);
  if (failures) fprintf(stderr, "%d check(s) failed\n", failures);
  return failures ? 1 : 0;
}
