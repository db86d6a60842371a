// libedit, loaded when a line editor first opens rather than at every
// start: a run from a script or a pipe never needs it, and loading it with
// the libraries it needs takes a good part of a short run's time.
#pragma once

#include <histedit.h>

/// The calls of libedit that the line editor makes.
struct LibeditCalls {
  decltype(&::el_init) el_init;
  decltype(&::el_end) el_end;
  decltype(&::el_set) el_set;
  decltype(&::el_wset) el_wset;
  decltype(&::el_get) el_get;
  decltype(&::el_gets) el_gets;
  decltype(&::el_getc) el_getc;
  decltype(&::el_line) el_line;
  decltype(&::el_cursor) el_cursor;
  decltype(&::el_insertstr) el_insertstr;
  decltype(&::el_resize) el_resize;
  decltype(&::el_source) el_source;
  decltype(&::history_init) history_init;
  decltype(&::history_end) history_end;
  decltype(&::history) history;
};

/// libedit's calls, the library loaded on the first call and kept until
/// the run ends; null when it cannot be loaded whole.
const LibeditCalls* libeditCalls();
