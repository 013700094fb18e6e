// The process-wide objects of a run: settings, directories, side files, the log, the model, the
// message table, the image registry and the index page. Declared here, defined in Globals.cpp.
#pragma once

#include <memory>
#include <string>

#include "model/FragList.h"
#include "model/Player.h"
#include "model/TeamList.h"
#include "model/WeapStat.h"
#include "recognition/QString.h"
#include "report/FileList.h"
#include "report/HtmlFile.h"
#include "run/CmdLine.h"
#include "run/Misc.h"
#include "season/Season.h"

// Run settings.
extern int flags;
extern int ORDER_BY;
extern int CTF_GAME;
extern int JAVA;
extern int ONEMAP;
extern int TOOSMALL;
extern int NOSTATS;
extern std::string DB_FILE;  // --db: the season database; empty without it
extern VextromDir dir_path;

// Side files in the working directory, and the log.
extern TextFile debug;
extern TextFile unknown;
extern TextFile comm;
extern TextFile qlog;

// The statistics model and the message table.
extern PlayerList playerlist;
extern FragList fraglist;
extern TeamList teamlist;
extern WeapStats weaponstats;
extern QStringList stringlist;

// Made by the run once the directories are settled.
extern std::unique_ptr<FileList> filelist;
extern std::unique_ptr<HtmlFile> mainhtml;

// The season of a run with --db, and the lock on the HTML folder that every run holds.
extern Season season;

// The current map's name and the current log line.
extern std::string map;
extern std::string buf;

extern int NumLines;
extern int CurLine;
extern int num_stats;
// Added to the names of the map and player pages while the map of an earlier run is written
// again: they are put in place only once the season has recorded it. Empty otherwise.
extern std::string page_suffix;
extern int Timer_ON;

// Whether the run has said that the console font cannot be used; it is said once.
extern bool font_warned;

// While no map name has been found.
inline constexpr char MAP_PLACEHOLDER = '\xff';
