/* Quorvel engine: the one public C interface.
 *
 * A front end creates one engine handle, registers one listener, sends named commands with JSON
 * arguments and destroys the handle. Only integers, pointers and NUL-terminated UTF-8 text cross
 * this boundary, and no exception leaves any of these functions.
 *
 * Threads: create, set_listener, command and destroy are called from one thread (the front end's
 * main thread); destroy may also be called from the listener, on any thread (see qvl_app_destroy).
 * The listener is called on the thread that raises the event: the caller's own thread during a
 * command, the engine's worker thread during a run, or the engine's autosave thread when the
 * autosave written after an edit fails. No lock of the engine is held while the listener runs.
 */
#ifndef QUORVEL_H
#define QUORVEL_H

#ifdef __cplusplus
extern "C" {
#endif

/* The engine handle; callers see only a pointer to it. */
typedef struct qvl_app qvl_app;

/* The events the engine raises. The listener receives them as an int, so that a code added later
 * reaches an older front end as a plain number it can ignore. */
typedef enum qvl_event_id {
  QVL_EVENT_STATE_CHANGED = 0,   /* state, results or rows changed: read the snapshot and rows again */
  QVL_EVENT_PROGRESS = 1,        /* the progress fraction or text changed */
  QVL_EVENT_DEVICES_CHANGED = 2, /* the device list changed */
  QVL_EVENT_SESSION_CHANGED = 3, /* the session's title or file changed */
  QVL_EVENT_MESSAGE = 4,         /* one message line for the log; ok 0 for a failure */
  QVL_EVENT_FINISHED = 5,        /* a run, a refused start, an import or a session open ended */
  QVL_EVENT_EXPORTED = 6,        /* an export ended; text: the result with the export notes */
  QVL_EVENT_SESSION_SAVED = 7,   /* a session file was written, or its write failed */
  QVL_EVENT_ROW_CHANGED = 8      /* one result row changed; index: that row */
} qvl_event_id;

/* Event listener.
 *   user:  the context given to qvl_app_set_listener; never dereferenced by the engine.
 *   event: a qvl_event_id.
 *   ok:    1 when the event's flag is true, else 0.
 *   text:  NUL-terminated UTF-8, never NULL (possibly empty); owned by the engine and valid only
 *          until the listener returns: copy it to keep it.
 *   index: the result row for event 8, -1 otherwise. */
typedef void (*qvl_listener)(void* user, int event, int ok, const char* text, int index);

/* Creates an engine. dataDir: the per-user data folder (NULL means "."); docsDir: the user's
 * Documents folder (NULL means none). Returns NULL when anything failed. */
qvl_app* qvl_app_create(const char* dataDir, const char* docsDir);

/* Logs "exit", cancels and joins a running synchronisation, frees the handle. NULL is ignored.
 * Events raised while the worker is joined still reach the listener; none after this returns.
 *
 * Called from the listener, on whatever thread it runs, destroy does not wait and the handle is
 * freed later: from the call on the listener receives no further event, the rest of the event
 * being raised and of the command that raised it included (only a call that the listener was
 * already receiving on another thread at that moment may still finish). The engine is stopped and
 * the handle freed once every thread has left the engine: when a command raised the event, before
 * the outermost qvl_app_command on that thread returns (its reply is still returned); when the
 * engine's worker or autosave thread raised it, on a thread of the engine's own, which waits for
 * the run to stop. Destroy from the listener cancels a running synchronisation at once. In every
 * case the handle must not be used again, on any thread, once destroy has been called; a second
 * destroy from the listener while the handle is being destroyed does nothing.
 *
 * At exit: once destroy has returned, on any thread, the process may end at once (return from
 * main or call exit). Exit waits, before tearing down anything the engine uses, until every
 * engine destroyed from its listener has stopped: its run has ended, its autosave is written and
 * the listener calls still running on other threads have returned (so such a call must not wait
 * for the thread that exits). An exit called on a thread that is inside an engine call (from the
 * listener, or during a command) does not wait, since that engine cannot stop before the thread
 * has left it: return from the listener first. */
void qvl_app_destroy(qvl_app* app);

/* Stores the listener and its context, replacing the previous pair; a NULL callback switches
 * delivery off (events are dropped, not queued). NULL app is ignored. Set it once, right after
 * creation, before the first command. */
void qvl_app_set_listener(qvl_app* app, qvl_listener callback, void* user);

/* Runs one command synchronously. argsJson: a JSON text (NULL or "" mean an empty object).
 * Returns a JSON object text with "ok" true and the command's members, or
 * {"error": message, "ok": false}; NULL only when the reply's memory cannot be allocated.
 * The caller releases the reply with qvl_free. */
char* qvl_app_command(qvl_app* app, const char* name, const char* argsJson);

/* Releases a reply of qvl_app_command; NULL is harmless. */
void qvl_free(void* reply);

/* The engine version text, static; never freed by the caller. */
const char* qvl_version(void);

#ifdef __cplusplus
}
#endif

#endif /* QUORVEL_H */
