#pragma once

// What the launcher sets up for the whole process before anything else runs.

// Nothing the process holds is worth a crash dump to anyone but an attacker:
// the system key and every organization's key pass through its memory.
// Turns core dumps off (as password managers do) and makes every file and
// folder the process creates private to the user (umask 077).
void harden_process(void);

// Whether a graphical session can be reached; when not, writes in Russian
// why the application cannot start to standard error and answers FALSE.
// Takes GTK's options out of the command line, as gtk_init does.
int open_graphical_session(int* argc, char*** argv);
