// The process-wide objects of a run, for run/'s own files: each is declared by the lowest room that
// uses it (the settings and side files by base/Settings.h, the model's lists by their model/
// headers, the message table, the map's name and the current line by recognition/, the image
// registry, the page counter and the index page by report/); this header gathers them and adds
// the run's own. All are defined once, in Globals.cpp.
#pragma once

#include "base/Console.h"
#include "base/Settings.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "model/FragList.h"
#include "model/Player.h"
#include "model/TeamList.h"
#include "model/WeapStat.h"
#include "recognition/LineFilter.h"
#include "recognition/QString.h"
#include "recognition/Timer.h"
#include "report/FileList.h"
#include "report/Gif.h"
#include "report/HtmlFile.h"
#include "run/Season.h"

// The season of a run with --db, and the lock on the HTML folder that every run holds.
extern Season season;

// The number of lines of the log, and the line being read.
extern int NumLines;
extern int CurLine;
